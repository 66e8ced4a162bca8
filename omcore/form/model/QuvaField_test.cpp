/*
 * Checks how a custom AI field builds, reads, writes and protects its inner field. Most tests
 * start from customQuvaFieldOf, which makes an outer field with settings that differ from the
 * defaults, then build the inner field and inspect it through the protocol or concrete type. The
 * rest cover the refusals: plain fields, base kinds that build nothing, and an inner field whose
 * kind no longer matches. The last test changes the process-wide empty-value text and has to put
 * it back.
 */
#include "omcore/form/model/QuvaField.h"

#include <gtest/gtest.h>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/MediaFieldKinds.h"

namespace omcore {
namespace {

// The second text replaces the first, which becomes the previous value. Comparing such a value
// shows whether a copy kept the history or just the current text.
TextFieldValue quvaTextWithHistory(std::string first, std::string second) {
  TextFieldValue value(std::move(first));
  value.setValue(std::move(second));
  return value;
}

// The settings are chosen to differ from the defaults, 40 against 255 characters and 2 against 0
// decimal places, so a setting that was not copied shows up. The hidden flag, link name and
// display name do the same for the base.
QuvaField customQuvaFieldOf(FieldType baseType) {
  QuvaField field(FieldBase{.isHidden = true, .fieldType = FieldType::quva, .linkName = "ai", .displayName = "AI"});
  field.baseFieldType = baseType;
  field.isCustomQuvaField = true;
  field.fieldValue = quvaTextWithHistory("old", "12.5");
  field.maxChar = 40;
  field.decimalLength = 2;
  field.numberFormat = NumberFormatType::dotComma;
  return field;
}

// The comparison with allowedDays depends on order, so Monday has to come first here too.
const std::vector<WeekDay> kQuvaWeekFromMonday{WeekDay::monday,   WeekDay::tuesday, WeekDay::wednesday,
                                               WeekDay::thursday, WeekDay::friday,  WeekDay::saturday,
                                               WeekDay::sunday};

// A field given nothing but a base must be plain and have no inner field, which makes the three
// custom operations do nothing until a caller opts in.
TEST(QuvaFields, StartPlain) {
  const QuvaField field(FieldBase{.fieldType = FieldType::quva, .linkName = "ai"});
  EXPECT_FALSE(field.isCustomQuvaField);
  EXPECT_FALSE(field.customQuvaField.has_value());
  EXPECT_EQ(field.maxChar, 255);
  EXPECT_EQ(field.decimalLength, 0);
  EXPECT_EQ(field.numberFormat, NumberFormatType::default_);
  EXPECT_EQ(field.dateFormatInfo, std::nullopt);
  EXPECT_EQ(field.currencyInfo, std::nullopt);
  EXPECT_EQ(QuvaField::kind, FieldKind::quva);
}

TEST(QuvaFields, BuildAnInnerFieldOfEachTextLikeBaseKind) {
  // The two enums do not share all their names: FieldType::percentage is shown through
  // FieldKind::percent. The url kind is absent because no inner field is built for it, and the
  // choice kinds have their own test below.
  const std::vector<std::pair<FieldType, FieldKind>> kinds{
      {FieldType::singleLine, FieldKind::singleLine}, {FieldType::multiLine, FieldKind::multiLine},
      {FieldType::email, FieldKind::email},           {FieldType::richText, FieldKind::richText},
      {FieldType::number, FieldKind::number},         {FieldType::decimal, FieldKind::decimal},
      {FieldType::percentage, FieldKind::percent},    {FieldType::currency, FieldKind::currency},
      {FieldType::date, FieldKind::date},             {FieldType::dateTime, FieldKind::dateTime},
      {FieldType::time, FieldKind::time},             {FieldType::phoneNumber, FieldKind::phoneNumber},
  };
  for (const auto& [baseType, innerKind] : kinds) {
    // The trace adds the base kind's number to a failure message, which tells the loop passes
    // apart.
    SCOPED_TRACE(static_cast<int>(baseType));
    QuvaField field = customQuvaFieldOf(baseType);
    field.createCustomQuvaField();
    // ASSERT ends the test here, since dereferencing an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(field.customQuvaField.has_value());
    const Field& inner = *field.customQuvaField;
    EXPECT_EQ(inner.kind(), innerKind);
    // The AI field's own base, of the base kind, disabled.
    FieldBase expectedBase = field.fieldBase;
    // Starting from the outer base and changing just these two members means that any other
    // difference, such as a lost link name, fails the comparison.
    expectedBase.fieldType = baseType;
    expectedBase.isDisabled = true;
    EXPECT_EQ(inner.fieldBase(), expectedBase);
    // The build disables the inner field alone; a true here would mean it had worked on the outer
    // base instead of a copy.
    EXPECT_FALSE(field.fieldBase.isDisabled);
    // The whole text value is carried over, history included.
    const auto read = field.getCustomQuvaFieldValue();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, field.fieldValue);
    // The helper stored "old" before "12.5", so this fails if only the current text was copied.
    EXPECT_EQ(read->previousValue(), "old");
  }
}

TEST(QuvaFields, CarryTheFormatSettingsEachKindTakes) {
  QuvaField single = customQuvaFieldOf(FieldType::singleLine);
  single.createCustomQuvaField();
  const auto* singleLine = single.customQuvaField->typeCast<SingleLineField>();
  EXPECT_EQ(singleLine->maximumCharacters, 40);
  EXPECT_EQ(singleLine->userInputProperties, UserInputProperties{});

  QuvaField number = customQuvaFieldOf(FieldType::number);
  number.createCustomQuvaField();
  // The outer decimalLength is 2, so 0 proves that the number kind sets its own value rather than
  // copying.
  EXPECT_EQ(number.customQuvaField->typeCast<NumberField>()->decimalLength, 0);
  EXPECT_EQ(number.customQuvaField->typeCast<NumberField>()->numberFormat, NumberFormatType::dotComma);
  EXPECT_EQ(number.customQuvaField->typeCast<NumberField>()->maximumCharacters, 40);
  QuvaField decimal = customQuvaFieldOf(FieldType::decimal);
  decimal.createCustomQuvaField();
  EXPECT_EQ(decimal.customQuvaField->typeCast<DecimalField>()->decimalLength, 2);
  EXPECT_EQ(decimal.customQuvaField->typeCast<DecimalField>()->numberFormat, NumberFormatType::dotComma);
  QuvaField percent = customQuvaFieldOf(FieldType::percentage);
  percent.createCustomQuvaField();
  // Here the outer 2 is carried over, unlike in the number kind above.
  EXPECT_EQ(percent.customQuvaField->typeCast<PercentField>()->decimalLength, 2);

  QuvaField currency = customQuvaFieldOf(FieldType::currency);
  // The first build runs without currencyInfo, so the values checked next come from a default
  // CurrencyInfo.
  currency.createCustomQuvaField();
  const auto* plainCurrency = currency.customQuvaField->typeCast<CurrencyField>();
  EXPECT_EQ(plainCurrency->currencyType, 0);
  EXPECT_EQ(plainCurrency->currencyDisplayText, "");
  EXPECT_EQ(plainCurrency->currencySymbol, std::optional<std::string>(""));
  EXPECT_EQ(plainCurrency->currencyName, "");
  EXPECT_EQ(plainCurrency->decimalLength, 2);
  currency.currencyInfo = CurrencyInfo{3, "EUR - Euro", "€", "Euro"};
  // Building again on the same object replaces the inner field. The pointer taken from the first
  // build must not be used after this, so the field is fetched anew.
  currency.createCustomQuvaField();
  const auto* euro = currency.customQuvaField->typeCast<CurrencyField>();
  EXPECT_EQ(euro->currencyType, 3);
  EXPECT_EQ(euro->currencyDisplayText, "EUR - Euro");
  EXPECT_EQ(euro->currencySymbol, std::optional<std::string>("€"));
  EXPECT_EQ(euro->currencyName, "Euro");

  QuvaField date = customQuvaFieldOf(FieldType::date);
  date.dateFormatInfo = DateFormatInfo{"dd-MMM-yyyy", "Asia/Kolkata", true};
  date.createCustomQuvaField();
  const auto* dateField = date.customQuvaField->typeCast<DateField>();
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(dateField->dateTimeFormatProperties, (DateTimeFormatProperties{"dd-MMM-yyyy", "Asia/Kolkata", true}));
  EXPECT_EQ(dateField->allowedDays, kQuvaWeekFromMonday);

  QuvaField dateTime = customQuvaFieldOf(FieldType::dateTime);
  // The format is set on purpose, so that the default properties expected below prove it was not
  // passed on to the date-time field.
  dateTime.dateFormatInfo = DateFormatInfo{"dd-MMM-yyyy", "Asia/Kolkata", true};
  dateTime.createCustomQuvaField();
  const auto* dateTimeField = dateTime.customQuvaField->typeCast<DateTimeField>();
  EXPECT_EQ(dateTimeField->dateTimeFormatProperties, DateTimeFormatProperties{});
  EXPECT_EQ(dateTimeField->allowedDays, kQuvaWeekFromMonday);
  EXPECT_EQ(dateTimeField->minuteInterval, 1);
  EXPECT_EQ(dateTimeField->timeDisplayOption, "");
  EXPECT_EQ(dateTimeField->allowedHours, std::nullopt);

  QuvaField time = customQuvaFieldOf(FieldType::time);
  time.createCustomQuvaField();
  const auto* timeField = time.customQuvaField->typeCast<TimeField>();
  EXPECT_EQ(timeField->timeDisplayOption, "hh:mm");
  EXPECT_EQ(timeField->minuteInterval, 1);
  // The outer field has no format here; the inner one reports the default properties given to its
  // constructor.
  EXPECT_EQ(timeField->dateTimeFormatProperties(), DateTimeFormatProperties{});
  EXPECT_EQ(timeField->allowedHours, std::nullopt);

  QuvaField phone = customQuvaFieldOf(FieldType::phoneNumber);
  phone.createCustomQuvaField();
  const auto* phoneField = phone.customQuvaField->typeCast<PhoneNumberField>();
  // The outer text, history included, lands in the number part, while the checks after it show
  // that the country part stays without options or selection.
  EXPECT_EQ(phoneField->numberFieldValue, phone.fieldValue);
  EXPECT_TRUE(phoneField->countryFieldValue.choices.empty());
  EXPECT_FALSE(phoneField->countryFieldValue.selectedChoice.has_value());
  EXPECT_TRUE(phoneField->countryFieldValue.allChoicesLoaded);
  EXPECT_EQ(phoneField->defaultCountry, "");
  EXPECT_TRUE(phoneField->allowedCountries.empty());

  QuvaField rich = customQuvaFieldOf(FieldType::richText);
  rich.createCustomQuvaField();
  EXPECT_EQ(rich.customQuvaField->typeCast<RichTextField>()->editorProperties, RichTextEditorProperties{});
}

// The four choice kinds share the one-option shape and differ in two settings, which the checks
// near the end of the loop tell apart by base kind.
TEST(QuvaFields, ShowAChoiceResultAsOneDecodedSelectedOption) {
  for (const FieldType baseType : {FieldType::dropdown, FieldType::radio, FieldType::multiselect, FieldType::checkbox}) {
    SCOPED_TRACE(static_cast<int>(baseType));
    QuvaField field = customQuvaFieldOf(baseType);
    // The text holds an HTML entity, so the key, the value and the text read back all show whether
    // decoding took place.
    field.fieldValue = TextFieldValue("Fish &amp; Chips");
    field.createCustomQuvaField();
    ASSERT_TRUE(field.customQuvaField.has_value());
    const Field& inner = *field.customQuvaField;
    EXPECT_TRUE(inner->isDisabled());
    EXPECT_EQ(inner->fieldType(), baseType);
    // The common choice protocol reaches the shared settings for each of the four kinds, without
    // naming the concrete type.
    const auto* choice = inner.typeCast<ChoiceFieldProtocol>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->choicesCount, 1);
    EXPECT_TRUE(choice->fetchedAllChoices);
    EXPECT_TRUE(choice->disableCombinedLookupSearch);
    EXPECT_FALSE(choice->isLookupField || choice->isDynamicLookup || choice->allowNewEntries ||
                 choice->enableAdvancedLookupSearch);
    EXPECT_EQ(choice->logicalCondition, nullptr);
    EXPECT_EQ(choice->lookupPassParamConfiguration, std::nullopt);
    const Choice expected = Choice::undecoded("Fish & Chips", "Fish & Chips");
    // Dropdown and radio answer to the single-select protocol; multiselect and checkbox take the
    // other branch, where the ASSERT guards the pointer.
    if (const auto* single = inner.typeCast<SingleSelectChoiceFieldProtocol>()) {
      EXPECT_EQ(single->fieldValue.choices, std::vector<Choice>{expected});
      EXPECT_EQ(single->fieldValue.selectedChoice, expected);
      EXPECT_FALSE(single->allowOtherChoice);
    } else {
      const auto* multi = inner.typeCast<MultiSelectChoiceFieldProtocol>();
      ASSERT_NE(multi, nullptr);
      EXPECT_EQ(multi->fieldValue.choices, std::vector<Choice>{expected});
      EXPECT_EQ(multi->fieldValue.selectedChoices, std::vector<Choice>{expected});
    }
    // A set optional and an absent one are different results here: the checkbox has criteria set,
    // and the other three have none.
    EXPECT_EQ(choice->criteria, baseType == FieldType::checkbox ? std::optional<std::string>("") : std::nullopt);
    // Only the dropdown has the list present, even though it is empty.
    EXPECT_EQ(choice->advancedLookupDisplayFields.has_value(), baseType == FieldType::dropdown);
    ASSERT_TRUE(field.getCustomQuvaFieldValue());
    EXPECT_EQ(field.getCustomQuvaFieldValue()->value(), "Fish & Chips");
  }
}

TEST(QuvaFields, SetAWholeListIntoAChoiceAsOneOptionAndReadTheFirstSelection) {
  QuvaField checkbox = customQuvaFieldOf(FieldType::checkbox);
  checkbox.createCustomQuvaField();
  // The comma is not a separator: "Red, Green" becomes one option with that text as key and value,
  // not two options.
  checkbox.setCustomQuvaFieldValue(TextFieldValue("Red, Green"));
  const auto* multi = checkbox.customQuvaField->typeCast<CheckboxField>();
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->fieldValue.selectedChoices, std::vector<Choice>{Choice::undecoded("Red, Green", "Red, Green")});
  EXPECT_EQ(checkbox.getCustomQuvaFieldValue()->value(), "Red, Green");

  QuvaField multiselect = customQuvaFieldOf(FieldType::multiselect);
  multiselect.createCustomQuvaField();
  // Two selections are written directly, since the setter can make only one. Their keys differ
  // from their values, so reading "Alpha" and not "a" shows that the display text is returned, and
  // from the first selection.
  multiselect.customQuvaField->edit<MultiselectField>()->fieldValue.selectedChoices = {
      Choice::undecoded("a", "Alpha"), Choice::undecoded("b", "Beta")};
  EXPECT_EQ(multiselect.getCustomQuvaFieldValue()->value(), "Alpha");

  QuvaField dropdown = customQuvaFieldOf(FieldType::dropdown);
  dropdown.createCustomQuvaField();
  // Clearing the selection leaves the option list in place, so the getter has to look at the
  // selection and not at the options.
  dropdown.customQuvaField->edit<DropdownField>()->fieldValue.selectedChoice.reset();
  EXPECT_EQ(dropdown.getCustomQuvaFieldValue(), std::nullopt);
  // The multi-select counterpart: an empty selection list must give nothing instead of reaching
  // front().
  multiselect.customQuvaField->edit<MultiselectField>()->fieldValue.selectedChoices.clear();
  EXPECT_EQ(multiselect.getCustomQuvaFieldValue(), std::nullopt);
}

// For these base kinds the build makes no inner field, so reading gives nothing and writing has
// nowhere to go. The setter must not create a field or fall back to the outer value, which stays
// "12.5".
TEST(QuvaFields, BaseKindsWithoutAnInnerFieldGiveNothing) {
  for (const FieldType baseType : {FieldType::autoNumber, FieldType::url, FieldType::image, FieldType::formula,
                                   FieldType::signature, FieldType::quva}) {
    SCOPED_TRACE(static_cast<int>(baseType));
    QuvaField field = customQuvaFieldOf(baseType);
    field.createCustomQuvaField();
    EXPECT_FALSE(field.customQuvaField.has_value());
    EXPECT_EQ(field.getCustomQuvaFieldValue(), std::nullopt);
    field.setCustomQuvaFieldValue(TextFieldValue("new"));
    EXPECT_FALSE(field.customQuvaField.has_value());
    EXPECT_EQ(field.fieldValue.value(), "12.5");
  }
}

TEST(QuvaFields, KeepAndDisableAStoredInnerFieldForABaseKindWithoutOne) {
  QuvaField field = customQuvaFieldOf(FieldType::autoNumber);
  // A caller can store an inner field for a kind that the build does not make; this one has its
  // own link name so that it can be recognised afterwards.
  field.customQuvaField = AutoNumberField(FieldBase{.fieldType = FieldType::autoNumber, .linkName = "kept"});
  field.createCustomQuvaField();
  ASSERT_TRUE(field.customQuvaField.has_value());
  EXPECT_EQ(field.customQuvaField->kind(), FieldKind::autoNumber);
  EXPECT_EQ(field.customQuvaField->fieldBase().linkName, "kept");
  // The build replaces nothing here but still disables what it finds.
  EXPECT_TRUE(field.customQuvaField->fieldBase().isDisabled);
  // The stored field's type agrees with the base kind, yet autoNumber has no entry in the kind
  // mapping, so its value is not read.
  EXPECT_EQ(field.getCustomQuvaFieldValue(), std::nullopt);
}

TEST(QuvaFields, APlainFieldIsLeftAlone) {
  QuvaField field = customQuvaFieldOf(FieldType::singleLine);
  field.isCustomQuvaField = false;
  field.createCustomQuvaField();
  EXPECT_FALSE(field.customQuvaField.has_value());
  // An inner field a caller stored is neither read nor written while the field is plain.
  field.customQuvaField = SingleLineField(FieldBase{.fieldType = FieldType::singleLine, .linkName = "inner"});
  // The inner kind matches the base kind, so the plain flag is the one thing that stops the read.
  EXPECT_EQ(field.getCustomQuvaFieldValue(), std::nullopt);
  field.setCustomQuvaFieldValue(TextFieldValue("x"));
  EXPECT_EQ(field.customQuvaField->typeCast<SingleLineField>()->fieldValue.value(), "");
  EXPECT_FALSE(field.customQuvaField->fieldBase().isDisabled);
  // Single-line is a kind the build can make, so the link name "inner", and not "ai", proves that
  // the plain flag stopped it.
  field.createCustomQuvaField();
  EXPECT_EQ(field.customQuvaField->fieldBase().linkName, "inner");
}

TEST(QuvaFields, SetAndReadTheWholeTextValue) {
  for (const FieldType baseType :
       {FieldType::singleLine, FieldType::multiLine, FieldType::email, FieldType::richText, FieldType::number,
        FieldType::decimal, FieldType::percentage, FieldType::currency, FieldType::date, FieldType::dateTime,
        FieldType::time, FieldType::phoneNumber}) {
    SCOPED_TRACE(static_cast<int>(baseType));
    QuvaField field = customQuvaFieldOf(baseType);
    field.createCustomQuvaField();
    // The build has already disabled the field. Enabling it first makes the setter's own disabling
    // visible in the check below.
    field.customQuvaField->editFieldBase().isDisabled = false;
    // The comma checks that a text kind keeps its text whole. "-NA-", the default text for no
    // value, must be stored and returned like any other text.
    const TextFieldValue text = quvaTextWithHistory("a, b", "-NA-");
    field.setCustomQuvaFieldValue(text);
    EXPECT_EQ(field.getCustomQuvaFieldValue(), text);
    EXPECT_TRUE(field.customQuvaField->fieldBase().isDisabled);
    EXPECT_EQ(field.fieldValue.value(), "12.5");  // the outer value is not touched
  }
}

TEST(QuvaFields, ReachAUrlInnerFieldOnlyWhenACallerStoresOne) {
  // The build makes no URL field, but the getter and setter accept one that a caller stored,
  // because the kind mapping has an entry for it.
  QuvaField field = customQuvaFieldOf(FieldType::url);
  UrlField url(FieldBase{.fieldType = FieldType::url, .linkName = "ai"});
  url.urlFieldValue = TextFieldValue("https://a.invalid");
  url.titleFieldValue = TextFieldValue("title");
  field.customQuvaField = url;
  EXPECT_EQ(field.getCustomQuvaFieldValue(), TextFieldValue("https://a.invalid"));
  field.setCustomQuvaFieldValue(TextFieldValue("https://b.invalid"));
  const auto* inner = field.customQuvaField->typeCast<UrlField>();
  EXPECT_EQ(inner->urlFieldValue.value(), "https://b.invalid");
  // Writing replaces the address alone, so the title must still be the one stored above.
  EXPECT_EQ(inner->titleFieldValue.value(), "title");
  EXPECT_TRUE(inner->isDisabled());
}

TEST(QuvaFields, IgnoreAnInnerFieldOfAnotherKind) {
  QuvaField field = customQuvaFieldOf(FieldType::number);
  field.createCustomQuvaField();
  // Changing the base kind does not rebuild the inner field, so the two disagree until
  // createCustomQuvaField runs again.
  field.baseFieldType = FieldType::email;  // the inner field is still a number field
  EXPECT_EQ(field.getCustomQuvaFieldValue(), std::nullopt);
  // Enabled by hand, so that the last check shows a refused write leaves the flag alone as well as
  // the value.
  field.customQuvaField->editFieldBase().isDisabled = false;
  field.setCustomQuvaFieldValue(TextFieldValue("x@y.invalid"));
  EXPECT_EQ(field.customQuvaField->typeCast<NumberField>()->fieldValue.value(), "12.5");
  EXPECT_FALSE(field.customQuvaField->fieldBase().isDisabled);
}

TEST(QuvaFields, RebuildingDropsTheInnerValue) {
  QuvaField field = customQuvaFieldOf(FieldType::singleLine);
  field.createCustomQuvaField();
  field.setCustomQuvaFieldValue(TextFieldValue("inner"));
  // A changed limit reaches the inner field only through a rebuild, and the rebuild also restores
  // "12.5" from the outer fieldValue in place of "inner".
  field.maxChar = 10;
  field.createCustomQuvaField();
  EXPECT_EQ(field.getCustomQuvaFieldValue()->value(), "12.5");
  EXPECT_EQ(field.customQuvaField->typeCast<SingleLineField>()->maximumCharacters, 10);
}

TEST(QuvaFields, BoxCopiesKeepTheirOwnInnerField) {
  QuvaField field = customQuvaFieldOf(FieldType::singleLine);
  field.createCustomQuvaField();
  const Field original = field;
  // The copy is then changed through edit. The original must keep "12.5", which needs both the
  // outer field and the inner field nested in it to be separate after the change.
  Field edited = original;
  edited.edit<QuvaField>()->setCustomQuvaFieldValue(TextFieldValue("changed"));
  EXPECT_FALSE(edited.sharesStorageWith(original));
  EXPECT_EQ(original.typeCast<QuvaField>()->getCustomQuvaFieldValue()->value(), "12.5");
  EXPECT_EQ(edited.typeCast<QuvaField>()->getCustomQuvaFieldValue()->value(), "changed");
}

TEST(QuvaFields, EmptyValueTextIsSettable) {
  // The setting outlives this test and is shared by the process, so it is saved here and restored
  // below. The check on "-NA-" relies on no earlier test leaving another text behind.
  const std::string saved = QuvaField::quvaFieldEmptyDefaulValue();
  EXPECT_EQ(saved, "-NA-");
  QuvaField::setQuvaFieldEmptyDefaulValue("none");
  EXPECT_EQ(QuvaField::quvaFieldEmptyDefaulValue(), "none");
  QuvaField::setQuvaFieldEmptyDefaulValue(saved);
  EXPECT_EQ(QuvaField::quvaFieldEmptyDefaulValue(), "-NA-");
}

}  // namespace
}  // namespace omcore
