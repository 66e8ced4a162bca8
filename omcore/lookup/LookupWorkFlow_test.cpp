// Dependent lookups, the select-all fetch, the initial CRM records and the criteria vocabulary.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/definition/FormLoadPasses.h"
#include "omcore/lookup/DynamicPickListService.h"
#include "omcore/lookup/LookupCriteria.h"
#include "omcore/lookup/LookupWorkFlowInstallation.h"
#include "testing/LookupFixture.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using testing::fieldAs;

// Makes the service without a record or a report. The screen may be left out where a test looks
// just at the change sets returned.
std::shared_ptr<DynamicPickListService> pickListService(
    const Form& form, const FieldAccessPath& origin,
    std::shared_ptr<FormOnUserInputResponseProtocol> delegate = nullptr) {
  return DynamicPickListService::make(std::nullopt, std::nullopt, form, origin, std::move(delegate));
}

// Gives a row by reference although getEntry hands out a copy: the copy is kept in a static that
// the next call overwrites. Use the reference, or copy the row, before asking for another one. An
// unknown id gives an empty entry; the form must have the field `items`.
const SubFormEntry& lookupRow(const Form& form, std::string_view id) {
  static SubFormEntry none;
  const auto field = form.getField("items");
  static std::optional<SubFormEntry> kept;
  kept = fieldAs<SubFormField>(*field).getEntry(id);
  return kept ? *kept : none;
}

// A cell is named by subform and field, with its row as a separate number in text form: row r3
// becomes "items.product" with row_number "3". When the row can't be found there is no number, and
// the row id stays in the name instead, as in "items.gone.product".
TEST(DependentLookupTasks, EachDependentGetsOneClearTaskNamingItsRow) {
  const auto service = pickListService(testing::lookupForm(), FieldAccessPath::field("Country"));
  struct Case {
    FieldAccessPath path;
    JSON expected;
  };
  const std::vector<Case> cases = {
      {FieldAccessPath::field("City"), JSON{{"task", "lookup_choice_clear"}, {"field_name", "City"}}},
      {FieldAccessPath::subFormField("items", "r3", "product"),
       JSON{{"task", "lookup_choice_clear"}, {"field_name", "items.product"}, {"row_number", "3"}}},
      {FieldAccessPath::subFormField("items", "r1", "product"),
       JSON{{"task", "lookup_choice_clear"}, {"field_name", "items.product"}, {"row_number", "1"}}},
      {FieldAccessPath::subFormField("items", "gone", "product"),
       JSON{{"task", "lookup_choice_clear"}, {"field_name", "items.gone.product"}}},
      {FieldAccessPath::subFormField("Notes", "r1", "product"),
       JSON{{"task", "lookup_choice_clear"}, {"field_name", "Notes.r1.product"}}},
  };
  for (const Case& c : cases) {
    const std::vector<JSON> tasks = service->constructClearChoiceJson(c.path);
    ASSERT_EQ(tasks.size(), 1U);
    EXPECT_EQ(tasks[0], c.expected) << c.expected.dump();
  }
}

// Paths that can't be cleared are skipped without an error: a cell or row that is not there, a
// missing field, a field without choices to clear, a composite path. What remains is recorded in
// the order given.
TEST(DependentLookupTasks, ClearingRecordsEachClearedFieldOrCellOnce) {
  const Form form = testing::lookupForm();
  const auto service = pickListService(form, FieldAccessPath::field("Country"));
  const FieldAccessPath product = FieldAccessPath::subFormField("items", "r2", "product");
  const FieldAccessPath parts = FieldAccessPath::subFormField("items", "r2", "parts");
  struct Case {
    std::vector<FieldAccessPath> given;
    std::vector<FieldAccessPath> recorded;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{FieldAccessPath::field("City")}, {FieldAccessPath::field("City")}},
      {{product}, {product}},
      {{parts}, {parts}},
      {{FieldAccessPath::subFormField("items", "r2", "nothing")}, {}},
      {{FieldAccessPath::subFormField("items", "gone", "product")}, {}},
      {{FieldAccessPath::field("Notes"), FieldAccessPath::field("Missing")}, {}},
      {{FieldAccessPath::compositeField("City", "x")}, {}},
  };
  for (const Case& c : cases) {
    // The cases share one service. They can't disturb each other, because the clearing works on a
    // copy and leaves the service's form as it was.
    const WorkFlowChangeSet changeSet = service->doClearChoice(c.given);
    EXPECT_EQ(changeSet.fieldAccessPathArray, c.recorded);
    // There must be as many tasks as paths; for a case that records nothing, both lists are empty.
    EXPECT_EQ(changeSet.taskType, std::vector<FieldTaskType>(c.recorded.size(), FieldTaskType::lookupChoiceClear));
  }

  // Two of the three paths lie in the same row, so clearing `parts` must keep what clearing
  // `product` has just done to r2.
  const WorkFlowChangeSet cleared = service->doClearChoice({FieldAccessPath::field("City"), product, parts});
  const auto& city = fieldAs<DropdownField>(*cleared.alteredForm.getField("City")).fieldValue;
  EXPECT_TRUE(city.choices.empty());
  EXPECT_FALSE(city.selectedChoice);
  EXPECT_TRUE(city.existingChoicesCleared);
  // Copied on purpose: the lookupRow call for r1 further down overwrites the storage behind the
  // returned reference.
  const SubFormEntry row = lookupRow(cleared.alteredForm, "r2");
  const auto& productCell = std::get<SingleSelectChoiceFieldValue>(row.entry.at(product));
  EXPECT_TRUE(productCell.choices.empty());
  EXPECT_FALSE(productCell.selectedChoice);
  EXPECT_TRUE(productCell.existingChoicesCleared);
  const auto& partsCell = std::get<MultiSelectChoiceFieldValue>(row.entry.at(parts));
  EXPECT_TRUE(partsCell.selectedChoices.empty());
  EXPECT_TRUE(partsCell.existingChoicesCleared);
  // Only the named row changes, and the service's own form never does.
  EXPECT_TRUE(std::get<SingleSelectChoiceFieldValue>(lookupRow(cleared.alteredForm, "r1").entry.at(
                                                         FieldAccessPath::subFormField("items", "r1", "product")))
                  .selectedChoice);
  // City still has its selection in the service's form, which is also why the run below finds it
  // again.
  EXPECT_TRUE(fieldAs<DropdownField>(*service->form.getField("City")).fieldValue.selectedChoice);
  // Here the service finds the dependents of Country by itself. It names City before Tags, and no
  // cell of `items`.
  EXPECT_EQ(service->executeWorkFlow().fieldAccessPathArray,
            (std::vector<FieldAccessPath>{FieldAccessPath::field("City"), FieldAccessPath::field("Tags")}));
}

class DependentLookupRunTest : public testing::ServiceTest {};

TEST_F(DependentLookupRunTest, TheChangedFieldIsReportedAfterEveryDependentSettled) {
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const Form form = testing::lookupForm();
  (void)testing::await(pickListService(form, FieldAccessPath::field("Country"), screen)
                           ->executeDynamicPickListFlow(FieldAccessPath::field("Country")));
  // The screen is called on the main queue, so awaiting the run is not enough: its last calls may
  // still be queued. Draining first makes the copied event list complete.
  ASSERT_TRUE(testing::drainMainQueue());
  const auto events = screen->events();
  // City and Tags give started, finished and completed, and Country gives finished and completed:
  // 2 * 3 + 2 = 8. Stopping here on fewer also keeps the `size() - 2` below from wrapping around.
  ASSERT_GE(events.size(), 8U);
  EXPECT_EQ(screen->callsOffMain(), 0);
  // Index of the first matching event, or -1 if there is none.
  const auto position = [&](const std::string& kind, const FieldAccessPath& path) {
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].kind == kind && events[i].path == path) return static_cast<std::ptrdiff_t>(i);
    }
    return static_cast<std::ptrdiff_t>(-1);
  };
  const FieldAccessPath country = FieldAccessPath::field("Country");
  for (const auto& dependent : {FieldAccessPath::field("City"), FieldAccessPath::field("Tags")}) {
    // A missing start would be -1 and pass as earlier than anything, so it is checked by itself. A
    // missing later event needs no such check, since no index from 0 up is less than -1.
    EXPECT_GE(position("started", dependent), 0);
    EXPECT_LT(position("started", dependent), position("finished", dependent));
    EXPECT_LT(position("finished", dependent), position("completed", dependent));
    EXPECT_LT(position("completed", dependent), position("finished", country));
  }
  // Only the starts of the two dependents are compared. Which of them finishes first is left open,
  // so a run that overlaps them still passes.
  EXPECT_LT(position("started", FieldAccessPath::field("City")), position("started", FieldAccessPath::field("Tags")));
  EXPECT_EQ(events[events.size() - 2].kind, "finished");
  EXPECT_EQ(events[events.size() - 2].path, country);
  EXPECT_FALSE(events[events.size() - 2].error);
  EXPECT_EQ(events.back().kind, "completed");
  EXPECT_EQ(events.back().path, country);
  EXPECT_EQ(screen->applied().size(), 2U);
  EXPECT_EQ(server->requestCount(), 0U);
}

// A started event belongs to a dependent that is being worked on. The changed field itself gets
// none, so with no dependents the whole list is the two closing events and can be compared
// exactly.
TEST_F(DependentLookupRunTest, AFieldNothingDependsOnIsOnlyFinishedAndCompleted) {
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  (void)testing::await(pickListService(testing::lookupForm(), FieldAccessPath::field("Notes"), screen)
                           ->executeDynamicPickListFlow(FieldAccessPath::field("Notes")));
  ASSERT_TRUE(testing::drainMainQueue());
  EXPECT_EQ(screen->eventKinds(), (std::vector<std::string>{"finished", "completed"}));
  EXPECT_EQ(screen->callsOffMain(), 0);
}

class SelectAllTest : public testing::ServiceTest {
 protected:
  // Serves `count` options, as many as the request's "limit" allows.
  void serveOptions(const std::string& path, int count) {
    // The handler runs when a request comes in, after serveOptions has returned, so it holds
    // `count` by value.
    server->on("GET", path, [count](const testing::CannedRequest& request) {
      int limit = count;
      for (const auto& [name, value] : testing::queryItems(request)) {
        // The smaller number wins: with 250 options and a limit of 200, the reply has the keys "0"
        // to "199"; with 3 options it has all three. Without a limit the whole count is served.
        if (name == "limit") limit = std::min(count, std::stoi(value));
      }
      JSON options = JSON::array();
      for (int i = 0; i < limit; ++i) options.push_back(JSON{{"id", std::to_string(i)}, {"text", "o" + std::to_string(i)}});
      return testing::CannedReply(testing::Reply::json(200, JSON{{"code", 3000}, {"options", options}}.dump()));
    });
  }
};

// The case with 250 options pins the page size: 200 are selected and the other 50 are left out,
// with no second request for them. The cell case shows that its route names subform and field but
// not the row.
TEST_F(SelectAllTest, OnePageReplacesTheSelectionOfAMultipleChoiceField) {
  const Form form = testing::lookupForm();
  const auto controller = testing::workFlowController(form);
  struct Case {
    FieldAccessPath path;
    std::string route;
    int served;
    std::size_t selected;  // 0: no entry
  };
  const std::vector<Case> cases = {
      {FieldAccessPath::field("Tags"), "/api/v2/acme/crm/form/Deal/field/Tags/options", 3, 3},
      {FieldAccessPath::field("Tags"), "/api/v2/acme/crm/form/Deal/field/Tags/options", 250, 200},
      {FieldAccessPath::field("City"), "/api/v2/acme/crm/form/Deal/field/City/options", 3, 0},
      {FieldAccessPath::subFormField("items", "r3", "parts"), "/api/v2/acme/crm/form/Deal/field/items.parts/options", 2,
       2},
  };
  for (const Case& c : cases) {
    // Registering a route again replaces its answer, which lets the two Tags cases use the same
    // path with 3 and then 250 options.
    serveOptions(c.route, c.served);
    const std::size_t before = server->requestCount();
    const WorkFlowChangeSet changeSet = testing::await(selectAllSorlaExecute(controller, c.path, form));
    // Holds for City as well: whether a field can take the selection is looked at when the choices
    // have arrived, so the request is sent even where the result has no entry.
    EXPECT_EQ(server->requestCount(), before + 1);
    if (c.selected == 0) {
      EXPECT_TRUE(changeSet.fieldAccessPathArray.empty());
      continue;
    }
    EXPECT_EQ(changeSet.fieldAccessPathArray, std::vector<FieldAccessPath>{c.path});
    EXPECT_EQ(changeSet.taskType, std::vector<FieldTaskType>{FieldTaskType::choiceSelectAll});
    std::vector<Choice> selected;
    std::vector<Choice> offered;
    // A selection is stored either in the field's own value or in a cell of a row. A main-form
    // path that gets this far is Tags, because City has left the loop above.
    if (c.path.kind() == FieldAccessPath::Case::field) {
      const auto& value = fieldAs<CheckboxField>(*changeSet.alteredForm.getField("Tags")).fieldValue;
      selected = value.selectedChoices;
      offered = value.choices;
    } else {
      const auto& value =
          std::get<MultiSelectChoiceFieldValue>(lookupRow(changeSet.alteredForm, "r3").entry.at(c.path));
      selected = value.selectedChoices;
      offered = value.choices;
    }
    // Must hold before front() and back() are used. Cases with 0 have been skipped, so the list is
    // not empty and `c.selected - 1` can't wrap around.
    ASSERT_EQ(selected.size(), c.selected);
    // The selection is the offered list itself, in the same order, and not a subset or a merge
    // with the old one.
    EXPECT_EQ(selected, offered);
    EXPECT_EQ(selected.front().key, "0");
    EXPECT_EQ(selected.back().key, std::to_string(c.selected - 1));
  }
  // "t1" was selected and is not among the options served: it is gone.
  serveOptions("/api/v2/acme/crm/form/Deal/field/Tags/options", 1);
  const auto one = testing::await(selectAllSorlaExecute(controller, FieldAccessPath::field("Tags"), form));
  EXPECT_EQ(testing::choiceKeys(fieldAs<CheckboxField>(*one.alteredForm.getField("Tags")).fieldValue.selectedChoices),
            std::vector<std::string>{"0"});
}

TEST_F(SelectAllTest, AFailedFetchIsNeverARejection) {
  const Form form = testing::lookupForm();
  // The body is readable and has an options list, but its code makes the fetch fail. Had the empty
  // list been taken as an answer, Tags would be recorded and "t1" would be gone.
  reply("GET", "/api/v2/acme/crm/form/Deal/field/Tags/options", R"({"code":2900,"options":[]})");
  const WorkFlowChangeSet changeSet = testing::await(
      selectAllSorlaExecute(testing::workFlowController(form), FieldAccessPath::field("Tags"), form));
  EXPECT_TRUE(changeSet.fieldAccessPathArray.empty());
  EXPECT_EQ(testing::choiceKeys(fieldAs<CheckboxField>(*changeSet.alteredForm.getField("Tags")).fieldValue.selectedChoices),
            std::vector<std::string>{"t1"});
}

class InitialCRMFetchTest : public testing::ServiceTest {};

TEST_F(InitialCRMFetchTest, EachFieldTakesTheFirstRecordOfItsOwnReply) {
  Form form = testing::lookupForm();
  // The form's fields are copied, extended and put back as a whole list, so the records of the
  // fixture are asked for along with the three new ones.
  std::vector<Field> fields(form.fields().begin(), form.fields().end());
  fields.push_back(testing::lookupCRMField("Account", ModuleType::accounts, "A1", 73));
  fields.push_back(testing::lookupCRMField("Empty", ModuleType::accounts, "E1", 74));
  fields.push_back(testing::lookupCRMField("Broken", ModuleType::accounts, "B1", 75));
  form.replace(std::move(fields));
  // All the requests share one route, so the handler tells them apart by the record id in the
  // query.
  server->on("POST", "/mobileapi/v2/acme/crm/form/Deal/getcrmvalues", [](const testing::CannedRequest& request) {
    std::string record;
    for (const auto& [name, value] : testing::queryItems(request)) {
      if (name == "crmRecId") record = value;
    }
    // Two records come back for one id, to show that the first is taken and the second ignored.
    if (record == "C1") {
      return testing::CannedReply(testing::Reply::json(
          200, R"({"data":[{"id":"C1","First_Name":"Ann","Last_Name":"Lee"},{"id":"other"}]})"));
    }
    if (record == "A1") {
      return testing::CannedReply(testing::Reply::json(200, R"({"data":[{"id":"A1","Account_Name":"Acme"}]})"));
    }
    // An empty list is a valid answer and clears the field. The reply after it has no list at all
    // and counts as failed, so that field keeps what it had.
    if (record == "E1") return testing::CannedReply(testing::Reply::json(200, R"({"data":[]})"));
    return testing::CannedReply(testing::Reply::json(200, R"({"message":"no"})"));
  });
  const Form fetched = testing::await(initialCRMFieldChoiceFetch(form));
  // Owner, Account, Empty and Broken make four.
  EXPECT_EQ(server->requestCount(), 4U);  // never for the users module
  // Returns the selection by value, because the field it is read from may be a temporary that ends
  // with the call.
  const auto selected = [&](std::string_view name) { return fieldAs<CRMField>(*fetched.getField(name)).selectedValue; };
  ASSERT_TRUE(selected("Owner"));
  EXPECT_EQ(selected("Owner")->id, "C1");
  // The shown text is joined from First_Name and Last_Name.
  EXPECT_EQ(selected("Owner")->value, "Ann Lee");
  ASSERT_TRUE(selected("Account"));
  EXPECT_EQ(selected("Account")->value, "Acme");
  EXPECT_FALSE(selected("Empty"));
  ASSERT_TRUE(selected("Broken"));
  // Still the text the field was built with, so the failed request has changed nothing, and the
  // other three replies were applied in spite of it.
  EXPECT_EQ(selected("Broken")->value, "stored");
  EXPECT_EQ(selected("Manager")->id, "U1");
}

TEST_F(InitialCRMFetchTest, AFormWithoutSelectedRecordsIsDeliveredWithoutARequest) {
  // One field is no CRM field and the other belongs to the users module, so both are passed over
  // and the form comes back at once.
  Form form("acme", "crm", "Deal", {testing::workFlowText("Notes"), testing::lookupCRMField("M", ModuleType::users, "U", 1)});
  EXPECT_EQ(testing::await(initialCRMFieldChoiceFetch(form)).fields().size(), 2U);
  EXPECT_EQ(server->requestCount(), 0U);
}

TEST(CRMRecordReader, KeepsTextsBooleansAndObjectNamesOnly) {
  const JSONDictionary record(JSON::parse(
      R"({"id":5,"Account_Name":"A &amp; B","$meta":"x","Owner":{"name":"Zoe","id":"9"},"Gone":null,
          "Flag":true,"Count":3,"Nameless":{"id":"1"}})"));
  // The numeric id 5 is read as the text "5", and the entity in the account name is decoded. Of
  // the other entries, `$meta`, the null, the number and the object without a name are dropped,
  // and the id does not appear among the pairs either.
  const CRMFieldValue value = FieldParser::parseValueForCRMField(record, ModuleType::accounts);
  EXPECT_EQ(value.id, "5");
  EXPECT_EQ(value.value, "A & B");
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const Choice& pair : value.keyValuePairs) pairs.emplace_back(pair.key, pair.value);
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{
                       {"Account_Name", "A & B"}, {"Owner", "Zoe"}, {"Flag", "true"}}));
  struct Case {
    std::string reply;
    ModuleType module;
    // No value means that the reply must be refused with a ParsingError; 0 is a valid, empty list.
    std::optional<std::size_t> count;
  };
  // The module decides which key holds the list: `users` for the users module, `data` for leads.
  // So a `data` list is refused for users. One record without an id refuses the whole reply,
  // including the good record before it.
  const std::vector<Case> cases = {
      {R"({"users":[{"id":"1"},{"id":2}]})", ModuleType::users, 2},
      {R"({"data":[{"id":"1"}]})", ModuleType::users, std::nullopt},
      {R"({"data":[{"id":"1"},{"name":"no id"}]})", ModuleType::leads, std::nullopt},
      {R"({"data":[]})", ModuleType::leads, 0},
  };
  for (const Case& c : cases) {
    try {
      const auto values = FieldParser::parseValuesForCRMField(JSONDictionary(JSON::parse(c.reply)), c.module);
      // Also catches a reply that should have been refused but was read: a size never equals an
      // empty optional.
      EXPECT_EQ(std::optional<std::size_t>(values.size()), c.count) << c.reply;
    } catch (const Error& error) {
      EXPECT_FALSE(c.count) << c.reply;
      EXPECT_TRUE(error.getIf<ParsingError>() != nullptr) << c.reply;
    }
  }
}

TEST(LookupInstallation, InstallsOnceAndHandsTheOtherRunsOn) {
  const auto earlier = std::make_shared<testing::FakeFollowUps>();
  testing::InstalledFollowUps installed(earlier);
  installLookupsIntoWorkFlow();
  // The second call has to find the link made by the first one and leave the chain alone.
  // Otherwise next() below would be another lookup link and not `earlier`.
  installLookupsIntoWorkFlow();
  const auto lookups = std::dynamic_pointer_cast<LookupWorkFlowFollowUps>(installedWorkFlowFollowUps());
  ASSERT_NE(lookups, nullptr);
  EXPECT_EQ(lookups->next(), earlier);
  EXPECT_TRUE(static_cast<bool>(installedInitialCRMFieldChoiceFetch()));
  // The fetch hook is global and would outlive this test, so it is emptied here for the tests that
  // follow.
  installInitialCRMFieldChoiceFetch({});
}

// The round trip alone would also pass if both directions agreed on a wrong text, so some texts
// are pinned literally as well. Refused are enumerator names, another letter case, a doubled space
// and the empty text.
TEST(LookupCriteriaVocabulary, RawTextsAreExact) {
  for (const LookupOperation operation : allLookupOperations()) {
    EXPECT_EQ(lookupOperationFromRawValue(rawValue(operation)), operation);
  }
  for (const LookupChain chain : allLookupChains()) EXPECT_EQ(lookupChainFromRawValue(rawValue(chain)), chain);
  EXPECT_EQ(lookupOperationFromRawValue("=="), LookupOperation::equals);
  EXPECT_EQ(lookupOperationFromRawValue("is not null"), LookupOperation::isNotNull);
  EXPECT_EQ(rawValue(LookupOperation::doesnotContains), "doesnotContains");
  for (const std::string_view refused : {"equals", "notEquals", "IS NULL", "is  null", "", "Contains"}) {
    EXPECT_FALSE(lookupOperationFromRawValue(refused)) << refused;
  }
  EXPECT_EQ(lookupChainFromRawValue("&&"), LookupChain::and_);
  EXPECT_EQ(lookupChainFromRawValue("null"), LookupChain::null);
  for (const std::string_view refused : {"and", "or", "AND", "Null", ""}) EXPECT_FALSE(lookupChainFromRawValue(refused));
}

TEST(LookupCriteriaVocabulary, ParsesTermsJoinedByChains) {
  // `right` is absent for the null checks and for terms that can't be read. `chain` is the joiner
  // that follows the term, so the last term has LookupChain::null.
  struct Expected {
    std::string left;
    std::optional<std::string> right;
    LookupOperation operation;
    LookupChain chain;
  };
  struct Case {
    std::string text;
    std::vector<Expected> expected;
  };
  // A joiner inside quotes does not split: 'a && b' stays one operand and loses its quotes, which
  // may be single or double. A term that can't be read is kept, with its whole text as the left
  // operand and the operation `invalid`. That is how "A is null 4" ends, because nothing may
  // follow a null check.
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"City == 'a && b' || Zip is null && Name startsWith Jo",
       {{"City", "a && b", LookupOperation::equals, LookupChain::or_},
        {"Zip", std::nullopt, LookupOperation::isNull, LookupChain::and_},
        {"Name", "Jo", LookupOperation::startsWith, LookupChain::null}}},
      {"A doesnotContains \"x\"", {{"A", "x", LookupOperation::doesnotContains, LookupChain::null}}},
      {"A is not null", {{"A", std::nullopt, LookupOperation::isNotNull, LookupChain::null}}},
      {"A != 3 || nonsense", {{"A", "3", LookupOperation::notEquals, LookupChain::or_},
                              {"nonsense", std::nullopt, LookupOperation::invalid, LookupChain::null}}},
      {"A is null 4", {{"A is null 4", std::nullopt, LookupOperation::invalid, LookupChain::null}}},
  };
  for (const Case& c : cases) {
    const auto parsed = LookupCriteriaParser(c.text).parse();
    // Stops at a wrong number of terms, because the loop below uses the same index for both lists.
    ASSERT_EQ(parsed.size(), c.expected.size()) << c.text;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].leftOperand(), c.expected[i].left) << c.text;
      EXPECT_EQ(parsed[i].rightOperand(), c.expected[i].right) << c.text;
      EXPECT_EQ(parsed[i].operations(), c.expected[i].operation) << c.text;
      EXPECT_EQ(parsed[i].nextChain(), c.expected[i].chain) << c.text;
    }
  }
}

}  // namespace
}  // namespace omcore
