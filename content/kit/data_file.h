// Writing one data file of the show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes `bytes` to `path`; throws std::runtime_error when it cannot.
void write_data_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
