#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A process-wide setting whose value cannot work, found when the host set it: the setter answers
/// it (and tells the diagnostics), so that a bad value is named where it is given rather than at
/// the first request (a TLS handshake error, SQLite text on stderr). The value is still the setting:
/// falling back to another CA or folder would trust or write where the host did not say.
struct OMCORE_API SettingError {
  enum class Case {
    /// The trusted CA file does not exist (or cannot be reached).
    fileNotFound,
    /// The trusted CA path names a folder or another thing that is no regular file.
    notAFile,
    /// The trusted CA file cannot be read, or holds no PEM certificate.
    noCertificate,
    /// A data folder (or one of its parents) cannot be created.
    folderNotCreatable,
    /// A data folder exists but no file can be created in it.
    folderNotWritable,
    /// The server address the host configured is none requests can go to (no "http" or "https"
    /// scheme, no host, a port outside 1 to 65535, a path, query or fragment after the host, a
    /// user name or password, characters a URL cannot hold).
    unusableServerAddress,
    /// A key the host configured is not of the length its cipher needs.
    unusableKey,
  };

  Case kind = Case::fileNotFound;
  /// Which setting: "trusted CA file", "documents folder", "caches folder", "server address" or
  /// "offline password key".
  std::string setting;
  /// The path or the address given; an address without its user name and password ("***"); empty
  /// for a key (nothing of a key is ever put in an error).
  std::string path;
  /// What the system said, when it said anything ("Permission denied").
  std::string reason;

  /// Equal when the case, the setting and the path are; the system's text is not compared.
  friend bool operator==(const SettingError& a, const SettingError& b) {
    return a.kind == b.kind && a.setting == b.setting && a.path == b.path;
  }
};

/// "SettingError.noCertificate(trusted CA file /etc/x.pem: no PEM certificate in it)",
/// "SettingError.unusableServerAddress(server address https://h.test/base: a path after the host ...)",
/// "SettingError.unusableKey(offline password key: 32 bytes needed, 31 given)".
OMCORE_API std::string errorDescription(const SettingError& error);

namespace detail {

/// Whether `file` can serve as an extra trusted CA: a regular file holding at least one PEM
/// certificate. Nothing when it can, else the `SettingError` that says why.
std::optional<Error> checkTrustedCAFile(const std::filesystem::path& file);

/// Creates `folder` and its missing parents (mode 0700) and checks that a file can be created in
/// it. Nothing when it can, else the `SettingError` that names `setting`.
std::optional<Error> checkDataFolder(const std::filesystem::path& folder, const std::string& setting);

/// Tells the diagnostics (origin "settings") why a setting cannot work; answers `problem`.
std::optional<Error> reportUnusableSetting(std::optional<Error> problem);

}  // namespace detail

}  // namespace omcore
