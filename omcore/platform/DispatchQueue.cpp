#include "omcore/platform/DispatchQueue.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/internal/HostCalls.h"

namespace omcore {
namespace detail {

namespace {

using Block = std::function<void()>;
using Executor = std::function<void(std::function<void()>)>;

// What a thread is doing on behalf of queues. Each running block pushes a frame; `outer` is the
// frame that was active on the same thread (a block that called `sync` on a concurrent queue, or a
// host executor that runs main-queue work from inside another block), `caller` is the frame of the
// thread that waits in `sync` for this block. Every queue reachable through these links is held
// by this thread: a block submitted to it now cannot start before this thread returns.
struct Frame {
  QueueImpl* queue;
  const Frame* outer;
  const Frame* caller;
};

thread_local const Frame* currentFrame = nullptr;

class FrameScope {
 public:
  FrameScope(QueueImpl* queue, const Frame* caller) : frame_{queue, currentFrame, caller} {
    currentFrame = &frame_;
  }
  ~FrameScope() { currentFrame = frame_.outer; }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

 private:
  Frame frame_;
};

bool frameHolds(const Frame* frame, const QueueImpl* queue) {
  // The links form a small tree (one frame per nested block or sync call), so depth stays tiny.
  for (; frame != nullptr; frame = frame->outer) {
    if (frame->queue == queue) return true;
    if (frame->caller != nullptr && frameHolds(frame->caller, queue)) return true;
  }
  return false;
}

const char* qosName(DispatchQueue::QoS qos) {
  switch (qos) {
    case DispatchQueue::QoS::userInteractive: return "userInteractive";
    case DispatchQueue::QoS::userInitiated: return "userInitiated";
    case DispatchQueue::QoS::default_: return "default";
    case DispatchQueue::QoS::utility: return "utility";
    case DispatchQueue::QoS::background: return "background";
  }
  return "default";
}

void reportUncaught(const std::string& label, const std::string& what) {
  warn("queue", "a block on queue \"" + label + "\" threw an exception that nobody caught: " + what);
}

}  // namespace

class QueueImpl : public std::enable_shared_from_this<QueueImpl> {
 public:
  QueueImpl(std::string label, DispatchQueue::QoS qos, bool serial)
      : label_(std::move(label)), qos_(qos), serial_(serial) {}
  virtual ~QueueImpl() = default;
  QueueImpl(const QueueImpl&) = delete;
  QueueImpl& operator=(const QueueImpl&) = delete;

  /// Hands a job to the executor behind the queue. The job sets up its own frame.
  virtual void submit(Block job) = 0;

  const std::string& label() const { return label_; }
  DispatchQueue::QoS qos() const { return qos_; }
  bool serial() const { return serial_; }

  /// Runs an asynchronously submitted block: as this queue's block on this thread, and with any
  /// exception reported rather than let loose on a worker thread.
  void runAsync(const Block& block);

 private:
  std::string label_;
  DispatchQueue::QoS qos_;
  bool serial_;
};

namespace {

// Whether the calling thread is one of the pool's threads; false again once it is leaving.
thread_local bool onPoolThread = false;
// Set when the pool no longer counts the calling thread: it ends after the block it runs.
thread_local bool leavingPool = false;
// How deep the calling thread is in host calls (`HostCallScope`); only the outermost counts.
thread_local int hostCallDepth = 0;

// Runs `step` until `done` answers true, reporting what a step throws (the blocks catch their own
// exceptions; this catches what an executor itself lets out).
template <class Step, class Done>
void runSteps(Step step, Done done) {
  while (!done()) {
    try {
      step();
    } catch (const std::bad_alloc&) {
      throw;  // out of memory: not something to carry on from
    } catch (...) {
      exported::reportCurrentException("queue", "an executor step threw");
    }
  }
}

/// The threads that run an executor. They are the library's own (attached to an Asio executor
/// that starts none), so that each one can be joined on its own: at exit those that finish are
/// joined, one stuck in a block that never returns is left behind. Threads can be added while
/// running, and a thread may end on its own (a pool thread that leaves): it is joined the next
/// time threads are added.
class Workers {
 public:
  /// Adds `count` threads that each run `body`; false once closed by `joinUntil`.
  bool start(std::size_t count, const char* name, const std::function<void()>& body) {
    std::vector<std::shared_ptr<Worker>> ended;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      std::erase_if(workers_, [&](const std::shared_ptr<Worker>& worker) {
        if (!worker->finished) return false;
        ended.push_back(worker);
        return true;
      });
      for (std::size_t i = 0; i < count; ++i) {
        auto worker = std::make_shared<Worker>();
        worker->thread = std::thread([this, worker, name, body] {
          pthread_setname_np(pthread_self(), name);
          body();
          std::lock_guard lock(mutex_);
          worker->finished = true;
          finishedChanged_.notify_all();
        });
        workers_.push_back(std::move(worker));
      }
    }
    for (auto& worker : ended) worker->thread.join();  // it has finished: this returns at once
    return true;
  }

  /// Joins every thread that finishes by `deadline` and detaches the others; false if any was
  /// left behind. Call once, after the pool has been stopped; no thread can be added afterwards.
  bool joinUntil(std::chrono::steady_clock::time_point deadline) {
    std::vector<std::shared_ptr<Worker>> workers;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      workers = workers_;
    }
    bool allJoined = true;
    for (auto& worker : workers) {
      if (worker->thread.get_id() == std::this_thread::get_id()) {
        // exit() called from a block: this thread is busy exiting, not stuck.
        worker->thread.detach();
        continue;
      }
      bool finished;
      {
        std::unique_lock lock(mutex_);
        finished = finishedChanged_.wait_until(lock, deadline, [&] { return worker->finished; });
      }
      if (finished) {
        worker->thread.join();
      } else {
        worker->thread.detach();
        allJoined = false;
      }
    }
    return allJoined;
  }

 private:
  struct Worker {
    std::thread thread;
    bool finished = false;
  };
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::vector<std::shared_ptr<Worker>> workers_;
  bool closed_ = false;
};

/// The executors behind every queue. Created on first use and never destroyed: at process exit it
/// is stopped and its threads are joined (with a bound), so no thread runs library code while
/// static objects are being destroyed, and a handle or timer that outlives exit never points at
/// freed memory.
class QueueRuntime {
 public:
  static QueueRuntime& get() {
    static QueueRuntime* const instance = [] {
      auto* runtime = new QueueRuntime();
      std::atexit([] { QueueRuntime::get().shutdown(); });
      return runtime;
    }();
    return *instance;
  }

  bool stopping() const { return stopping_.load(std::memory_order_acquire); }

  /// A pool thread is about to block until other queued work has run. When every worker is
  /// blocked like this, the pool grows by one, so that the work they wait for can still run.
  void poolThreadBlocks() {
    std::optional<std::string> report;
    {
      std::lock_guard lock(poolCountsMutex_);
      ++waitingPoolThreads_;
      report = growIfShortLocked();
    }
    if (report) warn("queue", *report);
  }
  void poolThreadUnblocks() {
    std::lock_guard lock(poolCountsMutex_);
    --waitingPoolThreads_;
    leaveIfSurplusLocked();
  }

  /// A pool thread is about to run host code that may never return. It stops being a worker
  /// meanwhile: the pool grows by one when that leaves fewer workers than its size (or only
  /// waiting ones), so a hung host call takes no capacity from the rest. Refused (false) when host
  /// calls would then hold more than the ceiling less the base size: the pool could no longer keep
  /// its base size of workers. A thread that comes back leaves the pool after its block when the
  /// pool does not need it.
  bool poolThreadEntersHostCall() {
    std::optional<std::string> report;
    {
      std::lock_guard lock(poolCountsMutex_);
      if (hostCallPoolThreads_ + 1 + poolSize_ > ceiling_) return false;
      ++hostCallPoolThreads_;
      report = growIfShortLocked();
    }
    if (report) warn("queue", *report);
    return true;
  }
  void poolThreadLeavesHostCall() {
    std::lock_guard lock(poolCountsMutex_);
    --hostCallPoolThreads_;
    leaveIfSurplusLocked();
  }

  std::size_t poolThreadCount() {
    std::lock_guard lock(poolCountsMutex_);
    return poolThreads_;
  }
  std::size_t poolBaseSize() const { return poolSize_; }
  std::size_t hostCallsHeld() {
    std::lock_guard lock(poolCountsMutex_);
    return hostCallPoolThreads_;
  }

  void setPoolCeiling(std::size_t ceiling) {
    std::lock_guard lock(poolCountsMutex_);
    ceiling_ = ceiling == 0 ? kDefaultPoolCeiling : std::max(ceiling, poolSize_ + 1);
    ceilingReported_ = false;
  }

  /// The timer thread of `runAfterOffThePool`, started on first use.
  asio::thread_pool& deadlineTimers() {
    std::call_once(deadlineThreadStarted_, [this] {
      deadlineWorkers_.start(1, "omcore.deadlines", [this] { runSteps([this] { deadlines.attach(); }, [this] { return stopping(); }); });
    });
    return deadlines;
  }

  // The pool runs one block per step, so that a thread can leave between two blocks. The other
  // executors have no threads of their own: `Workers` attach to them.
  asio::io_context pool;
  asio::thread_pool mainLoop{0};
  asio::thread_pool timers{0};
  asio::thread_pool deadlines{0};
  std::shared_ptr<QueueImpl> mainQueue;
  std::array<std::shared_ptr<QueueImpl>, 5> globalQueues;

 private:
  QueueRuntime();

  static std::size_t poolSize() { return std::max<std::size_t>(4, std::thread::hardware_concurrency()); }
  static constexpr std::size_t kDefaultPoolCeiling = 256;

  void shutdown() {
    // Blocks that have not started are dropped; running ones get a moment to finish. One that
    // never returns (waiting for something that will not come now) must not hang exit.
    stopping_.store(true, std::memory_order_release);
    pool.stop();
    mainLoop.stop();
    timers.stop();
    deadlines.stop();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool allJoined = timerWorkers_.joinUntil(deadline);
    allJoined = deadlineWorkers_.joinUntil(deadline) && allJoined;
    allJoined = mainWorkers_.joinUntil(deadline) && allJoined;
    allJoined = poolWorkers_.joinUntil(deadline) && allJoined;
    if (!allJoined) warn("queue", "a queued block was still running at exit; leaving it behind");
  }

  // A pool thread: one block per step until the pool stops or no longer counts the thread.
  void runPoolThread() {
    onPoolThread = true;
    runSteps([this] { pool.run_one(); }, [this] { return leavingPool || pool.stopped(); });
  }

  // Answers what to report once the lock is released (the diagnostics sink is the host's): the
  // first time the pool has reached its ceiling.
  std::optional<std::string> startPoolThreadsLocked(std::size_t count) {
    if (poolWorkers_.start(count, "omcore.pool", [this] { runPoolThread(); })) poolThreads_ += count;
    if (poolThreads_ < ceiling_ || ceilingReported_) return std::nullopt;
    ceilingReported_ = true;
    return "the pool has reached its ceiling of " + std::to_string(ceiling_) + " threads (" +
           std::to_string(hostCallPoolThreads_) + " inside host calls that have not returned, " +
           std::to_string(waitingPoolThreads_) + " waiting); it starts no more";
  }

  // Workers are the pool threads outside host calls; one more starts when they are fewer than the
  // pool's size or all of them wait. Called with `poolCountsMutex_` held, so that each change of
  // the counts is judged against the ones before it and no shortage goes unseen.
  bool shortOfWorkersLocked(std::size_t threads) const {
    const std::size_t workers = threads - hostCallPoolThreads_;
    return workers < poolSize_ || waitingPoolThreads_ >= workers;
  }
  std::optional<std::string> growIfShortLocked() {
    if (!shortOfWorkersLocked(poolThreads_) || poolThreads_ >= ceiling_ || stopping()) return std::nullopt;
    return startPoolThreadsLocked(1);
  }

  // The calling pool thread has come back from a host call or a wait: it leaves the pool after its
  // block when the pool has more threads than its base size and would not be short without it.
  void leaveIfSurplusLocked() {
    if (!onPoolThread || poolThreads_ <= poolSize_ || shortOfWorkersLocked(poolThreads_ - 1)) return;
    --poolThreads_;
    onPoolThread = false;  // no longer counted: its later waits and host calls are not the pool's
    leavingPool = true;
  }

  // The pool's size: the threads it starts with and the fewest workers it keeps. Read once, as
  // asking the system for its cores costs a file read.
  const std::size_t poolSize_ = poolSize();
  std::atomic<bool> stopping_{false};
  // Keeps the pool's threads waiting for blocks while there are none.
  asio::executor_work_guard<asio::io_context::executor_type> poolWork_ = asio::make_work_guard(pool);
  std::mutex poolCountsMutex_;
  std::size_t poolThreads_ = 0;          // started and not leaving
  std::size_t waitingPoolThreads_ = 0;   // in `BlockingScope`, outside host calls
  std::size_t hostCallPoolThreads_ = 0;  // in `HostCallScope`
  std::size_t ceiling_ = kDefaultPoolCeiling;
  bool ceilingReported_ = false;
  Workers poolWorkers_;
  Workers mainWorkers_;
  Workers timerWorkers_;
  Workers deadlineWorkers_;
  std::once_flag deadlineThreadStarted_;
};

/// Global and labelled concurrent queues: blocks go straight to the pool.
class PoolQueue final : public QueueImpl {
 public:
  PoolQueue(std::string label, DispatchQueue::QoS qos, asio::io_context& pool)
      : QueueImpl(std::move(label), qos, false), executor_(pool.get_executor()) {}
  void submit(Block job) override { asio::post(executor_, std::move(job)); }

 private:
  asio::io_context::executor_type executor_;
};

/// Labelled serial queues: a strand on the pool runs one job at a time, in submission order.
class SerialDispatchQueue final : public QueueImpl {
 public:
  SerialDispatchQueue(std::string label, DispatchQueue::QoS qos, asio::io_context& pool)
      : QueueImpl(std::move(label), qos, true), strand_(asio::make_strand(pool.get_executor())) {}
  void submit(Block job) override { asio::post(strand_, std::move(job)); }

 private:
  asio::strand<asio::io_context::executor_type> strand_;
};

/// The main queue keeps its own FIFO and hands the current executor (the library's main thread or
/// the host's) one "run the next job" step at a time. That keeps it serial whatever executor runs
/// it, and lets the executor change without losing or reordering queued blocks: a step handed to
/// an executor that has since been replaced is ignored when (if ever) it runs, and a fresh step is
/// handed to the new executor.
class MainQueue final : public QueueImpl {
 public:
  MainQueue() : QueueImpl("omcore.main", DispatchQueue::QoS::userInteractive, true) {}

  void submit(Block job) override {
    Step step;
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(job));
      if (state_ == State::idle) step = scheduleLocked();
    }
    hand(step);
  }

  void setExecutor(Executor executor) {
    Step step;
    {
      std::lock_guard lock(mutex_);
      executor_ = std::move(executor);
      ++generation_;
      // A step waiting in the old executor may never run there: hand a fresh one to the new one.
      if (state_ == State::scheduled) step = scheduleLocked();
    }
    hand(step);
  }

 private:
  enum class State { idle, scheduled, running };
  struct Step {
    bool due = false;
    std::uint64_t generation = 0;
    Executor executor;
  };

  Step scheduleLocked() {
    state_ = State::scheduled;
    scheduledGeneration_ = generation_;
    return Step{true, generation_, executor_};
  }

  void hand(Step& step) {
    if (!step.due) return;
    auto self = std::static_pointer_cast<MainQueue>(shared_from_this());
    std::uint64_t generation = step.generation;
    Block run = [self, generation] { self->runNext(generation); };
    if (!step.executor) {
      asio::post(QueueRuntime::get().mainLoop, std::move(run));
      return;
    }
    try {
      step.executor(std::move(run));
    } catch (...) {
      // Nothing is lost: the queued blocks are handed over again with the next submission.
      {
        std::lock_guard lock(mutex_);
        if (state_ == State::scheduled && scheduledGeneration_ == generation) state_ = State::idle;
      }
      exported::reportCurrentException("queue", "the host's main executor threw");
    }
  }

  void runNext(std::uint64_t generation) {
    Block job;
    {
      std::lock_guard lock(mutex_);
      if (state_ != State::scheduled || scheduledGeneration_ != generation || pending_.empty()) return;
      state_ = State::running;
      job = std::move(pending_.front());
      pending_.pop_front();
    }
    job();  // jobs catch their own exceptions
    Step step;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) {
        state_ = State::idle;
      } else {
        step = scheduleLocked();
      }
    }
    hand(step);
  }

  std::mutex mutex_;
  std::deque<Block> pending_;
  State state_ = State::idle;
  std::uint64_t generation_ = 0;
  std::uint64_t scheduledGeneration_ = 0;
  Executor executor_;
};

QueueRuntime::QueueRuntime() : mainQueue(std::make_shared<MainQueue>()) {
  for (std::size_t i = 0; i < globalQueues.size(); ++i) {
    auto qos = static_cast<DispatchQueue::QoS>(i);
    globalQueues[i] = std::make_shared<PoolQueue>(std::string("omcore.global.") + qosName(qos), qos, pool);
  }
  std::lock_guard lock(poolCountsMutex_);
  (void)startPoolThreadsLocked(poolSize_);  // below the ceiling, which is above the base size
  mainWorkers_.start(1, "omcore.main", [this] { runSteps([this] { mainLoop.attach(); }, [this] { return stopping(); }); });
  timerWorkers_.start(1, "omcore.timers", [this] { runSteps([this] { timers.attach(); }, [this] { return stopping(); }); });
}

}  // namespace

void QueueImpl::runAsync(const Block& block) {
  if (QueueRuntime::get().stopping()) return;
  FrameScope scope(this, nullptr);
  try {
    block();
  } catch (const Error& error) {
    reportUncaught(label_, error.description());
  } catch (const std::bad_alloc&) {
    throw;  // out of memory: the process ends rather than carry on without the block's work
  } catch (const std::exception& e) {
    // A `WouldDeadlock` that reached the top of a block ends up here too: reported, never dropped.
    reportUncaught(label_, e.what());
  } catch (...) {
    reportUncaught(label_, "unknown exception");
  }
}

BlockingScope::BlockingScope() : counted_(onPoolThread && hostCallDepth == 0) {
  // A thread inside a host call is no worker already: counting its wait too would grow the pool
  // for a shortage that is not there.
  if (counted_) QueueRuntime::get().poolThreadBlocks();
}

BlockingScope::~BlockingScope() {
  if (counted_) QueueRuntime::get().poolThreadUnblocks();
}

HostCallScope::HostCallScope() {
  if (onPoolThread && hostCallDepth == 0) {
    admitted_ = QueueRuntime::get().poolThreadEntersHostCall();
    counted_ = admitted_;
  }
  if (admitted_) ++hostCallDepth;
}

HostCallScope::~HostCallScope() {
  if (!admitted_) return;
  --hostCallDepth;
  if (counted_) QueueRuntime::get().poolThreadLeavesHostCall();
}

void runAfterOffThePool(std::chrono::steady_clock::duration delay, std::function<void()> block) {
  auto& runtime = QueueRuntime::get();
  auto timer = std::make_shared<asio::steady_timer>(runtime.deadlineTimers(), delay);
  timer->async_wait([timer, block = std::move(block)](const std::error_code& error) {
    if (error || QueueRuntime::get().stopping()) return;
    try {
      block();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      exported::reportCurrentException("queue", "a time-out block threw");
    }
  });
}

std::size_t poolThreadCount() { return QueueRuntime::get().poolThreadCount(); }

std::size_t poolBaseSize() { return QueueRuntime::get().poolBaseSize(); }

std::size_t hostCallsHeld() { return QueueRuntime::get().hostCallsHeld(); }

void setPoolCeiling(std::size_t ceiling) { QueueRuntime::get().setPoolCeiling(ceiling); }

bool currentThreadHolds(const DispatchQueue& queue) {
  return queue.isSerial() && frameHolds(currentFrame, queue.impl_.get());
}

}  // namespace detail

DispatchQueue DispatchQueue::main() { return DispatchQueue(detail::QueueRuntime::get().mainQueue); }

DispatchQueue DispatchQueue::global(QoS qos) {
  auto index = static_cast<std::size_t>(qos);
  auto& queues = detail::QueueRuntime::get().globalQueues;
  return DispatchQueue(queues.at(index < queues.size() ? index : static_cast<std::size_t>(QoS::default_)));
}

DispatchQueue DispatchQueue::serial(std::string label, QoS qos) {
  return DispatchQueue(std::make_shared<detail::SerialDispatchQueue>(std::move(label), qos, detail::QueueRuntime::get().pool));
}

DispatchQueue DispatchQueue::concurrent(std::string label, QoS qos) {
  return DispatchQueue(std::make_shared<detail::PoolQueue>(std::move(label), qos, detail::QueueRuntime::get().pool));
}

void DispatchQueue::setMainExecutor(std::function<void(std::function<void()>)> executor) {
  std::static_pointer_cast<detail::MainQueue>(detail::QueueRuntime::get().mainQueue)->setExecutor(std::move(executor));
}

void DispatchQueue::async(std::function<void()> block) const {
  impl_->submit([impl = impl_, block = std::move(block)] { impl->runAsync(block); });
}

void DispatchQueue::asyncAfter(std::chrono::steady_clock::duration delay, std::function<void()> block) const {
  // One timer thread fires every delay, in expiry order, and only then submits the block.
  auto timer = std::make_shared<asio::steady_timer>(detail::QueueRuntime::get().timers, delay);
  timer->async_wait([timer, impl = impl_, block = std::move(block)](const std::error_code& error) mutable {
    if (error) return;
    DispatchQueue(impl).async(std::move(block));
  });
}

void DispatchQueue::syncImpl(const std::function<void()>& block) const {
  if (!impl_->serial()) {
    detail::FrameScope scope(impl_.get(), nullptr);
    block();
    return;
  }
  if (detail::currentThreadHolds(*this)) {
    throw WouldDeadlock("DispatchQueue::sync on \"" + impl_->label() +
                        "\" from a thread that already holds that serial queue would deadlock");
  }
  struct Waiter {
    std::mutex mutex;
    std::condition_variable settled;
    bool done = false;
    std::exception_ptr error;
  } waiter;
  const detail::Frame* caller = detail::currentFrame;
  impl_->submit([&waiter, &block, caller, impl = impl_] {
    {
      detail::FrameScope scope(impl.get(), caller);
      try {
        block();
      } catch (...) {
        waiter.error = std::current_exception();
      }
    }
    std::lock_guard lock(waiter.mutex);  // notify under the lock: the waiter lives on the caller's stack
    waiter.done = true;
    waiter.settled.notify_one();
  });
  detail::BlockingScope blocking;
  std::unique_lock lock(waiter.mutex);
  waiter.settled.wait(lock, [&] { return waiter.done; });
  if (waiter.error) std::rethrow_exception(waiter.error);
}

const std::string& DispatchQueue::label() const { return impl_->label(); }
bool DispatchQueue::isSerial() const { return impl_->serial(); }
DispatchQueue::QoS DispatchQueue::qos() const { return impl_->qos(); }

std::optional<DispatchQueue> DispatchQueue::current() {
  if (detail::currentFrame == nullptr) return std::nullopt;
  return DispatchQueue(detail::currentFrame->queue->shared_from_this());
}

bool DispatchQueue::isCurrent() const {
  return detail::currentFrame != nullptr && detail::currentFrame->queue == impl_.get();
}

DispatchQueue::DispatchQueue(std::shared_ptr<detail::QueueImpl> impl) : impl_(std::move(impl)) {}

}  // namespace omcore
