#pragma once

#include <optional>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The edition of the host app. The open-URL classifier builds customer-portal links for `Portal`
/// and treats every other edition as `Mintara`.
enum class Target {
  Mintara,
  Portal,
  VRMintara,
  VRPortal,
  Vantilo,
  OnPremise,
  OnPremisePortal,
  KemaAppMintara,
  KemaAppMintaraPortal,
};

/// The case name ("Portal"), for logs.
OMCORE_API std::string_view caseName(Target target) noexcept;
OMCORE_API std::optional<Target> targetFromCaseName(std::string_view name) noexcept;

}  // namespace omcore
