/*
 * Maps value kinds to and from their raw texts and implements the text and choice values. The text
 * mapping works both ways through one table indexed by the enum's numeric value. A text value
 * shifts its old text aside on assignment, while a choice value can extend its option list so that
 * it contains what is selected.
 */
#include "omcore/form/model/FieldValues.h"

#include <algorithm>
#include <array>

namespace omcore {

namespace {

// Entries stand in the order of the FieldValueType enumerators, because both functions below
// convert between kind and index by a plain cast. A new or moved enumerator needs the same change
// here.
constexpr std::array<std::string_view, 8> kFieldValueTypeTexts{
    "text", "singleSelectChoice", "multiSelectChoice", "media", "image", "decision", "crm", "ar"};

bool holdsChoice(const std::vector<Choice>& choices, const Choice& wanted) {
  return std::find(choices.begin(), choices.end(), wanted) != choices.end();
}

}  // namespace

// The index is not checked, so `type` must be one of the declared enumerators.
std::string_view rawValue(FieldValueType type) noexcept { return kFieldValueTypeTexts[static_cast<std::size_t>(type)]; }

std::optional<FieldValueType> fieldValueTypeFromRawValue(std::string_view rawValue) noexcept {
  for (std::size_t index = 0; index < kFieldValueTypeTexts.size(); ++index) {
    if (kFieldValueTypeTexts[index] == rawValue) return static_cast<FieldValueType>(index);
  }
  return std::nullopt;
}

TextFieldValue::TextFieldValue(std::string value) : value_(std::move(value)) {}

void TextFieldValue::setValue(std::string text) {
  // Must run before `value_` is overwritten, since it may still need the replaced text.
  previousValue_ = shouldSetPreviousValue_ ? value_ : currentValue_;
  // Copies `text`, because the next line moves it away.
  if (shouldSetPreviousValue_) currentValue_ = text;
  value_ = std::move(text);
  shouldSetPreviousValue_ = true;
}

SingleSelectChoiceFieldValue::SingleSelectChoiceFieldValue(std::vector<Choice> choices,
                                                           std::optional<Choice> selectedChoice,
                                                           std::vector<Choice> modifiedChoices,
                                                           bool existingChoicesCleared)
    : choices(std::move(choices)),
      selectedChoice(std::move(selectedChoice)),
      existingChoicesCleared(existingChoicesCleared),
      modifiedChoices(std::move(modifiedChoices)) {}

void SingleSelectChoiceFieldValue::appendSelectedChoiceIfRequired() {
  if (!allChoicesLoaded || !selectedChoice) return;
  if (!holdsChoice(choices, *selectedChoice)) choices.push_back(*selectedChoice);
}

bool operator==(const SingleSelectChoiceFieldValue& a, const SingleSelectChoiceFieldValue& b) {
  return a.selectedChoice == b.selectedChoice && a.choices == b.choices;
}

MultiSelectChoiceFieldValue::MultiSelectChoiceFieldValue(std::vector<Choice> choices,
                                                         std::vector<Choice> selectedChoices,
                                                         std::vector<Choice> modifiedChoices,
                                                         bool existingChoicesCleared)
    : choices(std::move(choices)),
      selectedChoices(std::move(selectedChoices)),
      existingChoicesCleared(existingChoicesCleared),
      modifiedChoices(std::move(modifiedChoices)) {}

void MultiSelectChoiceFieldValue::appendSelectedChoiceIfRequired() {
  if (!allChoicesLoaded) return;
  for (const Choice& selected : selectedChoices) {
    // The search also sees options appended earlier in this loop, so selections {a, b, a} on an
    // empty list add only a and b.
    if (!holdsChoice(choices, selected)) choices.push_back(selected);
  }
}

bool operator==(const MultiSelectChoiceFieldValue& a, const MultiSelectChoiceFieldValue& b) {
  return a.selectedChoices == b.selectedChoices && a.choices == b.choices;
}

}  // namespace omcore
