#pragma once

// The fixtures of tests that touch files, from the smallest to the largest:
//
//   FilesTest        a private Documents and Caches root per test (and so empty user defaults);
//   StorageTest      that, with no shared database, image cache or host left from another test.
//
// The request services' fixtures are in ServiceTest.h.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "omcore/core/Environment.h"
#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/UserDefaults.h"
#include "testing/TempDir.h"

namespace omcore {
class DBManager;
}

namespace omcore::testing {


/// Gives each test its own Documents and Caches folders under a temporary root, so the standard
/// user defaults it reads and writes start empty and vanish with the test.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { FileLocations::setRoot(root.path()); }
  void TearDown() override { FileLocations::resetToDefaults(); }

  static UserDefaults& defaults() { return UserDefaults::standard(); }

  TempDir root;
};

/// A host delegate whose environment selection a test sets.
class EnvironmentSelectingDelegate : public OMCoreFrameworkDelegate {
 public:
  void fetchAccessToken(AccessTokenCompletion completion) override { completion("token", std::nullopt); }
  std::optional<Environment> selectedEnvironment() override { return environment; }
  std::optional<std::string> selectedUserID() override { return userID; }
  MintaraConfiguration configuration() override { return MintaraConfiguration{"https://127.0.0.1"}; }

  std::optional<Environment> environment;
  std::optional<std::string> userID;
};

/// Each test gets its own Documents and Caches under a temporary root, and no shared database,
/// image cache or host delegate left over from another test.
class StorageTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    resetShared();
  }

  void TearDown() override {
    // Let the queued statements of the shared database end before its folder goes away.
    drainSharedDatabase();
    resetShared();
    FilesTest::TearDown();
  }

  static void resetShared();
  /// Waits for the statements already queued on the shared database, if it was opened.
  void drainSharedDatabase() const;

  std::shared_ptr<EnvironmentSelectingDelegate> configureDelegate(std::optional<Environment> environment,
                                                                  std::optional<std::string> userID = std::nullopt);

  std::filesystem::path databasePath() const;

  /// The shared database, open, with its tables made: where the offline stores' tests start.
  std::shared_ptr<DBManager> openSharedDatabase();
};

}  // namespace omcore::testing
