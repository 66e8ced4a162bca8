/*
 * Keeps one process-wide list of data centres behind a mutex and answers from it which hosts
 * portal requests may go to. The list starts as the deployment's own centres; callers can replace
 * it or add to it, and lookups hand out copies, so no caller holds a reference into it. It never
 * becomes empty, because a replacement without a usable centre falls back to the deployment's
 * list. The mutex is not recursive, so code that holds it must not call another method that locks
 * it.
 */
#include "omcore/app/MintaraPortalDomains.h"

#include <algorithm>
#include <mutex>

namespace omcore {

namespace {

std::vector<PortalDataCenter> deploymentDataCenters() {
  std::vector<PortalDataCenter> centers;
  // The order counts: the first suffix is the default centre until the host sets its own list.
  for (const char* suffix : {MintaraPortalDomains::defaultDataCenterSuffix, "mintaraeu.example", "mintarain.example",
                             "mintaraau.example", "mintarajp.example", "mintaraca.example", "mintarasa.example",
                             "mintarauk.example"}) {
    centers.push_back(PortalDataCenter::named(suffix));
  }
  return centers;
}

struct DataCenterSetting {
  std::mutex mutex;
  std::vector<PortalDataCenter> centers = deploymentDataCenters();
};

DataCenterSetting& dataCenterSetting() {
  static auto* setting = new DataCenterSetting();  // never destroyed: read by requests during exit
  return *setting;
}

std::optional<PortalDataCenter> portalDataCenterOf(const std::vector<PortalDataCenter>& centers,
                                                   std::string_view suffix) {
  for (const auto& center : centers) {
    if (center.suffix == suffix) return center;
  }
  return std::nullopt;
}

bool isUsableDataCenter(const PortalDataCenter& center) {
  return !center.suffix.empty() && !center.platformHost.empty() && !center.accountsHost.empty();
}

}  // namespace

PortalDataCenter PortalDataCenter::named(std::string suffix) {
  std::string platformHost = "app." + suffix;
  std::string accountsHost = "accounts." + MintaraPortalDomains::portalForm(suffix);
  // The suffix is moved last, after both hosts were built from it: "mintaraeu.example" gives
  // "app.mintaraeu.example" and "accounts.mintaraeuportal.example".
  return PortalDataCenter{std::move(suffix), std::move(platformHost), std::move(accountsHost)};
}

std::vector<PortalDataCenter> MintaraPortalDomains::dataCenters() {
  auto& setting = dataCenterSetting();
  std::lock_guard lock(setting.mutex);
  return setting.centers;
}

void MintaraPortalDomains::setDataCenters(std::vector<PortalDataCenter> centers) {
  std::vector<PortalDataCenter> kept;
  for (auto& center : centers) {
    // Here the first centre of a suffix wins; in addDataCenter the later one does.
    if (!isUsableDataCenter(center) || portalDataCenterOf(kept, center.suffix)) continue;
    kept.push_back(std::move(center));
  }
  // defaultDataCenter() calls front() without a check, which is undefined on an empty vector, so
  // at least one centre must remain.
  if (kept.empty()) kept = deploymentDataCenters();
  auto& setting = dataCenterSetting();
  std::lock_guard lock(setting.mutex);
  setting.centers = std::move(kept);
}

void MintaraPortalDomains::addDataCenter(PortalDataCenter center) {
  if (!isUsableDataCenter(center)) return;
  auto& setting = dataCenterSetting();
  std::lock_guard lock(setting.mutex);
  for (auto& existing : setting.centers) {
    if (existing.suffix == center.suffix) {
      // Overwritten in place, so the centre keeps its position and a replaced default stays the
      // default.
      existing = std::move(center);
      return;
    }
  }
  setting.centers.push_back(std::move(center));
}

std::optional<PortalDataCenter> MintaraPortalDomains::dataCenter(std::string_view suffix) {
  auto& setting = dataCenterSetting();
  std::lock_guard lock(setting.mutex);
  return portalDataCenterOf(setting.centers, suffix);
}

PortalDataCenter MintaraPortalDomains::defaultDataCenter() {
  auto& setting = dataCenterSetting();
  std::lock_guard lock(setting.mutex);
  return setting.centers.front();
}

std::vector<std::string> MintaraPortalDomains::dataCenterSuffixes() {
  std::vector<std::string> suffixes;
  for (const auto& center : dataCenters()) suffixes.push_back(center.suffix);
  return suffixes;
}

bool MintaraPortalDomains::isKnownDataCenterSuffix(std::string_view suffix) {
  return dataCenter(suffix).has_value();
}

std::string MintaraPortalDomains::portalForm(std::string_view suffix) {
  // Only the first dot splits the text, so "a.b.c" becomes "aportal.b.c".
  const auto dot = suffix.find('.');
  if (dot == std::string_view::npos) return std::string(suffix) + "portal";
  return std::string(suffix.substr(0, dot)) + "portal" + std::string(suffix.substr(dot));
}

bool MintaraPortalDomains::isKnownPlatformHost(std::string_view host) {
  if (host == developmentHost) return true;
  // Compares against a copy, with the lock already released. The match is exact, so letter case
  // and a port count.
  const auto centers = dataCenters();
  return std::any_of(centers.begin(), centers.end(),
                     [host](const PortalDataCenter& center) { return !host.empty() && host == center.platformHost; });
}

bool MintaraPortalDomains::isKnownAccountsHost(std::string_view host) {
  // Compares with "accounts.mintaradevportal.example", which is accepted whatever the list holds.
  if (host == std::string("accounts") + developmentPortalDomain) return true;
  const auto centers = dataCenters();
  return std::any_of(centers.begin(), centers.end(),
                     [host](const PortalDataCenter& center) { return !host.empty() && host == center.accountsHost; });
}

namespace detail {

std::string replacingOccurrences(std::string text, std::string_view from, std::string_view to) {
  // An empty text is found at every position, so without this return the loop would never advance.
  if (from.empty()) return text;
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (auto found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
    result.append(text, start, found - start);
    result.append(to);
    // The search resumes behind the match in the original text, so inserted text is not searched
    // again: replacing "a" by "aa" in "aba" gives "aabaa" and ends.
    start = found + from.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

}  // namespace detail

}  // namespace omcore
