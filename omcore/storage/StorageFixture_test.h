#pragma once

// Shared by the storage tests: a private data folder per test, fresh shared instances, and waiting
// on promises with a deadline so a failing test cannot hang.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "testing/TempDir.h"

namespace omcore::testing {

inline constexpr std::chrono::seconds promiseDeadline{10};

/// The value of `promise`; throws its `Error` when it rejects, and fails the test (by throwing)
/// when it has not settled within the deadline.
template <class T>
T await(const Promise<T>& promise) {
  if constexpr (std::is_void_v<T>) {
    if (!promise.wait(promiseDeadline)) throw std::runtime_error("promise still pending after 10 s");
  } else {
    auto value = promise.wait(promiseDeadline);
    if (!value) throw std::runtime_error("promise still pending after 10 s");
    return std::move(*value);
  }
}

/// The rejection of `promise`; fails the test when it fulfils or does not settle in time.
template <class T>
std::optional<Error> awaitError(const Promise<T>& promise) {
  try {
    await(promise);
  } catch (const Error& error) {
    return error;
  } catch (const std::exception& exception) {
    ADD_FAILURE() << exception.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "the promise fulfilled";
  return std::nullopt;
}

struct KeyCase {
  const char* title;
  MetaTableKeys key;
  MetaTableKeys::Case kind;
  std::string text;
};

inline const MetaTableKeys::ComponentNames sampleComponent{"owner1", "sales", "orders"};

/// Every case of the metadata cache's keys with its exact key text.
inline std::vector<KeyCase> metaTableKeyCases() {
  using K = MetaTableKeys;
  using C = MetaTableKeys::Case;
  return {
      {"sections without environment", K::sectionList("owner1", "sales", std::nullopt), C::sectionList, "sections_v2_owner1_sales"},
      {"sections in production", K::sectionList("owner1", "sales", EnvironmentInfo{Environment::production, std::nullopt}),
       C::sectionList, "sections_v2_owner1_sales"},
      {"sections in production with a user", K::sectionList("owner1", "sales", EnvironmentInfo{Environment::production, "7"}),
       C::sectionList, "sections_v2_owner1_sales"},
      {"sections in stage", K::sectionList("owner1", "sales", EnvironmentInfo{Environment::stage, std::nullopt}), C::sectionList,
       "sections_v2_owner1_sales_stage"},
      {"sections in development with a user", K::sectionList("owner1", "sales", EnvironmentInfo{Environment::development, "42"}),
       C::sectionList, "sections_v2_owner1_sales_development_42"},
      {"form", K::form(sampleComponent), C::form, "form_owner1_sales_orders"},
      {"report", K::report(sampleComponent), C::report, "report_owner1_sales_orders"},
      {"downloaded image", K::downloadedImage("https://h.test/a b.png?x='1'"), C::downloadedImage,
       "https://h.test/a b.png?x='1'"},
      {"downloaded image with an empty path", K::downloadedImage(""), C::downloadedImage, ""},
      {"coder form model", K::coderFormModel(sampleComponent), C::coderFormModel, "form_owner1_sales_orders"},
      {"demo users", K::demouser("sales", "stage"), C::demouser, "sales_stage"},
      {"workspace", K::workSpace(), C::workSpace, "workspace"},
      {"application", K::application(), C::application, "applications_v2"},
      {"user info", K::userInfo(), C::userInfo, "userinfo"},
      {"portal info", K::portalInfo(), C::portalInfo, "portalinfo"},
      {"crash trace", K::crashTrace(), C::crashTrace, "crashTrace"},
      {"crash track", K::crashTrack(), C::crashTrack, "crashTrack"},
      {"premise client info", K::premiseClientInfo(), C::premiseClientInfo, "premiseClientInfo"},
      {"premise portal info", K::premisePortalInfo(), C::premisePortalInfo, "premisePortalInfo"},
  };
}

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
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileLocations::setRoot(root.path());
    resetShared();
  }

  void TearDown() override {
    // Let the queued statements of the shared database end before its folder goes away.
    drainSharedDatabase();
    resetShared();
    FileLocations::resetToDefaults();
  }

  static void resetShared() {
    DBManager::setShared(nullptr);
    Cacher::setShared(nullptr);
    SDKManager::setShared(nullptr);
  }

  void drainSharedDatabase() const {
    if (!std::filesystem::exists(databasePath())) return;
    auto manager = DBManager::shared();
    if (manager->isOpen()) {
      manager->database().perform([](SQLiteConnection&) {}).wait(promiseDeadline);
    }
  }

  std::shared_ptr<EnvironmentSelectingDelegate> configureDelegate(std::optional<Environment> environment,
                                                                  std::optional<std::string> userID = std::nullopt) {
    auto delegate = std::make_shared<EnvironmentSelectingDelegate>();
    delegate->environment = environment;
    delegate->userID = std::move(userID);
    SDKManager::setShared(std::make_shared<SDKManager>(delegate));
    return delegate;
  }

  std::filesystem::path databasePath() const {
    return root.path() / "Documents" / "OMCoreFramework" / "mintara_sdk_db.sqlite";
  }

  TempDir root;
};

}  // namespace omcore::testing
