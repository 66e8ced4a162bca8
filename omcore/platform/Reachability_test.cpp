/*
 * Checks the network decision in layers: first the route table parsers and the interface filter on
 * made-up input, then the way their results combine, and last the public class on the machine
 * running the test. The first four tests are tables of input and expected answer, independent of
 * the machine's network. The last two read the real system and also touch the process-wide
 * override, so they set or clear it themselves before relying on it.
 */
#include "omcore/platform/Reachability.h"
#include "omcore/platform/internal/NetworkState.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

namespace omcore {
namespace {

// The blank before one tab and the doubled tab after "Mask" are harmless, since the parser skips
// this line by its first column.
const char* const ipv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(Reachability, FindsAnIPv4DefaultRoute) {
  // Most rows differ from a valid default route in one respect, so each rejection is tested by
  // itself. Flags 0003 contain the up bit, 0002 lacks it, and 0201 has both the up and the reject
  // bits. The row with "zz" fails as a hex number. The final row shows that the header is skipped
  // when present but not required.
  const std::vector<std::pair<std::string, bool>> cases = {
      {std::string(ipv4Header) + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
      {std::string(ipv4Header) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},  // local net only
      {std::string(ipv4Header) + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},  // not up
      {std::string(ipv4Header) + "eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n", false},  // reject route
      {std::string(ipv4Header) + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
      {std::string(ipv4Header) + "wlan0\t0000000G\t0\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},      // garbage
      {std::string(ipv4Header), false},
      {"", false},
      {"eth0 00000000 010200C0 zz 0 0 0 00000000", false},
      {"wlan0 00000000 0101A8C0 0003 0 0 600 00000000 0 0 0", true},  // no header, spaces
  };
  for (const auto& [table, expected] : cases) {
    EXPECT_EQ(detail::hasDefaultRouteIPv4(table), expected) << table;
  }
}

TEST(Reachability, FindsAnIPv6DefaultRoute) {
  const std::string zero(32, '0');
  // Builds the ten columns the parser requires, with the flags at index 8 and the interface at
  // index 9. The run of spaces before the interface checks that repeated blanks do not shift the
  // columns.
  auto row = [&](const std::string& destination, const char* prefix, const char* flags, const char* interface) {
    return destination + " " + prefix + " " + zero + " 00 fd000000000000000000000000000001 00000400 00000002 00000000 " +
           flags + "     " + interface + "\n";
  };
  // In the row with flags 00200201 the up bit is set, so only the reject bit can turn it down. The
  // prefix is hexadecimal: "40" means 64, which rules out a route even when its destination is all
  // zeros. The row with two lines proves that an unsuitable first route does not end the search.
  const std::vector<std::pair<std::string, bool>> cases = {
      {row(zero, "00", "00000003", "eth0"), true},
      {row(zero, "00", "00200200", "lo"), false},  // the kernel's unreachable route
      {row(zero, "00", "00200201", "eth0"), false},
      {row(zero, "00", "00000002", "eth0"), false},
      {row("fd000000000000000000000000000000", "40", "00000001", "eth0"), false},
      {row(zero, "40", "00000001", "eth0"), false},
      {row(zero, "00", "00000001", "lo"), false},
      {row("fe800000000000000000000000000000", "40", "00000001", "eth0") + row(zero, "00", "00000003", "eth0"), true},
      {"", false},
      {"garbage line\n", false},
  };
  for (const auto& [table, expected] : cases) {
    EXPECT_EQ(detail::hasDefaultRouteIPv6(table), expected) << table;
  }
}

TEST(Reachability, FindsAUsableInterface) {
  using detail::InterfaceAddress;
  // Both bits are needed; two cases below drop one each and expect a refusal.
  const unsigned upRunning = IFF_UP | IFF_RUNNING;
  // The initializers give name, flags, family and the link-local mark. The case with two entries
  // puts loopback first, to show that an entry passed over does not hide a usable one after it.
  const std::vector<std::pair<std::vector<InterfaceAddress>, bool>> cases = {
      {{{"eth0", upRunning, AF_INET, false}}, true},
      {{{"eth0", upRunning, AF_INET6, false}}, true},
      {{{"lo", upRunning | IFF_LOOPBACK, AF_INET, false}}, false},
      {{{"eth0", IFF_UP, AF_INET, false}}, false},       // cable out
      {{{"eth0", IFF_RUNNING, AF_INET, false}}, false},  // administratively down
      {{{"eth0", upRunning, AF_INET6, true}}, false},    // link-local only
      {{{"eth0", upRunning, AF_INET, true}}, false},     // 169.254/16 only
      {{{"eth0", upRunning, AF_PACKET, false}}, false},  // no address
      {{{"lo", upRunning | IFF_LOOPBACK, AF_INET, false}, {"wlan0", upRunning, AF_INET, false}}, true},
      {{}, false},
  };
  for (const auto& [interfaces, expected] : cases) {
    EXPECT_EQ(detail::hasUsableInterface(interfaces), expected) << interfaces.size();
  }
}

TEST(Reachability, CombinesTheSourcesAndAssumesAvailableWhenNothingIsReadable) {
  using detail::NetworkState;
  // This row stands without a header and is the only readable source in its case, so a default
  // route must suffice by itself.
  const std::string route = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::vector<detail::InterfaceAddress> loopbackOnly = {{"lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, AF_INET, false}};
  const std::vector<detail::InterfaceAddress> wired = {{"eth0", IFF_UP | IFF_RUNNING, AF_INET, false}};
  struct Case {
    const char* name;
    NetworkState state;
    bool expected;
  };
  // The states list IPv4 routes, IPv6 routes and interfaces, in that order. `std::nullopt` means a
  // source could not be read, while an empty string means it was read and held no routes. That
  // difference decides the answer: all unset gives true, but a single readable source without a
  // usable entry gives false.
  const std::vector<Case> cases = {
      {"nothing readable", NetworkState{}, true},
      {"default route", NetworkState{route, std::nullopt, std::nullopt}, true},
      {"interface only", NetworkState{std::string(ipv4Header), std::string(), wired}, true},
      {"readable and empty", NetworkState{std::string(ipv4Header), std::string(), loopbackOnly}, false},
      {"only routes readable, none default", NetworkState{std::string(ipv4Header), std::nullopt, std::nullopt}, false},
      {"only interfaces readable, loopback", NetworkState{std::nullopt, std::nullopt, loopbackOnly}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::isNetworkAvailable(c.state), c.expected) << c.name;
  }
}

TEST(Reachability, TheOverrideWinsBothWays) {
  // Taken through the `detail` functions, which ignore the override, to compare with at the end.
  const bool real = detail::isNetworkAvailable(detail::readNetworkState());
  Reachability::setOverride(false);
  EXPECT_EQ(Reachability::currentOverride(), false);
  EXPECT_FALSE(Reachability::isNetworkAvailable());
  // Forcing both values means that one of them contradicts the real answer, whatever this
  // machine's network is.
  Reachability::setOverride(true);
  EXPECT_TRUE(Reachability::isNetworkAvailable());
  // The override lasts for the whole process, so it is removed before the test ends. The
  // comparison that follows reads the system again and expects the same answer as the first
  // reading.
  Reachability::setOverride(std::nullopt);
  EXPECT_EQ(Reachability::currentOverride(), std::nullopt);
  EXPECT_EQ(Reachability::isNetworkAvailable(), real);
}

TEST(Reachability, TheRealCheckReadsThisMachine) {
  // Without this, an override left set would keep the call at the end from reading the system.
  Reachability::setOverride(std::nullopt);
  const auto state = detail::readNetworkState();
  // Linux always has these; the loopback interface is always listed.
  ASSERT_TRUE(state.ipv4Routes.has_value());
  // An assertion that ends the test, because the loop below dereferences the optional.
  ASSERT_TRUE(state.interfaces.has_value());
  bool sawLoopback = false;
  for (const auto& address : *state.interfaces) sawLoopback = sawLoopback || (address.flags & IFF_LOOPBACK) != 0;
  EXPECT_TRUE(sawLoopback);
  (void)Reachability::isNetworkAvailable();
}

}  // namespace
}  // namespace omcore
