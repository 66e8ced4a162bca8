#include "examples/omcore-demo/DemoCommands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::demo {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

/// A folder of its own for the library's files in one test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "omcore-demo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct DemoRun {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs the demo in this process with its own data folder.
DemoRun runWith(std::vector<std::string> arguments) {
  static ScratchFolder folder;
  arguments.push_back("--data-dir");
  arguments.push_back(folder.path().string());
  arguments.push_back("--timeout");
  arguments.push_back("30");
  std::ostringstream out;
  std::ostringstream err;
  DemoRun run;
  run.status = runDemo(arguments, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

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
      {{"components", "northwind", "field-service", "Customer_Map", "Nope", "New_Job"},
       {"Components of field-service", "Customer Map [Customer_Map] map", "New Job [New_Job] form, add: \"Create job\""},
       {"Nope"}},
  };
  for (const auto& c : cases) {
    DemoRun run = runWith(c.arguments);
    std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, exitSuccess) << label << "\n" << run.err;
    for (const auto& text : c.shown) EXPECT_THAT(run.out, HasSubstr(text)) << label;
    for (const auto& text : c.notShown) EXPECT_THAT(run.out, Not(HasSubstr(text))) << label;
    EXPECT_EQ(run.err, "") << label;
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
  auto sections = cached(MetaTableKeys::sectionList(Application("northwind", "field-service"), std::nullopt));
  EXPECT_EQ(sections["app_info"]["application_name"], "Field Service");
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
      {{"sections", "northwind", "payroll"}, exitRequestFailed,
       {"sections failed", "SectionListError", "There is no application payroll in the workspace northwind"}},
      {{"apps", "--workspace", "nowhere"}, exitRequestFailed,
       {"apps failed", "AppListError", "There is no workspace named nowhere"}},
      {{"--env", "development", "sections", "harbor-ops", "dock-schedule"}, exitRequestFailed,
       {"sections failed", "Dock Schedule has no development environment"}},
      {{"--server", "https://127.0.0.1:" + std::to_string(closedPort()), "workspaces"}, exitRequestFailed,
       {"workspaces failed", "URLError"}},
      {{"sections", "northwind"}, exitUsage, {"sections wants a workspace and an app", "usage: omcore-demo"}},
      {{"--sample-data", "/nonexistent/sample-data", "workspaces"}, exitSetupFailed,
       {"the sample platform's data is unusable", "account.json"}},
  };
  for (const auto& c : cases) {
    DemoRun run = runWith(c.arguments);
    std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(run.status, c.status) << label << "\n" << run.out << run.err;
    for (const auto& text : c.printed) EXPECT_THAT(run.err, HasSubstr(text)) << label;
  }
}

TEST(DemoCommands, AServerWithAPrivateCAIsRefusedUnlessItsCAIsGiven) {
  tools::SamplePlatformServer server;
  server.start();

  DemoRun untrusted = runWith({"--server", server.baseURL(), "workspaces"});
  EXPECT_EQ(untrusted.status, exitRequestFailed);
  EXPECT_THAT(untrusted.err, AllOf(HasSubstr("workspaces failed"), HasSubstr("URLError")));

  DemoRun trusted = runWith({"--server", server.baseURL(), "--ca", server.caCertificatePath().string(), "workspaces"});
  EXPECT_EQ(trusted.status, exitSuccess) << trusted.err;
  EXPECT_THAT(trusted.out, HasSubstr("Platform: " + server.baseURL() + "\n"));
  EXPECT_THAT(trusted.out, HasSubstr("northwind (default)"));
}

TEST(DemoCommands, HelpPrintsTheUsage) {
  DemoRun run = runWith({"help"});
  EXPECT_EQ(run.status, exitSuccess);
  EXPECT_THAT(run.out, HasSubstr("usage: omcore-demo"));
}

}  // namespace
}  // namespace omcore::demo
