#pragma once

#include <optional>

#include "omcore/platform/Export.h"

namespace omcore {

/// Whether the device has a usable network, for the library's "offline" decisions.
///
/// Each call looks at the system afresh (no monitoring): the network counts as available when
/// there is a default route (IPv4 /proc/net/route or IPv6 /proc/net/ipv6_route, not through the
/// loopback interface and not a reject route), or an interface that is up, running, not loopback
/// and has an IPv4 or IPv6 address that is not link-local. When none of these sources can be read
/// at all (a sandbox without /proc, say) the answer is true: a request then fails or succeeds on
/// its own, which is better than declaring a working network absent.
///
/// A host or a test can force the answer with `setOverride`; it wins while set.
class OMCORE_API Reachability {
 public:
  static bool isNetworkAvailable();
  /// Forces the answer for the whole process; nothing goes back to looking at the system.
  static void setOverride(std::optional<bool> available);
  static std::optional<bool> currentOverride();
};

}  // namespace omcore
