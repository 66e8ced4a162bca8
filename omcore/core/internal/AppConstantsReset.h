#pragma once

namespace omcore::detail {

/// Drops the shared instance so that the next `AppConstants::shared()` reads "OMAppInfo.plist"
/// again. For tests that write their own file; a host never needs it.
void resetAppConstantsShared();

}  // namespace omcore::detail
