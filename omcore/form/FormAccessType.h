#pragma once

#include <optional>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The mode in which a form is opened. Field parsing passes it on to subforms, which start with
/// default empty rows in every mode except editing a record (one or several).
enum class FormAccessType { liveForm, viewAddForm, editForm, bulkEditForm, lookupForm, unknownForm };

/// The enumerator's name ("liveForm", ...).
OMCORE_API std::string_view rawValue(FormAccessType type) noexcept;
/// Exact, case-sensitive; nothing for any other text.
OMCORE_API std::optional<FormAccessType> formAccessTypeFromRawValue(std::string_view rawValue) noexcept;

}  // namespace omcore
