#pragma once

#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// What every section-like descriptor offers.
class OMCORE_API SectionProtocol {
 public:
  virtual ~SectionProtocol() = default;
  virtual std::string sectionName() const = 0;
  virtual bool isHidden() const = 0;
  virtual std::string sectionLinkName() const = 0;

 protected:
  SectionProtocol() = default;
  SectionProtocol(const SectionProtocol&) = default;
  SectionProtocol& operator=(const SectionProtocol&) = default;
};

/// One menu group of an app's navigation, with its components in the server's order. A value;
/// only the components can be changed after construction.
class OMCORE_API Section final : public SectionProtocol {
 public:
  /// The first argument is the display name.
  Section(std::string sectionName, std::string sectionLinkName, ComponentIcon icon, bool isHidden,
          std::vector<Component> components);

  std::string sectionName() const override;
  bool isHidden() const override { return isHidden_; }
  std::string sectionLinkName() const override;
  const ComponentIcon& icon() const noexcept { return icon_; }

  const std::vector<Component>& components() const noexcept { return components_; }
  std::vector<Component>& components() noexcept { return components_; }
  void setComponents(std::vector<Component> components);

 private:
  std::string sectionName_;
  bool isHidden_;
  std::string sectionLinkName_;
  ComponentIcon icon_;
  std::vector<Component> components_;
};

}  // namespace omcore
