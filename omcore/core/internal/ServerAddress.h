#pragma once

// Reading a server address ("https://host:port") once, for every request that is sent to one
// (internal: not installed, not in the umbrella header).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "omcore/platform/Error.h"

namespace omcore::detail {

/// The parts of a server address a request is sent to.
struct ServerAddress {
  /// "http" or "https", in lower case.
  std::string scheme;
  /// Percent-encoded as in a URL; an IP literal keeps its brackets.
  std::string host;
  std::optional<int> port;

  /// The port requests go to: `port`, else the scheme's own (`defaultPort`).
  int effectivePort() const;
};

/// The port a URL of `scheme` (any case) names when it names none: 443 for "https", 80 for "http";
/// nothing for any other scheme. Wherever an origin (scheme, host, port) is compared, a port not
/// written is this one, so "https://h" and "https://h:443" are one origin.
std::optional<int> defaultPort(std::string_view scheme);

/// Reads scheme "://" host [":" port] ["/"]: the scheme "http" or "https" (any case), a host, a
/// port from 1 to 65535 (an empty port, as in "https://h:", is no port), and at most a "/" after
/// them. Anything else is refused with why, in words for the host's developer: a request never
/// goes to a place the address does not name (a port dropped, a path lost).
std::variant<ServerAddress, std::string> parseServerAddress(std::string_view address);

/// `address` as an error may name it: a user name and password before the host become "***".
std::string addressWithoutCredentials(std::string_view address);

/// The `SettingError::unusableServerAddress` for the configured `address`, refused because `why`.
Error unusableServerAddress(std::string_view address, std::string why);

}  // namespace omcore::detail
