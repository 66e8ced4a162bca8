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
/// A form, field or marker that is not there is a 404 with code 2892.
class SampleAR {
 public:
  explicit SampleAR(std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders);

  void installRoutes(httplib::Server& server);

 private:
  std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders_;
};

}  // namespace omcore::tools
