#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/sample-platform/SampleAppFolders.h"

namespace httplib {
class Server;
}

namespace omcore::tools {

/// The sample platform's server drafts, kept in memory per form of a sample app (a form is a
/// folder forms/<form> of the app's folder) for as long as the server runs:
///
///   GET    .../<w>/<a>/form/<form>/drafts        {"code":3000,"drafts":[{"draft_id","modified_date","content"}]}
///   POST   .../<w>/<a>/form/<form>/drafts        a new draft with the next id of the form:
///                                                {"code":3000,"status":"success","draft_id":id}
///   PATCH  .../<w>/<a>/form/<form>/drafts/<id>   replaces its content: {"code":3000,"status":"success"}
///   GET    .../<w>/<a>/form/<form>/drafts/<id>   {"code":3000,"draft":content}
///   DELETE .../<w>/<a>/form/<form>/drafts/<id>   {"code":3000,"status":"success"}
///
/// A body that is not exactly {"data":{"draft_content":{...}}} is refused with 400; an unknown id
/// gives {"code":2900,"message":"Draft not found"}; a sixth draft of a form gives {"code":9130,
/// "message":"Draft limit reached"}. A list entry's "content" holds one {link name: text} map per
/// field whose entry has a text "field_value".
class SampleDrafts {
 public:
  static constexpr std::size_t maximumDrafts = 5;

  explicit SampleDrafts(AppFolders appFolders) : appFolders_(std::move(appFolders)) {}

  void installRoutes(httplib::Server& server);

 private:
  struct Draft {
    std::int64_t id = 0;
    std::string modifiedDate;
    nlohmann::ordered_json content;
  };
  struct FormDrafts {
    std::int64_t nextId = 1;
    std::vector<Draft> drafts;
  };
  using FormKey = std::tuple<std::string, std::string, std::string>;

  std::map<FormKey, FormDrafts> forms_;
  std::mutex mutex_;
  AppFolders appFolders_;
};

}  // namespace omcore::tools
