#pragma once

#include "omcore/platform/Export.h"

namespace omcore {

/// The direction of the host's user interface, which decides the base direction of HTML that the
/// library turns into styled text for display.
enum class UserInterfaceLayoutDirection { leftToRight, rightToLeft };

/// The direction the host set; left-to-right until it sets one. Thread-safe.
OMCORE_API UserInterfaceLayoutDirection userInterfaceLayoutDirection() noexcept;
OMCORE_API void setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection direction) noexcept;

}  // namespace omcore
