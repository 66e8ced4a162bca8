#pragma once

// Whole-host tests of the platform's own file and image URLs, shared by the record values and the
// record parser. Internal: not installed, not part of the umbrella header.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omcore::detail {

/// `PlatformHosts::isPlatformHost` (the configured platform URL's host or a family host, whole,
/// any case); with `orExportHost`, also one of the export file hosts. An empty host is none:
/// callers decide what a URL without host means.
bool isPlatformHost(std::string_view host, bool orExportHost);

/// The server address a report request may go to instead of the configured one, with the user's
/// token, written as "https://" host [":" port]; nothing when `serverURL` is any other address.
/// It must be https with a host and nothing but "/" after it (no user, path, query or fragment),
/// and either have the scheme, host and port of the configured platform URL, or name a platform
/// family host on port 443 (`PlatformHosts::isPlatformOrigin`). The answer is what was checked: a
/// request built from it goes to that host and port and nowhere else.
std::optional<std::string> platformServerOrigin(std::string_view serverURL);

/// The path components as the platform's URL gives them: "/" first for an absolute path, then
/// every non-empty segment.
std::vector<std::string> urlPathComponents(const std::string& path);

/// A text that makes a URL: not empty and a valid URI reference.
bool makesURL(std::string_view text);

}  // namespace omcore::detail
