#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "omcore/platform/Export.h"

namespace omcore {

/// A message the library has for the host's developers, never for its users: a failure that no
/// caller hears of otherwise, or a trace of what the library does. It never
/// holds a token, a password or a value read from or bound into the database.
struct OMCORE_API Diagnostic {
  enum class Level {
    /// A trace for developers: the database's statements, its table and metadata steps, what a
    /// request leaves out (a notification call made for every app, without an app's context).
    debug,
    /// Something went wrong that no caller is told of (a failed write, an exception that nobody
    /// caught, a draft's JSON text that is broken). A call that works raises none.
    warning,
  };

  Level level = Level::warning;
  /// The part of the library it comes from: "database", "queue", "transport", "completion", ...
  std::string origin;
  std::string message;
};

/// The one place every diagnostic of the library goes. By default warnings are written to stderr,
/// one line each, as "omcore: " followed by the message, and debug traces are dropped. A host that
/// keeps its own log replaces the sink and then receives every diagnostic, traces included.
///
/// The sink is called on the thread that has something to say (any of the library's threads, or
/// the host's own), possibly on several threads at once, so it must be thread-safe, and it must stay
/// usable until it is replaced, process exit included (the queues report a block still running at
/// exit). What it throws goes no further: the diagnostic is then written to stderr instead.
class OMCORE_API Diagnostics {
 public:
  using Sink = std::function<void(const Diagnostic&)>;

  Diagnostics() = delete;

  /// Sends every diagnostic from now on to `sink`; an empty function restores the default. Returns
  /// once no other thread is still inside the sink being replaced, so whatever that sink refers to
  /// may go away afterwards. (Called from inside a sink, it cannot wait for its own call: that
  /// one call may still be running when it returns.) Thread-safe.
  static void setSink(Sink sink);

  /// What the default sink does with `diagnostic`: a warning is written to stderr in one write, so
  /// that lines from several threads do not interleave; a trace is dropped. A host sink may hand
  /// what it does not keep to this.
  static void writeToStandardError(const Diagnostic& diagnostic);

  /// The line the default sink writes for `diagnostic`: "omcore: " + message.
  static std::string defaultLine(const Diagnostic& diagnostic);
};

namespace detail {

/// Hands a diagnostic to the sink.
void diagnose(Diagnostic::Level level, std::string_view origin, std::string message);

inline void warn(std::string_view origin, std::string message) {
  diagnose(Diagnostic::Level::warning, origin, std::move(message));
}

inline void trace(std::string_view origin, std::string message) {
  diagnose(Diagnostic::Level::debug, origin, std::move(message));
}

/// Whether a debug trace would reach anyone now (a host sink is installed), so that a caller can
/// skip building one that the default sink would drop.
bool wantsDebugDiagnostics() noexcept;

}  // namespace detail

// Out of `detail` because inline code of the public headers calls it: exported, not for hosts.
namespace exported {

/// For a catch block where host code ran and nobody else hears of the failure: reports the
/// exception in flight as a warning, "<what>: <its description>". `std::bad_alloc` and
/// `WouldDeadlock` are rethrown instead (see `errorFromCurrentException`).
OMCORE_API void reportCurrentException(std::string_view origin, std::string_view what);

}  // namespace exported

}  // namespace omcore
