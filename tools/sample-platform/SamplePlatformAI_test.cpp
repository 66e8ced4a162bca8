// The sample platform's AI fields computed by the library: New_Job's Summary goes through the AI
// run to the sample server over HTTPS and comes back computed from the values the form sent.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "omcore/ai/QuvaUtils.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/QuvaUsageLimitModel.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/URLSession.h"
#include "testing/Await.h"
#include "testing/QuvaFixture.h"
#include "testing/WorkFlowFixture.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::tools {
namespace {

// Builds a New_Job form in memory, hands it to QuvaUtils::executeAllQuvaAPI together with the path
// of the field that changed, and checks the change set that comes back. Each test awaits the
// result, so the run is over before the altered form, the changed paths and the follow-up errors
// are read. newJob gives the starting form, which the allowance test extends with a second AI
// field. Only the first test passes a delegate, so it alone also checks the events a screen would
// receive.
class SamplePlatformAI : public SamplePlatformLibraryTest {
 protected:
  // New_Job's fields as its definition names them (Title, Region, and the AI field Summary computed
  // from both), with a title and a region.
  static Form newJob(const std::string& title, const std::string& region) {
    std::vector<Field> fields{::omcore::testing::quvaFixtureText("Title", title),
                              ::omcore::testing::workFlowDropdown("Region", {"north", "south"}, region),
                              ::omcore::testing::quvaFixtureAI("Summary", {"Title", "Region"})};
    Form form("northwind", "field-service", "New_Job", std::move(fields));
    // This entry names the same inputs as the quvaFixtureAI field above; change the two together,
    // or the field and the dictionary disagree on what Summary is computed from.
    form.setQuvaFieldDictionary(
        {{FieldAccessPath::field("Summary"), {FieldAccessPath::field("Title"), FieldAccessPath::field("Region")}}});
    return form;
  }

};

TEST_F(SamplePlatformAI, NewJobsSummaryIsComputedFromTheTitleAndRegion) {
  // rfind from position 0 can match only at the very start, so a result of 0 means the address
  // begins with the scheme.
  ASSERT_EQ(server->baseURL().rfind("https://", 0), 0u);
  const auto screen = std::make_shared<::omcore::testing::RecordingFormDelegate>();

  const WorkFlowChangeSet result = ::omcore::testing::await(QuvaUtils::executeAllQuvaAPI(
      SorlaProperties(newJob("Fix the pump", "north")), FieldAccessPath::field("Region"), screen));

  ASSERT_TRUE(result.followUpErrors.empty());
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{FieldAccessPath::field("Summary")}));
  const auto summary = result.alteredForm.getField(std::string_view("Summary"));
  // Both the optional and the cast are checked here because the next line dereferences them.
  ASSERT_TRUE(summary && summary->typeCast<QuvaField>());
  EXPECT_EQ(summary->typeCast<QuvaField>()->fieldValue.value(), "Fix the pump in the north region");
  // Waiting for three events and then draining the main queue lets a surplus event queued there
  // arrive too, which the exact comparison below would catch.
  ASSERT_TRUE(screen->waitForEvents(3));
  ASSERT_TRUE(::omcore::testing::drainMainQueue());
  EXPECT_EQ(screen->eventKinds(), (std::vector<std::string>{"started", "applyChangeSet", "finished"}));
}

// An emptied input still produces a change: Summary is listed as altered with an empty value, so a
// host knows it has to clear what it shows.
TEST_F(SamplePlatformAI, AnEmptyTitleClearsTheSummaryWithoutAsking) {
  const WorkFlowChangeSet result = ::omcore::testing::await(
      QuvaUtils::executeAllQuvaAPI(SorlaProperties(newJob("", "north")), FieldAccessPath::field("Title"), {}));
  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{FieldAccessPath::field("Summary")}));
  EXPECT_EQ(result.alteredForm.getField(std::string_view("Summary"))->typeCast<QuvaField>()->fieldValue.value(), "");
}

TEST_F(SamplePlatformAI, AnExhaustedAllowanceIsListedAndTheOtherAIFieldStillComputed) {
  Form form = newJob("Fix the pump", "north");
  // The fields are copied, since the second form takes over its own vector while the first is
  // still read for its dictionary.
  std::vector<Field> fields(form.fields().begin(), form.fields().end());
  fields.push_back(::omcore::testing::quvaFixtureAI("Estimate", {"Title"}));
  Form withEstimate("northwind", "field-service", "New_Job", std::move(fields));
  // The dictionary is not part of the copied fields, so it is carried over separately. With
  // Estimate added, Title feeds both AI fields, and naming Title as changed runs both.
  auto dictionary = form.quvaFieldDictionary();
  dictionary[FieldAccessPath::field("Estimate")] = {FieldAccessPath::field("Title")};
  withEstimate.setQuvaFieldDictionary(std::move(dictionary));

  const WorkFlowChangeSet result = ::omcore::testing::await(
      QuvaUtils::executeAllQuvaAPI(SorlaProperties(withEstimate), FieldAccessPath::field("Title"), {}));

  EXPECT_EQ(result.fieldAccessPathArray, (std::vector{FieldAccessPath::field("Summary")}));
  QuvaUsageLimitModel usage;
  usage.apiCallsCount = 500;
  usage.percentageLimit = 100;
  usage.userType = QuvaUsageLimitModel::UserType::admin;
  usage.pricingPageURL = "https://pricing.example/ai";
  // The failed Estimate appears here and not among the changed paths. Errors are compared by
  // value, so each usage figure set above has to match the reply.
  EXPECT_EQ(result.followUpErrors, (std::vector{Error(FormError::quvaAPIUsageLimitError(usage))}));
}

}  // namespace
}  // namespace omcore::tools
