// The script requests of a form being edited against the canned session: what each request sends
// (on-user-input and formula runs of main-form fields and row cells, button taps, row scripts),
// what the host's screen hears for one event, the chained follow-ups and the context step after
// the AI fields.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/workflow/ButtonOnClickV2APIService.h"
#include "omcore/workflow/FormOnUserInputAPIService.h"
#include "omcore/workflow/FormOnUserInputAPIServiceWrapper.h"
#include "omcore/workflow/OnUserInputUtils.h"
#include "omcore/workflow/ScriptWorkFlowFollowUps.h"
#include "omcore/workflow/SubFormAPIService.h"
#include "testing/Await.h"
#include "testing/ManualExecutor.h"
#include "testing/QuvaFixture.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowFixture.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using P = FieldAccessPath;
using testing::QueryList;

// Serves both as the path a request is expected to have and as the key under which canned replies
// are registered, so the two cannot drift apart.
constexpr const char* kTitleScript = "/api/v2/acme/crm/form/Deal/field/Title/onuserinput";
// The task writes to Price although the reply answers Title's script. A run therefore changes a
// field other than the one that started it, which the follow-up test depends on.
constexpr const char* kSetPriceReply =
    R"({"code":3000,"tasks":[{"task":"set_variable","field_name":"Price","field_value":"12"}]})";

// The query as sent, without the host's language items that every request carries.
QueryList ownQuery(const testing::CannedRequest& request) {
  // The remaining items keep the order in which they were sent, so the comparisons against
  // expected lists check order as well as content.
  QueryList own;
  for (const auto& item : testing::queryItems(request)) {
    if (item.first != "om_language" && item.first != "om_locale") own.push_back(item);
  }
  return own;
}

// Sets the form's own type only. The field script service also takes a type as an argument, and
// the cases below pass one that differs from the form's to show which of the two is used.
Form dealForm(FormAccessType type = FormAccessType::liveForm) {
  Form form = testing::workFlowForm();
  form.formType = type;
  return form;
}

// The deal form whose subform Items holds rows r1 (held by the server) and r2 (added here).
Form dealFormWithAddedRow() {
  // Both the subform field and its entry are copies, so the change has to be written back twice:
  // the entry into the field, then the field into the form. Index 1 is the second row, r2; its id
  // stays the same and only its entry type changes.
  Form form = dealForm();
  SubFormField items = *form.getField("Items")->typeCast<SubFormField>();
  SubFormEntry added = *items.getEntry(1);
  added.entryType = SubFormEntryType::add;
  items.updateEntry(added);
  form.setField(Field(std::move(items)));
  return form;
}

// Shared setup for the script tests: each works against the canned server of the base class, and
// most build their form through dealForm.
class ScriptRequestTest : public testing::ServiceTest {
 protected:
  void TearDown() override {
    // Some tests call installScriptsIntoWorkFlow. The follow-ups are cleared here so that one
    // test's chaining does not carry over into the next, where extra requests would upset the
    // counts.
    installWorkFlowFollowUps(nullptr);
    ServiceTest::TearDown();
  }

  static std::shared_ptr<const ComponentProtocol> component(const Form& form) {
    return std::make_shared<FormComponent>(form);
  }
};

struct SentCase {
  std::string name;
  // Deferred so that the request is made inside the loop, after the requests already on the server
  // have been counted.
  std::function<Promise<WorkFlowChangeSet>()> run;
  std::string path;
  QueryList query;
  // The record id expected in the body; nullopt means that the body must have no ID key at all,
  // not an empty one.
  std::optional<std::string> bodyID;
};

// Only the outgoing request matters here, so the outcome of each run is discarded. Reading
// neighbouring cases against each other shows which argument adds or removes which query item.
TEST_F(ScriptRequestTest, EachScriptRequestSendsItsPathQueryAndBody) {
  const std::vector<SentCase> cases{
      {"liveOnUserInput",
       [] {
         // The baseline case: the false after the access type selects the onuserinput endpoint,
         // and a live form adds nothing but its type to the query.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "Title", FormAccessType::liveForm, false,
                                          "", "", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       kTitleScript, {{"formAccessType", "1"}}, std::nullopt},
      {"formula",
       [] {
         // Differs from the case above only in the flag, which changes the last path segment to
         // calculateformula and leaves the query alone.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "Title", FormAccessType::liveForm, true,
                                          "", "", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       "/api/v2/acme/crm/form/Deal/field/Title/calculateformula", {{"formAccessType", "1"}}, std::nullopt},
      {"edit",
       [] {
         // The form itself is still a live form; the editForm argument decides the query, giving
         // formAccessType 3. The record id goes out twice, as the last query item and in the body.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "Title", FormAccessType::editForm, false,
                                          "r1", "rep", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       kTitleScript,
       {{"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", "rep"}, {"ID", "r1"}}, "r1"},
      {"editWithoutRecord",
       [] {
         // With an empty record id the two places differ: the query keeps an ID item with no text,
         // while the body leaves the key out.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "Title", FormAccessType::editForm, false,
                                          "", "rep", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       kTitleScript, {{"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", "rep"}, {"ID", ""}},
       std::nullopt},
      {"viewAddWithoutReport",
       [] {
         // The report name is sent even when it is empty, and this mode has no ID item, unlike an
         // edit.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "Title", FormAccessType::viewAddForm,
                                          false, "", "", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       kTitleScript, {{"formAccessType", "2"}, {"id_required", "true"}, {"viewLinkName", ""}}, std::nullopt},
      {"lookupWithoutContext",
       [] {
         // Without a lookup context the type is the only item left, and the request still goes
         // out. The check that refuses this situation sits in OnUserInputUtils, not in the
         // service.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "Title", FormAccessType::lookupForm,
                                          false, "", "", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       kTitleScript, {{"formAccessType", "5"}}, std::nullopt},
      {"rowHeldByTheServer",
       [] {
         // A row cell is addressed as subform.field in the path. The row number counts from 1, and
         // rowSeqID joins the row's id and that number: r2 in second place gives r2_2.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "Items", "Qty", "r2",
                                          FormAccessType::liveForm, false, "", "", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       "/api/v2/acme/crm/form/Deal/field/Items.Qty/onuserinput",
       {{"rowNumber", "2"}, {"rowSeqID", "r2_2"}, {"formAccessType", "1"}}, std::nullopt},
      {"rowAddedOnTheDevice",
       [] {
         // The same row id as above, but the row is now marked as added, so rowSeqID becomes
         // t::row_2: a fixed prefix replaces the id and the number stays.
         const Form form = dealFormWithAddedRow();
         return FormOnUserInputAPIService(form, component(form), "Items", "Qty", "r2", FormAccessType::liveForm, true,
                                          "", "", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       "/api/v2/acme/crm/form/Deal/field/Items.Qty/calculateformula",
       {{"rowNumber", "2"}, {"rowSeqID", "t::row_2"}, {"formAccessType", "1"}}, std::nullopt},
      {"unknownRow",
       [] {
         // A row id that matches nothing does not stop the request; rowNumber and rowSeqID are
         // simply left out.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "Items", "Qty", "nope",
                                          FormAccessType::liveForm, false, "", "", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       "/api/v2/acme/crm/form/Deal/field/Items.Qty/onuserinput", {{"formAccessType", "1"}}, std::nullopt},
      {"notASubForm",
       [] {
         // Title holds no rows, so this behaves like the unknown row: the joined path is still
         // built and the row items are missing.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "Title", "Qty", "r1",
                                          FormAccessType::liveForm, false, "", "", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       "/api/v2/acme/crm/form/Deal/field/Title.Qty/onuserinput", {{"formAccessType", "1"}}, std::nullopt},
      {"namesAreSegments",
       [] {
         // The slash and question mark in the name must be percent-encoded. Left as they are, the
         // slash would split the name into two path segments and the question mark would begin the
         // query.
         return FormOnUserInputAPIService(dealForm(), component(dealForm()), "a/b?c", FormAccessType::liveForm, false,
                                          "", "", std::nullopt, {}, std::nullopt)
             .executeChain();
       },
       "/api/v2/acme/crm/form/Deal/field/a%2Fb%3Fc/onuserinput", {{"formAccessType", "1"}}, std::nullopt},
      {"buttonOfAnEditForm",
       [] {
         // The button service receives only the form and the button, so even an edit form yields
         // no query items and no record id.
         Form form = dealForm(FormAccessType::editForm);
         return ButtonOnClickV2APIService(form, form.buttons.front()).execute();
       },
       "/api/v2/acme/crm/form/Deal/button/reopen/execute", {}, std::nullopt},
      {"addRow",
       [] {
         // The form has two rows and the request says rowNumber 2, so the number equals the count
         // of rows in the form as given. The sequence id uses the prefix of an added row.
         return SubFormAPIService(dealForm(), "Items", std::nullopt, std::nullopt, std::nullopt, {}).execute();
       },
       "/api/v2/acme/crm/form/Deal/field/Items/addrow",
       {{"formAccessType", "1"}, {"rowNumber", "2"}, {"rowSeqID", "t::row_2"}}, std::nullopt},
      {"addRowToAnEdit",
       [] {
         // This service takes no access type argument, so the mode comes from the form. The item
         // order also differs from a field script's: the type comes first, and there is no
         // id_required.
         return SubFormAPIService(dealForm(FormAccessType::editForm), "Items", "r9", "rep", std::nullopt, {}).execute();
       },
       "/api/v2/acme/crm/form/Deal/field/Items/addrow",
       {{"formAccessType", "3"}, {"rowNumber", "2"}, {"rowSeqID", "t::row_2"}, {"viewLinkName", "rep"}, {"ID", "r9"}},
       "r9"},
      {"addRowToAnEditWithoutReport",
       [] {
         // Without a report name the query loses both viewLinkName and ID, although the record id
         // was given. The body still carries r9.
         return SubFormAPIService(dealForm(FormAccessType::editForm), "Items", "r9", std::nullopt, std::nullopt, {})
             .execute();
       },
       "/api/v2/acme/crm/form/Deal/field/Items/addrow",
       {{"formAccessType", "3"}, {"rowNumber", "2"}, {"rowSeqID", "t::row_2"}}, "r9"},
      {"addRowToAnUnknownSubForm",
       [] {
         // No subform is found under this name, so there are no rows to number and only the type
         // is sent.
         return SubFormAPIService(dealForm(), "Nope", std::nullopt, std::nullopt, std::nullopt, {}).execute();
       },
       "/api/v2/acme/crm/form/Deal/field/Nope/addrow", {{"formAccessType", "1"}}, std::nullopt},
      {"addRowToALookupFormWithoutContext",
       [] {
         // Here formAccessType itself is missing while the row items remain. That is the reverse
         // of the field script, which sends type 5 for a lookup without context.
         return SubFormAPIService(dealForm(FormAccessType::lookupForm), "Items", std::nullopt, std::nullopt,
                                  std::nullopt, {})
             .execute();
       },
       "/api/v2/acme/crm/form/Deal/field/Items/addrow", {{"rowNumber", "2"}, {"rowSeqID", "t::row_2"}},
       std::nullopt},
      {"deleteHeldRow",
       [] {
         // The index argument counts from 0 and the sent number from 1, so index 1 goes out as
         // rowNumber 2 with r2_2.
         return SubFormAPIService(dealForm(), "Items", 1, std::nullopt, std::nullopt, std::nullopt, {}).execute();
       },
       "/api/v2/acme/crm/form/Deal/field/Items/deleterow",
       {{"formAccessType", "1"}, {"rowNumber", "2"}, {"rowSeqID", "r2_2"}}, std::nullopt},
      {"deleteAddedRow",
       [] {
         // Same index as the previous case; only the entry type differs, which turns r2_2 into
         // t::row_2.
         return SubFormAPIService(dealFormWithAddedRow(), "Items", 1, std::nullopt, std::nullopt, std::nullopt, {})
             .execute();
       },
       "/api/v2/acme/crm/form/Deal/field/Items/deleterow",
       {{"formAccessType", "1"}, {"rowNumber", "2"}, {"rowSeqID", "t::row_2"}}, std::nullopt},
      {"deletePastTheRows",
       [] {
         // Index 2 is one past the last row. It is still sent, as row 3, with the prefix of an
         // added row because there is no id to use.
         return SubFormAPIService(dealForm(), "Items", 2, std::nullopt, std::nullopt, std::nullopt, {}).execute();
       },
       "/api/v2/acme/crm/form/Deal/field/Items/deleterow",
       {{"formAccessType", "1"}, {"rowNumber", "3"}, {"rowSeqID", "t::row_3"}}, std::nullopt},
  };
  for (const SentCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The server keeps its requests across cases, so each case is measured against this count.
    // Exactly one more is required, which also catches a repeated or chained request.
    const std::size_t before = server->requests().size();
    (void)testing::settle(c.run());
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), before + 1);
    const testing::CannedRequest& request = requests.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(ownQuery(request), c.query);
    const JSON body = testing::bodyJSON(request);
    ASSERT_TRUE(body.is_object());
    EXPECT_TRUE(body.contains("data"));
    if (c.bodyID) {
      EXPECT_EQ(body.value("ID", JSON()), JSON(*c.bodyID));
    } else {
      EXPECT_FALSE(body.contains("ID"));
    }
  }
}

// The script service sets its own timeout and switches off the retry after a lost connection,
// whereas the button service leaves its timeout unset. The second half covers how the work flow
// type is chosen.
TEST_F(ScriptRequestTest, ScriptRequestsWaitTwoMinutesAndAreNotRetried) {
  const Form form = dealForm();
  const FormOnUserInputAPIService userInput(form, component(form), "Title", FormAccessType::liveForm, false, "", "",
                                            std::nullopt, {}, std::nullopt);
  EXPECT_EQ(userInput.customUrlRequest.timeout, 120.0);
  EXPECT_FALSE(userInput.customUrlRequest.retryForNetworkConnectionLost);
  const ButtonOnClickV2APIService button(form, form.buttons.front());
  EXPECT_EQ(button.customUrlRequest.timeout, std::nullopt);
  EXPECT_EQ(userInput.workFlowType, WorkFlowType::onUserInput);
  EXPECT_EQ(FormOnUserInputAPIService(form, component(form), "Title", FormAccessType::liveForm, true, "", "",
                                      std::nullopt, {}, std::nullopt)
                .workFlowType,
            WorkFlowType::formula);
  // Given explicitly as the last argument, the type wins over the one the formula flag would
  // select: the flag is true here too, yet the result is not WorkFlowType::formula.
  EXPECT_EQ(FormOnUserInputAPIService(form, component(form), "Title", FormAccessType::liveForm, true, "", "",
                                      std::nullopt, {}, std::nullopt, WorkFlowType::initialFormulaMainForm)
                .workFlowType,
            WorkFlowType::initialFormulaMainForm);
}

// A negative index is refused through the returned promise rather than by an exception, and before
// any request. An index past the end is treated differently: it is sent.
TEST_F(ScriptRequestTest, ANegativeRowToDeleteSendsNothing) {
  const auto result = testing::settle(
      SubFormAPIService(dealForm(), "Items", -1, std::nullopt, std::nullopt, std::nullopt, {}).execute());
  ASSERT_FALSE(result.isSuccess());
  EXPECT_EQ(*result.error(), Error(RequestError::invalidRequest));
  EXPECT_TRUE(server->requests().empty());
}

// The service works on its own form, so marking row 0 as deleted must leave the caller's form at
// update.
TEST_F(ScriptRequestTest, ADeletedRowIsMarkedInTheServicesFormButSentAsItWas) {
  const Form form = dealForm();
  const SubFormAPIService service(form, "Items", 0, std::nullopt, std::nullopt, std::nullopt, {});
  const auto* kept = service.form.getField("Items")->typeCast<SubFormField>();
  EXPECT_EQ(kept->getEntry(0)->entryType, SubFormEntryType::delete_);
  EXPECT_EQ(form.getField("Items")->typeCast<SubFormField>()->getEntry(0)->entryType, SubFormEntryType::update);
  (void)testing::settle(service.execute());
  // Both rows are still in the body: the row being deleted is not removed from the data the script
  // receives.
  EXPECT_EQ(testing::bodyJSON(onlyRequest())["data"]["Items"].size(), 2U);
}

// A caller has to look in two places for errors. A reply with an error code resolves the promise,
// with an error task and the message on the altered form; a transport failure rejects it.
TEST_F(ScriptRequestTest, AButtonScriptErrorIsAChangeSetAndANetworkFailureAFailure) {
  reply("POST", "/api/v2/acme/crm/form/Deal/button/reopen/execute", R"({"code":2500,"message":"Not now"})");
  const Form form = dealForm();
  const WorkFlowChangeSet refused = testing::await(ButtonOnClickV2APIService(form, form.buttons.front()).execute());
  EXPECT_EQ(refused.formChangeSet, std::vector{FieldTaskType::error});
  EXPECT_EQ(refused.alteredForm.errorMessage, "Not now");

  // Registered for the same method and path, this answer takes the place of the earlier reply for
  // the second execution.
  server->on("POST", "/api/v2/acme/crm/form/Deal/button/reopen/execute", testing::CannedReply::failure(-1009));
  const auto failed = testing::settle(ButtonOnClickV2APIService(form, form.buttons.front()).execute());
  EXPECT_FALSE(failed.isSuccess());
}

// --- What the screen hears for one event --------------------------------------------------------

struct HeardCase {
  std::string name;
  // Prepares the server's answer just before the case runs; cases on the same path replace one
  // another's reply.
  std::function<void(testing::CannedSession&)> answer;
  P path;
  std::vector<std::string> kinds;
  // The path the screen is expected to be told, which differs from the path passed in when that
  // one points at a part of a composite field.
  P reported;
  // True for a failed transport or an unreadable reply. A script error stays false: it reaches the
  // screen as an applied change set, and the run finishes without an error.
  bool finishedWithError = false;
};

// Every run ends in finished and then completed, including the failed ones. Only applyChangeSet
// depends on the answer: it is missing for a plain success and for a failure.
TEST_F(ScriptRequestTest, TheScreenHearsOneEventInOrderOnTheMainQueue) {
  const std::vector<HeardCase> cases{
      {"tasks", [](auto& s) { s.on("POST", kTitleScript, testing::Reply::json(200, kSetPriceReply)); }, P::field("Title"),
       {"started", "applyChangeSet", "finished", "completed"}, P::field("Title")},
      {"plainSuccess", [](auto& s) { s.on("POST", kTitleScript, testing::Reply::json(200, R"({"code":3000})")); },
       P::field("Title"), {"started", "finished", "completed"}, P::field("Title")},
      {"scriptError",
       [](auto& s) { s.on("POST", kTitleScript, testing::Reply::json(200, R"({"code":2000,"message":"No"})")); },
       P::field("Title"), {"started", "applyChangeSet", "finished", "completed"}, P::field("Title")},
      {"networkFailure", [](auto& s) { s.on("POST", kTitleScript, testing::CannedReply::failure(-1009)); }, P::field("Title"),
       {"started", "finished", "completed"}, P::field("Title"), true},
      {"unreadableReply", [](auto& s) { s.on("POST", kTitleScript, testing::Reply::json(200, "[1]")); }, P::field("Title"),
       {"started", "finished", "completed"}, P::field("Title"), true},
      {"compositePath",
       [](auto& s) {
         // The script belongs to the whole field, so first_name appears neither in the request's
         // path nor in the path the screen hears.
         s.on("POST", "/api/v2/acme/crm/form/Deal/field/Name/onuserinput", testing::Reply::json(200, R"({"code":3000})"));
       },
       P::compositeField("Name", "first_name"), {"started", "finished", "completed"}, P::field("Name")},
      {"rowCompositePath",
       [](auto& s) {
         // As with Name, the part is dropped but the row is kept. Mind the argument order:
         // subFormCompositeField takes the field before the subform, subFormField the subform
         // first.
         s.on("POST", "/api/v2/acme/crm/form/Deal/field/Items.Who/onuserinput", testing::Reply::json(200, R"({"code":3000})"));
       },
       P::subFormCompositeField("Who", "Items", "r1", "first_name"), {"started", "finished", "completed"},
       P::subFormField("Items", "r1", "Who")},
  };
  for (const HeardCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.answer(*server);
    const auto screen = std::make_shared<testing::RecordingFormDelegate>();
    FormOnUserInputAPIServiceWrapper::Context context;
    context.tagId = "T";
    FormOnUserInputAPIServiceWrapper::start(c.path, dealForm(), false, context, screen);
    ASSERT_TRUE(screen->waitForEvents(c.kinds.size()));
    // Waiting stops once the expected number of events has arrived; draining the main queue lets a
    // surplus event arrive too, so that the exact comparison below can fail on it.
    ASSERT_TRUE(testing::drainMainQueue());
    EXPECT_EQ(screen->eventKinds(), c.kinds);
    EXPECT_EQ(screen->callsOffMain(), 0);
    for (const testing::FormDelegateEvent& event : screen->events()) {
      // The change set event is left out of the path, tag and error checks; these apply to
      // started, finished and completed.
      if (event.kind == "applyChangeSet") continue;
      EXPECT_EQ(event.path, c.reported);
      EXPECT_EQ(event.tagId, std::optional<std::string>("T"));
      // Both directions are checked: the finished event carries an error exactly when the case
      // expects one, and no other checked event may carry one.
      EXPECT_EQ(event.error.has_value(), event.kind == "finished" && c.finishedWithError);
    }
  }
}

// Callers may rely on start returning before the screen is called. With a hand-driven main queue
// nothing posted to it runs until runUntil, so an event seen right after start would have come
// from a direct call.
TEST_F(ScriptRequestTest, NothingIsHeardBeforeTheCallReturns) {
  testing::ManualExecutor main;
  DispatchQueue::setMainExecutor(main.executor());
  // Promise continuations are sent to the same queue, so they too wait for runUntil instead of
  // running on another thread.
  Promises::setDefaultQueue(DispatchQueue::main());
  reply("POST", kTitleScript, kSetPriceReply);
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  FormOnUserInputAPIServiceWrapper::Context context;
  context.tagId = "T";
  FormOnUserInputAPIServiceWrapper::start(P::field("Title"), dealForm(), false, context, screen);
  EXPECT_TRUE(screen->events().empty());
  ASSERT_TRUE(main.runUntil([&] { return screen->events().size() >= 4; }));
  // The executor belongs to this test's local object, so it is taken out before that object is
  // destroyed.
  DispatchQueue::setMainExecutor({});
  EXPECT_EQ(screen->eventKinds(), (std::vector<std::string>{"started", "applyChangeSet", "finished", "completed"}));
}

// The run refers to its screen only weakly. Closing the screen must neither cancel the script nor
// lose its result.
TEST_F(ScriptRequestTest, AScreenGoneBeforeTheRunEndsHearsNothingAndTheRunStillSettles) {
  reply("POST", kTitleScript, kSetPriceReply);
  auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const std::weak_ptr<FormOnUserInputResponseProtocol> weak = screen;
  const Form form = dealForm();
  const auto run = FormOnUserInputAPIService(form, component(form), "Title", FormAccessType::liveForm, false, "", "",
                                             std::nullopt, weak, "T")
                       .executeChain();
  // Drops the test's only strong reference. If the run held one of its own, the weak pointer would
  // not be expired at the end.
  screen.reset();
  const WorkFlowChangeSet result = testing::await(run);
  EXPECT_EQ(result.fieldAccessPathArray, std::vector{P::field("Price")});
  EXPECT_TRUE(weak.expired());
}

// --- Chained follow-ups -----------------------------------------------------------------------

TEST_F(ScriptRequestTest, AFieldATaskSetRunsItsOwnScriptOneLevelDeeper) {
  // Needed for chaining: the follow-up of a field set by a task goes through this installed hook.
  installScriptsIntoWorkFlow();
  // Price gets a script so that setting it starts a second run. Title gets none, so the value
  // Price's script writes back to Title ends the chain instead of looping.
  const Form form = testing::workFlowFormWithScript(dealForm(), "Price", true, false);
  reply("POST", kTitleScript, kSetPriceReply);
  reply("POST", "/api/v2/acme/crm/form/Deal/field/Price/onuserinput",
        R"({"code":3000,"tasks":[{"task":"set_variable","field_name":"Title","field_value":"from price"}]})");
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  FormOnUserInputAPIServiceWrapper::start(P::field("Title"), form, false, {}, screen);
  // Seven events are two runs of started, applyChangeSet and finished, plus a single completed for
  // the outer run.
  ASSERT_TRUE(screen->waitForEvents(7));
  ASSERT_TRUE(testing::drainMainQueue());
  const auto events = screen->events();
  std::vector<std::string> heard;
  for (const auto& event : events) {
    heard.push_back(event.kind + (event.path ? " " + event.path->linkName() : std::string()));
  }
  // A text that was not heard yields the size of the list, which is larger than any real position,
  // so a missing finished event also fails the order checks below.
  const auto at = [&](const std::string& what) {
    return std::find(heard.begin(), heard.end(), what) - heard.begin();
  };
  // The follow-up reports as a run of its own, inside the run that started it; complete comes last.
  ASSERT_EQ(heard.size(), 7U);
  EXPECT_EQ(heard.front(), "started Title");
  EXPECT_LT(at("started Price"), at("finished Price"));
  EXPECT_LT(at("finished Price"), at("finished Title"));
  EXPECT_EQ(heard[5], "finished Title");
  EXPECT_EQ(heard[6], "completed Title");
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "applyChangeSet"), 2);
  ASSERT_EQ(server->requests().size(), 2U);
  // The second request already contains 12 for Price: the first script's change is in the form
  // before the follow-up is sent.
  EXPECT_EQ(testing::bodyJSON(server->requests()[1])["data"]["Price"], JSON("12"));
  const auto applied = screen->applied();
  ASSERT_EQ(applied.size(), 2U);
  // The order in which the two change sets are applied is left open, so the follow-up's value may
  // be in either one.
  const bool followUpShown = testing::quvaFixtureValue(applied[0].alteredForm, "Title") == "from price" ||
                             testing::quvaFixtureValue(applied[1].alteredForm, "Title") == "from price";
  EXPECT_TRUE(followUpShown);
}

struct FoldCase {
  std::string name;
  // Paths changed earlier, which the follow-up's result has to include alongside its own.
  std::vector<P> newAccessPath;
  std::string reply;
  std::vector<P> paths;
  // Runs parallel to paths: one task kind for each path, at the same position.
  std::vector<FieldTaskType> kinds;
};

// The merged list has the run's own paths first and no duplicates. Given Price twice while the
// script sets Title, the result is Title, Price; given Title, which the script sets as well, it
// stays a single entry.
TEST_F(ScriptRequestTest, AFollowUpFoldsTheGivenPathsOnceAfterItsOwnEntries) {
  const char* setsQ = R"({"code":3000,"tasks":[{"task":"set_variable","field_name":"Title","field_value":"q"}]})";
  const std::vector<FoldCase> cases{
      {"nothingGiven", {}, setsQ, {P::field("Title")}, {FieldTaskType::fieldSetValue}},
      {"aPathTwice", {P::field("Price"), P::field("Price")}, setsQ, {P::field("Title"), P::field("Price")},
       {FieldTaskType::fieldSetValue, FieldTaskType::fieldSetValue}},
      {"aPathListedAlready", {P::field("Title")}, setsQ, {P::field("Title")}, {FieldTaskType::fieldSetValue}},
      {"intoAnEmptyRun", {P::field("Price")}, R"({"code":3000})", {P::field("Price")}, {FieldTaskType::fieldSetValue}},
  };
  const Form form = dealForm();
  const FormWorkFlowController controller = testing::workFlowController(form);
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    reply("POST", "/api/v2/acme/crm/form/Deal/field/Status/onuserinput", c.reply);
    // Status is the field whose script runs, and c.newAccessPath holds only the paths to fold in;
    // those paths start no script here.
    const WorkFlowChangeSet result = testing::await(controller.constructNewWorkFlowChangeSetfrom(
        c.newAccessPath, form, std::nullopt, controller.component, P::field("Status"), false, 1));
    EXPECT_EQ(result.fieldAccessPathArray, c.paths);
    EXPECT_EQ(result.taskType, c.kinds);
  }
}

// The wrapper reduces a composite path to its whole field, but the controller does not: it rejects
// the path, so callers must pass the whole field.
TEST_F(ScriptRequestTest, ACompositeFollowUpIsRefusedWithNothingSent) {
  const Form form = dealForm();
  const FormWorkFlowController controller = testing::workFlowController(form);
  for (const P& path : {P::compositeField("Name", "first_name"),
                        P::subFormCompositeField("Who", "Items", "r1", "first_name")}) {
    const auto result = testing::settle(controller.constructNewWorkFlowChangeSetfrom(
        {P::field("Price")}, form, std::nullopt, controller.component, path, false, 1));
    ASSERT_FALSE(result.isSuccess());
    // The request error arrives wrapped in a CommonError here, unlike the bare RequestError from
    // the row deletion service.
    EXPECT_EQ(*result.error(), Error(CommonError::requestError(RequestError::invalidRequest)));
  }
  EXPECT_TRUE(server->requests().empty());
}

struct ChainRecordCase {
  std::string name;
  FormAccessType type;
  // Selects the chain for a row cell instead of the one for a main-form field.
  bool row;
  QueryList query;
};

// Record r7 is passed in every case, so its absence from a query is the mode's doing. The edit
// case shows an empty viewLinkName, since the chain calls here supply no report name.
TEST_F(ScriptRequestTest, AFollowUpSendsTheRecordOnlyWhereTheFormsModeNeedsIt) {
  const std::vector<ChainRecordCase> cases{
      {"liveMainField", FormAccessType::liveForm, false, {{"formAccessType", "1"}}},
      {"editMainField", FormAccessType::editForm, false,
       {{"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", ""}, {"ID", "r7"}}},
      {"liveRowField", FormAccessType::liveForm, true, {{"rowNumber", "1"}, {"rowSeqID", "r1_1"}, {"formAccessType", "1"}}},
  };
  for (const ChainRecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Form form = dealForm(c.type);
    const FormWorkFlowController controller = testing::workFlowController(form);
    const std::size_t before = server->requests().size();
    (void)testing::settle(
        c.row ? controller.userInputSubFormChain(form, "r7", controller.component, "Items", "Qty", "r1", true, 1)
              : controller.userInputChain(form, "r7", controller.component, "Title", false, 1));
    ASSERT_EQ(server->requests().size(), before + 1);
    EXPECT_EQ(ownQuery(server->requests().back()), c.query);
    // The row run sends the record whatever the mode; the live main-form run does not.
    EXPECT_EQ(testing::bodyJSON(server->requests().back()).contains("ID"), c.row || c.type == FormAccessType::editForm);
  }
}

// Three paths lead to two requests: Title stands for the main form, so Price gets none of its own,
// and Items.Qty stands for its subform.
TEST_F(ScriptRequestTest, TheInitialFormulasSendOneMainRequestAndOnePerSubformAndFoldTheAnswers) {
  installScriptsIntoWorkFlow();
  reply("POST", "/api/v2/acme/crm/form/Deal/field/Title/calculateformula",
        R"({"code":3000,"tasks":[{"task":"set_variable","field_name":"Title","field_value":"computed"}]})");
  reply("POST", "/api/v2/acme/crm/form/Deal/field/Items.Qty/calculateformula",
        R"({"code":3000,"tasks":[{"task":"set_variable","field_name":"Qty","subFormName":"Items","row_number":"1",)"
        R"("field_value":"7"}]})");
  const Form form = dealForm(FormAccessType::editForm);
  const Form delivered = testing::await(FormParser("r1", "rep", std::nullopt)
                                            .initialFormulaExecution(form, FormComponent(form),
                                                                     {P::field("Title"), P::field("Price"),
                                                                      P::subFormField("Items", "", "Qty")},
                                                                     FormAccessType::editForm));
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2U);
  // Sorted because the two requests may reach the server in either order.
  std::vector<std::string> paths{requests[0].path, requests[1].path};
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/v2/acme/crm/form/Deal/field/Items.Qty/calculateformula",
                                             "/api/v2/acme/crm/form/Deal/field/Title/calculateformula"}));
  for (const auto& request : requests) {
    if (request.path.find("Items.Qty") == std::string::npos) continue;
    // The two r1 values are different things: r1_1 is the first row's id and number, while ID r1
    // is the record given to the parser, as rep is the report.
    EXPECT_EQ(ownQuery(request), (QueryList{{"rowNumber", "1"}, {"rowSeqID", "r1_1"}, {"formAccessType", "3"},
                                            {"id_required", "true"}, {"viewLinkName", "rep"}, {"ID", "r1"}}));
  }
  EXPECT_EQ(testing::quvaFixtureValue(delivered, "Title"), "computed");
  // The subform's request went with the form's rows as they were; none was added to the result.
  EXPECT_EQ(delivered.getField("Items")->typeCast<SubFormField>()->getEntriesCount(), 2);
}

// --- The step after the AI fields ---------------------------------------------------------------

struct ContextCase {
  std::string name;
  FormAccessType type;
  std::optional<std::string> recordLinkID;
  std::optional<std::string> viewLinkName;
  bool lookup;
  std::optional<std::string> thrown;  // the error text, or none when a request goes out
  QueryList query;
};

// Only an absent value is refused. The view-add case with an empty report name passes and sends
// viewLinkName without text, whereas the one with nullopt throws even though a record id is
// present.
TEST_F(ScriptRequestTest, TheContextStepStartsTheRunItsModeAllowsOrSaysWhatIsMissing) {
  const std::vector<ContextCase> cases{
      {"edit", FormAccessType::editForm, "r1", "rep", false, std::nullopt,
       {{"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", "rep"}, {"ID", "r1"}}},
      {"editWithoutReport", FormAccessType::editForm, "r1", std::nullopt, false,
       "RecordLinkId and ViewLinkName is required", {}},
      {"editWithoutEither", FormAccessType::editForm, std::nullopt, std::nullopt, false,
       "RecordLinkId and ViewLinkName is required", {}},
      {"viewAddWithoutReport", FormAccessType::viewAddForm, "r1", std::nullopt, false, "ViewLinkName is required", {}},
      {"viewAddWithAnEmptyReport", FormAccessType::viewAddForm, std::nullopt, "", false, std::nullopt,
       {{"formAccessType", "2"}, {"id_required", "true"}, {"viewLinkName", ""}}},
      {"lookupWithoutContext", FormAccessType::lookupForm, std::nullopt, std::nullopt, false,
       "Lookup Assistant is required", {}},
      {"live", FormAccessType::liveForm, std::nullopt, std::nullopt, false, std::nullopt, {{"formAccessType", "1"}}},
      {"unknown", FormAccessType::unknownForm, std::nullopt, std::nullopt, false, std::nullopt,
       {{"formAccessType", "0"}}},
  };
  for (const ContextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Title must have a script; without one the step would return early with a completion, and
    // neither the request nor the exception would occur.
    const Form form = testing::workFlowFormWithScript(dealForm(c.type), "Title", true, false);
    const auto screen = std::make_shared<testing::RecordingFormDelegate>();
    const std::size_t before = server->requests().size();
    // No lookup assistant is passed here, which is why the lookup case must throw.
    const OnUserInputUtils step{SorlaProperties(form, "T", c.recordLinkID, c.viewLinkName), screen};
    if (c.thrown) {
      // The error is thrown from the call itself, not reported to the screen, so returning
      // normally counts as a failure.
      try {
        step.proceedForUserInputChanges(P::field("Title"));
        ADD_FAILURE() << "nothing thrown";
      } catch (const Error& error) {
        EXPECT_EQ(error, Error(FormError::sorlaError(*c.thrown)));
      }
      // A completion would be posted rather than called directly, so the queue is emptied before
      // the screen's silence is checked.
      ASSERT_TRUE(testing::drainMainQueue());
      EXPECT_TRUE(screen->events().empty());
      EXPECT_EQ(server->requests().size(), before);
      continue;
    }
    step.proceedForUserInputChanges(P::field("Title"));
    ASSERT_TRUE(screen->waitForEvents(3));
    ASSERT_EQ(server->requests().size(), before + 1);
    EXPECT_EQ(ownQuery(server->requests().back()), c.query);
    EXPECT_EQ(screen->events().back().tagId, std::optional<std::string>("T"));
  }
}

// One case for each reason to stop. The bulk edit form does have a script on Title, so only its
// mode can hold the run back; the others are live forms with no script on the field or no such
// field.
TEST_F(ScriptRequestTest, TheContextStepRunsNothingForABulkEditAFieldWithoutScriptOrNoField) {
  const Form scripted = testing::workFlowFormWithScript(dealForm(FormAccessType::bulkEditForm), "Title", true, false);
  const std::vector<std::pair<Form, P>> cases{{scripted, P::field("Title")},
                                              {dealForm(), P::field("Title")},
                                              {dealForm(), P::field("Nope")}};
  for (const auto& [form, path] : cases) {
    const auto screen = std::make_shared<testing::RecordingFormDelegate>();
    OnUserInputUtils{SorlaProperties(form, "T"), screen}.proceedForUserInputChanges(path);
    ASSERT_TRUE(screen->waitForEvents(1));
    ASSERT_TRUE(testing::drainMainQueue());
    ASSERT_EQ(screen->eventKinds(), std::vector<std::string>{"completed"});
    // The path comes back exactly as given, even for Nope, which names no field.
    EXPECT_EQ(screen->events().front().path, path);
    EXPECT_EQ(screen->events().front().tagId, std::optional<std::string>("T"));
  }
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace omcore
