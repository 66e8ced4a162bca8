/*
 * Converts the audit action to its wire text and back, and to a name for display.
 */
#include "omcore/report/services/AuditActionType.h"

#include <array>
#include <cstddef>

namespace omcore {

namespace {
// Indexed by the enumerator's value, so the order must follow the enum: `print` is 0, `export_` is
// 1.
constexpr std::array<std::string_view, 2> kAuditActionTexts = {"print", "export"};
}  // namespace

std::string_view rawValue(AuditActionType action) noexcept { return kAuditActionTexts[static_cast<std::size_t>(action)]; }

std::optional<AuditActionType> auditActionTypeFromRawValue(std::string_view text) noexcept {
  if (text == "print") return AuditActionType::print;
  if (text == "export") return AuditActionType::export_;
  return std::nullopt;
}

// A value that is neither enumerator gives "?".
const char* caseName(AuditActionType action) noexcept {
  return action == AuditActionType::print ? "print" : action == AuditActionType::export_ ? "export" : "?";
}

}  // namespace omcore
