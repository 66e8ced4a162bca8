/*
 * Exercises the library's start-up and flush entry points against a recording storage layer.
 * Configuring installs a shared manager holding the host's delegate and then starts the registered
 * storage, while flushing touches the storage alone. Both the manager and the storage hook are
 * process-wide, so the fixture clears them around each test, and a test must register its storage
 * before it configures.
 */
#include "omcore/core/Mintara.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "omcore/core/Request.h"
#include "omcore/core/SDKManager.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;

/// Stands in for the storage layer: records when and in which state start-up reaches it.
class RecordingStorage : public detail::StorageStartUp {
 public:
  // Counts the call and notes the delegate before it may throw, so a failing start still leaves a
  // record.
  void start() override {
    ++starts;
    auto manager = SDKManager::shared();
    // Stays null when no manager is installed yet, which is how a start that came too early would
    // show.
    delegateSeenAtStart = manager ? manager->sdkDelegate() : nullptr;
    if (failing) throw std::runtime_error("cannot open the database");
  }
  void flush() override {
    ++flushes;
    if (failing) throw std::runtime_error("cannot reopen the database");
  }

  int starts = 0;
  int flushes = 0;
  bool failing = false;
  std::shared_ptr<OMCoreFrameworkDelegate> delegateSeenAtStart;
};

class MintaraTest : public ::testing::Test {
 protected:
  void SetUp() override { SDKManager::setShared(nullptr); }
  // Removes the storage hook as well, so that a later test which registers none does not reach
  // this test's storage.
  void TearDown() override {
    detail::setStorageStartUp(nullptr);
    SDKManager::setShared(nullptr);
  }
};

TEST_F(MintaraTest, ConfigureInstallsTheDelegateBeforeTheStorageStartsUp) {
  auto storage = std::make_shared<RecordingStorage>();
  detail::setStorageStartUp(storage);
  auto delegate = std::make_shared<testing::TestFrameworkDelegate>();
  Mintara::configure(delegate);
  ASSERT_NE(SDKManager::shared(), nullptr);
  EXPECT_EQ(SDKManager::shared()->sdkDelegate(), delegate);
  EXPECT_EQ(SDKManager::shared()->networkRequestSent(), 0);
  EXPECT_EQ(storage->starts, 1);
  // SetUp cleared the shared manager, so seeing this delegate proves it was installed before the
  // storage started.
  EXPECT_EQ(storage->delegateSeenAtStart, delegate);
  EXPECT_EQ(storage->flushes, 0);
}

TEST_F(MintaraTest, FlushReachesOnlyTheStorage) {
  auto storage = std::make_shared<RecordingStorage>();
  detail::setStorageStartUp(storage);
  Mintara::configure(std::make_shared<testing::TestFrameworkDelegate>());
  auto manager = SDKManager::shared();
  Mintara::flush();
  EXPECT_EQ(storage->flushes, 1);
  EXPECT_EQ(storage->starts, 1);
  // The same manager object must remain: a flush that configured anew would replace it and lose
  // its state.
  EXPECT_EQ(SDKManager::shared(), manager);
}

TEST_F(MintaraTest, StorageFailuresDoNotReachTheHost) {
  auto storage = std::make_shared<RecordingStorage>();
  storage->failing = true;
  detail::setStorageStartUp(storage);
  auto delegate = std::make_shared<testing::TestFrameworkDelegate>();
  // The storage throws std::runtime_error from start(), and configure must absorb it. The delegate
  // check below shows that the manager survives the failure.
  EXPECT_NO_THROW(Mintara::configure(delegate));
  EXPECT_NO_THROW(Mintara::flush());
  EXPECT_EQ(SDKManager::shared()->sdkDelegate(), delegate);
}

TEST_F(MintaraTest, WithoutAStorageLayerOnlyTheDelegateIsInstalled) {
  Mintara::configure(std::make_shared<testing::TestFrameworkDelegate>());
  EXPECT_NE(SDKManager::shared(), nullptr);
  // With no storage registered, flush has nothing to act on and must simply return.
  EXPECT_NO_THROW(Mintara::flush());
}

TEST_F(MintaraTest, ConfiguringTwiceServesLaterRequestsFromTheSecondDelegate) {
  auto first = std::make_shared<testing::TestFrameworkDelegate>();
  first->setConfiguration({"https://first.test", std::nullopt, std::nullopt});
  first->setTokenAnswer({"first-token", std::nullopt});
  auto second = std::make_shared<testing::TestFrameworkDelegate>();
  second->setConfiguration({"https://second.test", std::nullopt, std::nullopt});
  second->setTokenAnswer({"second-token", std::nullopt});

  Mintara::configure(first);
  // Created while the first delegate is installed. Its URL is built only after the second
  // configure, so the checks show that a request keeps the delegate in force at its creation.
  Request before(Request::WithPath{.path = "/api/v2/apps"});
  Mintara::configure(second);
  Request after(Request::WithPath{.path = "/api/v2/apps"});

  auto early = before.urlRequest().wait(10s);
  auto late = after.urlRequest().wait(10s);
  ASSERT_TRUE(early && late);
  // rfind with position 0 matches only at the start, so this is a prefix test that tolerates text
  // after the path.
  EXPECT_EQ(early->url.rfind("https://first.test/api/v2/apps", 0), 0u) << early->url;
  EXPECT_EQ(early->value("Authorization"), "Orvo-oauthtoken first-token");
  EXPECT_EQ(late->url.rfind("https://second.test/api/v2/apps", 0), 0u) << late->url;
  EXPECT_EQ(late->value("Authorization"), "Orvo-oauthtoken second-token");
  // One token request each: the early request did not turn to the second delegate, nor the late
  // one to the first.
  EXPECT_EQ(first->tokenRequests(), 1);
  EXPECT_EQ(second->tokenRequests(), 1);
}

}  // namespace
}  // namespace omcore
