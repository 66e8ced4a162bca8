#include "testing/TempDir.h"
#include "tools/sample-platform/SamplePlatformServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

namespace omcore::tools {
namespace {

using JSON = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

/// A folder of its own for one test, removed afterwards.
using ScratchFolder = ::omcore::testing::TempDir;

class SamplePlatformServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<SamplePlatformServer>();
    server->start();
  }

  /// A client that verifies the server against the sample CA, as every client must.
  std::unique_ptr<httplib::SSLClient> client(std::optional<std::string> authorization = authorizationHeader()) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", server->port());
    c->enable_server_certificate_verification(true);
    c->set_ca_cert_path(server->caCertificatePath().c_str());
    c->set_connection_timeout(10);
    c->set_read_timeout(10);
    if (authorization) c->set_default_headers({{"Authorization", *authorization}});
    return c;
  }

  static std::string authorizationHeader() { return std::string("Orvo-oauthtoken ") + SamplePlatformServer::demoToken; }

  /// GET with the demo token; the reply must be JSON.
  JSON getJSON(const std::string& pathAndQuery, int expectedStatus = 200, httplib::Headers headers = {}) {
    auto reply = client()->Get(pathAndQuery.c_str(), headers);
    EXPECT_TRUE(reply) << pathAndQuery << ": " << httplib::to_string(reply.error());
    if (!reply) return JSON();
    EXPECT_EQ(reply->status, expectedStatus) << pathAndQuery << ": " << reply->body;
    JSON json = JSON::parse(reply->body, nullptr, false);
    EXPECT_TRUE(json.is_object()) << pathAndQuery << ": " << reply->body;
    return json;
  }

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

  static std::vector<std::string> ids(const JSON& page) {
    std::vector<std::string> result;
    for (const auto& entry : page["notifications"]) result.push_back(entry["notification_id"]);
    return result;
  }

  std::unique_ptr<SamplePlatformServer> server;
};

// --- the token rule -----------------------------------------------------------------------------

TEST_F(SamplePlatformServerTest, AnUnknownTokenIsAnswered401WithCode1030OnEveryAPIPath) {
  struct Case {
    const char* name;
    std::optional<std::string> authorization;
  };
  const Case cases[] = {
      {"no header", std::nullopt},
      {"another token", "Orvo-oauthtoken not-the-demo-token"},
      {"another scheme", std::string("Bearer ") + SamplePlatformServer::demoToken},
      {"token with a suffix", authorizationHeader() + "x"},
      {"empty token", "Orvo-oauthtoken "},
  };
  for (const auto& c : cases) {
    for (const char* path : {"/api/v2/myworkspaces", "/api/v2/northwind/field-service/sections", "/api/v2/nowhere"}) {
      auto reply = client(c.authorization)->Get(path);
      ASSERT_TRUE(reply) << c.name;
      EXPECT_EQ(reply->status, 401) << c.name << " " << path;
      JSON body = JSON::parse(reply->body, nullptr, false);
      ASSERT_TRUE(body.is_object()) << c.name;
      EXPECT_EQ(body["code"], 1030) << c.name << " " << path;
    }
  }
}

TEST_F(SamplePlatformServerTest, TheConfiguredTokenIsTheOnlyOneAccepted) {
  SamplePlatformServer::Options options;
  options.token = "another-token";
  SamplePlatformServer other(options);
  other.start();
  httplib::SSLClient c("127.0.0.1", other.port());
  c.enable_server_certificate_verification(true);
  c.set_ca_cert_path(other.caCertificatePath().c_str());
  auto accepted = c.Get("/api/v2/user", {{"Authorization", "Orvo-oauthtoken another-token"}});
  auto refused = c.Get("/api/v2/user", {{"Authorization", authorizationHeader()}});
  ASSERT_TRUE(accepted && refused);
  EXPECT_EQ(accepted->status, 200);
  EXPECT_EQ(refused->status, 401);
}

TEST_F(SamplePlatformServerTest, PublicFilesNeedNoTokenAndUnknownAPIPathsAreJSON404s) {
  auto file = client(std::nullopt)->Get("/files/harbor-banner.png");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(file->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  auto missing = client(std::nullopt)->Get("/files/absent.png");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  JSON unknown = getJSON("/api/v2/not/a/known/endpoint", 404);
  EXPECT_EQ(unknown["code"], 2900);
  EXPECT_TRUE(unknown["message"].is_string());
}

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

  JSON made = sendJSON("POST", "/api/v2/harbor-ops/makedefault", "");
  EXPECT_EQ(made["code"], 3000);

  JSON after = getJSON("/api/v2/myworkspaces");
  EXPECT_EQ(after["workspaces"][0]["isdefault"], false);
  EXPECT_EQ(after["workspaces"][1]["isdefault"], true);
  JSON apps = getJSON("/api/v2/applications?complete=true");
  EXPECT_EQ(apps["default_workspace"], "harbor-ops");
  EXPECT_EQ(apps["default_workspace_id"], "1377");  // the app-list reader wants the id as text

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
  const Case cases[] = {
      {"/api/v2/applications", {"field-service", "inventory", "dock-schedule"}, false},
      {"/api/v2/northwind/applications", {"field-service", "inventory"}, false},
      {"/api/v2/harbor-ops/applications", {"dock-schedule"}, true},
  };
  for (const auto& c : cases) {
    JSON reply = getJSON(c.path + "?complete=true&id_required=true&omversion=2.1");
    EXPECT_EQ(reply["code"], 3000) << c.path;
    std::set<std::string> seen;
    for (const auto& app : reply["applications"]) {
      seen.insert(app["link_name"].get<std::string>());
      EXPECT_TRUE(app["workspace_name"].is_string()) << c.path;
      EXPECT_TRUE(app["app_icon_type"].is_string()) << c.path;  // a text holding a number
    }
    EXPECT_EQ(seen, c.linkNames) << c.path;
    EXPECT_EQ(reply["is_q6_workspace"], c.isQ6) << c.path;
    EXPECT_EQ(reply["default_workspace"], "northwind") << c.path;
  }
  JSON unknown = getJSON("/api/v2/nowhere/applications", 404);
  EXPECT_TRUE(unknown["message"].is_string());
}

// --- sections and components --------------------------------------------------------------------

TEST_F(SamplePlatformServerTest, EverySampleAppHasSectionsWhoseComponentsCarryTheRequiredKeys) {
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
      bool isApproval = section.value("is_approval", "") == "true";
      if (!isApproval) {
        EXPECT_TRUE(section["link_name"].is_string()) << app;
      }
      for (const auto& component : section["components"]) {
        EXPECT_TRUE(component["link_name"].is_string()) << app;
        EXPECT_TRUE(component["display_name"].is_string()) << app;
        if (!isApproval) {
          ASSERT_TRUE(component["type"].is_number_integer()) << app;
          componentCodes.insert(component["type"].get<int>());
        }
      }
    }
    if (reply.contains("features") && reply["features"].value("offline", false)) ++offlineApps;
  }
  EXPECT_EQ(offlineApps, 1);
  EXPECT_EQ(componentCodes, (std::set<int>{1, 2, 3, 4}));  // forms, reports, pages, HTML pages
}

TEST_F(SamplePlatformServerTest, TheEnvironmentHeaderSelectsTheAppsEnvironment) {
  JSON production = getJSON("/api/v2/harbor-ops/dock-schedule/sections");
  JSON stage = getJSON("/api/v2/harbor-ops/dock-schedule/sections", 200, {{"environment", "stage"}});
  EXPECT_EQ(production["sections"][0]["components"].size() + 1, stage["sections"][0]["components"].size());

  // Dock Schedule has no development environment; Inventory has only production.
  JSON missing = getJSON("/api/v2/harbor-ops/dock-schedule/sections", 403, {{"environment", "development"}});
  EXPECT_THAT(missing["message"].get<std::string>(), HasSubstr("development"));
  getJSON("/api/v2/northwind/inventory/components?components=Stock_Levels", 403, {{"environment", "stage"}});
  getJSON("/api/v2/northwind/inventory/sections", 403, {{"environment", "production-ish"}});

  JSON unknownApp = getJSON("/api/v2/northwind/payroll/sections", 404);
  EXPECT_THAT(unknownApp["message"].get<std::string>(), HasSubstr("payroll"));
}

TEST_F(SamplePlatformServerTest, OutsideProductionADemoUserMustBeOneOfTheEnvironments) {
  const std::string ivo = "4471000000031001";     // a demo user of Field Service's stage
  const std::string portal = "4471000000031007";  // its portal user
  struct Case {
    const char* path;
    httplib::Headers headers;
    int status;
    const char* mentioned;  // in the error message
  };
  const Case cases[] = {
      {"/api/v2/northwind/field-service/sections", {{"environment", "stage"}, {"demo_user_id", ivo}}, 200, nullptr},
      {"/api/v2/northwind/field-service/components?components=All_Jobs",
       {{"environment", "stage"}, {"demo_user_id", portal}}, 200, nullptr},
      {"/api/v2/northwind/field-service/sections", {{"environment", "stage"}, {"demo_user_id", "60021437"}}, 403,
       "Field Service has no demo user 60021437 in stage"},
      // The stage's users are not the development environment's.
      {"/api/v2/northwind/field-service/sections", {{"environment", "development"}, {"demo_user_id", ivo}}, 403,
       "in development"},
      // An app without demo users in that environment has none to be previewed as.
      {"/api/v2/harbor-ops/dock-schedule/components?components=Book_Berth",
       {{"environment", "stage"}, {"demo_user_id", ivo}}, 403, "Dock Schedule has no demo user"},
      // Production has no demo users: the header means nothing there.
      {"/api/v2/northwind/field-service/sections", {{"demo_user_id", "anyone"}}, 200, nullptr},
  };
  for (const auto& c : cases) {
    std::string label = std::string(c.path) + " " + c.headers.begin()->second;
    JSON reply = getJSON(c.path, c.status, c.headers);
    if (c.status == 200) {
      EXPECT_EQ(reply["code"], 3000) << label;
    } else {
      EXPECT_EQ(reply["code"], 2946) << label;
      EXPECT_THAT(reply["message"].get<std::string>(), HasSubstr(c.mentioned)) << label;
    }
  }
}

TEST_F(SamplePlatformServerTest, FieldServicesStageShowsOneComponentOfOneSection) {
  // What the stage layout rule is about: in production a list like this one opens its only shown
  // component directly; in stage it keeps the app's layout type.
  JSON stage = getJSON("/api/v2/northwind/field-service/sections", 200, {{"environment", "stage"}});
  EXPECT_EQ(stage["app_info"]["application_name"], "Field Service (stage)");
  EXPECT_EQ(stage["app_info"]["is_connection_referenced"], false);
  EXPECT_NE(stage["app_info"]["language"]["type"], 3);  // not the user's choice
  std::vector<std::string> shown;
  for (const auto& section : stage["sections"]) {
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
  EXPECT_FALSE(components["New_Job"].contains("report_type"));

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
  EXPECT_EQ(reply->get_header_value("Content-Disposition"), "attachment; filename=\"northwind-logo.png\"");
  EXPECT_EQ(reply->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  getJSON("/api/v2/nowhere/companylogo", 404);
}

TEST_F(SamplePlatformServerTest, FontDetailsAreUnderResponseOnlyForAKnownFont) {
  JSON lato = getJSON("/api/v2/fontdetails?font_name=Lato");
  ASSERT_TRUE(lato["response"].is_object());
  EXPECT_EQ(lato["response"]["font_name"], "Lato");
  JSON spaced = getJSON("/api/v2/fontdetails?font_name=Source%20Serif");
  EXPECT_EQ(spaced["response"]["font_version"], "4.005");
  JSON unknown = getJSON("/api/v2/fontdetails?font_name=Comic", 404);
  EXPECT_FALSE(unknown.contains("response"));
  getJSON("/api/v2/fontdetails", 422);
}

TEST_F(SamplePlatformServerTest, TheUserHasTheRequiredDetails) {
  JSON user = getJSON("/api/v2/user");
  ASSERT_TRUE(user["details"].is_object());
  EXPECT_TRUE(user["details"]["email_id"].is_string());
  EXPECT_TRUE(user["details"]["ouid"].is_string());
  EXPECT_TRUE(user["details"]["gender"].is_number_integer());
}

// --- notifications ----------------------------------------------------------------------------------

TEST_F(SamplePlatformServerTest, NotificationPagesFollowTheLastIDUntilSaturated) {
  JSON first = getJSON("/api/v2/notifications");
  EXPECT_EQ(first["code"], 3000);
  EXPECT_FALSE(first.contains("message"));  // a "message" beside "code" reads as an error reply
  EXPECT_THAT(ids(first), ElementsAre("90017", "90016", "90014", "90011"));
  EXPECT_EQ(first["meta"]["is_saturated"], false);

  JSON second = getJSON("/api/v2/notifications?last_notification_id=90011");
  EXPECT_THAT(ids(second), ElementsAre("90008", "90005"));
  EXPECT_EQ(second["meta"]["is_saturated"], true);

  getJSON("/api/v2/notifications?last_notification_id=12345", 404);
  getJSON("/api/v2/notifications?filter_type=9&filter_value=2", 422);
}

TEST_F(SamplePlatformServerTest, NotificationFiltersAndAppContextNarrowTheList) {
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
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
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 3);
  EXPECT_EQ(getJSON("/api/v2/notifications/count?channel=3&application_id=5120000000002077")["result"]["count"], 0);

  JSON read = sendJSON("PATCH", "/api/v2/notifications", R"({"data":{"notification_ids":["90017"],"is_read":true}})");
  EXPECT_EQ(read["status"], "success");
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 2);

  // Without ids, within an app context: every notification of that app.
  sendJSON("PATCH", "/api/v2/notifications", R"({"data":{"is_read":false,"application_id":"5120000000002077"}})");
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 4);

  sendJSON("DELETE", "/api/v2/notifications", R"({"data":{"notification_ids":["90014","90008"]}})");
  EXPECT_THAT(ids(getJSON("/api/v2/notifications")), ElementsAre("90017", "90016", "90011", "90005"));

  JSON reset = sendJSON("PATCH", "/api/v2/notifications/count", R"({"data":{}})");
  EXPECT_EQ(reset["code"], 3000);
  EXPECT_EQ(reset["status"], "success");
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 0);
}

TEST_F(SamplePlatformServerTest, MalformedOperationBodiesAreRefusedAndChangeNothing) {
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
  EXPECT_EQ(getJSON("/api/v2/notifications/count")["result"]["count"], 3);
}

TEST_F(SamplePlatformServerTest, RedirectionDetailsAndTheNotifiedApps) {
  JSON details = getJSON("/api/v2/notifications/details?notification_id=90017");
  ASSERT_TRUE(details["redirection_details"].is_object());
  EXPECT_EQ(details["redirection_details"]["target_component"]["component_link_name"], "All_Jobs");
  JSON external = getJSON("/api/v2/notifications/details?notification_id=90008");
  EXPECT_EQ(external["redirection_details"]["target_url"], "https://status.northwind.example/maintenance");

  JSON unknown = getJSON("/api/v2/notifications/details?notification_id=1", 404);
  EXPECT_TRUE(unknown["code"].is_number_integer());
  EXPECT_TRUE(unknown["message"].is_string());
  getJSON("/api/v2/notifications/details?notification_id=90011", 404);  // leads nowhere

  JSON apps = getJSON("/api/v2/notifications/apps");
  ASSERT_EQ(apps["notified_apps"].size(), 2u);
  for (const auto& app : apps["notified_apps"]) {
    for (const char* key : {"display_name", "filter_value", "scope_name"}) EXPECT_TRUE(app[key].is_string()) << key;
  }
}

// --- lifecycle and data ---------------------------------------------------------------------------

// --- reports: export, record files, audit ------------------------------------------------------

TEST_F(SamplePlatformServerTest, ReportExportsAreCSVFromTheRecordsOrAFixedPDF) {
  const std::string base = "/api/v2/northwind/field-service/report/All_Jobs/export?export_config=%7B%7D";
  auto all = client()->Get((base + "&filetype=csv").c_str());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->status, 200);
  EXPECT_EQ(all->body,
            "Job No,Customer,Status,Notes,Site Photo\r\n"
            "J-101,Harbor Foods,Open,\"Pump, then valve\","
            "/api/v2/northwind/field-service/report/All_Jobs/4100001/Site_Photo/downloadfile?filepath=/4100001/harbor-banner.png\r\n"
            "J-102,\"Elm \"\"North\"\" Depot\",Scheduled,,\r\n"
            "J-103,Quay Marine,Done,Signed off,\r\n"
            "J-104,Northwind Yard,Open,Second visit,\r\n");
  auto selected = client()->Get((base + "&filetype=csv&om_SelectedRecId=4100003,4100004").c_str());
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->body,
            "Job No,Customer,Status,Notes,Site Photo\r\nJ-103,Quay Marine,Done,Signed off,\r\n"
            "J-104,Northwind Yard,Open,Second visit,\r\n");
  auto pdf = client()->Get((base + "&filetype=pdf").c_str());
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->body.substr(0, 8), "%PDF-1.4");
  JSON refused = getJSON(base + "&filetype=xls");
  EXPECT_EQ(refused["code"], 2999);
  EXPECT_TRUE(refused["description"].is_string());
  getJSON("/api/v2/northwind/field-service/report/No_Such_Report/export?filetype=csv&export_config=%7B%7D", 404);
}

TEST_F(SamplePlatformServerTest, ARecordsFileIsServedForItsOwnFilePathOnly) {
  const std::string path = "/api/v2/northwind/field-service/report/All_Jobs/4100001/Site_Photo/downloadfile";
  auto file = client()->Get((path + "?filepath=4100001harbor-banner.png").c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  for (const std::string query : {"?filepath=company-logo.png", "", "?filepath=..%2Faccount.json"}) {
    auto refused = client()->Get((path + query).c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << query;
  }
  auto noFile = client()->Get("/api/v2/northwind/field-service/report/All_Jobs/4100002/Site_Photo/downloadfile");
  ASSERT_TRUE(noFile);
  EXPECT_EQ(noFile->status, 404);
}

TEST_F(SamplePlatformServerTest, AuditEntriesNeedTheTokenAnActionAndACount) {
  const std::string path = "/mobileapi/v2/northwind/field-service/report/All_Jobs/audit";
  JSON accepted = sendJSON("POST", path + "?actiontype=export&record_count=2", "");
  EXPECT_EQ(accepted, JSON::parse(R"({"code":3000,"success":true})"));
  JSON refused = sendJSON("POST", path + "?actiontype=share&record_count=2", "");
  EXPECT_EQ(refused["success"], false);
  auto anonymous = client(std::nullopt)->Post((path + "?actiontype=print&record_count=1").c_str(), "", "text/plain");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
}

TEST(SamplePlatformServerLifecycle, StartsOnAFreePortStopsTwiceAndRefusesASecondStart) {
  SamplePlatformServer first;
  SamplePlatformServer second;
  first.start();
  second.start();
  EXPECT_NE(first.port(), second.port());
  EXPECT_EQ(first.baseURL(), "https://127.0.0.1:" + std::to_string(first.port()));
  EXPECT_THROW(first.start(), std::runtime_error);
  EXPECT_TRUE(first.isRunning());
  first.stop();
  first.stop();
  EXPECT_FALSE(first.isRunning());

  httplib::SSLClient c("127.0.0.1", first.port());
  c.enable_server_certificate_verification(true);
  c.set_ca_cert_path(first.caCertificatePath().c_str());
  c.set_connection_timeout(10);
  EXPECT_FALSE(c.Get("/api/v2/user"));  // nothing listens any more

  // Each server has its own CA, removed with it.
  EXPECT_NE(first.caCertificatePEM(), second.caCertificatePEM());
  auto caFile = second.caCertificatePath();
  {
    SamplePlatformServer third;
    caFile = third.caCertificatePath();
    EXPECT_TRUE(std::filesystem::exists(caFile));
  }
  EXPECT_FALSE(std::filesystem::exists(caFile));
}

TEST(SamplePlatformServerData, UnusableDataIsReportedByFileNotServed) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    const char* mentioned;
  };
  const Case cases[] = {
      {"missing account", [](const auto& d) { std::filesystem::remove(d / "account.json"); }, "account.json"},
      {"account not JSON", [](const auto& d) { std::ofstream(d / "account.json") << "{ nope"; }, "account.json"},
      {"workspace without id",
       [](const auto& d) {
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
      {"app with a path in its name",
       [](const auto& d) {
         std::ofstream(d / "applications.json")
             << R"({"applications":[{"link_name":"../../etc","workspace_name":"northwind"}]})";
       },
       "bad workspace or link name"},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    std::filesystem::copy(SamplePlatformServer::defaultDataDirectory(), folder.path(),
                          std::filesystem::copy_options::recursive);
    c.damage(folder.path());
    SamplePlatformServer::Options options;
    options.dataDirectory = folder.path();
    try {
      SamplePlatformServer server(options);
      ADD_FAILURE() << c.name << ": the data was accepted";
    } catch (const SampleDataError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.mentioned)) << c.name;
    }
  }
}

}  // namespace
}  // namespace omcore::tools
