#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/FileLocations.h"

// Paths built from names that come from outside (a server reply, an archive's entries) below a
// folder of the library's own: the names are checked before they are joined, the joined path is
// checked to stay below its folder, and symbolic links are never followed on the way.

namespace omcore {

/// Whether `name` can be one component of a path: not empty, not "." or "..", and without "/",
/// "\" or NUL.
OMCORE_API bool isSinglePathComponent(std::string_view name);

/// Whether `path` can be joined below a folder as it is: not empty, not "." or "..", no leading
/// "/", no ".." segment, and without "\" or NUL. Its segments are separated by "/".
OMCORE_API bool isSafeRelativePath(std::string_view path);

/// `root` joined with `relative`, when `relative` is a safe relative path (above) and the joined
/// path, made lexically normal, lies strictly below `root`; nothing otherwise.
OMCORE_API std::optional<std::filesystem::path> containedPath(const std::filesystem::path& root,
                                                              std::string_view relative);

/// Checks every component of `path` below `root` (`root` itself excluded) that exists: none may be
/// a symbolic link. `path` must lie below `root`. The error names the link ("lstat"/ELOOP), or the
/// component that could not be examined.
[[nodiscard]] OMCORE_API std::optional<FileError> checkNoSymbolicLinks(const std::filesystem::path& root,
                                                                      const std::filesystem::path& path);

/// The whole contents of the regular file at `path`, opened without following a symbolic link in
/// its last component; a link, a folder or anything else that is no regular file is an error.
OMCORE_API std::variant<Data, FileError> readFileWithoutFollowing(const std::filesystem::path& path);

}  // namespace omcore
