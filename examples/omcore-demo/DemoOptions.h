#pragma once

#include <filesystem>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "omcore/core/Environment.h"

namespace omcore::demo {

/// What the command line asks the demo host to do.
struct DemoOptions {
  /// The subcommand's name, as the subcommand table has it ("tour", "report-file", ...); "help"
  /// also for --help.
  std::string command = "help";
  /// `help NAME`, `NAME --help`: the subcommand whose help alone is printed (absent: the whole usage).
  std::optional<std::string> helpFor;
  /// `--default-subcommand NAME`: the subcommand to run when the command line names none
  /// (scripts/demo takes the tour that way).
  std::optional<std::string> defaultCommand;
  /// `apps --workspace W`: the workspace whose apps are listed (all workspaces when absent).
  std::optional<std::string> workspace;
  /// `sections W APP`, `components W APP NAME...`: the workspace and the app's link name.
  std::string appWorkspace;
  std::string appLinkName;
  /// `components W APP NAME...`: the component link names, in the order given.
  std::vector<std::string> componentNames;
  /// `notifications --unread`: only the unread ones.
  bool unreadOnly = false;
  /// `notifications --app W/APP`: the app whose context the notifications are asked for.
  std::optional<std::string> notificationAppWorkspace;
  std::optional<std::string> notificationAppLinkName;
  /// `image URL [--out FILE]`: the link to download and where to write its bytes.
  std::string imageURL;
  std::optional<std::filesystem::path> outFile;
  /// `phone NUMBER [--region R]`: the number and the region key to read it for (lower-cased).
  std::string phoneNumber;
  std::optional<std::string> region;
  /// `country TEXT`: a country code or name.
  std::string countryText;
  /// `criteria TEXT`: a choice field's criteria text, rendered at `--now` (local time of `--zone`,
  /// "yyyy-MM-ddTHH:mm:ss"; absent: the clock) in `--zone` (absent: the system's zone), weeks
  /// starting on `--week-start` (1 Sunday to 7 Saturday; absent: Sunday); `--field N=TYPE` gives
  /// field N a kind (number, decimal, date, ...), `--date-format P` the pattern of its dates.
  std::string criteriaText;
  std::optional<std::string> now;
  std::optional<std::string> zone;
  std::optional<int> weekStart;
  std::vector<std::pair<std::string, std::string>> criteriaFieldTypes;
  std::optional<std::string> dateFormat;
  /// `html-file FILE [--font URL] [--tablet] [--pieces]`: a local HTML file run through the HTML
  /// pipeline, with a font style sheet, on a tablet (pivot iframes 650 high), printing its pieces.
  std::filesystem::path htmlFile;
  std::optional<std::string> fontUrl;
  bool tablet = false;
  bool pieces = false;
  /// `page W APP PAGE [--query Q] [--pieces]` and `page-markup W APP PAGE [--cached]`: an HTML view
  /// opened with a query, or a markup page (from the cache with --cached). The workspace and app
  /// are `appWorkspace` and `appLinkName`.
  std::string pageLinkName;
  std::optional<std::string> pageQuery;
  bool pageFromCache = false;

  /// `form-file META.json [--record RECORD.json] [--access add|edit|bulk-edit] [--set LINK=VALUE]...`: a form-meta reply
  /// (or the meta object alone), an edited record's reply (or the record object alone), and the
  /// mode the form opens in (absent: edit with a record, add without).
  std::filesystem::path formMetaFile;
  std::optional<std::filesystem::path> recordFile;
  std::optional<std::string> formAccess;
  /// `form-file ... --set LINK=VALUE`: values the user enters after the form opened, in order;
  /// each runs the rules that depend on its field. LINK is a main-form field or NAME.PART.
  std::vector<std::pair<std::string, std::string>> formSetValues;
  /// `form-file ... --body submit|script`: print the body a submit or a script request would send
  /// for the form as entered, instead of the form (an edit: the record's "ID"; a bulk edit: the
  /// ids of `--records`, kept in `exportRecordIDs`).
  std::optional<std::string> formBody;
  /// `form-file ... --reply REPLY.json`: a form script's reply run through the script adapter on
  /// the form as opened and entered, with a demo screen that prints each call it hears.
  std::optional<std::filesystem::path> formReplyFile;
  /// `form-file ... --run on-load|on-user-input:LINK|button`: the event the reply answers (absent:
  /// on-load).
  std::optional<std::string> formReplyRun;
  /// `form-file ... --draft REPLY.json`: a saved draft's reply (as the draft fetch receives it)
  /// restored onto the form as opened and entered.
  std::optional<std::filesystem::path> formDraftFile;

  /// `form W APP FORM [--report R [--record ID | --bulk-edit ID,ID...]] [--lookup FIELD]
  /// [--set LINK=VALUE]...`: the form (workspace and app in `appWorkspace`, `appLinkName`) opened
  /// through the form façade: to add a record, from report R, for the record ID of R (the id in
  /// `recordFile`'s text), or for editing the records of R at once; with --lookup, then the form
  /// its lookup field FIELD refers to, with the values the field passes. `formSetValues` are
  /// entered before the lookup opens.
  std::string formLinkName;
  std::optional<std::string> formReport;
  std::vector<std::string> bulkEditRecordIDs;
  std::optional<std::string> formLookupField;
  /// `form ... --submit`: the opened form sent back in its mode (`runFormSubmit`).
  bool formSubmit = false;

  /// `snapshot W APP FORM [--set LINK=VALUE]... [--client-data TEXT] [--damage]`: the form opened
  /// as `form` opens it (its definition cached), the values entered, its snapshot written and read
  /// back; `snapshotClientData` is kept with it, `snapshotDamage` halves the file before it is read.
  std::optional<std::string> snapshotClientData;
  bool snapshotDamage = false;

  /// `draft W APP FORM [--set LINK=VALUE]... [--open ID]`: with `draftOpenID` only that server
  /// draft is opened onto the form.
  std::optional<std::int64_t> draftOpenID;

  /// `form ... --click BUTTON`, `--add-row SUB`, `--delete-row SUB:N` (N counts rows from 1): after
  /// the values, the button's script, the subform's add-row script for a new last row, or its
  /// delete-row script for row N, each through the form façade.
  std::optional<std::string> formClickButton;
  std::optional<std::string> formAddRow;
  std::optional<std::pair<std::string, std::int64_t>> formDeleteRow;

  /// `report W APP REPORT`, `report-count W APP REPORT`, `related W APP REPORT RECORD`,
  /// `export W APP REPORT`, `report-file W APP REPORT RECORD FIELD`: the workspace and app (in
  /// `appWorkspace`, `appLinkName`), the report's link name, the record and the field.
  std::string reportLinkName;
  std::string recordID;
  std::string fieldLinkName;
  /// `upload W APP FORM FIELD FILE`: the file to upload (the form and field as above).
  std::optional<std::filesystem::path> uploadFile;
  /// `report --page N`: the page to show, from 1 (absent: the first).
  std::optional<int> page;
  /// `report`, `report-count` `--search COLUMN=TEXT` (the column contains the text) or
  /// `COLUMN==TEXT` (the column equals it); repeatable, all must hold.
  struct Search {
    std::string column;
    std::string text;
    bool exact = false;
    friend bool operator==(const Search&, const Search&) = default;
  };
  std::vector<Search> searches;
  /// `choices --search TEXT`: the text the options must contain (the --search given last);
  /// `lookup-search ... TEXT`: the text the first display column must contain.
  std::optional<std::string> choiceSearch;
  /// A --search that is no COLUMN=TEXT: why, for the subcommands that search columns.
  std::optional<std::string> columnSearchProblem;
  /// `report --near LAT,LON`: the position a map report is fetched around, as given.
  std::optional<std::pair<std::string, std::string>> near;
  /// `export --format csv|pdf [--records ID,ID...]`: the file's format and the selected records
  /// (none: all records).
  std::optional<std::string> exportFormat;
  std::vector<std::string> exportRecordIDs;
  /// `report --cache`: the list page is stored in the library's cache as it is fetched;
  /// `report --from-cache`: the page stored last is read back from there, nothing sent.
  bool cacheReport = false;
  bool fromCache = false;
  /// `report --save-offline`: the list page is saved for offline use (the report's meta, its
  /// registration and the page's records; page 1 starts the saved records over).
  bool saveOffline = false;
  /// `--offline` (every subcommand): the library is told there is no network, so nothing is sent
  /// where it has an offline way: `report` reads a page of the saved list report back, `offline
  /// add` opens the form from its stored definition.
  bool offline = false;
  /// `approvals W APP [--completed] [--form F [--from N]]`: the completed list instead of the
  /// pending one; one form's tasks from task N (from 0). `approval`, `approve`, `reject` and
  /// `recall W APP FORM RECORD ID`: the form (in `approvalForm`), the record (in `recordID`), the
  /// approval id, and a decision's comment (`--comment`, sent empty when absent).
  bool approvalsCompleted = false;
  std::optional<std::string> approvalForm;
  std::optional<int> approvalFrom;
  std::string approvalID;
  std::string approvalComment;
  /// `transition W APP REPORT RECORD NAME`: the transition's display name.
  std::string transitionName;
  /// `report-push W APP REPORT on|off`.
  bool pushOn = false;

  /// `comments W APP REPORT RECORD [--replies ID] [--from N --limit M]`: the replies under comment
  /// ID instead of the record's comments; a page by position (`--from` in `approvalFrom`).
  /// `comment-add ... RECORD TEXT [--reply-to ID]`, `comment-delete ... RECORD ID` (in
  /// `commentID`); the report in `reportLinkName`, the record in `recordID`.
  std::optional<std::string> commentReplies;
  std::optional<int> commentLimit;
  std::optional<std::string> commentReplyTo;
  std::string commentText;
  std::string commentID;
  /// `push-register TOKEN [--unregister]`.
  std::string pushToken;
  bool pushUnregister = false;
  /// `translate TEXT --to CODE`.
  std::string translateText;
  std::string translateTo;
  /// `feedback TITLE MESSAGE`.
  std::string feedbackTitle;
  std::string feedbackMessage;

  /// `offline-forms --save W APP NAME`: components saved for offline use before the registry is
  /// listed, in the order given.
  struct OfflineSave {
    std::string workspace;
    std::string app;
    std::string name;
    friend bool operator==(const OfflineSave&, const OfflineSave&) = default;
  };
  std::vector<OfflineSave> offlineSaves;
  /// `offline-lookup W APP FORM FIELD`: the form (workspace and app in `appWorkspace` and
  /// `appLinkName`, the field in `fieldLinkName`).
  std::string lookupFormLinkName;

  /// `offline ACTION ...`: save, forms, add, list, show, edit, delete, sync, resubmit, apps,
  /// sections, report or remove. The workspace and app are in `appWorkspace` and `appLinkName`,
  /// the form (for remove: the form or report) in `formLinkName`, the report in `reportLinkName`,
  /// the stored entry in `recordID`; add and edit take `formSetValues` (LINK or NAME.PART).
  std::string offlineAction;
  /// `offline add|edit ... --row SUB:LINK=VALUE,...`: a row added to subform SUB, its cells in
  /// the order given.
  struct OfflineRow {
    std::string subform;
    std::vector<std::pair<std::string, std::string>> cells;
    friend bool operator==(const OfflineRow&, const OfflineRow&) = default;
  };
  std::vector<OfflineRow> offlineRows;
  /// `offline add|edit ... --file LINK=PATH`: the image or file field LINK holds the file's bytes.
  std::vector<std::pair<std::string, std::filesystem::path>> offlineFiles;

  /// `connections W APP [NAME] [--reuse ID [--auth-name TEXT]]`: the connection NAME of the app
  /// (absent: the list of them), the id of the authorisation to reuse for it and the account name
  /// to reuse it under.
  std::optional<std::string> connectionName;
  std::optional<std::string> connectionReuseID;
  std::optional<std::string> connectionAuthName;

  /// `page-data W APP PAGE ID...`, `page-button W APP PAGE ID`: the page's element ids (the page in
  /// `pageLinkName`); `page-image W APP PAGE FILE...`: the images' file names, in order; `page-ar W
  /// APP PAGE IDS`: the AR set ids, one text as the page names them.
  std::vector<std::string> pageElementIDs;
  std::vector<std::string> pageImageFiles;
  std::string pageARSetIds;
  /// `record-media W APP FORM REPORT RECORD FIELD [--annotated]`: the annotated image's drawing and
  /// the image without it, instead of the file.
  bool mediaAnnotated = false;

  /// The platform's base URL; absent: a sample platform is started in-process.
  std::optional<std::string> server;
  /// A CA certificate (PEM) to trust besides the system's, for a server with a private CA.
  std::optional<std::filesystem::path> caFile;
  std::string token = "demo-token";
  /// The environment the host selects (stage or development); absent: production.
  std::optional<Environment> environment;
  /// The demo user of that environment (only with `environment`).
  std::optional<std::string> demoUser;
  /// The user's language choice ("om_language"); absent: the server's own language.
  std::optional<std::string> language;
  /// Where the library keeps its files (Documents and Caches); absent: the library's defaults.
  std::optional<std::filesystem::path> dataDirectory;
  /// The in-process sample platform's data folder; absent: the one of the source tree.
  std::optional<std::filesystem::path> sampleData;
  /// Print the returned values as JSON instead of text.
  bool json = false;
  /// `--trace`: also print what the library calls back and on which queue, with raw names and codes.
  bool trace = false;
  /// `--verbose`: print the library's warnings as they come (else only when the command fails).
  bool verbose = false;
  /// Seconds to wait for one answer of the library.
  int timeoutSeconds = 60;

  /// What a host passes to the app-level calls for the selected environment: the environment with
  /// its demo user, or nothing for production.
  std::optional<EnvironmentInfo> environmentInfo() const;
};

/// The command line could not be read; the text says why.
struct OptionsError {
  std::string message;
};

/// One option of the command line: its name, the name of its value in the usage ("" for a flag),
/// what it does, and how its value is read into the options (a reason when the value is bad). A
/// global option belongs to every subcommand; any other belongs to the subcommands whose entry
/// in the subcommand table lists it.
struct DemoOption {
  std::string name;
  std::string value;
  std::string help;
  bool global = false;
  /// It may be given more than once (shown as "[--set LINK=VALUE]...").
  bool repeatable = false;
  std::function<std::optional<std::string>(const std::string& value, DemoOptions& options)> read;
  /// How many words its value takes ("--save W APP NAME" takes 3); `read` gets them joined with
  /// NUL characters, which no command-line word can hold.
  std::size_t valueCount = 1;
};

/// Every option, global ones first, in the order the usage lists them.
const std::vector<DemoOption>& demoOptionTable();
/// The options of the report subcommands (--page, --search, --near, --format, --records, --cache,
/// --from-cache), read in DemoReportOptions.cpp.
std::vector<DemoOption> reportOptionTable();
/// The options of the approval subcommands (--completed, --form, --from, --comment), read in
/// DemoApprovalCommands.cpp.
std::vector<DemoOption> approvalOptionTable();
/// The options of the comment, push and translation subcommands (--replies, --limit, --reply-to,
/// --unregister, --to), read in DemoCommentCommands.cpp.
std::vector<DemoOption> commentOptionTable();
/// The options of the connections subcommand (--reuse, --auth-name), read in DemoConnections.cpp.
std::vector<DemoOption> connectionOptionTable();
/// The option of the record-media subcommand (--annotated), read in DemoRecordMedia.cpp.
std::vector<DemoOption> mediaOptionTable();
/// The positional arguments of a report subcommand: workspace, app, report and, for `names` 4
/// and 5, the record and the field, none empty.
std::optional<std::string> takeReportArguments(const std::string& command, std::size_t names,
                                               const std::vector<std::string>& positional, DemoOptions& options);

/// Reads the arguments after the program name. Options may come before or after the subcommand.
std::variant<DemoOptions, OptionsError> parseDemoOptions(const std::vector<std::string>& arguments);

/// A link name as the platform issues them: letters, digits, "_" and "-".
bool isPlainLinkName(const std::string& name);

/// The usage text, made from the subcommand and option tables.
std::string demoUsage();
/// The help of one subcommand: its synopsis, what it does, its own options and where the options
/// of every subcommand are.
std::string demoSubcommandUsage(const std::string& name);

}  // namespace omcore::demo
