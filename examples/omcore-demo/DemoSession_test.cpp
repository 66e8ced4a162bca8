#include "testing/TempDir.h"
#include "examples/omcore-demo/DemoSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

}  // namespace
}  // namespace omcore::demo
