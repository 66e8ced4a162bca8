#pragma once

#include <string_view>

// The key texts of a draft's content: the entry of one field (or one cell of a subform row) and
// the members of the values it holds.

namespace omcore {

struct FormDraftKeys {
  static constexpr std::string_view errorMsgKey = "error_msg";
  static constexpr std::string_view isDisabledKey = "is_disabled";
  static constexpr std::string_view isHiddenKey = "is_hidden";
  static constexpr std::string_view fieldValueKey = "field_value";
  static constexpr std::string_view choiceIDKey = "id";
  static constexpr std::string_view choiceTextKey = "text";
  static constexpr std::string_view valueKey = "value";
  static constexpr std::string_view userNameKey = "UserName";
  static constexpr std::string_view emailIdKey = "EmailID";
  static constexpr std::string_view imageType = "image_type";
  static constexpr std::string_view arModel = "model";
  static constexpr std::string_view arModelFileUrl = "model_file_url";
  static constexpr std::string_view arModelFileKey = "model_file_key";
  static constexpr std::string_view arModelName = "model_name";
  static constexpr std::string_view arModelId = "model_id";

  /// The members of a subform's entry.
  struct SubformKeys {
    static constexpr std::string_view rowsKey = "rows";
    static constexpr std::string_view hiddenColumnsKey = "hidden_columns";
    static constexpr std::string_view hideAddKey = "hide_add";
    static constexpr std::string_view hideDeleteKey = "hide_delete";
  };
};

}  // namespace omcore
