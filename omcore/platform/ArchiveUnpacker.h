#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

// Unpacking archives that come from a server, and checking what an unpacker left in a folder.
// Neither knows what the files are for.

namespace omcore {

/// An archive, or a folder an archive was unpacked into, that is refused.
struct OMCORE_API ArchiveError {
  enum class Case {
    /// The archive cannot be opened or read: no zip archive, damaged, or encrypted.
    unreadable,
    /// An entry whose name would leave the destination or cannot be a path there: empty, absolute,
    /// with a ".." segment, "\" or NUL, more than `ArchiveLimits::maximumPathComponents` parts, or
    /// a part longer than 255 bytes.
    unsafeEntry,
    /// An entry that is neither a file nor a folder: a symbolic link, a hard link, a device.
    unsupportedEntry,
    /// More entries than the limit allows (every folder an entry implies counts as one).
    tooManyEntries,
    /// More unpacked bytes than the limit allows.
    tooLarge,
    /// The unpacked folder holds a symbolic link, something that is neither a file nor a folder, a
    /// file with a second name (a hard link), or cannot be walked.
    unexpectedItem,
    /// The unpacker neither finished nor failed within the time allowed.
    notUnpackedInTime,
  };

  Case kind = Case::unreadable;
  /// The entry's name or the item's path; may be empty.
  std::string path;
  /// What libarchive or the system said, or the limit that was passed.
  std::string reason;

  /// Equal when the case and the path are; the reason is not compared.
  friend bool operator==(const ArchiveError& a, const ArchiveError& b) { return a.kind == b.kind && a.path == b.path; }
};

/// "ArchiveError.unsafeEntry(../x: ...)".
OMCORE_API std::string errorDescription(const ArchiveError& error);

/// Bounds on what one archive may unpack to.
struct OMCORE_API ArchiveLimits {
  /// Files and the folders entries name or imply ("a/b/c.png" implies "a" and "a/b"), each folder
  /// counted once, whether an entry names it or not; every entry read counts too.
  std::uint64_t maximumEntries = 10'000;
  /// As much as the transport accepts for one file download.
  std::uint64_t maximumUnpackedBytes = std::uint64_t{256} * 1024 * 1024;
  /// Parts of one entry's name ("a/b/c.png" has 3): a deeper entry is refused before anything of it
  /// is written, so no tree deeper than this is ever made.
  std::uint64_t maximumPathComponents = 64;
};

/// Unpacks the zip archive at `archive` into the folder `destination`, which must exist, keeping
/// the entries' relative paths. Files are made 0600 and folders 0700 whatever the archive says;
/// a file that exists already is replaced. Entries are checked before anything of them is written:
/// a name that would leave the destination is `unsafeEntry`, a link or device `unsupportedEntry`;
/// libarchive's secure-extraction checks stay on beneath ours. Throws `Error(ArchiveError)` at the
/// first problem, leaving what was unpacked before it in the destination (the caller removes the
/// folder). The limits count entries with the folders they imply, and the bytes actually unpacked
/// besides what headers declare.
OMCORE_API void unpackZipArchive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                 const ArchiveLimits& limits = {});

/// Walks everything below `folder` without following links (`walkTree`: a bounded number of open
/// descriptors and bounded memory at any depth) and answers an `ArchiveError` (`unexpectedItem`,
/// naming the item) for the first symbolic link, item that is neither a regular file nor a folder,
/// or regular file with more than one name, or when the folder cannot be walked; nothing when the
/// folder holds only its own files and folders. `folder` itself must be a folder, no link.
OMCORE_API std::optional<Error> checkUnpackedFolder(const std::filesystem::path& folder);

}  // namespace omcore
