#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/formservices/SubmitResponse.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Why a stored entry was refused, as kept in its status row ("om_error_message"): a JSON object
/// {"errorMessage": text, "fieldErrors": [{"message": text, "fieldAccessPathDict": {"fieldType":
/// 0…3, and the names the path has: "linkName", "subFieldLinkName", "entryId", "fieldLinkName",
/// "subformLinkName"}}]}. Names a path does not have are left out, never written as null. Open-URL
/// tasks are not kept.
struct OMCORE_API OfflineFormErrorResponse {
  struct FormFieldError {
    struct FieldAccessPath {
      /// A main-form field, a sub-field of one, a subform cell, a sub-field of a subform cell.
      enum class FieldType { field = 0, compositeField = 1, subformField = 2, subformCompositeField = 3 };

      FieldType fieldType = FieldType::field;
      std::optional<std::string> linkName;
      std::optional<std::string> subFieldLinkName;
      std::optional<std::string> entryId;
      std::optional<std::string> fieldLinkName;
      std::optional<std::string> subformLinkName;

      friend bool operator==(const FieldAccessPath&, const FieldAccessPath&) = default;
    };

    std::string message;
    FieldAccessPath fieldAccessPathDict;

    friend bool operator==(const FormFieldError&, const FormFieldError&) = default;
  };

  std::string errorMessage;
  std::vector<FormFieldError> fieldErrors;

  /// The stored text of a failure: compact JSON; nothing when it cannot be written (text that is
  /// not UTF-8).
  static std::optional<std::string> jsonStringFrom(const FailureResponse& failureResponse);
  static OfflineFormErrorResponse offlineFormErrorResponse(const FailureResponse& from);
  /// The failure back: the same message ("" for none), the same field errors and paths in order
  /// (a name the path lacks is ""), no open-URL tasks.
  static FailureResponse failureResponse(const OfflineFormErrorResponse& from);
  /// Reads a stored text; nothing when it is not a whole failure record (a required key missing,
  /// a value of another JSON type, a "fieldType" other than 0 to 3). Unknown keys are ignored, and
  /// an absent or null name is not set.
  static std::optional<OfflineFormErrorResponse> decode(std::string_view text);

  friend bool operator==(const OfflineFormErrorResponse&, const OfflineFormErrorResponse&) = default;
};

}  // namespace omcore
