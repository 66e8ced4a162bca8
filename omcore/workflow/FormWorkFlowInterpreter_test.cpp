/*
 * Feeds JSON task lists to the workflow controller over fixture forms and checks the change set
 * that comes back: field paths, their task kinds, form-level kinds and the altered form. Simple
 * cases go through one helper that blocks on the controller's promise. Run-end cases install a
 * fake follow-up service, which lets a test decide when a follow-up ends and read back what was
 * asked for. Screen cases pass a recording delegate and check what reaches it and on which queue.
 * Follow-up services, the lookup store and the main executor are installed globally, so a test
 * that sets one must undo it before the next test runs.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/WorkFlowFollowUps.h"
#include "testing/Latch.h"
#include "testing/ManualExecutor.h"
#include "testing/WorkFlowKindsFixture.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using testing::await;

// Blocks until the run's promise settles, with no screen attached and "rec" as the record. The
// default type, onLoad, does not wait for follow-ups, so a test that needs their merged results
// has to pass another type or build the run itself.
WorkFlowChangeSet runTasks(const Form& form, std::string_view tasks, WorkFlowType type = WorkFlowType::onLoad) {
  return await(testing::workFlowController(form).parseSorlaWorkFlowActions(testing::workFlowTasks(tasks), "rec",
                                                                           type));
}

// Returns a marker text for a missing field and another for a value that is not text, so a failed
// comparison tells the two apart instead of stopping at a null pointer.
std::string textOf(const Form& form, std::string_view linkName) {
  const auto field = form.getField(linkName);
  if (!field) return "<none>";
  // `text` points into this local, so the value needs a name that lives until the string has been
  // copied out by the return.
  const InputValues value = getValue(*field);
  const auto* text = std::get_if<InputValues::TextFieldValueCase>(&value.value);
  return text != nullptr ? text->fieldValue : "<no text>";
}

std::string textOf(const FieldValue& value) {
  const InputValues input = getValue(value);
  const auto* text = std::get_if<InputValues::TextFieldValueCase>(&input.value);
  return text != nullptr ? text->fieldValue : "<no text>";
}

// --- Reading a task and finding its field -----------------------------------------------------

struct ResolutionCase {
  // Serves twice: as the message of a failed check and, with its punctuation replaced, as the name
  // of the generated test.
  const char* name;
  const char* tasks;
  // Parallel to `kinds`: entry i of one belongs to entry i of the other, so both have the same
  // length. Both empty means that the task left no trace in the field records.
  std::vector<FieldAccessPath> paths;
  std::vector<FieldTaskType> kinds;
};

class TaskResolution : public ::testing::TestWithParam<ResolutionCase> {};

// Checks both arrays for each case, on a newly built fixture form and as an onLoad run. The
// altered form is not looked at here; later tests cover values.
TEST_P(TaskResolution, RecordsWhatTheTaskNamed) {
  const ResolutionCase& c = GetParam();
  const WorkFlowChangeSet changeSet = runTasks(testing::workFlowForm(), c.tasks);
  EXPECT_EQ(changeSet.fieldAccessPathArray, c.paths) << c.name;
  EXPECT_EQ(changeSet.taskType, c.kinds) << c.name;
}

using P = FieldAccessPath;
using K = FieldTaskType;

// Row numbers count from 1, so "2" gives row id r2, and "t::row_1" gives r1 from the text after
// its last underscore. Without a row number the path has an empty row id, stands for the whole
// column, and a hide is recorded as fieldMetaUpdate. Task words are case-sensitive: "Hide" still
// records its field, but as unknownTaskType. In the last case two tasks leave one entry, a hide on
// Price, although both name Price_ID.
INSTANTIATE_TEST_SUITE_P(
    Names, TaskResolution,
    ::testing::Values(
        ResolutionCase{"a field of the form", R"([{"task":"hide","field_name":"Title"}])", {P::field("Title")},
                       {K::fieldHide}},
        ResolutionCase{"a word in capitals is no task word", R"([{"task":"Hide","field_name":"Title"}])",
                       {P::field("Title")}, {K::unknownTaskType}},
        ResolutionCase{"a number as task word", R"([{"task":7,"field_name":"Title"}])", {P::field("Title")},
                       {K::unknownTaskType}},
        ResolutionCase{"a column in the second row", R"([{"task":"hide","field_name":"Items.Qty","row_number":"2"}])",
                       {P::subFormField("Items", "r2", "Qty")}, {K::fieldHide}},
        ResolutionCase{"a column in every row", R"([{"task":"hide","field_name":"Items.Qty"}])",
                       {P::subFormField("Items", "", "Qty")}, {K::fieldMetaUpdate}},
        ResolutionCase{"row 0 looks no column up", R"([{"task":"hide","field_name":"Items.Qty","row_number":"0"}])",
                       {}, {}},
        ResolutionCase{"a row number after the last underscore",
                       R"([{"task":"enable","field_name":"Items.Qty","row_number":"t::row_1"}])",
                       {P::subFormField("Items", "r1", "Qty")}, {K::fieldEnable}},
        ResolutionCase{"a part of a name column",
                       R"([{"task":"set_variable","field_name":"Items.Who.first_name","row_number":"1","field_value":"Bo"}])",
                       {P::subFormCompositeField("Who", "Items", "r1", "first_name")}, {K::fieldSetValue}},
        ResolutionCase{"a part of a name field", R"([{"task":"set_variable","field_name":"Name.first_name","field_value":"Bo"}])",
                       {P::compositeField("Name", "first_name")}, {K::fieldSetValue}},
        ResolutionCase{"a part the name field lacks", R"([{"task":"hide","field_name":"Name.middle"}])", {}, {}},
        ResolutionCase{"a dot after a plain field", R"([{"task":"hide","field_name":"Price.x"}])", {}, {}},
        ResolutionCase{"no field at all", R"([{"task":"hide"}])", {}, {}},
        ResolutionCase{"info without a field", R"([{"task":"info"}])", {}, {}},
        ResolutionCase{"info on a field", R"([{"task":"info","field_name":"Title"}])", {P::field("Title")},
                       {K::taskInfo}},
        ResolutionCase{"fieldName takes the place of the field",
                       R"([{"task":"hide","field_name":"Title","fieldName":"Price"}])", {P::field("Price")},
                       {K::fieldHide}},
        ResolutionCase{"an object of texts stays a set value, one entry per member",
                       R"([{"task":"set_variable","field_name":"Title","field_value":{"a":"b"}}])",
                       {P::compositeField("Title", "a")}, {K::fieldSetValue}},
        ResolutionCase{"an object holding an object becomes an insert-row task",
                       R"([{"task":"set_variable","field_name":"Title","field_value":{"a":{"b":"c"}}}])", {}, {}},
        ResolutionCase{"subFormName naming nothing drops the subform",
                       R"([{"task":"hide","field_name":"Items.Qty","subFormName":"Nothing","row_number":"1"}])", {},
                       {}},
        ResolutionCase{"an _ID name moves onto the field a task gave a value",
                       R"([{"task":"set_variable","field_name":"Price_ID","field_value":"7"},
                           {"task":"hide","field_name":"Price_ID"}])",
                       {P::field("Price")}, {K::fieldHide}}),
    [](const auto& info) {
      // Test names may hold letters, digits and underscores only, so "row 0 looks no column up"
      // becomes "row_0_looks_no_column_up". Names must also stay unique after this step: two cases
      // that differ in punctuation alone would collide.
      std::string name = info.param.name;
      for (char& c : name) {
        // The cast is needed because isalnum is undefined for a negative char value, which a
        // non-ASCII byte can be where char is signed.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(TaskReading, FormErrorsAlertsAndValues) {
  const Form form = testing::workFlowForm();
  // Several errors in one task are joined with ", " into one message and count as one form-level
  // entry. They go to formChangeSet, since no field is involved.
  const WorkFlowChangeSet errors = runTasks(form, R"([{"task":"info","error":["A","B"]}])");
  EXPECT_EQ(errors.alteredForm.errorMessage, "A, B");
  EXPECT_EQ(errors.formChangeSet, std::vector{K::error});

  // One task can leave two entries: the error list and the message each record one. The message is
  // applied last, so "M" replaces "A" instead of being joined to it.
  const WorkFlowChangeSet both = runTasks(form, R"([{"task":"info","error":["A"],"message":"M"}])");
  EXPECT_EQ(both.alteredForm.errorMessage, "M");
  EXPECT_EQ(both.formChangeSet, (std::vector{K::error, K::error}));

  // An alert takes its texts from an array. The second task gives a plain string and adds neither
  // text nor entry, and the array on the hide task is ignored while the hide itself is recorded.
  // Three tasks therefore leave one alert entry and one field entry.
  const WorkFlowChangeSet alerts = runTasks(
      form, R"([{"task":"alert","alert_message":["one","two"]},{"task":"alert","alert_message":"single"},
                {"task":"hide","field_name":"Title","alert_message":["ignored"]}])");
  EXPECT_EQ(alerts.alteredForm.alertMessages, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(alerts.formChangeSet, std::vector{K::alert});
  EXPECT_EQ(alerts.fieldAccessPathArray, std::vector{P::field("Title")});

  // Two tasks on one field apply in order; the second sees the first's value.
  const WorkFlowChangeSet values = runTasks(
      form, R"([{"task":"set_variable","field_name":"Title","field_value":"a&amp;b"},
                {"task":"set_variable","field_name":"Price","field_value":"12"}])");
  EXPECT_EQ(textOf(values.alteredForm, "Title"), "a&amp;b");  // plain texts are handed on as received
  EXPECT_EQ(textOf(values.alteredForm, "Price"), "12");
  // Each task adds its own entry, in list order, so the kinds can be matched to the tasks by
  // position.
  EXPECT_EQ(values.taskType, (std::vector{K::fieldSetValue, K::fieldSetValue}));

  // A choice field gets decoded choices: key and text.
  const WorkFlowChangeSet choice = runTasks(
      form, R"([{"task":"set_variable","field_name":"Status","field_value":["B"],"text":["B &lt;b&gt;"]}])");
  // The keys come as an array even for a field that holds a single choice; the one key "B" ends up
  // as the selected choice.
  const auto status = choice.alteredForm.getField("Status");
  ASSERT_TRUE(status.has_value());
  const InputValues selected = getValue(*status);
  const auto* single = std::get_if<InputValues::SingleSelectChoiceFieldValueCase>(&selected.value);
  // Fatal checks come before each dereference: a value of another kind or an empty selection must
  // end the test here, not crash it.
  ASSERT_NE(single, nullptr);
  ASSERT_TRUE(single->fieldValue.selectedChoice.has_value());
  EXPECT_EQ(single->fieldValue.selectedChoice->key, "B");
}

// Row tasks are checked through the stored cells, not only through the recorded paths, because a
// wrong row could be changed while the path looks right.
TEST(TaskReading, ARowTaskChangesThatRowOnly) {
  const Form form = testing::workFlowForm();
  const WorkFlowChangeSet changeSet =
      runTasks(form, R"([{"task":"set_variable","field_name":"Items.Qty","row_number":"2","field_value":"5"}])");
  const auto items = changeSet.alteredForm.getField("Items");
  ASSERT_TRUE(items.has_value());
  // `subForm` points into `items`, so `items` has to stay alive for as long as cells are read.
  const auto* subForm = items->typeCast<SubFormField>();
  ASSERT_NE(subForm, nullptr);
  // The position picks the row and the id builds the cell's key, because a cell path contains its
  // row's id. Both must describe the same row, as 1 and "r2" do: with a mismatch the key is not
  // found and at() throws.
  const auto cell = [&](std::int64_t row, const char* id) {
    const auto entry = subForm->getEntry(row);
    return textOf(entry->entry.at(P::subFormField("Items", id, "Qty")));
  };
  // Row 1 keeps the fixture's value while row_number "2", position 1, gets "5"; together the two
  // checks rule out both a whole-column write and an off-by-one.
  EXPECT_EQ(cell(0, "r1"), "1");
  EXPECT_EQ(cell(1, "r2"), "5");
  // A row that does not exist changes nothing and records nothing.
  const WorkFlowChangeSet missing =
      runTasks(form, R"([{"task":"set_variable","field_name":"Items.Qty","row_number":"9","field_value":"5"}])");
  EXPECT_TRUE(missing.fieldAccessPathArray.empty());
}

// Advanced-lookup rows reach the store as values, and only with names that are plain words.
class RecordingLookupStore final : public AdvancedLookupStore {
 public:
  // Does nothing, as the tests here record only what goes through store and drop.
  void storeAddedRecord(const FormInfo&, const std::string&, const FieldAccessPath&, const std::string&,
                        const std::vector<std::string>&, const JSON&) override {}
  void store(const Form&, const FieldAccessPath& field, const std::vector<std::string>& choiceIds,
             const std::vector<std::string>& columnNames, const std::vector<JSON>& rows) override {
    // Of the rows only their number is kept; the column names arrive separately, and those are
    // what the name checks below compare.
    stored.push_back({field, choiceIds, columnNames, rows.size()});
  }
  void drop(const Form&, const FieldAccessPath& field, const std::string& formUniqueID) override {
    dropped.emplace_back(field, formUniqueID);
  }
  // One call of store, in the order of its arguments, with the row contents reduced to a count.
  struct Stored {
    FieldAccessPath field;
    std::vector<std::string> choiceIds;
    std::vector<std::string> columns;
    std::size_t rows;
  };
  std::vector<Stored> stored;
  std::vector<std::pair<FieldAccessPath, std::string>> dropped;
};

// Runs three selects that differ in their column names alone and expects one to reach the store,
// then repeats a good one on the unprepared fixture field.
TEST(TaskReading, AdvancedLookupRowsWithSafeNamesOnly) {
  Form form = testing::workFlowForm();
  auto status = form.getField("Status");
  // The edit is made on a field held outside the form, so it takes effect for the runs only once
  // setField has put it back.
  auto* choice = status->edit<ChoiceFieldProtocol>();
  ASSERT_NE(choice, nullptr);
  // Both switches are set before the runs. The plain fixture field used further down has not been
  // prepared like this and stores nothing.
  choice->fetchedAllChoices = true;
  choice->enableAdvancedLookupSearch = true;
  form.setField(*status);
  // The test keeps its own reference, so the recording can still be read after the store has been
  // uninstalled.
  auto store = std::make_shared<RecordingLookupStore>();
  installAdvancedLookupStore(store);
  (void)runTasks(form, R"([{"task":"select","field_name":"Status","field_value":["A"],
                            "individual_field_value":[{"city":"Oslo","zip_2":"1"}]}])");
  (void)runTasks(form, R"([{"task":"select","field_name":"Status","field_value":["A"],
                            "individual_field_value":[{"city\"); DROP TABLE x;--":"Oslo"}]}])");
  (void)runTasks(form, R"([{"task":"select","field_name":"Status","field_value":["A"],
                            "individual_field_value":[{"my city":"Oslo"}]}])");
  // Uninstalled before the checks: a failing ASSERT returns from the test at once and would
  // otherwise leave this store in place for the tests that follow.
  installAdvancedLookupStore(nullptr);
  // One stored call out of three runs: a name with quotes and brackets and a name with a space
  // both keep their row from being stored, rather than being cleaned up and passed on.
  ASSERT_EQ(store->stored.size(), 1U);
  EXPECT_EQ(store->stored[0].field, P::field("Status"));
  EXPECT_EQ(store->stored[0].choiceIds, std::vector<std::string>{"A"});
  EXPECT_EQ(store->stored[0].columns, (std::vector<std::string>{"city", "zip_2"}));

  // A field that has not fetched all its choices stores nothing.
  auto partial = std::make_shared<RecordingLookupStore>();
  installAdvancedLookupStore(partial);
  (void)runTasks(testing::workFlowForm(), R"([{"task":"select","field_name":"Status","field_value":["A"],
                                               "individual_field_value":[{"city":"Oslo"}]}])");
  installAdvancedLookupStore(nullptr);
  EXPECT_TRUE(partial->stored.empty());
  // The name check itself: an empty name is refused, while capitals, digits and underscores are
  // accepted.
  EXPECT_FALSE(isAdvancedLookupColumnName(""));
  EXPECT_TRUE(isAdvancedLookupColumnName("Zip_2"));
}

// --- The run end ------------------------------------------------------------------------------

const char* const kSetTitle = R"([{"task":"set_variable","field_name":"Title","field_value":"new"}])";
// Sets three fields, Status included. On a form where all three have scripts this gives three
// follow-ups, in the order Title, Price, Status.
const char* const kSetTitleAndPrice =
    R"([{"task":"set_variable","field_name":"Title","field_value":"t"},
        {"task":"set_variable","field_name":"Price","field_value":"3"},
        {"task":"set_variable","field_name":"Status","field_value":["B"]}])";

// Gives Title, Price and Status an on-user-input script and no formula, so one set value asks for
// one follow-up.
Form formWithScripts() {
  Form form = testing::workFlowFormWithScript(testing::workFlowForm(), "Title", true, false);
  // Each call starts from the form the previous one returned; starting again from the bare fixture
  // would keep only the last script.
  form = testing::workFlowFormWithScript(form, "Price", true, false);
  return testing::workFlowFormWithScript(form, "Status", true, false);
}

// A follow-up's change set: it set `linkName` to `text` in `form`.
WorkFlowChangeSet followUpSetting(const Form& form, std::string_view linkName, const std::string& text) {
  // Works on a copy, so the change set can be started from the untouched form and then be given
  // the altered one together with the path and kind.
  Form altered = form;
  auto field = altered.getField(linkName);
  // setValueFor returns the field with its new value and does not change the form, hence the
  // setField after it.
  field = setValueFor(*field, InputValues::textFieldValue(text));
  altered.setField(*field);
  WorkFlowChangeSet changeSet({}, {}, {}, form);
  // Adds one path and its kind and makes `altered` the change set's form. A merged run therefore
  // shows both an extra path entry and the new text.
  changeSet.set(P::field(linkName), K::fieldSetValue, altered);
  return changeSet;
}

TEST(RunEnd, OnLoadTypeRunsAnswerAtOnce) {
  // Follow-ups that never end: the run does not wait for them.
  auto never = Promise<WorkFlowChangeSet>::pending();
  auto followUps = std::make_shared<testing::FakeFollowUps>(
      [never](const FormWorkFlowController&, const Form&, const testing::FollowUpCall&) { return never.promise; });
  testing::InstalledFollowUps installed(followUps);
  // These three types share the rule: they start their follow-ups but answer without them.
  for (const WorkFlowType type : {WorkFlowType::onLoad, WorkFlowType::onAddRow, WorkFlowType::onDeleteRow}) {
    const auto run =
        testing::workFlowController(formWithScripts()).parseSorlaWorkFlowActions(testing::workFlowTasks(kSetTitle), "rec", type);
    // Checked without await, right after the call returns. A run that waited for the follow-up
    // would still be pending here, since nothing has settled it.
    ASSERT_TRUE(run.isFulfilled());
    EXPECT_EQ(run.value()->fieldAccessPathArray, std::vector{P::field("Title")});
  }
  // One follow-up for each of the three runs: not waiting for a follow-up does not mean leaving it
  // out.
  EXPECT_EQ(followUps->calls().size(), 3U);
  // Settles the shared promise once everything has been checked; the runs have already answered,
  // so the rejection cannot alter their results.
  never.resolver.reject(CommonError::networkError(NetworkError::timeout));
}

TEST(RunEnd, MergesFollowUpsInListOrderWhateverOrderTheyEnd) {
  // Filled in the order in which the run asks, so index 0 belongs to Title's script, 1 to Price's
  // and 2 to Status's. The test settles them by index.
  std::vector<Promise<WorkFlowChangeSet>::Pending> pending;
  // The fake may be called from another thread than the test's, so the list is guarded on both
  // sides.
  std::mutex mutex;
  auto followUps = std::make_shared<testing::FakeFollowUps>(
      [&](const FormWorkFlowController&, const Form&, const testing::FollowUpCall&) {
        std::lock_guard lock(mutex);
        pending.push_back(Promise<WorkFlowChangeSet>::pending());
        return pending.back().promise;
      });
  testing::InstalledFollowUps installed(followUps);
  auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const Form form = formWithScripts();
  const auto run = testing::workFlowController(form, screen)
                       .parseSorlaWorkFlowActions(testing::workFlowTasks(kSetTitleAndPrice), "rec",
                                                  WorkFlowType::onUserInput);
  // The screen gets the run's own change set before any follow-up has ended.
  ASSERT_TRUE(screen->waitForApplied(1));
  {
    std::lock_guard lock(mutex);
    // All three follow-ups have been asked for by the time the screen has its change set, so the
    // indexes used below exist.
    ASSERT_EQ(pending.size(), 3U);
  }
  ASSERT_EQ(screen->applied().size(), 1U);
  // Three entries mean the run's own tasks only; none of the pending follow-ups can have added
  // anything yet.
  EXPECT_EQ(screen->applied()[0].fieldAccessPathArray.size(), 3U);
  // They end last first.
  pending[2].resolver.fulfill(followUpSetting(form, "Title", "c"));
  // Both this follow-up and number 0 set Price, to "b" and "a". Number 0 ends last, so merging by
  // end time would leave "a", while merging by list order leaves "b".
  pending[1].resolver.fulfill(followUpSetting(form, "Price", "b"));
  pending[0].resolver.fulfill(followUpSetting(form, "Price", "a"));
  const WorkFlowChangeSet merged = await(run);
  // The run's own three entries come first, then one per follow-up in list order: Price from 0,
  // Price from 1, Title from 2. Repeated paths are kept, not folded into one.
  EXPECT_EQ(merged.fieldAccessPathArray,
            (std::vector{P::field("Title"), P::field("Price"), P::field("Status"), P::field("Price"), P::field("Price"),
                         P::field("Title")}));
  // Of two follow-ups that set one field, the later one in the list stands.
  EXPECT_EQ(textOf(merged.alteredForm, "Price"), "b");
  EXPECT_EQ(textOf(merged.alteredForm, "Title"), "c");
  EXPECT_TRUE(merged.followUpErrors.empty());
  // Still one call: the merged result goes to whoever awaits the run and is not posted to the
  // screen a second time.
  EXPECT_EQ(screen->applied().size(), 1U);
  EXPECT_EQ(screen->callsOffMain(), 0);
}

// A failing follow-up does not reject the run. Its error is listed in the result, and the
// follow-ups around it are merged as usual.
TEST(RunEnd, OneFailedFollowUpOfThreeIsListedTheOthersMerged) {
  const Error failure = CommonError::networkError(NetworkError::timeout);
  auto followUps = std::make_shared<testing::FakeFollowUps>(
      [&](const FormWorkFlowController&, const Form& form, const testing::FollowUpCall& call) {
        // Fails Price alone, the middle one of the three, so the check also shows that the
        // follow-up after a failure is still merged.
        if (call.path == P::field("Price")) return Promise<WorkFlowChangeSet>::rejected(failure);
        return Promise<WorkFlowChangeSet>::fulfilled(followUpSetting(form, call.path.linkName(), "x"));
      });
  testing::InstalledFollowUps installed(followUps);
  const WorkFlowChangeSet merged = await(testing::workFlowController(formWithScripts())
                                             .parseSorlaWorkFlowActions(testing::workFlowTasks(kSetTitleAndPrice),
                                                                        "rec", WorkFlowType::onButtonClick));
  // Three own entries, then Title and Status from the follow-ups. Price's own change stays; only
  // the entry its follow-up would have added is absent.
  EXPECT_EQ(merged.fieldAccessPathArray,
            (std::vector{P::field("Title"), P::field("Price"), P::field("Status"), P::field("Title"),
                         P::field("Status")}));
  EXPECT_EQ(merged.followUpErrors, std::vector<Error>{failure});
}

TEST(RunEnd, FollowUpsWithoutAnInstalledServiceAreListed) {
  // Makes sure that no service is left in place, whatever ran before; the run then has to handle
  // the missing service itself.
  installWorkFlowFollowUps(nullptr);
  const WorkFlowChangeSet merged = await(testing::workFlowController(formWithScripts())
                                             .parseSorlaWorkFlowActions(testing::workFlowTasks(kSetTitle), "rec",
                                                                        WorkFlowType::onUserInput));
  // The follow-up that could not be started is reported like one that failed, with invalidRequest,
  // and the value the task set is still in the result.
  EXPECT_EQ(merged.followUpErrors, std::vector<Error>{CommonError::requestError(RequestError::invalidRequest)});
  EXPECT_EQ(merged.fieldAccessPathArray, std::vector{P::field("Title")});
}

// Builds an endless chain, where each follow-up starts a run that asks for the same follow-up, and
// checks that the depth limit ends it with an error in the result rather than a rejected run.
TEST(RunEnd, ASelfChainingScriptStopsTenLevelsDown) {
  // Atomic because the fake may be called from other threads while the chain unwinds.
  std::atomic<int> deepest{0};
  std::atomic<int> runs{0};
  auto followUps = std::make_shared<testing::FakeFollowUps>(
      [&](const FormWorkFlowController& controller, const Form& form, const testing::FollowUpCall& call) {
        ++runs;
        int seen = deepest.load();
        // Keeps the maximum without a lock. When the exchange fails, `seen` is reloaded with the
        // current value, and the loop ends once the exchange succeeds or `seen` is no longer below
        // this depth.
        while (call.depth > seen && !deepest.compare_exchange_weak(seen, call.depth)) {
        }
        // The field's script sets the field again, which calls its script again.
        FormWorkFlowController next(form, controller.component, controller.delegate);
        // Passing the depth on is what lets the limit work. The outer run gives none and its
        // follow-up has depth 1; a run given depth 1 asks for depth 2, and so on. Without this
        // argument every nested run would start again at 1 and the chain would not end.
        return next.parseSorlaWorkFlowActions(testing::workFlowTasks(kSetTitle), std::nullopt,
                                              WorkFlowType::onUserInput, call.depth);
      });
  testing::InstalledFollowUps installed(followUps);
  const WorkFlowChangeSet merged = await(testing::workFlowController(formWithScripts())
                                             .parseSorlaWorkFlowActions(testing::workFlowTasks(kSetTitle), "rec",
                                                                        WorkFlowType::onUserInput));
  // The deepest level reached and the number of runs are equal, so there was one run per level and
  // none past the limit.
  EXPECT_EQ(deepest.load(), kMaxWorkFlowFollowUpDepth);
  EXPECT_EQ(runs.load(), kMaxWorkFlowFollowUpDepth);
  // A single error, from the innermost run, whose next follow-up was refused. It travels up
  // through each merge to the outermost result.
  EXPECT_EQ(merged.followUpErrors, std::vector<Error>{CommonError::requestError(RequestError::invalidRequest)});
  // Each nested run sets Title once and so does the outer one, hence the limit plus one: ten
  // levels give eleven entries.
  EXPECT_EQ(merged.fieldAccessPathArray.size(), static_cast<std::size_t>(kMaxWorkFlowFollowUpDepth) + 1);
}

// Setting two parts of one name field must not start its script twice: the parts are traced back
// to the field that owns them, and that field chains once.
TEST(RunEnd, ACompositeFieldChainsOnceFromItsBase) {
  auto followUps = std::make_shared<testing::FakeFollowUps>();
  testing::InstalledFollowUps installed(followUps);
  // The field has both a script and a formula, so the checks below also show which of the two is
  // asked for.
  const Form form = testing::workFlowFormWithScript(testing::workFlowForm(), "Name", true, true);
  const WorkFlowChangeSet merged = await(testing::workFlowController(form).parseSorlaWorkFlowActions(
      testing::workFlowTasks(R"([{"task":"set_variable","field_name":"Name.first_name","field_value":"Bo"},
                                  {"task":"set_variable","field_name":"Name.last_name","field_value":"Li"}])"),
      "rec", WorkFlowType::onUserInput));
  const auto calls = followUps->calls();
  // Two tasks, one call, made for Name and not for first_name or last_name. The two part paths
  // remain in the merged result, since only the chaining is collapsed.
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].path, P::field("Name"));
  EXPECT_FALSE(calls[0].isFormula);  // the on-user-input script goes before the formula
  EXPECT_EQ(calls[0].depth, 1);
  EXPECT_EQ(merged.fieldAccessPathArray,
            (std::vector{P::compositeField("Name", "first_name"), P::compositeField("Name", "last_name")}));

  // The base keeps the form and the form-level tasks, without the field entries.
  WorkFlowChangeSet given({P::field("Title")}, {K::fieldHide}, {K::error}, form);
  // Read with value() and no await, so the promise must already be fulfilled on return, which it
  // is when no location has to be fetched first.
  const WorkFlowChangeSet base =
      *FormWorkFlowController::fetchLocationIfNeeded(P::field("Name"), given, {}).value();
  // The field entries of `given` go while its form-level error entry stays, so a follow-up
  // starting from this base does not report the Title hide again.
  EXPECT_TRUE(base.fieldAccessPathArray.empty());
  EXPECT_TRUE(base.taskType.empty());
  EXPECT_EQ(base.formChangeSet, std::vector{K::error});
  EXPECT_EQ(base.alteredForm.getUniqueID(), form.getUniqueID());
}

// --- What the run end starts ------------------------------------------------------------------

// `form` with the column `column` of the subform `subForm` given an on-user-input script or a
// formula.
Form withColumnScript(Form form, std::string_view subForm, std::string_view column, bool onUserInput, bool formula) {
  // The form is taken by value and the subform field is edited apart from it; the caller's form
  // stays as it was, and the change reaches the copy through setField.
  auto field = *form.getField(subForm);
  // Edits the column templates, not the cells of the rows. The cases below expect follow-ups for a
  // row such as r2 although only its template carries the flags.
  for (Field& templateField : field.edit<SubFormField>()->fields) {
    if (templateField->linkName() != column) continue;
    // Both flags are written, false included, so whatever the fixture had set for this column is
    // replaced.
    templateField.editFieldBase().onUserInputExists = onUserInput;
    templateField.editFieldBase().formulaExists = formula;
  }
  form.setField(field);
  return form;
}

// One run and the follow-ups it should ask for. The form is stored by value because each case
// prepares the fixture in its own way.
struct FollowUpCase {
  const char* name;
  Form form;
  const char* tasks;
  WorkFlowType type;
  // (kind, path, isFormula) of each follow-up asked for, in order
  std::vector<std::tuple<std::string, P, bool>> calls;
};

TEST(RunEndFollowUps, FormulasAndScriptsOfWhatTheTasksChanged) {
  const Form kinds = testing::workFlowKindsForm();
  // A formula run is recorded as a "script" call with isFormula true. A changed row cell also asks
  // for an "ai" run, ahead of its formula. A part such as Items.Who.first_name in row 1 chains
  // from the whole cell, Who in r1. The two Total cases use the same form and task and differ only
  // in run type: onLoad asks for the script, onUserInput for nothing.
  const std::vector<FollowUpCase> cases{
      {"a formula field's formula runs after the list, after its own script",
       testing::workFlowFormWithScript(kinds, "Price", true, true),
       R"([{"task":"set_variable","field_name":"Price","field_value":"5"},
           {"task":"set_variable","field_name":"Title","field_value":"later"}])",
       WorkFlowType::onUserInput,
       {{"script", P::field("Price"), false}, {"script", P::field("Price"), true}}},
      {"a row cell's formula runs for that row", withColumnScript(kinds, "Items", "Qty", false, true),
       R"([{"task":"set_variable","field_name":"Items.Qty","row_number":"2","field_value":"3"}])",
       WorkFlowType::onUserInput,
       {{"ai", P::subFormField("Items", "r2", "Qty"), false}, {"script", P::subFormField("Items", "r2", "Qty"), true}}},
      {"a cleared subform's formula runs", testing::workFlowFormWithScript(kinds, "Items", false, true),
       R"([{"task":"clear","field_name":"Items"}])", WorkFlowType::onUserInput, {{"script", P::field("Items"), true}}},
      {"a row's name column chains its formula", withColumnScript(kinds, "Items", "Who", false, true),
       R"([{"task":"set_variable","field_name":"Items.Who.first_name","row_number":"1","field_value":"Bo"}])",
       WorkFlowType::onUserInput,
       {{"ai", P::subFormField("Items", "r1", "Who"), false}, {"script", P::subFormField("Items", "r1", "Who"), true}}},
      {"a row's name column with a script only chains nothing", withColumnScript(kinds, "Items", "Who", true, false),
       R"([{"task":"set_variable","field_name":"Items.Who.first_name","row_number":"1","field_value":"Bo"}])",
       WorkFlowType::onUserInput, {{"ai", P::subFormField("Items", "r1", "Who"), false}}},
      {"on load, a value without effect still runs the field's script",
       testing::workFlowFormWithScript(kinds, "Total", true, false),
       R"([{"task":"set_variable","field_name":"Total","field_value":"9"}])", WorkFlowType::onLoad,
       {{"script", P::field("Total"), false}}},
      {"while the user edits, it does not", testing::workFlowFormWithScript(kinds, "Total", true, false),
       R"([{"task":"set_variable","field_name":"Total","field_value":"9"}])", WorkFlowType::onUserInput, {}},
      {"on load, a cleared subform keeps its formula run", testing::workFlowFormWithScript(kinds, "Items", false, true),
       R"([{"task":"clear","field_name":"Items"}])", WorkFlowType::onLoad, {{"script", P::field("Items"), true}}},
  };
  for (const FollowUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case, so calls recorded in one case cannot be counted in the next.
    auto followUps = std::make_shared<testing::FakeFollowUps>();
    testing::InstalledFollowUps installed(followUps);
    (void)runTasks(c.form, c.tasks, c.type);
    // The calls are cut down to kind, path and isFormula before comparing. Depth is left out here;
    // the chaining tests cover it.
    std::vector<std::tuple<std::string, P, bool>> calls;
    for (const auto& call : followUps->calls()) calls.emplace_back(call.kind, call.path, call.isFormula);
    EXPECT_EQ(calls, c.calls);
  }
}

// Price is set first and Title second, and only Price has a formula. If the formula were started
// as soon as Price changed, it would be handed a form with the old Title.
TEST(RunEndFollowUps, AFormulaRunIsSentTheFormAfterTheWholeTaskList) {
  // Empty until a formula run is asked for, so the test can tell a run that was not started from
  // one that got the wrong form.
  std::optional<Form> sent;
  std::mutex mutex;
  auto followUps = std::make_shared<testing::FakeFollowUps>(
      [&](const FormWorkFlowController&, const Form& form, const testing::FollowUpCall& call) {
        if (call.isFormula) {
          std::lock_guard lock(mutex);
          sent = form;
        }
        // Answers with a change set that has no entries, which lets the awaited run finish without
        // adding to it.
        return Promise<WorkFlowChangeSet>::fulfilled(WorkFlowChangeSet({}, {}, {}, form));
      });
  testing::InstalledFollowUps installed(followUps);
  (void)runTasks(testing::workFlowFormWithScript(testing::workFlowKindsForm(), "Price", false, true),
                 R"([{"task":"set_variable","field_name":"Price","field_value":"5"},
                     {"task":"set_variable","field_name":"Title","field_value":"later"}])",
                 WorkFlowType::onUserInput);
  std::lock_guard lock(mutex);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(textOf(*sent, "Title"), "later");
}

// A subform "Calc" with a formula column "Sum" and two rows, made with `defaultRows` rows by
// default, beside the fixture's fields.
Form initialFormulaForm(std::int64_t defaultRows) {
  // Sum is the formula column that the task list fills; Qty is an ordinary column beside it. The
  // number of default rows is the one setting that varies between the cases.
  SubFormField calc(testing::workFlowBase(FieldType::subForm, "Calc"),
                    {Field(FormulaField(testing::workFlowBase(FieldType::formula, "Sum"))),
                     Field(NumberField(testing::workFlowBase(FieldType::number, "Qty")))},
                    false, false, false, defaultRows, "", "", 0, true, true, {}, SubformViewType::Grid, false);
  // Both rows are added whatever `defaultRows` says. With 0 the form therefore still starts with
  // two rows, and the test can see them disappear.
  for (const char* id : {"c1", "c2"}) calc.appendEntry(SubFormField::createEmptyEntry("Calc", calc.fields, id, {}));
  const Form base = testing::workFlowForm();
  // The fixture's fields are copied into a new list and a new form is built from it, as Calc is
  // not among the fields the fixture already has.
  std::vector<Field> fields(base.fields().begin(), base.fields().end());
  fields.push_back(Field(std::move(calc)));
  return Form("acme", "crm", "Deal", std::move(fields));
}

// Calc.Sum is set with no row number, so the task is about the whole column. With default rows
// each row gets the value; without them the rows are removed and only the template keeps it.
TEST(InitialSubformFormulas, AFormulaColumnFillsEveryRowOrTheRowsGo) {
  struct Case {
    const char* name;
    std::int64_t defaultRows;
    std::vector<P> paths;
    std::vector<K> kinds;
    std::vector<std::string> rows;  // Sum of each row left
  };
  // With 2 default rows, Calc is recorded twice, for the copied rows and for the template, and
  // both rows read "42". With 0 it is recorded once, for the template, and no row is left.
  const std::vector<Case> cases{
      {"default rows", 2, {P::field("Calc"), P::field("Calc")}, {K::copySubFormEntries, K::fieldMetaUpdate}, {"42", "42"}},
      {"no default rows", 0, {P::field("Calc")}, {K::fieldMetaUpdate}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkFlowChangeSet s = runTasks(initialFormulaForm(c.defaultRows),
                                         R"([{"task":"set_variable","field_name":"Calc.Sum","field_value":"42"},
                                             {"task":"set_variable","field_name":"Title","field_value":"not here"}])",
                                         WorkFlowType::initialFormulaSubForm);
    // The expected lists are copied because the entry for the Title task, the same in both cases,
    // is appended to them.
    std::vector<P> paths = c.paths;
    std::vector<K> kinds = c.kinds;
    // The main-form task names no subform: recorded, but nothing is set.
    paths.push_back(P::field("Title"));
    kinds.push_back(K::fieldSetValue);
    EXPECT_EQ(s.fieldAccessPathArray, paths);
    EXPECT_EQ(s.taskType, kinds);
    // The recorded fieldSetValue does not mean that the value was applied: in this run type the
    // main form's field keeps its text.
    EXPECT_EQ(textOf(s.alteredForm, "Title"), "old title");
    const SubFormField& calc = *s.alteredForm.getField("Calc")->typeCast<SubFormField>();
    // The template carries the value, for the rows made later.
    EXPECT_EQ(textOf(Form("a", "b", "c", {*calc.getField("Sum")}), "Sum"), "42");
    std::vector<std::string> rows;
    for (const SubFormEntry& row : calc.getEntries()) {
      const auto cell = row.entry.find(P::subFormField("Calc", row.entryId, "Sum"));
      rows.push_back(cell != row.entry.end() ? textOf(cell->second) : "<none>");
    }
    EXPECT_EQ(rows, c.rows);
  }
}

// A select-all fetch that selects "s1" in Pick.
Promise<WorkFlowChangeSet> selectingS1(const Form& form) {
  Form changed = form;
  auto pick = *changed.getField("Pick");
  // Replaces the whole selection, so the keys read from the result are exactly what this follow-up
  // put there.
  pick.edit<CheckboxField>()->fieldValue.selectedChoices = {Choice::undecoded("s1", "s1")};
  changed.setField(pick);
  WorkFlowChangeSet selected({}, {}, {}, form);
  selected.set(P::field("Pick"), K::choiceSelectAll, changed);
  // Already fulfilled when it is returned, so the tests using it need not settle anything.
  return Promise<WorkFlowChangeSet>::fulfilled(selected);
}

TEST(RunEndFollowUps, ASelectAllReachesTheScreenOnItsOwnAndJoinsTheResult) {
  auto followUps = std::make_shared<testing::FakeFollowUps>(
      [](const FormWorkFlowController&, const Form& form, const testing::FollowUpCall&) { return selectingS1(form); });
  testing::InstalledFollowUps installed(followUps);
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const WorkFlowChangeSet merged = await(
      testing::workFlowController(testing::workFlowKindsForm(), screen)
          .parseSorlaWorkFlowActions(testing::workFlowTasks(R"([{"task":"set_variable","field_name":"Title","field_value":"t"},
                                                              {"task":"selectall","field_name":"Pick"}])"),
                                     "rec", WorkFlowType::onUserInput));
  // Waits for the two expected calls and then drains the main queue, so that an unexpected third
  // call would be counted too.
  ASSERT_TRUE(screen->waitForApplied(2));
  ASSERT_TRUE(testing::drainMainQueue());
  const auto applied = screen->applied();
  ASSERT_EQ(applied.size(), 2U);
  // The run's own change set (Title), and the select-all's (Pick), each once, in either order.
  std::vector<std::string> paths;
  // One path in each change set means that the select-all's result is not mixed into the run's
  // own. The selectall task itself leaves no entry in the run's change set.
  for (const WorkFlowChangeSet& changeSet : applied) {
    ASSERT_EQ(changeSet.fieldAccessPathArray.size(), 1U);
    paths.push_back(changeSet.fieldAccessPathArray[0].stringValue());
  }
  // The two posts may come in either order, so the paths are sorted before comparing.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"Pick", "Title"}));
  EXPECT_EQ(screen->callsOffMain(), 0);
  // Unlike the posts, the awaited result has a fixed order: the run's own entry, then the
  // select-all's.
  EXPECT_EQ(merged.fieldAccessPathArray, (std::vector{P::field("Title"), P::field("Pick")}));
  EXPECT_EQ(testing::choiceKeys(merged.alteredForm.getField("Pick")->typeCast<CheckboxField>()->fieldValue.selectedChoices),
            std::vector<std::string>{"s1"});
}

TEST(RunEndFollowUps, AnOnLoadRunPostsNoChangeSetOfItsOwnToALiveScreen) {
  auto followUps = std::make_shared<testing::FakeFollowUps>(
      [](const FormWorkFlowController&, const Form& form, const testing::FollowUpCall&) { return selectingS1(form); });
  testing::InstalledFollowUps installed(followUps);
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  // The first run has no follow-up to post and must leave the screen untouched. The second differs
  // by its selectall task, so the single call seen afterwards can only come from that.
  for (const char* tasks : {R"([{"task":"set_variable","field_name":"Title","field_value":"t"}])",
                            R"([{"task":"set_variable","field_name":"Title","field_value":"t"},
                                {"task":"selectall","field_name":"Pick"}])"}) {
    (void)await(testing::workFlowController(testing::workFlowKindsForm(), screen)
                    .parseSorlaWorkFlowActions(testing::workFlowTasks(tasks), "rec", WorkFlowType::onLoad));
  }
  // Waiting for one call is not enough to show there is just one; the drain lets any other queued
  // call arrive before the count is taken.
  ASSERT_TRUE(screen->waitForApplied(1));
  ASSERT_TRUE(testing::drainMainQueue());
  // Only the select-all of the second run reaches the screen.
  const auto applied = screen->applied();
  ASSERT_EQ(applied.size(), 1U);
  EXPECT_EQ(applied[0].fieldAccessPathArray, std::vector{P::field("Pick")});
}

TEST(RunEndFollowUps, DependentLookupsAreClearedIntoTheChangeSetBeforeTheSelectAll) {
  std::optional<Form> selectAllGot;
  std::mutex mutex;
  // Two callbacks: the first answers the follow-ups, the second is asked for the clearing of
  // dependent lookups and returns a change set directly instead of a promise, so the clearing can
  // be in the form before the select-all starts.
  auto followUps = std::make_shared<testing::FakeFollowUps>(
      [&](const FormWorkFlowController&, const Form& form, const testing::FollowUpCall& call) {
        if (call.kind == "selectAll") {
          std::lock_guard lock(mutex);
          // Keeps the form the select-all was started with; its contents show whether the clearing
          // came first.
          selectAllGot = form;
        }
        return Promise<WorkFlowChangeSet>::fulfilled(WorkFlowChangeSet({}, {}, {}, form));
      },
      [](const Form& form, const FieldAccessPath&) {
        // Clearing Tags, the lookup that depends on Status.
        Form cleared = form;
        auto tags = *cleared.getField("Tags");
        tags.edit<CheckboxField>()->fieldValue.selectedChoices.clear();
        cleared.setField(tags);
        WorkFlowChangeSet clearing({}, {}, {}, form);
        // The clearing carries its own path and kind, which is why Tags appears in the result
        // although no task names it.
        clearing.set(P::field("Tags"), K::lookupChoiceClear, cleared);
        return std::optional(clearing);
      });
  testing::InstalledFollowUps installed(followUps);
  Form form = testing::workFlowKindsForm();
  auto status = *form.getField("Status");
  // Set on Status, the field the first task changes, and put back before the controller is given
  // the form.
  status.editFieldBase().dynamicPicklistExists = true;
  form.setField(status);
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const WorkFlowChangeSet merged = await(
      testing::workFlowController(form, screen)
          .parseSorlaWorkFlowActions(testing::workFlowTasks(R"([{"task":"set_variable","field_name":"Status","field_value":"B"},
                                                              {"task":"selectall","field_name":"Pick"}])"),
                                     "rec", WorkFlowType::onUserInput));
  // Status from the task, then Tags from the clearing. Pick is absent because the fake's
  // select-all answers with no entries.
  EXPECT_EQ(merged.fieldAccessPathArray, (std::vector{P::field("Status"), P::field("Tags")}));
  EXPECT_TRUE(merged.alteredForm.getField("Tags")->typeCast<CheckboxField>()->fieldValue.selectedChoices.empty());
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(selectAllGot.has_value());
    EXPECT_TRUE(selectAllGot->getField("Tags")->typeCast<CheckboxField>()->fieldValue.selectedChoices.empty());
  }
  // The screen's own change set already holds the clearing.
  ASSERT_TRUE(screen->waitForApplied(1));
  ASSERT_TRUE(testing::drainMainQueue());
  bool sawClearing = false;
  // Looks for one change set that holds both paths together. A clearing posted on its own after
  // Status would not match.
  for (const auto& applied : screen->applied()) {
    if (applied.fieldAccessPathArray == std::vector{P::field("Status"), P::field("Tags")}) sawClearing = true;
  }
  EXPECT_TRUE(sawClearing);
}

// --- The host's screen ------------------------------------------------------------------------

TEST(HostScreen, CurrentFormOncePerRunOnTheMainQueue) {
  const Form form = testing::workFlowForm();
  // The screen's form differs from the controller's in its Title, so the Title of the result tells
  // which form the run worked on.
  Form onScreen = form;
  onScreen.errorMessage = "";
  auto title = onScreen.getField("Title");
  title = setValueFor(*title, InputValues::textFieldValue("typed on screen"));
  onScreen.setField(*title);
  auto screen = std::make_shared<testing::RecordingFormDelegate>(onScreen);
  const FormWorkFlowController controller = testing::workFlowController(form, screen);

  const WorkFlowChangeSet fromScreen = await(controller.parseSorlaWorkFlowActions(
      testing::workFlowTasks(R"([{"task":"hide","field_name":"Price"},{"task":"hide","field_name":"Title"}])"), "rec",
      WorkFlowType::onUserInput));
  EXPECT_EQ(textOf(fromScreen.alteredForm, "Title"), "typed on screen");
  // Two tasks but one question to the screen: the form is fetched once for the run, not once per
  // task.
  EXPECT_EQ(screen->currentFormCalls(), 1);

  (void)await(controller.parseSorlaWorkFlowActions({}, "rec", WorkFlowType::onLoad));
  // An onLoad run asks the screen even when its task list is empty.
  EXPECT_EQ(screen->currentFormCalls(), 2);
  (void)await(controller.parseSorlaWorkFlowActions(testing::workFlowTasks(R"([{"task":"hide","field_name":"Title"}])"),
                                                   "rec", WorkFlowType::onDeleteRow));
  // The count stays at 2, so an onDeleteRow run works on the form it was given and does not ask.
  EXPECT_EQ(screen->currentFormCalls(), 2);

  // A screen that answers nothing leaves the run's own form.
  auto blank = std::make_shared<testing::RecordingFormDelegate>();
  const WorkFlowChangeSet own = await(testing::workFlowController(form, blank).parseSorlaWorkFlowActions(
      {}, "rec", WorkFlowType::onUserInput));
  EXPECT_EQ(textOf(own.alteredForm, "Title"), "old title");
  ASSERT_TRUE(testing::drainMainQueue());
  // The task list was empty, yet an onUserInput run still posts its change set, once.
  EXPECT_EQ(blank->applied().size(), 1U);
  EXPECT_EQ(screen->callsOffMain(), 0);
  EXPECT_EQ(blank->callsOffMain(), 0);
}

TEST(HostScreen, AScreenReleasedMidRunIsNotCalled) {
  // Nothing queued for main runs until the test pumps this executor, which gives it a sure moment
  // to release the screen before the run can reach it.
  testing::ManualExecutor main;
  DispatchQueue::setMainExecutor(main.executor());
  auto screen = std::make_shared<testing::RecordingFormDelegate>();
  // Watches the screen without keeping it alive. A strong reference here would defeat the test.
  const std::weak_ptr<testing::RecordingFormDelegate> watched = screen;
  const auto run = testing::workFlowController(testing::workFlowForm(), screen)
                       .parseSorlaWorkFlowActions(testing::workFlowTasks(kSetTitle), "rec", WorkFlowType::onUserInput);
  screen.reset();  // the screen goes before the run has asked it anything
  // Expired while the run is still under way: neither the controller nor the run holds a strong
  // reference to its screen.
  EXPECT_TRUE(watched.expired());
  // Pumps main work until the run settles. A plain await would block this thread, the only one
  // that runs the main work, and the run would stay pending.
  EXPECT_TRUE(main.runUntil([&] { return !run.isPending(); }));
  main.runAll();
  // An empty executor takes the manual one out again. This comes after the queue has been emptied
  // and before the ASSERT, which could leave the test early while `main` is about to be destroyed.
  DispatchQueue::setMainExecutor({});
  ASSERT_TRUE(run.isFulfilled());
  EXPECT_EQ(run.value()->fieldAccessPathArray, std::vector{P::field("Title")});
}

// Starts many runs while main is held. If a run waiting for its screen kept a pool thread, they
// could fill the pool and the probe below would get no thread.
TEST(HostScreen, RunsWaitingForTheMainQueueLeaveThePoolFree) {
  testing::ManualExecutor main;
  DispatchQueue::setMainExecutor(main.executor());
  const Form form = testing::workFlowForm();
  // The test owns the screens, since the runs do not keep them alive; a released screen would get
  // no calls to count.
  std::vector<std::shared_ptr<testing::RecordingFormDelegate>> screens;
  std::vector<Promise<WorkFlowChangeSet>> runs;
  constexpr int kRuns = 64;
  for (int k = 0; k < kRuns; ++k) {
    screens.push_back(std::make_shared<testing::RecordingFormDelegate>());
    runs.push_back(testing::workFlowController(form, screens.back())
                       .parseSorlaWorkFlowActions(testing::workFlowTasks(kSetTitle), "rec", WorkFlowType::onUserInput));
  }
  // Main is held: nothing of the host has run, and no pool thread waits for it.
  testing::Latch probe;
  // A small job on the same pool. It finishes in time only if a thread is free while all the runs
  // are waiting.
  DispatchQueue::global().async([&] { probe.countDown(); });
  EXPECT_TRUE(probe.waitFor(testing::kSettleTimeout));
  // Confirms that the probe ran while the runs were still waiting, not after they had finished.
  for (const auto& run : runs) EXPECT_TRUE(run.isPending());

  // Any settled run counts as ended, a rejected one too; whether each was fulfilled is checked
  // once the executor has been taken out.
  const bool ended = main.runUntil([&] {
    return std::all_of(runs.begin(), runs.end(), [](const auto& run) { return !run.isPending(); });
  });
  main.runAll();
  DispatchQueue::setMainExecutor({});
  ASSERT_TRUE(ended);
  for (int k = 0; k < kRuns; ++k) {
    EXPECT_TRUE(runs[static_cast<std::size_t>(k)].isFulfilled());
    // Each screen is asked once and gets one change set, so runs that waited side by side did not
    // mix up their screens.
    EXPECT_EQ(screens[static_cast<std::size_t>(k)]->currentFormCalls(), 1);
    EXPECT_EQ(screens[static_cast<std::size_t>(k)]->applied().size(), 1U);
    EXPECT_EQ(screens[static_cast<std::size_t>(k)]->callsOffMain(), 0);
  }
}

// A layer that owns none of the runs: every call reaches the runs behind it, and with nothing
// behind it each is refused as with nothing installed.
class PassThroughFollowUps final : public ChainedWorkFlowFollowUps {
 public:
  using ChainedWorkFlowFollowUps::ChainedWorkFlowFollowUps;
};

// First calls a layer that has a fake behind it, with a different depth each time, then a layer
// with nothing behind it. The arguments must pass through unchanged in the first case, and each
// promise must be rejected in the second.
TEST(ChainedWorkFlowFollowUpsTest, ACallTheLayerDoesNotOwnGoesToTheRunsBehindItOrIsRefused) {
  const Form form = testing::workFlowForm();
  const FormWorkFlowController controller = testing::workFlowController(form);
  const auto behind = std::make_shared<testing::FakeFollowUps>();
  PassThroughFollowUps layer(behind);
  EXPECT_EQ(layer.next(), behind);

  (void)await(layer.userInputChain(controller, form, std::nullopt, P::field("Title"), true, 2));
  (void)await(layer.selectAll(controller, P::field("Status"), form, 3));
  (void)await(layer.aiRun(controller, form, std::nullopt, P::field("Title"), K::fieldSetValue,
                          WorkFlowType::onUserInput, true, 4));
  // The fake was given no clearing callback and so returns nothing. This call does not appear in
  // `calls` either, which holds three entries for the four calls made.
  EXPECT_FALSE(layer.clearDependentLookups(controller, form, std::nullopt, P::field("Title")));
  const auto calls = behind->calls();
  ASSERT_EQ(calls.size(), 3u);
  // userInputChain is recorded as "script". The true and the 2 passed last come back as isFormula
  // and depth, so neither was reset on the way.
  EXPECT_EQ(calls[0].kind, "script");
  EXPECT_TRUE(calls[0].isFormula);
  EXPECT_EQ(calls[0].depth, 2);
  EXPECT_EQ(calls[1].kind, "selectAll");
  EXPECT_EQ(calls[1].path, P::field("Status"));
  EXPECT_EQ(calls[2].kind, "ai");
  EXPECT_EQ(calls[2].depth, 4);

  PassThroughFollowUps alone(nullptr);
  // The shared refusal equals the error that a run lists when no service is installed, so callers
  // see one and the same error in both situations.
  const Error refused = workFlowFollowUpRefused();
  EXPECT_EQ(refused, Error(CommonError::requestError(RequestError::invalidRequest)));
  EXPECT_EQ(testing::awaitError(alone.userInputChain(controller, form, std::nullopt, P::field("Title"), false, 1)),
            refused);
  EXPECT_EQ(testing::awaitError(alone.selectAll(controller, P::field("Status"), form, 1)), refused);
  EXPECT_EQ(testing::awaitError(alone.aiRun(controller, form, std::nullopt, P::field("Title"),
                                            K::fieldSetValue, WorkFlowType::onUserInput, true, 1)),
            refused);
  // The clearing returns an optional and not a promise, so with nothing behind it the answer is
  // empty rather than an error.
  EXPECT_FALSE(alone.clearDependentLookups(controller, form, std::nullopt, P::field("Title")));
}

}  // namespace
}  // namespace omcore
