// The approval subcommands: approvals, approval, approve, reject and recall.

#include <nlohmann/json.hpp>

#include <charconv>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoReport.h"
#include "omcore/core/Date.h"
#include "omcore/facade/OMApprovalAPIService.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore::demo {
namespace {

/// The largest task index the demo asks from.
constexpr int kLargestApprovalIndex = 1000000;

// Both lists come from the same workspace, app and environment; only the list type differs. The
// result serves the list requests directly, and fetchSummary turns the pending one into the
// component its request needs.
ApprovalAPIInfo approvalList(const DemoOptions& options, bool completed) {
  return ApprovalAPIInfo(options.appWorkspace, options.appLinkName,
                         completed ? ApprovalAPIInfo::ApprovalListType::completed
                                   : ApprovalAPIInfo::ApprovalListType::pending,
                         options.environmentInfo());
}

std::string appPath(const DemoOptions& options) { return options.appWorkspace + "/" + options.appLinkName; }

// Extends the shared recordValueJSON entry with the column's display name and type, so a reader of
// the JSON can tell the values apart without the column definitions. No values give an empty
// array, not null.
JSON recordValuesJSON(const std::vector<RecordValue>& values, const std::string& recordID) {
  JSON list = JSON::array();
  for (const auto& value : values) {
    JSON entry = recordValueJSON(value, recordID);
    entry["label"] = value.column().displayName;
    entry["columnType"] = columnTypeText(value.column().type);
    list.push_back(std::move(entry));
  }
  return list;
}

// Joins the values into one line for the task list. Two columns Name and Total holding Ann and 5
// give "Name: Ann; Total: 5". Values come out in the quick view's form and may carry markup, which
// htmlAsText turns into plain text.
std::string valuesText(const std::vector<RecordValue>& values, const std::string& recordID) {
  std::string text;
  for (const auto& value : values) {
    // Testing the text itself is enough to place separators: after the first value it holds at
    // least ": ", even when the name and the value are both empty.
    if (!text.empty()) text += "; ";
    text += value.column().displayName + ": " +
            htmlAsText(value.value.string(value.column(), ReportViewType::quickView, recordID));
  }
  return text;
}

JSON formJSON(const ApprovalForm& form) {
  return JSON{{"formLinkName", form.formLinkName}, {"formDisplayName", form.formDisplayName}};
}

// Mirrors the list as it was read: enum values are written by their case names and the grouping
// date as ISO 8601, while the submitted date and time go out as the platform's own strings.
JSON approvalJSON(const Approval& approval) {
  JSON tasks = JSON::array();
  for (const auto& task : approval.tasks) {
    // The task's own record ID goes along with its values, because each task in the list may
    // belong to a different record.
    tasks.push_back(JSON{{"recordID", task.recordID},
                         {"submitter", task.submitter},
                         {"submittedTime", task.submittedTime},
                         {"approvalID", task.approvalID},
                         {"submittedDate", task.submittedDate},
                         {"groupedDate", iso8601String(task.groupedDate)},
                         {"form", formJSON(task.form)},
                         {"status", caseName(task.status)},
                         {"recordValues", recordValuesJSON(task.recordValues, task.recordID)}});
  }
  JSON forms = JSON::array();
  for (const auto& form : approval.forms) forms.push_back(formJSON(form));
  return JSON{{"tasks", tasks},
              {"forms", forms},
              {"loadMore", approval.loadMore},
              {"componentType", caseName(approval.componentType)},
              {"componentName", approval.componentName}};
}

// Gathers the buttons and the history first, then places them in one object. The button's action
// is the value runApprovalDecision matches on, so this output shows which decisions can be sent.
JSON summaryJSON(const ApprovalSummary& summary) {
  const auto& element = summary.approvalElement;
  JSON buttons = JSON::array();
  for (const auto& button : element.actions) {
    buttons.push_back(JSON{{"buttonName", button.buttonName}, {"action", caseName(button.action)}});
  }
  JSON histories = JSON::array();
  for (const auto& history : summary.recordHistories) {
    // The inner braces of "entity" become a JSON object because each element is a pair that starts
    // with a string. An element of another shape would turn the whole list into an array.
    histories.push_back(JSON{{"actionTime", history.actionTime},
                             {"approver", history.approver},
                             {"actionDate", history.actionDate},
                             {"timeStamp", history.timeStamp},
                             {"entity",
                              {{"actionComment", history.entity.actionComment},
                               {"actionIcon", history.entity.actionIcon},
                               {"submitterIdentifier", history.entity.submitterIdentifier},
                               {"action", caseName(history.entity.action)},
                               {"approvalID", history.entity.approvalID}}}});
  }
  // The summary's values carry no record ID of their own here, so the one in the approval element
  // is used for them. A summary without a component writes null under "component", which keeps the
  // key present.
  return JSON{{"approvalElement",
               {{"requester", element.requester},
                {"recordID", element.recordID},
                {"actions", buttons},
                {"approvalForm", formJSON(element.approvalForm)},
                {"isApprovalFinished", element.isApprovalFinished}}},
              {"recordValues", recordValuesJSON(summary.recordValues, element.recordID)},
              {"recordHistories", histories},
              {"component",
               summary.component ? JSON{{"workSpaceName", summary.component->workSpaceName()},
                                        {"appLinkName", summary.component->appLinkName()},
                                        {"linkName", summary.component->linkName()}}
                                 : JSON()}};
}

// Both keys are present in every result. Null means the platform's answer had no such part, and an
// empty array means it had a list of tasks with nothing in it.
JSON actionJSON(const ApprovalAction& action) {
  JSON json{{"openUrlTasks", JSON()}, {"infoValue", JSON()}};
  if (action.openUrlTasks) {
    // Set before the loop so that a list that is there but empty shows as [] and does not stay
    // null.
    json["openUrlTasks"] = JSON::array();
    for (const auto& task : *action.openUrlTasks) {
      json["openUrlTasks"].push_back(JSON{{"originalString", task.originalString()},
                                          {"normalizedString", task.normalizedString()},
                                          {"urlType", caseName(task.urlType().kind())},
                                          {"windowType", task.windowType().rawValue()}});
    }
  }
  if (action.infoValue) {
    json["infoValue"] = JSON{{"infoValue", action.infoValue->infoValue}, {"headerMessage", action.infoValue->headerMessage}};
  }
  return json;
}

// Prints the tasks in the order received and starts a day line whenever the submitted date
// changes, so the caller must not reorder them if the days are to stay together.
void printApproval(const Approval& approval, const std::string& title, DemoOutput& output) {
  output.heading(title);
  std::string forms;
  // The comma goes before each form but the first. Two forms read like "Leave (leave), Travel
  // (travel)".
  for (const auto& form : approval.forms) forms += (forms.empty() ? "" : ", ") + form.formDisplayName + " (" + form.formLinkName + ")";
  output.line("  Forms: " + (forms.empty() ? std::string("none") : forms));
  if (approval.tasks.empty()) output.line("  No tasks.");
  std::string day;
  for (const auto& task : approval.tasks) {
    // Compares with the previous task only, so a date that comes back after another one gets a
    // second day line. The grouping date shown is that of the first task in the run.
    if (task.submittedDate != day) {
      day = task.submittedDate;
      output.line("  " + day + " (grouped under " + iso8601String(task.groupedDate) + ")");
    }
    output.line("    " + task.form.formLinkName + " " + task.recordID + " (approval " + task.approvalID + ", " +
                caseName(task.status) + ") by " + task.submitter + " at " + task.submittedTime);
    if (!task.recordValues.empty()) output.line("      " + valuesText(task.recordValues, task.recordID));
  }
  output.line(approval.loadMore ? "  More tasks follow." : "  No more tasks.");
}

// Shows the summary for reading. With trace on, a value keeps its markup and is followed by its
// kind in brackets; otherwise it is reduced to plain text.
void printSummary(const ApprovalSummary& summary, bool trace, DemoOutput& output) {
  const auto& element = summary.approvalElement;
  output.heading("Approval of " + element.approvalForm.formDisplayName + " " + element.recordID);
  output.line("  Requested by " + element.requester + (element.isApprovalFinished ? "; finished" : "; open"));
  std::string buttons;
  for (const auto& button : element.actions) buttons += (buttons.empty() ? "" : ", ") + button.buttonName;
  output.line("  Buttons: " + (buttons.empty() ? std::string("none") : buttons));
  for (const auto& value : summary.recordValues) {
    const std::string shown = value.value.string(value.column(), ReportViewType::quickView, element.recordID);
    output.line("  " + value.column().displayName + ": " +
                (trace ? shown + " [" + caseName(value.value.kind()) + "]" : htmlAsText(shown)));
  }
  for (const auto& history : summary.recordHistories) {
    // The colon belongs to the comment, so a history entry without one ends after the action's
    // name.
    output.line("  History: " + history.actionDate + " " + history.actionTime + " " + history.approver + " " +
                caseName(history.entity.action) + (history.entity.actionComment.empty() ? "" : ": " + history.entity.actionComment));
  }
}

/// How many pages of an approval list the demo reads at most to find a task.
constexpr int kLargestApprovalPageCount = 100;

/// Whether the form's pending or completed approval list holds the command line's task (its
/// record and approval id). A list that cannot be read counts as holding it, so the library's own
/// error is what is told.
bool approvalTaskListed(const DemoSession& session, const DemoOptions& options) {
  // The pending list is read first, then the completed one, each from index 0 with its own page
  // limit. A task that is nowhere to be found can therefore cost up to 200 requests.
  for (const bool completed : {false, true}) {
    std::int64_t from = 0;
    for (int pages = 0; pages < kLargestApprovalPageCount; ++pages) {
      auto page = session.await<Approval>([&](ResultCompletion<Approval> done) {
        OMApprovalAPIService::fetchApprovalList(approvalList(options, completed), *options.approvalForm, from,
                                                std::move(done));
      });
      // This holds for a later page too: one failed read ends the search with true, even if the
      // earlier pages did not hold the task.
      if (page.error()) return true;
      for (const auto& task : page.value().tasks) {
        // Both IDs must match, since the command line names a record and an approval of it
        // separately.
        if (task.recordID == options.recordID && task.approvalID == options.approvalID) return true;
      }
      // Leaves only the page loop, so the completed list still gets its turn after the pending
      // one. The test for an empty page matters because the index would not move on, and the same
      // page would be asked for until the limit.
      if (!page.value().loadMore || page.value().tasks.empty()) break;
      // Moves on by the number of tasks received, not by a fixed page size. After pages of 20 and
      // 15 tasks the next request starts at 35.
      from += static_cast<std::int64_t>(page.value().tasks.size());
    }
  }
  // Reached when both lists ended, or used up their page limit, without a match.
  return false;
}

/// The summary of the command line's approval, or the exit status of its failure.
std::variant<ApprovalSummary, int> fetchSummary(const DemoSession& session, const DemoOptions& options,
                                                const std::string& step, DemoOutput& output) {
  // Built from the pending list's info whatever the command line says about completed approvals,
  // so the approval and decision commands do not depend on --completed.
  const Component component = approvalList(options, false).toComponent();
  auto summary = session.await<ApprovalSummary>([&](ResultCompletion<ApprovalSummary> done) {
    // The form is read without a test, so approvalForm must be set before this call.
    // takeApprovalArguments does that for the commands that take five names.
    OMApprovalAPIService::fetchApprovalSummary(*options.approvalForm, options.recordID, options.approvalID, component,
                                               std::move(done));
  });
  // The causes are tried from the widest to the narrowest: first the app, then the task, and last
  // the library's own error. The extra requests are made only after a failure, so a summary that
  // can be read costs one request.
  if (auto error = summary.error()) {
    // The summary's reader cannot read the platform's refusal of an app, form or task it does not
    // have: the app's sections and the form's lists say whether the task is there.
    if (auto status = demoAppNotThere(session, options, step, output)) return *status;
    if (!approvalTaskListed(session, options)) {
      return output.fail(exitUnexpectedAnswer, step + ": " + appPath(options) + " has no approval " + options.approvalID +
                                                   " of record " + options.recordID + " in form " + *options.approvalForm);
    }
    // Reached when the app is there and the task is listed, or when a list could not be read. The
    // first error is then the best account of what went wrong.
    return output.error(step, *error);
  }
  // Fills the summary side of the variant. Each failure above has already been reported through
  // output, so callers only pass its status on.
  return summary.value();
}

}  // namespace

// Each row ends in a function that stores the option's text in DemoOptions and returns nothing, or
// returns the message that explains why the text is refused. A refused text leaves the options as
// they were.
std::vector<DemoOption> approvalOptionTable() {
  std::vector<DemoOption> table;
  // A plain switch: its value name is empty and the function ignores the text it is given.
  table.push_back({"--completed", "", "", false, false, [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.approvalsCompleted = true;
                     return std::nullopt;
                   }});
  table.push_back({"--form", "F", "", false, false, [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     // An empty name is refused here because a set approvalForm makes runApprovals
                     // ask for that form's list instead of the recent one.
                     if (value.empty()) return "--form needs a form's link name";
                     options.approvalForm = value;
                     return std::nullopt;
                   }});
  table.push_back({"--from", "N", "", false, false, [](const std::string& text, DemoOptions& options) -> std::optional<std::string> {
                     int from = 0;
                     auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), from);
                     // from_chars stops at the first character it cannot use, so the end must be
                     // checked as well as the error. "12x" parses as 12 but stops at the x and is
                     // refused, "-1" parses and fails the range test, and a number too large for
                     // int reports an error.
                     if (text.empty() || error != std::errc() || end != text.data() + text.size() || from < 0 ||
                         from > kLargestApprovalIndex) {
                       return "--from wants a task index from 0 to " + std::to_string(kLargestApprovalIndex) + ", not " + text;
                     }
                     options.approvalFrom = from;
                     return std::nullopt;
                   }});
  table.push_back({"--comment", "TEXT", "", false, false, [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     // Unlike the form's name, an empty comment is accepted. runApprovalDecision
                     // sends the comment along with the decision.
                     options.approvalComment = value;
                     return std::nullopt;
                   }});
  return table;
}

// Returns the usage message when the names do not fit, and nothing when they are stored. The
// checks all come first, so a refused command line changes no option.
std::optional<std::string> takeApprovalArguments(const std::string& command, const std::vector<std::string>& positional,
                                                 DemoOptions& options) {
  bool blank = false;
  for (const auto& argument : positional) blank = blank || argument.empty();
  // The count must be settled before the names are read by index below.
  if (positional.size() != 5 || blank) {
    return command + " wants 5 names that are not empty: " + command + " W APP FORM RECORD ID";
  }
  // The order follows the usage text: W, APP, FORM, RECORD, ID. From here on approvalForm is set,
  // which fetchSummary and runApprovalDecision rely on when they read it without a test.
  options.appWorkspace = positional[0];
  options.appLinkName = positional[1];
  options.approvalForm = positional[2];
  options.recordID = positional[3];
  options.approvalID = positional[4];
  return std::nullopt;
}

// Reads one page and prints it; it does not follow loadMore. To see further tasks, the user runs
// the command again with a higher --from.
int runApprovals(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const ApprovalAPIInfo info = approvalList(options, options.approvalsCompleted);
  auto approval = session.await<Approval>([&](ResultCompletion<Approval> done) {
    // Only the list of a single form takes a start index. Without a form the recent approvals are
    // fetched, and --from has no effect on either the request or the title.
    if (options.approvalForm) {
      OMApprovalAPIService::fetchApprovalList(info, *options.approvalForm, options.approvalFrom.value_or(0), std::move(done));
    } else {
      OMApprovalAPIService::fetchRecentApprovalList(info, std::move(done));
    }
  });
  if (auto error = approval.error()) {
    // The list's reader cannot read the platform's refusal of an app it does not have.
    if (auto status = demoAppNotThere(session, options, "approvals", output)) return *status;
    return output.error("approvals", *error);
  }
  // A title may read "Pending approvals of w/app, form leave from task 20". The index shown is the
  // one sent, with 0 standing in for an option not given.
  std::string title = std::string(options.approvalsCompleted ? "Completed" : "Pending") + " approvals of " + appPath(options);
  if (options.approvalForm) {
    title += ", form " + *options.approvalForm + " from task " + std::to_string(options.approvalFrom.value_or(0));
  }
  printApproval(approval.value(), title, output);
  output.value(approvalJSON(approval.value()));
  return exitSuccess;
}

int runApproval(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  auto summary = fetchSummary(session, options, "approval", output);
  // An int in the variant means that fetchSummary has already told the failure, so nothing more is
  // printed here.
  if (const int* status = std::get_if<int>(&summary)) return *status;
  printSummary(std::get<ApprovalSummary>(summary), options.trace, output);
  output.value(summaryJSON(std::get<ApprovalSummary>(summary)));
  return exitSuccess;
}

// Carries out one decision in four steps: read the summary, find the button for the action, send
// the action, and look the record up in the completed list. A failure at any step ends the command
// with its own label.
int runApprovalDecision(const DemoSession& session, const DemoOptions& options, ApprovalStatus action,
                        DemoOutput& output) {
  const std::string step = options.command;
  auto fetched = fetchSummary(session, options, step + " (summary)", output);
  if (const int* status = std::get_if<int>(&fetched)) return *status;
  // Refers into fetched, and button below points into this summary in turn, so fetched must stay
  // alive and unchanged until the heading has been printed.
  const auto& summary = std::get<ApprovalSummary>(fetched);
  // Only through the summary's own button: a decision the user is not offered is not sent.
  const ApprovalButton* button = nullptr;
  std::string offered;
  // Runs through all the buttons even after a match, because the failure message lists each one
  // offered. If two buttons had the same action, the later one would be used.
  for (const auto& candidate : summary.approvalElement.actions) {
    if (candidate.action == action) button = &candidate;
    offered += (offered.empty() ? "" : ", ") + candidate.buttonName;
  }
  if (!button) {
    return output.fail(exitUnexpectedAnswer, step + ": the approval of " + options.recordID + " offers no " +
                                                 options.command + " button (it offers: " +
                                                 (offered.empty() ? std::string("none") : offered) + ")");
  }
  auto done = session.await<ApprovalAction>([&](ResultCompletion<ApprovalAction> completion) {
    // The whole summary goes with the request, not just the IDs, so it has to be the one the
    // button was taken from.
    OMApprovalAPIService::executeApprovalAction(button->action, options.approvalComment, summary, std::move(completion));
  });
  // Past this line the platform has accepted the decision. Any later error concerns only what is
  // shown about it.
  if (auto error = done.error()) return output.error(step, *error);
  output.heading(button->buttonName + " " + summary.approvalElement.approvalForm.formLinkName + " " +
                 summary.approvalElement.recordID);
  if (const auto& info = done.value().infoValue) output.line("  " + info->headerMessage + ": " + info->infoValue);
  // A missing list of follow-up tasks is treated as an empty one, so nothing is printed for it.
  for (const auto& task : done.value().openUrlTasks.value_or(std::vector<OpenUrlTask>{})) {
    output.line("  Next: " + task.originalString() + " (" + task.windowType().rawValue() + ")");
  }
  // Where the task stands now: the lists are asked again, as a host refreshes them.
  auto completed = session.await<Approval>([&](ResultCompletion<Approval> completion) {
    OMApprovalAPIService::fetchApprovalList(approvalList(options, true), *options.approvalForm, 0, std::move(completion));
  });
  // The label names the completed list, so that this error is not mistaken for a failure of the
  // decision itself.
  if (auto error = completed.error()) return output.error(step + " (completed list)", *error);
  std::optional<ApprovalTask> now;
  // Looks through the one page fetched from index 0. The loop does not stop at a match, so the
  // last task of the record on that page is the one kept.
  for (const auto& task : completed.value().tasks) {
    if (task.recordID == options.recordID) now = task;
  }
  output.line(now ? "  Now in the completed list: " + std::string(caseName(now->status))
                  : std::string("  Not in the completed list."));
  JSON json = actionJSON(done.value());
  // Null here goes with the text "Not in the completed list."
  json["completed"] = now ? JSON(caseName(now->status)) : JSON();
  output.value(json);
  return exitSuccess;
}

}  // namespace omcore::demo
