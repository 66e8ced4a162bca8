#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace httplib {
class Server;
}

namespace omcore::tools {

/// The sample platform's answers for lookup and choice fields, from forms/<form>/options/ of an
/// app's folder, read on each request:
///
/// - GET ".../<w>/<a>/form/<form>/field/<field>/options" serves <field>.json, {"options": [...]}
///   (a subform's field is "<subform>.<field>"), as {"code":3000,"options":[page]}. The page starts
///   at the 0-based "from" (0 when absent) and holds at most "limit" options (200 when absent, at
///   least 1). A "searchkey" text keeps the options whose "text" contains it, in any case (an
///   advanced search's criteria, sent with "advanced_lookup_search", filter nothing). An option
///   may name the values of the fields it depends on under "when" ({"Customer": "c1"} or a list):
///   it is kept only when the query carries each such field with one of them (a multi-select's
///   values come joined by ","); "when" itself is never sent.
/// - GET ".../field/<field>/displayfields" serves <field>.displayfields.json as it stands.
/// - POST "mobileapi/v2/<w>/<a>/form/<form>/getcrmvalues" serves crm-<id>.json, {"data": [...]}
///   (or "users"), for the field component "id": pages of "per_page" records (50 when absent),
///   "page" counted from 1, "word" kept by any string member containing it, any case; "crmRecId"
///   asks for the one record of that "id".
/// - GET "crm/v2/<module>/<id>" answers the CRM server's record request from the data folder's
///   crm/<module>.json, {"data": [...]}, as {"data":[the record]} (404 when it has none).
///
/// Names in paths are plain names only; anything else is 404 with the platform's codes.
class SampleLookups {
 public:
  SampleLookups(std::filesystem::path dataDirectory,
                std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders);

  void installRoutes(httplib::Server& server);

 private:
  std::filesystem::path dataDirectory_;
  std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders_;
};

}  // namespace omcore::tools
