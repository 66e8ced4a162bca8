/*
 * Exercises delivery order, filters, token lifetime, changes made by running handlers, and removal
 * racing with posts. Single-threaded tests record calls in a vector or counter and compare the
 * whole result. Threaded ones use promises and atomics to force or detect an order of events, with
 * time limits on several waits so that a fault tends to show as a failed check instead of a hang.
 * Tokens are kept in named variables because dropping one ends its observation.
 */
#include "omcore/platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace omcore {
namespace {

using namespace std::chrono_literals;
// Upper bound for waits that normally end at once; a passing run does not take this long.
constexpr auto generous = 10s;

TEST(NotificationCenter, DeliversToObserversOfTheNameInOrderOfRegistration) {
  NotificationCenter center;
  std::vector<std::string> calls;
  auto a = center.addObserver("sync", [&](const Notification&) { calls.push_back("a"); });
  auto other = center.addObserver("other", [&](const Notification&) { calls.push_back("other"); });
  auto b = center.addObserver("sync", [&](const Notification& n) {
    calls.push_back("b:" + *n.userInfo.at("count").getIf<std::string>());
  });
  // An empty name hears every notification but keeps its place in the order, which is why
  // "all:sync" lands between "b:3" and "c".
  auto all = center.addObserver("", [&](const Notification& n) { calls.push_back("all:" + n.name); });
  auto c = center.addObserver("sync", [&](const Notification&) { calls.push_back("c"); });

  center.post("sync", {{"count", "3"}});
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b:3", "all:sync", "c"}));
  calls.clear();
  center.post("unknown");
  EXPECT_EQ(calls, (std::vector<std::string>{"all:unknown"}));
}

TEST(NotificationCenter, ASenderFilterOnlyHearsThatSender) {
  NotificationCenter center;
  int first = 0;
  int second = 0;
  int any = 0;
  // The counters' addresses double as sender identities, since a sender is only compared by
  // address. The post from null reaches just the unfiltered observer, giving 1, 0 and 2.
  auto onlyFirst = center.addObserver("n", [&](const Notification&) { ++first; }, &first);
  auto onlySecond = center.addObserver("n", [&](const Notification&) { ++second; }, &second);
  auto fromAnyone = center.addObserver("n", [&](const Notification& n) { ++any; });
  center.post("n", {}, &first);
  center.post("n", {}, nullptr);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(any, 2);
}

TEST(NotificationCenter, TheTokenControlsTheObservation) {
  NotificationCenter center;
  int calls = 0;
  {
    auto token = center.addObserver("n", [&](const Notification&) { ++calls; });
    EXPECT_TRUE(token.isActive());
    center.post("n");
    // Moving hands over the observation, so the handler stays registered and the second post still
    // counts. The third post comes after the block has destroyed `moved`, which leaves the total
    // at 2.
    auto moved = std::move(token);
    EXPECT_TRUE(moved.isActive());
    center.post("n");
  }  // destroyed: removed
  center.post("n");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(center.observerCount("n"), 0u);

  auto token = center.addObserver("n", [&](const Notification&) { ++calls; });
  center.removeObserver(token);
  center.removeObserver(token);  // twice is fine
  EXPECT_FALSE(token.isActive());
  center.post("n");
  EXPECT_EQ(calls, 2);

  // Assigning over a token ends its old observation.
  auto first = center.addObserver("n", [&](const Notification&) { calls += 10; });
  first = center.addObserver("n", [&](const Notification&) { calls += 100; });
  center.post("n");
  // The count was 2 and only the second handler adds to it: 2 + 100 = 102. Had the first one
  // survived the assignment, the result would be 112.
  EXPECT_EQ(calls, 102);
}

TEST(NotificationCenter, AnObserverCanRemoveItselfDuringAPost) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // The token has to exist before addObserver returns it, so the handler captures a shared, still
  // empty one that is filled by the assignment below.
  auto self = std::make_shared<NotificationObserver>();
  auto before = center.addObserver("n", [&](const Notification&) { calls.push_back("before"); });
  // The handler owns a reference to its own token; removing breaks the cycle (checked by the
  // leak checker in sanitizer builds).
  *self = center.addObserver("n", [&calls, self](const Notification&) {
    calls.push_back("self");
    // Runs inside its own delivery, so removal does not wait, and the handler with its captures
    // lives until that delivery ends.
    self->remove();
  });
  auto after = center.addObserver("n", [&](const Notification&) { calls.push_back("after"); });
  center.post("n");
  center.post("n");
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "self", "after", "before", "after"}));
}

TEST(NotificationCenter, ObserversRemovedOrAddedDuringAPostTakeEffectAtOnce) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // Declared ahead of `first` because its handler refers to both tokens, although `later` is
  // registered after it.
  NotificationObserver later;
  NotificationObserver added;
  auto first = center.addObserver("n", [&](const Notification&) {
    calls.push_back("first");
    later.remove();
    // Adds once only: the second post finds the token active. That post therefore gives "first"
    // and "added", after the single "first" of the post before.
    if (!added.isActive()) {
      added = center.addObserver("n", [&](const Notification&) { calls.push_back("added"); });
    }
  });
  later = center.addObserver("n", [&](const Notification&) { calls.push_back("later"); });
  center.post("n");
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));  // "later" was removed, "added" waits for the next post
  center.post("n");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(NotificationCenter, HandlersMayPostAgain) {
  NotificationCenter center;
  std::vector<std::string> calls;
  auto outer = center.addObserver("outer", [&](const Notification&) {
    calls.push_back("outer");
    // The nested post takes the registry lock again, which would deadlock if the outer post still
    // held it during the call.
    center.post("inner");
  });
  auto inner = center.addObserver("inner", [&](const Notification&) { calls.push_back("inner"); });
  center.post("outer");
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST(NotificationCenter, RemovingFromAnotherThreadWaitsForTheRunningDelivery) {
  NotificationCenter center;
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  // Hands out tickets in order of events: the handler should draw 0 and the returned removal 1.
  // The -1 in the two results means "not yet".
  std::atomic<int> sequence{0};
  std::atomic<int> handlerFinishedAt{-1};
  std::atomic<int> removeReturnedAt{-1};

  auto token = center.addObserver("n", [&](const Notification&) {
    entered.set_value();
    // Holds the delivery open until the main thread releases it, or until the time limit so that a
    // failure cannot block the join.
    released.wait_for(generous);
    handlerFinishedAt = sequence++;
  });
  std::thread poster([&] { center.post("n"); });
  // Removal must not start before the handler is running, or there would be no delivery for it to
  // wait for.
  ASSERT_EQ(entered.get_future().wait_for(generous), std::future_status::ready);

  std::thread remover([&] {
    token.remove();
    removeReturnedAt = sequence++;
  });
  // The observer leaves the registry before removal waits; until the handler is released the
  // removal cannot have returned.
  const auto deadline = std::chrono::steady_clock::now() + generous;
  while (center.observerCount("n") != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(removeReturnedAt.load(), -1);
  release.set_value();
  poster.join();
  remover.join();
  EXPECT_LT(handlerFinishedAt.load(), removeReturnedAt.load());
}

TEST(NotificationCenter, NoDeliveryStartsAfterRemovalReturns) {
  NotificationCenter center;
  std::atomic<bool> removed{false};
  std::atomic<int> lateCalls{0};
  std::atomic<int> calls{0};
  auto token = center.addObserver("tick", [&](const Notification&) {
    // `removed` is set only after remove() has returned, so a handler that sees it true was still
    // running or started too late.
    if (removed) ++lateCalls;
    ++calls;
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  for (int i = 0; i < 3; ++i) {
    posters.emplace_back([&] {
      for (int n = 0; n < 100000 && !stop; ++n) center.post("tick");
    });
  }
  // Let some deliveries happen first (bounded: the posters stop by themselves).
  const auto deadline = std::chrono::steady_clock::now() + generous;
  while (calls < 100 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The posters are still free to post here, which is the point: removal races with begin() on
  // three threads. `stop` is set only afterwards.
  token.remove();
  removed = true;
  stop = true;
  for (auto& poster : posters) poster.join();
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(lateCalls.load(), 0);
}

TEST(NotificationCenter, ManyThreadsAddingRemovingAndPosting) {
  NotificationCenter center;
  std::atomic<int> delivered{0};
  auto steady = center.addObserver("n", [&](const Notification&) { ++delivered; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        // The handler calls back into the center, so a lock held across handler calls would show
        // up here as a deadlock.
        auto token = center.addObserver("n", [&](const Notification&) { center.observerCount("n"); });
        center.post("n");
        // Even rounds remove explicitly and odd ones leave it to the token's destructor, so both
        // ways run against concurrent posts.
        if (i % 2 == 0) token.remove();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // `steady` is registered throughout and hears each post exactly once: 4 threads of 300 posts
  // make 1200. The short-lived observers do not touch this counter.
  EXPECT_EQ(delivered.load(), 4 * 300);
  EXPECT_EQ(center.observerCount("n"), 1u);
}

TEST(NotificationCenter, AThrowingHandlerLeavesTheObserverRemovable) {
  NotificationCenter center;
  int later = 0;
  auto thrower = center.addObserver("n", [](const Notification&) { throw std::runtime_error("observer failed"); });
  auto after = center.addObserver("n", [&](const Notification&) { ++later; });
  EXPECT_THROW(center.post("n"), std::runtime_error);
  // The exception leaves post at the first handler, so the second is not reached until the thrower
  // has been removed.
  EXPECT_EQ(later, 0);
  // Removing from another thread would wait forever if the failed delivery were still counted.
  auto removal = std::async(std::launch::async, [&] { thrower.remove(); });
  ASSERT_EQ(removal.wait_for(generous), std::future_status::ready);
  center.post("n");
  EXPECT_EQ(later, 1);
}

TEST(NotificationCenter, TheDefaultCenterIsShared) {
  int calls = 0;
  // The default center is shared by the whole process, so the name is specific to this test and
  // the token's end takes the observer away again.
  auto token = NotificationCenter::defaultCenter().addObserver("NotificationCenterTest.shared",
                                                               [&](const Notification&) { ++calls; });
  NotificationCenter::defaultCenter().post("NotificationCenterTest.shared");
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
  EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ATokenOutlivingItsCenterIsHarmless) {
  NotificationObserver token;
  {
    NotificationCenter center;
    // The token holds the entry itself but only a weak link to the registry, so removal after the
    // center is gone skips the registry and just deactivates the entry.
    token = center.addObserver("n", [](const Notification&) {});
  }
  token.remove();
  EXPECT_FALSE(token.isActive());
}

}  // namespace
}  // namespace omcore
