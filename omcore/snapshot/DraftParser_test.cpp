#include "omcore/snapshot/DraftParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/ChangeSetChecks.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/DraftReplyFixture.h"

namespace omcore {
namespace {

using testing::draftReply;
using testing::draftTaskTexts;

template <class T>
const T& fieldAs(const Form& form, std::string_view linkName) {
  static thread_local std::optional<Field> held;
  held = form.getField(linkName);
  if (!held) throw std::runtime_error("the form has no field " + std::string(linkName));
  const T* typed = held->typeCast<T>();
  if (typed == nullptr) throw std::runtime_error("the field " + std::string(linkName) + " is of another kind");
  return *typed;
}

std::vector<std::string> keysOf(const std::vector<Choice>& choices) {
  std::vector<std::string> keys;
  for (const Choice& choice : choices) keys.push_back(choice.key);
  return keys;
}

const SubField& partOf(const Form& form, std::string_view linkName, std::string_view part) {
  for (const SubField& each : fieldAs<CompositeFieldProtocol>(form, linkName).subFields) {
    if (subFieldProtocol(each).linkName == part) return each;
  }
  throw std::runtime_error("no part " + std::string(part));
}

WorkFlowChangeSet restored(const Form& form, std::string_view reply) {
  return DraftParser(form).restore(JSON::parse(reply));
}

class DraftRestoreTest : public ::testing::Test {
 protected:
  testing::ScopedDraftClock clock;
  const Form form = testing::draftFixtureForm();
};

// ---------------------------------------------------------------------------------------------
// The reply gate.

TEST_F(DraftRestoreTest, ARepliesThatIsNoDraftIsRefusedAndRestoresNothing) {
  struct GateCase {
    std::string label;
    std::string reply;
    Error error;
  };
  const std::vector<GateCase> cases{
      {"code as a text", R"({"code": "3000", "draft": {}})", Error(ResponseError::invalidJSON)},
      {"draft as a list", R"({"code": 3000, "draft": []})", Error(ResponseError::invalidJSON)},
      {"no draft", R"({"code": 3000})", Error(ResponseError::invalidJSON)},
      {"no code", R"({"draft": {}})", Error(ResponseError::invalidJSON)},
      {"code as a Boolean", R"({"code": true, "draft": {}})", Error(ResponseError::invalidJSON)},
      {"a fractional code", R"({"code": 3000.5, "draft": {}})", Error(ResponseError::invalidJSON)},
      {"another code with a message", R"({"code": 3001, "message": "Gone", "draft": {}})",
       Error(FormError::errorMessage("Gone"))},
      {"another code with an error text", R"({"code": 9131, "error": "No such draft"})",
       Error(FormError::errorMessage("No such draft"))},
      {"the message before the error", R"({"code": 2945, "message": "First", "error": "Second"})",
       Error(FormError::errorMessage("First"))},
      {"another code without a text", R"({"code": 3001, "message": 12})", Error(ResponseError::invalidJSON)},
      {"a list", R"([{"code": 3000, "draft": {}}])", Error(ResponseError::invalidJSON)},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Promise<WorkFlowChangeSet> promise = DraftParser(form).parseFrom(JSON::parse(c.reply));
    ASSERT_TRUE(promise.isRejected());
    EXPECT_EQ(promise.error(), c.error) << promise.error()->what();
  }
}

TEST_F(DraftRestoreTest, AnEmptyDraftGivesNoTasksOverTheGivenForm) {
  for (const char* reply : {R"({"code": 3000, "draft": {}})", R"({"code": 3000.0, "draft": {}, "extra": 1})"}) {
    const Promise<WorkFlowChangeSet> promise = DraftParser(form).parseFrom(JSON::parse(reply));
    ASSERT_TRUE(promise.isFulfilled()) << reply;
    const WorkFlowChangeSet changeSet = *promise.value();
    testing::expectNoTasks(changeSet);
    ASSERT_EQ(changeSet.alteredForm.fields().size(), form.fields().size());
    for (std::size_t i = 0; i < form.fields().size(); ++i) {
      EXPECT_TRUE(changeSet.alteredForm.fields()[i].sharesStorageWith(form.fields()[i])) << i;
    }
  }
}

TEST_F(DraftRestoreTest, MembersNamingNoFieldOrHoldingNoObjectAreSkipped) {
  const WorkFlowChangeSet changeSet = restored(form, draftReply(R"({
    "Nowhere": {"field_value": "x"}, "Title": "a text", "Qty": {"field_value": "7"}, "Texts": 12})"));
  EXPECT_EQ(draftTaskTexts(changeSet), (std::vector<std::string>{"fieldSetValue Qty", "fieldEnable Qty", "fieldShow Qty"}));
  EXPECT_EQ(fieldAs<NumberField>(changeSet.alteredForm, "Qty").fieldValue.value(), "7");
  EXPECT_EQ(fieldAs<SingleLineField>(changeSet.alteredForm, "Title").fieldValue.value(), "Untitled");
}

TEST_F(DraftRestoreTest, EntriesAreVisitedInTheReplysMemberOrder) {
  const WorkFlowChangeSet changeSet =
      restored(form, draftReply(R"({"Qty": {"field_value": "1"}, "Title": {"field_value": "t"}, "Due": {"field_value": "d"}})"));
  const std::vector<std::string> tasks = draftTaskTexts(changeSet);
  ASSERT_EQ(tasks.size(), 9U);
  EXPECT_EQ(tasks[0], "fieldSetValue Qty");
  EXPECT_EQ(tasks[3], "fieldSetValue Title");
  EXPECT_EQ(tasks[6], "fieldSetValue Due");
}

// ---------------------------------------------------------------------------------------------
// Recording.

TEST_F(DraftRestoreTest, RecordingWritesTheFieldAndItsStatesWithThreeTasks) {
  WorkFlowChangeSet changeSet({}, {}, {}, form);
  Form working = form;
  Field title = *form.getField("Title");
  DraftParser::modify(changeSet, working, title, "Title", false, true);
  EXPECT_EQ(draftTaskTexts(changeSet),
            (std::vector<std::string>{"fieldSetValue Title", "fieldEnable Title", "fieldHide Title"}));
  EXPECT_TRUE(changeSet.tasksPriority().empty());
  EXPECT_TRUE(changeSet.taskIdentifiers().empty());
  EXPECT_TRUE(working.getField("Title")->fieldBase().isHidden);
  EXPECT_TRUE(changeSet.alteredForm.getField("Title")->fieldBase().isHidden);
  EXPECT_EQ(*changeSet.alteredForm.getIndex("Title"), *form.getIndex("Title"));
  EXPECT_FALSE(form.getField("Title")->fieldBase().isHidden);

  DraftParser::modify(changeSet, working, title, "Title", true, false);
  EXPECT_EQ(draftTaskTexts(changeSet),
            (std::vector<std::string>{"fieldSetValue Title", "fieldEnable Title", "fieldHide Title", "fieldSetValue Title",
                                      "fieldDisable Title", "fieldShow Title"}));
  EXPECT_TRUE(changeSet.alteredForm.getField("Title")->fieldBase().isDisabled);

  // A name the form does not hold: the entries, and the form unchanged.
  Field stray = title;
  DraftParser::modify(changeSet, working, stray, "Stray", false, false);
  EXPECT_EQ(changeSet.taskType.size(), 9U);
  EXPECT_EQ(changeSet.alteredForm.fields().size(), form.fields().size());
}

// ---------------------------------------------------------------------------------------------
// Readers.

TEST(DraftChoiceOfPair, TakesExactlyAnIdAndOneOtherMember) {
  struct PairCase {
    DraftParser::TextMap map;
    std::optional<Choice> choice;
  };
  const std::vector<PairCase> cases{
      {{{"id", "5"}, {"text", "Red"}}, Choice::undecoded("5", "Red")},
      {{{"id", "5"}, {"x", "y"}}, Choice::undecoded("5", "")},
      {{{"id", "5"}, {"text", "R&amp;D"}}, Choice::undecoded("5", "R&D")},
      {{{"id", "5"}, {"text", "Red"}, {"more", "1"}}, std::nullopt},
      {{{"text", "Red"}}, std::nullopt},
      {{{"id", ""}, {"text", "Red"}}, std::nullopt},
      {{{"x", "5"}, {"text", "Red"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const PairCase& c : cases) EXPECT_EQ(DraftParser::getChoicesFrom(c.map), c.choice) << c.map.size();
}

TEST(DraftTextAsObject, IsTheObjectAJSONTextHolds) {
  testing::DiagnosticsCapture diagnostics;
  EXPECT_EQ(DraftParser::convertToDictionary(R"({"a": 1})"), JSON::parse(R"({"a": 1})"));
  EXPECT_EQ(DraftParser::convertToDictionary("[1]"), std::nullopt);
  EXPECT_EQ(DraftParser::convertToDictionary("\"a\""), std::nullopt);
  EXPECT_EQ(DraftParser::convertToDictionary("plain words"), std::nullopt);
  EXPECT_EQ(DraftParser::convertToDictionary(""), std::nullopt);
  EXPECT_EQ(DraftParser::convertToDictionary(" {secret-value"), std::nullopt);
  // A plain text is no fault; a broken object is reported without the text it could not read.
  const std::vector<std::string> messages = diagnostics.messages("drafts");
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_EQ(messages[0].find("secret"), std::string::npos) << messages[0];
}


// ---------------------------------------------------------------------------------------------
// Main-form fields by kind: each row is a draft, the exact change set and the altered form.

struct DecoderCase {
  std::string label;
  std::string draft;
  std::vector<std::string> tasks;
  std::function<void(const Form&)> expect = {};
  /// A diagnostic from "drafts" that must arrive (a part of its text).
  std::string warning = {};
};

std::vector<std::string> three(const std::string& linkName, bool disabled = false, bool hidden = false) {
  return {"fieldSetValue " + linkName, std::string(disabled ? "fieldDisable " : "fieldEnable ") + linkName,
          std::string(hidden ? "fieldHide " : "fieldShow ") + linkName};
}

std::vector<std::string> statesOnly(const std::string& linkName, bool disabled = false, bool hidden = false) {
  return {std::string(disabled ? "fieldDisable " : "fieldEnable ") + linkName,
          std::string(hidden ? "fieldHide " : "fieldShow ") + linkName};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::optional<Choice> selectedOf(const Form& form, std::string_view linkName) {
  const auto field = form.getField(linkName);
  if (const auto* single = field->typeCast<SingleSelectChoiceFieldProtocol>()) return single->fieldValue.selectedChoice;
  if (const auto* user = field->typeCast<UserSingleSelectField>()) return user->fieldValue.selectedChoice;
  if (const auto* integration = field->typeCast<IntegrationField>()) return integration->fieldValue.selectedChoice;
  throw std::runtime_error("no single choice field " + std::string(linkName));
}

std::vector<std::string> selectedKeysOf(const Form& form, std::string_view linkName) {
  const auto field = form.getField(linkName);
  if (const auto* multi = field->typeCast<MultiSelectChoiceFieldProtocol>()) return keysOf(multi->fieldValue.selectedChoices);
  if (const auto* user = field->typeCast<UserMultiSelectField>()) return keysOf(user->fieldValue.selectedChoices);
  throw std::runtime_error("no multiple choice field " + std::string(linkName));
}

std::vector<DecoderCase> decoderCases() {
  std::vector<DecoderCase> cases;
  const auto add = [&](DecoderCase c) { cases.push_back(std::move(c)); };

  // Texts.
  add({"number text: value and previous value", R"({"Qty": {"field_value": "12"}})", three("Qty"), [](const Form& f) {
         EXPECT_EQ(fieldAs<NumberField>(f, "Qty").fieldValue.value(), "12");
         EXPECT_EQ(fieldAs<NumberField>(f, "Qty").fieldValue.previousValue(), "12");
       }});
  add({"number as a JSON number: the states alone", R"({"Qty": {"field_value": 12, "is_hidden": true}})",
       statesOnly("Qty", false, true), [](const Form& f) {
         EXPECT_EQ(fieldAs<NumberField>(f, "Qty").fieldValue.value(), "");
         EXPECT_TRUE(fieldAs<NumberField>(f, "Qty").isHidden());
       }});
  add({"no value is the empty text; states as the entry says",
       R"({"Title": {"is_disabled": true, "is_hidden": "true"}})", three("Title", true, false), [](const Form& f) {
         EXPECT_EQ(fieldAs<SingleLineField>(f, "Title").fieldValue.value(), "");
         EXPECT_TRUE(fieldAs<SingleLineField>(f, "Title").isDisabled());
         EXPECT_FALSE(fieldAs<SingleLineField>(f, "Title").isHidden());
       }});
  add({"multi-line text", R"({"Remarks": {"field_value": "a\nb"}})", three("Remarks"),
       [](const Form& f) { EXPECT_EQ(fieldAs<MultiLineField>(f, "Remarks").fieldValue.value(), "a\nb"); }});
  add({"date-time in the display pattern", R"({"Meeting": {"field_value": "05-Mar-2026 02:30 PM"}})", three("Meeting"),
       [](const Form& f) { EXPECT_EQ(fieldAs<DateTimeField>(f, "Meeting").fieldValue.value(), "05-Mar-2026 14:30"); }});
  add({"decision box", R"({"Agree": {"field_value": "TRUE"}})", three("Agree"),
       [](const Form& f) { EXPECT_TRUE(fieldAs<DecisionBox>(f, "Agree").fieldValue.value); }});
  add({"notes", R"({"Hint": {"field_value": "<i>x</i>"}})", three("Hint"), [](const Form& f) {
         EXPECT_EQ(fieldAs<NotesField>(f, "Hint").htmlText, "<i>x</i>");
         EXPECT_EQ(fieldAs<NotesField>(f, "Hint").previousValue, "<i>x</i>");
       }});
  add({"phone with its calling code", R"({"Phone": {"field_value": "+919876543210"}})", three("Phone"), [](const Form& f) {
         const auto& phone = fieldAs<PhoneNumberField>(f, "Phone");
         EXPECT_EQ(phone.numberFieldValue.value(), "9876543210");
         ASSERT_TRUE(phone.countryFieldValue.selectedChoice);
         EXPECT_EQ(phone.countryFieldValue.selectedChoice->value, "+91");
         EXPECT_EQ(phone.countryFieldValue.previousValue, phone.countryFieldValue.selectedChoice);
       }});
  add({"phone as a list: the states alone", R"({"Phone": {"field_value": ["+91"], "is_disabled": true}})",
       statesOnly("Phone", true)});

  // Choices.
  add({"radio: new options go before the other option", R"({"Colour": {"modified_choices": [{"id": "9", "text": "New"}]}})",
       three("Colour"), [](const Form& f) {
         const auto& radio = fieldAs<RadioField>(f, "Colour");
         EXPECT_EQ(keysOf(radio.fieldValue.choices), (std::vector<std::string>{"red", "9", "ALLOW_OTHER_CHOICES"}));
         EXPECT_EQ(keysOf(radio.fieldValue.modifiedChoices), std::vector<std::string>{"9"});
         EXPECT_EQ(radio.fieldValue.selectedChoice, std::nullopt);
       }});
  add({"a modified pair of three members adds nothing",
       R"({"Status": {"field_value": "open", "modified_choices": [{"id": "9", "text": "New", "more": "1"}]}})", three("Status"),
       [](const Form& f) {
         EXPECT_EQ(keysOf(fieldAs<DropdownField>(f, "Status").fieldValue.choices), (std::vector<std::string>{"open", "closed"}));
         EXPECT_EQ(selectedOf(f, "Status"), Choice::undecoded("open", "open"));
       }});
  add({"cleared drop-down whose value is a number: clear, the states and the warning",
       R"({"Status": {"field_value": 12, "clear_existing_choices": true}})", joined({"clear Status"}, statesOnly("Status")),
       [](const Form& f) {
         const auto& status = fieldAs<DropdownField>(f, "Status");
         EXPECT_TRUE(status.fieldValue.choices.empty());
         EXPECT_TRUE(status.fieldValue.existingChoicesCleared);
         EXPECT_TRUE(status.fetchedAllChoices);
       },
       "Error Occured"});
  add({"cleared drop-down keeps the draft's choice although no option is loaded",
       R"({"Status": {"field_value": "closed", "clear_existing_choices": true}})", joined({"clear Status"}, three("Status")),
       [](const Form& f) { EXPECT_EQ(selectedOf(f, "Status"), Choice::undecoded("closed", "closed")); }});
  add({"clear given as the text true does not clear", R"({"Status": {"field_value": "open", "clear_existing_choices": "true"}})",
       three("Status"),
       [](const Form& f) { EXPECT_EQ(fieldAs<DropdownField>(f, "Status").fieldValue.choices.size(), 2U); }});
  add({"drop-down: a list of texts selects the first", R"({"Status": {"field_value": "[\"A\",\"B\"]"}})", three("Status"),
       [](const Form& f) { EXPECT_EQ(selectedOf(f, "Status"), Choice::undecoded("A", "A")); }});
  add({"drop-down: a quoted text", R"({"Status": {"field_value": "\"A\""}})", three("Status"),
       [](const Form& f) { EXPECT_EQ(selectedOf(f, "Status"), Choice::undecoded("A", "A")); }});
  add({"drop-down: a bare text, its references decoded", R"({"Status": {"field_value": "R&amp;D"}})", three("Status"),
       [](const Form& f) { EXPECT_EQ(selectedOf(f, "Status"), Choice::undecoded("R&D", "R&D")); }});
  add({"drop-down: a list of pairs, elements of other shapes skipped",
       R"({"Status": {"field_value": [{"id": "closed", "text": "Closed"}, {"id": 1, "text": "x"}, "open"]}})", three("Status"),
       [](const Form& f) { EXPECT_EQ(selectedOf(f, "Status"), Choice::undecoded("closed", "Closed")); }});
  add({"checkbox: the loaded keys of the list, in order", R"({"Tags": {"field_value": "[\"C\",\"X\",\"A\",\"C\"]"}})",
       three("Tags"), [](const Form& f) { EXPECT_EQ(selectedKeysOf(f, "Tags"), (std::vector<std::string>{"C", "A"})); }});
  add({"lookup drop-down: an id and text pair", R"({"Customer": {"field_value": "{\"id\":\"9\",\"text\":\"Globex &amp; Co\"}"}})",
       three("Customer"), [](const Form& f) {
         EXPECT_EQ(selectedOf(f, "Customer"), Choice::undecoded("9", "Globex & Co"));
         EXPECT_EQ(keysOf(fieldAs<DropdownField>(f, "Customer").fieldValue.choices),
                   (std::vector<std::string>{"3000000123"}));
       }});
  add({"lookup drop-down: an empty id restores the states alone",
       R"({"Customer": {"field_value": "{\"id\":\"\",\"text\":\"x\"}", "is_hidden": true}})", statesOnly("Customer", false, true),
       [](const Form& f) { EXPECT_EQ(selectedOf(f, "Customer"), std::nullopt); }});
  add({"lookup drop-down: no text is recorded as it is", R"({"Customer": {"field_value": 5}})", three("Customer")});
  add({"lookup checkbox: a list of pairs", R"({"Parts": {"field_value": "[{\"id\":\"p1\",\"text\":\"Bolt\"},{\"id\":\"p2\"}]"}})",
       three("Parts"), [](const Form& f) { EXPECT_EQ(selectedKeysOf(f, "Parts"), std::vector<std::string>{"p1"}); }});

  // Users.
  add({"users: an empty text restores the states alone", R"({"Owner": {"field_value": ""}})", statesOnly("Owner")});
  add({"users: an empty list", R"({"Watchers": {"field_value": "[]"}})", three("Watchers"),
       [](const Form& f) { EXPECT_TRUE(selectedKeysOf(f, "Watchers").empty()); }});
  add({"users: a pair", R"({"Owner": {"field_value": "{\"id\":\"u7\",\"text\":\"Uma\"}"}})", three("Owner"),
       [](const Form& f) { EXPECT_EQ(selectedOf(f, "Owner"), Choice::undecoded("u7", "Uma")); }});
  add({"users: neither shape", R"({"Owner": {"field_value": "u7"}})", statesOnly("Owner")});

  // Name and address.
  add({"address object: the field's three, then one per member",
       R"({"Address": {"field_value": "{\"district_city\":\"Pune\",\"country\":\"india\",\"zip\":\"411\"}"}})",
       joined(three("Address"), {"fieldSetValue Address.district_city", "fieldSetValue Address.country",
                                 "fieldSetValue Address.zip"}),
       [](const Form& f) {
         EXPECT_EQ(std::get<TextSubField>(partOf(f, "Address", "district_city")).fieldValue.value(), "Pune");
         const auto& country = std::get<SingleSelectChoiceSubField>(partOf(f, "Address", "country"));
         // The decoder hands the text over as the choice itself: an offered display text in any
         // case, so the choice is stored as the draft gave it.
         EXPECT_EQ(country.fieldValue.selectedChoice, Choice::undecoded("india", "india"));
         EXPECT_EQ(country.fieldValue.previousValue, country.fieldValue.selectedChoice);
       }});
  add({"address object with a numeric member: no part set",
       R"({"Address": {"field_value": "{\"district_city\":\"Pune\",\"zip\":411}"}})", three("Address"),
       [](const Form& f) { EXPECT_EQ(std::get<TextSubField>(partOf(f, "Address", "district_city")).fieldValue.value(), ""); }});
  add({"name: a text that is no object", R"({"Name": {"field_value": "Ada"}})", three("Name")});

  // Media, links, records.
  // "image_type" is a text whose decimal value is 1: "01" and "+1" are that value too.
  for (const char* type : {"1", "01", "+1"}) {
    add({std::string("image tag with image type ") + type,
         std::string(R"({"Photo": {"field_value": "<img src='a/b.png'>", "image_type": ")") + type + "\"}}",
         three("Photo"), [](const Form& f) {
           EXPECT_EQ(fieldAs<ImageField>(f, "Photo").imageFieldValue.sourcePath(), "a/b.png");
           EXPECT_EQ(fieldAs<ImageField>(f, "Photo").urlFieldValue.value(), "a/b.png");
           EXPECT_EQ(fieldAs<ImageField>(f, "Photo").urlFieldValue.previousValue(), "a/b.png");
         }});
  }
  for (const char* type : {R"(, "image_type": "2")", "", R"(, "image_type": 1)", R"(, "image_type": " 1")",
                           R"(, "image_type": "1.0")", R"(, "image_type": "")"}) {
    add({std::string("image tag, another image type") + type,
         std::string(R"({"Photo": {"field_value": "<img src='a/b.png'>")") + type + "}}", three("Photo"), [](const Form& f) {
           EXPECT_EQ(fieldAs<ImageField>(f, "Photo").imageFieldValue.sourcePath(),
                     "/sharedBy/appLinkName/viewLinkName/fieldName/image/a/b.png");
           EXPECT_EQ(fieldAs<ImageField>(f, "Photo").urlFieldValue.value(), "a/b.png");
         }});
  }
  add({"image descriptor", R"({"Photo": {"field_value": "{\"docName\":\"p.png\",\"original\":\"o.png\"}"}})", three("Photo"),
       [](const Form& f) {
         const auto& image = fieldAs<ImageField>(f, "Photo").imageFieldValue;
         EXPECT_EQ(image.sourcePath(), "p.png");
         EXPECT_EQ(image.title, "p.png");
         ASSERT_TRUE(image.nimbra);
         EXPECT_EQ(image.nimbra->original, "o.png");
         EXPECT_EQ(fieldAs<ImageField>(f, "Photo").urlFieldValue.value(), "");
       }});
  add({"image: an empty text is recorded as it is", R"({"Photo": {"field_value": ""}})", three("Photo")});
  add({"audio descriptor", R"({"Voice": {"field_value": "{\"original\":\"v.mp4\"}"}})", three("Voice"), [](const Form& f) {
         const auto& voice = fieldAs<AudioField>(f, "Voice").fieldValue;
         EXPECT_EQ(voice.sourcePath(), "v.mp4");
         ASSERT_TRUE(voice.nimbra);
         EXPECT_EQ(voice.nimbra->original, "v.mp4");
       }});
  add({"audio: an empty descriptor", R"({"Voice": {"field_value": "{}"}})", three("Voice"),
       [](const Form& f) { EXPECT_EQ(fieldAs<AudioField>(f, "Voice").fieldValue.sourcePath(), ""); }});
  add({"file upload path", R"({"Upload": {"field_value": "/files/a.pdf"}})", three("Upload"), [](const Form& f) {
         EXPECT_EQ(fieldAs<FileUploadField>(f, "Upload").fieldValue.sourcePath(), "/files/a.pdf");
         EXPECT_FALSE(fieldAs<FileUploadField>(f, "Upload").fieldValue.nimbra);
       }});
  add({"URL with title and link text", R"({"Site": {"field_value": "https://e.example", "title": "T", "link_name": "L"}})",
       three("Site"), [](const Form& f) {
         const auto& site = fieldAs<UrlField>(f, "Site");
         EXPECT_EQ(site.urlFieldValue.value(), "https://e.example");
         EXPECT_EQ(site.urlFieldValue.previousValue(), "https://e.example");
         EXPECT_EQ(site.titleFieldValue.value(), "T");
         EXPECT_EQ(site.linkNameFieldValue.value(), "L");
         EXPECT_EQ(site.linkNameFieldValue.previousValue(), "L");
       }});
  add({"URL whose title is no text: the states alone", R"({"Site": {"field_value": "https://e.example", "title": 1}})",
       statesOnly("Site")});
  add({"CRM users module: name and e-mail", R"({"Staff": {"field_value": "{\"id\":\"S-2\",\"UserName\":\"Ann\",\"EmailID\":\"E1\"}"}})",
       three("Staff"), [](const Form& f) {
         ASSERT_TRUE(fieldAs<CRMField>(f, "Staff").selectedValue);
         EXPECT_EQ(fieldAs<CRMField>(f, "Staff").selectedValue->value, "Ann - E1");
         EXPECT_EQ(fieldAs<CRMField>(f, "Staff").selectedValue->id, "S-2");
       }});
  add({"CRM users module: an id alone", R"({"Staff": {"field_value": "{\"id\":\"S-2\"}"}})", statesOnly("Staff"),
       [](const Form& f) { EXPECT_FALSE(fieldAs<CRMField>(f, "Staff").selectedValue); }});
  add({"CRM: an id and text pair", R"({"Lead": {"field_value": "{\"id\":\"L-1\",\"text\":\"Initech\"}"}})", three("Lead"),
       [](const Form& f) {
         ASSERT_TRUE(fieldAs<CRMField>(f, "Lead").selectedValue);
         EXPECT_EQ(fieldAs<CRMField>(f, "Lead").selectedValue->value, "Initech");
       }});
  add({"CRM: no JSON object", R"({"Lead": {"field_value": "Initech"}})", statesOnly("Lead")});
  add({"integration: no JSON is the empty choice", R"({"Ticket": {"field_value": "T-9"}})", three("Ticket"),
       [](const Form& f) { EXPECT_EQ(selectedOf(f, "Ticket"), Choice::undecoded("", "")); }});
  for (const char* id : {"", R"("model_id":"x",)"}) {
    add({std::string("AR model without a usable id: ") + id,
         std::string(R"({"Scene": {"field_value": "{\"model\":{)") + [&] {
           std::string escaped;
           for (const char ch : std::string(id)) {
             if (ch == '"') escaped += '\\';
             escaped += ch;
           }
           return escaped;
         }() + R"(\"model_name\":\"Pump\"}}"}})",
         three("Scene"), [](const Form& f) {
           const auto& scene = fieldAs<ARField>(f, "Scene").fieldValue;
           ASSERT_TRUE(scene.model);
           EXPECT_EQ(scene.model->id, 1);
           EXPECT_EQ(scene.model->name, "Pump");
         }});
  }
  add({"AR: no model keeps the value", R"({"Scene": {"field_value": "{\"other\":{}}"}})", three("Scene"),
       [](const Form& f) { EXPECT_FALSE(fieldAs<ARField>(f, "Scene").fieldValue.model); }});
  return cases;
}

TEST_F(DraftRestoreTest, EveryKindRestoresItsValueAndRecordsItsTasks) {
  for (const DecoderCase& c : decoderCases()) {
    SCOPED_TRACE(c.label);
    testing::DiagnosticsCapture diagnostics;
    WorkFlowChangeSet changeSet({}, {}, {}, form);
    try {
      changeSet = restored(form, draftReply(c.draft));
    } catch (const Error& error) {
      ADD_FAILURE() << error.what();
      continue;
    }
    EXPECT_EQ(draftTaskTexts(changeSet), c.tasks);
    EXPECT_TRUE(changeSet.tasksPriority().empty());
    if (c.expect) c.expect(changeSet.alteredForm);
    if (!c.warning.empty()) {
      EXPECT_TRUE(diagnostics.waitFor("drafts", c.warning, std::chrono::seconds(0)));
    }
  }
}


TEST_F(DraftRestoreTest, ABrokenListOrObjectIsReportedOnceWithoutItsValue) {
  testing::DiagnosticsCapture diagnostics;
  const WorkFlowChangeSet changeSet = restored(
      form, draftReply(R"({"Status": {"field_value": "[\"secret-word\""}, "Owner": {"field_value": "\n {pass"}})"));
  EXPECT_EQ(draftTaskTexts(changeSet), joined(three("Status"), statesOnly("Owner")));
  const std::vector<std::string> messages = diagnostics.messages("drafts");
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_NE(messages[0].find("Status"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("Owner"), std::string::npos) << messages[1];
  for (const std::string& message : messages) {
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    EXPECT_EQ(message.find("pass"), std::string::npos) << message;
  }
}

// ---------------------------------------------------------------------------------------------
// Subforms.

const SubFormField& linesOf(const Form& form) { return fieldAs<SubFormField>(form, "Lines"); }

std::optional<FieldValue> cellOf(const SubFormField& lines, const std::string& entryId, std::string_view column) {
  const auto row = lines.getEntry(entryId);
  if (!row) throw std::runtime_error("no row " + entryId);
  const auto found = row->entry.find(FieldAccessPath::subFormField("Lines", entryId, column));
  if (found == row->entry.end()) return std::nullopt;
  return found->second;
}

std::string cellText(const SubFormField& lines, const std::string& entryId, std::string_view column) {
  const auto cell = cellOf(lines, entryId, column);
  if (!cell) return "<none>";
  if (const auto* text = std::get_if<TextFieldValue>(&*cell)) return text->value();
  return "<not a text>";
}

class DraftSubFormTest : public DraftRestoreTest {
 protected:
  /// The fixture form whose subform holds its three rows of the record and one row added on the
  /// device.
  Form withAddedRow() const {
    Form changed = form;
    auto lines = changed.getField("Lines");
    lines->edit<SubFormField>()->createEmptyEntries(1);
    changed.setField(*lines);
    return changed;
  }
  const std::string row1 = std::string(testing::kDraftFirstRowId);
  const std::string row2 = row1 + "_1";
};

TEST_F(DraftSubFormTest, TheFixtureSubformHoldsThreeRowsOfTheRecord) {
  const SubFormField& lines = linesOf(withAddedRow());
  ASSERT_EQ(lines.getEntriesCount(), 4);
  EXPECT_EQ(lines.getEntries()[0].entryType, SubFormEntryType::update);
  EXPECT_EQ(lines.getEntries()[3].entryType, SubFormEntryType::add);
}

TEST_F(DraftSubFormTest, AnEmptyRowListEmptiesTheSubformAndListsItsRecordRows) {
  const Form given = withAddedRow();
  const WorkFlowChangeSet changeSet = restored(given, draftReply(R"({"Lines": {"rows": []}})"));
  EXPECT_EQ(draftTaskTexts(changeSet), std::vector<std::string>{"insertRow Lines"});
  const SubFormField& lines = linesOf(changeSet.alteredForm);
  EXPECT_EQ(lines.getEntriesCount(), 0);
  std::vector<std::string> deleted;
  for (const SubFormEntry& row : linesOf(given).getEntries()) {
    if (row.entryType == SubFormEntryType::update) deleted.push_back(row.entryId);
  }
  EXPECT_EQ(lines.getDeletedEntries(), deleted);
  EXPECT_EQ(deleted.size(), 3U);
  EXPECT_TRUE(lines.shouldShowAddEntry);
  EXPECT_TRUE(lines.shouldShowDeleteEntry);
}

TEST_F(DraftSubFormTest, ColumnsStatesAndActionsAreApplied) {
  struct SubFormCase {
    std::string label;
    std::string entry;
    std::vector<std::string> tasks;
    std::function<void(const SubFormField&)> expect;
  };
  const std::vector<SubFormCase> cases{
      {"hidden columns, a name of no column and a repeat",
       R"({"hidden_columns": ["a", "b", "a"], "disabled_columns": ["c"], "hide_delete": true})",
       {"fieldMetaUpdate Lines..a", "fieldMetaUpdate Lines..b", "fieldMetaUpdate Lines..a", "fieldMetaUpdate Lines..c",
        "insertRow Lines"},
       [](const SubFormField& lines) {
         EXPECT_TRUE((*lines.getField("a"))->isHidden());
         EXPECT_FALSE((*lines.getField("c"))->isHidden());
         EXPECT_TRUE((*lines.getField("c"))->isDisabled());
         EXPECT_FALSE((*lines.getField("a"))->isDisabled());
         EXPECT_TRUE(lines.shouldShowAddEntry);
         EXPECT_FALSE(lines.shouldShowDeleteEntry);
       }},
      {"disabled subform: its task first", R"({"is_disabled": true, "hidden_columns": ["c"], "hide_add": true})",
       {"fieldDisable Lines", "fieldMetaUpdate Lines..c", "insertRow Lines"},
       [](const SubFormField& lines) {
         EXPECT_TRUE(lines.isDisabled());
         EXPECT_FALSE(lines.isHidden());
         EXPECT_FALSE(lines.shouldShowAddEntry);
       }},
      {"hidden and disabled subform", R"({"is_disabled": true, "is_hidden": true})",
       {"fieldDisable Lines", "fieldHide Lines", "insertRow Lines"},
       [](const SubFormField& lines) { EXPECT_TRUE(lines.isHidden()); }},
      {"lists of other shapes count as none", R"({"hidden_columns": "a", "disabled_columns": [1], "hide_add": "true"})",
       {"insertRow Lines"}, [](const SubFormField& lines) { EXPECT_TRUE(lines.shouldShowAddEntry); }},
  };
  for (const SubFormCase& c : cases) {
    SCOPED_TRACE(c.label);
    const WorkFlowChangeSet changeSet = restored(form, draftReply(R"({"Lines": )" + c.entry + "}"));
    EXPECT_EQ(draftTaskTexts(changeSet), c.tasks);
    c.expect(linesOf(changeSet.alteredForm));
    // Rows never reach the column definitions.
    EXPECT_EQ(linesOf(changeSet.alteredForm).getField("a")->typeCast<SingleLineField>()->fieldValue.value(),
              linesOf(form).getField("a")->typeCast<SingleLineField>()->fieldValue.value());
  }
}

TEST_F(DraftSubFormTest, AHiddenSubformAfterOtherFieldsKeepsThemRestored) {
  const WorkFlowChangeSet changeSet =
      restored(form, draftReply(R"({"Title": {"field_value": "kept"}, "Lines": {"is_hidden": true, "rows": []}})"));
  ASSERT_EQ(draftTaskTexts(changeSet), joined(three("Title"), {"fieldHide Lines", "insertRow Lines"}));
  // Every altered form the restore passes on holds the restored title, so a host that applies the
  // entries one by one never sees the fresh form again.
  EXPECT_EQ(fieldAs<SingleLineField>(changeSet.alteredForm, "Title").fieldValue.value(), "kept");
}

TEST_F(DraftSubFormTest, RowsAndTheirCellsAreRestoredByColumnKind) {
  const WorkFlowChangeSet changeSet = restored(form, draftReply(R"({"Lines": {"rows": [
    {"a": {"field_value": "first"}, "Pick": {"field_value": "a &amp; b"}, "Ghost": {"field_value": "x"}, "c": "no object",
     "Boxes": {"field_value": "[\"x\",\"y\"]", "clear_existing_choices": true},
     "Pic": {"field_value": "pic.png"}, "Account": {"field_value": "Acme"},
     "Person": {"field_value": "{\"id\":\"u1\",\"text\":\"Ann\"}"},
     "Product": {"field_value": "{\"id\":\"p9\",\"text\":\"Gear\"}", "modified_choices": [{"id": "p9", "text": "Gear"}, {"text": "no id"}]},
     "Where": {"field_value": "{\"city2\":\"Pune\",\"country\":\"India\",\"nowhere\":\"x\"}"},
     "Link": {"field_value": "https://e.example", "title": "T"},
     "Film": {"field_value": "{\"docName\":\"f.mp4\"}", "is_hidden": true}},
    {"c": {"field_value": "second"}}]}})"));
  EXPECT_EQ(draftTaskTexts(changeSet), std::vector<std::string>{"insertRow Lines"});
  const SubFormField& lines = linesOf(changeSet.alteredForm);
  ASSERT_EQ(lines.getEntriesCount(), 2);
  EXPECT_EQ(lines.getEntries()[0].entryId, row1);
  EXPECT_EQ(lines.getEntries()[1].entryId, row2);
  EXPECT_EQ(lines.getEntries()[0].entryType, SubFormEntryType::add);

  EXPECT_EQ(cellText(lines, row1, "a"), "first");
  EXPECT_EQ(cellText(lines, row1, "c"), "");
  EXPECT_EQ(cellText(lines, row2, "a"), "new a");
  EXPECT_EQ(cellText(lines, row2, "c"), "second");

  const auto pick = std::get<SingleSelectChoiceFieldValue>(*cellOf(lines, row1, "Pick"));
  EXPECT_EQ(pick.selectedChoice, Choice::undecoded("a & b", "a & b"));

  const auto boxes = std::get<MultiSelectChoiceFieldValue>(*cellOf(lines, row1, "Boxes"));
  EXPECT_TRUE(boxes.choices.empty());
  EXPECT_EQ(keysOf(boxes.selectedChoices), (std::vector<std::string>{"x", "y"}));

  const auto product = std::get<SingleSelectChoiceFieldValue>(*cellOf(lines, row1, "Product"));
  EXPECT_EQ(product.selectedChoice, Choice::undecoded("p9", "Gear"));
  EXPECT_EQ(keysOf(product.choices), (std::vector<std::string>{"p9", ""}));

  const auto pic = std::get<ImageFieldValue>(*cellOf(lines, row1, "Pic"));
  EXPECT_EQ(pic.sourcePath(), "/sharedBy/appLinkName/viewLinkName/fieldName/image/pic.png");

  // A CRM cell that is no JSON keeps the value the new row was made with.
  const SubFormEntry fresh = SubFormField::createEmptyEntry("Lines", linesOf(form).fields, row1, {});
  const auto account = fresh.entry.find(FieldAccessPath::subFormField("Lines", row1, "Account"));
  EXPECT_EQ(cellOf(lines, row1, "Account").has_value(), account != fresh.entry.end());

  const auto person = std::get<SingleSelectChoiceFieldValue>(*cellOf(lines, row1, "Person"));
  EXPECT_EQ(person.selectedChoice, Choice::undecoded("u1", "Ann"));

  const SubFormEntry& first = lines.getEntries()[0];
  const auto city = first.entry.find(FieldAccessPath::subFormCompositeField("Where", "Lines", row1, "city2"));
  ASSERT_NE(city, first.entry.end());
  EXPECT_EQ(std::get<TextFieldValue>(city->second).value(), "Pune");
  EXPECT_FALSE(first.entry.contains(FieldAccessPath::subFormCompositeField("Where", "Lines", row1, "nowhere")));

  EXPECT_EQ(std::get<MediaFieldValue>(*cellOf(lines, row1, "Film")).sourcePath(), "f.mp4");
  // A cell's own hidden flag is not restored.
  EXPECT_FALSE(first.entryFieldsHiddenInfo.at(FieldAccessPath::subFormField("Lines", row1, "Film")));
  // The column definitions keep their values.
  EXPECT_EQ(lines.getField("a")->typeCast<SingleLineField>()->fieldValue.value(), "new a");
}

// A choice field's value as the platform keeps it in a draft is often the option's own text, no
// JSON: it is restored as that option, and it is no fault to report.
TEST_F(DraftSubFormTest, PlainChoiceValuesAreRestoredWithoutAWarning) {
  testing::DiagnosticsCapture diagnostics;
  const WorkFlowChangeSet changeSet = restored(form, draftReply(R"({
      "Status": {"field_value": "closed"},
      "Colour": {"field_value": "red"},
      "Lines": {"rows": [{"Pick": {"field_value": "fuse"}}]}})"));
  EXPECT_EQ(draftTaskTexts(changeSet), joined(joined(three("Status"), three("Colour")), {"insertRow Lines"}));
  EXPECT_EQ(selectedOf(changeSet.alteredForm, "Status"), Choice::undecoded("closed", "closed"));
  EXPECT_EQ(selectedOf(changeSet.alteredForm, "Colour"), Choice::undecoded("red", "red"));
  const SubFormField& lines = linesOf(changeSet.alteredForm);
  ASSERT_EQ(lines.getEntriesCount(), 1);
  EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(*cellOf(lines, row1, "Pick")).selectedChoice,
            Choice::undecoded("fuse", "fuse"));
  EXPECT_EQ(diagnostics.messages("drafts"), std::vector<std::string>{});
}

TEST_F(DraftSubFormTest, ARowListWithOneRowOfAnotherShapeGivesNoRows) {
  const WorkFlowChangeSet changeSet =
      restored(form, draftReply(R"({"Lines": {"rows": [{"a": {"field_value": "first"}}, "not a row"]}})"));
  EXPECT_EQ(linesOf(changeSet.alteredForm).getEntriesCount(), 0);
}

TEST_F(DraftSubFormTest, RowsPastTheSubformsMaximumAreNotRestored) {
  // A reply of any size costs at most the rows the subform takes; without a maximum every row
  // comes back.
  struct Case {
    int maximum;  // "maximum_rows" of the subform's definition
    int rows;
    int restored;
    std::optional<std::string> report;
  };
  const std::vector<Case> cases = {
      {50, 53, 50, "the draft of subform Lines holds 3 rows past its maximum of 50; they were not restored"},
      {50, 50, 50, std::nullopt},
      {2, 200, 2, "the draft of subform Lines holds 198 rows past its maximum of 2; they were not restored"},
      {0, 60, 60, std::nullopt},
      {-1, 3, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maximum) + " / " + std::to_string(c.rows));
    std::string meta(testing::kFormMetaDraftFamily);
    const std::string limit = R"("ref_form": "Line_Form", "ref_application": "orders", "maximum_rows": 50)";
    const auto at = meta.find(limit);
    ASSERT_NE(at, std::string::npos);
    meta.replace(at, limit.size(), R"("ref_form": "Line_Form", "ref_application": "orders", "maximum_rows": )" +
                                       std::to_string(c.maximum));
    const Form limited = testing::draftFixtureForm(meta);
    ASSERT_EQ(linesOf(limited).maximumRows(), c.maximum);
    std::string rows;
    for (int i = 0; i < c.rows; ++i) {
      rows += (i == 0 ? "" : ",") + std::string(R"({"a": {"field_value": "row )") + std::to_string(i) + "\"}}";
    }
    testing::DiagnosticsCapture diagnostics;
    const WorkFlowChangeSet changeSet = restored(limited, draftReply(R"({"Lines": {"rows": [)" + rows + "]}}"));
    const SubFormField& lines = linesOf(changeSet.alteredForm);
    ASSERT_EQ(lines.getEntriesCount(), c.restored);
    // The first rows are the ones kept, in order.
    const auto& entries = lines.getEntries();
    EXPECT_EQ(cellText(lines, entries.front().entryId, "a"), "row 0");
    EXPECT_EQ(cellText(lines, entries.back().entryId, "a"), "row " + std::to_string(c.restored - 1));
    EXPECT_EQ(draftTaskTexts(changeSet), std::vector<std::string>{"insertRow Lines"});
    std::vector<std::string> reports;
    for (const std::string& message : diagnostics.messages("drafts")) {
      if (message.find("maximum") != std::string::npos) reports.push_back(message);
    }
    EXPECT_EQ(reports, c.report ? std::vector<std::string>{*c.report} : std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------------------------
// One reply of every kind.

TEST_F(DraftRestoreTest, AReplyOfEveryKindGivesTheWholeChangeSet) {
  testing::DiagnosticsCapture diagnostics;
  const WorkFlowChangeSet changeSet = restored(form, testing::kDraftReplyEveryKind);
  const std::vector<std::string> expected{
      "fieldSetValue Title", "fieldDisable Title", "fieldShow Title",
      "fieldSetValue Qty", "fieldEnable Qty", "fieldShow Qty",
      "fieldSetValue Remarks", "fieldEnable Remarks", "fieldHide Remarks",
      "fieldSetValue Due", "fieldEnable Due", "fieldShow Due",
      "fieldSetValue Meeting", "fieldEnable Meeting", "fieldShow Meeting",
      "fieldSetValue Agree", "fieldEnable Agree", "fieldShow Agree",
      "fieldSetValue Total", "fieldEnable Total", "fieldShow Total",
      "fieldSetValue Hint", "fieldEnable Hint", "fieldShow Hint",
      "fieldSetValue Phone", "fieldEnable Phone", "fieldShow Phone",
      "fieldSetValue Status", "fieldEnable Status", "fieldShow Status",
      "fieldSetValue Colour", "fieldEnable Colour", "fieldShow Colour",
      "fieldSetValue Tags", "fieldEnable Tags", "fieldShow Tags",
      "fieldSetValue Customer", "fieldEnable Customer", "fieldShow Customer",
      "fieldSetValue Parts", "fieldEnable Parts", "fieldShow Parts",
      "fieldSetValue Owner", "fieldEnable Owner", "fieldShow Owner",
      "fieldSetValue Watchers", "fieldEnable Watchers", "fieldShow Watchers",
      "fieldSetValue Ticket", "fieldEnable Ticket", "fieldShow Ticket",
      "fieldSetValue Lead", "fieldEnable Lead", "fieldShow Lead",
      "fieldSetValue Staff", "fieldEnable Staff", "fieldShow Staff",
      "fieldSetValue Name", "fieldEnable Name", "fieldShow Name",
      "fieldSetValue Name.first_name", "fieldSetValue Name.last_name",
      "fieldSetValue Address", "fieldEnable Address", "fieldShow Address",
      "fieldSetValue Address.district_city", "fieldSetValue Address.country",
      "fieldSetValue Site", "fieldEnable Site", "fieldShow Site",
      "fieldSetValue Photo", "fieldEnable Photo", "fieldShow Photo",
      "fieldSetValue Voice", "fieldEnable Voice", "fieldShow Voice",
      "fieldSetValue Clip", "fieldEnable Clip", "fieldShow Clip",
      "fieldSetValue Upload", "fieldEnable Upload", "fieldShow Upload",
      "fieldSetValue Scene", "fieldEnable Scene", "fieldShow Scene",
      "fieldMetaUpdate Lines..c", "insertRow Lines"};
  EXPECT_EQ(draftTaskTexts(changeSet), expected);
  EXPECT_TRUE(changeSet.formChangeSet.empty());
  EXPECT_TRUE(changeSet.tasksPriority().empty());
  EXPECT_TRUE(changeSet.taskIdentifiers().empty());
  EXPECT_TRUE(changeSet.setValueTaskStrings().empty());

  const Form& f = changeSet.alteredForm;
  EXPECT_EQ(fieldAs<SingleLineField>(f, "Title").fieldValue.value(), "Pump repair");
  EXPECT_TRUE(fieldAs<SingleLineField>(f, "Title").isDisabled());
  EXPECT_EQ(fieldAs<NumberField>(f, "Qty").fieldValue.value(), "12");
  EXPECT_TRUE(fieldAs<MultiLineField>(f, "Remarks").isHidden());
  EXPECT_EQ(fieldAs<DateField>(f, "Due").fieldValue.value(), "05-Mar-2026");
  EXPECT_EQ(fieldAs<DateTimeField>(f, "Meeting").fieldValue.value(), "05-Mar-2026 14:30");
  EXPECT_TRUE(fieldAs<DecisionBox>(f, "Agree").fieldValue.value);
  EXPECT_EQ(fieldAs<FormulaField>(f, "Total").fieldValue.value(), "42");
  EXPECT_EQ(fieldAs<NotesField>(f, "Hint").htmlText, "<i>kept</i>");
  EXPECT_EQ(fieldAs<PhoneNumberField>(f, "Phone").numberFieldValue.value(), "9876543210");
  EXPECT_EQ(selectedOf(f, "Status"), Choice::undecoded("closed", "closed"));
  EXPECT_EQ(selectedOf(f, "Colour"), Choice::undecoded("Teal", "Teal"));
  EXPECT_EQ(keysOf(fieldAs<RadioField>(f, "Colour").fieldValue.choices),
            (std::vector<std::string>{"red", "teal", "ALLOW_OTHER_CHOICES"}));
  EXPECT_EQ(selectedKeysOf(f, "Tags"), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(selectedOf(f, "Customer"), Choice::undecoded("3000000999", "Globex & Co"));
  EXPECT_EQ(selectedKeysOf(f, "Parts"), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(selectedOf(f, "Owner"), Choice::undecoded("u7", "Uma"));
  EXPECT_EQ(selectedKeysOf(f, "Watchers"), std::vector<std::string>{"u1"});
  EXPECT_EQ(selectedOf(f, "Ticket"), Choice::undecoded("T-9", "Broken pump"));
  EXPECT_EQ(fieldAs<CRMField>(f, "Lead").selectedValue->value, "Initech");
  EXPECT_EQ(fieldAs<CRMField>(f, "Staff").selectedValue->value, "Ann - E1");
  EXPECT_EQ(std::get<TextSubField>(partOf(f, "Name", "first_name")).fieldValue.value(), "Ada");
  EXPECT_EQ(std::get<TextSubField>(partOf(f, "Name", "last_name")).fieldValue.previousValue(), "Lovelace");
  EXPECT_EQ(std::get<TextSubField>(partOf(f, "Address", "district_city")).fieldValue.value(), "Pune");
  EXPECT_EQ(fieldAs<UrlField>(f, "Site").titleFieldValue.value(), "Example");
  EXPECT_EQ(fieldAs<UrlField>(f, "Site").linkNameFieldValue.value(), "Go");
  EXPECT_EQ(fieldAs<ImageField>(f, "Photo").imageFieldValue.sourcePath(), "a/b.png");
  EXPECT_EQ(fieldAs<AudioField>(f, "Voice").fieldValue.sourcePath(), "v.mp4");
  EXPECT_EQ(fieldAs<VideoField>(f, "Clip").fieldValue.sourcePath(), "/v/clip.mp4");
  EXPECT_EQ(fieldAs<FileUploadField>(f, "Upload").fieldValue.sourcePath(), "report.pdf");
  EXPECT_EQ(fieldAs<FileUploadField>(f, "Upload").fieldValue.nimbra->fileSize, 1200);
  const auto& scene = fieldAs<ARField>(f, "Scene").fieldValue;
  ASSERT_TRUE(scene.model);
  EXPECT_EQ(scene.model->id, 17);
  EXPECT_EQ(scene.model->modelPath, "k/pump.usdz");
  EXPECT_EQ(scene.model->thumbnailFilePath, "k/pump.png");
  EXPECT_EQ(scene.model->modelFileURL, "https://files.example/pump.usdz");

  const SubFormField& lines = linesOf(f);
  EXPECT_FALSE(lines.shouldShowAddEntry);
  EXPECT_TRUE((*lines.getField("c"))->isHidden());
  ASSERT_EQ(lines.getEntriesCount(), 2);
  const std::string row1(testing::kDraftFirstRowId);
  EXPECT_EQ(cellText(lines, row1, "a"), "first");
  EXPECT_EQ(std::get<SingleSelectChoiceFieldValue>(*cellOf(lines, row1, "Pick")).selectedChoice, Choice::undecoded("a & b", "a & b"));
  EXPECT_EQ(cellText(lines, row1 + "_1", "c"), "second");
  EXPECT_EQ(keysOf(std::get<MultiSelectChoiceFieldValue>(*cellOf(lines, row1 + "_1", "Boxes")).selectedChoices),
            std::vector<std::string>{"x"});
  EXPECT_EQ(lines.getDeletedEntries().size(), 3U);

  // Nothing in the reply failed to decode; the tag text and the plain texts read as themselves,
  // without a word.
  EXPECT_EQ(diagnostics.messages("drafts"), std::vector<std::string>{});
  // The given form is untouched.
  EXPECT_EQ(fieldAs<SingleLineField>(form, "Title").fieldValue.value(), "Untitled");
  EXPECT_EQ(linesOf(form).getEntriesCount(), 3);
}

}  // namespace
}  // namespace omcore
