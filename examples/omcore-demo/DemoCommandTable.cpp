// The subcommand table: every subcommand with its arguments, options, description and runner.

#include "examples/omcore-demo/DemoCommandTable.h"

#include <tuple>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoConnections.h"
#include "examples/omcore-demo/DemoServiceSubcommands.h"

namespace omcore::demo {
namespace {

using Arguments = std::vector<std::string>;

/// A subcommand without positional arguments.
std::optional<std::string> noArguments(const std::string& name, const Arguments& positional) {
  // An empty optional means the arguments are accepted, and a string is the reason for refusing
  // them. The argument checks in this table all follow that convention, so a check has to return
  // std::nullopt explicitly once it is satisfied.
  if (positional.empty()) return std::nullopt;
  // Only the first surplus argument is quoted: for `user x y` the message is "user takes no
  // arguments, got x". Calling front() is defined here because an empty list has already returned
  // above.
  return name + " takes no arguments, got " + positional.front();
}

/// A subcommand of exactly one positional argument, stored by `store`.
std::function<std::optional<std::string>(const Arguments&, DemoOptions&)> oneArgument(
    std::string reason, std::function<void(DemoOptions&, const std::string&)> store) {
  // The returned closure is stored in the table and outlives this call, so it owns both the
  // message and the setter. Capturing the parameters by reference would leave it with dangling
  // references as soon as oneArgument returned.
  return [reason = std::move(reason), store = std::move(store)](const Arguments& positional,
                                                                 DemoOptions& options) -> std::optional<std::string> {
    // None and two or more are refused with the same text, which is why the callers write it as a
    // full synopsis, often with a hint to quote blanks: `phone 98 76` arrives as two arguments and
    // is refused. The closure is not mutable, so `reason` is copied out and the check can be
    // called again with the same result.
    if (positional.size() != 1) return reason;
    // Only the count has been tested at this point, so an empty string still counts as one
    // argument and is handed to `store` as it is. The options are not touched when the count is
    // wrong.
    store(options, positional.front());
    return std::nullopt;
  };
}

// Each row is an aggregate, so the order of its values matters: name, synopsis of the positional
// arguments, options, description, argument check, a flag, runner. The check copies positional
// arguments into DemoOptions and the runner reads them from there, so the check has to come before
// the runner. Several checks also test values that belong to options, which works only if the
// options have been stored before the check is called. The rows stay in the order in which they
// are pushed.
std::vector<DemoSubcommand> subcommandTable() {
  // Rows are appended one at a time instead of through one initializer list, which lets rows made
  // by other functions and by the loop for the approval decisions be mixed with the literal ones.
  std::vector<DemoSubcommand> table;
  // The check does not receive the row's name, so the name is written a second time for the
  // message, and both spellings have to be changed together. The flag is true in the rows below
  // whose runner dereferences the session pointer and false where the runner ignores it. A new
  // runner that uses `*s` needs true, since dereferencing a null pointer is undefined.
  table.push_back({"workspaces", "", {}, "the signed-in user's workspaces",
                   [](const Arguments& p, DemoOptions&) { return noArguments("workspaces", p); }, true,
                   [](const DemoSession* s, const DemoOptions&, DemoOutput& o) { return runWorkspaces(*s, o); }});
  // Unlike workspaces, this runner is given the options, because the workspace that narrows the
  // list comes from an option and not from a positional argument. Without it the check still
  // passes, and the apps of every workspace are asked for.
  table.push_back({"apps", "", {{"--workspace"}}, "the apps of every workspace, or of W",
                   [](const Arguments& p, DemoOptions&) { return noArguments("apps", p); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runApps(*s, d, o); }});
  // This check is written out, since two positional values go into two different option fields,
  // which neither noArguments nor oneArgument can do. The explicit return type is needed because
  // the branches return a string literal and std::nullopt, from which no common type can be
  // deduced.
  table.push_back({"sections", "W APP", {}, "the sections of app APP in workspace W",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // The size is tested before any indexing, because operator[] on a vector does
                     // no range check. `sections W` has size 1 and gets the message; it does not
                     // reach p[1].
                     if (p.size() != 2) return "sections wants a workspace and an app: sections W APP";
                     // The workspace and app go into the same two fields for the other subcommands
                     // here that take them, so a runner finds them in one place whichever check
                     // stored them.
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runSections(*s, d, o); }});
  // The only row in this table with a literal check for an open-ended argument list: the trailing
  // dots in the synopsis stand for the names collected from the third position on.
  table.push_back({"components", "W APP NAME...", {}, "the named components of an app",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // A minimum and not an exact count: two arguments name the app but no
                     // component, so they are refused, while three or more pass. This also
                     // guarantees that the range taken from begin() + 2 below holds at least one
                     // name.
                     if (p.size() < 3) {
                       return "components wants a workspace, an app and at least one name: components W APP NAME...";
                     }
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     // Everything after the app is a component name, in the order given and with
                     // repeats kept: `components W APP a b a` stores a, b, a. assign replaces
                     // whatever the list held before, so nothing accumulates if the check runs
                     // twice on the same options.
                     d.componentNames.assign(p.begin() + 2, p.end());
                     return std::nullopt;
                   },
                   true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runComponents(*s, d, o); }});
  // No option and no argument applies here, so the runner gets just the session and the output, as
  // in workspaces.
  table.push_back({"user", "", {}, "the signed-in user",
                   [](const Arguments& p, DemoOptions&) { return noArguments("user", p); }, true,
                   [](const DemoSession* s, const DemoOptions&, DemoOutput& o) { return runUser(*s, o); }});
  // Both refinements are options, so the positional list has to stay empty. An app written without
  // its option, as in `notifications W/APP`, is refused by name and not silently ignored.
  table.push_back({"notifications", "", {{"--unread"}, {"--app"}},
                   "one page of the notification centre (only unread ones; in the context of app APP of workspace W)",
                   [](const Arguments& p, DemoOptions&) { return noArguments("notifications", p); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) {
                     return runNotifications(*s, d, o);
                   }});
  // The single link goes through oneArgument, whose setter writes imageURL. Whether the link is a
  // full URL or a path on the platform is not decided in this check; the text is stored unchanged
  // and the runner gets the session along with it.
  table.push_back({"image", "URL", {{"--out"}},
                   "download an image; print its size and kind, or write it (a URL starting with / is a path on "
                   "the platform)",
                   oneArgument("image wants one link: image URL [--out FILE]",
                               [](DemoOptions& d, const std::string& v) { d.imageURL = v; }),
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runImage(*s, d, o); }});
  // The runner takes no session, hence the false flag and the unnamed pointer parameter. The hint
  // about quoting matters because a number typed with blanks is split by the shell into several
  // arguments, which the exact count of one refuses.
  table.push_back({"phone", "NUMBER", {{"--region"}},
                   "read a phone number: its region, calling code, E.164 form and whether it is valid (R: a region "
                   "key such as in; without it the number must start with + and its calling code)",
                   oneArgument("phone wants one number (quote it if it has blanks): phone NUMBER [--region R]",
                               [](DemoOptions& d, const std::string& v) { d.phoneNumber = v; }),
                   false, [](const DemoSession*, const DemoOptions& d, DemoOutput& o) { return runPhone(d, o); }});
  // Codes and English names share the one text field, so the check does not tell them apart. A
  // name of two words has to be quoted to arrive as one argument. As with phone, the session
  // pointer is ignored.
  table.push_back({"country", "TEXT", {}, "the country of a code (in, GB) or an English name (india)",
                   oneArgument("country wants one code or name (quote it if it has blanks): country TEXT",
                               [](DemoOptions& d, const std::string& v) { d.countryText = v; }),
                   false, [](const DemoSession*, const DemoOptions& d, DemoOutput& o) { return runCountry(d, o); }});
  // The criteria text is one argument and everything that gives it a context, such as time, zone,
  // week start and field kinds, comes from options. The runner reads only the options and writes
  // to the output, so the row is marked as one that uses no session.
  table.push_back({"criteria", "TEXT", {{"--now"}, {"--zone"}, {"--week-start"}, {"--field"}, {"--date-format"}},
                   "read a choice field's criteria text: its condition tree, the SQL WHERE fragment and its bound "
                   "values, at time T (yyyy-MM-ddTHH:mm:ss in zone Z), weeks starting on weekday D (1 Sunday .. 7 "
                   "Saturday); field N of kind TYPE (number, decimal, date, ...), dates written in pattern P",
                   oneArgument("criteria wants one text (quote it): criteria TEXT",
                               [](DemoOptions& d, const std::string& v) { d.criteriaText = v; }),
                   false, [](const DemoSession*, const DemoOptions& d, DemoOutput& o) { return runCriteria(d, o); }});
  // The input is a local file, yet the flag is true: the runner is given `*s`, because a pivot
  // placeholder in the HTML can lead to a request to the platform. Changing the flag to false on
  // the strength of the local input would leave the runner with a pointer it must not dereference.
  table.push_back({"html-file", "FILE", {{"--font"}, {"--tablet"}, {"--pieces"}},
                   "run a local HTML file through the HTML pipeline and print the rewritten HTML; --pieces adds each "
                   "piece, the open-URL tasks and the print and PDF actions (a pivot placeholder asks the platform "
                   "for its page, as configuring the library installs that request; one the platform does not "
                   "answer becomes its link)",
                   oneArgument("html-file wants one file: html-file FILE [--font URL] [--tablet] [--pieces]",
                               [](DemoOptions& d, const std::string& v) { d.htmlFile = v; }),
                   true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runHtmlFile(*s, d, o); }});
  // The three names locate the page, and the query it is opened with is an option, so a page
  // without a query needs no placeholder argument.
  table.push_back({"page", "W APP PAGE", {{"--query"}, {"--pieces"}},
                   "an HTML view of an app, opened with the query Q, through the HTML pipeline: prints the "
                   "rewritten HTML as html-file does (the app's sections are cached first, as a host opening the "
                   "app does, so a pivot placeholder finds its report and asks the platform for its page)",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // Exactly three, so `page W APP` and a page name with an unquoted blank both
                     // end here, before p[2] is read.
                     if (p.size() != 3) return "page wants a workspace, an app and a page: page W APP PAGE";
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     d.pageLinkName = p[2];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runPage(*s, d, o); }});
  // With --cached nothing is sent, but the runner still receives a dereferenced session, so the
  // flag stays true for both ways of calling it.
  table.push_back({"page-markup", "W APP PAGE", {{"--cached"}},
                   "a markup page of an app: its root element and the digest of its markup, kept for offline "
                   "use; --cached reads the kept copy, sending nothing (with the same --data-dir)",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // The same three fields are filled as for page, so the two subcommands differ
                     // in their runner and options and not in how they name a page.
                     if (p.size() != 3) return "page-markup wants a workspace, an app and a page: page-markup W APP PAGE";
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     d.pageLinkName = p[2];
                     return std::nullopt;
                   },
                   true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runPageMarkup(*s, d, o); }});
  // The loop variable is a non-const reference because std::move on a const entry would fall back
  // to copying. The rows keep the order they are supplied in and land between page-markup and
  // form-file.
  for (auto& entry : pageServiceSubcommands()) table.push_back(std::move(entry));
  // All input comes from files and option values, so the runner works without a session. The one
  // positional argument is the form-meta file; the record, the script reply and the draft reply
  // are separate options, because each of them is optional and they would be ambiguous by
  // position.
  table.push_back({"form-file", "META.json",
                   {{"--record"}, {"--access"}, {"--records"}, {"--set"}, {"--body"}, {"--reply"}, {"--run"}, {"--draft"}},
                   "read a form-meta reply (and an edited record's reply) from files into a form, run its rules as "
                   "opening it does, enter each --set value in order (LINK: a field, or NAME.PART) and run the rules "
                   "that depend on it; print its settings, buttons and every field with its value, options and "
                   "state, sub-fields, subform rows and the rules' changes; with --body, print instead the body a "
                   "submit or script request would send (an edit names the record's ID, a bulk edit the --records); with "
                   "--reply, run a form script's reply (for --run on-load, on-user-input:LINK or button) through the "
                   "script adapter (with --trace printing each call the form screen hears and the queue it ran on), then the "
                   "script's changes and the form; with --draft, restore a saved draft's reply onto the form and "
                   "print the draft's changes and the form",
                   oneArgument("form-file wants one form-meta file: form-file META.json [--record RECORD.json] "
                               "[--access add|edit|bulk-edit] [--records ID,ID...] [--set LINK=VALUE]... "
                               "[--body submit|script] [--reply REPLY.json [--run on-load|on-user-input:LINK|button]] "
                               "[--draft REPLY.json]",
                               [](DemoOptions& d, const std::string& v) { d.formMetaFile = v; }),
                   false, [](const DemoSession*, const DemoOptions& d, DemoOutput& o) { return runFormFile(d, o); }});
  // Three names locate the form and the options decide how it is opened and what is done with it.
  // Some option combinations contradict each other, so the check below tests them together with
  // the argument count, before the runner gets a session to work with.
  table.push_back({"form", "W APP FORM",
                   {{"--report"}, {"--record"}, {"--bulk-edit"}, {"--lookup"}, {"--set"}, {"--click"}, {"--add-row"},
                    {"--delete-row"}, {"--submit"}},
                   "open form FORM of an app through the form façade: to add a record, from report R (--report), "
                   "for the record ID of R (--report R --record ID), or for editing records of R at once "
                   "(--report R --bulk-edit ID,ID...); its rules and on-load script run as it opens, with a form "
                   "screen that (with --trace) prints each call it hears and the queue it ran on; opening runs the initial formulas. Each "
                   "--set LINK=VALUE is then entered as in form-file, the AI fields that depend on it are computed "
                   "and its on-user-input script runs, until the screen hears sorlaCompleted (a bulk edit only takes "
                   "the values); --click BUTTON runs the "
                   "button's script, --add-row SUB adds a row to the subform and runs its add-row script, "
                   "--delete-row SUB:N runs the delete-row script of row N and removes it (each with the report and "
                   "record the form was opened for); --lookup FIELD then opens the form that lookup field refers to, "
                   "passing the values it is configured to pass. The form is printed as form-file prints it, with "
                   "the message of a script error and the open-URL tasks and alerts of every run; "
                   "with --submit it is submitted instead, in the mode it was opened in (add, add from R, update "
                   "of the record, update of the records at once, add from the lookup), and the answer printed: "
                   "message, record id, the lookup's new option and "
                   "open-URL tasks, or the refusal with each field error and its path (exit 4; an update of "
                   "the records at once that the platform saved in part exits 6)",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // The count comes first, so a call with both a missing name and conflicting
                     // options is told about the missing name. All tests stand before the
                     // assignments, so a refused call leaves the three name fields as they were.
                     if (p.size() != 3) return "form wants a workspace, an app and a form: form W APP FORM";
                     // Record IDs are looked up within a report, so either way of naming records
                     // needs one: `form W APP F --record 7` is refused, and adding `--report R`
                     // makes it pass. A report alone is fine and means adding a record from it.
                     if ((d.recordFile || !d.bulkEditRecordIDs.empty()) && !d.formReport) {
                       return "--record and --bulk-edit name records of a report: add --report R";
                     }
                     // One record and several records are different ways of opening the form, so
                     // only one may be chosen. With both given but no report, the message about
                     // the report is the one shown, because that test runs first.
                     if (d.recordFile && !d.bulkEditRecordIDs.empty()) return "--record and --bulk-edit exclude each other";
                     // Lookup, click, add-row and delete-row all depend on rules or scripts, which
                     // a bulk edit does not run, so they are turned down here and not skipped
                     // without a word. Values from --set are not in this list and remain allowed
                     // with a bulk edit.
                     if (!d.bulkEditRecordIDs.empty() &&
                         (d.formLookupField || d.formClickButton || d.formAddRow || d.formDeleteRow)) {
                       return "--bulk-edit opens the form without rules or scripts: --lookup, --click, "
                              "--add-row and --delete-row do not apply";
                     }
                     // A quoted empty argument counts towards the size, so `form W "" F` passes
                     // the test for three and has to be caught separately. The loop covers every
                     // argument, since all three are link names.
                     for (const auto& name : p) {
                       if (name.empty()) return "form wants link names, not \"\"";
                     }
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     d.formLinkName = p[2];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runForm(*s, d, o); }});
  // The form is addressed as in the form subcommand, but always to add a record, so none of that
  // check's tests on reports and record IDs are needed here.
  table.push_back({"snapshot", "W APP FORM", {{"--set"}, {"--client-data"}, {"--damage"}},
                   "open form FORM of an app to add a record as form does (its definition kept in the metadata "
                   "cache), enter each --set LINK=VALUE, keep the form in the snapshot file (its path, size and "
                   "mode are printed, with --client-data TEXT kept beside it) and read it back onto the cached "
                   "definition: the fields whose value or state differs from the definition's, the client data "
                   "and whether the file was removed. --damage halves the file before it is read: the reading "
                   "fails with a typed error and the file is kept",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // The three names have to be present before the loop looks for empty ones;
                     // otherwise `snapshot W APP` would pass the loop and then read p[2] beyond
                     // the end.
                     if (p.size() != 3) return "snapshot wants a workspace, an app and a form: snapshot W APP FORM";
                     for (const auto& name : p) {
                       // One empty name is enough to refuse the call, and the first one found ends
                       // the loop. The options are still unchanged at that point.
                       if (name.empty()) return "snapshot wants link names, not \"\"";
                     }
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     d.formLinkName = p[2];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runSnapshot(*s, d, o); }});
  // There are two uses: the full round of saving, listing, opening and deleting a draft, or, with
  // --open, only opening a draft that already exists. The check keeps values meant for the first
  // use out of the second.
  table.push_back({"draft", "W APP FORM", {{"--set"}, {"--open"}},
                   "open form FORM of an app to add a record as snapshot does, enter each --set LINK=VALUE, save "
                   "it as a server draft, list the form's drafts, open the draft onto a fresh form (the change set "
                   "and the restored values), delete it and list again, then keep the restored form in the "
                   "snapshot file and read it back as snapshot does. --open ID only opens the draft ID onto the "
                   "form",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     if (p.size() != 3) return "draft wants a workspace, an app and a form: draft W APP FORM";
                     for (const auto& name : p) {
                       if (name.empty()) return "draft wants link names, not \"\"";
                     }
                     // Values from --set would go into a new draft, but --open works on a saved
                     // one, so `--open 5 --set A=1` is refused and its values are not dropped
                     // silently. Either option on its own passes.
                     if (d.draftOpenID && !d.formSetValues.empty()) return "--open opens a saved draft: drop --set";
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     d.formLinkName = p[2];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runDraft(*s, d, o); }});
  // Four names lead from the workspace down to the field, while the page, the search text and the
  // record context are options. The runner uses them together, so a search can be combined with a
  // page number.
  table.push_back({"choices", "W APP FORM FIELD", {{"--search", false, "TEXT", true}, {"--page"}, {"--record"}, {"--report"}},
                   "a page of the options of a choice or lookup field of form FORM (opened to add a record, from "
                   "report R with --report R, or for the record ID of R with --report R --record ID) and whether more "
                   "follow: a page is 200 options, --page N the Nth, --search TEXT keeps the options whose text "
                   "contains TEXT. A lookup with an advanced search shows its display columns and each option's "
                   "columns joined (without --search). A field the form does not have as a choice field exits 4",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // The field counts as a fourth link name, so it takes part in the test for
                     // empty names below along with the other three.
                     if (p.size() != 4) return "choices wants a workspace, an app, a form and a field: choices W APP FORM FIELD";
                     for (const auto& name : p) {
                       if (name.empty()) return "choices wants link names, not \"\"";
                     }
                     // Opening the form from a report without naming a record is allowed, but a
                     // record without its report is not: `--record 7` alone is refused, `--report
                     // R` alone passes, and so do both together.
                     if (d.recordFile && !d.formReport) return "--record names a record of a report: add --report R";
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     d.formLinkName = p[2];
                     d.fieldLinkName = p[3];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runChoices(*s, d, o); }});
  // The file is the last positional argument and not an option, because an upload without a file
  // has no meaning. The four names before it follow the same order as in choices.
  table.push_back({"upload", "W APP FORM FIELD FILE", {},
                   "open form FORM of an app to add a record as form does and upload FILE into its file or image "
                   "field FIELD, with a progress line (rewritten in place on a terminal, one line per quarter "
                   "otherwise), then the path the platform keeps the file under and its file type. A field the "
                   "form does not have as a file field exits 4",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     if (p.size() != 5) {
                       return "upload wants a workspace, an app, a form, a field and a file: upload W APP FORM FIELD FILE";
                     }
                     // The loop stops before index 4, because that argument is a path and not a
                     // link name. It gets a test of its own below so that the message says which
                     // kind of value is missing.
                     for (std::size_t i = 0; i < 4; ++i) {
                       if (p[i].empty()) return "upload wants link names, not \"\"";
                     }
                     // Only emptiness is tested here. Whether the file exists or can be read is
                     // not looked at in this check, which merely stores the path for the runner.
                     if (p[4].empty()) return "upload wants a file, not \"\"";
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     d.formLinkName = p[2];
                     d.fieldLinkName = p[3];
                     d.uploadFile = p[4];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runUpload(*s, d, o); }});
  // Addresses a field exactly as choices does, with four link names and the same four option
  // fields, but takes no options, since the form is opened only to add a record.
  table.push_back({"ar", "W APP FORM FIELD", {},
                   "the AR assets of the AR field FIELD of a form opened to add a record, through the form "
                   "façade: its AR sets, their marker images from the library's AR cache (downloaded as one "
                   "archive and stored only when the cache lacks them; then the cached files), and each model's "
                   "thumbnail and scene (the scene from the model's own address, kept in the AR cache). A second "
                   "run with the same --data-dir answers the markers and scenes from the cache and says so. A "
                   "field that is no AR field, or offers no sets, exits 4",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // With exactly four arguments required, each index from p[0] to p[3] is valid
                     // in the assignments below. A fifth argument is refused and not ignored.
                     if (p.size() != 4) return "ar wants a workspace, an app, a form and a field: ar W APP FORM FIELD";
                     for (const auto& name : p) {
                       if (name.empty()) return "ar wants link names, not \"\"";
                     }
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     d.formLinkName = p[2];
                     d.fieldLinkName = p[3];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runAR(*s, d, o); }});
  // --- AR values of report records ---
  table.push_back({"ar-model", "W APP REPORT RECORD FIELD", {},
                   "the AR model of a record's AR field FIELD through the report façade: its scene (kept in the "
                   "AR cache) and its thumbnail (kept in the file cache), with their sizes; a second run with the "
                   "same --data-dir answers both from the caches",
                   [](const Arguments& p, DemoOptions& d) { return takeReportArguments("ar-model", 5, p, d); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runARModel(*s, d, o); }});
  // This row comes complete from its own function, with its check and runner, so its arguments are
  // changed there. Here only its place in the table is decided, between ar-model and tour.
  table.push_back(recordMediaSubcommand());
  // A fixed walk through several requests, so there is nothing to pass by position. The runner is
  // still handed the options, although this row lists none of its own.
  table.push_back({"tour", "", {},
                   "workspaces, the default workspace's apps, the first app's sections and two of its components, "
                   "the user, the unread notifications, one image and one page of the app's first list report",
                   [](const Arguments& p, DemoOptions&) { return noArguments("tour", p); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runTour(*s, d, o); }});
  // Pages can come from the platform, from the library's cache or from a saved offline copy. The
  // options that pick a source exclude one another in several ways, and the check rejects those
  // mixtures before it takes the three names.
  table.push_back({"report", "W APP REPORT", {{"--page"}, {"--search"}, {"--near"}, {"--cache"}, {"--from-cache"}, {"--save-offline"}},
                   "one page of a report: the view tells its kind (list, calendar, map, kanban or pivot); its "
                   "columns, the page's records, groups with summaries, days, positions or categories, and the "
                   "paging state (a page is 20 records, a calendar's page a month from its default date; a map "
                   "without --near is fetched around the position the server asks for; COLUMN==TEXT searches for "
                   "equal values). --cache keeps a list page in the library's cache; --from-cache shows the page "
                   "kept last, sending nothing (with the same --data-dir); --save-offline saves a list page for "
                   "offline use and --offline reads a page of it back (with --page and --search), sending nothing",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // One option writes the cached page and the other reads it in place of asking
                     // the platform, so a call with both has no single source for what it shows.
                     // As the first test, it also decides the message when further conflicts are
                     // present.
                     if (d.cacheReport && d.fromCache) return "--cache and --from-cache exclude each other";
                     // An offline read takes the saved list report as its only source, so
                     // everything that needs the platform or the cache is refused with it. --page
                     // and --search are left out of this test because they also apply to a saved
                     // report.
                     if (d.offline && (d.saveOffline || d.cacheReport || d.fromCache || d.near)) {
                       return "--offline reads the saved list report; --save-offline, --cache, --from-cache and "
                              "--near ask the platform or its cache";
                     }
                     // Saving needs a page fetched from the platform, while --from-cache sends
                     // nothing. Saving together with --cache is not refused, since both can use
                     // the same fetched page.
                     if (d.saveOffline && d.fromCache) return "--save-offline and --from-cache exclude each other";
                     // The cache holds just the page kept last, so there is nothing to page
                     // through, search or place on a map. `--from-cache --page 2` is refused here
                     // and does not show a different page from the one asked for.
                     if (d.fromCache && (d.page || !d.searches.empty() || d.near)) {
                       return "--from-cache shows the page kept last; --page, --search and --near ask the platform";
                     }
                     // The option conflicts are reported before a wrong number of arguments,
                     // because the shared helper comes last. The 3 stands for the workspace, app
                     // and report, matching the synopsis of this row.
                     return takeReportArguments("report", 3, p, d);
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runReport(*s, d, o); }});
  // Shares the helper for report arguments with report and takes the same three values. Of that
  // subcommand's options only the search is listed, as paging does not change a count.
  table.push_back({"report-count", "W APP REPORT", {{"--search"}}, "the number of records of a report (under the search)",
                   [](const Arguments& p, DemoOptions& d) { return takeReportArguments("report-count", 3, p, d); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runReportCount(*s, d, o); }});
  // The count of 4 adds the record to the three values that name a report, and it has to agree
  // with the number of words in the synopsis.
  table.push_back({"related", "W APP REPORT RECORD", {}, "the records of each related block of a record's view",
                   [](const Arguments& p, DemoOptions& d) { return takeReportArguments("related", 4, p, d); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runRelated(*s, d, o); }});
  // The second value of the --format entry is true, which in the rows written here is the case
  // just for this option and for --to of translate. They are also the two options whose absence
  // their own checks refuse.
  table.push_back({"export", "W APP REPORT", {{"--format", true}, {"--records"}, {"--out"}},
                   "export all (or the given) records as a file, print or write it, and add the export to the "
                   "report's audit log",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // The helper's answer is passed on unchanged if it holds a message, so a
                     // wrong argument list is reported before a missing format. Both the test and
                     // the return use the same optional, so the helper runs once.
                     if (auto problem = takeReportArguments("export", 3, p, d)) return problem;
                     // There is no default format: `export W APP R` has the right arguments and
                     // still ends here. By this point the report arguments have been accepted.
                     if (!d.exportFormat) return "export wants --format csv or --format pdf";
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runExport(*s, d, o); }});
  // The 5 covers the report's three values, the record and the field, the same shape as in
  // ar-model.
  table.push_back({"report-file", "W APP REPORT RECORD FIELD", {{"--out"}},
                   "download the file a record's field holds (a second run with the same --data-dir answers from "
                   "the file cache)",
                   [](const Arguments& p, DemoOptions& d) { return takeReportArguments("report-file", 5, p, d); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runReportFile(*s, d, o); }});
  // Listing is the default and takes no names. The component to keep first is given through
  // --save, so the positional list stays empty in both uses.
  table.push_back({"offline-forms", "", {{"--save"}},
                   "what the library keeps offline: kind, name, whether it is offline-capable and, for a form, "
                   "its stored entries; --save first keeps component NAME of app APP in workspace W offline (a "
                   "form's definition or a report's first page, as the platform sends it). With the same "
                   "--data-dir a later run lists what earlier runs saved",
                   [](const Arguments& p, DemoOptions&) { return noArguments("offline-forms", p); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runOfflineForms(*s, d, o); }});
  // The form has to be kept offline before its field's options can be stored, so the row asks for
  // the form and the field together. The field is treated differently from the other names,
  // because it may name a field inside a subform.
  table.push_back({"offline-lookup", "W APP FORM FIELD", {},
                   "keep form FORM offline and store every option of its lookup field FIELD (SUBFORM.FIELD for a "
                   "subform's field) in the field's local table, page by page as the platform sends them as CSV; "
                   "print how many are stored and the first rows",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // This test guards both the braced list of p[0] to p[2] and the separate look
                     // at p[3] further down, all of which index without a range check.
                     if (p.size() != 4) {
                       return "offline-lookup wants a workspace, an app, a form and a field: offline-lookup W APP FORM FIELD";
                     }
                     // Link names only, as the platform issues them.
                     for (const auto& name : {p[0], p[1], p[2]}) {
                       // The loop covers the workspace, app and form but leaves out the field: a
                       // subform's field is written SUBFORM.FIELD, and the dot is not among the
                       // characters that the message allows.
                       if (!isPlainLinkName(name)) {
                         return "offline-lookup wants link names (letters, digits, _ and -), not \"" + name + "\"";
                       }
                     }
                     // For the field only an empty text is refused, so both `Country` and
                     // `Address.Country` pass this check. Whether such a field exists is not
                     // tested here.
                     if (p[3].empty()) return "offline-lookup wants a field's link name";
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     // The form goes into lookupFormLinkName here, while form, choices and
                     // lookup-search use formLinkName. The runner and this check have to agree on
                     // the field, so a change to one needs the same change to the other.
                     d.lookupFormLinkName = p[2];
                     d.fieldLinkName = p[3];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runOfflineLookup(*s, d, o); }});
  // One row serves many actions, each with its own number of arguments, so the check is a named
  // function and not a lambda. The list of actions in the description is joined in from
  // offlineActionSynopsis() while the table is built, which spares this text a second copy of it.
  table.push_back({"offline", "ACTION ...", {{"--set"}, {"--row"}, {"--file"}},
                   "work with forms and list reports kept offline through the offline façade; ACTION is one of: " +
                       offlineActionSynopsis() +
                       ". save reads the app's sections (whether it works offline), keeps form FORM offline and "
                       "downloads its lookup data, printing each download report (with --trace the queue it came on); forms "
                       "lists the forms kept offline with their pending and failed entries; add opens FORM (from "
                       "its stored definition with --offline), enters each --set LINK=VALUE, each --row "
                       "SUB:LINK=VALUE,... as a new row of subform SUB and each --file LINK=PATH into an image or "
                       "file field, and stores it as a pending entry; list shows the stored entries with their "
                       "status and failure, show one entry's values; edit changes an entry as add fills one and "
                       "updates it; delete deletes it; sync sends every stored entry, printing the notifications "
                       "as they come, then the counts and each refusal with its field errors; resubmit sends one "
                       "entry on its own (a refusal exits 4); apps and sections list what is kept offline; report "
                       "downloads list report REPORT for offline use page by page, printing each page's progress; "
                       "remove stops keeping form or report NAME offline. Use one --data-dir for all of them",
                   takeOfflineArguments, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runOffline(*s, d, o); }});
  // The first four arguments are names and the fifth is free text to search for, so they are
  // tested by different rules. The text is required by position, because the subcommand does
  // nothing without it.
  table.push_back({"lookup-search", "W APP FORM FIELD TEXT", {},
                   "open form FORM to add a record (its on-load script keeps the rows of the values it selects "
                   "in the advanced-lookup field FIELD on the device), search those rows for the ones whose first "
                   "display column contains TEXT (any case; \"%\" and \"_\" match only themselves) and print "
                   "each as its display line; the rows are dropped afterwards. A field that is no advanced-lookup "
                   "field of the form exits 4",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // A search text with unquoted blanks is split into further arguments and
                     // refused here: `lookup-search W APP F L New York` has six.
                     if (p.size() != 5) {
                       return "lookup-search wants a workspace, an app, a form, a field and a text: lookup-search W "
                              "APP FORM FIELD TEXT";
                     }
                     // The range stops at the field, leaving p[4] out, because the text may hold
                     // blanks or signs such as "%" that a link name cannot. The braced list holds
                     // copies of the four strings, which live until the loop ends.
                     for (const auto& name : {p[0], p[1], p[2], p[3]}) {
                       if (!isPlainLinkName(name)) {
                         return "lookup-search wants link names (letters, digits, _ and -), not \"" + name + "\"";
                       }
                     }
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     d.formLinkName = p[2];
                     d.fieldLinkName = p[3];
                     // The text is stored without a test of its content, so even an empty one is
                     // accepted as long as it was passed as an argument.
                     d.choiceSearch = p[4];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runLookupSearch(*s, d, o); }});
  // The state is a positional word and not an option, so a call has to say which way to switch and
  // cannot fall back on a default.
  table.push_back({"report-push", "W APP REPORT on|off", {},
                   "switch the report's push notifications on or off; says whether the platform did",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // The size test comes first and || stops there when it fails, so p[3] is read
                     // only if it exists. The comparison is exact: `ON` or `true` is refused just
                     // like a missing word.
                     if (p.size() != 4 || (p[3] != "on" && p[3] != "off")) {
                       return "report-push wants a report and on or off: report-push W APP REPORT on|off";
                     }
                     // One comparison is enough, because the test above has left only "on" and
                     // "off": the first gives true and the second false.
                     d.pushOn = p[3] == "on";
                     // Only the first three arguments are passed on, since the helper is told to
                     // expect three and the list still holds the on or off word. Handing over `p`
                     // itself would present it with four.
                     return takeReportArguments("report-push", 3, {p[0], p[1], p[2]}, d);
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runReportPush(*s, d, o); }});
  // Takes a record's four values through the shared helper. The transitions it prints are what the
  // transition subcommand then takes by name.
  table.push_back({"blueprint", "W APP REPORT RECORD", {},
                   "a record's blueprint: its current stage and the transitions it offers now, each with the "
                   "confirmation it asks for",
                   [](const Arguments& p, DemoOptions& d) { return takeReportArguments("blueprint", 4, p, d); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runBlueprint(*s, d, o); }});
  // The transition is named by its display name, which may contain blanks and then has to be
  // quoted to arrive as the single fifth argument.
  table.push_back({"transition", "W APP REPORT RECORD NAME", {},
                   "run the transition NAME (its display name) on a record: shows the confirmation it asks for, "
                   "then the tasks the platform answers",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // An empty name is refused together with a wrong count, so the runner gets
                     // some text to look for. The order of the two tests keeps p[4] from being
                     // read in a shorter list.
                     if (p.size() != 5 || p[4].empty()) {
                       return "transition wants a record and a transition's name: transition W APP REPORT RECORD NAME";
                     }
                     // The name is stored before the helper looks at the other four values. If the
                     // helper then refuses them, the name remains set in the options, so a caller
                     // must go by the returned message and not by which fields are filled.
                     d.transitionName = p[4];
                     return takeReportArguments("transition", 4, {p[0], p[1], p[2], p[3]}, d);
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runTransition(*s, d, o); }});
  // Without options this covers the whole app; --form narrows it to one form, and only then does a
  // starting task number apply.
  table.push_back({"approvals", "W APP", {{"--completed"}, {"--form"}, {"--from"}},
                   "the app's pending approval tasks (or completed ones), grouped by day; one form's tasks from "
                   "task N",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // Count and emptiness share one message here. The size is tested first, so
                     // neither index is read unless both arguments are there.
                     if (p.size() != 2 || p[0].empty() || p[1].empty()) {
                       return "approvals wants a workspace and an app: approvals W APP";
                     }
                     // Only one form's tasks are paged, so `--from 20` alone is refused, while
                     // `--form F --from 20` and `--form F` alone both pass. The comments check
                     // uses the same approvalFrom field for its own paging.
                     if (d.approvalFrom && !d.approvalForm) return "--from pages one form's tasks: it needs --form";
                     d.appWorkspace = p[0];
                     d.appLinkName = p[1];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runApprovals(*s, d, o); }});
  // Its argument check is the helper shared with approve, reject and recall, so a record that can
  // be shown by this row is named with the same arguments when it is decided on.
  table.push_back({"approval", "W APP FORM RECORD ID", {},
                   "a record's approval summary: who asks, the buttons offered, its values and its history",
                   [](const Arguments& p, DemoOptions& d) { return takeApprovalArguments("approval", p, d); }, true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runApproval(*s, d, o); }});
  // The three decisions differ only in name, status and verb, so one loop makes their rows. The
  // list is a temporary that lives as long as the loop, while the rows pushed from it live on in
  // the table.
  for (const auto& [name, action, verb] :
       std::vector<std::tuple<std::string, ApprovalStatus, std::string>>{{"approve", ApprovalStatus::approved, "approve"},
                                                                        {"reject", ApprovalStatus::rejected, "reject"},
                                                                        {"recall", ApprovalStatus::recalled, "recall"}}) {
    // The name and status are copied into the closures with initializers: a reference into the
    // list would dangle once the loop has ended, and C++17 does not allow a structured binding to
    // be captured directly. For `reject`, the check therefore keeps its own string "reject" and
    // the runner the value ApprovalStatus::rejected.
    table.push_back({name, "W APP FORM RECORD ID", {{"--comment"}},
                     verb + " a record through its summary's own button (a record whose summary offers none exits 4), "
                            "then show where the task stands",
                     [name = name](const Arguments& p, DemoOptions& d) { return takeApprovalArguments(name, p, d); }, true,
                     [action = action](const DemoSession* s, const DemoOptions& d, DemoOutput& o) {
                       return runApprovalDecision(*s, d, action, o);
                     }});
  }
  // There are two different listings: a page of comments, chosen by a start and a size, or all
  // replies under one comment. The check refuses half a page and a mixture of the two.
  table.push_back({"comments", "W APP REPORT RECORD", {{"--replies"}, {"--from"}, {"--limit"}},
                   "a record's comments with their loaded replies (the replies under comment ID; a page of M from "
                   "comment N)",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // Comparing the two presence flags catches exactly the case of one without
                     // the other: `--from 1` alone gives true against false and is refused, while
                     // both or neither are equal and pass.
                     if (d.approvalFrom.has_value() != d.commentLimit.has_value()) {
                       return "a page of comments wants both --from N and --limit M";
                     }
                     // Testing the start alone is enough, because the comparison above has made
                     // sure that a limit is present exactly when a start is.
                     if (d.approvalFrom && d.commentReplies) return "--replies lists all replies: no --from or --limit";
                     return takeReportArguments("comments", 4, p, d);
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runComments(*s, d, o); }});
  // The text is required by position, and a reply is the same call with the parent comment given
  // as an option, so both kinds share one check and runner.
  table.push_back({"comment-add", "W APP REPORT RECORD TEXT", {{"--reply-to"}},
                   "comment on a record as the signed-in user (a reply under comment ID), then show the count",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // A text with unquoted blanks becomes several arguments and is refused by the
                     // count, so only a quoted text is sent, and as a whole.
                     if (p.size() != 5 || p[4].empty()) {
                       return "comment-add wants a record and a text: comment-add W APP REPORT RECORD TEXT";
                     }
                     d.commentText = p[4];
                     // The helper gets a new list of the first four values, so its own count of 4
                     // matches and the comment text is not taken for part of the record's address.
                     return takeReportArguments("comment-add", 4, {p[0], p[1], p[2], p[3]}, d);
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runCommentAdd(*s, d, o); }});
  // The last argument is the ID of a comment or of a reply; the check does not tell them apart,
  // and the runner has to find it among the record's comments first.
  table.push_back({"comment-delete", "W APP REPORT RECORD ID", {},
                   "delete one of the signed-in user's comments or replies, found first in the record's comments: an id "
                   "that is not there, or another user's comment, exits 4 with nothing sent",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // An empty ID is refused here, before a session is used to look for it. The
                     // message names the ID and the record together, since either may be what is
                     // missing.
                     if (p.size() != 5 || p[4].empty()) {
                       return "comment-delete wants a record and a comment's id: comment-delete W APP REPORT RECORD ID";
                     }
                     d.commentID = p[4];
                     return takeReportArguments("comment-delete", 4, {p[0], p[1], p[2], p[3]}, d);
                   },
                   true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runCommentDelete(*s, d, o); }});
  // Registering and unregistering both need the token, so it is the one positional argument, and
  // the option merely turns the direction round.
  table.push_back({"push-register", "TOKEN", {{"--unregister"}},
                   "register this device's push token with the platform (or unregister it), after asking for an "
                   "install id",
                   oneArgument("push-register wants one device token: push-register TOKEN [--unregister]",
                               [](DemoOptions& d, const std::string& v) { d.pushToken = v; }),
                   true,
                   [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runPushRegister(*s, d, o); }});
  // The target language has no default, so its option entry carries true as --format does in
  // export, and the check looks for the value again.
  table.push_back({"translate", "TEXT", {{"--to", true}},
                   "machine-translate English text into language CODE on the platform's translation service",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     if (p.size() != 1) return "translate wants one text (quote it if it has blanks): translate TEXT --to CODE";
                     // translateTo is a plain string with no separate state for being unset, so an
                     // empty value stands for a missing option. `--to ""` therefore gets the same
                     // message as leaving the option out.
                     if (d.translateTo.empty()) return "translate needs --to CODE";
                     d.translateText = p[0];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runTranslate(*s, d, o); }});
  // Title and message are two separate arguments, so each needs quotes when it holds blanks;
  // otherwise the words are counted singly and the call is refused.
  table.push_back({"feedback", "TITLE MESSAGE", {},
                   "send feedback about the app to the platform, and show its answer",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     if (p.size() != 2) return "feedback wants a title and a message: feedback TITLE MESSAGE";
                     d.feedbackTitle = p[0];
                     d.feedbackMessage = p[1];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runFeedback(*s, d, o); }});
  // Another row supplied whole by its own function; pushing it here places it just before help,
  // which is the last row.
  table.push_back(connectionsSubcommand());
  // The help text is a row like the others, so it has a usage entry of its own. It needs no
  // session and reads only the subcommand name that the check may have stored.
  table.push_back({"help", "[SUBCOMMAND]", {}, "this text, or the help of SUBCOMMAND alone (as SUBCOMMAND --help)",
                   [](const Arguments& p, DemoOptions& d) -> std::optional<std::string> {
                     // The second argument is quoted because the first could be a valid name:
                     // `help form draft` reports "draft" as the surplus one.
                     if (p.size() > 1) return "help takes at most one subcommand, got " + p[1];
                     // Without a name the check succeeds and leaves helpFor alone, which the
                     // runner takes as a request for the complete text.
                     if (p.empty()) return std::nullopt;
                     // The name is looked up when the check is called and not while this table is
                     // still being built, so rows can be found wherever they stand. An unknown
                     // name is refused here, and helpFor stays unset.
                     if (!findDemoSubcommand(p[0])) return "help: unknown subcommand " + p[0];
                     d.helpFor = p[0];
                     return std::nullopt;
                   },
                   false,
                   [](const DemoSession*, const DemoOptions& d, DemoOutput& o) {
                     // helpFor decides between the two texts and is dereferenced only when it
                     // holds a value. The names this check puts there have already been found as
                     // subcommands.
                     o.usage(d.helpFor ? demoSubcommandUsage(*d.helpFor) : demoUsage());
                     return static_cast<int>(exitSuccess);
                   }});
  return table;
}

}  // namespace

// The table is built on the first call and shared by reference afterwards; since C++11, concurrent
// first calls wait for that one construction. The vector is const, so pointers to its rows stay
// valid for the life of the program until static objects are destroyed. Nothing that runs inside
// subcommandTable() may call this function, because entering the initialization of the same static
// object again is undefined; the closures stored in the rows may, as they run later.
const std::vector<DemoSubcommand>& demoSubcommands() {
  static const std::vector<DemoSubcommand> table = subcommandTable();
  return table;
}

}  // namespace omcore::demo
