/*
 * Converts the column layouts and search operators of choice fields to and from their raw values,
 * and picks the search operators that suit a lookup column. Each operator enum has a text table
 * indexed by enumerator number; the same table serves both directions and sets the length of the
 * list of all operators. The operators for a column come from three fixed lists chosen by its
 * field type.
 */
#include "omcore/form/model/ChoiceFieldKinds.h"

#include <array>
#include <cstddef>

namespace omcore {

namespace {

using AdvancedOperator = AdvancedLookupDisplayField::OperatorType;
using IntegrationOperator = IntegrationDisplayField::OperatorType;

// Must stay in the order of the enum: notEmpty is 7 and finds "Is not empty". With the size fixed
// at 13, a dropped text would still compile and leave an empty view at the end.
constexpr std::array<std::string_view, 13> kAdvancedOperatorTexts{
    "Equal",        "Not equal",    "Greater than", "Lesser than",  "Greater than or equal to",
    "Lesser than or equal to",      "Empty",        "Is not empty", "Contains",
    "Not contains", "Starts with",  "End with",     "Not Supported"};

constexpr std::array<std::string_view, 4> kIntegrationOperatorTexts{"STARTS WITH", "IN", "LIKE", "unknown"};

// Numbers the cases from 0 to N - 1, so E must have no gaps and N must equal its count of
// enumerators; passing the text table's size keeps the two lists equally long.
template <class E, std::size_t N>
constexpr std::array<E, N> allChoiceEnumCases() {
  std::array<E, N> cases{};
  for (std::size_t index = 0; index < N; ++index) cases[index] = static_cast<E>(index);
  return cases;
}

constexpr auto kAllAdvancedOperators = allChoiceEnumCases<AdvancedOperator, kAdvancedOperatorTexts.size()>();
constexpr auto kAllIntegrationOperators = allChoiceEnumCases<IntegrationOperator, kIntegrationOperatorTexts.size()>();

// Callers name E because it appears only in the return type, while N comes from the table. The
// position of the matching text is cast back to the enumerator, so "LIKE" at position 2 gives
// like.
template <class E, std::size_t N>
std::optional<E> choiceEnumCaseOfText(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t index = 0; index < N; ++index) {
    if (texts[index] == text) return static_cast<E>(index);
  }
  return std::nullopt;
}

// The size is deduced from the entries, so an operator can be added without changing a count. The
// order here is the order fieldOperators() returns.
constexpr std::array kTextColumnOperators{
    AdvancedOperator::equal,       AdvancedOperator::notEqual,   AdvancedOperator::empty,
    AdvancedOperator::notEmpty,    AdvancedOperator::Contains,   AdvancedOperator::notContains,
    AdvancedOperator::startsWith,  AdvancedOperator::endWith};

// Has the four ordering operators in place of the text matches such as "Contains".
constexpr std::array kNumberColumnOperators{
    AdvancedOperator::equal,          AdvancedOperator::notEqual,           AdvancedOperator::greaterThan,
    AdvancedOperator::lesserThan,     AdvancedOperator::greaterThanEqualTo, AdvancedOperator::lesserThanEqualTo,
    AdvancedOperator::empty,          AdvancedOperator::notEmpty};

constexpr std::array kDateColumnOperators{AdvancedOperator::equal, AdvancedOperator::notEqual,
                                          AdvancedOperator::empty, AdvancedOperator::notEmpty};

}  // namespace

std::int64_t rawValue(ChoiceColumnLayoutType type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<ChoiceColumnLayoutType> choiceColumnLayoutTypeFromRawValue(std::int64_t rawValue) noexcept {
  // Checked before the cast, because casting an integer without an enumerator would still yield a
  // value. Testing the full 64 bits also matters: with a 32-bit int, 4294967297 would narrow to 1
  // and pass as one column.
  if (rawValue < 1 || rawValue > 3) return std::nullopt;
  return static_cast<ChoiceColumnLayoutType>(rawValue);
}

std::string_view rawValue(AdvancedLookupDisplayField::OperatorType type) noexcept {
  return kAdvancedOperatorTexts[static_cast<std::size_t>(type)];
}

std::optional<AdvancedLookupDisplayField::OperatorType> AdvancedLookupDisplayField::operatorTypeFromRawValue(
    std::string_view rawValue) noexcept {
  return choiceEnumCaseOfText<OperatorType>(kAdvancedOperatorTexts, rawValue);
}

std::span<const AdvancedLookupDisplayField::OperatorType> AdvancedLookupDisplayField::allOperatorTypes() noexcept {
  return kAllAdvancedOperators;
}

// Builds a new vector on each call, so callers may change the result without touching the shared
// lists.
std::vector<AdvancedLookupDisplayField::OperatorType> AdvancedLookupDisplayField::fieldOperators() const {
  switch (fieldType) {
    case FieldType::singleLine:
    case FieldType::multiLine:
    case FieldType::email:
    case FieldType::richText:
    case FieldType::dropdown:
    case FieldType::radio:
    case FieldType::url:
    case FieldType::formula:
    case FieldType::usersSingleSelect:
    case FieldType::name:
    case FieldType::address:
      return {kTextColumnOperators.begin(), kTextColumnOperators.end()};
    case FieldType::number:
    case FieldType::decimal:
    case FieldType::percentage:
    case FieldType::currency:
    case FieldType::autoNumber:
    // Phone numbers and auto numbers count as numbers here, so they can be ordered but not
    // searched by part of their text.
    case FieldType::phoneNumber:
      return {kNumberColumnOperators.begin(), kNumberColumnOperators.end()};
    case FieldType::date:
    case FieldType::dateTime:
    case FieldType::time:
      return {kDateColumnOperators.begin(), kDateColumnOperators.end()};
    // Also reached by a column whose fieldType was never set, since it starts as unknown. The
    // result therefore has at least one entry for any type.
    default:
      return {OperatorType::unknown};
  }
}

// Indexes the table unchecked, so the argument must be a declared enumerator.
std::string_view rawValue(IntegrationDisplayField::OperatorType type) noexcept {
  return kIntegrationOperatorTexts[static_cast<std::size_t>(type)];
}

std::optional<IntegrationDisplayField::OperatorType> IntegrationDisplayField::operatorTypeFromRawValue(
    std::string_view rawValue) noexcept {
  // The text "unknown" is itself an entry and gives the unknown operator, whereas an unlisted text
  // such as "like" gives nothing.
  return choiceEnumCaseOfText<OperatorType>(kIntegrationOperatorTexts, rawValue);
}

std::span<const IntegrationDisplayField::OperatorType> IntegrationDisplayField::allOperatorTypes() noexcept {
  return kAllIntegrationOperators;
}

}  // namespace omcore
