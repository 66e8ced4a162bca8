/*
 * Runs JSON task lists against prepared forms and compares the change set that comes back: the
 * altered form, the recorded field paths and the task kinds in order. runKinds drives the
 * controller, and the small readers after it pull fields, selections and row cells out of the
 * result. Only the last two tests skip the controller and call the detail functions directly. Some
 * tests install process-wide doubles for the lookup store, the follow-ups, the clock or the random
 * source, and these have to be taken out again so that later tests do not see them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <string>
#include <vector>

#include "omcore/core/Date.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/GeneratedIdentifier.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/WorkFlowFollowUps.h"
#include "omcore/workflow/internal/WorkFlowTaskKinds.h"
#include "testing/WorkFlowKindsFixture.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using P = FieldAccessPath;
using K = FieldTaskType;

// Blocks until the controller's work is done. The form is taken by const reference and the outcome
// is read from alteredForm, so one form can serve several runs, and a second run can start from
// the first one's result. The default type is onLoad; tests that watch the follow-ups pass
// onUserInput.
WorkFlowChangeSet runKinds(const Form& form, std::string_view tasks, WorkFlowType type = WorkFlowType::onLoad) {
  return testing::await(
      testing::workFlowController(form).parseSorlaWorkFlowActions(testing::workFlowTasks(tasks), "rec", type));
}

Field kindsField(const WorkFlowChangeSet& changeSet, std::string_view linkName) {
  auto field = changeSet.alteredForm.getField(linkName);
  // Throwing with the link name makes a misspelled field fail its test with a readable message,
  // where dereferencing the empty optional would be undefined.
  if (!field) throw std::runtime_error("no field " + std::string(linkName));
  return *field;
}

// User and integration fields are tried by their own types after the single choice protocol. An
// empty result can mean either that nothing is selected or that the field is of another kind, so a
// test that expects nothing must name a field of one of these kinds.
std::optional<Choice> kindsSelected(const Field& field) {
  if (const auto* single = field.typeCast<SingleSelectChoiceFieldProtocol>()) return single->fieldValue.selectedChoice;
  if (const auto* users = field.typeCast<UserSingleSelectField>()) return users->fieldValue.selectedChoice;
  if (const auto* feed = field.typeCast<IntegrationField>()) return feed->fieldValue.selectedChoice;
  return std::nullopt;
}

std::vector<std::string> kindsKeys(const std::vector<Choice>& choices) {
  std::vector<std::string> keys;
  for (const Choice& choice : choices) keys.push_back(choice.key);
  return keys;
}

// The field must be a multiple choice, since the cast result is dereferenced unchecked.
std::vector<std::string> kindsSelectedKeys(const Field& field) {
  return kindsKeys(field.typeCast<MultiSelectChoiceFieldProtocol>()->fieldValue.selectedChoices);
}

// The marker text keeps a field without a text value apart from one whose text is empty.
std::string kindsText(const Field& field) {
  const InputValues value = getValue(field);
  const auto* text = std::get_if<InputValues::TextFieldValueCase>(&value.value);
  return text != nullptr ? text->fieldValue : "<no text>";
}

// Only for fields known to be subforms: the cast gives null for other kinds and is dereferenced at
// once.
const SubFormField& kindsSubForm(const Field& field) { return *field.typeCast<SubFormField>(); }

// The value of one cell as the case `C` of the input values, or nothing.
template <InputValues::Case C>
auto cellAs(const SubFormEntry& row, const FieldAccessPath& path) {
  using Value = std::remove_cvref_t<decltype(*std::declval<const InputValues&>().getIf<C>())>;
  // A missing cell and a cell holding another case both give an empty optional, so one assertion
  // on the result covers presence and type together.
  const auto found = row.entry.find(path);
  if (found == row.entry.end()) return std::optional<Value>();
  const InputValues value = getValue(found->second);
  const auto* typed = value.getIf<C>();
  // Both outcomes are spelled as the same optional type because a function returning auto must
  // deduce one type from all its return statements.
  return typed != nullptr ? std::optional<Value>(*typed) : std::optional<Value>();
}

// An AR set of two models, selected and then cleared.
const std::string kSelectThenClearScan =
    R"([{"task":"select","field_name":"Scan","field_value":[)" + testing::workFlowARSetJSON("S1", {"m1", "m2"}) +
    R"(]},{"task":"clear","field_name":"Scan"}])";

// --- Visibility and state ---------------------------------------------------------------------

struct StateCase {
  // Doubles as the test's name once kindsCaseName has replaced the characters that a test name may
  // not hold.
  const char* name;
  // Passed to workFlowKindsForm. The cases that hide Secret differ in this flag alone: the task is
  // ignored without it and carried out with it.
  bool admin;
  // A bare pointer, so the text must outlive the suite. String literals do, and so does the
  // namespace-scope string kSelectThenClearScan; the c_str() of a temporary would dangle by the
  // time the test runs.
  const char* tasks;
  // Expected paths in the order of recording. An empty list asserts that nothing was recorded.
  std::vector<P> paths;
  std::vector<K> kinds;
  std::function<void(const WorkFlowChangeSet&)> check;
};

class StateTasks : public ::testing::TestWithParam<StateCase> {};

// Paths and kinds are compared in full before the case's own check runs, so a task that records
// too much fails even if the field itself ends up right.
TEST_P(StateTasks, ChangeTheFieldAndRecordIt) {
  const StateCase& c = GetParam();
  const WorkFlowChangeSet changeSet = runKinds(testing::workFlowKindsForm(c.admin), c.tasks);
  EXPECT_EQ(changeSet.fieldAccessPathArray, c.paths);
  EXPECT_EQ(changeSet.taskType, c.kinds);
  // A std::function may be empty, and calling an empty one throws, so a case may leave its check
  // out.
  if (c.check) c.check(changeSet);
}

// GoogleTest refuses spaces and dashes in parameter names and needs them unique within the suite.
// "clear a subform" becomes "clear_a_subform"; two names that differ only in punctuation would
// collide.
std::string kindsCaseName(const ::testing::TestParamInfo<StateCase>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// The cases keep three outcomes apart. Hiding Secret as a non-admin changes nothing and records
// nothing, clearing Title changes nothing yet is recorded, and hiding Secret as an admin does
// both. A new task kind should be placed in this scheme before its expectations are written.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StateTasks,
    ::testing::Values(
        StateCase{"hide on an admin-only field for a non-admin leaves no trace", false,
                  R"([{"task":"hide","field_name":"Secret"}])", {}, {},
                  [](const WorkFlowChangeSet& s) { EXPECT_FALSE(kindsField(s, "Secret")->isHidden()); }},
        StateCase{"hide on an admin-only field for an admin", true, R"([{"task":"hide","field_name":"Secret"}])",
                  {P::field("Secret")}, {K::fieldHide},
                  [](const WorkFlowChangeSet& s) { EXPECT_TRUE(kindsField(s, "Secret")->isHidden()); }},
        StateCase{"enable needs no admin", false,
                  R"([{"task":"disable","field_name":"Secret"},{"task":"enable","field_name":"Secret"}])",
                  {P::field("Secret"), P::field("Secret")}, {K::fieldDisable, K::fieldEnable},
                  [](const WorkFlowChangeSet& s) { EXPECT_FALSE(kindsField(s, "Secret")->isDisabled()); }},
        StateCase{"hide a part of a name field", false, R"([{"task":"hide","field_name":"Name.first_name"}])",
                  {P::compositeField("Name", "first_name")}, {K::fieldHide},
                  [](const WorkFlowChangeSet& s) {
                    const Field name = kindsField(s, "Name");
                    EXPECT_FALSE(name->isHidden());
                    // Part 1 of the Name field is first_name and part 2 is last_name. Part 0 is
                    // not named by the task and shows that the flag does not spread to a
                    // neighbour.
                    const auto& parts = name.typeCast<CompositeFieldProtocol>()->subFields;
                    EXPECT_FALSE(subFieldProtocol(parts[0]).isHidden);
                    EXPECT_TRUE(subFieldProtocol(parts[1]).isHidden);
                  }},
        StateCase{"disable a part named by subFieldName", false,
                  R"([{"task":"disable","field_name":"Name","subFieldName":"last_name"}])",
                  {P::compositeField("Name", "last_name")}, {K::fieldDisable},
                  [](const WorkFlowChangeSet& s) {
                    const auto& parts = kindsField(s, "Name").typeCast<CompositeFieldProtocol>()->subFields;
                    // The subFieldName member names the part as the dotted form does, and the
                    // recorded path is a composite path in both cases. The field as a whole must
                    // stay enabled.
                    EXPECT_TRUE(subFieldProtocol(parts[2]).isDisabled);
                    EXPECT_FALSE(kindsField(s, "Name")->isDisabled());
                  }},
        StateCase{"hide and show an AI field and its inner field", false,
                  R"([{"task":"hide","field_name":"Ai"}])", {P::field("Ai")}, {K::fieldHide},
                  [](const WorkFlowChangeSet& s) {
                    const Field ai = kindsField(s, "Ai");
                    EXPECT_TRUE(ai->isHidden());
                    EXPECT_TRUE((*ai.typeCast<QuvaField>()->customQuvaField)->isHidden());
                    // Starts from the altered form of the first run, where both the AI field and
                    // its inner field are hidden, so the show task has something to undo on the
                    // inner field.
                    const WorkFlowChangeSet shown = runKinds(s.alteredForm, R"([{"task":"show","field_name":"Ai"}])");
                    EXPECT_FALSE((*kindsField(shown, "Ai").typeCast<QuvaField>()->customQuvaField)->isHidden());
                  }},
        StateCase{"disable reaches the AI field's inner field, enable the AI field only", false,
                  R"([{"task":"disable","field_name":"Ai"},{"task":"enable","field_name":"Ai"}])",
                  {P::field("Ai"), P::field("Ai")}, {K::fieldDisable, K::fieldEnable},
                  [](const WorkFlowChangeSet& s) {
                    const Field ai = kindsField(s, "Ai");
                    EXPECT_FALSE(ai->isDisabled());
                    // The two tasks are not mirror images: disable went down to the inner field,
                    // and enable lifted the flag from the outer one alone, so the inner field is
                    // left disabled.
                    EXPECT_TRUE((*ai.typeCast<QuvaField>()->customQuvaField)->isDisabled());
                  }},
        StateCase{"hide a column on one row", false, R"([{"task":"hide","field_name":"Items.Qty","row_number":"2"}])",
                  {P::subFormField("Items", "r2", "Qty")}, {K::fieldHide},
                  [](const WorkFlowChangeSet& s) {
                    // Row numbers count from one: "2" means index 1, which is row r2. The flag
                    // goes into that row's own map, while row r1, the template column and the
                    // overrides for later rows stay untouched.
                    const SubFormField& items = kindsSubForm(kindsField(s, "Items"));
                    EXPECT_TRUE(items.getEntry(1)->entryFieldsHiddenInfo.at(P::subFormField("Items", "r2", "Qty")));
                    EXPECT_FALSE(items.getEntry(0)->entryFieldsHiddenInfo.contains(P::subFormField("Items", "r1", "Qty")));
                    EXPECT_TRUE(items.onLoadHiddenFields.empty());
                    EXPECT_FALSE((*items.getField("Qty"))->isHidden());
                  }},
        StateCase{"hide a column on every row", false, R"([{"task":"hide","field_name":"Items.Qty"}])",
                  {P::subFormField("Items", "", "Qty")}, {K::fieldMetaUpdate},
                  [](const WorkFlowChangeSet& s) {
                    // Without a row number the path carries an empty entry id and the kind is
                    // fieldMetaUpdate. Both rows get the flag under their own paths.
                    const SubFormField& items = kindsSubForm(kindsField(s, "Items"));
                    EXPECT_TRUE(items.getEntry(0)->entryFieldsHiddenInfo.at(P::subFormField("Items", "r1", "Qty")));
                    EXPECT_TRUE(items.getEntry(1)->entryFieldsHiddenInfo.at(P::subFormField("Items", "r2", "Qty")));
                    // The override is kept under the plain column path, with no row in it.
                    // insertRows hands this map to createEmptyEntry, so rows made later can start
                    // with the column hidden.
                    EXPECT_TRUE(items.onLoadHiddenFields.at(P::field("Qty")));
                    EXPECT_FALSE((*items.getField("Qty"))->isHidden());
                  }},
        StateCase{"clear a subform", false, R"([{"task":"clear","field_name":"Items"}])", {P::field("Items")},
                  {K::clear},
                  [](const WorkFlowChangeSet& s) {
                    const SubFormField& items = kindsSubForm(kindsField(s, "Items"));
                    EXPECT_EQ(items.getEntriesCount(), 0);
                    // The ids of the removed rows are kept in row order, so the deletion itself
                    // can still be read from the subform after its rows are gone.
                    EXPECT_EQ(items.getDeletedEntries(), (std::vector<std::string>{"r1", "r2"}));
                  }},
        StateCase{"clear a drop-down", false, R"([{"task":"clear","field_name":"Status"}])", {P::field("Status")},
                  {K::clear},
                  [](const WorkFlowChangeSet& s) {
                    const auto* status = kindsField(s, "Status").typeCast<DropdownField>();
                    EXPECT_TRUE(status->fieldValue.choices.empty());
                    EXPECT_FALSE(status->fieldValue.selectedChoice);
                    // clearField sets this flag after emptying the options. The lookup clear
                    // further down must leave it false, which is the difference between the two
                    // tasks on a drop-down.
                    EXPECT_TRUE(status->fetchedAllChoices);
                  }},
        StateCase{"clear an AR field", false,
                  kSelectThenClearScan.c_str(),
                  {P::field("Scan"), P::field("Scan")}, {K::choiceSelect, K::clear},
                  [](const WorkFlowChangeSet& s) {
                    const auto* scan = kindsField(s, "Scan").typeCast<ARField>();
                    EXPECT_FALSE(scan->fieldValue.model);
                    // The selected model is gone and the library is empty, yet the field counts as
                    // saturated: clearField puts the cleared saturation back into the new value.
                    EXPECT_TRUE(scan->fieldValue.saturation.isSaturated);
                    EXPECT_TRUE(scan->fieldValue.saturation.arLibrary.empty());
                    EXPECT_TRUE(scan->fieldValue.existingChoicesCleared);
                  }},
        StateCase{"clear a text field changes nothing but records", false, R"([{"task":"clear","field_name":"Title"}])",
                  {P::field("Title")}, {K::clear},
                  [](const WorkFlowChangeSet& s) { EXPECT_EQ(kindsText(kindsField(s, "Title")), "old title"); }},
        StateCase{"reload twice", false, R"([{"task":"reload"},{"task":"reload"}])", {}, {},
                  [](const WorkFlowChangeSet& s) {
                    // Reloads concern the form and not a field, so they appear in formChangeSet
                    // and leave the paths empty. Two reloads stay two entries.
                    EXPECT_EQ(s.formChangeSet, (std::vector{K::reloadForm, K::reloadForm}));
                  }},
        StateCase{"lookup clear on a drop-down keeps its loading flag", false,
                  R"([{"task":"lookup_choice_clear","field_name":"Status"}])", {P::field("Status")},
                  {K::lookupChoiceClear},
                  [](const WorkFlowChangeSet& s) {
                    const auto* status = kindsField(s, "Status").typeCast<DropdownField>();
                    EXPECT_TRUE(status->fieldValue.choices.empty());
                    EXPECT_FALSE(status->fieldValue.selectedChoice);
                    // Options and selection are emptied as with a plain clear, but the options are
                    // not marked as fully fetched.
                    EXPECT_FALSE(status->fetchedAllChoices);
                  }},
        StateCase{"lookup clear on a text field", false, R"([{"task":"lookup_choice_clear","field_name":"Title"}])",
                  {P::field("Title")}, {K::lookupChoiceClear},
                  [](const WorkFlowChangeSet& s) { EXPECT_EQ(kindsText(kindsField(s, "Title")), "old title"); }}),
    kindsCaseName);

// Clearing an advanced lookup asks the store to drop the rows kept for the controller's form.
class DroppingLookupStore final : public AdvancedLookupStore {
 public:
  // Storing plays no part in this test, so both store functions do nothing and only drop keeps a
  // record.
  void storeAddedRecord(const FormInfo&, const std::string&, const FieldAccessPath&, const std::string&,
                        const std::vector<std::string>&, const JSON&) override {}
  void store(const Form&, const FieldAccessPath&, const std::vector<std::string>&, const std::vector<std::string>&,
             const std::vector<JSON>&) override {}
  // Keeps the field path and the form id it was called with, which are the two things the test
  // compares.
  void drop(const Form&, const FieldAccessPath& field, const std::string& formUniqueID) override {
    dropped.emplace_back(field, formUniqueID);
  }
  std::vector<std::pair<FieldAccessPath, std::string>> dropped;
};

TEST(StateTasks, ClearingAnAdvancedLookupDropsItsRowsForTheControllersForm) {
  const Form form = testing::workFlowKindsForm();
  // The test holds its own shared pointer, so the recorded drops can still be read after the store
  // has been uninstalled.
  auto store = std::make_shared<DroppingLookupStore>();
  installAdvancedLookupStore(store);
  (void)runKinds(form, R"([{"task":"clear","field_name":"Adv"},{"task":"clear","field_name":"Status"},
                          {"task":"lookup_choice_clear","field_name":"Adv"}])");
  // Taken out before the assertions, because a failing ASSERT returns from the test at once and
  // would leave the store installed for the tests that follow.
  installAdvancedLookupStore(nullptr);
  // Three tasks, one drop. Status is cleared too but is no advanced lookup, and
  // lookup_choice_clear on Adv does not ask for a drop.
  ASSERT_EQ(store->dropped.size(), 1U);
  EXPECT_EQ(store->dropped[0].first, P::field("Adv"));
  EXPECT_EQ(store->dropped[0].second, form.getUniqueID());
}

// --- Open URL and field alerts ----------------------------------------------------------------

struct WindowCase {
  const char* task;
  WindowType::Case kind;
  // Empty when no frame name is expected, which includes an iframe task whose iframe_name is no
  // text.
  std::optional<std::string> frame;
};

// An unknown window word such as "xyz" falls back to a new window, while a missing window_type
// makes the task do nothing. An iframe_name of 3 loses the name but keeps the iframe kind.
TEST(OpenUrlTasks, WindowWordsAndBothForms) {
  const std::vector<WindowCase> cases{
      {R"({"task":"open_url","url":"https://example.org/a","window_type":"Same Window"})", WindowType::Case::sameWindow,
       std::nullopt},
      {R"({"task":"open_url","url":"https://example.org/a","window_type":"iframe","iframe_name":"fr"})",
       WindowType::Case::iframe, "fr"},
      {R"({"task":"open_url","url":"https://example.org/a","window_type":"iframe","iframe_name":3})",
       WindowType::Case::iframe, std::nullopt},
      {R"({"task":"open_url","url":"https://example.org/a","window_type":"xyz"})", WindowType::Case::newWindow,
       std::nullopt}};
  for (const WindowCase& c : cases) {
    const WorkFlowChangeSet s = runKinds(testing::workFlowKindsForm(), "[" + std::string(c.task) + "]");
    // ASSERT and not EXPECT, since front() on an empty list below would be undefined.
    ASSERT_EQ(s.alteredForm.openURL.size(), 1U) << c.task;
    const OpenUrlTask& opened = s.alteredForm.openURL.front();
    EXPECT_EQ(opened.windowType().kind(), c.kind) << c.task;
    EXPECT_EQ(opened.windowType().iframeName(), c.frame) << c.task;
    EXPECT_EQ(opened.originalString(), "https://example.org/a");
    ASSERT_TRUE(opened.defaultWindowType());
    EXPECT_EQ(opened.defaultWindowType()->kind(), WindowType::Case::newWindow);
    // Opening a URL is recorded against the form, so it shows in formChangeSet and adds no field
    // path.
    EXPECT_EQ(s.formChangeSet, std::vector{K::openURL}) << c.task;
    EXPECT_TRUE(s.fieldAccessPathArray.empty());
  }
  // No window word, or a URL that is no text: nothing at all.
  for (const char* tasks : {R"([{"task":"open_url","url":"https://example.org/a"}])",
                            R"([{"task":"open_url","url":5,"window_type":"new window"}])"}) {
    // Both lists differ from a working task in one member: the first lacks window_type and the
    // second has a number for its URL. Neither may leave a URL or a record behind.
    const WorkFlowChangeSet s = runKinds(testing::workFlowKindsForm(), tasks);
    EXPECT_TRUE(s.alteredForm.openURL.empty()) << tasks;
    EXPECT_TRUE(s.formChangeSet.empty()) << tasks;
  }
  // Two tasks grow both forms' lists; the later task's change set is combined without doubling.
  const WorkFlowChangeSet two = runKinds(testing::workFlowKindsForm(),
                                         R"([{"task":"open_url","url":"https://example.org/1","window_type":"new window"},
                                             {"task":"hide","field_name":"Title"},
                                             {"task":"open_url","url":"https://example.org/2","window_type":"new window"}])");
  // The hide task between the two open tasks makes the change sets combine across different kinds
  // of task. Exactly two URLs in task order must remain; four would mean that a list was added
  // twice.
  ASSERT_EQ(two.alteredForm.openURL.size(), 2U);
  EXPECT_EQ(two.alteredForm.openURL[0].originalString(), "https://example.org/1");
  EXPECT_EQ(two.alteredForm.openURL[1].originalString(), "https://example.org/2");
  EXPECT_EQ(two.formChangeSet, (std::vector{K::openURL, K::openURL}));
}

// "Nothing" is no field, "first_name" is only a part of one, and the value for Status is a number,
// so those three members are skipped. Items shows that a subform can carry a message as well.
TEST(FieldAlertTasks, MessagesReachTheNamedFields) {
  const WorkFlowChangeSet s = runKinds(
      testing::workFlowKindsForm(),
      R"([{"task":"field_alert","field_alert_values":[{"Title":"<strong>Bad</strong> value","Price":"<STRONG>x</STRONG>",
                                                        "Nothing":"n","Items":"rows","first_name":"part","Status":7},
                                                       {"Title":"later"}]}])");
  // The tag filter is case-sensitive, so upper-case tags reach the message unchanged.
  EXPECT_EQ(kindsField(s, "Price")->errorMessage(), "<STRONG>x</STRONG>");
  EXPECT_EQ(kindsField(s, "Items")->errorMessage(), "rows");
  // Title is named in both objects of the list. The second message replaces the first, and both
  // are recorded, which is why the path appears twice below.
  EXPECT_EQ(kindsField(s, "Title")->errorMessage(), "later");
  EXPECT_EQ(kindsField(s, "Status")->errorMessage(), "");
  // Members of one object come in reply order.
  EXPECT_EQ(s.fieldAccessPathArray,
            (std::vector{P::field("Title"), P::field("Price"), P::field("Items"), P::field("Title")}));
  EXPECT_EQ(s.taskType, (std::vector{K::error, K::error, K::error, K::error}));

  // A separate run is needed to see the tags removed from Title, because in the first run the
  // later message has already overwritten that text.
  const WorkFlowChangeSet once = runKinds(
      testing::workFlowKindsForm(), R"([{"task":"field_alert","field_alert_values":[{"Title":"<strong>Bad</strong> value"}]}])");
  EXPECT_EQ(kindsField(once, "Title")->errorMessage(), "Bad value");

  // The same content as a bare object, not wrapped in a list, is ignored as a whole.
  const WorkFlowChangeSet notAList =
      runKinds(testing::workFlowKindsForm(), R"([{"task":"field_alert","field_alert_values":{"Title":"x"}}])");
  EXPECT_TRUE(notAList.fieldAccessPathArray.empty());
  EXPECT_EQ(kindsField(notAList, "Title")->errorMessage(), "");
}

// --- Set value --------------------------------------------------------------------------------

TEST(SetValueTasks, PlainObjectARAndFormula) {
  const WorkFlowChangeSet plain =
      runKinds(testing::workFlowKindsForm(), R"([{"task":"set_variable","field_name":"Title","field_value":"new"}])");
  EXPECT_EQ(kindsText(kindsField(plain, "Title")), "new");

  const WorkFlowChangeSet object = runKinds(
      testing::workFlowKindsForm(),
      R"([{"task":"set_variable","field_name":"Name","field_value":{"first_name":"Bo","last_name":"Ray"}}])");
  // An object value is recorded once per part that it sets, with no entry for the Name field as a
  // whole.
  EXPECT_EQ(object.fieldAccessPathArray,
            (std::vector{P::compositeField("Name", "first_name"), P::compositeField("Name", "last_name")}));
  const auto& parts = kindsField(object, "Name").typeCast<CompositeFieldProtocol>()->subFields;
  EXPECT_EQ(std::get<TextSubField>(parts[1]).fieldValue.value(), "Bo");
  EXPECT_EQ(std::get<TextSubField>(parts[2]).fieldValue.value(), "Ray");

  // Two sets with three models between them: only "first", the first model of the first set, may
  // end up in the field.
  const std::string sets = "[" + testing::workFlowARSetJSON("S1", {"first", "second"}) + "," +
                           testing::workFlowARSetJSON("S2", {"third"}) + "]";
  const WorkFlowChangeSet ar = runKinds(testing::workFlowKindsForm(),
                                        R"([{"task":"set_variable","field_name":"Scan","field_value":)" + sets + "}]");
  ASSERT_TRUE(kindsField(ar, "Scan").typeCast<ARField>()->fieldValue.model);
  EXPECT_EQ(kindsField(ar, "Scan").typeCast<ARField>()->fieldValue.model->name, "first");

  // A formula given the text it holds has no effect: its follow-ups are blocked (none is asked
  // for), while a new text asks for its formula run.
  auto followUps = std::make_shared<testing::FakeFollowUps>();
  testing::InstalledFollowUps installed(followUps);
  Form form = testing::workFlowKindsForm();
  // getField gives a copy, so the change to the base must be written back with setField before the
  // form is run.
  auto total = form.getField("Total");
  total->editFieldBase().onUserInputExists = true;
  form.setField(*total);
  (void)runKinds(form, R"([{"task":"set_variable","field_name":"Total","field_value":"9"}])", WorkFlowType::onUserInput);
  // The text given equals the text held, so the run ends with no follow-up call. The next run
  // differs only in the text "10" and must produce one, which shows that the silence here comes
  // from the equal value and not from the setup.
  EXPECT_TRUE(followUps->calls().empty());
  (void)runKinds(form, R"([{"task":"set_variable","field_name":"Total","field_value":"10"}])", WorkFlowType::onUserInput);
  EXPECT_FALSE(followUps->calls().empty());
}

TEST(SetValueTasks, AnObjectWithAMemberThatIsNoTextClearsAChoiceField) {
  struct Case {
    const char* name;
    const char* value;
    std::vector<P> paths;
    // When this is false the selection is not checked, and only the recorded path and kind are.
    bool cleared;
  };
  // The test whether all members are texts decides the road. {"a":"B","b":1} fails it because of
  // the number, so the value is treated as no usable choice and Status is cleared. {"a":"B"}
  // passes and is recorded as part "a" of Status.
  const std::vector<Case> cases{
      {"a text and a number", R"({"a":"B","b":1})", {P::field("Status")}, true},
      {"a number only", R"({"a":1})", {P::field("Status")}, true},
      {"texts only take the object road", R"({"a":"B"})", {P::compositeField("Status", "a")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkFlowChangeSet s = runKinds(
        testing::workFlowKindsForm(),
        std::string(R"([{"task":"set_variable","field_name":"Status","field_value":)") + c.value + "}]");
    EXPECT_EQ(s.fieldAccessPathArray, c.paths);
    // One fieldSetValue is expected for each path, so the expected kinds are built from the number
    // of paths.
    EXPECT_EQ(s.taskType, std::vector<K>(c.paths.size(), K::fieldSetValue));
    if (c.cleared) {
      EXPECT_EQ(kindsSelected(kindsField(s, "Status")), std::nullopt);
    }
  }
}

// --- A part of a row's name column ----------------------------------------------------------

// Row r1 of Items holds Who = (Ann, Lee); its Who cell and its last name were hidden before.
Form rowPartsForm() {
  Form form = testing::workFlowKindsForm();
  auto items = *form.getField("Items");
  SubFormField& subForm = *items.edit<SubFormField>();
  // These two flags are set before any task runs. They give the tests something to lose: a task on
  // first_name that touched the whole cell or its neighbour would change one of them.
  subForm.updateFieldsHiddenEntry("r1", P::subFormField("Items", "r1", "Who"), true);
  subForm.updateFieldsHiddenEntry("r1", P::subFormCompositeField("Who", "Items", "r1", "last_name"), true);
  // The subform was edited inside a copy of the field, so the field has to go back into the form.
  form.setField(items);
  return form;
}

std::string rowPart(const SubFormEntry& row, const char* part) {
  // The path holds the row's own id, so the same call reads r1 or r2 depending on the row passed
  // in.
  const auto text = cellAs<InputValues::Case::textFieldValue>(row, P::subFormCompositeField("Who", "Items", row.entryId, part));
  return text ? text->fieldValue : "<none>";
}

// Three answers: true, false, or nothing when no flag was ever written for the path. Showing
// last_name has to leave an explicit false, while an untouched first_name has to stay without a
// flag.
std::optional<bool> rowHidden(const SubFormEntry& row, const FieldAccessPath& path) {
  const auto found = row.entryFieldsHiddenInfo.find(path);
  return found != row.entryFieldsHiddenInfo.end() ? std::optional(found->second) : std::nullopt;
}

// Covers setting, hiding and showing parts in row "1", which is r1 at index 0. For a value given
// as an object the recorded path is the whole Who cell, unlike a form-level name field, where each
// part is recorded. In that case first_name keeps "Ann", since the object names only last_name.
TEST(RowPartTasks, OnlyTheNamedPartOfTheRowsCellChanges) {
  struct Case {
    const char* name;
    const char* task;
    P path;
    K kind;
    const char* first;
    const char* last;
    std::optional<bool> firstHidden;
    std::optional<bool> lastHidden;
  };
  const P firstName = P::subFormCompositeField("Who", "Items", "r1", "first_name");
  const P lastName = P::subFormCompositeField("Who", "Items", "r1", "last_name");
  const std::vector<Case> cases{
      {"one part set", R"({"task":"set_variable","field_name":"Items.Who.first_name","row_number":"1","field_value":"Bo"})",
       firstName, K::fieldSetValue, "Bo", "Lee", std::nullopt, true},
      {"parts set as an object",
       R"({"task":"set_variable","field_name":"Items.Who","row_number":"1","field_value":{"last_name":"Ray"}})",
       P::subFormField("Items", "r1", "Who"), K::fieldSetValue, "Ann", "Ray", std::nullopt, true},
      {"one part hidden", R"({"task":"hide","field_name":"Items.Who.first_name","row_number":"1"})", firstName,
       K::fieldHide, "Ann", "Lee", true, true},
      {"one part shown, named beside the column",
       R"({"task":"show","field_name":"Who","subFormName":"Items","subFieldName":"last_name","row_number":"1"})",
       lastName, K::fieldShow, "Ann", "Lee", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkFlowChangeSet s = runKinds(rowPartsForm(), std::string("[") + c.task + "]");
    EXPECT_EQ(s.fieldAccessPathArray, std::vector{c.path});
    EXPECT_EQ(s.taskType, std::vector{c.kind});
    const SubFormField& items = kindsSubForm(kindsField(s, "Items"));
    const SubFormEntry r1 = *items.getEntry(0);
    EXPECT_EQ(rowPart(r1, "first_name"), c.first);
    EXPECT_EQ(rowPart(r1, "last_name"), c.last);
    EXPECT_EQ(rowHidden(r1, firstName), c.firstHidden);
    EXPECT_EQ(rowHidden(r1, lastName), c.lastHidden);
    // The whole cell's flag and the other row stay as they were.
    EXPECT_EQ(rowHidden(r1, P::subFormField("Items", "r1", "Who")), true);
    const SubFormEntry r2 = *items.getEntry(1);
    // Row r2 starts with the same two names as r1, so a value written to the wrong row would show
    // here.
    EXPECT_EQ(rowPart(r2, "first_name"), "Ann");
    EXPECT_EQ(rowPart(r2, "last_name"), "Lee");
  }
}

// The counterpart of rowHidden for the disabled flags, which are kept in a map of their own.
std::optional<bool> rowDisabled(const SubFormEntry& row, const FieldAccessPath& path) {
  const auto found = row.entryFieldsDisabledInfo.find(path);
  return found != row.entryFieldsDisabledInfo.end() ? std::optional(found->second) : std::nullopt;
}

const SubFieldProtocol& templatePart(const SubFormField& subForm, const char* column, const char* part) {
  // Reads the column from subForm.fields, so the returned reference points into the subform passed
  // in. The column must exist, because its index is dereferenced unchecked.
  const Field& held = subForm.fields[static_cast<std::size_t>(*subForm.getIndex(column))];
  for (const SubField& candidate : held.typeCast<CompositeFieldProtocol>()->subFields) {
    if (subFieldProtocol(candidate).linkName == part) return subFieldProtocol(candidate);
  }
  throw std::runtime_error(std::string("no part ") + part);
}

// Without a row number a task on one part changes that part in every row and in the template, and
// nothing else: row r1's hidden Who cell and hidden last name stay hidden.
TEST(RowPartTasks, APartTaskWithoutARowNumberChangesThatPartInEveryRowAndNothingElse) {
  struct Case {
    const char* name;
    const char* task;
    const char* part;
    bool hidden;  // the flag the task changes: hidden, else disabled
    bool state;
  };
  const std::vector<Case> cases{
      {"hide", R"({"task":"hide","field_name":"Items.Who.first_name"})", "first_name", true, true},
      {"show, named beside the column",
       R"({"task":"show","field_name":"Who","subFormName":"Items","subFieldName":"last_name"})", "last_name", true,
       false},
      {"disable", R"({"task":"disable","field_name":"Items.Who.first_name"})", "first_name", false, true},
      {"enable", R"({"task":"enable","field_name":"Items.Who.last_name"})", "last_name", false, false},
  };
  // One form serves all cases. Each run answers with its own altered form, so the given one can
  // also act as the state to compare against.
  const Form given = rowPartsForm();
  const SubFormField& before = kindsSubForm(*given.getField("Items"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkFlowChangeSet s = runKinds(given, std::string("[") + c.task + "]");
    // The entry id in the path is empty, which stands for all rows, and the kind is
    // fieldMetaUpdate as for a whole column.
    EXPECT_EQ(s.fieldAccessPathArray, std::vector{P::subFormCompositeField("Who", "Items", "", c.part)});
    EXPECT_EQ(s.taskType, std::vector{K::fieldMetaUpdate});
    const SubFormField& items = kindsSubForm(kindsField(s, "Items"));
    for (std::int64_t index = 0; index < 2; ++index) {
      const SubFormEntry row = *items.getEntry(index);
      const SubFormEntry old = *before.getEntry(index);
      SCOPED_TRACE(row.entryId);
      const P named = P::subFormCompositeField("Who", "Items", row.entryId, c.part);
      // The hidden member of the case picks the map to look in; a disable or enable task is
      // checked in the disabled map.
      EXPECT_EQ(c.hidden ? rowHidden(row, named) : rowDisabled(row, named), c.state);
      // Every other flag of the row is as it was.
      auto hiddenRest = row.entryFieldsHiddenInfo;
      auto disabledRest = row.entryFieldsDisabledInfo;
      (c.hidden ? hiddenRest : disabledRest).erase(named);
      // The named flag is erased from the old maps as well, since it may have been there before:
      // last_name of r1 starts hidden. What is left on both sides must be equal, so any stray flag
      // fails the comparison.
      auto oldHiddenRest = old.entryFieldsHiddenInfo;
      auto oldDisabledRest = old.entryFieldsDisabledInfo;
      (c.hidden ? oldHiddenRest : oldDisabledRest).erase(named);
      EXPECT_EQ(hiddenRest, oldHiddenRest);
      EXPECT_EQ(disabledRest, oldDisabledRest);
    }
    EXPECT_EQ(rowHidden(*items.getEntry(0), P::subFormField("Items", "r1", "Who")), true);
    // The template's part carries the flag for rows made later; the column's own flags and the
    // hidden overrides stay.
    const SubFieldProtocol& part = templatePart(items, "Who", c.part);
    // The same choice of flag is made on the template's part, which has to agree with what the
    // rows received.
    EXPECT_EQ(c.hidden ? part.isHidden : part.isDisabled, c.state);
    EXPECT_FALSE((*items.getField("Who"))->isHidden());
    EXPECT_FALSE((*items.getField("Who"))->isDisabled());
    EXPECT_EQ(items.onLoadHiddenFields, before.onLoadHiddenFields);
  }
}

TEST(RowPartTasks, APartTheColumnLacksChangesNoRow) {
  const Form given = rowPartsForm();
  const WorkFlowChangeSet s = runKinds(given, R"([{"task":"hide","field_name":"Items.Who.nickname"}])");
  // No part is called nickname, so the task is dropped without a record, and both rows must keep
  // the exact flags they had before.
  EXPECT_TRUE(s.fieldAccessPathArray.empty());
  const SubFormField& items = kindsSubForm(kindsField(s, "Items"));
  const SubFormField& before = kindsSubForm(*given.getField("Items"));
  for (std::int64_t index = 0; index < 2; ++index) {
    EXPECT_EQ(items.getEntry(index)->entryFieldsHiddenInfo, before.getEntry(index)->entryFieldsHiddenInfo);
  }
  EXPECT_TRUE(items.onLoadHiddenFields.empty());
}

// The cell remembers the selection the clearing replaced, as every choice written over a choice
// of a row does; its modified choices go with its options.
TEST(StateTasks, ALookupClearOfARowCellEmptiesItsOptionsAndRemembersTheSelection) {
  Form form = testing::workFlowKindsForm();
  auto lines = *form.getField("Lines");
  SubFormField& subForm = *lines.edit<SubFormField>();
  // The arguments give two options, a selection of A and a modified choice M. Each starts
  // non-empty, so that emptying it can be seen.
  MultiSelectChoiceFieldValue picks(testing::workFlowChoices({"A", "B"}), testing::workFlowChoices({"A"}),
                                    testing::workFlowChoices({"M"}), false);
  // An older previous value is planted here. After the clearing it must be [A], the selection just
  // lost, and not [P].
  picks.previousValue = testing::workFlowChoices({"P"});
  // Set to false beforehand so the test can show that the clearing does not mark the options as
  // loaded.
  picks.allChoicesLoaded = false;
  SingleSelectChoiceFieldValue kind(testing::workFlowChoices({"A", "B"}), testing::workFlowChoice("A"),
                                    testing::workFlowChoices({"M"}));
  // The single choice gets the same treatment: previous B has to become A, the selection that was
  // cleared.
  kind.previousValue = testing::workFlowChoice("B");
  // Both values are written into row L1, which the tasks below address as row number "1".
  subForm.updateEntry("L1", P::subFormField("Lines", "L1", "Picks"), FieldValue(picks));
  subForm.updateEntry("L1", P::subFormField("Lines", "L1", "Kind"), FieldValue(kind));
  form.setField(lines);

  const WorkFlowChangeSet s = runKinds(form, R"([{"task":"lookup_choice_clear","field_name":"Lines.Picks","row_number":"1"},
                                                 {"task":"lookup_choice_clear","field_name":"Lines.Kind","row_number":"1"}])",
                                       WorkFlowType::formula);
  EXPECT_EQ(s.fieldAccessPathArray,
            (std::vector{P::subFormField("Lines", "L1", "Picks"), P::subFormField("Lines", "L1", "Kind")}));
  const SubFormEntry row = *kindsSubForm(kindsField(s, "Lines")).getEntry(0);
  // get_if gives null when the cell holds another alternative, so the assertion after it also
  // checks the stored type.
  const auto* clearedPicks = std::get_if<MultiSelectChoiceFieldValue>(&row.entry.at(P::subFormField("Lines", "L1", "Picks")));
  ASSERT_NE(clearedPicks, nullptr);
  EXPECT_TRUE(clearedPicks->choices.empty());
  EXPECT_TRUE(clearedPicks->selectedChoices.empty());
  EXPECT_TRUE(clearedPicks->modifiedChoices.empty());
  // Says that the options were emptied on purpose, which an empty list alone could not tell.
  EXPECT_TRUE(clearedPicks->existingChoicesCleared);
  EXPECT_EQ(clearedPicks->previousValue, testing::workFlowChoices({"A"}));
  EXPECT_FALSE(clearedPicks->allChoicesLoaded);
  const auto* clearedKind = std::get_if<SingleSelectChoiceFieldValue>(&row.entry.at(P::subFormField("Lines", "L1", "Kind")));
  ASSERT_NE(clearedKind, nullptr);
  EXPECT_TRUE(clearedKind->choices.empty());
  EXPECT_EQ(clearedKind->selectedChoice, std::nullopt);
  EXPECT_TRUE(clearedKind->modifiedChoices.empty());
  EXPECT_TRUE(clearedKind->existingChoicesCleared);
  EXPECT_EQ(clearedKind->previousValue, testing::workFlowChoice("A"));
}

// --- Link names written in another Unicode form ---------------------------------------------

// "Café" with a combining accent; the tasks name it precomposed.
const std::string kDecomposedName = "Cafe\xCC\x81";
// The precomposed letter is U+00E9, bytes C3 A9; the other spelling is a plain e followed by
// U+0301, bytes CC 81. The two are canonically equivalent in Unicode but differ byte for byte, so
// a plain string comparison would miss the match.
const std::string kComposedName = "Caf\xC3\xA9";

// Items gains a text column and a name column with a part named `kDecomposedName`; the form gains
// a name field with such a part.
Form canonicalNamesForm() {
  const Form base = testing::workFlowKindsForm();
  // The base form's fields are copied out, changed and put into a new Form, because a column and a
  // whole field are added here and no single setField call covers both.
  std::vector<Field> fields(base.fields().begin(), base.fields().end());
  for (Field& field : fields) {
    if (field->linkName() != "Items") continue;
    SubFormField& items = *field.edit<SubFormField>();
    // The part inside this column carries the decomposed name, so the insert test has to match a
    // part and not just a column.
    NameField nom(testing::workFlowBase(FieldType::name, "Nom"));
    nom.subFields = {testing::workFlowTextPart(kDecomposedName)};
    items.fields.push_back(testing::workFlowText(kDecomposedName));
    items.fields.push_back(Field(std::move(nom)));
  }
  NameField owner(testing::workFlowBase(FieldType::name, "Owner2"));
  owner.subFields = {testing::workFlowTextPart(kDecomposedName)};
  fields.push_back(Field(std::move(owner)));
  return Form("acme", "crm", "Deal", std::move(fields));
}

TEST(CanonicalLinkNames, TasksFindColumnsAndPartsWrittenInAnotherForm) {
  const Form form = canonicalNamesForm();

  const WorkFlowChangeSet column =
      runKinds(form, R"([{"task":"hide","field_name":"Items.)" + kComposedName + R"(","row_number":"1"}])");
  // The recorded path is expected in the task's spelling, while the flag is then looked up under
  // the column's own spelling.
  EXPECT_EQ(column.fieldAccessPathArray, std::vector{P::subFormField("Items", "r1", kComposedName)});
  const SubFormEntry r1 = *kindsSubForm(kindsField(column, "Items")).getEntry(0);
  EXPECT_EQ(rowHidden(r1, P::subFormField("Items", "r1", kDecomposedName)), true);

  const WorkFlowChangeSet part =
      runKinds(form, R"([{"task":"hide","field_name":"Owner2.)" + kComposedName + R"("}])");
  EXPECT_EQ(part.fieldAccessPathArray, std::vector{P::compositeField("Owner2", kComposedName)});
  const auto& parts = kindsField(part, "Owner2").typeCast<CompositeFieldProtocol>()->subFields;
  EXPECT_TRUE(subFieldProtocol(parts[0]).isHidden);

  // Here the composed name is a member of the cell's object. applyInsertRowCell matches it
  // canonically and builds the path from the part's own link name, so the text is read back under
  // the decomposed one.
  const WorkFlowChangeSet inserted = runKinds(
      form, R"([{"task":"insertrow","field_name":"Items","field_value":{"1":[{"field_name":"Nom","field_value":{")" +
                kComposedName + R"(":"Zoe"}}]}}])");
  const SubFormField& items = kindsSubForm(kindsField(inserted, "Items"));
  // New rows go to the end, so the last entry is the one the task added.
  const SubFormEntry added = *items.getEntry(items.getEntriesCount() - 1);
  const auto text = cellAs<InputValues::Case::textFieldValue>(
      added, P::subFormCompositeField("Nom", "Items", added.entryId, kDecomposedName));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->fieldValue, "Zoe");
}

struct CrmCase {
  const char* name;
  const char* tasks;
  // An empty id would mean that no record is expected to be selected; the text is compared only
  // when an id is given.
  std::optional<std::string> id;
  std::optional<std::string> text;
};

// A CRM value arrives in two tasks, the text under "Acct" and the id under "Acct_ID". Either may
// come first, and a record is expected once both halves are there. The last case has two full
// pairs in a row and must end with 43 and "Beta", taking nothing over from the first pair.
TEST(SetValueTasks, CrmHalvesPairOnceInEitherOrder) {
  const std::vector<CrmCase> cases{
      {"text first", R"([{"task":"set_variable","field_name":"Acct","field_value":"Acme"},
                         {"task":"set_variable","field_name":"Acct_ID","field_value":"42"}])",
       "42", "Acme"},
      {"id first", R"([{"task":"set_variable","field_name":"Acct_ID","field_value":"42"},
                       {"task":"set_variable","field_name":"Acct","field_value":"Acme"}])",
       "42", "Acme"},
      {"decoded when paired", R"([{"task":"set_variable","field_name":"Acct_ID","field_value":"42"},
                                  {"task":"set_variable","field_name":"Acct","field_value":"Acme &amp; Co"}])",
       "42", "Acme"},
      // The third task starts a pair of its own: "Beta" never takes Acme's id.
      {"a third task", R"([{"task":"set_variable","field_name":"Acct","field_value":"Acme"},
                          {"task":"set_variable","field_name":"Acct_ID","field_value":"42"},
                          {"task":"set_variable","field_name":"Acct","field_value":"Beta","text":"Beta"},
                          {"task":"set_variable","field_name":"Acct_ID","field_value":"43"}])",
       "43", "Beta"}};
  for (const CrmCase& c : cases) {
    const WorkFlowChangeSet s = runKinds(testing::workFlowKindsForm(), c.tasks);
    const auto* crm = kindsField(s, "Acct").typeCast<CRMField>();
    // Stops the test before the dereferences below if a record was expected and none is selected.
    ASSERT_EQ(crm->selectedValue.has_value(), c.id.has_value()) << c.name;
    if (c.id) {
      EXPECT_EQ(crm->selectedValue->id, *c.id) << c.name;
      EXPECT_EQ(crm->selectedValue->value, *c.text) << c.name;
    }
  }
  // The id alone, then a third task with the display text only: never Beta with 42.
  const WorkFlowChangeSet reused = runKinds(testing::workFlowKindsForm(),
                                            R"([{"task":"set_variable","field_name":"Acct","field_value":"Acme"},
                                                {"task":"set_variable","field_name":"Acct_ID","field_value":"42"},
                                                {"task":"set_variable","field_name":"Acct","field_value":"Beta"}])");
  const auto* crm = kindsField(reused, "Acct").typeCast<CRMField>();
  // Written as what must not happen: any result passes except "Beta" joined to the id 42, since
  // that id was already used up by the pair with "Acme".
  EXPECT_FALSE(crm->selectedValue && crm->selectedValue->id == "42" && crm->selectedValue->value == "Beta");
}

// --- Choices ----------------------------------------------------------------------------------

TEST(ChoiceTasks, SelectDeselectSelectAllAndAppend) {
  const Form form = testing::workFlowKindsForm();
  // Select on a single choice: cleared, then the task's first choice, unchecked.
  const WorkFlowChangeSet single =
      runKinds(form, R"([{"task":"select","field_name":"Status","field_value":["Z","B"]}])");
  // Z is not among the field's options and is selected all the same. With no text list in the task
  // the key serves as the display text too.
  EXPECT_EQ(kindsSelected(kindsField(single, "Status")), Choice::undecoded("Z", "Z"));
  const WorkFlowChangeSet none = runKinds(form, R"([{"task":"select","field_name":"Status","field_value":[]}])");
  // An empty list still clears, because selectChoices resets the selection before it looks at the
  // choices.
  EXPECT_FALSE(kindsSelected(kindsField(none, "Status")));
  // Deselect on a single choice clears whatever it names.
  const WorkFlowChangeSet deselect =
      runKinds(form, R"([{"task":"deselect","field_name":"Status","field_value":["B"]}])");
  EXPECT_FALSE(kindsSelected(kindsField(deselect, "Status")));
  // Multiple choice: select offered keys only, deselect by key.
  const WorkFlowChangeSet multiple =
      runKinds(form, R"([{"task":"select","field_name":"Tags","field_value":["B","Z","A"]},
                         {"task":"deselect","field_name":"Tags","field_value":["A"]}])");
  // Z is not offered and is left out when selecting. The second task then takes A away, so only B
  // remains.
  EXPECT_EQ(kindsSelectedKeys(kindsField(multiple, "Tags")), std::vector<std::string>{"B"});
  // Select all by display text: "A text" is selected, so only B and C come.
  const WorkFlowChangeSet all = runKinds(form, R"([{"task":"selectall","field_name":"Tags"},
                                                    {"task":"deselectall","field_name":"Status"}])");
  EXPECT_EQ(kindsSelectedKeys(kindsField(all, "Tags")), (std::vector<std::string>{"A", "B", "C"}));
  // deselectAllChoices touches multiple choice fields only, so the single choice Status keeps A.
  EXPECT_EQ(kindsSelected(kindsField(all, "Status")), testing::workFlowChoice("A"));
  // AR select: the first model of the first set, tags cleared.
  const std::string set = testing::workFlowARSetJSON("S1", {"first", "second"});
  const WorkFlowChangeSet ar = runKinds(form, R"([{"task":"select","field_name":"Scan","field_value":[)" + set + "]}]");
  EXPECT_EQ(kindsField(ar, "Scan").typeCast<ARField>()->fieldValue.model->name, "first");
  // Runs on the altered form of the select above, because a deselect needs a model with the same
  // name already in the field.
  const WorkFlowChangeSet arOff =
      runKinds(ar.alteredForm, R"([{"task":"deselect","field_name":"Scan","field_value":[)" + set + "]}]");
  EXPECT_FALSE(kindsField(arOff, "Scan").typeCast<ARField>()->fieldValue.model);
  // Append keeps the other marker last and fills the modified choices.
  const WorkFlowChangeSet append =
      runKinds(form, R"([{"task":"append","field_name":"Color","field_value":["N1","N2"],"text":["One","Two"]}])");
  const auto* color = kindsField(append, "Color").typeCast<RadioField>();
  // Color ends with the marker for a free answer both before and after. The appended keys go in
  // front of it, and modifiedChoices below holds the two new choices alone.
  EXPECT_EQ(kindsKeys(color->fieldValue.choices), (std::vector<std::string>{"A", "N1", "N2", "ALLOW_OTHER_CHOICES"}));
  EXPECT_EQ(color->fieldValue.modifiedChoices,
            (std::vector{Choice::undecoded("N1", "One"), Choice::undecoded("N2", "Two")}));
  // Users, integration and CRM choice fields are left as they are.
  const WorkFlowChangeSet others = runKinds(form, R"([{"task":"select","field_name":"Owner","field_value":["u9"]},
                                                       {"task":"deselect","field_name":"Feed","field_value":["f1"]},
                                                       {"task":"append","field_name":"Acct","field_value":["9"]}])");
  EXPECT_EQ(kindsSelected(kindsField(others, "Owner")), testing::workFlowChoice("u1"));
  EXPECT_EQ(kindsSelected(kindsField(others, "Feed")), testing::workFlowChoice("f1"));
  // Only the number of records is compared here; appending the record 9 would have made it three.
  EXPECT_EQ(kindsField(others, "Acct").typeCast<CRMField>()->fieldValue.size(), 2U);
}

TEST(ChoiceTasks, SelectAllOnAnEmptyLookupIsDeferredToTheFollowUps) {
  auto followUps = std::make_shared<testing::FakeFollowUps>();
  testing::InstalledFollowUps installed(followUps);
  // Pick is a multiple choice lookup without options, the state for which selectAllWaitsForChoices
  // answers true. The task therefore changes and records nothing now.
  const WorkFlowChangeSet s = runKinds(testing::workFlowKindsForm(), R"([{"task":"selectall","field_name":"Pick"}])",
                                       WorkFlowType::onUserInput);
  EXPECT_TRUE(s.fieldAccessPathArray.empty());
  EXPECT_TRUE(kindsSelectedKeys(kindsField(s, "Pick")).empty());
  const auto calls = followUps->calls();
  // Exactly one follow-up is asked for, and it carries the field's path so that the selection can
  // be made once the options are there.
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].kind, "selectAll");
  EXPECT_EQ(calls[0].path, P::field("Pick"));
}

// --- Insert rows ------------------------------------------------------------------------------

std::vector<std::string> kindsNewRowNotes(const WorkFlowChangeSet& s) {
  std::vector<std::string> notes;
  const SubFormField& lines = kindsSubForm(kindsField(s, "Lines"));
  // Starts at 1 to skip L1, the row that Lines holds before any task runs.
  for (std::int64_t k = 1; k < lines.getEntriesCount(); ++k) {
    const SubFormEntry row = *lines.getEntry(k);
    const auto cell = row.entry.find(P::subFormField("Lines", row.entryId, "Note"));
    // The stored cell is set on the Note column first, because kindsText reads a field and not a
    // bare cell value.
    notes.push_back(cell == row.entry.end() ? "<none>" : kindsText(setValueFor(*lines.getField("Note"), getValue(cell->second)).value()));
  }
  return notes;
}

struct InsertCase {
  const char* name;
  const char* rows;
  std::vector<std::string> notes;  // the Note cell of each new row, in order
  // Whether the task is recorded, which does not depend on rows being added: an object without
  // numeric names adds none and is recorded all the same.
  bool recorded;
};

TEST(InsertRowTasks, RowsByNumberAfterTheExistingOnes) {
  // Names sort as numbers, so "10" comes after "2". "+1", "01" and "1" share the number 1, make
  // three rows and sort by their bytes. Of "", "a" and "-3" only the last is a number, and its
  // empty list makes one row without a note. A row holding ["x"] is skipped, and a list in place
  // of the object is neither applied nor recorded.
  const std::vector<InsertCase> cases{
      {"numeric order", R"({"2":[{"field_name":"Note","field_value":"two"}],"1":[{"field_name":"Note","field_value":"one"}],
                            "10":[{"field_name":"Note","field_value":"ten"}]})",
       {"one", "two", "ten"}, true},
      {"every integer name its own row", R"({"01":[{"field_name":"Note","field_value":"zero-one"}],
                                            "1":[{"field_name":"Note","field_value":"one"}],
                                            "+1":[{"field_name":"Note","field_value":"plus-one"}]})",
       {"plus-one", "zero-one", "one"}, true},
      {"names that are no number", R"({"":[{"field_name":"Note","field_value":"x"}],"a":[],"-3":[]})", {""}, true},
      {"a row that is not a list of objects", R"({"1":["x"],"2":[{"field_name":"Note","field_value":"two"}]})",
       {"two"}, true},
      {"no numeric member", R"({"x":[]})", {}, true},
      {"a list instead of an object", R"([{"field_name":"Note","field_value":"x"}])", {}, false}};
  for (const InsertCase& c : cases) {
    const WorkFlowChangeSet s = runKinds(testing::workFlowKindsForm(),
                                         R"([{"task":"insertrow","field_name":"Lines","field_value":)" +
                                             std::string(c.rows) + "}]");
    std::vector<std::string> notes = kindsNewRowNotes(s);
    // A row without a Note cell and one with an empty note count as equal here, so the expected
    // lists can use "" for both.
    for (std::string& note : notes) {
      if (note == "<none>") note = "";
    }
    EXPECT_EQ(notes, c.notes) << c.name;
    // The row that was there before must stay in front of the new ones.
    EXPECT_EQ(kindsSubForm(kindsField(s, "Lines")).getEntry(0)->entryId, "L1") << c.name;
    if (c.recorded) {
      EXPECT_EQ(s.fieldAccessPathArray, std::vector{P::field("Lines")}) << c.name;
      EXPECT_EQ(s.taskType, std::vector{K::insertRow}) << c.name;
    } else {
      EXPECT_TRUE(s.fieldAccessPathArray.empty()) << c.name;
    }
  }
  // A task on a field that is no subform changes and records nothing.
  const WorkFlowChangeSet notSubForm =
      runKinds(testing::workFlowKindsForm(), R"([{"task":"insertrow","field_name":"Title","field_value":{"1":[]}}])");
  EXPECT_TRUE(notSubForm.fieldAccessPathArray.empty());
}

TEST(InsertRowTasks, RowsMadeInOneMomentGetTheirOwnIds) {
  // With the clock and the random source both fixed, generated ids repeat. The first new row takes
  // the id as drawn. For the next two, freshEntryId uses up its 64 draws and then numbers the id,
  // giving the endings "_1" and "_2".
  const Date fixed = Date::now();
  Date::setClock([fixed] { return fixed; });
  setGeneratedIdentifierRandomSource([](std::int64_t) { return std::int64_t{5}; });
  const WorkFlowChangeSet s = runKinds(testing::workFlowKindsForm(),
                                       R"([{"task":"insertrow","field_name":"Lines","field_value":
                                            {"1":[{"field_name":"Note","field_value":"a"}],"2":[{"field_name":"Note","field_value":"b"}],
                                             "3":[{"field_name":"Note","field_value":"c"}]}}])");
  // Both hooks are process-wide, so they are reset before the first ASSERT, which could leave the
  // test early.
  setGeneratedIdentifierRandomSource(nullptr);
  Date::setClock(nullptr);
  const SubFormField& lines = kindsSubForm(kindsField(s, "Lines"));
  ASSERT_EQ(lines.getEntriesCount(), 4);
  std::set<std::string> ids;
  for (const SubFormEntry& row : lines.getEntries()) ids.insert(row.entryId);
  // Four distinct ids: L1 and the three new rows. A set drops duplicates, so a repeated id would
  // lower the count.
  EXPECT_EQ(ids.size(), 4U);
  // Distinct ids matter for the cells as well, since cells are addressed by row id. With a shared
  // id the notes could land in the wrong row.
  EXPECT_EQ(kindsNewRowNotes(s), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(InsertRowTasks, CellForms) {
  const std::string set = testing::workFlowARSetJSON("S1", {"first", "second"});
  const WorkFlowChangeSet s = runKinds(
      testing::workFlowKindsForm(),
      R"([{"task":"insertrow","field_name":"Lines","field_value":{"1":[
            {"field_name":"Feed","field_value":"f&amp;7","type":12,"text":"Feed seven"},
            {"field_name":"Acct_ID","field_value":"43","type":26},
            {"field_name":"Note","field_value":"a &amp; b"},
            {"field_name":"Kind","field_value":"B","text":"Bee"},
            {"field_name":"Picks","field_value":["A","B","C"],"text":["a","b"]},
            {"field_name":"Who","field_value":{"first_name":"Bo","prefix":"Ms.","nothing":"x"}},
            {"field_name":"Model","field_value":[)" + set + R"(]},
            {"field_name":"Note2","field_value":5}
          ]}}])");
  const SubFormField& lines = kindsSubForm(kindsField(s, "Lines"));
  ASSERT_EQ(lines.getEntriesCount(), 2);
  const SubFormEntry row = *lines.getEntry(1);
  const std::string& id = row.entryId;
  const auto feed = cellAs<InputValues::Case::singleSelectChoiceFieldValue>(row, P::subFormField("Lines", id, "Feed"));
  ASSERT_TRUE(feed);
  // The key arrived as "f&amp;7" and is stored decoded. The expectation uses Choice::undecoded so
  // that the comparison value is taken literally.
  EXPECT_EQ(feed->fieldValue.selectedChoice, Choice::undecoded("f&7", "Feed seven"));
  const auto acct = cellAs<InputValues::Case::crmFieldValue>(row, P::subFormField("Lines", id, "Acct"));
  ASSERT_TRUE(acct);
  ASSERT_TRUE(acct->value);
  // The cell was named "Acct_ID" and held only the id 43. The record was found among the column's
  // values and stored under "Acct".
  EXPECT_EQ(acct->value->value, "Beta");
  const auto note = cellAs<InputValues::Case::textFieldValue>(row, P::subFormField("Lines", id, "Note"));
  ASSERT_TRUE(note);
  // Unlike the choice key above, a plain text keeps its entities as they were sent.
  EXPECT_EQ(note->fieldValue, "a &amp; b");
  const auto kind = cellAs<InputValues::Case::singleSelectChoiceFieldValue>(row, P::subFormField("Lines", id, "Kind"));
  ASSERT_TRUE(kind);
  ASSERT_TRUE(kind->fieldValue.selectedChoice);
  EXPECT_EQ(kind->fieldValue.selectedChoice->key, "B");
  const auto picks = cellAs<InputValues::Case::multiSelectChoiceFieldValue>(row, P::subFormField("Lines", id, "Picks"));
  ASSERT_TRUE(picks);
  // Three keys came with two texts. Pairing stops at the shorter list, so C is not selected.
  EXPECT_EQ(kindsKeys(picks->fieldValue.selectedChoices), (std::vector<std::string>{"A", "B"}));
  const auto first =
      cellAs<InputValues::Case::textFieldValue>(row, P::subFormCompositeField("Who", "Lines", id, "first_name"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->fieldValue, "Bo");
  const auto prefix = cellAs<InputValues::Case::singleSelectChoiceFieldValue>(row, P::subFormCompositeField("Who", "Lines", id, "prefix"));
  ASSERT_TRUE(prefix);
  // The prefix is a choice part, matched by display text among the part's options. The object's
  // member "nothing" names no part and is passed over.
  EXPECT_EQ(prefix->fieldValue.selectedChoice, Choice::undecoded("Ms.", "Ms."));
  const auto model = cellAs<InputValues::Case::arFieldValue>(row, P::subFormField("Lines", id, "Model"));
  ASSERT_TRUE(model);
  ASSERT_TRUE(model->fieldValue.model);
  EXPECT_EQ(model->fieldValue.model->name, "first");
  // A number is none of the shapes that applyInsertRowCell handles, so no cell may appear for it.
  EXPECT_EQ(row.entry.count(P::subFormField("Lines", id, "Note2")), 0U);
}

TEST(InsertRowTasks, EachCellStartsFromTheTasksOwnChoices) {
  // A list cell's choices never reach the next cell: the later text cell on the checkbox column
  // selects nothing of the list before it.
  detail::InsertRowValues values;
  SubFormField lines = testing::workFlowLines();
  // The row has to exist before its cells are written, and its id N1 is the one passed to both
  // calls below.
  lines.appendEntry(SubFormField::createEmptyEntry("Lines", lines.fields, "N1", {}));
  detail::applyInsertRowCell(JSON::parse(R"({"field_name":"Picks","field_value":["A"]})"), lines, "N1", values);
  // Gets the same values object as the call before. That parameter is taken by value, so the list
  // ["A"] stored into it by the first call is gone.
  detail::applyInsertRowCell(JSON::parse(R"({"field_name":"Picks","field_value":"x"})"), lines, "N1", values);
  const auto row = lines.getEntry(std::string_view("N1"));
  ASSERT_TRUE(row);
  const auto picks = cellAs<InputValues::Case::multiSelectChoiceFieldValue>(*row, P::subFormField("Lines", "N1", "Picks"));
  ASSERT_TRUE(picks);
  // The second write replaced the cell. Had the earlier list leaked into it, A would still be
  // selected.
  EXPECT_TRUE(picks->fieldValue.selectedChoices.empty());
}

TEST(InsertRowTasks, MemberNamesInRowOrder) {
  // "+2", "02" and "2" all read as 2 and are ordered by their bytes. The names "x", "", "1.5" and
  // "- 1" are no integers, and the twenty nines do not fit 64 bits, so those five are dropped.
  EXPECT_EQ(detail::insertRowMemberNames(JSON::parse(R"({"10":0,"2":0,"-1":0,"+2":0,"02":0,"x":0,"":0,"1.5":0,
                                                         "99999999999999999999":0,"- 1":0})")),
            (std::vector<std::string>{"-1", "+2", "02", "2", "10"}));
  // Both closing tags go, also the one without an opening tag, while the em tags and the trailing
  // space stay.
  EXPECT_EQ(detail::fieldAlertText("<strong><em>a</em></strong> b </strong>"), "<em>a</em> b ");
}

}  // namespace
}  // namespace omcore
