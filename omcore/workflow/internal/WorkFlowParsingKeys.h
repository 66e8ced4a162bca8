#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The member names of one task object of a script reply's task list, and the reading of its row
// number. The interpreter of task lists builds one set of keys per run and reads every task with
// them.

namespace omcore::detail {

struct WorkFlowParsingKeys {
  /// The task word.
  std::string_view task = "task";
  /// The kind code of the target field.
  std::string_view fieldType = "type";
  /// The target's link name, or a dotted path into a subform or a name or address field.
  std::string_view fieldName = "field_name";
  /// The target's link name, read after `fieldName` and taking its place.
  std::string_view fieldNameOverride = "fieldName";
  /// A part of a name or address target.
  std::string_view subFieldName = "subFieldName";
  /// The task's value.
  std::string_view fieldValue = "field_value";
  /// The display texts of the values.
  std::string_view text = "text";
  /// The records behind a lookup target's values.
  std::string_view individualFieldValue = "individual_field_value";
  /// The subform a row task acts on.
  std::string_view subFormName = "subFormName";
  /// The row a row task acts on.
  std::string_view rowNumber = "row_number";
  /// The messages of an alert task.
  std::string_view alertMessage = "alert_message";
  /// Informational messages.
  std::string_view infoValue = "infoValue";
  /// Error texts, joined into one message.
  std::string_view error = "error";
  /// One error message, taking the place of the joined texts.
  std::string_view message = "message";
  /// The target of an open-URL task.
  std::string_view url = "url";
  /// The window an open-URL target opens in.
  std::string_view windowType = "window_type";
  /// The frame that receives an open-URL target.
  std::string_view iframeName = "iframe_name";
  /// The messages of a field alert task, by field link name.
  std::string_view fieldAlertValues = "field_alert_values";
  /// Not a member: the key of the choice that stands for other values, kept last when choices are
  /// appended.
  std::string_view allowOtherChoices = "ALLOW_OTHER_CHOICES";

  /// Every key text above, in declaration order.
  std::array<std::string_view, 19> all() const noexcept {
    return {task,       fieldType,  fieldName,    fieldNameOverride, subFieldName, fieldValue,
            text,       individualFieldValue, subFormName, rowNumber, alertMessage, infoValue,
            error,      message,    url,          windowType,        iframeName,   fieldAlertValues,
            allowOtherChoices};
  }

  /// The row a "row_number" text names: the part after its last "_" (the whole text when it has
  /// none) read as a decimal integer (an optional sign, then ASCII digits); -1 when that part is
  /// empty, holds anything else (a blank, a letter), or does not fit in 64 bits.
  static std::int64_t rowNumberFrom(std::string_view text) noexcept;
};

}  // namespace omcore::detail
