#pragma once

#include <string_view>

// The key texts of a draft's content: the entry of one field (or one cell of a subform row) and
// the members of the values it holds. The draft builder writes them and the draft restorer reads
// them, so both take them from here.

namespace omcore {

struct FormDraftKeys {
  static constexpr std::string_view errorMsgKey = "error_msg";
  static constexpr std::string_view isDisabledKey = "is_disabled";
  static constexpr std::string_view isHiddenKey = "is_hidden";
  static constexpr std::string_view fieldValueKey = "field_value";
  /// The link-name part of a URL value.
  static constexpr std::string_view urlFieldLinkNameKey = "link_name";
  /// The title part of a URL value.
  static constexpr std::string_view urlFieldTitleKey = "title";
  static constexpr std::string_view choiceIDKey = "id";
  static constexpr std::string_view choiceTextKey = "text";
  static constexpr std::string_view valueKey = "value";
  static constexpr std::string_view userNameKey = "UserName";
  static constexpr std::string_view emailIdKey = "EmailID";
  /// The names of the e-mail and name pairs of a CRM record.
  static constexpr std::string_view emailKey = "email";
  static constexpr std::string_view fullNameKey = "full_name";
  static constexpr std::string_view imageType = "image_type";
  static constexpr std::string_view arModel = "model";
  static constexpr std::string_view arModelFileUrl = "model_file_url";
  static constexpr std::string_view arModelFileKey = "model_file_key";
  static constexpr std::string_view arModelName = "model_name";
  static constexpr std::string_view arModelId = "model_id";
  static constexpr std::string_view arSetId = "ar_set_id";
  static constexpr std::string_view arSetType = "ar_set_type";
  static constexpr std::string_view arModels = "ar_models";
  static constexpr std::string_view arMarkers = "markers";
  static constexpr std::string_view arSetName = "ar_set_name";

  /// The members of a subform's entry.
  struct SubformKeys {
    static constexpr std::string_view rowsKey = "rows";
    static constexpr std::string_view hiddenColumnsKey = "hidden_columns";
    static constexpr std::string_view hideAddKey = "hide_add";
    static constexpr std::string_view hideDeleteKey = "hide_delete";
    static constexpr std::string_view isHiddenKey = "is_hidden";
  };

  /// The members of a file-store descriptor (`FileNimbraValue::encodedJSON()` writes them).
  struct Nimbra {
    static constexpr std::string_view docName = "docName";
    static constexpr std::string_view original = "original";
    static constexpr std::string_view fileSize = "fileSize";
    static constexpr std::string_view low = "low";
    static constexpr std::string_view thumbImg = "thumbImg";
    static constexpr std::string_view docKey = "docKey";
    static constexpr std::string_view source = "source";
    static constexpr std::string_view med = "med";
    static constexpr std::string_view status = "status";
    static constexpr std::string_view isImageField = "isImageField";
  };
};

}  // namespace omcore
