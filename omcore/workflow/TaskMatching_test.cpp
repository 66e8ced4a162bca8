/*
 * Checks the rules by which a task's choices, link names and ids are matched against the model. A
 * table of cases applies the select, deselect and select-all tasks in place to a multiple-choice
 * value and compares the keys left afterwards. The other tests call the lookup functions directly
 * on small lists built so that an exact match, a case-blind match and a first-of-several match
 * give different answers.
 */
#include "omcore/workflow/TaskMatching.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "omcore/form/model/TextFieldKinds.h"
#include "testing/WorkFlowFixture.h"

namespace omcore {
namespace {

using testing::workFlowChoice;
using testing::workFlowChoices;

// Keeps order and repeats, so a comparison of the result also catches a choice that moved or was
// added twice. Display texts drop out of the comparison.
std::vector<std::string> matchKeys(const std::vector<Choice>& choices) {
  std::vector<std::string> keys;
  for (const Choice& choice : choices) keys.push_back(choice.key);
  return keys;
}

// The offered and selected lists are set independently, so a case may select a key that the field
// does not offer. The previous value gets the key P, which no case uses, so a task that wrote to
// it would be noticed.
MultiSelectChoiceFieldValue offering(const std::vector<std::string>& offered, const std::vector<std::string>& selected) {
  MultiSelectChoiceFieldValue value;
  value.choices = workFlowChoices(offered);
  value.selectedChoices = workFlowChoices(selected);
  value.previousValue = workFlowChoices({"P"});
  return value;
}

TEST(TaskMatching, ChoiceTasksOnAMultipleChoiceSelection) {
  // One row of the table: the task changes the value it is given, and the last list holds the keys
  // expected in the selection, in order.
  struct ChoiceTaskCase {
    std::string label;
    std::function<void(MultiSelectChoiceFieldValue&)> task;
    std::vector<std::string> offered;
    std::vector<std::string> selected;
    std::vector<std::string> after;
  };
  // Select-all puts the task's own choices after the current selection, then the offered ones
  // whose key is not there yet. Offering A, C with nothing selected and naming Z thus gives Z, A,
  // C. Repeats within one list are not compared with each other: offering A, A, C and naming
  // nothing gives A, A, C, while naming A against A, A leaves a single A because both offered
  // copies are already covered.
  const std::vector<ChoiceTaskCase> cases{
      {"select A, B offering A, C with A selected: A is selected, B not offered",
       [](auto& v) { TaskMatching::select(v, workFlowChoices({"A", "B"}), false); }, {"A", "C"}, {"A"}, {"A"}},
      {"the same on a lookup appends B",
       [](auto& v) { TaskMatching::select(v, workFlowChoices({"A", "B"}), true); }, {"A", "C"}, {"A"}, {"A", "B"}},
      {"select appends in the task's order after the selection",
       [](auto& v) { TaskMatching::select(v, workFlowChoices({"C", "B"}), false); }, {"A", "B", "C"}, {"A"},
       {"A", "C", "B"}},
      {"select without a loaded option appends nothing",
       [](auto& v) { TaskMatching::select(v, workFlowChoices({"A"}), false); }, {}, {}, {}},
      {"a key differing in case is another key",
       [](auto& v) { TaskMatching::select(v, workFlowChoices({"a"}), false); }, {"A"}, {}, {}},
      {"deselect A from A, C leaves C", [](auto& v) { TaskMatching::deselect(v, workFlowChoices({"A"})); }, {"A", "C"},
       {"A", "C"}, {"C"}},
      {"deselect of a key not selected changes nothing",
       [](auto& v) { TaskMatching::deselect(v, workFlowChoices({"B"})); }, {"A", "C"}, {"A", "C"}, {"A", "C"}},
      {"select-all without values offering A, C with A selected appends C",
       [](auto& v) { TaskMatching::selectAll(v, {}); }, {"A", "C"}, {"A"}, {"A", "C"}},
      {"select-all naming an offered choice appends it once",
       [](auto& v) { TaskMatching::selectAll(v, {workFlowChoice("C")}); }, {"A", "C"}, {"A"}, {"A", "C"}},
      {"select-all puts the task's choices first",
       [](auto& v) { TaskMatching::selectAll(v, {workFlowChoice("Z")}); }, {"A", "C"}, {}, {"Z", "A", "C"}},
      {"select-all naming a choice twice that the field lacks selects it twice",
       [](auto& v) { TaskMatching::selectAll(v, workFlowChoices({"Z", "Z"})); }, {"A"}, {}, {"Z", "Z", "A"}},
      {"select-all keeps a choice the field offers twice",
       [](auto& v) { TaskMatching::selectAll(v, {}); }, {"A", "A", "C"}, {}, {"A", "A", "C"}},
      {"select-all naming a choice the field offers twice appends it once",
       [](auto& v) { TaskMatching::selectAll(v, {workFlowChoice("A")}); }, {"A", "A"}, {}, {"A"}},
  };
  for (const ChoiceTaskCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Built afresh for every case, since the task alters it in place and a shared value would
    // carry one case's selection into the next.
    MultiSelectChoiceFieldValue value = offering(c.offered, c.selected);
    c.task(value);
    EXPECT_EQ(matchKeys(value.selectedChoices), c.after);
    EXPECT_EQ(matchKeys(value.choices), c.offered);  // the options are never reordered or extended
    EXPECT_EQ(value.previousValue, workFlowChoices({"P"}));
  }
}

TEST(TaskMatching, FieldsAndPartsAreFoundByTheirExactLinkName) {
  // The two fields named qty stand on either side of Qty, so the count, the order and the case
  // rule each show in the results.
  const std::vector<Field> fields{testing::workFlowText("qty", "lower"), testing::workFlowText("Qty", "upper"),
                                  testing::workFlowText("qty", "again")};
  const auto found = TaskMatching::fieldsWithLinkName(fields, "Qty");
  // Stops the test here when nothing was found, because front() on an empty list is undefined.
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found.front().typeCast<SingleLineField>()->fieldValue.value(), "upper");
  EXPECT_EQ(TaskMatching::fieldsWithLinkName(fields, "qty").size(), 2U);
  // Two fields match, and the earlier one, holding "lower", is the answer rather than "again".
  EXPECT_EQ(TaskMatching::firstFieldWithLinkName(fields, "qty")->typeCast<SingleLineField>()->fieldValue.value(), "lower");
  EXPECT_FALSE(TaskMatching::firstFieldWithLinkName(fields, "QTY"));
  // Canonically equivalent names are one name: "é" precomposed and as "e" with a combining accent.
  const std::vector<Field> accented{testing::workFlowText("caf\u00e9")};
  EXPECT_EQ(TaskMatching::fieldsWithLinkName(accented, "cafe\u0301").size(), 1U);

  const std::vector<SubField> parts{testing::workFlowTextPart("first_name"), testing::workFlowTextPart("First_name"),
                                    testing::workFlowTextPart("first_name")};
  // The answer is zero-based positions in list order, so the part between the two matches is
  // skipped: 0 and 2, not 0 and 1.
  EXPECT_EQ(TaskMatching::subFieldPositionsWithLinkName(parts, "first_name"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(TaskMatching::subFieldPositionsWithLinkName(parts, "First_name"), std::vector<std::size_t>{1});
  EXPECT_TRUE(TaskMatching::subFieldPositionsWithLinkName(parts, "FIRST_NAME").empty());
}

TEST(TaskMatching, ChoicesByKeyDisplayTextAndId) {
  const std::vector<Choice> choices{Choice::undecoded("1", "New York"), Choice::undecoded("2", "new york"),
                                    Choice::undecoded("3", "\u00c9cole"), Choice::undecoded("4", "Paris")};
  // Case is ignored here, so both spellings match and come back in list order.
  EXPECT_EQ(matchKeys(TaskMatching::choicesWithDisplayTextIgnoringCase(choices, "NEW YORK")),
            (std::vector<std::string>{"1", "2"}));
  // Case folding reaches beyond ASCII: the capital accented letter in the list matches the small
  // one asked for.
  EXPECT_EQ(matchKeys(TaskMatching::choicesWithDisplayTextIgnoringCase(choices, "\u00e9cole")), std::vector<std::string>{"3"});
  // Only case is ignored, not white space: the leading blank is enough to miss "Paris".
  EXPECT_TRUE(TaskMatching::choicesWithDisplayTextIgnoringCase(choices, " paris").empty());
  // This search does respect case, so it passes over "New York" at position 0 and answers position
  // 1.
  EXPECT_EQ(TaskMatching::firstChoiceWithDisplayText(choices, "new york"), choices[1]);
  EXPECT_FALSE(TaskMatching::firstChoiceWithDisplayText(choices, "PARIS"));
  EXPECT_EQ(TaskMatching::firstChoiceWithKey(choices, "4"), choices[3]);
  // Only keys are compared: the excluded choice has the text "x", yet key 2 is still left out. The
  // display-text variant below mirrors this, dropping key 4 for its text "Paris" although the
  // excluded key is "x".
  EXPECT_EQ(matchKeys(TaskMatching::choicesWithKeyNotIn(choices, {Choice::undecoded("2", "x")})),
            (std::vector<std::string>{"1", "3", "4"}));
  EXPECT_EQ(matchKeys(TaskMatching::choicesWithDisplayTextNotIn(choices, {Choice::undecoded("x", "Paris")})),
            (std::vector<std::string>{"1", "2", "3"}));
  const std::vector<Choice> twice{Choice::undecoded("A", "a"), Choice::undecoded("A", "a")};
  // With an empty last list both copies of A survive, so a choice present twice is not collapsed
  // into one.
  EXPECT_EQ(TaskMatching::choicesOfferedAndNotSelected(twice, twice, {}).size(), 2U);

  CRMFieldValue first;
  first.id = "42";
  first.value = "First";
  // Both values share the id 42 and differ only in their text, which shows which of them was
  // picked.
  CRMFieldValue second = first;
  second.value = "Second";
  const auto crm = TaskMatching::firstCRMValueWithId({first, second}, "42");
  ASSERT_TRUE(crm);
  EXPECT_EQ(crm->value, "First");
  // Ids are compared as text, not as numbers, so a leading zero makes another id.
  EXPECT_FALSE(TaskMatching::firstCRMValueWithId({first}, "042"));
}

}  // namespace
}  // namespace omcore
