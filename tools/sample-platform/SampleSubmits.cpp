/*
 * Answers form submits and record updates over HTTP from JSON files in each app's folder, and
 * remembers in memory the records it accepted. A request is resolved to a form folder, whose
 * meta.json tells which fields are mandatory and whose submit.json supplies the reply texts. A
 * POST names the form directly, while a PATCH names a report and is matched to the form that lists
 * it. Accepted records go into saved_ under a lock, and savedRecords() reads them back by the same
 * folder path.
 */
#include "tools/sample-platform/SampleSubmits.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/sample-platform/SampleAppFolders.h"
#include "tools/sample-platform/SampleReply.h"
#include "tools/sample-platform/SampleText.h"

namespace omcore::tools {

namespace {

using JSON = nlohmann::ordered_json;

// A 404 carries code 2892 and every other status 2400.
void submitRefused(httplib::Response& res, int status, const std::string& message) {
  sendJSON(res, status, JSON{{"code", status == 404 ? 2892 : 2400}, {"message", message}});
}

// Gives nothing for a file that can't be opened, holds malformed JSON or holds something other
// than an object, so callers need just one check. The file is read again on each call, so an edit
// takes effect with the next request.
std::optional<JSON> submitFileObject(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  JSON json = JSON::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

/// The fields the meta marks mandatory, in meta order, with their display names (sections opened).
void mandatoryFields(const JSON& entries, std::vector<std::pair<std::string, std::string>>& found) {
  if (!entries.is_array()) return;
  for (const JSON& entry : entries) {
    if (!entry.is_object()) continue;
    // Type 28 is a section: its fields are appended at this point, which keeps the meta order, and
    // the section itself is never reported, even if it is flagged mandatory.
    if (entry.value("type", 0) == 28) {
      mandatoryFields(entry.value("fields", JSON::array()), found);
      continue;
    }
    const JSON& flag = entry.contains("is_mandatory") ? entry["is_mandatory"] : JSON();
    // nlohmann treats a boolean, a string and a number as unequal, so each accepted spelling needs
    // its own comparison. The string "1", for example, does not count.
    const bool mandatory = flag == JSON(true) || flag == JSON("true") || flag == JSON(1);
    if (!mandatory || !entry.contains("link_name") || !entry["link_name"].is_string()) continue;
    const std::string linkName = entry["link_name"];
    std::string display = entry.value("display_name", linkName);
    found.emplace_back(linkName, std::move(display));
  }
}

// Zero and false count as filled in, and so does a string of blanks or an array holding one empty
// string.
bool isEmptyValue(const JSON& value) {
  return value.is_null() || (value.is_string() && value.get<std::string>().empty()) ||
         (value.is_array() && value.empty()) || (value.is_object() && value.empty());
}

std::string withField(std::string text, const std::string& field) {
  static const std::string marker = "{{field}}";
  // The search resumes behind the inserted text, so a display name that itself contains the marker
  // is not expanded again and the loop ends. In "Enter a value for {{field}}" the marker is at 18;
  // with "Photo" the search goes on at 23.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + field.size())) {
    text.replace(at, marker.size(), field);
  }
  return text;
}

}  // namespace

SampleSubmits::SampleSubmits(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders,
                             std::function<void(const std::string& form)> bulkSubmitSaved)
    : appFolders_(std::move(appFolders)), bulkSubmitSaved_(std::move(bulkSubmitSaved)) {}

// The handlers stored in the server capture this object, so it has to outlive their use.
void SampleSubmits::installRoutes(httplib::Server& server) {
  // Answers a submit of `form` of the app folder, for the record `recordId` when one is named.
  auto answer = [this](const std::filesystem::path& formFolder, const std::optional<std::string>& recordId,
                       bool adds, const httplib::Request& req, httplib::Response& res) {
    const auto meta = submitFileObject(formFolder / "meta.json");
    const auto submit = submitFileObject(formFolder / "submit.json");
    if (!meta || !submit) return submitRefused(res, 404, "The form takes no submits");
    const JSON body = JSON::parse(req.body, nullptr, false);
    // An array is a bulk submit only when no record is named; an array sent to a single record is
    // refused with 400.
    const bool bulk = !recordId && body.is_object() && body.contains("data") && body["data"].is_array();
    if (!body.is_object() || !body.contains("data") || (!body["data"].is_object() && !bulk)) {
      return submitRefused(res, 400, "The body has no data");
    }
    std::vector<std::pair<std::string, std::string>> mandatory;
    mandatoryFields(meta->value("meta", JSON::object()).value("field_layout", JSON::array()), mandatory);
    // The reply to one record's data, and its new id when it was saved.
    auto reply = [&](const JSON& data, const std::optional<std::string>& id) {
      JSON errors = JSON::object();
      // Updates pass through here too, so a PATCH that leaves out a mandatory field is refused
      // like a new record. Errors are keyed by link name, while the message shows the display
      // name.
      for (const auto& [linkName, display] : mandatory) {
        if (!data.is_object() || !data.contains(linkName) || isEmptyValue(data[linkName])) {
          errors[linkName] = withField(submit->value("required", std::string("Enter a value for {{field}}")), display);
        }
      }
      if (!errors.empty()) {
        JSON failure = submit->value("failure", JSON{{"code", 2001}, {"message", "Invalid entries"}});
        failure["error"] = std::move(errors);
        return std::make_pair(failure, std::optional<std::string>());
      }
      JSON success = submit->value("success", JSON{{"code", 3000}, {"message", "Data Added Successfully"}});
      if (!success["data"].is_object()) success["data"] = JSON::object();
      // A new id is drawn only after validation passed, so refused records use up no numbers.
      const std::string saved = id ? *id : std::to_string(nextRecordId_++);
      success["data"]["ID"] = saved;
      // A record added from another form's lookup comes back as that lookup's new option: its text
      // is the value of the field "lookupValue" names.
      const bool fromLookup = req.has_param("formAccessType") && req.get_param_value("formAccessType") == "5";
      const JSON lookupValue = submit->value("lookupValue", JSON());
      if (fromLookup && lookupValue.is_string() && data.is_object() && data.contains(lookupValue.get<std::string>()) &&
          data[lookupValue.get<std::string>()].is_string()) {
        success["data"]["combinedlookupvalue"] = data[lookupValue.get<std::string>()];
      }
      return std::make_pair(success, std::optional<std::string>(saved));
    };
    std::vector<JSON> kept;
    // Records are gathered in kept without the lock and appended in one step, so a reader sees all
    // of a bulk submit or none of it.
    const auto keep = [&] {
      std::lock_guard guard(savedLock_);
      auto& list = saved_[formFolder.string()];
      list.insert(list.end(), kept.begin(), kept.end());
    };
    if (!bulk) {
      auto [answer, saved] = reply(body["data"], recordId);
      // A record added on its own is kept as a bulk submit's records are.
      if (adds && saved) {
        JSON record = body["data"];
        // Replaces any ID the client sent in its data.
        record["ID"] = *saved;
        kept.push_back(std::move(record));
        keep();
      }
      return sendJSON(res, 200, answer);
    }
    JSON results = JSON::array();
    // One result per record, in the order sent. A refused record does not stop the others, and the
    // outer code stays 3000 even if all fail.
    for (const JSON& data : body["data"]) {
      auto [answer, saved] = reply(data, std::nullopt);
      if (saved) {
        JSON record = data;
        record["ID"] = *saved;
        kept.push_back(std::move(record));
      }
      results.push_back(std::move(answer));
    }
    keep();
    // Runs after keep() has released the lock, so the callback can call savedRecords() without
    // deadlock and find the new records. It also runs when no record was accepted.
    if (bulkSubmitSaved_) bulkSubmitSaved_(formFolder.filename().string());
    sendJSON(res, 200, JSON{{"code", 3000}, {"result", std::move(results)}});
  };
  auto appFolder = [this](const std::string& workspace, const std::string& app) {
    return appFolderOf(appFolders_, workspace, app);
  };
  server.Post(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+))", [answer, appFolder](const httplib::Request& req, httplib::Response& res) {
    const auto folder = appFolder(req.matches[1], req.matches[2]);
    const std::string form = req.matches[3];
    // The form name becomes part of a path, so it is checked before it is joined to the folder.
    if (!folder || !isPlainName(form)) return submitRefused(res, 404, "No such form");
    answer(*folder / "forms" / form, std::nullopt, true, req, res);
  });
  auto update = [answer, appFolder](const httplib::Request& req, httplib::Response& res) {
    const auto folder = appFolder(req.matches[1], req.matches[2]);
    const std::string report = req.matches[3];
    std::optional<std::string> record;
    // Both PATCH routes share this handler: matches holds the whole path plus the groups, so its
    // size is 4 without a record segment and 5 with one.
    if (req.matches.size() > 4 && req.matches[4].matched) record = req.matches[4].str();
    if (!folder || !isPlainName(report) || (record && !isPlainName(*record))) {
      return submitRefused(res, 404, "No such report");
    }
    // The form that edits the report's records: the one whose submit.json lists the report.
    std::error_code error;
    // With the error code passed in, a missing forms folder gives an empty loop and ends in the
    // 404 below. The first form found that lists the report answers, and directory order is
    // unspecified, so a report should be listed by one form only.
    for (const auto& entry : std::filesystem::directory_iterator(*folder / "forms", error)) {
      const auto submit = submitFileObject(entry.path() / "submit.json");
      if (!submit || !submit->contains("reports") || !(*submit)["reports"].is_array()) continue;
      for (const JSON& listed : (*submit)["reports"]) {
        if (listed == JSON(report)) return answer(entry.path(), record, false, req, res);
      }
    }
    submitRefused(res, 404, "No form edits the report");
  };
  server.Patch(R"(/api/v2/([^/]+)/([^/]+)/view/([^/]+))", update);
  server.Patch(R"(/api/v2/([^/]+)/([^/]+)/view/([^/]+)/([^/]+))", update);
}

std::vector<nlohmann::ordered_json> SampleSubmits::savedRecords(const std::string& workspace, const std::string& app,
                                                                const std::string& form) const {
  const auto folder = appFolderOf(appFolders_, workspace, app);
  if (!folder) return {};
  std::lock_guard guard(savedLock_);
  // This key has to be spelled exactly as the routes build it, folder, "forms", form, or the
  // records are not found. The result is a copy, so callers can use it after the lock is released.
  const auto found = saved_.find((*folder / "forms" / form).string());
  return found == saved_.end() ? std::vector<nlohmann::ordered_json>{} : found->second;
}

}  // namespace omcore::tools
