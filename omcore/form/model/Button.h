#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "omcore/form/model/FormAccessType.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

// A form's buttons and the small enumerations that travel with every form: what a button does,
// and the layout code of the form's definition.

namespace omcore {

class JSONDictionary;

/// What a button does. `saveAsDraft` is the draft button the form reader adds of its own.
enum class ButtonType { button = 61, submit = 62, reset = 63, cancel = 64, unknown = -1, saveAsDraft = 10 };

/// 61, 62, 63, 64, -1, 10.
OMCORE_API std::int64_t rawValue(ButtonType type) noexcept;
/// Nothing for any integer that is no case's raw value.
OMCORE_API std::optional<ButtonType> buttonTypeFromRawValue(std::int64_t rawValue) noexcept;
/// The six cases in declaration order.
OMCORE_API std::span<const ButtonType> allButtonTypes() noexcept;
/// The stored form: the raw value as a JSON integer.
OMCORE_API JSON encodedJSON(ButtonType type);
/// Throws `ParsingError::valueNotFound("")` for a null, `ParsingError::valueTypeMismatch("")` for a
/// value that is not an integer or no case's raw value.
OMCORE_API ButtonType buttonTypeFromEncodedJSON(const JSON& json);

/// The stored form: the raw value as a JSON integer (`editForm` as 3).
OMCORE_API JSON encodedJSON(FormAccessType type);
/// Throws as `buttonTypeFromEncodedJSON` does.
OMCORE_API FormAccessType formAccessTypeFromEncodedJSON(const JSON& json);

/// The layout code of a form definition ("form_layout"). There is no code 4.
enum class FormLayoutType { topBottom = 1, leftRight = 2, right = 3, auto_ = 5 };

/// 1, 2, 3, 5.
OMCORE_API std::int64_t rawValue(FormLayoutType type) noexcept;
/// Nothing for any other integer, 0 and 4 included.
OMCORE_API std::optional<FormLayoutType> formLayoutTypeFromRawValue(std::int64_t rawValue) noexcept;
OMCORE_API std::span<const FormLayoutType> allFormLayoutTypes() noexcept;

/// One button of a form. Only the label and the two states change after the button is made;
/// the rest is the definition's.
class OMCORE_API Button {
 public:
  /// The label shown on the button.
  std::string displayName;
  /// Not shown; false for a button read from a definition.
  bool isHidden = false;
  /// Cannot be pressed; false for a button read from a definition.
  bool isDisabled = false;

  Button(std::int64_t actionType, std::string displayName, std::int64_t sequenceNumber, ButtonType buttonType,
         std::string linkName, bool isHidden, bool isDisabled, bool onClickExists);

  /// Reads one entry of a definition's "buttons" list: "action_type", "display_name",
  /// "sequence_number" and "link_name" are required, in that order (the first one missing or
  /// unreadable throws `ParsingError::valueNotFound` naming it); "has_on_click" (a JSON Boolean or
  /// the text "true"/"false") gives false otherwise; "type" (a number or decimal text) maps to the
  /// button type, `unknown` for any other code or none. Both states start false.
  explicit Button(const JSONDictionary& dict);

  /// The definition's action code; nothing here interprets it.
  std::int64_t actionType() const noexcept { return actionType_; }
  /// The button's position number from the definition.
  std::int64_t sequenceNumber() const noexcept { return sequenceNumber_; }
  ButtonType buttonType() const noexcept { return buttonType_; }
  /// The button's identifier within the form; a click script's request names it.
  const std::string& linkName() const noexcept { return linkName_; }
  /// The server holds a click script for the button.
  bool onClickExists() const noexcept { return onClickExists_; }

  /// The stored form: "actionType", "displayName", "sequenceNumber", "buttonType" (the raw value),
  /// "linkName", "isHidden", "isDisabled", "onClickExists", in that order.
  JSON encodedJSON() const;
  /// Reads the stored form back; every member is required with its exact JSON type (other members
  /// are ignored). Throws `ParsingError::valueNotFound(member)` for a missing or null member and
  /// `ParsingError::valueTypeMismatch(member)` for a value of another type, a "buttonType" that is
  /// no raw value included.
  static Button fromEncodedJSON(const JSON& json);

 private:
  std::int64_t actionType_ = 0;
  std::int64_t sequenceNumber_ = 0;
  ButtonType buttonType_ = ButtonType::unknown;
  std::string linkName_;
  bool onClickExists_ = false;
};

}  // namespace omcore
