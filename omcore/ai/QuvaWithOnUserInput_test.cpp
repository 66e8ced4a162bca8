// The AI fields of a changed field followed by its on-user-input script, as the host starts them
// (`QuvaUtils::executeQuvaWithOnUserInput`) and as a task list's set value starts them (the awaited
// AI run of the interpreter), against the canned session: what the screen hears, in order, and
// what the script is sent.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/ai/AIWorkFlowInstallation.h"
#include "omcore/ai/QuvaUtils.h"
#include "omcore/core/MintaraError.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/ScriptWorkFlowFollowUps.h"
#include "testing/Await.h"
#include "testing/QuvaFixture.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using P = FieldAccessPath;

constexpr const char* kQtyScript = "/api/v2/w/a/form/orders/field/qty/onuserinput";

// The fixture form whose field qty has an on-user-input script, in the mode given.
Form qwoForm(FormAccessType type) {
  Form form = testing::workFlowFormWithScript(testing::quvaFixtureForm(), "qty", true, false);
  form.formType = type;
  return form;
}

std::vector<std::string> qwoHeard(const testing::RecordingFormDelegate& screen) {
  std::vector<std::string> heard;
  for (const auto& event : screen.events()) {
    std::string line = event.kind;
    if (event.path) line += " " + event.path->linkName();
    if (event.tagId) line += " #" + *event.tagId;
    if (event.error) line += " !";
    heard.push_back(line);
  }
  return heard;
}

class QuvaWithOnUserInputTest : public testing::ServiceTest {
 protected:
  void TearDown() override {
    installWorkFlowFollowUps(nullptr);
    ServiceTest::TearDown();
  }
};

// The AI request reports under the changed field's path (qty), as the AI runs do.
struct OrderCase {
  std::string name;
  FormAccessType type;
  std::string aiReply;
  bool aiFails;
  std::vector<std::string> heard;
  bool scriptSent;
  std::string totalSent;  // the AI value the script request carried
};

TEST_F(QuvaWithOnUserInputTest, TheScreenHearsTheAIRunThenTheScriptOrTheContextFailure) {
  const std::vector<OrderCase> cases{
      {"aiThenScript", FormAccessType::liveForm, testing::quvaFixtureReply("total", "30"), false,
       {"started qty", "applyChangeSet", "finished qty", "started qty #T", "finished qty #T", "completed qty #T"},
       true, "30"},
      {"aiFailsScriptStillRuns", FormAccessType::liveForm, testing::kQuvaUsageLimitReply, false,
       {"started qty", "finished qty !", "started qty #T", "finished qty #T", "completed qty #T"}, true, "old"},
      {"aiNetworkFailure", FormAccessType::liveForm, "", true,
       {"started qty", "finished qty !", "started qty #T", "finished qty #T", "completed qty #T"}, true, "old"},
      {"editWithoutRecord", FormAccessType::editForm, testing::quvaFixtureReply("total", "30"), false,
       {"started qty", "applyChangeSet", "finished qty", "applyChangeSet", "completed qty #T"}, false, ""},
      {"bulkEdit", FormAccessType::bulkEditForm, testing::quvaFixtureReply("total", "30"), false,
       {"started qty", "applyChangeSet", "finished qty", "completed qty #T"}, false, ""},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.aiFails) {
      server->on("POST", testing::kQuvaTotalPath, testing::CannedReply::failure(-1009));
    } else {
      reply("POST", testing::kQuvaTotalPath, c.aiReply);
    }
    reply("POST", kQtyScript, R"({"code":3000})");
    const std::size_t before = server->requests().size();
    const auto screen = std::make_shared<testing::RecordingFormDelegate>();
    QuvaUtils::executeQuvaWithOnUserInput(SorlaProperties(qwoForm(c.type), "T"), P::field("qty"), screen);
    ASSERT_TRUE(screen->waitForEvents(c.heard.size()));
    ASSERT_TRUE(testing::drainMainQueue());
    EXPECT_EQ(qwoHeard(*screen), c.heard);
    EXPECT_EQ(screen->callsOffMain(), 0);
    const auto requests = server->requests();
    std::optional<testing::CannedRequest> script;
    for (std::size_t i = before; i < requests.size(); ++i) {
      if (requests[i].path == kQtyScript) script = requests[i];
    }
    ASSERT_EQ(script.has_value(), c.scriptSent);
    if (script) {
      EXPECT_EQ(testing::bodyJSON(*script)["data"]["total"], JSON(c.totalSent));
    }
    if (c.type == FormAccessType::editForm) {
      const WorkFlowChangeSet report = screen->applied().back();
      EXPECT_EQ(report.formChangeSet, std::vector{FieldTaskType::error});
      EXPECT_TRUE(report.fieldAccessPathArray.empty());
      EXPECT_EQ(report.alteredForm.errorMessage, "An error occurred.");
      EXPECT_EQ(testing::quvaFixtureValue(report.alteredForm, "total"), "old");
    }
  }
}

struct AwaitedCase {
  std::string name;
  std::string scriptReply;
  bool scriptFails;
  std::vector<P> paths;
  std::size_t followUpErrors;
};

// A task list that sets qty, whose script uses AI fields: the AI fields are computed first, the
// script runs on the form that holds their values, and the run's result lists them in that order.
TEST_F(QuvaWithOnUserInputTest, ASetValueOnAFieldWhoseScriptUsesAIRunsTheAIFieldsThenTheScript) {
  installScriptsIntoWorkFlow();
  installAIIntoWorkFlow();
  const std::vector<AwaitedCase> cases{
      {"scriptSetsPrice", testing::quvaFixtureReply("price", "11"), false,
       {P::field("qty"), P::field("total"), P::field("price")}, 0},
      {"scriptFails", "", true, {P::field("qty"), P::field("total")}, 1},
  };
  for (const AwaitedCase& c : cases) {
    SCOPED_TRACE(c.name);
    reply("POST", testing::kQuvaTotalPath, testing::quvaFixtureReply("total", "30"));
    if (c.scriptFails) {
      server->on("POST", kQtyScript, testing::CannedReply::failure(-1009));
    } else {
      reply("POST", kQtyScript, c.scriptReply);
    }
    Form form = qwoForm(FormAccessType::liveForm);
    auto qty = *form.getField("qty");
    qty.editFieldBase().hasQuvaInOnUserInput = true;
    form.setField(qty);
    const auto screen = std::make_shared<testing::RecordingFormDelegate>();
    const WorkFlowChangeSet result = testing::await(testing::workFlowController(form, screen).parseSorlaWorkFlowActions(
        testing::workFlowTasks(R"([{"task":"set_variable","field_name":"qty","field_value":"3"}])"), std::nullopt,
        WorkFlowType::onUserInput));
    EXPECT_EQ(result.fieldAccessPathArray, c.paths);
    EXPECT_EQ(result.followUpErrors.size(), c.followUpErrors);
    EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "total"), "30");
    if (!c.scriptFails) {
      EXPECT_EQ(testing::quvaFixtureValue(result.alteredForm, "price"), "11");
      bool scriptSawTheAIValue = false;
      for (const auto& request : server->requests()) {
        if (request.path == kQtyScript) scriptSawTheAIValue = testing::bodyJSON(request)["data"]["total"] == JSON("30");
      }
      EXPECT_TRUE(scriptSawTheAIValue);
    }
  }
}

}  // namespace
}  // namespace omcore
