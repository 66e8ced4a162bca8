/*
 * Accepts ids by an ASCII allow-list independent of locale, so a single other byte refuses the id
 * and any list holding it.
 */
#include "omcore/core/internal/RecordIDText.h"

#include <algorithm>
#include <string>

namespace omcore::detail {

bool isPlainRecordID(std::string_view recordID) noexcept {
  // all_of is true for an empty range, so an empty id needs its own refusal.
  if (recordID.empty()) return false;
  return std::all_of(recordID.begin(), recordID.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

bool arePlainRecordIDs(const std::vector<std::string>& recordIDs) noexcept {
  return std::all_of(recordIDs.begin(), recordIDs.end(), [](const std::string& id) { return isPlainRecordID(id); });
}

}  // namespace omcore::detail
