/*
 * Checks the index built from small hand-made forms: the dependency map, the descriptions of AI
 * input fields and the conversion of AI fields that recognition fills. Helper functions build one
 * field each, and `fieldIndexOf` runs the builder with fixed date settings, so a test states only
 * the fields that matter to it. The last test calls `CustomisedQUVAInfo::make` directly, because
 * the builder silently leaves out inputs for which it returns nothing.
 */
#include "omcore/form/internal/FormFieldIndex.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/form/model/CustomisedQUVAInfo.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"

namespace omcore {
namespace {

Field fieldIndexText(const std::string& linkName) {
  return SingleLineField(FieldBase{.fieldType = FieldType::singleLine, .linkName = linkName});
}

// The value is empty by default. That matters inside a subform, where an empty value decides that
// a converted field is disabled.
Field fieldIndexAI(const std::string& linkName, std::vector<std::string> dependsOn, const std::string& value = "") {
  QuvaField field(FieldBase{.fieldType = FieldType::quva, .linkName = linkName});
  field.baseFieldType = FieldType::date;
  field.dependentFields = std::move(dependsOn);
  field.fieldValue = TextFieldValue(value);
  return field;
}

// `connected` and `models` vary separately, since an input is described only if it is connected
// and also has a usable model map. A null `models` leaves the map unset.
Field fieldIndexImage(const std::string& linkName, bool connected, const char* models) {
  ImageField field(FieldBase{.fieldType = FieldType::image, .linkName = linkName, .isConnectedToQuva = connected});
  if (models != nullptr) field.customOCRmodelsDict = JSONDictionary(JSON::parse(models));
  return field;
}

Field fieldIndexSubForm(const std::string& linkName, std::vector<Field> templates) {
  SubFormField field(FieldBase{.fieldType = FieldType::subForm, .linkName = linkName});
  field.fields = std::move(templates);
  return field;
}

// The three settings reappear in the `DateFormatInfo` expected of a converted field.
detail::FormFieldIndex fieldIndexOf(std::vector<Field> fields) {
  return detail::buildFormFieldIndex(std::move(fields), "dd-MM-yyyy", "Asia/Kolkata", true);
}

// Mirrors the path form the builder uses for template fields, so that expected keys compare equal
// to the built ones.
FieldAccessPath fieldIndexCell(const std::string& subForm, const std::string& field) {
  return FieldAccessPath::subFormField(subForm, "", field);
}

TEST(FormFieldIndexPass, AFormWithoutAIFieldsKeepsItsFieldsAndHasEmptyMaps) {
  // The image names "a" in its models but is not connected, so no name is collected and the
  // conversion phase is skipped. Shared storage afterwards shows that neither field was edited.
  const std::vector<Field> fields = {fieldIndexText("a"), fieldIndexImage("photo", false, R"({"m": ["a"]})")};
  const auto index = fieldIndexOf(fields);
  EXPECT_TRUE(index.quvaFieldDictionary.empty());
  ASSERT_TRUE(index.customQuvaInformationDict);
  EXPECT_TRUE(index.customQuvaInformationDict->empty());
  ASSERT_EQ(index.fields.size(), 2u);
  EXPECT_TRUE(index.fields[0].sharesStorageWith(fields[0]));
  EXPECT_TRUE(index.fields[1].sharesStorageWith(fields[1]));
}

TEST(FormFieldIndexPass, DependenciesOfTopLevelAndSubformAIFields) {
  // "none" checks that an AI field without dependencies still has an entry, and "guess" that its
  // dependency resolves to "c" within "Items".
  const auto index = fieldIndexOf({fieldIndexAI("total", {"a", "b"}), fieldIndexAI("none", {}),
                                   fieldIndexSubForm("Items", {fieldIndexAI("guess", {"c"}), fieldIndexText("c")})});
  const Form::QuvaFieldDictionary expected = {
      {FieldAccessPath::field("total"), {FieldAccessPath::field("a"), FieldAccessPath::field("b")}},
      {FieldAccessPath::field("none"), {}},
      {fieldIndexCell("Items", "guess"), {fieldIndexCell("Items", "c")}},
  };
  EXPECT_EQ(index.quvaFieldDictionary, expected);
}

TEST(FormFieldIndexPass, AIInputFieldsAreDescribedWhenConnected) {
  // Of the four images, "off" is dropped for not being connected, and "broken" because its model
  // lists a text where a list is needed. "on" and "scan" remain, hence two descriptions.
  const auto index = fieldIndexOf(
      {fieldIndexImage("off", false, R"({"m": ["x"]})"), fieldIndexImage("on", true, R"({"m": ["x"]})"),
       fieldIndexImage("broken", true, R"({"m": "x"})"),
       fieldIndexSubForm("Items", {fieldIndexImage("scan", true, R"({"m": ["y"]})")})});
  ASSERT_TRUE(index.customQuvaInformationDict);
  const auto& info = *index.customQuvaInformationDict;
  EXPECT_EQ(info.size(), 2u);
  ASSERT_TRUE(info.count(FieldAccessPath::field("on")));
  EXPECT_EQ(info.at(FieldAccessPath::field("on")).ocrFields, (std::set<std::string>{"x"}));
  ASSERT_TRUE(info.count(fieldIndexCell("Items", "scan")));
  EXPECT_EQ(info.at(fieldIndexCell("Items", "scan")).ocrFields, (std::set<std::string>{"Items.y"}));
  // Only the map key tells that "scan" sits in a subform; the path inside the description is that
  // of a plain field.
  EXPECT_EQ(info.at(fieldIndexCell("Items", "scan")).dependentFieldAccessPath, FieldAccessPath::field("scan"));
}

TEST(FormFieldIndexPass, AIFieldsFilledByRecognitionBecomeCustomFields) {
  // Recognition fills "number", "Items.due", "Items.late" and "absent". No field is called
  // "absent", so that name has no effect. "computed" and the "number" inside "Items" are not named
  // and must stay computed.
  const auto index = fieldIndexOf(
      {fieldIndexImage("scan", true, R"({"invoice": ["number", "Items.due", "Items.late"], "other": ["absent"]})"),
       fieldIndexAI("number", {"a"}), fieldIndexAI("computed", {"a"}),
       fieldIndexSubForm("Items", {fieldIndexAI("due", {"x"}), fieldIndexAI("late", {"x"}, "12-01-2026"),
                                   fieldIndexAI("number", {"x"})})});
  // Filled from the input field: custom, read-only, with the form's date settings, not computed.
  const auto* number = index.fields[1].typeCast<QuvaField>();
  ASSERT_NE(number, nullptr);
  EXPECT_TRUE(number->isCustomQuvaField);
  EXPECT_TRUE(number->isDisabled());
  // The settings are attached on conversion only, which is why "computed" has none.
  EXPECT_EQ(number->dateFormatInfo, (DateFormatInfo{"dd-MM-yyyy", "Asia/Kolkata", true}));
  EXPECT_TRUE(number->customQuvaField.has_value());
  const auto* computed = index.fields[2].typeCast<QuvaField>();
  EXPECT_FALSE(computed->isCustomQuvaField);
  EXPECT_EQ(computed->dateFormatInfo, std::nullopt);

  const auto* subForm = index.fields[3].typeCast<SubFormField>();
  ASSERT_NE(subForm, nullptr);
  const auto* due = subForm->fields[0].typeCast<QuvaField>();
  const auto* late = subForm->fields[1].typeCast<QuvaField>();
  const auto* sameNameAsTop = subForm->fields[2].typeCast<QuvaField>();
  EXPECT_TRUE(due->isCustomQuvaField);
  EXPECT_TRUE(due->isDisabled());  // no value yet
  EXPECT_TRUE(late->isCustomQuvaField);
  EXPECT_FALSE(late->isDisabled());  // a subform AI field with a value stays enabled
  EXPECT_FALSE(sameNameAsTop->isCustomQuvaField);  // "number" alone names the top-level field only

  // Five AI fields had entries after the first phase; the three converted ones lost theirs,
  // because they are no longer computed from other fields.
  const Form::QuvaFieldDictionary expected = {
      {FieldAccessPath::field("computed"), {FieldAccessPath::field("a")}},
      {fieldIndexCell("Items", "number"), {fieldIndexCell("Items", "x")}},
  };
  EXPECT_EQ(index.quvaFieldDictionary, expected);
}

TEST(FormFieldIndexPass, WithoutRecognisedNamesEveryAIFieldKeepsItsEntry) {
  // The input is connected but its model lists no names, so the set of recognised names is empty
  // and nothing is converted.
  const auto index = fieldIndexOf({fieldIndexImage("scan", true, R"({"empty": []})"), fieldIndexAI("number", {"a"})});
  EXPECT_EQ(index.quvaFieldDictionary.size(), 1u);
  EXPECT_FALSE(index.fields[1].typeCast<QuvaField>()->isCustomQuvaField);
}

TEST(FormFieldIndexPass, CustomisedQUVAInfoOfAnInputField) {
  const Field image = fieldIndexImage("scan", true, R"({"invoice": ["a", "b"], "id": ["c"]})");
  // The holder has no template fields; its link name alone is enough to turn "a" into "Rows.a".
  const SubFormField holder(FieldBase{.fieldType = FieldType::subForm, .linkName = "Rows"});
  const auto top = CustomisedQUVAInfo::make(image, nullptr);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->dependentFieldAccessPath, FieldAccessPath::field("scan"));
  // The models keep the order of the JSON text; sorted, "id" would come before "invoice".
  EXPECT_EQ(top->modelsID, (std::vector<std::string>{"invoice", "id"}));
  // The names of both models are merged into one set, while `quvaInfoDict` still keeps them per
  // model.
  EXPECT_EQ(top->ocrFields, (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(top->quvaInfoDict.at("invoice"), (std::vector<std::string>{"a", "b"}));
  const auto inRow = CustomisedQUVAInfo::make(image, &holder);
  ASSERT_TRUE(inRow);
  EXPECT_EQ(inRow->ocrFields, (std::set<std::string>{"Rows.a", "Rows.b", "Rows.c"}));
  EXPECT_EQ(inRow->dependentFieldAccessPath, FieldAccessPath::field("scan"));

  FileUploadField upload(FieldBase{.fieldType = FieldType::fileUpload, .linkName = "doc", .isConnectedToQuva = true});
  upload.customOCRmodelsDict = JSONDictionary(JSON::parse(R"({"m": ["z"]})"));
  EXPECT_TRUE(CustomisedQUVAInfo::make(upload, nullptr));
  // One bad entry refuses the whole map: from `["a", 1]` not even "a" is kept. The second member
  // of each pair is printed when its case fails.
  const std::vector<std::pair<Field, const char*>> refused = {
      {fieldIndexImage("x", false, R"({"m": ["a"]})"), "not connected"},
      {fieldIndexImage("x", true, nullptr), "no model map"},
      {fieldIndexImage("x", true, R"({"m": "a"})"), "a text instead of a list"},
      {fieldIndexImage("x", true, R"({"m": ["a", 1]})"), "a number in the list"},
      {fieldIndexText("x"), "no AI input field"},
  };
  for (const auto& [field, why] : refused) EXPECT_FALSE(CustomisedQUVAInfo::make(field, nullptr)) << why;
}

}  // namespace
}  // namespace omcore
