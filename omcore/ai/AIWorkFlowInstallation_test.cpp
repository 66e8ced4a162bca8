// The AI runs as the script interpreter's follow-ups.

#include "omcore/ai/AIWorkFlowInstallation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/rules/FieldTaskType.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/ScriptWorkFlowFollowUps.h"
#include "testing/Await.h"
#include "testing/QuvaFixture.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using P = FieldAccessPath;
using K = FieldTaskType;


// Runs the AI layer against canned server replies, with a fake script layer behind it where a test
// has to see whether, and how, the script was called.
class AIWorkFlowFollowUpsTest : public testing::ServiceTest {
 protected:
  void TearDown() override {
    // The installed follow-ups are shared state that outlives a test. Left in place, they would be
    // what the next test's installAIIntoWorkFlow finds, and it would then wrap them or do nothing.
    installWorkFlowFollowUps(nullptr);
    ServiceTest::TearDown();
  }

  // A script run of the changed field that sets "price" to "99" on the form it is given.
  static std::shared_ptr<testing::FakeFollowUps> scripts() {
    // The fake edits the form it receives, so AI values already in that form stay in its result.
    // It fills the path, task and form-level lists with one entry each, which lets a test see
    // every list being merged.
    return std::make_shared<testing::FakeFollowUps>(
        [](const FormWorkFlowController&, const Form& form, const testing::FollowUpCall&) {
          Form changed = form;
          auto price = changed.getField(std::string_view("price"));
          price->edit<SingleLineField>()->fieldValue.setValue("99");
          changed.setField(std::move(*price));
          WorkFlowChangeSet set({P::field("price")}, {K::fieldSetValue}, {K::alert}, changed);
          return Promise<WorkFlowChangeSet>::fulfilled(set);
        });
  }
};

TEST_F(AIWorkFlowFollowUpsTest, InstallingGoesInFrontOfTheInstalledFollowUpsOnce) {
  const auto before = scripts();
  installWorkFlowFollowUps(before);
  installAIIntoWorkFlow();
  const auto installed = std::dynamic_pointer_cast<AIWorkFlowFollowUps>(installedWorkFlowFollowUps());
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->next(), before);
  // The second call must leave the very same object installed, hence the comparison of pointers
  // and not just of types.
  installAIIntoWorkFlow();
  EXPECT_EQ(installedWorkFlowFollowUps(), installed);
}

TEST_F(AIWorkFlowFollowUpsTest, AnAwaitedRunComputesTheAIFieldsThenRunsTheFieldsScriptOnTheirForm) {
  reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "30"));
  const auto next = scripts();
  AIWorkFlowFollowUps runs(next);
  const Form form = testing::quvaFixtureForm("3", "10");

  // The run starts at depth 2 so that the script's depth, expected to be 3 below, cannot be
  // mistaken for a default or a constant.
  const WorkFlowChangeSet result = testing::await(runs.aiRun(testing::workFlowController(form), form, "rec1",
                                                             P::field("qty"), K::fieldSetValue,
                                                             WorkFlowType::onUserInput, true, 2));

  // The order matters: "total" comes from the AI reply and "price" from the script, so the AI
  // entries have to stand first.
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{P::field("total"), P::field("price")}));
  EXPECT_EQ(result.taskType, (std::vector{K::fieldSetValue, K::fieldSetValue}));
  EXPECT_EQ(result.formChangeSet, (std::vector{K::alert}));
  // Both values in one form show that the script's result was combined into the AI form: "total"
  // would be missing had the script started from the form passed in.
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "30");
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "price"), "99");
  const auto calls = next->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "script");
  EXPECT_EQ(calls[0].path, P::field("qty"));
  EXPECT_EQ(calls[0].depth, 3);
}

TEST_F(AIWorkFlowFollowUpsTest, TheScriptAfterTheAIRunIsSentForTheFormHoldingTheAIValues) {
  // The run's controller was made for another component (as the definition service's on-load run
  // is, for the descriptor it was given): another link name and another environment.
  FormSettings elsewhere;
  elsewhere.environmentInfo = EnvironmentInfo{Environment::development, "demo"};
  const Form other("w", "a", "other", {}, elsewhere);
  const Form form = testing::quvaFixtureForm("3", "10");
  // The controller holds the right form but a component made from the other one, so a request
  // built from the wrong source differs in both its path and its headers.
  const FormWorkFlowController controller(form, std::make_shared<FormComponent>(other));
  reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "30"));
  reply("POST", "/api/v2/w/a/form/orders/field/qty/onuserinput", R"({"code":3000})");
  // The real script layer is used here instead of the fake, because the check is on the request
  // that it sends.
  AIWorkFlowFollowUps runs(std::make_shared<ScriptWorkFlowFollowUps>(nullptr));

  const WorkFlowChangeSet result = testing::await(
      runs.aiRun(controller, form, std::nullopt, P::field("qty"), K::fieldSetValue, WorkFlowType::onUserInput, true, 0));

  EXPECT_TRUE(result.followUpErrors.empty());
  std::vector<testing::CannedRequest> scripts;
  // The server has recorded the AI request as well, so the script's request is picked out by the
  // end of its path.
  for (const testing::CannedRequest& request : server->requests()) {
    if (request.path.ends_with("/onuserinput")) scripts.push_back(request);
  }
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].path, "/api/v2/w/a/form/orders/field/qty/onuserinput");
  // These headers would betray the environment of the controller's component; the fixture form
  // brings none of its own.
  EXPECT_FALSE(scripts[0].header("environment").has_value());
  EXPECT_FALSE(scripts[0].header("demo_user_id").has_value());
}

TEST_F(AIWorkFlowFollowUpsTest, TheScriptFollowsOnlyValueTasksOnMainFormFields) {
  struct Case {
    const char* name;
    P changed;
    K task;
    const char* route;
  };
  // Each case breaks just one of the two conditions for chaining: the first has a main-form path
  // but no value task, the second a value task but a path into a row.
  const std::vector<Case> cases = {
      {"a clear task", P::field("qty"), K::clear, testing::kQuvaTotalPath},
      {"a row cell", P::subFormField("S", "r0", "qty"), K::fieldSetValue, testing::kQuvaRowTotalPath},
  };
  for (const Case& c : cases) {
    reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "30"));
    reply("POST", testing::kQuvaRowTotalPath, testing::quvaFixtureReply("S.total", "30", 1));
    const auto next = scripts();
    AIWorkFlowFollowUps runs(next);
    const Form form = testing::quvaFixtureForm("3", "10");
    const WorkFlowChangeSet result = testing::await(
        runs.aiRun(testing::workFlowController(form), form, std::nullopt, c.changed, c.task, WorkFlowType::onUserInput,
                   true, 0));
    EXPECT_TRUE(next->calls().empty()) << c.name;
    // The one entry is the computed AI field. A script run would have added "price" as a second
    // one.
    EXPECT_EQ(result.fieldAccessPathArray.size(), 1u) << c.name;
    EXPECT_TRUE(result.followUpErrors.empty()) << c.name;
  }
}

TEST_F(AIWorkFlowFollowUpsTest, WithoutScriptRunsTheAIResultStandsAndTheScriptIsListed) {
  reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "30"));
  // With no next layer the script stage is refused, while the AI stage before it still completes.
  AIWorkFlowFollowUps runs;
  const Form form = testing::quvaFixtureForm("3", "10");
  const WorkFlowChangeSet result = testing::await(runs.aiRun(testing::workFlowController(form), form, std::nullopt,
                                                             P::field("qty"), K::fieldSetValue,
                                                             WorkFlowType::onUserInput, true, 0));
  EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "30");
  EXPECT_EQ(result.followUpErrors, (std::vector{Error(CommonError::requestError(RequestError::invalidRequest))}));
  // The follow-ups that the AI layer does not handle show the missing layer in two ways:
  // select-all rejects its promise, and clearing dependent lookups answers with no change set.
  EXPECT_EQ(testing::awaitError(runs.selectAll(testing::workFlowController(form), P::field("qty"), form, 0)),
            Error(CommonError::requestError(RequestError::invalidRequest)));
  EXPECT_FALSE(runs.clearDependentLookups(testing::workFlowController(form), form, std::nullopt, P::field("qty")));
}

TEST_F(AIWorkFlowFollowUpsTest, ADetachedRunTellsTheScreenOnly) {
  reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "30"));
  AIWorkFlowFollowUps runs;
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const Form form = testing::quvaFixtureForm("3", "10");
  const WorkFlowChangeSet result = testing::await(runs.aiRun(testing::workFlowController(form, screen), form,
                                                             std::nullopt, P::field("qty"), K::fieldSetValue,
                                                             WorkFlowType::onUserInput, false, 0));
  // The awaited answer is the empty change set; the computed "total" is looked for on the screen
  // further down, not here.
  EXPECT_TRUE(result.fieldAccessPathArray.empty());
  // The detached work goes on after the promise is fulfilled, so the test has to wait for its
  // three events before reading them.
  ASSERT_TRUE(screen->waitForEvents(3));
  // Draining the queue lets further events already waiting there arrive, so an unexpected fourth
  // one would show up in the comparison.
  ASSERT_TRUE(testing::drainMainQueue());
  EXPECT_EQ(screen->eventKinds(), (std::vector<std::string>{"started", "applyChangeSet", "finished"}));
  ASSERT_EQ(screen->applied().size(), 1u);
  EXPECT_EQ(testing::quvaFixtureValue(screen->applied()[0].alteredForm, "total"), "30");
}

TEST_F(AIWorkFlowFollowUpsTest, AScriptThatSetsARowCellRunsTheRowsAIFieldsIntoItsChangeSet) {
  // Nothing was installed before, so the AI layer has no next. That does no harm here, because a
  // row cell never asks for the script.
  installAIIntoWorkFlow();
  reply("POST", testing::kQuvaRowTotalPath, testing::quvaFixtureReply("S.total", "70", 1));
  const Form form = testing::quvaFixtureForm("3", "10");
  // Row numbers in a task count from one: "1" addresses the first row, whose entry is "r0" in the
  // checks below.
  const auto tasks =
      testing::workFlowTasks(R"([{"task":"set_variable","field_name":"S.qty","row_number":"1","field_value":"7"}])");

  const WorkFlowChangeSet result = testing::await(
      testing::workFlowController(form).parseSorlaWorkFlowActions(tasks, std::nullopt, WorkFlowType::onUserInput));

  const auto request = onlyRequest();
  // The body carries the new quantity "7" beside the untouched price "10", so the AI run saw the
  // form after the task had been applied and not the "3" it began with.
  EXPECT_EQ(testing::bodyJSON(request), JSON::parse(R"({"data":{"S":[{"qty":"7","price":"10"}]}})"));
  EXPECT_EQ(testing::quvaFixtureCell(result.alteredForm, "r0", "qty"), "7");
  // The "70" is taken from the canned reply, so finding it in row "r0" shows that the AI result
  // was written back into the interpreter's own change set.
  EXPECT_EQ(testing::quvaFixtureCell(result.alteredForm, "r0", "total"), "70");
  EXPECT_TRUE(result.followUpErrors.empty());
}

}  // namespace
}  // namespace omcore
