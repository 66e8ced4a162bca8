// `ar W APP FORM FIELD`: the AR assets of a form's AR field through the form façade, as a host's
// AR screen asks for them in the form it opened: the field's sets, their marker images (from the
// library's AR cache, downloaded as one archive only when it lacks them), and each model's
// thumbnail and scene (the scene from the model's own address, kept in the AR cache).

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoSession.h"
#include "examples/omcore-demo/DemoValues.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/NetworkServiceWrapper.h"
#include "omcore/facade/OMAPIService.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/facade/OMReportAPIService.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/report/model/Record.h"
#include "omcore/media/ARCacher.h"

namespace omcore::demo {

namespace {

namespace fs = std::filesystem;

Result<HTTPRawDataResponse> get(const DemoSession& session, const std::string& path) {
  auto service = std::make_shared<NetworkServiceWrapper>(path, "", std::map<std::string, std::string>{}, "GET",
                                                         false, false);
  return session.await<HTTPRawDataResponse>(
      [&](ResultCompletion<HTTPRawDataResponse> done) { OMAPIService::loadAPI(service, std::move(done)); });
}

}  // namespace

int runAR(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string name = options.appWorkspace + "/" + options.appLinkName + "/" + options.formLinkName;
  const FormInfo info = demoFormInfo(options);
  auto opened = session.await<WorkFlowChangeSet>(
      [&](ResultCompletion<WorkFlowChangeSet> done) { OMFormAPIService::fetch(info, std::move(done)); });
  if (const auto& error = opened.error()) return output.error("ar " + name, *error);
  const Form& form = opened.value().alteredForm;
  const FieldAccessPath path = FieldAccessPath::field(options.fieldLinkName);
  const auto field = form.getField(path);
  const auto* arField = field ? field->typeCast<ARField>() : nullptr;
  if (!arField) return output.fail(exitUnexpectedAnswer, "ar: " + name + " has no AR field " + options.fieldLinkName);
  const std::string key = name + "/" + options.fieldLinkName;

  auto sets = session.await<std::vector<ARSet>>([&](ResultCompletion<std::vector<ARSet>> done) {
    OMFormAPIService::fetchARSets(form, path, std::move(done));
  });
  if (const auto& error = sets.error()) return output.error("ar " + key + " sets", *error);
  if (sets.value().empty()) return output.fail(exitUnexpectedAnswer, "ar: " + key + " offers no AR sets");

  // The markers: the service answers from the AR cache when it holds every marker of the field's
  // library, and downloads the archive otherwise; the cache says beforehand which it will be.
  auto cache = ARCacher::shared();
  bool markersKept = true;
  try {
    (void)cache->readMarkers(arField->arLibrary);
  } catch (const Error&) {
    markersKept = false;
  }
  // The unpacker is the host's object, held weakly by the library: it lives while the files come.
  const auto unpacker = std::make_shared<DefaultARCacherDelegate>();
  auto markers = session.await<ARMarkerMap>([&](ResultCompletion<ARMarkerMap> done) {
    OMFormAPIService::downloadARMarkers(form, path, unpacker, std::move(done));
  });
  if (const auto& error = markers.error()) return output.error("ar " + key + " markers", *error);

  // Each model's thumbnail, and its scene from the model's own address.
  JSON models = JSON::array();
  std::vector<std::string> modelLines;
  for (const auto& set : sets.value()) {
    for (const auto& model : set.models) {
      auto thumbnail = session.await<Data>([&](ResultCompletion<Data> done) {
        OMFormAPIService::downloadARModelThumbnail(model.thumbnailFilePath, path, form, std::move(done));
      });
      if (const auto& error = thumbnail.error()) return output.error("ar " + key + " thumbnail of " + printableText(model.name), *error);
      const bool sceneKept = cache->readModelData(model.modelPath).has_value();
      auto scene = session.await<Data>([&](ResultCompletion<Data> done) {
        OMFormAPIService::downloadARModelAsset(model, path, form, unpacker, std::move(done));
      });
      if (const auto& error = scene.error()) return output.error("ar " + key + " scene of " + printableText(model.name), *error);
      const auto kind = guessContentType(thumbnail.value());
      modelLines.push_back(printableText(set.name + "/" + model.name) + ": thumbnail " +
                           countedWords(thumbnail.value().size(), "byte", "bytes") + ", " + kind.value_or("no image") +
                           "; scene " + countedWords(scene.value().size(), "byte", "bytes") + ", " +
                           (sceneKept ? "answered from the AR cache" : "downloaded from its own address and kept in the AR cache"));
      models.push_back(JSON{{"set", set.name},
                            {"name", model.name},
                            {"thumbnailBytes", thumbnail.value().size()},
                            {"sceneBytes", scene.value().size()},
                            {"sceneFrom", sceneKept ? "cache" : "modelFileURL"}});
    }
  }

  // The cached markers, as they are on disk.
  JSON files = JSON::array();
  std::vector<std::string> lines;
  for (const auto& set : arField->arLibrary) {
    for (const auto& model : set.models) {
      for (const auto& marker : model.markerFilePaths) {
        const std::string relative = set.name + "/" + model.name + "/" + marker;
        std::error_code error;
        const auto size = fs::file_size(cache->arCachePathURL() / relative, error);
        if (error) return output.fail(exitUnexpectedAnswer, "ar: " + printableText(relative) + " is not in the AR cache");
        files.push_back(JSON{{"path", relative}, {"bytes", size}});
        // Set, model and marker names are the platform's texts.
        lines.push_back(printableText(relative) + "  " + countedWords(size, "byte", "bytes"));
      }
    }
  }
  std::vector<std::string> setNames;
  for (const auto& set : sets.value()) setNames.push_back(set.name);

  if (output.isJSON()) {
    output.value(JSON{{"field", options.fieldLinkName},
                      {"sets", setNames},
                      {"markersFrom", markersKept ? "cache" : "platform"},
                      {"markers", markers.value().size()},
                      {"files", files},
                      {"models", models}});
    return exitSuccess;
  }
  output.heading("AR of " + options.fieldLinkName + " in " + name);
  std::string joined;
  for (const auto& setName : setNames) joined += (joined.empty() ? "" : ", ") + printableText(setName);
  output.line("sets: " + joined);
  output.line(markersKept ? "markers: answered from the AR cache"
                          : "markers: downloaded as one archive and stored in the AR cache");
  output.line("cached files (under " + cache->arCachePathURL().string() + "):");
  for (const auto& line : lines) output.line("  " + line);
  output.line("models:");
  for (const auto& line : modelLines) output.line("  " + line);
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
  // The platform's refusal of an app, an environment or a demo user it does not have.
  if (json.is_object() && json.contains("code") && json["code"].is_number_integer() &&
      codeSaysNotThere(json["code"].get<std::int64_t>()) && json.contains("message") && json["message"].is_string()) {
    problem = "not there: " + json["message"].get<std::string>();
    return std::nullopt;
  }
  if (!json.is_object() || !json.contains("data") || !json["data"].is_array()) {
    problem = "the platform has no records of " + options.reportLinkName + " (HTTP " +
              std::to_string(answer.response.statusCode) + ")";
    return std::nullopt;
  }
  RecordParser parser;
  // The report in the environment the host selected, as every request about the record carries it.
  parser.component = std::make_shared<ReportInfo>(demoReportInfo(options, ComponentType::report));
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
  // The environment the value's report carries, which its downloads are asked in.
  const auto& component = value->apiServiceProperties.component;
  const auto environment = component ? component->environmentInfo() : std::nullopt;
  if (output.isJSON()) {
    output.value(JSON{{"environment", environment ? JSON{{"environment", std::string(rawValue(environment->environment))},
                                                          {"demoUserID", environment->userID ? JSON(*environment->userID)
                                                                                             : JSON(nullptr)}}
                                                  : JSON(nullptr)},
                      {"model", value->value},
                      {"modelKey", value->modelKey},
                      {"modelBytes", scene.value().size()},
                      {"modelFrom", modelKept ? "cache" : "platform"},
                      {"thumbnailKey", value->thumbnailKey},
                      {"thumbnailBytes", thumbnail.value().size()},
                      {"thumbnailFrom", atOnce->load() ? "cache" : "platform"}});
    return exitSuccess;
  }
  output.heading("AR model of " + where);
  if (environment) {
    output.line("environment: " + std::string(rawValue(environment->environment)) +
                (environment->userID ? ", demo user " + *environment->userID : std::string()));
  }
  output.line("model " + value->value + " (" + value->modelKey + "): " + std::to_string(scene.value().size()) +
              " bytes, " + (modelKept ? "answered from the AR cache" : "downloaded and kept in the AR cache"));
  output.line("thumbnail (" + value->thumbnailKey + "): " + countedWords(thumbnail.value().size(), "byte", "bytes") + ", " +
              (atOnce->load() ? "answered from the file cache" : "downloaded and kept in the file cache"));
  return exitSuccess;
}

}  // namespace omcore::demo
