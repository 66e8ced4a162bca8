#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "omcore/app/OpenUrlTask.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Export.h"
#include "omcore/reference/Choice.h"

namespace omcore {

/// A message the server tied to one field of the submitted form.
struct OMCORE_API FieldError {
  /// The field the message belongs to: a main-form field, or a subform cell of a row the form holds.
  FieldAccessPath fieldAccessPath = FieldAccessPath::field("");
  /// The message as the server sent it.
  std::string errorMessage;

  friend bool operator==(const FieldError&, const FieldError&) = default;
};

/// A record the server saved.
struct OMCORE_API SuccessResponse {
  SuccessResponse() = default;
  SuccessResponse(std::optional<std::string> successMessage, std::vector<OpenUrlTask> openURLTasks,
                  std::optional<std::string> paymentURL, std::optional<Choice> lookUpChoiceValue,
                  std::optional<std::string> recordId);

  /// The server's message, as sent (character references kept).
  std::optional<std::string> successMessage;
  /// Follow-up links to open (at most one from a reply).
  std::vector<OpenUrlTask> openURLTasks;
  std::optional<std::string> paymentURL;
  /// The new record as an option of the lookup field the form was opened from.
  std::optional<Choice> lookUpChoiceValue;
  /// The id of the record created or changed.
  std::optional<std::string> recordId;
};

/// A submit the server refused, or a reply that could not be read.
class OMCORE_API FailureResponse {
 public:
  FailureResponse(std::optional<std::string> message, std::vector<FieldError> fieldErrors,
                  std::vector<OpenUrlTask> openURLTasks);

  /// The message to show, character references decoded.
  const std::optional<std::string>& message() const noexcept { return message_; }
  const std::vector<FieldError>& fieldErrors() const noexcept { return fieldErrors_; }
  const std::vector<OpenUrlTask>& openURLTasks() const noexcept { return openURLTasks_; }

 private:
  std::optional<std::string> message_;
  std::vector<FieldError> fieldErrors_;
  std::vector<OpenUrlTask> openURLTasks_;
};

/// The outcome of a submit or update as the server answered it. A refused submit is a value of
/// this type too (`failure`); only what the transport reports makes a `Result` fail.
class OMCORE_API SubmitResponse {
 public:
  static SubmitResponse success(SuccessResponse response);
  static SubmitResponse failure(FailureResponse response);

  bool isSuccess() const noexcept;
  /// The payload of each case; null for the other case.
  const SuccessResponse* successResponse() const noexcept;
  const FailureResponse* failureResponse() const noexcept;

 private:
  explicit SubmitResponse(SuccessResponse response);
  explicit SubmitResponse(FailureResponse response);

  std::variant<SuccessResponse, FailureResponse> value_;
};

}  // namespace omcore
