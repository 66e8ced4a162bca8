// `ar W APP FORM FIELD`: the AR sets of a form's AR field and their marker images, kept on this
// device: the sets are asked of the platform once and kept in the demo's data folder (as a host
// keeps a record's AR value), the markers come from the library's AR cache, and only what the
// cache lacks is downloaded, as one archive, and stored through the default unpacker.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoSession.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/NetworkServiceWrapper.h"
#include "omcore/facade/OMAPIService.h"
#include "omcore/facade/OMReportAPIService.h"
#include "omcore/report/model/Record.h"
#include "omcore/media/ARCacher.h"

namespace omcore::demo {

namespace {

namespace fs = std::filesystem;

// Where the demo keeps the sets it was given, by "W/APP/FORM/FIELD", in their stored form.
fs::path keptSetsFile(const DemoSession& session) { return session.dataDirectory() / "omcore-demo-ar-sets.json"; }

JSON keptSets(const DemoSession& session) {
  std::ifstream in(keptSetsFile(session));
  if (!in) return JSON::object();
  const JSON kept = JSON::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  return kept.is_object() ? kept : JSON::object();
}

bool keepSets(const DemoSession& session, const std::string& key, const std::vector<ARSet>& sets) {
  JSON kept = keptSets(session);
  JSON list = JSON::array();
  for (const auto& set : sets) list.push_back(set.encodedJSON());
  kept[key] = std::move(list);
  const fs::path file = keptSetsFile(session);
  const fs::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << kept.dump(2) << '\n';
    if (!out) return false;
  }
  std::error_code error;
  fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, error);
  if (!error) fs::rename(temporary, file, error);
  return !error;
}

Result<HTTPRawDataResponse> get(const DemoSession& session, const std::string& path) {
  auto service = std::make_shared<NetworkServiceWrapper>(path, "", std::map<std::string, std::string>{}, "GET",
                                                         false, false);
  return session.await<HTTPRawDataResponse>(
      [&](ResultCompletion<HTTPRawDataResponse> done) { OMAPIService::loadAPI(service, std::move(done)); });
}

}  // namespace

int runAR(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string name = options.appWorkspace + "/" + options.appLinkName + "/" + options.formLinkName;
  const std::string key = name + "/" + options.fieldLinkName;
  const std::string base = "api/v2/" + options.appWorkspace + "/" + options.appLinkName + "/form/" +
                           options.formLinkName + "/field/" + options.fieldLinkName + "/";

  // The sets: kept from an earlier run, or asked of the platform and kept.
  std::vector<ARSet> sets;
  bool setsSent = false;
  const JSON kept = keptSets(session);
  if (auto found = kept.find(key); found != kept.end() && found->is_array()) {
    try {
      for (const auto& set : *found) sets.push_back(ARSet::fromEncodedJSON(set));
    } catch (const Error&) {
      sets.clear();  // a damaged file: asked again below
    }
  }
  if (sets.empty()) {
    setsSent = true;
    auto reply = get(session, base + "ARsets");
    if (const auto& error = reply.error()) return output.error("ar " + key + " sets", *error);
    const auto& answer = reply.value();
    const JSON json = answer.data ? JSON::parse(answer.data->begin(), answer.data->end(), nullptr, false) : JSON();
    if (answer.response.statusCode == 404) {
      return output.fail(exitUnexpectedAnswer, "ar: " + name + " has no AR field " + options.fieldLinkName);
    }
    if (!json.is_object() || json.value("code", 0) != 3000 || !json.contains("ar_sets") || !json["ar_sets"].is_array()) {
      return output.fail(exitRequestFailed, "ar: the platform's AR sets of " + key + " did not read (HTTP " +
                                                std::to_string(answer.response.statusCode) + ")");
    }
    for (const auto& object : json["ar_sets"]) {
      if (!object.is_object()) continue;
      if (auto set = ARSet::fromDictionary(JSONDictionary(object))) sets.push_back(std::move(*set));
    }
    if (sets.empty()) return output.fail(exitUnexpectedAnswer, "ar: " + key + " offers no AR sets");
    if (!keepSets(session, key, sets)) {
      return output.fail(exitFileUnusable, "ar: cannot keep the sets in " + keptSetsFile(session).string());
    }
  }

  // The markers: from the cache, or downloaded as one archive and stored.
  auto cache = ARCacher::shared();
  bool markersSent = false;
  ARMarkerMap markers;
  try {
    markers = cache->readMarkers(sets);
  } catch (const Error&) {
    markersSent = true;
    auto archive = get(session, base + "ARmarkers");
    if (const auto& error = archive.error()) return output.error("ar " + key + " markers", *error);
    if (archive.value().response.statusCode != 200 || !archive.value().data) {
      return output.fail(exitUnexpectedAnswer, "ar: the platform has no marker archive for " + key + " (HTTP " +
                                                   std::to_string(archive.value().response.statusCode) + ")");
    }
    try {
      cache->flushUnwantedMarkers(sets);
    } catch (const Error&) {
      // What stays behind is replaced or ignored: the store below writes every marker again.
    }
    const Data bytes = *archive.value().data;
    auto stored = awaitPromise<ARMarkerMap>(session, [&] {
      return cache->saveMarkers(bytes, sets, std::make_shared<DefaultARCacherDelegate>());
    });
    if (const auto& error = stored.error()) return output.error("ar " + key + " store", *error);
    markers = stored.value();
  }

  // The cached files, as they are on disk.
  JSON files = JSON::array();
  std::vector<std::string> lines;
  for (const auto& set : sets) {
    for (const auto& model : set.models) {
      for (const auto& marker : model.markerFilePaths) {
        const std::string relative = set.name + "/" + model.name + "/" + marker;
        std::error_code error;
        const auto size = fs::file_size(cache->arCachePathURL() / relative, error);
        if (error) return output.fail(exitUnexpectedAnswer, "ar: " + relative + " is not in the AR cache");
        files.push_back(JSON{{"path", relative}, {"bytes", size}});
        lines.push_back(relative + "  " + std::to_string(size) + " bytes");
      }
    }
  }
  std::vector<std::string> setNames;
  for (const auto& set : sets) setNames.push_back(set.name);

  if (output.isJSON()) {
    output.value(JSON{{"field", options.fieldLinkName},
                      {"sets", setNames},
                      {"setsFrom", setsSent ? "platform" : "device"},
                      {"markersFrom", markersSent ? "platform" : "cache"},
                      {"sent", setsSent || markersSent},
                      {"markers", markers.size()},
                      {"files", files}});
    return exitSuccess;
  }
  output.heading("AR markers of " + options.fieldLinkName + " in " + name);
  std::string joined;
  for (const auto& setName : setNames) joined += (joined.empty() ? "" : ", ") + setName;
  output.line(setsSent ? "sets: " + joined + " (asked of the platform, kept on this device)"
                       : "sets: " + joined + " (kept on this device from an earlier run)");
  output.line(markersSent ? "markers: downloaded as one archive and stored in the AR cache"
                          : "markers: answered from the AR cache");
  if (!setsSent && !markersSent) output.line("nothing was sent");
  output.line("cached files (under " + cache->arCachePathURL().string() + "):");
  for (const auto& line : lines) output.line("  " + line);
  return exitSuccess;
}

// --- ar-model W APP REPORT RECORD FIELD ----------------------------------------------------------
// A report record's AR value: the model's scene (kept in the AR cache, unpacked by the default
// unpacker) and its thumbnail (kept in the file cache), through the report façade.

namespace {

/// The AR value of FIELD in RECORD, as the library's record reader reads it from the report's
/// records with FIELD as an AR column; nothing when the report does not hold one there.
std::optional<RecordARData> recordARValue(const DemoSession& session, const DemoOptions& options,
                                          std::string& problem) {
  auto reply = get(session, "mobileapi/v2/" + options.appWorkspace + "/" + options.appLinkName + "/view/" +
                                options.reportLinkName + "/viewrecords");
  if (const auto& error = reply.error()) {
    problem = error->description();
    return std::nullopt;
  }
  const auto& answer = reply.value();
  const JSON json = answer.data ? JSON::parse(answer.data->begin(), answer.data->end(), nullptr, false) : JSON();
  if (!json.is_object() || !json.contains("data") || !json["data"].is_array()) {
    problem = "the platform has no records of " + options.reportLinkName + " (HTTP " +
              std::to_string(answer.response.statusCode) + ")";
    return std::nullopt;
  }
  RecordParser parser;
  parser.component = std::make_shared<ReportInfo>(std::nullopt, options.appWorkspace, options.appLinkName,
                                                  options.reportLinkName, ComponentType::report, std::nullopt,
                                                  std::nullopt, false, std::nullopt);
  const Column column(options.fieldLinkName, options.fieldLinkName, ColumnType::ar, ColumnProperty::none(), true, true,
                      ColumnAccessType::report);
  for (const auto& row : json["data"]) {
    if (!row.is_object() || RecordParser::recordID(JSONDictionary(row)) != options.recordID) continue;
    const RecordValue value = parser.recordValue(JSONDictionary(row), column, options.recordID);
    if (const auto* ar = value.value.getIf<RecordARData>()) return *ar;
    problem = "record " + options.recordID + " holds no AR value in " + options.fieldLinkName;
    return std::nullopt;
  }
  problem = "no record " + options.recordID + " in " + options.reportLinkName;
  return std::nullopt;
}

}  // namespace

int runARModel(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  std::string problem;
  const auto value = recordARValue(session, options, problem);
  if (!value) return output.fail(exitUnexpectedAnswer, "ar-model: " + problem);

  auto cache = ARCacher::shared();
  const bool modelKept = cache->readModelData(value->modelKey).has_value();
  // The façade holds the unpacker weakly, as the host's own object: it lives while the model comes.
  const auto unpacker = std::make_shared<DefaultARCacherDelegate>();
  auto scene = session.await<Data>([&](ResultCompletion<Data> done) {
    OMReportAPIService::downloadARModel(*value, unpacker, std::move(done));
  });
  if (const auto& error = scene.error()) return output.error("ar-model (model)", *error);

  // A kept thumbnail is answered inside the call, before it returns.
  auto returned = std::make_shared<std::atomic<bool>>(false);
  auto atOnce = std::make_shared<std::atomic<bool>>(false);
  auto thumbnail = session.await<Data>([&](ResultCompletion<Data> done) {
    OMReportAPIService::downloadARThumbnail(*value, [done, returned, atOnce](Result<Data> result) {
      if (!returned->load()) atOnce->store(true);
      done(std::move(result));
    });
    returned->store(true);
  });
  if (const auto& error = thumbnail.error()) return output.error("ar-model (thumbnail)", *error);

  const std::string where = options.appWorkspace + "/" + options.appLinkName + "/" + options.reportLinkName +
                            ", record " + options.recordID + ", " + options.fieldLinkName;
  if (output.isJSON()) {
    output.value(JSON{{"model", value->value},
                      {"modelKey", value->modelKey},
                      {"modelBytes", scene.value().size()},
                      {"modelFrom", modelKept ? "cache" : "platform"},
                      {"thumbnailKey", value->thumbnailKey},
                      {"thumbnailBytes", thumbnail.value().size()},
                      {"thumbnailFrom", atOnce->load() ? "cache" : "platform"}});
    return exitSuccess;
  }
  output.heading("AR model of " + where);
  output.line("model " + value->value + " (" + value->modelKey + "): " + std::to_string(scene.value().size()) +
              " bytes, " + (modelKept ? "answered from the AR cache" : "downloaded and kept in the AR cache"));
  output.line("thumbnail (" + value->thumbnailKey + "): " + std::to_string(thumbnail.value().size()) + " bytes, " +
              (atOnce->load() ? "answered from the file cache" : "downloaded and kept in the file cache"));
  return exitSuccess;
}

}  // namespace omcore::demo
