#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/HTTPHeader.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The deployment of an app the user works in.
enum class Environment { stage, development, production };

/// "stage", "development", "production".
OMCORE_API std::string_view rawValue(Environment environment) noexcept;
/// Exactly those texts; nothing for any other text.
OMCORE_API std::optional<Environment> environmentFromRawValue(std::string_view text) noexcept;

/// The header that selects a non-production environment: "environment" = "stage" or
/// "development"; production has none.
OMCORE_API std::optional<HTTPHeader> httpHeader(Environment environment);

/// The environment a component lives in, with the demo user selected there (if any). Where a
/// request is given none it asks the host delegate instead.
struct OMCORE_API EnvironmentInfo {
  Environment environment = Environment::production;
  std::optional<std::string> userID{};

  friend bool operator==(const EnvironmentInfo&, const EnvironmentInfo&) = default;
};

}  // namespace omcore
