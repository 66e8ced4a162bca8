#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Export.h"

// Turning the bare link names of rules, scripts and server replies into the paths of the places
// that carry them. Every miss is an absent result.

namespace omcore {

/// A top-level field's path when the form indexes the name (top-level fields win), else the
/// path of the first name or address field, in form order, with a part of that name. An address's
/// coordinate names are not parts.
OMCORE_API std::optional<FieldAccessPath> getFieldAccessPath(const Form& form, std::string_view fieldLinkName);

/// The path of the field, or of a name or address part, with that link name in row `rowNo` of the
/// subform `subFormFieldName`: a template field first, then the parts of the template's name and
/// address fields. Nothing for a subform the form does not hold, a row outside the rows (negative
/// numbers included) or a name nothing carries.
OMCORE_API std::optional<FieldAccessPath> getSubFormFieldAccessPath(const Form& form, std::string_view fieldLinkName,
                                                                   std::string_view subFormFieldName,
                                                                   std::int64_t rowNo);

/// Whether a part of the list has that link name.
OMCORE_API bool checkFieldPresentInSubFields(std::string_view fieldLinkName, const std::vector<SubField>& subFields);

}  // namespace omcore
