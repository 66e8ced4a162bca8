// The whole road of a form's rules: the sample platform's work order read by the form reader with
// its rules section, every rule run as on opening the form, then the rules that depend on one
// field after the user changed it through the input values.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/JSON.h"
#include "omcore/rules/RuleExecution.h"
#include "omcore/rules/RuleParser.h"
#include "testing/Await.h"
#include "testing/FormReaderFixture.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

const std::filesystem::path kSampleRunForms = OMCORE_SAMPLE_FORMS_DIR;

JSON sampleRunReply(const std::string& file, const char* key) {
  const std::string text = testing::readText(kSampleRunForms / file);
  EXPECT_FALSE(text.empty()) << "cannot read " << (kSampleRunForms / file);
  return JSON::parse(text).at(key);
}

// The work order as the form reader makes it: opened to edit the sample record, or to add one.
Form sampleRunWorkOrder(bool withRecord) {
  const testing::ScopedFormRuleParser rules(
      [](const std::vector<JSONDictionary>& entries, const Form& form) { return parseFormRules(entries, form); });
  std::optional<JSONDictionary> data;
  if (withRecord) data = JSONDictionary(sampleRunReply("work-order.record.json", "data"));
  return testing::await(FormParser().parseFormJSON(data, JSONDictionary(sampleRunReply("work-order.meta.json", "meta")),
                                                   withRecord ? FormAccessType::editForm : FormAccessType::liveForm,
                                                   testing::FormReaderComponent(), std::nullopt, true));
}

// A fixed clock: the sample's conditions read no date, but a run should not depend on the machine.
RuleEvaluationEnvironment sampleRunEnvironment() {
  RuleEvaluationEnvironment environment;
  environment.now = Date::fromMillisecondsSince1970(1773568800000);
  return environment;
}

bool sampleRunHidden(const Form& form, std::string_view linkName) { return form.getField(linkName)->fieldBase().isHidden; }
bool sampleRunDisabled(const Form& form, std::string_view linkName) {
  return form.getField(linkName)->fieldBase().isDisabled;
}
std::string sampleRunStage(const Form& form) {
  return form.getField("Stage")->typeCast<SingleLineFieldProtocol>()->fieldValue.value();
}
bool sampleRunPartsShow(const Form& form, bool SubFormField::* control) {
  return form.getField("Parts")->typeCast<SubFormField>()->*control;
}
const Button& sampleRunButton(const Form& form, std::string_view linkName) {
  for (const Button& button : form.buttons) {
    if (button.linkName() == linkName) return button;
  }
  throw std::runtime_error("no button " + std::string(linkName));
}

// "task path priority" per entry.
std::vector<std::string> sampleRunEntries(const WorkFlowChangeSet& changeSet) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < changeSet.fieldAccessPathArray.size(); ++i) {
    entries.push_back(std::to_string(rawValue(changeSet.taskType[i])) + " " +
                      changeSet.fieldAccessPathArray[i].linkName() +
                      (changeSet.tasksPriority()[i] == TaskPriority::high ? " high" : " low"));
  }
  return entries;
}

// The user enters `text` into the main-form field `linkName`, as the host does through the input
// values.
Form sampleRunEnter(Form form, std::string_view linkName, std::string_view text) {
  const Field field = *form.getField(linkName);
  const std::optional<Field> changed = setValueFor(field, Form::createInputValue(text, field));
  EXPECT_TRUE(changed) << linkName << " does not take " << text;
  if (changed) form.setField(*changed);
  return form;
}

TEST(RuleRunSampleForm, OpeningTheWorkOrderAppliesEveryKindOfTask) {
  struct Row {
    std::string name;
    bool withRecord;
    std::vector<std::string> entries;
    bool notesHidden;
    bool dueDateDisabled;
    std::string stage;
    bool hoursHidden;
    bool partsDeleteShown;
  };
  const std::vector<Row> rows{
      // Open and billable: notes hidden, due date enabled, the stage set, hours shown, parts may
      // not be deleted, the reopen button hidden; the ticket link is always disabled.
      {"edit the open, billable record", true,
       {"10 Work_Notes high", "14 Due_Date high", "12 Stage high", "10 reopen low", "11 Hours high", "4 Parts high",
        "15 Ticket_Link high"},
       true, false, "In progress", false, false},
      // A new record: no status, not billable. The contraries of what the form already shows are
      // dropped; the reopen button is still hidden and the ticket link disabled.
      {"add a record", false, {"10 reopen low", "15 Ticket_Link high"}, false, true, "", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Form form = sampleRunWorkOrder(row.withRecord);
    ASSERT_TRUE(form.hasRule());
    ASSERT_FALSE(form.rules().empty());
    const WorkFlowChangeSet opened = WorkFlowController::executeFieldActions(form, false, sampleRunEnvironment());
    EXPECT_EQ(sampleRunEntries(opened), row.entries);
    const Form& after = opened.alteredForm;
    EXPECT_EQ(sampleRunHidden(after, "Work_Notes"), row.notesHidden);
    EXPECT_EQ(sampleRunDisabled(after, "Due_Date"), row.dueDateDisabled);
    EXPECT_EQ(sampleRunStage(after), row.stage);
    EXPECT_EQ(sampleRunHidden(after, "Hours"), row.hoursHidden);
    EXPECT_EQ(sampleRunPartsShow(after, &SubFormField::shouldShowDeleteEntry), row.partsDeleteShown);
    EXPECT_TRUE(sampleRunPartsShow(after, &SubFormField::shouldShowAddEntry));
    EXPECT_TRUE(sampleRunDisabled(after, "Ticket_Link"));
    EXPECT_TRUE(sampleRunButton(after, "reopen").isHidden);
    EXPECT_FALSE(sampleRunButton(after, "update").isHidden);
    // The form as read is not changed: the rules' effects live in the altered copy only.
    EXPECT_FALSE(sampleRunHidden(form, "Work_Notes"));
    EXPECT_TRUE(sampleRunHidden(form, "Hours"));
    EXPECT_FALSE(sampleRunDisabled(form, "Ticket_Link"));
    EXPECT_FALSE(sampleRunButton(form, "reopen").isHidden);
    EXPECT_EQ(sampleRunStage(form), "");
    // A bulk edit of the same form runs nothing.
    Form bulk = form;
    bulk.formType = FormAccessType::bulkEditForm;
    EXPECT_EQ(sampleRunEntries(WorkFlowController::executeFieldActions(bulk, false, sampleRunEnvironment())),
              std::vector<std::string>{});
  }
}

TEST(RuleRunSampleForm, AChangedFieldRunsOnlyTheRulesThatDependOnIt) {
  const Form opened =
      WorkFlowController::executeFieldActions(sampleRunWorkOrder(true), false, sampleRunEnvironment()).alteredForm;

  // No longer billable: only the billable rule runs, and its contraries apply.
  const WorkFlowChangeSet unbilled = WorkFlowController::executeFieldActionsWithCondition(
      "Billable", sampleRunEnter(opened, "Billable", "false"), sampleRunEnvironment());
  EXPECT_EQ(sampleRunEntries(unbilled), (std::vector<std::string>{"10 Hours low", "5 Parts low"}));
  EXPECT_TRUE(sampleRunHidden(unbilled.alteredForm, "Hours"));
  EXPECT_TRUE(sampleRunPartsShow(unbilled.alteredForm, &SubFormField::shouldShowDeleteEntry));
  EXPECT_TRUE(sampleRunHidden(unbilled.alteredForm, "Work_Notes"));
  EXPECT_EQ(sampleRunStage(unbilled.alteredForm), "In progress");

  // Done: the notes show, the due date is locked, the stage goes back to its previous value and
  // the reopen button shows; the billable rule does not run.
  const WorkFlowChangeSet done = WorkFlowController::executeFieldActionsWithCondition(
      "Status", sampleRunEnter(unbilled.alteredForm, "Status", "done"), sampleRunEnvironment());
  EXPECT_EQ(sampleRunEntries(done),
            (std::vector<std::string>{"11 Work_Notes low", "15 Due_Date low", "12 Stage low", "11 reopen high"}));
  const Form& after = done.alteredForm;
  EXPECT_FALSE(sampleRunHidden(after, "Work_Notes"));
  EXPECT_TRUE(sampleRunDisabled(after, "Due_Date"));
  EXPECT_EQ(sampleRunStage(after), "");
  EXPECT_FALSE(sampleRunButton(after, "reopen").isHidden);
  EXPECT_TRUE(sampleRunHidden(after, "Hours"));
  EXPECT_TRUE(sampleRunDisabled(after, "Ticket_Link"));

  // Fields that no rule reads run nothing.
  for (const char* linkName : {"Order_No", "Hours", "Requester", "Parts", "Ticket_Link", "first_name", "Part_No"}) {
    EXPECT_EQ(sampleRunEntries(WorkFlowController::executeFieldActionsWithCondition(linkName, after,
                                                                                    sampleRunEnvironment())),
              std::vector<std::string>{})
        << linkName;
  }
}

}  // namespace
}  // namespace omcore
