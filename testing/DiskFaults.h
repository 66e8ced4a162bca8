#pragma once

// A disk that fails on purpose, for the tests of what the library does when a write cannot be
// made: SQLite's default VFS is wrapped (and the wrapper made the default, so every connection
// opened afterwards goes through it), and each write or sync of any file SQLite keeps (the
// database, its write-ahead log, journals, temporary files) is counted while a fault is armed. The
// armed one fails with the chosen error instead of reaching the disk, as a full disk or a failing
// device would:
//
//     DiskFaults::install();
//     DiskFaults::arm({.at = 3, .error = DiskFaults::Error::full});
//     ... the operation under test ...
//     const bool fired = DiskFaults::disarm();   // whether the third write or sync came
//
// Files the library writes itself (media, snapshots) do not go through SQLite and are not counted.
// Syncs that do not fail are answered without reaching the disk: no test here loses power, and a
// flush per commit would make a sweep over every write slow.

#include <cstdint>
#include <string>

namespace omcore::testing {

class DiskFaults {
 public:
  enum class Error {
    full,     ///< SQLITE_FULL: the disk is full; a write that fails has written its first half
    ioError,  ///< SQLITE_IOERR_WRITE for a write (nothing written), SQLITE_IOERR_FSYNC for a sync
  };

  struct Fault {
    /// The write or sync that fails, counted from 1 from the moment the fault is armed.
    std::uint64_t at = 1;
    Error error = Error::full;
    /// Whether every write and sync after it fails too, as on a disk that stays full, until
    /// `disarm()`; else only that one fails.
    bool persists = false;
    /// Only files inside this folder are counted (and SQLite's nameless temporary files); empty:
    /// every file. A connection still closing elsewhere then neither counts nor fails.
    std::string folder;
  };

  /// Wraps the default VFS once per process; later calls do nothing. Connections opened before
  /// keep the VFS they were opened with.
  static void install();

  /// Starts counting from zero and fails the fault's write or sync when it comes.
  static void arm(Fault fault);

  /// Stops failing and counting; answers whether the fault's write or sync came (and failed).
  static bool disarm();

  /// The writes and syncs counted since the fault was armed.
  static std::uint64_t counted();

  /// SQLite's primary result code of `error` (SQLITE_FULL, SQLITE_IOERR), as a statement that met
  /// the fault reports it in the low byte of its extended code.
  static int primaryResultCode(Error error);
};

}  // namespace omcore::testing
