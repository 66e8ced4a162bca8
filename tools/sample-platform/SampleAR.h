#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace httplib {
class Server;
}

namespace omcore::tools {

/// The sample platform's AR assets of a form's AR field, from the form folder's ar/ (behind the
/// "/api/" token check):
/// - GET "/api/v2/<w>/<a>/form/<form>/field/<field>/ARsets": {"code": 3000, "ar_sets": the list in
///   ar/<field>.sets.json};
/// - GET ".../ARmarkers": a zip archive of every marker those sets name, at <set>/<model>/<marker
///   path>, read from ar/markers/ and packed on each request.
/// - GET "/api/v2/<w>/<a>/report/<report>/<record>/<field>/ARdetails": the "annotation" and
///   "render_details" of the record's AR value (the object under the field's name in the record of
///   reports/<report>.json);
/// - GET ".../ARdownload" with "filepath" = the value's "thumbnail_file_key" (the image) or
///   "model_file_key" (a zip archive holding it as "scene.glb"), read from the app's ar-files/.
/// A form, field, marker, record value or file that is not there is a 404 with code 2892.
class SampleAR {
 public:
  explicit SampleAR(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders);

  void installRoutes(httplib::Server& server);

 private:
  std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders_;
};

}  // namespace omcore::tools
