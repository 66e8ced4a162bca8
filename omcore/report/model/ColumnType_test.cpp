/*
 * Pins down the conversions between column types and their server names, numeric codes and raw
 * positions, and the operator, sorting and grouping rules built on the types. The later tests do
 * the same for the property enums and for how columns compare and are filled. Where a test runs
 * through a table or a range of codes, a trace names the current entry, so a failure shows which
 * input caused it. The tests share no state and can run in any order; the only shared helper
 * supplies the long operator list for dates.
 */
#include "omcore/report/model/ColumnType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/platform/TaggedUnion.h"
#include "omcore/report/model/Column.h"
#include "omcore/report/model/ColumnProperty.h"

namespace omcore {
namespace {

// The loop shows that the two conversions undo each other, but it would still pass if the
// enumerators were reordered. The fixed values after it catch that, so inserting a case in the
// middle of the enum fails here.
TEST(ColumnType, RawValueIsThePosition) {
  using enum ColumnType;
  for (int raw = 0; raw <= 31; ++raw) {
    const auto type = columnTypeFromRawValue(raw);
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(type.has_value()) << raw;
    EXPECT_EQ(rawValue(*type), raw);
  }
  // Counting from `singleline` at 0, `multiline` at 1 and `email` at 2, `number` lands on 3.
  // `unknown` is the last case, so 31 is also the upper bound of the valid range.
  EXPECT_EQ(columnTypeFromRawValue(3), number);
  EXPECT_EQ(columnTypeFromRawValue(23), name);
  EXPECT_EQ(columnTypeFromRawValue(31), unknown);
  // 32 and -1 are the nearest integers outside the range. They give nothing rather than `unknown`,
  // which is itself a valid value with the number 31.
  EXPECT_EQ(columnTypeFromRawValue(32), std::nullopt);
  EXPECT_EQ(columnTypeFromRawValue(-1), std::nullopt);
}

TEST(ColumnType, EveryServerNameMapsToItsCase) {
  using enum ColumnType;
  struct Case {
    const char* name;
    ColumnType expected;
  };
  // With no multi-user flag and no sub-type, these names reach every case except `userMultiSelect`
  // and `ar`, which need those other two arguments. The rows at the end show that case, a trailing
  // space or an empty text is enough to miss a name, and that "AR_FIELD" is a sub-type's text and
  // not a type name.
  const Case cases[] = {
      {"TEXT", singleline},          {"TEXT_AREA", multiline},         {"EMAIL_ADDRESS", email},
      {"RICH_TEXT_AREA", richtext},  {"MULTI_SELECT", multiselect},    {"FILE_UPLOAD", fileupload},
      {"IMAGE", image},              {"URL", url},                     {"DATE", date},
      {"TIME", time},                {"DATE_TIME", datetime},          {"INLINE_SINGLE_SELECT", inlineSingleSelect},
      {"SINGLE_SELECT", singleselect}, {"NUMBER", number},             {"PERCENTAGE", percentage},
      {"CURRENCY", currency},        {"CHECK_BOX", decisionbox},       {"SCRIPT", formula},
      {"SUB_FORM", subForm},         {"EXTERNAL_FIELD", externalfield}, {"SIGNATURE", signature},
      {"SYSTEM_LOOKUP", userSingleSelect}, {"NAME", name},             {"AUDIO", audio},
      {"VIDEO", video},              {"ADDRESS", address},             {"PHONE_NUMBER", phoneNumber},
      {"AUTO_NUMBER", autonumber},   {"LINK_FIELD", blueprint},
      // Compared exactly.
      {"text", unknown},             {"", unknown},                    {"TEXT ", unknown},
      {"Number", unknown},           {"AR_FIELD", unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(columnTypeFromString(c.name, false, std::nullopt), c.expected);
  }
}

// The multi-user flag is not a small variation on the normal lookup: it replaces the whole set of
// known names. "TEXT" is `singleline` without the flag and `unknown` with it.
TEST(ColumnType, MultiUserFieldsKnowOnlyTheSystemLookup) {
  using enum ColumnType;
  EXPECT_EQ(columnTypeFromString("SYSTEM_LOOKUP", false, std::nullopt), userSingleSelect);
  EXPECT_EQ(columnTypeFromString("SYSTEM_LOOKUP", true, std::nullopt), userMultiSelect);
  EXPECT_EQ(columnTypeFromString("TEXT", true, std::nullopt), unknown);
  // The flag also wins over the sub-type: a multi-user link field is `unknown`, although the same
  // name and sub-type give `ar` when the flag is off.
  EXPECT_EQ(columnTypeFromString("LINK_FIELD", true, ColumnSubType::arField), unknown);
}

TEST(ColumnType, LinkFieldFollowsItsSubType) {
  using enum ColumnType;
  // A missing sub-type and an explicit `blueprint` give the same result, so only `arField` has to
  // be passed on for a link field to be told apart.
  EXPECT_EQ(columnTypeFromString("LINK_FIELD", false, std::nullopt), blueprint);
  EXPECT_EQ(columnTypeFromString("LINK_FIELD", false, ColumnSubType::blueprint), blueprint);
  EXPECT_EQ(columnTypeFromString("LINK_FIELD", false, ColumnSubType::arField), ar);
  // The sub-type matters for link fields only.
  EXPECT_EQ(columnTypeFromString("TEXT", false, ColumnSubType::arField), singleline);
  EXPECT_EQ(columnSubTypeFromRawValue("AR_FIELD"), ColumnSubType::arField);
  EXPECT_EQ(columnSubTypeFromRawValue("BLUEPRINT"), ColumnSubType::blueprint);
  // Sub-type texts are compared with their case, like type names. A lower-case text would
  // therefore give no sub-type, and a link field read with that result would become `blueprint`.
  EXPECT_EQ(columnSubTypeFromRawValue("ar_field"), std::nullopt);
  EXPECT_EQ(rawValue(ColumnSubType::arField), "AR_FIELD");
}

// These codes are a different numbering from the raw positions: `number` has code 5 here but raw
// value 3. The mapping cannot be reversed either, because codes 1 and 29 both give `singleline`.
TEST(ColumnType, EveryNumericCodeMapsToItsCase) {
  using enum ColumnType;
  // The index in this list is the code, so entries must not be moved or dropped. The gaps inside
  // the range are spelled out as `unknown`, and the first and last entries stand for the codes
  // just outside it, 0 and 37.
  const std::vector<ColumnType> expected{
      unknown,  // 0
      singleline, unknown,  multiline,   email,   number,  currency, percentage, phoneNumber, decisionbox,  // 1-9
      date,    unknown,  singleselect, multiselect, unknown, formula, unknown,  unknown,    unknown,       // 10-18
      unknown, unknown,  url,          datetime,  unknown,  richtext, unknown, unknown,    unknown,       // 19-27
      unknown, singleline, userSingleSelect, autonumber, unknown, name, address, unknown,  signature,       // 28-36
      unknown,  // 37
  };
  // A lost or doubled entry would shift the codes after it. Checking the length first reports that
  // directly and keeps the indexing in the loop within bounds.
  ASSERT_EQ(expected.size(), 38u);
  for (std::int64_t code = 0; code < 38; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(columnTypeFromType(code), expected[static_cast<std::size_t>(code)]);
  }
  EXPECT_EQ(columnTypeFromType(-5), unknown);
}

// The order is part of the expectation, since the vectors are compared element by element and the
// operators are offered in this sequence.
std::vector<SearchOperator> columnTypeTestDateList() {
  using enum SearchOperator;
  return {equal,          not_equal,         empty,             not_empty,          less_than,    greater_than,
          between,        yesterday,         today,             tomorrow,           last_7_days,  last_30_days,
          last_60_days,   last_90_days,      last_120_days,     last_n_days,        next_7_days,  next_30_days,
          next_60_days,   next_90_days,      next_120_days,     next_n_days,        last_week,    this_week,
          next_week,      current_prev_week, current_next_week, last_n_week,        next_n_week,  last_month,
          this_month,     next_month,        current_prev_month, current_next_month, last_n_month, next_n_month,
          last_year,      current_year,      next_year,         last_2_year,        next_2_year,  current_prev_year,
          current_next_year, last_n_year,    next_n_year};
}

// The table has one row for each of the 32 types, so a new type needs a new row. The list does not
// determine the preselected operator: `singleline` and `richtext` offer the same nine operators,
// yet one starts on `contains` and the other on `equal`.
TEST(ColumnType, OperatorListsAndDefaultsPerType) {
  using enum ColumnType;
  using enum SearchOperator;
  const std::vector<SearchOperator> text{equal,     not_equal, empty,    not_empty,   starts_with,
                                         ends_with, like,      contains, not_contains};
  // Numbers also offer `less_equal` and `greater_equal`, which dates and times do not, so the
  // lists cannot be shared between them.
  const std::vector<SearchOperator> numeric{equal,        not_equal,  empty,         not_empty, less_than,
                                            greater_than, less_equal, greater_equal, between};
  const std::vector<SearchOperator> dates = columnTypeTestDateList();
  ASSERT_EQ(dates.size(), 45u);
  struct Case {
    ColumnType type;
    std::vector<SearchOperator> list;
    SearchOperator preselected;
  };
  // The preselected operator need not be the first in its list: `userMultiSelect` begins with
  // `empty` but starts on `contains`.
  const Case cases[] = {
      {singleline, text, contains},       {multiline, text, contains},      {email, text, contains},
      {formula, text, contains},          {fileupload, text, contains},     {image, text, contains},
      {url, text, contains},              {subForm, text, contains},        {inlineSingleSelect, text, contains},
      {multiselect, text, contains},      {userSingleSelect, text, contains}, {ar, text, contains},
      {richtext, text, equal},            {singleselect, text, equal},      {externalfield, text, equal},
      {signature, text, equal},           {unknown, text, equal},
      {number, numeric, equal},           {currency, numeric, equal},       {percentage, numeric, equal},
      {autonumber, numeric, equal},
      {date, dates, equal},               {datetime, dates, equal},
      {time, {equal, not_equal, empty, not_empty, less_than, greater_than, between}, equal},
      {decisionbox, {true_op, false_op}, none},
      {phoneNumber, {equal, not_equal, empty, not_empty}, equal},
      {audio, {equal, not_equal, empty, not_empty}, equal},
      {video, {equal, not_equal, empty, not_empty}, equal},
      {blueprint, {equal, not_equal, empty, not_empty}, equal},
      {userMultiSelect, {empty, not_empty, contains, not_contains}, contains},
      {name, {empty, not_empty, contains, not_contains}, contains},
      {address, {empty, not_empty, contains, not_contains}, contains},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.type));
    // Without a property an address behaves like `name`; the coordinate variant has its own test.
    EXPECT_EQ(operatorList(c.type, ColumnProperty::none()), c.list);
    EXPECT_EQ(defaultOperator(c.type, ColumnProperty::none()), c.preselected);
  }
  // A decision box preselects an operator it does not offer.
  const auto decision = operatorList(decisionbox, ColumnProperty::none());
  // Code that looks up the preselected operator in the offered list must therefore cope with not
  // finding it.
  EXPECT_EQ(std::find(decision.begin(), decision.end(), none), decision.end());
}

// For an address the list, the preselected operator and sortability change together, because all
// three depend on the same property. Checking them in one loop keeps them in step.
TEST(ColumnType, AnAddressShownAsCoordinatesOffersOnlyEmptinessAndIsNotSortable) {
  using enum ColumnType;
  using enum SearchOperator;
  struct Case {
    const char* name;
    ColumnProperty property;
    bool coordinates;
  };
  // The boolean beside the format is `true` in both a text row and a coordinate row, so it cannot
  // be what decides. A property of another kind, such as a number format, counts the same as no
  // property.
  const Case cases[] = {
      {"text format", ColumnProperty::address({AddressColumnProperty::Format::text, true}), false},
      {"decimal", ColumnProperty::address({AddressColumnProperty::Format::decimalCoordinates, false}), true},
      {"dms", ColumnProperty::address({AddressColumnProperty::Format::dmsCoordinates, true}), true},
      {"number property", ColumnProperty::number({ColumnNumberFormat::dotComma}), false},
      {"no property", ColumnProperty::none(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SearchOperator> expected =
        c.coordinates ? std::vector<SearchOperator>{empty, not_empty}
                      : std::vector<SearchOperator>{empty, not_empty, contains, not_contains};
    EXPECT_EQ(operatorList(address, c.property), expected);
    // `contains` is missing from the coordinate list, so the preselected operator has to move to
    // `empty` as well.
    EXPECT_EQ(defaultOperator(address, c.property), c.coordinates ? empty : contains);
    EXPECT_EQ(isSortable(address, c.property), !c.coordinates);
    // Only address columns read the property.
    EXPECT_EQ(operatorList(singleline, c.property).size(), 9u);
  }
}

TEST(ColumnType, SortabilityAndPredicates) {
  using enum ColumnType;
  for (int raw = 0; raw <= 31; ++raw) {
    // Dereferenced without a check because the loop stays within 0 to 31, where each number has a
    // type.
    const auto type = *columnTypeFromRawValue(raw);
    SCOPED_TRACE(caseName(type));
    // With no property an address is sortable. So is `userMultiSelect`, although `multiselect` is
    // not: the two are treated differently here and also in the choice predicate below.
    EXPECT_EQ(isSortable(type, ColumnProperty::none()), type != subForm && type != multiselect);
    EXPECT_EQ(isNumberField(type), type == number || type == currency || type == percentage || type == autonumber);
    EXPECT_EQ(isDateField(type), type == date || type == datetime);
    EXPECT_EQ(isChoiceField(type), type == singleselect || type == userSingleSelect ||
                                       type == inlineSingleSelect || type == userMultiSelect ||
                                       type == externalfield);
    EXPECT_EQ(isMediaField(type),
              type == fileupload || type == image || type == audio || type == video || type == signature);
    EXPECT_EQ(isWebField(type), type == subForm || type == richtext);
  }
}

// These texts are matched with their case too, and a near miss gives nothing instead of a default,
// so a reader has to choose its own fallback.
TEST(ColumnPropertyEnums, RawValuesReadBackExactly) {
  using enum ColumnType;
  EXPECT_EQ(addressFormatFromRawValue("SHOW_AS_TEXT"), AddressColumnProperty::Format::text);
  EXPECT_EQ(addressFormatFromRawValue("SHOW_AS_DECIMAL_COORDINATES"),
            AddressColumnProperty::Format::decimalCoordinates);
  EXPECT_EQ(addressFormatFromRawValue("SHOW_AS_DMS_COORDINATES"), AddressColumnProperty::Format::dmsCoordinates);
  EXPECT_EQ(addressFormatFromRawValue("show_as_text"), std::nullopt);
  EXPECT_EQ(coordinateTypeFromRawValue("LATITUDE"), AddressSubColumnProperty::CoordinateType::latitude);
  EXPECT_EQ(coordinateTypeFromRawValue("LONGITUDE"), AddressSubColumnProperty::CoordinateType::longitude);
  EXPECT_EQ(coordinateTypeFromRawValue("Latitude"), std::nullopt);
  EXPECT_EQ(formulaDisplayTypeFromRawValue("plaintext"), FormulaColumnProperty::DisplayType::plainText);
  EXPECT_EQ(formulaDisplayTypeFromRawValue("html"), FormulaColumnProperty::DisplayType::html);
  EXPECT_EQ(formulaDisplayTypeFromRawValue("HTML"), std::nullopt);
  // Number formats run from 0 to 5 without gaps; 6 and -1 test both edges.
  for (int raw = 0; raw <= 5; ++raw) EXPECT_EQ(rawValue(*columnNumberFormatFromRawValue(raw)), raw);
  EXPECT_EQ(columnNumberFormatFromRawValue(6), std::nullopt);
  EXPECT_EQ(columnNumberFormatFromRawValue(-1), std::nullopt);
  // The underscore in `default_` is there because `default` is a keyword, and it does not appear
  // in the name. The names are C strings, so they are compared by content and not by pointer.
  EXPECT_STREQ(caseName(ColumnNumberFormat::default_), "default");
  EXPECT_STREQ(caseName(ColumnNumberFormat::quoteDot), "quoteDot");
}

// Equality looks at the link name alone. The first two columns differ in title, type, property and
// access type and are still equal, while the third differs from the first in nothing but its link
// name. Comparing columns therefore cannot reveal that a definition has changed.
TEST(Column, ColumnsAreTheSameColumnWhenTheirLinkNamesAre) {
  using enum ColumnType;
  const Column text("amount", "Amount", singleline, ColumnProperty::none(), true, false, ColumnAccessType::report);
  const Column numeric("amount", "Total", number, ColumnProperty::number({}), std::nullopt, std::nullopt,
                       ColumnAccessType::form);
  const Column other("amount2", "Amount", singleline, ColumnProperty::none(), true, false, ColumnAccessType::report);
  EXPECT_EQ(text, numeric);
  EXPECT_NE(text, other);
}

TEST(Column, ShortConstructorLeavesEverythingElseEmpty) {
  using enum ColumnType;
  // Not const, because the end of the test changes the hidden flag.
  Column column("c", "C", time, ColumnProperty::none(), true, std::nullopt, ColumnAccessType::approval);
  EXPECT_EQ(column.parentApplication, nullptr);
  EXPECT_FALSE(column.isHidden);
  EXPECT_FALSE(column.isInlineSubform);
  EXPECT_FALSE(column.isLinked);
  EXPECT_EQ(column.linkedView, std::nullopt);
  EXPECT_EQ(column.choices, std::nullopt);
  EXPECT_EQ(column.fieldSelectType, std::nullopt);
  EXPECT_TRUE(column.subColumns.empty());
  // The view flags are optional booleans, so "not stated" stays distinct from `false`. The fifth
  // argument arrives here as `true`, while the empty sixth leaves `inDetailView` without a value.
  EXPECT_EQ(column.inQuickView, true);
  EXPECT_EQ(column.inDetailView, std::nullopt);
  EXPECT_EQ(column.accessType, ColumnAccessType::approval);
  EXPECT_EQ(column.advancedLookupFormComponentID, std::nullopt);
  column.setHidden(true);
  EXPECT_TRUE(column.isHidden);
}

// Only the presence of a full stop counts, not what surrounds it: a link name that starts or ends
// with one is still related, and an empty name is not.
TEST(Column, RelatedColumnsHoldAFullStopAnywhere) {
  using enum ColumnType;
  const auto make = [](const char* linkName) {
    return Column(linkName, "", singleline, ColumnProperty::none(), std::nullopt, std::nullopt,
                  ColumnAccessType::report);
  };
  EXPECT_TRUE(isRelatedColumn(make("orders.amount")));
  EXPECT_TRUE(isRelatedColumn(make(".amount")));
  EXPECT_TRUE(isRelatedColumn(make("amount.")));
  EXPECT_FALSE(isRelatedColumn(make("amount")));
  EXPECT_FALSE(isRelatedColumn(make("")));
}

// Just the lower-case words "true" and "false" are replaced. Other input comes back as it was, so
// "1" shows as "1" and an empty value stays empty instead of turning into "No".
TEST(Column, DecisionShowsTrueAndFalseAndLeavesOtherTextsAlone) {
  using enum ColumnType;
  const Column::Decision decision{"Yes", "No"};
  EXPECT_EQ(decision.value("true"), "Yes");
  EXPECT_EQ(decision.value("false"), "No");
  EXPECT_EQ(decision.value("1"), "1");
  EXPECT_EQ(decision.value("TRUE"), "TRUE");
  EXPECT_EQ(decision.value(""), "");
}

}  // namespace
}  // namespace omcore
