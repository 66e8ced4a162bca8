/*
 * Pins down the code of each field kind, the difference between the strict and the lenient
 * reading, and the exact membership of the kind predicates. The expected values are written out in
 * tables here instead of being taken from the code under test. everyFieldType supplies the full
 * range of kinds, which lets the tests notice a kind that was left out or wrongly included.
 */
#include "omcore/form/model/FieldType.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "omcore/platform/TaggedUnion.h"

namespace omcore {
namespace {

using enum FieldType;

// Relies on the enumerators running without gaps from 0 and on `unknown` being the last one; a
// kind declared after it would be skipped.
std::vector<FieldType> everyFieldType() {
  std::vector<FieldType> all;
  for (int index = 0; index <= static_cast<int>(unknown); ++index) all.push_back(static_cast<FieldType>(index));
  return all;
}

TEST(FieldTypeCodes, EveryCaseHasItsOwnCodeAndReadsBack) {
  // The entries stand in enumerator order, because the loop below compares each kind's number with
  // its index here. `time` comes before `audio` although its code, 34, is the higher one.
  const std::vector<std::pair<FieldType, std::int64_t>> codes{
      {singleLine, 1},   {multiLine, 2},      {email, 3},          {richText, 4},      {number, 5},
      {decimal, 6},      {percentage, 7},     {currency, 8},       {autoNumber, 9},    {date, 10},
      {dateTime, 11},    {dropdown, 12},      {radio, 13},         {multiselect, 14},  {checkbox, 15},
      {decisionBox, 16}, {url, 17},           {image, 18},         {fileUpload, 19},   {formula, 20},
      {subForm, 21},     {crm, 22},           {externalLink, 23},  {notes, 24},        {signature, 25},
      {usersSingleSelect, 26}, {phoneNumber, 27}, {section, 28},   {name, 29},         {address, 30},
      {integration, 31}, {time, 34},          {audio, 32},         {video, 33},        {password, 40},
      {picklist, 1100},  {newRadio, 1101},    {usersMultiSelect, 2600}, {quva, 3900}, {ar, 41},
      {unknown, -1}};
  // A new kind without an entry here ends the test at once, before the loop could pass without
  // having looked at it.
  ASSERT_EQ(codes.size(), everyFieldType().size());
  std::set<std::int64_t> seen;
  for (std::size_t index = 0; index < codes.size(); ++index) {
    const auto& [type, code] = codes[index];
    SCOPED_TRACE(caseName(type));
    EXPECT_EQ(static_cast<std::size_t>(type), index) << "case order";
    EXPECT_EQ(rawValue(type), code);
    EXPECT_EQ(fieldTypeFromRawValue(code), type);
    EXPECT_EQ(fieldTypeFromCode(code), type);
    // insert reports false for a code seen before. Two kinds sharing a code would break the
    // reverse lookup, which returns the first match.
    EXPECT_TRUE(seen.insert(code).second);
  }
}

TEST(FieldTypeCodes, StrictAndLenientReadingsDifferOnUnknownCodes) {
  struct Case {
    std::int64_t code;
    std::optional<FieldType> strict;
    FieldType lenient;
  };
  // 35, 36 and 39 lie in the range that only the lenient reading accepts, while 34 and 40 are its
  // neighbours and keep their own kinds. 0, 42, 99 and -2 belong to no kind and become
  // `singleLine`, but -1 is the real code of `unknown` in both readings.
  const std::vector<Case> cases{
      {35, std::nullopt, quva}, {36, std::nullopt, quva},   {39, std::nullopt, quva},
      {3900, quva, quva},       {99, std::nullopt, singleLine}, {0, std::nullopt, singleLine},
      {-1, unknown, unknown},   {40, password, password},   {34, time, time},
      {42, std::nullopt, singleLine}, {-2, std::nullopt, singleLine}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(fieldTypeFromRawValue(c.code), c.strict);
    EXPECT_EQ(fieldTypeFromCode(c.code), c.lenient);
  }
}

TEST(FieldTypePredicates, HoldForExactlyTheirKinds) {
  struct Predicate {
    const char* name;
    bool (*test)(FieldType) noexcept;
    // The complete set of kinds for which the predicate must be true.
    std::set<FieldType> members;
  };
  const std::vector<Predicate> predicates{
      {"text", isTextField,
       {singleLine, multiLine, email, richText, number, decimal, percentage, currency, date, dateTime, formula, notes,
        time, password, quva}},
      {"number", isNumberField, {number, decimal, percentage, currency, autoNumber}},
      {"choice", isChoiceField,
       {dropdown, radio, multiselect, checkbox, crm, usersSingleSelect, integration, picklist, newRadio,
        usersMultiSelect}},
      {"single", isSingleSelectField, {dropdown, radio, crm, usersSingleSelect, integration, picklist, newRadio}},
      {"multi", isMultiSelectField, {multiselect, checkbox, usersMultiSelect}},
      {"composite", isCompositeField, {name, address}},
      {"media", isMediaField, {image, fileUpload, signature, audio, video}},
      {"html", isHTMLTextField, {richText, notes}},
  };
  for (const auto& predicate : predicates) {
    for (FieldType type : everyFieldType()) {
      // count gives 1 for a member and 0 otherwise, so a missing kind and an extra kind both fail.
      // `autoNumber`, for instance, must be true for "number" and false for "text".
      EXPECT_EQ(predicate.test(type), predicate.members.count(type) == 1) << predicate.name << " " << caseName(type);
    }
  }
}

}  // namespace
}  // namespace omcore
