/*
 * Answers a form's download of a record's image or file. The shape of the record's value decides
 * the path taken: an object with a text "src_text" is an image, a plain "/files/" text is a file.
 * The return value tells whether a reply was sent, a 404 included; on false the response is
 * untouched and the caller must answer.
 */
#include "tools/sample-platform/SampleMedia.h"

#include <httplib.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "tools/sample-platform/SampleReply.h"
#include "tools/sample-platform/SampleText.h"

namespace omcore::tools {

namespace {

using JSON = nlohmann::ordered_json;

constexpr const char* kFilesPrefix = "/files/";

/// The name of a "/files/<name>" path, when it is one with a plain name.
std::optional<std::string> fileNameOf(const std::string& path) {
  // Searching backwards from position 0 tests the start of the path only.
  if (path.rfind(kFilesPrefix, 0) != 0) return std::nullopt;
  const std::string name = path.substr(std::string(kFilesPrefix).size());
  return isPlainName(name) ? std::optional<std::string>(name) : std::nullopt;
}

void noFile(httplib::Response& res) { sendJSON(res, 404, JSON{{"code", 2892}, {"message", "No such file"}}); }

// Returns true even when the file cannot be opened, because the 404 is then the answer; callers
// can return the result directly.
bool sendFile(httplib::Response& res, const std::filesystem::path& file, const std::string& contentType) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    noFile(res);
    return true;
  }
  res.status = 200;
  res.set_content(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), contentType);
  return true;
}

}  // namespace

bool answerFormMediaDownload(const JSON& record, const std::string& field, const httplib::Request& req,
                             httplib::Response& res, const std::filesystem::path& filesFolder) {
  const auto value = record.find(field);
  if (value == record.end()) return false;
  const std::string filepath = req.has_param("filepath") ? req.get_param_value("filepath") : "";
  if (value->is_object() && value->contains("src_text") && (*value)["src_text"].is_string()) {
    const auto name = fileNameOf((*value)["src_text"].get<std::string>());
    // For "/files/a.png" an image request must send "a.png", whereas the file branch below expects
    // the whole path.
    if (!name || filepath != *name) {
      noFile(res);
      return true;
    }
    const std::string type = req.has_param("imagetype") ? req.get_param_value("imagetype") : "";
    if (type == "annotate") {
      // A record without annotations, or without one for this field, yields null here and so a
      // 404.
      const JSON drawing = record.value("annotations", JSON::object()).value(field, JSON());
      if (!drawing.is_object()) {
        noFile(res);
        return true;
      }
      sendJSON(res, 200, drawing);
      return true;
    }
    // Any other image type is refused rather than answered with the image.
    if (!type.empty() && type != "nonAnnotatedOrigImg") {
      noFile(res);
      return true;
    }
    return sendFile(res, filesFolder / *name, name->ends_with(".png") ? "image/png" : "application/octet-stream");
  }
  if (value->is_string()) {
    const auto name = fileNameOf(value->get<std::string>());
    if (!name) return false;  // a report's file link
    if (filepath != value->get<std::string>()) {
      noFile(res);
      return true;
    }
    return sendFile(res, filesFolder / *name, "application/octet-stream");
  }
  return false;
}

}  // namespace omcore::tools
