#include "tools/sample-platform/SamplePlatformServer.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/LookupOptionPages.h"
#include "testing/TestCertificates.h"
#include "tools/sample-platform/SampleCollaboration.h"
#include "tools/sample-platform/SampleComments.h"
#include "tools/sample-platform/SampleConnections.h"
#include "tools/sample-platform/SampleMedia.h"
#include "tools/sample-platform/SampleDrafts.h"
#include "tools/sample-platform/SamplePages.h"
#include "tools/sample-platform/SampleLookups.h"
#include "tools/sample-platform/SampleSubmits.h"
#include "tools/sample-platform/SampleAR.h"
#include "tools/sample-platform/SampleUploads.h"
#include "tools/sample-platform/SampleReply.h"
#include "tools/sample-platform/SampleText.h"

#ifndef OMCORE_SAMPLE_PLATFORM_DATA_DIR
#define OMCORE_SAMPLE_PLATFORM_DATA_DIR "tools/sample-platform/data"
#endif

namespace omcore::tools {
namespace {

using JSON = nlohmann::ordered_json;

constexpr int kInvalidToken = 1030;
// The sample server's own error codes. The library keeps the number of some refusals (a report's,
// a connection's), and the demo tells "not there" by those numbers where it has them.
constexpr int kUnknownEndpoint = 2900;
// A name in the path that names nothing (a workspace, a report); an app that is not there.
constexpr int kUnknownName = 2892;
// An environment the app does not offer; a demo user it does not have there.
constexpr int kNoSuchEnvironment = 2947;
constexpr int kUnknownDemoUser = 2946;
constexpr int kUnknownNotification = 2930;
constexpr int kNoRedirection = 2933;
// A map report's reply asking for the user's position first.
constexpr int kLocationRequired = 3330;
// Report paging: the page a request without paging parameters gets (a client reads 50 records
// as a full page), a kanban lane's page, and the bounds of what a request may ask for.
constexpr std::size_t kDefaultPageSize = 50;
constexpr std::size_t kKanbanPageSize = 20;
constexpr std::size_t kMaxPageSize = 200;
constexpr std::size_t kMaxIndex = 1000000;

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SampleDataError("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

JSON readJSONObject(const std::filesystem::path& file) {
  JSON json = JSON::parse(readFile(file), nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw SampleDataError(file.string() + " is not a JSON object");
  return json;
}

/// `object[key]` when it has the wanted shape, otherwise a `SampleDataError` naming the file.
const JSON& require(const JSON& object, const char* key, JSON::value_t type, const std::filesystem::path& file) {
  auto it = object.find(key);
  bool matches = it != object.end() &&
                 (it->type() == type || (type == JSON::value_t::number_integer && it->is_number_integer()));
  if (!matches) throw SampleDataError(file.string() + ": \"" + key + "\" is missing or of the wrong type");
  return *it;
}


std::string contentTypeFor(const std::string& fileName) {
  auto dot = fileName.rfind('.');
  std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  return "application/octet-stream";
}

std::vector<std::string> splitNames(const std::string& text) {
  std::vector<std::string> names;
  std::string::size_type start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) names.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

struct AppKey {
  std::string workspace;
  std::string app;
  auto operator<=>(const AppKey&) const = default;
};

/// Everything read from the data folder; immutable once loaded.
struct SampleData {
  JSON user;
  bool isSuperAdmin = false;
  bool installApp = false;
  JSON workspaces;    // array of workspace objects
  JSON applications;  // array of application objects
  std::map<AppKey, std::map<std::string, JSON>> sections;  // environment ("production", ...) -> reply
  std::map<AppKey, std::map<std::string, std::set<std::string>>> demoUsers;  // environment -> user ids
  std::string logoBytes;
  std::string logoFileName;
  JSON fonts;  // object: font name -> details
  std::map<std::string, std::string> publicFiles;
  JSON notificationApps;  // array
  JSON notifications;     // array
  std::size_t pageSize = 4;

  static SampleData load(const std::filesystem::path& folder) {
    SampleData data;
    auto accountFile = folder / "account.json";
    JSON account = readJSONObject(accountFile);
    data.user = require(account, "user", JSON::value_t::object, accountFile);
    data.isSuperAdmin = account.value("is_super_admin", false);
    data.installApp = account.value("install_app", false);
    data.workspaces = require(account, "workspaces", JSON::value_t::array, accountFile);
    for (const auto& workspace : data.workspaces) {
      if (!workspace.is_object()) throw SampleDataError(accountFile.string() + ": a workspace is not an object");
      require(workspace, "name", JSON::value_t::string, accountFile);
      require(workspace, "id", JSON::value_t::number_integer, accountFile);
    }
    const JSON& logo = require(account, "company_logo", JSON::value_t::object, accountFile);
    std::string logoFile = require(logo, "file", JSON::value_t::string, accountFile).get<std::string>();
    if (!isPlainName(logoFile)) throw SampleDataError(accountFile.string() + ": bad logo file name");
    data.logoBytes = readFile(folder / "files" / logoFile);
    data.logoFileName = require(logo, "file_name", JSON::value_t::string, accountFile).get<std::string>();
    data.fonts = require(account, "fonts", JSON::value_t::object, accountFile);
    if (auto files = account.find("public_files"); files != account.end() && files->is_array()) {
      for (const auto& name : *files) {
        if (!name.is_string() || !isPlainName(name.get<std::string>())) {
          throw SampleDataError(accountFile.string() + ": bad public file name");
        }
        data.publicFiles[name.get<std::string>()] = readFile(folder / "files" / name.get<std::string>());
      }
    }

    auto applicationsFile = folder / "applications.json";
    data.applications = require(readJSONObject(applicationsFile), "applications", JSON::value_t::array, applicationsFile);
    for (const auto& app : data.applications) {
      if (!app.is_object()) throw SampleDataError(applicationsFile.string() + ": an application is not an object");
      AppKey key{require(app, "workspace_name", JSON::value_t::string, applicationsFile).get<std::string>(),
                 require(app, "link_name", JSON::value_t::string, applicationsFile).get<std::string>()};
      if (!isPlainName(key.workspace) || !isPlainName(key.app)) {
        throw SampleDataError(applicationsFile.string() + ": bad workspace or link name");
      }
      auto appFolder = folder / "apps" / key.workspace / key.app;
      auto& byEnvironment = data.sections[key];
      byEnvironment["production"] = readJSONObject(appFolder / "sections.json");
      requireListedReports(appFolder, "sections.json", byEnvironment["production"]);
      for (const char* environment : {"stage", "development"}) {
        auto file = appFolder / (std::string("sections.") + environment + ".json");
        if (std::filesystem::exists(file)) {
          byEnvironment[environment] = readJSONObject(file);
          requireListedReports(appFolder, file.filename().string(), byEnvironment[environment]);
        }
        // The users an app can be previewed as there, in the shape of the platform's demo-user reply.
        auto usersFile = appFolder / (std::string("demousers.") + environment + ".json");
        if (!std::filesystem::exists(usersFile)) continue;
        auto& ids = data.demoUsers[key][environment];
        const JSON users = readJSONObject(usersFile);
        for (const auto& user : require(users, "users", JSON::value_t::array, usersFile)) {
          if (!user.is_object()) throw SampleDataError(usersFile.string() + ": a user is not an object");
          ids.insert(require(user, "user_id", JSON::value_t::string, usersFile).get<std::string>());
        }
      }
    }

    auto notificationsFile = folder / "notifications.json";
    JSON notifications = readJSONObject(notificationsFile);
    data.notificationApps = require(notifications, "apps", JSON::value_t::array, notificationsFile);
    data.notifications = require(notifications, "notifications", JSON::value_t::array, notificationsFile);
    for (const auto& entry : data.notifications) {
      if (!entry.is_object()) throw SampleDataError(notificationsFile.string() + ": a notification is not an object");
      require(entry, "notification_id", JSON::value_t::string, notificationsFile);
      require(entry, "is_read", JSON::value_t::boolean, notificationsFile);
    }
    if (auto size = notifications.find("page_size"); size != notifications.end() && size->is_number_unsigned() &&
                                                      size->get<std::size_t>() > 0) {
      data.pageSize = size->get<std::size_t>();
    }
    return data;
  }

  /// Every report a section list shows (a component of type 2) opens: its file is in the app's
  /// reports folder under a plain name.
  static void requireListedReports(const std::filesystem::path& appFolder, const std::string& listName,
                                   const JSON& sectionList) {
    for (const auto& section : sectionList.value("sections", JSON::array())) {
      if (!section.is_object()) continue;
      for (const auto& component : section.value("components", JSON::array())) {
        if (!component.is_object() || component.value("type", 0) != 2) continue;
        const std::string name = component.value("link_name", std::string());
        if (!isPlainName(name) || !std::filesystem::is_regular_file(appFolder / "reports" / (name + ".json"))) {
          throw SampleDataError((appFolder / listName).string() + " lists the report " + name +
                                ", which has no file reports/" + name + ".json");
        }
      }
    }
  }
};

/// A notification and what requests have done to it.
struct NotificationState {
  JSON entry;
  bool isRead = false;
  bool counted = false;  // already included in a count the client reset
};

void sendError(httplib::Response& res, int status, int code, const std::string& message) {
  sendJSON(res, status, JSON{{"code", code}, {"message", message}});
}

/// A refusal that every route of an app may answer: its text also as "description", where the
/// platform's report replies carry it.
void sendAppRefusal(httplib::Response& res, int status, int code, const std::string& message) {
  sendJSON(res, status, JSON{{"code", code}, {"description", message}, {"message", message}});
}

std::optional<std::string> param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

// ---------------------------------------------------------------------------------------------
// Report pages: what the report files hold and how a request narrows them.

/// How a report file is served: by its "view_type", and a pivot by the page address it holds.
enum class SampleReportKind { list, calendar, map, kanban, pivot };

SampleReportKind sampleReportKind(const JSON& report) {
  if (report.contains("url")) return SampleReportKind::pivot;
  const JSON& meta = report["meta"];
  const auto type = meta.contains("view_type") && meta["view_type"].is_number_integer() ? meta["view_type"].get<int>() : 9;
  switch (type) {
    case 2:
    case 10:
      return SampleReportKind::calendar;
    case 4:
      return SampleReportKind::kanban;
    case 5:
      return SampleReportKind::map;
    default:
      return SampleReportKind::list;
  }
}

/// A request the report endpoints cannot serve; answered in the platform's error shape, whose
/// "code" and "description" a client reports as the server's error.
struct ReportRequestRefusal {
  std::string description;
};

void sendReportRefusal(httplib::Response& res, const std::string& description) {
  sendJSON(res, 200, JSON{{"code", kBadRequest}, {"description", description}, {"message", description}});
}

/// A whole decimal number from `minimum` to `maximum`, or a refusal naming the parameter.
std::size_t wholeNumberParameter(const std::string& name, const std::string& text, std::size_t minimum,
                                 std::size_t maximum) {
  const bool digits = !text.empty() && text.size() <= 9 &&
                      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  const std::size_t value = digits ? std::stoul(text) : 0;
  if (!digits || value < minimum || value > maximum) {
    throw ReportRequestRefusal{name + " must be a whole number from " + std::to_string(minimum) + " to " +
                               std::to_string(maximum)};
  }
  return value;
}

/// A decimal number written in full (no blanks, no hexadecimal, no infinity), or nothing.
std::optional<double> strictDecimal(const std::string& text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  const bool plain = std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isdigit(c) != 0 || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
  });
  if (!plain) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

/// The text a record shows for a column: a text as it is, a number in its JSON form, the "value"
/// of an object (files, links); anything else is empty.
std::string sampleRecordText(const JSON& record, const std::string& column) {
  auto value = record.find(column);
  if (value == record.end()) return "";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return value->dump();
  if (value->is_object()) {
    auto inner = value->find("value");
    if (inner != value->end() && inner->is_string()) return inner->get<std::string>();
  }
  return "";
}

std::string asciiLowercase(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const JSON* sampleColumn(const JSON& meta, const std::string& linkName) {
  auto columns = meta.find("columns");
  if (columns == meta.end() || !columns->is_array()) return nullptr;
  for (const auto& column : *columns) {
    if (column.is_object() && column.value("labelname", std::string()) == linkName) return &column;
  }
  return nullptr;
}

bool isTextColumn(const JSON& column) {
  static const std::set<std::string> textTypes{"TEXT",          "TEXT_AREA",    "EMAIL_ADDRESS",       "AUTO_NUMBER",
                                               "SINGLE_SELECT", "PHONE_NUMBER", "INLINE_SINGLE_SELECT"};
  return textTypes.count(column.value("type", std::string("TEXT"))) != 0;
}

bool isNumberColumn(const JSON& column) {
  static const std::set<std::string> numberTypes{"NUMBER", "CURRENCY", "PERCENTAGE", "DECIMAL"};
  return numberTypes.count(column.value("type", std::string())) != 0;
}

// The search operator codes of the report requests that the sample platform evaluates.
constexpr int kSearchEqual = 18;
constexpr int kSearchContains = 26;

/// One searched column of a report request: "<column>" holds the values (a JSON list of texts,
/// as clients send them, or one plain text) and "<column>_op" the operator code.
struct TextCondition {
  std::string column;
  bool contains = false;
  std::vector<std::string> values;  // lower case; a record matches any of them

  bool matches(const JSON& record) const {
    const std::string text = asciiLowercase(sampleRecordText(record, column));
    return std::any_of(values.begin(), values.end(), [&](const std::string& value) {
      return contains ? text.find(value) != std::string::npos : text == value;
    });
  }
};

std::vector<TextCondition> searchConditions(const httplib::Request& req, const JSON& meta) {
  std::vector<TextCondition> conditions;
  for (const auto& [name, code] : req.params) {
    if (name.size() <= 3 || name.compare(name.size() - 3, 3, "_op") != 0) continue;
    const std::string linkName = name.substr(0, name.size() - 3);
    const JSON* column = sampleColumn(meta, linkName);
    if (column == nullptr || !isTextColumn(*column)) {
      throw ReportRequestRefusal{"The sample platform searches the report's text columns only; " + linkName +
                                 " is none"};
    }
    if (code != std::to_string(kSearchEqual) && code != std::to_string(kSearchContains)) {
      throw ReportRequestRefusal{"The sample platform searches with equal (18) and contains (26) only"};
    }
    // An operator without a value is no condition: a client sends the operator of a cleared search.
    if (!req.has_param(linkName)) continue;
    TextCondition condition{linkName, code == std::to_string(kSearchContains), {}};
    const std::string raw = req.get_param_value(linkName);
    const JSON list = JSON::parse(raw, nullptr, false);
    if (list.is_array() && !list.empty() && std::all_of(list.begin(), list.end(), [](const JSON& v) { return v.is_string(); })) {
      for (const auto& value : list) condition.values.push_back(asciiLowercase(value.get<std::string>()));
    } else {
      condition.values.push_back(asciiLowercase(raw));
    }
    conditions.push_back(std::move(condition));
  }
  return conditions;
}

std::vector<JSON> matchingRecords(const std::vector<JSON>& records, const std::vector<TextCondition>& conditions) {
  std::vector<JSON> matching;
  for (const auto& record : records) {
    if (std::all_of(conditions.begin(), conditions.end(), [&](const TextCondition& c) { return c.matches(record); })) {
      matching.push_back(record);
    }
  }
  return matching;
}

/// The records of a report file whatever its kind: the list's (inside its groups when grouped),
/// the calendar's and the map's "data", the kanban board's cards.
std::vector<JSON> allSampleRecords(const JSON& report) {
  std::vector<JSON> records;
  const auto kind = sampleReportKind(report);
  if (kind == SampleReportKind::pivot) return records;
  if (kind == SampleReportKind::kanban) {
    for (const auto& lane : report["kanbanData"]) {
      for (const auto& chunk : lane.value("records", JSON::array())) {
        for (const auto& record : chunk.value("data", JSON::array())) records.push_back(record);
      }
    }
    return records;
  }
  const bool grouped = report.contains("submeta") && report["submeta"].value("isGrouped", false);
  for (const auto& item : report["data"]) {
    if (!grouped) {
      records.push_back(item);
      continue;
    }
    for (const auto& record : item.value("records", JSON::array())) records.push_back(record);
  }
  return records;
}

/// A figure as the platform writes summaries: at most two decimals, no trailing zeros.
std::string summaryFigure(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

/// Average, minimum, maximum and sum of every number column over `records`; a column without any
/// number is left out. Group summaries and report summaries differ only in their keys.
JSON numberSummaries(const std::vector<JSON>& records, const JSON& meta, bool forGroup) {
  JSON list = JSON::array();
  for (const auto& column : meta.value("columns", JSON::array())) {
    if (!column.is_object() || !isNumberColumn(column)) continue;
    const std::string linkName = column.value("labelname", std::string());
    std::vector<double> values;
    for (const auto& record : records) {
      if (auto value = strictDecimal(sampleRecordText(record, linkName))) values.push_back(*value);
    }
    if (values.empty()) continue;
    double sum = 0;
    for (double v : values) sum += v;
    const auto [minimum, maximum] = std::minmax_element(values.begin(), values.end());
    JSON entry;
    entry[forGroup ? "column_name" : "COL_NAME"] = linkName;
    entry[forGroup ? "avg" : "AVG"] = summaryFigure(sum / static_cast<double>(values.size()));
    entry[forGroup ? "min" : "MIN"] = summaryFigure(*minimum);
    entry[forGroup ? "max" : "MAX"] = summaryFigure(*maximum);
    entry[forGroup ? "sum" : "SUM"] = summaryFigure(sum);
    list.push_back(std::move(entry));
  }
  return list;
}

/// Records `from` (1-based) onwards, at most `limit` of them.
std::vector<JSON> pageOf(const std::vector<JSON>& records, std::size_t from, std::size_t limit) {
  if (from > records.size()) return {};
  auto first = records.begin() + static_cast<std::ptrdiff_t>(from - 1);
  auto last = records.size() - (from - 1) > limit ? first + static_cast<std::ptrdiff_t>(limit) : records.end();
  return std::vector<JSON>(first, last);
}

/// The records grouped as the report groups them ("groupby" of its meta), in the order each group
/// first appears, each group with its title and, when the report shows them, its summaries.
JSON groupedRecords(const std::vector<JSON>& records, const JSON& meta) {
  std::vector<std::string> groupColumns;
  const JSON groupBy = meta.value("groupby", JSON::object());
  for (const auto& [name, ascending] : groupBy.items()) groupColumns.push_back(name);
  const bool summaries = meta.value("isAggregateSummaryEnabled", false);
  std::vector<std::pair<std::vector<std::string>, std::vector<JSON>>> groups;
  for (const auto& record : records) {
    std::vector<std::string> title;
    for (const auto& column : groupColumns) title.push_back(sampleRecordText(record, column));
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == title; });
    if (group == groups.end()) {
      groups.emplace_back(title, std::vector<JSON>{});
      group = groups.end() - 1;
    }
    group->second.push_back(record);
  }
  JSON data = JSON::array();
  for (const auto& [title, members] : groups) {
    JSON titleOrdered = JSON::array();
    for (std::size_t i = 0; i < groupColumns.size(); ++i) titleOrdered.push_back(JSON{{groupColumns[i], title[i]}});
    JSON group{{"titleordered", std::move(titleOrdered)}, {"records", members}};
    if (summaries) group["aggregate_data"] = numberSummaries(members, meta, true);
    data.push_back(std::move(group));
  }
  return data;
}

/// The great-circle distance in kilometres.
double kilometresBetween(double latitude1, double longitude1, double latitude2, double longitude2) {
  constexpr double kEarthRadius = 6371.0;
  constexpr double kRadians = 3.14159265358979323846 / 180.0;
  const double dLatitude = (latitude2 - latitude1) * kRadians;
  const double dLongitude = (longitude2 - longitude1) * kRadians;
  const double a = std::sin(dLatitude / 2) * std::sin(dLatitude / 2) +
                   std::cos(latitude1 * kRadians) * std::cos(latitude2 * kRadians) * std::sin(dLongitude / 2) *
                       std::sin(dLongitude / 2);
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

/// The kanban category keys a "categoriesArray" names. Clients write it script-style
/// ([{title:"T",key:"k",valType:1},...]); only the texts after key:" are read.
std::set<std::string> kanbanCategoryKeys(const std::string& text) {
  std::set<std::string> keys;
  const std::string marker = "key:\"";
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    at += marker.size();
    auto end = text.find('"', at);
    if (end == std::string::npos) break;
    keys.insert(text.substr(at, end - at));
    at = end + 1;
  }
  return keys;
}

/// Record file links are kept as paths in the report files; clients fetch only whole http(s)
/// addresses, so the served records name this server.
void linkFilesToServer(JSON& value, const std::string& serverURL) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.rfind("/api/", 0) == 0 && text.find("/downloadfile") != std::string::npos) value = serverURL + text;
    return;
  }
  if (value.is_structured()) {
    for (auto& member : value) linkFilesToServer(member, serverURL);
  }
}


}  // namespace

struct SamplePlatformServer::Impl {
  Options options;
  SampleData data;
  testing::TestCertificates certificates;
  std::filesystem::path certificateFolder;
  std::filesystem::path caPath;

  mutable std::mutex stateMutex;
  /// Approvals, blueprint stages and push switches, with their own lock.
  std::unique_ptr<SampleCollaboration> collaboration;
  /// Record comments per record, push registration, translation and per-app feedback.
  std::unique_ptr<SampleComments> commentRoutes;
  /// The apps' connections and the authorisations they use.
  std::unique_ptr<SampleConnections> connectionRoutes;
  /// Pages and HTML views, read from the app folders on each request.
  std::unique_ptr<SamplePages> pageRoutes;
  /// Submits and updates of records, answered from each form's submit.json.
  std::unique_ptr<SampleSubmits> submitRoutes;
  std::unique_ptr<SampleUploads> uploadRoutes;
  /// AR sets and marker archives of forms' AR fields, from the forms' ar/.
  std::unique_ptr<SampleAR> arRoutes;
  /// Choices of lookup fields, advanced-lookup columns and CRM records, from the forms' options/.
  std::unique_ptr<SampleLookups> lookupRoutes;
  /// Server drafts of forms, kept in memory.
  std::unique_ptr<SampleDrafts> draftRoutes;
  std::string defaultWorkspace;
  std::vector<NotificationState> notifications;

  std::mutex lifecycleMutex;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  std::atomic<int> port{0};
  /// The operator's public server on a second port: feedback form submits and their uploads,
  /// refused with any "Authorization".
  std::unique_ptr<httplib::SSLServer> publicServer;
  std::thread publicThread;
  std::atomic<int> publicPort{0};

  explicit Impl(Options opts)
      : options(std::move(opts)),
        data(SampleData::load(options.dataDirectory)),
        certificates(testing::TestCertificates::Options{.authorityName = "OMCore Sample Platform CA"}) {
    for (const auto& workspace : data.workspaces) {
      if (workspace.value("isdefault", false) && defaultWorkspace.empty()) defaultWorkspace = workspace["name"];
    }
    for (const auto& entry : data.notifications) {
      notifications.push_back(NotificationState{entry, entry["is_read"].get<bool>(), false});
    }
    std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders;
    for (const auto& [key, sections] : data.sections) {
      appFolders[{key.workspace, key.app}] = options.dataDirectory / "apps" / key.workspace / key.app;
    }
    collaboration = std::make_unique<SampleCollaboration>(appFolders);
    commentRoutes = std::make_unique<SampleComments>(appFolders, data.user);
    connectionRoutes = std::make_unique<SampleConnections>(appFolders);
    pageRoutes = std::make_unique<SamplePages>(options.dataDirectory, appFolders);
    submitRoutes = std::make_unique<SampleSubmits>(appFolders, options.bulkSubmitSaved);
    uploadRoutes = std::make_unique<SampleUploads>(appFolders);
    arRoutes = std::make_unique<SampleAR>(appFolders);
    lookupRoutes = std::make_unique<SampleLookups>(options.dataDirectory, appFolders);
    draftRoutes = std::make_unique<SampleDrafts>(appFolders);
    std::string pattern = (std::filesystem::temp_directory_path() / "omcore-sample-platform-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("cannot make a folder for the CA certificate");
    certificateFolder = buffer.data();
    caPath = certificateFolder / "sample-platform-ca.pem";
    try {
      certificates.writeCACertificate(caPath);
    } catch (...) {
      std::error_code ignored;
      std::filesystem::remove_all(certificateFolder, ignored);
      throw;
    }
  }

  ~Impl() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(certificateFolder, ignored);
  }

  // ---------------------------------------------------------------------------------------------
  // Lifecycle

  /// An HTTPS server with the sample CA's certificate, TLS 1.2 or later.
  std::unique_ptr<httplib::SSLServer> makeTLSServer(const std::string& name) {
    auto made = std::make_unique<httplib::SSLServer>([this](SSL_CTX& context) {
      SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
      try {
        certificates.configureServerContext(&context);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    });
    if (!made->is_valid()) throw std::runtime_error("the TLS context of " + name + " is unusable");
    return made;
  }

  /// stop() only takes effect once the accept loop runs; wait for it so a stop right after a
  /// start cannot be lost. The socket already listens, so no client waits on this.
  static void waitUntilRunning(httplib::SSLServer& running) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!running.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void start() {
    std::lock_guard lock(lifecycleMutex);
    if (server) throw std::runtime_error("the sample platform server is already running");
    auto next = makeTLSServer("the sample platform server");
    installRoutes(*next);
    auto nextPublic = makeTLSServer("the public server");
    installPublicRoutes(*nextPublic);
    const int publicBound = nextPublic->bind_to_any_port("127.0.0.1");
    if (publicBound <= 0) throw std::runtime_error("cannot listen on a port of 127.0.0.1 for the public server");
    publicPort = publicBound;
    httplib::SSLServer* rawPublic = nextPublic.get();
    publicThread = std::thread([rawPublic] { rawPublic->listen_after_bind(); });
    waitUntilRunning(*rawPublic);
    publicServer = std::move(nextPublic);
    int bound = options.port == 0 ? next->bind_to_any_port("127.0.0.1")
                                  : (next->bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (bound <= 0) {
      stopPublic();
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    }
    port = bound;
    httplib::SSLServer* raw = next.get();
    thread = std::thread([raw] { raw->listen_after_bind(); });
    waitUntilRunning(*raw);
    if (!raw->is_running()) {
      stopPublic();
      raw->stop();
      thread.detach();  // never expected: the loop did not start; do not block the caller forever
      throw std::runtime_error("the sample platform server did not start");
    }
    server = std::move(next);
  }

  /// With `lifecycleMutex` held.
  void stopPublic() {
    if (!publicServer) return;
    publicServer->stop();
    if (publicThread.joinable()) publicThread.join();
    publicServer.reset();
  }

  void stop() {
    std::lock_guard lock(lifecycleMutex);
    stopPublic();
    if (!server) return;
    server->stop();
    if (thread.joinable()) thread.join();
    server.reset();
  }

  bool isRunning() {
    std::lock_guard lock(lifecycleMutex);
    return server != nullptr;
  }

  // ---------------------------------------------------------------------------------------------
  // Routes

  /// What both listeners (the platform and its public server) share.
  static void configureListener(httplib::Server& s) {
    // SO_REUSEADDR alone: a port another server listens on (cpp-httplib's default also sets
    // SO_REUSEPORT, which would let two servers share it) fails to bind.
    s.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Room for an upload of a form field's file with its multipart lines; the other bodies are
    // far smaller.
    s.set_payload_max_length(SampleUploads::kUploadFileLimit + 64 * 1024);
    // One request per connection: a worker waiting on an idle kept-alive connection only notices a
    // stop after its keep-alive timeout, which would make every stop take seconds.
    s.set_keep_alive_max_count(1);
  }

  /// The public server: only POST of a form's new record and of "mfileupload.do", and never with
  /// an "Authorization" header (a user's token must not reach it).
  void installPublicRoutes(httplib::Server& s) {
    configureListener(s);
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      if (req.has_header("Authorization")) {
        sendJSON(res, 400, JSON{{"code", kBadRequest}, {"message", "The public server takes no Authorization"}});
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.method != "POST") {
        sendError(res, 404, kUnknownEndpoint, "No such endpoint");
        return httplib::Server::HandlerResponse::Handled;
      }
      SampleUploads::keepUploadBody(req);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) sendError(res, res.status, res.status == 404 ? kUnknownEndpoint : kBadRequest, "No such endpoint");
    });
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      sendError(res, 500, kBadRequest, "The sample server failed on this request");
    });
    if (options.log) {
      s.set_logger([log = options.log](const httplib::Request& req, const httplib::Response& res) {
        log("public " + req.method + " " + req.path + " -> " + std::to_string(res.status));
      });
    }
    submitRoutes->installRoutes(s);
    uploadRoutes->installPublicRoutes(s);
  }

  void installRoutes(httplib::Server& s) {
    configureListener(s);
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (req.path.rfind("/api/", 0) != 0 && req.path.rfind("/mobileapi/", 0) != 0 &&
          req.path.rfind("/crm/", 0) != 0 && req.path != "/showHtmlViewApi.do") {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      if (req.get_header_value("Authorization") == "Orvo-oauthtoken " + options.token) {
        // Every route of an app reads the environment and demo user a request selects.
        if (refusesAppEnvironment(req, res)) return httplib::Server::HandlerResponse::Handled;
        SampleUploads::keepUploadBody(req);
        return httplib::Server::HandlerResponse::Unhandled;
      }
      sendJSON(res, 401, JSON{{"code", kInvalidToken}, {"message", "Invalid OAuth token"}});
      return httplib::Server::HandlerResponse::Handled;
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) {
        sendError(res, res.status, res.status == 404 ? kUnknownEndpoint : kBadRequest,
                  res.status == 404 ? "No such endpoint" : "The request cannot be served");
      }
    });
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
      sendError(res, 500, kBadRequest, "The sample server failed on this request");
    });
    if (options.log) {
      s.set_logger([log = options.log](const httplib::Request& req, const httplib::Response& res) {
        log(req.method + " " + req.path + " -> " + std::to_string(res.status));
      });
    }

    collaboration->installRoutes(s, [this] { return serverURL(); });
    commentRoutes->installRoutes(s);
    connectionRoutes->installRoutes(s);
    pageRoutes->installRoutes(s);
    submitRoutes->installRoutes(s);
    uploadRoutes->installRoutes(s);
    arRoutes->installRoutes(s, [this] { return serverURL(); });
    lookupRoutes->installRoutes(s);
    draftRoutes->installRoutes(s);
    s.Get("/api/v2/myworkspaces", [this](const auto& req, auto& res) { workspaces(res); });
    s.Post(R"(/api/v2/([^/]+)/makedefault)", [this](const auto& req, auto& res) { makeDefault(req.matches[1], res); });
    s.Get("/api/v2/applications", [this](const auto& req, auto& res) { applications(std::nullopt, res); });
    s.Get("/api/v2/user", [this](const auto& req, auto& res) { sendJSON(res, 200, JSON{{"code", kSuccess}, {"details", data.user}}); });
    s.Get("/api/v2/fontdetails", [this](const auto& req, auto& res) { font(req, res); });
    s.Get("/api/v2/notifications", [this](const auto& req, auto& res) { notificationList(req, res); });
    s.Patch("/api/v2/notifications", [this](const auto& req, auto& res) { notificationOperation(req, res, false); });
    s.Delete("/api/v2/notifications", [this](const auto& req, auto& res) { notificationOperation(req, res, true); });
    s.Get("/api/v2/notifications/count", [this](const auto& req, auto& res) { notificationCount(req, res); });
    s.Patch("/api/v2/notifications/count", [this](const auto& req, auto& res) { resetNotificationCount(req, res); });
    s.Get("/api/v2/notifications/apps", [this](const auto& req, auto& res) {
      sendJSON(res, 200, JSON{{"code", kSuccess}, {"notified_apps", data.notificationApps}});
    });
    s.Get("/api/v2/notifications/details", [this](const auto& req, auto& res) { notificationDetails(req, res); });
    s.Get(R"(/api/v2/([^/]+)/applications)", [this](const auto& req, auto& res) {
      applications(std::string(req.matches[1]), res);
    });
    s.Get(R"(/api/v2/([^/]+)/companylogo)", [this](const auto& req, auto& res) { companyLogo(req.matches[1], res); });
    s.Get(R"(/api/v2/([^/]+)/([^/]+)/sections)", [this](const auto& req, auto& res) {
      sections(req, AppKey{req.matches[1], req.matches[2]}, res);
    });
    s.Get(R"(/api/v2/([^/]+)/([^/]+)/components)", [this](const auto& req, auto& res) {
      components(req, AppKey{req.matches[1], req.matches[2]}, res);
    });
    s.Get(R"(/files/([^/]+))", [this](const auto& req, auto& res) { publicFile(req.matches[1], res); });
    s.Get(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/meta)", [this](const auto& req, auto& res) {
      formMeta(req, AppKey{req.matches[1], req.matches[2]}, req.matches[3], res);
    });
    s.Post(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/onload)", [this](const auto& req, auto& res) {
      formOnLoad(AppKey{req.matches[1], req.matches[2]}, req.matches[3], req.body, res);
    });
    s.Get(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/field/([^/]+)/getalloptions)", [this](const auto& req, auto& res) {
      lookupOptions(req, AppKey{req.matches[1], req.matches[2]}, req.matches[3], req.matches[4], res);
    });
    s.Post(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/field/([^/]+)/quvacalculate)", [this](const auto& req, auto& res) {
      quvaCalculate(AppKey{req.matches[1], req.matches[2]}, req.matches[3], req.matches[4], req.body, res);
    });
    for (const char* action : {"onuserinput", "calculateformula", "addrow", "deleterow"}) {
      const std::string pattern = std::string(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/field/([^/]+)/)") + action;
      s.Post(pattern, [this, action](const auto& req, auto& res) {
        const std::string_view kind(action);
        if ((kind == "addrow" || kind == "deleterow") && !rowScriptNamesItsRecord(req, res)) return;
        formScript(AppKey{req.matches[1], req.matches[2]}, req.matches[3], std::string(req.matches[4]) + "." + action,
                   req.body, res);
      });
    }
    s.Post(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/button/([^/]+)/execute)", [this](const auto& req, auto& res) {
      formScript(AppKey{req.matches[1], req.matches[2]}, req.matches[3], "button." + std::string(req.matches[4]),
                 req.body, res);
    });
    installReportActionRoutes(s);
    installReportPageRoutes(s);
  }

  // ---------------------------------------------------------------------------------------------
  // Reports: export, record file download and the print/export audit. A report is the file
  // apps/<workspace>/<app>/reports/<report>.json, the platform's records reply ("meta" with its
  // "columns", the records under "data"), read on each request.

  void installReportActionRoutes(httplib::Server& s) {
    s.Get(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/export)", [this](const auto& req, auto& res) {
      exportReport(req, AppKey{req.matches[1], req.matches[2]}, req.matches[3], res);
    });
    s.Get(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/([^/]+)/([^/]+)/downloadfile)", [this](const auto& req, auto& res) {
      reportFile(req, AppKey{req.matches[1], req.matches[2]}, req.matches[3], req.matches[4], req.matches[5], res);
    });
    s.Post(R"(/mobileapi/v2/([^/]+)/([^/]+)/report/([^/]+)/audit)", [this](const auto& req, auto& res) {
      auditEntry(req, AppKey{req.matches[1], req.matches[2]}, req.matches[3], res);
    });
  }

  /// The file of a report with records (any kind but a pivot page), or nothing (and a 404
  /// answered) for names that are not plain or name no such report of a sample app.
  std::optional<JSON> sampleReport(const AppKey& key, const std::string& report, httplib::Response& res) const {
    auto reply = loadReportFile(key, report, res);
    if (reply && sampleReportKind(*reply) == SampleReportKind::pivot) {
      sendError(res, 404, kUnknownEndpoint, "The report " + report + " has no records");
      return std::nullopt;
    }
    return reply;
  }

  static std::string csvField(const JSON& value) {
    // A file or link value is its address.
    const bool linked = value.is_object() && value.contains("value") && value["value"].is_string();
    std::string text = value.is_string() ? value.get<std::string>()
                       : linked          ? value["value"].get<std::string>()
                       : value.is_null() ? ""
                                         : value.dump();
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  }

  void exportReport(const httplib::Request& req, const AppKey& key, const std::string& name, httplib::Response& res) {
    auto report = sampleReport(key, name, res);
    if (!report) return;
    const std::string type = param(req, "filetype").value_or("");
    if (!param(req, "export_config")) {
      sendJSON(res, 200, JSON{{"code", kBadRequest}, {"description", "export_config is missing"}});
      return;
    }
    std::optional<std::set<std::string>> selected;
    if (auto ids = param(req, "om_SelectedRecId")) {
      auto names = splitNames(*ids);
      selected.emplace(names.begin(), names.end());
      // A record the report does not hold is refused, not left out of the file unsaid.
      for (const auto& id : *selected) {
        if (!hasRecord(*report, id)) {
          sendReportRefusal(res, "The report " + name + " has no record " + id);
          return;
        }
      }
    }
    if (type == "pdf") {
      res.status = 200;
      res.set_content("%PDF-1.4\n% sample export of " + name + "\n%%EOF\n", "application/pdf");
      return;
    }
    if (type != "csv") {
      // The platform's error object: a client must not save it as the file.
      sendJSON(res, 200, JSON{{"code", kBadRequest}, {"description", "The sample platform exports csv and pdf"}});
      return;
    }
    std::string csv;
    const JSON& columns = (*report)["meta"]["columns"];
    for (std::size_t i = 0; i < columns.size(); ++i) {
      csv += (i ? "," : "") + csvField(columns[i].value("displayname", JSON("")));
    }
    csv += "\r\n";
    for (const auto& record : allSampleRecords(*report)) {
      if (selected && !selected->count(sampleRecordText(record, "ID"))) continue;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        auto value = record.find(columns[i].value("labelname", std::string()));
        csv += (i ? "," : "") + csvField(value == record.end() ? JSON() : *value);
      }
      csv += "\r\n";
    }
    res.status = 200;
    res.set_content(csv, "text/csv;charset=UTF-8");
  }

  void reportFile(const httplib::Request& req, const AppKey& key, const std::string& name, const std::string& recordID,
                  const std::string& field, httplib::Response& res) {
    auto report = sampleReport(key, name, res);
    if (!report) return;
    std::vector<JSON> records = allSampleRecords(*report);
    std::string fileRecordID = recordID;
    if (auto info = param(req, "relatedblockinfo")) {
      // A file of a related block's record: the block info names the record, which must belong to
      // the base record of the path ("recLinkID").
      const JSON parsed = JSON::parse(*info, nullptr, false);
      const bool readable = parsed.is_object() && parsed.contains("relatedrecordid") &&
                            parsed["relatedrecordid"].is_string() && parsed.contains("blockidentifier") &&
                            parsed["blockidentifier"].is_string();
      auto block = readable ? relatedBlock(*report, [&](const JSON& b) {
        return b.value("baseidentifier", std::string()) == parsed["blockidentifier"].get<std::string>();
      })
                            : std::nullopt;
      records.clear();
      if (block && param(req, "recLinkID") == recordID) {
        JSON related;
        try {
          records = relatedReportRecords(key, *block, recordID, related);
        } catch (const ReportRequestRefusal&) {
          records.clear();
        }
        fileRecordID = parsed["relatedrecordid"].get<std::string>();
      }
    }
    for (const auto& record : records) {
      if (sampleRecordText(record, "ID") != fileRecordID) continue;
      if (answerFormMediaDownload(record, field, req, res, options.dataDirectory / "files")) return;
      const std::string link = sampleRecordText(record, field);
      // The record's own link names the file; the request's "filepath" must be that file.
      auto marker = link.find("filepath=");
      std::string path = marker == std::string::npos ? "" : link.substr(marker + 9);
      std::string wanted = path;
      wanted.erase(std::remove(wanted.begin(), wanted.end(), '/'), wanted.end());
      auto slash = path.rfind('/');
      std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
      if (path.empty() || param(req, "filepath") != wanted || !isPlainName(fileName)) break;
      auto file = options.dataDirectory / "files" / fileName;
      if (!std::filesystem::exists(file)) break;
      res.status = 200;
      res.set_content(readFile(file), contentTypeFor(fileName));
      return;
    }
    sendError(res, 404, kUnknownEndpoint, "No such file");
  }

  /// The entry counts records the report holds: a count beyond the records its search selects
  /// names records it does not hold, and is refused.
  void auditEntry(const httplib::Request& req, const AppKey& key, const std::string& name, httplib::Response& res) {
    auto report = sampleReport(key, name, res);
    if (!report) return;
    const std::string action = param(req, "actiontype").value_or("");
    const std::string count = param(req, "record_count").value_or("");
    bool valid = (action == "print" || action == "export") && !count.empty() && count.size() <= 9 &&
                 std::all_of(count.begin(), count.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (valid) {
      try {
        valid = std::stoul(count) <= matchingRecords(allSampleRecords(*report), searchConditions(req, (*report)["meta"])).size();
      } catch (const ReportRequestRefusal&) {
        valid = false;
      }
    }
    sendJSON(res, 200, JSON{{"code", valid ? kSuccess : kBadRequest}, {"success", valid}});
  }

  // ---------------------------------------------------------------------------------------------
  // Report pages: records (by page, month, position or board), counts, summaries, related records
  // and the pivot page. Every reply is cut from the report's file on each request: the file is the
  // whole report as the platform would send it in one reply.

  void installReportPageRoutes(httplib::Server& s) {
    // The report page and the view request are POSTs; the pivot address is asked for with a GET.
    const auto pages = [this](const httplib::Request& req, httplib::Response& res) {
      reportRequest(res, [&] { reportPage(req, AppKey{req.matches[1], req.matches[2]}, req.matches[3], res); });
    };
    s.Post(R"(/mobileapi/v2/([^/]+)/([^/]+)/view/([^/]+)/viewrecords)", pages);
    s.Get(R"(/mobileapi/v2/([^/]+)/([^/]+)/view/([^/]+)/viewrecords)", pages);
    s.Post(R"(/mobileapi/v2/([^/]+)/([^/]+)/view/([^/]+)/getrelatedrecords)", [this](const auto& req, auto& res) {
      reportRequest(res, [&] { relatedRecords(req, AppKey{req.matches[1], req.matches[2]}, req.matches[3], res); });
    });
    s.Get(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/recordcount)", [this](const auto& req, auto& res) {
      reportRequest(res, [&] { recordCount(req, AppKey{req.matches[1], req.matches[2]}, req.matches[3], res); });
    });
    s.Get(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/showsummary)", [this](const auto& req, auto& res) {
      reportRequest(res, [&] { reportSummary(req, AppKey{req.matches[1], req.matches[2]}, req.matches[3], res); });
    });
    // The page a pivot report's address leads to: shown in a web view, so it needs no token.
    s.Get(R"(/pivot/([^/]+)/([^/]+)/([^/]+))", [this](const auto& req, auto& res) {
      pivotPage(AppKey{req.matches[1], req.matches[2]}, req.matches[3], res);
    });
  }

  std::string serverURL() const { return "https://127.0.0.1:" + std::to_string(port.load()); }

  void sendRecords(httplib::Response& res, JSON reply) const {
    for (const char* part : {"data", "kanbanData"}) {
      if (reply.contains(part)) linkFilesToServer(reply[part], serverURL());
    }
    sendJSON(res, 200, reply);
  }

  template <class Serve>
  static void reportRequest(httplib::Response& res, Serve serve) {
    try {
      serve();
    } catch (const ReportRequestRefusal& refusal) {
      sendReportRefusal(res, refusal.description);
    }
  }

  /// The report's file, checked for what its kind needs, or nothing (and a 404 answered) for
  /// names that are not plain or name no report of a sample app.
  /// The folder of a sample app's form, apps/<workspace>/<app>/forms/<form>/, or nothing (and a
  /// 404 answered) for names that are not plain or name no such application or form.
  std::optional<std::filesystem::path> formFolder(const AppKey& key, const std::string& form,
                                                  httplib::Response& res) const {
    if (!isPlainName(key.workspace) || !isPlainName(key.app) || !isPlainName(form) || !findApplication(key)) {
      sendJSON(res, 404, JSON{{"code", kUnknownApplication}, {"message", "No such application"}});
      return std::nullopt;
    }
    auto folder = options.dataDirectory / "apps" / key.workspace / key.app / "forms" / form;
    if (!std::filesystem::is_regular_file(folder / "meta.json")) {
      sendJSON(res, 404, JSON{{"code", kUnknownEndpoint}, {"message", "No such form"}});
      return std::nullopt;
    }
    return folder;
  }

  /// Gives each top-level field (in a section or not) that the query names, and that has no
  /// initial value of its own, the query's value as its initial value: how the platform fills the
  /// fields a lookup passes in the query.
  static void fillPassedFields(JSON& entries, const httplib::Request& req) {
    if (!entries.is_array()) return;
    for (JSON& entry : entries) {
      if (!entry.is_object()) continue;
      if (entry.value("type", 0) == 28) {
        fillPassedFields(entry["fields"], req);
        continue;
      }
      const auto name = entry.find("link_name");
      if (name == entry.end() || !name->is_string() || entry.contains("initial")) continue;
      if (const auto value = param(req, name->get<std::string>().c_str())) entry["initial"] = *value;
    }
  }

  /// A form's definition: the file apps/<workspace>/<app>/forms/<form>/meta.json, the platform's
  /// reply ("code" 3000 and the "meta" object), read on each request, in every access mode
  /// ("formAccessType" 1 to 5). An edit (3) also carries the record "ID" of the report
  /// "viewLinkName" as "data" (the record as the report file holds it); a record or report that
  /// does not exist is answered with code 2942 and a message, as the platform answers a record it
  /// cannot open. Opened from a report (2 or 4), a "viewLinkName" that names no report of the app
  /// is 404 with code 2892. Fields named in the query get the query's values as their initial values.
  void formMeta(const httplib::Request& req, const AppKey& key, const std::string& form,
                httplib::Response& res) const {
    const auto folder = formFolder(key, form, res);
    if (!folder) return;
    const auto mode = param(req, "formAccessType");
    if (!mode || mode->size() != 1 || (*mode)[0] < '1' || (*mode)[0] > '5') {
      sendError(res, 400, kBadRequest, "formAccessType must be 1 to 5");
      return;
    }
    // A form opened from a report (2 or 4) names a report of the app: a name that names none is
    // refused as the report routes refuse it, so nothing is opened, and later sent, "from" it.
    if (const auto view = param(req, "viewLinkName"); view && (*mode == "2" || *mode == "4")) {
      if (!isPlainName(*view) ||
          !std::filesystem::is_regular_file(options.dataDirectory / "apps" / key.workspace / key.app / "reports" /
                                            (*view + ".json"))) {
        sendJSON(res, 404, JSON{{"code", kUnknownName}, {"message", "No such report"}});
        return;
      }
    }
    JSON reply = readJSONObject(*folder / "meta.json");
    require(reply, "meta", JSON::value_t::object, *folder / "meta.json");
    if (*mode == "3") {
      const auto record = param(req, "ID");
      const auto view = param(req, "viewLinkName");
      std::optional<JSON> found;
      if (record && view && isPlainName(*view)) {
        const auto file = options.dataDirectory / "apps" / key.workspace / key.app / "reports" / (*view + ".json");
        if (std::filesystem::is_regular_file(file)) {
          const JSON report = readJSONObject(file);
          for (const JSON& row : report.value("data", JSON::array())) {
            if (row.is_object() && row.value("ID", JSON()) == JSON(*record)) found = row;
          }
        }
      }
      if (!found) {
        sendJSON(res, 200, JSON{{"code", 2942}, {"message", "This record cannot be edited"}});
        return;
      }
      reply["data"] = *found;
    }
    fillPassedFields(reply["meta"]["field_layout"], req);
    arRoutes->fillARFields(reply["meta"]["field_layout"], *folder, key.workspace, key.app, serverURL());
    sendJSON(res, 200, reply);
  }

  /// A form's on-load script: the file apps/<workspace>/<app>/forms/<form>/onload.json, a script
  /// reply, read on each request; every "{{name}}" in its texts becomes the value sent for "name"
  /// in the body's "data" (so the reply answers what the form sent). A form without the file has
  /// no on-load script (404).
  void formOnLoad(const AppKey& key, const std::string& form, const std::string& body, httplib::Response& res) const {
    const auto folder = formFolder(key, form, res);
    if (!folder) return;
    if (!std::filesystem::is_regular_file(*folder / "onload.json")) {
      sendJSON(res, 404, JSON{{"code", kUnknownEndpoint}, {"message", "The form has no on-load script"}});
      return;
    }
    const JSON sent = JSON::parse(body, nullptr, false);
    if (!sent.is_object() || !sent.contains("data") || !sent["data"].is_object()) {
      sendJSON(res, 400, JSON{{"code", kBadRequest}, {"message", "The body has no data"}});
      return;
    }
    JSON reply = readJSONObject(*folder / "onload.json");
    fillQuvaTexts(reply, sent["data"]);
    sendJSON(res, 200, reply);
  }

  /// A row script runs in the record's context: a form opened from a report ("formAccessType" 2 or
  /// 4) names the report ("viewLinkName"), a form opened for a record (3) the report and the record
  /// ("ID"). A request without them is refused (400) before anything runs.
  static bool rowScriptNamesItsRecord(const httplib::Request& req, httplib::Response& res) {
    const auto mode = param(req, "formAccessType").value_or("");
    const auto named = [&](const char* name) { return !param(req, name).value_or("").empty(); };
    const bool fromReport = mode == "2" || mode == "3" || mode == "4";
    if ((fromReport && !named("viewLinkName")) || (mode == "3" && !named("ID"))) {
      sendError(res, 400, kBadRequest,
                "A row script of a form opened from a report names the report (viewLinkName), and of a record "
                "also the record (ID)");
      return false;
    }
    return true;
  }

  /// A form's field, row or button script: the file apps/<workspace>/<app>/forms/<form>/scripts/
  /// <name>.json, a script reply read on each request, where <name> is "<field>.onuserinput",
  /// "<field>.calculateformula", "<subform>.addrow", "<subform>.deleterow" (a row's field is
  /// "<subform>.<field>") or "button.<button>". An endpoint without a file answers {"code":3000}.
  /// Every "{{name}}" in the reply's texts becomes the value sent for "name" in the body's "data",
  /// and "{{a*b}}" the product of the two values sent (both numbers), so the reply answers what the
  /// form sent.
  void formScript(const AppKey& key, const std::string& form, const std::string& name, const std::string& body,
                  httplib::Response& res) const {
    bool plainNames = true;
    std::size_t from = 0;
    for (std::size_t dot = name.find('.'); from != std::string::npos; dot = name.find('.', from)) {
      plainNames = plainNames && isPlainName(name.substr(from, dot == std::string::npos ? dot : dot - from));
      from = dot == std::string::npos ? dot : dot + 1;
    }
    if (!plainNames) {
      sendJSON(res, 404, JSON{{"code", kUnknownEndpoint}, {"message", "No such field"}});
      return;
    }
    const auto folder = formFolder(key, form, res);
    if (!folder) return;
    const JSON sent = JSON::parse(body, nullptr, false);
    if (!sent.is_object() || !sent.contains("data") || !sent["data"].is_object()) {
      sendJSON(res, 400, JSON{{"code", kBadRequest}, {"message", "The body has no data"}});
      return;
    }
    const auto file = *folder / "scripts" / (name + ".json");
    if (!std::filesystem::is_regular_file(file)) {
      sendJSON(res, 200, JSON{{"code", 3000}});
      return;
    }
    JSON reply = readJSONObject(file);
    fillProducts(reply, sent["data"]);
    fillQuvaTexts(reply, sent["data"]);
    sendJSON(res, 200, reply);
  }

  /// The number a value sent stands for: a number, or a text that is wholly one.
  static std::optional<double> sentNumber(const JSON& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string text = value.get<std::string>();
    double number = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    return number;
  }

  /// Replaces each "{{a*b}}" in the texts of `value` by the product of the numbers sent for a and b
  /// (shortest form: "120", "2.5"); a mark whose values are not both numbers becomes "".
  static void fillProducts(JSON& value, const JSON& values) {
    if (value.is_structured()) {
      for (auto& member : value) fillProducts(member, values);
      return;
    }
    if (!value.is_string()) return;
    std::string text = value.get<std::string>();
    for (std::size_t open = text.find("{{"); open != std::string::npos; open = text.find("{{", open + 2)) {
      const auto close = text.find("}}", open);
      if (close == std::string::npos) break;
      const std::string mark = text.substr(open + 2, close - open - 2);
      const auto star = mark.find('*');
      if (star == std::string::npos) continue;
      const auto left = values.find(mark.substr(0, star));
      const auto right = values.find(mark.substr(star + 1));
      const auto a = left == values.end() ? std::nullopt : sentNumber(*left);
      const auto b = right == values.end() ? std::nullopt : sentNumber(*right);
      std::string product;
      char buffer[64];
      if (a && b) {
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *a * *b);
        if (error == std::errc()) product.assign(buffer, end);
      }
      text.replace(open, close + 2 - open, product);
      open += product.size();
      if (open >= 2) open -= 2;
    }
    value = text;
  }

  /// A non-negative whole number parameter; `fallback` when absent, nothing when it is not one.
  static std::optional<std::int64_t> countParam(const httplib::Request& req, const char* name, std::int64_t fallback) {
    const auto text = param(req, name);
    if (!text) return fallback;
    std::int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end || value < 0) return std::nullopt;
    return value;
  }

  /// Every option of a form's lookup field, kept for offline use, as CSV text. The options are the
  /// file apps/<workspace>/<app>/lookup-options/<form>/<field>.csv (the header line, then one line
  /// per option, every field quoted), or, when there is none, generated from
  /// <field>.generated.json: {"headers": [names], "count": n, "fields": [texts]}, option i having
  /// the texts of "fields" with every "{n}" replaced by i + 1. Read on each request. One page per
  /// request: the 0-based options "from" (0 when absent) to "from" + "limit" (10000 when absent, at
  /// least 1), both included, so the client's next page at "from" + "limit" + 1 follows on without
  /// a gap; the header line comes with every page. Lines go out with CR LF ends, as CSV replies
  /// commonly have them.
  void lookupOptions(const httplib::Request& req, const AppKey& key, const std::string& form, const std::string& field,
                     httplib::Response& res) const {
    if (!isPlainName(key.workspace) || !isPlainName(key.app) || !isPlainName(form) || !isPlainName(field) ||
        !findApplication(key)) {
      sendError(res, 404, kUnknownApplication, "No such application");
      return;
    }
    const auto folder = options.dataDirectory / "apps" / key.workspace / key.app / "lookup-options" / form;
    const auto file = folder / (field + ".csv");
    const auto generated = folder / (field + ".generated.json");
    if (!std::filesystem::is_regular_file(file) && !std::filesystem::is_regular_file(generated)) {
      sendError(res, 404, kUnknownEndpoint, "No lookup options for " + form + "/" + field);
      return;
    }
    const auto from = countParam(req, "from", 0);
    const auto limit = countParam(req, "limit", 10000);
    if (!from || !limit || *limit < 1) {
      sendError(res, 400, kBadRequest, "from and limit must be whole numbers, limit at least 1");
      return;
    }
    res.status = 200;
    if (std::filesystem::is_regular_file(file)) {
      std::vector<std::string> lines;
      std::istringstream text(readFile(file));
      for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
      }
      if (lines.empty()) lines.emplace_back();
      const auto optionCount = static_cast<std::int64_t>(lines.size()) - 1;
      res.set_content(testing::lookupOptionsPageOfLines(lines.front(), optionCount, *from, *limit,
                                                        [&lines](std::int64_t index) {
                                                          return lines[static_cast<std::size_t>(index) + 1];
                                                        }),
                      "text/csv;charset=UTF-8");
      return;
    }
    const JSON spec = readJSONObject(generated);
    std::vector<std::string> headers;
    std::vector<std::string> texts;
    for (const auto& name : spec.value("headers", JSON::array())) headers.push_back(name.is_string() ? name.get<std::string>() : "");
    for (const auto& text : spec.value("fields", JSON::array())) texts.push_back(text.is_string() ? text.get<std::string>() : "");
    const JSON count = spec.value("count", JSON(0));
    const std::int64_t total = count.is_number_integer() ? std::max<std::int64_t>(count.get<std::int64_t>(), 0) : 0;
    res.set_content(testing::lookupOptionsPage(headers, total, *from, *limit,
                                               [&texts](std::int64_t index) {
                                                 std::vector<std::string> option;
                                                 const std::string number = std::to_string(index + 1);
                                                 for (std::string text : texts) {
                                                   for (auto at = text.find("{n}"); at != std::string::npos;
                                                        at = text.find("{n}", at + number.size())) {
                                                     text.replace(at, 3, number);
                                                   }
                                                   option.push_back(std::move(text));
                                                 }
                                                 return option;
                                               }),
                    "text/csv;charset=UTF-8");
  }

  /// An AI field's calculation: the file apps/<workspace>/<app>/forms/<form>/quva/<field>.json (a
  /// subform's field is "<subform>.<field>"), a script reply that sets the AI field or the usage
  /// limit's reply (code 3580), read on each request. Every "{{name}}" in its texts becomes the
  /// value sent for "name" (the body's "data", or its subform's one row), so the reply is computed
  /// from what the form sent.
  void quvaCalculate(const AppKey& key, const std::string& form, const std::string& field, const std::string& body,
                     httplib::Response& res) const {
    const auto dot = field.find('.');
    const bool plainField = dot == std::string::npos
                                ? isPlainName(field)
                                : isPlainName(field.substr(0, dot)) && isPlainName(field.substr(dot + 1)) &&
                                      field.find('.', dot + 1) == std::string::npos;
    if (!isPlainName(key.workspace) || !isPlainName(key.app) || !isPlainName(form) || !plainField ||
        !findApplication(key)) {
      sendJSON(res, 404, JSON{{"code", kUnknownApplication}, {"message", "No such application"}});
      return;
    }
    const auto file = options.dataDirectory / "apps" / key.workspace / key.app / "forms" / form / "quva" /
                      (field + ".json");
    if (!std::filesystem::exists(file)) {
      sendJSON(res, 404, JSON{{"code", kUnknownEndpoint}, {"message", "No such AI field"}});
      return;
    }
    const JSON sent = JSON::parse(body, nullptr, false);
    JSON values = sent.is_object() && sent.contains("data") ? sent["data"] : JSON::object();
    if (dot != std::string::npos && values.is_object()) {
      const auto rows = values.find(field.substr(0, dot));
      values = rows != values.end() && rows->is_array() && rows->size() == 1 ? (*rows)[0] : JSON::object();
    }
    if (!values.is_object()) {
      sendJSON(res, 400, JSON{{"code", kUnknownEndpoint}, {"message", "The body has no data"}});
      return;
    }
    JSON reply = readJSONObject(file);
    fillQuvaTexts(reply, values);
    sendJSON(res, 200, reply);
  }

  static void fillQuvaTexts(JSON& value, const JSON& values) {
    if (value.is_string()) {
      std::string text = value.get<std::string>();
      for (const auto& [name, sentValue] : values.items()) {
        if (!sentValue.is_string()) continue;
        const std::string mark = "{{" + name + "}}";
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + sentValue.get<std::string>().size())) {
          text.replace(at, mark.size(), sentValue.get<std::string>());
        }
      }
      value = text;
      return;
    }
    if (value.is_structured()) {
      for (auto& member : value) fillQuvaTexts(member, values);
    }
  }

  std::optional<JSON> loadReportFile(const AppKey& key, const std::string& report, httplib::Response& res) const {
    if (!isPlainName(key.workspace) || !isPlainName(key.app) || !isPlainName(report) || !findApplication(key)) {
      sendJSON(res, 404, JSON{{"code", kUnknownApplication}, {"description", "No such application"},
                              {"message", "No such application"}});
      return std::nullopt;
    }
    auto file = options.dataDirectory / "apps" / key.workspace / key.app / "reports" / (report + ".json");
    if (!std::filesystem::exists(file)) {
      sendJSON(res, 404, JSON{{"code", kUnknownName}, {"description", "No such report"}, {"message", "No such report"}});
      return std::nullopt;
    }
    JSON reply = readJSONObject(file);
    require(reply, "meta", JSON::value_t::object, file);
    // A report of a form's records: the records its submits saved, in the order they came.
    if (reply.contains("records_of_form")) {
      require(reply, "records_of_form", JSON::value_t::string, file);
      JSON records = JSON::array();
      for (auto& record : submitRoutes->savedRecords(key.workspace, key.app, reply["records_of_form"])) {
        records.push_back(std::move(record));
      }
      reply["meta"]["totalrecords"] = records.size();
      if (reply.contains("submeta") && reply["submeta"].is_object()) reply["submeta"]["recordcount"] = records.size();
      reply["data"] = std::move(records);
      reply.erase("records_of_form");  // the sample server's own key
    }
    switch (sampleReportKind(reply)) {
      case SampleReportKind::pivot:
        require(reply, "url", JSON::value_t::string, file);
        break;
      case SampleReportKind::kanban:
        require(reply["meta"], "columns", JSON::value_t::array, file);
        require(reply, "kanbanCategories", JSON::value_t::array, file);
        require(reply, "kanbanData", JSON::value_t::array, file);
        break;
      case SampleReportKind::calendar:
        require(reply, "calendar_configuration", JSON::value_t::object, file);
        [[fallthrough]];
      default:
        require(reply["meta"], "columns", JSON::value_t::array, file);
        require(reply, "data", JSON::value_t::array, file);
    }
    return reply;
  }

  /// The parts every records reply starts with: the success code, the report's metadata (and
  /// layout) only when the request asks for it, and the number of records the request selects.
  static JSON recordsEnvelope(const httplib::Request& req, const JSON& report, std::size_t selected, bool grouped) {
    JSON reply{{"code", kSuccess}};
    if (param(req, "viewmeta") == "true") {
      JSON meta = report["meta"];
      meta["totalrecords"] = selected;
      reply["meta"] = std::move(meta);
      if (report.contains("layouts")) reply["layouts"] = report["layouts"];
    } else if (sampleReportKind(report) == SampleReportKind::kanban) {
      // A board reads its grouping field on every page, not only with the metadata.
      JSON meta = JSON::object();
      for (const char* key : {"kanbanGroupField", "isKanbanGroupCountEnabled", "isKanbanDefaultSorting"}) {
        if (report["meta"].contains(key)) meta[key] = report["meta"][key];
      }
      reply["meta"] = std::move(meta);
    }
    reply["submeta"] = JSON{{"recordcount", selected}, {"isGrouped", grouped}};
    return reply;
  }

  static std::size_t cursorPageSize(const JSON& report) {
    const auto size = report.value("cursor_page_size", static_cast<std::int64_t>(kDefaultPageSize));
    return static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, static_cast<std::int64_t>(kMaxPageSize)));
  }

  void reportPage(const httplib::Request& req, const AppKey& key, const std::string& name, httplib::Response& res) {
    auto report = loadReportFile(key, name, res);
    if (!report) return;
    const JSON& meta = (*report)["meta"];
    switch (sampleReportKind(*report)) {
      case SampleReportKind::pivot: {
        JSON reply{{"code", kSuccess}};
        if (param(req, "viewmeta") == "true") reply["meta"] = meta;
        std::string url = (*report)["url"];
        // The file holds the page's path on this server.
        reply["url"] = url.rfind('/', 0) == 0 ? serverURL() + url : url;
        sendJSON(res, 200, reply);
        return;
      }
      case SampleReportKind::calendar:
        sendRecords(res, calendarPage(req, *report));
        return;
      case SampleReportKind::map:
        sendRecords(res, mapPage(req, *report));
        return;
      case SampleReportKind::kanban:
        sendRecords(res, kanbanPage(req, *report));
        return;
      case SampleReportKind::list:
        break;
    }
    const auto conditions = searchConditions(req, meta);
    const auto matching = matchingRecords(allSampleRecords(*report), conditions);
    std::size_t from = 1;
    std::size_t limit = kDefaultPageSize;
    const bool byCursor = param(req, "is_cursor_fetch") == "true";
    if (byCursor) {
      // The cursor is the position of the next record, handed out with the previous page. The
      // platform chooses the size of a cursor page; a report file may choose a small one
      // ("cursor_page_size", never served) so that a few records come in several pages.
      limit = cursorPageSize(*report);
      if (auto cursor = param(req, "record_cursor")) from = wholeNumberParameter("record_cursor", *cursor, 1, kMaxIndex);
    } else {
      if (auto text = param(req, "fromIDX")) from = wholeNumberParameter("fromIDX", *text, 1, kMaxIndex);
      // The page size: clients send the number of records wanted as "toIDX".
      if (auto text = param(req, "toIDX")) limit = wholeNumberParameter("toIDX", *text, 1, kMaxPageSize);
    }
    const bool grouped = report->contains("submeta") && (*report)["submeta"].value("isGrouped", false);
    const auto page = pageOf(matching, from, limit);
    JSON reply = recordsEnvelope(req, *report, matching.size(), grouped);
    if (byCursor && from - 1 + page.size() < matching.size()) {
      reply["record_cursor"] = std::to_string(from + page.size());
    }
    reply["data"] = grouped ? groupedRecords(page, meta) : JSON(page);
    sendRecords(res, std::move(reply));
  }

  /// One month ("month" and "year"), or every event when the request names none. An event belongs
  /// to each month from its start to its end.
  static JSON calendarPage(const httplib::Request& req, const JSON& report) {
    auto matching = matchingRecords(allSampleRecords(report), searchConditions(req, report["meta"]));
    auto month = param(req, "month");
    auto year = param(req, "year");
    if (month.has_value() != year.has_value()) throw ReportRequestRefusal{"month and year go together"};
    if (month) {
      char wanted[16];
      std::snprintf(wanted, sizeof wanted, "%04zu/%02zu", wholeNumberParameter("year", *year, 1, 9999),
                    wholeNumberParameter("month", *month, 1, 12));
      std::erase_if(matching, [&](const JSON& record) {
        const std::string start = record.value("start-time", std::string()).substr(0, 7);
        const std::string end = std::max(start, record.value("end-time", std::string()).substr(0, 7));
        return start.empty() || wanted < start || wanted > end;
      });
    }
    JSON reply = recordsEnvelope(req, report, matching.size(), false);
    reply["calendar_configuration"] = report["calendar_configuration"];
    reply["data"] = matching;
    return reply;
  }

  /// The records around the position the request sends ("om-latitude", "om-longitude"), within
  /// "om-distance" in "om-units" (1 miles, 2 kilometres) when given. Without a position the
  /// platform asks for one and sends the map's settings instead of records.
  static JSON mapPage(const httplib::Request& req, const JSON& report) {
    const JSON& meta = report["meta"];
    auto latitudeText = param(req, "om-latitude");
    auto longitudeText = param(req, "om-longitude");
    if (!latitudeText || !longitudeText) {
      JSON configuration = meta.value("configuration", JSON{{"latitude", 0}, {"longitude", 0}, {"radius", 10},
                                                               {"units", 2}, {"is_custom_location", false}});
      JSON asking{{"code", kLocationRequired}, {"message", "Location required"}};
      // The metadata tells a client asking for the view that this is a map.
      if (param(req, "viewmeta") == "true") asking["meta"] = meta;
      asking["data"] = JSON{{"configuration", std::move(configuration)}};
      return asking;
    }
    auto latitude = strictDecimal(*latitudeText);
    auto longitude = strictDecimal(*longitudeText);
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180) {
      throw ReportRequestRefusal{"om-latitude and om-longitude must be a position in degrees"};
    }
    auto matching = matchingRecords(allSampleRecords(report), searchConditions(req, meta));
    auto distanceText = param(req, "om-distance");
    auto unitsText = param(req, "om-units");
    if (distanceText && unitsText) {
      auto distance = strictDecimal(*distanceText);
      if (!distance || *distance <= 0 || (*unitsText != "1" && *unitsText != "2")) {
        throw ReportRequestRefusal{"om-distance must be a positive number and om-units 1 (miles) or 2 (kilometres)"};
      }
      const double kilometres = *unitsText == "1" ? *distance * 1.609344 : *distance;
      std::erase_if(matching, [&](const JSON& record) {
        auto lat = strictDecimal(sampleRecordText(record, "lat"));
        auto lon = strictDecimal(sampleRecordText(record, "lon"));
        return !lat || !lon || kilometresBetween(*latitude, *longitude, *lat, *lon) > kilometres;
      });
    }
    JSON reply = recordsEnvelope(req, report, matching.size(), false);
    reply["data"] = matching;
    return reply;
  }

  /// One page of every lane the request names ("categoriesArray"; all when absent), paged with
  /// "fromIDX" and "toIDX" (the page size) in each lane.
  static JSON kanbanPage(const httplib::Request& req, const JSON& report) {
    const auto conditions = searchConditions(req, report["meta"]);
    std::optional<std::set<std::string>> lanes;
    if (auto categories = param(req, "categoriesArray")) lanes = kanbanCategoryKeys(*categories);
    std::size_t from = 1;
    std::size_t limit = kKanbanPageSize;
    if (auto text = param(req, "fromIDX")) from = wholeNumberParameter("fromIDX", *text, 1, kMaxIndex);
    if (auto text = param(req, "toIDX")) limit = wholeNumberParameter("toIDX", *text, 1, kMaxPageSize);
    JSON data = JSON::array();
    std::size_t selected = 0;
    for (const auto& lane : report["kanbanData"]) {
      const std::string laneKey = lane.value("key", std::string());
      if (lanes && lanes->count(laneKey) == 0) continue;
      std::vector<JSON> cards;
      for (const auto& chunk : lane.value("records", JSON::array())) {
        for (const auto& record : chunk.value("data", JSON::array())) cards.push_back(record);
      }
      const auto matching = matchingRecords(cards, conditions);
      selected += matching.size();
      data.push_back(JSON{{"key", laneKey},
                          {"count", matching.size()},
                          {"records", JSON::array({JSON{{"data", pageOf(matching, from, limit)}}})}});
    }
    JSON reply = recordsEnvelope(req, report, selected, false);
    reply["kanbanCategories"] = report["kanbanCategories"];
    reply["kanbanData"] = std::move(data);
    return reply;
  }

  void recordCount(const httplib::Request& req, const AppKey& key, const std::string& name, httplib::Response& res) {
    auto report = loadReportFile(key, name, res);
    if (!report) return;
    if (sampleReportKind(*report) == SampleReportKind::pivot) {
      throw ReportRequestRefusal{"The report " + name + " is a pivot page: a pivot has no record count"};
    }
    const auto matching = matchingRecords(allSampleRecords(*report), searchConditions(req, (*report)["meta"]));
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"result", {{"records_count", matching.size()}}}});
  }

  void reportSummary(const httplib::Request& req, const AppKey& key, const std::string& name, httplib::Response& res) {
    auto report = loadReportFile(key, name, res);
    if (!report) return;
    const JSON& meta = (*report)["meta"];
    if (!meta.value("isAggregateSummaryEnabled", false)) {
      throw ReportRequestRefusal{"The report " + name + " shows no summaries"};
    }
    const auto matching = matchingRecords(allSampleRecords(*report), searchConditions(req, meta));
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"colAggrData", numberSummaries(matching, meta, false)}});
  }

  /// The related block of a base report that `matches` picks, from the report file's
  /// "related_blocks" (the platform keeps that link with the block in the layout).
  template <class Matches>
  static std::optional<JSON> relatedBlock(const JSON& base, Matches matches) {
    for (const auto& block : base.value("related_blocks", JSON::array())) {
      if (block.is_object() && matches(block)) return block;
    }
    return std::nullopt;
  }

  /// The records of the related report that belong to `recordID` of the base report, or a
  /// refusal when the block's report is not a sample report.
  std::vector<JSON> relatedReportRecords(const AppKey& key, const JSON& block, const std::string& recordID,
                                         JSON& relatedReport) const {
    const std::string reportName = block.value("report", std::string());
    const std::string linkColumn = block.value("link_column", std::string());
    httplib::Response unused;
    auto related = loadReportFile(key, reportName, unused);
    if (!related || linkColumn.empty()) throw ReportRequestRefusal{"The block's report is not available"};
    std::vector<JSON> records;
    for (const auto& record : allSampleRecords(*related)) {
      if (sampleRecordText(record, linkColumn) == recordID) records.push_back(record);
    }
    relatedReport = std::move(*related);
    return records;
  }

  static bool hasRecord(const JSON& report, const std::string& recordID) {
    const auto records = allSampleRecords(report);
    return std::any_of(records.begin(), records.end(),
                       [&](const JSON& record) { return sampleRecordText(record, "ID") == recordID; });
  }

  /// The records a related block of the base report's detail view lists for one of its records
  /// ("recLinkID"), from "fromIDX" on, as a list report of the related report.
  void relatedRecords(const httplib::Request& req, const AppKey& key, const std::string& name, httplib::Response& res) {
    auto base = loadReportFile(key, name, res);
    if (!base) return;
    const auto recordID = param(req, "recLinkID");
    const auto identifier = param(req, "blockIdentifier");
    const auto viewID = param(req, "relatedViewId");
    if (!recordID || !identifier || !viewID) {
      throw ReportRequestRefusal{"recLinkID, blockIdentifier and relatedViewId are required"};
    }
    auto block = relatedBlock(*base, [&](const JSON& b) {
      return b.value("identifier", std::string()) == *identifier && b.value("viewid", std::string()) == *viewID;
    });
    if (!block) throw ReportRequestRefusal{"The report " + name + " has no such related block"};
    if (!hasRecord(*base, *recordID)) throw ReportRequestRefusal{"The report " + name + " has no such record"};
    JSON related;
    const auto records = relatedReportRecords(key, *block, *recordID, related);
    std::size_t from = 1;
    std::size_t limit = kDefaultPageSize;
    if (auto text = param(req, "fromIDX")) from = wholeNumberParameter("fromIDX", *text, 1, kMaxIndex);
    if (auto text = param(req, "toIDX")) limit = wholeNumberParameter("toIDX", *text, 1, kMaxPageSize);
    JSON reply = recordsEnvelope(req, related, records.size(), false);
    reply["data"] = pageOf(records, from, limit);
    sendRecords(res, std::move(reply));
  }

  void pivotPage(const AppKey& key, const std::string& name, httplib::Response& res) {
    auto report = loadReportFile(key, name, res);
    if (!report) return;
    if (sampleReportKind(*report) != SampleReportKind::pivot || !(*report).contains("pivot_page")) {
      sendJSON(res, 404, JSON{{"code", kUnknownEndpoint}, {"description", "No pivot page"}});
      return;
    }
    const JSON& page = (*report)["pivot_page"];
    const std::string title = htmlEscaped(page.value("title", name));
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title></head><body><h1>" + title + "</h1><table>\n<tr>";
    for (const auto& cell : page.value("header", JSON::array())) {
      html += "<th>" + htmlEscaped(cell.is_string() ? cell.get<std::string>() : cell.dump()) + "</th>";
    }
    html += "</tr>\n";
    for (const auto& row : page.value("rows", JSON::array())) {
      html += "<tr>";
      for (const auto& cell : row) html += "<td>" + htmlEscaped(cell.is_string() ? cell.get<std::string>() : cell.dump()) + "</td>";
      html += "</tr>\n";
    }
    html += "</table></body></html>\n";
    res.status = 200;
    res.set_content(html, "text/html;charset=UTF-8");
  }

  // ---------------------------------------------------------------------------------------------
  // Workspaces and apps

  const JSON* findWorkspace(const std::string& name) const {
    for (const auto& workspace : data.workspaces) {
      if (workspace["name"] == name) return &workspace;
    }
    return nullptr;
  }

  const JSON* findApplication(const AppKey& key) const {
    for (const auto& app : data.applications) {
      if (app["workspace_name"] == key.workspace && app["link_name"] == key.app) return &app;
    }
    return nullptr;
  }

  std::string currentDefaultWorkspace() const {
    std::lock_guard lock(stateMutex);
    return defaultWorkspace;
  }

  void workspaces(httplib::Response& res) {
    std::string chosen = currentDefaultWorkspace();
    JSON list = JSON::array();
    for (JSON workspace : data.workspaces) {
      workspace["isdefault"] = workspace["name"] == chosen;
      list.push_back(std::move(workspace));
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"workspaces", std::move(list)}});
  }

  void makeDefault(const std::string& name, httplib::Response& res) {
    if (findWorkspace(name) == nullptr) {
      sendError(res, 404, kUnknownName, "There is no workspace named " + name);
      return;
    }
    {
      std::lock_guard lock(stateMutex);
      defaultWorkspace = name;
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"status", "success"}});
  }

  void applications(const std::optional<std::string>& workspaceName, httplib::Response& res) {
    const JSON* workspace = nullptr;
    if (workspaceName) {
      workspace = findWorkspace(*workspaceName);
      if (workspace == nullptr) {
        sendError(res, 404, kUnknownName, "There is no workspace named " + *workspaceName);
        return;
      }
    }
    JSON list = JSON::array();
    for (const auto& app : data.applications) {
      if (!workspaceName || app["workspace_name"] == *workspaceName) list.push_back(app);
    }
    JSON reply{{"code", kSuccess}, {"applications", std::move(list)}, {"is_super_admin", data.isSuperAdmin},
               {"install_app", data.installApp},
               {"is_q6_workspace", workspace != nullptr && workspace->value("is_q6_workspace", false)}};
    if (const JSON* chosen = findWorkspace(currentDefaultWorkspace())) {
      reply["default_workspace"] = (*chosen)["name"];
      reply["default_workspace_id"] = std::to_string((*chosen)["id"].get<long long>());
    }
    sendJSON(res, 200, reply);
  }

  /// The environment a request of app `app` (`key`) selects ("production" without the
  /// "environment" header), or nothing when it selects one the app does not offer or, outside
  /// production, names in "demo_user_id" a user that is none of that environment's demo users; then
  /// the refusal is answered. Production has no demo users, so there the header is ignored.
  std::optional<std::string> requestEnvironment(const httplib::Request& req, const AppKey& key, const JSON& app,
                                                httplib::Response& res) const {
    if (!req.has_header("environment")) return std::string("production");
    const std::string environment = req.get_header_value("environment");
    const JSON& offered = app.contains("environments") ? app["environments"] : JSON::array();
    bool known = (environment == "stage" || environment == "development") &&
                 std::find(offered.begin(), offered.end(), JSON(environment)) != offered.end();
    if (!known) {
      sendAppRefusal(res, 403, kNoSuchEnvironment,
                     "There is no " + environment + " environment of " + app.value("application_name", key.app));
      return std::nullopt;
    }
    if (req.has_header("demo_user_id")) {
      const std::string user = req.get_header_value("demo_user_id");
      auto apps = data.demoUsers.find(key);
      known = apps != data.demoUsers.end() && apps->second.count(environment) != 0 &&
              apps->second.at(environment).count(user) != 0;
      if (!known) {
        sendAppRefusal(res, 403, kUnknownDemoUser,
                       "There is no demo user " + user + " of " + app.value("application_name", key.app) + " in " +
                           environment);
        return std::nullopt;
      }
    }
    return environment;
  }

  /// Whether a request of an app's path ("/api/v2/<w>/<app>/..." or "/mobileapi/v2/<w>/<app>/...")
  /// selects an environment or a demo user the app does not have: then the refusal is answered,
  /// as the section list answers it, whatever the route. Paths of no sample app are left to their
  /// routes.
  bool refusesAppEnvironment(const httplib::Request& req, httplib::Response& res) const {
    if (!req.has_header("environment")) return false;
    std::vector<std::string> parts;
    for (std::size_t at = 1; at <= req.path.size() && parts.size() < 4;) {
      const std::size_t end = std::min(req.path.find('/', at), req.path.size());
      parts.push_back(req.path.substr(at, end - at));
      at = end + 1;
    }
    if (parts.size() < 4 || (parts[0] != "api" && parts[0] != "mobileapi") || parts[1] != "v2") return false;
    const AppKey key{parts[2], parts[3]};
    if (!isPlainName(key.workspace) || !isPlainName(key.app)) return false;
    const JSON* app = findApplication(key);
    return app != nullptr && !requestEnvironment(req, key, *app, res);
  }

  /// The section-list reply of an app for the environment the request selects, or an error reply.
  const JSON* sectionReply(const httplib::Request& req, const AppKey& key, httplib::Response& res) const {
    const JSON* app = findApplication(key);
    if (app == nullptr) {
      sendError(res, 404, kUnknownApplication,
                "There is no application " + key.app + " in the workspace " + key.workspace);
      return nullptr;
    }
    const std::optional<std::string> environment = requestEnvironment(req, key, *app, res);
    if (!environment) return nullptr;
    const auto& byEnvironment = data.sections.at(key);
    auto found = byEnvironment.find(*environment);
    return found != byEnvironment.end() ? &found->second : &byEnvironment.at("production");
  }

  void sections(const httplib::Request& req, const AppKey& key, httplib::Response& res) {
    if (const JSON* reply = sectionReply(req, key, res)) sendJSON(res, 200, *reply);
  }

  void components(const httplib::Request& req, const AppKey& key, httplib::Response& res) {
    const JSON* reply = sectionReply(req, key, res);
    if (reply == nullptr) return;
    JSON found = JSON::object();
    for (const auto& name : splitNames(req.get_param_value("components"))) {
      for (const auto& section : reply->value("sections", JSON::array())) {
        if (section.value("is_approval", "") == "true") continue;
        for (const auto& component : section.value("components", JSON::array())) {
          if (component.value("link_name", "") != name || !component.contains("type")) continue;
          JSON entry{{"type", component["type"]}};
          for (const char* field : {"report_type", "display_name", "add_record_title", "edit_record_title"}) {
            if (component.contains(field)) entry[field] = component[field];
          }
          found[name] = std::move(entry);
        }
      }
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"components", std::move(found)}});
  }

  void font(const httplib::Request& req, httplib::Response& res) {
    auto name = param(req, "font_name");
    if (!name || name->empty()) {
      sendError(res, 422, kBadRequest, "font_name is required");
      return;
    }
    auto font = data.fonts.find(*name);
    if (font == data.fonts.end()) {
      sendError(res, 404, kBadRequest, "There is no font named " + *name);
      return;
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"response", *font}});
  }

  void companyLogo(const std::string& workspace, httplib::Response& res) {
    if (findWorkspace(workspace) == nullptr) {
      sendError(res, 404, kUnknownName, "There is no workspace named " + workspace);
      return;
    }
    res.status = 200;
    res.set_header("Content-Disposition", "attachment; filename=\"" + data.logoFileName + "\"");
    res.set_content(data.logoBytes, contentTypeFor(data.logoFileName));
  }

  void publicFile(const std::string& name, httplib::Response& res) {
    auto file = data.publicFiles.find(name);
    if (file == data.publicFiles.end()) {
      sendError(res, 404, kUnknownEndpoint, "No such file");
      return;
    }
    res.status = 200;
    res.set_content(file->second, contentTypeFor(name));
  }

  // ---------------------------------------------------------------------------------------------
  // Notifications

  /// The app context a request names: its "application_id" (query or body), when given.
  static bool inContext(const NotificationState& state, const std::optional<std::string>& applicationID) {
    return !applicationID || state.entry.value("application_id", "") == *applicationID;
  }

  static JSON publicView(const NotificationState& state) {
    JSON view;
    for (const char* field : {"category", "is_read", "notification_content", "action_type", "notification_id",
                              "notification_time", "environment", "notified_by"}) {
      if (state.entry.contains(field)) view[field] = state.entry[field];
    }
    view["is_read"] = state.isRead;
    return view;
  }

  void notificationList(const httplib::Request& req, httplib::Response& res) {
    auto applicationID = param(req, "application_id");
    auto filterType = param(req, "filter_type");
    auto filterValue = param(req, "filter_value");
    auto after = param(req, "last_notification_id");
    if (filterType && *filterType != "1" && *filterType != "2") {
      sendError(res, 422, kBadRequest, "Unknown filter_type " + *filterType);
      return;
    }
    std::lock_guard lock(stateMutex);
    std::vector<const NotificationState*> matching;
    for (const auto& state : notifications) {
      if (!inContext(state, applicationID)) continue;
      if (filterType == "1" && filterValue == "2" && state.isRead) continue;
      if (filterType == "2" && state.entry.value("application_id", "") != filterValue.value_or("")) continue;
      matching.push_back(&state);
    }
    auto start = matching.begin();
    if (after) {
      start = std::find_if(matching.begin(), matching.end(),
                           [&](const NotificationState* state) { return state->entry["notification_id"] == *after; });
      if (start == matching.end()) {
        sendError(res, 404, kUnknownNotification, "There is no notification " + *after);
        return;
      }
      ++start;
    }
    JSON page = JSON::array();
    auto it = start;
    for (; it != matching.end() && page.size() < data.pageSize; ++it) page.push_back(publicView(**it));
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"notifications", std::move(page)},
                            {"meta", {{"is_saturated", it == matching.end()}}}});
  }

  /// The "data" object of an operation body, or nullopt after an error reply.
  static std::optional<JSON> operationData(const httplib::Request& req, httplib::Response& res) {
    JSON body = JSON::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("data") || !body["data"].is_object()) {
      sendError(res, 400, kBadRequest, "The body must be a JSON object with a \"data\" object");
      return std::nullopt;
    }
    return body["data"];
  }

  static std::optional<std::string> contextOf(const JSON& data) {
    auto id = data.find("application_id");
    if (id != data.end() && id->is_string()) return id->get<std::string>();
    return std::nullopt;
  }

  void notificationOperation(const httplib::Request& req, httplib::Response& res, bool isDelete) {
    auto operation = operationData(req, res);
    if (!operation) return;
    std::optional<std::set<std::string>> ids;
    if (auto list = operation->find("notification_ids"); list != operation->end()) {
      if (!list->is_array() || !std::all_of(list->begin(), list->end(), [](const JSON& id) { return id.is_string(); })) {
        sendError(res, 400, kBadRequest, "notification_ids must be a list of texts");
        return;
      }
      ids.emplace(list->begin(), list->end());
    }
    std::optional<bool> isRead;
    if (!isDelete) {
      auto flag = operation->find("is_read");
      if (flag == operation->end() || !flag->is_boolean()) {
        sendError(res, 400, kBadRequest, "is_read must be true or false");
        return;
      }
      isRead = flag->get<bool>();
    }
    auto context = contextOf(*operation);
    std::lock_guard lock(stateMutex);
    auto selected = [&](const NotificationState& state) {
      return inContext(state, context) && (!ids || ids->count(state.entry["notification_id"].get<std::string>()) > 0);
    };
    if (isDelete) {
      std::erase_if(notifications, selected);
    } else {
      for (auto& state : notifications) {
        if (selected(state)) state.isRead = *isRead;
      }
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"status", "success"}});
  }

  void notificationCount(const httplib::Request& req, httplib::Response& res) {
    auto applicationID = param(req, "application_id");
    std::lock_guard lock(stateMutex);
    auto count = std::count_if(notifications.begin(), notifications.end(), [&](const NotificationState& state) {
      return inContext(state, applicationID) && !state.isRead && !state.counted;
    });
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"result", {{"count", count}}}});
  }

  void resetNotificationCount(const httplib::Request& req, httplib::Response& res) {
    auto operation = operationData(req, res);
    if (!operation) return;
    auto context = contextOf(*operation);
    std::lock_guard lock(stateMutex);
    for (auto& state : notifications) {
      if (inContext(state, context)) state.counted = true;
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"status", "success"}});
  }

  void notificationDetails(const httplib::Request& req, httplib::Response& res) {
    auto id = param(req, "notification_id");
    if (!id || id->empty()) {
      sendError(res, 422, kBadRequest, "notification_id is required");
      return;
    }
    std::lock_guard lock(stateMutex);
    auto found = std::find_if(notifications.begin(), notifications.end(),
                              [&](const NotificationState& state) { return state.entry["notification_id"] == *id; });
    if (found == notifications.end()) {
      sendError(res, 404, kUnknownNotification, "There is no notification " + *id);
      return;
    }
    if (!found->entry.contains("redirection_details")) {
      sendError(res, 404, kNoRedirection, "The notification " + *id + " leads nowhere");
      return;
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"redirection_details", found->entry["redirection_details"]}});
  }
};

SamplePlatformServer::SamplePlatformServer() : SamplePlatformServer(Options{}) {}

SamplePlatformServer::SamplePlatformServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

SamplePlatformServer::~SamplePlatformServer() = default;

void SamplePlatformServer::start() { impl_->start(); }

void SamplePlatformServer::stop() { impl_->stop(); }

bool SamplePlatformServer::isRunning() const { return impl_->isRunning(); }

int SamplePlatformServer::port() const { return impl_->port; }

int SamplePlatformServer::publicPort() const { return impl_->publicPort; }

std::string SamplePlatformServer::publicBaseURL() const { return "https://127.0.0.1:" + std::to_string(publicPort()); }

std::string SamplePlatformServer::baseURL() const { return "https://127.0.0.1:" + std::to_string(port()); }

const std::filesystem::path& SamplePlatformServer::caCertificatePath() const { return impl_->caPath; }

std::string SamplePlatformServer::caCertificatePEM() const { return impl_->certificates.caCertificatePEM(); }

std::vector<nlohmann::ordered_json> SamplePlatformServer::savedRecords(const std::string& workspace,
                                                                      const std::string& app,
                                                                      const std::string& form) const {
  return impl_->submitRoutes->savedRecords(workspace, app, form);
}

std::filesystem::path SamplePlatformServer::defaultDataDirectory() { return OMCORE_SAMPLE_PLATFORM_DATA_DIR; }

}  // namespace omcore::tools
