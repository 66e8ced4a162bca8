#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace httplib {
class Server;
}

namespace omcore::tools {

/// The sample platform's answers to submits and updates, from forms/<form>/submit.json of an app's
/// folder: {"reports": [report link names whose records the form edits], "success": reply,
/// "failure": reply, "required": message with "{{field}}" for the field's display name}.
///
/// POST ".../<w>/<a>/form/<form>" and PATCH ".../<w>/<a>/view/<report>[/<record>]" (the form is
/// the one whose "reports" list the report) read the body's "data": when a field the form's meta
/// marks "is_mandatory" is missing or empty there, the "failure" reply with one field error per
/// such field (in meta order); otherwise the "success" reply with "data"."ID" the record of the
/// path, or a new id for a new record or several records. Bodies without "data" are refused (400).
/// A record added in a form opened from another form's lookup ("formAccessType" 5) also carries
/// "data"."combinedlookupvalue", the text of the field submit.json names under "lookupValue".
///
/// A bulk submit (a POST whose "data" is a list of objects, the entries a device stored offline) is
/// answered with one "result" element per object, in order: the "success" reply with a new "ID",
/// or the "failure" reply with the field errors of that object's missing mandatory fields. The
/// objects saved, and the "data" of each record a POST added on its own, are kept with their new
/// "ID", in the order they arrived, for `savedRecords` (a report file whose "records_of_form"
/// names the form lists them).
class SampleSubmits {
 public:
  /// `bulkSubmitSaved` (may be empty) hears each bulk submit once its records are saved, before the
  /// reply goes out.
  SampleSubmits(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders,
                std::function<void(const std::string& form)> bulkSubmitSaved = {});

  void installRoutes(httplib::Server& server);

  /// The "data" objects the form's submits saved (bulk, or one record added), each with its new
  /// "ID", in arrival order.
  std::vector<nlohmann::ordered_json> savedRecords(const std::string& workspace, const std::string& app,
                                                   const std::string& form) const;

 private:
  std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders_;
  std::atomic<std::int64_t> nextRecordId_{4200001};
  std::function<void(const std::string& form)> bulkSubmitSaved_;
  mutable std::mutex savedLock_;
  std::map<std::string, std::vector<nlohmann::ordered_json>> saved_;
};

}  // namespace omcore::tools
