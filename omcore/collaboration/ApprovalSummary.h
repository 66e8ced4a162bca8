#pragma once

#include <memory>
#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/collaboration/Approval.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/RecordValue.h"

namespace omcore {

/// A button the user may press on a record's approval.
struct OMCORE_API ApprovalButton {
  ApprovalButton(std::string buttonName, ApprovalStatus action);

  std::string buttonName;
  /// What pressing it sends (`approved`, `rejected` or `recalled`).
  ApprovalStatus action;

  friend bool operator==(const ApprovalButton&, const ApprovalButton&) = default;
};

/// The approval of one record.
struct OMCORE_API ApprovalElement {
  std::string requester;
  std::string recordID;
  /// The buttons in the order approve, reject, recall; those the user may not press are left out.
  std::vector<ApprovalButton> actions;
  ApprovalForm approvalForm;
  bool isApprovalFinished = false;
};

/// What happened in one earlier step. The texts are plain text, as the server sent them.
struct OMCORE_API ApprovalElementEntity {
  std::string actionComment;
  std::string actionIcon;
  std::string submitterIdentifier;
  ApprovalStatus action = ApprovalStatus::unknown;
  std::string approvalID;
};

/// One earlier step of a record's approval.
struct OMCORE_API ApprovalRecordHistory {
  std::string actionTime;
  std::string approver;
  std::string actionDate;
  std::string timeStamp;
  ApprovalElementEntity entity;
};

/// A record's approval summary: the input of an approval action.
struct OMCORE_API ApprovalSummary {
  ApprovalElement approvalElement;
  /// One value per field of the record's metadata, in metadata order; a URL field whose object
  /// value holds no usable web address is left out.
  std::vector<RecordValue> recordValues;
  std::vector<ApprovalRecordHistory> recordHistories;
  /// The component the summary was fetched for; the action request is addressed with it.
  std::shared_ptr<const ComponentProtocol> component;
};

/// Reads a summary reply. Made for one reply.
///
/// The field values are the server's HTML. A URL field becomes a link only when it names an http
/// or https address: an object's "urllink", or the first anchor of its text (read on the document
/// model; the label is the anchor's text, entities decoded). Any other URL field text becomes a
/// rich-text value. Every rich-text value (also that one) is reduced by `HtmlSanitizer::sanitize`,
/// as a form's rich-text field is, since it reaches a web view. Other texts are kept as sent.
struct OMCORE_API ApprovalSummaryParser {
  JSONDictionary jsonDict;
  std::shared_ptr<const ComponentProtocol> component;

  /// Throws `ParsingError::valueNotFound` naming the first key that is missing or unusable
  /// ("approvalelement", "requestedby", ..., a field's link name), and "values" when "values" holds
  /// fewer objects than "meta" (a record is never shown for approval with fields missing).
  ApprovalSummary parse() const;
};

}  // namespace omcore
