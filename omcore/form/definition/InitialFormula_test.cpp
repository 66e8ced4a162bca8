// The reader's initial formula pass: which requests it asks the installed formula run for, the
// form each request carries, and how the answers fold into the form it delivers.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/form/definition/FormLayerParsers.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/Await.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/FormReaderFixture.h"

namespace omcore {
namespace {

using P = FieldAccessPath;
using Fold = std::function<Form(const Form&)>;

Field ifText(std::string linkName, std::string text) {
  SingleLineField field(FieldBase{.fieldType = FieldType::singleLine, .linkName = std::move(linkName)});
  field.fieldValue = TextFieldValue(std::move(text));
  return field;
}

// Builds a subform with the single column Qty and one row per id, in the given order. The rows get
// no cells, as the tests look at ids and row counts only.
SubFormField ifSubForm(std::string linkName, std::vector<std::string> rowIds) {
  SubFormField subForm(FieldBase{.fieldType = FieldType::subForm, .linkName = linkName},
                       {Field(NumberField(FieldBase{.fieldType = FieldType::number, .linkName = "Qty"}))}, false, false,
                       false, 0, "", "", 0, true, true, {}, SubformViewType::Grid, false);
  for (const std::string& id : rowIds) {
    SubFormEntry row;
    row.entryId = id;
    subForm.appendEntry(std::move(row));
  }
  return subForm;
}

// "Log" records, in order, the marks of the folds carried into the form.
Form ifForm() {
  // Each field serves a case: Rows has two rows, Empty has none, and NotRows is a text field for
  // paths that wrongly treat it as a subform.
  return Form("acme", "crm", "Deal",
              {ifText("Log", ""), ifText("A", "a"), ifText("B", "b"), Field(ifSubForm("Rows", {"e1", "e2"})),
               Field(ifSubForm("Empty", {})), ifText("NotRows", "")});
}

std::string ifLog(const Form& form) { return form.getField("Log")->typeCast<SingleLineField>()->fieldValue.value(); }

// The name must be that of a subform in the form; neither the lookup nor the cast is checked here.
std::int64_t ifRowCount(const Form& form, const std::string& subForm) {
  return form.getField(subForm)->typeCast<SubFormField>()->getEntriesCount();
}

// One formula request as the pass asked for it.
struct AskedRequest {
  // Empty for a request about the main form. In that case rowsSent below also keeps its -1, which
  // sets it apart from a subform sent with 0 rows.
  std::optional<std::string> subForm;
  std::string field;
  std::string entryId;
  std::int64_t rowsSent = -1;  // rows of the subform in the form sent
  FormAccessType type = FormAccessType::unknownForm;
  std::string record;
  std::string report;
  std::string componentName;
};

// Installs a formula run that records each request and answers it with a fold appending "<n>;"
// to Log (n = its number, from 1) — or fails the requests the test names. With `held`, the answers
// wait until the test settles them (`answer`, `fail`).
class ScopedFormulaRun {
 public:
  // Starts from a copy of the installed parsers and replaces just the formula run, so the other
  // parsers keep working during the test. With `held` set, `failing` has no effect, because the
  // run returns before looking at it.
  explicit ScopedFormulaRun(std::vector<int> failing = {}, bool held = false) : before_(installedFormLayerParsers()) {
    FormLayerParsers parsers = before_;
    parsers.formulaRun = [this, failing, held](const InitialFormulaRequest& request) {
      // Recording and numbering happen under one lock, so every request gets its own number even
      // if requests arrive from several threads.
      std::lock_guard lock(mutex_);
      AskedRequest asked{request.subFormFieldName, request.executingFieldName, request.entryId, -1,
                         request.formAccessType, request.recordLinkID, request.reportLinkName,
                         request.component->linkName()};
      // Counts the rows in the form the request carries, not in the test's form: for Empty the two
      // differ, 1 against 0.
      if (request.subFormFieldName) asked.rowsSent = ifRowCount(*request.form, *request.subFormFieldName);
      asked_.push_back(asked);
      // Taken after the push, so numbers start at 1, in line with `failing`, `answer` and `fail`.
      const int number = static_cast<int>(asked_.size());
      if (held) {
        auto pending = Promise<Fold>::pending();
        held_.push_back(pending.resolver);
        return pending.promise;
      }
      if (std::find(failing.begin(), failing.end(), number) != failing.end()) {
        return Promise<Fold>::rejected(Error(NetworkError::noNetwork));
      }
      return Promise<Fold>::fulfilled(foldNumber(number));
    };
    installFormLayerParsers(std::move(parsers));
  }
  ~ScopedFormulaRun() { installFormLayerParsers(before_); }
  // The installed run holds `this`, and the destructor puts the former parsers back. A copy would
  // restore them a second time, possibly over a later installation.
  ScopedFormulaRun(const ScopedFormulaRun&) = delete;
  ScopedFormulaRun& operator=(const ScopedFormulaRun&) = delete;

  std::vector<AskedRequest> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  // Settles held request `number` (from 1).
  void answer(int number) { heldResolver(number).fulfill(foldNumber(number)); }
  void fail(int number) { heldResolver(number).reject(Error(NetworkError::noNetwork)); }

 private:
  // Static and capturing just the number, so a fold does not depend on the object that made it and
  // may be applied after that object is gone.
  static Fold foldNumber(int number) {
    return [number](const Form& form) {
      Form changed = form;
      auto log = *form.getField("Log");
      // Appends to the Log of the form it is given, so folds must be chained: fold 1 makes "1;"
      // and fold 2 applied to that result makes "1;2;". Applied to the original form instead, fold
      // 2 would leave just "2;".
      log.edit<SingleLineField>()->fieldValue = TextFieldValue(ifLog(form) + std::to_string(number) + ";");
      // The edit was made on a copy of the field; without this step the changed form would still
      // carry the old Log.
      changed.setField(log);
      return changed;
    };
  }
  // Returns the resolver by value, so the lock is released before the caller settles it. Code that
  // runs on settling can then call back into this object without deadlocking. A number never asked
  // for makes at() throw.
  Promise<Fold>::Resolver heldResolver(int number) {
    std::lock_guard lock(mutex_);
    return held_.at(static_cast<std::size_t>(number - 1));
  }

  FormLayerParsers before_;
  mutable std::mutex mutex_;
  std::vector<AskedRequest> asked_;
  // Filled in step with asked_ while holding answers, so request n sits at index n - 1 in both.
  std::vector<Promise<Fold>::Resolver> held_;
};

struct PassCase {
  std::string name;
  std::vector<P> paths;
  // Request numbers from 1 whose answers are rejections.
  std::vector<int> failing;
  // (subform or "" for the main form, field) of each request, in order
  std::vector<std::pair<std::string, std::string>> requests;
  std::string log;
};

TEST(InitialFormulaPass, AsksOnceForTheMainFormAndOncePerSubformAndFoldsEveryAnswerOrNone) {
  // A subform is asked for once, with the column that comes first in the paths: Rows goes out with
  // Qty, while Other and Third cause no request. In "oneOfThreeFails" requests 1 and 3 succeed,
  // yet the expected log is empty, since one failure discards every fold.
  const std::vector<PassCase> cases{
      {"nothing", {}, {}, {}, ""},
      {"onlyComposites", {P::compositeField("A", "x"), P::subFormCompositeField("N", "Rows", "", "x")}, {}, {}, ""},
      {"threeTopLevel", {P::field("A"), P::field("B"), P::field("Log")}, {}, {{"", "A"}}, "1;"},
      {"subformsOnceEach",
       {P::subFormField("Rows", "", "Qty"), P::subFormField("Rows", "", "Other"), P::subFormField("Empty", "", "Qty"),
        P::subFormField("Rows", "", "Third")},
       {},
       {{"Rows", "Qty"}, {"Empty", "Qty"}},
       "1;2;"},
      {"subformFirst", {P::subFormField("Rows", "", "Qty"), P::field("B")}, {}, {{"Rows", "Qty"}, {"", "B"}}, "1;2;"},
      {"unknownOrNotASubform", {P::subFormField("Nope", "", "Qty"), P::subFormField("NotRows", "", "Qty")}, {}, {}, ""},
      {"oneOfThreeFails",
       {P::field("A"), P::subFormField("Rows", "", "Qty"), P::subFormField("Empty", "", "Qty")},
       {2},
       {{"", "A"}, {"Rows", "Qty"}, {"Empty", "Qty"}},
       ""},
      {"allFail", {P::field("A"), P::subFormField("Rows", "", "Qty")}, {1, 2}, {{"", "A"}, {"Rows", "Qty"}}, ""},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the numbering restarts at 1 and the former parsers are back
    // before the next case begins.
    ScopedFormulaRun run(c.failing);
    const Form form = ifForm();
    const Form delivered = testing::await(FormParser("rec", "rep", std::nullopt)
                                              .initialFormulaExecution(form, testing::FormReaderComponent(), c.paths,
                                                                       FormAccessType::editForm));
    std::vector<std::pair<std::string, std::string>> asked;
    for (const AskedRequest& request : run.asked()) {
      asked.emplace_back(request.subForm.value_or(""), request.field);
      EXPECT_EQ(request.type, FormAccessType::editForm);
      EXPECT_EQ(request.record, "rec");
      EXPECT_EQ(request.report, "rep");
      EXPECT_EQ(request.componentName, "Service_Request");
    }
    EXPECT_EQ(asked, c.requests);
    EXPECT_EQ(ifLog(delivered), c.log);
    // The row made for a request without rows stays in that request's copy.
    EXPECT_EQ(ifRowCount(delivered, "Empty"), 0);
    EXPECT_EQ(ifRowCount(delivered, "Rows"), 2);
  }
}

TEST(InitialFormulaPass, ASubformIsAskedForItsFirstRowOrForOneRowMadeForTheRequest) {
  ScopedFormulaRun run;
  (void)testing::await(FormParser().initialFormulaExecution(
      ifForm(), testing::FormReaderComponent(),
      {P::subFormField("Rows", "ignored", "Qty"), P::subFormField("Empty", "ignored", "Qty")}, FormAccessType::liveForm));
  const auto asked = run.asked();
  ASSERT_EQ(asked.size(), 2U);
  EXPECT_EQ(asked[0].entryId, "e1");
  // The whole form goes out with both rows, although the request names just the first one.
  EXPECT_EQ(asked[0].rowsSent, 2);
  EXPECT_FALSE(asked[1].entryId.empty());
  // The id in the path is not used for a made row either; the row gets an id of its own, which the
  // request then names.
  EXPECT_NE(asked[1].entryId, "ignored");
  EXPECT_EQ(asked[1].rowsSent, 1);
}

TEST(InitialFormulaPass, AFailureDeliversTheFormAsReadAtOnceAndIgnoresAnswersThatComeLater) {
  testing::DiagnosticsCapture diagnostics;
  ScopedFormulaRun run({}, true);
  const Promise<Form> pass = FormParser().initialFormulaExecution(
      ifForm(), testing::FormReaderComponent(),
      {P::field("A"), P::subFormField("Rows", "", "Qty"), P::subFormField("Empty", "", "Qty")},
      FormAccessType::liveForm);
  // All three requests go out before any is answered; a pass that waited for one answer before
  // asking again would have made just one by now.
  ASSERT_EQ(run.asked().size(), 3U);
  // Settled before the failure, so its fold is at hand when request 2 fails and must still be left
  // out of the delivered form.
  run.answer(1);
  run.fail(2);
  // The pass settles on the failure, with request 3 still in flight.
  const Form delivered = testing::await(pass);
  run.answer(3);
  EXPECT_EQ(ifLog(delivered), "");
  EXPECT_EQ(ifRowCount(delivered, "Empty"), 0);
  // Waits with a time limit instead of checking once, as the message need not have been captured
  // by the time the form is delivered.
  EXPECT_TRUE(diagnostics.waitFor("form", "initial formulas not applied", testing::kSettleTimeout));
  // A later answer changes nothing that was delivered.
  EXPECT_EQ(ifLog(testing::await(pass)), "");
}

TEST(InitialFormulaPass, WithoutAnInstalledRunTheFormGoesOnAsRead) {
  const FormLayerParsers before = installedFormLayerParsers();
  FormLayerParsers none = before;
  // Clears just this one entry, keeping the other parsers as they were. The pass must check for an
  // empty function before calling it, since calling one throws.
  none.formulaRun = nullptr;
  installFormLayerParsers(none);
  const Form delivered = testing::await(FormParser().initialFormulaExecution(
      ifForm(), testing::FormReaderComponent(), {P::field("A")}, FormAccessType::liveForm));
  // Puts the former parsers back, because the installation is shared and outlives this test.
  installFormLayerParsers(before);
  EXPECT_EQ(ifLog(delivered), "");
}

}  // namespace
}  // namespace omcore
