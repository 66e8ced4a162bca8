/*
 * Finds the AI fields that depend on a changed field, clears those with an empty input, requests
 * those with complete inputs and merges the outcomes into one change set. executeAllQuvaAPI()
 * calls checkQuvaReturnChangeSet(), which runs a QuvaFieldRun on the default queue and waits for
 * its requests to settle. The run reads from the form it was given and clears in a working copy,
 * so a clearing does not alter what a later request sends. Failures end up in followUpErrors, and
 * executeQuvaWithOnUserInput() goes on to the user-input run with the merged form.
 */
#include "omcore/ai/QuvaUtils.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "omcore/ai/QuvaCalculateAPIService.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/rules/FieldTaskType.h"
#include "omcore/workflow/OnUserInputUtils.h"
#include "omcore/workflow/internal/WorkFlowDelegateCalls.h"

namespace omcore {
namespace {

// Takes the last non-empty piece between slashes: "/var/mobile/scan.png" gives "scan.png" and
// "a/b/" gives "b". A missing path, or one made of slashes alone, counts as empty.
ValueAttributes quvaMediaValue(const std::optional<std::string>& sourcePath) {
  if (!sourcePath) return {std::nullopt, true};
  std::string_view rest = *sourcePath;
  std::string_view last;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) last = piece;
    // Without this exit, npos + 1 would wrap to 0, nothing would be removed and the loop would not
    // end.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (last.empty()) return {std::nullopt, true};
  // The value may still be missing when the path has a host. It is not marked empty, so it blocks
  // the request without clearing the AI field.
  return {QuvaUtils::getMediaFieldValue(last, *sourcePath), false};
}

// The key a dependent is sent under: the template field's link name of a subform cell, else the
// field's own.
std::string quvaDependentKey(const FieldAccessPath& path) {
  return path.kind() == FieldAccessPath::Case::subFormField ? path.fieldLinkName() : path.linkName();
}

// Where the changed field lies: a main-form field, or one row of a subform (its link name, the
// row's id, and the row once found).
struct QuvaChangedPlace {
  // The path as the dictionaries spell it. For a row cell its row id is blank, because
  // dependencies are declared per column and not per row.
  FieldAccessPath lookupPath;
  std::optional<std::string> subForm;
  std::string entryId;
};

// The row `entryId` of the top-level subform `subForm`, with its position; nothing when the form
// holds no such subform or the subform no such row (the index is checked against the rows).
std::optional<std::pair<SubFormEntry, std::int64_t>> quvaRow(const Form& form, const std::string& subForm,
                                                             const std::string& entryId) {
  const auto field = form.getField(std::string_view(subForm));
  const auto* rows = field ? field->typeCast<SubFormField>() : nullptr;
  if (rows == nullptr) return std::nullopt;
  const auto& indices = rows->getEntryIndices();
  const auto at = indices.find(entryId);
  if (at == indices.end() || at->second < 0 || at->second >= rows->getEntriesCount()) return std::nullopt;
  // The pair holds its own copy of the entry, since rows points into the local field.
  return std::pair{rows->getEntries()[static_cast<std::size_t>(at->second)], at->second};
}

// What the run's body leaves for the join: the clearing, and the requests in start order.
struct QuvaRunPlan {
  std::optional<WorkFlowChangeSet> cleared;
  std::vector<Promise<WorkFlowChangeSet>> requests;
};

// Good for one run() call, because the clearings pile up in the members. It keeps a reference to
// the form, which must outlive it.
class QuvaFieldRun {
 public:
  QuvaFieldRun(const Form& form, FieldAccessPath changed, std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
               int depth)
      : form_(form), working_(form), changed_(std::move(changed)), delegate_(std::move(delegate)), depth_(depth) {}

  QuvaRunPlan run() {
    QuvaRunPlan plan;
    const auto place = changedPlace();
    if (!place) return plan;
    const CustomisedQUVAInfo* models = nullptr;
    if (const auto* dictionary = form_.customQuvaInformationDict()) {
      if (const auto found = dictionary->find(place->lookupPath); found != dictionary->end()) models = &found->second;
    }
    for (const QuvaAttributes& computation :
         QuvaUtils::checkForQuvaField(form_.quvaFieldDictionary(), models, place->lookupPath)) {
      compute(*place, computation, plan);
    }
    if (!clearedPaths_.empty()) {
      // The kinds run parallel to the paths, one for each cleared field.
      std::vector<FieldTaskType> kinds(clearedPaths_.size(), FieldTaskType::fieldSetValue);
      WorkFlowChangeSet cleared(clearedPaths_, std::move(kinds), {}, working_);
      // The lambda takes its copy before the change set is moved into the plan. All the clearings
      // go to the screen in a single call.
      detail::postApplyChangeSet(delegate_, [cleared] { return cleared; });
      plan.cleared = std::move(cleared);
    }
    return plan;
  }

 private:
  std::optional<QuvaChangedPlace> changedPlace() const {
    switch (changed_.kind()) {
      case FieldAccessPath::Case::field:
        return QuvaChangedPlace{changed_, std::nullopt, {}};
      case FieldAccessPath::Case::subFormField:
        // A change to qty in row r1 of S is looked up as S, blank row, qty; the row id is kept
        // apart for reading and clearing.
        return QuvaChangedPlace{FieldAccessPath::subFormField(changed_.linkName(), "", changed_.fieldLinkName()),
                                changed_.linkName(), changed_.entryId()};
      case FieldAccessPath::Case::compositeField:
      case FieldAccessPath::Case::subFormCompositeField:
        return std::nullopt;
    }
    return std::nullopt;
  }

  // Handles one AI field: collects the inputs, clears on an empty one and sends when each key has
  // a text. With qty "3" and price "" it clears and sends nothing; with "3" and "10" it only
  // sends.
  void compute(const QuvaChangedPlace& place, const QuvaAttributes& computation, QuvaRunPlan& plan) {
    std::vector<std::string> keys;
    keys.reserve(computation.dependentFieldAccessPaths.size());
    for (const FieldAccessPath& dependent : computation.dependentFieldAccessPaths) {
      keys.push_back(quvaDependentKey(dependent));
    }

    std::vector<ValueAttributes> values;
    std::optional<std::int64_t> rowNumber;
    if (!place.subForm) {
      for (const std::string& key : keys) {
        // A key that the form does not hold adds no value. That does not clear the AI field, but
        // the count check below then stops the request.
        if (const auto index = form_.getIndex(key)) values.push_back(QuvaUtils::getvalue(form_.getValue(*index)));
      }
    } else {
      const auto row = quvaRow(form_, *place.subForm, place.entryId);
      if (!row) return;  // not a row of this subform: nothing is sent or cleared
      rowNumber = row->second;
      for (const std::string& key : keys) {
        const auto cell = row->first.entry.find(FieldAccessPath::subFormField(*place.subForm, row->first.entryId, key));
        if (cell != row->first.entry.end()) values.push_back(QuvaUtils::getvalue(getValue(cell->second)));
      }
    }

    const std::string aiName = quvaDependentKey(computation.quvaFieldAccessPath);
    const bool anyEmpty = std::any_of(values.begin(), values.end(), [](const ValueAttributes& v) { return v.isEmpty; });
    // Model runs are left out because their AI path is the input field itself, so clearing would
    // wipe what was just entered.
    if (!computation.modelID && anyEmpty) clear(place, computation.quvaFieldAccessPath, aiName);

    std::vector<std::string> texts;
    for (const ValueAttributes& value : values) {
      if (value.value) texts.push_back(*value.value);
    }
    // createParametes() pairs keys and texts by position, so a gap would put values under the
    // wrong names. Equal counts mean that no input was skipped.
    if (texts.size() != keys.size()) return;
    JSON body = QuvaUtils::createParametes(keys, texts, place.subForm);
    const QuvaCalculateAPIService service(form_, std::make_shared<FormComponent>(form_), changed_, computation.modelID,
                                          QuvaFieldName{aiName, place.subForm}, rowNumber, std::move(body),
                                          form_.formType, delegate_, depth_);
    // The position in this list is the start order, which the merge follows whatever order the
    // replies arrive in.
    plan.requests.push_back(service.execute());
  }

  void clear(const QuvaChangedPlace& place, const FieldAccessPath& aiPath, const std::string& aiName) {
    if (!place.subForm) {
      clearedPaths_.push_back(aiPath);
      auto field = working_.getField(aiPath);
      if (!field || field->typeCast<QuvaField>() == nullptr || !working_.getIndex(field->fieldBase().linkName)) return;
      auto* ai = field->edit<QuvaField>();
      ai->fieldValue.setValue("");
      // A custom AI field shows its inner field's value, so that is emptied too.
      if (ai->isCustomQuvaField && ai->customQuvaField) ai->setCustomQuvaFieldValue(TextFieldValue());
      // Puts the edited field back; until then the working form still shows the old value.
      working_.setField(std::move(*field));
      return;
    }
    const FieldAccessPath cell = FieldAccessPath::subFormField(*place.subForm, place.entryId, aiName);
    clearedPaths_.push_back(cell);
    auto found = working_.getFieldAndIndex(FieldAccessPath::field(*place.subForm));
    if (!found) return;
    auto* rows = found->field.edit<SubFormField>();
    if (rows == nullptr || !quvaRow(working_, *place.subForm, place.entryId)) return;
    // Replaces just this cell with an empty text value, leaving the other cells and rows as they
    // are.
    rows->updateEntry(std::string_view(place.entryId), cell, FieldValue(TextFieldValue()));
    working_.setField(std::move(found->field), found->index);
  }

  const Form& form_;
  Form working_;
  FieldAccessPath changed_;
  std::weak_ptr<FormOnUserInputResponseProtocol> delegate_;
  int depth_;
  std::vector<FieldAccessPath> clearedPaths_;
};

}  // namespace

// Gives one of three answers: a text to send, nothing and empty (clears an ordinary AI field), or
// nothing but not empty (neither sends nor clears). Value kinds not handled here get the third.
ValueAttributes QuvaUtils::getvalue(const InputValues& from) {
  if (const auto* text = std::get_if<InputValues::TextFieldValueCase>(&from.value)) {
    if (text->fieldValue.empty()) return {std::nullopt, true};
    return {text->fieldValue, false};
  }
  if (const auto* single = std::get_if<InputValues::SingleSelectChoiceFieldValueCase>(&from.value)) {
    if (!single->fieldValue.selectedChoice) return {std::nullopt, true};
    // A choice is sent by its key.
    return {single->fieldValue.selectedChoice->key, false};
  }
  if (const auto* media = std::get_if<InputValues::MediaFieldValueCase>(&from.value)) {
    return quvaMediaValue(media->fieldValue.sourcePath());
  }
  if (const auto* image = std::get_if<InputValues::ImageFieldValueCase>(&from.value)) {
    return quvaMediaValue(image->fieldValue.sourcePath());
  }
  return {std::nullopt, false};
}

// A path that parses as a URL with a non-empty host yields nothing, which keeps it from being
// sent. Any other path yields the given name.
std::optional<std::string> QuvaUtils::getMediaFieldValue(std::string_view from, std::string_view sourcePath) {
  if (const auto url = URLComponents::fromString(sourcePath)) {
    if (const auto host = url->host(); host && !host->empty()) return std::nullopt;
  }
  return std::string(from);
}

// Keys qty and price with "3" and "10" give {"data":{"qty":"3","price":"10"}}; with subform S the
// pairs become the single element of an array under "S". Surplus keys or values are dropped, and a
// repeated key keeps its last value.
JSON QuvaUtils::createParametes(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                                const std::optional<std::string>& subFormLinkName) {
  JSON pairs = JSON::object();
  const std::size_t count = std::min(keys.size(), values.size());
  for (std::size_t i = 0; i < count; ++i) pairs[keys[i]] = values[i];
  JSON data = JSON::object();
  if (subFormLinkName) {
    data[*subFormLinkName] = JSON::array({std::move(pairs)});
  } else {
    data = std::move(pairs);
  }
  return JSON{{"data", std::move(data)}};
}

// Matches the path exactly, so a row cell must come with its row id blank. Ordinary computations
// come first, sorted, followed by one per model in the order the models are listed.
std::vector<QuvaAttributes> QuvaUtils::checkForQuvaField(const Form::QuvaFieldDictionary& quvaFieldDictionary,
                                                         const CustomisedQUVAInfo* customQuvaInformation,
                                                         const FieldAccessPath& fieldAccessPath) {
  std::vector<QuvaAttributes> ordinary;
  for (const auto& [aiField, dependents] : quvaFieldDictionary) {
    if (std::find(dependents.begin(), dependents.end(), fieldAccessPath) != dependents.end()) {
      ordinary.push_back(QuvaAttributes{aiField, dependents, std::nullopt});
    }
  }
  // The dictionary has no order of its own; the AI fields' paths give a stable one.
  std::sort(ordinary.begin(), ordinary.end(), [](const QuvaAttributes& a, const QuvaAttributes& b) {
    const auto& x = a.quvaFieldAccessPath;
    const auto& y = b.quvaFieldAccessPath;
    return std::tuple(x.kind(), x.linkName(), x.fieldLinkName()) < std::tuple(y.kind(), y.linkName(), y.fieldLinkName());
  });
  if (customQuvaInformation != nullptr) {
    const FieldAccessPath& input = customQuvaInformation->dependentFieldAccessPath;
    for (const std::string& model : customQuvaInformation->modelsID) {
      // The input is both the addressed field and the only dependent, so the request goes to the
      // input field's path.
      ordinary.push_back(QuvaAttributes{input, {input}, model});
    }
  }
  return ordinary;
}

Promise<QuvaRunOutcomes> QuvaUtils::checkQuvaReturnChangeSet(const Form& form, const FieldAccessPath& fieldAccessPath,
                                                             std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                                                             int depth) {
  const auto queue = Promises::defaultQueue();
  // Running the work as the promise's body on the queue lets the caller return first. The plan is
  // shared because the joining steps below still need it after the body has ended.
  return Promise<std::shared_ptr<QuvaRunPlan>>(
             queue,
             [form, fieldAccessPath, delegate, depth](auto resolve, auto) {
               resolve(std::make_shared<QuvaRunPlan>(QuvaFieldRun(form, fieldAccessPath, delegate, depth).run()));
             })
      .then(queue, [](const std::shared_ptr<QuvaRunPlan>& plan) {
        return settleFollowUps(plan->requests).map([plan](const std::vector<FollowUpOutcome>& requests) {
          QuvaRunOutcomes outcomes;
          outcomes.reserve(requests.size() + 1);
          // The clearing goes first, so the merge lists cleared fields ahead of the calculated
          // ones.
          if (plan->cleared) outcomes.emplace_back(*plan->cleared);
          outcomes.insert(outcomes.end(), requests.begin(), requests.end());
          return outcomes;
        });
      })
      .recover(queue, [](const Error& error) { return QuvaRunOutcomes{FollowUpOutcome(error)}; });
}

Promise<WorkFlowChangeSet> QuvaUtils::executeAllQuvaAPI(const SorlaProperties& sorlaProperties,
                                                        const FieldAccessPath& fieldAccessPath,
                                                        std::weak_ptr<FormOnUserInputResponseProtocol> delegate,
                                                        int depth) {
  const auto queue = Promises::defaultQueue();
  const Form form = sorlaProperties.form;
  return checkQuvaReturnChangeSet(form, fieldAccessPath, std::move(delegate), depth)
      .map(queue, [form](const QuvaRunOutcomes& outcomes) {
        // The starting point is an empty change set on the original form, so a run without
        // outcomes returns that form unchanged.
        return mergeFollowUpOutcomes(WorkFlowChangeSet({}, {}, {}, form), outcomes);
      })
      .recover(queue, [form](const Error& error) {
        // Even a failed join answers with the original form and lists the error, so callers can go
        // on working with alteredForm.
        WorkFlowChangeSet unchanged({}, {}, {}, form);
        unchanged.followUpErrors.push_back(error);
        return unchanged;
      });
}

// The user-input run has to wait for the AI run, because it works on the form that already holds
// the calculated and cleared values.
void QuvaUtils::executeQuvaWithOnUserInput(const SorlaProperties& sorlaProperties,
                                           const FieldAccessPath& fieldAccessPath,
                                           std::weak_ptr<FormOnUserInputResponseProtocol> delegate) {
  (void)executeAllQuvaAPI(sorlaProperties, fieldAccessPath, delegate)
      .map(Promises::defaultQueue(), [sorlaProperties, fieldAccessPath, delegate](const WorkFlowChangeSet& computed) {
        // The captured properties are const inside the lambda, so the new form is set on a copy.
        SorlaProperties withAI = sorlaProperties;
        withAI.form = computed.alteredForm;
        try {
          OnUserInputUtils{std::move(withAI), delegate}.proceedForUserInputChanges(fieldAccessPath);
        } catch (const Error&) {
          // The context the form's mode needs is missing: the screen hears that the run failed.
          Form failed = sorlaProperties.form;
          // The report is built on the form from before the AI run, with the error text added.
          failed.errorMessage = std::string(kContextErrorText);
          const WorkFlowChangeSet report({}, {}, {FieldTaskType::error}, std::move(failed));
          // Both calls share one post, so the screen gets the report before it hears that the run
          // is complete.
          detail::postToFormDelegate(delegate, [report, path = fieldAccessPath, tag = sorlaProperties.tagId](
                                                   FormOnUserInputResponseProtocol& host) {
            host.applyChangeSet(report);
            host.sorlaCompleted(path, tag);
          });
        }
      });
}

}  // namespace omcore
