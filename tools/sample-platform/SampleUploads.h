#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace httplib {
class Server;
struct Request;
}

namespace omcore::tools {

/// The sample platform's uploads of form fields' files: POST
/// "/api/v2/<w>/<a>/form/<form>/<field>/uploadfile" (behind the "/api/" token check) for a form of
/// an app folder. The body is read strictly: "multipart/form-data" with its boundary, exactly one
/// part, its disposition `form-data; name="file"; filename="..."` and nothing after it, and a
/// "Content-Type" line; anything else is refused (400). A file over `kUploadFileLimit` is refused
/// (413). An accepted file is kept in memory (the last `kKeptUploads`) and answered with
/// {"code": 3000, "data": {"filepath": "/uploads/<w>/<a>/<form>/<field>/<n>_<name>", "filetype":
/// the part's type}}, the name reduced to letters, digits, "-", "_" and ".".
class SampleUploads {
 public:
  static constexpr std::size_t kUploadFileLimit = 3 * 1024 * 1024;
  static constexpr std::size_t kKeptUploads = 16;

  explicit SampleUploads(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders);

  void installRoutes(httplib::Server& server);
  /// The public server's feedback upload, POST "/mfileupload.do" ("sharedBy", "appLinkName" and
  /// "formLinkName" name a form of an app folder): one part named after its field, of type
  /// "application/octet-stream", answered {"status": 1, "values": {"<field>": "/feedback/<w>/<a>/
  /// <form>/<n>_<name>"}}; refusals as for the field uploads.
  void installPublicRoutes(httplib::Server& server);

  /// Called before routing, once the token is checked (the public server: once it is sure there
  /// is none): for an upload, moves the request's
  /// "Content-Type" aside so that the HTTP library keeps the body's bytes for the strict reading
  /// here (it would otherwise split a multipart body itself, leniently, and keep no bytes).
  static void keepUploadBody(const httplib::Request& request);

  /// The bytes kept under a path the platform answered; nothing once they have been let go.
  std::optional<std::string> upload(const std::string& filepath) const;

 private:
  std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders_;
  mutable std::mutex mutex_;
  std::deque<std::pair<std::string, std::string>> kept_;
  std::int64_t nextUpload_ = 1;
};

}  // namespace omcore::tools
