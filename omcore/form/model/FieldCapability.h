#pragma once

#include "omcore/form/model/Field.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Whether the field can be a column of a report: every kind but auto-number, notes, section and
/// password (unknown kinds included).
OMCORE_API bool isDisplayableOnReport(const FieldProtocol& field) noexcept;
OMCORE_API bool isDisplayableOnReport(const Field& field) noexcept;

/// Whether a form holding the field can be used offline. Not when the field runs a server script
/// on input or has a formula, feeds an AI-computed field, or is of a kind that needs the server
/// (CRM, users single- and multi-select, integration, AR), or a password while `passwordsSealed`
/// is false (a stored entry keeps a password only sealed, which needs the host's key). A subform is
/// offline capable when it runs no row script, its row template holds no subform, and every field
/// of its row template is; the walk stops at the first one that is not.
OMCORE_API bool isOfflineCapable(const FieldProtocol& field, bool passwordsSealed = false);
OMCORE_API bool isOfflineCapable(const Field& field, bool passwordsSealed = false);

}  // namespace omcore
