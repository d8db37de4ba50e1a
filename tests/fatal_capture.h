// Catching the show's fatal error inside a test: the exit hook throws, and
// the message the error printed is handed back.

#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/fatal.h"

struct FatalExit {
  int code;
};

// Runs `load` with the exit hook throwing; the fatal message
// ("Garrow Error : ..." without the reason line before it), or nothing when
// the load returned normally.
inline std::optional<std::string> fatal_message_of(const std::function<void()>& load) {
  set_fatal_exit_hook([](int code) { throw FatalExit{code}; });
  testing::internal::CaptureStderr();
  std::optional<std::string> message;
  try {
    load();
  } catch (const FatalExit& e) {
    message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.code, 1);
    // The reason a data error gives stands on the line before the message.
    const size_t at = message->find("Garrow Error : ");
    if (at != std::string::npos) message->erase(0, at);
  }
  if (!message) testing::internal::GetCapturedStderr();
  set_fatal_exit_hook(nullptr);
  return message;
}
