#pragma once

#include <string>
#include <string_view>

namespace omcore::detail {

/// `text` without the code points at either end for which `trimmed` holds (a byte that is not
/// UTF-8 stops the trimming at its side).
std::string trimmingCodePoints(std::string_view text, bool (*trimmed)(int c));

}  // namespace omcore::detail
