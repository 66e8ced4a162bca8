#include "tools/sample-platform/SampleAR.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "testing/TestArchives.h"
#include "tools/sample-platform/SampleAppFolders.h"
#include "tools/sample-platform/SampleReply.h"
#include "tools/sample-platform/SampleText.h"

namespace omcore::tools {

namespace {

using JSON = nlohmann::ordered_json;

void arMissing(httplib::Response& res, const std::string& message) {
  sendJSON(res, 404, JSON{{"code", 2892}, {"message", message}});
}

std::optional<std::string> fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A marker path of the sample data: plain names joined by "/".
bool isPlainPath(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (!isPlainName(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

SampleAR::SampleAR(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders)
    : appFolders_(std::move(appFolders)) {}

void SampleAR::installRoutes(httplib::Server& server) {
  server.Get(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/field/([^/]+)/(ARsets|ARmarkers))",
             [this](const httplib::Request& req, httplib::Response& res) {
               const std::string workspace = req.matches[1];
               const std::string app = req.matches[2];
               const std::string form = req.matches[3];
               const std::string field = req.matches[4];
               const auto folder = appFolderOf(appFolders_, workspace, app);
               if (!folder || !isPlainName(form) || !isPlainName(field)) {
                 return arMissing(res, "No such form");
               }
               const auto arFolder = *folder / "forms" / form / "ar";
               const auto text = fileText(arFolder / (field + ".sets.json"));
               if (!text) return arMissing(res, "No AR sets for this field");
               const JSON sets = JSON::parse(*text);
               if (req.matches[5] == "ARsets") return sendJSON(res, 200, JSON{{"code", 3000}, {"ar_sets", sets}});

               std::vector<omcore::testing::ZipEntry> entries;
               for (const auto& set : sets) {
                 for (const auto& model : set.value("ar_models", JSON::array())) {
                   for (const auto& marker : model.value("markers", JSON::array())) {
                     const std::string path = set["ar_set_name"].get<std::string>() + "/" +
                                              model["model_name"].get<std::string>() + "/" + marker.get<std::string>();
                     const auto bytes = isPlainPath(path) ? fileText(arFolder / "markers" / path) : std::nullopt;
                     if (!bytes) return arMissing(res, "A marker is missing: " + path);
                     entries.push_back(omcore::testing::ZipEntry::file(path, *bytes));
                   }
                 }
               }
               const auto archive = omcore::testing::zipArchive(entries);
               res.set_content(std::string(archive.begin(), archive.end()), "application/zip");
             });

  // The AR value of a report record: the record's object under the field's name in
  // reports/<report>.json, its files in the app's ar-files/.
  server.Get(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/([^/]+)/([^/]+)/(ARdownload|ARdetails))",
             [this](const httplib::Request& req, httplib::Response& res) {
               const std::string report = req.matches[3];
               const std::string record = req.matches[4];
               const std::string field = req.matches[5];
               const auto folder = appFolderOf(appFolders_, req.matches[1], req.matches[2]);
               if (!folder || !isPlainName(report) || !isPlainName(field)) return arMissing(res, "No such report");
               const auto text = fileText(*folder / "reports" / (report + ".json"));
               if (!text) return arMissing(res, "No such report");
               const JSON reply = JSON::parse(*text);
               std::optional<JSON> value;
               const auto rows = reply.find("data");
               for (const auto& row : rows != reply.end() && rows->is_array() ? *rows : JSON::array()) {
                 const auto id = row.is_object() ? row.find("ID") : row.end();
                 if (id == row.end() || !id->is_string() || id->get<std::string>() != record) continue;
                 if (const auto found = row.find(field); found != row.end() && found->is_object()) value = *found;
               }
               if (!value) return arMissing(res, "The record holds no AR value in this field");
               if (req.matches[6] == "ARdetails") {
                 JSON details{{"code", 3000}, {"annotation", value->value("annotation", JSON::array())}};
                 if (value->contains("render_details")) details["render_details"] = (*value)["render_details"];
                 return sendJSON(res, 200, details);
               }
               const std::string file = req.has_param("filepath") ? req.get_param_value("filepath") : "";
               const auto key = [&](const char* name) { return value->value(name, std::string()); };
               const auto bytes = isPlainName(file) ? fileText(*folder / "ar-files" / file) : std::nullopt;
               if (!bytes || (file != key("thumbnail_file_key") && file != key("model_file_key"))) {
                 return arMissing(res, "No such AR file");
               }
               if (file == key("thumbnail_file_key")) return res.set_content(*bytes, "image/png");
               // A model travels as an archive holding its scene.
               const auto archive = omcore::testing::zipArchive({omcore::testing::ZipEntry::file("scene.glb", *bytes)});
               res.set_content(std::string(archive.begin(), archive.end()), "application/zip");
             });
}

}  // namespace omcore::tools
