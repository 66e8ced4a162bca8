#include "omcore/report/internal/PlatformSource.h"

#include <unicode/regex.h>

#include <memory>

#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/ICUText.h"
#include "omcore/page/PlatformHosts.h"
#include "omcore/platform/URLComponents.h"

namespace omcore::detail {

namespace {

bool sameHostIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string> configuredPlatformHost() {
  auto manager = SDKManager::shared();
  if (!manager) return std::nullopt;
  try {
    auto components = URLComponents::fromString(manager->configuration().mintaraURL);
    if (!components) return std::nullopt;
    return components->host();
  } catch (const std::exception&) {
    return std::nullopt;  // not configured: no configured host to match
  }
}

bool isFamilyHost(std::string_view host) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
      fromUTF8("^" + PlatformHosts::hostFamilyPattern() + "$"), UREGEX_CASE_INSENSITIVE, parseError, status));
  if (U_FAILURE(status)) return false;
  const icu::UnicodeString subject = fromUTF8(host);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
  if (U_FAILURE(status)) return false;
  const bool found = matcher->matches(status);
  return U_SUCCESS(status) && found;
}

}  // namespace

bool isPlatformHost(std::string_view host, bool orExportHost) {
  if (host.empty()) return false;
  if (auto configured = configuredPlatformHost(); configured && sameHostIgnoringCase(*configured, host)) return true;
  if (orExportHost) {
    for (const auto& exportHost : PlatformHosts::exportFileHosts()) {
      if (sameHostIgnoringCase(exportHost, host)) return true;
    }
  }
  return isFamilyHost(host);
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
