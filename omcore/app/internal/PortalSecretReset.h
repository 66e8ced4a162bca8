#pragma once

namespace omcore::detail {

/// Forgets the portal client secret remembered in this process, as a restart does. For tests; a
/// host never needs it.
void forgetPortalClientSecret();

}  // namespace omcore::detail
