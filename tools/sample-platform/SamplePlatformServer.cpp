#include "tools/sample-platform/SamplePlatformServer.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "testing/TestCertificates.h"

#ifndef OMCORE_SAMPLE_PLATFORM_DATA_DIR
#define OMCORE_SAMPLE_PLATFORM_DATA_DIR "tools/sample-platform/data"
#endif

namespace omcore::tools {
namespace {

using JSON = nlohmann::ordered_json;

constexpr int kSuccess = 3000;
constexpr int kInvalidToken = 1030;
// The sample server's own error codes; clients read the message, not the number.
constexpr int kUnknownEndpoint = 2900;
constexpr int kUnknownWorkspace = 2892;
constexpr int kUnknownApplication = 2893;
constexpr int kNoSuchEnvironment = 2945;
constexpr int kUnknownDemoUser = 2946;
constexpr int kUnknownNotification = 2930;
constexpr int kNoRedirection = 2933;
constexpr int kBadRequest = 2999;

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

/// Only plain names become paths into the data folder.
bool isPlainName(const std::string& name) {
  return !name.empty() && name.size() <= 128 && name != "." && name != ".." &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) {
           return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.';
         });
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
      for (const char* environment : {"stage", "development"}) {
        auto file = appFolder / (std::string("sections.") + environment + ".json");
        if (std::filesystem::exists(file)) byEnvironment[environment] = readJSONObject(file);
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
};

/// A notification and what requests have done to it.
struct NotificationState {
  JSON entry;
  bool isRead = false;
  bool counted = false;  // already included in a count the client reset
};

void sendJSON(httplib::Response& res, int status, const JSON& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json;charset=UTF-8");
}

void sendError(httplib::Response& res, int status, int code, const std::string& message) {
  sendJSON(res, status, JSON{{"code", code}, {"message", message}});
}

std::optional<std::string> param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

}  // namespace

struct SamplePlatformServer::Impl {
  Options options;
  SampleData data;
  testing::TestCertificates certificates;
  std::filesystem::path certificateFolder;
  std::filesystem::path caPath;

  mutable std::mutex stateMutex;
  std::string defaultWorkspace;
  std::vector<NotificationState> notifications;

  std::mutex lifecycleMutex;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  std::atomic<int> port{0};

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

  void start() {
    std::lock_guard lock(lifecycleMutex);
    if (server) throw std::runtime_error("the sample platform server is already running");
    auto next = std::make_unique<httplib::SSLServer>([this](SSL_CTX& context) {
      SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
      try {
        certificates.configureServerContext(&context);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    });
    if (!next->is_valid()) throw std::runtime_error("the TLS context of the sample platform server is unusable");
    installRoutes(*next);
    int bound = options.port == 0 ? next->bind_to_any_port("127.0.0.1")
                                  : (next->bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port));
    port = bound;
    httplib::SSLServer* raw = next.get();
    thread = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs; wait for it so a stop right after a
    // start cannot be lost. The socket already listens, so no client waits on this.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!raw->is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!raw->is_running()) {
      raw->stop();
      thread.detach();  // never expected: the loop did not start; do not block the caller forever
      throw std::runtime_error("the sample platform server did not start");
    }
    server = std::move(next);
  }

  void stop() {
    std::lock_guard lock(lifecycleMutex);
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

  void installRoutes(httplib::Server& s) {
    s.set_payload_max_length(1 << 20);
    // One request per connection: a worker waiting on an idle kept-alive connection only notices a
    // stop after its keep-alive timeout, which would make every stop take seconds.
    s.set_keep_alive_max_count(1);
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (req.path.rfind("/api/", 0) != 0 && req.path.rfind("/mobileapi/", 0) != 0) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      if (req.get_header_value("Authorization") == "Orvo-oauthtoken " + options.token) {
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
    installReportActionRoutes(s);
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

  /// The report's reply file, or nothing (and a 404 answered) for names that are not plain or name
  /// no report of a sample app.
  std::optional<JSON> sampleReport(const AppKey& key, const std::string& report, httplib::Response& res) const {
    if (!isPlainName(key.workspace) || !isPlainName(key.app) || !isPlainName(report) || !findApplication(key)) {
      sendError(res, 404, kUnknownApplication, "No such application");
      return std::nullopt;
    }
    auto file = options.dataDirectory / "apps" / key.workspace / key.app / "reports" / (report + ".json");
    if (!std::filesystem::exists(file)) {
      sendError(res, 404, kUnknownEndpoint, "No such report");
      return std::nullopt;
    }
    JSON reply = readJSONObject(file);
    require(reply, "meta", JSON::value_t::object, file);
    require(require(reply, "meta", JSON::value_t::object, file), "columns", JSON::value_t::array, file);
    require(reply, "data", JSON::value_t::array, file);
    return reply;
  }

  static std::string csvField(const JSON& value) {
    std::string text = value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump();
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
    for (const auto& record : (*report)["data"]) {
      if (selected && !selected->count(record.value("ID", std::string()))) continue;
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
    for (const auto& record : (*report)["data"]) {
      if (record.value("ID", std::string()) != recordID) continue;
      const std::string link = record.value(field, std::string());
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

  void auditEntry(const httplib::Request& req, const AppKey& key, const std::string& name, httplib::Response& res) {
    if (!sampleReport(key, name, res)) return;
    const std::string action = param(req, "actiontype").value_or("");
    const std::string count = param(req, "record_count").value_or("");
    const bool valid = (action == "print" || action == "export") && !count.empty() && count.size() <= 9 &&
                       std::all_of(count.begin(), count.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    sendJSON(res, 200, JSON{{"code", valid ? kSuccess : kBadRequest}, {"success", valid}});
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
      sendError(res, 404, kUnknownWorkspace, "There is no workspace named " + name);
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
        sendError(res, 404, kUnknownWorkspace, "There is no workspace named " + *workspaceName);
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

  /// The section-list reply of an app for the environment the request selects, or an error reply.
  /// Outside production a "demo_user_id" header must name one of that environment's demo users;
  /// production has none, so there the header is ignored.
  const JSON* sectionReply(const httplib::Request& req, const AppKey& key, httplib::Response& res) const {
    const JSON* app = findApplication(key);
    if (app == nullptr) {
      sendError(res, 404, kUnknownApplication,
                "There is no application " + key.app + " in the workspace " + key.workspace);
      return nullptr;
    }
    std::string environment = "production";
    if (req.has_header("environment")) {
      environment = req.get_header_value("environment");
      const JSON& offered = app->contains("environments") ? (*app)["environments"] : JSON::array();
      bool known = (environment == "stage" || environment == "development") &&
                   std::find(offered.begin(), offered.end(), JSON(environment)) != offered.end();
      if (!known) {
        sendError(res, 403, kNoSuchEnvironment,
                  app->value("application_name", key.app) + " has no " + environment + " environment");
        return nullptr;
      }
      if (req.has_header("demo_user_id")) {
        const std::string user = req.get_header_value("demo_user_id");
        auto apps = data.demoUsers.find(key);
        bool known = apps != data.demoUsers.end() && apps->second.count(environment) != 0 &&
                     apps->second.at(environment).count(user) != 0;
        if (!known) {
          sendError(res, 403, kUnknownDemoUser,
                    app->value("application_name", key.app) + " has no demo user " + user + " in " + environment);
          return nullptr;
        }
      }
    }
    const auto& byEnvironment = data.sections.at(key);
    auto found = byEnvironment.find(environment);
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
      sendError(res, 404, kUnknownWorkspace, "There is no workspace named " + workspace);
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

std::string SamplePlatformServer::baseURL() const { return "https://127.0.0.1:" + std::to_string(port()); }

const std::filesystem::path& SamplePlatformServer::caCertificatePath() const { return impl_->caPath; }

std::string SamplePlatformServer::caCertificatePEM() const { return impl_->certificates.caCertificatePEM(); }

std::filesystem::path SamplePlatformServer::defaultDataDirectory() { return OMCORE_SAMPLE_PLATFORM_DATA_DIR; }

}  // namespace omcore::tools
