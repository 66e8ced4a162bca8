#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/app/OpenUrlTask.h"
#include "omcore/collaboration/ApprovalSummary.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// The information message of an action's reply. Plain text.
struct OMCORE_API ApprovalInfo {
  /// The message lines, each followed by one blank.
  std::string infoValue;
  std::string headerMessage;

  friend bool operator==(const ApprovalInfo&, const ApprovalInfo&) = default;
};

/// What an approval action answers: what to show next, and what to tell the user.
struct OMCORE_API ApprovalAction {
  /// Absent without an open-URL instruction; else the last one for the same window, then the last
  /// one for any other window, each only when there is one.
  std::optional<std::vector<OpenUrlTask>> openUrlTasks;
  std::optional<ApprovalInfo> infoValue;
};

/// Reads an action's reply: a JSON list of objects, each with an integer "task". Objects of task
/// 280 are open-URL instructions ("urlString", "windowType" texts), the first object of task 71
/// the information message ("infoValue" a list of texts, "headerMsg" a text); other tasks are not
/// read. A missing key of either fails with `ParserGeneralError::keyNotFound`.
struct OMCORE_API ApprovalActionParser {
  /// The reply, a JSON list of objects; anything else throws `ResponseError::invalidJSON`.
  ApprovalActionParser(const JSON& reply, ApprovalSummary approvalSummary);

  /// The links are classified for the summary's app, on the configured platform URL.
  std::optional<std::vector<OpenUrlTask>> openUrlTasksForApprovalAction() const;
  std::optional<ApprovalInfo> infoMessage() const;

  std::vector<JSONDictionary> approvalActionDictionaryArray;
  ApprovalSummary approvalSummary;
};

}  // namespace omcore
