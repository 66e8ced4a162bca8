/*
 * Exercises rule execution from the smallest step up to whole runs: one task on one field or
 * button, putting the result back into a form, settling a change set, applying it, and then the
 * driver with its re-runs and its kept readings of conditions. Tests start from a shared fixture
 * form, adjust its texts, flags or choices, and compare two outputs: the record of entries,
 * flattened to short strings, and the altered form. Rules are attached after those adjustments, by
 * parsing JSON against the prepared form. Runs take the form as input and hand changes back in
 * their result, so many tests also look again at the form they passed in.
 */
#include "omcore/rules/RuleExecution.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/JSON.h"
#include "omcore/rules/RuleParser.h"
#include "testing/RuleFixture.h"
#include "testing/SanitizerSlowdown.h"
#include "testing/ThreadCpuClock.h"

namespace omcore {
namespace {

using testing::ruleFixtureEntries;
using testing::ruleFixtureForm;
using testing::withRuleFlags;
using testing::withRuleSubField;
using testing::withRuleText;

using RunPathCase = FieldAccessPath::Case;

// The same plain path serves for fields and for buttons: `Rule::execute` looks for a field first
// and turns to the buttons when no field answers to the path.
FieldAccessPath runField(std::string_view name) { return FieldAccessPath::field(name); }
// A composite path still finds the whole name or address field. Set-value is the one task that
// reads the part name; the flag tasks act on the field around the part.
FieldAccessPath runPart(std::string_view name, std::string_view part) {
  return FieldAccessPath::compositeField(name, part);
}

// The form with the rules of `rulesJson` indexed for it, opened as `formType`.
Form runForm(Form form, std::string_view rulesJson, FormAccessType formType = FormAccessType::viewAddForm) {
  // The parser receives the form as well as the rule text, so the fields have to be in place
  // before this call. Callers therefore wrap their text, flag and choice changes inside the
  // argument.
  form.setRules(parseFormRules(ruleFixtureEntries(rulesJson), form));
  // The access type decides through `canExecuteRule` which rules may run at all. The default,
  // `viewAddForm`, admits rules meant for adding and rules meant for both; a test about another
  // way of opening the form has to pass or set its own type.
  form.formType = formType;
  return form;
}

// A fixed clock, zone and locale, so that a run reads the same "today" on every machine.
RuleEvaluationEnvironment runEnvironment() {
  // Tests whose conditions involve dates must pass this environment. The overloads called without
  // one read the device's clock, so they are fit for conditions on numbers and plain texts, whose
  // answer does not depend on the day.
  RuleEvaluationEnvironment environment;
  environment.now = Date::fromMillisecondsSince1970(1773568800000);  // 15 March 2026, 10:00 GMT
  environment.timeZone = TimeZone::gmt();
  environment.locale = Locale("en_US");
  return environment;
}

// Reads a field's text by trying the same text kinds that `setRuleFieldValue` writes through its
// text helper. A field of another kind records a test failure and yields an empty string, so the
// test carries on and reports the rest of its expectations.
std::string runText(const Form& form, std::string_view linkName) {
  // The result of `getField` is dereferenced unchecked, so `linkName` must name a field of the
  // form.
  const Field field = *form.getField(linkName);
  if (const auto* single = field.typeCast<SingleLineFieldProtocol>()) return single->fieldValue.value();
  if (const auto* multi = field.typeCast<MultiLineFieldProtocol>()) return multi->fieldValue.value();
  if (const auto* date = field.typeCast<DateProtocol>()) return date->fieldValue.value();
  if (const auto* time = field.typeCast<TimeField>()) return time->fieldValue.value();
  ADD_FAILURE() << "no text field " << linkName;
  return {};
}

std::string runPartText(const Form& form, std::string_view linkName, std::string_view part) {
  for (const SubField& sub : form.getField(linkName)->typeCast<CompositeFieldProtocol>()->subFields) {
    if (subFieldProtocol(sub).linkName != part) continue;
    if (const auto* text = std::get_if<TextSubField>(&sub)) return text->fieldValue.value();
    const auto& choice = std::get<SingleSelectChoiceSubField>(sub).fieldValue.selectedChoice;
    // The display text is returned, not the key, because rules select a choice by its display
    // text. For a choice with key "de" and value "Germany" this gives "Germany".
    return choice ? choice->value : std::string("<none>");
  }
  return "<missing>";
}

// For a name or address the flag belongs to the whole field, so this is also the way to see what a
// flag task sent to one of its parts did.
bool runHidden(const Form& form, std::string_view linkName) { return form.getField(linkName)->fieldBase().isHidden; }
bool runDisabled(const Form& form, std::string_view linkName) {
  return form.getField(linkName)->fieldBase().isDisabled;
}

// "hide Title, low" per entry, for comparing whole change sets.
std::vector<std::string> runEntries(const WorkFlowChangeSet& changeSet) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < changeSet.fieldAccessPathArray.size(); ++i) {
    const FieldAccessPath& path = changeSet.fieldAccessPathArray[i];
    // The task kind is printed as its raw number. In the expectations below hide reads as 10, show
    // as 11, set value as 12, enable as 14 and disable as 15, so a high-priority hide of Title
    // becomes "10 Title high" and a set value on a part becomes "12 Name.first_name high".
    std::string text = std::to_string(rawValue(changeSet.taskType[i])) + " " + path.linkName();
    if (path.kind() == RunPathCase::compositeField) text += "." + path.subFieldLinkName();
    text += changeSet.tasksPriority()[i] == TaskPriority::high ? " high" : " low";
    entries.push_back(text);
  }
  // Paths, kinds, priorities and identifiers are parallel arrays joined by index. Checking the
  // lengths in this helper means that each comparison of entries also catches a removal that
  // shortened one array and left another at its old length.
  EXPECT_EQ(changeSet.taskType.size(), entries.size());
  EXPECT_EQ(changeSet.taskIdentifiers().size(), entries.size());
  return entries;
}

// --- One task on one field ---------------------------------------------------------------------

TEST(RuleExecute, FlagTasksChangeOnlyWhenTheStateDiffers) {
  // Email starts hidden and disabled while Title starts visible and enabled, so each of the four
  // flag tasks meets one field it changes and one that is already in the wanted state.
  Form form = withRuleFlags(ruleFixtureForm(), "Email", true, true);
  struct Row {
    FieldTaskType task;
    std::string linkName;
    bool changes;
    bool hiddenAfter;
    bool disabledAfter;
  };
  // The last three rows must leave the field alone for different reasons. Reload and choice-select
  // fall to the default branch of `execute`, while hiding the add entry of Title fails the cast to
  // a subform inside `setRuleSubFormFlag`.
  const std::vector<Row> rows{
      {FieldTaskType::fieldHide, "Title", true, true, false},
      {FieldTaskType::fieldShow, "Title", false, false, false},
      {FieldTaskType::fieldDisable, "Title", true, false, true},
      {FieldTaskType::fieldEnable, "Title", false, false, false},
      {FieldTaskType::fieldHide, "Email", false, true, true},
      {FieldTaskType::fieldShow, "Email", true, false, true},
      {FieldTaskType::fieldEnable, "Email", true, true, false},
      {FieldTaskType::reloadForm, "Title", false, false, false},
      {FieldTaskType::choiceSelect, "Status", false, false, false},
      {FieldTaskType::subFormHideAddEntry, "Title", false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.linkName + " " + std::to_string(rawValue(row.task)));
    const RuleTaskResult result = Rule::execute(row.task, runField(row.linkName), form, "");
    // The field is returned even when nothing changed; `didChange` alone says whether the task had
    // an effect. An absent field means that the path found none.
    ASSERT_TRUE(result.field);
    EXPECT_EQ(result.didChange, row.changes);
    EXPECT_EQ(result.field->fieldBase().isHidden, row.hiddenAfter);
    EXPECT_EQ(result.field->fieldBase().isDisabled, row.disabledAfter);
    // The given form is never changed.
    EXPECT_EQ(runHidden(form, row.linkName), row.linkName == "Email");
  }
}

// Hide and show are refused when the field is admin-only and the user is a shared one; enable and
// disable skip that check. Title starts hidden, so the show task would change it, and a
// `didChange` of false for the shared user can only come from the refusal.
TEST(RuleExecute, AdminOnlyFieldsKeepTheirVisibilityForSharedUsers) {
  Form form = withRuleFlags(ruleFixtureForm(), "Title", true, false);
  Field title = *form.getField("Title");
  title.editFieldBase().isAdminOnly = true;
  // `getField` hands out a `Field` of its own, so the edit above reaches the form only through
  // `setField`.
  form.setField(title);
  for (const bool shared : {false, true}) {
    form.isSharedUser = shared;
    EXPECT_EQ(Rule::execute(FieldTaskType::fieldShow, runField("Title"), form, "").didChange, !shared);
    const RuleTaskResult disable = Rule::execute(FieldTaskType::fieldDisable, runField("Title"), form, "");
    EXPECT_TRUE(disable.didChange);
    EXPECT_TRUE(disable.field->fieldBase().isDisabled);
  }
}

// Covers which kinds accept a rule's text and when acceptance counts as a change. The starting
// values matter: Age already holds "42" and Title holds "old", so setting Age to "42" is no change
// while setting Title to an empty text is one.
TEST(RuleExecute, SetValueByFieldKind) {
  Form form = withRuleText(ruleFixtureForm(), "Age", "42");
  form = withRuleText(form, "Title", "old");
  form = withRuleSubField(form, "Address", "country", "fr");
  struct Row {
    FieldAccessPath path;
    std::string text;
    bool changes;
  };
  // Status, Tags, IsActive and Website match no branch of `setRuleFieldValue`. Address with a
  // plain path fails because a composite field takes a value only through one of its parts. A
  // choice part stays as it is when the text is already selected or when no choice carries it.
  // Phone reports a change even for an empty text, since its branch assigns without comparing.
  const std::vector<Row> rows{
      {runField("Age"), "42", false},
      {runField("Age"), "41", true},
      {runField("Title"), "", true},
      {runField("Notes"), "n", true},
      {runField("DueDate"), "01-Jan-2026", true},
      {runField("Start"), "10:00", true},
      {runField("Status"), "open", false},
      {runField("Tags"), "a", false},
      {runField("IsActive"), "true", false},
      {runField("Website"), "x", false},
      {runField("Address"), "x", false},
      {runPart("Name", "first_name"), "Ann", true},
      {runPart("Name", "first_name"), "", false},
      {runPart("Name", "nobody"), "Ann", false},
      {runPart("Address", "country"), "fr text", false},
      {runPart("Address", "country"), "Atlantis", false},
      {runField("Phone"), "", true},
  };
  for (const Row& row : rows) {
    // The part name is read only after the path is known to be composite, the same order
    // `setRuleSubFieldValue` keeps.
    SCOPED_TRACE(row.path.linkName() + "." + (row.path.kind() == RunPathCase::compositeField ? row.path.subFieldLinkName() : "") +
                 " <- " + row.text);
    const RuleTaskResult result = Rule::execute(FieldTaskType::fieldSetValue, row.path, form, row.text);
    ASSERT_TRUE(result.field);
    EXPECT_EQ(result.didChange, row.changes);
    const Form after = Rule::set(form, result);
    // A phone's text sits in `numberFieldValue`, which `runText` does not read, so the Phone row
    // is checked by its reported change alone.
    if (row.changes && row.path.kind() == RunPathCase::field && row.path.linkName() != "Notes" &&
        row.path.linkName() != "Phone") {
      EXPECT_EQ(runText(after, row.path.linkName()), row.text);
    }
    if (row.changes && row.path.kind() == RunPathCase::compositeField) {
      EXPECT_EQ(runPartText(after, row.path.linkName(), row.path.subFieldLinkName()), row.text);
    }
    if (!row.changes) {
      // An unchanged field must still share its storage with the form's field. That is why the
      // value branches compare through `typeCast` before they call `edit`, and why the composite
      // branch works on a copy that it abandons when the part did not change. Calling `edit` ahead
      // of the comparison would put this at risk.
      EXPECT_TRUE(result.field->sharesStorageWith(*form.getField(row.path.linkName())));
    }
  }
}

// Protects the value that a rule's contrary later goes back to. `assignRuleText` switches the flag
// off just before `setValue`, which moves the old value into `previousValue`; the last expectation
// shows the flag reading true again once the assignment is done. The comparison is made with the
// form's own field, so it holds whatever that field started with.
TEST(RuleExecute, SetValueKeepsThePreviousValue) {
  const Form form = withRuleText(ruleFixtureForm(), "Age", "41");
  const RuleTaskResult result = Rule::execute(FieldTaskType::fieldSetValue, runField("Age"), form, "42");
  const TextFieldValue& before = form.getField("Age")->typeCast<SingleLineFieldProtocol>()->fieldValue;
  const TextFieldValue& value = result.field->typeCast<SingleLineFieldProtocol>()->fieldValue;
  EXPECT_EQ(value.value(), "42");
  EXPECT_EQ(value.previousValue(), before.currentValue());
  EXPECT_EQ(value.currentValue(), before.currentValue());
  EXPECT_TRUE(value.shouldSetPreviousValue());
}

// The text of a rule is matched against `Choice::value`, so "Germany" selects the choice whose key
// is "de". The second run, on the form with Germany selected, finds the text already chosen and
// reports no change.
TEST(RuleExecute, CountryChoiceIsSelectedByDisplayText) {
  Form form = ruleFixtureForm();
  Field address = *form.getField("Address");
  for (SubField& part : address.edit<CompositeFieldProtocol>()->subFields) {
    if (auto* choice = std::get_if<SingleSelectChoiceSubField>(&part)) {
      // The loop gives both choices to whichever part is a choice part, then `setField` puts the
      // edited address back, so the lookup has known texts to match.
      choice->fieldValue.choices = {Choice("fr", "France"), Choice("de", "Germany")};
    }
  }
  form.setField(address);
  const RuleTaskResult result = Rule::execute(FieldTaskType::fieldSetValue, runPart("Address", "country"), form,
                                              "Germany");
  EXPECT_TRUE(result.didChange);
  EXPECT_EQ(runPartText(Rule::set(form, result), "Address", "country"), "Germany");
  const Form after = Rule::set(form, result);
  EXPECT_FALSE(Rule::execute(FieldTaskType::fieldSetValue, runPart("Address", "country"), after, "Germany").didChange);
}

// A text that begins with "+" is split: "+447911123456" selects the country with key "gb" and
// leaves "7911123456" as the number. A text without the plus goes into the number as it stands and
// leaves the country alone. The second call sets the very number the field already holds and still
// reports a change, because this branch makes no comparison.
TEST(RuleExecute, PhoneNumbersAlwaysReportAChange) {
  const Form form = ruleFixtureForm();
  const RuleTaskResult plus = Rule::execute(FieldTaskType::fieldSetValue, runField("Phone"), form, "+447911123456");
  const auto* phone = plus.field->typeCast<PhoneNumberField>();
  EXPECT_TRUE(plus.didChange);
  ASSERT_TRUE(phone->countryFieldValue.selectedChoice);
  EXPECT_EQ(phone->countryFieldValue.selectedChoice->key, "gb");
  EXPECT_EQ(phone->numberFieldValue.value(), "7911123456");
  const Form after = Rule::set(form, plus);
  const RuleTaskResult plain = Rule::execute(FieldTaskType::fieldSetValue, runField("Phone"), after, "7911123456");
  EXPECT_TRUE(plain.didChange);
  EXPECT_EQ(plain.field->typeCast<PhoneNumberField>()->countryFieldValue.selectedChoice->key, "gb");
}

// Items starts with both entry buttons shown, so the two show tasks change nothing and the two
// hide tasks do. The rest of the test covers a path that reaches a field through its part and a
// path that reaches nothing.
TEST(RuleExecute, SubFormEntryTasksAndMissingTargets) {
  const Form form = ruleFixtureForm();
  struct Row {
    FieldTaskType task;
    bool changes;
  };
  for (const Row& row : std::vector<Row>{{FieldTaskType::subFormShowAddEntry, false},
                                         {FieldTaskType::subFormHideAddEntry, true},
                                         {FieldTaskType::subFormShowDeleteEntry, false},
                                         {FieldTaskType::subFormHideDeleteEntry, true}}) {
    EXPECT_EQ(Rule::execute(row.task, runField("Items"), form, "").didChange, row.changes);
  }
  const RuleTaskResult hiddenAdd = Rule::execute(FieldTaskType::subFormHideAddEntry, runField("Items"), form, "");
  EXPECT_FALSE(Rule::set(form, hiddenAdd).getField("Items")->typeCast<SubFormField>()->shouldShowAddEntry);
  // The first-name part's path hides the whole name field.
  const RuleTaskResult name = Rule::execute(FieldTaskType::fieldHide, runPart("Name", "first_name"), form, "");
  EXPECT_TRUE(runHidden(Rule::set(form, name), "Name"));
  const RuleTaskResult ghost = Rule::execute(FieldTaskType::fieldHide, runField("Ghost"), form, "");
  EXPECT_FALSE(ghost.field);
  EXPECT_FALSE(ghost.didChange);
  // An empty result must be harmless to put back: `set` finds neither a field nor a button in it
  // and returns the form as it came, with Title still sharing storage with the original.
  const Form same = Rule::set(form, ghost);
  EXPECT_EQ(same.fields().size(), form.fields().size());
  EXPECT_TRUE(same.getField("Title")->sharesStorageWith(*form.getField("Title")));
}

// The fixture form with three buttons: "save" (visible, enabled), "approve" (hidden, disabled) and
// "Title" (a button that shares a field's link name).
Form runFormWithButtons() {
  // The two ordinary buttons start in opposite states and differ in type, so each flag task has
  // one button to change and one already in place, and a button that lost its other properties on
  // the way back would show up.
  Form form = ruleFixtureForm();
  form.buttons = {Button(1, "Save", 1, ButtonType::submit, "save", false, false, false),
                  Button(2, "Approve", 2, ButtonType::button, "approve", true, true, true),
                  Button(3, "Title button", 3, ButtonType::button, "Title", false, false, false)};
  return form;
}

// Returns the first button of that name, the same one `set` would replace, and throws when there
// is none so that the test stops there. The reference points into `form.buttons`, so the form must
// outlive it.
const Button& runButton(const Form& form, std::string_view linkName) {
  for (const Button& button : form.buttons) {
    if (button.linkName() == linkName) return button;
  }
  throw std::runtime_error("no button " + std::string(linkName));
}

// Follows `executeOnButton` through its three outcomes: a button changed, a button found but
// returned as it was, and no button at all. The path kind is checked before the names, so a
// composite path whose field name is "save" does not reach the save button.
TEST(RuleExecute, FlagTasksOnAPathThatNamesOnlyAButtonActOnTheButton) {
  const Form form = runFormWithButtons();
  struct Row {
    FieldTaskType task;
    FieldAccessPath path;
    bool buttonFound;
    bool changes;
    bool hiddenAfter;
    bool disabledAfter;
  };
  const std::vector<Row> rows{
      {FieldTaskType::fieldHide, runField("save"), true, true, true, false},
      {FieldTaskType::fieldShow, runField("save"), true, false, false, false},
      {FieldTaskType::fieldEnable, runField("save"), true, false, false, false},
      {FieldTaskType::fieldDisable, runField("save"), true, true, false, true},
      {FieldTaskType::fieldHide, runField("approve"), true, false, true, true},
      {FieldTaskType::fieldShow, runField("approve"), true, true, false, true},
      {FieldTaskType::fieldEnable, runField("approve"), true, true, true, false},
      {FieldTaskType::fieldDisable, runField("approve"), true, false, true, true},
      // Only the four flag tasks act on a button; the others return it as it is.
      {FieldTaskType::fieldSetValue, runField("save"), true, false, false, false},
      {FieldTaskType::subFormHideAddEntry, runField("save"), true, false, false, false},
      {FieldTaskType::choiceSelect, runField("approve"), true, false, true, true},
      // Only a plain field path names a button.
      {FieldTaskType::fieldHide, runPart("save", "x"), false, false, false, false},
      {FieldTaskType::fieldHide, FieldAccessPath::subFormField("save", "1", "x"), false, false, false, false},
      {FieldTaskType::fieldHide, runField("nothing"), false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.linkName() + " " + std::to_string(rawValue(row.task)));
    const RuleTaskResult result = Rule::execute(row.task, row.path, form, "x");
    EXPECT_FALSE(result.field);
    // Presence of the button and `didChange` are separate facts. Hiding the already hidden
    // "approve" returns the button with `didChange` false, whereas an unknown name returns no
    // button.
    ASSERT_EQ(result.button.has_value(), row.buttonFound);
    EXPECT_EQ(result.didChange, row.changes);
    // Rows without a button end here, since there is nothing to put back and `runButton` would
    // throw for a name the form does not hold.
    if (!result.button) continue;
    EXPECT_EQ(result.button->isHidden, row.hiddenAfter);
    EXPECT_EQ(result.button->isDisabled, row.disabledAfter);
    // Put back, the button takes its place among the others; the rest of it is carried over.
    const Form after = Rule::set(form, result);
    ASSERT_EQ(after.buttons.size(), 3U);
    const Button& placed = runButton(after, row.path.linkName());
    EXPECT_EQ(placed.isHidden, row.hiddenAfter);
    EXPECT_EQ(placed.isDisabled, row.disabledAfter);
    EXPECT_EQ(placed.displayName, runButton(form, row.path.linkName()).displayName);
    EXPECT_EQ(placed.buttonType(), runButton(form, row.path.linkName()).buttonType());
    EXPECT_EQ(placed.onClickExists(), runButton(form, row.path.linkName()).onClickExists());
    // `set` overwrites the button where it stands, so the order of the buttons survives the round
    // trip.
    EXPECT_EQ(after.buttons[0].linkName(), "save");
    // The given form is never changed.
    EXPECT_FALSE(runButton(form, "save").isHidden);
  }
}

// Title names both a field and a button. `execute` turns to the buttons only after the field
// lookup fails, so the field is hidden and the button of the same name stays visible.
TEST(RuleExecute, AFieldWinsOverAButtonOfTheSameName) {
  const Form form = runFormWithButtons();
  const RuleTaskResult result = Rule::execute(FieldTaskType::fieldHide, runField("Title"), form, "");
  ASSERT_TRUE(result.field);
  EXPECT_FALSE(result.button);
  const Form after = Rule::set(form, result);
  EXPECT_TRUE(runHidden(after, "Title"));
  EXPECT_FALSE(runButton(after, "Title").isHidden);
}

// The results here are built by hand to test `set` apart from `execute`. `set` does not read
// `didChange`: it places whatever the result carries, provided the form has a matching target.
TEST(RuleSet, AButtonTakesThePlaceOfTheFirstButtonOfItsName) {
  Form form = runFormWithButtons();
  form.buttons.push_back(Button(4, "Second save", 4, ButtonType::button, "save", false, false, false));
  Button hidden = form.buttons[0];
  hidden.isHidden = true;
  const Form after = Rule::set(form, RuleTaskResult{std::nullopt, hidden, true});
  // Buttons 0 and 3 are both named "save". The search stops at the first match, so index 0 becomes
  // hidden and index 3 keeps its state.
  EXPECT_TRUE(after.buttons[0].isHidden);
  EXPECT_FALSE(after.buttons[3].isHidden);
  // A button the form does not hold, and a field the form does not hold: nothing changes.
  const Button stranger(9, "Stranger", 9, ButtonType::button, "stranger", true, true, false);
  const Form same = Rule::set(form, RuleTaskResult{std::nullopt, stranger, true});
  ASSERT_EQ(same.buttons.size(), form.buttons.size());
  for (std::size_t i = 0; i < same.buttons.size(); ++i) {
    EXPECT_EQ(same.buttons[i].linkName(), form.buttons[i].linkName());
    EXPECT_EQ(same.buttons[i].isHidden, form.buttons[i].isHidden) << form.buttons[i].linkName();
    EXPECT_EQ(same.buttons[i].isDisabled, form.buttons[i].isDisabled) << form.buttons[i].linkName();
  }
  // `set` replaces and does not append. Ghost has no index in the form, so the result is dropped
  // and the number of fields stays the same.
  const Form unchanged =
      Rule::set(form, RuleTaskResult{Field(SingleLineField(testing::ruleFixtureBase(FieldType::singleLine, "Ghost"))),
                                     std::nullopt, true});
  EXPECT_EQ(unchanged.fields().size(), form.fields().size());
  EXPECT_FALSE(unchanged.getField("Ghost"));
}

TEST(RuleSet, AFieldTakesOnlyThePlaceOfItsOwnKind) {
  const Form form = ruleFixtureForm();
  // The subform's template field Qty has no main-form place; a number field named like the
  // single-line Shared must not replace it.
  Field stranger = NumberField(testing::ruleFixtureBase(FieldType::number, "Shared"));
  // The link name Shared is found, but the number kind differs from the single-line kind at that
  // position, so the field is not placed. With no button in the result either, the form comes back
  // as given.
  const Form same = Rule::set(form, RuleTaskResult{stranger, std::nullopt, true});
  EXPECT_EQ(same.getField("Shared")->kind(), FieldKind::singleLine);
  // Whatever the subform path led to, Qty has no index among the main-form fields, so hiding it
  // must not create a top-level field of that name.
  const Form qty = Rule::set(form, Rule::execute(FieldTaskType::fieldHide,
                                                 FieldAccessPath::subFormField("Items", "1", "Qty"), form, ""));
  EXPECT_FALSE(qty.getField("Qty"));
}


// --- Settling and applying a change set ---------------------------------------------------------

struct RunEntry {
  // The defaults let most rows give just a task and a path. `rule` ends up as the task identifier,
  // which tells apart two rules acting on one field. An absent `text` stands for a set-value entry
  // recorded without text, which `ruleTextAt` reads as an empty string.
  RunEntry(FieldTaskType task, FieldAccessPath path, TaskPriority priority = TaskPriority::high,
           std::uint32_t rule = 1, std::optional<std::string> text = {})
      : task(task), path(std::move(path)), priority(priority), rule(rule), text(std::move(text)) {}
  FieldTaskType task;
  FieldAccessPath path;
  TaskPriority priority;
  std::uint32_t rule;
  std::optional<std::string> text;
};

// Records each entry through `changeSet.set`, so that paths, kinds, priorities, identifiers and
// texts grow together. `ruleTextPositions` relies on that step: it pairs the n-th set-value entry
// of a path with the n-th text of the same path. The form passed in is the `alteredForm` that
// `applyChangesToForm` starts from.
WorkFlowChangeSet runChangeSet(const Form& form, const std::vector<RunEntry>& entries) {
  WorkFlowChangeSet changeSet({}, {}, {}, form);
  for (const RunEntry& entry : entries) {
    changeSet.set(entry.path, entry.task, entry.priority, entry.rule, entry.text);
  }
  return changeSet;
}

// An entry survives if its task would change the given form and no earlier survivor has the same
// path and kind. Email starts hidden and Age holds "42", so tasks that ask for just that are
// dropped.
TEST(RuleFilterTasks, KeepsTheFirstEntryThatChangesSomethingPerPathAndKind) {
  const Form form = withRuleFlags(withRuleText(ruleFixtureForm(), "Age", "42"), "Email", true, false);
  const auto hide = FieldTaskType::fieldHide;
  const auto show = FieldTaskType::fieldShow;
  const auto disable = FieldTaskType::fieldDisable;
  const auto setValue = FieldTaskType::fieldSetValue;
  struct Row {
    std::string name;
    std::vector<RunEntry> entries;
    std::vector<std::string> kept;
  };
  // Order decides, not priority: a low hide of Title listed first keeps its place and the later
  // high one goes. An entry that changes nothing does not claim its kind, and hide and disable are
  // different kinds, so both can stay on one field.
  const std::vector<Row> rows{
      {"nothing", {}, {}},
      {"already hidden", {{hide, runField("Email")}, {hide, runField("Title")}}, {"10 Title high"}},
      {"low then high of one kind",
       {{hide, runField("Title"), TaskPriority::low}, {hide, runField("Title"), TaskPriority::high, 2}},
       {"10 Title low"}},
      {"show then hide on a visible field", {{show, runField("Title")}, {hide, runField("Title")}}, {"10 Title high"}},
      {"hide and disable both stay", {{hide, runField("Title")}, {disable, runField("Title")}},
       {"10 Title high", "15 Title high"}},
      {"no field, no button", {{hide, runField("Ghost")}}, {}},
      {"value already held", {{setValue, runField("Age"), TaskPriority::high, 1, "42"}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const WorkFlowChangeSet given = runChangeSet(form, row.entries);
    const WorkFlowChangeSet settled = Rule::filterTasks(given, form);
    EXPECT_EQ(runEntries(settled), row.kept);
    // Settling removes entries from the record and leaves `ruleTasks` as it was.
    EXPECT_EQ(settled.ruleTasks(), given.ruleTasks());
  }
}

TEST(RuleFilterTasks, TheAlteredFormShowsTheSurvivorsAndDroppedTextsLeave) {
  // Age holds the value its entry sets, so that entry is dropped. Notes holds "x", so an entry
  // without text is a real change to an empty value and survives.
  const Form form = withRuleText(withRuleText(ruleFixtureForm(), "Age", "42"), "Notes", "x");
  const WorkFlowChangeSet given =
      runChangeSet(form, {{FieldTaskType::fieldSetValue, runField("Age"), TaskPriority::high, 1, "42"},
                          {FieldTaskType::fieldHide, runField("Title")},
                          {FieldTaskType::fieldDisable, runField("Title")},
                          {FieldTaskType::fieldSetValue, runField("Notes")}});
  const WorkFlowChangeSet settled = Rule::filterTasks(given, form);
  EXPECT_EQ(runEntries(settled), (std::vector<std::string>{"10 Title high", "15 Title high", "12 Notes high"}));
  // Removing the last text of a path leaves the path in the map with an empty list, so `at` still
  // finds it. `ruleTextAt` has to cope with that, and it checks for an empty list before taking a
  // text.
  EXPECT_EQ(settled.setValueTaskStrings().at(runField("Age")), std::vector<std::string>{});
  // Each surviving entry is judged on the given form, and the altered form shows all of them: the
  // re-runs read the form the surviving tasks make.
  EXPECT_TRUE(runHidden(settled.alteredForm, "Title"));
  EXPECT_TRUE(runDisabled(settled.alteredForm, "Title"));
  // A set value without a text clears the field.
  EXPECT_EQ(runText(settled.alteredForm, "Notes"), "");
  EXPECT_EQ(runText(form, "Notes"), "x");
}

// Survivors are tracked by the full path, so Name.first_name and Name.last_name do not compete
// even though both are set values on one field. Each is judged on the given form but applied to
// the form altered so far. Putting back the judged field instead would lose "Ann" when "Lee"
// arrives, because that copy of Name was taken before the first name was set.
TEST(RuleFilterTasks, TheAlteredFormShowsEverySurvivingPartOfANameOrAddress) {
  const Form form = ruleFixtureForm();
  const WorkFlowChangeSet given =
      runChangeSet(form, {{FieldTaskType::fieldSetValue, runPart("Name", "first_name"), TaskPriority::high, 1, "Ann"},
                          {FieldTaskType::fieldSetValue, runPart("Name", "last_name"), TaskPriority::high, 1, "Lee"},
                          {FieldTaskType::fieldSetValue, runPart("Address", "address_line_1"), TaskPriority::high, 2,
                           "Main St"},
                          {FieldTaskType::fieldHide, runField("Address")}});
  const WorkFlowChangeSet settled = Rule::filterTasks(given, form);
  EXPECT_EQ(runEntries(settled).size(), 4U);
  EXPECT_EQ(runPartText(settled.alteredForm, "Name", "first_name"), "Ann");
  EXPECT_EQ(runPartText(settled.alteredForm, "Name", "last_name"), "Lee");
  EXPECT_EQ(runPartText(settled.alteredForm, "Address", "address_line_1"), "Main St");
  EXPECT_TRUE(runHidden(settled.alteredForm, "Address"));
}

TEST(RuleFilterTasks, TheSetValueThatWinsIsTheOneApplied) {
  // Two rules set Title: the first changes it and stays, the second sets the value Title holds
  // and is dropped. The surviving entry's own text must reach the form, not the dropped one's.
  const Form form = withRuleText(ruleFixtureForm(), "Title", "held");
  // The entries of Title own the texts at positions 0 and 1. Both are judged against "held": "new"
  // changes the field and stays, while "held" does not and goes, taking the text at position 1
  // with it.
  const WorkFlowChangeSet given =
      runChangeSet(form, {{FieldTaskType::fieldSetValue, runField("Title"), TaskPriority::high, 1, "new"},
                          {FieldTaskType::fieldSetValue, runField("Title"), TaskPriority::high, 2, "held"}});
  const WorkFlowChangeSet settled = Rule::filterTasks(given, form);
  EXPECT_EQ(runEntries(settled), std::vector<std::string>{"12 Title high"});
  EXPECT_EQ(settled.taskIdentifiers(), std::vector<std::uint32_t>{1});
  EXPECT_EQ(settled.setValueTaskStrings().at(runField("Title")), std::vector<std::string>{"new"});
  EXPECT_EQ(runText(settled.alteredForm, "Title"), "new");
  // Applying the settled set once more must give the same text, which proves that the surviving
  // entry and the remaining text still belong together.
  EXPECT_EQ(runText(Rule::applyChangesToForm(settled).alteredForm, "Title"), "new");
  // The other order: the dropped entry comes first.
  const WorkFlowChangeSet reversed =
      runChangeSet(form, {{FieldTaskType::fieldSetValue, runField("Title"), TaskPriority::high, 2, "held"},
                          {FieldTaskType::fieldSetValue, runField("Title"), TaskPriority::high, 1, "new"}});
  // Here the dropped entry owns position 0. After settling, the survivor is the first set-value
  // entry of Title and reads position 0, so if "held" had stayed in the list the later apply would
  // have written "held" over "new".
  const WorkFlowChangeSet settledReversed = Rule::filterTasks(reversed, form);
  EXPECT_EQ(settledReversed.setValueTaskStrings().at(runField("Title")), std::vector<std::string>{"new"});
  EXPECT_EQ(runText(Rule::applyChangesToForm(settledReversed).alteredForm, "Title"), "new");
}

// Unlike settling, applying drops nothing. Each entry runs on the form left by the one before, so
// hide followed by show ends visible, and the entries, rule tasks and texts come back exactly as
// given.
TEST(RuleApplyChanges, AppliesEveryEntryInOrderOnTheFormAsEarlierEntriesLeftIt) {
  const Form form = ruleFixtureForm();
  struct Row {
    std::string name;
    std::vector<RunEntry> entries;
    bool titleHidden;
    bool titleDisabled;
  };
  const std::vector<Row> rows{
      {"nothing", {}, false, false},
      {"hide then disable", {{FieldTaskType::fieldHide, runField("Title")}, {FieldTaskType::fieldDisable, runField("Title")}},
       true, true},
      {"hide then show", {{FieldTaskType::fieldHide, runField("Title")}, {FieldTaskType::fieldShow, runField("Title")}},
       false, false},
      {"show on a visible field", {{FieldTaskType::fieldShow, runField("Title")}}, false, false},
      {"a missing field", {{FieldTaskType::fieldHide, runField("Ghost")}}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const WorkFlowChangeSet given = runChangeSet(form, row.entries);
    const WorkFlowChangeSet applied = Rule::applyChangesToForm(given);
    EXPECT_EQ(runHidden(applied.alteredForm, "Title"), row.titleHidden);
    EXPECT_EQ(runDisabled(applied.alteredForm, "Title"), row.titleDisabled);
    EXPECT_EQ(runEntries(applied), runEntries(given));
    EXPECT_EQ(applied.ruleTasks(), given.ruleTasks());
    EXPECT_EQ(applied.setValueTaskStrings(), given.setValueTaskStrings());
  }
  const WorkFlowChangeSet noText = runChangeSet(withRuleText(form, "Title", "x"),
                                                {{FieldTaskType::fieldSetValue, runField("Title")}});
  // With no text recorded, `ruleTextAt` yields an empty string, and applying that to a Title
  // holding "x" clears it.
  EXPECT_EQ(runText(Rule::applyChangesToForm(noText).alteredForm, "Title"), "");
}


// --- The driver and its entries ----------------------------------------------------------------

// Age > 18 hides Title; Title == "x" shows Email; Notes is always disabled; Status == "open" sets
// Name.first_name and Title (kRunRules only).
constexpr std::string_view kRunCascadeRules = R"json([
  {"condition": "Age > 18", "execute_on": 3, "condition_fields": ["Age"],
   "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}}]},
  {"condition": "Title == \"x\"", "execute_on": 3, "condition_fields": ["Title"],
   "tasks": [{"task_type": 4, "task_config": {"FIELDS": ["Email"]}}]}
])json";
// Repeats the two cascade rules and adds one without condition and one that sets values. The
// `task_type` numbers of the JSON are not the raw numbers printed by `runEntries`: type 1 comes
// out as 10 (hide), 2 as 15 (disable), 3 as 14 (enable), 4 as 11 (show) and 14 as 12 (set value).
// FIELDS names a part with its field, as in "Name.first_name", while VALUES is keyed by the part
// name alone.
constexpr std::string_view kRunRules = R"json([
  {"condition": "Age > 18", "execute_on": 3, "condition_fields": ["Age"],
   "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}}]},
  {"condition": "Title == \"x\"", "execute_on": 3, "condition_fields": ["Title"],
   "tasks": [{"task_type": 4, "task_config": {"FIELDS": ["Email"]}}]},
  {"condition": "", "execute_on": 3, "condition_fields": [],
   "tasks": [{"task_type": 2, "task_config": {"FIELDS": ["Notes"]}}]},
  {"condition": "Status == \"open\"", "execute_on": 3, "condition_fields": ["Status"],
   "tasks": [{"task_type": 14, "task_config": {"FIELDS": ["Name.first_name", "Title"],
              "VALUES": {"first_name": "Bob", "Title": "Hello"}}}]}
])json";

// The columns follow the order of `types`. Two checks come before the rule's own setting and
// explain the odd columns: bulk edit refuses even a rule meant for both, and an unknown form type
// accepts even a rule whose setting is unknown.
TEST(RuleCanExecute, ExecuteOnAgainstAccessType) {
  using F = FormAccessType;
  const std::vector<F> types{F::liveForm, F::viewAddForm, F::editForm, F::bulkEditForm, F::lookupForm, F::unknownForm};
  const std::vector<std::tuple<RuleExecuteOn, std::vector<bool>>> table{
      {RuleExecuteOn::executeOnAdd, {true, true, false, false, true, true}},
      {RuleExecuteOn::executeOnUpdate, {false, false, true, false, false, true}},
      {RuleExecuteOn::executeOnBoth, {true, true, true, false, true, true}},
      {RuleExecuteOn::unknown, {false, false, false, false, false, true}},
  };
  for (const auto& [executeOn, expected] : table) {
    for (std::size_t i = 0; i < types.size(); ++i) {
      EXPECT_EQ(Rule::canExecuteRule(executeOn, types[i]), expected[i]) << rawValue(executeOn) << " " << i;
    }
  }
}

// Starts from one changed field and follows the effects outward. A condition that holds records
// its task at high priority; one that does not records the contrary task at low priority. With
// Title "y" the show of Email turns into "10 Email low", and with Age "10" the contrary show of
// the visible Title has no effect and leaves no entry.
TEST(RuleDriver, AChangedFieldRunsItsDependentRulesAndTheirCascade) {
  struct Row {
    std::string name;
    std::string age;
    std::string title;
    bool emailHidden;
    std::string changed;
    std::vector<std::string> entries;
    bool titleHiddenAfter;
    bool emailHiddenAfter;
  };
  const std::vector<Row> rows{
      // Hiding Title re-runs Title's rules: a hidden field reads as empty, so Email is hidden.
      {"age over 18", "20", "x", false, "Age", {"10 Title high", "10 Email low"}, true, true},
      // The contrary show of a visible field changes nothing and is dropped.
      {"age under 18", "10", "x", false, "Age", {}, false, false},
      {"title x shows email", "10", "x", true, "Title", {"11 Email high"}, false, false},
      {"title y hides email", "10", "y", false, "Title", {"10 Email low"}, false, true},
      {"a field without rules", "20", "x", false, "Website", {}, false, false},
      {"no such field", "20", "x", false, "Ghost", {}, false, false},
      {"a sub-field's name is no main-form field", "20", "x", false, "first_name", {}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Form form =
        withRuleFlags(withRuleText(withRuleText(ruleFixtureForm(), "Age", row.age), "Title", row.title), "Email",
                      row.emailHidden, false);
    const WorkFlowChangeSet result =
        WorkFlowController::executeFieldActionsWithCondition(row.changed, runForm(form, kRunCascadeRules));
    EXPECT_EQ(runEntries(result), row.entries);
    EXPECT_EQ(runHidden(result.alteredForm, "Title"), row.titleHiddenAfter);
    EXPECT_EQ(runHidden(result.alteredForm, "Email"), row.emailHiddenAfter);
    EXPECT_FALSE(runHidden(form, "Title"));
  }
}

// Runs one rule in both directions, with the second run starting from the form the first returned.
// This works because a rule's assignment keeps the old value: Title and the first name go to
// "Hello" and "Bob", and when Status is no longer "open" the low-priority contraries bring back
// the empty values.
TEST(RuleDriver, SetValueOnPartsAndRestoringThePreviousValue) {
  Form form = runForm(testing::withRuleChoices(ruleFixtureForm(), "Status", {"open"}), kRunRules);
  WorkFlowChangeSet result = WorkFlowController::executeFieldActionsWithCondition("Status", form, runEnvironment());
  // Title's new value re-runs Title's rules: Title == "x" no longer holds, Email is hidden.
  EXPECT_EQ(runEntries(result),
            (std::vector<std::string>{"12 Name.first_name high", "12 Title high", "10 Email low"}));
  EXPECT_EQ(runPartText(result.alteredForm, "Name", "first_name"), "Bob");
  EXPECT_EQ(runText(result.alteredForm, "Title"), "Hello");
  EXPECT_TRUE(runHidden(result.alteredForm, "Email"));
  // The condition no longer holds: each field goes back to its previous value.
  Form closed = testing::withRuleChoices(result.alteredForm, "Status", {"done"});
  result = WorkFlowController::executeFieldActionsWithCondition("Status", closed, runEnvironment());
  // Email has no entry this time. It is already hidden and Title still differs from "x", so the
  // contrary hide would change nothing.
  EXPECT_EQ(runEntries(result), (std::vector<std::string>{"12 Name.first_name low", "12 Title low"}));
  EXPECT_EQ(runPartText(result.alteredForm, "Name", "first_name"), "");
  EXPECT_EQ(runText(result.alteredForm, "Title"), "");
  // Bulk edit runs no rule.
  form.formType = FormAccessType::bulkEditForm;
  EXPECT_EQ(runEntries(WorkFlowController::executeFieldActionsWithCondition("Status", form)),
            std::vector<std::string>{});
}

TEST(RuleDriver, TheFirstRunRecordsConditionLessRulesOfTaskFieldsFirst) {
  constexpr std::string_view rules = R"json([
    {"condition": "Age > 18", "execute_on": 3, "condition_fields": ["Age"],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}}]},
    {"condition": "", "execute_on": 3, "condition_fields": [],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}}]}
  ])json";
  // Age is "10", so the conditional hide does not hold while the rule without condition still asks
  // for Title to be hidden. The two rules pull in opposite directions on one field, which is what
  // the first-run flag settles.
  const Form form = runForm(withRuleText(ruleFixtureForm(), "Age", "10"), rules);
  const Field age = *form.getField("Age");
  // First run: the condition-less hide stands and the false condition rule records no contrary.
  const WorkFlowChangeSet first = Rule::executeRuleActions(age, form, {runField("Age")}, true, runEnvironment());
  EXPECT_EQ(runEntries(first), std::vector<std::string>{"10 Title high"});
  EXPECT_TRUE(runHidden(first.alteredForm, "Title"));
  // Same field, form and path as above, with the first-run flag off: now no entry remains and
  // Title stays visible. The condition compares a number, so leaving out the fixed environment
  // makes no difference.
  const WorkFlowChangeSet later = Rule::executeRuleActions(age, form, {runField("Age")}, false);
  EXPECT_EQ(runEntries(later), std::vector<std::string>{});
  EXPECT_FALSE(runHidden(later.alteredForm, "Title"));
}

// The entries the driver records for `field` when its run was reached by `path`.
struct RunPathRow {
  std::vector<FieldAccessPath> path;
  std::vector<std::string> entries;
};

// Calls the driver directly instead of through the controller, so that a test can begin in the
// middle of a chain of re-runs. The path lists the fields visited so far and includes `field`
// itself, so a path with one entry is the ordinary start.
void expectEntriesByExecutionPath(const Field& field, const Form& form, const std::vector<RunPathRow>& rows) {
  for (const RunPathRow& row : rows) {
    SCOPED_TRACE(row.path.size());
    EXPECT_EQ(runEntries(Rule::executeRuleActions(field, form, row.path, false, runEnvironment())), row.entries);
  }
}

TEST(RuleDriver, RecursionIsBoundedByTheExecutionPath) {
  // Age > 1 sets Age to 0 (a rule on its own field), Age is always disabled, Age > 1 sets Title,
  // and Title == "big" sets Age again: without the bound these would re-run without end.
  constexpr std::string_view rules = R"json([
    {"condition": "Age > 1", "execute_on": 3, "condition_fields": ["Age"],
     "tasks": [{"task_type": 14, "task_config": {"FIELDS": ["Age", "Title"], "VALUES": {"Age": "0", "Title": "big"}}}]},
    {"condition": "Title == \"big\"", "execute_on": 3, "condition_fields": ["Title"],
     "tasks": [{"task_type": 14, "task_config": {"FIELDS": ["Age"], "VALUES": {"Age": "7"}}}]},
    {"condition": "", "execute_on": 3, "condition_fields": [],
     "tasks": [{"task_type": 2, "task_config": {"FIELDS": ["Age"]}}, {"task_type": 2, "task_config": {"FIELDS": ["Notes"]}}]}
  ])json";
  // The whole run from a change of Age: Age's own rule sets Age and Title once; the re-run for Age
  // (its path now twice on the execution path) runs no task field, and the re-run for Title skips
  // Age, which is already on the path. The condition-less disable yields while a condition rule
  // on Age holds.
  const Form form = runForm(withRuleText(ruleFixtureForm(), "Age", "5"), rules);
  const WorkFlowChangeSet result = WorkFlowController::executeFieldActionsWithCondition("Age", form);
  EXPECT_EQ(runEntries(result), (std::vector<std::string>{"12 Age high", "12 Title high"}));
  // The final "0" is the proof that the cycle was cut. Title became "big", whose rule would set
  // Age to "7", but Age was already on the path and so was left out of that re-run.
  EXPECT_EQ(runText(result.alteredForm, "Age"), "0");
  EXPECT_EQ(runText(result.alteredForm, "Title"), "big");
  EXPECT_FALSE(runDisabled(result.alteredForm, "Age"));

  // With no condition rule holding, the bound shows in the count of Age's own path.
  const Form low = runForm(withRuleText(ruleFixtureForm(), "Age", "0"), rules);
  // Age is "0" here, so neither Age > 1 nor the test on Title holds, and the rule without
  // condition is free to act. The three rows below lengthen the path by hand and show the work
  // shrinking from the task fields plus the own rule, to the own rule alone, to nothing.
  const Field age = *low.getField("Age");
  const FieldAccessPath agePath = runField("Age");
  expectEntriesByExecutionPath(age, low, {
      // Once: the task fields run (Age itself: its false rule restores the previous value), then
      // Age's own condition-less rule.
      {{agePath}, {"12 Age low", "15 Age high"}},
      // Twice: only its own condition-less rule runs.
      {{agePath, agePath}, {"15 Age high"}},
      // Three times: nothing runs.
      {{agePath, agePath, agePath}, {}},
  });
}

// A form whose only field is a name field of `parts` text parts p0, p1, ..., with one rule without
// condition that sets every part.
Form runFormWithNameParts(int parts) {
  // With two parts the single rule has FIELDS ["Name.p0", "Name.p1"] and VALUES {"p0": "v0", "p1":
  // "v1"}. Since the rule sets parts of the field it is filed under, each part it sets could lead
  // back to the same rule.
  NameField name(testing::ruleFixtureBase(FieldType::name, "Name"));
  JSON fields = JSON::array();
  JSON values = JSON::object();
  for (int i = 0; i < parts; ++i) {
    const std::string part = "p" + std::to_string(i);
    name.subFields.push_back(testing::ruleFixtureTextPart(part));
    fields.push_back("Name." + part);
    values[part] = "v" + std::to_string(i);
  }
  std::vector<Field> formFields;
  // The name field is moved into the list, so all of its parts must have been added before this
  // line.
  formFields.emplace_back(std::move(name));
  JSON rules = JSON::parse(R"([{"condition": "", "execute_on": 3, "condition_fields": [],
                                "tasks": [{"task_type": 14, "task_config": {}}]}])");
  // The rule text above holds an empty `task_config`; the lists built in the loop are filled in
  // here, so that the number of parts can vary without writing the JSON by hand.
  rules[0]["tasks"][0]["task_config"]["FIELDS"] = fields;
  rules[0]["tasks"][0]["task_config"]["VALUES"] = values;
  return runForm(Form("acme", "crm", "Deal", std::move(formFields)), rules.dump());
}

TEST(RuleDriver, ARuleThatSetsThePartsOfANameSetsEachPartOncePerRun) {
  // Each part set used to re-run the name field, whose rule set every part again: the change set
  // grew 1, 4, 15, 64, 325, 1956, ... entries, and eight parts did not end in ten minutes.
  for (int parts = 1; parts <= 8; ++parts) {
    SCOPED_TRACE(parts);
    const Form form = runFormWithNameParts(parts);
    std::vector<std::string> expected;
    // Each part is expected exactly once and in the order the rule lists them. Three parts give
    // three entries, and a re-run that set the parts again would make the lists differ.
    for (int i = 0; i < parts; ++i) expected.push_back("12 Name.p" + std::to_string(i) + " high");
    // The clock starts before both runs, so the single time bound covers the change of one field
    // and the opening of the form together.
    const auto started = testing::ThreadCpuClock::now();
    const WorkFlowChangeSet changed = WorkFlowController::executeFieldActionsWithCondition("Name", form, runEnvironment());
    const WorkFlowChangeSet opened = WorkFlowController::executeFieldActions(form, false, runEnvironment());
    // A loose bound, only to catch a blow-up.
    EXPECT_LT(testing::ThreadCpuClock::now() - started, std::chrono::seconds(20) * testing::kSanitizerSlowdown);
    EXPECT_EQ(runEntries(changed), expected);
    EXPECT_EQ(runEntries(opened), expected);
    for (int i = 0; i < parts; ++i) {
      EXPECT_EQ(runPartText(changed.alteredForm, "Name", "p" + std::to_string(i)), "v" + std::to_string(i));
      EXPECT_EQ(runPartText(opened.alteredForm, "Name", "p" + std::to_string(i)), "v" + std::to_string(i));
    }
  }
}

TEST(RuleDriver, ThePartsOfANameOrAddressCountAsTheFieldOnTheExecutionPath) {
  // A re-run reached through one of the field's own parts is a re-run of the field: the bound of
  // the execution path holds for name and address fields as it does for every other field.
  const Form form = runFormWithNameParts(2);
  const Field name = *form.getField("Name");
  const FieldAccessPath own = runField("Name");
  // Own paths and part paths are added up. The own path plus p0 counts as two visits, which still
  // allows the rule without condition to run; the own path plus p0 and p1, or the own path twice
  // plus p1, counts as three and stops the run. The parts of Other add nothing, so the last row
  // behaves like a first visit.
  expectEntriesByExecutionPath(name, form, {
      {{own}, {"12 Name.p0 high", "12 Name.p1 high"}},
      {{own, runPart("Name", "p0")}, {"12 Name.p0 high", "12 Name.p1 high"}},
      {{own, runPart("Name", "p0"), runPart("Name", "p1")}, {}},
      {{own, own, runPart("Name", "p1")}, {}},
      // Another name field's parts do not count.
      {{own, runPart("Other", "p0"), runPart("Other", "p1")}, {"12 Name.p0 high", "12 Name.p1 high"}},
  });
}

// The conditions of the rules of `form`, each once (a rule is filed once per field it acts on).
std::vector<std::string> runConditionsOf(const Form& form) {
  std::vector<std::string> conditions;
  for (const auto& [path, container] : form.rules()) {
    for (const auto& rule : container.conditionRules) conditions.push_back(rule->ruleExpression().expressionString);
  }
  // Sorting has to come first, since `unique` removes only neighbouring duplicates. It also gives
  // a fixed order that can be compared with the sorted list from `runKeptConditions`.
  std::sort(conditions.begin(), conditions.end());
  conditions.erase(std::unique(conditions.begin(), conditions.end()), conditions.end());
  return conditions;
}

// The conditions kept in the form's rules library, and those its rules hold the comparisons of.
std::vector<std::string> runKeptConditions(const Form& form) {
  // The library is keyed by the condition text, so no duplicates need removing. An entry without a
  // reading counts as a failure, because a later run would find the condition listed but have
  // nothing to use.
  std::vector<std::string> kept;
  for (const auto& [condition, reading] : form.rulesLibrary()) {
    EXPECT_NE(reading, nullptr) << condition;
    kept.push_back(condition);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}
// A rule counts as read once its own `ruleCondition` list is filled, which is a separate place
// from the library. Duplicates are kept, so a rule filed under two fields would be listed twice;
// the cascade rules have one task field each and appear once.
std::vector<std::string> runRulesWithComparisons(const Form& form) {
  std::vector<std::string> read;
  for (const auto& [path, container] : form.rules()) {
    for (const auto& rule : container.conditionRules) {
      if (!rule->ruleCondition.empty()) read.push_back(rule->ruleExpression().expressionString);
    }
  }
  std::sort(read.begin(), read.end());
  return read;
}

// Readings made deep inside a re-run have to travel back to the form the host receives. Only Age
// is named as changed, yet the condition on Title must be kept too, because hiding Title leads to
// it.
TEST(RuleRunCache, TheConditionsReadInARunAndItsReRunsReachTheForm) {
  // Age > 18 hides Title, whose re-run reads Title == "x": both readings come back in the form,
  // in its rules library and in the rules themselves.
  const Form form = runForm(withRuleText(withRuleText(ruleFixtureForm(), "Age", "20"), "Title", "x"), kRunCascadeRules);
  const std::vector<std::string> both{"Age > 18", "Title == \"x\""};
  const WorkFlowChangeSet changed = WorkFlowController::executeFieldActionsWithCondition("Age", form, runEnvironment());
  EXPECT_EQ(runKeptConditions(changed.alteredForm), both);
  EXPECT_EQ(runRulesWithComparisons(changed.alteredForm), both);
  const WorkFlowChangeSet opened = WorkFlowController::executeFieldActions(form, false, runEnvironment());
  EXPECT_EQ(runKeptConditions(opened.alteredForm), both);
  EXPECT_EQ(runRulesWithComparisons(opened.alteredForm), both);
  // The rule keeps the comparisons its condition was read into.
  for (const auto& [path, container] : opened.alteredForm.rules()) {
    for (const auto& rule : container.conditionRules) {
      if (rule->ruleExpression().expressionString != "Age > 18") continue;
      EXPECT_EQ(rule->ruleCondition,
                (std::vector<RuleCondition>{{"Age", RuleConditionOperator::greaterThan, "18", "Age > 18"}}));
    }
  }
  // The caller's form is not changed.
  EXPECT_TRUE(form.rulesLibrary().empty());
  EXPECT_TRUE(runRulesWithComparisons(form).empty());
  // Storing the comparisons inside the rules must not lose or alter a rule: the altered form lists
  // the same conditions as the form it came from.
  EXPECT_EQ(runConditionsOf(opened.alteredForm), runConditionsOf(form));
}

// Guards the saving that the kept readings are for. The form is opened once, and each later call
// receives the form returned by the call before, as a host would do while a user edits.
TEST(RuleRunCache, LaterRunsOnTheReturnedFormReadNoConditionAgain) {
  Form form = withRuleFlags(withRuleText(withRuleText(ruleFixtureForm(), "Age", "20"), "Title", "x"), "Email", true,
                            false);
  form = runForm(testing::withRuleChoices(form, "Status", {"open"}), kRunRules);
  const WorkFlowChangeSet opened = WorkFlowController::executeFieldActions(form, false, runEnvironment());
  // This must hold before the loop means anything: if opening the form had left a condition
  // unread, a later call would have to add it and the library could no longer be the same map.
  ASSERT_EQ(runKeptConditions(opened.alteredForm), runConditionsOf(form));
  // The host's later calls on the returned form: every condition is found kept, so the library
  // is the very same map (a reading made afresh would give the form a new one).
  Form edited = withRuleText(opened.alteredForm, "Age", "10");
  for (const char* changed : {"Age", "Title", "Status", "Notes"}) {
    SCOPED_TRACE(changed);
    const WorkFlowChangeSet later = WorkFlowController::executeFieldActionsWithCondition(changed, edited, runEnvironment());
    // Comparing storage is stricter than comparing contents. A run that read the conditions again
    // and stored equal results would pass a comparison of contents and fail here.
    EXPECT_TRUE(later.alteredForm.rulesLibrary().sharesStorageWith(opened.alteredForm.rulesLibrary()));
    edited = later.alteredForm;
  }
  const WorkFlowChangeSet reopened = WorkFlowController::executeFieldActions(edited, false, runEnvironment());
  EXPECT_TRUE(reopened.alteredForm.rulesLibrary().sharesStorageWith(opened.alteredForm.rulesLibrary()));
  // A kept reading answers as a fresh one: the same run on the form without its readings records
  // the same entries.
  Form forgetful = edited;
  forgetful.setRulesLibrary({});
  EXPECT_EQ(runEntries(WorkFlowController::executeFieldActions(forgetful, false, runEnvironment())),
            runEntries(reopened));
}

// Opening a form differs from a change of one field in that the rules of each field are run
// against the form as given, and the tasks are merged and applied afterwards. Entries are settled
// per run, so the same set value on Title can appear twice in the merged record.
TEST(RuleRunAll, OpeningAFormRunsEveryRuleAndAppliesTheMergedTasks) {
  Form form = withRuleFlags(withRuleText(withRuleText(ruleFixtureForm(), "Age", "20"), "Title", "x"), "Email", true,
                            false);
  form = testing::withRuleChoices(form, "Status", {"open"});
  form = runForm(form, kRunRules);
  const WorkFlowChangeSet result = WorkFlowController::executeFieldActions(form, false, runEnvironment());
  // Fields run in form order (Age, Title, Notes, Status), each against the form as given: Title
  // still reads "x" when its rules run. Both runs that set Title keep their high entry.
  EXPECT_EQ(runEntries(result), (std::vector<std::string>{"10 Title high", "12 Title high", "11 Email high",
                                                          "15 Notes high", "12 Name.first_name high",
                                                          "12 Title high"}));
  // The end state shows the effect of judging against the given form: Title ends as "Hello", yet
  // Email is shown, because Title still read "x" when its own rules were judged.
  const Form& after = result.alteredForm;
  EXPECT_TRUE(runHidden(after, "Title"));
  EXPECT_EQ(runText(after, "Title"), "Hello");
  EXPECT_EQ(runPartText(after, "Name", "first_name"), "Bob");
  EXPECT_FALSE(runHidden(after, "Email"));
  EXPECT_TRUE(runDisabled(after, "Notes"));
  EXPECT_FALSE(runDisabled(form, "Notes"));
  // The same form twice gives the same record.
  EXPECT_EQ(runEntries(WorkFlowController::executeFieldActions(form, false)), runEntries(result));
  // No rules: no entries and the form as given.
  Form withoutRules = form;
  withoutRules.setRules({});
  const WorkFlowChangeSet none = WorkFlowController::executeFieldActions(withoutRules, false);
  EXPECT_EQ(runEntries(none), std::vector<std::string>{});
  // Without rules the fields must not even be copied for editing, hence the check on shared
  // storage. `executeFieldAction` is held to the same standard: given a hide task, it returns the
  // field as it came.
  EXPECT_TRUE(none.alteredForm.getField("Title")->sharesStorageWith(*form.getField("Title")));
  EXPECT_TRUE(WorkFlowController::executeFieldAction(FieldTaskType::fieldHide, *form.getField("Title"))
                  .sharesStorageWith(*form.getField("Title")));
}

// Buttons take part in a run through the fallback in `execute`, which is used when a task's path
// finds no field. They start as set up in `runFormWithButtons`: "save" visible and enabled,
// "approve" hidden and disabled.
TEST(RuleRunAll, ButtonsAreHiddenShownEnabledAndDisabledByRules) {
  // Age > 18 hides "save" and enables "approve"; Title == "x" shows "approve". A button has no
  // field whose rules could run: it is reached only as a task of the rules of the fields.
  constexpr std::string_view rules = R"json([
    {"condition": "Age > 18", "execute_on": 3, "condition_fields": ["Age"],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["save"]}},
               {"task_type": 3, "task_config": {"FIELDS": ["approve"]}}]},
    {"condition": "Title == \"x\"", "execute_on": 3, "condition_fields": ["Title"],
     "tasks": [{"task_type": 4, "task_config": {"FIELDS": ["approve"]}}]}
  ])json";
  struct Row {
    std::string name;
    std::string age;
    std::string title;
    std::vector<std::string> entries;
    bool saveHidden;
    bool approveHidden;
    bool approveDisabled;
  };
  // In the last row Age is "10", so the contraries of its rule ask to show "save" and disable
  // "approve". Both are already so and leave no entry. Only the show from Title's rule remains,
  // and "approve" ends visible but still disabled.
  const std::vector<Row> rows{
      {"both hold", "20", "x", {"10 save high", "14 approve high", "11 approve high"}, true, false, false},
      // The contraries: showing a visible button, disabling and hiding buttons that already are.
      {"neither holds", "10", "y", {}, false, true, true},
      {"only the title", "10", "x", {"11 approve high"}, false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Form form = runForm(withRuleText(withRuleText(runFormWithButtons(), "Age", row.age), "Title", row.title), rules);
    const WorkFlowChangeSet result = WorkFlowController::executeFieldActions(form, false, runEnvironment());
    EXPECT_EQ(runEntries(result), row.entries);
    EXPECT_EQ(runButton(result.alteredForm, "save").isHidden, row.saveHidden);
    EXPECT_EQ(runButton(result.alteredForm, "approve").isHidden, row.approveHidden);
    EXPECT_EQ(runButton(result.alteredForm, "approve").isDisabled, row.approveDisabled);
    EXPECT_FALSE(runButton(form, "save").isHidden);
  }
  // A change of Age alone: the button tasks of Age's rules, no re-run for a button.
  const Form opened = runForm(withRuleText(runFormWithButtons(), "Age", "20"), rules);
  // Naming Age alone leaves Title's rule out, even though Title may hold any text: "approve" is
  // enabled by Age's rule, and no show entry for it appears.
  const WorkFlowChangeSet changed = WorkFlowController::executeFieldActionsWithCondition("Age", opened);
  EXPECT_EQ(runEntries(changed), (std::vector<std::string>{"10 save high", "14 approve high"}));
  EXPECT_TRUE(runButton(changed.alteredForm, "save").isHidden);
  EXPECT_FALSE(runButton(changed.alteredForm, "approve").isDisabled);
  // A button's link name is no field whose rules could run.
  EXPECT_EQ(runEntries(WorkFlowController::executeFieldActionsWithCondition("save", opened)),
            std::vector<std::string>{});
}

// Shows that a date condition depends on two inputs, the form's date pattern and the clock of the
// environment. Each row changes one of them and keeps the other, so a failing row points at the
// input that was not honoured.
TEST(RuleRunAll, ConditionsReadTheFormsDatePatternAndTheGivenEnvironment) {
  const Form fixture = ruleFixtureForm();
  FormSettings settings;
  settings.dateFormat = "dd/MM/yyyy";
  // The pattern arrives through the settings given to the constructor, so the fixture's fields are
  // copied into a new form instead of changing the fixture.
  const std::vector<Field> fields(fixture.fields().begin(), fixture.fields().end());
  const Form slashed = runForm(withRuleText(Form("acme", "crm", "Deal", fields, settings), "DueDate", "15/03/2026"),
                               R"json([{"condition": "DueDate is today", "execute_on": 3,
                                        "condition_fields": ["DueDate"],
                                        "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}}]}])json");
  RuleEvaluationEnvironment nextDay = runEnvironment();
  // Adds 24 × 60 × 60 × 1000 = 86400000 milliseconds, which moves the clock to 16 March 2026 at
  // 10:00 GMT, so 15/03/2026 is no longer today.
  nextDay.now = Date::fromMillisecondsSince1970(1773568800000 + 86400000);
  // Built from the fields, rules and form type of `slashed` but without its settings. The pattern
  // is then the one difference between the two forms, and a different outcome can be put down to
  // it.
  Form defaultPattern("acme", "crm", "Deal", std::vector<Field>(slashed.fields().begin(), slashed.fields().end()));
  defaultPattern.setRules(slashed.rules());
  defaultPattern.formType = slashed.formType;
  struct Row {
    std::string name;
    // A pointer to one of the two forms above, which must stay alive while the rows are used.
    const Form* form;
    RuleEvaluationEnvironment environment;
    bool titleHidden;
  };
  const std::vector<Row> rows{
      {"today, in the form's pattern", &slashed, runEnvironment(), true},
      {"another day", &slashed, nextDay, false},
      // Without a pattern dates read as dd-MMM-yyyy, which 15/03/2026 is not.
      {"the default pattern", &defaultPattern, runEnvironment(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both ways into a run are checked with the same expectation, since each has to pass the
    // pattern and the environment on to the conditions by itself.
    EXPECT_EQ(runHidden(WorkFlowController::executeFieldActions(*row.form, false, row.environment).alteredForm, "Title"),
              row.titleHidden);
    EXPECT_EQ(runHidden(WorkFlowController::executeFieldActionsWithCondition("DueDate", *row.form, row.environment)
                            .alteredForm,
                        "Title"),
              row.titleHidden);
  }
}

}  // namespace
}  // namespace omcore
