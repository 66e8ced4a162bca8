#pragma once

#include <variant>

#include "omcore/form/model/CRMFieldValue.h"
#include "omcore/form/model/FieldValueType.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Any stored field value, where its kind is not fixed: the cells of a subform row, the stored
/// value an input value turns into. The alternatives are in the order of `FieldValueType`, so the
/// index is the kind.
using FieldValue = std::variant<TextFieldValue, SingleSelectChoiceFieldValue, MultiSelectChoiceFieldValue,
                                MediaFieldValue, ImageFieldValue, DecisionFieldValue, CRMFieldValue, ARFieldValue>;

/// The kind of the value held.
OMCORE_API FieldValueType fieldValueType(const FieldValue& value) noexcept;

}  // namespace omcore
