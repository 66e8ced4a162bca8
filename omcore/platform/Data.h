#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// Raw bytes: request and reply bodies, files, images.
using Data = std::vector<std::uint8_t>;

OMCORE_API Data dataFromString(std::string_view text);
OMCORE_API std::string stringFromData(const Data& data);

}  // namespace omcore
