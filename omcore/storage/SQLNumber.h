#pragma once

#include <optional>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// `text` read as a number when the whole text is one in the C locale: an optional "-", digits
/// with an optional "." fraction and exponent ("30", "-4.5", "1e3"); no spaces, no "+", no
/// grouping, nothing after the number, and only finite values ("inf" and "nan" are no numbers).
/// Nothing for any other text, the empty one included.
OMCORE_API std::optional<double> sqlNumberFromText(std::string_view text) noexcept;

/// The name of the SQL function every connection of the library knows, which reads a cell as a
/// number: `om_number(x)` is x for an INTEGER or REAL, `sqlNumberFromText` of a TEXT, and NULL for
/// a text that is no number, a BLOB and NULL. Comparisons with it are numeric whatever the
/// column's affinity, and a cell that is no number compares as NULL (matches nothing).
inline constexpr std::string_view sqlNumberFunctionName = "om_number";

}  // namespace omcore
