#include "omcore/app/SectionList.h"

namespace omcore {

void SectionList::setNotificationFlag(bool notificationFlag, const std::string& componentLinkName) {
  for (Section& section : sections_) {
    for (Component& component : section.components()) {
      if (component.componentLinkName() == componentLinkName) component.setNotificationFlag(notificationFlag);
    }
  }
}

}  // namespace omcore
