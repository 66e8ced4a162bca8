// Configuring the library installs the lookups' and the AI runs into the script interpreter's
// follow-ups.

#include <gtest/gtest.h>

#include <memory>

#include "omcore/ai/AIWorkFlowInstallation.h"
#include "omcore/facade/Mintara.h"
#include "omcore/lookup/LookupWorkFlowInstallation.h"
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
  // The lookups' runs stand between the AI runs and the ones installed before.
  const auto lookups = std::dynamic_pointer_cast<LookupWorkFlowFollowUps>(installed->next());
  ASSERT_TRUE(lookups);
  EXPECT_EQ(lookups->next(), scripts);

  // Configuring again keeps one layer of AI runs.
  Mintara::configure(host);
  EXPECT_EQ(installedWorkFlowFollowUps(), installed);
}

}  // namespace
}  // namespace omcore
