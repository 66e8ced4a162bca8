#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "examples/omcore-demo/DemoOptions.h"
#include "examples/omcore-demo/DemoOutput.h"
#include "examples/omcore-demo/DemoSession.h"
#include "omcore/app/AppList.h"
#include "omcore/app/Component.h"
#include "omcore/app/FormInfo.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/report/services/ReportAPIConfiguration.h"
#include "omcore/app/SectionList.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/formservices/SubmitResponse.h"
#include "omcore/platform/JSON.h"
#include "omcore/page/html/ParsedHTML.h"
#include "omcore/collaboration/Approval.h"
#include "omcore/collaboration/Comment.h"

namespace omcore::demo {

/// Reads the command line, sets up a `DemoSession` when the subcommand talks to a platform and runs
/// the subcommand from the subcommand table. The library's diagnostics go to the demo's output
/// while it runs (its sink is put back to the default at the end).
int runDemo(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// One function per subcommand; each prints what it finds and answers an exit status.
int runWorkspaces(const DemoSession& session, DemoOutput& output);
int runApps(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runSections(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runComponents(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// The apps of a workspace (all: none), and an app's sections, each kept in the library's cache as
/// the apps and sections subcommands ask for them (DemoSubcommands.cpp).
Result<AppList> fetchApps(const DemoSession& session, const std::optional<std::string>& workspace);
Result<SectionList> fetchSections(const DemoSession& session, const DemoOptions& options, const Application& app);
/// Whether report R holds each of `records`, asked before anything is sent about them (a bulk
/// edit, a comment): nothing when it does; else the failure printed under `step` ("no record ID in
/// R", exit 4, or the failure of reading R, since nothing can be sent without knowing) and its
/// status.
std::optional<int> demoRecordsNotThere(const DemoSession& session, const DemoOptions& options,
                                       const std::string& report, const std::vector<std::string>& records,
                                       const std::string& step, DemoOutput& output);
/// Whether an answer that may stand for a record R does not hold is that: asked after a form for
/// the record did not open (`form`, `choices`, `record-media`: the platform answers a record it
/// cannot open as a form it will not let be edited) or a record's comment thread came back empty.
/// Only when R reads and lacks the record is that said ("no record ID in R", exit 4) and its status
/// answered; a look-up that fails in any other way prints nothing and answers nothing, so the
/// caller's own answer (the form's error, the empty thread) stands.
std::optional<int> demoRecordNotThereInstead(const DemoSession& session, const DemoOptions& options,
                                             const std::string& report, const std::string& record,
                                             const std::string& step, DemoOutput& output);
/// After a failure whose error does not say why: asks for the section list of app APP of
/// workspace W (`options`), and where the platform answers that the app is not there, prints that
/// under `step` and answers the status (4). Nothing when the app is there.
std::optional<int> demoAppNotThere(const DemoSession& session, const DemoOptions& options, const std::string& step,
                                   DemoOutput& output);
/// The named components of an app (those it has), as the components subcommand asks for them.
Result<std::vector<Component>> fetchNamedComponents(const DemoSession& session, const DemoOptions& options,
                                                    const Application& app, const std::vector<std::string>& names);
/// An app list under `title` as apps prints it, and a section list as sections prints it.
void printAppList(const AppList& list, const std::string& title, DemoOutput& output);
void printSectionList(const SectionList& list, DemoOutput& output);
int runUser(const DemoSession& session, DemoOutput& output);
int runNotifications(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runImage(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runTour(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runHtmlFile(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// What html-file prints of HTML the pipeline rewrote (each piece, the tasks and actions with
/// `withPieces`), and the same as a JSON value.
void printParsedHtml(const ParsedHTML& parsed, bool withPieces, DemoOutput& output);
/// Runs the HTML pipeline on `html` (with --font) and prints it as html-file does; a page the
/// pipeline refuses fails as `step`, one that takes longer than --timeout too.
int runHtmlPipeline(const std::string& step, const std::string& html, const Application& application,
                    const DemoOptions& options, DemoOutput& output);
/// The form the command line names (`appWorkspace`, `appLinkName`, `formLinkName`) as the form
/// façade takes it, in the selected environment (DemoCommands.cpp).
FormInfo demoFormInfo(const DemoOptions& options);
/// Writes `bytes` to `--out` when the command line names one and says so ("  written to FILE", and
/// "writtenTo" in `json`); the exit status, said under `command`, of a write that failed.
std::optional<int> writeOutFileIfAsked(const DemoOptions& options, const Data& bytes, const std::string& command,
                                       JSON& json, DemoOutput& output);
/// The page the command line names (`appWorkspace`, `appLinkName`, `pageLinkName`), opened with
/// `--query` when given, in the selected environment (DemoPage.cpp).
PageInfo demoPageInfo(const DemoOptions& options);
/// The failure of `step` ("page-data (element data)": the subcommand first) on that page: one the
/// platform answers 404 for is not there, said in the user's terms ("page-data: no <kind> PAGE in
/// APP") with `exitUnexpectedAnswer`; another HTTP status, whose reply the page services do not
/// read, is not there either when the app's sections say so (an environment or a demo user the app
/// does not have, `demoAppNotThere`); any other error as the library gave it (DemoPage.cpp).
int pageFailure(const DemoSession& session, const std::string& step, const std::string& kind, const Error& error,
                const DemoOptions& options, DemoOutput& output);
int runPage(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runPageMarkup(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
// The reference tables need no platform: these run without a session.
int runPhone(const DemoOptions& options, DemoOutput& output);
int runCountry(const DemoOptions& options, DemoOutput& output);
int runCriteria(const DemoOptions& options, DemoOutput& output);
int runFormFile(const DemoOptions& options, DemoOutput& output);
int runForm(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// The form command's --submit (DemoFormSubmit.cpp): `form` sent in the mode the command opened it
/// in (add, add from the report, update of the record, update of the records at once, or, with
/// `lookup`, add in the form opened from that lookup context) and the server's answer printed: the
/// message, the record id, the lookup's new option and open-URL tasks of a saved record (exit 0),
/// the failure of a refused one with each field error and open-URL task (exit 4), or for an update
/// of several records that the platform saved in part, that failure (exit 6).
int runFormSubmit(const DemoSession& session, const DemoOptions& options, const Form& form, DemoOutput& output,
                  const std::optional<LookUpAPIConfiguration>& lookup = std::nullopt);
/// Whether a number field of that kind can hold `text` as the user typed it: digits with an optional
/// sign, and for the decimal, percent and currency kinds one decimal point; "" (which clears the
/// field) too. True for every other kind.
bool formFileNumberTextFits(FieldKind kind, std::string_view text);
/// The user's entry of `--set LINK=VALUE`: the main-form field LINK, or the part PART of the name
/// or address field NAME for LINK = NAME.PART, takes the text through the input values; then the
/// rules that depend on the main-form field run. The exit status (with the reason printed under
/// `command`'s name) when the form has no such field (4) or the field does not take the text (2):
/// a flag that is neither true nor false, a number field's text that is no number.
std::variant<WorkFlowChangeSet, int> formFileEnter(const Form& form, const std::string& link, const std::string& text,
                                                   DemoOutput& output, const std::string& command);
/// The queue the calling code runs on, as the demo prints it: "main", a queue's label, or "a
/// thread of no queue".
std::string currentQueueName();
/// The server's answer to a submit as `runFormSubmit` prints it: the message, record id, the
/// lookup's new option and open-URL tasks of a saved record (exit 0; the same as a JSON value), or
/// the message of a refused one, a failure under `step` on the error stream with each field error
/// (its path and message) and open-URL task (exit 4; with --json the one error object, the field
/// errors and tasks in it). With `severalRecords` (an update of several records at once) an answer
/// that the platform saved some of them and refused the others is that failure (exit 6).
int printSubmitResponse(const SubmitResponse& response, const std::string& step, DemoOutput& output,
                        bool severalRecords = false);
/// A field's path as the form commands print it: "Link", "Link.part", "Sub.row.Link", "Sub.row.Link.part".
std::string formFilePathText(const FieldAccessPath& path);
int runSnapshot(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runDraft(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// `choices W APP FORM FIELD` (DemoChoices.cpp): a page of the field's options and whether more
/// follow; a field that is no choice field of the form exits 4.
int runChoices(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// `upload W APP FORM FIELD FILE` (DemoUpload.cpp): FILE uploaded into the field of the form opened
/// to add a record, with its progress, then the platform's path and file type; a field that is no
/// file field of the form exits 4.
int runUpload(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// `ar W APP FORM FIELD` (DemoAR.cpp): through the form façade, the AR sets of the field of the form
/// opened to add a record, their markers (from the library's AR cache, downloaded as one archive
/// only when the cache lacks one; then the cached files) and each model's thumbnail and scene (from
/// the model's own address, kept in the AR cache). A field that is no AR field, or offers no sets,
/// exits 4.
int runAR(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runARModel(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// The tour's step: the first form among `components` opened to add a record, its fields counted
/// and its opening changes listed, under "form" of `tour`. Nothing without a form.
int runTourForm(const DemoSession& session, const DemoOptions& options, const std::vector<Component>& components,
                DemoOutput& output, JSON& tour);

// The offline registry (DemoOffline.cpp).
int runOfflineForms(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runOfflineLookup(const DemoSession& session, const DemoOptions& options, DemoOutput& output);

// The offline façade (DemoOfflineEntries.cpp).
/// `offline ACTION ARGUMENTS...`: the action and its arguments into the options, each a link name
/// or an entry id; --set, --row and --file only for add and edit (edit needs one).
std::optional<std::string> takeOfflineArguments(const std::vector<std::string>& positional, DemoOptions& options);
/// "save W APP FORM | forms | add W APP FORM | ...", as the usage shows the actions.
std::string offlineActionSynopsis();
int runOffline(const DemoSession& session, const DemoOptions& options, DemoOutput& output);

/// `lookup-search W APP FORM FIELD TEXT` (DemoLookupSearch.cpp): the rows the form's scripts kept
/// for its advanced-lookup field FIELD, searched on the device for TEXT; a field that is no
/// advanced-lookup field of the form exits 4.
int runLookupSearch(const DemoSession& session, const DemoOptions& options, DemoOutput& output);

/// The report the command line names (`appWorkspace`, `appLinkName`, `reportLinkName`) as the
/// report façade takes it, in the selected environment (DemoReportCommands.cpp).
ReportInfo demoReportInfo(const DemoOptions& options, ComponentType type);
/// The report state the demo sends: this device's kind and, when given, the search and the record.
ReportAPIConfiguration demoReportConfiguration(std::optional<ReportQueryItems> queryItems,
                                               std::optional<std::string> recordID = std::nullopt);

// The report subcommands (DemoReportCommands.cpp).
int runReport(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runReportCount(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runRelated(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runExport(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runReportFile(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
// The report's push switch and a record's blueprint (DemoReportCommands.cpp).
int runBlueprint(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runTransition(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runReportPush(const DemoSession& session, const DemoOptions& options, DemoOutput& output);

// The approval subcommands (DemoApprovalCommands.cpp).
/// `approval`, `approve`, `reject` and `recall W APP FORM RECORD ID`.
std::optional<std::string> takeApprovalArguments(const std::string& command, const std::vector<std::string>& positional,
                                                 DemoOptions& options);
int runApprovals(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// The comment, push, translation and feedback subcommands (DemoCommentCommands.cpp).
int runComments(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runCommentAdd(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runCommentDelete(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runPushRegister(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runTranslate(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
int runFeedback(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// A value the platform sent as HTML ("Harbor Foods<br>", "<p>Waiting</p>") as the text a user
/// reads, each link followed by its address in angle brackets; text without markup stays as it is.
std::string htmlAsText(const std::string& html);
/// `text` with its control characters written as escapes ("\n", "\t", "\x1b"), for printing
/// texts the platform sent: a comment cannot move the cursor or clear the terminal.
std::string printableText(std::string_view text);
/// One comment and its loaded replies as the comments subcommand prints them, every text the
/// platform sent (the id included) through `printableText`; each reply four spaces further in.
void printComment(const Comment& comment, const std::string& indent, DemoOutput& output);
int runApproval(const DemoSession& session, const DemoOptions& options, DemoOutput& output);
/// Sends `action` through the summary's own button (none: exit 4), then shows where the task
/// stands in the completed list.
int runApprovalDecision(const DemoSession& session, const DemoOptions& options, ApprovalStatus action,
                        DemoOutput& output);

/// The tour's list page: page 1 of the first list report of the walked app (All_Jobs when it
/// shows none), printed and put into `tour` as "listPage".
int runTourListPage(const DemoSession& session, const DemoOptions& options, const SectionList& sections,
                    DemoOutput& output, JSON& tour);

}  // namespace omcore::demo
