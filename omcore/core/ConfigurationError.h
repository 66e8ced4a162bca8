#pragma once

#include <exception>
#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// The host app left out something the framework cannot work without (no server URL can be
/// formed). Thrown by the default `configuration()`; request building records it and the request
/// fails with it, so it reaches the host as a failure, never as a crash.
struct OMCORE_API ConfigurationError : std::exception {
  explicit ConfigurationError(std::string message);

  const char* what() const noexcept override { return message.c_str(); }

  std::string message;

  friend bool operator==(const ConfigurationError& a, const ConfigurationError& b);
};
// The friend above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const ConfigurationError& a, const ConfigurationError& b);

/// "ConfigurationError: " followed by the message.
OMCORE_API std::string errorDescription(const ConfigurationError& error);

}  // namespace omcore
