/*
 * Checks that RulesExecutor::executeRules hands back a promise that is already fulfilled when the
 * call returns, holding the change set a direct WorkFlowController call gives for the same input.
 * The form comes from a shared fixture plus one rule that hides Title when Age is above 18; a
 * table varies the age and the triggering name. A form without fields covers the overload that
 * takes an environment.
 */
#include "omcore/rules/RulesExecutor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/rules/RuleExecution.h"
#include "omcore/rules/RuleParser.h"
#include "testing/RuleFixture.h"

namespace omcore {
namespace {

// Age > 18 hides Title.
Form executorForm(std::string age) {
  Form form = testing::withRuleText(testing::ruleFixtureForm(), "Age", std::move(age));
  // The parser receives the form the rules are then stored in, with the age already filled in.
  form.setRules(parseFormRules(testing::ruleFixtureEntries(R"json([
    {"condition": "Age > 18", "execute_on": 3, "condition_fields": ["Age"],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}}]}])json"),
                               form));
  form.formType = FormAccessType::editForm;
  return form;
}

std::vector<std::string> executorEntries(const WorkFlowChangeSet& changeSet) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < changeSet.fieldAccessPathArray.size(); ++i) {
    // One string per entry, task number then link name, so a hidden Title reads "10 Title"; both
    // lists are read at the same index.
    entries.push_back(std::to_string(rawValue(changeSet.taskType[i])) + " " +
                      changeSet.fieldAccessPathArray[i].linkName());
  }
  return entries;
}

TEST(RulesExecutor, FulfilsAtOnceWithTheChangeSetOfTheFieldsRules) {
  struct Row {
    std::string name;
    std::string age;
    std::string linkName;
    std::vector<std::string> entries;
    bool titleHidden;
  };
  const std::vector<Row> rows{
      {"a rule that holds", "20", "Age", {"10 Title"}, true},
      {"a rule that does not hold", "10", "Age", {}, false},
      {"a field without rules", "20", "Website", {}, false},
      // Never rejected, whatever the name.
      {"no such field", "20", "Ghost", {}, false},
      {"a sub-field's name", "20", "first_name", {}, false},
      {"a subform's column", "20", "Qty", {}, false},
      {"the empty name", "20", "", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Form form = executorForm(row.age);
    const Promise<WorkFlowChangeSet> promise = RulesExecutor::executeRules(row.linkName, form);
    // The rules ran before the promise came back: no queue needs to turn.
    ASSERT_TRUE(promise.isFulfilled());
    const WorkFlowChangeSet changeSet = *promise.value();
    EXPECT_EQ(executorEntries(changeSet), row.entries);
    // The promise may add nothing of its own: the direct call must give the same entries.
    EXPECT_EQ(executorEntries(changeSet),
              executorEntries(WorkFlowController::executeFieldActionsWithCondition(row.linkName, form)));
    EXPECT_EQ(changeSet.alteredForm.getField("Title")->fieldBase().isHidden, row.titleHidden);
    // The input form keeps Title visible even when the rule holds; hiding shows up in the altered
    // form.
    EXPECT_FALSE(form.getField("Title")->fieldBase().isHidden);
    if (row.entries.empty()) {
      // Without entries, Title must share storage with the input's field, not merely equal it.
      EXPECT_TRUE(changeSet.alteredForm.getField("Title")->sharesStorageWith(*form.getField("Title")));
    }
  }
}

TEST(RulesExecutor, AFormWithoutFieldsFulfilsWithoutEntries) {
  const Form empty;
  const Promise<WorkFlowChangeSet> promise = RulesExecutor::executeRules("Age", empty, RuleEvaluationEnvironment{});
  ASSERT_TRUE(promise.isFulfilled());
  EXPECT_TRUE(promise.value()->fieldAccessPathArray.empty());
  EXPECT_TRUE(promise.value()->alteredForm.fields().empty());
  // The altered form is still the form passed in, recognised by its id.
  EXPECT_EQ(promise.value()->alteredForm.getUniqueID(), empty.getUniqueID());
}

}  // namespace
}  // namespace omcore
