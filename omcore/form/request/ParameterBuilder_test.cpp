/*
 * Pins down the JSON that ParameterBuilder writes for a form's fields, and the names and texts it
 * gives to parameters. Small helpers build one field with the link name "f", either empty or
 * filled, and fieldJSONOf wraps it in a form of its own and returns the built body. The large
 * table test pairs such field factories with expected JSON and compares them in one loop at its
 * end. The remaining tests cover whole forms, or call the builder's static functions directly for
 * edge cases that a filled field does not reach.
 */
#include "omcore/form/request/ParameterBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/FieldFillFixture.h"
#include "testing/RuleFixture.h"

namespace omcore {
namespace {

using testing::filledWith;
using testing::made;
using testing::picked;
using testing::pickedMany;
using testing::ruleFixtureBase;
using testing::ruleFixtureChoicePart;
using testing::ruleFixtureTextPart;

// Expected bodies are compared as parsed values, so spacing in the literals does not matter.
// Malformed text throws here and does not show up as a mismatch.
JSON parsed(const char* text) { return JSON::parse(text); }

// The form holds just this field, so the returned object shows that field's contribution alone,
// and an empty object means the field wrote nothing. With script true the builder makes the script
// body, otherwise the submit body.
JSON fieldJSONOf(const Field& field, bool script) {
  const ParameterBuilder builder{std::nullopt, {}, Form("acme", "shop", "orders", {field}), script};
  return builder.constructFieldJSON();
}

// Name, size and image flag are fixed because the tests vary just the source. It is passed as text
// and written as a number where it reads as one: "12" becomes 12, while "abc" leaves the member
// out.
FileNimbraValue storedFile(std::string source) {
  FileNimbraValue nimbra;
  nimbra.docName = "/files/doc_1.pdf";
  nimbra.fileSize = 2048;
  nimbra.source = std::move(source);
  nimbra.isImageField = false;
  return nimbra;
}

// The module decides the shape of the output: for contacts a picked record gives both "f_ID" and
// "f", for users just its id under "f".
Field crmField(ModuleType module, bool selected) {
  CRMField crm(ruleFixtureBase(FieldType::crm, "f"));
  crm.moduleType = module;
  if (selected) {
    // Id and text differ so that the expected JSON shows which of the two was written where.
    CRMFieldValue record;
    record.id = "5";
    record.value = "Bob";
    crm.selectedValue = record;
  }
  return Field(std::move(crm));
}

// When not filled, the coordinates stay unset but are still expected as empty strings, while the
// country without a choice is expected to be missing altogether.
Field addressField(bool filled) {
  AddressField address(ruleFixtureBase(FieldType::address, "f"));
  address.subFields = {ruleFixtureTextPart("line1", filled ? "1 Main St" : ""),
                       ruleFixtureChoicePart("country", filled ? std::optional<Choice>(Choice("IN", "India"))
                                                               : std::nullopt)};
  if (filled) {
    // The values are chosen for their text form: 80 must be written as "80.0", keeping a decimal
    // part, and 0.00001 as "1e-05", in exponent form. Both are strings in the body, not numbers.
    address.latitude = 80;
    address.longitude = 0.00001;
  }
  return Field(std::move(address));
}

// A picked prefix is written by its text "Mr.", not by its key "mr". Without a pick the member is
// left out, whereas the empty first name stays as "".
Field nameField(bool filled) {
  NameField name(ruleFixtureBase(FieldType::name, "f"));
  name.subFields = {ruleFixtureChoicePart("prefix", filled ? std::optional<Choice>(Choice("mr", "Mr.")) : std::nullopt),
                    ruleFixtureTextPart("first_name", filled ? "Ann" : "")};
  return Field(std::move(name));
}

// The custom flag matters for the text "-NA-": a custom field writes it as "", a plain one passes
// it on unchanged. Other text such as "Sunny" comes out the same for both.
Field quvaField(bool custom, std::string text) {
  QuvaField quva(ruleFixtureBase(FieldType::quva, "f"));
  quva.isCustomQuvaField = custom;
  quva.fieldValue = TextFieldValue(std::move(text));
  return Field(std::move(quva));
}

Field arField(bool filled) {
  ARField ar(ruleFixtureBase(FieldType::ar, "f"));
  Field field(std::move(ar));
  // Returned with no AR value set at all, which must still produce an object with empty "model"
  // and "annotation" members.
  if (!filled) return field;
  ARModel model;
  model.name = "Chair";
  // The first empty list holds the tags. With no tags "annotation" is expected as an empty string,
  // not as an empty array.
  return filledWith(field, InputValues::arFieldValue(ARFieldValue(model, {}, {})));
}

TEST(FieldJSON, EveryFieldKindFilledAndEmpty) {
  // The fields are held as factories and built when the loop asks for them; filled is called twice
  // per case, once for the submit body and once for the script body.
  struct Case {
    std::string name;
    std::function<Field()> empty;
    std::function<Field()> filled;
    const char* emptyJSON;
    const char* filledJSON;
  };
  // The kind argument serves to deduce the field type; its value is not used. The same "12.5" goes
  // into number, date and email fields alike, and is expected back as a string, so the encoder
  // neither converts nor checks it.
  const auto text = [](FieldType type, auto kind) {
    using Kind = decltype(kind);
    // The type is captured by value because the factories run in the loop at the end, long after
    // this call and its parameter are gone.
    return std::pair<std::function<Field()>, std::function<Field()>>{
        [type] { return made<Kind>(type); },
        [type] { return filledWith(made<Kind>(type), InputValues::textFieldValue("12.5")); }};
  };
  std::vector<Case> cases;
  const auto addText = [&](std::string name, FieldType type, auto kind) {
    auto [empty, filled] = text(type, kind);
    cases.push_back({std::move(name), empty, filled, R"({"f":""})", R"({"f":"12.5"})"});
  };
  addText("single line", FieldType::singleLine, SingleLineField());
  addText("multi line", FieldType::multiLine, MultiLineField());
  addText("email", FieldType::email, EmailField());
  addText("rich text", FieldType::richText, RichTextField());
  addText("number", FieldType::number, NumberField());
  addText("decimal", FieldType::decimal, DecimalField());
  addText("percentage", FieldType::percentage, PercentField());
  addText("currency", FieldType::currency, CurrencyField());
  addText("date", FieldType::date, DateField());
  addText("date-time", FieldType::dateTime, DateTimeField());
  addText("time", FieldType::time, TimeField());
  // Password is tested with the single-line kind under its own field type.
  addText("password", FieldType::password, SingleLineField());
  // Adds two cases per kind. A value with just a device path is written as that path; once a
  // stored file is present, its details are written as an object and the path no longer appears.
  const auto media = [&](std::string name, FieldType type, auto kind) {
    using Kind = decltype(kind);
    // The name is copied into each label, since the second case needs it again.
    cases.push_back({name + " from the device", [type] { return made<Kind>(type); },
                     [type] {
                       return filledWith(made<Kind>(type),
                                         InputValues::mediaFieldValue(MediaFieldValue(std::nullopt, "/tmp/a.m4a")));
                     },
                     R"({"f":""})", R"({"f":"/tmp/a.m4a"})"});
    cases.push_back({name + " in the file store", [type] { return made<Kind>(type); },
                     [type] {
                       return filledWith(made<Kind>(type), InputValues::mediaFieldValue(MediaFieldValue(
                                                               std::nullopt, "/tmp/a.m4a", storedFile("12"))));
                     },
                     R"({"f":""})",
                     R"({"f":{"docName":"/files/doc_1.pdf","fileSize":2048,"source":12,"isImageField":false}})"});
  };
  media("file upload", FieldType::fileUpload, FileUploadField());
  media("signature", FieldType::signature, SignatureField());
  media("audio", FieldType::audio, AudioField());
  media("video", FieldType::video, VideoField());
  // A source that cannot be read as a number drops just that member; document name, size and image
  // flag remain. The local path is set as well, to show that the stored file takes precedence.
  cases.push_back({"image with a source that is no number", [] { return made<ImageField>(FieldType::image); },
                   [] {
                     ImageFieldValue image(std::nullopt, std::nullopt, std::nullopt, "/tmp/p.png", std::nullopt,
                                           std::nullopt, storedFile("abc"));
                     return filledWith(made<ImageField>(FieldType::image), InputValues::imageFieldValue(image));
                   },
                   R"({"f":""})", R"({"f":{"docName":"/files/doc_1.pdf","fileSize":2048,"isImageField":false}})"});
  // An untouched decision box writes false, not an empty string as the text kinds do.
  cases.push_back({"decision box", [] { return made<DecisionBox>(FieldType::decisionBox); },
                   [] { return filledWith(made<DecisionBox>(FieldType::decisionBox), InputValues::decisionFieldValue(true)); },
                   R"({"f":false})", R"({"f":true})"});
  // The empty side here is a value with no choice in it, not a field left unfilled. The filled
  // side must write the choice's key "k2" and not its text "Two", unlike the choice parts of name
  // and address fields.
  const auto single = [&](std::string name, FieldType type, auto kind) {
    using Kind = decltype(kind);
    cases.push_back({std::move(name),
                     [type] {
                       return filledWith(made<Kind>(type), InputValues::singleSelectChoiceFieldValue(picked(std::nullopt)));
                     },
                     [type] {
                       return filledWith(made<Kind>(type),
                                         InputValues::singleSelectChoiceFieldValue(picked(Choice("k2", "Two"))));
                     },
                     R"({"f":""})", R"({"f":"k2"})"});
  };
  single("drop-down", FieldType::dropdown, DropdownField());
  single("radio", FieldType::radio, RadioField());
  single("integration", FieldType::integration, IntegrationField());
  single("users single-select", FieldType::usersSingleSelect, UserSingleSelectField());
  // The keys are picked as k2 then k1, so the expected array shows that the order of picking is
  // kept and not sorted. No picks give an empty array, not "".
  const auto multi = [&](std::string name, FieldType type, auto kind) {
    using Kind = decltype(kind);
    cases.push_back({std::move(name),
                     [type] { return filledWith(made<Kind>(type), InputValues::multiSelectChoiceFieldValue(pickedMany({}))); },
                     [type] {
                       return filledWith(made<Kind>(type), InputValues::multiSelectChoiceFieldValue(pickedMany(
                                                               {Choice("k2", "Two"), Choice("k1", "One")})));
                     },
                     R"({"f":[]})", R"({"f":["k2","k1"]})"});
  };
  multi("multi-select", FieldType::multiselect, MultiselectField());
  multi("checkbox", FieldType::checkbox, CheckboxField());
  multi("users multi-select", FieldType::usersMultiSelect, UserMultiSelectField());
  // The setter takes address, title and value in that order, while the body lists value, title and
  // address. An unfilled field still writes the three members, each empty.
  cases.push_back({"URL", [] { return made<UrlField>(FieldType::url); },
                   [] {
                     return filledWith(made<UrlField>(FieldType::url),
                                       InputValues::urlFieldValue("https://example.org", "Home", "Site"));
                   },
                   R"({"f":{"value":"","title":"","url":""}})",
                   R"({"f":{"value":"Site","title":"Home","url":"https://example.org"}})"});
  // The empty case carries a country code without a number: "+91" with "" must give "", so a code
  // alone does not count as a phone number. With a number, the two are joined without a separator.
  cases.push_back({"phone", [] { return filledWith(made<PhoneNumberField>(FieldType::phoneNumber),
                                                   InputValues::phoneNumberFieldValue("+91", "")); },
                   [] {
                     return filledWith(made<PhoneNumberField>(FieldType::phoneNumber),
                                       InputValues::phoneNumberFieldValue("+91", "9876543210"));
                   },
                   R"({"f":""})", R"({"f":"+919876543210"})"});
  cases.push_back({"CRM contacts", [] { return crmField(ModuleType::contacts, false); },
                   [] { return crmField(ModuleType::contacts, true); }, R"({"f_ID":"","f":""})",
                   R"({"f_ID":"5","f":"Bob"})"});
  cases.push_back({"CRM users", [] { return crmField(ModuleType::users, false); },
                   [] { return crmField(ModuleType::users, true); }, R"({"f":""})", R"({"f":"5"})"});
  cases.push_back({"name", [] { return nameField(false); }, [] { return nameField(true); }, R"({"f":{"first_name":""}})",
                   R"({"f":{"prefix":"Mr.","first_name":"Ann"}})"});
  cases.push_back({"address", [] { return addressField(false); }, [] { return addressField(true); },
                   R"({"f":{"line1":"","latitude":"","longitude":""}})",
                   R"({"f":{"line1":"1 Main St","country":"India","latitude":"80.0","longitude":"1e-05"}})"});
  cases.push_back({"AR", [] { return arField(false); }, [] { return arField(true); },
                   R"({"f":{"model":"","annotation":""}})", R"({"f":{"model":"Chair","annotation":""}})"});
  cases.push_back({"custom AI", [] { return quvaField(true, "-NA-"); }, [] { return quvaField(true, "Sunny"); },
                   R"({"f":""})", R"({"f":"Sunny"})"});
  cases.push_back({"plain AI", [] { return quvaField(false, "-NA-"); }, [] { return quvaField(false, "Sunny"); },
                   R"({"f":"-NA-"})", R"({"f":"Sunny"})"});
  // The notes field is given a value here and still writes nothing, so the empty object comes from
  // its kind and not from a lack of content.
  cases.push_back({"notes", [] { return made<NotesField>(FieldType::notes); },
                   [] { return filledWith(made<NotesField>(FieldType::notes), InputValues::textFieldValue("<b>x</b>")); },
                   "{}", "{}"});
  // One factory serves as both empty and filled, since a section has no value to fill in and must
  // stay out of the body either way.
  const auto section = [] { return Field(SectionField(ruleFixtureBase(FieldType::section, "f"), {}, false)); };
  cases.push_back({"section", section, section, "{}", "{}"});
  cases.push_back({"external link", [] { return made<ExternalLinkField>(FieldType::externalLink); },
                   [] { return made<ExternalLinkField>(FieldType::externalLink); }, "{}", "{}"});
  cases.push_back({"auto-number", [] { return made<AutoNumberField>(FieldType::autoNumber); },
                   [] { return made<AutoNumberField>(FieldType::autoNumber); }, "{}", "{}"});
  // A subform without rows is still written, as an empty array, in contrast to the kinds above
  // that are left out.
  cases.push_back({"subform without rows", [] { return made<SubFormField>(FieldType::subForm); },
                   [] { return made<SubFormField>(FieldType::subForm); }, R"({"f":[]})", R"({"f":[]})"});
  // These fields hold the single-line kind, which under its own type writes {"f":""}. Under these
  // types nothing is written, so the field type decides here.
  for (const auto type : {FieldType::picklist, FieldType::newRadio, FieldType::unknown}) {
    cases.push_back({std::string("kind without a value ") + caseName(type), [type] { return made<SingleLineField>(type); },
                     [type] { return made<SingleLineField>(type); }, "{}", "{}"});
  }
  for (const auto& c : cases) {
    // Names the case in a failure message; the checks below do not stop the loop, so one mismatch
    // does not hide later ones.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fieldJSONOf(c.empty(), false), parsed(c.emptyJSON));
    EXPECT_EQ(fieldJSONOf(c.filled(), false), parsed(c.filledJSON));
    // Only formula fields differ between submit and script bodies.
    EXPECT_EQ(fieldJSONOf(c.filled(), true), parsed(c.filledJSON));
  }
}

// A formula's value stays out of what is submitted but is visible to scripts, where it appears as
// the string "42".
TEST(FieldJSON, FormulaFieldsOnlyInScriptBodies) {
  const auto formula = filledWith(made<FormulaField>(FieldType::formula), InputValues::textFieldValue("42"));
  EXPECT_EQ(fieldJSONOf(formula, false), JSON::object());
  EXPECT_EQ(fieldJSONOf(formula, true), parsed(R"({"f":"42"})"));
}

// Two fields share the link name "b" with "a" between them. The later value replaces the earlier
// one, yet the member keeps the place where "b" was first written.
TEST(FieldJSON, FieldsInOrderAndTheLaterOfTwoLinkNamesWins) {
  std::vector<Field> fields{setValue(Field(SingleLineField(ruleFixtureBase(FieldType::singleLine, "b"))), "first", false),
                            setValue(Field(SingleLineField(ruleFixtureBase(FieldType::singleLine, "a"))), "x", false),
                            setValue(Field(SingleLineField(ruleFixtureBase(FieldType::singleLine, "b"))), "second", false)};
  const ParameterBuilder builder{std::nullopt, {}, Form("acme", "shop", "orders", fields), false};
  const auto data = builder.constructFieldJSON();
  // Compared as text so that member order counts too: an object sorted by name would put "a" first
  // and fail.
  EXPECT_EQ(data.dump(), R"({"b":"second","a":"x"})");
}

TEST(FieldJSON, ValueEncoderEdges) {
  // A CRM value without a record and no value at all encode to nothing.
  EXPECT_EQ(ParameterBuilder::constructFieldData(InputValues::crmFieldValue(std::nullopt)), std::nullopt);
  EXPECT_EQ(ParameterBuilder::constructFieldData(InputValues::noValueFound()), std::nullopt);
  // An AR value with tags writes each tag without its id.
  ARModel model;
  model.name = "Lamp";
  // The tag's position and the camera's position have different coordinates, so mixing them up
  // would show below.
  ARTag tag(ARTagGeometry{ARPosition{1, 2, 3}}, "Switch", "Press here", ARTagCamera{ARPosition{0, 0, 1}});
  // The id is set so that its absence from the output is a real check.
  tag.id = "t1";
  const auto ar = ParameterBuilder::constructFieldData(InputValues::arFieldValue(ARFieldValue(model, {tag}, {})));
  // The assertion ends the test before an empty optional would be dereferenced; the array check
  // below likewise guards the indexing of the first tag.
  ASSERT_TRUE(ar);
  EXPECT_EQ((*ar)["model"], "Lamp");
  ASSERT_TRUE((*ar)["annotation"].is_array());
  const auto& written = (*ar)["annotation"][0];
  EXPECT_EQ(written["title"], "Switch");
  EXPECT_EQ(written["text"], "Press here");
  // The expected side is built with the same toJson, so this checks where the position is nested,
  // not how its numbers are laid out.
  EXPECT_EQ(written["geometry"]["position"], ARPosition({1, 2, 3}).toJson());
  EXPECT_EQ(written["camera"]["position"], ARPosition({0, 0, 1}).toJson());
  EXPECT_FALSE(written.contains("id"));
  // "source" must be wholly a base-10 integer.
  for (const auto& [source, expected] : std::vector<std::pair<std::string, std::optional<std::int64_t>>>{
           {"12", 12}, {"-7", -7}, {"+3", 3}, {"abc", std::nullopt}, {"12a", std::nullopt}, {"", std::nullopt},
           {"1.5", std::nullopt}, {"99999999999999999999", std::nullopt}}) {
    // A leading sign is accepted, so "+3" gives 3 and "-7" gives -7. Trailing characters reject
    // the whole text: "12a" does not become 12, nor "1.5" become 1. The twenty nines exceed the
    // largest 64-bit integer, 9223372036854775807, and are dropped, not clamped.
    SCOPED_TRACE(source);
    const auto encoded = ParameterBuilder::constructFieldData(
        InputValues::mediaFieldValue(MediaFieldValue(std::nullopt, std::nullopt, storedFile(source))));
    // Even with an unreadable source the value as a whole must encode.
    ASSERT_TRUE(encoded);
    if (expected) {
      EXPECT_EQ((*encoded)["source"], *expected);
    } else {
      // The member has to be missing; a null under "source" would fail this check.
      EXPECT_FALSE(encoded->contains("source"));
    }
  }
}

// Link names drop what is below the field and which row it is in: the composite path gives "name"
// without "first_name", and the subform path gives "items.qty" without "row7". In the last path
// the subform comes second in the arguments but first in the result.
TEST(FieldJSON, FieldLinkNamesAndParameterTexts) {
  EXPECT_EQ(ParameterBuilder::getFieldLinkName(FieldAccessPath::field("name")), "name");
  EXPECT_EQ(ParameterBuilder::getFieldLinkName(FieldAccessPath::compositeField("name", "first_name")), "name");
  EXPECT_EQ(ParameterBuilder::getFieldLinkName(FieldAccessPath::subFormField("items", "row7", "qty")), "items.qty");
  EXPECT_EQ(ParameterBuilder::getFieldLinkName(FieldAccessPath::subFormCompositeField("addr", "items", "row7", "city")),
            "items.addr");

  // Strings pass unchanged, string arrays are joined with commas and booleans become words. Empty
  // elements keep their place, so ["", "b"] gives ",b". Numbers, objects and arrays of numbers
  // give an empty text.
  const std::vector<std::pair<JSON, std::string>> cases{
      {JSON("a b"), "a b"},          {JSON::array({"a", "b"}), "a,b"}, {JSON::array(), ""},
      {JSON::array({"", "b"}), ",b"}, {JSON(true), "true"},           {JSON(false), "false"},
      {JSON(12), ""},                {JSON::object(), ""},             {JSON::array({1, 2}), ""}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(ParameterBuilder::generateParameterFrom(value), expected) << value.dump();
}

}  // namespace
}  // namespace omcore
