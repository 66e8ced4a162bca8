/*
 * Builds a report action from a decoded JSON object, with up to two confirmation prompts. Required
 * values go through the shared `detail` readers, whose errors leave the constructor and fail the
 * whole action. The prompts go through `optionalConfirmation`, which turns an `Error` into an
 * absent value, so a bad prompt costs only itself. Inside a prompt reading is all or nothing: one
 * failing button fails the prompt.
 */
#include "omcore/report/model/CustomAction.h"

#include "omcore/core/JSONDictionary.h"
#include "omcore/report/internal/ReportJSONReading.h"

namespace omcore {

namespace {

std::vector<CustomAction::Confirmation::Action> confirmationButtons(const JSONDictionary& jsonObject) {
  auto buttons = jsonObject.array<JSONDictionary>("buttons");
  if (!buttons) throw Error(ParsingError::valueNotFound("buttons"));
  std::vector<CustomAction::Confirmation::Action> actions;
  actions.reserve(buttons->size());
  // Each element goes to the JSON constructor of the button; if that throws, the list built so far
  // is dropped with it.
  for (const auto& button : *buttons) actions.emplace_back(button);
  return actions;
}

std::string confirmationMessage(const JSONDictionary& jsonObject) {
  auto message = jsonObject.object("message");
  if (!message) throw Error(ParsingError::valueNotFound("message"));
  return detail::requiredReportText(*message, "content");
}

// A confirmation that cannot be read is left out; the action stands without it.
std::optional<CustomAction::Confirmation> optionalConfirmation(const JSONDictionary& jsonObject, std::string_view key) {
  auto object = jsonObject.object(key);
  if (!object) return std::nullopt;
  // Only `Error` is caught, so an exception of another type, such as `std::bad_alloc`, still
  // leaves the action's constructor.
  try {
    return CustomAction::Confirmation(*object);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

const char* caseName(AlertActionStyle style) noexcept {
  return style == AlertActionStyle::cancel ? "cancel" : "default";
}

CustomAction::Confirmation::Action::Action(std::string title, AlertActionStyle style)
    : title(std::move(title)), style(style) {}

// Members are set in declaration order, title before style, so a button lacking both keys fails
// with "label".
CustomAction::Confirmation::Action::Action(const JSONDictionary& jsonObject)
    : title(detail::requiredReportText(jsonObject, "label")),
      style(detail::requiredReportInteger(jsonObject, "type") == 2 ? AlertActionStyle::cancel
                                                                   : AlertActionStyle::default_) {}

CustomAction::Confirmation::Confirmation(std::vector<Action> actions, std::string message)
    : actions(std::move(actions)), message(std::move(message)) {}

CustomAction::Confirmation::Confirmation(const JSONDictionary& jsonObject)
    : message(confirmationMessage(jsonObject)) {
  // `actions` is declared before `message`, so in the initializer list it would be read first.
  // Assigning it here makes an object that lacks both fail with "message".
  actions = confirmationButtons(jsonObject);
}

CustomAction::CustomAction(std::string functionId, std::string displayName, std::string workFlowLinkName,
                           std::optional<Confirmation> singleRecordConfirmation,
                           std::optional<Confirmation> multipleRecordConfirmation, bool isCriteria,
                           bool isReportHeader, bool isEachRecord, bool isMenuAction)
    : functionId(std::move(functionId)),
      displayName(std::move(displayName)),
      workFlowLinkName(std::move(workFlowLinkName)),
      singleRecordConfirmation(std::move(singleRecordConfirmation)),
      multipleRecordConfirmation(std::move(multipleRecordConfirmation)),
      isCriteria(isCriteria),
      isReportHeader(isReportHeader),
      isEachRecord(isEachRecord),
      isMenuAction(isMenuAction) {}

CustomAction::CustomAction(const JSONDictionary& jsonObject)
    : functionId(detail::requiredReportText(jsonObject, "functionid")),
      displayName(detail::requiredReportText(jsonObject, "displayname")),
      isCriteria(detail::requiredReportBoolean(jsonObject, "iscriteria")),
      isReportHeader(detail::requiredReportBoolean(jsonObject, "isreportheader")),
      isEachRecord(detail::requiredReportBoolean(jsonObject, "iseachrecord")),
      isMenuAction(detail::requiredReportBoolean(jsonObject, "ismenuaction")) {
  // Read in the body because the member is declared before the Booleans and would be initialized
  // ahead of them. With "iscriteria" and "workflowlinkname" both missing, the error therefore
  // names "iscriteria".
  workFlowLinkName = detail::requiredReportText(jsonObject, "workflowlinkname");
  singleRecordConfirmation = optionalConfirmation(jsonObject, "singlerecordconfirmmessage");
  multipleRecordConfirmation = optionalConfirmation(jsonObject, "bulkrecordconfirmmessage");
}

}  // namespace omcore
