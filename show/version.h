// The show's name and version, as both programs' --version say them.
#pragma once

constexpr const char* show_name = "ZDS (Zephrane Demo-System)";
constexpr const char* show_version = "1.0";
