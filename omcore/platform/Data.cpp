/*
 * Converts between text and bytes one for one, keeping NULs, without checking encoding.
 */
#include "omcore/platform/Data.h"

namespace omcore {

Data dataFromString(std::string_view text) { return Data(text.begin(), text.end()); }
std::string stringFromData(const Data& data) { return std::string(data.begin(), data.end()); }

}  // namespace omcore
