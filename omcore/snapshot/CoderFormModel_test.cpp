/*
 * Exercises the snapshot in both directions: from a form into a `CoderFormModel` and back through
 * `copyValues`, and from the model into JSON bytes and back through `decode`. The first test is a
 * table whose rows edit a snapshot and then inspect a form restored from it beside the form as
 * parsed. The other tests look at the keys under which fields are filed, at the blanking of
 * passwords, and at the typed error raised for each kind of unreadable bytes. Small helpers reach
 * one field, composite part or subform of a form by its link name.
 */
#include "omcore/snapshot/CoderFormModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/platform/Error.h"
#include "testing/DraftReplyFixture.h"
#include "testing/ThrownError.h"
#include "testing/WorkFlowFixture.h"

namespace omcore {
namespace {

using testing::fieldAs;

// Throws for an unknown link name, so a fixture that lacks the field fails with that name instead
// of dereferencing an empty optional. A case that edits the returned field hands it back with
// `setField`.
Field snapshotField(const Form& form, std::string_view linkName) {
  auto field = form.getField(linkName);
  if (!field) throw std::runtime_error("no field " + std::string(linkName));
  return *field;
}

// The form must hold a field "Lines", because the index is dereferenced directly.
const SubFormField& snapshotLines(const Form& form) {
  return fieldAs<SubFormField>(form.fields()[static_cast<std::size_t>(*form.getIndex("Lines"))]);
}

// Works on composite fields only, and the part asked for must be a `TextSubField`, or `std::get`
// throws.
std::string snapshotPartText(const Field& field, std::string_view partLinkName) {
  for (const auto& part : fieldAs<CompositeFieldProtocol>(field).subFields) {
    if (subFieldProtocol(part).linkName == partLinkName) return std::get<TextSubField>(part).fieldValue.value();
  }
  // Differs from the empty text on purpose: a check against "" then proves that the part exists
  // and is blank, not that it is missing.
  return "<none>";
}

// Makes a next URL for a form by way of the parser, since `Form::nextURL` holds a parsed task and
// not a plain string.
OpenUrlTask snapshotOpenUrlTask(std::string url) {
  OpenUrlParser::WithWindowString options;
  options.urlString = std::move(url);
  options.windowString = "same window";
  options.mintaraURL = "https://127.0.0.1";
  return OpenUrlParser(std::move(options)).parse();
}

// Only the third member carries the value. Coordinates are stored as such text records too, so
// this serves for them as well.
ValueAsset snapshotTextAsset(std::string value) { return ValueAsset(TextFieldData{FieldValueType::text, "", std::move(value), ""}); }

// Each case prepares the freshly parsed form, edits the snapshot made of it, and checks what
// `copyValues` makes of the form.
TEST(CopySnapshotValues, PutsBackWhatTheSnapshotHolds) {
  // `prepare` may be null when the fixture form will do as it is. `edit` and `check` are called
  // without a test, and calling an empty `std::function` throws, so every row must supply both.
  const struct {
    const char* name;
    std::function<void(Form&)> prepare;
    std::function<void(CoderFormModel&)> edit;
    std::function<void(const Form& parsed, const Form& restored)> check;
  } cases[] = {
      {"form-level members", nullptr,
       [](CoderFormModel& m) {
         m.workSpaceName = "other";
         m.appLinkName = "app2";
         m.appDisplayname = "App Two";
         m.formAccessType = FormAccessType::editForm;
         m.isSharedUser = true;
         m.successMessage = "Thanks";
         m.buttons = {Button(1, "Go", 2, ButtonType::submit, "go", false, true, false)};
         m.displayName = "not used";
       },
       [](const Form& parsed, const Form& f) {
         EXPECT_EQ(f.workSpaceName, "other");
         EXPECT_EQ(f.appLinkName, "app2");
         EXPECT_EQ(f.appDisplayname, "App Two");
         EXPECT_EQ(f.formType, FormAccessType::editForm);
         EXPECT_TRUE(f.isSharedUser);
         EXPECT_EQ(f.successMessage, "Thanks");
         ASSERT_EQ(f.buttons.size(), 1u);
         EXPECT_TRUE(f.buttons[0].isDisabled);
         // The snapshot holds a display name, but `copyValues` does not bring it back: the edit
         // wrote "not used", and the form still shows the parsed one.
         EXPECT_EQ(f.displayName(), parsed.displayName());
       }},
      {"an absent app display name clears it", [](Form& f) { f.appDisplayname = "Kept?"; },
       [](CoderFormModel& m) { m.appDisplayname.reset(); }, [](const Form&, const Form& f) { EXPECT_FALSE(f.appDisplayname); }},
      {"no next URL leaves the form's", [](Form& f) { f.nextURL = snapshotOpenUrlTask("https://127.0.0.1/kept"); },
       [](CoderFormModel& m) { m.nextURL.reset(); },
       [](const Form&, const Form& f) {
         // A failed ASSERT returns from this lambda, which keeps the next line from dereferencing
         // an empty `nextURL`.
         ASSERT_TRUE(f.nextURL);
         // Absence means something different here than for the app display name, where a missing
         // value clears the form's own.
         EXPECT_EQ(f.nextURL->originalString(), "https://127.0.0.1/kept");
       }},
      {"a next URL is parsed again with its window", nullptr,
       [](CoderFormModel& m) { m.nextURL = CoderOpenURL{"https://example.org/next", "new window"}; },
       [](const Form&, const Form& f) {
         ASSERT_TRUE(f.nextURL);
         EXPECT_EQ(f.nextURL->originalString(), "https://example.org/next");
         // The window kind is derived from the stored text "new window", so the string must
         // survive in a form that the parser knows.
         EXPECT_EQ(f.nextURL->windowType().kind(), WindowType::Case::newWindow);
       }},
      {"the rule library stays the form's own", nullptr,
       [](CoderFormModel& m) { m.rulesLibrary["Qty > 1"] = {RuleCondition{"Qty", RuleConditionOperator::equal, "1", "x"}}; },
       [](const Form& parsed, const Form& f) { EXPECT_TRUE(f.rulesLibrary().sharesStorageWith(parsed.rulesLibrary())); }},
      {"a name's own entry sets its flags only", nullptr,
       [](CoderFormModel& m) {
         // With the entries of both parts erased below, text turning up in "first_name" could only
         // have come from this record, which should supply nothing but the flags.
         m.fieldsAssets["Name"] = FieldAssets{true, true, snapshotTextAsset("ignored")};
         m.fieldsAssets.erase("Name.first_name");
         m.fieldsAssets.erase("Name.last_name");
       },
       [](const Form&, const Form& f) {
         const Field name = snapshotField(f, "Name");
         EXPECT_TRUE(name->isHidden());
         EXPECT_TRUE(name->isDisabled());
         EXPECT_EQ(snapshotPartText(name, "first_name"), "");
       }},
      {"only the parts named come back", nullptr,
       [](CoderFormModel& m) {
         m.fieldsAssets["Name.first_name"] = FieldAssets{false, true, snapshotTextAsset("Ada")};
         // A part without an entry is skipped rather than treated as an error, so one part can be
         // restored alone.
         m.fieldsAssets.erase("Name.last_name");
       },
       [](const Form&, const Form& f) {
         const Field name = snapshotField(f, "Name");
         EXPECT_EQ(snapshotPartText(name, "first_name"), "Ada");
         EXPECT_EQ(snapshotPartText(name, "last_name"), "");
       }},
      {"coordinates come back; nil clears one", [](Form& f) {
         // Gives the longitude a known value first; the later check for `nullopt` then proves that
         // the stored "nil" cleared it.
         Field address = snapshotField(f, "Address");
         address.edit<AddressField>()->longitude = 3.25;
         f.setField(address);
       },
       [](CoderFormModel& m) {
         // Coordinates travel as text under keys of their own: "12.5" is read as the number 12.5,
         // while the word "nil" stands for no coordinate.
         m.fieldsAssets["Address.latitude"] = FieldAssets{false, false, snapshotTextAsset("12.5")};
         m.fieldsAssets["Address.longitude"] = FieldAssets{false, false, snapshotTextAsset("nil")};
       },
       [](const Form&, const Form& f) {
         const auto& address = fieldAs<AddressField>(snapshotField(f, "Address"));
         EXPECT_EQ(address.latitude, 12.5);
         EXPECT_EQ(address.longitude, std::nullopt);
       }},
      {"a subform without stored rows is emptied", nullptr, [](CoderFormModel& m) { m.subFormFieldAssets["Lines"].values.clear(); },
       [](const Form&, const Form& f) {
         // The subform's record is still in the snapshot, only without rows. That is taken as an
         // empty subform, so both the rows and their positions must go.
         EXPECT_EQ(snapshotLines(f).getEntriesCount(), 0);
         EXPECT_TRUE(snapshotLines(f).getEntryIndices().empty());
       }},
      {"row positions follow the stored order", nullptr,
       [](CoderFormModel& m) {
         auto& lines = m.subFormFieldAssets["Lines"];
         lines.values = {SubFormRow{SubFormEntryType::add, "r2", {}}, SubFormRow{SubFormEntryType::update, "r1", {}}};
         // These positions contradict the row order and name a row that does not exist. They must
         // have no effect: r2 is stored first and gets 0, r1 follows and gets 1, and "old"
         // disappears.
         lines.meta.entryIndices = {{"r1", 0}, {"old", 7}};
       },
       [](const Form&, const Form& f) {
         const std::unordered_map<std::string, std::int64_t> expected{{"r2", 0}, {"r1", 1}};
         EXPECT_EQ(snapshotLines(f).getEntryIndices(), expected);
       }},
      {"column flags come back where stored", nullptr,
       [](CoderFormModel& m) {
         auto& lines = m.subFormFieldAssets["Lines"];
         lines.meta.fieldProperties.clear();
         // A column's key has "nil" between the link names of the subform and the column. Column
         // "a" becomes hidden through it, while "c", left without an entry, keeps its parsed
         // state.
         lines.meta.fieldProperties["Lines.nil.a"] = SubFormProperties{true, false};
       },
       [](const Form&, const Form& f) {
         EXPECT_TRUE((*snapshotLines(f).getField("a"))->isHidden());
         EXPECT_FALSE((*snapshotLines(f).getField("c"))->isHidden());
       }},
      {"a subform without columns keeps its rows",
       [](Form& f) {
         // Removes the columns before the snapshot is made. Clearing the stored rows would empty a
         // subform that has columns, but without any the row count must stay as it was.
         Field lines = snapshotField(f, "Lines");
         lines.edit<SubFormField>()->fields.clear();
         f.setField(lines);
       },
       [](CoderFormModel& m) { m.subFormFieldAssets["Lines"].values.clear(); },
       [](const Form& parsed, const Form& f) { EXPECT_EQ(snapshotLines(f).getEntriesCount(), snapshotLines(parsed).getEntriesCount()); }},
      {"a record of another kind leaves the field as parsed", nullptr,
       [](CoderFormModel& m) {
         m.fieldsAssets["Photo"] = FieldAssets{true, true, snapshotTextAsset("x")};
         m.fieldsAssets["Title"] = FieldAssets{true, true, ValueAsset(SingleSelectFieldData{})};
       },
       [](const Form& parsed, const Form& f) {
         // A text record still brings back the states of a field it holds no value for.
         EXPECT_TRUE(snapshotField(f, "Photo")->isHidden());
         EXPECT_EQ(fieldAs<ImageField>(snapshotField(f, "Photo")).imageFieldValue,
                   fieldAs<ImageField>(snapshotField(parsed, "Photo")).imageFieldValue);
         // A single-select record does not fit a text field, so it is passed over whole: hidden
         // was stored as true, yet the title stays visible and keeps its text.
         EXPECT_FALSE(snapshotField(f, "Title")->isHidden());
         EXPECT_EQ(fieldAs<SingleLineField>(snapshotField(f, "Title")).fieldValue.value(), "Untitled");
       }},
      {"entries naming no field are ignored", nullptr,
       [](CoderFormModel& m) {
         m.fieldsAssets["Ghost"] = FieldAssets{true, true, snapshotTextAsset("x")};
         m.subFormFieldAssets["Ghosts"] = SubFormFieldAssets{};
       },
       [](const Form& parsed, const Form& f) { EXPECT_EQ(f.fields().size(), parsed.fields().size()); }},
      {"a stored text comes back", nullptr,
       [](CoderFormModel& m) { m.fieldsAssets["Remarks"] = FieldAssets{false, true, snapshotTextAsset("kept text")}; },
       [](const Form&, const Form& f) {
         // The value and the states come from the same record, whose flags are hidden first and
         // disabled second.
         EXPECT_EQ(fieldAs<MultiLineField>(snapshotField(f, "Remarks")).fieldValue.value(), "kept text");
         EXPECT_TRUE(snapshotField(f, "Remarks")->isDisabled());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form parsed = testing::draftFixtureForm();
    if (c.prepare) c.prepare(parsed);
    // Made after `prepare`, so the snapshot includes its changes, and before `restored` is copied,
    // so `edit` touches the snapshot alone.
    CoderFormModel model(parsed, std::nullopt, std::nullopt, std::nullopt);
    c.edit(model);
    // Starting from a copy leaves `parsed` as the reference for whatever `copyValues` must not
    // change.
    Form restored = parsed;
    copyValues(restored, model);
    c.check(parsed, restored);
  }
}

TEST(SnapshotModel, FieldsAreFiledUnderTheirKeys) {
  Form form = testing::draftFixtureForm();
  // Makes sure that the optional name is absent, as the check of the written members below
  // expects.
  form.appDisplayname.reset();
  const CoderFormModel model(form, std::nullopt, std::nullopt, std::nullopt);
  for (const char* key : {"Title", "Name", "Name.first_name", "Address", "Address.district_city", "Address.latitude",
                          "Address.longitude", "Scene"}) {
    EXPECT_TRUE(model.fieldsAssets.contains(key)) << key;
  }
  EXPECT_FALSE(model.fieldsAssets.contains("Lines"));
  EXPECT_TRUE(model.subFormFieldAssets.contains("Lines"));
  // A composite field's text lives in the entries of its parts; its own entry has a blank record
  // and serves for the flags.
  EXPECT_EQ(std::get<TextFieldData>(model.fieldsAssets.at("Name")._value.fieldData), blankTextFieldData());
  const JSON written = model.encodedJSON();
  for (const char* absent : {"appDisplayname", "viewLinkName", "recordLinkId", "nextURL", "clientData"}) {
    EXPECT_FALSE(written.contains(absent)) << absent;
  }
  EXPECT_EQ(CoderFormModel::decode(model.encodedData()), model);
}

TEST(SnapshotModel, APasswordIsKeptBlank) {
  SingleLineField password(testing::workFlowBase(FieldType::password, "pin"));
  password.fieldValue.setValue("1234");
  const Form form("acme", "orders", "Order", {Field(password)});
  const CoderFormModel model(form, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(std::get<TextFieldData>(model.fieldsAssets.at("pin")._value.fieldData), blankTextFieldData());
  // Searches all the written bytes and not just the field's record, so a password leaking through
  // another member would be found too.
  EXPECT_EQ(stringFromData(model.encodedData()).find("1234"), std::string::npos);
}

TEST(SnapshotModel, BytesThatDoNotReadAreRefusedWithATypedError) {
  const CoderFormModel model(testing::draftFixtureForm(), "view", "42", dataFromString("host"));
  const JSON written = model.encodedJSON();
  // Changes one member of an otherwise valid snapshot, so an error can only come from that member.
  const auto withMember = [&](const char* key, JSON value) {
    JSON changed = written;
    changed[key] = std::move(value);
    return dataFromString(changed.dump());
  };
  JSON withoutButtons = written;
  withoutButtons.erase("buttons");
  // The brackets balance, 600 opened and 600 closed, so the text is well-formed JSON and only its
  // depth can get it refused.
  std::string deep(600, '[');
  deep += std::string(600, ']');
  const struct {
    const char* name;
    Data bytes;
    Error error;
  } cases[] = {
      {"no JSON", dataFromString("{\"workSpaceName\""), ResponseError::invalidJSON},
      {"nested too deep", dataFromString(deep), ResponseError::invalidJSON},
      {"access type 9", withMember("formAccessType", 9), ParsingError::valueTypeMismatch("formAccessType")},
      {"client data no Base64", withMember("clientData", "aG9zdA"), ParsingError::valueTypeMismatch("clientData")},
      {"buttons missing", dataFromString(withoutButtons.dump()), ParsingError::valueNotFound("buttons")},
      {"a field state of another type", withMember("fieldsAssets", JSON{{"Title", 1}}), ParsingError::valueTypeMismatch("fieldsAssets")},
      {"a whole array", dataFromString("[]"), ParsingError::valueTypeMismatch("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)CoderFormModel::decode(c.bytes);
      // Reached only when `decode` returns, which would mean that bad bytes were accepted.
      ADD_FAILURE() << "read";
    } catch (const Error& error) {
      EXPECT_EQ(error, c.error) << error.description();
    }
  }
  // Counterpart to the refused code 9: the same edit with a code in range is read, so the refusal
  // is due to the value.
  const auto edit = CoderFormModel::decode(withMember("formAccessType", 3));
  EXPECT_EQ(edit.formAccessType, FormAccessType::editForm);
  // Members that the reader does not know are ignored and leave the result equal.
  EXPECT_EQ(CoderFormModel::decode(withMember("unknownMember", "x")), model);
  EXPECT_EQ(CoderFormModel::decode(model.encodedData()).clientData, dataFromString("host"));
}

}  // namespace
}  // namespace omcore
