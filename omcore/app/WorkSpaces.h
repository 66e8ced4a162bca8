#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// A workspace: the owner under which apps live; its name is the first element of every app-level
/// path.
struct OMCORE_API WorkSpace {
  std::string name;
  std::int64_t id = 0;
  /// The workspace is the signed-in user's own.
  bool isMyWorkSpace = false;
  /// The workspace is the user's default.
  bool isDefault = false;
  bool isQ6WorkSpace = false;

  friend bool operator==(const WorkSpace&, const WorkSpace&) = default;
};

/// The signed-in user's workspaces, in the server's order.
struct OMCORE_API WorkSpaces {
  std::vector<WorkSpace> workSpaces;

  /// The first workspace marked as the default; nothing when none is.
  std::optional<WorkSpace> defaultWorkSpace() const;

  friend bool operator==(const WorkSpaces&, const WorkSpaces&) = default;
};

}  // namespace omcore
