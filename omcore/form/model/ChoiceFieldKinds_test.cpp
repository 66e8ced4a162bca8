/*
 * Checks the choice-like form field kinds in four steps: the raw values of their enumerations, the
 * search operators a lookup column offers for each field type, the defaults of a field built from
 * a bare base, and casting and editing through the `Field` box. `choiceTestBase` supplies the base
 * for the fields built here, and `choiceBoxCases` supplies one boxed field per kind for the cast
 * test. The tests share only constants, so they do not depend on the order they run in. The
 * editing tests follow one path: copy a box, edit the copy, then read the original again to see
 * that it kept its values.
 */
#include "omcore/form/model/ChoiceFieldKinds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "omcore/platform/TaggedUnion.h"

namespace omcore {
namespace {

using AdvancedOp = AdvancedLookupDisplayField::OperatorType;
using IntegrationOp = IntegrationDisplayField::OperatorType;

// ---------------------------------------------------------------------------------------------
// Enumerations and their raw values.

TEST(ChoiceColumnLayoutType, RawValuesRoundTripAndOthersAreAbsent) {
  // The valid raw numbers are 1 to 3. The rows 0 and 4 sit just outside that range and -1 is
  // negative; each must give an absent result, not a clamped or default layout.
  const struct {
    std::int64_t raw;
    // `std::nullopt` marks a number that belongs to no layout, so one table covers both accepted
    // and rejected input.
    std::optional<ChoiceColumnLayoutType> expected;
  } cases[] = {
      {1, ChoiceColumnLayoutType::oneColumnLayout},
      {2, ChoiceColumnLayoutType::twoColumnLayout},
      {3, ChoiceColumnLayoutType::threeColumnLayout},
      {0, std::nullopt},
      {4, std::nullopt},
      {-1, std::nullopt},
  };
  for (const auto& c : cases) {
    // The trace adds the row's raw number to a failure message; without it a failed row in the
    // loop would be hard to tell from its neighbours.
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(choiceColumnLayoutTypeFromRawValue(c.raw), c.expected);
    // The way back runs only for rows with a case, because an empty optional must not be
    // dereferenced. For example 2 gives `twoColumnLayout`, whose raw value must be 2 again.
    if (c.expected) {
      EXPECT_EQ(rawValue(*c.expected), c.raw);
    }
  }
  EXPECT_EQ(rawValue(ChoiceColumnLayoutType::threeColumnLayout), 3);
}

// The rejected rows differ from an accepted text in one respect each, such as letter case ("in"),
// a doubled inner blank ("STARTS  WITH") or a trailing blank ("IN "). The lower-case "unknown" is
// itself a valid raw text and gives the `unknown` case, while "UNKNOWN" gives nothing, so a stored
// unknown stays distinct from an unrecognised text.
TEST(IntegrationDisplayFieldOperatorType, RawValuesAreExactAndCaseSensitive) {
  const struct {
    std::string_view raw;
    std::optional<IntegrationOp> expected;
  } cases[] = {
      {"STARTS WITH", IntegrationOp::startsWith},
      {"IN", IntegrationOp::in},
      {"LIKE", IntegrationOp::like},
      {"unknown", IntegrationOp::unknown},
      {"starts with", std::nullopt},
      {"STARTS  WITH", std::nullopt},
      {"STARTSWITH", std::nullopt},
      {"in", std::nullopt},
      {"Like", std::nullopt},
      {"UNKNOWN", std::nullopt},
      {"IN ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.raw));
    EXPECT_EQ(IntegrationDisplayField::operatorTypeFromRawValue(c.raw), c.expected);
    if (c.expected) {
      EXPECT_EQ(rawValue(*c.expected), c.raw);
    }
  }
  // The fixed count of 4 makes this test fail when an operator is added to the list without a
  // matching row above.
  ASSERT_EQ(IntegrationDisplayField::allOperatorTypes().size(), 4u);
  for (IntegrationOp op : IntegrationDisplayField::allOperatorTypes()) {
    // Going from operator to text and back also proves that no two listed operators share a raw
    // text, since the lookup could return only one of them.
    EXPECT_EQ(IntegrationDisplayField::operatorTypeFromRawValue(rawValue(op)), op) << caseName(op);
  }
}

// Three views of the same enumeration must agree for each row: its position in the list of all
// operators, its raw text, and the operator found from that text.
TEST(AdvancedLookupDisplayFieldOperatorType, EveryRawValueRoundTrips) {
  const struct {
    AdvancedOp op;
    std::string_view raw;
  } cases[] = {
      {AdvancedOp::equal, "Equal"},
      {AdvancedOp::notEqual, "Not equal"},
      {AdvancedOp::greaterThan, "Greater than"},
      {AdvancedOp::lesserThan, "Lesser than"},
      {AdvancedOp::greaterThanEqualTo, "Greater than or equal to"},
      {AdvancedOp::lesserThanEqualTo, "Lesser than or equal to"},
      {AdvancedOp::empty, "Empty"},
      {AdvancedOp::notEmpty, "Is not empty"},
      {AdvancedOp::Contains, "Contains"},
      {AdvancedOp::notContains, "Not contains"},
      {AdvancedOp::startsWith, "Starts with"},
      {AdvancedOp::endWith, "End with"},
      {AdvancedOp::unknown, "Not Supported"},
  };
  // This has to be an ASSERT: the loop indexes `allOperatorTypes()` with positions taken from
  // `cases`, so a shorter list would be read past its end.
  ASSERT_EQ(std::size(cases), AdvancedLookupDisplayField::allOperatorTypes().size());
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    const auto& c = cases[index];
    SCOPED_TRACE(std::string(c.raw));
    // Row order is part of the check. Index 6 must be `empty` with the text "Empty", and index 7
    // `notEmpty` with "Is not empty", so a new operator needs its row at the matching position.
    EXPECT_EQ(AdvancedLookupDisplayField::allOperatorTypes()[index], c.op);
    EXPECT_EQ(rawValue(c.op), c.raw);
    EXPECT_EQ(AdvancedLookupDisplayField::operatorTypeFromRawValue(c.raw), c.op);
  }
}

// These near misses include texts that resemble case names. The raw text of `unknown` is "Not
// Supported" here, so "unknown" gives nothing, unlike for the integration operators, where it is
// the raw text itself.
TEST(AdvancedLookupDisplayFieldOperatorType, OtherTextsAreAbsent) {
  for (std::string_view raw : {"", "equal", "EQUAL", "contains", "Not Equal", "Is Not Empty", "not supported",
                               "Not supported", "unknown", "Greater than ", "Endwith", "Notempty"}) {
    EXPECT_EQ(AdvancedLookupDisplayField::operatorTypeFromRawValue(raw), std::nullopt) << raw;
  }
}

// ---------------------------------------------------------------------------------------------
// The search operators of an advanced lookup column.

const std::vector<AdvancedOp> kChoiceTestTextOperators{AdvancedOp::equal,      AdvancedOp::notEqual,
                                                       AdvancedOp::empty,      AdvancedOp::notEmpty,
                                                       AdvancedOp::Contains,   AdvancedOp::notContains,
                                                       AdvancedOp::startsWith, AdvancedOp::endWith};
// Vectors compare element by element, so the order in these lists counts as well as the content.
// Number types and text types both offer eight operators and share equality and emptiness; numbers
// add the four ordering comparisons where texts add the four matching ones.
const std::vector<AdvancedOp> kChoiceTestNumberOperators{
    AdvancedOp::equal,      AdvancedOp::notEqual,           AdvancedOp::greaterThan,
    AdvancedOp::lesserThan, AdvancedOp::greaterThanEqualTo, AdvancedOp::lesserThanEqualTo,
    AdvancedOp::empty,      AdvancedOp::notEmpty};
// Date, date-time and time columns share this list, which has equality and emptiness but no
// ordering comparisons.
const std::vector<AdvancedOp> kChoiceTestDateOperators{AdvancedOp::equal, AdvancedOp::notEqual, AdvancedOp::empty,
                                                       AdvancedOp::notEmpty};
// A type without search operators is expected to give a list holding just `unknown`, not an empty
// list.
const std::vector<AdvancedOp> kChoiceTestUnknownOperators{AdvancedOp::unknown};

TEST(AdvancedLookupDisplayField, FieldOperatorsForEveryFieldType) {
  // One row per field type, in case order, so that a type added later without a row fails here.
  const struct {
    FieldType type;
    // The rows refer to the namespace-scope lists instead of copying them. That is valid because
    // those lists outlive the test body; a temporary vector in a row would be more fragile.
    const std::vector<AdvancedOp>& expected;
  } cases[] = {
      {FieldType::singleLine, kChoiceTestTextOperators},
      {FieldType::multiLine, kChoiceTestTextOperators},
      {FieldType::email, kChoiceTestTextOperators},
      {FieldType::richText, kChoiceTestTextOperators},
      {FieldType::number, kChoiceTestNumberOperators},
      {FieldType::decimal, kChoiceTestNumberOperators},
      {FieldType::percentage, kChoiceTestNumberOperators},
      {FieldType::currency, kChoiceTestNumberOperators},
      {FieldType::autoNumber, kChoiceTestNumberOperators},
      {FieldType::date, kChoiceTestDateOperators},
      {FieldType::dateTime, kChoiceTestDateOperators},
      {FieldType::dropdown, kChoiceTestTextOperators},
      {FieldType::radio, kChoiceTestTextOperators},
      {FieldType::multiselect, kChoiceTestUnknownOperators},
      {FieldType::checkbox, kChoiceTestUnknownOperators},
      {FieldType::decisionBox, kChoiceTestUnknownOperators},
      {FieldType::url, kChoiceTestTextOperators},
      {FieldType::image, kChoiceTestUnknownOperators},
      {FieldType::fileUpload, kChoiceTestUnknownOperators},
      {FieldType::formula, kChoiceTestTextOperators},
      {FieldType::subForm, kChoiceTestUnknownOperators},
      {FieldType::crm, kChoiceTestUnknownOperators},
      {FieldType::externalLink, kChoiceTestUnknownOperators},
      {FieldType::notes, kChoiceTestUnknownOperators},
      {FieldType::signature, kChoiceTestUnknownOperators},
      {FieldType::usersSingleSelect, kChoiceTestTextOperators},
      {FieldType::phoneNumber, kChoiceTestNumberOperators},
      {FieldType::section, kChoiceTestUnknownOperators},
      {FieldType::name, kChoiceTestTextOperators},
      {FieldType::address, kChoiceTestTextOperators},
      {FieldType::integration, kChoiceTestUnknownOperators},
      {FieldType::time, kChoiceTestDateOperators},
      {FieldType::audio, kChoiceTestUnknownOperators},
      {FieldType::video, kChoiceTestUnknownOperators},
      {FieldType::password, kChoiceTestUnknownOperators},
      {FieldType::picklist, kChoiceTestUnknownOperators},
      {FieldType::newRadio, kChoiceTestUnknownOperators},
      {FieldType::usersMultiSelect, kChoiceTestUnknownOperators},
      {FieldType::quva, kChoiceTestUnknownOperators},
      {FieldType::ar, kChoiceTestUnknownOperators},
      {FieldType::unknown, kChoiceTestUnknownOperators},
  };
  // The count and the position check in the loop work together: with as many rows as cases and
  // each row at its own enumeration index, a missing, doubled or swapped row stops the test. For
  // example index 4 must be `number`.
  ASSERT_EQ(std::size(cases), caseCount<FieldType>);
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    const auto& c = cases[index];
    SCOPED_TRACE(caseName(c.type));
    ASSERT_EQ(c.type, static_cast<FieldType>(index));
    // A fresh column for each row leaves `fieldType` as the only member that differs from the
    // defaults, so the list can depend on nothing set by an earlier row.
    AdvancedLookupDisplayField column;
    column.fieldType = c.type;
    EXPECT_EQ(column.fieldOperators(), c.expected);
  }
}

TEST(AdvancedLookupDisplayField, FieldOperatorsOfACheckboxAndAPhoneColumn) {
  AdvancedLookupDisplayField column;
  // The order and link name are filled in to show that the operators still follow from the field
  // type when other members are set.
  column.displayOrder = 2;
  column.fieldLinkName = "Tags";
  column.fieldType = FieldType::checkbox;
  EXPECT_EQ(column.fieldOperators(), std::vector<AdvancedOp>{AdvancedOp::unknown});

  // The same column is reused with another type: the result must change from the single `unknown`
  // to the number list, so the operators follow the current type and are not kept from the first
  // call.
  column.fieldType = FieldType::phoneNumber;
  const std::vector<AdvancedOp> operators = column.fieldOperators();
  // Guards the three index reads that follow. Only the start of the list is checked here, as the
  // table test compares it in full.
  ASSERT_GE(operators.size(), 3u);
  EXPECT_EQ(operators[0], AdvancedOp::equal);
  EXPECT_EQ(operators[1], AdvancedOp::notEqual);
  EXPECT_EQ(operators[2], AdvancedOp::greaterThan);
}

// ---------------------------------------------------------------------------------------------
// Construction defaults.

FieldBase choiceTestBase(FieldType type, std::string linkName) {
  // Members not set here keep their `FieldBase` defaults, which the default checks below rely on.
  // The type is taken as given and not matched against the field kind that later receives the
  // base; the users row that pairs `usersSingleSelect` with a multi-select kind needs this
  // freedom.
  FieldBase base;
  base.fieldType = type;
  base.linkName = std::move(linkName);
  base.displayName = "Label";
  return base;
}

// Absent and empty are different states here: `criteria` is an optional and must hold nothing,
// while `referenceFormName` is a plain text and must be empty. Code that sets up a lookup has to
// fill both sorts, plus the flags, since a `dropdown` type in the base turns none of them on.
TEST(DropdownField, BuiltFromABaseHasNoLookupExtras) {
  const DropdownField field(choiceTestBase(FieldType::dropdown, "Status"));
  EXPECT_EQ(field.linkName(), "Status");
  EXPECT_EQ(field.fieldType(), FieldType::dropdown);
  EXPECT_EQ(field.displayName(), "Label");
  EXPECT_FALSE(field.criteria.has_value());
  EXPECT_TRUE(field.criteriaFieldDetails.empty());
  EXPECT_EQ(field.logicalCondition, nullptr);
  EXPECT_FALSE(field.advancedLookupDisplayFields.has_value());
  EXPECT_FALSE(field.lookupPassParamConfiguration.has_value());
  EXPECT_EQ(field.choicesCount, 0);
  EXPECT_FALSE(field.isLookupField);
  EXPECT_FALSE(field.isDynamicLookup);
  EXPECT_FALSE(field.allowNewEntries);
  EXPECT_FALSE(field.fetchedAllChoices);
  EXPECT_FALSE(field.allowOtherChoice);
  EXPECT_FALSE(field.enableAdvancedLookupSearch);
  EXPECT_FALSE(field.disableCombinedLookupSearch);
  EXPECT_TRUE(field.filterFields.empty());
  EXPECT_TRUE(field.referenceFormName.empty());
  EXPECT_TRUE(field.referenceApplicationName.empty());
  // Comparing with a default-built value covers the whole choice value at once; the next check
  // names the selection separately, so a failure there points straight at it.
  EXPECT_EQ(field.fieldValue, SingleSelectChoiceFieldValue{});
  EXPECT_FALSE(field.fieldValue.selectedChoice.has_value());
}

TEST(ChoiceFieldProtocol, EveryOptionListKindStartsWithoutLookupExtras) {
  // Each concrete kind converts to a `Field` box, which lets the loop examine all four through the
  // family they share instead of repeating the checks per type.
  const std::vector<Field> fields{
      DropdownField(choiceTestBase(FieldType::dropdown, "d")),
      RadioField(choiceTestBase(FieldType::radio, "r")),
      CheckboxField(choiceTestBase(FieldType::checkbox, "c")),
      MultiselectField(choiceTestBase(FieldType::multiselect, "m")),
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.fieldBase().linkName);
    const ChoiceFieldProtocol* choice = field.typeCast<ChoiceFieldProtocol>();
    // The cast gives null for a box outside the family, so this check must stop the test before
    // the pointer is read.
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(choice->criteria.has_value());
    EXPECT_EQ(choice->logicalCondition, nullptr);
    EXPECT_FALSE(choice->advancedLookupDisplayFields.has_value());
    EXPECT_FALSE(choice->lookupPassParamConfiguration.has_value());
    EXPECT_FALSE(choice->fetchedAllChoices);
  }
  // The layout and search flag are read from the concrete types, apart from the family checks
  // above. Both kinds must start with one column, the layout whose raw value is 1.
  const RadioField radio(choiceTestBase(FieldType::radio, "r"));
  EXPECT_FALSE(radio.isSearchEnabled);
  EXPECT_EQ(radio.columnLayoutType, ChoiceColumnLayoutType::oneColumnLayout);
  const CheckboxField checkbox(choiceTestBase(FieldType::checkbox, "c"));
  EXPECT_FALSE(checkbox.isSearchEnabled);
  EXPECT_EQ(checkbox.columnLayoutType, ChoiceColumnLayoutType::oneColumnLayout);
  EXPECT_TRUE(checkbox.fieldValue.selectedChoices.empty());
}

// These kinds do not belong to the choice family, so their starting state is read from their own
// members. A new CRM field has neither a selected value nor a text in `fieldValue`.
TEST(ChoiceFieldKinds, OtherKindsStartEmpty) {
  const DecisionBox decision(choiceTestBase(FieldType::decisionBox, "Agree"));
  EXPECT_FALSE(decision.fieldValue.value);
  const IntegrationField integration(choiceTestBase(FieldType::integration, "Deal"));
  EXPECT_TRUE(integration.moduleName.empty());
  EXPECT_TRUE(integration.serviceName.empty());
  EXPECT_FALSE(integration.isSearchEnabled);
  EXPECT_TRUE(integration.displayFields.empty());
  const CRMField crm(choiceTestBase(FieldType::crm, "Lead"));
  EXPECT_FALSE(crm.selectedValue.has_value());
  EXPECT_TRUE(crm.fieldValue.empty());
  EXPECT_TRUE(crm.serviceType.empty());
  const IntegrationDisplayField column;
  EXPECT_EQ(column.operatorType, IntegrationOp::unknown);
  EXPECT_FALSE(column.isSearchable);
}

// ---------------------------------------------------------------------------------------------
// Kinds in the `Field` box.

struct ChoiceBoxCase {
  // A row pairs a box with the answers that casts on it must give. The expected kind is listed
  // separately because it cannot always be worked out from the field type in the base.
  Field field;
  FieldKind kind;
  // In the rows below this is true exactly where one of the two next flags is, so an option list
  // belongs to one selection family and never to both.
  bool isChoice;
  bool isSingleSelect;
  bool isMultiSelect;
};

// Builds new boxes on each call, one per kind. The users, integration and CRM kinds have all three
// flags false: they stay outside the choice families, so code that casts to `ChoiceFieldProtocol`
// must handle them separately.
std::vector<ChoiceBoxCase> choiceBoxCases() {
  return {
      {DropdownField(choiceTestBase(FieldType::dropdown, "d")), FieldKind::dropdown, true, true, false},
      {RadioField(choiceTestBase(FieldType::radio, "r")), FieldKind::radio, true, true, false},
      {CheckboxField(choiceTestBase(FieldType::checkbox, "c")), FieldKind::checkbox, true, false, true},
      {MultiselectField(choiceTestBase(FieldType::multiselect, "m")), FieldKind::multiselect, true, false, true},
      {DecisionBox(choiceTestBase(FieldType::decisionBox, "b")), FieldKind::decisionBox, false, false, false},
      {UserSingleSelectField(choiceTestBase(FieldType::usersSingleSelect, "us")), FieldKind::userSingleSelect, false,
       false, false},
      // A users single-select entry that allows several selections.
      {UserMultiSelectField(choiceTestBase(FieldType::usersSingleSelect, "um")), FieldKind::userMultiSelect, false,
       false, false},
      {IntegrationField(choiceTestBase(FieldType::integration, "i")), FieldKind::integration, false, false, false},
      {CRMField(choiceTestBase(FieldType::crm, "crm")), FieldKind::crm, false, false, false},
  };
}

// Whether the box holds kind `T`, by `typeCast<T>`; a cast to a kind it does not hold gives null.
template <class T>
bool choiceBoxHolds(const Field& field) {
  // Reducing the pointer to a yes or no gives the instances for different `T` one signature, so
  // they fit in a single table of `std::function`.
  return field.typeCast<T>() != nullptr;
}

// Runs nine casts on each of nine boxes, 81 answers in all, of which only the nine on the diagonal
// may be true. A new kind needs a row in both `kindCasts` and `choiceBoxCases` to be covered in
// both directions.
TEST(ChoiceFieldKinds, BoxesCastToTheirKindAndFamiliesOnly) {
  const std::vector<std::pair<FieldKind, std::function<bool(const Field&)>>> kindCasts{
      {FieldKind::dropdown, choiceBoxHolds<DropdownField>},
      {FieldKind::radio, choiceBoxHolds<RadioField>},
      {FieldKind::checkbox, choiceBoxHolds<CheckboxField>},
      {FieldKind::multiselect, choiceBoxHolds<MultiselectField>},
      {FieldKind::decisionBox, choiceBoxHolds<DecisionBox>},
      {FieldKind::userSingleSelect, choiceBoxHolds<UserSingleSelectField>},
      {FieldKind::userMultiSelect, choiceBoxHolds<UserMultiSelectField>},
      {FieldKind::integration, choiceBoxHolds<IntegrationField>},
      {FieldKind::crm, choiceBoxHolds<CRMField>},
  };
  // The vector returned here is a temporary that the range-based loop keeps alive until it ends,
  // so the reference `c` stays valid throughout.
  for (const ChoiceBoxCase& c : choiceBoxCases()) {
    SCOPED_TRACE(caseName(c.kind));
    EXPECT_EQ(c.field.kind(), c.kind);
    // For the checkbox box only the `checkbox` entry may answer true. The streamed name is the
    // kind that was tried, while the trace names the kind in the box.
    for (const auto& [kind, holds] : kindCasts) EXPECT_EQ(holds(c.field), kind == c.kind) << caseName(kind);
    EXPECT_EQ(c.field.typeCast<ChoiceFieldProtocol>() != nullptr, c.isChoice);
    EXPECT_EQ(c.field.typeCast<SingleSelectChoiceFieldProtocol>() != nullptr, c.isSingleSelect);
    EXPECT_EQ(c.field.typeCast<MultiSelectChoiceFieldProtocol>() != nullptr, c.isMultiSelect);
    EXPECT_NE(c.field.typeCast<FieldProtocol>(), nullptr);
  }
  // The base keeps the meta's type even where the kind differs from it.
  const Field multiUsers = UserMultiSelectField(choiceTestBase(FieldType::usersSingleSelect, "um"));
  // Code that must know which users kind is held therefore has to ask `kind()`, as both kinds can
  // carry `usersSingleSelect` in the base.
  EXPECT_EQ(multiUsers->fieldType(), FieldType::usersSingleSelect);
}

TEST(ChoiceFieldKinds, EditingThroughAFamilyCopiesOnlyTheEditedBox) {
  DropdownField dropdown(choiceTestBase(FieldType::dropdown, "Status"));
  dropdown.fieldValue.choices = {Choice("1", "Open"), Choice("2", "Closed")};
  dropdown.logicalCondition = std::make_shared<const QueryCondition>("[12]= '5'");
  const Field original = dropdown;
  Field edited = original;
  // This is the starting condition of the test: the copy must share its storage first, or the
  // separation checked after `edit` would prove nothing.
  ASSERT_TRUE(edited.sharesStorageWith(original));

  // A successful `edit` separates the copy at once, before anything is written through the
  // pointer. The pointer is typed as the family, yet the writes must show up when the box is read
  // as a `DropdownField`.
  SingleSelectChoiceFieldProtocol* single = edited.edit<SingleSelectChoiceFieldProtocol>();
  ASSERT_NE(single, nullptr);
  EXPECT_FALSE(edited.sharesStorageWith(original));
  single->fieldValue.selectedChoice = Choice("2", "Closed");
  single->fetchedAllChoices = true;

  EXPECT_FALSE(original.typeCast<DropdownField>()->fieldValue.selectedChoice.has_value());
  EXPECT_FALSE(original.typeCast<ChoiceFieldProtocol>()->fetchedAllChoices);
  EXPECT_EQ(edited.typeCast<DropdownField>()->fieldValue.selectedChoice, Choice("2", "Closed"));
  EXPECT_TRUE(edited.typeCast<ChoiceFieldProtocol>()->fetchedAllChoices);
  // The criteria tree is immutable: both copies keep the one tree.
  EXPECT_EQ(edited.typeCast<DropdownField>()->logicalCondition, original.typeCast<DropdownField>()->logicalCondition);
}

// The order of steps matters. The three edits that do not fit come first and must leave the
// storage shared, so a refused edit makes no copy; the fitting edit then separates the boxes,
// after which the sharing check could no longer hold.
TEST(ChoiceFieldKinds, EditingAsAnotherKindOrFamilyChangesNothing) {
  const Field original = CheckboxField(choiceTestBase(FieldType::checkbox, "Tags"));
  Field copy = original;
  EXPECT_EQ(copy.edit<SingleSelectChoiceFieldProtocol>(), nullptr);
  EXPECT_EQ(copy.edit<DropdownField>(), nullptr);
  EXPECT_EQ(copy.edit<CRMField>(), nullptr);
  EXPECT_TRUE(copy.sharesStorageWith(original));

  MultiSelectChoiceFieldProtocol* multi = copy.edit<MultiSelectChoiceFieldProtocol>();
  ASSERT_NE(multi, nullptr);
  multi->fieldValue.selectedChoices = {Choice("a", "A"), Choice("b", "B")};
  EXPECT_TRUE(original.typeCast<CheckboxField>()->fieldValue.selectedChoices.empty());
  EXPECT_EQ(copy.typeCast<CheckboxField>()->fieldValue.selectedChoices.size(), 2u);
}

TEST(ChoiceFieldKinds, EditingCRMAndIntegrationKindsLeavesTheOriginal) {
  const Field crmOriginal = CRMField(choiceTestBase(FieldType::crm, "Lead"));
  Field crmCopy = crmOriginal;
  CRMField* crm = crmCopy.edit<CRMField>();
  ASSERT_NE(crm, nullptr);
  // The "Doe" expected below is not passed as the value itself; it comes from the pair under
  // "Last_Name".
  crm->selectedValue = CRMFieldValue("7", {Choice("Last_Name", "Doe")}, ModuleType::leads);
  // The module type of the field is separate from the one given to the selected value: the field
  // moves to `contacts` here, although the value was built with `leads`.
  crm->moduleType = ModuleType::contacts;
  EXPECT_FALSE(crmOriginal.typeCast<CRMField>()->selectedValue.has_value());
  EXPECT_EQ(crmOriginal.typeCast<CRMField>()->moduleType, ModuleType::leads);
  EXPECT_EQ(crmCopy.typeCast<CRMField>()->selectedValue->value, "Doe");

  const Field integrationOriginal = IntegrationField(choiceTestBase(FieldType::integration, "Deal"));
  Field integrationCopy = integrationOriginal;
  // Two edits in a row go to the same copy, one through the base and one through the concrete
  // kind. The checks at the end see both the hidden flag and the added column, so the second edit
  // must keep what the first one wrote.
  integrationCopy.editFieldBase().isHidden = true;
  IntegrationDisplayField nameColumn;
  nameColumn.displayName = "Name";
  nameColumn.operatorType = IntegrationOp::like;
  integrationCopy.edit<IntegrationField>()->displayFields.push_back(nameColumn);
  EXPECT_FALSE(integrationOriginal->isHidden());
  EXPECT_TRUE(integrationOriginal.typeCast<IntegrationField>()->displayFields.empty());
  EXPECT_TRUE(integrationCopy->isHidden());
  ASSERT_EQ(integrationCopy.typeCast<IntegrationField>()->displayFields.size(), 1u);
}

TEST(ChoiceFieldKinds, LookupMembersAreHeldAndCopied) {
  RadioField radio(choiceTestBase(FieldType::radio, "Customer"));
  radio.isLookupField = true;
  radio.referenceFormName = "Customers";
  radio.criteria = "12 == 5";
  // The key is the same "12" that appears in the criteria text, which is how the details line up
  // with it. The test only stores and reads both; it evaluates nothing.
  radio.criteriaFieldDetails.emplace("12", CriteriaDetails{FieldType::number});
  AdvancedLookupDisplayField nameColumn;
  nameColumn.displayOrder = 1;
  nameColumn.fieldLinkName = "Name";
  nameColumn.fieldType = FieldType::singleLine;
  radio.advancedLookupDisplayFields = std::vector<AdvancedLookupDisplayField>{nameColumn};
  LookupPassParamConfiguration config;
  // One key with a one-element list of targets. The size of 1 checked below counts keys of the
  // dictionary, not targets.
  config.paramMappingDict[FieldAccessPath::field("Region")] = {
      ParamFieldInfo{FieldAccessPath::field("Area"), true}};
  radio.lookupPassParamConfiguration = config;

  // The box is made after all members are set, because later changes to `radio` do not reach it.
  const Field box = radio;
  const auto* choice = box.typeCast<ChoiceFieldProtocol>();
  ASSERT_NE(choice, nullptr);
  EXPECT_TRUE(choice->isLookupField);
  // An absent optional compares unequal to a text, so this needs no separate presence check,
  // unlike the members below that are dereferenced.
  EXPECT_EQ(choice->criteria, "12 == 5");
  EXPECT_EQ(choice->criteriaFieldDetails.at("12").fieldType, FieldType::number);
  ASSERT_TRUE(choice->advancedLookupDisplayFields.has_value());
  EXPECT_EQ(choice->advancedLookupDisplayFields->front().fieldLinkName, "Name");
  ASSERT_TRUE(choice->lookupPassParamConfiguration.has_value());
  EXPECT_EQ(choice->lookupPassParamConfiguration->paramMappingDict.size(), 1u);

  // The copy in the box is independent of the struct it was made from.
  radio.criteriaFieldDetails.clear();
  // `choice` points into `box`, which is not modified, so it stays valid while `radio` is emptied.
  radio.lookupPassParamConfiguration.reset();
  EXPECT_EQ(choice->criteriaFieldDetails.size(), 1u);
  EXPECT_TRUE(choice->lookupPassParamConfiguration.has_value());
}

}  // namespace
}  // namespace omcore
