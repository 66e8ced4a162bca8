/*
 * Turns a configured server address into a lower-case scheme, a host and an optional port, or into
 * a sentence saying why it is refused. Credentials and the port are judged on the text as written,
 * before URLComponents parses it; the parsed parts then decide scheme, host, query, fragment and
 * path. The error builder finds the authority in the same way to mask credentials, so an address
 * refused for its user name can still be named in the message. No state is kept between calls.
 */
#include "omcore/core/internal/ServerAddress.h"

#include <charconv>
#include <utility>

#include "omcore/core/StringExtensions.h"
#include "omcore/platform/SettingError.h"
#include "omcore/platform/URLComponents.h"

namespace omcore::detail {

namespace {

/// The authority of `address` as written: after "://", up to the first "/", "?" or "#".
std::string_view writtenAuthority(std::string_view address) {
  const auto separator = address.find("://");
  if (separator == std::string_view::npos) return {};
  std::string_view rest = address.substr(separator + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

/// The port text of an authority ("h:8a" gives "8a"), when it has one.
std::optional<std::string_view> writtenPort(std::string_view authority) {
  // Starts after the last '@', so a colon in a password is not taken for the port's: "u:p@h:80"
  // gives "80".
  authority = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
  const auto literalEnd = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // A colon before the closing bracket belongs to an IPv6 literal: "[::1]" has no port, while
  // "[::1]:80" gives "80".
  if (colon == std::string_view::npos || (literalEnd != std::string_view::npos && colon < literalEnd)) {
    return std::nullopt;
  }
  return authority.substr(colon + 1);
}

std::optional<int> portInRange(std::string_view text) {
  // The digit check turns away "-1", which from_chars would read as a number. A value too large
  // for int passes it and is caught by the error code below.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::string portRefusal(std::string_view text) {
  return "the port \"" + std::string(text) + "\" is not a number from 1 to 65535";
}

}  // namespace

std::optional<int> defaultPort(std::string_view scheme) {
  const std::string lowered = asciiLowercased(scheme);
  if (lowered == "https") return 443;
  if (lowered == "http") return 80;
  return std::nullopt;
}

// Gives 0 only for a scheme without a default port, which parseServerAddress never returns.
int ServerAddress::effectivePort() const { return port ? *port : defaultPort(scheme).value_or(0); }

std::variant<ServerAddress, std::string> parseServerAddress(std::string_view address) {
  if (address.empty()) return std::string("no address");
  if (address.find("://") == std::string_view::npos) {
    return std::string("no scheme: it must start with \"https://\" or \"http://\"");
  }
  const std::string_view authority = writtenAuthority(address);
  if (authority.find('@') != std::string_view::npos) {
    return std::string("a user name or password before the host; the library sends the host's token instead");
  }
  const auto portText = writtenPort(authority);
  if (portText && !portText->empty() && !portInRange(*portText)) return portRefusal(*portText);

  auto components = URLComponents::fromString(address);
  if (!components) return std::string("characters a URL cannot hold");
  const std::string scheme = asciiLowercased(components->scheme().value_or(""));
  if (scheme != "https" && scheme != "http") {
    return "the scheme \"" + components->scheme().value_or("") + "\" is not \"http\" or \"https\"";
  }
  const auto& host = components->percentEncodedHost();
  if (!host || host->empty()) return std::string("no host");
  if (components->percentEncodedQuery()) return std::string("a query after the host; requests add their own");
  if (components->percentEncodedFragment()) return std::string("a fragment after the host");
  const std::string& path = components->percentEncodedPath();
  if (!path.empty() && path != "/") {
    return "a path after the host (\"" + path + "\"); requests add their own paths to the host";
  }
  return ServerAddress{scheme, *host, components->port()};
}

std::string addressWithoutCredentials(std::string_view address) {
  const std::string_view authority = writtenAuthority(address);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  const std::size_t start = static_cast<std::size_t>(authority.data() - address.data());
  return std::string(address.substr(0, start)) + "***" + std::string(address.substr(start + at));
}

Error unusableServerAddress(std::string_view address, std::string why) {
  return Error(SettingError{SettingError::Case::unusableServerAddress, "server address",
                            addressWithoutCredentials(address), std::move(why)});
}

}  // namespace omcore::detail
