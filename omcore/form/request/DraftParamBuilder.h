#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/FieldValue.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

class SubFormField;

/// What an image entry's "field_value" holds, written as the decimal text of `value` under
/// "image_type": the image's whole source path, or only its file name.
enum class FormDraftImageType { fullPath, fileName };

/// 1 for `fullPath`, 2 for `fileName`.
OMCORE_API std::int64_t value(FormDraftImageType type) noexcept;

/// Builds a draft's content: the object the server keeps as a draft of a form, one entry per field
/// under the field's link name, each holding the field's state (error text, disabled, hidden) and
/// its value in the draft's own format, which the draft restorer (`DraftParser`) reads back.
///
/// Nothing here fails. Several values travel as JSON text inside a JSON string; where such a text
/// cannot be written (a text that is no UTF-8), each rule keeps its fallback (the value itself,
/// an empty text, or no "field_value"). All functions are pure and may run on any thread.
struct OMCORE_API DraftParamBuilder {
  /// The draft content of the form, fields visited in order: automatic numbers and disabled
  /// sections left out, a later field replacing an earlier one of the same link name.
  static JSON constructFieldJSONForDraft(const Form& form);

  /// The entry of one main-form field, by its kind; nothing for a field left out of drafts.
  static std::optional<JSON> getJsonForField(const Field& field);

  /// The plain draft form of a value: a text, a list of keys, a map, or nothing. It differs from
  /// the request bodies' form where drafts keep their own: a decision box as "true"/"false", a
  /// file as its name, an image as its path before its descriptor, a CRM record as the JSON text
  /// of {"id", "text"}, a URL's parts under "field_value", "title" and "link_name".
  static std::optional<JSON> constructFieldData(const InputValues& value);

  /// A subform's entry: its rows (deleted ones left out), its hidden and disabled columns and its
  /// own flags.
  static JSON constructSubFormFieldData(const SubFormField& subForm);

  /// The draft value of one subform cell of the given kind (`value` null when the row holds
  /// none): the kind's default without a value, else the value's text or its JSON text.
  static std::optional<JSON> constructSubFormFieldValueData(FieldType fieldType, const FieldValue* value);

  /// A CRM cell's text: for the users module the JSON text of {"EmailID", "UserName", "id",
  /// "value"}, otherwise that of {"id", "text"}; "" without a record.
  static std::string getCrmFieldValue(const FieldValue* value, bool isCrmUsersModule);

  /// The state every entry starts from: "error_msg" for a non-empty error text, "is_disabled"
  /// true for a disabled field, "is_hidden" for a hidden one (or always, when asked).
  static JSON getCommonDictFor(const Field& field, bool isHiddenKeyRequired);

  /// The choice-list changes of a single or multiple choice value: "clear_existing_choices" and
  /// "modified_choices" where they apply; the empty object for any other value.
  static JSON getChoiceFieldData(const InputValues& value);
};

}  // namespace omcore
