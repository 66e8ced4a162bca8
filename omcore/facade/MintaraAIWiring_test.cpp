// Configuring the library installs the chained script runs, the lookups' runs and the AI runs
// into the script interpreter's follow-ups.

#include <gtest/gtest.h>

#include <memory>

#include "omcore/ai/AIWorkFlowInstallation.h"
#include "omcore/facade/Mintara.h"
#include "omcore/lookup/LookupWorkFlowInstallation.h"
#include "omcore/workflow/ScriptWorkFlowFollowUps.h"
#include "omcore/workflow/WorkFlowFollowUps.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

class MintaraAIWiringTest : public testing::ServiceTest {
 protected:
  void TearDown() override {
    installWorkFlowFollowUps(nullptr);
    ServiceTest::TearDown();
  }
};

TEST_F(MintaraAIWiringTest, ConfigureInstallsTheAIRunsInFrontOfTheOtherFollowUps) {
  const auto scripts = std::make_shared<testing::FakeFollowUps>();
  installWorkFlowFollowUps(scripts);
  Mintara::configure(host);
  const auto installed = std::dynamic_pointer_cast<AIWorkFlowFollowUps>(installedWorkFlowFollowUps());
  ASSERT_TRUE(installed);
  // Behind the AI runs the lookups' runs, then the chained script runs, then what was installed
  // before.
  const auto lookups = std::dynamic_pointer_cast<LookupWorkFlowFollowUps>(installed->next());
  ASSERT_TRUE(lookups);
  const auto chained = std::dynamic_pointer_cast<ScriptWorkFlowFollowUps>(lookups->next());
  ASSERT_TRUE(chained);
  EXPECT_EQ(chained->next(), scripts);

  // Configuring again keeps one layer of each.
  Mintara::configure(host);
  EXPECT_EQ(installedWorkFlowFollowUps(), installed);
  EXPECT_EQ(installed->next(), lookups);
  EXPECT_EQ(lookups->next(), chained);
}

}  // namespace
}  // namespace omcore
