#pragma once

#include <memory>
#include <optional>

#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The host's entry points. Nothing of the configuration is stored: every request asks the
/// delegate afresh through `SDKManager::shared()`.
struct OMCORE_API Mintara {
  Mintara() = delete;

  /// How the start-up of the last `configure` went.
  struct StartUpStatus {
    enum class State {
      /// `configure` has not been called.
      notStarted,
      /// The database is being opened and its tables made.
      starting,
      succeeded,
      failed,
    };
    State state = State::notStarted;
    /// Why start-up failed (`failed` only): the database could not be opened
    /// (`SQLiteError::cannotOpen`) or a table could not be made, as the storage reported it.
    std::optional<Error> error;
  };

  /// Starts the framework; call once, before any other operation (calling again replaces the
  /// delegate for every request built afterwards). In order:
  /// 1. a new `SDKManager` holding `delegate`, with no requests in flight, becomes the shared one;
  /// 2. the local database's start-up (`detail::DatabaseStartUp::start`): the image cache and the
  ///    database are obtained, the stored image-cache rows asked for and the missing tables created.
  /// Runs on the caller's thread and throws nothing; the tables are finished in the background.
  /// A failing database step is told to the diagnostics ("start-up") and the framework goes on
  /// (requests that need no database still work); the host learns how start-up went from
  /// `startUpStatus()` or `startedUp()`.
  ///
  /// Answers why the delegate's server address cannot be used, when it cannot (a
  /// `SettingError::unusableServerAddress`, also told to the diagnostics; see
  /// `SDKManager::configure`); nothing otherwise. Start-up goes on either way.
  static std::optional<Error> configure(std::shared_ptr<OMCoreFrameworkDelegate> delegate);

  /// Reopens the local database on the same file and creates missing tables
  /// (`detail::DatabaseStartUp::flush`); deletes nothing and leaves `SDKManager::shared()` alone.
  static void flush();

  /// How the start-up of the last `configure` stands now.
  static StartUpStatus startUpStatus();

  /// Settles once the start-up of the last `configure` has ended (already settled when it has):
  /// fulfilled when the database is open and every table exists, rejected with the reason of
  /// `startUpStatus()` otherwise. Before `configure` it rejects with
  /// `CommonError::authError(invalidAuthorization)`, as the façade's calls do that early.
  ///
  ///     Mintara::configure(delegate);
  ///     try { Mintara::startedUp().wait(); } catch (const Error& why) { ... }
  static Promise<void> startedUp();
};

}  // namespace omcore
