#include "testing/TempDir.h"
#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoCommandTable.h"
#include "examples/omcore-demo/DemoTestRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "omcore/storage/DBManager.h"
#include "testing/WorkCost.h"
#include "omcore/storage/MetaTableKeys.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::demo {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

/// A folder of its own for one test, removed afterwards.
using ScratchFolder = ::omcore::testing::TempDir;

/// Runs the demo in this process with the arguments as given (and a shorter timeout).
DemoRun runExactly(std::vector<std::string> arguments) {
  arguments.push_back("--timeout");
  arguments.push_back("30");
  return runDemoCaptured(arguments);
}

/// The data folder the runs of this program share unless a test gives one of its own.
const std::filesystem::path& sharedDataFolder() {
  static ScratchFolder folder;
  return folder.path();
}

/// Runs the demo in this process with a data folder of the tests' (the shared one by default: a
/// test that reads what the library kept gives its own, so no earlier test's runs are in it).
DemoRun runWith(std::vector<std::string> arguments, const std::filesystem::path& dataFolder = sharedDataFolder()) {
  arguments.push_back("--data-dir");
  arguments.push_back(dataFolder.string());
  return runExactly(std::move(arguments));
}

/// The reply the library keeps under `key` in its metadata cache, or null when there is none.
nlohmann::ordered_json cachedReply(const MetaTableKeys& key) {
  std::optional<Data> bytes;
  try {
    bytes = DBManager::shared()->fetchMeta(key).wait(std::chrono::seconds(10));
  } catch (const Error&) {
    return nlohmann::ordered_json();  // no row under the key
  }
  if (!bytes) return nlohmann::ordered_json();
  return nlohmann::ordered_json::parse(bytes->begin(), bytes->end(), nullptr, false);
}

/// A demo user of Field Service's stage in the sample data.
constexpr const char* kStageDemoUser = "4471000000031001";

/// A loopback port nothing listens on.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(DemoCommands, SubcommandsPrintWhatTheSamplePlatformServes) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
  };
  const Case cases[] = {
      {{"workspaces"}, {"northwind (default)  id 1204, mine", "harbor-ops  id 1377, q6"}, {}},
      {{"apps"}, {"Field Service [field-service]", "Inventory [inventory]", "Dock Schedule [dock-schedule]"}, {}},
      {{"apps", "--workspace", "harbor-ops"},
       {"Apps in harbor-ops", "Dock Schedule [dock-schedule] in harbor-ops, sharedWithGroup, environments: stage production"},
       {"Field Service"}},
      {{"sections", "northwind", "field-service"},
       {"Sections of Field Service", "layout oneColumnPlain", "language userChoiceLanguage (en, ar, sv)", "offline",
        "Jobs [Jobs]", "New Job [New_Job] form", "Customer Map [Customer_Map] map", "Pipeline [Customer_Pipeline] kanban (hidden)",
        "Approvals [Approval_Tasks]", "Pending [Pending] approvalPending"},
       {}},
      {{"sections", "northwind", "inventory"},
       {"layout bottomBar", "theme colour 7 outline", "Admin [Admin] (hidden)", "Terms [Supplier_Terms] htmlPage"},
       {"offline"}},
      {{"--env", "stage", "sections", "harbor-ops", "dock-schedule"},
       {"Sections of Dock Schedule (stage)", "Pilot Request (beta) [Pilot_Request] form"}, {}},
      {{"--language", "ar", "sections", "northwind", "field-service"}, {"right to left"}, {}},
      {{"components", "northwind", "field-service", "Customer_Map", "New_Job"},
       {"Components of field-service", "Customer Map [Customer_Map] map", "New Job [New_Job] form, add: \"Create job\""},
       {}},
  };
  for (const auto& c : cases) {
    DemoRun run = runWith(c.arguments);
    std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, exitSuccess) << label << "\n" << run.err;
    for (const auto& text : c.shown) EXPECT_THAT(run.out, HasSubstr(text)) << label;
    for (const auto& text : c.notShown) EXPECT_THAT(run.out, Not(HasSubstr(text))) << label;
    // The error stream says where the answer came from, and nothing more on a run that works.
    EXPECT_THAT(run.err, ::testing::MatchesRegex("Platform: [^\n]*\nLibrary data: [^\n]*\n")) << label;
  }
}

TEST(DemoCommands, TheTourWalksFromTheDefaultWorkspaceToTwoComponents) {
  DemoRun run = runWith({"tour"});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  auto workspaces = run.out.find("Workspaces");
  auto apps = run.out.find("Apps in northwind");
  auto sections = run.out.find("Sections of Field Service");
  auto components = run.out.find("Components New_Job, All_Jobs");
  ASSERT_NE(workspaces, std::string::npos) << run.out;
  ASSERT_NE(apps, std::string::npos) << run.out;
  ASSERT_NE(sections, std::string::npos) << run.out;
  ASSERT_NE(components, std::string::npos) << run.out;
  EXPECT_LT(workspaces, apps);
  EXPECT_LT(apps, sections);
  EXPECT_LT(sections, components);
  EXPECT_THAT(run.out.substr(components), AllOf(HasSubstr("New Job [New_Job] form"),
                                                HasSubstr("All Jobs [All_Jobs] report, add: \"Add job\", edit: \"Edit job\"")));
  auto user = run.out.find("Ada Lindqvist <ada.lindqvist@northwind.example>");
  auto unread = run.out.find("Unread notifications");
  auto image = run.out.find("/files/harbor-banner.png: 297 bytes, image/png");
  ASSERT_NE(user, std::string::npos) << run.out;
  ASSERT_NE(unread, std::string::npos) << run.out;
  ASSERT_NE(image, std::string::npos) << run.out;
  EXPECT_LT(components, user);
  EXPECT_LT(user, unread);
  EXPECT_LT(unread, image);
  EXPECT_THAT(run.out.substr(unread, image - unread), AllOf(HasSubstr("approval, unread"), Not(HasSubstr(", read:"))));
}

TEST(DemoCommands, TheTourLeavesWhatItFetchedInTheLibrarysCache) {
  DemoRun run = runWith({"tour"});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  auto cached = [](const MetaTableKeys& key) {
    auto bytes = DBManager::shared()->fetchMeta(key).wait(std::chrono::seconds(10));
    if (!bytes) return nlohmann::ordered_json();
    return nlohmann::ordered_json::parse(bytes->begin(), bytes->end(), nullptr, false);
  };
  EXPECT_EQ(cached(MetaTableKeys::workSpace())["workspaces"][0]["name"], "northwind");
  EXPECT_EQ(cached(MetaTableKeys::application())["applications"][0]["link_name"], "field-service");
  auto sections = cached(MetaTableKeys::sectionList("northwind", "field-service", std::nullopt));
  EXPECT_EQ(sections["app_info"]["application_name"], "Field Service");
}

// A host passes the environment and demo user it selected to the section-list call: the list is
// laid out by the stage rule and kept under the stage's cache key, not production's.
TEST(DemoCommands, TheSelectedEnvironmentAndDemoUserReachTheSectionList) {
  const auto stageKey =
      MetaTableKeys::sectionList("northwind", "field-service", EnvironmentInfo{Environment::stage, std::nullopt});
  const auto demoUserKey = MetaTableKeys::sectionList("northwind", "field-service",
                                                      EnvironmentInfo{Environment::stage, std::string(kStageDemoUser)});
  ASSERT_EQ(stageKey.uniqueKey(), "sections_v2_northwind_field-service_stage");
  ASSERT_EQ(demoUserKey.uniqueKey(), std::string("sections_v2_northwind_field-service_stage_") + kStageDemoUser);

  ScratchFolder data;
  DemoRun production = runWith({"sections", "northwind", "field-service"}, data.path());
  ASSERT_EQ(production.status, exitSuccess) << production.err;
  DemoRun stage = runWith({"--env", "stage", "sections", "northwind", "field-service"}, data.path());
  ASSERT_EQ(stage.status, exitSuccess) << stage.err;
  // One section with one shown component, yet the app's own layout: the stage rule.
  EXPECT_THAT(stage.out, AllOf(HasSubstr("Sections of Field Service (stage)"), HasSubstr("layout bottomBar"),
                               HasSubstr("environment stage\n"), HasSubstr("All Jobs (rework) [All_Jobs] report")));
  EXPECT_EQ(cachedReply(stageKey)["app_info"]["application_name"], "Field Service (stage)");
  // Production's key keeps production's list: the stage's never replaces it.
  EXPECT_EQ(cachedReply(MetaTableKeys::sectionList("northwind", "field-service", std::nullopt))["app_info"]
                       ["application_name"],
            "Field Service");

  DemoRun demoUser =
      runWith({"--env", "stage", "--demo-user", kStageDemoUser, "sections", "northwind", "field-service"}, data.path());
  ASSERT_EQ(demoUser.status, exitSuccess) << demoUser.err;
  EXPECT_THAT(demoUser.out, AllOf(HasSubstr("layout bottomBar"),
                                  HasSubstr(std::string("environment stage, demo user ") + kStageDemoUser)));
  EXPECT_EQ(cachedReply(demoUserKey)["app_info"]["application_name"], "Field Service (stage)");

  DemoRun json = runWith({"--json", "--env", "stage", "--demo-user", kStageDemoUser, "sections", "northwind",
                          "field-service"});
  ASSERT_EQ(json.status, exitSuccess) << json.err;
  auto list = nlohmann::ordered_json::parse(json.out, nullptr, false);
  ASSERT_FALSE(list.is_discarded()) << json.out;
  EXPECT_EQ(list["environmentInfo"], (nlohmann::ordered_json{{"environment", "stage"}, {"userID", kStageDemoUser}}));
  EXPECT_EQ(list["application"]["layout"], "bottomBar");
}

// The same reply read as production's opens its one component directly, so the stage run above
// shows the environment's rule and not the reply's shape.
TEST(DemoCommands, TheStageListReadAsProductionsIsLaidOutAsOneComponent) {
  ScratchFolder data;
  const auto sample = tools::SamplePlatformServer::defaultDataDirectory();
  std::filesystem::copy(sample, data.path(), std::filesystem::copy_options::recursive);
  const auto app = data.path() / "apps" / "northwind" / "field-service";
  std::filesystem::copy_file(app / "sections.stage.json", app / "sections.json",
                             std::filesystem::copy_options::overwrite_existing);

  DemoRun production = runWith({"--sample-data", data.path().string(), "sections", "northwind", "field-service"});
  ASSERT_EQ(production.status, exitSuccess) << production.err;
  EXPECT_THAT(production.out, AllOf(HasSubstr("Sections of Field Service (stage)"), HasSubstr("layout oneComponent")));

  DemoRun stage =
      runWith({"--sample-data", data.path().string(), "--env", "stage", "sections", "northwind", "field-service"});
  ASSERT_EQ(stage.status, exitSuccess) << stage.err;
  EXPECT_THAT(stage.out, HasSubstr("layout bottomBar"));
}

TEST(DemoCommands, JSONOutputIsOneDocumentOfTheReturnedValues) {
  DemoRun tour = runWith({"--json", "tour"});
  ASSERT_EQ(tour.status, exitSuccess) << tour.err;
  auto json = nlohmann::ordered_json::parse(tour.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << tour.out;
  EXPECT_EQ(json["workSpaces"]["defaultWorkSpace"]["name"], "northwind");
  EXPECT_EQ(json["appList"]["applications"].size(), 2u);
  EXPECT_EQ(json["sectionList"]["application"]["appDisplayName"], "Field Service");
  EXPECT_EQ(json["sectionList"]["application"]["features"]["offline"], true);
  EXPECT_EQ(json["sectionList"]["sections"].size(), 4u);
  // The app list keeps an app's id only in its language: the JSON shows it there.
  EXPECT_EQ(json["appList"]["applications"][0]["language"]["appID"], "4471000000012003");
  EXPECT_EQ(json["sectionList"]["application"]["language"]["appLinkName"], "field-service");
  EXPECT_TRUE(json["sectionList"]["application"]["language"].contains("appID"));
  ASSERT_EQ(json["components"].size(), 2u);
  EXPECT_EQ(json["components"][0]["componentLinkName"], "New_Job");
  EXPECT_EQ(json["components"][1]["type"], "report");

  DemoRun components = runWith({"--json", "components", "northwind", "inventory", "Stock_Levels"});
  ASSERT_EQ(components.status, exitSuccess) << components.err;
  auto list = nlohmann::ordered_json::parse(components.out, nullptr, false);
  ASSERT_TRUE(list.is_array()) << components.out;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["type"], "grid");
}

TEST(DemoCommands, FailuresPrintTheErrorsTypeAndCaseAndExitNonZero) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {{"--token", "wrong", "workspaces"}, exitRequestFailed,
       {"workspaces failed", "omcore::MintaraError::CommonError", "authError(invalidToken)"}},
      {{"--token", "wrong", "tour"}, exitRequestFailed, {"workspaces failed", "authError(invalidToken)"}},
      // What the platform says is not there is said as such, without the typed dump.
      {{"sections", "northwind", "payroll"}, exitUnexpectedAnswer,
       {"sections: not there: There is no application payroll in the workspace northwind\n"}},
      {{"apps", "--workspace", "nowhere"}, exitUnexpectedAnswer, {"apps: not there: There is no workspace named nowhere\n"}},
      // An environment or a demo user the app does not have is not there either.
      {{"--env", "development", "sections", "harbor-ops", "dock-schedule"}, exitUnexpectedAnswer,
       {"sections: not there: There is no development environment of Dock Schedule\n"}},
      // The platform knows the demo users of each environment: the header reached it.
      {{"--env", "stage", "--demo-user", "60021437", "sections", "northwind", "field-service"}, exitUnexpectedAnswer,
       {"sections: not there: There is no demo user 60021437 of Field Service in stage\n"}},
      {{"--env", "development", "--demo-user", kStageDemoUser, "components", "northwind", "field-service", "All_Jobs"},
       exitUnexpectedAnswer,
       {"components: not there: There is no demo user " + std::string(kStageDemoUser) + " of Field Service in development\n"}},
      {{"--demo-user", kStageDemoUser, "sections", "northwind", "field-service"}, exitUsage, {"--demo-user needs --env"}},
      {{"--server", "https://127.0.0.1:" + std::to_string(closedPort()), "workspaces"}, exitRequestFailed,
       {"workspaces failed", "URLError"}},
      {{"sections", "northwind"}, exitUsage, {"sections wants a workspace and an app", "see omcore-demo --help"}},
      {{"--sample-data", "/nonexistent/sample-data", "workspaces"}, exitFileUnusable,
       {"the sample platform's data is unusable", "account.json"}},
  };
  for (const auto& c : cases) {
    DemoRun run = runWith(c.arguments);
    std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, c.status) << label << "\n" << run.out << run.err;
    for (const auto& text : c.printed) EXPECT_THAT(run.err, HasSubstr(text)) << label;
  }
}

// Each bad input a first run meets exits non-zero with a status that says what happened and a
// message that names it; errors of the library show their type and case, and under them what the
// user can do.
TEST(DemoCommands, EachBadInputExitsWithItsStatusAndMessage) {
  ScratchFolder scratch;
  std::ofstream(scratch / "notes.pem") << "not a certificate\n";
  std::ofstream(scratch / "a-file") << "in the way\n";
  std::filesystem::create_directory(scratch / "ca-folder");
  tools::SamplePlatformServer privateServer;
  privateServer.start();

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      // What was asked does not exist.
      {{"components", "northwind", "field-service", "Nope", "Neither"}, exitUnexpectedAnswer,
       {"northwind/field-service has no component Nope, Neither"}},
      // Some found: those are shown, and the one missing is named.
      {{"components", "northwind", "field-service", "Customer_Map", "Nope", "New_Job"}, exitUnexpectedAnswer,
       {"components: northwind/field-service has no component Nope\n"}},
      {{"image", "/files/release-notes.txt"}, exitUnexpectedAnswer, {"bytes that are no image"}},
      // Inputs the demo cannot use.
      {{"image", "/api/v2/apps"}, exitUsage, {"image fetches files, not platform calls: /api/v2/apps"}},
      {{"--server", "https://", "workspaces"}, exitUsage, {"--server wants a URL with a host, not https://"}},
      {{"--server", "https:///api", "workspaces"}, exitUsage, {"--server wants a URL with a host"}},
      {{"--server", "http://:8443", "workspaces"}, exitUsage, {"--server wants a URL with a host"}},
      // Settings the library refuses when they are set.
      {{"--ca", (scratch / "missing.pem").string(), "workspaces"}, exitFileUnusable,
       {"trusted CA failed: omcore::SettingError: SettingError.fileNotFound(trusted CA file " +
            (scratch / "missing.pem").string(),
        "what you can do: --ca wants a PEM file"}},
      {{"--ca", (scratch / "ca-folder").string(), "workspaces"}, exitFileUnusable,
       {"trusted CA failed", "SettingError.notAFile", "what you can do: --ca wants a PEM file"}},
      {{"--ca", (scratch / "notes.pem").string(), "workspaces"}, exitFileUnusable,
       {"trusted CA failed", "SettingError.noCertificate", "no PEM certificate in it"}},
      {{"--data-dir", (scratch / "a-file" / "data").string(), "workspaces"}, exitFileUnusable,
       {"data folder failed", "SettingError.folderNotCreatable", "what you can do: name a folder you can write"}},
      // The library's errors, with advice.
      {{"--token", "wrong", "workspaces"}, exitRequestFailed,
       {"authError(invalidToken)", "what you can do: check the access token given with --token"}},
      {{"--server", "https://127.0.0.1:" + std::to_string(closedPort()), "workspaces"}, exitRequestFailed,
       {"URLError", "what you can do: check that the platform runs and that --server names it"}},
      {{"--server", privateServer.baseURL(), "workspaces"}, exitRequestFailed,
       {"URLError", "what you can do: the server's certificate is not trusted: give its CA certificate"}},
  };
  for (const auto& c : cases) {
    auto arguments = c.arguments;
    const bool ownDataDirectory =
        std::find(arguments.begin(), arguments.end(), "--data-dir") != arguments.end();
    DemoRun run = ownDataDirectory ? runExactly(arguments) : runWith(arguments);
    std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, c.status) << label << "\n" << run.out << run.err;
    for (const auto& text : c.printed) EXPECT_THAT(run.err, HasSubstr(text)) << label;
  }
}

// What the user can do points at what they did: an address with a path is said once, at set-up,
// with the form --server takes; --offline, not the server, is why nothing could be sent; a link to
// another host is that link's failure, not the platform's.
TEST(DemoCommands, WhatYouCanDoPointsAtWhatTheUserDid) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string said;  // once
    std::string advice;
  };
  const Case cases[] = {
      {{"--server", "https://127.0.0.1:1/api", "workspaces"}, exitSetupFailed, "SettingError.unusableServerAddress",
       "what you can do: give --server as the platform's scheme, host and port alone"},
      {{"--server", "https://127.0.0.1:1//", "workspaces"}, exitSetupFailed, "SettingError.unusableServerAddress",
       "what you can do: give --server as the platform's scheme, host and port alone"},
      {{"--offline", "workspaces"}, exitRequestFailed, "networkError(noNetwork)",
       "what you can do: --offline tells the library that there is no network"},
      {{"image", "https://example.invalid/x.png"}, exitRequestFailed, "image failed: omcore::URLError",
       "what you can do: check the link https://example.invalid/x.png: its host is not the platform's"},
  };
  for (const auto& c : cases) {
    DemoRun run = runWith(c.arguments);
    const std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, c.status) << label << "\n" << run.err;
    ASSERT_THAT(run.err, HasSubstr(c.said)) << label;
    EXPECT_EQ(run.err.find(c.said), run.err.rfind(c.said)) << label << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.advice)) << label;
    EXPECT_THAT(run.err, Not(HasSubstr("check that the platform runs"))) << label;
  }
}

// Alike failures exit alike whatever the subcommand, each with a reason in the user's terms: a name
// that names nothing 4, a file that cannot be used 5, a command line that cannot be used 2.
TEST(DemoCommands, AlikeFailuresExitAlikeInEverySubcommand) {
  ScratchFolder scratch;
  const std::string missingFolder = (scratch / "no-such-folder" / "out.bin").string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      // A record the report does not hold.
      {{"related", "northwind", "field-service", "All_Jobs", "9999999"}, exitUnexpectedAnswer,
       "related: no record 9999999 in All_Jobs"},
      {{"report-file", "northwind", "field-service", "All_Jobs", "9999999", "Site_Photo"}, exitUnexpectedAnswer,
       "report-file: no record 9999999 in All_Jobs"},
      {{"export", "northwind", "field-service", "All_Jobs", "--format", "csv", "--records", "4100001,9999999"},
       exitUnexpectedAnswer, "export: no record 9999999 in All_Jobs"},
      // What the platform does not have.
      {{"notifications", "--app", "northwind/payroll"}, exitUnexpectedAnswer,
       "app context: not there: There is no application payroll in the workspace northwind"},
      {{"image", "/files/no-such-image.png"}, exitUnexpectedAnswer,
       "image: not there: nothing is at that address (HTTP 404)"},
      {{"report", "northwind", "nope", "All_Jobs"}, exitUnexpectedAnswer,
       "report northwind/nope/All_Jobs: not there: No such application"},
      {{"form", "northwind", "field-service", "Nope"}, exitUnexpectedAnswer,
       "form northwind/field-service/Nope: not there: No such form"},
      // A column, a field or a file that is not there.
      {{"report", "northwind", "field-service", "All_Jobs", "--search", "Colour=red"}, exitUnexpectedAnswer,
       "All_Jobs has no column Colour (its columns: Job_No, Customer"},
      {{"report-count", "northwind", "field-service", "All_Jobs", "--search", "Colour=red"}, exitUnexpectedAnswer,
       "All_Jobs has no column Colour"},
      {{"report-file", "northwind", "field-service", "All_Jobs", "4100001", "Nope"}, exitUnexpectedAnswer,
       "record 4100001 has no field Nope (its fields: "},
      {{"report-file", "northwind", "field-service", "All_Jobs", "4100002", "Site_Photo"}, exitUnexpectedAnswer,
       "report-file: record 4100002 holds no file in Site_Photo (the field is empty)"},
      {{"report-file", "northwind", "field-service", "All_Jobs", "4100001", "Notes"}, exitUnexpectedAnswer,
       "report-file: Notes of All_Jobs is no file field (its file fields: Site_Photo)"},
      // A comment thread of a record the report does not hold.
      {{"comments", "northwind", "field-service", "All_Jobs", "9999999"}, exitUnexpectedAnswer,
       "comments: no record 9999999 in All_Jobs"},
      // An --out that cannot be written: said before anything is fetched.
      {{"image", "/files/harbor-banner.png", "--out", missingFolder}, exitFileUnusable,
       "image: cannot write " + missingFolder + ": the folder"},
      {{"export", "northwind", "field-service", "All_Jobs", "--format", "csv", "--out", missingFolder},
       exitFileUnusable, "export: cannot write " + missingFolder},
      {{"report-file", "northwind", "field-service", "All_Jobs", "4100001", "Site_Photo", "--out", scratch.path().string()},
       exitFileUnusable, "report-file: cannot write " + scratch.path().string() + ": it is a folder"},
      // An input file that cannot be read.
      {{"html-file", (scratch / "missing.html").string()}, exitFileUnusable, "missing.html: no such file"},
      {{"html-file", scratch.path().string()}, exitFileUnusable, "it is a folder, not a file"},
      // A command line that cannot be used: the reason and where the usage is.
      {{"report", "northwind", "field-service", "All_Jobs", "--page", "two"}, exitUsage,
       "--page wants a page number from 1 to 1000000, not two\nsee omcore-demo --help\n"},
  };
  for (const auto& c : cases) {
    DemoRun run = runWith(c.arguments);
    const std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, c.status) << label << "\n" << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.reason)) << label;
    EXPECT_THAT(run.err, Not(HasSubstr("subcommands:"))) << label;  // never the whole usage
  }
}

// A page whose old-chain pieces would hold too much together (each HTML piece is the whole page,
// and html-file prints each piece's text) ends with the pipeline's error in bounded memory; before,
// 10,010 iframes on a 519 KB page grew to 7.1 GB and ended the demo with std::bad_alloc.
TEST(DemoCommands, HtmlFileOfAPageWhosePiecesWouldHoldTooMuchEndsWithTheParsingError) {
  ScratchFolder scratch;
  std::string frames = "<html><body><p>frames</p>";
  for (int i = 0; i < 10010; ++i) {
    frames += "<div om_mobileView='inline' is_iframe='true' src='https://x.test/f" + std::to_string(i) + "'></div><p>" +
              std::to_string(i) + "</p>";
  }
  frames += "</body></html>";
  std::string placeholders = "<html><body>";
  for (int i = 0; i < 10000; ++i) {
    placeholders += "<div elName='om-component' om_mobileView='inline' formLinkName='F" + std::to_string(i) +
                    "'>loading</div>text " + std::to_string(i) + "\n";
  }
  placeholders += "</body></html>";
  for (const auto& [name, page] : {std::pair<std::string, std::string>{"frames.html", frames},
                                   std::pair<std::string, std::string>{"placeholders.html", placeholders}}) {
    SCOPED_TRACE(name);
    std::ofstream(scratch / name) << page;
    DemoRun run;
    const omcore::testing::WorkCost cost =
        omcore::testing::measureWork([&] { run = runWith({"html-file", (scratch / name).string(), "--pieces"}); });
    EXPECT_EQ(run.status, exitRequestFailed) << run.err;
    EXPECT_THAT(run.err, HasSubstr("html-file failed: omcore::HtmlParserError: HtmlParserError.parsingError"));
    EXPECT_THAT(run.out, Not(HasSubstr("Rewritten HTML")));
    EXPECT_LT(cost.peakGrowthBytes, std::size_t{256} << 20);
  }
}

TEST(DemoCommands, WithJSONErrorsAreJSONToo) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    nlohmann::ordered_json expected;  // members the error object must hold
  };
  const Case cases[] = {
      {{"--json", "--token", "wrong", "workspaces"}, exitRequestFailed,
       {{"message", "workspaces failed: omcore::MintaraError::CommonError: MintaraError.CommonError.authError(invalidToken)"},
        {"step", "workspaces"},
        {"type", "omcore::MintaraError::CommonError"},
        {"description", "MintaraError.CommonError.authError(invalidToken)"},
        {"whatYouCanDo", "check the access token given with --token (the sample platform takes demo-token)"},
        {"help", nullptr},
        {"status", 1}}},
      // The platform says that what was asked for is not there: the library's error, said so.
      {{"--json", "report", "northwind", "nope", "All_Jobs"}, exitUnexpectedAnswer,
       {{"message", "report northwind/nope/All_Jobs: not there: No such application"},
        {"step", "report northwind/nope/All_Jobs"},
        {"type", "omcore::MintaraError::ReportError"},
        {"whatYouCanDo", nullptr},
        {"status", 4}}},
      {{"--json", "related", "northwind", "field-service", "All_Jobs", "9999999"}, exitUnexpectedAnswer,
       {{"message", "related: no record 9999999 in All_Jobs"}, {"status", 4}, {"step", nullptr}, {"type", nullptr},
        {"help", nullptr}}},
      {{"sections", "northwind", "--json"}, exitUsage,
       {{"message", "sections wants a workspace and an app: sections W APP"}, {"status", 2}, {"help", "omcore-demo --help"},
        {"description", nullptr}, {"fieldErrors", nullptr}}},
      // A refused submit is a failure as any other: its field errors are in the one error object.
      {{"--json", "form", "northwind", "field-service", "New_Job", "--submit"}, exitUnexpectedAnswer,
       {{"message", "form --submit: the platform refused it: Some fields need a value"},
        {"status", 4},
        {"step", nullptr},
        {"fieldErrors", nlohmann::ordered_json::array({{{"path", "Title"}, {"message", "Enter a value for Title"}}})},
        {"openURL", nlohmann::ordered_json::array()}}},
      {{"--json", "connections", "northwind", "nope"}, exitUnexpectedAnswer,
       {{"message", "connections: not there: No such application"}, {"step", "connections"}, {"fieldErrors", nullptr},
        {"openURL", nullptr}}},
  };
  // One shape for every failure: the demo's own and the library's.
  const std::vector<std::string> keys{"message", "status", "step", "type", "description", "whatYouCanDo", "help",
                                      "fieldErrors", "openURL"};
  for (const auto& c : cases) {
    DemoRun run = runWith(c.arguments);
    const std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, c.status) << label << "\n" << run.err;
    // The error stream holds the one error object and nothing else, on one line; the output
    // stream nothing.
    ASSERT_FALSE(run.err.empty()) << label;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << label << "\n" << run.err;
    EXPECT_EQ(run.out, "") << label;
    const auto error = nlohmann::ordered_json::parse(run.err, nullptr, false);
    ASSERT_TRUE(error.is_object() && error.contains("error")) << label << "\n" << run.err;
    std::vector<std::string> shown;
    for (const auto& [key, value] : error["error"].items()) shown.push_back(key);
    EXPECT_EQ(shown, keys) << label;
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(error["error"][key], value) << label << " " << key;
  }
}

// With --json the output stream is the answer's one JSON document and the error stream is empty
// on success; --verbose adds the lines about the run there, each a JSON object of its own.
TEST(DemoCommands, WithJSONTheLinesAboutTheRunComeOnlyWithVerbose) {
  for (const bool verbose : {false, true}) {
    std::vector<std::string> arguments{"--json", "workspaces"};
    if (verbose) arguments.push_back("--verbose");
    DemoRun run = runWith(arguments);
    const std::string label = verbose ? "--verbose" : "quiet";
    EXPECT_EQ(run.status, exitSuccess) << label << "\n" << run.err;
    EXPECT_TRUE(nlohmann::ordered_json::parse(run.out, nullptr, false).is_object()) << label << "\n" << run.out;
    if (!verbose) {
      EXPECT_EQ(run.err, "") << label;
      continue;
    }
    std::vector<std::string> about;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      const auto object = nlohmann::ordered_json::parse(line, nullptr, false);
      ASSERT_TRUE(object.is_object()) << line;
      if (object.contains("about")) about.push_back(object["about"].get<std::string>());
    }
    ASSERT_EQ(about.size(), 2u) << run.err;
    EXPECT_THAT(about[0], ::testing::StartsWith("Platform: https://127.0.0.1:"));
    EXPECT_THAT(about[1], ::testing::StartsWith("Library data: "));
  }
}

// A set-up failure is said once, by the demo: the library's own notes about it are dropped.
TEST(DemoCommands, ASetUpFailureIsSaidOnce) {
  ScratchFolder scratch;
  std::ofstream(scratch / "a-file") << "in the way\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--data-dir", (scratch / "a-file" / "data").string(), "workspaces"},
        std::vector<std::string>{"--ca", (scratch / "missing.pem").string(), "workspaces"}}) {
    DemoRun run = runExactly(arguments);
    const std::string label = ::testing::PrintToString(arguments);
    EXPECT_EQ(run.status, exitFileUnusable) << label;
    ASSERT_THAT(run.err, HasSubstr("SettingError.")) << label;
    EXPECT_EQ(run.err.find("SettingError."), run.err.rfind("SettingError.")) << label << "\n" << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("the library notes"))) << label;
  }
}

// Notifications without an app are every app's: a supported call, of which the library warns of
// nothing, not even when --verbose asks for its warnings.
TEST(DemoCommands, NotificationsWithoutAnAppWarnOfNothing) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"notifications", "--unread"},
        std::vector<std::string>{"--verbose", "notifications", "--unread"},
        std::vector<std::string>{"--verbose", "notifications", "--app", "northwind/field-service"}}) {
    const std::string label = ::testing::PrintToString(arguments);
    DemoRun run = runWith(arguments);
    ASSERT_EQ(run.status, exitSuccess) << label << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("the library notes"))) << label << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("AppContext"))) << label << run.err;
  }
}

// A report whose view does not read as a report: the demo fetches the page that names what does
// not read and shows the library's typed error, in every subcommand that needs the report.
TEST(DemoCommands, AReportThatDoesNotReadFailsWithTheLibrarysTypedError) {
  const std::vector<std::vector<std::string>> cases = {
      {"report", "northwind", "field-service", "Broken_Jobs"},
      {"related", "northwind", "field-service", "Broken_Jobs", "4190001"},
      {"report-file", "northwind", "field-service", "Broken_Jobs", "4190001", "Job_No"},
      {"report-count", "northwind", "field-service", "Broken_Jobs", "--search", "Job_No=J"},
      {"export", "northwind", "field-service", "Broken_Jobs", "--format", "csv", "--records", "4190001"},
  };
  for (const auto& arguments : cases) {
    DemoRun run = runWith(arguments);
    const std::string label = ::testing::PrintToString(arguments);
    EXPECT_EQ(run.status, exitRequestFailed) << label << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr("(list page) failed: omcore::ParsingError: "
                                   "ParsingError.valueNotFound(\"customrecordsummary\")")) << label;
    EXPECT_THAT(run.err, Not(HasSubstr("shows no"))) << label;
  }
}

// Every report a sample app's section lists show (in each environment) opens with `report`.
TEST(DemoCommands, EveryReportASectionListShowsOpens) {
  const auto apps = tools::SamplePlatformServer::defaultDataDirectory() / "apps";
  int opened = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(apps)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("sections", 0) != 0 || entry.path().extension() != ".json") continue;
    const std::string app = entry.path().parent_path().filename().string();
    const std::string workspace = entry.path().parent_path().parent_path().filename().string();
    std::vector<std::string> environment;
    if (file != "sections.json") environment = {"--env", file.substr(9, file.size() - 9 - 5)};  // sections.<env>.json
    std::ifstream in(entry.path());
    const auto list = nlohmann::ordered_json::parse(in);
    for (const auto& section : list.value("sections", nlohmann::ordered_json::array())) {
      for (const auto& component : section.value("components", nlohmann::ordered_json::array())) {
        if (component.value("type", 0) != 2) continue;
        std::vector<std::string> arguments = environment;
        for (const std::string& part : {std::string("report"), workspace, app, component["link_name"].get<std::string>()}) {
          arguments.push_back(part);
        }
        DemoRun run = runWith(arguments);
        EXPECT_EQ(run.status, exitSuccess) << ::testing::PrintToString(arguments) << "\n" << run.err;
        ++opened;
      }
    }
  }
  EXPECT_GE(opened, 12);  // every listed report of the sample apps, stage lists included
}

TEST(DemoCommands, AServerWithAPrivateCAIsRefusedUnlessItsCAIsGiven) {
  tools::SamplePlatformServer server;
  server.start();

  DemoRun untrusted = runWith({"--server", server.baseURL(), "workspaces"});
  EXPECT_EQ(untrusted.status, exitRequestFailed);
  EXPECT_THAT(untrusted.err, AllOf(HasSubstr("workspaces failed"), HasSubstr("URLError")));

  DemoRun trusted = runWith({"--server", server.baseURL(), "--ca", server.caCertificatePath().string(), "workspaces"});
  EXPECT_EQ(trusted.status, exitSuccess) << trusted.err;
  // Where the answer came from is said beside it: the output holds only the answer.
  EXPECT_THAT(trusted.err, HasSubstr("Platform: " + server.baseURL() + "\n"));
  EXPECT_THAT(trusted.out, Not(HasSubstr("Platform:")));
  EXPECT_THAT(trusted.out, Not(HasSubstr("Library data:")));
  EXPECT_THAT(trusted.out, HasSubstr("northwind (default)"));
}

TEST(DemoCommands, UserNotificationsAndImagesComeThroughTheLibrarysReaders) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
  };
  const Case cases[] = {
      {{"user"},
       {"Ada Lindqvist <ada.lindqvist@northwind.example>, ouid 60021437", "full name: Ada M. Lindqvist",
        "user name: ada.lindqvist", "locale: en_GB", "gender code: 2", "install app: yes"},
       {}},
      // Without a context: every app's notifications, unread ones only, newest first.
      {{"notifications", "--unread"},
       {"Unread notifications", "recordMentions, unread: \"Mentioned in Job #1042\" Marco: @Ada can you check",
        "approval, unread: \"Approval requested\"", "workflow, unread: \"Daily digest\"", "(no further page)"},
       {", read:", "Booking moved"}},
      // The first page of all of them is four long and says there is more.
      {{"notifications"}, {"\"Booking moved\"", "[stage]", ", read:", "(more on the next page)"}, {}},
      // In the context of one app the other app's notifications are left out.
      {{"notifications", "--app", "northwind/field-service"},
       {"Notifications of northwind/field-service", "recordMentions, read: \"Mentioned in Customer Harbour Caf",
        "(no further page)"},
       {"Booking moved", "Maintenance window"}},
      {{"image", "/files/harbor-banner.png"}, {"/files/harbor-banner.png: 297 bytes, image/png"}, {}},
  };
  for (const auto& c : cases) {
    DemoRun run = runWith(c.arguments);
    std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, exitSuccess) << label << "\n" << run.err;
    for (const auto& text : c.shown) EXPECT_THAT(run.out, HasSubstr(text)) << label << "\n" << run.out;
    for (const auto& text : c.notShown) EXPECT_THAT(run.out, Not(HasSubstr(text))) << label;
  }
}

TEST(DemoCommands, ImageOutWritesTheDownloadedBytes) {
  ScratchFolder folder;
  const auto out = folder.path() / "banner.png";
  DemoRun run = runWith({"image", "/files/harbor-banner.png", "--out", out.string()});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  EXPECT_THAT(run.out, HasSubstr("written to " + out.string()));
  auto read = [](const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  const std::string expected =
      read(tools::SamplePlatformServer::defaultDataDirectory() / "files" / "harbor-banner.png");
  ASSERT_EQ(expected.size(), 297u);
  EXPECT_EQ(read(out), expected);

  DemoRun unwritable = runWith({"image", "/files/harbor-banner.png", "--out", (folder.path() / "no/such/dir/x").string()});
  EXPECT_EQ(unwritable.status, exitFileUnusable);
  EXPECT_THAT(unwritable.err, HasSubstr("cannot write " + (folder.path() / "no/such/dir/x").string() +
                                        ": the folder " + (folder.path() / "no/such/dir").string() + " does not exist"));
}

TEST(DemoCommands, UserNotificationsAndImageAsJSON) {
  DemoRun user = runWith({"--json", "user"});
  ASSERT_EQ(user.status, exitSuccess) << user.err;
  auto userJSON = nlohmann::ordered_json::parse(user.out, nullptr, false);
  EXPECT_EQ(userJSON["ouid"], "60021437");
  EXPECT_EQ(userJSON["installApp"], true);
  EXPECT_EQ(userJSON["gender"], "2");

  DemoRun unread = runWith({"--json", "notifications", "--unread"});
  ASSERT_EQ(unread.status, exitSuccess) << unread.err;
  auto list = nlohmann::ordered_json::parse(unread.out, nullptr, false);
  ASSERT_FALSE(list.is_discarded()) << unread.out;
  EXPECT_EQ(list["isSaturated"], true);
  ASSERT_EQ(list["notifications"].size(), 3u);
  EXPECT_EQ(list["notifications"][1]["category"], "approval");
  EXPECT_EQ(list["notifications"][1]["isRead"], false);
  EXPECT_EQ(list["notifications"][1]["actionType"], "redirection");
  EXPECT_EQ(list["notifications"][1]["notificationID"], "90016");

  DemoRun image = runWith({"--json", "image", "/files/harbor-banner.png"});
  ASSERT_EQ(image.status, exitSuccess) << image.err;
  auto imageJSON = nlohmann::ordered_json::parse(image.out, nullptr, false);
  EXPECT_EQ(imageJSON["byteCount"], 297);
  EXPECT_EQ(imageJSON["contentType"], "image/png");

  DemoRun tour = runWith({"--json", "tour"});
  ASSERT_EQ(tour.status, exitSuccess) << tour.err;
  auto tourJSON = nlohmann::ordered_json::parse(tour.out, nullptr, false);
  EXPECT_EQ(tourJSON["user"]["email"], "ada.lindqvist@northwind.example");
  EXPECT_EQ(tourJSON["unreadNotifications"]["notifications"].size(), 3u);
  EXPECT_EQ(tourJSON["image"]["contentType"], "image/png");
}

TEST(DemoCommands, UserNotificationAndImageFailuresNameTheStep) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {{"--token", "wrong", "user"}, {"user failed", "authError(invalidToken)"}},
      {{"--token", "wrong", "notifications"}, {"notifications failed"}},
      {{"image", "ftp://127.0.0.1/banner.png"}, {"image failed", "responseError(invalidURL)"}},
  };
  for (const auto& c : cases) {
    DemoRun run = runWith(c.arguments);
    std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, exitRequestFailed) << label << "\n" << run.out << run.err;
    for (const auto& text : c.printed) EXPECT_THAT(run.err, HasSubstr(text)) << label;
  }
}

TEST(DemoCommands, HelpPrintsTheUsage) {
  DemoRun run = runWith({"help"});
  EXPECT_EQ(run.status, exitSuccess);
  EXPECT_THAT(run.out, HasSubstr("usage: omcore-demo"));
}

// `help NAME` and `NAME --help` print that subcommand's help alone, for every subcommand.
TEST(DemoCommands, HelpOfASubcommandIsThatSubcommandsAlone) {
  for (const auto& subcommand : demoSubcommands()) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"help", subcommand.name}, std::vector<std::string>{subcommand.name, "--help"}}) {
      const std::string label = ::testing::PrintToString(arguments);
      DemoRun run = runExactly(arguments);
      EXPECT_EQ(run.status, exitSuccess) << label << run.err;
      EXPECT_EQ(run.out.rfind("usage: omcore-demo [options] " + subcommand.synopsis() + "\n", 0), 0u) << label << run.out;
      EXPECT_THAT(run.out, HasSubstr("the options of every subcommand: omcore-demo --help")) << label;
      // No other subcommand's entry and no list of every subcommand.
      EXPECT_THAT(run.out, Not(HasSubstr("subcommands:"))) << label;
      const std::string other = subcommand.name == "workspaces" ? "sections W APP" : "workspaces  ";
      EXPECT_THAT(run.out, Not(HasSubstr(other))) << label;
    }
  }
  DemoRun form = runExactly({"form", "--help"});
  EXPECT_THAT(form.out, HasSubstr("[--set LINK=VALUE]..."));
  DemoRun options = runExactly({"--json", "--timeout", "5", "report", "--help"});
  EXPECT_THAT(options.out, HasSubstr("usage: omcore-demo [options] report W APP REPORT"));
  DemoRun unknown = runExactly({"help", "dance"});
  EXPECT_EQ(unknown.status, exitUsage);
  EXPECT_THAT(unknown.err, HasSubstr("help: unknown subcommand dance"));
}

// A warning of the library is kept back on a run that works, and printed when the command fails
// or when --verbose asks for the warnings as they come.
TEST(DemoOutput, WarningsShowWhenAskedForOrWhenTheCommandFails) {
  const Diagnostic warning{Diagnostic::Level::warning, "drafts", "a text does not read as JSON"};
  for (const bool verbose : {false, true}) {
    for (const int status : {int(exitSuccess), int(exitRequestFailed)}) {
      std::ostringstream out, err;
      DemoOutput output(out, err, false, verbose);
      output.note(warning);
      const bool shownAtOnce = !err.str().empty();
      output.finish(status);
      const std::string label = std::string(verbose ? "verbose" : "quiet") + ", status " + std::to_string(status);
      EXPECT_EQ(shownAtOnce, verbose) << label;
      const bool shown = err.str().find("the library notes (drafts): a text does not read as JSON") != std::string::npos;
      EXPECT_EQ(shown, verbose || status != exitSuccess) << label << err.str();
      EXPECT_EQ(out.str(), "") << label;
    }
  }
}

TEST(DemoWords, CountsAgreeWithTheirNounsAndNamesReadAsWords) {
  EXPECT_EQ(countedWords(0, "row", "rows"), "0 rows");
  EXPECT_EQ(countedWords(1, "row", "rows"), "1 row");
  EXPECT_EQ(countedWords(2, "choice", "choices"), "2 choices");
  EXPECT_EQ(plainWords("decisionBox"), "decision box");
  EXPECT_EQ(plainWords("success_message"), "success message");
  EXPECT_EQ(plainWords("openURL"), "open url");
  EXPECT_EQ(plainWords("map"), "map");
}

TEST(HtmlAsText, ApprovalValuesThatAreHTMLReadAsText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Harbor Foods<br>", "Harbor Foods"},
      {"<p>Waiting for a decision</p>", "Waiting for a decision"},
      {"<a href=\"https://maps.example.test/pier-4\">Pier 4 &amp; Dock</a>", "Pier 4 & Dock <https://maps.example.test/pier-4>"},
      {"Electrical,Plumbing,<br>", "Electrical,Plumbing,"},
      {"plain text, two  blanks", "plain text, two  blanks"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(htmlAsText(html), text) << html;
}

TEST(PrintableText, PlatformTextsCannotDriveTheTerminal) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain <b>text</b> & more", "plain <b>text</b> & more"},
      {"line\nbreak\ttab\rreturn", "line\\nbreak\\ttab\\rreturn"},
      {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"back\\slash\x7f", "back\\\\slash\\x7f"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(printableText(text), shown) << shown;
}

TEST(PrintableText, EveryTextOfAPrintedCommentIsEscaped) {
  Comment comment;
  comment.commentID = "7\x1b[2J";
  comment.author.email = "a\n@b.test";
  comment.createdDate = "today\r";
  comment.content.text = "hello\x1b]0;title\x07";
  Comment reply = comment;
  reply.commentID = "8\x1b[H";
  comment.appendComment(reply);
  std::ostringstream out, err;
  DemoOutput output(out, err, false);
  printComment(comment, "", output);
  const std::string printed = out.str();
  EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\r'), std::string::npos) << printed;
  EXPECT_THAT(printed, HasSubstr("7\\x1b[2J  a\\n@b.test, today\\r"));
  EXPECT_THAT(printed, HasSubstr("    8\\x1b[H  "));
}

}  // namespace
}  // namespace omcore::demo
