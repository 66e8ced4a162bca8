// The reader over whole metas: the add, edit, bulk-edit and lookup fixtures of testing/ read into
// complete forms.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/Await.h"
#include "testing/FormReaderFixture.h"
#include "testing/FormRecordFixture.h"

namespace omcore {
namespace {

using testing::FormReaderComponent;
using testing::ScopedFormRuleParser;

/// Files each rule under its first condition field with the rule's task fields, as the rules layer
/// does for a plain rule; enough to see that the reader hands over the entries and the fields.
FormRules readerFixtureRules(const std::vector<JSONDictionary>& entries, const Form& form) {
  FormRules rules;
  for (const JSONDictionary& entry : entries) {
    const auto fields = entry.array<std::string>("condition_fields").value_or(std::vector<std::string>{});
    // The empty check has to come first, because front() on an empty vector is undefined. An entry
    // whose first condition field the form lacks is dropped, so it leaves no container behind.
    if (fields.empty() || !form.getField(fields.front())) continue;
    // Entries that share a first condition field get the same container, so their task fields add
    // up in entry order. Any further condition fields of an entry are not looked at.
    RuleContainer& container = rules[FieldAccessPath::field(fields.front())];
    for (const JSONDictionary& task : entry.array<JSONDictionary>("tasks").value_or(std::vector<JSONDictionary>{})) {
      const auto config = task.object("task_config");
      // Both branches yield a vector by value, which the range-for keeps alive for the whole loop.
      // A reference into the temporary optional would dangle after the first line.
      for (const std::string& name :
           config ? config->array<std::string>("FIELDS").value_or(std::vector<std::string>{}) : std::vector<std::string>{}) {
        container.taskFieldsAccessPath.push_back(FieldAccessPath::field(name));
      }
    }
  }
  return rules;
}

// Takes the asynchronous road a caller takes: parse the texts, start parseFormJSON and block until
// its promise settles. The meta and record are views, so their text must live until the call
// returns, which it does for a temporary string in the argument list.
Form readerFixtureForm(std::string_view meta, FormAccessType type, const FormParser& parser = FormParser(),
                       std::optional<std::string_view> record = std::nullopt) {
  // Stays empty when no record is given, so the reader is told that there is no record data rather
  // than being handed an empty dictionary.
  std::optional<JSONDictionary> data;
  if (record) data = JSONDictionary(JSON::parse(*record));
  return testing::await(parser.parseFormJSON(data, JSONDictionary(JSON::parse(meta)), type, FormReaderComponent(),
                                             std::nullopt, true));
}

// Gives the names in form order, so one comparison with a literal list checks which fields exist,
// that no extra one was read, and their sequence.
std::vector<std::string> readerFixtureLinkNames(const Form& form) {
  std::vector<std::string> names;
  for (const Field& field : form.fields()) names.push_back(field->linkName());
  return names;
}

TEST(FormReaderFixtures, AnAddFormReadsWhole) {
  const ScopedFormRuleParser rules(readerFixtureRules);
  // The meta is read twice in this test. readFormDefinition returns its reading at once, which
  // still shows the formula paths as a list; the later parseFormJSON delivers just the finished
  // form.
  const FormReading reading = FormParser().readFormDefinition(
      std::nullopt, JSONDictionary(JSON::parse(testing::kFormReaderAddMeta)), FormAccessType::liveForm,
      FormReaderComponent(), std::nullopt, true);
  // Holds one path for a main form field and one for a subform column. These are the paths the
  // initial formula pass turns into requests, so their order here is the order of asking.
  EXPECT_EQ(reading.executeFormulaInField,
            (std::vector<FieldAccessPath>{FieldAccessPath::field("Units"),
                                          FieldAccessPath::subFormField("Items", "", "Quantity")}));
  const Form form = readerFixtureForm(testing::kFormReaderAddMeta, FormAccessType::liveForm);

  EXPECT_EQ(form.linkName(), "Service_Request");
  EXPECT_EQ(form.displayName(), "Service Request");
  EXPECT_TRUE(form.hasOnLoad());
  EXPECT_EQ(form.timeZone(), "Europe/Berlin");
  EXPECT_EQ(form.dateFormat(), "dd-MMM-yyyy");
  EXPECT_TRUE(form.is24HourFormat());
  EXPECT_FALSE(form.isAdminUser());
  EXPECT_EQ(form.successMessage, "Thank you, we will call you back.");
  EXPECT_TRUE(form.allowBulkSubmit());
  EXPECT_EQ(form.captcha(), "0");
  EXPECT_EQ(form.layoutType(), FormLayoutType::leftRight);
  EXPECT_TRUE(form.isGeoLocationEnabled());
  EXPECT_FALSE(form.isStateless);
  EXPECT_EQ(form.geoFence(), GeoFence(52.52, 13.405, 2.5, "Kilometers", "You are outside the service area."));
  EXPECT_EQ(form.draftInfo, DraftInfo(true, true, std::nullopt));
  // A fatal check, since the next line dereferences the optional.
  ASSERT_TRUE(form.nextURL);
  EXPECT_EQ(form.nextURL->originalString(), "#Report:All_Requests");

  // Each button is flattened to "link name:sequence number:type", such as "check_stock:3:button".
  // A single vector comparison then covers all three properties and the button order, and a
  // mismatch prints as readable text.
  std::vector<std::string> buttons;
  for (const Button& button : form.buttons) {
    buttons.push_back(button.linkName() + ":" + std::to_string(button.sequenceNumber()) + ":" +
                      caseName(button.buttonType()));
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"submit:1:submit", "reset:2:reset", "check_stock:3:button",
                                               "save_as_drafts:4:saveAsDraft"}));

  EXPECT_EQ(readerFixtureLinkNames(form),
            (std::vector<std::string>{"Customer", "Contact", "Email", "Phone", "Site_Address", "Customer_Tier",
                                      "Request", "Subject", "Description", "Category", "Device", "Urgency",
                                      "Symptoms", "Under_Warranty", "Preferred_Day", "Preferred_Time", "Units",
                                      "Estimate", "Documents", "Invoice_Scan", "Invoice_No", "Summary",
                                      "Attachments", "Signature", "Terms", "Internal", "Manual", "Logged_At", "Items"}));
  // getIndex must agree with the position in fields(): "Customer" gives 0 and "Items", the last of
  // the 29 names above, gives 28. The cast keeps the comparison between signed numbers.
  for (std::size_t i = 0; i < form.fields().size(); ++i) {
    EXPECT_EQ(form.getIndex(form.fields()[i]->linkName()), static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(getValue(*form.getField("Customer_Tier")).kind(), InputValues::Case::singleSelectChoiceFieldValue);

  // AI links: the scan's model fills the invoice number (now a custom AI field) and a total the
  // form lacks; the summary stays computed from its two fields.
  const Form::QuvaFieldDictionary dependencies = {
      {FieldAccessPath::field("Summary"), {FieldAccessPath::field("Subject"), FieldAccessPath::field("Description")}},
      {FieldAccessPath::subFormField("Items", "", "Part_Note"), {FieldAccessPath::subFormField("Items", "", "Part_No")}}};
  // The dictionary runs from a computed field to the fields it is computed from. Invoice_No has no
  // key here, because a field filled from a scan is kept in the custom dictionary, which runs the
  // other way: from the scan to the names it fills.
  EXPECT_EQ(form.quvaFieldDictionary(), dependencies);
  // The dictionary comes back as a pointer, so it is checked for null before the lines below look
  // inside it.
  ASSERT_NE(form.customQuvaInformationDict(), nullptr);
  ASSERT_EQ(form.customQuvaInformationDict()->size(), 2u);
  // A target inside a subform is listed with its subform's name in front, "Items.Serial", while a
  // main form target such as "Invoice_No" stands alone. Code that matches these names against
  // fields has to handle both shapes.
  EXPECT_EQ(form.customQuvaInformationDict()->at(FieldAccessPath::subFormField("Items", "", "Label_Photo")).ocrFields,
            (std::set<std::string>{"Items.Serial"}));
  const auto* items = form.getField("Items")->typeCast<SubFormField>();
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->getEntriesCount(), 1);  // the definition's one default row
  const auto* serial = items->getField("Serial")->typeCast<QuvaField>();
  ASSERT_NE(serial, nullptr);
  EXPECT_TRUE(serial->isCustomQuvaField && serial->isDisabled());  // no value yet
  // Part_Note is computed from Part_No, as the dependencies above show, so it is an AI field
  // without being a custom one. Serial, filled from Label_Photo, is the opposite case.
  EXPECT_FALSE(items->getField("Part_Note")->typeCast<QuvaField>()->isCustomQuvaField);
  // A column is found by subform and field name; the row id in the path plays no part, so even
  // "any row" leads to the definition of Serial.
  EXPECT_EQ(form.getField(FieldAccessPath::subFormField("Items", "any row", "Serial"))->kind(), FieldKind::quva);
  // Here the row id does matter: it is carried from the question into the answer. Asking for
  // Part_No in "row9" names Item_Kind in "row9", so the caller gets a path to the dependent cell
  // of that same row.
  EXPECT_EQ(form.getLookupFieldAccessPath(FieldAccessPath::subFormField("Items", "row9", "Part_No")),
            (std::vector<FieldAccessPath>{FieldAccessPath::subFormField("Items", "row9", "Item_Kind")}));
  // Invoice_Total stays in the set although no field of the form has that name. Whoever walks
  // ocrFields must expect names that getField does not find.
  EXPECT_EQ(form.customQuvaInformationDict()->at(FieldAccessPath::field("Invoice_Scan")).ocrFields,
            (std::set<std::string>{"Invoice_No", "Invoice_Total"}));
  const auto* invoiceNo = form.getField("Invoice_No")->typeCast<QuvaField>();
  ASSERT_NE(invoiceNo, nullptr);
  EXPECT_TRUE(invoiceNo->isCustomQuvaField && invoiceNo->isDisabled());
  // These are the form's own date format, time zone and 24-hour setting checked further up. The
  // field carries a copy of the three, so it must be given them after the form's settings are
  // known.
  EXPECT_EQ(invoiceNo->dateFormatInfo, (DateFormatInfo{"dd-MMM-yyyy", "Europe/Berlin", true}));

  // Lookups that filter on the category; rules under their condition fields.
  EXPECT_EQ(form.getLookupFieldAccessPath(FieldAccessPath::field("Category")),
            (std::vector<FieldAccessPath>{FieldAccessPath::field("Device"), FieldAccessPath::field("Symptoms")}));
  EXPECT_TRUE(form.hasRule());
  EXPECT_TRUE(form.hasRule(FieldAccessPath::field("Category")));
  EXPECT_TRUE(form.hasRule(FieldAccessPath::field("Under_Warranty")));
  // The fixture files a rule under its first condition field alone, and no rule starts with
  // Subject. The check shows that hasRule with a path looks at that path, not merely at whether
  // the form has rules.
  EXPECT_FALSE(form.hasRule(FieldAccessPath::field("Subject")));
}

TEST(FormReaderFixtures, AnEditFormReadsItsSettingsWithoutDrafts) {
  const ScopedFormRuleParser rules(readerFixtureRules);
  // No record is passed, so what the test sees comes from the meta alone. It is also why the
  // subform below has no rows.
  const Form form = readerFixtureForm(testing::kFormReaderEditMeta, FormAccessType::editForm);
  EXPECT_EQ(form.formType, FormAccessType::editForm);
  EXPECT_TRUE(form.hasOnLoad());  // from "has_edit_on_load"
  EXPECT_FALSE(form.is24HourFormat());
  EXPECT_TRUE(form.isAdminUser());
  EXPECT_TRUE(form.isGeoLocationEnabled());
  EXPECT_EQ(form.layoutType(), FormLayoutType::topBottom);
  // Drafts were on for the add form in the test above; an edit form has them off.
  EXPECT_FALSE(form.draftInfo.isDraftsEnabled());
  EXPECT_EQ(form.buttons.size(), 2u);
  EXPECT_EQ(form.fields().size(), 13u);
  // A form opened to edit starts its subform without default rows.
  EXPECT_EQ(form.getField("Parts")->typeCast<SubFormField>()->getEntriesCount(), 0);
  EXPECT_TRUE(form.hasRule(FieldAccessPath::field("Status")));
  // An administrator sees the admin-only field.
  EXPECT_FALSE(form.getField("Technician_Email")->fieldBase().isHidden);
  EXPECT_FALSE(form.isSharedUser);
}

TEST(FormReaderFixtures, AnEditFormTakesTheRecordsValues) {
  const ScopedFormRuleParser rules(readerFixtureRules);
  // The first two arguments are the id of the record being edited and the link name of its report.
  // The parser hands both on to the formula requests it makes.
  const Form form = readerFixtureForm(testing::kFormReaderEditMeta, FormAccessType::editForm, FormParser("4471000000123001", "All_Orders", std::nullopt),
                                      testing::kFormReaderEditRecord);
  struct Case {
    const char* field;
    InputValues value;
  };
  SingleSelectChoiceFieldValue status;
  status.selectedChoice = Choice("open", "Open");
  MultiSelectChoiceFieldValue skills;
  skills.selectedChoices = {Choice("el", "Electrical"), Choice("pl", "Plumbing")};
  // The values keep their text form. Hours ends as "3.50" with its trailing zero, the date as
  // "15/03/2026" and not as a parsed date, and the notes still hold the entity "&amp;amp;" written
  // as "&amp;" rather than a bare ampersand.
  const std::vector<Case> cases = {
      {"Order_No", InputValues::textFieldValue("WO-2041")},
      {"Status", InputValues::singleSelectChoiceFieldValue(status)},
      {"Skills", InputValues::multiSelectChoiceFieldValue(skills)},
      {"Billable", InputValues::decisionFieldValue(true)},
      {"Due_Date", InputValues::textFieldValue("15/03/2026")},
      {"Hours", InputValues::textFieldValue("3.50")},
      {"Technician_Email", InputValues::textFieldValue("r.iyer@northwind.example")},
      {"Ticket_Link", InputValues::urlFieldValue("https://desk.northwind.example/t/88", "Ticket 88", "T-88")},
      {"Work_Notes", InputValues::textFieldValue("Replaced the fuse &amp; tested.")},
  };
  // The field name is streamed into each check, because a failing comparison would not otherwise
  // say which row of the table it came from.
  for (const auto& c : cases) EXPECT_EQ(getValue(*form.getField(c.field)), c.value) << c.field;
  const auto* phone = form.getField("Site_Phone")->typeCast<PhoneNumberField>();
  ASSERT_NE(phone, nullptr);
  // Looks at the number part through the typed field, which leaves the country code out of the
  // comparison.
  EXPECT_EQ(phone->numberFieldValue.value(), "9876543210");
  const auto* requester = form.getField("Requester")->typeCast<NameField>();
  // The parts of a name are reached by position: 0 holds the first name here and 1 the last name,
  // the slot that the path part "last_name" reaches in the lookup test. std::get throws if a part
  // is not a text part.
  EXPECT_EQ(std::get<TextSubField>(requester->subFields[0]).fieldValue.value(), "Meera");
  EXPECT_EQ(std::get<TextSubField>(requester->subFields[1]).fieldValue.value(), "Iyer");
  // The record's rows follow the rows the subform had (none when editing), in record order.
  const auto* parts = form.getField("Parts")->typeCast<SubFormField>();
  ASSERT_NE(parts, nullptr);
  // Fatal, because the loop below indexes the entries by position and would run past the end of a
  // shorter list.
  ASSERT_EQ(parts->getEntriesCount(), 2);
  const std::vector<std::pair<std::string, std::string>> rows = {{"4471000000200001", "F-10"},
                                                                 {"4471000000200002", "C-3"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SubFormEntry& row = parts->getEntries()[i];
    EXPECT_EQ(row.entryId, rows[i].first);
    EXPECT_EQ(row.entryType, SubFormEntryType::update);
    // Cells are keyed by a full path that includes the row's own id, so the first row's part
    // number sits under Parts, 4471000000200001, Part_No. A cell filed under another row's id, or
    // under none, would not be found.
    const auto cell = row.entry.find(FieldAccessPath::subFormField("Parts", row.entryId, "Part_No"));
    ASSERT_NE(cell, row.entry.end());
    EXPECT_EQ(getValue(cell->second), InputValues::textFieldValue(rows[i].second));
  }
  // Values are laid in by position: the index still finds every field where it is.
  for (std::size_t i = 0; i < form.fields().size(); ++i) {
    EXPECT_EQ(form.getIndex(form.fields()[i]->linkName()), static_cast<std::int64_t>(i));
  }
  // The same meta without record data keeps the definition's values.
  const Form empty = readerFixtureForm(testing::kFormReaderEditMeta, FormAccessType::editForm);
  EXPECT_EQ(getValue(*empty.getField("Order_No")), InputValues::textFieldValue(""));
}

TEST(FormReaderFixtures, ADecisionSentAsAJSONBooleanKeepsItsValueOnEveryRoad) {
  const ScopedFormRuleParser rules(readerFixtureRules);
  // The meta's own subform records, the edited record's field and the edited record's rows.
  JSON meta = JSON::parse(testing::kFormReaderEditMeta);
  // The loop variable is a reference, so the changes land in meta itself and reach the reader
  // through meta.dump() below.
  for (JSON& entry : meta["field_layout"]) {
    if (entry.value("link_name", "") != "Parts") continue;
    // Given pairs that each start with a string, the JSON library builds an object, not a list of
    // lists. The definition starts the box checked, so a row that reads false must have taken that
    // from its own value.
    entry["fields"].push_back({{"type", 16}, {"link_name", "Checked"}, {"initial", "true"}});
    // Rows listed in the meta itself are kept when editing, unlike the default rows. That is why
    // m1 and m2 lead the expected list, ahead of the record's r1 to r4.
    entry["subformrecords"] = JSON::parse(R"([{"ID": "m1", "Checked": true}, {"ID": "m2", "Checked": false}])");
  }
  JSON record = JSON::parse(testing::kFormReaderEditRecord);
  record["Billable"] = true;
  // Puts the same box in four shapes: a Boolean true, the text "true", a Boolean false and the
  // number 1. The first three are decision values; for the number decisionValue returns nothing.
  record["Parts"] = JSON::parse(R"([{"ID": "r1", "Checked": true}, {"ID": "r2", "Checked": "true"},
                                    {"ID": "r3", "Checked": false}, {"ID": "r4", "Checked": 1}])");
  const Form form = readerFixtureForm(meta.dump(), FormAccessType::editForm, FormParser(), record.dump());
  EXPECT_EQ(getValue(*form.getField("Billable")), InputValues::decisionFieldValue(true));

  const auto* parts = form.getField("Parts")->typeCast<SubFormField>();
  ASSERT_NE(parts, nullptr);
  // A number is no decision value: r4 records no cell for it.
  const std::vector<std::pair<std::string, std::optional<bool>>> expected = {
      {"m1", true}, {"m2", false}, {"r1", true}, {"r2", true}, {"r3", false}, {"r4", std::nullopt}};
  ASSERT_EQ(parts->getEntriesCount(), static_cast<std::int64_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SubFormEntry& row = parts->getEntries()[i];
    EXPECT_EQ(row.entryId, expected[i].first);
    const auto cell = row.entry.find(FieldAccessPath::subFormField("Parts", row.entryId, "Checked"));
    // This tests whether the optional holds anything, not the Boolean in it: m2 and r3 hold false
    // and go on to the value check. For r4 a missing cell is required, since a cell reading false
    // would mean the number had been taken as unchecked.
    if (!expected[i].second) {
      EXPECT_EQ(cell, row.entry.end()) << row.entryId;
      continue;
    }
    ASSERT_NE(cell, row.entry.end()) << row.entryId;
    EXPECT_EQ(getValue(cell->second), InputValues::decisionFieldValue(*expected[i].second)) << row.entryId;
  }

  // A JSON false over a checked definition clears it.
  record["Billable"] = false;
  // The field is reached by position, so the assertion on the next line confirms that it was
  // Billable that got the new default. If the fixture's layout changes, the test stops there.
  meta["field_layout"][0]["fields"][3]["initial"] = true;
  ASSERT_EQ(meta["field_layout"][0]["fields"][3]["link_name"], "Billable");
  const Form cleared = readerFixtureForm(meta.dump(), FormAccessType::editForm, FormParser(), record.dump());
  EXPECT_EQ(getValue(*cleared.getField("Billable")), InputValues::decisionFieldValue(false));
  // The counterpart without a record: the same meta reads as checked. So the false above came from
  // the record and was not simply a default that failed to load.
  EXPECT_EQ(getValue(*readerFixtureForm(meta.dump(), FormAccessType::editForm).getField("Billable")),
            InputValues::decisionFieldValue(true));
}

TEST(FormReaderFixtures, RecordValuesOfEveryKindReachTheirFields) {
  // The record-value reader's own fixture, through the whole reader: every field the record names
  // ends with another value than the definition gave it.
  const Form plain = readerFixtureForm(testing::kFormRecordFixtureMeta, FormAccessType::editForm);
  const Form edited = readerFixtureForm(testing::kFormRecordFixtureMeta, FormAccessType::editForm, FormParser(),
                                        testing::kFormRecordFixtureRecord);
  const JSON record = JSON::parse(testing::kFormRecordFixtureRecord);
  std::size_t changed = 0;
  // Walks the record's own keys, so a key added to the fixture is compared without a change here.
  for (const auto& [key, value] : record.items()) {
    const auto before = plain.getField(key);
    if (!before) continue;  // "ID", the CRM id companion, the subform and keys that name no field
    const auto after = edited.getField(key);
    ASSERT_TRUE(after) << key;
    if (key == "Seq") {
      // The server numbers records: an auto-number field takes nothing from the record.
      EXPECT_TRUE(getValue(*before) == getValue(*after));
      continue;
    }
    const InputValues old = getValue(*before);
    const InputValues now = getValue(*after);
    const auto* oldMedia = old.getIf<InputValues::Case::mediaFieldValue>();
    const auto* newMedia = now.getIf<InputValues::Case::mediaFieldValue>();
    // Both sides must be media for the path comparison. If just one of them were, the plain
    // comparison in the other branch would handle the pair.
    if (oldMedia != nullptr && newMedia != nullptr) {
      // Media values without a source path compare equal by their (absent) data: compare the paths.
      EXPECT_NE(oldMedia->fieldValue.sourcePath(), newMedia->fieldValue.sourcePath()) << key;
    } else {
      EXPECT_FALSE(old == now) << key << " kept the definition's value";
    }
    ++changed;
  }
  // Guards the loop against passing on too little: a key that finds no field is skipped without a
  // failure, so a field the record forgot shows up only in this count.
  EXPECT_EQ(changed, plain.fields().size() - 3);  // all but the two sections and the auto-number
  CRMFieldValue lead;
  lead.value = "Ada Lovelace";
  lead.id = "4000000001";
  EXPECT_EQ(getValue(*edited.getField("Lead")), InputValues::crmFieldValue(lead));
}

TEST(FormReaderFixtures, ABulkEditReadsNoRules) {
  const ScopedFormRuleParser rules(readerFixtureRules);
  const Form form = readerFixtureForm(testing::kFormReaderBulkEditMeta, FormAccessType::bulkEditForm);
  EXPECT_FALSE(form.hasRule());
  EXPECT_TRUE(form.rules().empty());
  EXPECT_FALSE(form.draftInfo.isDraftsEnabled());
  EXPECT_EQ(readerFixtureLinkNames(form), (std::vector<std::string>{"Order", "Status", "Due_Date", "Technician_Email"}));
  // The same meta for an edit reads its malformed rules and fails with the rule parser's error.
  const ScopedFormRuleParser strict([](const std::vector<JSONDictionary>& entries, const Form&) -> FormRules {
    // Called for its exception alone: the first entry without a usable "condition_fields" makes
    // requiredText throw, and the cast drops the result on purpose.
    for (const JSONDictionary& entry : entries) (void)entry.requiredText("condition_fields");
    return {};
  });
  // The promise is kept instead of going through readerFixtureForm, which waits for a form. The
  // exception thrown inside the rule parser has to arrive as this promise's rejection, not escape
  // from the call.
  const Promise<Form> edit = FormParser().parseFormJSON(
      std::nullopt, JSONDictionary(JSON::parse(testing::kFormReaderBulkEditMeta)), FormAccessType::editForm,
      FormReaderComponent(), std::nullopt, true);
  EXPECT_EQ(testing::awaitError(edit), Error(ParsingError::valueNotFound("condition_fields")));
}

TEST(FormReaderFixtures, AFormOpenedFromALookupTakesThePassedValues) {
  LookupPassParamConfiguration passed;
  // Wraps each value in a shared pointer to const, the shape setParamValue takes. The values go in
  // before the lookup configuration is built from `passed` further down.
  auto pass = [&](FieldAccessPath receiver, InputValues value) {
    passed.setParamValue(receiver, std::make_shared<const InputValues>(std::move(value)));
  };
  pass(FieldAccessPath::field("Device_Category"), InputValues::textFieldValue("install"));
  pass(FieldAccessPath::field("Covered"), InputValues::textFieldValue("true"));
  pass(FieldAccessPath::compositeField("Owner", "last_name"), InputValues::textFieldValue("Lindqvist"));
  // Passes a phone value to a text field on purpose: the two parts are joined without a separator,
  // "+49" and "151" giving "+49151" below.
  pass(FieldAccessPath::field("Model"), InputValues::phoneNumberFieldValue("+49", "151"));
  pass(FieldAccessPath::field("Serial_No"), InputValues::textFieldValue(""));  // empty: the field keeps its value
  pass(FieldAccessPath::field("Unknown"), InputValues::textFieldValue("ignored"));
  const LookUpAPIConfiguration lookup("field-service", "", "Devices", FormAccessType::lookupForm,
                                      FormInfo("Visits", "Visits", "field-service", "acme", std::nullopt, std::nullopt),
                                      FieldAccessPath::field("Device"), std::nullopt, "", {}, {}, passed);
  // The lookup goes in through the parser, not through the read call, so the reader finds the
  // passed values there while the call itself stays the same as for other forms.
  const FormParser parser("", "", lookup);

  const Form form = readerFixtureForm(testing::kFormReaderLookupMeta, FormAccessType::lookupForm, parser);
  EXPECT_EQ(form.formType, FormAccessType::lookupForm);
  const auto* category = form.getField("Device_Category")->typeCast<DropdownField>();
  // The passed text "install" serves as both halves of the selected choice.
  EXPECT_EQ(category->fieldValue.selectedChoice, Choice("install", "install"));
  // Selecting a passed value leaves the list of choices at its two entries; no third one is added
  // for it.
  EXPECT_EQ(category->fieldValue.choices.size(), 2u);
  EXPECT_EQ(getValue(*form.getField("Covered")), InputValues::decisionFieldValue(true));
  EXPECT_EQ(getValue(*form.getField("Model")), InputValues::textFieldValue("+49151"));
  EXPECT_EQ(getValue(*form.getField("Serial_No")), InputValues::textFieldValue(""));
  const auto* owner = form.getField("Owner")->typeCast<NameField>();
  EXPECT_EQ(std::get<TextSubField>(owner->subFields[1]).fieldValue.value(), "Lindqvist");
  // The path named the last name alone, so the other part of the composite is left as the
  // definition had it.
  EXPECT_EQ(std::get<TextSubField>(owner->subFields[0]).fieldValue.value(), "");
  // The value passed for "Unknown" neither fails the read nor adds a field.
  EXPECT_EQ(form.fields().size(), 6u);
}

}  // namespace
}  // namespace omcore
