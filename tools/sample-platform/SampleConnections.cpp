/*
 * Serves each app's connections and lets a client link one to an authorisation that matches it.
 * The constructor checks every connections.json in full and keeps its list as JSON, so the
 * handlers can index into it without testing the checked keys again. Each request resolves the app
 * first, then the connection by its link name, and answers 404 where either is missing. A
 * successful POST marks the connection as connected in memory, and later list replies show it.
 */
#include "tools/sample-platform/SampleConnections.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "tools/sample-platform/SamplePlatformServer.h"
#include "tools/sample-platform/SampleReply.h"

namespace omcore::tools {

using JSON = nlohmann::ordered_json;

namespace {

// Sent with HTTP 403 when the connection's own "permit_auth" does not allow linking.
constexpr int kNotPermitted = 2945;
// Tells a client that the connection exists but the authorisation id is not among its matches; a
// missing connection gets kUnknown instead.
constexpr int kNoSuchAuthorisation = 2951;


// contains() comes first because operator[] on a const object must not be given a missing key. It
// is also false for anything but an object, so a value of the wrong kind fails the check without
// throwing.
bool isText(const JSON& object, const char* key) { return object.contains(key) && object[key].is_string(); }
bool isFlag(const JSON& object, const char* key) { return object.contains(key) && object[key].is_boolean(); }

// Follows "parent_component" upwards until a component has none, so the whole chain is checked at
// any depth.
void checkComponent(const JSON& component, const std::filesystem::path& file) {
  needSampleData(component.is_object() && isText(component, "display_name") && isText(component, "link_name"), file,
       "a component needs the texts \"display_name\" and \"link_name\"");
  if (component.contains("parent_component")) checkComponent(component["parent_component"], file);
}

// A missing list arrives here as null and is refused like any other value that is not a list.
void checkAuthorisations(const JSON& list, const std::filesystem::path& file) {
  needSampleData(list.is_array(), file, "\"matched\" needs the lists \"authorizations\" and \"connections\"");
  for (const auto& item : list) {
    needSampleData(item.is_object() && isText(item, "name") && isText(item, "auth_id"), file,
         "an authorisation needs the texts \"name\" and \"auth_id\"");
  }
}

// Whatever the handlers read without a test has to be checked here: "link_name", "components",
// both lists in "matched" and the "allowed" flag. A handler that reads a further key needs a check
// added here.
void checkConnection(const JSON& connection, const std::filesystem::path& file) {
  needSampleData(connection.is_object(), file, "a connection is not an object");
  for (const char* key : {"link_name", "display_name", "connection_id"}) {
    needSampleData(isText(connection, key), file, std::string("a connection needs the text \"") + key + "\"");
  }
  needSampleData(isPlainName(connection["link_name"].get<std::string>()), file, "a connection's link name is not plain");
  // The integer test comes before the range, so 2 passes while 2.0, which parses as a float, and 4
  // are refused.
  needSampleData(connection.contains("type") && connection["type"].is_number_integer() && connection["type"] >= 1 &&
           connection["type"] <= 3,
       file, "a connection's \"type\" is 1, 2 or 3");
  for (const char* key : {"is_environment_based", "connected"}) {
    needSampleData(isFlag(connection, key), file, std::string("a connection needs the Boolean \"") + key + "\"");
  }
  needSampleData(connection.contains("permit_auth") && isFlag(connection["permit_auth"], "allowed"), file,
       "a connection needs \"permit_auth\" with the Boolean \"allowed\"");
  needSampleData(connection.contains("service_info") && isText(connection["service_info"], "display_name") &&
           isText(connection["service_info"], "link_name"),
       file, "a connection needs \"service_info\" with its display and link names");
  // The list is required even when there is nothing in it; an absent key becomes null and fails.
  needSampleData(connection.value("components", JSON()).is_array(), file, "a connection needs a \"components\" list");
  for (const auto& component : connection["components"]) checkComponent(component, file);
  const JSON matched = connection.value("matched", JSON());
  // Has to precede the two calls below, because value() throws on anything that is not an object.
  needSampleData(matched.is_object(), file, "a connection needs \"matched\"");
  checkAuthorisations(matched.value("authorizations", JSON()), file);
  checkAuthorisations(matched.value("connections", JSON()), file);
}

/// The connection as the list reply shows it.
JSON shown(const JSON& connection) {
  // Works on a copy, since the references and authorisation routes still need the two keys removed
  // here.
  JSON reply = connection;
  reply.erase("components");
  reply.erase("matched");
  return reply;
}

}  // namespace

// connection() hands out a pointer into `connections`, so its caller must hold the mutex for as
// long as it uses the result. `appFolders` is const after construction and can be read without the
// lock.
struct SampleConnections::State {
  explicit State(const AppFolders& folders) : appFolders(folders) {}

  const AppFolders appFolders;  // every sample app, with connections or without
  std::mutex mutex;
  // An app without a connections file has no entry here, which is why `appFolders` is kept to tell
  // it from an unknown app.
  std::map<std::pair<std::string, std::string>, JSON> connections;  // by app: the list, in file order

  /// Whether the path names a sample app (matches 1 and 2); else a 404 is answered, as every
  /// route of an app answers an app the platform does not have.
  bool appIsThere(const httplib::Request& req, httplib::Response& res) const {
    if (appFolderOf(appFolders, req.matches[1], req.matches[2])) return true;
    sendJSON(res, 404, JSON{{"code", kUnknownApplication}, {"message", "No such application"}});
    return false;
  }

  /// The app's connection named in the path (matches 1 to 3), or nothing after answering 404.
  JSON* connection(const httplib::Request& req, httplib::Response& res) {
    // appIsThere has already answered when it returns false, so returning null without a second
    // reply is right. Callers must likewise send nothing after a null.
    if (!appIsThere(req, res)) return nullptr;
    const auto app = connections.find({req.matches[1], req.matches[2]});
    if (app != connections.end()) {
      for (auto& item : app->second) {
        // The first connection with the name wins; loading does not refuse duplicates.
        if (item["link_name"] == req.matches[3].str()) return &item;
      }
    }
    sendJSON(res, 404, JSON{{"code", kUnknown},
                            {"message", "No connection " + req.matches[3].str() + " in " + req.matches[2].str()}});
    return nullptr;
  }
};

SampleConnections::SampleConnections(const AppFolders& appFolders) : state_(std::make_unique<State>(appFolders)) {
  for (const auto& [app, folder] : appFolders) {
    const auto file = folder / "connections.json";
    // The file is optional: such an app still lists its connections, as an empty list.
    if (!std::filesystem::is_regular_file(file)) continue;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const JSON data = JSON::parse(text.str(), nullptr, false);
    needSampleData(!data.is_discarded() && data.is_object() && data.value("connections", JSON()).is_array(), file,
         "needs a \"connections\" list");
    for (const auto& connection : data["connections"]) checkConnection(connection, file);
    // Stored only after every connection in the file has passed.
    state_->connections[app] = data["connections"];
  }
}

SampleConnections::~SampleConnections() = default;

// The handlers hold a plain pointer to the state, so this object must outlive the server's use of
// them.
void SampleConnections::installRoutes(httplib::Server& server) {
  State* state = state_.get();
  server.Get(R"(/api/v2/([^/]+)/([^/]+)/connection/references)", [state](const auto& req, auto& res) {
    if (!state->appIsThere(req, res)) return;
    std::lock_guard lock(state->mutex);
    JSON list = JSON::array();
    // Uses find and not operator[], so asking about an app without connections adds no entry.
    if (const auto app = state->connections.find({req.matches[1], req.matches[2]}); app != state->connections.end()) {
      for (const auto& connection : app->second) list.push_back(shown(connection));
    }
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"connections", list}});
  });
  server.Get(R"(/api/v2/([^/]+)/([^/]+)/connection/([^/]+)/references)", [state](const auto& req, auto& res) {
    std::lock_guard lock(state->mutex);
    if (const JSON* connection = state->connection(req, res)) {
      sendJSON(res, 200, JSON{{"code", kSuccess}, {"components", (*connection)["components"]}});
    }
  });
  server.Get(R"(/api/v2/([^/]+)/([^/]+)/connection/([^/]+)/authorisation)", [state](const auto& req, auto& res) {
    std::lock_guard lock(state->mutex);
    if (const JSON* connection = state->connection(req, res)) {
      const JSON& matched = (*connection)["matched"];
      sendJSON(res, 200, JSON{{"code", kSuccess},
                              {"authorizations", matched["authorizations"]},
                              {"connections", matched["connections"]}});
    }
  });
  server.Post(R"(/api/v2/([^/]+)/([^/]+)/connection/([^/]+)/authorisation/([^/]+))", [state](const auto& req, auto& res) {
    const JSON body = JSON::parse(req.body, nullptr, false);
    // An empty body does not parse and gets 400; a client with no name to give sends {}. This
    // comes before the lookups, so a bad body gets 400 even for an unknown app.
    if (body.is_discarded() || !body.is_object() || (body.contains("auth_name") && !body["auth_name"].is_string())) {
      return sendJSON(res, 400, JSON{{"code", kBadRequest}, {"message", "The body is a JSON object with an optional \"auth_name\" text"}});
    }
    std::lock_guard lock(state->mutex);
    JSON* connection = state->connection(req, res);
    if (!connection) return;
    const JSON& permit = (*connection)["permit_auth"];
    // Checked before the id is looked up, so a connection that may not be linked answers 403
    // whatever id is given.
    if (!permit["allowed"].get<bool>()) {
      return sendJSON(res, 403, JSON{{"code", kNotPermitted}, {"message", permit.value("reason", "Not permitted")}});
    }
    const std::string id = req.matches[4];
    const JSON& matched = (*connection)["matched"];
    // Holds a copy of the name and not a reference: adding "auth_account_name" below can move the
    // elements of an ordered_json, which keeps them in a vector, and so invalidate `permit` and
    // `matched`.
    std::optional<std::string> name;
    for (const char* list : {"authorizations", "connections"}) {
      for (const auto& item : matched[list]) {
        // The search does not stop at a match, so an id present in both lists takes its name from
        // "connections". That name becomes the account name when the body has no "auth_name".
        if (item["auth_id"] == id) name = item["name"].get<std::string>();
      }
    }
    if (!name) {
      return sendJSON(res, 404, JSON{{"code", kNoSuchAuthorisation},
                                     {"message", "No authorisation " + id + " matches " + req.matches[3].str()}});
    }
    (*connection)["connected"] = true;
    (*connection)["auth_account_name"] = body.value("auth_name", *name);
    sendJSON(res, 200, JSON{{"code", kSuccess}, {"message", "Connected"}});
  });
}

}  // namespace omcore::tools
