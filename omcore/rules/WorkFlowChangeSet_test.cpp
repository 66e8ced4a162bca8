/*
 * Exercises the change set on two levels. The ChangeSetMerge cases feed sequences of rule tasks
 * through append and compare the surviving entries, the texts and the per-path map; a replaced
 * identifier source makes the identifiers drawn in conflicts predictable. The ChangeSetRecording
 * tests call the plain operations directly and check what they leave untouched, such as the maps
 * after removeTasks. They also cover follow-up errors and the number form of priorities.
 */
#include "omcore/rules/WorkFlowChangeSet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/rules/Rule.h"
#include "testing/RuleFixture.h"

namespace omcore {
namespace {

using CsTask = FieldTaskType;
// Short names keep the case tables below readable.
constexpr TaskPriority kCsLow = TaskPriority::low;
constexpr TaskPriority kCsHigh = TaskPriority::high;
// Rule identifiers of the cases; fresh identifiers are drawn from 9000 on.
constexpr std::uint32_t kCsRule1 = 1, kCsRule2 = 2, kCsRule3 = 3, kCsFresh = 9000;

// One call of append. Text and path come last with defaults, so a row that concerns Title without
// a text needs three values.
struct ChangeSetStep {
  FieldTaskType task;
  TaskPriority priority;
  std::uint32_t identifier;
  std::optional<std::string> text = std::nullopt;
  FieldAccessPath path = FieldAccessPath::field("Title");
};

// One surviving entry, gathered from the four parallel lists so that a single comparison covers
// them together.
struct ChangeSetEntry {
  FieldTaskType task;
  TaskPriority priority;
  std::uint32_t identifier;
  FieldAccessPath path = FieldAccessPath::field("Title");

  friend bool operator==(const ChangeSetEntry&, const ChangeSetEntry&) = default;
};

// Lets GoogleTest print a mismatch legibly, as kind/priority/identifier@link name, instead of as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const ChangeSetEntry& entry) {
  return out << rawValue(entry.task) << "/" << rawValue(entry.priority) << "/" << entry.identifier << "@"
             << entry.path.linkName();
}

struct ChangeSetCase {
  std::string label;
  std::vector<ChangeSetStep> steps;
  std::vector<ChangeSetEntry> entries;
  std::vector<std::string> texts = {};  // of Title (or of the path of the first step)
};

/// The fixture form with Title holding "q" after "p": its previous value is "p"; Name's first
/// name likewise.
Form changeSetForm() {
  // The two writes are needed in this order: the second one turns "p" into the previous value that
  // an equal-priority conflict falls back to.
  Form form = testing::withRuleText(testing::withRuleText(testing::ruleFixtureForm(), "Title", "p"), "Title", "q");
  form = testing::withRuleSubField(form, "Name", "first_name", "p");
  return testing::withRuleSubField(form, "Name", "first_name", "q");
}

std::vector<ChangeSetEntry> changeSetEntries(const WorkFlowChangeSet& changeSet) {
  std::vector<ChangeSetEntry> entries;
  for (std::size_t k = 0; k < changeSet.fieldAccessPathArray.size(); ++k) {
    // `at` throws when a list is shorter than the paths, so lists out of step fail the test
    // instead of being read past their end.
    entries.push_back({changeSet.taskType.at(k), changeSet.tasksPriority().at(k), changeSet.taskIdentifiers().at(k),
                       changeSet.fieldAccessPathArray[k]});
  }
  return entries;
}

/// The per-path rule tasks must list the entries of each path, in order.
void expectRuleTasksInStep(const WorkFlowChangeSet& changeSet) {
  // A fatal assertion leaves just this helper; it stops here because the lists are read side by
  // side below.
  ASSERT_EQ(changeSet.fieldAccessPathArray.size(), changeSet.taskType.size());
  ASSERT_EQ(changeSet.fieldAccessPathArray.size(), changeSet.tasksPriority().size());
  ASSERT_EQ(changeSet.fieldAccessPathArray.size(), changeSet.taskIdentifiers().size());
  std::unordered_map<FieldAccessPath, std::vector<RuleTask>> expected;
  for (const ChangeSetEntry& entry : changeSetEntries(changeSet)) {
    expected[entry.path].push_back({entry.task, entry.priority, entry.identifier});
  }
  for (const auto& [path, tasks] : changeSet.ruleTasks()) {
    // A path without entries compares against the empty list that operator[] creates.
    EXPECT_EQ(tasks, expected[path]) << path.linkName();
  }
}

// Runs case tables with a counting identifier source in place of the usual one.
class ChangeSetMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each draw returns the current number and then advances it: 9000, then 9001.
    setRuleIdentifierSource([this] { return nextFresh_++; });
  }
  // The source captured `this`, so it has to be reset before the fixture is destroyed; otherwise a
  // later draw would call into a dead object.
  void TearDown() override { setRuleIdentifierSource(nullptr); }

  // Expects at least one step per case, because the path of the first step decides which texts are
  // compared.
  void expectCases(const std::vector<ChangeSetCase>& cases) {
    for (const ChangeSetCase& c : cases) {
      SCOPED_TRACE(c.label);
      // Restarting the count makes expected identifiers independent of the cases that ran before.
      nextFresh_ = kCsFresh;
      WorkFlowChangeSet changeSet({}, {}, {}, changeSetForm());
      for (const ChangeSetStep& step : c.steps) changeSet.append(step.task, step.path, step.priority, step.identifier, step.text);
      EXPECT_EQ(changeSetEntries(changeSet), c.entries);
      const FieldAccessPath textPath = c.steps.front().path;
      const auto texts = changeSet.setValueTaskStrings().find(textPath);
      // A path missing from the map and a path with an emptied list both count as having no texts.
      EXPECT_EQ(texts == changeSet.setValueTaskStrings().end() ? std::vector<std::string>{} : texts->second, c.texts);
      expectRuleTasksInStep(changeSet);
    }
  }

  std::uint32_t nextFresh_ = kCsFresh;
};

// Tasks without texts. In the third-rule case, hide by 1 and show by 2 become a show with
// identifier 9000; the next hide by 1 no longer meets its own identifier, conflicts again, and the
// show is renewed as 9001.
TEST_F(ChangeSetMerge, SameKindContraryKindsAndPriorities) {
  expectCases({
      {"same kind, same priority, other rule: one entry",
       {{CsTask::fieldHide, kCsLow, kCsRule1}, {CsTask::fieldHide, kCsLow, kCsRule2}},
       {{CsTask::fieldHide, kCsLow, kCsRule1}}},
      {"same kind, other priority: recorded again",
       {{CsTask::fieldHide, kCsLow, kCsRule1}, {CsTask::fieldHide, kCsLow, kCsRule2}, {CsTask::fieldHide, kCsHigh, kCsRule2}},
       {{CsTask::fieldHide, kCsLow, kCsRule1}, {CsTask::fieldHide, kCsHigh, kCsRule2}}},
      {"equal high hide and show: show stands with a fresh identifier",
       {{CsTask::fieldHide, kCsHigh, kCsRule1}, {CsTask::fieldShow, kCsHigh, kCsRule2}},
       {{CsTask::fieldShow, kCsHigh, kCsFresh}}},
      {"equal high show and hide: show stays, identifier renewed",
       {{CsTask::fieldShow, kCsHigh, kCsRule1}, {CsTask::fieldHide, kCsHigh, kCsRule2}},
       {{CsTask::fieldShow, kCsHigh, kCsFresh}}},
      {"low hide, high show of another rule: replaced in place",
       {{CsTask::fieldHide, kCsLow, kCsRule1}, {CsTask::fieldShow, kCsHigh, kCsRule2}},
       {{CsTask::fieldShow, kCsHigh, kCsRule2}}},
      {"high hide stands against a low show",
       {{CsTask::fieldHide, kCsHigh, kCsRule1}, {CsTask::fieldShow, kCsLow, kCsRule2}},
       {{CsTask::fieldHide, kCsHigh, kCsRule1}}},
      {"a rule does not replace its own low task",
       {{CsTask::fieldHide, kCsLow, kCsRule1}, {CsTask::fieldShow, kCsHigh, kCsRule1}},
       {{CsTask::fieldHide, kCsLow, kCsRule1}}},
      {"the high hide of two turns into a show",
       {{CsTask::fieldHide, kCsLow, kCsRule1}, {CsTask::fieldHide, kCsHigh, kCsRule2}, {CsTask::fieldShow, kCsHigh, kCsRule3}},
       {{CsTask::fieldHide, kCsLow, kCsRule1}, {CsTask::fieldShow, kCsHigh, kCsFresh}}},
      {"choices of equal weight: the first stands",
       {{CsTask::choiceSelect, kCsHigh, kCsRule1}, {CsTask::choiceDeSelect, kCsHigh, kCsRule2}},
       {{CsTask::choiceSelect, kCsHigh, kCsRule1}}},
      {"select all of equal weight: the first stands",
       {{CsTask::choiceDeSelectAll, kCsLow, kCsRule1}, {CsTask::choiceSelectAll, kCsLow, kCsRule2}},
       {{CsTask::choiceDeSelectAll, kCsLow, kCsRule1}}},
      {"equal low enable and disable: enable",
       {{CsTask::fieldEnable, kCsLow, kCsRule1}, {CsTask::fieldDisable, kCsLow, kCsRule2}},
       {{CsTask::fieldEnable, kCsLow, kCsFresh}}},
      {"subform entries: show wins",
       {{CsTask::subFormShowAddEntry, kCsHigh, kCsRule1}, {CsTask::subFormHideAddEntry, kCsHigh, kCsRule2},
        {CsTask::subFormHideDeleteEntry, kCsHigh, kCsRule1}, {CsTask::subFormShowDeleteEntry, kCsHigh, kCsRule2}},
       {{CsTask::subFormShowAddEntry, kCsHigh, kCsFresh}, {CsTask::subFormShowDeleteEntry, kCsHigh, kCsFresh + 1}}},
      {"a third rule meets the fresh identifier and is resolved again",
       {{CsTask::fieldHide, kCsHigh, kCsRule1}, {CsTask::fieldShow, kCsHigh, kCsRule2}, {CsTask::fieldHide, kCsHigh, kCsRule1}},
       {{CsTask::fieldShow, kCsHigh, kCsFresh + 1}}},
      {"kinds without contrary: same kind once per priority",
       {{CsTask::clear, kCsLow, kCsRule1}, {CsTask::clear, kCsLow, kCsRule1}, {CsTask::clear, kCsHigh, kCsRule1}},
       {{CsTask::clear, kCsLow, kCsRule1}, {CsTask::clear, kCsHigh, kCsRule1}}},
      {"other paths are independent",
       {{CsTask::fieldHide, kCsHigh, kCsRule1}, {CsTask::fieldShow, kCsHigh, kCsRule2, std::nullopt, FieldAccessPath::field("Age")}},
       {{CsTask::fieldHide, kCsHigh, kCsRule1}, {CsTask::fieldShow, kCsHigh, kCsRule2, FieldAccessPath::field("Age")}}},
  });
}

// In the equal-weight case rule 1 records "a" and rule 2 brings "b". The entry at position 0 gets
// identifier 9000, text 0 is overwritten with the previous value "p", and "b" is not stored.
TEST_F(ChangeSetMerge, SetValues) {
  // The sub-field has its own previous value, set up in changeSetForm.
  const FieldAccessPath firstName = FieldAccessPath::compositeField("Name", "first_name");
  // For a cell no previous value is looked up, so the case expects the first text to survive.
  const FieldAccessPath cell = FieldAccessPath::subFormField("Items", "row1", "Qty");
  expectCases({
      {"high over low: the low one and its text go",
       {{CsTask::fieldSetValue, kCsLow, kCsRule1, "a"}, {CsTask::fieldSetValue, kCsHigh, kCsRule2, "b"}},
       {{CsTask::fieldSetValue, kCsHigh, kCsRule2}},
       {"b"}},
      {"high over low keeps other tasks of the path",
       {{CsTask::fieldSetValue, kCsLow, kCsRule1, "a"}, {CsTask::fieldHide, kCsLow, kCsRule1}, {CsTask::fieldSetValue, kCsHigh, kCsRule2, "b"}},
       {{CsTask::fieldHide, kCsLow, kCsRule1}, {CsTask::fieldSetValue, kCsHigh, kCsRule2}},
       {"b"}},
      {"low after high is dropped",
       {{CsTask::fieldSetValue, kCsHigh, kCsRule1, "a"}, {CsTask::fieldSetValue, kCsLow, kCsRule2, "b"}},
       {{CsTask::fieldSetValue, kCsHigh, kCsRule1}},
       {"a"}},
      {"equal weight: the field keeps its previous value",
       {{CsTask::fieldSetValue, kCsHigh, kCsRule1, "a"}, {CsTask::fieldSetValue, kCsHigh, kCsRule2, "b"}},
       {{CsTask::fieldSetValue, kCsHigh, kCsFresh}},
       {"p"}},
      {"equal weight without a text: the text goes",
       {{CsTask::fieldSetValue, kCsHigh, kCsRule1, "a"}, {CsTask::fieldSetValue, kCsHigh, kCsRule2}},
       {{CsTask::fieldSetValue, kCsHigh, kCsFresh}},
       {}},
      {"equal weight on a sub-field: its previous value",
       {{CsTask::fieldSetValue, kCsHigh, kCsRule1, "a", firstName}, {CsTask::fieldSetValue, kCsHigh, kCsRule2, "b", firstName}},
       {{CsTask::fieldSetValue, kCsHigh, kCsFresh, firstName}},
       {"p"}},
      {"equal weight on a subform cell: the text stays",
       {{CsTask::fieldSetValue, kCsHigh, kCsRule1, "a", cell}, {CsTask::fieldSetValue, kCsHigh, kCsRule2, "b", cell}},
       {{CsTask::fieldSetValue, kCsHigh, kCsFresh, cell}},
       {"a"}},
      {"one rule setting twice: both recorded",
       {{CsTask::fieldSetValue, kCsHigh, kCsRule1, "a"}, {CsTask::fieldSetValue, kCsHigh, kCsRule1, "b"}},
       {{CsTask::fieldSetValue, kCsHigh, kCsRule1}, {CsTask::fieldSetValue, kCsHigh, kCsRule1}},
       {"a", "b"}},
      {"two low ones of two rules fall back to the previous value",
       {{CsTask::fieldSetValue, kCsLow, kCsRule1, "a"}, {CsTask::fieldSetValue, kCsLow, kCsRule2, "b"}},
       {{CsTask::fieldSetValue, kCsLow, kCsFresh}},
       {"p"}},
  });
}

// Covers merging whole change sets: pairing texts with entries, replacing across sets, and
// carrying the library along.
TEST_F(ChangeSetMerge, WholeChangeSetsMergeEntryByEntry) {
  const FieldAccessPath x = FieldAccessPath::field("Title");
  const FieldAccessPath y = FieldAccessPath::field("Age");

  WorkFlowChangeSet twoTexts({}, {}, {}, changeSetForm());
  // The same rule sets Title twice, so there is no conflict and both texts are kept in order.
  twoTexts.append(CsTask::fieldSetValue, x, kCsHigh, kCsRule1, "a");
  twoTexts.append(CsTask::fieldSetValue, x, kCsHigh, kCsRule1, "b");
  WorkFlowChangeSet merged({}, {}, {}, changeSetForm());
  merged.append(twoTexts);
  EXPECT_EQ(changeSetEntries(merged), (std::vector<ChangeSetEntry>{{CsTask::fieldSetValue, kCsHigh, kCsRule1}, {CsTask::fieldSetValue, kCsHigh, kCsRule1}}));
  // The merge finds "a" as text 0 and "b" as text 1 by counting the earlier set values of Title.
  EXPECT_EQ(merged.setValueTaskStrings().at(x), (std::vector<std::string>{"a", "b"}));

  WorkFlowChangeSet withoutText({}, {}, {}, changeSetForm());
  withoutText.append(CsTask::fieldSetValue, y, kCsHigh, kCsRule1, "y");
  // The set value on Title has no text, although one on Age comes before it.
  withoutText.append(CsTask::fieldSetValue, x, kCsHigh, kCsRule1, std::nullopt);
  WorkFlowChangeSet second({}, {}, {}, changeSetForm());
  second.append(withoutText);
  EXPECT_EQ(changeSetEntries(second),
            (std::vector<ChangeSetEntry>{{CsTask::fieldSetValue, kCsHigh, kCsRule1, y}, {CsTask::fieldSetValue, kCsHigh, kCsRule1, x}}));
  // Counting per path keeps Age's "y" from being handed to Title, and a missing text creates no
  // map key.
  EXPECT_FALSE(second.setValueTaskStrings().contains(x));
  EXPECT_EQ(second.setValueTaskStrings().at(y), std::vector<std::string>{"y"});

  // Merging applies the same rules as appending one task at a time.
  WorkFlowChangeSet hides({}, {}, {}, changeSetForm());
  hides.append(CsTask::fieldHide, x, kCsLow, kCsRule1, std::nullopt);
  WorkFlowChangeSet shows({}, {}, {}, changeSetForm());
  shows.append(CsTask::fieldShow, x, kCsHigh, kCsRule2, std::nullopt);
  // The high show from the other set replaces the low hide already in the receiver, leaving one
  // entry.
  hides.append(shows);
  EXPECT_EQ(changeSetEntries(hides), (std::vector<ChangeSetEntry>{{CsTask::fieldShow, kCsHigh, kCsRule2}}));
  expectRuleTasksInStep(hides);

  // The library of read conditions comes along, even from a change set without entries.
  WorkFlowChangeSet empty({}, {}, {}, changeSetForm());
  RulesLibrary library;
  // An empty parsed condition is enough, since the test looks at the library's size and storage
  // and not at the condition.
  library.set("A == 1", std::make_shared<const ParsedRuleCondition>(std::vector<RuleCondition>{},
                                                                    std::vector<ParsedRuleCondition::Step>{}, std::nullopt));
  empty.setRulesLibrary(library);
  WorkFlowChangeSet receiver({}, {}, {}, changeSetForm());
  // No entry passes through the loop, yet the library must still arrive.
  receiver.append(empty);
  EXPECT_EQ(receiver.rulesLibrary().size(), 1U);
  // It is the altered form's: the form the caller takes over keeps it.
  EXPECT_TRUE(receiver.alteredForm.rulesLibrary().sharesStorageWith(library));
  EXPECT_TRUE(receiver.fieldAccessPathArray.empty());
}

// Runs one change set through the recording and editing calls in sequence, so each expectation
// builds on the state left by the lines before it.
TEST(ChangeSetRecording, PlainOperations) {
  const FieldAccessPath x = FieldAccessPath::field("Title");
  WorkFlowChangeSet changeSet({}, {}, {CsTask::reloadForm}, Form());
  // A hide has no use for a text, so none may be stored.
  changeSet.set(x, CsTask::fieldHide, kCsHigh, kCsRule1, "ignored");
  EXPECT_FALSE(changeSet.setValueTaskStrings().contains(x));
  // A set value without a text is recorded as a task but adds no key to the texts.
  changeSet.set(x, CsTask::fieldSetValue, kCsHigh, kCsRule1, std::nullopt);
  EXPECT_FALSE(changeSet.setValueTaskStrings().contains(x));
  EXPECT_EQ(changeSet.ruleTasks().at(x).size(), 2U);

  // Index 5 does not matter here: the path has no texts yet, so it receives this one.
  changeSet.setValue("z", x, 5);
  EXPECT_EQ(changeSet.setValueTaskStrings().at(x), std::vector<std::string>{"z"});
  changeSet.set(x, CsTask::fieldSetValue, kCsHigh, kCsRule1, "w");
  // Two texts are present, so index 2 is just past the end and nothing changes.
  changeSet.setValue("v", x, 2);
  EXPECT_EQ(changeSet.setValueTaskStrings().at(x), (std::vector<std::string>{"z", "w"}));
  changeSet.setValue("v", x, 1);
  EXPECT_EQ(changeSet.setValueTaskStrings().at(x), (std::vector<std::string>{"z", "v"}));
  // The same limit holds for removal.
  changeSet.removeSetValue(x, 2);
  EXPECT_EQ(changeSet.setValueTaskStrings().at(x).size(), 2U);
  changeSet.removeSetValue(x, 0);
  EXPECT_EQ(changeSet.setValueTaskStrings().at(x), std::vector<std::string>{"v"});

  // An empty position list removes nothing; the hide and two set values recorded so far remain.
  changeSet.removeTasks({});
  EXPECT_EQ(changeSet.fieldAccessPathArray.size(), 3U);
  // The repeated 1 removes a single entry and 7 matches none, so the entries at 0 and 2 are left.
  changeSet.removeTasks({1, 1, 7});
  EXPECT_EQ(changeSet.taskType, (std::vector{CsTask::fieldHide, CsTask::fieldSetValue}));
  EXPECT_EQ(changeSet.tasksPriority().size(), 2U);
  EXPECT_EQ(changeSet.ruleTasks().at(x).size(), 3U);  // the caller adjusts the maps

  const Form altered = testing::ruleFixtureForm();
  WorkFlowChangeSet script({}, {}, {}, Form());
  // The script form of `set` does not merge: recording the same hide twice gives two entries,
  // without priorities.
  script.set(x, CsTask::fieldHide, altered);
  script.set(x, CsTask::fieldHide, altered);
  EXPECT_EQ(script.fieldAccessPathArray.size(), 2U);
  EXPECT_TRUE(script.tasksPriority().empty());
  EXPECT_EQ(script.alteredForm.getUniqueID(), altered.getUniqueID());

  // Two remaining rule entries plus two script entries give four paths and kinds, while the
  // priorities stay at two.
  const WorkFlowChangeSet copied = WorkFlowChangeSet::copy(changeSet, script);
  EXPECT_EQ(copied.fieldAccessPathArray.size(), 4U);
  EXPECT_EQ(copied.taskType.size(), 4U);
  EXPECT_EQ(copied.tasksPriority().size(), 2U);
  // The form-level kinds come from the first argument, the altered form from the second.
  EXPECT_EQ(copied.formChangeSet, std::vector{CsTask::reloadForm});
  EXPECT_EQ(copied.alteredForm.getUniqueID(), altered.getUniqueID());
}

// Failures of follow-up runs travel with the change set: the merges and `copy` keep the
// receiver's in order and add the other's after them.
TEST(ChangeSetRecording, FollowUpErrorsAreCarriedByTheMerges) {
  const Error first = CommonError::requestError(RequestError::invalidRequest);
  const Error second = CommonError::networkError(NetworkError::timeout);
  const Error third = FormError::parsingError("Tasks not found");

  WorkFlowChangeSet receiver({}, {}, {}, Form());
  receiver.followUpErrors = {first};
  WorkFlowChangeSet other({}, {}, {}, Form());
  other.followUpErrors = {second, third};

  // Merging into a copy leaves `receiver` with its one error for the `copy` check below.
  WorkFlowChangeSet merged = receiver;
  merged.append(other);
  EXPECT_EQ(merged.followUpErrors, (std::vector<Error>{first, second, third}));

  const WorkFlowChangeSet copied = WorkFlowChangeSet::copy(receiver, other);
  EXPECT_EQ(copied.followUpErrors, (std::vector<Error>{first, second, third}));
  // The sources are values: nothing was taken from them.
  EXPECT_EQ(other.followUpErrors.size(), 2U);
  // A new change set starts without follow-up errors.
  EXPECT_TRUE(WorkFlowChangeSet({}, {}, {}, Form()).followUpErrors.empty());
}

// Conversion works both ways for 0 and 1; numbers on either side of that range give nothing.
TEST(ChangeSetRecording, PriorityRawValues) {
  EXPECT_EQ(rawValue(TaskPriority::low), 0);
  EXPECT_EQ(rawValue(TaskPriority::high), 1);
  EXPECT_EQ(taskPriorityFromRawValue(0), TaskPriority::low);
  EXPECT_EQ(taskPriorityFromRawValue(1), TaskPriority::high);
  EXPECT_EQ(taskPriorityFromRawValue(2), std::nullopt);
  EXPECT_EQ(taskPriorityFromRawValue(-1), std::nullopt);
}

}  // namespace
}  // namespace omcore
