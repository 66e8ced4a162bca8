/*
 * Checks the path of a library message from the place that raises it to the sink the host
 * installed or, with none installed, to stderr. Some tests call detail::warn and detail::trace
 * directly; others provoke a report through a queue, a promise or a URLSession callback. The sink
 * is shared by the whole process, so each test has to put the default back, through the scope of a
 * DiagnosticsCapture or with setSink({}). Where stderr is checked, its capture starts before the
 * first report that may print.
 */
#include "omcore/platform/Diagnostics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/URLSession.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/Latch.h"
#include "testing/Await.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using testing::DiagnosticsCapture;
using testing::Latch;

using testing::kSettleTimeout;

TEST(Diagnostics, AHostSinkReceivesEveryLevelWithItsOrigin) {
  DiagnosticsCapture diagnostics;
  EXPECT_TRUE(detail::wantsDebugDiagnostics());
  detail::warn("cache", "a reply was not cached: disk full");
  detail::trace("database", "DB:   Meta inserted for workspace done");
  const auto seen = diagnostics.all();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].level, Diagnostic::Level::warning);
  EXPECT_EQ(seen[0].origin, "cache");
  EXPECT_EQ(seen[0].message, "a reply was not cached: disk full");
  EXPECT_EQ(seen[1].level, Diagnostic::Level::debug);
  EXPECT_EQ(seen[1].origin, "database");
  EXPECT_EQ(seen[1].message, "DB:   Meta inserted for workspace done");
}

TEST(Diagnostics, TheDefaultWritesWarningsToStderrWithOnePrefixAndDropsTraces) {
  {
    // Installed and dropped at once, so the checks below meet the default as a capture leaves it
    // behind.
    DiagnosticsCapture diagnostics;
  }
  // Restored: nothing asks for traces any more.
  EXPECT_FALSE(detail::wantsDebugDiagnostics());
  ::testing::internal::CaptureStderr();
  detail::warn("queue", "a queued block was still running at exit; leaving it behind");
  detail::trace("database", "[DBManager] query string ~> : SELECT 1");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // Comparing the whole text also proves that the trace printed nothing and that the origin
  // "queue" is left out.
  EXPECT_EQ(printed, "omcore: a queued block was still running at exit; leaving it behind\n");
  EXPECT_EQ(Diagnostics::defaultLine(Diagnostic{Diagnostic::Level::warning, "x", "text"}), "omcore: text");
}

TEST(Diagnostics, ATransportCallbackThatThrowsIsReportedFromTheTransport) {
  DiagnosticsCapture diagnostics;
  auto session = URLSession::make();
  auto task = session->dataTask(URLRequest("http://127.0.0.1:9/"), [](auto, auto, auto) {
    throw std::runtime_error("the host's completion failed");
  });
  // The task is never resumed: cancelling alone brings the throwing callback to run, so nothing
  // has to listen on that port.
  task->cancel();  // completes at once, with -999
  EXPECT_TRUE(diagnostics.waitFor("transport", "a URLSession callback threw: the host's completion failed", kSettleTimeout));
}

TEST(Diagnostics, ABlockThatThrowsIsReportedFromTheQueue) {
  DiagnosticsCapture diagnostics;
  auto queue = DispatchQueue::serial("test.diagnostics");
  queue.async([] { throw std::runtime_error("boom"); });
  // The block runs on a pool thread, so its report can arrive after async() has returned. One
  // message satisfies both waits: it names the queue and ends with the exception's text.
  EXPECT_TRUE(diagnostics.waitFor("queue", "a block on queue \"test.diagnostics\" threw", kSettleTimeout));
  EXPECT_TRUE(diagnostics.waitFor("queue", "boom", kSettleTimeout));
}

TEST(Diagnostics, AWaitThatWouldDeadlockInAPromiseBlockIsReportedNotTurnedIntoARejection) {
  DiagnosticsCapture diagnostics;
  auto queue = DispatchQueue::serial("test.deadlock-in-block");
  Promise<int> outer(queue, [queue](auto resolve, auto) {
    // Needs `queue`, which this block holds: the guard throws instead of hanging.
    resolve(Promise<int>(queue, [](auto inner, auto) { inner(1); }).wait());
  });
  // Waiting for the report first gives the check below its meaning: the block has thrown by then,
  // so a promise that is not rejected is not merely one that has yet to run.
  EXPECT_TRUE(diagnostics.waitFor("queue", "would deadlock", kSettleTimeout));
  // The guard is a programming error, not a failure a caller could recover from.
  EXPECT_FALSE(outer.isRejected());
}

TEST(Diagnostics, WhatAHostSinkThrowsEndsThereAndTheMessageGoesToStderr) {
  Diagnostics::setSink([](const Diagnostic&) { throw std::runtime_error("log file full"); });
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(detail::warn("cache", "image cache rows not loaded"));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // No DiagnosticsCapture restores the default here; left installed, the throwing sink would
  // receive the reports of later tests.
  Diagnostics::setSink({});
  EXPECT_THAT(printed, ::testing::HasSubstr("omcore: image cache rows not loaded\n"));
  EXPECT_THAT(printed, ::testing::HasSubstr("the diagnostics sink threw: log file full"));
}

TEST(Diagnostics, ADiagnosticRaisedInsideTheSinkDoesNotComeBackIntoIt) {
  std::atomic<int> calls{0};
  Diagnostics::setSink([&](const Diagnostic& diagnostic) {
    ++calls;
    // Raised on the thread that is already inside the sink, so it goes to stderr; delivered back
    // to the sink it would recurse without end.
    detail::warn("sink", "while handling " + diagnostic.message);
    Diagnostics::setSink({});  // from inside: must not wait for this very call
  });
  ::testing::internal::CaptureStderr();
  detail::warn("cache", "first");
  detail::warn("cache", "second");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls.load(), 1);
  // "first" went to the sink, so only the nested warning about it is printed; the sink then
  // removed itself, and "second" took the default route.
  EXPECT_EQ(printed, "omcore: while handling first\nomcore: second\n");
}

TEST(Diagnostics, AReplacedSinkIsNoLongerCalledOnceSetSinkReturns) {
  // Threads report all the time while the sink is replaced again and again. A sink is marked
  // retired right after the call that replaced it returned; no thread may be inside it after that.
  struct CountingSink {
    std::atomic<bool> retired{false};
    std::atomic<int> callsAfterRetirement{0};
    std::atomic<int> calls{0};
  };
  constexpr int kThreads = 6;
  constexpr int kSwaps = 200;
  std::atomic<bool> stop{false};
  std::atomic<long> reported{0};
  std::vector<std::thread> reporters;
  ::testing::internal::CaptureStderr();  // the default sink gets a share between two host sinks
  for (int t = 0; t < kThreads; ++t) {
    reporters.emplace_back([&, t] {
      while (!stop.load()) {
        detail::warn("test", "from thread " + std::to_string(t));
        ++reported;
      }
    });
  }
  // Keeps replaced sinks alive to the end, so a late call would be counted instead of touching
  // freed memory.
  std::vector<std::unique_ptr<CountingSink>> sinks;
  for (int swap = 0; swap < kSwaps; ++swap) {
    auto sink = std::make_unique<CountingSink>();
    CountingSink* counting = sink.get();
    Diagnostics::setSink([counting](const Diagnostic&) {
      if (counting->retired.load()) ++counting->callsAfterRetirement;
      ++counting->calls;
      // Lengthens the stay inside the sink, making it likelier that a swap meets a thread there.
      std::this_thread::yield();
    });
    // Must precede the push_back: back() is still the sink just replaced.
    if (!sinks.empty()) sinks.back()->retired = true;
    sinks.push_back(std::move(sink));
    // Swap while the reporters are inside: wait for this sink's first call.
    const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
    while (counting->calls.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (swap % 10 == 0) {
      Diagnostics::setSink({});
      sinks.back()->retired = true;
    }
  }
  Diagnostics::setSink({});
  // The last swap is number 199, which skips the branch for multiples of ten, so its sink is
  // retired here, while the reporters still run and could expose a late call.
  sinks.back()->retired = true;
  stop = true;
  for (auto& reporter : reporters) reporter.join();
  ::testing::internal::GetCapturedStderr();

  int delivered = 0;
  for (const auto& sink : sinks) {
    EXPECT_EQ(sink->callsAfterRetirement.load(), 0);
    delivered += sink->calls.load();
  }
  EXPECT_GT(reported.load(), 0);
  // Each swap waits for its sink's first call, so 200 swaps should deliver at least 200 messages.
  EXPECT_GE(delivered, kSwaps);
}

}  // namespace
}  // namespace omcore
