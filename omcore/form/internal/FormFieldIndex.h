#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/Form.h"

namespace omcore::detail {

/// What the form reader's field-index pass gives: the fields (AI fields that an AI input field
/// fills made custom, in place) and the AI maps. The link-name index is the one the `Form` builds
/// over these fields (a later field wins a repeated link name), so it is not made twice.
struct FormFieldIndex {
  std::vector<Field> fields;
  Form::QuvaFieldDictionary quvaFieldDictionary;
  /// Always present, possibly empty.
  std::optional<Form::CustomQuvaInformation> customQuvaInformationDict;
};

/// One walk over the top-level fields: the AI fields' dependencies, the AI input fields' descriptions, then the AI fields those inputs fill
/// by text recognition turned into custom AI fields with the form's date settings.
FormFieldIndex buildFormFieldIndex(std::vector<Field> fields, const std::string& dateFormat,
                                   const std::string& timeZone, bool is24HourFormat);

}  // namespace omcore::detail
