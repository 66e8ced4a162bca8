#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace httplib {
class Server;
}

namespace omcore::tools {

/// The sample platform's pages and HTML views, read on each request from an app's folder
/// (apps/<workspace>/<app>/pages/): <view>.html is an HTML view; <page>.xml a page's markup, and
/// <page>.json its element data ("externalData": id → value), refreshed element markup
/// ("updatedMarkup": id → markup text) and button functions ("functions": element id → reply).
/// Page images are the files of the data folder's files/.
class SamplePages {
 public:
  SamplePages(std::filesystem::path dataDirectory,
              std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders);

  /// ".../<w>/<a>/<page>/getMobilePage", ".../externalpagedata", ".../updatedoml",
  /// ".../pageImage", ".../page/<page>/pageNewBtnAction" and "/showHtmlViewApi.do".
  void installRoutes(httplib::Server& server) const;

 private:
  std::filesystem::path dataDirectory_;
  std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders_;
};

}  // namespace omcore::tools
