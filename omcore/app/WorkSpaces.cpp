/*
 * Finds the default workspace by searching from the front and returns a copy, not a reference into
 * the list.
 */
#include "omcore/app/WorkSpaces.h"

#include <algorithm>

namespace omcore {

std::optional<WorkSpace> WorkSpaces::defaultWorkSpace() const {
  auto found = std::find_if(workSpaces.begin(), workSpaces.end(), [](const WorkSpace& w) { return w.isDefault; });
  if (found == workSpaces.end()) return std::nullopt;
  return *found;
}

}  // namespace omcore
