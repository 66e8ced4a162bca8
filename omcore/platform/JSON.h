#pragma once

#include <nlohmann/json_fwd.hpp>

namespace omcore {

/// Any JSON value. Member order is kept as it was read or built, so bodies go out in the order
/// they were composed.
using JSON = nlohmann::ordered_json;

}  // namespace omcore
