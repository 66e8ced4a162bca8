#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Promise.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/WorkFlowFollowUps.h"
#include "testing/Await.h"
#include "testing/WorkFlowFixture.h"

// What the script-run tests share: a host form screen that records what it is told and where, a
// set of follow-up runs whose answers each test decides, and the task texts of a reply.

namespace omcore::testing {

/// One call a recording screen received, in arrival order.
struct FormDelegateEvent {
  std::string kind;  // "applyChangeSet", "started", "finished", "completed"
  std::optional<FieldAccessPath> path;
  std::optional<std::string> tagId;
  std::optional<Error> error;
};

/// A form screen that records every call, with whether it came on the main queue.
class RecordingFormDelegate final : public FormOnUserInputResponseProtocol {
 public:
  explicit RecordingFormDelegate(std::optional<Form> current = std::nullopt) : current_(std::move(current)) {}

  void applyChangeSet(const WorkFlowChangeSet& changeSet) override {
    std::lock_guard lock(mutex_);
    applied_.push_back(changeSet);
    events_.push_back({"applyChangeSet", std::nullopt, std::nullopt, std::nullopt});
    noteQueue();
    appliedChanged_.notify_all();
  }
  void sorlaStarted(const FieldAccessPath& path, const std::optional<std::string>& tagId) override {
    noteOther({"started", path, tagId, std::nullopt});
  }
  void sorlaFinished(const FieldAccessPath& path, const std::optional<std::string>& tagId,
                     const std::optional<Error>& error) override {
    noteOther({"finished", path, tagId, error});
  }
  void sorlaCompleted(const FieldAccessPath& path, const std::optional<std::string>& tagId) override {
    noteOther({"completed", path, tagId, std::nullopt});
  }
  std::optional<Form> currentForm() override {
    std::lock_guard lock(mutex_);
    ++currentFormCalls_;
    noteQueue();
    return current_;
  }

  std::vector<WorkFlowChangeSet> applied() const {
    std::lock_guard lock(mutex_);
    return applied_;
  }
  /// Every call in arrival order.
  std::vector<FormDelegateEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  /// The kinds of `events()`.
  std::vector<std::string> eventKinds() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> kinds;
    for (const FormDelegateEvent& event : events_) kinds.push_back(event.kind);
    return kinds;
  }
  /// Waits until at least `count` calls have arrived; false on timeout.
  bool waitForEvents(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return appliedChanged_.wait_for(lock, kSettleTimeout, [&] { return events_.size() >= count; });
  }
  /// Waits until at least `count` change sets have arrived; false on timeout.
  bool waitForApplied(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return appliedChanged_.wait_for(lock, kSettleTimeout, [&] { return applied_.size() >= count; });
  }
  int currentFormCalls() const {
    std::lock_guard lock(mutex_);
    return currentFormCalls_;
  }
  int callsOffMain() const {
    std::lock_guard lock(mutex_);
    return callsOffMain_;
  }

 private:
  void noteOther(FormDelegateEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    noteQueue();
    appliedChanged_.notify_all();
  }
  void noteQueue() {
    const auto queue = DispatchQueue::current();
    if (!queue || !(*queue == DispatchQueue::main())) ++callsOffMain_;
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable appliedChanged_;
  std::optional<Form> current_;
  std::vector<WorkFlowChangeSet> applied_;
  std::vector<FormDelegateEvent> events_;
  int currentFormCalls_ = 0;
  int callsOffMain_ = 0;
};

/// One follow-up run a task list asked for.
struct FollowUpCall {
  std::string kind;  // "script", "selectAll", "clear", "ai", "aiDetached"
  FieldAccessPath path;
  bool isFormula = false;
  int depth = 0;
};

/// Follow-up runs that record each call and answer with what the test's function gives (by
/// default an already fulfilled change set over the given form recording nothing).
class FakeFollowUps final : public WorkFlowFollowUps {
 public:
  using Answer = std::function<Promise<WorkFlowChangeSet>(const FormWorkFlowController&, const Form&,
                                                         const FollowUpCall&)>;

  /// What clearing the lookups that depend on a path gives (nothing by default).
  using Clearing = std::function<std::optional<WorkFlowChangeSet>(const Form&, const FieldAccessPath&)>;

  explicit FakeFollowUps(Answer answer = {}, Clearing clearing = {})
      : answer_(std::move(answer)), clearing_(std::move(clearing)) {}

  Promise<WorkFlowChangeSet> userInputChain(const FormWorkFlowController& controller, const Form& form,
                                            const std::optional<std::string>&, const FieldAccessPath& field,
                                            bool isFormula, int depth) override {
    return answer(controller, form, {"script", field, isFormula, depth});
  }
  Promise<WorkFlowChangeSet> selectAll(const FormWorkFlowController& controller, const FieldAccessPath& field,
                                       const Form& form, int depth) override {
    return answer(controller, form, {"selectAll", field, false, depth});
  }
  std::optional<WorkFlowChangeSet> clearDependentLookups(const FormWorkFlowController&, const Form& form,
                                                         const std::optional<std::string>&,
                                                         const FieldAccessPath& origin) override {
    if (!clearing_) return std::nullopt;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({"clear", origin, false, 0});
    }
    return clearing_(form, origin);
  }
  Promise<WorkFlowChangeSet> aiRun(const FormWorkFlowController& controller, const Form& form,
                                   const std::optional<std::string>&, const FieldAccessPath& field, FieldTaskType,
                                   WorkFlowType, bool awaited, int depth) override {
    if (!awaited) {
      // Detached: nothing waits for it, so the test's answers are kept for the awaited runs.
      std::lock_guard lock(mutex_);
      calls_.push_back({"aiDetached", field, false, depth});
      return Promise<WorkFlowChangeSet>::fulfilled(WorkFlowChangeSet({}, {}, {}, form));
    }
    return answer(controller, form, {"ai", field, false, depth});
  }

  std::vector<FollowUpCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  Promise<WorkFlowChangeSet> answer(const FormWorkFlowController& controller, const Form& form, FollowUpCall call) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    }
    if (answer_) return answer_(controller, form, call);
    return Promise<WorkFlowChangeSet>::fulfilled(WorkFlowChangeSet({}, {}, {}, form));
  }

  mutable std::mutex mutex_;
  Answer answer_;
  Clearing clearing_;
  std::vector<FollowUpCall> calls_;
};

/// Installs follow-up runs for one test and removes them at its end.
class InstalledFollowUps {
 public:
  explicit InstalledFollowUps(std::shared_ptr<WorkFlowFollowUps> followUps) { installWorkFlowFollowUps(std::move(followUps)); }
  ~InstalledFollowUps() { installWorkFlowFollowUps(nullptr); }
  InstalledFollowUps(const InstalledFollowUps&) = delete;
  InstalledFollowUps& operator=(const InstalledFollowUps&) = delete;
};

/// The task list of a reply written as JSON text (a list of objects).
inline std::vector<JSON> workFlowTasks(std::string_view text) {
  std::vector<JSON> tasks;
  for (const JSON& task : JSON::parse(text)) tasks.push_back(task);
  return tasks;
}

/// A controller over `form` with the form as its component.
inline FormWorkFlowController workFlowController(const Form& form,
                                                 std::weak_ptr<FormOnUserInputResponseProtocol> delegate = {}) {
  return FormWorkFlowController(form, std::make_shared<FormComponent>(form), std::move(delegate));
}

/// `form` with the field `linkName` given an on-user-input script or a formula.
inline Form workFlowFormWithScript(Form form, std::string_view linkName, bool onUserInput, bool formula) {
  auto field = form.getField(linkName);
  field->editFieldBase().onUserInputExists = onUserInput;
  field->editFieldBase().formulaExists = formula;
  form.setField(*field);
  return form;
}

/// Waits until everything queued on the main queue so far has run.
inline bool drainMainQueue() {
  const Promise<bool> marker(DispatchQueue::main(), [](auto resolve, auto) { resolve(true); });
  return marker.wait(kSettleTimeout).has_value();
}

}  // namespace omcore::testing
