/*
 * Keeps approval tasks, blueprint stages and push switches in memory and answers the HTTP requests
 * that read or change them. The constructor loads and checks each app's files, and the replies
 * lean on those checks instead of testing the data again. Each handler locks one shared mutex,
 * finds its app or report, and lets a State method build the reply while the lock is held. Actions
 * and transitions change only the memory, so a new object starts again from the files.
 */
#include "tools/sample-platform/SampleCollaboration.h"

#include <httplib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "tools/sample-platform/SamplePlatformServer.h"
#include "tools/sample-platform/SampleReply.h"
#include "tools/sample-platform/SampleText.h"

namespace omcore::tools {

using JSON = nlohmann::ordered_json;

namespace {

// Goes out both with status 200, through refuse, and with status 404 when an approval action finds
// no app or no task.
constexpr int kRefused = 2999;

// Used while loading only. Broken JSON and JSON that is not an object end in the same error, and
// the file's path is part of the message so that the faulty data can be found.
JSON readSampleJSON(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SampleDataError(file.string() + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  JSON value = JSON::parse(text.str(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) throw SampleDataError(file.string() + ": not a JSON object");
  return value;
}


/// The platform's refusal shape at status 200.
void refuse(httplib::Response& res, const std::string& message) {
  sendJSON(res, 200, JSON{{"code", kRefused}, {"message", message}});
}

// Keeps an absent parameter apart from one given with empty text. list needs this: no form name
// means all forms, while an unknown one is refused.
std::optional<std::string> queryValue(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

using AppNames = std::pair<std::string, std::string>;
using ReportKey = std::tuple<std::string, std::string, std::string>;

// The task stays in its JSON form, so a reply can copy members out of it directly.
struct ApprovalTaskState {
  JSON task;  // as read; "status", "values" and "history" change
};

// The tasks keep the order of the file, which is the order list pages through. Neither list grows
// or shrinks after loading, so pointers to their elements stay valid while a reply is built.
struct AppApprovals {
  JSON forms;  // array of {"key","value","report"}
  std::size_t pageSize = 10;
  std::vector<ApprovalTaskState> tasks;
};

// The definition stays as loaded and only the stage of a record moves. A record that is absent
// from the stages map has no blueprint, and both blueprint requests test for that first.
struct Blueprint {
  JSON definition;                              // blueprint_id, blueprint_field, stages
  std::map<std::string, std::string> stages;    // record -> current stage
};

// Zero marks an unknown status. loadApprovals rejects such a task, and the three statuses that act
// can set all have a code, so a listed task does not go out with 0.
int statusCode(const std::string& status) {
  if (status == "pending") return 1;
  if (status == "recalled") return 3;
  if (status == "approved") return 4;
  if (status == "rejected") return 5;
  return 0;
}

/// The first millisecond (UTC) of the day a text "15 Dec 2026" names, or nothing for another text.
std::optional<std::int64_t> dayOfDateText(const std::string& text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int day = 0, year = 0;
  char month[4] = {};
  char rest = 0;
  // The last conversion must find nothing: "15 Dec 2026" fills three values, while "15 Dec 2026x"
  // or a trailing space fills a fourth and is refused. The widths keep the month within its four
  // bytes, including the terminator.
  if (std::sscanf(text.c_str(), "%2d %3s %4d%c", &day, month, &year, &rest) != 3 || day < 1 || day > 31) {
    return std::nullopt;
  }
  unsigned m = 0;
  while (m < 12 && std::string(kMonths[m]) != month) ++m;
  // No name matched. The comparison is exact, so "dec" or "DEC" is refused too.
  if (m == 12) return std::nullopt;
  // Days since 1970-01-01 of a civil date (proleptic Gregorian).
  const int y = year - (m < 2 ? 1 : 0);
  // Years here start in March, which puts the leap day at the end of a year, so January and
  // February belong to the year before. An era is a block of 400 such years; the shift by 399
  // makes the division round down for negative years, as integer division would round towards
  // zero.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Counts months from March: March (2) gives 0, December (11) gives 9, January (0) gives 10 and
  // February (1) gives 11.
  const unsigned mp = (m + 10) % 12;
  // The fraction yields the days before the month, counted from 1 March. For 15 December it is
  // (153 * 9 + 2) / 5 = 275, and with 14 more days the result is 289.
  const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970. For
  // 15 Dec 2026 the era is 5 and doe is 26 * 365 + 6 + 289 = 9785, so days is 730485 + 9785 -
  // 719468 = 20802.
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
  return days * 86400000;
}

}  // namespace

// The mutex guards all the maps. The load methods run without it, from the constructor, before a
// route can reach the state; the other methods expect the caller to hold it.
struct SampleCollaboration::State {
  std::mutex mutex;
  std::map<AppNames, AppApprovals> approvals;
  std::map<ReportKey, Blueprint> blueprints;
  // The reports that have a data file. The push switch routes accept only these.
  std::set<ReportKey> reports;
  std::map<ReportKey, bool> pushSwitches;

  // Builds the whole result in a local value and stores it as the last step. The checks here are
  // what lets list, listTask, summary and act read the members without testing them again.
  void loadApprovals(const AppNames& app, const std::filesystem::path& file) {
    JSON data = readSampleJSON(file);
    AppApprovals result;
    needSampleData(data.contains("forms") && data["forms"].is_array(), file, "no \"forms\" list");
    std::set<std::string> formNames;
    for (const auto& form : data["forms"]) {
      // A missing member reads as null, which is no string, so absent and wrongly typed members
      // fail the same check. The object test comes first because value() throws on anything else.
      needSampleData(form.is_object() && form.value("key", JSON()).is_string() && form.value("value", JSON()).is_string(), file,
           "a form needs the texts \"key\" and \"value\"");
      formNames.insert(form["key"].get<std::string>());
    }
    result.forms = data["forms"];
    // Without a positive whole number the default of 10 stays. A page size of 0 would give empty
    // pages that still announce more to load.
    if (data.contains("page_size") && data["page_size"].is_number_unsigned() && data["page_size"].get<std::size_t>() > 0) {
      result.pageSize = data["page_size"].get<std::size_t>();
    }
    needSampleData(data.contains("tasks") && data["tasks"].is_array(), file, "no \"tasks\" list");
    for (const auto& task : data["tasks"]) {
      needSampleData(task.is_object(), file, "a task is not an object");
      for (const char* key : {"form", "record", "approval_id", "status", "submitter", "requested_by", "hours", "date"}) {
        needSampleData(task.value(key, JSON()).is_string(), file, std::string("a task needs the text \"") + key + "\"");
      }
      needSampleData(formNames.count(task["form"].get<std::string>()) == 1, file, "a task names a form that is not listed");
      // Checked against statusCode, so a new status has to be added there before the data may use
      // it.
      needSampleData(statusCode(task["status"].get<std::string>()) != 0, file, "a task's status is not known");
      needSampleData(task.value("day", JSON()).is_number_integer(), file, "a task needs the integer \"day\"");
      // The list groups by "day" and shows "date": one day, or a list would contradict itself.
      needSampleData(dayOfDateText(task["date"].get<std::string>()) == task["day"].get<std::int64_t>(), file,
           "a task's \"day\" is not the first millisecond of its \"date\" " + task["date"].get<std::string>());
      for (const char* key : {"list_values", "meta", "values", "history"}) {
        needSampleData(task.value(key, JSON()).is_array(), file, std::string("a task needs the list \"") + key + "\"");
      }
      // The two lists belong together by position: act finds a field in "meta" and writes the
      // value at the same index.
      needSampleData(task["meta"].size() == task["values"].size(), file, "a task has not one value per field");
      result.tasks.push_back(ApprovalTaskState{task});
    }
    approvals[app] = std::move(result);
  }

  // Takes the stages and transitions from the blueprint file and the records that take part from
  // the report's own data. Each marked record gets its starting stage from the blueprint's
  // "records".
  void loadBlueprint(const ReportKey& report, const std::filesystem::path& file, const std::filesystem::path& reportFile) {
    JSON definition = readSampleJSON(file);
    needSampleData(definition.contains("stages") && definition["stages"].is_object(), file, "no \"stages\" object");
    for (const auto& [stage, transitions] : definition["stages"].items()) {
      needSampleData(transitions.is_array(), file, "the stage " + stage + " holds no list of transitions");
      for (const auto& transition : transitions) {
        needSampleData(transition.is_object() && transition.value("transition_id", JSON()).is_string() &&
                 transition.value("display_name", JSON()).is_string() && transition.value("to", JSON()).is_string(),
             file, "a transition of " + stage + " needs \"transition_id\", \"display_name\" and \"to\"");
        // A transition may lead only to a listed stage, so after any move the record's new stage
        // can be looked up in the definition.
        needSampleData(definition["stages"].contains(transition["to"].get<std::string>()), file,
             "a transition of " + stage + " leads to a stage that is not listed");
      }
    }
    Blueprint blueprint{definition, {}};
    const JSON reportData = readSampleJSON(reportFile);
    // value() returns a copy, and binding it to this reference keeps the copy alive until the
    // method ends.
    const JSON& stages = definition.value("records", JSON::object());
    for (const auto& record : reportData.value("data", JSON::array())) {
      // Records without the mark get no entry in the stages map, even when the blueprint file
      // names a stage for them.
      if (!record.is_object() || record.value("om_blueprint", false) != true) continue;
      const std::string id = record.value("ID", std::string());
      needSampleData(stages.contains(id) && stages[id].is_string() && definition["stages"].contains(stages[id].get<std::string>()),
           file, "the record " + id + " is marked for a blueprint but has no known stage");
      blueprint.stages[id] = stages[id].get<std::string>();
    }
    blueprints[report] = std::move(blueprint);
  }

  // --- approvals ------------------------------------------------------------------------------

  const JSON* formOf(const AppApprovals& app, const std::string& key) const {
    // The result points into the app's own list, or is null for an unknown key. A linear search
    // also keeps the forms in file order for the list reply.
    for (const auto& form : app.forms) {
      if (form["key"] == key) return &form;
    }
    return nullptr;
  }

  // Translates the member names of the data file into those of the reply, and the status word into
  // its number. The values are the short "list_values", not the full "values" that summary sends.
  JSON listTask(const AppApprovals& app, const JSON& task) const {
    const JSON* form = formOf(app, task["form"]);
    return JSON{{"recordid", task["record"]},       {"submitter", task["submitter"]},
                {"hours", task["hours"]},           {"approvalid", task["approval_id"]},
                {"formlinkname", task["form"]},     {"displayname", form ? (*form)["value"] : JSON("")},
                {"status", statusCode(task["status"])}, {"values", task["list_values"]}};
  }

  // Checks the parameters, filters the tasks, cuts out one page and groups it by day and date. The
  // filter comes before the cut, so fromIDX counts matching tasks and not all tasks of the app.
  void list(const AppApprovals& app, const httplib::Request& req, httplib::Response& res) const {
    const auto status = queryValue(req, "status");
    // An absent status compares unequal to both texts and is therefore refused too.
    if (status != "om_pending" && status != "om_completed") {
      refuse(res, "An approval list is \"om_pending\" or \"om_completed\"");
      return;
    }
    const bool pending = *status == "om_pending";
    const auto form = queryValue(req, "formLinkName");
    if (form && !formOf(app, *form)) {
      refuse(res, "The app has no approval form " + *form);
      return;
    }
    std::size_t from = 0;
    if (const auto text = queryValue(req, "fromIDX")) {
      // Only digits, and at least one but no more than seven, reach the conversion below, so it
      // can neither throw nor overflow.
      if (text->empty() || text->size() > 7 || text->find_first_not_of("0123456789") != std::string::npos) {
        refuse(res, "fromIDX must be a number from 0 to 1000000");
        return;
      }
      from = std::stoul(*text);
    }
    std::vector<const JSON*> selected;
    for (const auto& state : app.tasks) {
      // Completed means every status other than pending, so approved, rejected and recalled tasks
      // share one list.
      if ((state.task["status"] == "pending") != pending) continue;
      if (form && state.task["form"] != *form) continue;
      selected.push_back(&state.task);
    }
    JSON groups = JSON::array();
    // Days in the order their first task comes, and inside a day its dates in the same order.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, JSON>>>> days;
    // With 25 matches and a page size of 10, fromIDX 10 sends the tasks 10 to 19 and fromIDX 20
    // sends 20 to 24. A start past the end gives an empty page, not an error.
    for (std::size_t i = from; i < selected.size() && i < from + app.pageSize; ++i) {
      const JSON& task = *selected[i];
      const std::string day = std::to_string(task["day"].get<std::int64_t>());
      auto dayAt = std::find_if(days.begin(), days.end(), [&](const auto& d) { return d.first == day; });
      // insert returns the place of the new element. The old iterator could not be used, as
      // growing the vector may move its elements.
      if (dayAt == days.end()) dayAt = days.insert(days.end(), {day, {}});
      const std::string date = task["date"];
      auto dateAt = std::find_if(dayAt->second.begin(), dayAt->second.end(), [&](const auto& d) { return d.first == date; });
      if (dateAt == dayAt->second.end()) dateAt = dayAt->second.insert(dayAt->second.end(), {date, JSON::array()});
      dateAt->second.push_back(listTask(app, task));
    }
    // Each day and each date becomes an object with a single member, for example {"1797292800000":
    // [{"15 Dec 2026": [tasks]}]}. The surrounding arrays carry the order.
    for (auto& [day, dates] : days) {
      JSON inner = JSON::array();
      for (auto& [date, tasks] : dates) inner.push_back(JSON{{date, tasks}});
      groups.push_back(JSON{{day, inner}});
    }
    JSON forms = JSON::array();
    // Only the key and the name go out; the form's "report" is left for act, which builds a link
    // from it.
    for (const auto& f : app.forms) forms.push_back(JSON{{"key", f["key"]}, {"value", f["value"]}});
    // More is left when the next start still lies inside the matches: with 25 matches, 10 + 10 <
    // 25 holds, while 20 + 10 < 25 does not.
    sendJSON(res, 200,
             JSON{{"approvalforms", forms}, {"loadmore", from + app.pageSize < selected.size()}, {"data", groups}});
  }

  // Returns the first task of this form and record, as a pointer to the stored task, so that act
  // can change it in place.
  ApprovalTaskState* findTask(AppApprovals& app, const std::string& form, const std::string& record) {
    for (auto& state : app.tasks) {
      if (state.task["form"] == form && state.task["record"] == record) return &state;
    }
    return nullptr;
  }

  void summary(AppApprovals& app, const httplib::Request& req, httplib::Response& res) {
    const auto form = queryValue(req, "formLinkName");
    const auto record = queryValue(req, "recLinkId");
    const auto approvalID = queryValue(req, "approvalId");
    ApprovalTaskState* state = form && record ? findTask(app, *form, *record) : nullptr;
    // The approval id has to match as well, so a client holding the id of another approval is
    // refused and not shown this one.
    if (!state || state->task["approval_id"] != approvalID.value_or("")) {
      refuse(res, "No approval " + approvalID.value_or("") + " of record " + record.value_or(""));
      return;
    }
    const JSON& task = state->task;
    const bool pending = task["status"] == "pending";
    const JSON* formInfo = formOf(app, task["form"]);
    // The two enabled flags follow the conditions that act tests, so a client offers just the
    // actions that would be accepted. Change them together.
    sendJSON(res, 200,
             JSON{{"approvalelement",
                   {{"requestedby", task["requested_by"]},
                    {"recordid", task["record"]},
                    {"isapprovalfinished", !pending},
                    {"formlinkname", task["form"]},
                    {"displayname", formInfo ? (*formInfo)["value"] : JSON("")},
                    {"approvebutton", "Approve"},
                    {"rejectbutton", "Reject"},
                    {"isactionsenabled", pending},
                    {"isrecallenabled", pending && task.value("recall_enabled", false)}}},
                  {"recordhistory", task["history"]},
                  {"meta", task["meta"]},
                  {"values", task["values"]}});
  }

  // Carries out one action on a task: it sets the status, adds a history entry, fills the note
  // fields and answers with a list of client tasks. The change stays in memory, so the task moves
  // from the pending to the completed list at once.
  void act(AppApprovals& app, const std::string& form, const std::string& record, const std::string& action,
           const httplib::Request& req, httplib::Response& res, const std::string& serverURL) {
    // Holds the history's wording and icon for each action, and doubles as the list of accepted
    // actions. The key becomes the task's new status, so statusCode must know it as well.
    static const std::map<std::string, std::pair<std::string, std::string>> words = {
        {"approved", {"Approved", "approve"}}, {"rejected", {"Rejected", "reject"}}, {"recalled", {"Recalled", "recall"}}};
    const auto word = words.find(action);
    ApprovalTaskState* state = findTask(app, form, record);
    if (word == words.end() || !state) {
      sendJSON(res, 404, JSON{{"code", kRefused}, {"message", "No approval task " + form + "/" + record + "/" + action}});
      return;
    }
    // A reference, not a copy: the assignments below change the stored task.
    JSON& task = state->task;
    // Leaving "pending" is final, so repeating the same request does not add a second history
    // entry. A recall also needs the task's own permission, which is off unless the data sets it.
    if (task["status"] != "pending" || (action == "recalled" && !task.value("recall_enabled", false))) {
      // Still the reply's own shape, so a client shows the message rather than a broken reply.
      sendJSON(res, 200, JSON::array({JSON{{"task", 71},
                                           {"infoValue", {"This task can no longer be " + action + "."}},
                                           {"headerMsg", "Not done"}}}));
      return;
    }
    const std::string comment = queryValue(req, "comment").value_or("");
    task["status"] = action;
    task["history"].push_back(JSON{{"displaytime", "now"},
                                   {"approvedby", "Demo User"},
                                   {"displayperiod", "Today"},
                                   {"timestamp", "0"},
                                   {"approvalelemententity",
                                    {{"comments", comment},
                                     {"actionicon", word->second.second},
                                     {"submitterid", "demo.user"},
                                     {"action", word->second.first},
                                     {"approvalid", task["approval_id"]}}}});
    // The comment goes into the record's rich-text note: HTML, so escaped.
    for (std::size_t i = 0; i < task["meta"].size(); ++i) {
      // Each field of this type has its value replaced, not extended. With the action "approved"
      // and the comment "ok", the text becomes "<p>approved: ok</p>" under the field's link name.
      if (task["meta"][i].value("type", 0) != 24) continue;
      const std::string link = task["meta"][i].value("linkname", std::string());
      task["values"][i] = JSON{{link, "<p>" + htmlEscaped(action + ": " + comment) + "</p>"}};
    }
    const JSON* formInfo = formOf(app, form);
    const std::string displayName = formInfo ? (*formInfo)["value"].get<std::string>() : form;
    const std::string report = formInfo ? formInfo->value("report", std::string()) : std::string();
    JSON reply = JSON::array();
    reply.push_back(JSON{{"task", 71},
                         {"infoValue", {displayName + " " + record + " " + action + ".", "Comment: " + comment}},
                         {"headerMsg", word->second.first}});
    // A form without a report has no place to show the record, so the reply then holds the message
    // alone.
    if (!report.empty()) {
      reply.push_back(JSON{{"task", 280},
                           {"urlString", serverURL + "/#Report:" + report + "?ID=" + record},
                           {"windowType", "same window"}});
    }
    sendJSON(res, 200, reply);
  }

  // --- blueprints -----------------------------------------------------------------------------

  JSON transitionsOf(const Blueprint& blueprint, const std::string& stage) const {
    JSON transitions = JSON::array();
    // Indexing a const object requires the key to exist. loadBlueprint guarantees that for the
    // starting stages and for the target of each transition.
    for (const auto& transition : blueprint.definition["stages"][stage]) {
      // Copies only what a client may show. The target stage "to" is left out; execute looks it up
      // itself from the transition id.
      JSON offered{{"transition_id", transition["transition_id"]},
                   {"display_name", transition["display_name"]},
                   {"is_completed", false}};
      if (transition.contains("description")) offered["description"] = transition["description"];
      if (transition.contains("confirmation_message")) offered["confirmation_message"] = transition["confirmation_message"];
      transitions.push_back(offered);
    }
    return transitions;
  }

  void blueprintInfo(const ReportKey& report, const std::string& record, httplib::Response& res) const {
    const auto found = blueprints.find(report);
    // The report may have no blueprint at all, or the record may not take part in it; both get the
    // same answer.
    if (found == blueprints.end() || !found->second.stages.count(record)) {
      refuse(res, "The record " + record + " has no blueprint");
      return;
    }
    const Blueprint& blueprint = found->second;
    const std::string stage = blueprint.stages.at(record);
    sendJSON(res, 200,
             JSON{{"code", kSuccess},
                  {"blueprint_info",
                   {{"blueprint_id", blueprint.definition.value("blueprint_id", JSON(0))},
                    {"blueprint_field", blueprint.definition.value("blueprint_field", JSON(""))},
                    {"current_stage", stage},
                    {"transitions", transitionsOf(blueprint, stage)}}}});
  }

  // Moves a record along one transition of its current stage. The three ids come from the "data"
  // object of the body and the report from the address, and nothing changes unless all of them
  // fit.
  void execute(const ReportKey& report, const httplib::Request& req, httplib::Response& res) {
    // A body that is not JSON does not throw here. It leaves all three texts empty and so ends in
    // a refusal below.
    const JSON body = JSON::parse(req.body, nullptr, false);
    const JSON data = body.is_object() ? body.value("data", JSON()) : JSON();
    const auto text = [&](const char* key) -> std::string {
      return data.is_object() && data.value(key, JSON()).is_string() ? data[key].get<std::string>() : std::string();
    };
    const std::string record = text("ID");
    const std::string transitionID = text("transition_id");
    const std::string blueprintID = text("blueprint_id");
    const auto found = blueprints.find(report);
    // This test must come before the stage is fetched with the index operator, which would add an
    // entry for an unknown record.
    if (found == blueprints.end() || !found->second.stages.count(record)) {
      refuse(res, "The record " + record + " has no blueprint");
      return;
    }
    Blueprint& blueprint = found->second;
    // The id in the file may be a number or a text, while the request sends text. The number 77
    // matches "77" through its JSON text; a text id would have quotes there, so the second
    // comparison takes it as a plain string.
    if (blueprint.definition.value("blueprint_id", JSON(0)).dump() != blueprintID &&
        blueprint.definition.value("blueprint_id", JSON("")) != blueprintID) {
      refuse(res, "The record " + record + " runs another blueprint");
      return;
    }
    // A reference into the map, so assigning to it moves the record.
    std::string& stage = blueprint.stages[record];
    // Only the transitions of the current stage are searched, so an id that belongs to another
    // stage is refused. The list is picked once, before the stage changes, and the method returns
    // right after the move.
    for (const auto& transition : blueprint.definition["stages"][stage]) {
      if (transition["transition_id"] != transitionID) continue;
      stage = transition["to"].get<std::string>();
      sendJSON(res, 200,
               JSON{{"code", kSuccess},
                    {"tasks", JSON::array({JSON{{"task", "success_message"},
                                                {"message", "Record " + record + " moved to " + stage}}})}});
      return;
    }
    refuse(res, "The stage " + stage + " offers no transition " + transitionID);
  }
};

// Loads the data of all apps before any request is served. Faulty sample data throws from here, so
// the object does not come into being with half of it.
SampleCollaboration::SampleCollaboration(const std::map<AppNames, std::filesystem::path>& appFolders)
    : state_(std::make_unique<State>()) {
  for (const auto& [app, folder] : appFolders) {
    // Approvals are optional: an app without the file gets no entry, and its approval requests are
    // refused.
    if (std::filesystem::exists(folder / "approvals.json")) state_->loadApprovals(app, folder / "approvals.json");
    std::error_code ignored;
    // With the error code given, a missing reports folder yields an empty walk and not an
    // exception, so an app may have no reports.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "reports", ignored)) {
      if (entry.path().extension() != ".json") continue;
      const std::string report = entry.path().stem().string();
      // Report names serve as keys that requests look up, and as the file name of the blueprint
      // below.
      if (!isPlainName(report)) continue;
      const ReportKey key{app.first, app.second, report};
      state_->reports.insert(key);
      const auto blueprint = folder / "blueprints" / (report + ".json");
      // The report's own data file goes along because it marks the records that take part in the
      // blueprint.
      if (std::filesystem::exists(blueprint)) state_->loadBlueprint(key, blueprint, entry.path());
    }
  }
}

// Defined here because the unique_ptr can delete State only where that type is complete.
SampleCollaboration::~SampleCollaboration() = default;

// The handlers hold a plain pointer to the state, so this object must outlive the server's use of
// them. Each takes the lock for its whole run, because replies are built from references into the
// shared maps.
void SampleCollaboration::installRoutes(httplib::Server& s, std::function<std::string()> serverURL) {
  State* state = state_.get();
  // One address serves two replies: with "recLinkId" the summary of a single record's approval,
  // without it the list.
  s.Get(R"(/mobileapi/v2/([^/]+)/([^/]+)/approvals)", [state](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(state->mutex);
    const auto app = state->approvals.find({req.matches[1], req.matches[2]});
    if (app == state->approvals.end()) {
      refuse(res, "The app has no approvals");
    } else if (req.has_param("recLinkId")) {
      state->summary(app->second, req, res);
    } else {
      state->list(app->second, req, res);
    }
  });
  // The address carries form, record and action in this order, and act gets them as the groups 3
  // to 5. The base URL is asked for on each request, for the link in the reply.
  s.Get(R"(/mobileapi/v2/([^/]+)/([^/]+)/approval-action/([^/]+)/([^/]+)/([^/]+))",
        [state, serverURL](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(state->mutex);
          const auto app = state->approvals.find({req.matches[1], req.matches[2]});
          if (app == state->approvals.end()) {
            sendJSON(res, 404, JSON{{"code", kRefused}, {"message", "The app has no approvals"}});
            return;
          }
          state->act(app->second, req.matches[3], req.matches[4], req.matches[5], req, res, serverURL());
        });
  s.Get(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/([^/]+)/transitions)",
        [state](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard lock(state->mutex);
          state->blueprintInfo({req.matches[1], req.matches[2], req.matches[3]}, req.matches[4], res);
        });
  s.Post(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/blueprint/execute)",
         [state](const httplib::Request& req, httplib::Response& res) {
           std::lock_guard lock(state->mutex);
           state->execute({req.matches[1], req.matches[2], req.matches[3]}, req, res);
         });
  // Makes the handler for either direction, so that switching on and off differ only in the HTTP
  // method and the stored flag.
  const auto pushSwitch = [state](bool on) {
    return [state, on](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(state->mutex);
      const ReportKey key{req.matches[1], req.matches[2], req.matches[3]};
      if (!state->reports.count(key)) {
        refuse(res, "No report " + std::get<2>(key));
        return;
      }
      // Setting a switch again to the value it has succeeds in the same way, so a client may
      // repeat the request.
      state->pushSwitches[key] = on;
      sendJSON(res, 200, JSON{{"code", kSuccess}, {"push_enabled", on}});
    };
  };
  s.Post(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/pushnotification)", pushSwitch(true));
  s.Delete(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/pushnotification)", pushSwitch(false));
}

}  // namespace omcore::tools
