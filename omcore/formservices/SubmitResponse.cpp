/*
 * Holds the outcome of a submit as either a saved or a refused response, kept in one variant so
 * that it cannot be both. A caller builds it with the success or failure factory, then asks
 * isSuccess or takes the pointer of the side it wants. The parts are taken by value and moved
 * along.
 */
#include "omcore/formservices/SubmitResponse.h"

namespace omcore {

SuccessResponse::SuccessResponse(std::optional<std::string> successMessage, std::vector<OpenUrlTask> openURLTasks,
                                 std::optional<std::string> paymentURL, std::optional<Choice> lookUpChoiceValue,
                                 std::optional<std::string> recordId)
    : successMessage(std::move(successMessage)),
      openURLTasks(std::move(openURLTasks)),
      paymentURL(std::move(paymentURL)),
      lookUpChoiceValue(std::move(lookUpChoiceValue)),
      recordId(std::move(recordId)) {}

FailureResponse::FailureResponse(std::optional<std::string> message, std::vector<FieldError> fieldErrors,
                                 std::vector<OpenUrlTask> openURLTasks)
    : message_(std::move(message)), fieldErrors_(std::move(fieldErrors)), openURLTasks_(std::move(openURLTasks)) {}

SubmitResponse SubmitResponse::success(SuccessResponse response) { return SubmitResponse(std::move(response)); }
SubmitResponse SubmitResponse::failure(FailureResponse response) { return SubmitResponse(std::move(response)); }

bool SubmitResponse::isSuccess() const noexcept { return std::holds_alternative<SuccessResponse>(value_); }
// Null for a failure. Otherwise it points into this object, so it must not be used after the
// object is gone.
const SuccessResponse* SubmitResponse::successResponse() const noexcept { return std::get_if<SuccessResponse>(&value_); }
const FailureResponse* SubmitResponse::failureResponse() const noexcept { return std::get_if<FailureResponse>(&value_); }

SubmitResponse::SubmitResponse(SuccessResponse response) : value_(std::move(response)) {}
SubmitResponse::SubmitResponse(FailureResponse response) : value_(std::move(response)) {}

}  // namespace omcore
