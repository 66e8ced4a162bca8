// The script reply envelope: what kind of reply a form script sent, and the change set or failure
// it becomes. Also the controller's construction and the small operations of the run's frame.

#include <nlohmann/json.hpp>

#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/QuvaUsageLimitModel.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/internal/WorkFlowDelegateCalls.h"

namespace omcore {

namespace {

// Compared only after the task list has been tried, so a reply carrying both tasks and this code
// still runs its tasks.
constexpr std::int64_t kEnvelopeSuccessCode = 3000;
constexpr std::int64_t kEnvelopeUsageLimitCode = 3580;
constexpr const char* kEnvelopeTasksNotFound = "Tasks not found";

// The task list: every element an object (an empty list counts); nothing for any other shape.
std::optional<std::vector<JSON>> envelopeTaskList(const JSONDictionary& reply) {
  auto tasks = reply.array<JSON>("tasks");
  if (!tasks) return std::nullopt;
  // One element that is no object rejects the whole list, so no part of it is applied.
  // {"tasks":[1],"code":3000} is then judged by its code and ends as a success without changes.
  for (const JSON& task : *tasks) {
    if (!task.is_object()) return std::nullopt;
  }
  return tasks;
}

// "description" text, else "message" text, else the texts of an "error" list joined with ",".
std::optional<std::string> envelopeMessage(const JSONDictionary& reply) {
  // A key holding another type is passed over, not treated as an error:
  // {"description":7,"message":"m"} gives "m".
  if (auto description = reply.text("description")) return description;
  if (auto message = reply.text("message")) return message;
  // An empty list still gives a message, the empty text, so {"code":4000,"error":[]} becomes a
  // change set with the `error` task instead of a rejection.
  if (auto errors = reply.array<std::string>("error")) {
    std::string joined;
    for (std::size_t k = 0; k < errors->size(); ++k) {
      if (k > 0) joined += ',';
      joined += (*errors)[k];
    }
    return joined;
  }
  return std::nullopt;
}

// The call count, the percentage and the admin flag must all be present with the right type, or
// there is no model at all; only the help link may be missing and then becomes the empty text.
std::optional<QuvaUsageLimitModel> envelopeUsageLimit(const JSONDictionary& reply) {
  const auto info = reply.object("pricing_error_info");
  if (!info || info->jsonDict().empty()) return std::nullopt;
  const auto calls = info->integralNumber("calls_per_month");
  if (!calls) return std::nullopt;
  const auto percent = info->integralNumber("usage_percent");
  if (!percent) return std::nullopt;
  // Only a JSON Boolean counts. The text "true" gives no model, and the reply ends as "Tasks not
  // found".
  const auto superAdmin = info->boolean("is_super_admin");
  if (!superAdmin) return std::nullopt;
  QuvaUsageLimitModel model;
  model.percentageLimit = *percent;
  model.apiCallsCount = *calls;
  model.userType = *superAdmin ? QuvaUsageLimitModel::UserType::admin : QuvaUsageLimitModel::UserType::user;
  model.pricingPageURL = info->text("pricing_help_link").value_or("");
  return model;
}

}  // namespace

namespace detail {

// Runs of the three types named here deliver their change set through the returned promise alone.
bool tellsDelegateOfOwnChangeSet(WorkFlowType type) noexcept {
  return type != WorkFlowType::onLoad && type != WorkFlowType::onAddRow && type != WorkFlowType::onDeleteRow;
}

// `call` runs later on the main queue, after the caller may have returned, so it must own whatever
// it captures.
void postToFormDelegate(const std::weak_ptr<FormOnUserInputResponseProtocol>& delegate,
                        std::function<void(FormOnUserInputResponseProtocol&)> call) {
  // Spares the queue a pointless block, also for a controller built without a delegate. It cannot
  // replace the lock inside the block.
  if (delegate.expired()) return;
  // The block holds the weak pointer, so waiting in the queue does not keep the screen alive; the
  // strong one lasts just for the call.
  DispatchQueue::main().async([delegate, call = std::move(call)] {
    // Loaded afresh: the screen may have gone while the block waited.
    if (const auto screen = delegate.lock()) call(*screen);
  });
}

// Takes a function instead of a finished change set: it is called on the main queue, and only if
// the screen still exists.
void postApplyChangeSet(const std::weak_ptr<FormOnUserInputResponseProtocol>& delegate,
                        std::function<WorkFlowChangeSet()> changeSet) {
  postToFormDelegate(delegate, [changeSet = std::move(changeSet)](FormOnUserInputResponseProtocol& screen) {
    screen.applyChangeSet(changeSet());
  });
}

}  // namespace detail

FormOnUserInputResponseProtocol::~FormOnUserInputResponseProtocol() = default;

// Parameters and members share their names and the parameters are moved from, so any code added to
// the body must read the members through `this`.
FormWorkFlowController::FormWorkFlowController(Form form, std::shared_ptr<const ComponentProtocol> component,
                                               std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                                               std::optional<std::string> viewLinkName,
                                               std::optional<LookUpAPIConfiguration> lookupAssistant,
                                               FieldAccessPath originFieldAccessPath)
    : form(std::move(form)),
      component(std::move(component)),
      delegate(std::move(delegate)),
      viewLinkName(std::move(viewLinkName)),
      lookupAssistant(std::move(lookupAssistant)),
      originFieldAccessPath(std::move(originFieldAccessPath)) {}

// The order of the checks decides the outcome, since several can match one reply. `recordLinkID`
// and `depth` matter to the task run alone.
Promise<WorkFlowChangeSet> FormWorkFlowController::executeSorlaWorkFlowOperation(
    const JSON& reply, std::optional<std::string> recordLinkID, WorkFlowType workFlowType, int depth) const {
  const auto dictionary = JSONDictionary::ifObject(reply);
  if (!dictionary) return Promise<WorkFlowChangeSet>::rejected(FormError::parsingError(kEnvelopeTasksNotFound));
  if (auto tasks = envelopeTaskList(*dictionary)) {
    // `tasks` is a local passed by reference and gone after the return, so the run must copy
    // whatever it needs later.
    return parseSorlaWorkFlowActions(*tasks, std::move(recordLinkID), workFlowType, depth);
  }
  const auto code = dictionary->integralNumber("code");
  // A message cannot stand in for the code: {"message":"m"} is rejected here.
  if (!code) return Promise<WorkFlowChangeSet>::rejected(FormError::parsingError(kEnvelopeTasksNotFound));
  // Tested before the message, so {"code":3000,"message":"ignored"} leaves the form's error text
  // as it was.
  if (*code == kEnvelopeSuccessCode) {
    return Promise<WorkFlowChangeSet>::fulfilled(WorkFlowChangeSet({}, {}, {}, form));
  }
  if (auto message = envelopeMessage(*dictionary)) {
    Form withMessage = form;
    withMessage.errorMessage = std::move(*message);
    WorkFlowChangeSet changeSet({}, {}, {FieldTaskType::error}, std::move(withMessage));
    if (detail::tellsDelegateOfOwnChangeSet(workFlowType)) {
      // Captures a copy because the original is moved into the promise below.
      detail::postApplyChangeSet(delegate, [changeSet] { return changeSet; });
    }
    return Promise<WorkFlowChangeSet>::fulfilled(std::move(changeSet));
  }
  // Reached only without a message; an incomplete usage block falls through to the rejection
  // below.
  if (*code == kEnvelopeUsageLimitCode) {
    if (auto usage = envelopeUsageLimit(*dictionary)) {
      return Promise<WorkFlowChangeSet>::rejected(FormError::quvaAPIUsageLimitError(std::move(*usage)));
    }
  }
  return Promise<WorkFlowChangeSet>::rejected(FormError::parsingError(kEnvelopeTasksNotFound));
}

Promise<WorkFlowChangeSet> FormWorkFlowController::fetchLocationIfNeeded(
    const FieldAccessPath& /*fieldAccessPath*/, const WorkFlowChangeSet& workFlowChangeSet,
    const std::weak_ptr<FormOnUserInputResponseProtocol>& /*delegate*/) {
  // Paths and task kinds together make up the field entries, so both lists are emptied; the
  // form-level tasks stay.
  WorkFlowChangeSet base = workFlowChangeSet;
  base.fieldAccessPathArray.clear();
  base.taskType.clear();
  return Promise<WorkFlowChangeSet>::fulfilled(std::move(base));
}

// A task kind not listed falls to the default and is refused for subform columns until it is added
// here.
bool FormWorkFlowController::shouldExecuteForSubForm(FieldTaskType taskType) noexcept {
  switch (taskType) {
    case FieldTaskType::clear:
    case FieldTaskType::fieldHide:
    case FieldTaskType::fieldShow:
    case FieldTaskType::fieldSetValue:
    case FieldTaskType::fieldEnable:
    case FieldTaskType::fieldDisable:
    case FieldTaskType::choiceSelect:
    case FieldTaskType::choiceDeSelect:
    case FieldTaskType::choiceSelectAll:
    case FieldTaskType::choiceDeSelectAll:
    case FieldTaskType::addValue:
    case FieldTaskType::lookupChoiceClear:
      return true;
    default:
      return false;
  }
}

}  // namespace omcore
