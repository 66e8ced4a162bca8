/*
 * Checks how SDKManager counts requests in flight, what it tells the process-wide indicator
 * handler, and how its shared instance and configuration behave. The fixture installs a handler
 * that records its calls under a mutex and counts a latch down. An indicator test first states how
 * many calls it expects, then drives the manager, then waits on the latch before it reads the
 * record. The handler and the shared instance are static state that outlives a test, so they are
 * cleared again at the end.
 */
#include "omcore/core/SDKManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/DispatchQueue.h"
#include "testing/Latch.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;

/// Records what the indicator handler is called with, and on which queue.
class IndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDKManager::setNetworkActivityIndicatorHandler([this](bool visible) {
      std::lock_guard lock(mutex);
      values.push_back(visible);
      allOnMain = allOnMain && DispatchQueue::main().isCurrent();
      // A call that comes before a latch is set is recorded but counts nothing down, so the later
      // wait would run out of time.
      if (latch) latch->countDown();
    });
  }
  void TearDown() override {
    SDKManager::setNetworkActivityIndicatorHandler({});
    SDKManager::setShared(nullptr);
  }
  // Sets the latch without taking the mutex, so call it before the first request that can set off
  // the handler.
  void expectCalls(std::size_t count) { latch = std::make_unique<testing::Latch>(count); }
  std::vector<bool> recorded() {
    std::lock_guard lock(mutex);
    return values;
  }

  std::mutex mutex;
  std::vector<bool> values;
  // Starts true and can only turn false: a single call off the main queue is enough to fail the
  // check.
  bool allOnMain = true;
  std::unique_ptr<testing::Latch> latch;
};

TEST_F(IndicatorTest, StaysVisibleWhileOneOfTwoRequestsIsInFlight) {
  SDKManager manager(std::make_shared<testing::TestFrameworkDelegate>());
  expectCalls(4);
  manager.sentNetworkRequest();
  manager.sentNetworkRequest();
  manager.receiveResponseForRequest();
  EXPECT_EQ(manager.networkRequestSent(), 1);
  manager.receiveResponseForRequest();
  ASSERT_TRUE(latch->waitFor(10s));
  // The count goes 1, 2, 1, 0, and the indicator shows while it is above zero. Repeated values are
  // still reported, hence three times true.
  EXPECT_EQ(recorded(), (std::vector<bool>{true, true, true, false}));
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(manager.networkRequestSent(), 0);
  EXPECT_FALSE(SDKManager::isNetworkActivityIndicatorVisible());
}

TEST_F(IndicatorTest, ANegativeCountHidesTheIndicator) {
  SDKManager manager(std::make_shared<testing::TestFrameworkDelegate>());
  expectCalls(2);
  // A response with no request before it takes the count to -1, and the request after it brings it
  // back to 0. Neither is above zero, so both calls say hidden.
  manager.receiveResponseForRequest();
  manager.sentNetworkRequest();
  ASSERT_TRUE(latch->waitFor(10s));
  EXPECT_EQ(recorded(), (std::vector<bool>{false, false}));
}

TEST_F(IndicatorTest, TheLastChangeFromManyThreadsDecidesTheIndicator) {
  SDKManager manager(std::make_shared<testing::TestFrameworkDelegate>());
  constexpr int threads = 8, perThread = 200;
  // 8 threads times 200 rounds times 2 changes makes 3200 calls.
  expectCalls(threads * perThread * 2);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < perThread; ++i) {
        manager.sentNetworkRequest();
        manager.receiveResponseForRequest();
      }
    });
  }
  for (auto& worker : workers) worker.join();
  ASSERT_TRUE(latch->waitFor(10s));
  EXPECT_EQ(manager.networkRequestSent(), 0);
  ASSERT_EQ(recorded().size(), std::size_t(threads * perThread * 2));
  // The threads interleave freely, but the last change must bring the count to 0. The last
  // recorded value is therefore false only if the calls arrive in the order of the changes.
  EXPECT_FALSE(recorded().back());
  EXPECT_FALSE(SDKManager::isNetworkActivityIndicatorVisible());
}

TEST(SDKManager, ConfigureReplacesTheSharedInstanceAndDropsTheCount) {
  SDKManager::setShared(nullptr);
  EXPECT_EQ(SDKManager::shared(), nullptr);
  auto first = std::make_shared<testing::TestFrameworkDelegate>();
  SDKManager::configure(first);
  auto manager = SDKManager::shared();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->sdkDelegate(), first);
  // Leaves the first manager with a count of one, so the zero read further down shows that the
  // count was not carried over.
  manager->sentNetworkRequest();

  auto second = std::make_shared<testing::TestFrameworkDelegate>();
  second->setConfiguration({"https://second.test", std::nullopt, std::nullopt});
  SDKManager::configure(second);
  // `manager` keeps the first instance alive, so the new one cannot have the same address by
  // chance.
  EXPECT_NE(SDKManager::shared(), manager);
  EXPECT_EQ(SDKManager::shared()->sdkDelegate(), second);
  EXPECT_EQ(SDKManager::shared()->networkRequestSent(), 0);
  EXPECT_EQ(SDKManager::shared()->configuration().mintaraURL, "https://second.test");
  SDKManager::setShared(nullptr);
}

TEST(SDKManager, ConfigurationIsAskedAfreshOnEveryRead) {
  auto delegate = std::make_shared<testing::TestFrameworkDelegate>();
  SDKManager manager(delegate);
  EXPECT_EQ(manager.configuration().mintaraURL, "https://platform.test");
  // The manager has already read the old value once, so a cached configuration would show up here.
  delegate->setConfiguration({"https://changed.test", std::nullopt, std::nullopt});
  EXPECT_EQ(manager.configuration().mintaraURL, "https://changed.test");
}

TEST(SDKManager, WithoutADelegateTheConfigurationFailsTyped) {
  SDKManager manager(nullptr);
  try {
    manager.configuration();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e, CommonError::authError(AuthError::invalidAuthorization));
  }
}

}  // namespace
}  // namespace omcore
