#pragma once

// Record ids that a request puts into text the server reads as an expression or a list (the
// deletion criteria, the selected-record list of an export, the criteria of a record update).
// Internal: not installed.

#include <string>
#include <string_view>
#include <vector>

namespace omcore::detail {

/// Whether the id is one the platform issues: one or more ASCII letters, digits, "_" and "-".
/// Anything else could change what the text means ("1 || ID != 0" would widen a deletion, "a,b"
/// would select a second record).
bool isPlainRecordID(std::string_view recordID) noexcept;

/// Whether every id is plain (true for none).
bool arePlainRecordIDs(const std::vector<std::string>& recordIDs) noexcept;

}  // namespace omcore::detail
