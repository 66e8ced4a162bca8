/*
 * Serves the sample apps' pages from the pages folder of each app, reading the files on every
 * request. Three helper lambdas build on each other: pagesOf checks the names, markupPagesOf adds
 * that the page has markup, and pageData loads the page's JSON, from which the element, markup and
 * button routes each take one member. The HTML view needs only pagesOf, and images come from the
 * data folder once their page is known to exist.
 */
#include "tools/sample-platform/SamplePages.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/sample-platform/SampleAppFolders.h"
#include "tools/sample-platform/SampleReply.h"
#include "tools/sample-platform/SampleText.h"

namespace omcore::tools {

namespace {

using JSON = nlohmann::ordered_json;

// Nothing means the file could not be opened; an empty file gives an empty text, which is still
// served. Binary mode keeps image bytes unchanged.
std::optional<std::string> pageFileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void pageMissing(httplib::Response& res, const char* what) {
  sendJSON(res, 404, JSON{{"code", 2892}, {"message", std::string("No such ") + what}});
}

/// "[a,b]" as the client writes element lists: the ids between the brackets, split at ",".
std::vector<std::string> elementIds(const std::string& list) {
  std::vector<std::string> ids;
  // A list without both brackets counts as empty, so the request is answered with no elements
  // instead of being refused.
  if (list.size() < 2 || list.front() != '[' || list.back() != ']') return ids;
  const std::string inner = list.substr(1, list.size() - 2);
  // Needed because the loop below would otherwise turn "[]" into one empty id.
  if (inner.empty()) return ids;
  std::size_t start = 0;
  // For "a,b" the first round takes "a" and sets start to 2, the second takes "b" and sets it to
  // 4, past the size of 3. Equality still runs a round, so "a," ends with an empty id.
  while (start <= inner.size()) {
    std::size_t end = inner.find(',', start);
    if (end == std::string::npos) end = inner.size();
    ids.push_back(inner.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

}  // namespace

SamplePages::SamplePages(std::filesystem::path dataDirectory,
                         std::map<std::pair<std::string, std::string>, std::filesystem::path> appFolders)
    : dataDirectory_(std::move(dataDirectory)), appFolders_(std::move(appFolders)) {}

// The handlers outlive this call, so they hold the helper lambdas by copy; through these they
// still point to this object, which must outlive the server's use of them.
void SamplePages::installRoutes(httplib::Server& s) const {
  // The page's folder, or nothing for names that are not plain or name no sample app.
  auto pagesOf = [this](const std::string& workspace, const std::string& app,
                        const std::string& page) -> std::optional<std::filesystem::path> {
    const auto folder = appFolderOf(appFolders_, workspace, app);
    if (!folder || !isPlainName(page)) return std::nullopt;
    return *folder / "pages";
  };
  // The same for a markup page: only a page whose markup the app has is there, for its markup,
  // its elements, its images and its buttons alike.
  auto markupPagesOf = [pagesOf](const std::string& workspace, const std::string& app,
                                 const std::string& page) -> std::optional<std::filesystem::path> {
    auto pages = pagesOf(workspace, app, page);
    if (!pages || !std::filesystem::is_regular_file(*pages / (page + ".xml"))) return std::nullopt;
    return pages;
  };
  // A page's element data and functions (an empty object when it has none).
  auto pageData = [](const std::filesystem::path& pages, const std::string& page) {
    auto text = pageFileText(pages / (page + ".json"));
    if (!text) return JSON::object();
    // A file that is no JSON gives a discarded value, which the next line treats like a page
    // without data.
    JSON data = JSON::parse(*text, nullptr, false);
    return data.is_object() ? data : JSON::object();
  };

  s.Get(R"(/mobileapi/v2/([^/]+)/([^/]+)/([^/]+)/getMobilePage)", [markupPagesOf](const auto& req, auto& res) {
    auto pages = markupPagesOf(req.matches[1], req.matches[2], req.matches[3]);
    // The file is opened after the check for it, so a failed read is still possible and gets the
    // same 404.
    auto markup = pages ? pageFileText(*pages / (std::string(req.matches[3]) + ".xml")) : std::nullopt;
    if (!markup) return pageMissing(res, "page");
    res.status = 200;
    res.set_content(*markup, "text/xml;charset=UTF-8");
  });
  s.Get(R"(/api/v2/([^/]+)/([^/]+)/([^/]+)/externalpagedata)", [markupPagesOf, pageData](const auto& req, auto& res) {
    auto pages = markupPagesOf(req.matches[1], req.matches[2], req.matches[3]);
    if (!pages) return pageMissing(res, "page");
    const JSON data = pageData(*pages, req.matches[3]).value("externalData", JSON::object());
    JSON reply = JSON::object();
    for (const auto& id : elementIds(req.get_param_value("listOfIds"))) {
      // Ids the page has no data for are left out of the reply, which may end up an empty object
      // with status 200.
      if (data.contains(id)) reply[id] = data[id];
    }
    sendJSON(res, 200, reply);
  });
  s.Get(R"(/api/v2/([^/]+)/([^/]+)/([^/]+)/updatedoml)", [markupPagesOf, pageData](const auto& req, auto& res) {
    auto pages = markupPagesOf(req.matches[1], req.matches[2], req.matches[3]);
    if (!pages) return pageMissing(res, "page");
    // Works as the element data route does, but reads "updatedMarkup" and takes its ids from
    // "elementIds".
    const JSON markup = pageData(*pages, req.matches[3]).value("updatedMarkup", JSON::object());
    JSON reply = JSON::object();
    for (const auto& id : elementIds(req.get_param_value("elementIds"))) {
      if (markup.contains(id)) reply[id] = markup[id];
    }
    sendJSON(res, 200, reply);
  });
  s.Get(R"(/mobileapi/v2/([^/]+)/([^/]+)/([^/]+)/pageImage)", [this, markupPagesOf](const auto& req, auto& res) {
    const std::string name = req.get_param_value("fileName");
    // The page only decides whether the request is answered; the image itself lies in the files
    // folder shared by all apps, not in the page's folder.
    if (!markupPagesOf(req.matches[1], req.matches[2], req.matches[3]) || !isPlainName(name)) {
      return pageMissing(res, "image");
    }
    auto bytes = pageFileText(dataDirectory_ / "files" / name);
    if (!bytes) return pageMissing(res, "image");
    res.status = 200;
    res.set_content(*bytes, name.ends_with(".png") ? "image/png" : "application/octet-stream");
  });
  s.Post(R"(/mobileapi/v2/([^/]+)/([^/]+)/page/([^/]+)/pageNewBtnAction)", [markupPagesOf, pageData](const auto& req, auto& res) {
    auto pages = markupPagesOf(req.matches[1], req.matches[2], req.matches[3]);
    if (!pages) return pageMissing(res, "page");
    const JSON functions = pageData(*pages, req.matches[3]).value("functions", JSON::object());
    const std::string element = req.get_param_value("elementId");
    if (!functions.contains(element)) {
      // An element without a function is reported with status 200 and an errorMsg, unlike an
      // unknown page, which is a 404.
      return sendJSON(res, 200, JSON{{"errorMsg", "No function behind element " + element}});
    }
    JSON reply = functions[element];
    // The arguments the function ran with, for the person trying the button.
    if (reply.is_object() && !reply.contains("infoMsg")) reply["infoMsg"] = "args " + req.get_param_value("args");
    sendJSON(res, 200, reply);
  });
  s.Get("/showHtmlViewApi.do", [pagesOf](const auto& req, auto& res) {
    // This route has fixed text for its path, so workspace, app and page come from the query. A
    // page needs only its .html file here, no markup.
    auto pages = pagesOf(req.get_param_value("sharedBy"), req.get_param_value("appLinkName"),
                         req.get_param_value("viewLinkName"));
    auto html = pages ? pageFileText(*pages / (req.get_param_value("viewLinkName") + ".html")) : std::nullopt;
    if (!html) return pageMissing(res, "view");
    res.status = 200;
    res.set_content(*html, "text/html;charset=UTF-8");
  });
}

}  // namespace omcore::tools
