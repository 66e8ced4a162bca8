#include "omcore/app/MintaraPortalDomains.h"

#include <algorithm>

namespace omcore {

const std::vector<std::string>& MintaraPortalDomains::dataCenterSuffixes() {
  static const std::vector<std::string> suffixes = {
      defaultDataCenterSuffix, "mintaraeu.example", "mintarain.example", "mintaraau.example",
      "mintarajp.example",     "mintaraca.example", "mintarasa.example", "mintarauk.example",
  };
  return suffixes;
}

bool MintaraPortalDomains::isKnownDataCenterSuffix(std::string_view suffix) {
  const auto& suffixes = dataCenterSuffixes();
  return std::find(suffixes.begin(), suffixes.end(), suffix) != suffixes.end();
}

std::string MintaraPortalDomains::portalForm(std::string_view suffix) {
  const auto dot = suffix.find('.');
  if (dot == std::string_view::npos) return std::string(suffix) + "portal";
  return std::string(suffix.substr(0, dot)) + "portal" + std::string(suffix.substr(dot));
}

bool MintaraPortalDomains::isKnownPlatformHost(std::string_view host) {
  if (host == developmentHost) return true;
  const auto& suffixes = dataCenterSuffixes();
  return std::any_of(suffixes.begin(), suffixes.end(), [host](const std::string& suffix) {
    return host == "app." + suffix;
  });
}

bool MintaraPortalDomains::isKnownAccountsHost(std::string_view host) {
  if (host == std::string("accounts") + developmentPortalDomain) return true;
  const auto& suffixes = dataCenterSuffixes();
  return std::any_of(suffixes.begin(), suffixes.end(), [host](const std::string& suffix) {
    return host == "accounts." + portalForm(suffix);
  });
}

namespace detail {

std::string replacingOccurrences(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (auto found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
    result.append(text, start, found - start);
    result.append(to);
    start = found + from.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

}  // namespace detail

}  // namespace omcore
