#pragma once

// What `Reachability` reads from the system and how it decides, apart so that tests can feed it
// route tables and interface lists of their own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omcore::detail {

struct InterfaceAddress {
  std::string name;
  unsigned flags = 0;  // IFF_* flags
  int family = 0;      // AF_INET, AF_INET6, or another family
  bool linkLocal = false;
};

/// What `Reachability` reads from the system; a source that could not be read is nothing.
struct NetworkState {
  std::optional<std::string> ipv4Routes;
  std::optional<std::string> ipv6Routes;
  std::optional<std::vector<InterfaceAddress>> interfaces;
};

bool hasDefaultRouteIPv4(std::string_view routeTable);
bool hasDefaultRouteIPv6(std::string_view routeTable);
bool hasUsableInterface(const std::vector<InterfaceAddress>& interfaces);
bool isNetworkAvailable(const NetworkState& state);
NetworkState readNetworkState();

}  // namespace omcore::detail
