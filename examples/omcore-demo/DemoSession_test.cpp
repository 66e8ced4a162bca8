/*
 * Builds real sessions and checks the state they leave in the library: the configured address, the
 * list of portal data centres and the choice of data folder. A scratch folder is declared before
 * the session in each of these tests, so the session ends first and the folder is removed only
 * after the library's files are finished with. The loopback check is tested on its own, as a table
 * of URLs.
 */
#include "testing/TempDir.h"
#include "examples/omcore-demo/DemoSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/core/SDKManager.h"

namespace omcore::demo {
namespace {

/// A folder of its own for one test, removed afterwards.
using ScratchFolder = ::omcore::testing::TempDir;

TEST(DemoSession, LoopbackURLsAreRecognised) {
  struct Case {
    const char* url;
    bool loopback;
  };
  const Case cases[] = {
      {"https://127.0.0.1:8443", true},     {"http://127.1.2.3/path", true},
      {"https://localhost", true},          {"https://[::1]:443", true},
      {"https://platform.example", false},  {"https://127.0.0.1.example.com", false},
      {"https://localhost.example", false}, {"https://10.0.0.1", false},
      {"https://127.0.0", false},           {"https://127.0.0.256", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopbackURL(c.url), c.loopback) << c.url;
}

TEST(DemoSession, WithoutAServerItStartsTheSamplePlatformAndConfiguresTheLibraryForIt) {
  ScratchFolder folder;
  DemoOptions options;
  options.dataDirectory = folder.path();
  options.token = "session-token";
  options.environment = Environment::development;
  DemoSession session(options);
  EXPECT_TRUE(session.runsSamplePlatform());
  // The port changes with each run, so only the start of the address can be compared.
  EXPECT_EQ(session.serverURL().rfind("https://127.0.0.1:", 0), 0u);
  auto manager = SDKManager::shared();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->configuration().mintaraURL, session.serverURL());
}

TEST(DemoSession, AGivenServerIsUsedAsItIs) {
  ScratchFolder folder;
  DemoOptions options;
  options.dataDirectory = folder.path();
  options.server = "https://platform.example";
  DemoSession session(options);
  EXPECT_FALSE(session.runsSamplePlatform());
  EXPECT_EQ(session.serverURL(), "https://platform.example");
  EXPECT_EQ(SDKManager::shared()->configuration().mintaraURL, "https://platform.example");
}

// Portal sign-in goes only to the data centres the host names; the demo names the sample platform
// it runs, for as long as it runs.
TEST(DemoSession, TheInProcessSamplePlatformIsAPortalDataCentreWhileItRuns) {
  ScratchFolder folder;
  DemoOptions options;
  options.dataDirectory = folder.path();
  // Taken before the session exists, as the list that its end must bring back.
  const auto before = MintaraPortalDomains::dataCenters();
  std::string host;
  {
    DemoSession session(options);
    // What is left is host and port, the form in which the session registers the platform.
    host = session.serverURL().substr(std::string("https://").size());
    const auto center = MintaraPortalDomains::dataCenter(kSamplePlatformDataCenterSuffix);
    ASSERT_TRUE(center.has_value());
    EXPECT_EQ(center->platformHost, host);
    EXPECT_EQ(center->accountsHost, host);
    EXPECT_TRUE(MintaraPortalDomains::isKnownPlatformHost(host));
    EXPECT_EQ(MintaraPortalDomains::defaultDataCenter(), before.front());
  }
  EXPECT_FALSE(MintaraPortalDomains::isKnownPlatformHost(host));
  EXPECT_EQ(MintaraPortalDomains::dataCenters(), before);
}

TEST(DemoSession, AGivenServersDataStaysInAFolderOfTheDemosOwn) {
  ScratchFolder folder;
  DemoOptions options;
  options.dataDirectory = folder.path();
  DemoSession session(options);
  EXPECT_EQ(session.dataDirectory(), folder.path());
  // A folder named in the options is kept even when the sample platform runs in this process.
  EXPECT_FALSE(session.removesDataDirectory());
  const auto own = defaultDemoDataDirectory();
  EXPECT_EQ(own.parent_path(), std::filesystem::temp_directory_path());
  EXPECT_EQ(own.filename().string().rfind("omcore-demo-", 0), 0u) << own;
}

}  // namespace
}  // namespace omcore::demo
