#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/platform/Export.h"

// Writing a field's current value. Every setter takes the field it changes as `const Field&` and
// returns a changed copy: the argument, and every other copy sharing its storage, stay as they
// were, and only the one field is copied (copy-on-write). The caller puts the copy back into its
// form.
//
// The typed setters (`setValue`, `setDecisionValue`) look at `fieldBase.fieldType` to decide
// whether the field takes that kind of value, then write the member of the struct that type code
// stands for; a field whose type code the setter does not take, or whose struct is not the one its
// type code names, is refused with `FormError::setValue(kCannotSetFieldValueMessage)` and nothing is
// copied. `setValueFor` is the one every other subsystem calls: it never throws, and answers
// nothing where the typed setters would refuse.
//
// Every text is written through `TextFieldValue::setValue`, so the replaced text moves into
// `previousValue` by the assignment rule.

namespace omcore {

/// The text of the error every typed setter throws for a field that does not take the value.
inline constexpr std::string_view kCannotSetFieldValueMessage = "Cannot set value to the field";

/// The field holding `value`, or nothing when the value does not apply to the field:
///  - a text, flag, choice, media, image or composite value goes through the typed setter of its
///    kind below (nothing where that setter would throw); `setPreviousValue` is used by the text
///    case only;
///  - the three URL parts set the address, title and link-name texts of a `UrlField` or an
///    `ImageField` (the image itself stays);
///  - a phone number sets a `PhoneNumberField`'s number and selects, as its country, the first
///    choice of the calling-code table whose value equals the country text (the selection stays
///    when none does);
///  - a CRM record (or none, which clears the selection) becomes a `CRMField`'s selected record;
///  - an AR value becomes an `ARField`'s value;
///  - `noValueFound` applies to no field.
OMCORE_API std::optional<Field> setValueFor(const Field& field, const InputValues& value,
                                            bool setPreviousValue = false);

/// Sets the field's text, by type code: the text value of the single-line, e-mail, number,
/// decimal, percentage, currency, password, multi-line, rich-text, date, date-time, time and
/// formula kinds, a phone field's number (the country stays), a URL field's address (title and
/// link name stay), a notes field's HTML text (replaced as it is), and an AI field's value (through
/// its inner field when it has a custom one). With `setPreviousValue`, the written value's previous
/// text (a notes field's own `previousValue`) becomes the new text too, except for URL, formula and
/// AI fields, which keep the assignment rule's previous text. Throws for every other kind.
OMCORE_API Field setValue(const Field& field, std::string text, bool setPreviousValue);

/// Sets a decision box's flag; throws for every other kind. Named apart from the `setValue`
/// overloads so that a text or a number never turns into a flag by conversion (see the
/// constrained `setValue` below).
OMCORE_API Field setDecisionValue(const Field& field, bool value);

/// `setDecisionValue`, for a `bool` argument only: `setValue(field, "x")` and `setValue(field, 1)`
/// do not compile instead of setting a flag.
template <std::same_as<bool> Flag>
Field setValue(const Field& field, Flag value) {
  return setDecisionValue(field, value);
}

/// Replaces the value of a drop-down, radio, users single-select or integration field with
/// `value`, every member included; throws for every other kind (the country of a phone field
/// included).
OMCORE_API Field setValue(const Field& field, SingleSelectChoiceFieldValue value);

/// Replaces the value of a multi-select, checkbox or users multi-select field; throws for every
/// other kind.
OMCORE_API Field setValue(const Field& field, MultiSelectChoiceFieldValue value);

/// Replaces the value of an audio, video, file-upload or signature field; throws for every other
/// kind.
OMCORE_API Field setValue(const Field& field, MediaFieldValue value);

/// Replaces an image field's image, then sets its address, link-name and title texts to the
/// image's source path, link and title (the empty text for each one absent); throws for every
/// other kind.
OMCORE_API Field setValue(const Field& field, ImageFieldValue value);

/// Replaces a name or address field's sub-fields with `subFields` as they are (no merge by link
/// name); throws for every other kind.
OMCORE_API Field setValue(const Field& field, std::vector<SubField> subFields);

}  // namespace omcore
