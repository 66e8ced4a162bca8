#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/Section.h"
#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The navigation of one app as the server reported it: its sections and components, and the app
/// rebuilt with the reply's display name, ids, theme, language, layout and offline feature. A
/// plain value: the host keeps it and changes its own copy.
class OMCORE_API SectionList {
 public:
  SectionList(Application application, std::vector<Section> sections, std::optional<EnvironmentInfo> environmentInfo,
              bool isConnectionReferenced);

  /// In the server's order.
  const std::vector<Section>& sections() const noexcept { return sections_; }
  void setSections(std::vector<Section> sections);

  /// Sets the notification flag of every component, in every section, whose link name is exactly
  /// `componentLinkName`; no match changes nothing.
  void setNotificationFlag(bool notificationFlag, const std::string& componentLinkName);

  Features features() const;
  ThemeInfo themeInfo() const;
  ApplicatioLayout layout() const;
  Language language() const;

  Application application;
  /// The environment the list was asked for.
  std::optional<EnvironmentInfo> environmentInfo;
  bool isConnectionReferenced;

 private:
  std::vector<Section> sections_;
};

}  // namespace omcore
