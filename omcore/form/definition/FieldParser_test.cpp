/*
 * Feeds small JSON entries and whole fixture layouts to FieldParser and checks the typed fields,
 * defaults and errors that come out. Many cases go through one helper that reads the base
 * attributes and hands them, with the same entry, to the dispatcher; others call the static
 * readers directly. Settings such as the admin flag, device region, date formats and criteria
 * callback are placed on a parser first and reach that helper in a copy. The last tests check how
 * dynamic lookup table names are joined, escaped and limited in length.
 */
#include "omcore/form/definition/FieldParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/OLog.h"
#include "omcore/form/model/CriteriaError.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/reference/CountryAssetHelper.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"
#include "testing/FormMetaFixture.h"
#include "testing/TempDir.h"

namespace omcore {
namespace {

// The text must be valid JSON, because JSON::parse throws otherwise and the test ends there
// instead of at an expectation.
JSONDictionary fieldParserTestEntry(const char* json) { return JSONDictionary(JSON::parse(json)); }

// Expects a JSON array at the top level; each element becomes one entry, in the order written,
// which the layout tests rely on.
std::vector<JSONDictionary> fieldParserTestEntries(const char* json) {
  std::vector<JSONDictionary> entries;
  for (const JSON& element : JSON::parse(json)) entries.emplace_back(element);
  return entries;
}

/// One entry parsed through the dispatcher, as a section's field.
Field fieldParserTestParse(const char* json, FieldParser parser = FieldParser()) {
  // The parser is taken by value, so whatever parsing changes in it stays in the copy. Tests that
  // look at parser state afterwards, such as isSharedUser or the formula paths, therefore call the
  // parser themselves.
  const JSONDictionary entry = fieldParserTestEntry(json);
  return parser.fieldParser(parser.parseFieldBase(entry), entry, FormAccessType::liveForm);
}

/// A copy of the parsed field as the kind `T`; nothing when it is another kind.
template <class T>
std::optional<T> fieldParserTestAs(const char* json, FieldParser parser = FieldParser()) {
  const Field field = fieldParserTestParse(json, std::move(parser));
  // The pointer refers into the local field, which ends with this function, so the value is copied
  // out before returning.
  if (const T* typed = field.typeCast<T>()) return *typed;
  return std::nullopt;
}

// The error shared by the kinds that cannot be parsed and by entries without a type.
const Error fieldParserTestFieldError = Error(FormError::parsingError("Error while parsing Field"));

// ---------------------------------------------------------------------------------------------
// Layout and dispatch.

TEST(FieldParserLayout, SectionsAreFollowedByTheirOwnFieldsAndOtherTopLevelEntriesAreSkipped) {
  // Three sections with mixed content show the flattening: each section comes first, followed by
  // its own fields. The entry "loose" sits outside a section and is dropped, and "ext" is dropped
  // from inside s1 without an error, so seven fields remain.
  FieldParser parser;
  const FieldDetails details = parser.parseAllFieldsV2(fieldParserTestEntries(R"([
    {"type": 28, "link_name": "s1", "is_enabled": true, "fields": [
      {"type": 1, "link_name": "a", "initial": "x"},
      {"type": 23, "link_name": "ext"},
      {"type": 2, "link_name": "b"}]},
    {"type": 1, "link_name": "loose"},
    {"type": 28, "link_name": "s2", "fields": [
      {"type": 5, "link_name": "c"},
      {"type": 16, "link_name": "d", "initial": "true"}]},
    {"type": 28, "link_name": "s3"}
  ])"),
                                                       FormAccessType::liveForm);
  std::vector<std::string> names;
  for (const Field& field : details.fields) names.push_back(field->linkName());
  EXPECT_EQ(names, (std::vector<std::string>{"s1", "a", "b", "s2", "c", "d", "s3"}));
  const auto* s1 = details.fields[0].typeCast<SectionField>();
  ASSERT_NE(s1, nullptr);
  // The section's own list must agree with the flattened fields, so the dropped "ext" may not
  // appear here either.
  EXPECT_EQ(s1->fieldsInSection(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(s1->isFieldEnabled());
  const auto* s2 = details.fields[3].typeCast<SectionField>();
  ASSERT_NE(s2, nullptr);
  // A top-level section without is_enabled counts as disabled. A nested section without the key
  // fails instead, as the failure cases below show.
  EXPECT_FALSE(s2->isFieldEnabled());
  // A section without a "fields" key is still kept and has an empty list.
  EXPECT_TRUE(details.fields[6].typeCast<SectionField>()->fieldsInSection().empty());
  EXPECT_EQ(details.fields[1].kind(), FieldKind::singleLine);
  EXPECT_EQ(details.fields[2].kind(), FieldKind::multiLine);
  EXPECT_EQ(details.fields[4].kind(), FieldKind::number);
  EXPECT_EQ(details.fields[5].kind(), FieldKind::decisionBox);
  // The parser keeps the fields it produced in its own member as well as returning them in the
  // details.
  EXPECT_EQ(parser.fields.size(), 7u);
}

// One bad entry fails the whole layout, and the error must be the exact typed one, not merely some
// error. Each case names either the missing key or the message that the reader of that kind gives.
TEST(FieldParserLayout, EveryFailureEndsTheWholeLayoutWithItsTypedError) {
  struct Case {
    const char* name;
    const char* field;
    Error expected;
  };
  // The two CRM cases fix the order of the checks. With a service present, "leads" fails as an
  // invalid module because the match is case-sensitive. Without a service, "nonsense" is not
  // reported at all, since the missing service_type is found first.
  const std::vector<Case> cases = {
      {"password kind", R"({"type": 40, "link_name": "p"})", fieldParserTestFieldError},
      {"no type", R"({"link_name": "p"})", fieldParserTestFieldError},
      {"subform without default rows", R"({"type": 21, "link_name": "p"})", Error(ParsingError::valueNotFound("default_rows"))},
      {"currency without name",
       R"({"type": 8, "currency_type": 1, "currency_display": "d", "currency_symbol": "$"})",
       Error(ParsingError::valueNotFound("currency_name"))},
      {"user picker without select type", R"({"type": 26})", Error(ParsingError::valueNotFound("field_select_type"))},
      {"crm module in lower case", R"({"type": 22, "module_type": "leads", "service_type": "crm"})",
       Error(FormError::parsingError("Invalid module type"))},
      {"crm without service", R"({"type": 22, "module_type": "nonsense"})",
       Error(ParsingError::valueNotFound("service_type"))},
      {"nested section without is_enabled", R"({"type": 28, "section_fields": []})",
       Error(ParsingError::valueNotFound("is_enabled"))},
      {"integration without module", R"({"type": 31, "service_name": "s"})",
       Error(ParsingError::valueNotFound("module_name"))},
      {"image without dimension", R"({"type": 18, "image_input_type": 1, "annotate": true})",
       Error(ParsingError::valueNotFound("image_dimension"))},
      {"audio without duration", R"({"type": 33})", Error(ParsingError::valueNotFound("duration"))},
      {"name without subfields", R"({"type": 29})", Error(ParsingError::valueNotFound("subfields"))},
      {"name part without link name", R"({"type": 29, "subfields": [{"column_name": "first_name", "display_name": "F"}]})",
       Error(ParsingError::valueNotFound("link_name"))},
  };
  for (const Case& c : cases) {
    // A fresh parser for each case, so that the check for empty fields below sees only what this
    // layout left behind.
    FieldParser parser;
    // The bad entry is placed after a valid one. The section and "ok" have thus been reached when
    // the error comes, and the test can tell whether a half-read layout is left in the parser.
    const std::string layout = std::string(R"([{"type": 28, "link_name": "s", "fields": [{"type": 1, "link_name": "ok"}, )") +
                               c.field + "]}]";
    const auto error = testing::thrownError([&] { parser.parseAllFieldsV2(fieldParserTestEntries(layout.c_str()), FormAccessType::liveForm); });
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(*error, c.expected) << c.name << ": " << error->description();
    // Nothing of the failed layout may remain, not even the valid field in front of the bad entry.
    EXPECT_TRUE(parser.fields.empty()) << c.name;
  }
}

// Separates two cases that look alike: 40 is a known kind that the dispatcher does not build,
// while 100 is no known kind at all.
TEST(FieldParserLayout, UnsupportedKindsFailWithTheFieldParsingText) {
  for (int code : {40, 100}) {
    const std::string entry = R"({"type": )" + std::to_string(code) + "}";
    const auto error = testing::thrownError([&] { (void)fieldParserTestParse(entry.c_str()); });
    if (code == 100) {
      // An unknown code reads as single line.
      EXPECT_FALSE(error.has_value());
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(*error, fieldParserTestFieldError);
    }
  }
}

TEST(FieldParserBase, CommonAttributesTakeTheirDefaultsAndLenientForms) {
  // Sends values in loose forms on purpose: "true" and 1 for booleans, "42" and "2" for integers,
  // and 7 for a text. All of them must be read, with the number 7 becoming the display name "7".
  FieldParser parser;
  const FieldBase base = parser.parseFieldBase(fieldParserTestEntry(R"({
    "type": 36, "mandatory": "true", "link_name": "l", "form_component_id": "42", "display_name": 7,
    "unique": true, "has_on_user_input": 1, "has_formula": true, "disable_manual": true, "read_only": true,
    "field_column": "2", "ispii": true, "has_quva_field": true, "hasquvainonuserinput": true,
    "initial": 0, "has_dynamic_picklist": true, "description": {"type": 2, "value": "help"}})"));
  EXPECT_EQ(base.fieldType, FieldType::quva);
  EXPECT_TRUE(base.fieldRequired);
  EXPECT_EQ(base.linkName, "l");
  EXPECT_EQ(base.formCompId, 42);
  EXPECT_EQ(base.displayName, "7");
  EXPECT_TRUE(base.isUnique && base.onUserInputExists && base.formulaExists && base.isDisabled && base.isReadOnly);
  EXPECT_EQ(base.fieldColumn, 2);
  EXPECT_TRUE(base.isPii && base.isConnectedToQuva && base.hasQuvaInOnUserInput && base.dynamicPicklistExists);
  // The initial value is the number 0, so this checks that presence counts and that a zero is not
  // taken for a missing value.
  EXPECT_TRUE(base.hasInitialValue);
  EXPECT_EQ(base.description, (Description{DescriptionType::helpText, "help"}));
  EXPECT_EQ(base.errorMessage, "");

  // A description with type 3 is dropped as a whole, so its value "x" does not survive and the
  // default Description remains.
  const FieldBase empty = parser.parseFieldBase(fieldParserTestEntry(R"({"description": {"type": 3, "value": "x"}})"));
  EXPECT_EQ(empty.fieldType, FieldType::unknown);
  EXPECT_EQ(empty.linkName, "");
  EXPECT_EQ(empty.fieldColumn, 1);
  EXPECT_FALSE(empty.hasInitialValue);
  EXPECT_EQ(empty.description, Description{});
  // A code that is sent but not known reads as single line, whereas a missing type above reads as
  // unknown. Only the second makes the dispatcher fail.
  EXPECT_EQ(parser.parseFieldBase(fieldParserTestEntry(R"({"type": 9999})")).fieldType, FieldType::singleLine);
}

// Reading the base attributes has a side effect: it can clear isSharedUser on the parser. That
// happens when an administrator meets a field that is for administrators only and not otherwise
// hidden.
TEST(FieldParserBase, AdminOnlyFieldsAreHiddenExceptFromAdministrators) {
  struct Case {
    bool isAdminUser;
    const char* entry;
    bool hidden;
    bool sharedAfter;
  };
  // The first row hides the field from an ordinary user although is_hidden is false. In the second
  // row an administrator sees it and the shared flag goes to false. In the third row is_hidden
  // still wins for an administrator, and the flag stays.
  const std::vector<Case> cases = {
      {false, R"({"is_admin_only": true, "is_hidden": false})", true, true},
      {true, R"({"is_admin_only": true, "is_hidden": false})", false, false},
      {true, R"({"is_admin_only": true, "is_hidden": true})", true, true},
      {true, R"({"is_hidden": true})", true, true},
      {true, R"({})", false, true},
  };
  for (const Case& c : cases) {
    FieldParser parser;
    parser.isAdminUser = c.isAdminUser;
    // Starts as true, since otherwise the clearing in the second case could not be seen.
    parser.isSharedUser = true;
    EXPECT_EQ(parser.parseFieldBase(fieldParserTestEntry(c.entry)).isHidden, c.hidden) << c.entry;
    EXPECT_EQ(parser.isSharedUser, c.sharedAfter) << c.entry;
  }
}

TEST(FieldParserBase, InitialFormulaPathsAreFieldPathsInTheFormAndSubformPathsInARowTemplate) {
  FieldParser parser;
  // Only "a" and "n" qualify. "b" has an empty initial value and "c" has no formula. The name
  // field "n" has no initial value of its own, but the 5 on one of its parts is enough. The "0" of
  // "a" counts because it is a non-empty text.
  const auto entries = fieldParserTestEntries(R"([
    {"type": 1, "link_name": "a", "initial": "0", "has_formula": true},
    {"type": 1, "link_name": "b", "initial": "", "has_formula": true},
    {"type": 1, "link_name": "c", "initial": "x"},
    {"type": 29, "link_name": "n", "has_formula": true, "subfields": [
      {"column_name": "middle_name", "initial": 5},
      {"column_name": "first_name", "display_name": "F", "link_name": "f"}]}])");
  (void)parser.parseFieldsV2(entries, FormAccessType::liveForm);
  (void)parser.parseFieldsV2(entries, FormAccessType::liveForm, std::string("sub"));
  // Both calls append to the same list, so the form paths come first and the row template paths
  // follow. The third argument "sub" is what turns the same entries into subform paths.
  EXPECT_EQ(parser.initialFormulaFieldPaths,
            (std::vector<FieldAccessPath>{FieldAccessPath::field("a"), FieldAccessPath::field("n"),
                                          FieldAccessPath::subFormField("sub", "", "a"),
                                          FieldAccessPath::subFormField("sub", "", "n")}));
}

// ---------------------------------------------------------------------------------------------
// Text, number, date and time.

TEST(FieldParserText, SingleLineKindsReadTheirSettings) {
  // With no initial value the text comes from "value". It shows up as the value and the previous
  // value while the current value stays empty, so a starting text is kept apart from later input.
  const Field single = fieldParserTestParse(R"({"type": 1, "link_name": "s", "value": "abc"})");
  const auto* s = single.typeCast<SingleLineField>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->maximumCharacters, 255);
  EXPECT_EQ(s->fieldValue.value(), "abc");
  EXPECT_EQ(s->fieldValue.previousValue(), "abc");
  EXPECT_EQ(s->fieldValue.currentValue(), "");

  // When both keys are sent, "initial" wins over "value". The explicit limit of 10 also replaces
  // the default of 255 seen above.
  const Field both = fieldParserTestParse(R"({"type": 3, "initial": "i", "value": "v", "max_char": 10})");
  EXPECT_EQ(both.typeCast<EmailField>()->fieldValue.value(), "i");
  EXPECT_EQ(both.typeCast<EmailField>()->maximumCharacters, 10);

  // Codes 7 and -1 match no format and fall back to the default instead of failing, while the last
  // row sends its code as a quoted text, which is accepted like a number.
  const std::vector<std::pair<const char*, NumberFormatType>> formats = {
      {"7", NumberFormatType::default_}, {"-1", NumberFormatType::default_}, {"5", NumberFormatType::quoteDot},
      {"\"2\"", NumberFormatType::commaDotIndia}};
  for (const auto& [code, format] : formats) {
    const std::string entry = std::string(R"({"type": 5, "decimal_length": 3, "number_format": )") + code + "}";
    const auto number = fieldParserTestAs<NumberField>(entry.c_str());
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(number->numberFormat, format) << code;
    EXPECT_EQ(number->decimalLength, 3);
  }
  // The currency type arrives as the text "3" and must still be read as the number 3. All four
  // currency keys are present, as the parser requires.
  const Field currency = fieldParserTestParse(
      R"({"type": 8, "currency_type": "3", "currency_display": "USD", "currency_symbol": "$", "currency_name": "Dollar", "number_format": 1})");
  const auto* c = currency.typeCast<CurrencyField>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->currencyType, 3);
  EXPECT_EQ(c->currencySymbol, std::optional<std::string>("$"));
  EXPECT_EQ(c->currencyName, "Dollar");
  EXPECT_EQ(c->numberFormat, NumberFormatType::commaDotEnglish);
}

// Presence of the flag decides, so false still gives a bar code scanner and true with false gives
// the combined one. The text "yes" cannot be read as a boolean and counts as absent, while "true"
// can.
TEST(FieldParserText, ScannerAndCameraSettings) {
  struct Case {
    const char* entry;
    CodeScannerType scanner;
  };
  const std::vector<Case> cases = {
      {R"({})", CodeScannerType::none},
      {R"({"user_input": {"is_bar_code": false}})", CodeScannerType::bar},
      {R"({"user_input": {"is_bar_code": true, "is_qr_code": false}})", CodeScannerType::qrBar},
      {R"({"user_input": {"is_qr_code": "yes"}})", CodeScannerType::none},
      {R"({"user_input": {"is_qr_code": "true"}})", CodeScannerType::qr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FieldParser::parseUserInputProperties(fieldParserTestEntry(c.entry)).codeScannerType, c.scanner) << c.entry;
  }
  // The camera settings sit one level deeper, inside user_input, and are read by the same call.
  // The quoted "true" for is_preview shows that texts are accepted there too, and a flag that was
  // not sent reads as false.
  const UserInputProperties properties = FieldParser::parseUserInputProperties(fieldParserTestEntry(
      R"({"user_input": {"disable_manual": true, "camera_properties": {"timer": true, "default_camera": 2,
          "preview_duration": 4, "is_preview": "true", "switch_camera": true}}})"));
  EXPECT_TRUE(properties.disableManualInput);
  EXPECT_TRUE(properties.cameraProperties.timer);
  EXPECT_EQ(properties.cameraProperties.defaultCamera, CameraPosition::secondary);
  EXPECT_EQ(properties.cameraProperties.previewDuration, 4);
  EXPECT_TRUE(properties.cameraProperties.hasPreview);
  EXPECT_TRUE(properties.cameraProperties.switchCamera);
  EXPECT_FALSE(properties.cameraProperties.showGallery);
  // Here the camera reader is called directly, so camera_properties is the top key. Any code other
  // than 2, and a missing one, must select the primary camera; 1 and an empty object stand for
  // these.
  for (const char* camera : {R"({"camera_properties": {"default_camera": 1}})", R"({"camera_properties": {}})"}) {
    EXPECT_EQ(FieldParser::parseCameraProperties(fieldParserTestEntry(camera)).defaultCamera, CameraPosition::primary);
  }
}

TEST(FieldParserText, AllowedDaysAndHours) {
  using W = WeekDay;
  struct Case {
    const char* entry;
    std::vector<WeekDay> days;
  };
  // In "1, 3" the second piece is " 3", whose blank makes it no number, so only Monday remains. In
  // the fourth row 7 and x name no day, while the repeated 0 is kept twice. An empty text allows
  // no day, but a missing key allows all seven.
  const std::vector<Case> cases = {
      {R"({"type": 10, "allowed_days": "1,3,5"})", {W::monday, W::wednesday, W::friday}},
      {R"({"type": 10, "allowed_days": "1, 3"})", {W::monday}},
      {R"({"type": 10, "allowed_days": ""})", {}},
      {R"({"type": 10, "allowed_days": "0,7,x,0"})", {W::sunday, W::sunday}},
      {R"({"type": 10})", {W::sunday, W::monday, W::tuesday, W::wednesday, W::thursday, W::friday, W::saturday}},
  };
  for (const Case& c : cases) {
    // The copy is held in an optional because the kind could be wrong; the assertion below must
    // pass before it is read.
    const auto date = fieldParserTestAs<DateField>(c.entry);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->allowedDays, c.days) << c.entry;
  }
  // The date format lives on the parser rather than in the entry, so it is set here and expected
  // in both the date-time and the time field below.
  FieldParser parser;
  parser.dateTimeFormatProperties.dateFormat = "dd-MM-yyyy";
  // The second list entry has no "to". It does no harm, because only the first entry is used for
  // the allowed hours.
  const Field dateTime = fieldParserTestParse(
      R"({"type": 11, "allowed_hours": [{"from": "09:00", "to": "17:00"}, {"from": "x"}]})", parser);
  const auto* dt = dateTime.typeCast<DateTimeField>();
  ASSERT_NE(dt, nullptr);
  EXPECT_EQ(dt->allowedHours, (AllowedHours{"09:00", "17:00"}));
  EXPECT_EQ(dt->timeDisplayOption, "hh:mm:ss");
  EXPECT_EQ(dt->minuteInterval, 1);
  EXPECT_EQ(dt->dateTimeFormatProperties.dateFormat, "dd-MM-yyyy");
  // Here the first and only entry lacks "to", so there are no allowed hours, rather than an
  // open-ended range.
  const Field time = fieldParserTestParse(R"({"type": 34, "mins_display_interval": 15, "allowed_hours": [{"from": "09:00"}]})", parser);
  const auto* t = time.typeCast<TimeField>();
  ASSERT_NE(t, nullptr);
  // The fallback for a time field has no seconds, unlike the "hh:mm:ss" of the date-time field
  // above.
  EXPECT_EQ(t->timeDisplayOption, "hh:mm");
  EXPECT_EQ(t->minuteInterval, 15);
  EXPECT_FALSE(t->allowedHours.has_value());
  EXPECT_EQ(t->dateTimeFormatProperties().dateFormat, "dd-MM-yyyy");
}

TEST(FieldParserText, RichTextEditorSettings) {
  // Each list mixes usable and unusable entries. "Bold" fails because tool names are
  // case-sensitive, size "11" and the empty object match no font size, and "NoFF" lacks its second
  // text. The remaining tools of both groups are joined in order.
  const Field rich = fieldParserTestParse(R"({"type": 4, "initial": "<b>x</b>",
      "tools": [["bold", "Bold", "insertHTML"], ["link"]],
      "font_size": [{"htm": "18"}, {"htm": "11"}, {}],
      "font_family": [{"htm": "Arial", "ff": "arial,sans-serif"}, {"htm": "NoFF"}]})");
  const auto* r = rich.typeCast<RichTextField>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->fieldValue.value(), "<b>x</b>");
  EXPECT_EQ(r->editorProperties.tools, (std::vector<RichTextTool>{RichTextTool::bold, RichTextTool::insertHtml, RichTextTool::link}));
  EXPECT_EQ(r->editorProperties.fontSizes, (std::vector<RichTextFontSize>{RichTextFontSize::five}));
  EXPECT_EQ(r->editorProperties.fontFamilies, (std::vector<RichTextFontFamily>{{"Arial", "arial,sans-serif"}}));
  // A flat list is not the expected list of lists, so it is ignored as a whole and even the valid
  // name "bold" is lost.
  const auto flat = FieldParser::parseRichTextEditorProperties(fieldParserTestEntry(R"({"tools": ["bold"]})"));
  EXPECT_TRUE(flat.tools.empty());
}

// ---------------------------------------------------------------------------------------------
// Choice.

TEST(FieldParserChoice, SettingsOfLookupFields) {
  // Only prod_ref_application is sent, so it becomes the reference application and the environment
  // name stays empty. The count arrives as the text "4" and is read as a number.
  const Field radio = fieldParserTestParse(R"({"type": 13, "link_name": "r", "allow_other_choice": true,
      "choicescount": "4", "is_lookup_field": true, "is_dynamic_lookup": true, "ref_form": "f",
      "prod_ref_application": "prod", "is_search_enabled": true, "column_layout": 3,
      "dynamic_lookup_filter_fields": ["x", "y"]})");
  const auto* r = radio.typeCast<RadioField>();
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->allowOtherChoice);
  EXPECT_EQ(r->choicesCount, 4);
  EXPECT_TRUE(r->isLookupField && r->isDynamicLookup && r->isSearchEnabled);
  EXPECT_EQ(r->referenceFormName, "f");
  EXPECT_EQ(r->referenceApplicationName, "prod");
  EXPECT_EQ(r->referenceEnvironmentApplicationName, "");
  EXPECT_EQ(r->columnLayoutType, ChoiceColumnLayoutType::threeColumnLayout);
  EXPECT_EQ(r->filterFields, (std::vector<std::string>{"x", "y"}));
  // With no param_config key there is no configuration object. An empty list is a different case
  // and gives an empty configuration, as the pass parameter test shows.
  EXPECT_FALSE(r->lookupPassParamConfiguration.has_value());
  EXPECT_FALSE(r->criteria.has_value());
  EXPECT_FALSE(r->fetchedAllChoices);

  // Codes outside the known layouts, here 0, 4 and -1, fall back to one column instead of failing
  // the field.
  const std::vector<std::pair<const char*, ChoiceColumnLayoutType>> layouts = {
      {"2", ChoiceColumnLayoutType::twoColumnLayout}, {"0", ChoiceColumnLayoutType::oneColumnLayout},
      {"4", ChoiceColumnLayoutType::oneColumnLayout}, {"-1", ChoiceColumnLayoutType::oneColumnLayout}};
  for (const auto& [code, layout] : layouts) {
    const std::string entry = std::string(R"({"type": 15, "column_layout": )") + code + "}";
    EXPECT_EQ(fieldParserTestParse(entry.c_str()).typeCast<CheckboxField>()->columnLayoutType, layout) << code;
  }
  // When ref_application comes alone it takes the place of the reference application name, and the
  // environment name stays empty.
  const auto d = fieldParserTestAs<DropdownField>(R"({"type": 12, "ref_application": "env"})");
  EXPECT_EQ(d->referenceApplicationName, "env");
  EXPECT_EQ(d->referenceEnvironmentApplicationName, "");
  // With both keys sent, ref_application moves to the environment name.
  const auto both = fieldParserTestAs<DropdownField>(R"({"type": 12, "prod_ref_application": "p", "ref_application": "e"})");
  EXPECT_EQ(both->referenceEnvironmentApplicationName, "e");
}

// The condition is built by a callback on the parser, which receives the criteria text and the
// field types read from criteria_field_types. The dropdown survives a callback that throws: it
// keeps the text and has no condition.
TEST(FieldParserChoice, CriteriaGoThroughTheInjectedParserAndFailuresLeaveNoCondition) {
  FieldParser parser;
  std::vector<std::string> seen;
  std::map<std::string, CriteriaDetails, std::less<>> seenDetails;
  // The lambda captures by reference, so what it records is still seen here although the helper
  // works on a copy of the parser.
  parser.criteriaParser = [&](const std::string& criteria, const std::map<std::string, CriteriaDetails, std::less<>>& details) {
    seen.push_back(criteria);
    seenDetails = details;
    if (criteria == "bad") throw Error(UsageError{"no parse"});
    return std::shared_ptr<const LogicalCondition>(std::make_shared<QueryCondition>(criteria));
  };
  // The criteria text is empty, yet it must reach the callback. Among the types, 999 reads as
  // single line, the quoted "1" is left out because it is not a number, and the plain 3 under "d"
  // is left out because it is not an object.
  const Field parsed = fieldParserTestParse(R"({"type": 12, "criteria": "",
      "criteria_field_types": {"a": {"type": 999}, "b": {"type": "1"}, "c": {"type": 5}, "d": 3}})", parser);
  const auto* d = parsed.typeCast<DropdownField>();
  ASSERT_NE(d, nullptr);
  // These checks have to come before the next parse, which calls the same lambda again, appends to
  // seen and replaces seenDetails.
  EXPECT_EQ(seen, (std::vector<std::string>{""}));
  EXPECT_EQ(seenDetails, (std::map<std::string, CriteriaDetails, std::less<>>{{"a", {FieldType::singleLine}}, {"c", {FieldType::number}}}));
  EXPECT_EQ(d->criteriaFieldDetails, seenDetails);
  EXPECT_NE(d->logicalCondition, nullptr);
  const auto failed = fieldParserTestAs<DropdownField>(R"({"type": 12, "criteria": "bad"})", parser);
  EXPECT_EQ(failed->criteria, std::optional<std::string>("bad"));
  EXPECT_EQ(failed->logicalCondition, nullptr);
  // No callback is set on this default parser, so the text is kept and no condition is built.
  const auto without = fieldParserTestAs<DropdownField>(R"({"type": 12, "criteria": "x"})");
  EXPECT_EQ(without->criteria, std::optional<std::string>("x"));
  EXPECT_EQ(without->logicalCondition, nullptr);
}

// Criteria can contain values a user typed, so a release build may log the kind and position of a
// failure but not the text. The number -5551234 stands in the criteria and in the error detail,
// and is then searched for in the log.
TEST(FieldParserChoice, AFailedCriteriaReadingIsLoggedWithoutTheValuesOfItsTextInReleaseBuilds) {
  const testing::TempDir logFolder;
  const auto log = OLog::shared();
  // The log is shared by the whole process, so its path is remembered here and put back after the
  // entries are read.
  const std::filesystem::path previousPath = log->pathURL();
  log->setPathURL(logFolder.path() / "logs.txt");
  log->clearLogs();
  FieldParser parser;
  parser.criteriaParser = [](const std::string&, const std::map<std::string, CriteriaDetails, std::less<>>&)
      -> std::shared_ptr<const LogicalCondition> {
    // The offending text is part of the error itself, so logging its full description would be
    // enough to leak the number.
    throw Error(CriteriaError{CriteriaError::Kind::unexpectedCharacter, 6, "\"-\" in 12 == -5551234"});
  };
  const auto failed = fieldParserTestAs<DropdownField>(R"({"type": 12, "criteria": "12 == -5551234"})", parser);
  EXPECT_EQ(failed->logicalCondition, nullptr);
  const std::vector<std::string> entries = log->logs();
  // The path is restored before the first fatal assertion. A failure there leaves the test at
  // once, and the shared log would otherwise keep pointing into the temporary folder.
  log->setPathURL(previousPath);
  // Fatal on purpose, because back() on an empty vector is undefined.
  ASSERT_FALSE(entries.empty());
  const std::string& last = entries.back();
  EXPECT_NE(last.find("Criteria String Parsing Failed - CriteriaError.unexpectedCharacter at 6"), std::string::npos)
      << last;
#ifdef NDEBUG
  // Every entry is searched, not just the last, so a second log line that repeats the criteria
  // would also be caught.
  for (const std::string& entry : entries) EXPECT_EQ(entry.find("5551234"), std::string::npos) << entry;
#else
  // Debug builds keep the whole description, and the text itself, for the developer.
  EXPECT_NE(last.find("-5551234"), std::string::npos) << last;
#endif
}

TEST(FieldParserChoice, PassParameterConfiguration) {
  // An empty list gives a configuration with no mappings, which differs from having no
  // configuration.
  const auto empty = fieldParserTestAs<DropdownField>(R"({"type": 12, "param_config": []})");
  ASSERT_TRUE(empty->lookupPassParamConfiguration.has_value());
  EXPECT_TRUE(empty->lookupPassParamConfiguration->paramMappingDict.empty());
  // Mappings are grouped by base field, so the two usable rows for "a" end up under one key in
  // their original order. The empty object and the row for "b", which has no reference field, are
  // skipped. In "n.first.more" the first two pieces form the path and the third is dropped.
  const auto full = fieldParserTestAs<DropdownField>(R"({"type": 12, "param_config": [
      {"base_form_field": "a", "reference_form_field": "x", "is_query_param": 1},
      {},
      {"base_form_field": "a", "reference_form_field": "n.first.more", "is_query_param": 2},
      {"base_form_field": "b"}]})");
  const auto& mapping = full->lookupPassParamConfiguration->paramMappingDict;
  // Fatal, like the size check below it, because at() and the indexing that follow rely on these
  // entries being there.
  ASSERT_EQ(mapping.size(), 1u);
  const auto& infos = mapping.at(FieldAccessPath::field("a"));
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].fieldAccessPath, FieldAccessPath::field("x"));
  EXPECT_TRUE(infos[0].shouldPassInQuery);
  EXPECT_EQ(infos[1].fieldAccessPath, FieldAccessPath::compositeField("n", "first"));
  // The flag was sent as 2, which does not count as true; only the 1 of the first row does.
  EXPECT_FALSE(infos[1].shouldPassInQuery);
}

TEST(FieldParserChoice, QueryReceiverFlag) {
  struct Case {
    const char* flag;
    bool inQuery;
  };
  // Tighter than the other flags: true, 1 and 1.0 count, while 2, null, a list and even the quoted
  // "1" do not. None of the wrong types fails the field.
  const std::vector<Case> cases = {
      {"true", true}, {"1", true},   {"1.0", true},  {"false", false}, {"0", false},
      {"2", false},   {"\"1\"", false}, {"null", false}, {"[1]", false},
  };
  for (const Case& c : cases) {
    // The flag is pasted in as raw JSON, so the table can change its type as well as its value.
    // The text case needs its own quotes for that reason.
    const std::string entry = std::string(R"({"type": 12, "param_config": [{"base_form_field": "a", )"
                                          R"("reference_form_field": "x", "is_query_param": )") +
                              c.flag + "}]}";
    const auto field = fieldParserTestAs<DropdownField>(entry.c_str());
    ASSERT_TRUE(field.has_value()) << c.flag;
    const auto& infos = field->lookupPassParamConfiguration->paramMappingDict.at(FieldAccessPath::field("a"));
    ASSERT_EQ(infos.size(), 1u) << c.flag;
    EXPECT_EQ(infos[0].shouldPassInQuery, c.inQuery) << c.flag;
  }
  // Without the flag the receiver is served on the client.
  const auto missing = fieldParserTestAs<DropdownField>(
      R"({"type": 12, "param_config": [{"base_form_field": "a", "reference_form_field": "x"}]})");
  EXPECT_FALSE(missing->lookupPassParamConfiguration->paramMappingDict.at(FieldAccessPath::field("a"))[0].shouldPassInQuery);
}

TEST(FieldParserChoice, SingleSelectionForms) {
  struct Case {
    const char* entry;
    std::optional<Choice> selected;
  };
  // A plain text serves as both key and value, with entities decoded, so "a&amp;b" gives "a&b"
  // twice. An empty text or an empty key means no selection. Objects may use key and value or id
  // and text, and "value" is read when "initial" is missing.
  const std::vector<Case> cases = {
      {R"({"initial": "a&amp;b"})", Choice("a&b", "a&b")},
      {R"({"initial": ""})", std::nullopt},
      {R"({"initial": {"key": "k", "value": "v"}})", Choice("k", "v")},
      {R"({"initial": {"key": "", "value": "v"}})", std::nullopt},
      {R"({"initial": {"id": "1", "text": "one"}})", Choice("1", "one")},
      {R"({"value": {"key": "k2", "value": "v2"}})", Choice("k2", "v2")},
      {R"({"value": {"key": "", "value": "v2"}})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto value = FieldParser::parseSingleSelectChoiceFieldValue(fieldParserTestEntry(c.entry), false);
    EXPECT_EQ(value.selectedChoice, c.selected) << c.entry;
  }
}

TEST(FieldParserChoice, OneMalformedOptionIsSkippedNotTheWholeList) {
  // The option "b" has no value and is left out, while its neighbours stay in order. The value of
  // "c" also shows that entities in option texts are decoded.
  const auto value = FieldParser::parseSingleSelectChoiceFieldValue(
      fieldParserTestEntry(R"({"choices": [{"key": "a", "value": "A"}, {"key": "b"}, {"key": "c", "value": "&lt;C&gt;"}]})"), false);
  EXPECT_EQ(value.choices, (std::vector<Choice>{Choice("a", "A"), Choice("c", "<C>")}));
  // A choices entry that is not a list gives an empty list instead of an error.
  EXPECT_TRUE(FieldParser::parseSingleSelectChoiceFieldValue(fieldParserTestEntry(R"({"choices": "x"})"), false).choices.empty());
}

TEST(FieldParserChoice, MultiSelectionForms) {
  struct Case {
    const char* entry;
    bool lookup;
    std::vector<Choice> selected;
  };
  // For a lookup, a text piece has to look like a record id: "123" and "12345abcde" are dropped
  // while "1234567890" stays. Otherwise each piece is taken, even the empty one in "a,,b". For
  // lists, "value" wins over "initial", and the id and text form is accepted only for a lookup.
  const std::vector<Case> cases = {
      {R"({"initial": "123,1234567890"})", true, {Choice("1234567890", "1234567890")}},
      {R"({"initial": "123,1234567890"})", false, {Choice("123", "123"), Choice("1234567890", "1234567890")}},
      {R"({"initial": "12345abcde"})", true, {}},
      {R"({"initial": "a,,b"})", false, {Choice("a", "a"), Choice("", ""), Choice("b", "b")}},
      {R"({"initial": [{"key": "i", "value": "I"}], "value": [{"key": "v", "value": "V"}]})", false, {Choice("v", "V")}},
      {R"({"initial": [{"id": "1", "text": "one"}]})", true, {Choice("1", "one")}},
      {R"({"initial": [{"id": "1", "text": "one"}]})", false, {}},
  };
  for (const Case& c : cases) {
    const auto value = FieldParser::parseMultiSelectChoiceFieldValue(fieldParserTestEntry(c.entry), c.lookup);
    EXPECT_EQ(value.selectedChoices, c.selected) << c.entry << " lookup " << c.lookup;
  }
}

TEST(FieldParserChoice, UserPickersAndTheLookupDisplayFix) {
  // The value "u2" is matched against the choices and gives "Bob", and it beats the initial "x".
  // In the next entry "u9" matches nothing, so the initial text is used as both key and value.
  const Field single = fieldParserTestParse(
      R"({"type": 26, "field_select_type": 1, "initial": "x", "value": "u2", "choices": [{"key": "u1", "value": "Ann"}, {"key": "u2", "value": "Bob"}]})");
  ASSERT_NE(single.typeCast<UserSingleSelectField>(), nullptr);
  EXPECT_EQ(single.typeCast<UserSingleSelectField>()->fieldValue.selectedChoice, Choice("u2", "Bob"));
  const Field unmatched = fieldParserTestParse(R"({"type": 26, "field_select_type": 1, "initial": "x", "value": "u9"})");
  EXPECT_EQ(unmatched.typeCast<UserSingleSelectField>()->fieldValue.selectedChoice, Choice("x", "x"));
  const Field multi = fieldParserTestParse(R"({"type": 26, "field_select_type": "14"})");
  ASSERT_NE(multi.typeCast<UserMultiSelectField>(), nullptr);
  // The entry has type 26, but the finished field reports the multi-select type, so code that
  // looks at the type afterwards sees a different kind than the one sent.
  EXPECT_EQ(multi->fieldType(), FieldType::usersMultiSelect);

  // The plain "7" would by itself give a choice showing "7". For a lookup the display text is
  // taken from the option with the same key, decoded. The same data without the lookup flag, just
  // below, stays as it is.
  const Field lookup = fieldParserTestParse(
      R"({"type": 12, "is_lookup_field": true, "initial": "7", "choices": [{"key": "7", "value": "Seven &amp; co"}]})");
  EXPECT_EQ(lookup.typeCast<DropdownField>()->fieldValue.selectedChoice, Choice("7", "Seven & co"));
  const Field notLookup = fieldParserTestParse(R"({"type": 12, "initial": "7", "choices": [{"key": "7", "value": "Seven"}]})");
  EXPECT_EQ(notLookup.typeCast<DropdownField>()->fieldValue.selectedChoice, Choice("7", "7"));
  // The display text is replaced only where it merely repeats the key. So "1" becomes "One", "2"
  // keeps its own "Two" although the option says "Deux", and "3" has no option and stays as it
  // was.
  const Field checkbox = fieldParserTestParse(
      R"({"type": 15, "is_lookup_field": true, "initial": [{"key": "1", "value": "1"}, {"key": "2", "value": "Two"}, {"key": "3", "value": "3"}],
          "choices": [{"key": "1", "value": "One"}, {"key": "2", "value": "Deux"}]})");
  EXPECT_EQ(checkbox.typeCast<CheckboxField>()->fieldValue.selectedChoices,
            (std::vector<Choice>{Choice("1", "One"), Choice("2", "Two"), Choice("3", "3")}));
}

TEST(FieldParserChoice, RecordValuesOfAChoiceField) {
  // The list inside "response" is used even though the top level has an empty list under the same
  // name.
  EXPECT_EQ(FieldParser::parseValueForChoiceField(fieldParserTestEntry(R"({"response": {"f": [{"key": "a", "value": "A"}]}, "f": []})"), "f"),
            (std::vector<Choice>{Choice("a", "A")}));
  // A single object is accepted too and becomes a list of one, and a record without the field
  // gives an empty list.
  EXPECT_EQ(FieldParser::parseValueForChoiceField(fieldParserTestEntry(R"({"f": {"key": "a", "value": "A"}})"), "f"),
            (std::vector<Choice>{Choice("a", "A")}));
  EXPECT_TRUE(FieldParser::parseValueForChoiceField(fieldParserTestEntry(R"({"g": 1})"), "f").empty());
  // Here an incomplete choice is an error. That differs from the option list of a form, where such
  // an entry is skipped.
  const auto error = testing::thrownError([] { (void)FieldParser::parseValueForChoiceField(fieldParserTestEntry(R"({"f": [{"key": "a"}]})"), "f"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, Error(ParsingError::valueNotFound("value")));
}

// ---------------------------------------------------------------------------------------------
// Name and address.

TEST(FieldParserComposite, NameFieldParts) {
  // Six entries lead to three parts. The middle name, the hidden last name and the entry without a
  // column_name give none. The prefix becomes a choice part and the others text parts, so the
  // index used below depends on the skipped entries.
  const Field name = fieldParserTestParse(R"({"type": 29, "link_name": "n", "subfields": [
      {"column_name": "prefix", "display_name": "P", "link_name": "p", "initial": "Dr"},
      {"column_name": "first_name", "display_name": "F", "link_name": "f", "initial": "", "value": "x"},
      {"column_name": "middle_name", "display_name": "M", "link_name": "m"},
      {"column_name": "last_name", "display_name": "L", "link_name": "l", "initial": "&amp;", "is_hidden": true},
      {"display_name": "none", "link_name": "none"},
      {"column_name": "suffix", "display_name": "S", "link_name": "s", "form_component_id": 9, "disable_manual": true}]})");
  const auto* n = name.typeCast<NameField>();
  ASSERT_NE(n, nullptr);
  // Fatal, since the indexing below needs all three parts. The std::get calls then also check the
  // type of each part, because they throw on a wrong alternative.
  ASSERT_EQ(n->subFields.size(), 3u);
  const auto& prefix = std::get<SingleSelectChoiceSubField>(n->subFields[0]);
  EXPECT_EQ(prefix.type, SubFieldType::prefix);
  EXPECT_EQ(prefix.fieldValue.selectedChoice, Choice("Dr", "Dr"));
  // The prefix holds a selected choice although its list of options is empty.
  EXPECT_TRUE(prefix.fieldValue.choices.empty());
  const auto& first = std::get<TextSubField>(n->subFields[1]);
  // An empty initial text counts as sent and therefore hides the "x" under "value".
  EXPECT_EQ(first.fieldValue.value(), "");
  EXPECT_TRUE(first.shouldShow);
  const auto& suffix = std::get<TextSubField>(n->subFields[2]);
  // The component id was sent as the number 9 but is held as text in a part, unlike the number in
  // the base attributes of a field.
  EXPECT_EQ(suffix.compId, "9");
  EXPECT_TRUE(suffix.isDisabled);
  EXPECT_EQ(suffix.displayName, "S");
}

TEST(FieldParserComposite, AddressMapSettingsCoordinatesAndCountry) {
  // Turning off the capture of coordinates also turns the map off, although is_map_enabled is
  // true. The two coordinates are not parts, so five entries leave two parts. The second latitude,
  // "abc", is no number.
  const Field address = fieldParserTestParse(R"({"type": 30, "is_map_enabled": true, "capture_geo_coordinates": false, "subfields": [
      {"column_name": "address_line_1", "display_name": "A", "link_name": "a1", "initial": "&amp;x"},
      {"column_name": "country", "display_name": "C", "link_name": "c", "initial": "INDIA"},
      {"column_name": "latitude", "link_name": "lat", "value": "12.5"},
      {"column_name": "longitude", "value": " 3.5"},
      {"column_name": "latitude", "value": "abc"}]})");
  const auto* a = address.typeCast<AddressField>();
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->isMapEnabled());
  EXPECT_FALSE(a->isCaptureGeoCoordinates());
  // The later "abc" must not overwrite the good latitude or its link name.
  EXPECT_EQ(a->latitude, std::optional<double>(12.5));
  EXPECT_EQ(a->latitudeLinkname, "lat");
  // The text " 3.5" starts with a blank and is not accepted as a number. The link name is still
  // set, and falls back to the column name because none was sent.
  EXPECT_FALSE(a->longitude.has_value());
  EXPECT_EQ(a->longitudeLinkName, "longitude");
  ASSERT_EQ(a->subFields.size(), 2u);
  // Entities in an address text are kept as sent; they are not decoded here.
  EXPECT_EQ(std::get<TextSubField>(a->subFields[0]).fieldValue.value(), "&amp;x");
  const auto& country = std::get<SingleSelectChoiceSubField>(a->subFields[1]);
  // "INDIA" was matched to the country regardless of case, and the selection is the entry of the
  // country table rather than the text that was sent.
  EXPECT_EQ(country.fieldValue.selectedChoice, CountryAssetHelper::getCountryPairForKey("in"));
  EXPECT_EQ(country.fieldValue.choices, CountryAssetHelper::countryList());

  // Without the capture key the map stays enabled, so only an explicit false turns it off. A
  // country name that is not in the table leaves the part in place with nothing selected.
  const auto unknown = fieldParserTestAs<AddressField>(R"({"type": 30, "is_map_enabled": true, "subfields": [
      {"column_name": "country", "display_name": "C", "link_name": "c", "initial": "Atlantis"}]})");
  EXPECT_TRUE(unknown->isMapEnabled());
  EXPECT_FALSE(std::get<SingleSelectChoiceSubField>(unknown->subFields[0]).fieldValue.selectedChoice.has_value());
  const auto empty = fieldParserTestAs<AddressField>(R"({"type": 30, "subfields": []})");
  EXPECT_TRUE(empty->subFields.empty());
  EXPECT_FALSE(empty->latitude.has_value());
}

// ---------------------------------------------------------------------------------------------
// Section, decision, auto-number, formula, notes, phone, file upload, signature, integration.

TEST(FieldParserOther, DecisionValues) {
  // A decision value is a JSON boolean or exactly the text "true" or "false". "TRUE" and the
  // number 1 are neither and do not check the box. A readable false under "initial", as boolean or
  // text, still wins over a true under "value".
  const std::vector<std::pair<const char*, bool>> cases = {
      {R"({"type": 16, "initial": "true"})", true},  {R"({"type": 16, "initial": "false"})", false},
      {R"({"type": 16, "initial": "TRUE"})", false}, {R"({"type": 16, "initial": true})", true},
      {R"({"type": 16, "initial": 1})", false},      {R"({"type": 16, "value": "true"})", true},
      {R"({"type": 16})", false},                    {R"({"type": 16, "value": true})", true},
      {R"({"type": 16, "initial": false, "value": true})", false},
      {R"({"type": 16, "initial": "false", "value": true})", false},
      // Only a decision value under "initial" hides "value".
      {R"({"type": 16, "initial": null, "value": true})", true},
      {R"({"type": 16, "initial": 1, "value": "true"})", true},
  };
  for (const auto& [entry, checked] : cases) {
    EXPECT_EQ(fieldParserTestParse(entry).typeCast<DecisionBox>()->fieldValue.value, checked) << entry;
  }
}

TEST(FieldParserOther, NotesFormulaMediaAndAutoNumber) {
  // The empty initial text does not win for notes: the content comes from "text" and also becomes
  // the previous value.
  const auto notes = fieldParserTestAs<NotesField>(R"({"type": 24, "initial": "", "text": "Hello"})");
  EXPECT_EQ(notes->htmlText, "Hello");
  EXPECT_EQ(notes->previousValue, "Hello");
  // A formula result sent as a number is turned into text.
  EXPECT_EQ(fieldParserTestParse(R"({"type": 20, "value": 12})").typeCast<FormulaField>()->fieldValue.value(), "12");
  EXPECT_FALSE(fieldParserTestParse(R"({"type": 25})").typeCast<SignatureField>()->fieldValue.sourcePath().has_value());
  EXPECT_EQ(fieldParserTestParse(R"({"type": 9, "initial": "x", "max_char": 3})").kind(), FieldKind::autoNumber);

  struct Case {
    const char* entry;
    std::optional<std::vector<QuvaFileTypes>> types;
  };
  // Unknown codes such as 3 are dropped. If nothing is left, the result is no list at all instead
  // of an empty one, the same as when the key is missing or the list is empty.
  const std::vector<Case> cases = {
      {R"({"type": 19, "ocr_allowed_file_types": [1, 2, 3]})", std::vector<QuvaFileTypes>{QuvaFileTypes::pdf, QuvaFileTypes::image}},
      {R"({"type": 19, "ocr_allowed_file_types": [3]})", std::nullopt},
      {R"({"type": 19, "ocr_allowed_file_types": []})", std::nullopt},
      {R"({"type": 19})", std::nullopt},
  };
  for (const Case& c : cases) {
    const Field field = fieldParserTestParse(c.entry);
    const auto* upload = field.typeCast<FileUploadField>();
    ASSERT_NE(upload, nullptr) << c.entry;
    EXPECT_EQ(upload->quvaAllowedFileTypes, c.types) << c.entry;
    // The upload type is missing from all of these entries, so this is its default.
    EXPECT_EQ(upload->fileUploadType, 1);
  }
  // The source path is kept whole, including the leading number of the file name.
  const auto upload = fieldParserTestAs<FileUploadField>(R"({"type": 19, "file_upload_type": 3, "initial": "/f/1_a.pdf", "custom_ocr_models": {"m": ["x"]}})");
  EXPECT_EQ(upload->fileUploadType, 3);
  EXPECT_EQ(upload->fieldValue.sourcePath(), std::optional<std::string>("/f/1_a.pdf"));
  EXPECT_TRUE(upload->customOCRmodelsDict.has_value());
}

TEST(FieldParserOther, IntegrationAndNestedSection) {
  // The number 5 is accepted as the service name and becomes text. Of the display fields, "B" has
  // neither the searchable flag nor an operator and is left out, while an explicit false for "C"
  // keeps it in the list.
  const Field integration = fieldParserTestParse(R"({"type": 31, "module_name": "m", "service_name": 5, "is_searchable": true,
      "initial": "k", "display_fields": [
        {"display_name": "A", "label_name": "a", "is_searchable": true, "criteria_operator": "IN"},
        {"display_name": "B", "label_name": "b"},
        {"display_name": "C", "label_name": "c", "is_searchable": false, "criteria_operator": "like"}]})");
  const auto* i = integration.typeCast<IntegrationField>();
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->moduleName, "m");
  EXPECT_EQ(i->serviceName, "5");
  EXPECT_TRUE(i->isSearchEnabled);
  EXPECT_EQ(i->fieldValue.selectedChoice, Choice("k", "k"));
  ASSERT_EQ(i->displayFields.size(), 2u);
  EXPECT_EQ(i->displayFields[0].operatorType, IntegrationDisplayField::OperatorType::in);
  EXPECT_EQ(i->displayFields[1].labelName, "c");
  // An operator that is not known is kept as unknown and does not drop the display field.
  EXPECT_EQ(i->displayFields[1].operatorType, IntegrationDisplayField::OperatorType::unknown);
  // A nested section lists its fields by name under section_fields, whereas a top-level section
  // holds the full entries under "fields".
  const auto section = fieldParserTestAs<SectionField>(R"({"type": 28, "section_fields": ["a", "b"], "is_enabled": "true"})");
  ASSERT_TRUE(section.has_value());
  EXPECT_EQ(section->fieldsInSection(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(section->isFieldEnabled());
}

TEST(FieldParserPhone, CountryOptionsAndSelection) {
  // The regions are looked up in the same table the parser uses, so the expectations do not repeat
  // its display texts. Each lookup is dereferenced directly, so all three regions must exist in
  // the table.
  const Choice india = *PhoneCodeAssetHelper::choiceForRegion("in");
  const Choice us = *PhoneCodeAssetHelper::choiceForRegion("us");
  const Choice gb = *PhoneCodeAssetHelper::choiceForRegion("gb");
  const std::vector<Choice>& table = PhoneCodeAssetHelper::phoneCodeChoiceList();
  struct Case {
    const char* entry;
    // The region of the device, which may be unknown; it is a fallback and not part of the entry.
    std::optional<std::string> region;
    std::vector<Choice> options;
    std::optional<Choice> selected;
    // The allowed codes as split from the text, which can hold more than the options offered.
    std::vector<std::string> allowed;
  };
  // Without a dial code, the default country is chosen if it is offered, then the device region in
  // either case, then the first option. In the second row " us" keeps its blank and matches
  // nothing, so India is the only option and is chosen. Blank allowed countries give no options
  // and no selection, but a missing key offers the whole table.
  const std::vector<Case> cases = {
      {R"({"allowed_countries": "in,us", "default_country": "us"})", "in", {india, us}, us, {"in", "us"}},
      {R"({"allowed_countries": "in, us", "default_country": "us"})", "gb", {india}, india, {"in", " us"}},
      {R"({"allowed_countries": "  ", "default_country": "us"})", "gb", {}, std::nullopt, {}},
      {R"({"default_country": "gb"})", "us", table, gb, {}},
      {R"({"allowed_countries": "in,us", "default_country": "gb"})", "US", {india, us}, us, {"in", "us"}},
      {R"({"allowed_countries": "in,us", "default_country": "gb"})", std::nullopt, {india, us}, india, {"in", "us"}},
      // A dial code several regions share: the first of them that takes the number, main region
      // first; without a number that any of them takes, the main region.
      {R"({"allowed_countries": "in,us", "dial_code": "+44"})", "in", {india, us}, gb, {"in", "us"}},
      {R"({"allowed_countries": "in,us", "dial_code": "+44", "initial": "7700 900123"})", "in", {india, us}, gb, {"in", "us"}},
      {R"({"allowed_countries": "in,us", "dial_code": "+1"})", "in", {india, us}, us, {"in", "us"}},
      {R"({"allowed_countries": "in,us", "dial_code": "+999"})", "us", {india, us}, us, {"in", "us"}},
  };
  for (const Case& c : cases) {
    FieldParser parser;
    parser.deviceRegionCode = c.region;
    // Adding 1 skips the opening brace of the entry, so the type can be put in front. The case
    // {"default_country": "gb"} becomes {"type": 27, "default_country": "gb"}.
    const std::string entry = std::string(R"({"type": 27, )") + (c.entry + 1);
    const Field field = fieldParserTestParse(entry.c_str(), parser);
    const auto* phone = field.typeCast<PhoneNumberField>();
    ASSERT_NE(phone, nullptr) << c.entry;
    EXPECT_EQ(phone->countryFieldValue.choices, c.options) << c.entry;
    EXPECT_EQ(phone->countryFieldValue.selectedChoice, c.selected) << c.entry;
    EXPECT_EQ(phone->allowedCountries, c.allowed) << c.entry;
  }
}

TEST(FieldParserPhone, TheCallingCodeIsTakenOffTheNumber) {
  FieldParser parser;
  parser.deviceRegionCode = "us";
  // The device region is the United States, yet India is selected, because the code at the start
  // of the number decides. The remaining digits become the current, previous and plain value
  // alike.
  const auto parsed = fieldParserTestAs<PhoneNumberField>(R"({"type": 27, "initial": "+919876543210"})", parser);
  EXPECT_EQ(parsed->countryFieldValue.selectedChoice, PhoneCodeAssetHelper::choiceForRegion("in"));
  EXPECT_EQ(parsed->numberFieldValue.value(), "9876543210");
  EXPECT_EQ(parsed->numberFieldValue.currentValue(), "9876543210");
  EXPECT_EQ(parsed->numberFieldValue.previousValue(), "9876543210");
  // Without a leading plus nothing is taken off, although the country is the same. The number then
  // counts as a plain starting text, and its current value stays empty.
  const auto plain = fieldParserTestAs<PhoneNumberField>(R"({"type": 27, "initial": "9876543210", "default_country": "in", "allowed_countries": "in"})", parser);
  EXPECT_EQ(plain->countryFieldValue.selectedChoice, PhoneCodeAssetHelper::choiceForRegion("in"));
  EXPECT_EQ(plain->numberFieldValue.value(), "9876543210");
  EXPECT_EQ(plain->numberFieldValue.previousValue(), "9876543210");
  EXPECT_EQ(plain->numberFieldValue.currentValue(), "");
  EXPECT_EQ(plain->defaultCountry, "in");

  // An area-code region is found with blanks inside the code, and the whole code comes off.
  const auto spaced = fieldParserTestAs<PhoneNumberField>(R"({"type": 27, "initial": "+1 876 555 1234"})", parser);
  EXPECT_EQ(spaced->countryFieldValue.selectedChoice, PhoneCodeAssetHelper::choiceForRegion("jm"));
  // The blank after the code is kept, so only the code itself is removed and the rest of the
  // number is left as written.
  EXPECT_EQ(spaced->numberFieldValue.value(), " 555 1234");
  EXPECT_EQ(spaced->numberFieldValue.currentValue(), " 555 1234");
  const auto shared = fieldParserTestAs<PhoneNumberField>(R"({"type": 27, "initial": "+44 7700 900123"})", parser);
  EXPECT_EQ(shared->countryFieldValue.selectedChoice, PhoneCodeAssetHelper::choiceForRegion("gb"));
  EXPECT_EQ(shared->numberFieldValue.value(), " 7700 900123");
}

// ---------------------------------------------------------------------------------------------
// CRM, external link, media, URL, AR and AI.

TEST(FieldParserMedia, CRMAndExternalLink) {
  // A plain text gives the selected record a value with an empty id.
  const auto crm = fieldParserTestAs<CRMField>(R"({"type": 22, "value": "Acme", "module_type": "Accounts", "service_type": "crm"})");
  ASSERT_TRUE(crm.has_value());
  ASSERT_TRUE(crm->selectedValue.has_value());
  EXPECT_EQ(crm->selectedValue->value, "Acme");
  EXPECT_EQ(crm->selectedValue->id, "");
  EXPECT_EQ(crm->moduleType, ModuleType::accounts);
  EXPECT_EQ(crm->serviceType, "crm");
  // An empty initial text means nothing is selected and also hides the "x" under "value".
  const auto emptyInitial = fieldParserTestAs<CRMField>(R"({"type": 22, "initial": "", "value": "x", "module_type": "Leads", "service_type": "s"})");
  EXPECT_FALSE(emptyInitial->selectedValue.has_value());
  // The same method builds external links. For them it accepts an empty entry, although a CRM
  // entry without service_type is an error. The method is called directly with a hand-made base.
  const Field link = FieldParser::parseCRMField(FieldBase{.fieldType = FieldType::externalLink, .linkName = "e"}, fieldParserTestEntry("{}"));
  EXPECT_FALSE(link.typeCast<ExternalLinkField>()->id.has_value());
}

TEST(FieldParserMedia, URLParts) {
  // The initial value is an HTML link and the value an object. The object has a url, so its url
  // and title are used and the title of the link becomes the previous title. It has no link name,
  // so "L0" is still taken from the HTML.
  const auto url = fieldParserTestAs<UrlField>(R"({"type": 17, "title_required": true,
      "initial": "<a href='http://a.example' title='T0' target='_blank'>L0</a>",
      "value": {"url": "http://b.example", "title": "T1"}})");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->urlFieldValue.value(), "http://b.example");
  EXPECT_EQ(url->titleFieldValue.value(), "T1");
  EXPECT_EQ(url->titleFieldValue.previousValue(), "T0");
  EXPECT_EQ(url->linkNameFieldValue.value(), "L0");
  EXPECT_EQ(url->linkNameFieldValue.previousValue(), "");
  EXPECT_TRUE(url->isTitleFieldRequired);
  EXPECT_FALSE(url->isLinkNameFieldRequired);
  // An object without a url is ignored as a whole. Its title "T1" and link name "L1" do not mix
  // with the HTML link, whose parts are used instead.
  const auto noUrl = fieldParserTestAs<UrlField>(R"({"type": 17, "initial": "<a href='http://a.example' title='T0'>L0</a>",
      "value": {"title": "T1", "linkname": "L1"}})");
  EXPECT_EQ(noUrl->urlFieldValue.value(), "http://a.example");
  EXPECT_EQ(noUrl->titleFieldValue.value(), "T0");
  EXPECT_EQ(noUrl->titleFieldValue.previousValue(), "");
  // A URL field needs the user input properties. Passing none is an error with its own message,
  // even before the content of the entry matters here.
  const auto error = testing::thrownError([] { (void)FieldParser::parseImageURLField(FieldBase{.fieldType = FieldType::url}, std::nullopt, fieldParserTestEntry("{}")); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, Error(FormError::parsingError("UserInputProperty is missing")));
}

TEST(FieldParserMedia, ImageAudioAndAR) {
  struct Case {
    const char* entry;
    ImageDimensionType dimension;
    ImageInputType input;
  };
  // The dimension 99 falls back to original, and the input codes 0 and 8 both read as all. The
  // quoted "14" is accepted like a number.
  const std::vector<Case> cases = {
      {R"({"type": 18, "image_dimension": 99, "image_input_type": 0, "annotate": true})", ImageDimensionType::original, ImageInputType::all},
      {R"({"type": 18, "image_dimension": 2, "image_input_type": 8, "annotate": true})", ImageDimensionType::square, ImageInputType::all},
      {R"({"type": 18, "image_dimension": "14", "image_input_type": 4, "annotate": false})", ImageDimensionType::aspect9x16, ImageInputType::camera},
  };
  for (const Case& c : cases) {
    const auto image = fieldParserTestAs<ImageField>(c.entry);
    ASSERT_TRUE(image.has_value()) << c.entry;
    EXPECT_EQ(image->imageDimension, c.dimension) << c.entry;
    EXPECT_EQ(image->inputType, c.input) << c.entry;
    EXPECT_EQ(image->urlFieldValue.value(), "");
    // An image without a value has an empty source path, not a missing one. The signature field
    // above has no path in the same situation.
    EXPECT_EQ(image->imageFieldValue.sourcePath(), std::optional<std::string>(""));
  }
  const auto image = fieldParserTestAs<ImageField>(R"({"type": 18, "image_dimension": 1, "image_input_type": 1, "annotate": true,
      "value": {"src": "/a/b/pic.png", "title": "t"}, "user_input": {"camera_properties": {"timer": true}}})");
  // The file name is the last component of the path.
  EXPECT_EQ(image->imageFieldValue.fileName, std::optional<std::string>("pic.png"));
  EXPECT_EQ(image->titleFieldValue.value(), "t");
  EXPECT_EQ(image->linkNameFieldValue.value(), "");
  EXPECT_TRUE(image->cameraProperties.timer);
  EXPECT_TRUE(image->isAnnotateEnabled);

  const auto audio = fieldParserTestAs<AudioField>(R"({"type": 32, "initial": "/files/1638_clip.m4a", "duration": 60})");
  ASSERT_TRUE(audio.has_value());
  // For an audio file the leading number and its underscore are dropped from the file name, so
  // "1638_clip.m4a" shows as "clip.m4a".
  EXPECT_EQ(audio->fieldValue.fileName, std::optional<std::string>("clip.m4a"));
  EXPECT_EQ(audio->mediaDuration, 60);

  // The second library item has no id and is skipped without failing the field. The set ids form a
  // separate list and are not checked against the library, which holds id 1 only.
  const auto ar = fieldParserTestAs<ARField>(R"({"type": 41, "annotate": true, "ar_sets": [3, 4], "ar_library": [
      {"ar_set_name": "s", "ar_set_id": 1, "ar_set_type": 1},
      {"ar_set_name": "no id", "ar_set_type": 1}], "user_input": {"is_qr_code": true}})");
  ASSERT_TRUE(ar.has_value());
  ASSERT_EQ(ar->arLibrary.size(), 1u);
  EXPECT_EQ(ar->arLibrary[0].name, "s");
  EXPECT_EQ(ar->arSetIds, (std::vector<std::int64_t>{3, 4}));
  EXPECT_TRUE(ar->shouldAnnotate);
  EXPECT_EQ(ar->userInput.codeScannerType, CodeScannerType::qr);
}

TEST(FieldParserMedia, AIComputedFields) {
  struct Case {
    const char* entry;
    FieldType base;
  };
  // An unknown base code reads as single line and a missing one as unknown, the same rule as for
  // the type of an ordinary field.
  const std::vector<Case> cases = {
      {R"({"type": 36, "quva_base_field_type": 37})", FieldType::quva},
      {R"({"type": 36, "quva_base_field_type": 9999})", FieldType::singleLine},
      {R"({"type": 36})", FieldType::unknown},
      {R"({"type": 36, "quva_base_field_type": 5})", FieldType::number},
  };
  for (const Case& c : cases) {
    const auto quva = fieldParserTestAs<QuvaField>(c.entry);
    ASSERT_TRUE(quva.has_value()) << c.entry;
    EXPECT_EQ(quva->baseFieldType, c.base) << c.entry;
    // The field is disabled although no entry asks for it, since its content is computed.
    EXPECT_TRUE(quva->isDisabled());
    EXPECT_EQ(quva->maxChar, 255);
    EXPECT_FALSE(quva->isCustomQuvaField);
  }
  // The empty initial text does not win here, and the key inside "value" is used. The currency
  // data lacks a symbol and a name, so it is left out quietly, while a currency field would fail
  // on it.
  const auto keyed = fieldParserTestAs<QuvaField>(R"({"type": 36, "initial": "", "value": {"key": "k1"}, "number_format": 9,
      "currency_type": 1, "currency_display": "d"})");
  EXPECT_EQ(keyed->fieldValue.value(), "k1");
  EXPECT_EQ(keyed->numberFormat, NumberFormatType::default_);
  EXPECT_FALSE(keyed->currencyInfo.has_value());
  // The key inside "value" has to be a text; a number gives an empty field value and no
  // conversion.
  const auto numberKey = fieldParserTestAs<QuvaField>(R"({"type": 36, "value": {"key": 5}})");
  EXPECT_EQ(numberKey->fieldValue.value(), "");
  // A custom field wraps a complete field of its base type, here code 1, which gives a single
  // line.
  const auto custom = fieldParserTestAs<QuvaField>(R"({"type": 39, "quva_base_field_type": 1, "initial": "x", "disable_manual": false})");
  EXPECT_TRUE(custom->isCustomQuvaField);
  ASSERT_TRUE(custom->customQuvaField.has_value());
  EXPECT_EQ(custom->customQuvaField->kind(), FieldKind::singleLine);
}

// ---------------------------------------------------------------------------------------------
// Whole layouts, one per family of kinds.

TEST(FieldParserFixtures, EachFamilyLayoutGivesItsExactFieldList) {
  using K = FieldKind;
  // What each layout must give: names and kinds in order, the paths with an initial formula, and
  // the shared flag at the end.
  struct Case {
    const char* name;
    std::string_view meta;
    std::vector<std::pair<std::string, FieldKind>> fields;
    std::vector<FieldAccessPath> formulaPaths;
    bool sharedUser;
  };
  const std::vector<Case> cases = {
      {"text", testing::kFormMetaTextFamily,
       {{"Details", K::section}, {"Title", K::singleLine}, {"Notes_Text", K::multiLine}, {"Email", K::email},
        {"Body", K::richText}, {"Qty", K::number}, {"Ratio", K::decimal}, {"Share", K::percent}, {"Price", K::currency},
        {"When", K::section}, {"Day", K::date}, {"Moment", K::dateTime}, {"Clock", K::time}, {"Number_Seq", K::autoNumber}},
       {FieldAccessPath::field("Title")},
       true},
      {"choice", testing::kFormMetaChoiceFamily,
       {{"Choices", K::section}, {"Status", K::dropdown}, {"Priority", K::radio}, {"Tags", K::multiselect},
        {"Days", K::checkbox}, {"Owner", K::userSingleSelect}, {"Watchers", K::userMultiSelect}, {"Customer", K::dropdown}},
       {FieldAccessPath::field("Status")},
       false},
      {"composite", testing::kFormMetaCompositeFamily,
       {{"People", K::section}, {"Name", K::name}, {"Address", K::address}},
       {FieldAccessPath::field("Name")},
       true},
      {"other", testing::kFormMetaOtherFamily,
       {{"Misc", K::section}, {"Agree", K::decisionBox}, {"Total", K::formula}, {"Hint", K::notes}, {"Phone", K::phoneNumber},
        {"Upload", K::fileUpload}, {"Sign", K::signature}, {"Ticket", K::integration}, {"Lead", K::crm}, {"Inner", K::section},
        {"Media", K::section}, {"Site", K::url}, {"Photo", K::image}, {"Voice", K::audio}, {"Clip", K::video}, {"Scene", K::ar},
        {"Guess", K::quva}},
       {},
       true},
  };
  for (const Case& c : cases) {
    const JSON meta = JSON::parse(c.meta);
    // A new parser per layout matters, because fields, formula paths and the shared flag would
    // otherwise carry over to the next case.
    FieldParser parser;
    parser.isAdminUser = meta.value("is_admin_user", false);
    // Set to true for all layouts, so the false expected for "choice" must come from an entry that
    // cleared it during parsing.
    parser.isSharedUser = true;
    std::vector<JSONDictionary> entries;
    for (const JSON& entry : meta.at("field_layout")) entries.emplace_back(entry);
    const FieldDetails details = parser.parseAllFieldsV2(entries, FormAccessType::viewAddForm);
    std::vector<std::pair<std::string, FieldKind>> fields;
    for (const Field& field : details.fields) fields.emplace_back(field->linkName(), field.kind());
    EXPECT_EQ(fields, c.fields) << c.name;
    EXPECT_EQ(details.initialFormulaFieldPaths, c.formulaPaths) << c.name;
    EXPECT_EQ(details.isSharedUser, c.sharedUser) << c.name;
    for (const Field& field : details.fields) {
      const auto* section = field.typeCast<SectionField>();
      // "Inner" is nested, so it is skipped as a header here and counts as an ordinary field of
      // the section around it.
      if (section == nullptr || section->linkName() == "Inner") continue;
      // Each section lists exactly the fields that follow it up to the next top-level section.
      std::vector<std::string> following;
      bool inside = false;
      for (const Field& other : details.fields) {
        // Reaching a top-level section switches the collecting on if it is the one being checked
        // and off otherwise. For "Misc" it starts at "Agree" and stops at "Media", so nine names
        // are collected, "Inner" among them.
        if (other.typeCast<SectionField>() != nullptr && other->linkName() != "Inner") {
          inside = other->linkName() == section->linkName();
          continue;
        }
        if (inside) following.push_back(other->linkName());
      }
      EXPECT_EQ(section->fieldsInSection(), following) << c.name << " " << section->linkName();
    }
  }
}

TEST(FieldParserFixtures, FamilyLayoutsCarryTheirSettings) {
  // Returns just the fields, in flattened order. The sections take up positions too, so in the
  // text layout index 1 is "Title" and index 10 is "Day", after a second section at 9.
  auto parse = [](std::string_view metaText) {
    const JSON meta = JSON::parse(metaText);
    std::vector<JSONDictionary> entries;
    for (const JSON& entry : meta.at("field_layout")) entries.emplace_back(entry);
    FieldParser parser;
    parser.isAdminUser = meta.value("is_admin_user", false);
    // A region other than the expected one, so the German phone selection below cannot come from
    // the device fallback.
    parser.deviceRegionCode = "fr";
    return parser.parseAllFieldsV2(entries, FormAccessType::liveForm).fields;
  };
  const std::vector<Field> text = parse(testing::kFormMetaTextFamily);
  EXPECT_EQ(text[1].typeCast<SingleLineField>()->maximumCharacters, 100);
  EXPECT_EQ(text[1].typeCast<SingleLineField>()->codeScannerType(), CodeScannerType::qr);
  EXPECT_EQ(text[8].typeCast<CurrencyField>()->currencyName, "US Dollar");
  EXPECT_EQ(text[10].typeCast<DateField>()->allowedDays.size(), 5u);
  EXPECT_EQ(text[12].typeCast<TimeField>()->timeDisplayOption, "HH:mm");

  const std::vector<Field> choice = parse(testing::kFormMetaChoiceFamily);
  EXPECT_EQ(choice[1].typeCast<DropdownField>()->fieldValue.selectedChoice, Choice("open", "open"));
  EXPECT_FALSE(choice[4]->isHidden());
  EXPECT_EQ(choice[7].typeCast<DropdownField>()->fieldValue.selectedChoice, Choice("3000000123", "Acme"));
  EXPECT_EQ(choice[7].typeCast<DropdownField>()->referenceApplicationName, "crm_app");

  const std::vector<Field> composite = parse(testing::kFormMetaCompositeFamily);
  const auto* address = composite[2].typeCast<AddressField>();
  EXPECT_EQ(address->latitude, std::optional<double>(52.52));
  EXPECT_EQ(address->longitudeLinkName, "lng");
  EXPECT_EQ(std::get<SingleSelectChoiceSubField>(address->subFields[2]).fieldValue.selectedChoice,
            CountryAssetHelper::getCountryPairForKey("de"));

  const std::vector<Field> other = parse(testing::kFormMetaOtherFamily);
  const auto* phone = other[4].typeCast<PhoneNumberField>();
  EXPECT_EQ(phone->countryFieldValue.selectedChoice, PhoneCodeAssetHelper::choiceForRegion("de"));
  EXPECT_EQ(phone->numberFieldValue.value(), "15112345678");
  EXPECT_TRUE(other[1].typeCast<DecisionBox>()->fieldValue.value);
  EXPECT_EQ(other[11].typeCast<UrlField>()->titleFieldValue.value(), "Example");
  EXPECT_EQ(other[14].typeCast<VideoField>()->fieldValue.fileName, std::optional<std::string>("clip.mp4"));
  // The computed field "Guess" is disabled in a whole layout as well.
  EXPECT_TRUE(other[16]->isDisabled());
}

// ---------------------------------------------------------------------------------------------
// Dynamic lookup table names.

TEST(DynamicLookupTableNameTest, PatternsValidationAndUnambiguousJoin) {
  // The parts are joined with "_" behind a prefix that tells main form and subform apart. The
  // subform name also holds the form link name and one more id.
  EXPECT_EQ(DynamicLookupTableName::mainForm("ws1", "app1", "city", 42), std::optional<std::string>("om_main_ws1_app1_city_42"));
  EXPECT_EQ(DynamicLookupTableName::subForm("ws1", "app1", "orders", 7, 42),
            std::optional<std::string>("om_subform_ws1_app1_orders_7_42"));
  // A "-" inside a part is written twice, so -3 gives "--3". This keeps it apart from the "-" that
  // marks an escaped "_".
  EXPECT_EQ(DynamicLookupTableName::mainForm("ws", "app", "f", -3), std::optional<std::string>("om_main_ws_app_f_--3"));
  // Empty parts and parts with a blank, a quote, a semicolon, a dot or a letter outside ASCII give
  // no name at all; they are not replaced or shortened. The check covers the workspace of a main
  // form and the form link name of a subform.
  for (const char* bad : {"", "a b", "a;drop", "a\"b", "é", "a.b"}) {
    EXPECT_FALSE(DynamicLookupTableName::mainForm(bad, "app", "f", 1).has_value()) << bad;
    EXPECT_FALSE(DynamicLookupTableName::subForm("ws", "app", bad, 1, 2).has_value()) << bad;
  }
  // Contexts that a plain "_" join would merge stay apart.
  const auto first = DynamicLookupTableName::mainForm("a_b", "c", "f", 1);
  const auto second = DynamicLookupTableName::mainForm("a", "b_c", "f", 1);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*first, "om_main_a-_b_c_f_1");
  EXPECT_EQ(DynamicLookupTableName::quotedIdentifier("om_main_x"), "\"om_main_x\"");
}

TEST(DynamicLookupTableNameTest, ANameTheDatabaseWouldRefuseIsNoName) {
  // "om_main_" + workspace + "_app_f_1": 16 bytes besides the workspace; names may have 255.
  struct Case {
    // The table is computed while the list of cases is built, so the loop only compares.
    // SCOPED_TRACE adds the case name to each failure.
    const char* name;
    std::optional<std::string> table;
    std::size_t expectedLength;  // 0: no name
  };
  // With 16 fixed bytes, 239 more give exactly 255 and 240 give one too many. Of underscores, 119
  // take 238 bytes and give 254, while 120 take 240 and give 256, so there is no name.
  const std::vector<Case> cases = {
      {"longest workspace", DynamicLookupTableName::mainForm(std::string(239, 'w'), "app", "f", 1), 255},
      {"one byte over", DynamicLookupTableName::mainForm(std::string(240, 'w'), "app", "f", 1), 0},
      {"a 300-byte workspace", DynamicLookupTableName::mainForm(std::string(300, 'w'), "app", "f", 1), 0},
      // Escaping counts: every "_" of a part is written with two bytes.
      {"escaped within the limit", DynamicLookupTableName::mainForm(std::string(119, '_'), "app", "f", 1), 254},
      {"escaped past the limit", DynamicLookupTableName::mainForm(std::string(120, '_'), "app", "f", 1), 0},
      {"long field link name", DynamicLookupTableName::mainForm("ws", "app", std::string(300, 'f'), 1), 0},
      {"long form link name", DynamicLookupTableName::subForm("ws", "app", std::string(300, 'o'), 7, 42), 0},
      {"long application", DynamicLookupTableName::subForm("ws", std::string(240, 'a'), "orders", 7, 42), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expectedLength == 0) {
      EXPECT_EQ(c.table, std::nullopt);
      continue;
    }
    ASSERT_TRUE(c.table.has_value());
    EXPECT_EQ(c.table->size(), c.expectedLength);
    // The length alone is not enough; the finished name must also pass the check that the storage
    // layer applies to identifiers.
    EXPECT_TRUE(isValidSQLIdentifier(*c.table));
  }
  // Through the form as well.
  NumberField city(FieldBase{.fieldType = FieldType::number, .linkName = "city", .formCompId = 42});
  EXPECT_EQ(DynamicLookupTableName::forField(Form(std::string(300, 'w'), "app1", "orders", {Field(city)}),
                                             FieldAccessPath::field("city")),
            std::nullopt);
}

TEST(DynamicLookupTableNameTest, ForAFieldOfTheForm) {
  // The link name "city" and the component id 42 are the two parts of the table name that come
  // from the field; the workspace and application come from the form.
  NumberField city(FieldBase{.fieldType = FieldType::number, .linkName = "city", .formCompId = 42});
  const Form form("ws1", "app1", "orders", {Field(city)});
  EXPECT_EQ(DynamicLookupTableName::forField(form, FieldAccessPath::field("city")),
            std::optional<std::string>("om_main_ws1_app1_city_42"));
  // A path that finds no field gives no name. A path to a part of "city" gives none either,
  // although the field itself exists.
  EXPECT_FALSE(DynamicLookupTableName::forField(form, FieldAccessPath::field("missing")).has_value());
  EXPECT_FALSE(DynamicLookupTableName::forField(form, FieldAccessPath::compositeField("city", "x")).has_value());
}

}  // namespace
}  // namespace omcore
