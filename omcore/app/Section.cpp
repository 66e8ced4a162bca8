/*
 * Takes the constructor and setComponents arguments by value and moves them into the members, so a
 * caller that passes temporaries avoids a copy; the two name getters return copies that outlive
 * the section.
 */
#include "omcore/app/Section.h"

namespace omcore {

Section::Section(std::string sectionName, std::string sectionLinkName, ComponentIcon icon, bool isHidden,
                 std::vector<Component> components)
    : sectionName_(std::move(sectionName)),
      isHidden_(isHidden),
      sectionLinkName_(std::move(sectionLinkName)),
      icon_(std::move(icon)),
      components_(std::move(components)) {}

std::string Section::sectionName() const { return sectionName_; }
std::string Section::sectionLinkName() const { return sectionLinkName_; }

void Section::setComponents(std::vector<Component> components) { components_ = std::move(components); }

}  // namespace omcore
