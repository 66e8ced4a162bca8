#pragma once

// The host's key for the passwords of entries kept offline, as the stores ask for it (internal:
// not installed, not in the umbrella header).

#include <optional>

#include "omcore/platform/Data.h"

namespace omcore::detail {

/// `MintaraConfiguration::offlinePasswordKey` of the host's configuration, asked afresh: nothing
/// before the library is configured, when the configuration cannot be given, or when the key is
/// not 32 bytes long (configuring reported that). The caller wipes its copy (`wipeSecret`).
std::optional<Data> offlinePasswordKey();

}  // namespace omcore::detail
