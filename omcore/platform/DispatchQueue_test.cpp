/*
 * Tests the queues through their public handles and, for the pool, through hooks in `detail`. Most
 * tests submit blocks that write captured state and count down a `Latch`; the test thread waits on
 * it for a bounded time and then reads the state, often through a closing `sync` that places the
 * read behind the blocks queued before it. The parameterised suites run one body over a table of
 * queue factories or scenarios. The main queue, the global queues and the pool are shared by the
 * whole process, so a test that fills the pool or swaps the main executor has to undo that for the
 * tests after it.
 */
#include "omcore/platform/DispatchQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "omcore/platform/Promise.h"
#include "omcore/platform/internal/HostCalls.h"
#include "testing/Latch.h"
#include "testing/ManualExecutor.h"
#include "testing/Await.h"
#include "testing/DiagnosticsCapture.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using omcore::testing::Latch;
using omcore::testing::ManualExecutor;

using testing::kSettleTimeout;

// ---------------------------------------------------------------------------------------------
// Serial and concurrent queues

TEST(DispatchQueue, SerialQueueRunsBlocksOneAtATimeInSubmissionOrder) {
  auto queue = DispatchQueue::serial("test.fifo");
  constexpr int kBlocks = 2000;
  std::vector<int> order;  // deliberately unsynchronised: only mutual exclusion makes this safe
  // Number of blocks between their first and last atomic step. `fetch_add` returns the old value,
  // so a block entering while another is inside sees 1 instead of 0 and records an overlap.
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  Latch done(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    queue.async([&, i] {
      if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
      order.push_back(i);
      inside.fetch_sub(1);
      done.countDown();
    });
  }
  ASSERT_TRUE(done.waitFor(kSettleTimeout));
  EXPECT_EQ(overlaps.load(), 0);
  std::vector<int> expected(kBlocks);
  for (int i = 0; i < kBlocks; ++i) expected[i] = i;
  // The vector is copied inside a block of the same queue, so this read obeys the same exclusion
  // as the writes and needs no lock.
  EXPECT_EQ(queue.sync([&] { return order; }), expected);
}

TEST(DispatchQueue, MainQueueIsSerialAndFifo) {
  auto queue = DispatchQueue::main();
  EXPECT_TRUE(queue.isSerial());
  constexpr int kBlocks = 500;
  std::vector<int> order;
  Latch done(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    queue.async([&, i] {
      order.push_back(i);
      done.countDown();
    });
  }
  ASSERT_TRUE(done.waitFor(kSettleTimeout));
  auto seen = queue.sync([&] { return order; });
  // Fatal on purpose: the loop below indexes `seen` up to `kBlocks - 1`, which would read out of
  // range on a short result.
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kBlocks));
  for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(seen[i], i);
}

struct ConcurrentCase {
  const char* name;
  // A factory rather than a queue, so the queue is obtained when the test body runs and not while
  // the parameter table is being built.
  std::function<DispatchQueue()> make;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const ConcurrentCase& c, std::ostream* os) { *os << c.name; }

class ConcurrentQueues : public ::testing::TestWithParam<ConcurrentCase> {};

TEST_P(ConcurrentQueues, RunBlocksInParallel) {
  // Each block waits for the other: only a queue that runs them at the same time lets both finish.
  auto queue = GetParam().make();
  EXPECT_FALSE(queue.isSerial());
  Latch bothInside(2);
  Latch finished(2);
  std::atomic<int> metTheOther{0};
  for (int i = 0; i < 2; ++i) {
    queue.async([&] {
      if (bothInside.arriveAndWaitFor(kSettleTimeout)) metTheOther.fetch_add(1);
      finished.countDown();
    });
  }
  // Twice the timeout because each block may itself spend one full timeout waiting for the other.
  // A queue that ran them one after the other then fails on the count below, not on this wait.
  ASSERT_TRUE(finished.waitFor(2 * kSettleTimeout));
  EXPECT_EQ(metTheOther.load(), 2);
}

// The last argument turns each case's name into the test's name, so names in the table must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    DispatchQueue, ConcurrentQueues,
    ::testing::Values(ConcurrentCase{"labelled", [] { return DispatchQueue::concurrent("test.concurrent"); }},
                      ConcurrentCase{"global", [] { return DispatchQueue::global(); }},
                      ConcurrentCase{"globalBackground",
                                     [] { return DispatchQueue::global(DispatchQueue::QoS::background); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DispatchQueue, HandlesCompareEqualOnlyForTheSameQueue) {
  EXPECT_EQ(DispatchQueue::main(), DispatchQueue::main());
  EXPECT_EQ(DispatchQueue::global(), DispatchQueue::global(DispatchQueue::QoS::default_));
  EXPECT_FALSE(DispatchQueue::global(DispatchQueue::QoS::utility) == DispatchQueue::global());
  auto serial = DispatchQueue::serial("test.same");
  auto copy = serial;
  EXPECT_EQ(serial, copy);
  // Identity is the shared `impl_` pointer, not the label: two calls with the same label make two
  // queues, while the copy above shares one.
  EXPECT_FALSE(serial == DispatchQueue::serial("test.same"));
  EXPECT_FALSE(DispatchQueue::concurrent("c") == DispatchQueue::concurrent("c"));
  EXPECT_EQ(serial.label(), "test.same");
  EXPECT_EQ(DispatchQueue::concurrent("c", DispatchQueue::QoS::utility).qos(), DispatchQueue::QoS::utility);
}

// ---------------------------------------------------------------------------------------------
// current() / isCurrent()

struct QueueCase {
  const char* name;
  std::function<DispatchQueue()> make;
};
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class EveryKindOfQueue : public ::testing::TestWithParam<QueueCase> {};

TEST_P(EveryKindOfQueue, CurrentReportsTheQueueWhoseBlockRuns) {
  auto queue = GetParam().make();
  auto other = DispatchQueue::serial("test.other");
  // Optional because a `DispatchQueue` has no public constructor to start from empty; it also
  // tells "no current queue" apart from a wrong one.
  std::optional<DispatchQueue> seen;
  bool isCurrent = false;
  // Starts as the opposite of what is expected, as `isCurrent` does, so the checks below can pass
  // only if the block really assigned both.
  bool otherIsCurrent = true;
  Latch done;
  queue.async([&] {
    seen = DispatchQueue::current();
    isCurrent = queue.isCurrent();
    otherIsCurrent = other.isCurrent();
    done.countDown();
  });
  ASSERT_TRUE(done.waitFor(kSettleTimeout));
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, queue);
  EXPECT_TRUE(isCurrent);
  EXPECT_FALSE(otherIsCurrent);
  EXPECT_FALSE(queue.isCurrent()) << "the test thread runs no block";
}

TEST_P(EveryKindOfQueue, SyncRunsOnTheQueueAndReturnsTheResult) {
  auto queue = GetParam().make();
  // Takes the by-value branch of `sync`: the pair is built in an `std::optional` inside the block
  // and moved out to the caller. On the concurrent queues the block runs on this very thread, yet
  // the queue must still report itself as current.
  auto [value, wasCurrent] = queue.sync([&] { return std::pair(42, queue.isCurrent()); });
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(wasCurrent);
  // The explicit `-> int` matters: a lambda that only throws would deduce `void` and exercise the
  // other branch of `sync`.
  EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("from the block"); }), std::runtime_error);
  int target = 0;
  // `-> int&` selects the reference branch, which carries the address out of the block. Comparing
  // addresses shows that the caller gets `target` itself and not a copy.
  int& ref = queue.sync([&]() -> int& { return target; });
  EXPECT_EQ(&ref, &target);
}

INSTANTIATE_TEST_SUITE_P(
    DispatchQueue, EveryKindOfQueue,
    ::testing::Values(QueueCase{"main", [] { return DispatchQueue::main(); }},
                      QueueCase{"global", [] { return DispatchQueue::global(); }},
                      QueueCase{"serial", [] { return DispatchQueue::serial("test.serial"); }},
                      QueueCase{"concurrent", [] { return DispatchQueue::concurrent("test.concurrent"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DispatchQueue, NoQueueIsCurrentOutsideBlocks) {
  EXPECT_FALSE(DispatchQueue::current().has_value());
  // Being current depends on a running block, not on the thread: even the program's initial thread
  // is not "on" the main queue here.
  EXPECT_FALSE(DispatchQueue::main().isCurrent());
}

TEST(DispatchQueue, SyncOnASerialQueueWaitsForTheBlocksQueuedBeforeIt) {
  auto queue = DispatchQueue::serial("test.sync-order");
  Latch gate;
  std::vector<int> order;
  queue.async([&] {
    ASSERT_TRUE(gate.waitFor(kSettleTimeout));
    order.push_back(1);
  });
  queue.async([&] { order.push_back(2); });
  // Opened from a second thread because the test thread is about to block in `sync`. The gate may
  // open before or after `sync` has queued its block; the order must be 1, 2, 3 either way.
  std::thread opener([&] { gate.countDown(); });
  auto seen = queue.sync([&] {
    order.push_back(3);
    return order;
  });
  opener.join();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------
// sync deadlock detection

struct DeadlockCase {
  const char* name;
  // Runs the scenario; calls `report(threw)` with whether the inner sync threw std::logic_error.
  std::function<void(std::function<void(bool)> report)> run;
  bool expectThrow;
};
void PrintTo(const DeadlockCase& c, std::ostream* os) { *os << c.name; }

// Catches `std::logic_error`, the base of `WouldDeadlock`. An exception of another type passes
// through, so the scenario never reaches its `report` call and shows up as a timeout instead of a
// wrong answer.
bool throwsLogicError(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::logic_error&) {
    return true;
  }
  return false;
}

class SyncDeadlock : public ::testing::TestWithParam<DeadlockCase> {};

TEST_P(SyncDeadlock, IsDetectedInsteadOfHanging) {
  // Written on whichever thread runs the scenario's block and read only after `done` has opened,
  // which is why it needs no lock of its own.
  std::optional<bool> threw;
  Latch done;
  GetParam().run([&](bool value) {
    threw = value;
    done.countDown();
  });
  ASSERT_TRUE(done.waitFor(kSettleTimeout)) << "the scenario hung";
  EXPECT_EQ(*threw, GetParam().expectThrow);
}

INSTANTIATE_TEST_SUITE_P(
    DispatchQueue, SyncDeadlock,
    ::testing::Values(
        DeadlockCase{"sameSerialQueue",
                     [](auto report) {
                       auto a = DispatchQueue::serial("a");
                       // `run` returns as soon as the block is submitted, so the block takes the
                       // handle and `report` by value. The inner lambda may capture by reference
                       // because it finishes before the block does.
                       a.async([a, report] { report(throwsLogicError([&] { a.sync([] {}); })); });
                     },
                     true},
        DeadlockCase{"mainQueueFromMain",
                     [](auto report) {
                       auto main = DispatchQueue::main();
                       main.async([main, report] { report(throwsLogicError([&] { main.sync([] {}); })); });
                     },
                     true},
        DeadlockCase{"backToTheOuterQueueThroughAnotherSync",
                     [](auto report) {
                       auto a = DispatchQueue::serial("a");
                       auto b = DispatchQueue::serial("b");
                       a.async([a, b, report] {
                         // The current queue here is b, so comparing against it alone would miss
                         // the cycle: a's block waits in `b.sync` for this block, and a new block
                         // on a could start only after a's block returned.
                         b.sync([&] { report(throwsLogicError([&] { a.sync([] {}); })); });
                       });
                     },
                     true},
        DeadlockCase{"threeSerialQueuesDeep",
                     [](auto report) {
                       auto a = DispatchQueue::serial("a");
                       auto b = DispatchQueue::serial("b");
                       auto c = DispatchQueue::serial("c");
                       a.async([a, b, c, report] {
                         // The same cycle with one more link: a waits for b, b waits for c, and
                         // c's block asks for a. Detection has to follow the whole chain of
                         // waiting `sync` calls, not just the nearest one.
                         b.sync([&] { c.sync([&] { report(throwsLogicError([&] { a.sync([] {}); })); }); });
                       });
                     },
                     true},
        DeadlockCase{"throughAConcurrentQueue",
                     [](auto report) {
                       auto a = DispatchQueue::serial("a");
                       auto c = DispatchQueue::concurrent("c");
                       a.async([a, c, report] {
                         // `sync` on a concurrent queue runs its block on the calling thread. That
                         // thread is still inside a's block, so a stays held although c is now the
                         // current queue.
                         c.sync([&] { report(throwsLogicError([&] { a.sync([] {}); })); });
                       });
                     },
                     true},
        DeadlockCase{"anotherSerialQueueIsFine",
                     [](auto report) {
                       auto a = DispatchQueue::serial("a");
                       auto b = DispatchQueue::serial("b");
                       a.async([b, report] {
                         int value = 0;
                         bool threw = throwsLogicError([&] { value = b.sync([] { return 7; }); });
                         // Folds two failures into one flag: a throw, or a block whose result did
                         // not come back. `value` stays 0 unless `b.sync` returned 7, so a `sync`
                         // that silently skipped its block is caught too.
                         report(threw || value != 7);
                       });
                     },
                     false},
        DeadlockCase{"outerQueueAfterTheSyncReturnedIsFine",
                     [](auto report) {
                       auto a = DispatchQueue::serial("a");
                       auto b = DispatchQueue::serial("b");
                       b.async([a, b, report] {
                         // The first call must leave no trace behind: if the record of b waiting
                         // on a outlived it, the second `sync` would be refused although nothing
                         // is blocked.
                         a.sync([] {});
                         // b's block no longer waits in a.sync: a is free again.
                         report(throwsLogicError([&] { a.sync([] {}); }));
                       });
                     },
                     false},
        DeadlockCase{"concurrentQueueFromItsOwnBlock",
                     [](auto report) {
                       auto c = DispatchQueue::concurrent("c");
                       // The inner block runs inline and waits for no other block of c, so there
                       // is no cycle to report even though c is current.
                       c.async([c, report] { report(throwsLogicError([&] { c.sync([] {}); })); });
                     },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DispatchQueue, BlocksWaitingInSyncDoNotStarveThePool) {
  // Far more global blocks than pool threads wait in sync on a serial queue that is busy until
  // work queued after all of them has run. Only a pool that grows while its threads wait gets there.
  constexpr int kWaiters = 64;
  auto serial = DispatchQueue::serial("test.starve");
  auto [gate, open] = Promise<void>::pending();
  // `gate = gate` copies the promise into the closure, as C++17 lambdas cannot capture a
  // structured binding by name. The wait is bounded, so a pool that fails to grow ends in a failed
  // expectation and not in a hang.
  serial.async([gate = gate] { (void)gate.wait(2 * kSettleTimeout); });
  Latch finished(kWaiters);
  std::atomic<int> synced{0};
  for (int i = 0; i < kWaiters; ++i) {
    DispatchQueue::global().async([&] {
      // The pool thread blocks here while the serial queue is held by the gate. This is the wait
      // that must not count against the pool's capacity.
      serial.sync([&] { ++synced; });
      finished.countDown();
    });
  }
  // Submitted after all the waiters. With 8 pool threads, for example, 8 waiters can occupy every
  // one of them; the pool then has to add threads until this block gets its turn, opens the gate
  // and lets the waiters drain.
  DispatchQueue::global().async([open = open] { open.fulfill(); });
  EXPECT_TRUE(finished.waitFor(3 * kSettleTimeout));
  EXPECT_EQ(synced.load(), kWaiters);
}

TEST(DispatchQueue, HostCallsThatHangTakeNoCapacityFromThePool) {
  // More blocks than the pool has threads hang inside host calls (directly, nested, or waiting in
  // a promise's `wait` there); beside them four blocks, the fewest workers a pool ever has, still
  // run at the same time.
  const std::size_t hung = detail::poolThreadCount() + 1;
  // The latches are shared and captured by value, so a block still running after a failed
  // expectation does not refer to the test's stack.
  auto release = std::make_shared<Latch>();
  auto inside = std::make_shared<Latch>(hung);
  auto left = std::make_shared<Latch>(hung);
  // Nothing fulfils this promise, so a wait on it inside a host call runs into its 1 ms limit.
  auto [never, unused] = Promise<void>::pending();
  for (std::size_t i = 0; i < hung; ++i) {
    DispatchQueue::global().async([release, inside, left, never = never, i] {
      {
        const detail::HostCallScope host;
        std::optional<detail::HostCallScope> nested;
        // The index picks the variant: 0, 3, ... hang directly, 1, 4, ... inside a second scope,
        // and 2, 5, ... after a promise wait. The pool has at least 4 threads, so there are at
        // least 5 blocks and each variant occurs.
        if (i % 3 == 1) nested.emplace();
        inside->countDown();
        if (i % 3 == 2) (void)never.wait(std::chrono::milliseconds(1));
        (void)release->waitFor(2 * kSettleTimeout);
      }
      // Counted once the host call has ended, so a test after this one finds no host call held.
      left->countDown();
    });
  }
  EXPECT_TRUE(inside->waitFor(kSettleTimeout));

  constexpr std::size_t kTogether = 4;
  auto together = std::make_shared<Latch>(kTogether);
  auto done = std::make_shared<Latch>(kTogether);
  auto metAll = std::make_shared<std::atomic<std::size_t>>(0);
  for (std::size_t i = 0; i < kTogether; ++i) {
    DispatchQueue::global().async([together, done, metAll] {
      if (together->arriveAndWaitFor(kSettleTimeout)) ++*metAll;
      done->countDown();
    });
  }
  EXPECT_TRUE(done->waitFor(2 * kSettleTimeout));
  EXPECT_EQ(metAll->load(), kTogether);

  // Opened only after the four blocks have been checked; earlier, they could have met on threads
  // that the hanging calls had given back.
  release->countDown();
  EXPECT_TRUE(left->waitFor(kSettleTimeout));
}

TEST(DispatchQueue, HostCallsPastTheCeilingAreRefusedAndThreadsStartedForThemLeaveWhenTheyReturn) {
  // A ceiling of the base size plus two: two host calls that hang are let in, the pool says once
  // that it has reached its ceiling, later ones are refused; its base size of workers still runs
  // blocks side by side, and once the calls return the pool is back to its base size.
  const std::size_t base = detail::poolBaseSize();
  // Precondition: a host call left over from an earlier test would use up one of the two spare
  // places and make the admitted count below wrong.
  ASSERT_TRUE(testing::noHostCallsHeld());
  // Set up before the ceiling is lowered, so it is already capturing when the first report can
  // appear, and destroyed after the ceiling scope.
  testing::DiagnosticsCapture diagnostics;
  const detail::PoolCeilingScope ceiling(base + 2);
  constexpr std::size_t kCalls = 5;
  auto release = std::make_shared<Latch>();
  auto tried = std::make_shared<Latch>(kCalls);
  auto left = std::make_shared<Latch>(kCalls);
  auto admitted = std::make_shared<std::atomic<std::size_t>>(0);
  for (std::size_t i = 0; i < kCalls; ++i) {
    DispatchQueue::global().async([release, tried, left, admitted] {
      {
        const detail::HostCallScope host;
        // Counted before `tried`, so the total is final once that latch opens: of the 5 calls, 2
        // are admitted and 3 refused.
        if (host.admitted()) ++*admitted;
        tried->countDown();
        // Only admitted calls hang. A refused one gives its thread back at once, so the three
        // refusals take nothing from the workers tested next.
        if (host.admitted()) (void)release->waitFor(2 * kSettleTimeout);
      }
      left->countDown();
    });
  }
  ASSERT_TRUE(tried->waitFor(kSettleTimeout));
  EXPECT_EQ(admitted->load(), 2u);

  // Exactly the base size: these blocks all meet only if the two hanging calls have left that many
  // workers free.
  const std::size_t together = base;
  auto met = std::make_shared<Latch>(together);
  auto done = std::make_shared<Latch>(together);
  auto metAll = std::make_shared<std::atomic<std::size_t>>(0);
  for (std::size_t i = 0; i < together; ++i) {
    DispatchQueue::global().async([met, done, metAll] {
      if (met->arriveAndWaitFor(kSettleTimeout)) ++*metAll;
      done->countDown();
    });
  }
  EXPECT_TRUE(done->waitFor(2 * kSettleTimeout));
  EXPECT_EQ(metAll->load(), together);

  release->countDown();
  ASSERT_TRUE(left->waitFor(kSettleTimeout));
  // Read straight after the latch, with no retry: the extra threads must have stopped counting by
  // the time the scopes that caused them have ended.
  EXPECT_EQ(detail::poolThreadCount(), base);
  std::size_t ceilingReports = 0;
  for (const auto& message : diagnostics.messages("queue")) {
    // The number is part of the match, so a report about another ceiling is not counted. With a
    // base of 8 the text sought is "ceiling of 10 threads".
    if (message.find("ceiling of " + std::to_string(base + 2) + " threads") != std::string::npos) ++ceilingReports;
  }
  // One report although three calls were refused: reaching the ceiling is announced once, not per
  // refusal.
  EXPECT_EQ(ceilingReports, 1u);
}

TEST(DispatchQueue, ATimeOutOffThePoolRunsWhileEveryPoolThreadIsBusy) {
  const std::size_t threads = detail::poolThreadCount();
  auto release = std::make_shared<Latch>();
  auto busy = std::make_shared<Latch>(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    // These blocks wait on a plain latch, neither in `sync` nor in a promise's `wait`, the two
    // waits for which the pool is documented to grow.
    DispatchQueue::global().async([release, busy] {
      busy->countDown();
      (void)release->waitFor(2 * kSettleTimeout);
    });
  }
  ASSERT_TRUE(busy->waitFor(kSettleTimeout));
  auto fired = std::make_shared<Latch>();
  // Every thread counted above is held until `release`, so the callback can arrive in time only if
  // it needs no pool worker.
  detail::runAfterOffThePool(10ms, [fired] { fired->countDown(); });
  EXPECT_TRUE(fired->waitFor(kSettleTimeout));
  release->countDown();
}

// ---------------------------------------------------------------------------------------------
// asyncAfter

TEST(DispatchQueue, AsyncAfterRunsBlocksInDelayOrderAndNotBeforeTheirDelay) {
  auto queue = DispatchQueue::serial("test.after");
  using Clock = std::chrono::steady_clock;
  struct Run {
    std::string name;
    Clock::time_point at;
  };
  std::vector<Run> runs;
  Latch done(3);
  // Builds a block that logs its name and start time. `name` is copied because the parameter is
  // gone when the block runs; `runs` and `done` belong to the test and are shared by reference.
  auto record = [&](std::string name) {
    return [&, name] {
      runs.push_back({name, Clock::now()});
      done.countDown();
    };
  };
  // Each block's deadline lies between the clock read just before its call and the one just
  // after, plus its delay. A loaded machine can hold the test thread between two calls; two
  // blocks whose deadline spans overlap then have no order to check, the others must keep theirs.
  struct Scheduled {
    std::string name;
    Clock::time_point earliest;
    Clock::time_point latest;
  };
  std::vector<Scheduled> scheduled;
  // Submitted as 90, 30, 60 ms, so submission order differs from due order and a queue that
  // ignored the delays would be noticed.
  for (const auto& [name, delay] : {std::pair{"late", 90ms}, std::pair{"early", 30ms}, std::pair{"middle", 60ms}}) {
    const auto before = Clock::now();
    queue.asyncAfter(delay, record(name));
    scheduled.push_back({name, before + delay, Clock::now() + delay});
  }
  ASSERT_TRUE(done.waitFor(kSettleTimeout));
  auto seen = queue.sync([&] { return runs; });
  ASSERT_EQ(seen.size(), 3u);
  auto position = [&](const std::string& name) {
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i].name == name) return i;
    }
    // Non-fatal because the lambda returns a value and GoogleTest's fatal macros work only in
    // functions returning `void`. The size returned next is an invalid index, which the caller's
    // `ASSERT_LT` stops before it is used.
    ADD_FAILURE() << name << " never ran";
    return seen.size();
  };
  for (const Scheduled& a : scheduled) {
    const std::size_t at = position(a.name);
    ASSERT_LT(at, seen.size());
    EXPECT_GE(seen[at].at, a.earliest) << a.name << " ran before its delay";
    for (const Scheduled& b : scheduled) {
      // Order is checked only when a's span ends before b's begins. Without stalls, early (about
      // 30 ms) precedes late (about 90 ms). If a stall gives late the span 90 to 110 and early
      // starts at 100, neither test holds and the pair is skipped. Comparing a block with itself
      // never passes either.
      if (a.latest < b.earliest) {
        EXPECT_LT(at, position(b.name)) << a.name << " is due before " << b.name;
      }
    }
  }
}

TEST(DispatchQueue, AsyncAfterDoesNotHoldTheQueueDuringTheDelay) {
  auto queue = DispatchQueue::serial("test.after-free");
  std::atomic<bool> delayedRan{false};
  queue.asyncAfter(1h, [&] { delayedRan = true; });
  Latch ran;
  queue.async([&] { ran.countDown(); });
  // If the pending delay occupied the serial queue, this block would sit behind it for the hour
  // and the wait would time out.
  EXPECT_TRUE(ran.waitFor(kSettleTimeout));
  EXPECT_FALSE(delayedRan.load());
}

// ---------------------------------------------------------------------------------------------
// Blocks that throw

TEST(DispatchQueue, ABlockThatThrowsIsReportedAndTheQueueCarriesOn) {
  auto queue = DispatchQueue::serial("test.throwing");
  ::testing::internal::CaptureStderr();
  Latch after;
  queue.async([] { throw std::runtime_error("boom in a block"); });
  // Not derived from `std::exception`, so there is no message to print; this drives the "unknown
  // exception" wording checked below.
  queue.async([] { throw 42; });
  queue.async([&] { after.countDown(); });
  // Stored instead of asserted: a fatal assertion here would leave the test with stderr still
  // captured. The queue is serial, so both throwing blocks are finished before `after` opens.
  bool ran = after.waitFor(kSettleTimeout);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ran);
  EXPECT_THAT(err, ::testing::HasSubstr("boom in a block"));
  EXPECT_THAT(err, ::testing::HasSubstr("test.throwing"));
  EXPECT_THAT(err, ::testing::HasSubstr("unknown exception"));
}

TEST(DispatchQueue, ThrowingBlocksDoNotUseUpThePoolThreads) {
  // Far more throwing blocks than threads in the pool; the pool must still run work afterwards.
  ::testing::internal::CaptureStderr();
  constexpr int kThrowers = 200;
  Latch thrown(kThrowers);
  for (int i = 0; i < kThrowers; ++i) {
    DispatchQueue::global().async([&] {
      // Has to come before the throw, as nothing after it in the block would run.
      thrown.countDown();
      throw std::runtime_error("thrower");
    });
  }
  bool allThrew = thrown.waitFor(kSettleTimeout);
  // The two blocks must be inside at the same time, so this needs at least two live workers and
  // not merely one survivor.
  Latch bothInside(2);
  Latch finished(2);
  std::atomic<int> met{0};
  for (int i = 0; i < 2; ++i) {
    DispatchQueue::global().async([&] {
      if (bothInside.arriveAndWaitFor(kSettleTimeout)) met.fetch_add(1);
      finished.countDown();
    });
  }
  bool ranAfter = finished.waitFor(2 * kSettleTimeout);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(allThrew);
  EXPECT_TRUE(ranAfter);
  EXPECT_EQ(met.load(), 2);
}

// ---------------------------------------------------------------------------------------------
// The host's main executor

class MainExecutor : public ::testing::Test {
 protected:
  // The executor is process-wide state; left installed, it would send the main-queue work of later
  // tests to a loop nobody runs. TearDown also runs when the body stops at a failed ASSERT.
  void TearDown() override { DispatchQueue::setMainExecutor({}); }
};

TEST_F(MainExecutor, ForwardsMainQueueBlocksToTheHost) {
  ManualExecutor loop;
  DispatchQueue::setMainExecutor(loop.executor());
  std::atomic<int> ran{0};
  // Plain variables are enough here: the block runs within `runNext`, on the test thread itself.
  std::thread::id ranOn;
  bool sawMain = false;
  DispatchQueue::main().async([&] {
    ranOn = std::this_thread::get_id();
    auto current = DispatchQueue::current();
    sawMain = current && *current == DispatchQueue::main() && DispatchQueue::main().isCurrent();
    ++ran;
  });
  // Nothing runs until the host's loop runs it: then exactly the one block.
  ASSERT_TRUE(loop.waitForPending(1));
  EXPECT_EQ(ran.load(), 0);
  ASSERT_TRUE(loop.runNext());
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id()) << "the block ran on the host's loop thread";
  EXPECT_TRUE(sawMain);
  EXPECT_GE(loop.received(), 1u);
}

TEST_F(MainExecutor, SyncFromAnotherThreadRunsOnTheHostLoop) {
  ManualExecutor loop;
  DispatchQueue::setMainExecutor(loop.executor());
  std::atomic<bool> returned{false};
  std::thread::id ranOn;
  int result = 0;
  // `sync` needs its own thread because the test thread has to pump the loop; called from here, it
  // would block the only thread able to run its block.
  std::thread caller([&, wake = loop.executor()] {
    result = DispatchQueue::main().sync([&] {
      ranOn = std::this_thread::get_id();
      return 5;
    });
    // Set before the wake-up is posted, so when the loop handles that function its predicate
    // already sees the caller as returned.
    returned = true;
    wake([] {});  // lets the loop see that the caller has returned
  });
  bool pumped = loop.runUntil([&] { return returned.load(); }, kSettleTimeout);
  // Joined before the ASSERT, since returning with a joinable `std::thread` would terminate the
  // process.
  caller.join();
  ASSERT_TRUE(pumped);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(MainExecutor, BlocksQueuedBeforeTheExecutorChangesAreNotLost) {
  // The first host never runs what it is given (its loop has gone); the blocks must still run,
  // once, in order, when the main queue is handed back to the library's own thread.
  ManualExecutor deadLoop;
  DispatchQueue::setMainExecutor(deadLoop.executor());
  std::mutex mutex;
  std::vector<int> order;
  Latch done(5);
  for (int i = 0; i < 5; ++i) {
    DispatchQueue::main().async([&, i] {
      // The blocks run on the library's own thread after the switch, while the test thread reads
      // the vector at the end.
      std::lock_guard lock(mutex);
      order.push_back(i);
      done.countDown();
    });
  }
  EXPECT_GE(deadLoop.received(), 1u);
  DispatchQueue::setMainExecutor({});
  ASSERT_TRUE(done.waitFor(kSettleTimeout));
  // Work the dead host was given, if it runs after all, must not run anything twice.
  deadLoop.runAll();
  // Flushes the main queue after the dead host's work has run, so a block executed a second time
  // would show up in `order`.
  DispatchQueue::main().sync([] {});
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(MainExecutor, SwitchingHostsMidStreamKeepsOrder) {
  ManualExecutor first;
  ManualExecutor second;
  DispatchQueue::setMainExecutor(first.executor());
  std::vector<int> order;  // only touched by main-queue blocks, which the test thread runs
  for (int i = 0; i < 3; ++i) DispatchQueue::main().async([&, i] { order.push_back(i); });
  // Exactly one block runs through the first host before the switch.
  ASSERT_TRUE(first.waitForPending(1));
  // The host holds one function at a time and each runs one block, so this runs block 0 and leaves
  // 1 and 2 queued for the switch.
  ASSERT_TRUE(first.runNext());
  ASSERT_EQ(order, (std::vector<int>{0}));
  DispatchQueue::setMainExecutor(second.executor());
  for (int i = 3; i < 6; ++i) DispatchQueue::main().async([&, i] { order.push_back(i); });
  ASSERT_TRUE(second.runUntil([&] { return order.size() == 6; }, kSettleTimeout));
  // Runs whatever the first host still held. It must have no effect now: blocks 1 and 2 already
  // ran through the second host, and a repeat would lengthen `order`.
  first.runAll();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// ---------------------------------------------------------------------------------------------
// Process exit

// Runs in the death-test child: leaves blocks running forever, blocks queued and a timer pending,
// then exits.
[[noreturn]] void exitWhileABlockIsStuck() {
  // Heap objects, never freed: the stuck blocks use them while the process exits.
  auto* never = new Latch();
  auto* started = new Latch(2);
  // Captures the pointers by value, so the blocks do not depend on this function's stack frame.
  auto stuck = [never, started] {
    started->countDown();
    never->waitFor(1h);
  };
  // One stuck block holds a pool thread and the other the main queue's thread, so exit has to cope
  // with both kinds.
  DispatchQueue::global().async(stuck);
  DispatchQueue::main().async(stuck);
  auto serial = DispatchQueue::serial("test.exit");
  for (int i = 0; i < 100; ++i) serial.async([] {});
  serial.asyncAfter(1h, [] { std::fprintf(stderr, "a delayed block ran at exit\n"); });
  // Exits with a code the test does not accept, skipping the exit handlers, so a failed setup
  // cannot pass for a clean exit.
  if (!started->waitFor(kSettleTimeout)) std::_Exit(3);
  // Runs static destructors and `atexit` handlers, and with them the queue shutdown under test.
  std::exit(0);
}

// GoogleTest runs suites whose names end in `DeathTest` before the others, hence the separate
// suite name.
TEST(DispatchQueueDeathTest, ExitDoesNotHangOnABlockThatNeverReturns) {
  // Starts the child by running the test binary afresh instead of only forking, which matters in a
  // process that may already have queue threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Three things must hold: the child ends at all despite the stuck blocks, its exit code is 0,
  // and its stderr contains the notice about a block left running, which nothing in the child
  // function itself prints.
  EXPECT_EXIT(exitWhileABlockIsStuck(), ::testing::ExitedWithCode(0), "still running at exit");
}

}  // namespace
}  // namespace omcore
