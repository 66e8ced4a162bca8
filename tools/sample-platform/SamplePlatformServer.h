#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace omcore::tools {

/// The sample data could not be read: a file is missing, is not JSON or lacks a key the server
/// needs. The message names the file and what is wrong.
class SampleDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Throws `SampleDataError` naming `file` and what is wrong with it, unless `condition` holds.
inline void needSampleData(bool condition, const std::filesystem::path& file, const std::string& what) {
  if (!condition) throw SampleDataError(file.string() + ": " + what);
}

/// A small stand-in for the platform's REST server, serving one sample account from JSON files:
/// workspaces and make-default, the app list (all or per workspace), the section lists and
/// components of the sample apps, font details, the company logo, the signed-in user, the in-app
/// notifications (list, apps, count, operations, details) and public image files; form definitions
/// (apps/<workspace>/<app>/forms/<form>.json) and the options of a form's lookup field as CSV
/// pages (apps/<workspace>/<app>/lookup-options/<form>/<field>.csv); pages of a field's choices,
/// advanced-lookup columns and CRM records from each form's options/ folder, and the CRM server's
/// record request from crm/<module>.json (see SampleLookups.h).
///
/// Reports come from apps/<workspace>/<app>/reports/<report>.json, each the whole report as one
/// platform reply: pages of records (list, grouped list, calendar month, map around a position,
/// kanban lanes), record counts, aggregate summaries, related records of a layout block, exports,
/// record files, the print/export audit and the page a pivot report's address leads to (the only
/// report path without the token, as a web view shows it).
///
/// The "environment" header selects an app's stage or development replies (its
/// sections.<environment>.json, else the production one) when the app offers that environment;
/// there a "demo_user_id" header must name one of the app's demo users of that environment (its
/// demousers.<environment>.json, in the shape of the platform's demo-user reply).
///
/// It listens on 127.0.0.1 only, over HTTPS with a certificate signed by a CA it makes at start;
/// clients trust that CA (`caCertificatePath()`), they never switch verification off. Every request
/// under "/api/" must carry "Authorization: Orvo-oauthtoken <token>" with the configured token;
/// anything else is answered with status 401 and {"code":1030}. State that requests change (the
/// default workspace, read marks, deletions, the unread counter) lives in memory, per server.
///
/// Thread-safe: requests are served on a pool of threads; start/stop may be called from any thread.
class SamplePlatformServer {
 public:
  /// The token of the sample account.
  static constexpr const char* demoToken = "demo-token";

  struct Options {
    /// Folder of the sample data (account.json, applications.json, apps/, notifications.json, files/).
    std::filesystem::path dataDirectory = defaultDataDirectory();
    /// The one token the server accepts.
    std::string token = demoToken;
    /// 0: any free port.
    int port = 0;
    /// Called once per answered request with "METHOD path -> status" (no header, no query, no
    /// body, so no token ever reaches it); from the serving threads.
    std::function<void(const std::string& line)> log;
    /// Called with the form's link name once a bulk submit's records are saved, before its reply
    /// goes out; from the serving thread, which waits for it (a test holds the reply there).
    std::function<void(const std::string& form)> bulkSubmitSaved;
  };

  /// Reads and checks the sample data; throws `SampleDataError` when it is unusable.
  SamplePlatformServer();
  explicit SamplePlatformServer(Options options);
  /// Stops the server and removes the CA file.
  ~SamplePlatformServer();
  SamplePlatformServer(const SamplePlatformServer&) = delete;
  SamplePlatformServer& operator=(const SamplePlatformServer&) = delete;

  /// Binds 127.0.0.1 and serves on a thread of its own; returns once requests are accepted.
  /// Throws std::runtime_error when the port cannot be bound or the server is already running.
  void start();
  /// Stops accepting and waits for the serving thread. Safe to call more than once.
  void stop();
  bool isRunning() const;

  /// The bound port (valid after `start()`).
  int port() const;
  /// "https://127.0.0.1:<port>".
  std::string baseURL() const;
  /// The operator's public server, on a second port with the same CA (valid after `start()`): it
  /// takes only a form's new record (POST "/api/v2/<w>/<a>/form/<form>", answered as on the
  /// platform) and the feedback upload (POST "/mfileupload.do"), and refuses any request that
  /// carries "Authorization" (400): the user's token is the platform's, never the public server's.
  int publicPort() const;
  /// "https://127.0.0.1:<publicPort>".
  std::string publicBaseURL() const;
  /// A PEM file holding the CA that signed the server certificate.
  const std::filesystem::path& caCertificatePath() const;
  std::string caCertificatePEM() const;

  /// The records that bulk submits of the form saved (the "data" objects, each with its new "ID"),
  /// in arrival order.
  std::vector<nlohmann::ordered_json> savedRecords(const std::string& workspace, const std::string& app,
                                                   const std::string& form) const;

  /// The data folder of the source tree this program was built from.
  static std::filesystem::path defaultDataDirectory();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace omcore::tools
