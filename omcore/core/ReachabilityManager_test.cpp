/*
 * Forces the platform's answer to false and then true while holding one shared manager, so a
 * manager that remembered its first answer would fail.
 */
#include "omcore/core/ReachabilityManager.h"

#include <gtest/gtest.h>

#include "omcore/platform/Reachability.h"

namespace omcore {
namespace {

TEST(ReachabilityManager, AsksThePlatformAtEveryRead) {
  const auto& manager = ReachabilityManager::shared();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(ReachabilityManager::shared(), manager);

  Reachability::setOverride(false);
  EXPECT_FALSE(manager->isNetworkAvailable());
  EXPECT_FALSE(isNetworkAvailable());
  Reachability::setOverride(true);
  EXPECT_TRUE(manager->isNetworkAvailable());
  EXPECT_TRUE(isNetworkAvailable());
  // With the override cleared the real network decides, so two reads are compared.
  Reachability::setOverride(std::nullopt);
  EXPECT_EQ(isNetworkAvailable(), Reachability::isNetworkAvailable());
}

}  // namespace
}  // namespace omcore
