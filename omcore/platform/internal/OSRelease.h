#pragma once

// The os-release reader behind `DeviceInfo::systemName()` and `systemVersion()`.

#include <map>
#include <string>
#include <string_view>

namespace omcore::detail {

/// The variables of an os-release file: KEY=value lines, values unquoted ("..." with backslash
/// escapes, or '...'); comments and malformed lines are skipped.
std::map<std::string, std::string> parseOSRelease(std::string_view text);

}  // namespace omcore::detail
