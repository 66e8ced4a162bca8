#pragma once

#include <optional>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// Whether records were printed or exported (the audit entry, the record summary download).
enum class AuditActionType { print, export_ };

/// "print", "export".
OMCORE_API std::string_view rawValue(AuditActionType action) noexcept;
/// Exact match, case included ("Print" gives nothing).
OMCORE_API std::optional<AuditActionType> auditActionTypeFromRawValue(std::string_view text) noexcept;
/// "print", "export" (the raw values, `export_` being named after its keyword-free spelling).
OMCORE_API const char* caseName(AuditActionType action) noexcept;

}  // namespace omcore
