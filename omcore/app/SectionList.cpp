/*
 * Keeps an app beside its sections and answers questions about features, theme, layout and
 * language from the public application member, so replacing that member changes what these getters
 * return.
 */
#include "omcore/app/SectionList.h"

namespace omcore {

SectionList::SectionList(Application application, std::vector<Section> sections,
                         std::optional<EnvironmentInfo> environmentInfo, bool isConnectionReferenced)
    : application(std::move(application)),
      environmentInfo(std::move(environmentInfo)),
      isConnectionReferenced(isConnectionReferenced),
      sections_(std::move(sections)) {}

void SectionList::setSections(std::vector<Section> sections) { sections_ = std::move(sections); }

Features SectionList::features() const { return application.features(); }
ThemeInfo SectionList::themeInfo() const { return application.themeInfo(); }
ApplicatioLayout SectionList::layout() const { return application.layout(); }
Language SectionList::language() const { return application.language(); }

void SectionList::setNotificationFlag(bool notificationFlag, const std::string& componentLinkName) {
  // Both loops bind by reference through the mutable components() overload, since copies would
  // leave the stored list unchanged. Neither stops at a match, because a link name may occur in
  // several sections.
  for (Section& section : sections_) {
    for (Component& component : section.components()) {
      if (component.componentLinkName() == componentLinkName) component.setNotificationFlag(notificationFlag);
    }
  }
}

}  // namespace omcore
