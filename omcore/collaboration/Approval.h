#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Date.h"
#include "omcore/core/Environment.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/RecordValue.h"

namespace omcore {

/// Where a record stands in its approval.
enum class ApprovalStatus { pending, recalled, approved, rejected, submitted, suspended, unknown };

/// The integer status of a list reply: 1 pending, 3 recalled, 4 approved, 5 rejected, 6 submitted,
/// 7 suspended; every other number (0, 2, above 7, negative) is `unknown`.
OMCORE_API ApprovalStatus approvalStatusFromStatus(std::int64_t status) noexcept;
/// The action word of a summary's history, compared exactly: "Approved", "Rejected", "Recalled";
/// any other text is `unknown`.
OMCORE_API ApprovalStatus approvalStatusFromAction(std::string_view action) noexcept;
/// The word an action request sends: "approved", "rejected", "recalled"; the empty text for the
/// states a user cannot choose (pending, submitted, suspended, unknown).
OMCORE_API std::string_view rawValue(ApprovalStatus status) noexcept;

/// What the host gives to name one of an app's two approval lists.
struct OMCORE_API ApprovalAPIInfo {
  enum class ApprovalListType { pending, completed };

  ApprovalAPIInfo(std::string appOwner, std::string appLinkName, ApprovalListType listType,
                  std::optional<EnvironmentInfo> environmentInfo = std::nullopt);

  /// The list as a component of the app: link name "om_pending" (type `approvalPending`) or
  /// "om_completed" (type `approvalCompleted`), no display name, the info's environment.
  Component toComponent() const;

  std::string appOwner;
  std::string appLinkName;
  ApprovalListType listType;
  std::optional<EnvironmentInfo> environmentInfo;
};

/// A form that has approval tasks.
struct OMCORE_API ApprovalForm {
  std::string formLinkName;
  std::string formDisplayName;

  friend bool operator==(const ApprovalForm&, const ApprovalForm&) = default;
};

/// One record waiting for (or past) the user's approval.
struct OMCORE_API ApprovalTask {
  std::string recordID;
  std::string submitter;
  /// The time of day as the server wrote it.
  std::string submittedTime;
  std::string approvalID;
  /// The key of the inner group the task came in, as the server wrote it.
  std::string submittedDate;
  /// The day of the outer group.
  Date groupedDate;
  ApprovalForm form;
  ApprovalStatus status = ApprovalStatus::unknown;
  /// The record's summary fields, in reply order: plain texts under multi-line columns.
  std::vector<RecordValue> recordValues;
};

/// One page of an approval list.
struct OMCORE_API Approval {
  Approval() = default;
  /// A copy of `approval` whose tasks are `approvalTasks` (for a host merging pages).
  Approval(std::vector<ApprovalTask> approvalTasks, const Approval& approval);

  std::vector<ApprovalTask> tasks;
  std::vector<ApprovalForm> forms;
  /// The server holds more tasks after this page.
  bool loadMore = false;
  ComponentType componentType = ComponentType::unknown;
  std::string componentName;
};

/// Reads a list reply. Made for one reply.
struct OMCORE_API ApprovalParser {
  std::shared_ptr<const ComponentProtocol> component;
  JSONDictionary jsonDict;

  /// "approvalforms" (objects with texts "key" and "value"), "loadmore", then the tasks of "data":
  /// each object's groups in document order, keyed by the day in milliseconds since 1970 (the
  /// whole key a number); in each group's objects the first entry, keyed by the submitted date;
  /// its tasks in order. A group object without an entry, and a value object without one, carry
  /// nothing. Throws `ParsingError::valueNotFound` naming the key that is missing or unusable, or
  /// "approvalforms", "Missing Grouped Date Time", "Missing Grouped Date and Time", "values"; one
  /// bad task fails the page. Value texts lose their break tags (every ",<br>" when there is one,
  /// else every "<br>"); nothing else is changed. A null component is a `UsageError`.
  Approval parse() const;
};

}  // namespace omcore
