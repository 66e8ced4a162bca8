// The AI runs against the canned session: the requests they send, the clearing, the merge of the
// replies and what the host's screen hears.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "omcore/ai/QuvaCalculateAPIService.h"
#include "omcore/ai/QuvaUtils.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/LanguageCode.h"
#include "omcore/core/QuvaUsageLimitModel.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/rules/FieldTaskType.h"
#include "testing/Await.h"
#include "testing/ManualExecutor.h"
#include "testing/QuvaFixture.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using P = FieldAccessPath;
using K = FieldTaskType;


// Keeps the order and any duplicates of the query, so the tests can check the order in which the
// parameters are sent.
std::vector<std::string> quvaQueryNames(const testing::CannedRequest& request) {
  std::vector<std::string> names;
  for (const auto& [name, value] : testing::queryItems(request)) names.push_back(name);
  return names;
}

// Returns the first match. A missing name gives nullopt, which stays distinct from a parameter
// sent with an empty value.
std::optional<std::string> quvaQueryValue(const testing::CannedRequest& request, const std::string& name) {
  for (const auto& [key, value] : testing::queryItems(request)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// The run holds the screen weakly, so the fixture owns it for the length of a test. GoogleTest
// makes a new fixture object per test, so recorded events do not carry over.
class QuvaRunTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Pins the language, so that the om_language value checked below does not depend on the
    // machine.
    host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  }

  // Blocks until the clearing and the requests have been joined. The screen's calls are posted
  // separately, so a test that reads events drains the main queue first.
  WorkFlowChangeSet runAll(const Form& form, const P& changed) {
    return testing::await(QuvaUtils::executeAllQuvaAPI(SorlaProperties(form), changed, screen));
  }

  std::shared_ptr<testing::RecordingFormDelegate> screen = std::make_shared<testing::RecordingFormDelegate>();
};

// Only qty changes, yet the body carries price too, because a calculation sends the values of all
// the dependents of the AI field.
TEST_F(QuvaRunTest, AMainFormFieldSendsItsDependentsAndTakesTheReply) {
  reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "30"));

  const WorkFlowChangeSet result = runAll(testing::quvaFixtureForm("3", "10"), P::field("qty"));

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, testing::kQuvaTotalPath);
  EXPECT_EQ(quvaQueryNames(request), (std::vector<std::string>{"om_language", "om_locale"}));
  EXPECT_EQ(quvaQueryValue(request, "om_language"), "fr");
  EXPECT_EQ(testing::bodyJSON(request), JSON::parse(R"({"data":{"qty":"3","price":"10"}})"));
  EXPECT_EQ(request.header("Content-Type"), "application/json");

  // The changed field itself is not listed in the result; the list holds what the reply has set.
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{P::field("total")}));
  EXPECT_EQ(result.taskType, (std::vector{K::fieldSetValue}));
  EXPECT_TRUE(result.followUpErrors.empty());
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "30");
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "qty"), "3");
}

// Row r0 is at position 0, so the query says 1. The body wraps the row's values in a one-element
// array under the subform's name and does not carry the row id.
TEST_F(QuvaRunTest, ARowCellSendsTheRowNumberAndTheRowsValues) {
  reply("POST", testing::kQuvaRowTotalPath, testing::quvaFixtureReply("S.total", "30", 1));

  const WorkFlowChangeSet result = runAll(testing::quvaFixtureForm("3", "10"), P::subFormField("S", "r0", "qty"));

  const auto request = onlyRequest();
  EXPECT_EQ(request.path, testing::kQuvaRowTotalPath);
  EXPECT_EQ(quvaQueryNames(request), (std::vector<std::string>{"rowNumber", "om_language", "om_locale"}));
  EXPECT_EQ(quvaQueryValue(request, "rowNumber"), "1");
  EXPECT_EQ(testing::bodyJSON(request), JSON::parse(R"({"data":{"S":[{"qty":"3","price":"10"}]}})"));
  ASSERT_TRUE(result.followUpErrors.empty());
  EXPECT_EQ(testing::quvaFixtureCell(result.alteredForm, "r0", "total"), "30");
  // The reply names row 1, so the same column in the next row must not take the value.
  EXPECT_NE(testing::quvaFixtureCell(result.alteredForm, "r1", "total"), "30");
}

// Row r1 is at position 1, which is sent as 2. Together with the test above this fixes the offset
// of one.
TEST_F(QuvaRunTest, TheSecondRowIsNumberTwo) {
  reply("POST", testing::kQuvaRowTotalPath, testing::quvaFixtureReply("S.total", "30", 2));
  (void)runAll(testing::quvaFixtureForm(), P::subFormField("S", "r1", "price"));
  EXPECT_EQ(quvaQueryValue(onlyRequest(), "rowNumber"), "2");
}

// The composite paths stop at changedPlace(), which has no place for them. Row r9 gets further,
// because the lookup path leaves out the row id, and is stopped when quvaRow() does not find it.
// The price is empty, so a valid path would have caused a clearing here.
TEST_F(QuvaRunTest, ARowIdTheSubformDoesNotHoldSendsAndClearsNothing) {
  const Form form = testing::quvaFixtureForm("3", "");
  for (const P& changed : {P::subFormField("S", "r9", "qty"), P::subFormField("T", "r0", "qty"),
                           P::compositeField("qty", "x"), P::subFormCompositeField("Who", "S", "r0", "first")}) {
    const WorkFlowChangeSet result = runAll(form, changed);
    EXPECT_TRUE(result.fieldAccessPathArray.empty()) << changed.stringValue();
    EXPECT_TRUE(result.followUpErrors.empty());
  }
  // Calls to the screen are posted to the main queue, so an unwanted one could still be waiting
  // there. Draining first makes the check for no events meaningful.
  ASSERT_TRUE(testing::drainMainQueue());
  EXPECT_EQ(server->requestCount(), 0u);
  EXPECT_TRUE(screen->events().empty());
}

// A model run is addressed to the input field itself, so both requests go to the scan field's path
// and differ in model_id. The fields that change are the ones the replies name.
TEST_F(QuvaRunTest, AModelRunSendsOneRequestPerModelInModelOrder) {
  // Both requests share one path, so the handler has to pick the reply by the model in the query.
  server->on("POST", testing::kQuvaScanPath, [](const testing::CannedRequest& request) {
    const bool first = request.target.find("model_id=m1") != std::string::npos;
    return testing::Reply::json(200, testing::quvaFixtureReply(first ? "total" : "note", first ? "from m1" : "from m2"));
  });
  Form form = testing::quvaFixtureWithScan(testing::quvaFixtureForm("3", "10", {"total", "note"}, {"price"}),
                                           "/var/mobile/scan.png");

  const WorkFlowChangeSet result = runAll(form, P::field("scan"));

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(quvaQueryNames(request), (std::vector<std::string>{"model_id", "om_language", "om_locale"}));
    // A local file is sent by its last path component: "/var/mobile/scan.png" gives "scan.png".
    EXPECT_EQ(testing::bodyJSON(request), JSON::parse(R"({"data":{"scan":"scan.png"}})"));
  }
  // The result follows the order of the models, m1 before m2, and not the order in which the
  // replies come in.
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{P::field("total"), P::field("note")}));
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "from m1");
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "note"), "from m2");
}

// Builds the service directly to combine a row with a model. Position 1 gives rowNumber "2", and
// the language parameters come after both.
TEST_F(QuvaRunTest, ARowModelRunSendsTheRowNumberBeforeTheModel) {
  reply("POST", testing::kQuvaRowTotalPath, testing::quvaFixtureReply("S.total", "30", 2));
  const Form form = testing::quvaFixtureForm();
  const QuvaCalculateAPIService service(form, std::make_shared<FormComponent>(form), P::subFormField("S", "r1", "qty"),
                                        "m1", QuvaFieldName{"total", "S"}, 1, JSON::object(), FormAccessType::liveForm,
                                        screen);
  (void)testing::settle(service.execute());
  const auto request = onlyRequest();
  EXPECT_EQ(request.path, testing::kQuvaRowTotalPath);
  EXPECT_EQ(quvaQueryNames(request), (std::vector<std::string>{"rowNumber", "model_id", "om_language", "om_locale"}));
  EXPECT_EQ(quvaQueryValue(request, "rowNumber"), "2");
  EXPECT_EQ(quvaQueryValue(request, "model_id"), "m1");
}

// A source path with a host yields no text but does not count as empty. The run then has no text
// for its one key, so it sends nothing, and model runs do not clear.
TEST_F(QuvaRunTest, AModelRunOnAFileTheServerHoldsSendsNothingAndClearsNothing) {
  Form form = testing::quvaFixtureWithScan(testing::quvaFixtureForm(), "https://files.example/scan.png");
  const WorkFlowChangeSet result = runAll(form, P::field("scan"));
  EXPECT_TRUE(result.fieldAccessPathArray.empty());
  ASSERT_TRUE(testing::drainMainQueue());
  EXPECT_EQ(server->requestCount(), 0u);
  EXPECT_TRUE(screen->events().empty());
}

// With qty "3" and price "" there is one text for two keys, so no request goes out, and the empty
// price clears total. No service runs, hence the screen hears neither a start nor a finish.
TEST_F(QuvaRunTest, AnEmptyDependentClearsTheAIFieldInTheResultAndTellsTheScreenOnce) {
  const Form form = testing::quvaFixtureForm("3", "");

  const WorkFlowChangeSet result = runAll(form, P::field("qty"));

  EXPECT_EQ(server->requestCount(), 0u);
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{P::field("total")}));
  EXPECT_EQ(result.taskType, (std::vector{K::fieldSetValue}));
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "");
  EXPECT_EQ(testing::quvaFixtureValue(form, "total"), "old");  // the caller's form is a value

  // Waits for the first change set and then drains the queue, so that a second, unwanted one would
  // be counted below.
  ASSERT_TRUE(screen->waitForApplied(1));
  ASSERT_TRUE(testing::drainMainQueue());
  const auto applied = screen->applied();
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].fieldAccessPathArray, (std::vector{P::field("total")}));
  EXPECT_EQ(testing::quvaFixtureValue(applied[0].alteredForm, "total"), "");
  EXPECT_EQ(screen->eventKinds(), (std::vector<std::string>{"applyChangeSet"}));
  EXPECT_EQ(screen->callsOffMain(), 0);
}

// The row id of the changed cell decides which row is cleared, so r0 keeps its old value.
TEST_F(QuvaRunTest, AnEmptyRowCellClearsThatRowsAIField) {
  Form form = testing::quvaFixtureForm("3", "");
  const WorkFlowChangeSet result = runAll(form, P::subFormField("S", "r1", "qty"));
  EXPECT_EQ(server->requestCount(), 0u);
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{P::subFormField("S", "r1", "total")}));
  EXPECT_EQ(testing::quvaFixtureCell(result.alteredForm, "r1", "total"), "");
  EXPECT_EQ(testing::quvaFixtureCell(result.alteredForm, "r0", "total"), "old");
}

TEST_F(QuvaRunTest, OneCompleteAndOneClearedAIField) {
  // total needs qty and price (price empty); note needs qty only.
  Form form = testing::quvaFixtureForm("3", "", {"total"});
  // The second AI field needs both a field in the form and a dictionary entry. The run finds its
  // computations through the dictionary, so the field alone would not be calculated.
  Form::QuvaFieldDictionary dictionary = form.quvaFieldDictionary();
  std::vector<Field> fields(form.fields().begin(), form.fields().end());
  fields.push_back(testing::quvaFixtureAI("note", {"qty"}));
  Form both("w", "a", "orders", std::move(fields));
  dictionary[P::field("note")] = {P::field("qty")};
  both.setQuvaFieldDictionary(std::move(dictionary));
  reply("POST", testing::kQuvaNotePath, testing::quvaFixtureReply("note", "three"));

  const WorkFlowChangeSet result = runAll(both, P::field("qty"));

  EXPECT_EQ(server->requestCount(), 1u);
  // The cleared total comes first although "note" sorts before it, because the clearing is joined
  // ahead of the requests.
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{P::field("total"), P::field("note")}));
  // The request for note was built from the form as it was before the clearing, so this also
  // checks that merging its reply does not bring the old total back.
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "");
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "note"), "three");
}

// Holds both replies back and releases them last to first, to show that the merge goes by start
// order and not by arrival.
TEST_F(QuvaRunTest, RepliesThatArriveInReverseOrderMergeInStartOrder) {
  testing::ManualExecutor delivery;
  server->setDeliveryExecutor(delivery.executor());
  reply("POST", testing::kQuvaNotePath, testing::quvaFixtureReply("note", "N"));
  reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "T"));
  const Form form = testing::quvaFixtureForm("3", "10", {"total", "note"}, {"qty"});

  const auto run = QuvaUtils::executeAllQuvaAPI(SorlaProperties(form), P::field("qty"), screen);
  // Both replies must be held before they are taken; with one alone, reversing would change
  // nothing and the test would prove nothing.
  ASSERT_TRUE(delivery.waitForPending(2));
  auto replies = delivery.takeAll();
  std::reverse(replies.begin(), replies.end());
  for (auto& deliver : replies) deliver();
  const WorkFlowChangeSet result = testing::await(run);
  // Detaches the server from the local executor before that executor goes out of scope.
  server->setDeliveryExecutor({});

  // "note" sorts before "total", so it was started first.
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{P::field("note"), P::field("total")}));
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "note"), "N");
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "T");
}

// The middle calculation is answered with the usage limit. The run still succeeds: a2 keeps its
// old value, and its error goes into followUpErrors instead of rejecting the whole run.
TEST_F(QuvaRunTest, OneFailureAmongThreeKeepsTheOtherTwoAndListsTheFailure) {
  reply("POST", "/api/v2/w/a/form/orders/field/a1/quvacalculate", testing::quvaFixtureReply("a1", "one"));
  reply("POST", "/api/v2/w/a/form/orders/field/a2/quvacalculate", testing::kQuvaUsageLimitReply);
  reply("POST", "/api/v2/w/a/form/orders/field/a3/quvacalculate", testing::quvaFixtureReply("a3", "three"));
  const Form form = testing::quvaFixtureForm("3", "10", {"a1", "a2", "a3"}, {"qty"});

  const WorkFlowChangeSet result = runAll(form, P::field("qty"));

  EXPECT_EQ(server->requestCount(), 3u);
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{P::field("a1"), P::field("a3")}));
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "a1"), "one");
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "a2"), "old");
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "a3"), "three");
  ASSERT_EQ(result.followUpErrors.size(), 1u);
  EXPECT_TRUE(result.followUpErrors[0].is<FormError>());

  // Per request: started, its change set, finished; the failing one's finished carries the error.
  ASSERT_TRUE(screen->waitForEvents(8));
  ASSERT_TRUE(testing::drainMainQueue());
  const auto events = screen->events();
  // The eight events awaited above are three starts, two change sets and three finishes; the
  // failed calculation has no change set to apply.
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.kind == "started"; }), 3);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.kind == "applyChangeSet"; }), 2);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.kind == "finished"; }), 3);
  int failed = 0;
  for (const auto& event : events) {
    if (event.kind == "started" || event.kind == "finished") {
      // Starts and finishes name the field that was changed, not the AI field being calculated, so
      // the three runs carry the same path.
      EXPECT_EQ(event.path, P::field("qty"));
      EXPECT_EQ(event.tagId, std::nullopt);
    }
    if (event.kind == "finished" && event.error) {
      ++failed;
      // The screen and the caller must get the same error for the one failed request.
      EXPECT_EQ(*event.error, result.followUpErrors[0]);
    }
  }
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(screen->callsOffMain(), 0);
}

TEST_F(QuvaRunTest, TheUsageLimitReachesTheScreenWithItsModel) {
  reply("POST", testing::kQuvaTotalPath, testing::kQuvaUsageLimitReply);
  const QuvaCalculateAPIService service(testing::quvaFixtureForm(), nullptr, P::field("qty"), std::nullopt,
                                        QuvaFieldName{"total", std::nullopt}, std::nullopt, JSON::object(),
                                        FormAccessType::liveForm, screen);
  // Without a component there is nothing to address: refused before anything is sent.
  EXPECT_EQ(testing::awaitError(service.execute()), Error(RequestError::invalidRequest));
  // The missing component makes the path a failure when the service is built, and sending it ends
  // in that error without reaching the server.
  EXPECT_EQ(server->requestCount(), 0u);

  const Form form = testing::quvaFixtureForm();
  const QuvaCalculateAPIService addressed(form, std::make_shared<FormComponent>(form), P::field("qty"), std::nullopt,
                                          QuvaFieldName{"total", std::nullopt}, std::nullopt,
                                          QuvaUtils::createParametes({"qty"}, {"3"}, std::nullopt),
                                          FormAccessType::liveForm, screen);
  // The error must carry the figures of the reply, which the model below spells out, and not just
  // the kind of failure.
  const auto error = testing::awaitError(addressed.execute());
  QuvaUsageLimitModel usage;
  usage.apiCallsCount = 100;
  usage.percentageLimit = 80;
  usage.userType = QuvaUsageLimitModel::UserType::user;
  usage.pricingPageURL = "https://pricing.example/ai";
  ASSERT_EQ(error, Error(FormError::quvaAPIUsageLimitError(usage)));

  ASSERT_TRUE(testing::drainMainQueue());
  const auto events = screen->events();
  ASSERT_FALSE(events.empty());
  // Both services report to the same screen, so only the last event is tied to the second one.
  EXPECT_EQ(events.back().kind, "finished");
  EXPECT_EQ(events.back().error, error);
}

// The weak pointer has already expired when the run starts. The merged result must not depend on a
// screen being there to listen.
TEST_F(QuvaRunTest, AScreenThatIsGoneIsNotCalledAndTheRunStillEnds) {
  reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "30"));
  auto gone = std::make_shared<testing::RecordingFormDelegate>();
  std::weak_ptr<FormOnUserInputResponseProtocol> weak = gone;
  gone.reset();
  const WorkFlowChangeSet result =
      testing::await(QuvaUtils::executeAllQuvaAPI(SorlaProperties(testing::quvaFixtureForm()), P::field("qty"), weak));
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "30");
}

// total is an AI field but no other field is calculated from it, so the run has nothing to join
// and answers with the form it was given.
TEST_F(QuvaRunTest, AFieldNoAIFieldDependsOnAnswersTheFormUnchanged) {
  const Form form = testing::quvaFixtureForm();
  const WorkFlowChangeSet result = runAll(form, P::field("total"));
  EXPECT_TRUE(result.fieldAccessPathArray.empty());
  EXPECT_TRUE(result.formChangeSet.empty());
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "old");
  EXPECT_EQ(server->requestCount(), 0u);
}

// Puts the default queue on a main executor that the test steps by hand, so that work which was
// merely queued can be told apart from work already done.
TEST_F(QuvaRunTest, TheRunReturnsBeforeAnyRequestIsSent) {
  testing::ManualExecutor main;
  DispatchQueue::setMainExecutor(main.executor());
  Promises::setDefaultQueue(DispatchQueue::main());
  reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "30"));
  const auto run = QuvaUtils::executeAllQuvaAPI(SorlaProperties(testing::quvaFixtureForm()), P::field("qty"), screen);
  // The run's body is still waiting on the queue here, so the caller has got its promise back
  // before any value is read or sent.
  EXPECT_EQ(server->requestCount(), 0u);
  // Steps the main executor until the promise settles; a plain await could block the thread that
  // has to do the work.
  ASSERT_TRUE(main.runUntil([&] { return !run.isPending(); }));
  // Restores the main executor, since the manual one is local to this test.
  DispatchQueue::setMainExecutor({});
  EXPECT_EQ(testing::quvaFixtureValue(run.value()->alteredForm, "total"), "30");
}

}  // namespace
}  // namespace omcore
