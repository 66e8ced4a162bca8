#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace omcore::tools {

/// The sample platform's AR assets (behind the "/api/" token check). A form's AR field FIELD has
/// its sets in the form folder's ar/<FIELD>.sets.json and their markers in ar/markers/; a page P
/// has its sets in the app's pages/<P>.ar.json and their markers in pages/ar-markers/; model
/// scenes and thumbnails are the app's ar-files/, by their file keys ("models/chair.glb").
/// - GET "/api/v2/<w>/<a>/form/<form>/field/<field>/ARsets": {"code": 3000, "ar_sets": the sets};
/// - GET ".../ARmarkers": a zip archive of every marker those sets name, at <set>/<model>/<marker
///   path>, packed on each request;
/// - GET ".../ARdownload" with "filepath" = a model's "thumbnail_file_key": the thumbnail;
/// - GET "/api/v2/<w>/<a>/page/<page>/ARsets" and ".../ARmarkers" with "ar_set_ids" (ids joined by
///   ","): the same for the page's sets with those ids; ".../ARdownload" with "filepath" = a
///   model's "model_file_key": a zip archive holding that model's scene as "scene.glb";
/// - GET "/api/v2/<w>/<a>/arfiles/<model file key>" with the header "x-nimbra-extra" (a JSON object
///   naming the app: "applinkname" <a>, "sharedBy" <w>, "module" "forms" or "pages"): the model's
///   scene archive, as the platform's file store serves a model's own address;
/// - GET "/api/v2/<w>/<a>/report/<report>/<record>/<field>/ARdetails": the "annotation" and
///   "render_details" of the record's AR value (the object under the field's name in the record of
///   reports/<report>.json);
/// - GET ".../ARdownload" of such a record with "filepath" = the value's "thumbnail_file_key" (the
///   image) or "model_file_key" (a zip archive holding it as "scene.glb").
/// A set's non-empty "model_file_url" is served as this server's arfiles address of the model's
/// key (the sample's stand-in for the file store), so a client can fetch it. A form, page, field,
/// marker, record value or file that is not there is a 404 with code 2892.
class SampleAR {
 public:
  explicit SampleAR(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders);

  /// `serverURL` answers the server's own base URL once it listens.
  void installRoutes(httplib::Server& server, std::function<std::string()> serverURL);

  /// The form definition's AR fields (type 41) of `fieldLayout`, at any depth, take their library
  /// ("ar_library") and set ids ("ar_sets") from the form folder's ar/<field>.sets.json, with the
  /// model addresses served as above: the form's meta names no copy of its sets.
  void fillARFields(nlohmann::ordered_json& fieldLayout, const std::filesystem::path& formFolder,
                    const std::string& workspace, const std::string& app, const std::string& serverURL) const;

 private:
  std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders_;
};

}  // namespace omcore::tools
