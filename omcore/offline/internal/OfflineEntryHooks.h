#pragma once

// Seams of the offline entry store for its tests: the clock that stamps media file names, and a
// hook called at every step of a store (each file written, each statement of its transaction), so
// that a test can fail a store there or end the process there.

#include <cstdint>
#include <functional>
#include <string_view>

namespace omcore::detail {

/// Milliseconds since 1970 for media file names; null restores the system clock.
void setOfflineMediaClock(std::function<std::int64_t()> clock);

/// Called with the step's name after each step of storing, updating or deleting an entry:
/// "media file" after each file, "main row", "child row" after each one, "status row", and
/// "removed" after a statement that deletes; and at the steps of sending entries: "upload" before
/// each try of a file's upload, "request sent" before a group goes out, "reply read" before its
/// reply is applied, then "removed" and "status row" for the apply's statements; and "media read"
/// before a restore (for editing or for sending) reads a stored media file. Whatever it throws
/// fails the operation there (inside the transaction it rolls back). Null removes it.
void setOfflineStoreStepHook(std::function<void(std::string_view step)> hook);

/// Forgets which tables' media folders this process has cleaned of unreferenced files, as a new
/// process would.
void forgetCleanedOfflineMediaFolders();

}  // namespace omcore::detail
