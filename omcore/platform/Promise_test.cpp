/*
 * Exercises promises and the queues they run on with googletest: settling, continuations, waiting,
 * combining several promises, retrying, and behaviour under load. A typical test takes a pending
 * promise and its resolver, or gives work to a queue, attaches continuations, then blocks in a
 * timed wait and compares the outcome with plain values or SampleError rejections. Latches and
 * joined threads fix the order of events where a test depends on one, and atomics or mutexes guard
 * what several threads write. The default queue and the main executor are process-wide settings,
 * so a test that changes one has to put it back before the next test runs. Lambdas often capture
 * test locals by reference, which is why tests wait for the final promise before reading counters
 * or returning.
 */
#include "omcore/platform/Promise.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "omcore/platform/URLError.h"
#include "testing/Latch.h"
#include "testing/ManualExecutor.h"
#include "testing/Await.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using omcore::testing::Latch;

using testing::kSettleTimeout;

// Distinct values let a test tell which rejection reached the end of a chain, for example when a
// recover step replaces second with third.
enum class SampleError { first, second, third };
// The enumerators count from zero, so first gives "sample 0" and third gives "sample 2".
std::string errorDescription(SampleError e) { return "sample " + std::to_string(static_cast<int>(e)); }

/// The Error a promise rejected with (fails the test if it fulfilled or did not settle in time).
template <class T>
Error rejectionOf(const Promise<T>& promise) {
  try {
    // A timed wait has three outcomes: it throws the rejection, comes back empty on timeout, or
    // holds a value. Only emptiness is tested, so a promise fulfilled with 0 still counts as
    // fulfilled. The two GenericError texts match no error the callers expect, so the comparison
    // fails and prints what happened.
    if (!promise.wait(kSettleTimeout)) return GenericError{"still pending"};
  } catch (const Error& error) {
    return error;
  }
  return GenericError{"fulfilled"};
}

/// Restores the default queue a test changed.
class DefaultQueueGuard {
 public:
  // The queue is read at construction, so the guard has to be declared before the test calls
  // setDefaultQueue. Declared after it, the guard would put the changed queue back.
  DefaultQueueGuard() : saved_(Promises::defaultQueue()) {}
  // Running in the destructor restores the queue even when a failed ASSERT returns from the test
  // early.
  ~DefaultQueueGuard() { Promises::setDefaultQueue(saved_); }

 private:
  DispatchQueue saved_;
};

// ---------------------------------------------------------------------------------------------
// Settlement

TEST(Promise, SettlesExactlyOnceWhenManyThreadsRace) {
  // Which thread wins depends on timing, so the race is repeated with a fresh promise and fresh
  // counters in each round.
  constexpr int kRounds = 200;
  constexpr int kSettlers = 6;
  constexpr int kAttachers = 2;
  constexpr int kContinuationsPerAttacher = 10;
  for (int round = 0; round < kRounds; ++round) {
    auto [promise, resolver] = Promise<int>::pending();
    std::atomic<int> winners{0};
    std::atomic<int> winningCall{-1};
    std::atomic<int> continuationRuns{0};
    std::vector<Promise<int>> continuations;
    std::mutex continuationsMutex;
    // Sized for all eight threads, six settlers and two attachers, so that none starts until the
    // last has arrived and their calls overlap as much as possible.
    Latch start(kSettlers + kAttachers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSettlers; ++i) {
      // The index is copied because the loop goes on changing it while the thread runs. The
      // resolver is copied by an init-capture, as a structured binding cannot be captured directly
      // in C++17.
      threads.emplace_back([&, i, resolver = resolver] {
        start.arriveAndWaitFor(kSettleTimeout);
        // Settlers 0, 2 and 4 fulfil with their own index, and 1, 3 and 5 reject. The winner's
        // index alone therefore tells which outcome the promise must have.
        bool won = i % 2 == 0 ? resolver.fulfill(i) : resolver.reject(SampleError::first);
        if (won) {
          winners.fetch_add(1);
          winningCall = i;
        }
      });
    }
    for (int i = 0; i < kAttachers; ++i) {
      threads.emplace_back([&, promise = promise] {
        start.arriveAndWaitFor(kSettleTimeout);
        for (int c = 0; c < kContinuationsPerAttacher; ++c) {
          // An always continuation runs for both outcomes, so the expected number of runs does not
          // depend on which settler won. Some are attached before the promise settles and some
          // after, and both kinds must run.
          auto next = promise.always(DispatchQueue::global(), [&] { continuationRuns.fetch_add(1); });
          // The lock covers only the shared vector. Attaching happens outside it, so the two
          // attachers can still collide inside the promise.
          std::lock_guard lock(continuationsMutex);
          continuations.push_back(next);
        }
      });
    }
    // After the joins no thread writes winners, winningCall or the vector any more, so the rest of
    // the round can read them as final.
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(winners.load(), 1) << "round " << round;
    for (auto& next : continuations) {
      try {
        (void)next.wait(kSettleTimeout);
      } catch (const Error&) {
        // follows the source, which may have rejected
      }
      // A timed-out wait only returns empty and does not fail by itself, so this check is what
      // catches a continuation that was dropped. Once it holds for every promise, continuationRuns
      // has its final value, 2 * 10 = 20.
      ASSERT_FALSE(next.isPending());
    }
    EXPECT_EQ(continuationRuns.load(), kAttachers * kContinuationsPerAttacher) << "round " << round;
    // If settler 4 won, the value must be 4 and no error may be present; if settler 3 won, the
    // promise must hold the rejection.
    if (winningCall % 2 == 0) {
      EXPECT_EQ(promise.value(), winningCall.load());
      EXPECT_FALSE(promise.error().has_value());
    } else {
      EXPECT_TRUE(promise.isRejected());
      EXPECT_EQ(*promise.error(), SampleError::first);
    }
  }
}

TEST(Promise, LaterFulfilmentsAndRejectionsAreIgnored) {
  auto [promise, resolver] = Promise<int>::pending();
  EXPECT_TRUE(promise.isPending());
  EXPECT_FALSE(promise.value().has_value());
  // The returned bool says whether this call was the one that settled the promise. The race test
  // above counts its winners by the same result.
  EXPECT_TRUE(resolver.fulfill(1));
  EXPECT_FALSE(resolver.fulfill(2));
  EXPECT_FALSE(resolver.reject(SampleError::first));
  EXPECT_TRUE(promise.isFulfilled());
  EXPECT_FALSE(promise.isRejected());
  EXPECT_EQ(promise.value(), 1);
  EXPECT_EQ(promise.wait(), 1);

  // The mirror case: once rejected, a late fulfil must neither store a value nor clear the error.
  auto [rejected, rejecter] = Promise<std::string>::pending();
  EXPECT_TRUE(rejecter.reject(SampleError::second));
  EXPECT_FALSE(rejecter.fulfill("late"));
  EXPECT_TRUE(rejected.isRejected());
  EXPECT_FALSE(rejected.value().has_value());
  EXPECT_EQ(*rejected.error(), SampleError::second);
}

TEST(Promise, FulfilledAndRejectedAreSettledAtOnce) {
  auto ok = Promise<std::string>::fulfilled("ready");
  EXPECT_TRUE(ok.isFulfilled());
  EXPECT_EQ(ok.wait(), "ready");
  auto failed = Promise<int>::rejected(URLError{URLError::timedOut, "", ""});
  EXPECT_TRUE(failed.isRejected());
  // The extra parentheses keep the macro from splitting the braced initializer at its commas.
  EXPECT_EQ(rejectionOf(failed), (URLError{URLError::timedOut, "", ""}));
  EXPECT_TRUE(Promise<void>::fulfilled().isFulfilled());
}

TEST(Promise, WorkRunsAsynchronouslyOnItsQueue) {
  auto queue = DispatchQueue::serial("test.work");
  Latch constructed;
  // Plain bools are enough here because the work writes them before it resolves and the test reads
  // them after the wait has returned.
  bool onQueue = false;
  bool afterConstruction = false;
  Promise<int> promise(queue, [&](auto resolve, auto) {
    onQueue = queue.isCurrent();
    // The latch opens only after the constructor has returned. Work run inside the constructor
    // would block here until the timeout and leave the flag false.
    afterConstruction = constructed.waitFor(kSettleTimeout);
    resolve(5);
  });
  constructed.countDown();
  EXPECT_EQ(promise.wait(kSettleTimeout), 5);
  EXPECT_TRUE(onQueue);
  EXPECT_TRUE(afterConstruction);
}

TEST(Promise, WorkWithoutAQueueRunsOnTheDefaultQueue) {
  DefaultQueueGuard guard;
  auto queue = DispatchQueue::serial("test.default");
  Promises::setDefaultQueue(queue);
  EXPECT_EQ(Promises::defaultQueue(), queue);
  // The work resolves with its own observation, so the answer travels through the promise and
  // needs no shared flag.
  Promise<bool> promise([&](auto resolve, auto) { resolve(queue.isCurrent()); });
  // The timed wait returns an optional, so the result is compared with true. A plain truth test
  // would also accept an optional that holds false.
  EXPECT_EQ(promise.wait(kSettleTimeout), true);
}

TEST(Promise, TheDefaultQueueIsMainUnlessChanged) {
  // This holds only while tests that change the default queue restore it, which DefaultQueueGuard
  // does for them.
  EXPECT_EQ(Promises::defaultQueue(), DispatchQueue::main());
  auto next = Promise<int>::fulfilled(1).map([](int) { return DispatchQueue::main().isCurrent(); });
  EXPECT_EQ(next.wait(kSettleTimeout), true);
}

TEST(Promise, WithAHostMainExecutorContinuationsRunInTheHostLoop) {
  // Hosts that forward the main queue into their UI loop get continuations there by default.
  testing::ManualExecutor loop;
  // From here on, blocks for the main queue are handed to the manual loop, which the test steps by
  // hand on its own thread.
  DispatchQueue::setMainExecutor(loop.executor());
  auto ranOn = Promise<int>::fulfilled(1).map([](int) { return std::this_thread::get_id(); });
  // The continuation waits for the host's loop, and runs in its first step.
  ASSERT_TRUE(loop.waitForPending(1, kSettleTimeout));
  // Nothing has stepped the loop yet, so a promise that is already settled here would mean the
  // continuation ran somewhere else.
  EXPECT_TRUE(ranOn.isPending());
  loop.runNext();
  // The executor is cleared while the loop, a local of this test, still exists. Main-queue blocks
  // of later tests must not be sent to it.
  DispatchQueue::setMainExecutor({});
  // No wait is needed: runNext ran the continuation on this very thread, so the value is its
  // thread id and is already stored.
  EXPECT_EQ(ranOn.value(), std::this_thread::get_id());
}

TEST(Promise, WorkCanSettleLaterFromAnotherThread) {
  // The work hands its resolve function to a callback-like thread and returns unsettled.
  std::promise<Promise<std::string>::Resolve> handedOver;
  // A std::promise carries the resolve function out of the block, and the future below tells the
  // test when it has arrived.
  Promise<std::string> promise(DispatchQueue::global(), [&](auto resolve, auto) { handedOver.set_value(resolve); });
  auto future = handedOver.get_future();
  ASSERT_EQ(future.wait_for(kSettleTimeout), std::future_status::ready);
  auto resolve = future.get();
  // Returning from the work without calling resolve must leave the promise pending, not settle it
  // by default.
  EXPECT_TRUE(promise.isPending());
  std::thread settler([resolve] { resolve("from a callback"); });
  auto value = promise.wait(kSettleTimeout);
  // Joined before the check, because destroying a std::thread that is still joinable ends the
  // process.
  settler.join();
  EXPECT_EQ(value, "from a callback");
}

// Pairs a function that throws with the Error the promise must carry afterwards, so the same cases
// can drive both work blocks and continuations.
struct ThrowCase {
  const char* name;
  std::function<void()> thrower;
  Error expected;
};
// googletest finds this overload by argument-dependent lookup and prints the case name in failures
// in place of the raw bytes of the struct.
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class WorkThatThrows : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(WorkThatThrows, RejectsThePromise) {
  auto thrower = GetParam().thrower;
  // The thrower is copied into the work, which runs on another thread and so does not depend on
  // the test's local variable.
  Promise<int> promise(DispatchQueue::global(), [thrower](auto, auto) { thrower(); });
  EXPECT_EQ(rejectionOf(promise), GetParam().expected);
}

TEST_P(WorkThatThrows, RejectsTheNextPromiseFromAContinuation) {
  auto thrower = GetParam().thrower;
  auto global = DispatchQueue::global();
  auto source = Promise<int>::fulfilled(1);
  // A continuation that throws must reject the promise it returned, although its source was
  // fulfilled. The same rule is checked below for each kind of continuation.
  EXPECT_EQ(rejectionOf(source.then(global, [thrower](int) { thrower(); })), GetParam().expected);
  EXPECT_EQ(rejectionOf(source.map(global, [thrower](int) -> int {
              thrower();
              // Never reached, since the thrower always throws; it only completes a lambda
              // declared to return int.
              return 0;
            })),
            GetParam().expected);
  EXPECT_EQ(rejectionOf(source.always(global, thrower)), GetParam().expected);
  // The handlers catchError and recover run only on a rejected source. It holds third, which is
  // not among the expected errors, so a handler whose exception was lost would show up as third
  // passing through.
  auto failed = Promise<int>::rejected(SampleError::third);
  EXPECT_EQ(rejectionOf(failed.catchError(global, [thrower](const Error&) { thrower(); })), GetParam().expected);
  EXPECT_EQ(rejectionOf(failed.recover(global, [thrower](const Error&) -> int {
              thrower();
              return 0;
            })),
            GetParam().expected);
}

// The three cases cover the ways an exception becomes an Error: a thrown Error is kept as it is, a
// standard exception becomes a GenericError with its what() text, and anything else, such as the
// int 42, gets a fixed text.
INSTANTIATE_TEST_SUITE_P(
    Promise, WorkThatThrows,
    ::testing::Values(ThrowCase{"omcoreError", [] { throw Error(SampleError::second); }, SampleError::second},
                      ThrowCase{"standardException", [] { throw std::runtime_error("disk full"); },
                                GenericError{"disk full"}},
                      ThrowCase{"anythingElse", [] { throw 42; }, GenericError{"unknown exception"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Promise, RejectionFromWorkCarriesTheError) {
  Promise<int> promise(DispatchQueue::global(), [](auto, auto reject) { reject(SampleError::third); });
  EXPECT_EQ(rejectionOf(promise), SampleError::third);
  // Waiting again on a promise that has already rejected throws again; the error is not used up by
  // the first wait.
  EXPECT_THROW(promise.wait(), Error);
}

// ---------------------------------------------------------------------------------------------
// Continuations

TEST(Promise, ThenChainsMapsOrPassesTheValueOn) {
  auto global = DispatchQueue::global();
  auto source = Promise<int>::fulfilled(20);
  // T -> Promise<U>: follows the returned promise.
  auto chained = source.then(global, [global](int v) {
    // The source value 20 becomes 21 inside a second promise, and the chain must settle with that
    // inner string, not with a promise wrapped in a promise.
    return Promise<std::string>(global, [v](auto resolve, auto) { resolve(std::to_string(v + 1)); });
  });
  // The type checks pin down how then chooses its result from the callback's return type; a wrong
  // choice stops the build.
  static_assert(std::is_same_v<decltype(chained), Promise<std::string>>);
  EXPECT_EQ(chained.wait(kSettleTimeout), "21");
  // T -> U: maps.
  auto mapped = source.then(global, [](int v) { return v * 2.5; });
  static_assert(std::is_same_v<decltype(mapped), Promise<double>>);
  // Exact comparison works because 20 * 2.5 and 50.0 are both represented exactly as doubles.
  EXPECT_EQ(mapped.wait(kSettleTimeout), 50.0);
  // T -> void: a side effect; the value passes on.
  std::atomic<int> seen{0};
  auto same = source.then(global, [&](int v) { seen = v; });
  static_assert(std::is_same_v<decltype(same), Promise<int>>);
  EXPECT_EQ(same.wait(kSettleTimeout), 20);
  // The value is passed on only after the callback has run, so by the time the wait returns, seen
  // has been written.
  EXPECT_EQ(seen.load(), 20);
  // A chained promise that rejects rejects the chain.
  auto failing = source.then(global, [](int) { return Promise<int>::rejected(SampleError::first); });
  EXPECT_EQ(rejectionOf(failing), SampleError::first);
}

TEST(Promise, ThenFollowsAPromiseThatSettlesLater) {
  auto global = DispatchQueue::global();
  auto [inner, innerResolver] = Promise<int>::pending();
  Latch attached;
  auto chained = Promise<int>::fulfilled(1).then(global, [&, inner = inner](int) {
    attached.countDown();
    return inner;
  });
  // Once the latch opens, the callback has run and is handing back inner. The chain must stay
  // pending from then on, because its outcome now depends on inner alone.
  ASSERT_TRUE(attached.waitFor(kSettleTimeout));
  EXPECT_TRUE(chained.isPending());
  innerResolver.fulfill(99);
  EXPECT_EQ(chained.wait(kSettleTimeout), 99);
}

TEST(Promise, RejectionSkipsThenAndMapAndReachesCatchAndRecover) {
  auto global = DispatchQueue::global();
  std::atomic<int> skippedRan{0};
  std::atomic<int> caught{0};
  // The rejection enters at the top and has to travel past three callbacks meant for values before
  // catchError sees it. Each of those would raise skippedRan if it were run by mistake.
  auto failed = Promise<int>::rejected(SampleError::second)
                    .then(global, [&](int v) {
                      ++skippedRan;
                      return v;
                    })
                    .map(global, [&](int v) {
                      ++skippedRan;
                      return v + 1;
                    })
                    .then(global, [&](int) { ++skippedRan; })
                    .catchError(global, [&](const Error& e) {
                      if (e == SampleError::second) ++caught;
                    });
  EXPECT_EQ(rejectionOf(failed), SampleError::second) << "catchError passes the rejection on";
  // Waiting for the last promise in the chain is enough for both counters, since a step settles
  // only after the one before it.
  EXPECT_EQ(skippedRan.load(), 0);
  EXPECT_EQ(caught.load(), 1);

  // Recovery is tried in three forms: a plain value, a promise that fulfils later, and a promise
  // that rejects, whose error then replaces the original one.
  EXPECT_EQ(failed.recover(global, [](const Error&) { return 7; }).wait(kSettleTimeout), 7);
  EXPECT_EQ(failed.recover(global, [global](const Error&) { return Promise<int>(global, [](auto resolve, auto) { resolve(8); }); })
                .wait(kSettleTimeout),
            8);
  auto stillFailing = failed.recover(global, [](const Error&) { return Promise<int>::rejected(SampleError::third); });
  EXPECT_EQ(rejectionOf(stillFailing), SampleError::third);
}

TEST(Promise, FulfilmentSkipsCatchAndRecover) {
  auto global = DispatchQueue::global();
  std::atomic<int> ran{0};
  auto value = Promise<int>::fulfilled(3)
                   .catchError(global, [&](const Error&) { ++ran; })
                   .recover(global, [&](const Error&) {
                     ++ran;
                     return 0;
                   })
                   .wait(kSettleTimeout);
  // The recover callback would return 0, so getting 3 shows that the original value went past both
  // handlers.
  EXPECT_EQ(value, 3);
  EXPECT_EQ(ran.load(), 0);
}

TEST(Promise, AlwaysRunsEitherWayAndPassesTheOutcomeOn) {
  auto global = DispatchQueue::global();
  std::atomic<int> runs{0};
  EXPECT_EQ(Promise<int>::fulfilled(4).always(global, [&] { ++runs; }).wait(kSettleTimeout), 4);
  EXPECT_EQ(rejectionOf(Promise<int>::rejected(SampleError::first).always(global, [&] { ++runs; })),
            SampleError::first);
  // One run comes from the fulfilled source and one from the rejected source.
  EXPECT_EQ(runs.load(), 2);
}

// Each case attaches one kind of continuation to a settled promise and reports through a
// Promise<bool>, so a single test body can check all the kinds.
struct ContinuationCase {
  const char* name;
  // Attaches one kind of continuation that reports whether it ran on `queue`.
  std::function<Promise<bool>(DispatchQueue queue)> attach;
};
void PrintTo(const ContinuationCase& c, std::ostream* os) { *os << c.name; }

// Holds a factory and not a queue, so the queue is created when the test runs and each test gets
// its own serial or concurrent one.
struct QueueMaker {
  const char* name;
  std::function<DispatchQueue()> make;
};
void PrintTo(const QueueMaker& m, std::ostream* os) { *os << m.name; }

class ContinuationQueues
    : public ::testing::TestWithParam<std::tuple<ContinuationCase, QueueMaker>> {};

TEST_P(ContinuationQueues, RunOnTheQueueAskedFor) {
  auto queue = std::get<1>(GetParam()).make();
  auto onQueue = std::get<0>(GetParam()).attach(queue);
  EXPECT_EQ(onQueue.wait(kSettleTimeout), true);
}

// Asks in two ways, through the queue itself and through the static current(), so the two must
// agree on where the code is running.
bool isOn(const DispatchQueue& queue) {
  auto current = DispatchQueue::current();
  return queue.isCurrent() && current && *current == queue;
}

std::string continuationCaseName(
    const ::testing::TestParamInfo<std::tuple<ContinuationCase, QueueMaker>>& info) {
  // Gives names such as then_main or recover_serial. googletest needs them to be unique and made
  // of letters, digits and underscores.
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Six kinds of continuation combined with four queues give 24 tests.
INSTANTIATE_TEST_SUITE_P(
    Promise, ContinuationQueues,
    ::testing::Combine(
        ::testing::Values(
            ContinuationCase{"then",
                             [](DispatchQueue q) {
                               // The observation is made in the callback and wrapped in a promise,
                               // which exercises the form of then that follows a returned promise.
                               return Promise<int>::fulfilled(1).then(q, [q](int) { return Promise<bool>::fulfilled(isOn(q)); });
                             }},
            ContinuationCase{"thenSideEffect",
                             [](DispatchQueue q) {
                               // The callback returns nothing, so its observation needs a side
                               // channel. It is shared by pointer because attach returns before
                               // the callbacks have run, when a local variable would already be
                               // gone.
                               auto seen = std::make_shared<std::atomic<bool>>(false);
                               return Promise<int>::fulfilled(1)
                                   .then(q, [q, seen](int) { *seen = isOn(q); })
                                   .map(DispatchQueue::global(), [seen](int) { return seen->load(); });
                             }},
            ContinuationCase{"map", [](DispatchQueue q) { return Promise<int>::fulfilled(1).map(q, [q](int) { return isOn(q); }); }},
            ContinuationCase{"catchError",
                             [](DispatchQueue q) {
                               auto seen = std::make_shared<std::atomic<bool>>(false);
                               return Promise<bool>::rejected(SampleError::first)
                                   .catchError(q, [q, seen](const Error&) { *seen = isOn(q); })
                                   .recover(DispatchQueue::global(), [seen](const Error&) { return seen->load(); });
                             }},
            ContinuationCase{"recover",
                             [](DispatchQueue q) {
                               return Promise<bool>::rejected(SampleError::first).recover(q, [q](const Error&) { return isOn(q); });
                             }},
            ContinuationCase{"always",
                             [](DispatchQueue q) {
                               auto seen = std::make_shared<std::atomic<bool>>(false);
                               return Promise<int>::fulfilled(1)
                                   .always(q, [q, seen] { *seen = isOn(q); })
                                   .map(DispatchQueue::global(), [seen](int) { return seen->load(); });
                             }}),
        ::testing::Values(QueueMaker{"main", [] { return DispatchQueue::main(); }},
                          QueueMaker{"global", [] { return DispatchQueue::global(); }},
                          QueueMaker{"serial", [] { return DispatchQueue::serial("test.continuation"); }},
                          QueueMaker{"concurrent", [] { return DispatchQueue::concurrent("test.continuation"); }})),
    continuationCaseName);

TEST(Promise, ContinuationsWithoutAQueueRunOnTheDefaultQueue) {
  DefaultQueueGuard guard;
  auto queue = DispatchQueue::serial("test.default-continuations");
  Promises::setDefaultQueue(queue);
  // A bool adds 0 or 1, so the total counts the callbacks that ran on the right queue: then, map,
  // the second then, catchError, recover and always make 6.
  std::atomic<int> onQueue{0};
  auto done = Promise<int>::fulfilled(1)
                  .then([&](int v) {
                    onQueue += queue.isCurrent();
                    return Promise<int>::fulfilled(v);
                  })
                  .map([&](int v) {
                    onQueue += queue.isCurrent();
                    return v;
                  })
                  .then([&](int) { onQueue += queue.isCurrent(); })
                  .then([&](int) -> int { throw Error(SampleError::first); })
                  .catchError([&](const Error&) { onQueue += queue.isCurrent(); })
                  .recover([&](const Error&) {
                    onQueue += queue.isCurrent();
                    return 0;
                  })
                  .always([&] { onQueue += queue.isCurrent(); });
  EXPECT_EQ(done.wait(kSettleTimeout), 0);
  EXPECT_EQ(onQueue.load(), 6);
}

TEST(Promise, AContinuationNeverRunsInsideTheCallThatAttachedIt) {
  // The test holds `queue` while attaching to an already settled promise and while settling a
  // pending one: a continuation run inline would see the flag still unset.
  auto queue = DispatchQueue::serial("test.not-inline");
  // Optionals allow the promises to be assigned inside the sync block and waited on after it.
  std::optional<Promise<bool>> onSettled;
  std::optional<Promise<bool>> onPending;
  // The flags outlive the sync block: the continuations read them on the queue after it.
  bool attachReturned = false;
  bool fulfilReturned = false;
  // The queue is serial and this block occupies it, so the continuations cannot start until the
  // block returns. By then both flags are true.
  queue.sync([&] {
    onSettled = Promise<int>::fulfilled(1).map(queue, [&](int) { return attachReturned; });
    attachReturned = true;

    auto [pending, resolver] = Promise<int>::pending();
    onPending = pending.map(queue, [&](int) { return fulfilReturned; });
    // Settles while the flag is still false, so a continuation run from within fulfill would
    // return false.
    resolver.fulfill(1);
    fulfilReturned = true;
  });
  // The waits come after the sync block on purpose: inside it, the queue would be busy with the
  // wait and could not run the continuations.
  EXPECT_EQ(onSettled->wait(kSettleTimeout), true);
  EXPECT_EQ(onPending->wait(kSettleTimeout), true);
}

TEST(Promise, AttachingOnAnotherThreadNeverRunsTheContinuationOnThatThread) {
  auto attacher = std::this_thread::get_id();
  auto ranOn = Promise<int>::fulfilled(1).map(DispatchQueue::global(), [](int) { return std::this_thread::get_id(); });
  EXPECT_NE(ranOn.wait(kSettleTimeout), attacher);
}

// ---------------------------------------------------------------------------------------------
// Promise<void>

TEST(Promise, VoidPromisesWork) {
  auto global = DispatchQueue::global();
  std::atomic<int> steps{0};
  Promise<void> work(global, [&](auto resolve, auto) {
    // The counter is traced through the chain: 1 here, 2 and 3 in the two then steps, and the map
    // returns 4. The recover near the end of the test brings it to 5.
    ++steps;
    resolve();
  });
  auto chained = work.then(global, [&] { ++steps; })
                     .then(global, [&] {
                       ++steps;
                       return Promise<void>::fulfilled();
                     })
                     .map(global, [&] { return ++steps; });
  EXPECT_EQ(chained.wait(kSettleTimeout), 4);
  work.wait();
  // With no value to return, the timed wait of a void promise gives a bool: true when fulfilled,
  // false when time ran out, while a rejection still throws.
  EXPECT_TRUE(work.wait(kSettleTimeout));

  auto [pending, resolver] = Promise<void>::pending();
  EXPECT_TRUE(resolver.fulfill());
  EXPECT_FALSE(resolver.fulfill());
  pending.wait();

  auto failed = Promise<void>::rejected(SampleError::first);
  EXPECT_THROW(failed.wait(), Error);
  EXPECT_THROW(failed.wait(kSettleTimeout), Error);
  // A recover callback that returns nothing is enough to fulfil a void promise.
  auto recovered = failed.recover(global, [&](const Error&) { ++steps; });
  EXPECT_TRUE(recovered.wait(kSettleTimeout));
  EXPECT_EQ(steps.load(), 5);
  auto toValue = Promise<int>::fulfilled(2).map(global, [](int) {});
  static_assert(std::is_same_v<decltype(toValue), Promise<void>>);
  EXPECT_TRUE(toValue.wait(kSettleTimeout));
}

// ---------------------------------------------------------------------------------------------
// wait

TEST(Promise, WaitWithATimeoutGivesUpOnAPendingPromise) {
  auto [pending, resolver] = Promise<int>::pending();
  EXPECT_FALSE(pending.wait(1ms).has_value());
  auto [voidPending, voidResolver] = Promise<void>::pending();
  EXPECT_FALSE(voidPending.wait(1ms));
  // Giving up must leave the promise as it was: the same promise is settled now and the next wait
  // gets its value.
  resolver.fulfill(3);
  EXPECT_EQ(pending.wait(1ms), 3);
  auto rejected = Promise<int>::rejected(SampleError::first);
  EXPECT_THROW(rejected.wait(1ms), Error);
}

// Describes one wait made from inside a queue's own block, and whether it can never end and so
// must be refused with a logic_error.
struct WaitDeadlockCase {
  const char* name;
  // Runs in a block of `queue` (a serial queue, or main): waits for some promise.
  std::function<void(DispatchQueue queue)> waitInside;
  bool expectLogicError;
};
void PrintTo(const WaitDeadlockCase& c, std::ostream* os) { *os << c.name; }

class WaitDeadlock : public ::testing::TestWithParam<std::tuple<WaitDeadlockCase, bool>> {};

TEST_P(WaitDeadlock, IsDetectedOnTheQueueThePromiseNeeds) {
  auto [scenario, onMain] = GetParam();
  auto queue = onMain ? DispatchQueue::main() : DispatchQueue::serial("test.wait-deadlock");
  DefaultQueueGuard guard;
  // Makes the queue under test the default as well, so the scenario that names no queue also needs
  // the one being blocked.
  Promises::setDefaultQueue(queue);
  std::optional<bool> threwLogicError;
  std::string message;
  Latch done;
  // The scenario runs in a block of the queue itself, so a wait there holds up the very queue that
  // may have to settle the promise. The test thread stays outside and watches through the latch.
  queue.async([&] {
    try {
      scenario.waitInside(queue);
      threwLogicError = false;
    } catch (const std::logic_error& e) {
      threwLogicError = true;
      message = e.what();
    }
    // Counted down last, so the test thread reads the result and message only after the block has
    // written them.
    done.countDown();
  });
  // Twice the settle timeout leaves room for the scenario that waits with that timeout itself. It
  // can end on its own and be reported as a missing exception and not as a hang.
  ASSERT_TRUE(done.waitFor(2 * kSettleTimeout)) << "the wait hung";
  EXPECT_EQ(*threwLogicError, scenario.expectLogicError) << message;
  if (scenario.expectLogicError) {
    // The message has to name the blocked queue, so that whoever meets the exception can find the
    // queue at fault.
    EXPECT_NE(message.find(queue.label()), std::string::npos) << message;
  }
}

// Eleven scenarios, each on the main queue and on a serial queue, give 22 tests. The first eight
// must be refused and the last three must complete.
INSTANTIATE_TEST_SUITE_P(
    Promise, WaitDeadlock,
    ::testing::Combine(
        ::testing::Values(
            WaitDeadlockCase{"workOnTheSameQueue",
                             [](DispatchQueue q) { Promise<int>(q, [](auto resolve, auto) { resolve(1); }).wait(); }, true},
            WaitDeadlockCase{"workOnTheDefaultQueue",
                             [](DispatchQueue) { Promise<int>([](auto resolve, auto) { resolve(1); }).wait(); }, true},
            WaitDeadlockCase{"withATimeoutToo",
                             [](DispatchQueue q) { (void)Promise<int>(q, [](auto resolve, auto) { resolve(1); }).wait(kSettleTimeout); },
                             true},
            WaitDeadlockCase{"continuationOnTheSameQueue",
                             [](DispatchQueue q) {
                               Promise<int>::fulfilled(1).map(q, [](int v) { return v; }).wait();
                             },
                             true},
            WaitDeadlockCase{"continuationFurtherDownTheChain",
                             [](DispatchQueue q) {
                               // The promise waited on has its own callback on a global queue, but
                               // its source needs the blocked queue. Looking only at the last
                               // promise would miss the deadlock.
                               Promise<int>::fulfilled(1)
                                   .map(q, [](int v) { return v; })
                                   .map(DispatchQueue::global(), [](int v) { return v; })
                                   .wait();
                             },
                             true},
            WaitDeadlockCase{"allWithAnInputOnTheSameQueue",
                             [](DispatchQueue q) {
                               // One input is settled already and the other needs the blocked
                               // queue, so the combined promise could never fulfil.
                               all(std::vector{Promise<int>::fulfilled(1), Promise<int>(q, [](auto resolve, auto) { resolve(2); })})
                                   .wait();
                             },
                             true},
            WaitDeadlockCase{"retryOnTheSameQueue",
                             [](DispatchQueue q) {
                               // The work returns a settled promise, but the work block itself has
                               // to run on the blocked queue first.
                               retry(q, 1, 1ms, [] { return Promise<int>::fulfilled(1); }).wait();
                             },
                             true},
            WaitDeadlockCase{"throughASyncOnAnotherQueue",
                             [](DispatchQueue q) {
                               // The wait runs in a block of a different queue, yet the first
                               // queue is still stuck in sync until that block returns. The check
                               // therefore has to consider the queues further out, not only the
                               // current one.
                               DispatchQueue::serial("test.other").sync([&] {
                                 Promise<int>(q, [](auto resolve, auto) { resolve(1); }).wait();
                               });
                             },
                             true},
            WaitDeadlockCase{"workOnAGlobalQueueIsFine",
                             [](DispatchQueue) {
                               if (Promise<int>(DispatchQueue::global(), [](auto resolve, auto) { resolve(1); }).wait() != 1)
                                 throw std::runtime_error("wrong value");
                             },
                             false},
            WaitDeadlockCase{"continuationOnAnotherSerialQueueIsFine",
                             [](DispatchQueue) {
                               // The current queue is blocked here too, but nothing the promise
                               // needs runs on it, so the wait must be allowed.
                               Promise<int>::fulfilled(1).map(DispatchQueue::serial("test.other"), [](int v) { return v; }).wait();
                             },
                             false},
            WaitDeadlockCase{"settledFromAnotherThreadIsFine",
                             [](DispatchQueue) {
                               // No queue is tied to this promise, so nothing shows that it cannot
                               // settle and the wait has to go ahead.
                               auto [promise, resolver] = Promise<int>::pending();
                               std::thread settler([resolver = resolver] { resolver.fulfill(1); });
                               promise.wait();
                               settler.join();
                             },
                             false}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_main" : "_serial");
    });

TEST(Promise, WaitingForWorkThatHandedItsResolverElsewhereIsAllowed) {
  // The work has run on the queue and left settling to a thread of its own: waiting on that
  // queue is fine.
  auto queue = DispatchQueue::serial("test.handed-off");
  // Shared with the settling thread, which holds its own reference to the latch.
  auto release = std::make_shared<Latch>();
  std::thread settler;
  Promise<int> promise(queue, [&](auto resolve, auto) {
    settler = std::thread([resolve, release] {
      // The timeout lets the thread finish even if the test never opens the latch, so the join at
      // the end cannot hang on it.
      release->waitFor(kSettleTimeout);
      resolve(1);
    });
  });
  // On a serial queue an empty sync returns only after earlier blocks have finished. From here on
  // settler has been assigned and the work no longer occupies the queue.
  queue.sync([] {});  // the work block has returned
  auto value = queue.sync([&] {
    // Opened only inside the block, so the promise cannot have settled before this block began,
    // and the wait is really made on the queue its work ran on.
    release->countDown();
    return promise.wait(kSettleTimeout);
  });
  settler.join();
  EXPECT_EQ(value, 1);
}

// ---------------------------------------------------------------------------------------------
// all

TEST(Promise, AllKeepsInputOrderWhateverOrderTheInputsSettleIn) {
  std::vector<Promise<int>> inputs;
  std::vector<Promise<int>::Resolver> resolvers;
  for (int i = 0; i < 5; ++i) {
    auto [promise, resolver] = Promise<int>::pending();
    inputs.push_back(promise);
    resolvers.push_back(resolver);
  }
  auto combined = all(inputs);
  // Settles from the last input to the first. The check ahead of each step also shows that four
  // settled inputs out of five are not enough.
  for (int i = 4; i >= 0; --i) {
    EXPECT_TRUE(combined.isPending());
    resolvers[i].fulfill(i * 10);
  }
  // Input 4 delivers 40 first and input 0 delivers 0 last, yet each value has to land at the index
  // of its input.
  EXPECT_EQ(combined.wait(kSettleTimeout), (std::vector<int>{0, 10, 20, 30, 40}));
}

TEST(Promise, AllFailsAsSoonAsOneInputRejects) {
  auto [slow, slowResolver] = Promise<int>::pending();
  auto [failing, failingResolver] = Promise<int>::pending();
  // The rejecting input is last, behind one that never settles before the check, so waiting for
  // the inputs one after another would time out.
  auto combined = all(std::vector{slow, Promise<int>::fulfilled(1), failing});
  failingResolver.reject(SampleError::third);
  EXPECT_EQ(rejectionOf(combined), SampleError::third);
  EXPECT_TRUE(slow.isPending()) << "all settled while another input is still pending";
  slowResolver.fulfill(2);  // settling the rest later changes nothing
  EXPECT_TRUE(combined.isRejected());
}

TEST(Promise, AllOfNothingFulfilsAtOnce) {
  auto none = all(std::vector<Promise<int>>{});
  // Checked without a wait: with no inputs, no later event could settle the result, so it has to
  // be fulfilled from the start.
  EXPECT_TRUE(none.isFulfilled());
  EXPECT_TRUE(none.value()->empty());
  EXPECT_TRUE(all(std::vector<Promise<void>>{}).isFulfilled());
}

TEST(Promise, AllOfVoidPromises) {
  auto [first, firstResolver] = Promise<void>::pending();
  auto combined = all(std::vector{first, Promise<void>::fulfilled()});
  static_assert(std::is_same_v<decltype(combined), Promise<void>>);
  EXPECT_TRUE(combined.isPending());
  firstResolver.fulfill();
  EXPECT_TRUE(combined.wait(kSettleTimeout));
  // By now first is fulfilled, so the rejection has to win over an input that succeeded.
  EXPECT_EQ(rejectionOf(all(std::vector{Promise<void>::rejected(SampleError::first), first})), SampleError::first);
}

TEST(Promise, AllOfDifferentTypesGivesATuple) {
  auto global = DispatchQueue::global();
  auto [text, textResolver] = Promise<std::string>::pending();
  // Mixes an input settled by work, one settled by hand and one settled already. The tuple follows
  // the order of the arguments, whichever of them finishes first.
  auto combined = all(Promise<int>(global, [](auto resolve, auto) { resolve(1); }), text, Promise<double>::fulfilled(2.5));
  static_assert(std::is_same_v<decltype(combined), Promise<std::tuple<int, std::string, double>>>);
  textResolver.fulfill("two");
  EXPECT_EQ(combined.wait(kSettleTimeout), std::make_tuple(1, std::string("two"), 2.5));

  auto [slow, slowResolver] = Promise<int>::pending();
  auto failing = all(slow, Promise<std::string>::rejected(SampleError::second));
  EXPECT_EQ(rejectionOf(failing), SampleError::second);
  EXPECT_TRUE(slow.isPending());
}

// ---------------------------------------------------------------------------------------------
// retry

struct RetryCountCase {
  // The first try is not counted, and a negative number is treated like zero: 0 gives 1 run, 3
  // gives 4 runs and -2 gives 1 run.
  int attempts;
  int expectedRuns;
};

class RetryCounting : public ::testing::TestWithParam<RetryCountCase> {};

TEST_P(RetryCounting, AttemptsCountTheRetriesAfterTheFirstTry) {
  std::atomic<int> runs{0};
  auto result = retry(DispatchQueue::global(), GetParam().attempts, 1ms, [&] {
    int run = ++runs;
    // The run number goes into the error text, so the check below can tell the last error from the
    // earlier ones.
    return Promise<int>::rejected(GenericError{"run " + std::to_string(run)});
  });
  EXPECT_EQ(rejectionOf(result), GenericError{"run " + std::to_string(GetParam().expectedRuns)})
      << "rejects with the last error";
  EXPECT_EQ(runs.load(), GetParam().expectedRuns);
}

INSTANTIATE_TEST_SUITE_P(Promise, RetryCounting,
                         ::testing::Values(RetryCountCase{0, 1}, RetryCountCase{1, 2}, RetryCountCase{3, 4},
                                           RetryCountCase{-2, 1}),
                         [](const auto& info) {
                           // A minus sign is not allowed in a test name, so -2 becomes
                           // "attemptsNegative2".
                           return "attempts" + std::string(info.param.attempts < 0 ? "Negative" : "") +
                                  std::to_string(std::abs(info.param.attempts));
                         });

TEST(Promise, RetryStopsAtTheFirstSuccess) {
  std::atomic<int> runs{0};
  auto result = retry(DispatchQueue::global(), 5, 1ms, [&] {
    int run = ++runs;
    // The first two runs reject and the third gives 3 * 100 = 300. Five retries would allow six
    // runs, so a count of 3 shows that success ended the loop.
    return run < 3 ? Promise<int>::rejected(SampleError::first) : Promise<int>::fulfilled(run * 100);
  });
  EXPECT_EQ(result.wait(kSettleTimeout), 300);
  EXPECT_EQ(runs.load(), 3);
}

TEST(Promise, RetryWaitsAtLeastTheDelayBetweenTries) {
  std::vector<std::chrono::steady_clock::time_point> starts;
  auto queue = DispatchQueue::serial("test.retry-delay");
  // Two retries make three tries and so two gaps to measure. The serial queue runs the tries one
  // at a time, so the vector needs no lock.
  auto result = retry(queue, 2, 40ms, [&] {
    starts.push_back(std::chrono::steady_clock::now());
    return Promise<void>::rejected(SampleError::first);
  });
  EXPECT_THROW(result.wait(kSettleTimeout), Error);
  // Copies the vector on the queue that filled it, which orders this read after the writes made
  // there.
  auto seen = queue.sync([&] { return starts; });
  ASSERT_EQ(seen.size(), 3u);
  // Only a lower bound is checked, because a busy machine can stretch the gap by any amount.
  EXPECT_GE(seen[1] - seen[0], 40ms);
  EXPECT_GE(seen[2] - seen[1], 40ms);
}

TEST(Promise, RetryDelayDoesNotHoldTheQueue) {
  // With an hour's delay pending, the queue the retry runs on must still run other blocks.
  auto queue = DispatchQueue::serial("test.retry-free");
  Latch conditionAsked;
  std::atomic<int> runs{0};
  auto result = retry(
      queue, 1, 1h,
      [&](const Error&) {
        // The condition is asked after the first try has failed, so an open latch means that the
        // retry has reached the point where the long delay follows.
        conditionAsked.countDown();
        return true;
      },
      [&] {
        bool onQueue = queue.isCurrent();
        ++runs;
        // A try on the wrong queue would fulfil at once with -1, and the check that the result is
        // still pending would then fail.
        return onQueue ? Promise<int>::rejected(SampleError::first) : Promise<int>::fulfilled(-1);
      });
  ASSERT_TRUE(conditionAsked.waitFor(kSettleTimeout));
  Latch otherBlockRan;
  queue.async([&] { otherBlockRan.countDown(); });
  EXPECT_TRUE(otherBlockRan.waitFor(kSettleTimeout));
  EXPECT_TRUE(result.isPending());
  // Still one run: the second try has to wait for the delay, and letting other blocks through must
  // not start it early.
  EXPECT_EQ(runs.load(), 1);
}

TEST(Promise, RetryConditionStopsRetrying) {
  std::atomic<int> runs{0};
  std::vector<Error> asked;
  std::mutex askedMutex;
  auto result = retry(
      DispatchQueue::global(), 10, 1ms,
      [&](const Error& error) {
        std::lock_guard lock(askedMutex);
        asked.push_back(error);
        // Runs 1 and 2 reject with first, so the answer is to go on. Run 3 rejects with second,
        // the answer is no, and that error becomes the result although ten retries were allowed.
        return error == SampleError::first;  // retry only the first kind of failure
      },
      [&] {
        int run = ++runs;
        return Promise<int>::rejected(run < 3 ? SampleError::first : SampleError::second);
      });
  EXPECT_EQ(rejectionOf(result), SampleError::second);
  EXPECT_EQ(runs.load(), 3);
  std::lock_guard lock(askedMutex);
  // The condition is asked once per failed run, including the one that ends the retrying.
  EXPECT_EQ(asked.size(), 3u);
}

TEST(Promise, RetryTreatsAThrowingWorkBlockAsAFailedTry) {
  std::atomic<int> runs{0};
  auto result = retry(DispatchQueue::global(), 2, 1ms, [&]() -> Promise<std::string> {
    // Throws in runs 1 and 2 and succeeds in run 3, which is the last one that two retries allow.
    // An exception that ended the retrying early would leave the result rejected.
    if (++runs < 3) throw std::runtime_error("not yet");
    return Promise<std::string>::fulfilled("done");
  });
  EXPECT_EQ(result.wait(kSettleTimeout), "done");
  EXPECT_EQ(runs.load(), 3);
}

TEST(Promise, RetryRunsTheWorkOnItsQueue) {
  auto queue = DispatchQueue::serial("test.retry-queue");
  std::atomic<int> onQueue{0};
  std::atomic<int> runs{0};
  auto result = retry(queue, 2, 1ms, [&] {
    // Counts the first try and the delayed ones alike, so a retry that resumed on some other
    // thread after its delay would leave the total below 3.
    onQueue += queue.isCurrent();
    return ++runs < 3 ? Promise<int>::rejected(SampleError::first) : Promise<int>::fulfilled(1);
  });
  EXPECT_EQ(result.wait(kSettleTimeout), 1);
  EXPECT_EQ(onQueue.load(), 3);
}

// ---------------------------------------------------------------------------------------------
// Load

TEST(Promise, TenThousandChainedPromisesAllSettle) {
  constexpr int kCount = 10000;
  auto global = DispatchQueue::global();
  auto utility = DispatchQueue::global(DispatchQueue::QoS::utility);
  std::vector<Promise<int>> chains;
  chains.reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    // Each chain crosses between two global queues and ends in a nested promise. Its value goes
    // from i to i + 1 and is then doubled, so chain 0 ends with 2 and chain 9999 with 20000.
    chains.push_back(Promise<int>(global, [i](auto resolve, auto) { resolve(i); })
                         .map(utility, [](int v) { return v + 1; })
                         .then(global, [utility](int v) {
                           return Promise<int>(utility, [v](auto resolve, auto) { resolve(v * 2); });
                         }));
  }
  for (int i = 0; i < kCount; ++i) {
    auto value = chains[i].wait(kSettleTimeout);
    ASSERT_EQ(value, (i + 1) * 2) << "promise " << i;
  }
  // Every input is already fulfilled here, so this checks that combining a large number of settled
  // promises works as well.
  auto combined = all(chains).wait(kSettleTimeout);
  ASSERT_TRUE(combined.has_value());
  ASSERT_EQ(combined->size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ((*combined)[kCount - 1], kCount * 2);
}

TEST(Promise, BlocksWaitingForPromisesDoNotStarveThePool) {
  // More global blocks than pool threads wait for a promise that work queued after all of them
  // settles: the pool must grow while its threads wait, or nothing ever settles it.
  constexpr int kWaiters = 64;
  auto [gate, open] = Promise<void>::pending();
  Latch finished(kWaiters);
  std::atomic<int> passed{0};
  for (int i = 0; i < kWaiters; ++i) {
    DispatchQueue::global().async([&, gate = gate] {
      // A waiter counts as passed only if the gate really opened, but it counts down the latch in
      // either case. A starved pool then shows up as a low total.
      if (gate.wait(2 * kSettleTimeout)) ++passed;
      finished.countDown();
    });
  }
  DispatchQueue::global().async([open = open] { open.fulfill(); });
  // Longer than the waiters' own timeout, so even when they give up they can finish with the
  // test's locals before the test looks at the result.
  EXPECT_TRUE(finished.waitFor(3 * kSettleTimeout));
  EXPECT_EQ(passed.load(), kWaiters);
}

TEST(Promise, ManyThreadsWaitingOnPromisesSettledConcurrently) {
  // Settling and waiting race on every promise: no waiter may miss its wake-up.
  constexpr int kPromises = 2000;
  constexpr int kWaiters = 4;
  std::vector<Promise<int>> promises;
  std::vector<Promise<int>::Resolver> resolvers;
  for (int i = 0; i < kPromises; ++i) {
    auto [promise, resolver] = Promise<int>::pending();
    promises.push_back(promise);
    resolvers.push_back(resolver);
  }
  std::atomic<int> settled{0};
  std::vector<std::thread> waiters;
  for (int w = 0; w < kWaiters; ++w) {
    waiters.emplace_back([&] {
      for (int i = 0; i < kPromises; ++i) {
        // A timed-out wait returns an empty optional, which never equals i, so a missed wake-up
        // lowers the count.
        if (promises[i].wait(kSettleTimeout) == i) ++settled;
      }
    });
  }
  for (int i = 0; i < kPromises; ++i) {
    // The resolver and the index are copied, as the block may run after the loop has moved on.
    DispatchQueue::global().async([resolver = resolvers[i], i] { resolver.fulfill(i); });
  }
  for (auto& waiter : waiters) waiter.join();
  // Every waiter goes through every promise, so the full total is 2000 * 4 = 8000.
  EXPECT_EQ(settled.load(), kPromises * kWaiters);
}

}  // namespace
}  // namespace omcore
