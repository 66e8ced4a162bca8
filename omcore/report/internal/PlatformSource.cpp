#include "omcore/report/internal/PlatformSource.h"

#include "omcore/page/PlatformHosts.h"
#include "omcore/platform/URLComponents.h"

namespace omcore::detail {

bool isPlatformHost(std::string_view host, bool orExportHost) {
  return PlatformHosts::isPlatformHost(host) || (orExportHost && PlatformHosts::isExportFileHost(host));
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
