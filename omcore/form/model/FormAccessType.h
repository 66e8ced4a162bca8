#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The mode in which a form is opened: to add a record (`liveForm`), to add one from a report
/// (`viewAddForm`), to edit one record (`editForm`) or several at once (`bulkEditForm`), from a
/// lookup field of another form (`lookupForm`), or none of these (`unknownForm`). Field parsing
/// passes it on to subforms, which start with default empty rows in every mode except editing a
/// record (one or several).
enum class FormAccessType { liveForm = 1, viewAddForm = 2, editForm = 3, bulkEditForm = 4, lookupForm = 5, unknownForm = 0 };

/// 1, 2, 3, 4, 5, 0.
OMCORE_API std::int64_t rawValue(FormAccessType type) noexcept;
/// Nothing for any integer that is no case's raw value.
OMCORE_API std::optional<FormAccessType> formAccessTypeFromRawValue(std::int64_t rawValue) noexcept;
/// The case named exactly so ("liveForm", ...); nothing for any other text.
OMCORE_API std::optional<FormAccessType> formAccessTypeFromCaseName(std::string_view name) noexcept;
/// The six cases in declaration order.
OMCORE_API std::span<const FormAccessType> allFormAccessTypes() noexcept;

}  // namespace omcore
