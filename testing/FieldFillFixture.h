#pragma once

// Fields made bare and filled through the field model's own setter, for the tests of what a form
// sends or keeps (request bodies, draft content).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/InputValues.h"
#include "testing/RuleFixture.h"

namespace omcore::testing {

/// A field of the kind with nothing but its type and link name.
template <class Kind>
Field made(FieldType type, std::string linkName = "f") {
  return Field(Kind(ruleFixtureBase(type, std::move(linkName))));
}

/// The field with `value` set through `setValueFor`; a value that does not apply fails the test.
inline Field filledWith(const Field& field, const InputValues& value) {
  auto filled = setValueFor(field, value);
  EXPECT_TRUE(filled) << "the value does not apply to the field";
  return filled ? *filled : field;
}

/// A single-choice value offering "k1" One and "k2" Two, with `choice` selected.
inline SingleSelectChoiceFieldValue picked(std::optional<Choice> choice) {
  SingleSelectChoiceFieldValue value;
  value.choices = {Choice("k1", "One"), Choice("k2", "Two")};
  value.selectedChoice = std::move(choice);
  return value;
}

/// A multiple-choice value offering "k1" One and "k2" Two, with `choices` selected.
inline MultiSelectChoiceFieldValue pickedMany(std::vector<Choice> choices) {
  MultiSelectChoiceFieldValue value;
  value.choices = {Choice("k1", "One"), Choice("k2", "Two")};
  value.selectedChoices = std::move(choices);
  return value;
}

}  // namespace omcore::testing
