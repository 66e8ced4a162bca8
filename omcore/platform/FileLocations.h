#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The two folders the library writes into. Nothing is written elsewhere.
///
/// By default (XDG base directories, each inside a folder named after the bundle identifier):
///   documents: $XDG_DATA_HOME/<bundle id>/Documents   ($XDG_DATA_HOME defaults to $HOME/.local/share)
///   caches:    $XDG_CACHE_HOME/<bundle id>            ($XDG_CACHE_HOME defaults to $HOME/.cache)
/// An XDG variable that is unset, empty or not an absolute path is ignored, as the XDG rules say.
/// Without a usable $HOME the user's home from the password database is used, and failing that
/// the system's temporary folder.
///
/// The host can put either folder anywhere; tests give each test its own root with `setRoot`.
/// All functions are safe to call from any thread.
class OMCORE_API FileLocations {
 public:
  /// The documents folder, created (with mode 0700) if it does not exist yet.
  static std::filesystem::path documentsDirectory();
  /// The caches folder, created (with mode 0700) if it does not exist yet.
  static std::filesystem::path cachesDirectory();

  /// Puts the documents (or caches) folder at `path`. The folder is created here (mode 0700) and a
  /// file is written and removed in it: when that fails, the answer is the `SettingError` that says
  /// why (`folderNotCreatable`, `folderNotWritable`), which the diagnostics are told as well. The
  /// folder is the setting either way (the library never falls back to a folder the host did not
  /// choose), so later writes fail until the host sets a usable one. Nothing when all is well.
  static std::optional<Error> setDocumentsDirectory(std::filesystem::path path);
  static std::optional<Error> setCachesDirectory(std::filesystem::path path);
  /// Puts both folders under one root: `root/Documents` and `root/Caches`, checked as above (the
  /// first problem is answered).
  static std::optional<Error> setRoot(const std::filesystem::path& root);
  /// Forgets what the host set; the folders follow the environment again.
  static void resetToDefaults();

  /// The default folders as the environment gives them now, without creating anything.
  static std::filesystem::path defaultDocumentsDirectory();
  static std::filesystem::path defaultCachesDirectory();
};

/// Creates every missing folder of `path` with mode 0700 (less the umask), as every folder the
/// library makes: they hold the user's data. Folders that exist are left as their owner set them.
/// A failure shows when the folder is used.
OMCORE_API void createPrivateDirectories(const std::filesystem::path& path);

/// Reduces a name taken from outside input (a server reply, a record, an attachment name) to a
/// base name that is safe to join to a folder: only the part after the last "/" or "\" is kept;
/// NUL, control characters and invalid UTF-8 are removed; leading dots are stripped and runs of
/// dots collapsed, so "." and ".." cannot come out; the result is at most `maximumSafeFileNameLength`
/// bytes (cut on a character boundary, keeping a short extension); an empty result becomes "_".
OMCORE_API std::string safeFileName(std::string_view name);

/// Room is left below the usual 255-byte limit for the temporary names of atomic writes.
inline constexpr std::size_t maximumSafeFileNameLength = 200;

/// A failed file operation, with the system's error number.
struct OMCORE_API FileError {
  int code = 0;           ///< errno
  std::string operation;  ///< "open", "write", "fsync", "rename", ...
  std::string path;

  friend bool operator==(const FileError& a, const FileError& b) { return a.code == b.code; }
};
/// "rename /path/to/file: Permission denied"
OMCORE_API std::string errorDescription(const FileError& error);

/// Replaces the file at `path` with `contents` so that a reader, or the file after a crash, sees
/// either the old file whole or the new one whole: the bytes go to a temporary file in the same
/// folder, are flushed to disk, and the temporary file is renamed over `path`. On any failure the
/// old file is untouched and the temporary file removed. The file written always has mode 0600,
/// also where it replaces a file of another mode: its users (snapshot, settings, AR files, file
/// cache, log) all hold user data. A symbolic link at `path` is replaced by the file, its target
/// left as it was. The folder must exist. Returns the error, or nothing on success.
[[nodiscard]] OMCORE_API std::optional<FileError> atomicWrite(const std::filesystem::path& path, const Data& contents);

/// Writes a new file at `path` whole, as `atomicWrite` does, but never replaces one: when a file
/// (or anything else) of that name exists the answer is EEXIST ("link") and nothing changes. A
/// reader, or the folder after a crash, sees no file or the whole new one (and at worst a
/// temporary ".…tmp-…" file beside it). The new file gets mode 0600.
[[nodiscard]] OMCORE_API std::optional<FileError> atomicCreate(const std::filesystem::path& path, const Data& contents);

}  // namespace omcore
