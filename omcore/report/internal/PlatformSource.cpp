#include "omcore/report/internal/PlatformSource.h"

#include "omcore/core/internal/ServerAddress.h"
#include "omcore/page/PlatformHosts.h"
#include "omcore/platform/URLComponents.h"

namespace omcore::detail {

namespace {

std::string lowercasedASCII(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

/// The port a URL names, or its scheme's own; nothing for a scheme without one.
std::optional<int> effectivePort(const URLComponents& components) {
  if (auto port = components.port()) return port;
  return defaultPort(components.scheme().value_or(""));
}

/// A host as a server address may carry it: letters, digits, "-" and "." only, so the text that was
/// checked is the one a request is sent to.
bool isPlainHostName(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

bool isPlatformHost(std::string_view host, bool orExportHost) {
  return PlatformHosts::isPlatformHost(host) || (orExportHost && PlatformHosts::isExportFileHost(host));
}

std::optional<std::string> platformServerOrigin(std::string_view serverURL) {
  auto components = URLComponents::fromString(serverURL);
  if (!components || lowercasedASCII(components->scheme().value_or("")) != "https") return std::nullopt;
  const auto& host = components->percentEncodedHost();
  if (!host || !isPlainHostName(*host)) return std::nullopt;
  if (components->percentEncodedUser() || components->percentEncodedPassword() || components->percentEncodedQuery() ||
      components->percentEncodedFragment()) {
    return std::nullopt;
  }
  if (const auto path = components->path(); !path.empty() && path != "/") return std::nullopt;
  const int port = *effectivePort(*components);
  if (!PlatformHosts::isPlatformOrigin("https", *host, port)) return std::nullopt;
  std::string origin = "https://" + lowercasedASCII(*host);
  if (port != 443) origin += ":" + std::to_string(port);
  return origin;
}

std::vector<std::string> urlPathComponents(const std::string& path) {
  std::vector<std::string> components;
  if (!path.empty() && path.front() == '/') components.emplace_back("/");
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

bool makesURL(std::string_view text) { return !text.empty() && URLComponents::fromString(text).has_value(); }

}  // namespace omcore::detail
