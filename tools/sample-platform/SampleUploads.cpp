/*
 * Takes in files sent as strict one-part multipart bodies over two routes, one for a form's field
 * and one for feedback, and keeps their bytes in memory. keepUploadBody must run before the HTTP
 * library reads the body: it moves the content type to a private header, from which onePart later
 * takes the boundary. Each handler then checks the form's folder, the part's headers and the size,
 * in that order, before it stores anything. Both routes share one counter, one queue and one
 * mutex, so a burst of feedback files also pushes out field uploads.
 */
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

// The body's code follows from the HTTP status: 404 gives 2892, while 400 and 413 both give 2400.
void uploadRefused(httplib::Response& res, int status, const std::string& message) {
  sendJSON(res, status, JSON{{"code", status == 404 ? 2892 : 2400}, {"message", message}});
}

constexpr const char* kUploadTypeHeader = "X-Sample-Upload-Content-Type";

// The file name of a disposition line that is exactly `form-data; name="file"; filename="..."`,
// read back as browsers escape it; nothing for any other line.
std::optional<std::string> uploadedFileName(const std::string& disposition) {
  constexpr std::string_view expected = "form-data; name=\"file\"; filename=\"";
  // A line shorter than the expected start also compares unequal, so it needs no length check of
  // its own.
  if (disposition.compare(0, expected.size(), expected) != 0) return std::nullopt;
  const auto parameter = omcore::testing::fileNameParameter(disposition);
  if (!parameter || !parameter->rest.empty()) return std::nullopt;
  return omcore::testing::multipartFileNameDecoded(parameter->quoted);
}

// A MIME type as "type/subtype" of token characters.
bool isMimeType(const std::string& type) {
  // Something must stand on both sides of the slash, so "/png" and "image/" fail.
  const auto slash = type.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == type.size() || type.size() > 127) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(type[i]);
    if (i == slash) continue;
    // A second slash is not in this set, so "a/b/c" fails, and so does "text/plain; charset=utf-8"
    // at its semicolon.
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
    // Works byte by byte: "my photo.png" becomes "my_photo.png", and a two-byte UTF-8 letter
    // becomes two underscores.
    name += std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' ? static_cast<char>(c) : '_';
  }
  // Cuts from the front, so the extension at the end of a long name survives.
  if (name.size() > 64) name = name.substr(name.size() - 64);
  if (name.empty() || name == "." || name == "..") name = "file";
  return name;
}

/// The one part of an upload's body, read strictly; nothing (and the refusal sent) otherwise.
std::optional<omcore::testing::MultipartPart> onePart(const httplib::Request& req, httplib::Response& res) {
  // Reads the header keepUploadBody filled, since "Content-Type" itself is gone by now.
  const auto boundary = omcore::testing::multipartBoundary(req.get_header_value(kUploadTypeHeader));
  if (!boundary) {
    uploadRefused(res, 400, "The body is not multipart/form-data with a boundary");
    return std::nullopt;
  }
  auto parts = omcore::testing::parseMultipart(req.body, *boundary);
  // Two header lines leave room for the disposition and the type that both handlers ask for; a
  // third line of any kind refuses the upload.
  if (!parts || parts->size() != 1 || (*parts)[0].headerLines.size() != 2) {
    uploadRefused(res, 400, "The body must hold exactly one file part");
    return std::nullopt;
  }
  return std::move((*parts)[0]);
}

}  // namespace

SampleUploads::SampleUploads(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders)
    : appFolders_(std::move(appFolders)) {}

// Hands back a copy made under the lock, so the caller's bytes outlast the entry's removal by a
// later upload. The search is linear over at most kKeptUploads entries.
std::optional<std::string> SampleUploads::upload(const std::string& filepath) const {
  std::lock_guard lock(mutex_);
  for (const auto& [path, bytes] : kept_) {
    if (path == filepath) return bytes;
  }
  return std::nullopt;
}

void SampleUploads::keepUploadBody(const httplib::Request& request) {
  constexpr std::string_view suffix = "/uploadfile";
  // The size test comes first because the subtraction after it would wrap around for a path
  // shorter than the suffix.
  const bool fieldUpload = request.path.size() >= suffix.size() &&
                           request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (request.method != "POST" || (!fieldUpload && request.path != "/mfileupload.do")) return;
  // The request is the server's own object, handed to the handlers as const; only its headers
  // change, before its body is read.
  auto& headers = const_cast<httplib::Request&>(request).headers;
  // Copied before the erase below. A request without the header gets an empty value here, and the
  // private header is still added.
  const std::string type = request.get_header_value("Content-Type");
  headers.erase("Content-Type");
  // Drops a header of this name sent by the client, so that the value read later is the real
  // content type.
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
    // The names are checked before they are joined into a path. The error_code overload makes a
    // file system failure count as "no such form" instead of throwing.
    if (!folder || !isPlainName(form) || !isPlainName(field) ||
        !std::filesystem::is_directory(*folder / "forms" / form, error)) {
      return uploadRefused(res, 404, "No such form");
    }
    const auto read = onePart(req, res);
    if (!read) return;
    const auto& part = *read;
    const auto disposition = part.header("Content-Disposition");
    const auto type = part.header("Content-Type");
    const auto fileName = disposition ? uploadedFileName(*disposition) : std::nullopt;
    if (!fileName || !type || !isMimeType(*type)) {
      return uploadRefused(res, 400, "The part must name the file and its type");
    }
    // A file of exactly 3 * 1024 * 1024 = 3145728 bytes still passes.
    if (part.content.size() > kUploadFileLimit) return uploadRefused(res, 413, "The file is too large");

    std::string filepath;
    {
      // Numbering and appending share one lock, so the queue stays in number order and its front
      // is the oldest file. With 16 kept, the 17th upload drops the first.
      std::lock_guard lock(mutex_);
      filepath = "/uploads/" + workspace + "/" + app + "/" + form + "/" + field + "/" + std::to_string(nextUpload_++) +
                 "_" + storedName(*fileName);
      kept_.emplace_back(filepath, part.content);
      while (kept_.size() > kKeptUploads) kept_.pop_front();
    }
    sendJSON(res, 200, JSON{{"code", 3000}, {"data", {{"filepath", filepath}, {"filetype", *type}}}});
  });
}

void SampleUploads::installPublicRoutes(httplib::Server& server) {
  server.Post("/mfileupload.do", [this](const httplib::Request& req, httplib::Response& res) {
    // These come from request parameters, not from the path; a missing form name is empty and
    // fails isPlainName.
    const std::string workspace = req.get_param_value("sharedBy");
    const std::string app = req.get_param_value("appLinkName");
    const std::string form = req.get_param_value("formLinkName");
    const auto folder = appFolderOf(appFolders_, workspace, app);
    std::error_code error;
    if (!folder || !isPlainName(form) || !std::filesystem::is_directory(*folder / "forms" / form, error)) {
      return uploadRefused(res, 404, "No such form");
    }
    const auto read = onePart(req, res);
    if (!read) return;
    const auto& part = *read;
    const auto disposition = part.header("Content-Disposition").value_or("");
    // form-data; name="<field>"; filename="<name>": the part is named after the field.
    constexpr std::string_view prefix = "form-data; name=\"";
    // For `form-data; name="Photo"; filename="a.png"` the prefix is 17 characters long, the
    // closing quote is at 22, and the field is the 5 characters between.
    const auto nameEnd = disposition.find('"', prefix.size());
    const std::string field =
        disposition.rfind(prefix, 0) == 0 && nameEnd != std::string::npos ? disposition.substr(prefix.size(), nameEnd - prefix.size()) : "";
    const auto parameter = omcore::testing::fileNameParameter(disposition);
    // 13 is the length of `"; filename="`, matched from the field's closing quote. The empty test
    // must come first: without a closing quote nameEnd is npos, and compare would throw.
    const bool fieldNamed = !field.empty() && disposition.compare(nameEnd, 13, "\"; filename=\"") == 0;
    // A part with no "Content-Type" line is refused here too, as an empty optional differs from
    // the string.
    if (!fieldNamed || !parameter || !parameter->rest.empty() || part.header("Content-Type") != "application/octet-stream") {
      return uploadRefused(res, 400, "The part must be named after its field and name its file");
    }
    if (part.content.size() > kUploadFileLimit) return uploadRefused(res, 413, "The file is too large");
    const std::string fileName = omcore::testing::multipartFileNameDecoded(parameter->quoted);
    std::string filepath;
    {
      std::lock_guard lock(mutex_);
      filepath = "/feedback/" + workspace + "/" + app + "/" + form + "/" + std::to_string(nextUpload_++) + "_" +
                 storedName(fileName);
      kept_.emplace_back(filepath, part.content);
      while (kept_.size() > kKeptUploads) kept_.pop_front();
    }
    // The field's name becomes the key inside "values"; it does not go into the stored path.
    sendJSON(res, 200, JSON{{"status", 1}, {"values", {{field, filepath}}}});
  });
}

}  // namespace omcore::tools
