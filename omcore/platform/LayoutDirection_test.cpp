/*
 * Checks the process-wide direction's default and that reads follow each change.
 */
#include "omcore/platform/LayoutDirection.h"

#include <gtest/gtest.h>

namespace omcore {
namespace {

TEST(LayoutDirectionTest, LeftToRightUntilTheHostSetsAnother) {
  EXPECT_EQ(userInterfaceLayoutDirection(), UserInterfaceLayoutDirection::leftToRight);
  setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection::rightToLeft);
  EXPECT_EQ(userInterfaceLayoutDirection(), UserInterfaceLayoutDirection::rightToLeft);
  // Restores the default, since the value is shared by the process and would leak into later
  // tests.
  setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection::leftToRight);
  EXPECT_EQ(userInterfaceLayoutDirection(), UserInterfaceLayoutDirection::leftToRight);
}

}  // namespace
}  // namespace omcore
