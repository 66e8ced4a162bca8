#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/collaboration/OMNotification.h"
#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Where a notification whose action is `redirection` leads: an external URL, or a component of an
/// application, possibly with a record, a comment, a sub-component and reports to open it in.
struct OMCORE_API OMNotificationRedirection {
  /// One report offered for the target.
  struct PreferredReport {
    std::string displayName;
    std::string linkName;
    friend bool operator==(const PreferredReport&, const PreferredReport&) = default;
  };

  std::optional<std::string> targetExternalURLString{};
  std::optional<Component> targetComponent{};
  std::optional<std::string> recordID{};
  std::optional<std::string> commentID{};
  std::optional<std::string> subComponentID{};
  /// Only for notifications of the category `approval`: the form whose approvals to show.
  std::optional<std::string> approvalFormLinkName{};
  std::optional<std::vector<PreferredReport>> preferredReports{};
  /// The target's environment; absent means production.
  std::optional<Environment> environmentInfo{};
  /// The category the redirection was asked for.
  OMNotification::Category catagory = OMNotification::Category::unknown;
};

}  // namespace omcore
