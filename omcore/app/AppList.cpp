/*
 * Builds the app-list value, moving the vector and the optional workspace into their fields so
 * that neither is copied a second time here.
 */
#include "omcore/app/AppList.h"

namespace omcore {

AppList::AppList(std::vector<Application> applications, std::optional<WorkSpace> defaultWorkSpace, bool isSuperAdmin,
                 bool installApp, bool isQ6WorkSpace)
    : applications(std::move(applications)),
      defaultWorkSpace(std::move(defaultWorkSpace)),
      isSuperAdmin(isSuperAdmin),
      installApp(installApp),
      isQ6WorkSpace(isQ6WorkSpace) {}

}  // namespace omcore
