#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A notification payload that the host builds and routes itself; nothing in the framework
/// produces or reads one.
class OMCORE_API NotificationInfo {
 public:
  /// A record of a report.
  struct Record {
    /// The report component is an app with owner `appOwnerName` and link `applinkName` (no display
    /// name, no background colour, foreground "#ffffff"), wrapped in a `report` component whose
    /// link name and display name are both `linkName`, notifications off, carrying
    /// `environmentInfo`.
    Record(const std::string& applinkName, const std::string& appOwnerName, const std::string& linkName,
           std::string recordID, std::optional<EnvironmentInfo> environmentInfo);

    std::string recordID;
    Component component;
    std::optional<EnvironmentInfo> environmentInfo;
  };

  struct Announcement {
    /// The announcement's absolute URL.
    std::string url;
    std::string description;
    friend bool operator==(const Announcement&, const Announcement&) = default;
  };

  enum class Case { record, sharing, announcement, recurring, rateUs, customMessage };

  template <Case C>
  struct PlainCase {
    friend bool operator==(const PlainCase&, const PlainCase&) = default;
  };

  using Payload = std::variant<Record, Application, Announcement, PlainCase<Case::recurring>,
                               PlainCase<Case::rateUs>, PlainCase<Case::customMessage>>;

  static NotificationInfo record(Record value);
  static NotificationInfo sharing(Application value);
  static NotificationInfo announcement(Announcement value);
  static NotificationInfo recurring();
  static NotificationInfo rateUs();
  static NotificationInfo customMessage();

  Case kind() const noexcept { return static_cast<Case>(payload_.index()); }
  const Payload& payload() const noexcept { return payload_; }

  /// The payload when this is case `C`, else nullptr.
  template <Case C>
  const std::variant_alternative_t<static_cast<std::size_t>(C), Payload>* getIf() const noexcept {
    return std::get_if<static_cast<std::size_t>(C)>(&payload_);
  }

 private:
  explicit NotificationInfo(Payload payload);
  Payload payload_;
};

}  // namespace omcore
