#pragma once

#include <gtest/gtest.h>

#include "omcore/platform/FileLocations.h"
#include "omcore/platform/UserDefaults.h"
#include "testing/TempDir.h"

namespace omcore::testing {

/// Gives each test its own Documents folder, so the standard user defaults it reads and writes
/// start empty and vanish with the test.
class IsolatedDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { FileLocations::setRoot(root.path()); }
  void TearDown() override { FileLocations::resetToDefaults(); }

  static UserDefaults& defaults() { return UserDefaults::standard(); }

  TempDir root{"omcore-app"};
};

}  // namespace omcore::testing
