#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/FieldValueType.h"
#include "omcore/platform/Export.h"
#include "omcore/reference/Choice.h"

namespace omcore {

/// The value of every text-like field and text part. Assigning a new text with `setValue` keeps
/// the one it replaces in `previousValue`:
///  1. `previousValue` becomes the current `value` when `shouldSetPreviousValue` is set, else the
///     remembered `currentValue`;
///  2. `value` becomes the new text;
///  3. when the flag is set, `currentValue` becomes the new text too;
///  4. the flag is set again.
/// Clearing the flag before one assignment makes that assignment take the previous value from
/// `currentValue` and leave `currentValue` as it was. The constructor stores its text directly.
class OMCORE_API TextFieldValue {
 public:
  static constexpr FieldValueType type = FieldValueType::text;

  TextFieldValue() = default;
  explicit TextFieldValue(std::string value);

  const std::string& value() const noexcept { return value_; }
  /// Assigns by the rule above.
  void setValue(std::string text);

  const std::string& previousValue() const noexcept { return previousValue_; }
  /// Replaces only the previous value.
  void setPreviousValue(std::string text) { previousValue_ = std::move(text); }

  bool shouldSetPreviousValue() const noexcept { return shouldSetPreviousValue_; }
  void setShouldSetPreviousValue(bool flag) noexcept { shouldSetPreviousValue_ = flag; }
  const std::string& currentValue() const noexcept { return currentValue_; }
  const std::string& clipboard() const noexcept { return clipboard_; }

  friend bool operator==(const TextFieldValue&, const TextFieldValue&) = default;

 private:
  bool shouldSetPreviousValue_ = true;
  std::string clipboard_;
  std::string currentValue_;
  std::string value_;
  std::string previousValue_;
};

/// The value of the decision box.
struct OMCORE_API DecisionFieldValue {
  static constexpr FieldValueType type = FieldValueType::decision;

  bool value = false;

  DecisionFieldValue() = default;
  explicit DecisionFieldValue(bool value) : value(value) {}

  friend bool operator==(const DecisionFieldValue&, const DecisionFieldValue&) = default;
};

/// The value of drop-down, radio, users single-select and integration fields, and of the country
/// part of phone and address fields.
struct OMCORE_API SingleSelectChoiceFieldValue {
  static constexpr FieldValueType type = FieldValueType::singleSelectChoice;

  /// The options the field holds now.
  std::vector<Choice> choices;
  std::optional<Choice> selectedChoice;
  std::optional<Choice> previousValue;
  /// `choices` is the field's whole list of options.
  bool allChoicesLoaded = true;
  /// A script cleared the field's options.
  bool existingChoicesCleared = false;
  std::vector<Choice> modifiedChoices;

  SingleSelectChoiceFieldValue() = default;
  SingleSelectChoiceFieldValue(std::vector<Choice> choices, std::optional<Choice> selectedChoice,
                               std::vector<Choice> modifiedChoices = {}, bool existingChoicesCleared = false);

  /// Adds the selection to the end of `choices` when all options are loaded and no option equals
  /// it (key and value).
  void appendSelectedChoiceIfRequired();

  /// Equal selections and equal option lists, in order; nothing else is compared.
  friend bool operator==(const SingleSelectChoiceFieldValue& a, const SingleSelectChoiceFieldValue& b);
};

/// The value of checkbox, multi-select and users multi-select fields. `selectedChoices` keeps the
/// order in which they were set.
struct OMCORE_API MultiSelectChoiceFieldValue {
  static constexpr FieldValueType type = FieldValueType::multiSelectChoice;

  std::vector<Choice> choices;
  std::vector<Choice> selectedChoices;
  std::vector<Choice> previousValue;
  bool allChoicesLoaded = true;
  bool existingChoicesCleared = false;
  std::vector<Choice> modifiedChoices;

  MultiSelectChoiceFieldValue() = default;
  MultiSelectChoiceFieldValue(std::vector<Choice> choices, std::vector<Choice> selectedChoices,
                              std::vector<Choice> modifiedChoices, bool existingChoicesCleared);

  /// Adds each selection, in order, to the end of `choices` when no option (those added before
  /// included) equals it; only when all options are loaded.
  void appendSelectedChoiceIfRequired();

  /// Equal selection lists and equal option lists, both in order; nothing else is compared.
  friend bool operator==(const MultiSelectChoiceFieldValue& a, const MultiSelectChoiceFieldValue& b);
};

OMCORE_API bool operator==(const SingleSelectChoiceFieldValue& a, const SingleSelectChoiceFieldValue& b);
OMCORE_API bool operator==(const MultiSelectChoiceFieldValue& a, const MultiSelectChoiceFieldValue& b);

}  // namespace omcore
