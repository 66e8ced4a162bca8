#pragma once

// The success convention of the app-level replies, shared by their parsers and services.

#include <cstdint>

#include "omcore/core/JSONDictionary.h"

namespace omcore::detail {

/// The server's success code.
inline constexpr std::int64_t kReplySuccessCode = 3000;

/// Whether "code" of `reply` is a number (not a Boolean, not text) whose value is 3000; 3000.0
/// counts.
inline bool hasSuccessCode(const JSONDictionary& reply) { return reply.integralNumber("code") == kReplySuccessCode; }

}  // namespace omcore::detail
