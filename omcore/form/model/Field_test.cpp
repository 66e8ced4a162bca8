/*
 * Checks the Field box that holds a form field of some kind, together with the kinds themselves. A
 * concrete field is built from a FieldBase, converted to a Field, then read through `typeCast` and
 * changed through `edit`. Copies of a box share storage until one is edited, and several tests
 * keep an untouched copy to prove that an edit stays local. The rest covers scanner and camera
 * settings, defaults, raw values of enumerations, and the sub-fields of composite fields.
 */
#include "omcore/form/model/Field.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/TextFieldKinds.h"

namespace omcore {
namespace {

// Sets just the type and link name; the other members of FieldBase keep their defaults.
FieldBase fieldBaseNamed(std::string linkName, FieldType type) {
  return FieldBase{.fieldType = type, .linkName = std::move(linkName)};
}

// Builds the concrete field first and lets the return convert it to a Field. The text is passed
// through the TextFieldValue constructor, so the previous text starts out empty.
Field singleLineNamed(std::string linkName, std::string text) {
  SingleLineField field(fieldBaseNamed(std::move(linkName), FieldType::singleLine));
  field.maximumCharacters = 255;
  field.fieldValue = TextFieldValue(std::move(text));
  return field;
}

// `typeCast` answers both for the exact kind and for the families a kind belongs to, and gives
// null for the others.
TEST(FieldBoxes, CastToTheirKindAndFamiliesOnly) {
  const Field field = singleLineNamed("Name", "Ann");
  EXPECT_EQ(field.kind(), FieldKind::singleLine);
  EXPECT_EQ(field->linkName(), "Name");
  EXPECT_EQ(field->fieldType(), FieldType::singleLine);
  // ASSERT rather than EXPECT, because the next line dereferences the result and a null must end
  // the test first.
  ASSERT_NE(field.typeCast<SingleLineField>(), nullptr);
  EXPECT_EQ(field.typeCast<SingleLineField>()->fieldValue.value(), "Ann");
  EXPECT_EQ(field.typeCast<EmailField>(), nullptr);
  ASSERT_NE(field.typeCast<SingleLineFieldProtocol>(), nullptr);
  // The limit set on the concrete field is visible through its family type.
  EXPECT_EQ(field.typeCast<SingleLineFieldProtocol>()->maximumCharacters, 255);
  EXPECT_NE(field.typeCast<UserInputPropertiesProtocol>(), nullptr);
  EXPECT_EQ(field.typeCast<MultiLineFieldProtocol>(), nullptr);
  EXPECT_EQ(field.typeCast<DateProtocol>(), nullptr);
  EXPECT_EQ(field.typeCast<CompositeFieldProtocol>(), nullptr);

  const Field rich = RichTextField(fieldBaseNamed("Notes", FieldType::richText));
  EXPECT_NE(rich.typeCast<MultiLineFieldProtocol>(), nullptr);
  EXPECT_NE(rich.typeCast<UserInputPropertiesProtocol>(), nullptr);
  const Field time = TimeField(fieldBaseNamed("At", FieldType::time));
  // A time field is not part of the date family, so code that handles dates through DateProtocol
  // does not reach it.
  EXPECT_EQ(time.typeCast<DateProtocol>(), nullptr);
  EXPECT_EQ(time.typeCast<UserInputPropertiesProtocol>(), nullptr);
  const Field address = AddressField(fieldBaseNamed("Address", FieldType::address));
  EXPECT_NE(address.typeCast<CompositeFieldProtocol>(), nullptr);
  EXPECT_EQ(address.typeCast<NameField>(), nullptr);
}

TEST(FieldBoxes, CopiesShareUntilOneIsChanged) {
  std::vector<Field> form{singleLineNamed("a", "1"), singleLineNamed("b", "2"), singleLineNamed("c", "3")};
  const std::vector<Field> snapshot = form;
  // Establishes that the boxes share before any edit; without this the later checks for separation
  // would prove little.
  for (std::size_t index = 0; index < form.size(); ++index) EXPECT_TRUE(form[index].sharesStorageWith(snapshot[index]));

  // `edit` gives form[1] its own storage before the change, so the snapshot keeps "2".
  form[1].edit<SingleLineField>()->fieldValue.setValue("changed");
  // Editing through the common base has to separate the copies just as `edit` does.
  form[2].editFieldBase().isHidden = true;

  EXPECT_TRUE(form[0].sharesStorageWith(snapshot[0]));
  EXPECT_FALSE(form[1].sharesStorageWith(snapshot[1]));
  EXPECT_EQ(snapshot[1].typeCast<SingleLineField>()->fieldValue.value(), "2");
  EXPECT_EQ(form[1].typeCast<SingleLineField>()->fieldValue.value(), "changed");
  // The value moved into the new storage with its state intact, so the assignment records "2" as
  // the replaced text.
  EXPECT_EQ(form[1].typeCast<SingleLineField>()->fieldValue.previousValue(), "2");
  EXPECT_FALSE(snapshot[2]->isHidden());
  EXPECT_TRUE(form[2]->isHidden());
  // A copy that is already alone is changed in place.
  Field& alone = form[1];
  // Remembers the address of the stored field. form[1] stopped sharing with the snapshot above, so
  // another edit must keep that address instead of copying again.
  const FieldProtocol* before = &*alone;
  alone.edit<SingleLineFieldProtocol>()->maximumCharacters = 10;
  EXPECT_EQ(&*alone, before);
}

// An edit that asks for the wrong kind or family returns null and must not separate the copies
// either.
TEST(FieldBoxes, EditOfAnotherKindChangesNothing) {
  Field field = singleLineNamed("a", "1");
  const Field copy = field;
  EXPECT_EQ(field.edit<EmailField>(), nullptr);
  EXPECT_EQ(field.edit<DateProtocol>(), nullptr);
  EXPECT_TRUE(field.sharesStorageWith(copy));
}

// Eight threads start from one shared storage and make 200 edits each. Each thread touches just
// its own element of `results`, and the vector is not resized meanwhile, so the storage behind the
// boxes is all they have in common.
TEST(FieldBoxes, CopiesOnOtherThreadsChangeOnlyTheirOwn) {
  const Field shared = singleLineNamed("a", "start");
  std::vector<std::thread> threads;
  std::vector<Field> results(8, shared);
  for (std::size_t index = 0; index < results.size(); ++index) {
    threads.emplace_back([&results, index] {
      for (int round = 0; round < 200; ++round) {
        // The copy shares storage with results[index], so the edit below has to separate it in
        // every round.
        Field copy = results[index];
        copy.edit<SingleLineField>()->fieldValue.setValue(std::to_string(index) + ":" + std::to_string(round));
        results[index] = copy;
      }
    });
  }
  // All threads must finish before the results are read.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared.typeCast<SingleLineField>()->fieldValue.value(), "start");
  for (std::size_t index = 0; index < results.size(); ++index) {
    // Rounds run from 0 to 199, so the last text of thread 3 is "3:199".
    EXPECT_EQ(results[index].typeCast<SingleLineField>()->fieldValue.value(), std::to_string(index) + ":199");
  }
}

TEST(FieldKinds, UserInputSettingsComeFromTheirProperties) {
  SingleLineField field(fieldBaseNamed("Code", FieldType::singleLine));
  field.userInputProperties.codeScannerType = CodeScannerType::qrBar;
  field.userInputProperties.disableManualInput = true;
  // The flags are a mix of true and false, so a getter that returned a fixed value or read some of
  // the other members would be noticed.
  field.userInputProperties.cameraProperties = CameraProperties{.timer = true,
                                                                .submitAfterScan = true,
                                                                .showGallery = false,
                                                                .showOnLoad = true,
                                                                .defaultCamera = CameraPosition::secondary,
                                                                .previewDuration = 3,
                                                                .switchCamera = true,
                                                                .hasPreviewTimer = false,
                                                                .hasPreview = true};
  const Field boxed = field;
  // Reads the settings through the family type from the boxed copy, not from the concrete field.
  const auto* scanner = boxed.typeCast<UserInputPropertiesProtocol>();
  ASSERT_NE(scanner, nullptr);
  EXPECT_EQ(scanner->codeScannerType(), CodeScannerType::qrBar);
  EXPECT_TRUE(scanner->disableManualInput());
  EXPECT_TRUE(scanner->timer() && scanner->submitAfterScan() && scanner->showOnLoad() && scanner->switchCamera() &&
              scanner->hasPreview());
  EXPECT_FALSE(scanner->showGallery() || scanner->hasPreviewTimer());
  EXPECT_EQ(scanner->defaultCamera(), CameraPosition::secondary);
  EXPECT_EQ(scanner->previewDuration(), 3);
  // Raw positions start at 1, so 0 and 3 fall just outside the range on either side.
  EXPECT_EQ(cameraPositionFromRawValue(1), CameraPosition::primary);
  EXPECT_EQ(cameraPositionFromRawValue(2), CameraPosition::secondary);
  EXPECT_EQ(cameraPositionFromRawValue(0), std::nullopt);
  EXPECT_EQ(cameraPositionFromRawValue(3), std::nullopt);
}

TEST(FieldKinds, DefaultsOfTheTextKinds) {
  const DateTimeField dateTime(fieldBaseNamed("When", FieldType::dateTime));
  EXPECT_EQ(dateTime.allowedHours, std::nullopt);
  EXPECT_TRUE(dateTime.allowedDays.empty());
  // The format properties are passed at construction, whereas the allowed hours stay unset.
  const TimeField time(fieldBaseNamed("At", FieldType::time), DateTimeFormatProperties{"dd-MM-yyyy", "UTC", true});
  EXPECT_EQ(time.allowedHours, std::nullopt);
  EXPECT_EQ(time.dateTimeFormatProperties().dateFormat, "dd-MM-yyyy");
  EXPECT_TRUE(time.dateTimeFormatProperties().is24HourFormat);
  const CurrencyField currency(fieldBaseNamed("Price", FieldType::currency));
  EXPECT_EQ(currency.currencySymbol, std::nullopt);
  EXPECT_EQ(currency.numberFormat, NumberFormatType::default_);
  // Even without a FieldBase, a section reports the section type; it starts out empty and
  // disabled.
  const SectionField section;
  EXPECT_TRUE(section.fieldsInSection().empty());
  EXPECT_FALSE(section.isFieldEnabled());
  EXPECT_EQ(section.fieldType(), FieldType::section);
  const SectionField named(fieldBaseNamed("S1", FieldType::section), {"a", "b"}, true);
  EXPECT_EQ(named.fieldsInSection(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(named.isFieldEnabled());
  // Only two of the four map settings are given, and the other two must stay false.
  const AddressField address(fieldBaseNamed("Address", FieldType::address),
                             AddressMapSettings{.isMapEnabled = true, .isAdjustLocation = true});
  EXPECT_TRUE(address.isMapEnabled() && address.isAdjustLocation());
  EXPECT_FALSE(address.isSearchEnabled() || address.isCaptureGeoCoordinates());
  EXPECT_EQ(address.latitude, std::nullopt);
}

TEST(FieldKindEnumerations, RawValuesAndCaseLists) {
  // Week days count from 0 for Sunday to 6 for Saturday; the values just outside, -1 and 7, give
  // nothing.
  EXPECT_EQ(weekDayFromRawValue(0), WeekDay::sunday);
  EXPECT_EQ(weekDayFromRawValue(6), WeekDay::saturday);
  EXPECT_EQ(weekDayFromRawValue(7), std::nullopt);
  EXPECT_EQ(weekDayFromRawValue(-1), std::nullopt);
  EXPECT_EQ(numberFormatTypeFromRawValue(0), NumberFormatType::default_);
  EXPECT_EQ(numberFormatTypeFromRawValue(5), NumberFormatType::quoteDot);
  EXPECT_EQ(numberFormatTypeFromRawValue(6), std::nullopt);

  // ASSERT on the count guards the `front` and `back` calls that follow.
  ASSERT_EQ(allRichTextTools().size(), 25u);
  EXPECT_EQ(allRichTextTools().front(), RichTextTool::bold);
  EXPECT_EQ(allRichTextTools().back(), RichTextTool::quote);
  // Every listed tool must survive the trip to raw text and back, so no two of them can share a
  // raw text.
  for (RichTextTool tool : allRichTextTools()) EXPECT_EQ(richTextToolFromRawValue(rawValue(tool)), tool);
  // Raw texts do not follow one casing rule: this one has capitals, while the text for
  // `strikeThrough` is all lower case. Matching is exact, so the spelling matters.
  EXPECT_EQ(richTextToolFromRawValue("insertHTML"), RichTextTool::insertHtml);
  EXPECT_EQ(richTextToolFromRawValue("inserthtml"), std::nullopt);
  EXPECT_EQ(richTextToolFromRawValue("Bold"), std::nullopt);
  EXPECT_EQ(rawValue(RichTextTool::strikeThrough), "strikethrough");
  EXPECT_EQ(rawValue(RichTextTool::justifyCenter), "justifycenter");

  ASSERT_EQ(allRichTextFontSizes().size(), 7u);
  const std::vector<std::string_view> sizes{"8", "10", "12", "14", "18", "24", "36"};
  // Compares by position, so the order of the size list is checked along with the texts.
  for (std::size_t index = 0; index < sizes.size(); ++index) {
    EXPECT_EQ(rawValue(allRichTextFontSizes()[index]), sizes[index]);
    EXPECT_EQ(richTextFontSizeFromRawValue(sizes[index]), allRichTextFontSizes()[index]);
  }
  EXPECT_EQ(richTextFontSizeFromRawValue("16"), std::nullopt);

  // The raw text of `state` is "state_province", and the enumerator's own name is not accepted.
  EXPECT_EQ(subFieldTypeFromRawValue("state_province"), SubFieldType::state);
  EXPECT_EQ(subFieldTypeFromRawValue("first_name"), SubFieldType::firstName);
  EXPECT_EQ(subFieldTypeFromRawValue("First_name"), std::nullopt);
  EXPECT_EQ(subFieldTypeFromRawValue("state"), std::nullopt);
  // Walks the numeric values from 0 up to `unknown`, which relies on that range being free of
  // gaps. `unknown` itself has a raw text that reads back too; a kind placed after it would not be
  // covered.
  for (int index = 0; index <= static_cast<int>(SubFieldType::unknown); ++index) {
    const auto type = static_cast<SubFieldType>(index);
    EXPECT_EQ(subFieldTypeFromRawValue(rawValue(type)), type);
  }
}

// One list holds choice and text sub-fields side by side, and `subFieldProtocol` reaches the
// members they share without the caller knowing which kind an entry is.
TEST(CompositeFields, SubFieldsOfEitherKindShareTheirCommonMembers) {
  NameField name(fieldBaseNamed("Name", FieldType::name));
  SingleSelectChoiceSubField prefix;
  prefix.type = SubFieldType::prefix;
  prefix.linkName = "prefix";
  prefix.fieldValue = SingleSelectChoiceFieldValue({Choice::undecoded("Mr.", "Mr.")}, std::nullopt);
  TextSubField first;
  first.type = SubFieldType::firstName;
  first.linkName = "first_name";
  first.fieldValue = TextFieldValue("Ann");
  name.subFields = {prefix, first};
  // The box takes a copy, so `name` stays a separate field that the edit below must not reach.
  Field boxed = name;
  const auto* composite = boxed.typeCast<CompositeFieldProtocol>();
  ASSERT_NE(composite, nullptr);
  ASSERT_EQ(composite->subFields.size(), 2u);
  EXPECT_EQ(subFieldProtocol(composite->subFields[0]).linkName, "prefix");
  EXPECT_EQ(subFieldProtocol(composite->subFields[1]).type, SubFieldType::firstName);
  // The non-const result refers to the entry inside the box, so the assignment changes the boxed
  // field itself.
  subFieldProtocol(boxed.edit<NameField>()->subFields[1]).isHidden = true;
  EXPECT_TRUE(subFieldProtocol(boxed.typeCast<NameField>()->subFields[1]).isHidden);
  // The original field still shows its first name part.
  EXPECT_FALSE(subFieldProtocol(name.subFields[1]).isHidden);
}

}  // namespace
}  // namespace omcore
