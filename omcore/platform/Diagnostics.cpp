#include "omcore/platform/Diagnostics.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "omcore/platform/Error.h"

namespace omcore {

namespace {

struct InstalledSink {
  explicit InstalledSink(Diagnostics::Sink function) : call(std::move(function)) {}
  const Diagnostics::Sink call;
  std::size_t running = 0;  // calls in progress; guarded by the state's mutex
};

struct SinkState {
  std::mutex mutex;
  std::condition_variable idle;  // a call to a replaced sink has ended
  std::shared_ptr<InstalledSink> sink;  // null: the default
  std::atomic<bool> hostSink{false};
};

SinkState& sinkState() {
  // Never destroyed: threads that are still running at exit may have something to report.
  static auto* const state = new SinkState();
  return *state;
}

/// How many calls to a host sink are running on this thread: a diagnostic raised inside the sink
/// goes to stderr rather than back into it, and `setSink` from inside it does not wait for itself.
thread_local int sinkDepth = 0;

void writeLine(std::string line) {
  line += '\n';
  // One call per line: the stream's lock keeps lines from several threads apart.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string Diagnostics::defaultLine(const Diagnostic& diagnostic) { return "omcore: " + diagnostic.message; }

void Diagnostics::writeToStandardError(const Diagnostic& diagnostic) {
  if (diagnostic.level == Diagnostic::Level::debug) return;
  writeLine(defaultLine(diagnostic));
}

void Diagnostics::setSink(Sink sink) {
  auto next = sink ? std::make_shared<InstalledSink>(std::move(sink)) : nullptr;
  auto& state = sinkState();
  std::shared_ptr<InstalledSink> previous;
  {
    std::unique_lock lock(state.mutex);
    previous = std::exchange(state.sink, std::move(next));
    state.hostSink.store(state.sink != nullptr, std::memory_order_relaxed);
    if (previous && sinkDepth == 0) state.idle.wait(lock, [&] { return previous->running == 0; });
  }
  // `previous` (and what the host's function holds) goes away here, outside the lock.
}

namespace detail {

void diagnose(Diagnostic::Level level, std::string_view origin, std::string message) {
  const Diagnostic diagnostic{level, std::string(origin), std::move(message)};
  auto& state = sinkState();
  std::shared_ptr<InstalledSink> sink;
  if (sinkDepth == 0) {
    std::lock_guard lock(state.mutex);
    sink = state.sink;
    if (sink) ++sink->running;
  }
  if (!sink) {
    Diagnostics::writeToStandardError(diagnostic);
    return;
  }

  struct Call {
    SinkState& state;
    InstalledSink& sink;
    Call(SinkState& state, InstalledSink& sink) : state(state), sink(sink) { ++sinkDepth; }
    ~Call() {
      --sinkDepth;
      std::lock_guard lock(state.mutex);
      if (--sink.running == 0) state.idle.notify_all();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
  } call(state, *sink);

  try {
    sink->call(diagnostic);
  } catch (...) {
    // The sink is the host's code; whatever it throws stops here (a failed allocation and a wait
    // that would deadlock excepted), and the diagnostic is not lost.
    const Error error = exported::errorFromCurrentException();
    writeLine(Diagnostics::defaultLine(diagnostic));
    writeLine("omcore: the diagnostics sink threw: " + error.description());
  }
}

bool wantsDebugDiagnostics() noexcept { return sinkState().hostSink.load(std::memory_order_relaxed); }

}  // namespace detail

void exported::reportCurrentException(std::string_view origin, std::string_view what) {
  const Error error = errorFromCurrentException();
  detail::warn(origin, std::string(what) + ": " + error.description());
}

}  // namespace omcore
