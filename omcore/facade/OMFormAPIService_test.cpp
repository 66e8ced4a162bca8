#include "omcore/facade/OMFormAPIService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "omcore/rules/RuleParser.h"
#include "testing/Await.h"
#include "testing/RuleFixture.h"

namespace omcore {
namespace {

// Age > 18 hides Title and sets Email; the form is opened for editing.
Form formFacadeForm(std::string age) {
  Form form = testing::withRuleText(testing::ruleFixtureForm(), "Age", std::move(age));
  form.setRules(parseFormRules(testing::ruleFixtureEntries(R"json([
    {"condition": "Age > 18", "execute_on": 3, "condition_fields": ["Age"],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}},
               {"task_type": 14, "task_config": {"FIELDS": ["Email"], "VALUES": {"Email": "adult@example.test"}}}]}])json"),
                               form));
  form.formType = FormAccessType::editForm;
  return form;
}

std::string formFacadeEmail(const Form& form) {
  return form.getField("Email")->typeCast<SingleLineFieldProtocol>()->fieldValue.value();
}

TEST(OMFormAPIServiceExecuteFieldAction, DeliversTheChangeSetOnTheDefaultQueue) {
  struct Row {
    std::string name;
    std::string age;
    std::string linkName;
    std::size_t entries;
    bool titleHidden;
    std::string email;
  };
  const std::vector<Row> rows{
      {"the rules hold", "20", "Age", 2, true, "adult@example.test"},
      {"they do not", "10", "Age", 0, false, ""},
      // A name that is no main-form field is still a success, without entries.
      {"no such field", "20", "Ghost", 0, false, ""},
      {"a sub-field's name", "20", "first_name", 0, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Form form = formFacadeForm(row.age);
    const auto delivery = testing::deliver<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> completion) {
      OMFormAPIService::executeFieldAction(row.linkName, form, std::move(completion));
    });
    EXPECT_TRUE(delivery.onDefaultQueue);
    EXPECT_FALSE(delivery.inline_);
    const auto changeSet = delivery.result.resolve();
    ASSERT_TRUE(changeSet) << "a failure was delivered";
    EXPECT_EQ(changeSet->fieldAccessPathArray.size(), row.entries);
    EXPECT_EQ(changeSet->alteredForm.getField("Title")->fieldBase().isHidden, row.titleHidden);
    EXPECT_EQ(formFacadeEmail(changeSet->alteredForm), row.email);
    // The caller's form is not changed.
    EXPECT_FALSE(form.getField("Title")->fieldBase().isHidden);
    EXPECT_EQ(formFacadeEmail(form), "");
  }
}

TEST(OMFormAPIServiceExecuteFieldAction, AThrowingCompletionIsCalledOnceAndGoesNoFurther) {
  const Form form = formFacadeForm("20");
  std::promise<void> called;
  auto calls = std::make_shared<std::atomic<int>>(0);
  OMFormAPIService::executeFieldAction("Age", form, [&called, calls](Result<WorkFlowChangeSet> result) {
    if (++*calls == 1) called.set_value();
    EXPECT_TRUE(result.resolve());
    throw std::runtime_error("the host's handler failed");
  });
  ASSERT_EQ(called.get_future().wait_for(testing::kSettleTimeout), std::future_status::ready);
  // A later call's delivery on the same queue comes after any second delivery would have.
  const auto later = testing::deliver<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> completion) {
    OMFormAPIService::executeFieldAction("Age", form, std::move(completion));
  });
  EXPECT_TRUE(later.result.resolve());
  EXPECT_EQ(calls->load(), 1);
}

}  // namespace
}  // namespace omcore
