// Client-side rules: the rules section of a form meta and the condition texts of its rules. Parsing
// a rules section gives rules or throws ParsingError; evaluating a condition never throws, answers
// false with a RuleConditionError for a text that is no Boolean expression of its comparisons, and
// answers the same from a kept reading as from a fresh one. Nothing may crash, recurse without
// bound or hang.
//
// Each input is used three times: as a rules section (JSON: a list of rule objects, or an object
// holding "rules"), as a condition text against a form with values in every field family, and as
// the Boolean reader's literal text. A rules section that parses is also run on the form: all its
// rules as on opening the form, then the rules that depend on each field; a run never throws, keeps
// the four lists of its change set in step and keeps the form's fields and buttons, and the form it
// returns, which keeps the conditions read, answers later runs as the form without them does.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/platform/Data.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/Error.h"
#include "omcore/rules/RuleConditionEvaluator.h"
#include "omcore/rules/RuleExecution.h"
#include "omcore/rules/RuleParser.h"

namespace {

omcore::FieldBase rulesFuzzBase(omcore::FieldType type, const char* linkName) {
  return omcore::FieldBase{.fieldType = type, .linkName = linkName};
}

const omcore::Form& rulesFuzzForm() {
  static const omcore::Form form = [] {
    using namespace omcore;
    std::vector<Field> fields;
    NameField name(rulesFuzzBase(FieldType::name, "Name"));
    TextSubField first;
    first.linkName = "first_name";
    first.fieldValue = TextFieldValue("Ann");
    SingleSelectChoiceSubField prefix;
    prefix.linkName = "prefix";
    prefix.fieldValue.selectedChoice = Choice("Mr.", "Mr.");
    name.subFields = {first, prefix};
    fields.emplace_back(std::move(name));
    NumberField age(rulesFuzzBase(FieldType::number, "Age"));
    age.fieldValue = TextFieldValue("20");
    fields.emplace_back(std::move(age));
    SingleLineField title(rulesFuzzBase(FieldType::singleLine, "Title"));
    title.fieldValue = TextFieldValue("Hello World");
    fields.emplace_back(std::move(title));
    DecisionBox active(rulesFuzzBase(FieldType::decisionBox, "IsActive"));
    active.fieldValue.value = true;
    fields.emplace_back(std::move(active));
    DateField due(rulesFuzzBase(FieldType::date, "DueDate"));
    due.fieldValue = TextFieldValue("14-Mar-2026");
    fields.emplace_back(std::move(due));
    DateTimeField meeting(rulesFuzzBase(FieldType::dateTime, "Meeting"));
    meeting.fieldValue = TextFieldValue("14-Mar-2026 10:00:00");
    fields.emplace_back(std::move(meeting));
    TimeField start(rulesFuzzBase(FieldType::time, "Start"));
    start.fieldValue = TextFieldValue("10:30 PM");
    fields.emplace_back(std::move(start));
    DropdownField status(rulesFuzzBase(FieldType::dropdown, "Status"));
    status.fieldValue.selectedChoice = Choice("open", "Open");
    fields.emplace_back(std::move(status));
    CheckboxField tags(rulesFuzzBase(FieldType::checkbox, "Tags"));
    tags.fieldValue.selectedChoices = {Choice("a", "A"), Choice("b", "B")};
    fields.emplace_back(std::move(tags));
    Form built("acme", "crm", "Deal", std::move(fields));
    built.buttons = {Button(1, "Save", 1, ButtonType::submit, "save", false, false, false)};
    return built;
  }();
  return form;
}

omcore::RuleEvaluationEnvironment rulesFuzzEnvironment() {
  omcore::RuleEvaluationEnvironment environment;
  environment.now = omcore::Date::fromMillisecondsSince1970(1773568800000);
  environment.timeZone = *omcore::TimeZone::fromIdentifier("Europe/Berlin");
  environment.locale = omcore::Locale("en_US");
  environment.ouid = "u\"42\\";
  environment.loginUserId = "login (7)";
  return environment;
}

void rulesFuzzCheckRun(const omcore::WorkFlowChangeSet& changeSet, const omcore::Form& form) {
  const std::size_t entries = changeSet.fieldAccessPathArray.size();
  if (changeSet.taskType.size() != entries || changeSet.tasksPriority().size() != entries ||
      changeSet.taskIdentifiers().size() != entries) {
    std::abort();
  }
  if (changeSet.alteredForm.fields().size() != form.fields().size() ||
      changeSet.alteredForm.buttons.size() != form.buttons.size()) {
    std::abort();
  }
}

bool rulesFuzzSameRecord(const omcore::WorkFlowChangeSet& a, const omcore::WorkFlowChangeSet& b) {
  return a.fieldAccessPathArray == b.fieldAccessPathArray && a.taskType == b.taskType &&
         a.tasksPriority() == b.tasksPriority() && a.setValueTaskStrings() == b.setValueTaskStrings();
}

// Runs the parsed rules on the form, opened in a mode where every rule may run; then the rules of
// each field on the form that run returned, which keeps the conditions it read: they must answer as
// fresh readings do.
void rulesFuzzRun(const omcore::FormRules& index, const omcore::RuleEvaluationEnvironment& environment) {
  using omcore::WorkFlowController;
  omcore::Form form = rulesFuzzForm();
  form.setRules(index);
  form.formType = omcore::FormAccessType::unknownForm;
  const omcore::WorkFlowChangeSet opened = WorkFlowController::executeFieldActions(form, true, environment);
  rulesFuzzCheckRun(opened, form);
  omcore::Form forgetful = opened.alteredForm;
  forgetful.setRulesLibrary({});
  for (const omcore::Field& field : form.fields()) {
    rulesFuzzCheckRun(WorkFlowController::executeFieldActionsWithCondition(field->linkName(), form, environment), form);
    const omcore::WorkFlowChangeSet kept =
        WorkFlowController::executeFieldActionsWithCondition(field->linkName(), opened.alteredForm, environment);
    rulesFuzzCheckRun(kept, form);
    if (!rulesFuzzSameRecord(kept, WorkFlowController::executeFieldActionsWithCondition(field->linkName(), forgetful,
                                                                                        environment))) {
      std::abort();
    }
  }
}

void rulesFuzzSection(std::string_view text) {
  const omcore::JSON json = omcore::detail::decodeJSON(omcore::Data(reinterpret_cast<const std::uint8_t*>(text.data()), reinterpret_cast<const std::uint8_t*>(text.data()) + text.size()));
  if (json.is_discarded()) return;
  std::vector<omcore::JSONDictionary> entries;
  const omcore::JSON* list = &json;
  if (json.is_object() && json.contains("rules")) list = &json["rules"];
  if (!list->is_array()) return;
  for (const omcore::JSON& entry : *list) {
    if (entry.is_object()) entries.emplace_back(entry);
  }
  try {
    const omcore::FormRules index = omcore::parseFormRules(entries, rulesFuzzForm());
    for (const auto& [path, container] : index) {
      for (const auto& rule : container.conditionRules) {
        // Every filed copy names exactly one path.
        if (rule->taskConfigurations.size() != 1 || rule->taskConfigurations[0]->taskFieldAccessPath.size() != 1) {
          std::abort();
        }
      }
    }
    rulesFuzzRun(index, rulesFuzzEnvironment());
  } catch (const omcore::Error& error) {
    if (!error.is<omcore::ParsingError>()) std::abort();
  }
}

void rulesFuzzCondition(std::string_view text) {
  omcore::RuleConditionEvaluator fresh(std::string(text), rulesFuzzForm(), {}, rulesFuzzEnvironment());
  const auto evaluation = fresh.evaluate();
  if (evaluation.error && evaluation.result) std::abort();
  omcore::RuleConditionEvaluator kept(std::string(text), rulesFuzzForm(), evaluation.rulesLibrary,
                                      rulesFuzzEnvironment());
  const auto again = kept.evaluate();
  if (again.result != evaluation.result || again.ruleConditionArray != evaluation.ruleConditionArray) std::abort();
}

void rulesFuzzBooleanText(std::string_view text) {
  try {
    const auto steps = omcore::compileRuleBooleanExpression({std::string(text)});
    if (steps.empty()) std::abort();
  } catch (const omcore::Error& error) {
    if (!error.is<omcore::RuleConditionError>()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rulesFuzzSection(text);
  rulesFuzzCondition(text);
  rulesFuzzBooleanText(text);
  return 0;
}
