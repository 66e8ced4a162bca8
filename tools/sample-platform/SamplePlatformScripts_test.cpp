// The sample platform's form scripts run by the library over HTTPS: New_Job's cost computed from
// the hours and the rate, a button's script, and two fields whose scripts set each other, which
// the chain bound stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/platform/URLSession.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "omcore/workflow/ScriptWorkFlowFollowUps.h"
#include "testing/Await.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowFixture.h"
#include "testing/WorkFlowRunFixture.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::tools {
namespace {

using P = FieldAccessPath;

class SamplePlatformScripts : public SamplePlatformLibraryTest {
 protected:
  void SetUp() override {
    SamplePlatformLibraryTest::SetUp();
    installRulesIntoFormLayer();
    installScriptsIntoWorkFlow();
  }
  void TearDown() override {
    installWorkFlowFollowUps(nullptr);
    SamplePlatformLibraryTest::TearDown();
  }

  Form opened(const std::string& formLinkName) {
    const FormInfo info(formLinkName, formLinkName, "field-service", "northwind", std::nullopt, std::nullopt);
    return delivered<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> done) {
             OMFormAPIService::fetch(info, std::move(done));
           })
        .alteredForm;
  }

  static Form entered(Form form, const std::string& link, const std::string& text) {
    const auto field = form.getField(link);
    if (!field) throw std::runtime_error("the form has no field " + link);
    form.setField(*setValueFor(*field, InputValues::textFieldValue(text)));
    return form;
  }

  // The sample's two fields whose scripts set each other (its definition is not among the app's
  // sections, so the form is made here with the names the scripts use).
  static Form pingPong() {
    std::vector<Field> fields;
    for (const char* link : {"Ping", "Pong"}) {
      Field field = ::omcore::testing::workFlowText(link, "");
      field.editFieldBase().onUserInputExists = true;
      fields.push_back(field);
    }
    Form form("northwind", "field-service", "Ping_Pong", std::move(fields));
    form.formType = FormAccessType::liveForm;
    return form;
  }
};

TEST_F(SamplePlatformScripts, NewJobsCostIsTheHoursTimesTheRate) {
  const Form form = entered(entered(opened("New_Job"), "Hours", "3"), "Rate", "40");
  const auto screen = std::make_shared<::omcore::testing::RecordingFormDelegate>();
  OMFormAPIService::executeOnUserInput(P::field("Rate"), screen, form, "T");
  ASSERT_TRUE(screen->waitForEvents(4));
  ASSERT_TRUE(::omcore::testing::drainMainQueue());
  EXPECT_EQ(screen->eventKinds(), (std::vector<std::string>{"started", "applyChangeSet", "finished", "completed"}));
  ASSERT_EQ(screen->applied().size(), 1U);
  EXPECT_EQ(getValue(*screen->applied().front().alteredForm.getField("Cost")), InputValues::textFieldValue("120"));
}

TEST_F(SamplePlatformScripts, NewJobsEstimateButtonAnswersTheHandler) {
  const Form form = entered(entered(entered(opened("New_Job"), "Title", "Pump"), "Hours", "2"), "Rate", "5");
  const auto button = std::find_if(form.buttons.begin(), form.buttons.end(),
                                   [](const Button& b) { return b.linkName() == "Estimate"; });
  ASSERT_NE(button, form.buttons.end());
  const WorkFlowChangeSet result = delivered<WorkFlowChangeSet>(
      [&](ResultCompletion<WorkFlowChangeSet> done) { OMFormAPIService::executeOnClick(*button, form, std::move(done)); });
  EXPECT_EQ(getValue(*result.alteredForm.getField("Priority_Note")), InputValues::textFieldValue("Estimate for Pump: 10"));
}

TEST_F(SamplePlatformScripts, TwoScriptsThatSetEachOtherStopAtTheChainBoundAndTheChainCompletes) {
  const Form form = entered(pingPong(), "Ping", "x");
  const auto screen = std::make_shared<::omcore::testing::RecordingFormDelegate>();
  OMFormAPIService::executeOnUserInput(P::field("Ping"), screen, form, "T");
  // The event's run and ten levels of follow-ups: eleven requests, each started and finished.
  ASSERT_TRUE(screen->waitForEvents(11 + 11 + 11 + 1));
  ASSERT_TRUE(::omcore::testing::drainMainQueue());
  const auto kinds = screen->eventKinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "started"), 11);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "finished"), 11);
  EXPECT_EQ(kinds.back(), "completed");
  EXPECT_EQ(screen->events().back().tagId, std::optional<std::string>("T"));
  // The deepest run set a field whose script it could no longer start: the value is there.
  std::string longest;
  for (const WorkFlowChangeSet& shown : screen->applied()) {
    for (const char* link : {"Ping", "Pong"}) {
      const auto value = getValue(*shown.alteredForm.getField(link));
      if (const auto* text = std::get_if<InputValues::TextFieldValueCase>(&value.value)) {
        longest = std::max(longest, text->fieldValue, [](const auto& a, const auto& b) { return a.size() < b.size(); });
      }
    }
  }
  EXPECT_EQ(longest, "x+++++++++++");
}

}  // namespace
}  // namespace omcore::tools
