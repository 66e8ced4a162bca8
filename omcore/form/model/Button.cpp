/*
 * Turns a form definition's button entries, and this module's own stored JSON, into `Button`
 * values and back, and maps three enumerations to and from their integers. Two reading paths meet
 * here and differ in strictness. The `JSONDictionary` constructor reads a definition through the
 * `formMeta` helpers and falls back to `unknown` or false for the optional keys, while
 * `fromEncodedJSON` accepts nothing but what `encodedJSON` could have written, apart from extra
 * members. Both go through the same raw value lookups, which search the constant arrays below.
 */
#include "omcore/form/model/Button.h"

#include <array>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/internal/FormMetaReading.h"
#include "omcore/form/internal/StoredJSON.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

// The lookup and `allButtonTypes` both read this array, so an enumerator left out of it is refused
// in stored JSON and read as `unknown` from a definition.
constexpr std::array<ButtonType, 6> kButtonTypes = {ButtonType::button, ButtonType::submit,  ButtonType::reset,
                                                    ButtonType::cancel, ButtonType::unknown, ButtonType::saveAsDraft};
constexpr std::array<FormAccessType, 6> kFormAccessTypes = {
    FormAccessType::liveForm,     FormAccessType::viewAddForm, FormAccessType::editForm,
    FormAccessType::bulkEditForm, FormAccessType::lookupForm,  FormAccessType::unknownForm};
// Matched to `kFormAccessTypes` by position: index 2 is "editForm" here and `editForm` there.
// Reordering one array without the other makes names resolve to the wrong case.
constexpr std::array<std::string_view, 6> kFormAccessTypeCaseNames = {"liveForm",     "viewAddForm", "editForm",
                                                                      "bulkEditForm", "lookupForm",  "unknownForm"};
constexpr std::array<FormLayoutType, 4> kFormLayoutTypes = {FormLayoutType::topBottom, FormLayoutType::leftRight,
                                                            FormLayoutType::right, FormLayoutType::auto_};

/// The stored integer of an enumeration: a JSON number with a whole value (Booleans refused).
std::int64_t buttonStoredRawValue(const JSON& json) {
  // Null is singled out before the integer reader runs, because callers are promised a different
  // error for null than for a value of the wrong type.
  if (json.is_null()) throw Error(ParsingError::valueNotFound(""));
  return detail::storedInteger(json, "");
}

std::int64_t buttonRequiredInteger(const JSONDictionary& dict, std::string_view key) {
  auto value = detail::formMetaInteger(dict, key);
  if (!value) throw Error(ParsingError::valueNotFound(std::string(key)));
  return *value;
}

std::string buttonRequiredText(const JSONDictionary& dict, std::string_view key) {
  auto value = detail::formMetaText(dict, key);
  if (!value) throw Error(ParsingError::valueNotFound(std::string(key)));
  // The explicit move is needed because `*value` is not a plain local variable, so returning it as
  // it stands would copy the string.
  return std::move(*value);
}

}  // namespace

std::int64_t rawValue(ButtonType type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<ButtonType> buttonTypeFromRawValue(std::int64_t rawValue) noexcept {
  // Comparing against the listed cases, rather than casting the integer, keeps a number such as 11
  // from becoming a `ButtonType` with no enumerator.
  for (ButtonType type : kButtonTypes) {
    if (static_cast<std::int64_t>(type) == rawValue) return type;
  }
  return std::nullopt;
}

std::span<const ButtonType> allButtonTypes() noexcept { return kButtonTypes; }

JSON encodedJSON(ButtonType type) { return JSON(rawValue(type)); }

ButtonType buttonTypeFromEncodedJSON(const JSON& json) {
  // Stored -1 reads as `unknown`, but 0 throws: there is no fallback here as there is in the
  // definition constructor.
  auto type = buttonTypeFromRawValue(buttonStoredRawValue(json));
  if (!type) throw Error(ParsingError::valueTypeMismatch(""));
  return *type;
}

std::int64_t rawValue(FormAccessType type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<FormAccessType> formAccessTypeFromRawValue(std::int64_t rawValue) noexcept {
  for (FormAccessType type : kFormAccessTypes) {
    if (static_cast<std::int64_t>(type) == rawValue) return type;
  }
  return std::nullopt;
}

std::optional<FormAccessType> formAccessTypeFromCaseName(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kFormAccessTypeCaseNames.size(); ++i) {
    if (kFormAccessTypeCaseNames[i] == name) return kFormAccessTypes[i];
  }
  return std::nullopt;
}

std::span<const FormAccessType> allFormAccessTypes() noexcept { return kFormAccessTypes; }

JSON encodedJSON(FormAccessType type) { return JSON(rawValue(type)); }

FormAccessType formAccessTypeFromEncodedJSON(const JSON& json) {
  auto type = formAccessTypeFromRawValue(buttonStoredRawValue(json));
  if (!type) throw Error(ParsingError::valueTypeMismatch(""));
  return *type;
}

std::int64_t rawValue(FormLayoutType type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<FormLayoutType> formLayoutTypeFromRawValue(std::int64_t rawValue) noexcept {
  // The codes have a gap, so a range check from 1 to 5 would let 4 through; the search does not.
  for (FormLayoutType type : kFormLayoutTypes) {
    if (static_cast<std::int64_t>(type) == rawValue) return type;
  }
  return std::nullopt;
}

std::span<const FormLayoutType> allFormLayoutTypes() noexcept { return kFormLayoutTypes; }

Button::Button(std::int64_t actionType, std::string displayName, std::int64_t sequenceNumber, ButtonType buttonType,
               std::string linkName, bool isHidden, bool isDisabled, bool onClickExists)
    : displayName(std::move(displayName)),
      isHidden(isHidden),
      isDisabled(isDisabled),
      actionType_(actionType),
      sequenceNumber_(sequenceNumber),
      buttonType_(buttonType),
      linkName_(std::move(linkName)),
      onClickExists_(onClickExists) {}

// A throw from any required key abandons the construction, so no half-read button reaches the
// caller.
Button::Button(const JSONDictionary& dict) {
  // The required keys in this order, so an entry lacking several reports the first of them.
  actionType_ = buttonRequiredInteger(dict, "action_type");
  displayName = buttonRequiredText(dict, "display_name");
  sequenceNumber_ = buttonRequiredInteger(dict, "sequence_number");
  linkName_ = buttonRequiredText(dict, "link_name");
  onClickExists_ = detail::formMetaBool(dict, "has_on_click").value_or(false);
  const auto code = detail::formMetaInteger(dict, "type");
  // Two fallbacks end in `unknown`: no readable code, and a code that matches no case. So 62 gives
  // `submit`, while 99 and a missing "type" both give `unknown`.
  buttonType_ = code ? buttonTypeFromRawValue(*code).value_or(ButtonType::unknown) : ButtonType::unknown;
}

JSON Button::encodedJSON() const {
  // Members are dumped in the order they are assigned here, so moving a line changes the stored
  // text.
  JSON json = JSON::object();
  json["actionType"] = actionType_;
  json["displayName"] = displayName;
  json["sequenceNumber"] = sequenceNumber_;
  // The original code is not kept: a definition's 99 became `unknown` and is stored as -1.
  json["buttonType"] = rawValue(buttonType_);
  json["linkName"] = linkName_;
  json["isHidden"] = isHidden;
  json["isDisabled"] = isDisabled;
  json["onClickExists"] = onClickExists_;
  return json;
}

Button Button::fromEncodedJSON(const JSON& json) {
  using namespace detail;
  // Checked before any member is looked up, so an array is refused with an empty name instead of a
  // member's.
  requireStoredObject(json, "");
  const std::int64_t actionType = storedInteger(storedMember(json, "actionType"), "actionType");
  std::string displayName = storedText(storedMember(json, "displayName"), "displayName");
  const std::int64_t sequenceNumber = storedInteger(storedMember(json, "sequenceNumber"), "sequenceNumber");
  const auto type = buttonTypeFromRawValue(storedInteger(storedMember(json, "buttonType"), "buttonType"));
  // An integer of the right type can still be no case: 99 is refused here, though the definition
  // constructor would accept it.
  if (!type) throw Error(ParsingError::valueTypeMismatch("buttonType"));
  std::string linkName = storedText(storedMember(json, "linkName"), "linkName");
  const bool isHidden = storedBoolean(storedMember(json, "isHidden"), "isHidden");
  const bool isDisabled = storedBoolean(storedMember(json, "isDisabled"), "isDisabled");
  const bool onClickExists = storedBoolean(storedMember(json, "onClickExists"), "onClickExists");
  return Button(actionType, std::move(displayName), sequenceNumber, *type, std::move(linkName), isHidden, isDisabled,
                onClickExists);
}

}  // namespace omcore
