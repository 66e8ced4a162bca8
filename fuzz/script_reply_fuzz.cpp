// Script replies as the server might send them, run against a fixture form: the body is read as
// JSON, the envelope decides what it is, and a task list goes through the interpreter, whose
// follow-up runs answer at once. Nothing may crash or hang; a failure is one of the framework's
// typed errors (a form error or a response error), and a change set keeps the form's fields.
//
// Input: the reply body. Its length chooses the run's type (on user input, waiting for its
// follow-ups, or on load, answering at once).

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Data.h"
#include "omcore/workflow/FormWorkFlowAdapter.h"
#include "omcore/workflow/WorkFlowFollowUps.h"
#include "testing/WorkFlowFixture.h"

namespace {

using namespace omcore;

// Follow-ups that end at once with a change set recording nothing.
class ScriptReplyFuzzFollowUps final : public WorkFlowFollowUps {
 public:
  Promise<WorkFlowChangeSet> userInputChain(const FormWorkFlowController&, const Form& form,
                                            const std::optional<std::string>&, const FieldAccessPath&, bool,
                                            int) override {
    return done(form);
  }
  Promise<WorkFlowChangeSet> selectAll(const FormWorkFlowController&, const FieldAccessPath&, const Form& form,
                                       int) override {
    return done(form);
  }
  std::optional<WorkFlowChangeSet> clearDependentLookups(const FormWorkFlowController&, const Form&,
                                                         const std::optional<std::string>&,
                                                         const FieldAccessPath&) override {
    return std::nullopt;
  }
  Promise<WorkFlowChangeSet> aiRun(const FormWorkFlowController&, const Form& form, const std::optional<std::string>&,
                                   const FieldAccessPath&, FieldTaskType, WorkFlowType, bool, int) override {
    return done(form);
  }

 private:
  static Promise<WorkFlowChangeSet> done(const Form& form) {
    return Promise<WorkFlowChangeSet>::fulfilled(WorkFlowChangeSet({}, {}, {}, form));
  }
};

const Form& scriptReplyFuzzForm() {
  static const Form form = [] {
    Form built = testing::workFlowForm();
    for (const char* linkName : {"Title", "Price", "Status"}) {
      auto field = built.getField(linkName);
      field->editFieldBase().onUserInputExists = true;
      field->editFieldBase().formulaExists = true;
      built.setField(*field);
    }
    return built;
  }();
  return form;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    installWorkFlowFollowUps(std::make_shared<ScriptReplyFuzzFollowUps>());
    return true;
  }();
  (void)installed;
  const Form& form = scriptReplyFuzzForm();
  const WorkFlowType type = size % 2 == 0 ? WorkFlowType::onUserInput : WorkFlowType::onLoad;
  const auto run = FormWorkFlowAdapter::executeSorlaWorkFlowActions(
      Promise<Data>::fulfilled(Data(data, data + size)), form, type, "rec", std::nullopt, std::nullopt,
      std::make_shared<FormComponent>(form), FieldAccessPath::field("Title"));
  try {
    const auto changeSet = run.wait(std::chrono::seconds(30));
    if (!changeSet) std::abort();  // a hang
    if (changeSet->alteredForm.fields().size() != form.fields().size()) std::abort();
    if (changeSet->fieldAccessPathArray.size() != changeSet->taskType.size()) std::abort();
  } catch (const Error& error) {
    if (!error.is<FormError>() && !error.is<CommonError>()) std::abort();
  }
  return 0;
}
