/*
 * Answers GET requests for AR assets from JSON and binary files on disk. The handlers turn the
 * names in an address into paths under the app's folder, and a name that becomes a path must be
 * plain or the request is refused before that file is opened. Set lists are read from disk
 * whenever a request needs them, so edited data shows without a restart. Model addresses in those
 * lists are rewritten to point at the arfiles route, where a client then fetches the scenes. The
 * only state is the folder map given at construction, which the handlers read and do not change.
 */
#include "tools/sample-platform/SampleAR.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "testing/TestArchives.h"
#include "tools/sample-platform/SampleAppFolders.h"
#include "tools/sample-platform/SampleReply.h"
#include "tools/sample-platform/SampleText.h"

namespace omcore::tools {

namespace {

using JSON = nlohmann::ordered_json;

// Every 404 of this file goes through here, so a client can tell the cases apart only by the
// message, not by the code.
void arMissing(httplib::Response& res, const std::string& message) {
  sendJSON(res, 404, JSON{{"code", 2892}, {"message", message}});
}

// Reads in binary mode so that images and scenes keep their exact bytes. An empty file gives an
// empty string and still counts as found; only a file that cannot be opened gives nothing.
std::optional<std::string> fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A marker path or file key of the sample data: plain names joined by "/".
bool isPlainPath(const std::string& path) {
  std::size_t start = 0;
  // The loop runs up to and including the size, so the piece after a last "/" and an empty path
  // are checked too. For "models/chair.glb" (16 characters) the pieces are 0 to 6, "models", and 7
  // to 16, "chair.glb"; start then becomes 17 and the loop ends.
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (!isPlainName(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

/// A list of sets read from the data folder, or nothing when the file is not there.
std::optional<JSON> setsIn(const std::filesystem::path& file) {
  const auto text = fileText(file);
  if (!text) return std::nullopt;
  // With exceptions turned off, broken text parses to a discarded value. That is no array, so a
  // damaged file counts like a missing one.
  JSON sets = JSON::parse(*text, nullptr, false);
  return sets.is_array() ? std::optional<JSON>(sets) : std::nullopt;
}

/// The sets with each non-empty model address made this server's arfiles address of its key.
JSON served(JSON sets, const std::string& workspace, const std::string& app, const std::string& serverURL) {
  // The sets come in by value, so the caller's list keeps its stored addresses. Entries of an
  // unexpected shape are passed through as they are.
  for (auto& set : sets) {
    if (!set.is_object() || !set.contains("ar_models") || !set["ar_models"].is_array()) continue;
    for (auto& model : set["ar_models"]) {
      if (!model.is_object()) continue;
      // A model with an empty or absent address keeps it that way, so a client does not get a link
      // for a model that has none.
      if (!model.value("model_file_url", std::string()).empty()) {
        model["model_file_url"] =
            serverURL + "/api/v2/" + workspace + "/" + app + "/arfiles/" + model.value("model_file_key", std::string());
      }
    }
  }
  return sets;
}

/// The sets whose ids the comma list names.
JSON setsWithIds(const JSON& sets, const std::string& list) {
  std::set<std::string> ids;
  std::size_t start = 0;
  // The list "12,15" gives "12" from 0 to 2 and "15" from 3 to 5, and start 6 is past the size 5.
  // An empty list yields one empty id, which equals no JSON text, so no set is chosen.
  while (start <= list.size()) {
    const auto end = std::min(list.find(',', start), list.size());
    ids.insert(list.substr(start, end - start));
    start = end + 1;
  }
  JSON chosen = JSON::array();
  for (const auto& set : sets) {
    // Ids are compared as JSON text, so the number 12 in the data matches "12" in the list. The
    // chosen sets keep the order of the file, not that of the list.
    if (ids.count(set.value("ar_set_id", JSON()).dump()) == 1) chosen.push_back(set);
  }
  return chosen;
}

/// Whether a model of the sets has `key` under `member` ("model_file_key", "thumbnail_file_key").
bool namesFile(const JSON& sets, const char* member, const std::string& key) {
  // The download handlers call this before they open a file, so that a form or page gives out only
  // files its own sets list.
  for (const auto& set : sets) {
    for (const auto& model : set.value("ar_models", JSON::array())) {
      if (model.value(member, std::string()) == key) return true;
    }
  }
  return false;
}

/// Answers the markers of `sets` from `markers` as one zip archive, or 404 naming a missing one.
void sendMarkers(httplib::Response& res, const JSON& sets, const std::filesystem::path& markers) {
  std::vector<omcore::testing::ZipEntry> entries;
  for (const auto& set : sets) {
    for (const auto& model : set.value("ar_models", JSON::array())) {
      for (const auto& marker : model.value("markers", JSON::array())) {
        // The same path serves as the place under the markers folder and as the entry name in the
        // archive. It is built from names in the data, so it is checked for plainness before it is
        // opened.
        const std::string path = set["ar_set_name"].get<std::string>() + "/" +
                                 model["model_name"].get<std::string>() + "/" + marker.get<std::string>();
        const auto bytes = isPlainPath(path) ? fileText(markers / path) : std::nullopt;
        // The first missing marker ends the reply. The archive is packed only after the loops, so
        // a client gets all the markers or none of them.
        if (!bytes) return arMissing(res, "A marker is missing: " + path);
        entries.push_back(omcore::testing::ZipEntry::file(path, *bytes));
      }
    }
  }
  const auto archive = omcore::testing::zipArchive(entries);
  res.set_content(std::string(archive.begin(), archive.end()), "application/zip");
}

/// A model travels as an archive holding its scene.
void sendScene(httplib::Response& res, const std::string& scene) {
  // The entry has this fixed name whatever the model's file key is, so a client need not know the
  // key to unpack the scene.
  const auto archive = omcore::testing::zipArchive({omcore::testing::ZipEntry::file("scene.glb", scene)});
  res.set_content(std::string(archive.begin(), archive.end()), "application/zip");
}

}  // namespace

SampleAR::SampleAR(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders)
    : appFolders_(std::move(appFolders)) {}

// Changes the layout in place and calls itself for nested "fields" before it looks at the field
// itself. A field whose sets file cannot be read is left without the two AR members. The link name
// becomes part of a file name, hence the plain name check.
void SampleAR::fillARFields(JSON& fieldLayout, const std::filesystem::path& formFolder, const std::string& workspace,
                            const std::string& app, const std::string& serverURL) const {
  if (!fieldLayout.is_array()) return;
  for (auto& field : fieldLayout) {
    if (!field.is_object()) continue;
    if (field.contains("fields")) fillARFields(field["fields"], formFolder, workspace, app, serverURL);
    const std::string link = field.value("link_name", std::string());
    if (field.value("type", 0) != 41 || !isPlainName(link)) continue;
    const auto sets = setsIn(formFolder / "ar" / (link + ".sets.json"));
    if (!sets) continue;
    JSON ids = JSON::array();
    // The ids stand in the same order as the sets of the library; a set without an id adds a null,
    // so both lists have the same length.
    for (const auto& set : *sets) ids.push_back(set.value("ar_set_id", JSON()));
    field["ar_sets"] = ids;
    field["ar_library"] = served(*sets, workspace, app, serverURL);
  }
}

// The handlers keep a pointer to this object, so it must outlive the server's use of them.
// serverURL is copied into the handlers and called per request, not while the routes are
// installed.
void SampleAR::installRoutes(httplib::Server& server, std::function<std::string()> serverURL) {
  server.Get(R"(/api/v2/([^/]+)/([^/]+)/form/([^/]+)/field/([^/]+)/(ARsets|ARmarkers|ARdownload))",
             [this, serverURL](const httplib::Request& req, httplib::Response& res) {
               const std::string workspace = req.matches[1];
               const std::string app = req.matches[2];
               const std::string form = req.matches[3];
               const std::string field = req.matches[4];
               const auto folder = appFolderOf(appFolders_, workspace, app);
               // appFolderOf has already checked workspace and app; form and field become path
               // parts just below and need their own check.
               if (!folder || !isPlainName(form) || !isPlainName(field)) {
                 return arMissing(res, "No such form");
               }
               const auto arFolder = *folder / "forms" / form / "ar";
               const auto sets = setsIn(arFolder / (field + ".sets.json"));
               if (!sets) return arMissing(res, "No AR sets for this field");
               if (req.matches[5] == "ARsets") {
                 return sendJSON(res, 200, JSON{{"code", 3000}, {"ar_sets", served(*sets, workspace, app, serverURL())}});
               }
               if (req.matches[5] == "ARmarkers") return sendMarkers(res, *sets, arFolder / "markers");
               // A model's thumbnail by its file key.
               const std::string file = req.has_param("filepath") ? req.get_param_value("filepath") : "";
               // The conditions run from left to right: the key must be plain, then listed by this
               // field's sets, and only then is the file opened.
               const auto bytes = isPlainPath(file) && namesFile(*sets, "thumbnail_file_key", file)
                                      ? fileText(*folder / "ar-files" / file)
                                      : std::nullopt;
               if (!bytes) return arMissing(res, "No such AR file");
               res.set_content(*bytes, "image/png");
             });

  // A page's AR sets, their markers and its models' scenes.
  server.Get(R"(/api/v2/([^/]+)/([^/]+)/page/([^/]+)/(ARsets|ARmarkers|ARdownload))",
             [this, serverURL](const httplib::Request& req, httplib::Response& res) {
               const std::string workspace = req.matches[1];
               const std::string app = req.matches[2];
               const std::string page = req.matches[3];
               const auto folder = appFolderOf(appFolders_, workspace, app);
               // A value in pages implies a value in folder. Sets can only come from pages, so
               // once the check for sets has passed, the later uses of *folder are valid.
               const auto pages = folder && isPlainName(page) ? std::optional(*folder / "pages") : std::nullopt;
               auto sets = pages ? setsIn(*pages / (page + ".ar.json")) : std::nullopt;
               // A markup page without AR has no sets; only a page that is not there is missing.
               if (!sets && pages && std::filesystem::is_regular_file(*pages / (page + ".xml"))) sets = JSON::array();
               if (!sets) return arMissing(res, "No such page");
               if (req.matches[4] == "ARdownload") {
                 const std::string file = req.has_param("filepath") ? req.get_param_value("filepath") : "";
                 const auto scene = isPlainPath(file) && namesFile(*sets, "model_file_key", file)
                                        ? fileText(*folder / "ar-files" / file)
                                        : std::nullopt;
                 if (!scene) return arMissing(res, "No such AR file");
                 return sendScene(res, *scene);
               }
               // Without "ar_set_ids" the list is empty and chooses no set, rather than all of
               // them.
               const JSON chosen = setsWithIds(*sets, req.has_param("ar_set_ids") ? req.get_param_value("ar_set_ids") : "");
               if (req.matches[4] == "ARsets") {
                 return sendJSON(res, 200, JSON{{"code", 3000}, {"ar_sets", served(chosen, workspace, app, serverURL())}});
               }
               sendMarkers(res, chosen, *folder / "pages" / "ar-markers");
             });

  // A model's own address, as the file store serves it: the request says whose model it is.
  server.Get(R"(/api/v2/([^/]+)/([^/]+)/arfiles/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string workspace = req.matches[1];
    const std::string app = req.matches[2];
    const std::string key = req.matches[3];
    // A missing header reads as empty text, which does not parse, so it ends in the same 400 as a
    // malformed one.
    const JSON extra = JSON::parse(req.get_header_value("x-nimbra-extra"), nullptr, false);
    // All three members must fit the address: for the app "shop" of workspace "demo" the header
    // needs "applinkname" "shop" and "sharedBy" "demo", with one of the two modules. The values
    // are compared as JSON, so a number does not equal its text.
    const bool named = extra.is_object() && extra.value("applinkname", JSON()) == app &&
                       extra.value("sharedBy", JSON()) == workspace &&
                       (extra.value("module", JSON()) == "forms" || extra.value("module", JSON()) == "pages");
    if (!named) {
      return sendJSON(res, 400, JSON{{"code", 2999}, {"message", "x-nimbra-extra does not name this app's forms or pages"}});
    }
    const auto folder = appFolderOf(appFolders_, workspace, app);
    // The key may hold several names joined by "/", as the route's last group takes the whole rest
    // of the address.
    const auto scene = folder && isPlainPath(key) ? fileText(*folder / "ar-files" / key) : std::nullopt;
    if (!scene) return arMissing(res, "No such AR file");
    sendScene(res, *scene);
  });

  // The AR value of a report record: the record's object under the field's name in
  // reports/<report>.json, its files in the app's ar-files/.
  server.Get(R"(/api/v2/([^/]+)/([^/]+)/report/([^/]+)/([^/]+)/([^/]+)/(ARdownload|ARdetails))",
             [this](const httplib::Request& req, httplib::Response& res) {
               const std::string report = req.matches[3];
               const std::string record = req.matches[4];
               const std::string field = req.matches[5];
               const auto folder = appFolderOf(appFolders_, req.matches[1], req.matches[2]);
               // The record is not checked for a plain name, because it is only compared with the
               // "ID" texts and does not become a path.
               if (!folder || !isPlainName(report) || !isPlainName(field)) return arMissing(res, "No such report");
               const auto text = fileText(*folder / "reports" / (report + ".json"));
               if (!text) return arMissing(res, "No such report");
               const JSON reply = JSON::parse(*text);
               std::optional<JSON> value;
               const auto rows = reply.find("data");
               // A reply without a "data" list is treated as one with no rows, so it ends in the
               // 404 for a missing value.
               for (const auto& row : rows != reply.end() && rows->is_array() ? *rows : JSON::array()) {
                 const auto id = row.is_object() ? row.find("ID") : row.end();
                 if (id == row.end() || !id->is_string() || id->get<std::string>() != record) continue;
                 // The value is copied out because the rows do not outlive the loop. The search
                 // goes on after a hit, so of several rows with the same ID the last one holding
                 // an object counts.
                 if (const auto found = row.find(field); found != row.end() && found->is_object()) value = *found;
               }
               if (!value) return arMissing(res, "The record holds no AR value in this field");
               if (req.matches[6] == "ARdetails") {
                 JSON details{{"code", 3000}, {"annotation", value->value("annotation", JSON::array())}};
                 // The member is left out when the value has none, whereas "annotation" falls back
                 // to an empty list.
                 if (value->contains("render_details")) details["render_details"] = (*value)["render_details"];
                 return sendJSON(res, 200, details);
               }
               const std::string file = req.has_param("filepath") ? req.get_param_value("filepath") : "";
               const auto key = [&](const char* name) { return value->value(name, std::string()); };
               const auto bytes = isPlainName(file) ? fileText(*folder / "ar-files" / file) : std::nullopt;
               // A file that exists is still refused unless this record's value names it as its
               // thumbnail or its model.
               if (!bytes || (file != key("thumbnail_file_key") && file != key("model_file_key"))) {
                 return arMissing(res, "No such AR file");
               }
               // The thumbnail is tested first, so a key that stands in both members is sent as an
               // image, not as an archive.
               if (file == key("thumbnail_file_key")) return res.set_content(*bytes, "image/png");
               sendScene(res, *bytes);
             });
}

}  // namespace omcore::tools
