// The form façade's script entry points against the canned session: the request each sends and
// what the host gets back (its screen's calls, or the completion handler).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/core/MintaraError.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/workflow/ScriptWorkFlowFollowUps.h"
#include "testing/Await.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowFixture.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using P = FieldAccessPath;
using Screen = std::shared_ptr<testing::RecordingFormDelegate>;
using Done = ResultCompletion<WorkFlowChangeSet>;

// Gives the shared fixture form the mode a case needs. The form is built anew each time, so
// nothing a case does to it reaches the next one.
Form fsForm(FormAccessType type) {
  Form form = testing::workFlowForm();
  form.formType = type;
  return form;
}

// Its own mode is liveForm, while the cases that use it open their form as lookupForm. The report
// is left out, and accordingly no viewLinkName stands in the lookup cases' expected names.
LookUpAPIConfiguration fsLookup() {
  return LookUpAPIConfiguration("crm", "crm", "Deal", FormAccessType::liveForm,
                                FormInfo("Opener", "Opener", "crm", "acme", std::nullopt, std::nullopt),
                                P::field("Title"), std::nullopt, "u1", {}, {}, std::nullopt);
}

// Returns a copy of the field, so it outlives the temporary form it is read from. The fixture form
// has to contain "Items", because the lookup result is dereferenced directly.
Field fsItems() { return *testing::workFlowForm().getField("Items"); }

// One façade entry point with the request it should send and the way it should answer. The
// completes flag picks which half of the test loop runs for the case.
struct EntryCase {
  std::string name;
  FormAccessType type;
  // Starts the entry point; a completion-handler entry hands `done` on.
  std::function<void(const Screen&, const Form&, Done)> call;
  // Used twice: to arm the canned reply and to check where the request really went.
  std::string path;
  std::vector<std::string> queryNames;  // the names of the query items sent, without the language items
  bool completes;                       // the host gets the completion handler (else the screen)
  // Empty for an entry that was given no tag, in which case the events must carry none either.
  // Cases that answer through the completion handler leave it unread.
  std::optional<std::string> tag;       // the tag the screen's calls carry
};

class OMFormAPIServiceScriptsTest : public testing::ServiceTest {
 protected:
};

TEST_F(OMFormAPIServiceScriptsTest, EveryScriptEntryPointSendsItsRequestAndAnswersTheHost) {
  using T = FormAccessType;
  const std::string title = "/api/v2/acme/crm/form/Deal/field/Title/onuserinput";
  const std::string formula = "/api/v2/acme/crm/form/Deal/field/Title/calculateformula";
  const std::string add = "/api/v2/acme/crm/form/Deal/field/Items/addrow";
  const std::string del = "/api/v2/acme/crm/form/Deal/field/Items/deleterow";
  const std::vector<std::string> plain{"formAccessType"};
  const std::vector<std::string> report{"formAccessType", "id_required", "viewLinkName"};
  // A record adds its ID after the report's two items. The order in these lists counts, since they
  // are compared as sequences.
  const std::vector<std::string> edit{"formAccessType", "id_required", "viewLinkName", "ID"};
  // The lookup context's items as its parameter builder gives them, the script-only ones included.
  const std::vector<std::string> lookupItems{"baseAccessType",   "childFormAccessType", "lookupFieldName",
                                             "isFromSubForm",    "childAppLinkName",    "childFormLinkName",
                                             "childFieldLabelName", "om_lookupCount"};
  // User input and formula send formAccessType first and the lookup items after it. The row events
  // below send the lookup items first, followed by formAccessType, rowNumber and rowSeqID, so the
  // two need separate lists.
  std::vector<std::string> lookup{"formAccessType"};
  lookup.insert(lookup.end(), lookupItems.begin(), lookupItems.end());
  std::vector<std::string> rowLookup = lookupItems;
  for (const char* name : {"formAccessType", "rowNumber", "rowSeqID"}) rowLookup.emplace_back(name);
  // Screen entries ignore the handler they are given, and the button and load entries ignore the
  // screen. The load cases pair an edit form with the plain list and a live form with the record's
  // list, which shows that there the chosen entry decides what is sent and not the form's mode.
  // The button sends nothing beyond the language items, even for an edit form.
  const std::vector<EntryCase> cases{
      {"onUserInput", T::liveForm, [](auto s, auto f, Done) { OMFormAPIService::executeOnUserInput(P::field("Title"), s, f); },
       title, plain, false, std::nullopt},
      {"onUserInputTag", T::liveForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeOnUserInput(P::field("Title"), s, f, "T"); }, title, plain,
       false, "T"},
      {"onUserInputReport", T::viewAddForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeOnUserInput("rep", P::field("Title"), s, f); }, title,
       report, false, std::nullopt},
      {"onUserInputReportTag", T::viewAddForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeOnUserInput("rep", P::field("Title"), s, f, "T"); }, title,
       report, false, "T"},
      {"onUserInputRecord", T::editForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeOnUserInput("r1", "rep", P::field("Title"), s, f); }, title,
       edit, false, std::nullopt},
      {"onUserInputRecordTag", T::editForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeOnUserInput("r1", "rep", P::field("Title"), s, f, "T"); },
       title, edit, false, "T"},
      {"onUserInputLookup", T::lookupForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeOnUserInput(P::field("Title"), fsLookup(), s, f); }, title,
       lookup, false, std::nullopt},
      {"onUserInputLookupTag", T::lookupForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeOnUserInput(P::field("Title"), fsLookup(), s, f, "T"); },
       title, lookup, false, "T"},
      {"formula", T::liveForm, [](auto s, auto f, Done) { OMFormAPIService::executeFormula(P::field("Title"), s, f); },
       formula, plain, false, std::nullopt},
      {"formulaReport", T::viewAddForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeFormula("rep", P::field("Title"), s, f); }, formula, report,
       false, std::nullopt},
      {"formulaRecord", T::editForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeFormula("r1", "rep", P::field("Title"), s, f); }, formula,
       edit, false, std::nullopt},
      {"formulaLookup", T::lookupForm,
       [](auto s, auto f, Done) { OMFormAPIService::executeFormula(P::field("Title"), fsLookup(), s, f); }, formula,
       lookup, false, std::nullopt},
      {"addRow", T::liveForm,
       [](auto s, auto f, Done d) { OMFormAPIService::executeOnAddRow(fsItems(), f, s, std::move(d)); }, add,
       {"formAccessType", "rowNumber", "rowSeqID"}, true, std::nullopt},
      {"addRowLookup", T::lookupForm,
       [](auto s, auto f, Done d) { OMFormAPIService::executeOnAddRow(fsItems(), f, fsLookup(), s, std::move(d)); },
       add, rowLookup, true, std::nullopt},
      {"addRowReport", T::viewAddForm,
       [](auto s, auto f, Done d) { OMFormAPIService::executeOnAddRow("rep", fsItems(), f, s, std::move(d)); }, add,
       {"formAccessType", "rowNumber", "rowSeqID", "viewLinkName"}, true, std::nullopt},
      {"addRowRecord", T::editForm,
       [](auto s, auto f, Done d) { OMFormAPIService::executeOnAddRow("r1", "rep", fsItems(), f, s, std::move(d)); },
       add, {"formAccessType", "rowNumber", "rowSeqID", "viewLinkName", "ID"}, true, std::nullopt},
      {"deleteRow", T::liveForm,
       [](auto s, auto f, Done d) { OMFormAPIService::executeOnDeleteRow(0, fsItems(), f, s, std::move(d)); }, del,
       {"formAccessType", "rowNumber", "rowSeqID"}, true, std::nullopt},
      {"deleteRowLookup", T::lookupForm,
       [](auto s, auto f, Done d) {
         // The zero is the index of the row to delete and stands right before the field. In the
         // report and record overloads the report and record names come ahead of it.
         OMFormAPIService::executeOnDeleteRow(0, fsItems(), f, fsLookup(), s, std::move(d));
       },
       del, rowLookup, true, std::nullopt},
      {"deleteRowReport", T::viewAddForm,
       [](auto s, auto f, Done d) { OMFormAPIService::executeOnDeleteRow("rep", 0, fsItems(), f, s, std::move(d)); },
       del, {"formAccessType", "rowNumber", "rowSeqID", "viewLinkName"}, true, std::nullopt},
      {"deleteRowRecord", T::editForm,
       [](auto s, auto f, Done d) {
         OMFormAPIService::executeOnDeleteRow("r1", "rep", 0, fsItems(), f, s, std::move(d));
       },
       del, {"formAccessType", "rowNumber", "rowSeqID", "viewLinkName", "ID"}, true, std::nullopt},
      {"buttonClick", T::editForm,
       [](auto, auto f, Done d) { OMFormAPIService::executeOnClick(f.buttons.front(), f, std::move(d)); },
       "/api/v2/acme/crm/form/Deal/button/reopen/execute", {}, true, std::nullopt},
      {"onLoad", T::editForm, [](auto, auto f, Done d) { OMFormAPIService::executeOnLoad(f, std::move(d)); },
       "/api/v2/acme/crm/form/Deal/onload", plain, true, std::nullopt},
      {"onLoadRecord", T::liveForm,
       [](auto, auto f, Done d) { OMFormAPIService::executeOnLoad("r1", "rep", f, std::move(d)); },
       "/api/v2/acme/crm/form/Deal/onload", edit, true, std::nullopt},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Armed anew for each case, as many cases share a path. The reply holds a bare code and no
    // tasks, so the events seen below come from the run itself.
    server->on("POST", c.path, testing::Reply::json(200, R"({"code":3000})"));
    // Requests pile up on one server over all cases; this count marks where the current one
    // begins.
    const std::size_t before = server->requests().size();
    const auto screen = std::make_shared<testing::RecordingFormDelegate>();
    const Form form = fsForm(c.type);
    if (c.completes) {
      // Waits for the handler and notes how it was called. The answer must come on the default
      // queue and after the call has returned, so a host can rely on not being re-entered from
      // within its own call.
      const auto delivery = testing::deliver<WorkFlowChangeSet>([&](Done done) { c.call(screen, form, std::move(done)); });
      EXPECT_TRUE(delivery.result.isSuccess());
      EXPECT_TRUE(delivery.onDefaultQueue);
      EXPECT_FALSE(delivery.inline_);
    } else {
      // The handler only fills the signature here; the screen is the one that answers.
      c.call(screen, form, [](Result<WorkFlowChangeSet>) {});
      // Three events are awaited, and the main queue is then drained before comparing, so that a
      // surplus event already queued would land in the list and break the exact match.
      ASSERT_TRUE(screen->waitForEvents(3));
      ASSERT_TRUE(testing::drainMainQueue());
      EXPECT_EQ(screen->eventKinds(), (std::vector<std::string>{"started", "finished", "completed"}));
      // All three events must carry the field and the tag, not just the last one. An untagged call
      // compares against an empty optional.
      for (const auto& event : screen->events()) {
        EXPECT_EQ(event.path, P::field("Title"));
        EXPECT_EQ(event.tagId, c.tag);
      }
    }
    const auto requests = server->requests();
    // Must hold before the last request is read, as it proves that this request belongs to the
    // current case and was sent once.
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_EQ(requests.back().path, c.path);
    std::vector<std::string> names;
    // Drops the language items, which the expected lists leave out, and keeps the rest in the
    // order sent. Values are not compared here.
    for (const auto& [name, value] : testing::queryItems(requests.back())) {
      if (name != "om_language" && name != "om_locale") names.push_back(name);
    }
    EXPECT_EQ(names, c.queryNames);
  }
}

TEST_F(OMFormAPIServiceScriptsTest, TheAIEntryPointsReportOnlyToTheScreen) {
  // A field no AI field depends on: computeQuva sends nothing; the run with on-user-input runs the
  // field's script and completes it.
  reply("POST", "/api/v2/acme/crm/form/Deal/field/Title/onuserinput", R"({"code":3000})");
  // The form needs a script on Title, otherwise the second call below would have nothing to run.
  Form form = testing::workFlowFormWithScript(fsForm(FormAccessType::liveForm), "Title", true, false);
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  // Both calls report to the same screen. Any event from the first would turn up beside the three
  // of the second, so the exact list below also proves that the first stayed silent.
  OMFormAPIService::computeQuva(form, P::field("Title"), screen);
  OMFormAPIService::computeQuvaWithOnUserInput(SorlaProperties(form, "T"), P::field("Title"), screen);
  ASSERT_TRUE(screen->waitForEvents(3));
  ASSERT_TRUE(testing::drainMainQueue());
  EXPECT_EQ(screen->eventKinds(), (std::vector<std::string>{"started", "finished", "completed"}));
  // The tag went in through the properties object rather than as an argument of its own, and has
  // to come back on the screen's calls.
  EXPECT_EQ(screen->events().back().tagId, std::optional<std::string>("T"));
  // One request for two calls: it belongs to the script run.
  ASSERT_EQ(server->requests().size(), 1U);
  EXPECT_EQ(server->requests().front().path, "/api/v2/acme/crm/form/Deal/field/Title/onuserinput");
}

// No reply is armed, because the index is refused on the client's side. The failure still arrives
// through the completion handler.
TEST_F(OMFormAPIServiceScriptsTest, ANegativeRowToDeleteFailsWithNothingSent) {
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const Form form = fsForm(FormAccessType::liveForm);
  const auto delivery = testing::deliver<WorkFlowChangeSet>(
      [&](Done done) { OMFormAPIService::executeOnDeleteRow(-2, fsItems(), form, screen, std::move(done)); });
  // Guards the dereference on the next line, since a success would have no error to read.
  ASSERT_FALSE(delivery.result.isSuccess());
  EXPECT_EQ(*delivery.result.error(), Error(RequestError::invalidRequest));
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace omcore
