/*
 * Decides whether a host or a URL origin belongs to the platform, and keeps the host settings
 * those decisions rest on. The settings sit in one process-wide object behind one mutex; getters
 * hand out copies and setters replace whole values, so nothing outside the lock refers to live
 * state. A check first compares with the configured platform URL, read afresh from SDKManager on
 * each call, and then runs a regular expression built from the family words. Origin checks add
 * scheme and port rules on top, and can also accept the export file hosts.
 */
#include "omcore/page/PlatformHosts.h"

#include <unicode/regex.h>

#include <memory>
#include <mutex>
#include <optional>

#include "omcore/core/SDKManager.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/ServerAddress.h"
#include "omcore/core/internal/ICUText.h"
#include "omcore/page/internal/OpenUrlRegex.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

namespace {

constexpr const char* kDefaultAlternateHost = "mintara-apps.example";

std::array<std::string, 4> defaultStyleSheetURLs() {
  return {"https://static.mintara.example/web/css/mintara-base.css",
          "https://static.mintara.example/web/css/mintara-components.css",
          "https://static.mintara.example/web/css/mintara-theme.css",
          "https://static.mintara.example/web/css/mintara-page.css"};
}

constexpr const char* kDefaultLogoImageURL = "https://static.mintara.example/web/images/mintara-logo.png";

// Every field is read and written with `mutex` held. The mutex is not recursive, so code that
// holds it must not call a PlatformHosts getter or setter, which would lock it again.
struct HostSettings {
  std::mutex mutex;
  PlatformHostFamilies families;
  std::string alternateHost = kDefaultAlternateHost;
  std::array<std::string, 4> styleSheetURLs = defaultStyleSheetURLs();
  std::string logoImageURL = kDefaultLogoImageURL;
  std::vector<std::string> exportFileHosts = {"export.mintara.example"};
  // The host-family expression of `families`, compiled on first use and dropped when the families
  // change: compiling it cost more than everything else a page's component link does. A compiled
  // pattern is immutable and makes matchers for any thread.
  std::shared_ptr<const icu::RegexPattern> familyPattern;
};

HostSettings& hostSettings() {
  // Initialisation of a function-local static is thread-safe, so concurrent first callers get the
  // same object.
  static HostSettings* instance = new HostSettings();  // never destroyed: usable during exit
  return *instance;
}

// Characters a leading host part may hold (RFC 3986 unreserved, and escapes).
constexpr const char* kHostPart = R"([a-z0-9\-._~%])";

// Folds only A-Z, independent of locale; other bytes must be identical. The length check makes
// this a whole-host comparison, so "a.example" does not equal "a.example.com".
bool hostsEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Gives nothing when there is no shared manager or when reading or parsing the configured URL
// throws. Callers then go on to the family rules instead of failing.
std::optional<URLComponents> hostsConfiguredPlatformURL() {
  auto manager = SDKManager::shared();
  if (!manager) return std::nullopt;
  try {
    return URLComponents::fromString(manager->configuration().mintaraURL);
  } catch (const std::exception&) {
    return std::nullopt;  // not configured: no configured host to match
  }
}

std::optional<std::string> hostsConfiguredPlatformHost() {
  auto components = hostsConfiguredPlatformURL();
  if (!components) return std::nullopt;
  return components->host();
}

std::string hostsFamilyPatternText(const PlatformHostFamilies& f);

// Returns shared ownership, so a caller can go on matching with its pattern after setHostFamilies
// has dropped the stored one. Null means the expression did not compile.
std::shared_ptr<const icu::RegexPattern> hostsFamilyPattern() {
  // Compiled under the lock, so the pattern kept is always the one of the families kept.
  std::lock_guard lock(hostSettings().mutex);
  auto& settings = hostSettings();
  if (!settings.familyPattern) {
    // ICU calls do nothing when handed a status that already holds a failure, so it has to start
    // at U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // The text is built straight from `settings.families`; going through hostFamilies() here would
    // lock the mutex a second time.
    std::shared_ptr<const icu::RegexPattern> pattern(
        icu::RegexPattern::compile(detail::fromUTF8("^" + hostsFamilyPatternText(settings.families) + "$"),
                                   UREGEX_CASE_INSENSITIVE, parseError, status));
    // A failure is not remembered: the field stays empty and the next call compiles again.
    if (U_FAILURE(status)) return nullptr;
    settings.familyPattern = std::move(pattern);
  }
  return settings.familyPattern;
}

// An expression that cannot be compiled or run counts as no match, so errors never make a host a
// family host.
bool hostsIsFamilyHost(std::string_view host) {
  const auto pattern = hostsFamilyPattern();
  if (!pattern) return false;
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to this string without copying it, so the string needs a name and must
  // outlive the matcher.
  const icu::UnicodeString subject = detail::fromUTF8(host);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
  if (U_FAILURE(status)) return false;
  const bool found = matcher->matches(status);
  return U_SUCCESS(status) && found;
}

}  // namespace

bool PlatformHosts::isPlatformHost(std::string_view host) {
  if (host.empty()) return false;
  // The configured host is tried first because it need not follow the family naming at all.
  if (auto configured = hostsConfiguredPlatformHost(); configured && hostsEqualIgnoringCase(*configured, host)) {
    return true;
  }
  return hostsIsFamilyHost(host);
}

bool PlatformHosts::isPlatformOrigin(std::string_view scheme, std::string_view host, std::optional<int> port,
                                     bool orExportHost) {
  // The scheme is checked before anything else, so "http" is refused even for the configured host.
  if (detail::asciiLowercased(scheme) != "https" || host.empty()) return false;
  const int effective = port ? *port : 443;
  if (auto configured = hostsConfiguredPlatformURL()) {
    const std::string configuredScheme = detail::asciiLowercased(configured->scheme().value_or(""));
    const int configuredPort =
        configured->port() ? *configured->port() : detail::defaultPort(configuredScheme).value_or(0);
    if (configuredScheme == "https" && configured->host() && hostsEqualIgnoringCase(*configured->host(), host) &&
        configuredPort == effective) {
      return true;
    }
  }
  // Family and export hosts count on port 443 only; another port can be accepted only through the
  // configured URL above.
  if (effective != 443) return false;
  return isFamilyHost(host) || (orExportHost && isExportFileHost(host));
}

bool PlatformHosts::isFamilyHost(std::string_view host) { return !host.empty() && hostsIsFamilyHost(host); }

bool PlatformHosts::isExportFileHost(std::string_view host) {
  if (host.empty()) return false;
  // Loops over a copy, so the lock is not held during the comparisons.
  for (const auto& exportHost : exportFileHosts()) {
    if (hostsEqualIgnoringCase(exportHost, host)) return true;
  }
  return false;
}

PlatformHostFamilies PlatformHosts::hostFamilies() {
  std::lock_guard lock(hostSettings().mutex);
  return hostSettings().families;
}

// Blanks are filled in before the lock is taken. An empty word would otherwise loosen the
// expression: with an empty product word, the leading part could be any run of host characters.
void PlatformHosts::setHostFamilies(PlatformHostFamilies families) {
  const PlatformHostFamilies defaults;
  auto fill = [](std::string& word, const std::string& fallback) {
    if (word.empty()) word = fallback;
  };
  fill(families.marketplaceWord, defaults.marketplaceWord);
  fill(families.productWord, defaults.productWord);
  fill(families.makerDomainWord, defaults.makerDomainWord);
  fill(families.developmentPrefix, defaults.developmentPrefix);
  fill(families.cloudSuffix, defaults.cloudSuffix);
  // Empty entries go first, so a list holding nothing but empty texts also ends up as the default
  // list.
  std::erase_if(families.topLevelDomains, [](const std::string& tld) { return tld.empty(); });
  if (families.topLevelDomains.empty()) families.topLevelDomains = defaults.topLevelDomains;
  std::lock_guard lock(hostSettings().mutex);
  hostSettings().families = std::move(families);
  // Dropped under the same lock that stores the new words, so the next hostsFamilyPattern call
  // compiles from them.
  hostSettings().familyPattern.reset();
}

std::string PlatformHosts::alternateHost() {
  std::lock_guard lock(hostSettings().mutex);
  return hostSettings().alternateHost;
}

void PlatformHosts::setAlternateHost(std::string host) {
  std::lock_guard lock(hostSettings().mutex);
  hostSettings().alternateHost = host.empty() ? std::string(kDefaultAlternateHost) : std::move(host);
}

std::array<std::string, 4> PlatformHosts::webClientStyleSheetURLs() {
  std::lock_guard lock(hostSettings().mutex);
  return hostSettings().styleSheetURLs;
}

// Empty entries are stored as given and not replaced by defaults, because an empty URL is how a
// link is switched off.
void PlatformHosts::setWebClientStyleSheetURLs(std::array<std::string, 4> urls) {
  std::lock_guard lock(hostSettings().mutex);
  hostSettings().styleSheetURLs = std::move(urls);
}

std::string PlatformHosts::logoImageURL() {
  std::lock_guard lock(hostSettings().mutex);
  return hostSettings().logoImageURL;
}

void PlatformHosts::setLogoImageURL(std::string url) {
  std::lock_guard lock(hostSettings().mutex);
  hostSettings().logoImageURL = std::move(url);
}

void PlatformHosts::reset() {
  std::lock_guard lock(hostSettings().mutex);
  hostSettings().families = PlatformHostFamilies{};
  hostSettings().alternateHost = kDefaultAlternateHost;
  hostSettings().styleSheetURLs = defaultStyleSheetURLs();
  hostSettings().logoImageURL = kDefaultLogoImageURL;
  hostSettings().exportFileHosts = {"export.mintara.example"};
}

std::vector<std::string> PlatformHosts::exportFileHosts() {
  std::lock_guard lock(hostSettings().mutex);
  return hostSettings().exportFileHosts;
}

// An empty list is kept as it is; isExportFileHost then answers false for every host.
void PlatformHosts::setExportFileHosts(std::vector<std::string> hosts) {
  std::lock_guard lock(hostSettings().mutex);
  hostSettings().exportFileHosts = std::move(hosts);
}

namespace {

// With the default words, "myapp.devmintaracloud.eu" matches: "myapp" ends in "app", then come
// "dev", "mintara", "cloud" and ".eu". "mintara.com" does not, since a leading part and its dot
// are required. The groups keep each "|" inside its own choice, so callers can embed the fragment
// in a longer expression.
std::string hostsFamilyPatternText(const PlatformHostFamilies& f) {
  using detail::openUrlRegexLiteral;
  const std::string product = openUrlRegexLiteral(f.productWord);
  std::string tlds;
  for (const std::string& tld : f.topLevelDomains) {
    if (!tlds.empty()) tlds += '|';
    tlds += openUrlRegexLiteral(tld);
  }
  std::string part = kHostPart;
  return "(?:(?:" + openUrlRegexLiteral(f.marketplaceWord) + "|" + part + "*app|" + part + "*" + product + part +
         "*)\\.(?:" + openUrlRegexLiteral(f.developmentPrefix) + ")?" + openUrlRegexLiteral(f.makerDomainWord) +
         "(?:" + openUrlRegexLiteral(f.cloudSuffix) + ")?(?:" + product + ")?\\.(?:" + tlds + "))";
}

}  // namespace

// Works on a copy of the families, so the text is built after the lock has been released.
std::string PlatformHosts::hostFamilyPattern() { return hostsFamilyPatternText(hostFamilies()); }

}  // namespace omcore
