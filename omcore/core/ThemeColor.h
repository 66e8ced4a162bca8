#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// One of the nine preset theme colours of an app.
enum class ThemeColor { one = 1, two, three, four, five, six, seven, eight, nine };

OMCORE_API int rawValue(ThemeColor color) noexcept;
/// 1 to 9; nothing for any other number.
OMCORE_API std::optional<ThemeColor> themeColorFromRawValue(std::int64_t rawValue) noexcept;
/// The server's or the host file's colour text: "1" to "9", compared as whole texts; any other
/// text, the empty one included, is `one`. Never fails.
OMCORE_API ThemeColor themeColorFromColor(std::string_view color) noexcept;

}  // namespace omcore
