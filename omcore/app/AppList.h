#pragma once

#include <optional>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/WorkSpaces.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The apps the signed-in user can open (in all workspaces or in one), with account-level flags
/// and the user's default workspace.
struct OMCORE_API AppList {
  AppList(std::vector<Application> applications, std::optional<WorkSpace> defaultWorkSpace, bool isSuperAdmin,
          bool installApp, bool isQ6WorkSpace);

  /// In the server's order.
  std::vector<Application> applications;
  std::optional<WorkSpace> defaultWorkSpace;
  bool isSuperAdmin;
  bool installApp;
  bool isQ6WorkSpace;

  friend bool operator==(const AppList&, const AppList&) = default;
};

}  // namespace omcore
