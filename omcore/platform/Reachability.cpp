/*
 * Answers whether the network looks usable, either from a value forced for the whole process or
 * from a fresh reading of the system. The reading fills a `NetworkState` with two route tables as
 * text and a list of interface addresses, each left unset when it could not be read. The parsing
 * functions work only on that state, so they can run on made-up input. The forced value is the
 * only state kept between calls, and a mutex guards it.
 */
#include "omcore/platform/Reachability.h"
#include "omcore/platform/internal/NetworkState.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

namespace omcore {

namespace {

struct OverrideState {
  std::mutex mutex;
  std::optional<bool> value;
};

// The object is never deleted, so a call made while other statics are being destroyed still finds
// a live mutex.
OverrideState& overrideState() {
  static OverrideState* instance = new OverrideState();
  return *instance;
}

// Runs of blanks count as one separator, so "eth0\t\t0003 " gives "eth0" and "0003". The views
// point into `line` and must not outlive its text.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) result.push_back(line.substr(start, i - start));
  }
  return result;
}

std::optional<unsigned long> hexNumber(std::string_view text) {
  unsigned long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must be digits: `from_chars` alone would accept "0G" as 0 and stop at the G.
  // Overflow also ends here.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Compares characters instead of parsing, because the 32 hex digits of an IPv6 address do not fit
// an `unsigned long`.
bool allZero(std::string_view hex) { return !hex.empty() && hex.find_first_not_of('0') == std::string_view::npos; }

template <class F>
void forEachLine(std::string_view text, F&& f) {
  // A last line without a newline is still passed on, and a closing newline adds no empty line.
  // The callback cannot stop the loop, hence the `found` tests in the callers.
  while (!text.empty()) {
    auto newline = text.find('\n');
    f(text.substr(0, newline));
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
}

bool usableRoute(unsigned long flags, std::string_view interface) {
  return (flags & RTF_UP) != 0 && (flags & RTF_REJECT) == 0 && interface != "lo";
}

std::optional<std::string> readProcFile(const char* path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

namespace detail {

// Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT (hex numbers).
bool hasDefaultRouteIPv4(std::string_view routeTable) {
  bool found = false;
  forEachLine(routeTable, [&](std::string_view line) {
    auto columns = fields(line);
    if (found || columns.size() < 8 || columns[0] == "Iface") return;
    auto flags = hexNumber(columns[3]);
    if (!flags || !allZero(columns[1]) || !allZero(columns[7])) return;
    if (usableRoute(*flags, columns[0])) found = true;
  });
  return found;
}

// Columns: destination, its prefix length, source, its prefix length, next hop, metric, reference
// count, use count, flags, interface.
bool hasDefaultRouteIPv6(std::string_view routeTable) {
  bool found = false;
  forEachLine(routeTable, [&](std::string_view line) {
    auto columns = fields(line);
    if (found || columns.size() < 10) return;
    auto prefix = hexNumber(columns[1]);
    auto flags = hexNumber(columns[8]);
    if (!prefix || !flags || *prefix != 0 || !allZero(columns[0])) return;
    if (usableRoute(*flags, columns[9])) found = true;
  });
  return found;
}

bool hasUsableInterface(const std::vector<InterfaceAddress>& interfaces) {
  for (const auto& address : interfaces) {
    if ((address.flags & IFF_UP) == 0 || (address.flags & IFF_RUNNING) == 0) continue;
    if ((address.flags & IFF_LOOPBACK) != 0) continue;
    if (address.family != AF_INET && address.family != AF_INET6) continue;
    if (address.linkLocal) continue;
    return true;
  }
  return false;
}

bool isNetworkAvailable(const NetworkState& state) {
  if (state.ipv4Routes && hasDefaultRouteIPv4(*state.ipv4Routes)) return true;
  if (state.ipv6Routes && hasDefaultRouteIPv6(*state.ipv6Routes)) return true;
  // One positive source is enough, so an interface with a routable address counts even when both
  // tables lack a default route.
  if (state.interfaces && hasUsableInterface(*state.interfaces)) return true;
  // Nothing could be read: do not claim the network is gone.
  return !state.ipv4Routes && !state.ipv6Routes && !state.interfaces;
}

NetworkState readNetworkState() {
  NetworkState state;
  state.ipv4Routes = readProcFile("/proc/net/route");
  state.ipv6Routes = readProcFile("/proc/net/ipv6_route");
  ifaddrs* list = nullptr;
  // On failure `interfaces` stays unset, which the decision treats differently from a list that
  // was read and is empty.
  if (::getifaddrs(&list) == 0) {
    std::vector<InterfaceAddress> interfaces;
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
      InterfaceAddress address;
      address.name = item->ifa_name != nullptr ? item->ifa_name : "";
      address.flags = item->ifa_flags;
      // `getifaddrs` may list an interface with no address, so the pointer is tested before the
      // family is read.
      if (item->ifa_addr != nullptr) {
        address.family = item->ifa_addr->sa_family;
        if (address.family == AF_INET) {
          const auto* in = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
          address.linkLocal = (ntohl(in->sin_addr.s_addr) & 0xFFFF0000u) == 0xA9FE0000u;  // 169.254.0.0/16
        } else if (address.family == AF_INET6) {
          const auto* in6 = reinterpret_cast<const sockaddr_in6*>(item->ifa_addr);
          address.linkLocal = IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr);
        }
      }
      interfaces.push_back(std::move(address));
    }
    ::freeifaddrs(list);
    state.interfaces = std::move(interfaces);
  }
  return state;
}

}  // namespace detail

bool Reachability::isNetworkAvailable() {
  // Tests whether a value is set, not what it is, so a forced `false` is returned as well.
  if (auto forced = currentOverride()) return *forced;
  return detail::isNetworkAvailable(detail::readNetworkState());
}

void Reachability::setOverride(std::optional<bool> available) {
  std::lock_guard lock(overrideState().mutex);
  overrideState().value = available;
}

std::optional<bool> Reachability::currentOverride() {
  std::lock_guard lock(overrideState().mutex);
  return overrideState().value;
}

}  // namespace omcore
