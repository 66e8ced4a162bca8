#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

class JSONDictionary;

/// How a confirmation button is drawn: the cancelling one apart from the others.
enum class AlertActionStyle { default_, cancel };

/// "default" for `default_`, "cancel" otherwise.
OMCORE_API const char* caseName(AlertActionStyle style) noexcept;

/// A report action that runs a server-side workflow on one or more records, after an optional
/// confirmation.
struct OMCORE_API CustomAction {
  /// The question and buttons shown before the action runs.
  struct OMCORE_API Confirmation {
    /// One button.
    struct OMCORE_API Action {
      Action(std::string title, AlertActionStyle style);
      /// "label" (a text or number) is the title; "type" (an integer, or a text that is one) gives
      /// the style: 2 `cancel`, any other number `default_`. Either missing or unusable throws
      /// `ParsingError::valueNotFound` with its key.
      explicit Action(const JSONDictionary& jsonObject);

      std::string title;
      AlertActionStyle style;

      friend bool operator==(const Action&, const Action&) = default;
    };

    Confirmation(std::vector<Action> actions, std::string message);
    /// "message" must be an object whose "content" is the message; "buttons" a list of button
    /// objects (empty allowed). Anything missing or unusable, a failing button included, throws.
    explicit Confirmation(const JSONDictionary& jsonObject);

    /// The buttons in the server's order.
    std::vector<Action> actions;
    std::string message;

    friend bool operator==(const Confirmation&, const Confirmation&) = default;
  };

  /// Reads "functionid", "displayname", "iscriteria", "isreportheader", "iseachrecord",
  /// "ismenuaction" and "workflowlinkname" in this order, each required (texts take a number as
  /// its text form; Booleans are JSON Booleans or the texts "true" and "false"): the first missing
  /// or unusable one throws `ParsingError::valueNotFound` with its key. A
  /// "singlerecordconfirmmessage" or "bulkrecordconfirmmessage" that is missing, no object or not
  /// a confirmation leaves that confirmation absent.
  explicit CustomAction(const JSONDictionary& jsonObject);

  CustomAction(std::string functionId, std::string displayName, std::string workFlowLinkName,
               std::optional<Confirmation> singleRecordConfirmation,
               std::optional<Confirmation> multipleRecordConfirmation, bool isCriteria, bool isReportHeader,
               bool isEachRecord, bool isMenuAction);

  /// Menus refer to the action by it.
  std::string functionId;
  std::string displayName;
  /// The link name of the workflow the server runs.
  std::string workFlowLinkName;
  std::optional<Confirmation> singleRecordConfirmation;
  std::optional<Confirmation> multipleRecordConfirmation;
  /// The action may run only on records that list it.
  bool isCriteria;
  bool isReportHeader;
  bool isEachRecord;
  bool isMenuAction;

  friend bool operator==(const CustomAction&, const CustomAction&) = default;
};

}  // namespace omcore
