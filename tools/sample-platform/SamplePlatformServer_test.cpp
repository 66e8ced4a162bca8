/*
 * Drives a running sample server over real HTTPS and compares statuses, error codes and JSON or
 * CSV bodies with values written here or read from the sample data folder. The fixture starts a
 * new server for each of its tests, so a moved default workspace, a deleted notification or a
 * saved draft does not reach the next test. Requests go mostly through client(), which trusts that
 * server's CA, and through getJSON and sendJSON, which check the status and return the parsed
 * body. The lifecycle and data tests build servers of their own to examine start, stop and
 * construction failures. Expected ids, counts and sums come from the sample JSON files, so both
 * must change together.
 */
#include "testing/TempDir.h"
#include "tools/sample-platform/SamplePlatformServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

namespace omcore::tools {
namespace {

using JSON = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

/// A folder of its own for one test, removed afterwards.
using ScratchFolder = ::omcore::testing::TempDir;

// GoogleTest builds a new object of this class for each test and destroys it afterwards. That
// destroys `server`, whose destructor stops it and removes its CA file, so there is no TearDown.
class SamplePlatformServerTest : public ::testing::Test {
 protected:
  // The default options ask for port 0, any free port, so several test processes can run at once.
  // start() returns once requests are accepted, so a test can send its first request without
  // waiting or retrying. If it throws, GoogleTest reports the test as failed.
  void SetUp() override {
    server = std::make_unique<SamplePlatformServer>();
    server->start();
  }

  /// A client that verifies the server against the sample CA, as every client must.
  std::unique_ptr<httplib::SSLClient> client(std::optional<std::string> authorization = authorizationHeader()) {
    // A new client per call keeps headers and connections of one request out of the next. The port
    // is valid after start(), so this must not be called before SetUp has run.
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", server->port());
    c->enable_server_certificate_verification(true);
    // The server's certificate is signed by a CA made at start, which no system trust store holds.
    // With verification on and without this path the handshake fails, as
    // AClientThatDoesNotTrustTheSampleCAIsRefused shows.
    c->set_ca_cert_path(server->caCertificatePath().c_str());
    // Both limits are in seconds. A server that hangs then gives a failed result that the caller
    // reports, instead of blocking the whole test run.
    c->set_connection_timeout(10);
    c->set_read_timeout(10);
    // std::nullopt sends no Authorization header at all, which differs from a header with an empty
    // or wrong token. Default headers go with the requests of this client, so callers need not
    // pass the token again.
    if (authorization) c->set_default_headers({{"Authorization", *authorization}});
    return c;
  }

  // The full header value, scheme and token. Tests that need a nearly right value build on it, for
  // example by appending one character.
  static std::string authorizationHeader() { return std::string("Orvo-oauthtoken ") + SamplePlatformServer::demoToken; }

  /// GET with the demo token; the reply must be JSON.
  JSON getJSON(const std::string& pathAndQuery, int expectedStatus = 200, httplib::Headers headers = {}) {
    // The temporary client lives until the end of this statement. The result owns its response, so
    // it can still be read below.
    auto reply = client()->Get(pathAndQuery.c_str(), headers);
    EXPECT_TRUE(reply) << pathAndQuery << ": " << httplib::to_string(reply.error());
    // EXPECT_TRUE records a failure but does not leave the function, and reading `reply->` of a
    // failed result would dereference a null pointer. The null JSON returned instead makes the
    // caller's own comparisons fail.
    if (!reply) return JSON();
    EXPECT_EQ(reply->status, expectedStatus) << pathAndQuery << ": " << reply->body;
    // With exceptions off, a body that is not JSON parses to a discarded value. is_object() is
    // false for it, so the next check fails and prints the body instead of ending the test with a
    // parse error.
    JSON json = JSON::parse(reply->body, nullptr, false);
    EXPECT_TRUE(json.is_object()) << pathAndQuery << ": " << reply->body;
    return json;
  }

  // Sends a body with the demo token and returns the parsed reply. A method other than PATCH or
  // DELETE goes out as POST, so a mistyped name is not noticed here. Unlike getJSON it does not
  // require an object: a body that is not JSON comes back as a discarded value for the caller to
  // check.
  JSON sendJSON(const std::string& method, const std::string& path, const std::string& body, int expectedStatus = 200) {
    auto c = client();
    httplib::Result reply = method == "PATCH" ? c->Patch(path.c_str(), body, "application/json")
                            : method == "DELETE" ? c->Delete(path.c_str(), body, "application/json")
                                                 : c->Post(path.c_str(), body, "application/json");
    EXPECT_TRUE(reply) << method << " " << path;
    if (!reply) return JSON();
    EXPECT_EQ(reply->status, expectedStatus) << method << " " << path << ": " << reply->body;
    return JSON::parse(reply->body, nullptr, false);
  }

  // Keeps the order of the page, which the paging tests rely on. The page must hold
  // "notifications", since operator[] on a const JSON does not add a missing key. Each id must be
  // a text: converting a number to std::string throws a type error.
  static std::vector<std::string> ids(const JSON& page) {
    std::vector<std::string> result;
    for (const auto& entry : page["notifications"]) result.push_back(entry["notification_id"]);
    return result;
  }

  // Null until SetUp has run. It is held by pointer so that the server is built in SetUp, not
  // together with the fixture object.
  std::unique_ptr<SamplePlatformServer> server;
};

// --- the token rule -----------------------------------------------------------------------------

TEST_F(SamplePlatformServerTest, AnUnknownTokenIsAnswered401WithCode1030OnEveryAPIPath) {
  // The optional keeps "no header" apart from "a header with an empty token", two cases a server
  // could treat differently.
  struct Case {
    const char* name;
    std::optional<std::string> authorization;
  };
  // Each entry is wrong in one way. The suffix case fails a server that compares only the
  // beginning of the token, and the Bearer case one that looks at the token but not at the scheme.
  const Case cases[] = {
      {"no header", std::nullopt},
      {"another token", "Orvo-oauthtoken not-the-demo-token"},
      {"another scheme", std::string("Bearer ") + SamplePlatformServer::demoToken},
      {"token with a suffix", authorizationHeader() + "x"},
      {"empty token", "Orvo-oauthtoken "},
  };
  for (const auto& c : cases) {
    // The last path is no known endpoint, yet 401 is expected and not 404: the token is judged
    // before the path. With five headers and three paths this makes 15 requests.
    for (const char* path : {"/api/v2/myworkspaces", "/api/v2/northwind/field-service/sections", "/api/v2/nowhere"}) {
      auto reply = client(c.authorization)->Get(path);
      // ASSERT leaves the test when there was no reply, because the next lines dereference it.
      ASSERT_TRUE(reply) << c.name;
      EXPECT_EQ(reply->status, 401) << c.name << " " << path;
      JSON body = JSON::parse(reply->body, nullptr, false);
      ASSERT_TRUE(body.is_object()) << c.name;
      EXPECT_EQ(body["code"], 1030) << c.name << " " << path;
    }
  }
}

// Runs a second server beside the fixture's. It has its own port and its own CA, so client()
// cannot be used for it and the connection is set up by hand.
TEST_F(SamplePlatformServerTest, TheConfiguredTokenIsTheOnlyOneAccepted) {
  SamplePlatformServer::Options options;
  options.token = "another-token";
  SamplePlatformServer other(options);
  other.start();
  httplib::SSLClient c("127.0.0.1", other.port());
  c.enable_server_certificate_verification(true);
  c.set_ca_cert_path(other.caCertificatePath().c_str());
  auto accepted = c.Get("/api/v2/user", {{"Authorization", "Orvo-oauthtoken another-token"}});
  // The demo token works on the fixture's server but must fail here: a configured token replaces
  // the default one, it is not accepted in addition to it.
  auto refused = c.Get("/api/v2/user", {{"Authorization", authorizationHeader()}});
  ASSERT_TRUE(accepted && refused);
  EXPECT_EQ(accepted->status, 200);
  EXPECT_EQ(refused->status, 401);
}

// Paths under "/files/" are outside the token rule, so the requests for them carry no
// Authorization header, while the unknown API path is asked for with the demo token.
TEST_F(SamplePlatformServerTest, PublicFilesNeedNoTokenAndUnknownAPIPathsAreJSON404s) {
  auto file = client(std::nullopt)->Get("/files/harbor-banner.png");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->get_header_value("Content-Type"), "image/png");
  // These are the eight bytes of the PNG signature. A shorter body makes substr return fewer
  // bytes, so the comparison fails instead of throwing.
  EXPECT_EQ(file->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // An absent public file is a 404 even without a token; a 401 here would mean that the token rule
  // had spread to public files.
  auto missing = client(std::nullopt)->Get("/files/absent.png");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // With a valid token an unknown API path is a 404 whose body is still a JSON object with "code"
  // and "message", so a client can read it like other error replies.
  JSON unknown = getJSON("/api/v2/not/a/known/endpoint", 404);
  EXPECT_EQ(unknown["code"], 2900);
  EXPECT_TRUE(unknown["message"].is_string());
}

TEST_F(SamplePlatformServerTest, AMarkupPageThatIsNotThereIsA404ForEachOfItsServices) {
  // Job_Board has markup; Dashboard is an HTML view only, and Nope is nothing: neither is a markup
  // page, so none of its services answers as if it were one.
  const std::string app = "/northwind/field-service/";
  // The braces hold C strings, so `page` is a new std::string in each round. That is what lets the
  // paths below be joined with +.
  for (const std::string page : {"Job_Board", "Dashboard", "Nope"}) {
    const bool there = page == "Job_Board";
    // The page name stands directly after the app in four of these addresses and after "page/" in
    // the other two, so the existence check has to work for both forms. The values are
    // percent-encoded: %5BopenJobs%5D is [openJobs].
    const std::vector<std::pair<std::string, std::string>> services = {
        {"GET", "/mobileapi/v2" + app + page + "/getMobilePage"},
        {"GET", "/api/v2" + app + page + "/externalpagedata?listOfIds=%5BopenJobs%5D"},
        {"GET", "/api/v2" + app + page + "/updatedoml?elementIds=%5Bsummary%5D"},
        {"GET", "/mobileapi/v2" + app + page + "/pageImage?fileName=harbor-banner.png"},
        {"POST", "/mobileapi/v2" + app + "page/" + page + "/pageNewBtnAction?elementId=refresh&args=%7B%7D"},
        {"GET", "/api/v2" + app + "page/" + page + "/ARsets?ar_set_ids=31"},
    };
    for (const auto& [method, path] : services) {
      SCOPED_TRACE(method + " " + path);
      auto reply = method == "GET" ? client()->Get(path.c_str()) : client()->Post(path.c_str(), "", "text/plain");
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->status, there ? 200 : 404) << reply->body;
      // For the page that exists the status is enough. Only the refusals are expected to be JSON,
      // so the code below must not run for it.
      if (there) continue;
      const JSON body = JSON::parse(reply->body, nullptr, false);
      // value() throws when called on anything but an object, so other bodies are mapped to 0.
      // That differs from 2892, and the check then fails with its message instead of an exception.
      EXPECT_EQ(body.is_object() ? body.value("code", 0) : 0, 2892) << "the platform's error object";
    }
  }
}

// Verification is on but no CA path is set, so the client falls back to the system's certificates.
// The error code is checked too, because a refused connection would also give a false result and
// would prove nothing about certificates.
TEST_F(SamplePlatformServerTest, AClientThatDoesNotTrustTheSampleCAIsRefused) {
  httplib::SSLClient untrusting("127.0.0.1", server->port());
  untrusting.enable_server_certificate_verification(true);
  auto reply = untrusting.Get("/api/v2/user", {{"Authorization", authorizationHeader()}});
  EXPECT_FALSE(reply);
  EXPECT_EQ(reply.error(), httplib::Error::SSLServerVerification);
  EXPECT_THAT(server->caCertificatePEM(), HasSubstr("-----BEGIN CERTIFICATE-----"));
}

// --- workspaces and apps ------------------------------------------------------------------------

TEST_F(SamplePlatformServerTest, WorkspacesHaveTheShapeTheReaderExpectsAndMakeDefaultMovesTheDefault) {
  // Read before anything changes, to have the starting state: two workspaces, with the first as
  // default.
  JSON before = getJSON("/api/v2/myworkspaces");
  EXPECT_EQ(before["code"], 3000);
  ASSERT_EQ(before["workspaces"].size(), 2u);
  for (const auto& workspace : before["workspaces"]) {
    EXPECT_TRUE(workspace["name"].is_string());
    EXPECT_TRUE(workspace["id"].is_number_integer());
    EXPECT_TRUE(workspace["isdefault"].is_boolean());
  }
  EXPECT_EQ(before["workspaces"][0]["isdefault"], true);
  EXPECT_EQ(before["workspaces"][1]["isdefault"], false);

  // Moves the default from the first workspace to harbor-ops. The replies below must show it in
  // two places, the workspace list and the app list, so both have to be built from the same
  // in-memory state.
  JSON made = sendJSON("POST", "/api/v2/harbor-ops/makedefault", "");
  EXPECT_EQ(made["code"], 3000);

  JSON after = getJSON("/api/v2/myworkspaces");
  // The list keeps its order and only the flags change: index 0 was true and is now false, index 1
  // was false and is now true.
  EXPECT_EQ(after["workspaces"][0]["isdefault"], false);
  EXPECT_EQ(after["workspaces"][1]["isdefault"], true);
  JSON apps = getJSON("/api/v2/applications?complete=true");
  EXPECT_EQ(apps["default_workspace"], "harbor-ops");
  EXPECT_EQ(apps["default_workspace_id"], "1377");  // the app-list reader wants the id as text

  // An unknown workspace is a 404 whose message names it.
  JSON unknown = sendJSON("POST", "/api/v2/nowhere/makedefault", "", 404);
  EXPECT_NE(unknown["code"], 3000);
  EXPECT_THAT(unknown["message"].get<std::string>(), HasSubstr("nowhere"));
}

TEST_F(SamplePlatformServerTest, TheAppListCoversEveryWorkspaceOrOne) {
  struct Case {
    std::string path;
    std::set<std::string> linkNames;
    bool isQ6;
  };
  // The first path covers both workspaces and the other two cover one each, so their two sets
  // together make up the first: two apps of northwind and one of harbor-ops.
  const Case cases[] = {
      {"/api/v2/applications", {"field-service", "inventory", "dock-schedule"}, false},
      {"/api/v2/northwind/applications", {"field-service", "inventory"}, false},
      {"/api/v2/harbor-ops/applications", {"dock-schedule"}, true},
  };
  for (const auto& c : cases) {
    JSON reply = getJSON(c.path + "?complete=true&id_required=true&omversion=2.1");
    EXPECT_EQ(reply["code"], 3000) << c.path;
    // A set makes the comparison independent of the order of the apps. An app listed twice would
    // therefore not be noticed here.
    std::set<std::string> seen;
    for (const auto& app : reply["applications"]) {
      seen.insert(app["link_name"].get<std::string>());
      EXPECT_TRUE(app["workspace_name"].is_string()) << c.path;
      EXPECT_TRUE(app["app_icon_type"].is_string()) << c.path;  // a text holding a number
    }
    EXPECT_EQ(seen, c.linkNames) << c.path;
    // The flag belongs to the workspace asked for: true for harbor-ops, false for northwind and
    // for the list over all workspaces. The default workspace, in contrast, stays northwind even
    // in the reply for harbor-ops.
    EXPECT_EQ(reply["is_q6_workspace"], c.isQ6) << c.path;
    EXPECT_EQ(reply["default_workspace"], "northwind") << c.path;
  }
  JSON unknown = getJSON("/api/v2/nowhere/applications", 404);
  EXPECT_TRUE(unknown["message"].is_string());
}

// --- sections and components --------------------------------------------------------------------

TEST_F(SamplePlatformServerTest, EverySampleAppHasSectionsWhoseComponentsCarryTheRequiredKeys) {
  // Both totals are gathered over all three apps and checked after the loop. No single app has to
  // offer offline use or hold all four kinds of component.
  int offlineApps = 0;
  std::set<int> componentCodes;
  for (const char* app : {"northwind/field-service", "northwind/inventory", "harbor-ops/dock-schedule"}) {
    JSON reply = getJSON(std::string("/api/v2/") + app + "/sections?complete=true&isRTLRequired=true");
    EXPECT_EQ(reply["code"], 3000) << app;
    EXPECT_TRUE(reply["app_info"].is_object()) << app;
    EXPECT_TRUE(reply["app_info"]["theme"].is_object()) << app;
    EXPECT_TRUE(reply["app_info"]["language"]["type"].is_number_integer()) << app;
    ASSERT_FALSE(reply["sections"].empty()) << app;
    for (const auto& section : reply["sections"]) {
      EXPECT_TRUE(section["display_name"].is_string()) << app;
      // "is_approval" is the text "true", not a boolean, so it is compared as a string; value()
      // would throw if the data held a boolean. Approval sections are excused from having a
      // "link_name", and their components from having a "type".
      bool isApproval = section.value("is_approval", "") == "true";
      if (!isApproval) {
        EXPECT_TRUE(section["link_name"].is_string()) << app;
      }
      for (const auto& component : section["components"]) {
        EXPECT_TRUE(component["link_name"].is_string()) << app;
        EXPECT_TRUE(component["display_name"].is_string()) << app;
        if (!isApproval) {
          // ASSERT is needed before get<int>(), which throws when the type is not a number.
          ASSERT_TRUE(component["type"].is_number_integer()) << app;
          componentCodes.insert(component["type"].get<int>());
        }
      }
    }
    // "features" is optional, so it is looked for before it is read. An app without it counts as
    // one without offline use.
    if (reply.contains("features") && reply["features"].value("offline", false)) ++offlineApps;
  }
  EXPECT_EQ(offlineApps, 1);
  EXPECT_EQ(componentCodes, (std::set<int>{1, 2, 3, 4}));  // forms, reports, pages, HTML pages
}

TEST_F(SamplePlatformServerTest, AFormsDefinitionIsServedFromItsAppsFormsFolder) {
  JSON reply = getJSON("/api/v2/northwind/field-service/form/New_Job/meta?formAccessType=1");
  EXPECT_EQ(reply["code"], 3000);
  EXPECT_EQ(reply["meta"]["link_name"], "New_Job");
  EXPECT_TRUE(reply["meta"]["field_layout"].is_array());
  struct Case {
    const char* path;
    int code;
  };
  // An unknown form and an unknown app give different codes, 2900 and 2893. In the third path %2F
  // decodes to a slash, which would point outside the forms folder; it must be answered like a
  // form that does not exist.
  for (const Case& c : {Case{"/api/v2/northwind/field-service/form/No_Such_Form/meta", 2900},
                        Case{"/api/v2/northwind/no-such-app/form/New_Job/meta", 2893},
                        Case{"/api/v2/northwind/field-service/form/..%2Fsections/meta", 2900}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(getJSON(c.path, 404)["code"], c.code);
  }
}

TEST_F(SamplePlatformServerTest, AFormIsServedInEachModeWithItsRecordAndPassedValues) {
  const std::string meta = "/api/v2/northwind/field-service/form/New_Job/meta";
  // These modes return the form alone, without "data". Mode 3, tested below, needs a report and a
  // record id and adds the record's values.
  for (const char* mode : {"1", "2", "4", "5"}) {
    SCOPED_TRACE(mode);
    JSON reply = getJSON(meta + "?formAccessType=" + mode);
    EXPECT_EQ(reply["meta"]["link_name"], "New_Job");
    EXPECT_FALSE(reply.contains("data"));
  }
  JSON edit = getJSON(meta + "?formAccessType=3&id_required=true&viewLinkName=All_Jobs&ID=4100001");
  EXPECT_EQ(edit["data"]["Notes"], "Pump, then valve");
  // In turn: a record the report does not hold, no report at all, and a report name with a path in
  // it. The error travels in the body: getJSON expects its default status 200 here, with code 2942
  // and no "meta".
  for (const char* query : {"?formAccessType=3&viewLinkName=All_Jobs&ID=999", "?formAccessType=3&ID=4100001",
                            "?formAccessType=3&viewLinkName=..%2Fsections&ID=4100001"}) {
    SCOPED_TRACE(query);
    JSON refused = getJSON(meta + query);
    EXPECT_EQ(refused["code"], 2942);
    EXPECT_FALSE(refused.contains("meta"));
  }
  // The mode is required. 12 is tested beside 6 because a reader that stopped after the first
  // digit would take it for mode 1.
  for (const char* query : {"", "?formAccessType=6", "?formAccessType=12"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(getJSON(meta + query, 400)["code"], 2999);
  }
  // Opened from a report, the report must be one of the app's.
  for (const char* mode : {"2", "4"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(getJSON(meta + "?formAccessType=" + mode + "&viewLinkName=All_Jobs")["meta"]["link_name"], "New_Job");
    // Stock_Summary is a report, but of the Inventory app. The name must therefore be looked up in
    // the app of the address, not among all sample reports.
    for (const char* view : {"Nope", "..%2Fsections", "Stock_Summary"}) {
      SCOPED_TRACE(view);
      const JSON refused = getJSON(meta + "?formAccessType=" + mode + "&viewLinkName=" + view, 404);
      EXPECT_EQ(refused["code"], 2892);
      EXPECT_EQ(refused["message"], "No such report");
    }
  }
  // In mode 5 the query may carry field values. Region matches the second field and becomes its
  // "initial" value, "south". Nope matches no field and is ignored, and the first field, for which
  // nothing was sent, must not gain an "initial" key.
  JSON passed = getJSON("/api/v2/northwind/field-service/form/Customer/meta?formAccessType=5&Region=south&Nope=x");
  const JSON& fields = passed["meta"]["field_layout"][0]["fields"];
  EXPECT_EQ(fields[1]["link_name"], "Region");
  EXPECT_EQ(fields[1]["initial"], "south");
  EXPECT_FALSE(fields[0].contains("initial"));
}

TEST_F(SamplePlatformServerTest, AnOnLoadScriptAnswersWithTheValuesSent) {
  // The expected value ends in "Pump", the Title sent in the body, so the reply must be filled in
  // from the request and cannot be a fixed text.
  JSON reply = sendJSON("POST", "/api/v2/northwind/field-service/form/New_Job/onload", R"({"data":{"Title":"Pump"}})");
  EXPECT_EQ(reply["code"], 3000);
  EXPECT_EQ(reply["tasks"][0]["field_value"], "Sign in at the site office; Pump");
  // Customer's script answers with a message; a form without a script is not found.
  EXPECT_EQ(sendJSON("POST", "/api/v2/northwind/field-service/form/Customer/onload", R"({"data":{}})")["code"], 2050);
  EXPECT_EQ(sendJSON("POST", "/api/v2/northwind/field-service/form/Visit_Photo/onload", R"({"data":{}})", 404)["code"],
            2900);
  // [1] is valid JSON but not an object, so it is refused as a bad request with status 400, unlike
  // the missing script above, which is a 404.
  EXPECT_EQ(sendJSON("POST", "/api/v2/northwind/field-service/form/New_Job/onload", "[1]", 400)["code"], 2999);
  EXPECT_EQ(sendJSON("POST", "/api/v2/northwind/field-service/form/..%2FNew_Job/onload", R"({"data":{}})", 404)["code"],
            2900);
}

TEST_F(SamplePlatformServerTest, ChoicePagesLeaveOutDependentValuesAndRefuseBadRequests) {
  const std::string site = "/api/v2/northwind/field-service/form/New_Job/field/Site/options";
  // Customer carries two parent ids separated by a comma, and with limit=1 a single option comes
  // back, 7002. Its "when" key must not appear in the reply.
  const auto reply = getJSON(site + "?from=0&limit=1&Customer=4100009,4100002", 200);
  EXPECT_EQ(reply["code"], 3000);
  ASSERT_EQ(reply["options"].size(), 1u);
  EXPECT_EQ(reply["options"][0]["id"], "7002");
  EXPECT_FALSE(reply["options"][0].contains("when"));
  struct Refusal {
    std::string pathAndQuery;
    int status;
    int code;
  };
  // A page start must be a whole, non-negative number: "2x" is refused, not read as 2. Among the
  // names, an unknown field is 2900 but an unknown form is 2893, while the same form problem in a
  // "meta" request is 2900. The encoded slashes again must not lead out of the folder, for form
  // fields or for CRM modules.
  for (const Refusal& c : {Refusal{site + "?limit=0", 400, 2999}, Refusal{site + "?from=-1", 400, 2999},
                           Refusal{site + "?from=2x", 400, 2999},
                           Refusal{"/api/v2/northwind/field-service/form/New_Job/field/Region/options", 404, 2900},
                           Refusal{"/api/v2/northwind/field-service/form/New_Job/field/..%2Fmeta/options", 404, 2900},
                           Refusal{"/api/v2/northwind/field-service/form/No_Form/field/Site/options", 404, 2893},
                           Refusal{"/api/v2/northwind/field-service/form/New_Job/field/Region/displayfields", 404, 2900},
                           Refusal{"/crm/v2/Accounts/5200009", 404, 2900},
                           Refusal{"/crm/v2/..%2Fapps/5200001", 404, 2900}}) {
    SCOPED_TRACE(c.pathAndQuery);
    EXPECT_EQ(getJSON(c.pathAndQuery, c.status)["code"], c.code);
  }
  // The CRM server's record request: the one record, under "data".
  const auto account = getJSON("/crm/v2/Accounts/5200002", 200);
  ASSERT_EQ(account["data"].size(), 1u);
  EXPECT_EQ(account["data"][0]["Account_Name"], "Ridge Energy Ltd");
  // The CRM path lies outside "/api/" and still needs the token, so it is checked beside an
  // ordinary API path.
  for (const std::string& path : {site, std::string("/crm/v2/Accounts/5200002")}) {
    auto anonymous = client(std::nullopt)->Get(path.c_str());
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
  }
}

TEST_F(SamplePlatformServerTest, ALookupFieldsOptionsAreServedAsCSVPages) {
  const std::string path = "/api/v2/northwind/field-service/form/New_Job/field/Site/getalloptions";
  // The header line is not quoted, while the values in the rows are, empty ones included. Quotes
  // and backslashes inside a value are escaped with a backslash, whereas the report export doubles
  // its quotes. A reader written for one does not fit the other.
  const std::string header = "Site,Rate,Last_Visit,Code\r\n";
  const std::string harbor = "\"Harbor Pumping Station\",\"120.5\",\"02-Jan-2026\",\"007\"\r\n";
  const std::string north = "\"North Yard, Gate 2\",\"95\",\"15-Mar-2025\",\"012\"\r\n";
  const std::string dock = "\"Dock \\\"B\\\" Office\",\"\",\"not visited\",\"020\"\r\n";
  const std::string ridge = "\"Ridge Substation\",\"210.25\",\"30-Nov-2025\",\"031\"\r\n";
  const std::string depot = "\"Depot C:\\\\Spares\",\"60\",\"01-Feb-2026\",\"044\"\r\n";
  struct Case {
    std::string query;
    std::string body;
  };
  // A page holds the rows from `from` up to and including `from + limit`, one more than the limit.
  // With from=1&limit=2 these are rows 1, 2 and 3: north, dock and ridge. A client must therefore
  // continue at from + limit + 1. A start at or beyond the five rows gives the header alone and
  // status 200, which tells the client to stop.
  for (const Case& c : {Case{"", header + harbor + north + dock + ridge + depot},
                        Case{"?from=0&limit=10000&formAccessType=1", header + harbor + north + dock + ridge + depot},
                        Case{"?from=1&limit=2", header + north + dock + ridge},
                        Case{"?from=0&limit=1", header + harbor + north},
                        Case{"?from=2&limit=1", header + dock + ridge},
                        Case{"?from=4&limit=2", header + depot},
                        Case{"?from=5", header},
                        Case{"?from=10001&limit=10000", header}}) {
    SCOPED_TRACE(c.query);
    auto reply = client()->Get((path + c.query).c_str());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // Compared as a whole, so even a space after the semicolon would fail.
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/csv;charset=UTF-8");
    EXPECT_EQ(reply->body, c.body);
  }
  struct Refusal {
    std::string pathAndQuery;
    int status;
    int code;
  };
  // Refusals are JSON objects although the good replies are CSV, so getJSON can check them. Both
  // numbers must be plain and in range, and an encoded path in the field name counts as an unknown
  // field.
  for (const Refusal& c : {Refusal{path + "?limit=0", 400, 2999}, Refusal{path + "?from=-1", 400, 2999},
                           Refusal{path + "?from=1x", 400, 2999},
                           Refusal{"/api/v2/northwind/field-service/form/New_Job/field/Region/getalloptions", 404, 2900},
                           Refusal{"/api/v2/northwind/field-service/form/New_Job/field/..%2F..%2Fsections/getalloptions", 404, 2900},
                           Refusal{"/api/v2/northwind/no-such-app/form/New_Job/field/Site/getalloptions", 404, 2893}}) {
    SCOPED_TRACE(c.pathAndQuery);
    EXPECT_EQ(getJSON(c.pathAndQuery, c.status)["code"], c.code);
  }
  auto anonymous = client(std::nullopt)->Get(path.c_str());
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
}

TEST_F(SamplePlatformServerTest, GeneratedLookupOptionsArePagedAsTheFileOnes) {
  const std::string path = "/api/v2/northwind/field-service/form/Site_Visit_Offline/field/Customer/getalloptions";
  const std::string header = "Key,Customer_Name,Account_No\r\n";
  // Builds the expected row for option number n. Numbers start at 1 while `from` starts at 0, so
  // option n stands at position n - 1.
  auto option = [](int n) {
    const std::string number = std::to_string(n);
    return "\"C" + number + "\",\"Customer " + number + "\",\"AC-" + number + "\"\r\n";
  };
  struct Case {
    std::string query;
    std::string body;
  };
  // There are 25000 options. from=24998 therefore starts at option 24999 and leaves two rows,
  // however large the limit is, and from=25000 is just past the end.
  for (const Case& c : {Case{"?from=0&limit=1", header + option(1) + option(2)},
                        Case{"?from=24998&limit=10000", header + option(24999) + option(25000)},
                        Case{"?from=25000&limit=10000", header}}) {
    SCOPED_TRACE(c.query);
    auto reply = client()->Get((path + c.query).c_str());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, c.body);
  }
  // Every option once over the pages a client asks for: 0, 10001, 20002.
  std::size_t lines = 0;
  // With limit 10000 a full page has 10001 rows, so the next page starts 10001 later. The three
  // pages hold 10001, 10001 and 4998 rows, 25000 together. A page that overlapped or skipped a row
  // would change the sum.
  for (const char* from : {"0", "10001", "20002"}) {
    auto reply = client()->Get((path + "?limit=10000&from=" + from).c_str());
    ASSERT_TRUE(reply);
    // Each row ends in a line feed, and so does the header, which is why one is taken off per
    // page.
    lines += static_cast<std::size_t>(std::count(reply->body.begin(), reply->body.end(), '\n')) - 1;
  }
  EXPECT_EQ(lines, 25000u);
}

TEST_F(SamplePlatformServerTest, TheEnvironmentHeaderSelectsTheAppsEnvironment) {
  // Without the header the app answers as in production. That reply is the base for the
  // comparison: the stage's first section has one component more.
  JSON production = getJSON("/api/v2/harbor-ops/dock-schedule/sections");
  JSON stage = getJSON("/api/v2/harbor-ops/dock-schedule/sections", 200, {{"environment", "stage"}});
  EXPECT_EQ(production["sections"][0]["components"].size() + 1, stage["sections"][0]["components"].size());

  // Dock Schedule has no development environment; Inventory has only production.
  JSON missing = getJSON("/api/v2/harbor-ops/dock-schedule/sections", 403, {{"environment", "development"}});
  EXPECT_THAT(missing["message"].get<std::string>(), HasSubstr("development"));
  // The rule holds for the component request as well as for the section list, and an environment
  // name that nobody knows is refused in the same way instead of falling back to production.
  getJSON("/api/v2/northwind/inventory/components?components=Stock_Levels", 403, {{"environment", "stage"}});
  getJSON("/api/v2/northwind/inventory/sections", 403, {{"environment", "production-ish"}});

  // An unknown app is a 404, while a known app without the environment asked for is a 403.
  JSON unknownApp = getJSON("/api/v2/northwind/payroll/sections", 404);
  EXPECT_THAT(unknownApp["message"].get<std::string>(), HasSubstr("payroll"));
}

TEST_F(SamplePlatformServerTest, OutsideProductionADemoUserMustBeOneOfTheEnvironments) {
  const std::string ivo = "4471000000031001";     // a demo user of Field Service's stage
  const std::string portal = "4471000000031007";  // its portal user
  // The default for `code` lets the cases leave it out. Only the last one sets it, because there
  // the environment itself does not exist, which is 2947 and not 2946. `mentioned` is null for the
  // cases that succeed.
  struct Case {
    const char* path;
    httplib::Headers headers;
    int status;
    const char* mentioned;  // in the error message
    int code = 2946;        // of the refusal
  };
  // A user id that the stage does not know. The four routes that use it must refuse it with the
  // same message, which shows that the check is not limited to the section list.
  const httplib::Headers stranger{{"environment", "stage"}, {"demo_user_id", "60021437"}};
  const Case cases[] = {
      {"/api/v2/northwind/field-service/sections", {{"environment", "stage"}, {"demo_user_id", ivo}}, 200, nullptr},
      {"/api/v2/northwind/field-service/components?components=All_Jobs",
       {{"environment", "stage"}, {"demo_user_id", portal}}, 200, nullptr},
      {"/api/v2/northwind/field-service/sections", {{"environment", "stage"}, {"demo_user_id", "60021437"}}, 403,
       "There is no demo user 60021437 of Field Service in stage"},
      // The stage's users are not the development environment's.
      {"/api/v2/northwind/field-service/sections", {{"environment", "development"}, {"demo_user_id", ivo}}, 403,
       "in development"},
      // An app without demo users in that environment has none to be previewed as.
      {"/api/v2/harbor-ops/dock-schedule/components?components=Book_Berth",
       {{"environment", "stage"}, {"demo_user_id", ivo}}, 403, "of Dock Schedule in stage"},
      // Production has no demo users: the header means nothing there.
      {"/api/v2/northwind/field-service/sections", {{"demo_user_id", "anyone"}}, 200, nullptr},
      // Every route of the app reads them: a report's records and count, a form, a page.
      {"/mobileapi/v2/northwind/field-service/view/All_Jobs/viewrecords", stranger, 403, "There is no demo user 60021437"},
      {"/api/v2/northwind/field-service/report/All_Jobs/recordcount", stranger, 403, "There is no demo user 60021437"},
      {"/api/v2/northwind/field-service/form/New_Job/meta?formAccessType=1", stranger, 403,
       "There is no demo user 60021437"},
      {"/mobileapi/v2/northwind/field-service/Job_Board/getMobilePage", stranger, 403, "There is no demo user 60021437"},
      {"/api/v2/northwind/field-service/form/New_Job/meta?formAccessType=1", {{"environment", "stage"}, {"demo_user_id", ivo}},
       200, nullptr},
      {"/mobileapi/v2/harbor-ops/dock-schedule/view/Berth_Timeline/viewrecords", {{"environment", "development"}}, 403,
       "There is no development environment of Dock Schedule", 2947},
  };
  for (const auto& c : cases) {
    // Reads the first header without checking that there is one, so a new case must carry at least
    // one header.
    std::string label = std::string(c.path) + " " + c.headers.begin()->second;
    JSON reply = getJSON(c.path, c.status, c.headers);
    // The branch is needed as well as useful: `mentioned` is a null pointer for successful cases,
    // and building HasSubstr from it would fail.
    if (c.status == 200) {
      EXPECT_EQ(reply["code"], 3000) << label;
    } else {
      EXPECT_EQ(reply["code"], c.code) << label;
      EXPECT_THAT(reply["message"].get<std::string>(), HasSubstr(c.mentioned)) << label;
    }
  }
}

TEST_F(SamplePlatformServerTest, FieldServicesStageShowsOneComponentOfOneSection) {
  // What the stage layout rule is about: in production a list like this one opens its only shown
  // component directly; in stage it keeps the app's layout type.
  JSON stage = getJSON("/api/v2/northwind/field-service/sections", 200, {{"environment", "stage"}});
  // The stage has an application name of its own, so a reply taken from the production file by
  // mistake would show here.
  EXPECT_EQ(stage["app_info"]["application_name"], "Field Service (stage)");
  EXPECT_EQ(stage["app_info"]["is_connection_referenced"], false);
  EXPECT_NE(stage["app_info"]["language"]["type"], 3);  // not the user's choice
  std::vector<std::string> shown;
  for (const auto& section : stage["sections"]) {
    // A key that is absent means visible. Hidden sections are skipped as a whole, then hidden
    // components within the sections that remain. What is left must be All_Jobs alone.
    if (section.value("is_hidden", false)) continue;
    for (const auto& component : section["components"]) {
      if (!component.value("is_hidden", false)) shown.push_back(component["link_name"]);
    }
  }
  EXPECT_THAT(shown, ElementsAre("All_Jobs"));
  JSON production = getJSON("/api/v2/northwind/field-service/sections");
  EXPECT_EQ(production["app_info"]["application_name"], "Field Service");
}

TEST_F(SamplePlatformServerTest, ComponentsAnswerOnlyTheNamesAskedForThatExist) {
  // Four names go out as one encoded parameter and two come back. Names without a match are left
  // out silently: the reply is still 200 with code 3000, so a client has to look for each name
  // itself.
  JSON reply = getJSON("/api/v2/northwind/field-service/components?id_required=true&complete=true&components=" +
                       httplib::detail::encode_query_param("Customer_Map,Nope,New_Job,Pending"));
  EXPECT_EQ(reply["code"], 3000);
  const JSON& components = reply["components"];
  ASSERT_TRUE(components.is_object());
  EXPECT_EQ(components.size(), 2u);  // "Nope" is unknown; approval lists are not components here
  EXPECT_EQ(components["Customer_Map"]["type"], 2);
  EXPECT_EQ(components["Customer_Map"]["report_type"], 5);
  EXPECT_EQ(components["New_Job"]["type"], 1);
  EXPECT_EQ(components["New_Job"]["add_record_title"], "Create job");
  // "report_type" belongs to reports, type 2. New_Job is a form, type 1, so the key must be absent
  // and not null.
  EXPECT_FALSE(components["New_Job"].contains("report_type"));

  // An empty list of names is a valid question. The answer is an empty object, neither null nor
  // all the components of the app.
  JSON none = getJSON("/api/v2/northwind/field-service/components?components=");
  EXPECT_EQ(none["code"], 3000);
  EXPECT_TRUE(none["components"].is_object());
  EXPECT_TRUE(none["components"].empty());
}

// --- logo, font, user -----------------------------------------------------------------------------

TEST_F(SamplePlatformServerTest, TheCompanyLogoComesWithItsFileNameInContentDisposition) {
  auto reply = client()->Get("/api/v2/northwind/companylogo");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // The header is compared as a whole, quotes around the name included. The body is the image
  // itself, so this is where the client learns the file name.
  EXPECT_EQ(reply->get_header_value("Content-Disposition"), "attachment; filename=\"northwind-logo.png\"");
  EXPECT_EQ(reply->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  getJSON("/api/v2/nowhere/companylogo", 404);
}

TEST_F(SamplePlatformServerTest, FontDetailsAreUnderResponseOnlyForAKnownFont) {
  JSON lato = getJSON("/api/v2/fontdetails?font_name=Lato");
  ASSERT_TRUE(lato["response"].is_object());
  EXPECT_EQ(lato["response"]["font_name"], "Lato");
  // %20 must be decoded before the font is looked up: the name in the data has a space.
  JSON spaced = getJSON("/api/v2/fontdetails?font_name=Source%20Serif");
  EXPECT_EQ(spaced["response"]["font_version"], "4.005");
  JSON unknown = getJSON("/api/v2/fontdetails?font_name=Comic", 404);
  EXPECT_FALSE(unknown.contains("response"));
  // A request without the parameter is 422, one with a font that is not known is 404, so a client
  // can tell a wrong call from a missing font.
  getJSON("/api/v2/fontdetails", 422);
}

TEST_F(SamplePlatformServerTest, TheUserHasTheRequiredDetails) {
  JSON user = getJSON("/api/v2/user");
  ASSERT_TRUE(user["details"].is_object());
  EXPECT_TRUE(user["details"]["email_id"].is_string());
  // "ouid" is a text but "gender" a number. The test fixes the types and not the values, so the
  // sample user can be edited freely.
  EXPECT_TRUE(user["details"]["ouid"].is_string());
  EXPECT_TRUE(user["details"]["gender"].is_number_integer());
}

// --- notifications ----------------------------------------------------------------------------------

TEST_F(SamplePlatformServerTest, NotificationPagesFollowTheLastIDUntilSaturated) {
  // Six notifications are listed newest first, and a page holds four. "is_saturated" is false here
  // because two are left.
  JSON first = getJSON("/api/v2/notifications");
  EXPECT_EQ(first["code"], 3000);
  EXPECT_FALSE(first.contains("message"));  // a "message" beside "code" reads as an error reply
  EXPECT_THAT(ids(first), ElementsAre("90017", "90016", "90014", "90011"));
  EXPECT_EQ(first["meta"]["is_saturated"], false);

  // The next page is asked for with the last id of the previous one, 90011, and starts after it.
  // With two entries left it is the last page, so "is_saturated" turns true and the client stops.
  JSON second = getJSON("/api/v2/notifications?last_notification_id=90011");
  EXPECT_THAT(ids(second), ElementsAre("90008", "90005"));
  EXPECT_EQ(second["meta"]["is_saturated"], true);

  // An id that is not in the list cannot mark a position, so it is an error and not an empty or
  // first page. A filter type that is not known is refused too, instead of being ignored.
  getJSON("/api/v2/notifications?last_notification_id=12345", 404);
  getJSON("/api/v2/notifications?filter_type=9&filter_value=2", 422);
}

TEST_F(SamplePlatformServerTest, NotificationFiltersAndAppContextNarrowTheList) {
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  // The two apps split the six notifications into four and two. In the last case the filter
  // selects 90017, 90016 and 90011, while the app owns 90014 and 90008. Conditions must all hold,
  // so nothing is left.
  const Case cases[] = {
      {"filter_type=1&filter_value=2", {"90017", "90016", "90011"}},
      {"filter_type=2&filter_value=5120000000002077", {"90014", "90008"}},
      {"channel=3&application_id=4471000000012003&scope_id=1204", {"90017", "90016", "90011", "90005"}},
      {"filter_type=1&filter_value=2&channel=3&application_id=5120000000002077", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(getJSON("/api/v2/notifications?" + c.query)), c.ids) << c.query;
  }
}

TEST_F(SamplePlatformServerTest, OperationsChangeReadMarksCountsAndTheList) {
  // The steps below build on each other, and their order matters. The count starts at 3, and none
  // of the three belongs to the app 5120000000002077.
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 3);
  EXPECT_EQ(getJSON("/api/v2/notifications/count?channel=3&application_id=5120000000002077")["result"]["count"], 0);

  // Marking 90017 as read takes the count from 3 to 2.
  JSON read = sendJSON("PATCH", "/api/v2/notifications", R"({"data":{"notification_ids":["90017"],"is_read":true}})");
  EXPECT_EQ(read["status"], "success");
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 2);

  // Without ids, within an app context: every notification of that app.
  sendJSON("PATCH", "/api/v2/notifications", R"({"data":{"is_read":false,"application_id":"5120000000002077"}})");
  // The app has two notifications, 90014 and 90008, and neither was counted before. Marking both
  // as unread gives 2 + 2 = 4.
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 4);

  sendJSON("DELETE", "/api/v2/notifications", R"({"data":{"notification_ids":["90014","90008"]}})");
  // Removing two of the six leaves four, in their old order. They now fit on a single page.
  EXPECT_THAT(ids(getJSON("/api/v2/notifications")), ElementsAre("90017", "90016", "90011", "90005"));

  // This request resets the counter itself and names no notification, so its "data" object is
  // empty.
  JSON reset = sendJSON("PATCH", "/api/v2/notifications/count", R"({"data":{}})");
  EXPECT_EQ(reset["code"], 3000);
  EXPECT_EQ(reset["status"], "success");
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 0);
}

TEST_F(SamplePlatformServerTest, MalformedOperationBodiesAreRefusedAndChangeNothing) {
  // Each body breaks one rule: not JSON, an array at the top, "data" that is no object, "is_read"
  // that is no boolean, ids that are no array, and ids that are numbers instead of texts.
  const char* bodies[] = {
      "not json",
      R"([1,2])",
      R"({"data":"all"})",
      R"({"data":{"is_read":"yes"}})",
      R"({"data":{"notification_ids":"90017","is_read":true}})",
      R"({"data":{"notification_ids":[90017],"is_read":true}})",
  };
  for (const char* body : bodies) {
    JSON reply = sendJSON("PATCH", "/api/v2/notifications", body, 400);
    EXPECT_TRUE(reply["message"].is_string()) << body;
  }
  // Still the starting count. The last two bodies name 90017, so a server that applied a body
  // before it had checked all of it would show 2 here.
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 3);
}

TEST_F(SamplePlatformServerTest, RedirectionDetailsAndTheNotifiedApps) {
  JSON details = getJSON("/api/v2/notifications/details?notification_id=90017");
  ASSERT_TRUE(details["redirection_details"].is_object());
  EXPECT_EQ(details["redirection_details"]["target_component"]["component_link_name"], "All_Jobs");
  JSON external = getJSON("/api/v2/notifications/details?notification_id=90008");
  EXPECT_EQ(external["redirection_details"]["target_url"], "https://status.northwind.example/maintenance");

  // An id that does not exist is refused with both "code" and "message". The id 90011 below is in
  // the list but has no target, and gets the same status.
  JSON unknown = getJSON("/api/v2/notifications/details?notification_id=1", 404);
  EXPECT_TRUE(unknown["code"].is_number_integer());
  EXPECT_TRUE(unknown["message"].is_string());
  getJSON("/api/v2/notifications/details?notification_id=90011", 404);  // leads nowhere

  JSON apps = getJSON("/api/v2/notifications/apps");
  ASSERT_EQ(apps["notified_apps"].size(), 2u);
  for (const auto& app : apps["notified_apps"]) {
    // "filter_value" has to be a text, although it is a long number in the sample data, so that it
    // can be sent back unchanged as the filter of a list request.
    for (const char* key : {"display_name", "filter_value", "scope_name"}) EXPECT_TRUE(app[key].is_string()) << key;
  }
}

// --- lifecycle and data ---------------------------------------------------------------------------

// --- reports: export, record files, audit ------------------------------------------------------

TEST_F(SamplePlatformServerTest, ReportExportsAreCSVFromTheRecordsOrAFixedPDF) {
  // %7B%7D is an empty JSON object, {}. The file type and the selected records are added by each
  // request below.
  const std::string base = "/api/v2/northwind/field-service/report/All_Jobs/export?export_config=%7B%7D";
  auto all = client()->Get((base + "&filetype=csv").c_str());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->status, 200);
  // Only values that need it are quoted: one with a comma, and one with quotes, which are doubled.
  // Empty columns stay empty between their commas. A file column holds the address for downloading
  // the file, not its content, and the lines end in CR LF, the last one too.
  EXPECT_EQ(all->body,
            "Job No,Customer,Status,Notes,Site Photo\r\n"
            "J-101,Harbor Foods,Open,\"Pump, then valve\","
            "/api/v2/northwind/field-service/report/All_Jobs/4100001/Site_Photo/downloadfile?filepath=/4100001/harbor-banner.png\r\n"
            "J-102,\"Elm \"\"North\"\" Depot\",Scheduled,,\r\n"
            "J-103,Quay Marine,Done,Signed off,\r\n"
            "J-104,Northwind Yard,Open,Second visit,\r\n");
  // Selecting records leaves the header and the columns as they are and reduces the rows to the
  // two asked for.
  auto selected = client()->Get((base + "&filetype=csv&om_SelectedRecId=4100003,4100004").c_str());
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->body,
            "Job No,Customer,Status,Notes,Site Photo\r\nJ-103,Quay Marine,Done,Signed off,\r\n"
            "J-104,Northwind Yard,Open,Second visit,\r\n");
  // A selected record the report does not hold is refused in the platform's error shape.
  EXPECT_EQ(getJSON(base + "&filetype=csv&om_SelectedRecId=4100003,9999999"),
            JSON::parse(R"({"code":2999,"description":"The report All_Jobs has no record 9999999",
                            "message":"The report All_Jobs has no record 9999999"})"));
  auto pdf = client()->Get((base + "&filetype=pdf").c_str());
  ASSERT_TRUE(pdf);
  // Only the signature at the start is checked, as the PDF does not depend on the records.
  EXPECT_EQ(pdf->body.substr(0, 8), "%PDF-1.4");
  // A file type that is not offered is refused in the body with status 200, but a report that does
  // not exist is a 404.
  JSON refused = getJSON(base + "&filetype=xls");
  EXPECT_EQ(refused["code"], 2999);
  EXPECT_TRUE(refused["description"].is_string());
  getJSON("/api/v2/northwind/field-service/report/No_Such_Report/export?filetype=csv&export_config=%7B%7D", 404);
}

TEST_F(SamplePlatformServerTest, RecordsAddedOnTheirOwnOrInBulkAreListedOnceByTheFormsReport) {
  const std::string form = "/api/v2/northwind/field-service/form/Site_Visit_Offline";
  EXPECT_EQ(sendJSON("POST", form, R"({"data":{"Title":"alone","Technician":"Sam"}})")["code"], 3000);
  // Refused records are not kept, in either shape.
  EXPECT_EQ(sendJSON("POST", form, R"({"data":{"Title":"no technician"}})")["code"], 2001);
  // An array submits several records at once. Each gets its own entry in "result", so there are
  // two although the second lacks Technician and is not saved.
  const JSON bulk = sendJSON("POST", form, R"({"data":[{"Title":"first","Technician":"Mira"},{"Title":"refused"}]})");
  EXPECT_EQ(bulk["result"].size(), 2u);
  // An update of a report's record adds nothing.
  const std::string recordPath = "/api/v2/northwind/field-service/view/All_Jobs/4100001";
  EXPECT_EQ(sendJSON("PATCH", recordPath, R"({"data":{"Title":"x"}})")["code"], 3000);
  const JSON page =
      sendJSON("POST", "/mobileapi/v2/northwind/field-service/view/Site_Visits/viewrecords?viewmeta=true", "");
  // The reply must not carry "records_of_form", whatever the report was built from.
  EXPECT_FALSE(page.contains("records_of_form"));
  std::vector<std::string> titles;
  for (const auto& record : page["data"]) titles.push_back(record.value("Title", ""));
  // Saved records are listed in the order of arrival, and each once: "alone" from the single
  // submit, then "first" from the array. The two refused records and the update of a job do not
  // appear.
  EXPECT_EQ(titles, (std::vector<std::string>{"alone", "first"})) << page.dump();
  EXPECT_EQ(page["meta"]["totalrecords"], 2);
  // The server keeps records from both shapes of submit in the same place, so the single one
  // counts here as well.
  EXPECT_EQ(server->savedRecords("northwind", "field-service", "Site_Visit_Offline").size(), 2u);
}

TEST_F(SamplePlatformServerTest, ARecordsFileIsServedForItsOwnFilePathOnly) {
  const std::string path = "/api/v2/northwind/field-service/report/All_Jobs/4100001/Site_Photo/downloadfile";
  // The file path is the record's id followed directly by the file name, without a slash. The
  // export writes the same file as /4100001/harbor-banner.png.
  auto file = client()->Get((path + "?filepath=4100001harbor-banner.png").c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The path must match the file of this record and this field. Another name, no name and a path
  // leading up to the account data are answered alike with 404.
  for (const std::string query : {"?filepath=company-logo.png", "", "?filepath=..%2Faccount.json"}) {
    auto refused = client()->Get((path + query).c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << query;
  }
  // Record 4100002 exists but its photo column is empty, so the missing file is a 404 and not an
  // empty reply.
  auto noFile = client()->Get("/api/v2/northwind/field-service/report/All_Jobs/4100002/Site_Photo/downloadfile");
  ASSERT_TRUE(noFile);
  EXPECT_EQ(noFile->status, 404);
}

TEST_F(SamplePlatformServerTest, AuditEntriesNeedTheTokenAnActionAndACount) {
  const std::string path = "/mobileapi/v2/northwind/field-service/report/All_Jobs/audit";
  JSON accepted = sendJSON("POST", path + "?actiontype=export&record_count=2", "");
  EXPECT_EQ(accepted, JSON::parse(R"({"code":3000,"success":true})"));
  // The action must be one the server knows. "share" is refused with "success" false, while the
  // status stays 200.
  JSON refused = sendJSON("POST", path + "?actiontype=share&record_count=2", "");
  EXPECT_EQ(refused["success"], false);
  // The count is of records the report holds: all four, or the two its search selects.
  EXPECT_EQ(sendJSON("POST", path + "?actiontype=print&record_count=4", "")["success"], true);
  EXPECT_EQ(sendJSON("POST", path + "?actiontype=print&record_count=5", ""),
            JSON::parse(R"({"code":2999,"success":false})"));
  // The search keeps the two jobs with status Open, so a count of 3 is too high, although it would
  // pass for the whole report with its four records.
  EXPECT_EQ(sendJSON("POST", path + "?actiontype=export&record_count=3&Status=%5B%22Open%22%5D&Status_op=18", "")["success"],
            false);
  auto anonymous = client(std::nullopt)->Post((path + "?actiontype=print&record_count=1").c_str(), "", "text/plain");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
}

// --- reports: pages, counts, summaries, related records, pivot ---------------------------------

const std::string kFieldService = "/mobileapi/v2/northwind/field-service/view/";
// Ends in a slash, so that a report's link name can be appended directly, as with the constant
// above.
const std::string kInventory = "/mobileapi/v2/northwind/inventory/view/";

/// The record ids of a records reply: its "data", inside groups when grouped.
std::vector<std::string> reportRecordIDs(const JSON& reply) {
  // A missing "data" is read as an empty array and gives an empty list. An entry with "records" is
  // a group and is opened; any other is a record itself. Ids keep the order of the reply, across
  // groups as well.
  std::vector<std::string> result;
  for (const auto& item : reply.value("data", JSON::array())) {
    if (item.contains("records")) {
      for (const auto& record : item["records"]) result.push_back(record["ID"]);
    } else {
      result.push_back(item["ID"]);
    }
  }
  return result;
}

/// The ids of one kanban lane's page.
std::vector<std::string> laneRecordIDs(const JSON& reply, const std::string& lane) {
  // A lane holds a list of chunks, and each chunk keeps its records under "data". A lane that is
  // absent gives an empty list, just like a lane without cards, so a caller that cares about the
  // difference must look at the lanes as well.
  std::vector<std::string> result;
  for (const auto& entry : reply["kanbanData"]) {
    if (entry["key"] != lane) continue;
    for (const auto& chunk : entry["records"]) {
      for (const auto& record : chunk["data"]) result.push_back(record["ID"]);
    }
  }
  return result;
}

// Reads the file from the default data folder, the one the fixture's server uses, so that replies
// can be compared with their source. A missing file leaves the stream unreadable and the parse
// throws, which fails the test.
JSON sampleReportFile(const std::string& appFolder, const std::string& report) {
  std::ifstream in(SamplePlatformServer::defaultDataDirectory() / "apps" / appFolder / "reports" / (report + ".json"));
  return JSON::parse(in);
}

TEST_F(SamplePlatformServerTest, AWholeReportPageWithMetaIsTheReportFileItself) {
  struct Case {
    std::string appFolder, report, pathAndQuery;
  };
  // The pages ask for everything: no search, and "viewmeta" set to add the meta part. The map
  // needs a position too, because without one it answers with a question for the position instead
  // of its records.
  const Case cases[] = {
      {"northwind/field-service", "All_Jobs", kFieldService + "All_Jobs/viewrecords?viewmeta=true&fromIDX=1&toIDX=200"},
      {"northwind/field-service", "Job_Visits", kFieldService + "Job_Visits/viewrecords?viewmeta=true"},
      {"northwind/field-service", "Job_Calendar", kFieldService + "Job_Calendar/viewrecords?viewmeta=true"},
      {"northwind/field-service", "Customer_Map",
       kFieldService + "Customer_Map/viewrecords?viewmeta=true&om-latitude=59.33&om-longitude=18.07"},
      {"northwind/field-service", "Customer_Pipeline", kFieldService + "Customer_Pipeline/viewrecords?viewmeta=true"},
      {"northwind/inventory", "Stock_Summary", kInventory + "Stock_Summary/viewrecords?viewmeta=true"},
  };
  for (const auto& c : cases) {
    JSON stored = sampleReportFile(c.appFolder, c.report);
    // Keys that steer the sample server must not reach a client, so they are taken out of the
    // expected reply. Erasing a key that a report does not have does nothing.
    stored.erase("related_blocks");  // the sample server's own link of a block to its report
    stored.erase("cursor_page_size");  // the sample server's own size of a cursor page
    // File links are served as addresses on the server.
    std::string text = stored.dump();
    for (auto at = text.find("\"/api/v2/"); at != std::string::npos; at = text.find("\"/api/v2/", at + 1)) {
      text.insert(at + 1, server->baseURL());
    }
    const JSON file = JSON::parse(text);
    // Key order aside: a JSON reader does not see it.
    EXPECT_EQ(nlohmann::json::parse(sendJSON("POST", c.pathAndQuery, "").dump()), nlohmann::json::parse(file.dump()))
        << c.report;
  }
}

TEST_F(SamplePlatformServerTest, ListPagesFollowFromAndToSearchTextColumnsAndSendMetaOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::string query;
    std::vector<std::string> ids;
    std::size_t selected;
    bool meta;
  };
  // fromIDX is the position of the first record, counted from 1, and toIDX is the page size, not
  // an end: 3 and 2 give the third and fourth record. A search is a column with its "_op", 18 for
  // equal and 26 for contains. Several values for a column are alternatives, several columns must
  // all match, and an operator without a value is ignored.
  const Case cases[] = {
      {"first page", "viewmeta=true&fromIDX=1&toIDX=2", {"4100001", "4100002"}, 4, true},
      {"second page", "fromIDX=3&toIDX=2", {"4100003", "4100004"}, 4, false},
      {"past the end", "fromIDX=5&toIDX=2", {}, 4, false},
      {"viewmeta other than true", "viewmeta=false", {"4100001", "4100002", "4100003", "4100004"}, 4, false},
      {"equal, any case", "Status=%5B%22open%22%5D&Status_op=18", {"4100001", "4100004"}, 2, false},
      {"equal to one of two", "Status=%5B%22Done%22,%22Scheduled%22%5D&Status_op=18", {"4100002", "4100003"}, 2, false},
      {"contains", "Customer=%5B%22north%22%5D&Customer_op=26", {"4100002", "4100004"}, 2, false},
      {"contains, plain text", "Notes=visit&Notes_op=26", {"4100004"}, 1, false},
      {"two conditions", "Status=%5B%22Open%22%5D&Status_op=18&Customer=%5B%22yard%22%5D&Customer_op=26",
       {"4100004"}, 1, false},
      {"operator of a cleared search", "Status_op=18", {"4100001", "4100002", "4100003", "4100004"}, 4, false},
      {"search then page", "Status=%5B%22Open%22%5D&Status_op=18&fromIDX=2&toIDX=5", {"4100004"}, 2, false},
      {"cursor", "is_cursor_fetch=true&record_cursor=3", {"4100003", "4100004"}, 4, false},
  };
  for (const auto& c : cases) {
    JSON reply = sendJSON("POST", kFieldService + "All_Jobs/viewrecords?deviceType=2&omversion=2.4&" + c.query, "");
    EXPECT_EQ(reply["code"], 3000) << c.name;
    EXPECT_EQ(reportRecordIDs(reply), c.ids) << c.name;
    // Counts what the search selects before paging. In "search then page" two jobs are open and
    // the page starts at the second, so one id is listed but the count is 2.
    EXPECT_EQ(reply["submeta"]["recordcount"], c.selected) << c.name;
    // "meta" and "layouts" come together or not at all, and only for the exact text "true".
    EXPECT_EQ(reply.contains("meta"), c.meta) << c.name;
    EXPECT_EQ(reply.contains("layouts"), c.meta) << c.name;
    EXPECT_FALSE(reply.contains("record_cursor")) << c.name;
  }
}

TEST_F(SamplePlatformServerTest, CursorPagesOfAllJobsHoldTwoRecordsAndHandOutTheNextPosition) {
  struct Case {
    const char* name;
    std::string query;
    std::vector<std::string> ids;
    std::optional<std::string> cursor;
  };
  // A cursor page has two records here. The first covers positions 1 and 2 and hands out "3", the
  // position of the next record, as a text. The page from 3 reaches the last of the four records
  // and hands out nothing, which ends the loop of a client. A toIDX sent along changes neither the
  // size nor the cursor.
  const Case cases[] = {
      {"first page", "is_cursor_fetch=true", {"4100001", "4100002"}, "3"},
      {"the cursor's page", "is_cursor_fetch=true&record_cursor=3", {"4100003", "4100004"}, std::nullopt},
      {"a page size is no cursor's", "is_cursor_fetch=true&toIDX=4", {"4100001", "4100002"}, "3"},
  };
  for (const auto& c : cases) {
    JSON reply = sendJSON("POST", kFieldService + "All_Jobs/viewrecords?deviceType=2&omversion=2.4&" + c.query, "");
    EXPECT_EQ(reply["code"], 3000) << c.name;
    EXPECT_EQ(reportRecordIDs(reply), c.ids) << c.name;
    EXPECT_EQ(reply["submeta"]["recordcount"], 4) << c.name;
    if (c.cursor) {
      // The null default makes an absent cursor fail the comparison, where reading the key
      // directly would add it to the reply.
      EXPECT_EQ(reply.value("record_cursor", JSON()), JSON(*c.cursor)) << c.name;
    } else {
      EXPECT_FALSE(reply.contains("record_cursor")) << c.name;
    }
  }
}

TEST_F(SamplePlatformServerTest, ReportRequestsItCannotServeAreRefusedInThePlatformsErrorShape) {
  struct Case {
    const char* name;
    std::string method, pathAndQuery;
    const char* mentioned;
  };
  // Each entry has one bad value, and the message must name the parameter or the reason. Limits
  // are tested just outside: fromIDX 0, month 13, latitude 91 and page size 201, where 200 is
  // accepted in the whole-page test. "1e3" is a number in some notations but not plain digits. The
  // related view id must match the block's own, so 1 is refused.
  const Case cases[] = {
      {"from zero", "POST", kFieldService + "All_Jobs/viewrecords?fromIDX=0&toIDX=2", "fromIDX"},
      {"from not a number", "POST", kFieldService + "All_Jobs/viewrecords?fromIDX=1e3", "fromIDX"},
      {"page too large", "POST", kFieldService + "All_Jobs/viewrecords?toIDX=201", "toIDX"},
      {"negative page", "POST", kFieldService + "All_Jobs/viewrecords?toIDX=-1", "toIDX"},
      {"bad cursor", "POST", kFieldService + "All_Jobs/viewrecords?is_cursor_fetch=true&record_cursor=x", "record_cursor"},
      {"other operator", "POST", kFieldService + "All_Jobs/viewrecords?Status=a&Status_op=20", "equal (18)"},
      {"not a text column", "POST", kFieldService + "All_Jobs/viewrecords?Site_Photo=a&Site_Photo_op=18", "Site_Photo"},
      {"no such column", "POST", kFieldService + "All_Jobs/viewrecords?Region=a&Region_op=18", "Region"},
      {"a part of a column", "POST", kFieldService + "All_Jobs/viewrecords?Customer.first=a&Customer.first_op=18",
       "Customer.first"},
      {"month without year", "POST", kFieldService + "Job_Calendar/viewrecords?month=12", "month and year"},
      {"month 13", "POST", kFieldService + "Job_Calendar/viewrecords?month=13&year=2026", "month"},
      {"latitude not a number", "POST", kFieldService + "Customer_Map/viewrecords?om-latitude=north&om-longitude=18",
       "om-latitude"},
      {"latitude beyond the pole", "POST", kFieldService + "Customer_Map/viewrecords?om-latitude=91&om-longitude=18",
       "om-latitude"},
      {"unknown units", "POST",
       kFieldService + "Customer_Map/viewrecords?om-latitude=59&om-longitude=18&om-distance=5&om-units=3", "om-units"},
      {"kanban page too large", "POST", kFieldService + "Customer_Pipeline/viewrecords?toIDX=1000", "toIDX"},
      {"count with a bad search", "GET", "/api/v2/northwind/field-service/report/All_Jobs/recordcount?Site_Photo_op=18",
       "Site_Photo"},
      {"summary of a report without", "GET", "/api/v2/northwind/field-service/report/All_Jobs/showsummary",
       "no summaries"},
      {"related without block", "POST", kFieldService + "All_Jobs/getrelatedrecords?recLinkID=4100001", "blockIdentifier"},
      {"related block of another view", "POST",
       kFieldService + "All_Jobs/getrelatedrecords?recLinkID=4100001&blockIdentifier=job_visits&relatedViewId=1",
       "no such related block"},
      {"related of an unknown record", "POST",
       kFieldService +
           "All_Jobs/getrelatedrecords?recLinkID=999&blockIdentifier=job_visits&relatedViewId=4471000000012093",
       "no such record"},
  };
  for (const auto& c : cases) {
    // The refusals arrive with status 200, the default that both helpers check, so a client has to
    // read "code" to notice them.
    JSON reply = c.method == "GET" ? getJSON(c.pathAndQuery) : sendJSON(c.method, c.pathAndQuery, "");
    EXPECT_EQ(reply["code"], 2999) << c.name;
    ASSERT_TRUE(reply["description"].is_string()) << c.name;
    EXPECT_THAT(reply["description"].get<std::string>(), HasSubstr(c.mentioned)) << c.name;
    EXPECT_FALSE(reply.contains("data")) << c.name;
  }
}

TEST_F(SamplePlatformServerTest, ReportEndpointsNeedTheTokenAndPlainNamesOfASampleReport) {
  const std::string paths[] = {
      kFieldService + "All_Jobs/viewrecords",
      kFieldService + "All_Jobs/getrelatedrecords",
      "/api/v2/northwind/field-service/report/All_Jobs/recordcount",
      "/api/v2/northwind/inventory/report/Stock_Summary/showsummary",
  };
  // Without a token a POST to any of these paths is refused, including the count and summary paths
  // that other tests read with GET.
  for (const auto& path : paths) {
    auto anonymous = client(std::nullopt)->Post(path.c_str(), "", "application/json");
    ASSERT_TRUE(anonymous) << path;
    EXPECT_EQ(anonymous->status, 401) << path;
    EXPECT_EQ(JSON::parse(anonymous->body)["code"], 1030) << path;
  }
  // A report name must be the bare link name. An encoded slash, and a file extension that would
  // still lead to a real file, are both unknown reports. The last path names an app that exists,
  // but in the other workspace.
  for (const auto& path : {kFieldService + "No_Such_Report/viewrecords", kFieldService + "..%2Fsections/viewrecords",
                                 kFieldService + "All_Jobs.json/viewrecords",
                                 std::string("/mobileapi/v2/northwind/no-app/view/All_Jobs/viewrecords"),
                                 std::string("/api/v2/harbor-ops/field-service/report/All_Jobs/recordcount")}) {
    auto reply = client()->Post(path.c_str(), "", "application/json");
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 404) << path;
    EXPECT_TRUE(JSON::parse(reply->body, nullptr, false).contains("code")) << path;
  }
}

TEST_F(SamplePlatformServerTest, CalendarPagesHoldTheEventsOfTheMonthAsked) {
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  // Event 4300004 is expected in December and again in January, so an event can belong to more
  // than one month. Without a month all five come back, and a search narrows the month further.
  const Case cases[] = {
      {"month=12&year=2026&newCalendarFormatting=true", {"4300001", "4300002", "4300003", "4300004"}},
      {"month=1&year=2027", {"4300004", "4300005"}},
      {"month=2&year=2027", {}},
      {"", {"4300001", "4300002", "4300003", "4300004", "4300005"}},
      {"month=12&year=2026&Technician=%5B%22Jonas%20Berg%22%5D&Technician_op=18", {"4300002", "4300003"}},
  };
  for (const auto& c : cases) {
    JSON reply = sendJSON("POST", kFieldService + "Job_Calendar/viewrecords?" + c.query, "");
    EXPECT_EQ(reportRecordIDs(reply), c.ids) << c.query;
    // The count is that of the month asked for, not of the whole report: 4, 2 and 0 for the first
    // three queries.
    EXPECT_EQ(reply["submeta"]["recordcount"], c.ids.size()) << c.query;
    // The calendar's settings come with each page, even an empty one, although "viewmeta" is not
    // sent.
    EXPECT_EQ(reply["calendar_configuration"]["start_date"], "Starts") << c.query;
  }
}

TEST_F(SamplePlatformServerTest, AMapAsksForAPositionUntilOneIsSentThenKeepsTheRecordsWithinTheDistance) {
  const JSON settings = sampleReportFile("northwind/field-service", "Customer_Map")["meta"]["configuration"];
  // Both coordinates are needed. One alone, even with a distance and a unit, counts as no
  // position.
  for (const std::string query : {"", "viewmeta=true", "om-latitude=59.3", "om-longitude=18.1&om-distance=5&om-units=2"}) {
    JSON asking = sendJSON("POST", kFieldService + "Customer_Map/viewrecords?" + query, "");
    EXPECT_EQ(asking["code"], 3330) << query;
    // The reply asks for a position with its own code and gives the map's settings in place of
    // records, so "data" is an object here and not an array.
    EXPECT_EQ(asking["data"], JSON({{"configuration", settings}})) << query;
    EXPECT_EQ(asking.contains("meta"), query == "viewmeta=true") << query;
  }
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  // A distance works only together with its unit: om-distance=50 alone keeps all five records,
  // just as no distance does, while the same 50 with om-units=2 keeps three. The last case adds a
  // search, and records have to pass both the distance and the search.
  const Case cases[] = {
      {"", {"4400001", "4400002", "4400003", "4400004", "4400005"}},
      {"&om-distance=50&om-units=2", {"4400001", "4400002", "4400003"}},
      {"&om-distance=10&om-units=1", {"4400001", "4400002"}},
      {"&om-distance=40&om-units=1", {"4400001", "4400002", "4400003"}},
      {"&om-distance=50", {"4400001", "4400002", "4400003", "4400004", "4400005"}},
      {"&om-distance=500&om-units=2&City=%5B%22stock%22%5D&City_op=26", {"4400001", "4400002"}},
  };
  for (const auto& c : cases) {
    JSON reply = sendJSON("POST", kFieldService + "Customer_Map/viewrecords?om-latitude=59.3293&om-longitude=18.0686" + c.query, "");
    EXPECT_EQ(reply["code"], 3000) << c.query;
    EXPECT_EQ(reportRecordIDs(reply), c.ids) << c.query;
  }
}

TEST_F(SamplePlatformServerTest, KanbanPagesPageEachLaneAndKeepTheBoardKeysWithoutMeta) {
  struct Case {
    std::string query;
    std::vector<std::string> lead, proposal, won;
    std::vector<std::string> lanes;
  };
  // Paging applies inside each lane. fromIDX=2&toIDX=1 takes the second card of each: 4500002,
  // 4500005 and none for "won", which has one card but is still listed. categoriesArray limits the
  // reply to the lanes it names; its keys are not quoted, so a strict JSON parser would refuse it.
  const Case cases[] = {
      {"", {"4500001", "4500002", "4500003"}, {"4500004", "4500005"}, {"4500006"}, {"lead", "proposal", "won"}},
      {"fromIDX=2&toIDX=1", {"4500002"}, {"4500005"}, {}, {"lead", "proposal", "won"}},
      {"categoriesArray=%5B%7Btitle:%22Won%22,key:%22won%22,valType:1%7D%5D", {}, {}, {"4500006"}, {"won"}},
      {"Customer=%5B%22Harbor%20Foods%22%5D&Customer_op=18", {}, {"4500004"}, {"4500006"}, {"lead", "proposal", "won"}},
  };
  for (const auto& c : cases) {
    JSON reply = sendJSON("POST", kFieldService + "Customer_Pipeline/viewrecords?" + c.query, "");
    EXPECT_EQ(laneRecordIDs(reply, "lead"), c.lead) << c.query;
    EXPECT_EQ(laneRecordIDs(reply, "proposal"), c.proposal) << c.query;
    EXPECT_EQ(laneRecordIDs(reply, "won"), c.won) << c.query;
    std::vector<std::string> lanes;
    for (const auto& entry : reply["kanbanData"]) lanes.push_back(entry["key"]);
    EXPECT_EQ(lanes, c.lanes) << c.query;
    // The three categories describe the board, so they stay complete even when a single lane is
    // asked for.
    EXPECT_EQ(reply["kanbanCategories"].size(), 3u) << c.query;
    EXPECT_EQ(reply["meta"], JSON::parse(R"({"kanbanGroupField":"Stage","isKanbanGroupCountEnabled":true,"isKanbanDefaultSorting":false})"))
        << c.query;
  }
  // The third card of the "lead" lane is the only one on this page, yet its count must stay 3, so
  // a client can tell whether to ask for more.
  JSON paged = sendJSON("POST", kFieldService + "Customer_Pipeline/viewrecords?fromIDX=3&toIDX=1", "");
  EXPECT_EQ(paged["kanbanData"][0]["count"], 3) << "a lane counts all its cards, not the page's";
}

TEST_F(SamplePlatformServerTest, GroupedPagesRegroupWhatTheSearchLeavesWithTheirSummaries) {
  // Each warehouse keeps one valve, so average, minimum, maximum and sum are the same number: 12
  // and 4 for the quantities. Summaries copied from the stored report would still include the
  // records that the search removed. The figures are texts, not numbers.
  JSON reply = sendJSON("POST", kInventory + "Stock_Summary/viewrecords?Item=%5B%22valve%22%5D&Item_op=26", "");
  EXPECT_EQ(reply["submeta"], JSON::parse(R"({"recordcount":2,"isGrouped":true})"));
  EXPECT_EQ(reply["data"], JSON::parse(R"([
    {"titleordered":[{"Warehouse":"North Depot"}],
     "records":[{"ID":"4600001","Item":"Valve DN50","Warehouse":"North Depot","Quantity":"12","Unit_Cost":"48.5"}],
     "aggregate_data":[{"column_name":"Quantity","avg":"12","min":"12","max":"12","sum":"12"},
                       {"column_name":"Unit_Cost","avg":"48.5","min":"48.5","max":"48.5","sum":"48.5"}]},
    {"titleordered":[{"Warehouse":"Harbor Store"}],
     "records":[{"ID":"4600003","Item":"Valve DN50","Warehouse":"Harbor Store","Quantity":"4","Unit_Cost":"48.5"}],
     "aggregate_data":[{"column_name":"Quantity","avg":"4","min":"4","max":"4","sum":"4"},
                       {"column_name":"Unit_Cost","avg":"48.5","min":"48.5","max":"48.5","sum":"48.5"}]}])"));
  JSON page = sendJSON("POST", kInventory + "Stock_Summary/viewrecords?fromIDX=2&toIDX=2", "");
  // Positions run on across groups. The second and third record lie in different warehouses, so
  // the page has two groups of one record each.
  EXPECT_EQ(reportRecordIDs(page), (std::vector<std::string>{"4600002", "4600003"}));
  EXPECT_EQ(page["data"].size(), 2u) << "a page across two groups holds both";
}

TEST_F(SamplePlatformServerTest, CountsAndSummariesFollowTheSearch) {
  struct Case {
    std::string pathAndQuery;
    JSON expected;
  };
  const std::string report = "/api/v2/northwind/";
  // The figures can be worked out by hand. Five records with a quantity sum of 80 average 16, and
  // 134.95 / 5 is 26.99. North Depot alone has 12 and 30: sum 42, average 21. When a search
  // matches nothing, the list of summaries is empty, so there is no average of zero records.
  const Case cases[] = {
      {report + "field-service/report/All_Jobs/recordcount?deviceType=2", JSON::parse(R"({"code":3000,"result":{"records_count":4}})")},
      {report + "field-service/report/All_Jobs/recordcount?deviceType=2&Status=%5B%22Open%22%5D&Status_op=18",
       JSON::parse(R"({"code":3000,"result":{"records_count":2}})")},
      {report + "field-service/report/Customer_Pipeline/recordcount", JSON::parse(R"({"code":3000,"result":{"records_count":6}})")},
      {report + "inventory/report/Stock_Summary/recordcount?Item=%5B%22valve%22%5D&Item_op=26",
       JSON::parse(R"({"code":3000,"result":{"records_count":2}})")},
      {report + "inventory/report/Stock_Summary/showsummary", JSON::parse(R"({"code":3000,"colAggrData":[
         {"COL_NAME":"Quantity","AVG":"16","MIN":"4","MAX":"30","SUM":"80"},
         {"COL_NAME":"Unit_Cost","AVG":"26.99","MIN":"3.2","MAX":"48.5","SUM":"134.95"}]})")},
      {report + "inventory/report/Stock_Summary/showsummary?Warehouse=%5B%22North%20Depot%22%5D&Warehouse_op=18",
       JSON::parse(R"({"code":3000,"colAggrData":[
         {"COL_NAME":"Quantity","AVG":"21","MIN":"12","MAX":"30","SUM":"42"},
         {"COL_NAME":"Unit_Cost","AVG":"30.25","MIN":"12","MAX":"48.5","SUM":"60.5"}]})")},
      {report + "inventory/report/Stock_Summary/showsummary?Item=%5B%22none%22%5D&Item_op=18",
       JSON::parse(R"({"code":3000,"colAggrData":[]})")},
      // A pivot page has records of its own nowhere: no count either.
      {report + "field-service/report/Jobs_By_Region/recordcount",
       JSON::parse(R"({"code":2999,"description":"The report Jobs_By_Region is a pivot page: a pivot has no record count",
                       "message":"The report Jobs_By_Region is a pivot page: a pivot has no record count"})")},
  };
  // Whole bodies are compared, and JSON keeps its key order, so extra keys or a different order
  // would fail as well.
  for (const auto& c : cases) EXPECT_EQ(getJSON(c.pathAndQuery), c.expected) << c.pathAndQuery;
}

TEST_F(SamplePlatformServerTest, RelatedRecordsAreTheBlocksReportsRecordsOfTheBaseRecord) {
  const std::string related =
      kFieldService + "All_Jobs/getrelatedrecords?deviceType=2&viewmeta=true&blockIdentifier=job_visits&relatedViewId=4471000000012093";
  struct Case {
    std::string query;
    std::vector<std::string> ids;
    std::size_t selected;
  };
  // Job 4100001 has three visits. Starting at the third returns one of them while the count stays
  // 3. Job 4100002 exists without visits and gets an empty page, whereas an unknown job is refused
  // with code 2999 in the test of bad report requests.
  const Case cases[] = {
      {"&recLinkID=4100001&fromIDX=1", {"4200001", "4200002", "4200005"}, 3},
      {"&recLinkID=4100001&fromIDX=3", {"4200005"}, 3},
      {"&recLinkID=4100003", {"4200003"}, 1},
      {"&recLinkID=4100002&fromIDX=1", {}, 0},
  };
  for (const auto& c : cases) {
    JSON reply = sendJSON("POST", related + c.query, "");
    EXPECT_EQ(reportRecordIDs(reply), c.ids) << c.query;
    EXPECT_EQ(reply["submeta"]["recordcount"], c.selected) << c.query;
    // The meta part describes the related report, not All_Jobs, whose address the request used.
    EXPECT_EQ(reply["meta"]["linkname"], "Job_Visits") << c.query;
  }
}

TEST_F(SamplePlatformServerTest, ARelatedRecordsFileComesThroughItsBaseRecordOnly) {
  const std::string path = "/api/v2/northwind/field-service/report/All_Jobs/4100001/Visit_Report/downloadfile";
  // Decoded, this is {"relatedrecordid":"4200001","blockidentifier":"job_visits","devicetype":2}:
  // it says which record of which block owns the file, while the address names the base record.
  const std::string info = "relatedblockinfo=%7B%22relatedrecordid%22%3A%224200001%22%2C%22blockidentifier%22%3A%22job_visits%22%2C%22devicetype%22%3A2%7D";
  auto file = client()->Get((path + "?filepath=4200001release-notes.txt&" + info + "&recLinkID=4100001").c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  // Opened in binary mode so that line endings are not translated and the comparison is byte for
  // byte.
  std::ifstream notes(SamplePlatformServer::defaultDataDirectory() / "files" / "release-notes.txt", std::ios::binary);
  EXPECT_EQ(file->body, std::string(std::istreambuf_iterator<char>(notes), {}));
  // In turn: recLinkID differs from the record in the address, it is left out, both name a job
  // that visit 4200001 does not belong to, the block information is empty, and it is not JSON. In
  // each case the link from base record to file cannot be established, so the file is withheld
  // with a 404.
  const std::string refused[] = {
      path + "?filepath=4200001release-notes.txt&" + info + "&recLinkID=4100003",
      path + "?filepath=4200001release-notes.txt&" + info,
      "/api/v2/northwind/field-service/report/All_Jobs/4100003/Visit_Report/downloadfile?filepath=4200001release-notes.txt&" +
          info + "&recLinkID=4100003",
      path + "?filepath=4200001release-notes.txt&relatedblockinfo=%7B%7D&recLinkID=4100001",
      path + "?filepath=4200001release-notes.txt&relatedblockinfo=nope&recLinkID=4100001",
  };
  for (const auto& query : refused) {
    auto reply = client()->Get(query.c_str());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404) << query;
  }
  // The related report's own file values are objects with a size.
  auto own = client()->Get(
      "/api/v2/northwind/field-service/report/Job_Visits/4200003/Visit_Report/downloadfile?filepath=4200003harbor-banner.png");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(own->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(SamplePlatformServerTest, ExportsAndAuditsCoverEveryReportWithRecordsButNotAPivotPage) {
  struct Case {
    std::string report;
    std::string csv;  // with om_SelectedRecId as given
    std::string selected;
  };
  const std::string api = "/api/v2/northwind/";
  // One report of each kind: a plain list, a kanban board and a grouped list. The board's cards
  // 4500004 and 4500006 lie in different lanes and still come out as plain rows under one header,
  // as does the record taken out of a warehouse group.
  const Case cases[] = {
      {"field-service/report/Job_Visits",
       "Job,Visit Date,Technician,Outcome,Visit Report\r\n"
       "4100001,02-Dec-2026,Mira Holm,Pump replaced,"
       "/api/v2/northwind/field-service/report/Job_Visits/4200001/Visit_Report/downloadfile?filepath=/4200001/release-notes.txt\r\n",
       "4200001"},
      {"field-service/report/Customer_Pipeline",
       "Customer,Stage,Deal\r\nHarbor Foods,proposal,Cold room maintenance\r\nHarbor Foods,won,Pump contract\r\n",
       "4500004,4500006"},
      {"inventory/report/Stock_Summary", "Item,Warehouse,Quantity,Unit Cost\r\nGasket set,Harbor Store,25,3.2\r\n",
       "4600005"},
  };
  for (const auto& c : cases) {
    auto csv = client()->Get((api + c.report + "/export?export_config=%7B%7D&filetype=csv&om_SelectedRecId=" + c.selected).c_str());
    ASSERT_TRUE(csv) << c.report;
    EXPECT_EQ(csv->status, 200) << c.report;
    EXPECT_EQ(csv->body, c.csv) << c.report;
    auto audit = client()->Post(("/mobileapi/v2/northwind/" + c.report + "/audit?actiontype=export&record_count=1").c_str(),
                                "", "application/json");
    ASSERT_TRUE(audit) << c.report;
    EXPECT_EQ(JSON::parse(audit->body), JSON::parse(R"({"code":3000,"success":true})")) << c.report;
  }
  // A pivot page has no records to export or to take files from. It answers 404 even for a PDF,
  // which for other reports does not depend on the records.
  for (const std::string path : {"/api/v2/northwind/field-service/report/Jobs_By_Region/export?export_config=%7B%7D&filetype=pdf",
                                 "/api/v2/northwind/field-service/report/Jobs_By_Region/1/F/downloadfile?filepath=x"}) {
    auto refused = client()->Get(path.c_str());
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->status, 404) << path;
  }
}

TEST_F(SamplePlatformServerTest, APivotReportAnswersWithTheAddressOfItsPageOnThisServer) {
  // This request is a GET, while the other tests of viewrecords use POST, so the route has to take
  // both.
  JSON reply = getJSON(kFieldService + "Jobs_By_Region/viewrecords?deviceType=2&omversion=2.2&viewmeta=true");
  // The address includes the port chosen at start, so it cannot be stored in the sample data and
  // has to be built for the reply.
  EXPECT_EQ(reply["url"], server->baseURL() + "/pivot/northwind/field-service/Jobs_By_Region");
  EXPECT_EQ(reply["meta"]["view_type"], 8);
  // The reply gives the address of the page and must not carry the "pivot_page" key.
  EXPECT_FALSE(reply.contains("pivot_page"));
  // Fetched without a token, because a web view that opens the address sends none.
  auto page = client(std::nullopt)->Get("/pivot/northwind/field-service/Jobs_By_Region");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->body, HasSubstr("<th>Region</th>"));
  EXPECT_THAT(page->body, HasSubstr("<tr><td>Stockholm</td><td>1</td>"));
  // Being open to requests without a token, the route must serve pivot pages and nothing else: a
  // report of another kind, a path that leads upwards and an unknown app are each a 404.
  for (const std::string other : {"/pivot/northwind/field-service/All_Jobs", "/pivot/northwind/field-service/..",
                                  "/pivot/northwind/nowhere/Jobs_By_Region"}) {
    auto refused = client(std::nullopt)->Get(other.c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << other;
  }
}

// Uses TEST without the fixture, because it has to control when its servers are built, started and
// stopped.
TEST(SamplePlatformServerLifecycle, StartsOnAFreePortStopsTwiceAndRefusesASecondStart) {
  SamplePlatformServer first;
  SamplePlatformServer second;
  first.start();
  second.start();
  EXPECT_NE(first.port(), second.port());
  EXPECT_EQ(first.baseURL(), "https://127.0.0.1:" + std::to_string(first.port()));
  // A second start on a running server throws and must leave it running, which the next line
  // checks.
  EXPECT_THROW(first.start(), std::runtime_error);
  EXPECT_TRUE(first.isRunning());
  first.stop();
  // Stopping a server that has already stopped does nothing, so callers need not ask first.
  first.stop();
  EXPECT_FALSE(first.isRunning());

  // The CA file outlasts stop() and goes with the server object, so this client is set up
  // completely and the failure comes from the closed port alone.
  httplib::SSLClient c("127.0.0.1", first.port());
  c.enable_server_certificate_verification(true);
  c.set_ca_cert_path(first.caCertificatePath().c_str());
  c.set_connection_timeout(10);
  EXPECT_FALSE(c.Get("/api/v2/user"));  // nothing listens any more

  // A port another server listens on is refused, never shared.
  SamplePlatformServer::Options samePort;
  // Takes the port of `second`, which is still running. Building `third` succeeds, since the port
  // is bound in start() and not in the constructor.
  samePort.port = second.port();
  SamplePlatformServer third(samePort);
  try {
    third.start();
    // Reached only if start() did not throw. Without this line a server that shared the port would
    // pass unnoticed.
    ADD_FAILURE() << "a second server started on port " << samePort.port;
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(samePort.port)));
  }
  EXPECT_FALSE(third.isRunning());

  // Each server has its own CA, removed with it.
  EXPECT_NE(first.caCertificatePEM(), second.caCertificatePEM());
  // `auto` makes a copy of the path, where the function returns a reference into the server. The
  // copy is needed below, after that server has been destroyed.
  auto caFile = second.caCertificatePath();
  {
    // A new server in a scope of its own, hiding the outer `third`. Its CA file exists although it
    // is not started, because the constructor writes it; leaving the scope must delete it.
    SamplePlatformServer third;
    caFile = third.caCertificatePath();
    EXPECT_TRUE(std::filesystem::exists(caFile));
  }
  EXPECT_FALSE(std::filesystem::exists(caFile));
}

TEST(SamplePlatformServerData, UnusableDataIsReportedByFileNotServed) {
  struct Case {
    const char* name;
    // Gets the folder of a copy of the sample data and breaks one thing in it. `mentioned` is the
    // part of the error message that has to point to this damage.
    std::function<void(const std::filesystem::path&)> damage;
    const char* mentioned;
  };
  const Case cases[] = {
      {"missing account", [](const auto& d) { std::filesystem::remove(d / "account.json"); }, "account.json"},
      {"account not JSON", [](const auto& d) { std::ofstream(d / "account.json") << "{ nope"; }, "account.json"},
      {"workspace without id",
       [](const auto& d) {
         // Opening an std::ofstream empties the file first, so this text replaces the whole
         // account. It is complete except for the workspace's id, so the message must be about
         // that key.
         std::ofstream(d / "account.json") << R"({"user":{},"workspaces":[{"name":"w"}],"company_logo":{},"fonts":{}})";
       },
       "\"id\""},
      {"demo user without id",
       [](const auto& d) {
         std::ofstream(d / "apps/northwind/field-service/demousers.stage.json") << R"({"users":[{"user_name":"x"}]})";
       },
       "demousers.stage.json: \"user_id\""},
      {"app without sections",
       [](const auto& d) { std::filesystem::remove(d / "apps/northwind/inventory/sections.json"); }, "sections.json"},
      {"a listed report without its file",
       [](const auto& d) { std::filesystem::remove(d / "apps/northwind/inventory/reports/Supplier_Sheet.json"); },
       "sections.json lists the report Supplier_Sheet, which has no file reports/Supplier_Sheet.json"},
      {"a stage list's report without its file",
       [](const auto& d) { std::filesystem::remove(d / "apps/harbor-ops/dock-schedule/reports/Berth_Timeline.json"); },
       "lists the report Berth_Timeline"},
      {"an approval task whose day is not its date",
       [](const auto& d) {
         const auto file = d / "apps/northwind/field-service/approvals.json";
         // The temporary input stream is closed at the end of this statement, before the same file
         // is opened for writing below.
         auto data = JSON::parse(std::ifstream(file));
         data["tasks"][0]["day"] = 1765756800000;  // 2025-12-15 beside the text "15 Dec 2026"
         std::ofstream(file) << data.dump();
       },
       "approvals.json: a task's \"day\" is not the first millisecond of its \"date\" 15 Dec 2026"},
      {"a connection of no kind",
       [](const auto& d) {
         const auto file = d / "apps/northwind/field-service/connections.json";
         auto data = JSON::parse(std::ifstream(file));
         // The allowed kinds are 1 to 3, so 4 is the first value above the range.
         data["connections"][0]["type"] = 4;
         std::ofstream(file) << data.dump();
       },
       "connections.json: a connection's \"type\" is 1, 2 or 3"},
      {"app with a path in its name",
       [](const auto& d) {
         // Workspace and link name become folders under apps/, so a name with ".." or slashes
         // would lead out of the data folder. It has to be refused while loading, before a path is
         // built from it.
         std::ofstream(d / "applications.json")
             << R"({"applications":[{"link_name":"../../etc","workspace_name":"northwind"}]})";
       },
       "bad workspace or link name"},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    // Copies the content of the data folder into a new folder for each case. The damage of one
    // case cannot hide that of the next, and the source tree stays untouched.
    std::filesystem::copy(SamplePlatformServer::defaultDataDirectory(), folder.path(),
                          std::filesystem::copy_options::recursive);
    c.damage(folder.path());
    SamplePlatformServer::Options options;
    options.dataDirectory = folder.path();
    try {
      // The constructor reads and checks the data, so no start is needed. An exception of another
      // type is not caught here and fails the test.
      SamplePlatformServer server(options);
      ADD_FAILURE() << c.name << ": the data was accepted";
    } catch (const SampleDataError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.mentioned)) << c.name;
    }
  }
}

}  // namespace
}  // namespace omcore::tools

// --- Server drafts -------------------------------------------------------------------------------

namespace omcore::tools {
namespace {

// Reopening the unnamed namespace in the same source file continues the earlier one, so the
// fixture and the JSON alias are still visible here.
TEST_F(SamplePlatformServerTest, DraftsAreKeptPerFormWithTheirLimitAndRefusals) {
  const std::string drafts = "/api/v2/northwind/field-service/form/New_Job/drafts";
  const std::string body = R"({"data":{"draft_content":{"Hours":{"field_value":"3"}}}})";
  EXPECT_EQ(getJSON(drafts), JSON::parse(R"({"code":3000,"drafts":[]})"));
  // In turn: no "data" around the content, an extra key beside "data", content that is an array,
  // and no JSON. The second shows that unknown keys are refused and not ignored.
  for (const char* shape : {R"({"draft_content":{}})", R"({"data":{"draft_content":{}},"x":1})",
                            R"({"data":{"draft_content":[]}})", "not json"}) {
    SCOPED_TRACE(shape);
    EXPECT_EQ(sendJSON("POST", drafts, shape, 400)["code"], 2400);
  }
  EXPECT_EQ(sendJSON("POST", "/api/v2/northwind/field-service/form/Nothing/drafts", body, 404)["code"], 2892);
  // Ids start at 1 and count up. The first accepted draft gets 1, so the refused bodies above must
  // not use up an id.
  for (int id = 1; id <= 5; ++id) {
    EXPECT_EQ(sendJSON("POST", drafts, body), (JSON{{"code", 3000}, {"status", "success"}, {"draft_id", id}}));
  }
  // A form holds five drafts. The sixth is refused in the body with code 9130, while the status
  // stays 200.
  EXPECT_EQ(sendJSON("POST", drafts, body), JSON::parse(R"({"code":9130,"message":"Draft limit reached"})"));
  const JSON listed = getJSON(drafts);
  ASSERT_EQ(listed["drafts"].size(), 5U);
  // The list gives the content in another shape than it was sent: {"Hours":{"field_value":"3"}}
  // becomes [{"Hours":"3"}]. Reading a single draft below returns the shape that was sent.
  EXPECT_EQ(listed["drafts"][0]["content"], JSON::parse(R"([{"Hours":"3"}])"));
  EXPECT_TRUE(listed["drafts"][0]["modified_date"].is_string());

  EXPECT_EQ(sendJSON("PATCH", drafts + "/2", R"({"data":{"draft_content":{"Rate":{"field_value":"40"}}}})"),
            JSON::parse(R"({"code":3000,"status":"success"})"));
  // An update replaces the content as a whole: Hours, sent when the draft was made, is gone and
  // only Rate is left.
  EXPECT_EQ(getJSON(drafts + "/2"), JSON::parse(R"({"code":3000,"draft":{"Rate":{"field_value":"40"}}})"));
  EXPECT_EQ(sendJSON("DELETE", drafts + "/2", ""), JSON::parse(R"({"code":3000,"status":"success"})"));
  // One reply serves a draft that was deleted, an id that was never given out and an id that is
  // not a number. All three come with status 200.
  const JSON notFound = JSON::parse(R"({"code":2900,"message":"Draft not found"})");
  EXPECT_EQ(getJSON(drafts + "/2"), notFound);
  EXPECT_EQ(sendJSON("DELETE", drafts + "/999", ""), notFound);
  EXPECT_EQ(sendJSON("PATCH", drafts + "/x", body), notFound);
  // Five drafts less the deleted one. The refused update and the second delete must not have
  // changed the list.
  EXPECT_EQ(getJSON(drafts)["drafts"].size(), 4U);
}

}  // namespace
}  // namespace omcore::tools
