#pragma once

#include <optional>
#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// The framework's own version, as sent in "AGENT-VERSION" and in the device information.
struct OMCORE_API BundleInfoProvider {
  BundleInfoProvider() = delete;
  /// `OMCORE_VERSION`, the version this library was built as ("0.1.0").
  static std::optional<std::string> getMintaraAppVersion();
};

}  // namespace omcore
