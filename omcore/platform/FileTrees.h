#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "omcore/platform/Export.h"
#include "omcore/platform/FileLocations.h"

// Walking and removing folder trees of any depth (a tree an archive or an unpacker made, or one an
// earlier version left behind) with a bounded number of open descriptors: a tree is entered one
// folder at a time by name, relative to the folder above, and left through "..", checked to be the
// folder it came from. No path longer than the one given is ever handed to the system, so depth is
// bounded neither by descriptors nor by the length of a path. Symbolic links are never followed.

namespace omcore {

/// One item below the folder that `walkTree` walks.
struct OMCORE_API TreeItem {
  /// The item's path relative to the walked folder, its names joined with "/" ("a", "a/b.png"):
  /// text, since a path object of a deep tree costs one allocation per name.
  std::string relative;
  /// What `lstat` says of it: the item itself, a link not followed.
  struct stat info {};
  /// 1 for what the walked folder holds directly.
  std::size_t depth = 0;
};

/// What a walk does after an item.
enum class TreeWalkStep {
  /// Goes on, into the item when it is a folder.
  proceed,
  /// Goes on, but not into the item.
  skipContents,
  /// Ends the walk.
  stop,
};

/// Calls `visit` for everything below `folder`, a folder before what it holds (every item of a
/// folder is visited before what its folders hold). Links are items, never followed. At most two descriptors are open,
/// whatever the depth. Answers the first failure: `folder` that is no folder (or a link), a folder
/// that cannot be opened or listed, or one that changed while it was walked (ESTALE, "walk").
[[nodiscard]] OMCORE_API std::optional<FileError> walkTree(const std::filesystem::path& folder,
                                                          const std::function<TreeWalkStep(const TreeItem&)>& visit);

/// Removes `path` and, when it is a folder, everything below it. A link is removed, never what it
/// points at. At most two descriptors are open, whatever the depth. Nothing at `path` is no failure;
/// what cannot be removed is passed over and the first failure answered once the rest is gone.
[[nodiscard]] OMCORE_API std::optional<FileError> removeTree(const std::filesystem::path& path);

}  // namespace omcore
