#include "tools/sample-platform/SampleUploads.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <vector>

#include "testing/MultipartReader.h"
#include "tools/sample-platform/SampleAppFolders.h"
#include "tools/sample-platform/SampleReply.h"
#include "tools/sample-platform/SampleText.h"

namespace omcore::tools {

namespace {

using JSON = nlohmann::ordered_json;

void uploadRefused(httplib::Response& res, int status, const std::string& message) {
  sendJSON(res, status, JSON{{"code", status == 404 ? 2892 : 2400}, {"message", message}});
}

constexpr const char* kUploadTypeHeader = "X-Sample-Upload-Content-Type";

// The file name of a disposition line that is exactly `form-data; name="file"; filename="..."`,
// percent-decoded; nothing for any other line.
std::optional<std::string> uploadedFileName(const std::string& disposition) {
  constexpr std::string_view expected = "form-data; name=\"file\"; filename=\"";
  if (disposition.compare(0, expected.size(), expected) != 0) return std::nullopt;
  const auto parameter = omcore::testing::fileNameParameter(disposition);
  if (!parameter || !parameter->rest.empty()) return std::nullopt;
  return omcore::testing::percentDecoded(parameter->quoted);
}

// A MIME type as "type/subtype" of token characters.
bool isMimeType(const std::string& type) {
  const auto slash = type.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == type.size() || type.size() > 127) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(type[i]);
    if (i == slash) continue;
    if (std::isalnum(c) == 0 && std::string_view("!#$&-^_.+").find(static_cast<char>(c)) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The name the platform stores a file under: plain characters only, never empty.
std::string storedName(const std::string& fileName) {
  std::string name;
  for (unsigned char c : fileName) {
    name += std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' ? static_cast<char>(c) : '_';
  }
  if (name.size() > 64) name = name.substr(name.size() - 64);
  if (name.empty() || name == "." || name == "..") name = "file";
  return name;
}

}  // namespace

SampleUploads::SampleUploads(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders)
    : appFolders_(std::move(appFolders)) {}

std::optional<std::string> SampleUploads::upload(const std::string& filepath) const {
  std::lock_guard lock(mutex_);
  for (const auto& [path, bytes] : kept_) {
    if (path == filepath) return bytes;
  }
  return std::nullopt;
}

void SampleUploads::keepUploadBody(const httplib::Request& request) {
  constexpr std::string_view suffix = "/uploadfile";
  if (request.method != "POST" || request.path.size() < suffix.size() ||
      request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return;
  }
  // The request is the server's own object, handed to the handlers as const; only its headers
  // change, before its body is read.
  auto& headers = const_cast<httplib::Request&>(request).headers;
  const std::string type = request.get_header_value("Content-Type");
  headers.erase("Content-Type");
  headers.erase(kUploadTypeHeader);
  headers.emplace(kUploadTypeHeader, type);
}

void SampleUploads::installRoutes(httplib::Server& server) {
  server.Post(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/([^/]+)/uploadfile)", [this](const httplib::Request& req,
                                                                                  httplib::Response& res) {
    const std::string workspace = req.matches[1];
    const std::string app = req.matches[2];
    const std::string form = req.matches[3];
    const std::string field = req.matches[4];
    const auto folder = appFolderOf(appFolders_, workspace, app);
    std::error_code error;
    if (!folder || !isPlainName(form) || !isPlainName(field) ||
        !std::filesystem::is_directory(*folder / "forms" / form, error)) {
      return uploadRefused(res, 404, "No such form");
    }
    const auto boundary = omcore::testing::multipartBoundary(req.get_header_value(kUploadTypeHeader));
    if (!boundary) return uploadRefused(res, 400, "The body is not multipart/form-data with a boundary");
    const auto parts = omcore::testing::parseMultipart(req.body, *boundary);
    if (!parts || parts->size() != 1 || (*parts)[0].headerLines.size() != 2) {
      return uploadRefused(res, 400, "The body must hold exactly one file part");
    }
    const auto& part = (*parts)[0];
    const auto disposition = part.header("Content-Disposition");
    const auto type = part.header("Content-Type");
    const auto fileName = disposition ? uploadedFileName(*disposition) : std::nullopt;
    if (!fileName || !type || !isMimeType(*type)) {
      return uploadRefused(res, 400, "The part must name the file and its type");
    }
    if (part.content.size() > kUploadFileLimit) return uploadRefused(res, 413, "The file is too large");

    std::string filepath;
    {
      std::lock_guard lock(mutex_);
      filepath = "/uploads/" + workspace + "/" + app + "/" + form + "/" + field + "/" + std::to_string(nextUpload_++) +
                 "_" + storedName(*fileName);
      kept_.emplace_back(filepath, part.content);
      while (kept_.size() > kKeptUploads) kept_.pop_front();
    }
    sendJSON(res, 200, JSON{{"code", 3000}, {"data", {{"filepath", filepath}, {"filetype", *type}}}});
  });
}

}  // namespace omcore::tools
