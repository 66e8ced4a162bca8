/*
 * Serves lookup options, display fields and CRM records from JSON files that are opened anew for
 * each request. The form routes first turn the path into the form's options folder, then load one
 * file through lookupFileObject, filter its entries by the query and cut out a page. The single
 * record route skips the app folders and reads the data folder's crm files. No state changes after
 * construction, so the handlers need no lock.
 */
#include "tools/sample-platform/SampleLookups.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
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

void lookupRefused(httplib::Response& res, int status, int code, const std::string& message) {
  sendJSON(res, status, JSON{{"code", code}, {"message", message}});
}

// A file that cannot be opened, is no JSON or holds something other than an object all give
// nothing, so callers answer the three cases alike.
std::optional<JSON> lookupFileObject(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  JSON json = JSON::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

// Keeps an absent parameter apart from an empty one: "searchkey=" gives an empty text, no
// searchkey gives nothing.
std::optional<std::string> queryText(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

/// A whole number of at least `minimum`; `fallback` when absent, nothing when it is not one.
std::optional<std::int64_t> queryCount(const httplib::Request& req, const char* name, std::int64_t fallback,
                                       std::int64_t minimum) {
  const auto text = queryText(req, name);
  if (!text) return fallback;
  std::int64_t value = 0;
  const char* end = text->data() + text->size();
  // The whole text must be the number: "12x" stops early, while an empty text, "+5" or a value
  // beyond 64 bits is an error. An empty parameter is therefore refused and does not take the
  // fallback.
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end || value < minimum) return std::nullopt;
  return value;
}

// Works byte by byte. The lambda takes unsigned char because tolower is undefined for negative
// values, which bytes above 127 would be where char is signed.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Only `text` is lowered here; the caller must pass the part already lowered, or capitals in it
// would never match.
bool containsAnyCase(const std::string& text, const std::string& loweredPart) {
  return lowered(text).find(loweredPart) != std::string::npos;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> splitOnCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (auto comma = text.find(','); ; comma = text.find(',', from)) {
    parts.push_back(text.substr(from, comma == std::string::npos ? comma : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return parts;
}

/// Whether the query carries, for every field the option's "when" names, one of its values.
bool dependentValuesMatch(const JSON& option, const httplib::Request& req) {
  const auto when = option.find("when");
  if (when == option.end()) return true;
  // A "when" that is no object can never be met, so its option is hidden; an empty object sets no
  // condition and keeps it.
  if (!when->is_object()) return false;
  for (const auto& [field, wanted] : when->items()) {
    const auto sent = queryText(req, field.c_str());
    if (!sent) return false;
    // With "when" {"Customer": ["c1", "c2"]} and the query Customer=c2,c9, the sent values are c2
    // and c9, and c2 is enough for a match.
    const auto values = splitOnCommas(*sent);
    const auto named = [&values](const JSON& value) {
      return value.is_string() && std::find(values.begin(), values.end(), value.get<std::string>()) != values.end();
    };
    // An empty list of wanted values matches nothing, and neither does a value that is not text,
    // such as a number.
    const bool matched = wanted.is_array() ? std::any_of(wanted.begin(), wanted.end(), named) : named(wanted);
    if (!matched) return false;
  }
  return true;
}

/// Whether any string member of a CRM record contains `loweredWord`.
bool recordHasWord(const JSON& record, const std::string& loweredWord) {
  if (record.is_string()) return containsAnyCase(record.get<std::string>(), loweredWord);
  // Descends into nested objects and arrays by their values; member names are not searched, and
  // numbers, booleans and nulls never match.
  if (!record.is_structured()) return false;
  return std::any_of(record.begin(), record.end(), [&](const JSON& member) { return recordHasWord(member, loweredWord); });
}

std::string recordId(const JSON& record) {
  const auto id = record.find("id");
  if (id == record.end()) return {};
  // A numeric id is compared as its JSON text, so 42 in the file is found by "42" in a request.
  return id->is_string() ? id->get<std::string>() : id->dump();
}

}  // namespace

SampleLookups::SampleLookups(std::filesystem::path dataDirectory,
                             std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders)
    : dataDirectory_(std::move(dataDirectory)), appFolders_(std::move(appFolders)) {}

// The handlers read the folders through this object, so it must outlive the server's use of them.
void SampleLookups::installRoutes(httplib::Server& server) {
  // The options folder of a sample app's form, or nothing for names that are not plain or name no
  // such application or form.
  auto optionsFolder = [this](const httplib::Request& req) -> std::optional<std::filesystem::path> {
    const std::string workspace = req.matches[1], app = req.matches[2], form = req.matches[3];
    const auto appFolder = appFolderOf(appFolders_, workspace, app);
    if (!appFolder || !isPlainName(form)) return std::nullopt;
    const auto formFolder = *appFolder / "forms" / form;
    // The form counts as present by its meta.json. The options folder itself is not checked; a
    // missing one shows up later as a file that cannot be opened.
    if (!std::filesystem::is_regular_file(formFolder / "meta.json")) return std::nullopt;
    return formFolder / "options";
  };

  server.Get(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/field/([^/]+)/options)",
             [optionsFolder](const httplib::Request& req, httplib::Response& res) {
               const auto folder = optionsFolder(req);
               if (!folder) return lookupRefused(res, 404, 2893, "No such application or form");
               const std::string field = req.matches[4];
               const auto file = isPlainName(field) ? lookupFileObject(*folder / (field + ".json")) : std::nullopt;
               if (!file || !file->contains("options") || !(*file)["options"].is_array()) {
                 return lookupRefused(res, 404, 2900, "The field has no options");
               }
               const auto from = queryCount(req, "from", 0, 0);
               const auto limit = queryCount(req, "limit", 200, 1);
               if (!from || !limit) {
                 return lookupRefused(res, 400, 2999, "from and limit must be whole numbers, limit at least 1");
               }
               // An absent parameter compares unequal to "true", so the search is a plain one by
               // default.
               const bool advanced = queryText(req, "advanced_lookup_search") == "true";
               const std::string search = advanced ? "" : lowered(queryText(req, "searchkey").value_or(""));
               JSON page = JSON::array();
               std::int64_t matched = 0;
               for (const JSON& option : (*file)["options"]) {
                 if (!option.is_object() || !dependentValuesMatch(option, req)) continue;
                 // An option without a "text", or with one that is not text, is dropped only while
                 // searching; without a search key it is kept.
                 if (!search.empty()) {
                   const auto text = option.find("text");
                   if (text == option.end() || !text->is_string() || !containsAnyCase(text->get<std::string>(), search)) {
                     continue;
                   }
                 }
                 // The counter moves for every option that passed the filters, before the page is
                 // tested. With from=2, limit=2 and five matches, the first two are skipped, the
                 // third and fourth are sent and the fifth finds the page full.
                 if (matched++ < *from || static_cast<std::int64_t>(page.size()) >= *limit) continue;
                 // The loaded file is const, so "when" is taken off a copy.
                 JSON sent = option;
                 sent.erase("when");
                 page.push_back(std::move(sent));
               }
               sendJSON(res, 200, JSON{{"code", 3000}, {"options", std::move(page)}});
             });

  server.Get(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/field/([^/]+)/displayfields)",
             [optionsFolder](const httplib::Request& req, httplib::Response& res) {
               const auto folder = optionsFolder(req);
               if (!folder) return lookupRefused(res, 404, 2893, "No such application or form");
               const std::string field = req.matches[4];
               const auto file = isPlainName(field) ? lookupFileObject(*folder / (field + ".displayfields.json"))
                                                    : std::nullopt;
               if (!file) return lookupRefused(res, 404, 2900, "The field has no display fields");
               sendJSON(res, 200, *file);
             });

  server.Post(R"(/mobileapi/v2/([^/]+)/([^/]+)/form/([^/]+)/getcrmvalues)",
              [optionsFolder](const httplib::Request& req, httplib::Response& res) {
                const auto folder = optionsFolder(req);
                if (!folder) return lookupRefused(res, 404, 2893, "No such application or form");
                const std::string component = queryText(req, "id").value_or("");
                const auto file = isPlainName(component) ? lookupFileObject(*folder / ("crm-" + component + ".json"))
                                                         : std::nullopt;
                // The list's name is also the key of the reply, so the client gets its records
                // under the name the file uses; "users" wins when a file has both.
                const char* listName = file && file->contains("users") ? "users" : "data";
                if (!file || !file->contains(listName) || !(*file)[listName].is_array()) {
                  return lookupRefused(res, 404, 2900, "The form has no such CRM field");
                }
                const auto perPage = queryCount(req, "per_page", 50, 1);
                const auto page = queryCount(req, "page", 1, 1);
                if (!perPage || !page) return lookupRefused(res, 400, 2999, "per_page and page must be at least 1");
                const auto single = queryText(req, "crmRecId");
                const std::string word = lowered(queryText(req, "word").value_or(""));
                // Pages count from 1: page 3 with 50 records a page skips 100.
                const std::int64_t skip = (*page - 1) * *perPage;
                JSON records = JSON::array();
                std::int64_t matched = 0;
                for (const JSON& record : (*file)[listName]) {
                  if (!record.is_object()) continue;
                  // A crmRecId replaces the word filter altogether. Paging still applies to what
                  // is left, so a single matching record is on page 1.
                  if (single ? recordId(record) != *single : (!word.empty() && !recordHasWord(record, word))) continue;
                  if (matched++ < skip || static_cast<std::int64_t>(records.size()) >= *perPage) continue;
                  records.push_back(record);
                }
                sendJSON(res, 200, JSON{{"code", 3000}, {listName, std::move(records)}});
              });

  // Names no app or form: the module picks the file, and the first record whose id equals the
  // path's is sent. A missing file, a file without a "data" list and an unknown id all end in the
  // same 404.
  server.Get(R"(/crm/v2/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string module = req.matches[1], id = req.matches[2];
    const auto file = isPlainName(module) ? lookupFileObject(dataDirectory_ / "crm" / (module + ".json")) : std::nullopt;
    if (file && file->contains("data") && (*file)["data"].is_array()) {
      for (const JSON& record : (*file)["data"]) {
        // JSON::array keeps the record inside a list, the shape the reply has even for one record.
        if (record.is_object() && recordId(record) == id) return sendJSON(res, 200, JSON{{"data", JSON::array({record})}});
      }
    }
    lookupRefused(res, 404, 2900, "No such record");
  });
}

}  // namespace omcore::tools
