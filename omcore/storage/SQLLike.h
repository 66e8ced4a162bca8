#pragma once

#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// `value` as the literal part of a LIKE pattern whose escape character is a backslash (written
/// `LIKE ? ESCAPE '\'`): "%", "_" and the backslash are each preceded by a backslash, so they
/// match only themselves. The pattern itself is bound, never written into the statement.
OMCORE_API std::string sqlLikeLiteral(std::string_view value);

}  // namespace omcore
