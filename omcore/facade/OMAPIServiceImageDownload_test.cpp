#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/facade/OMAPIService.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLError.h"
#include "omcore/platform/URLSession.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/FakePlatformServer.h"
#include "testing/TempDir.h"
#include "testing/TestFrameworkDelegate.h"
#include "testing/TestData.h"
#include "testing/Await.h"

namespace omcore {
namespace {

using testing::FakePlatformServer;
using testing::Reply;

using testing::kSettleTimeout;

using testing::dataOf;

/// One call of `downloadImage`: whether it answered inline, on the caller's thread (a cached
/// image), and its answer. Asked of the thread that answers, not of the clock: on a loaded machine
/// a reply from the network can be in before the caller looks, and would pass for a cached answer.
struct Answer {
  bool synchronous = false;
  std::optional<Result<Data>> result;
};

Answer download(const std::string& link, const std::string& owner = "o", const std::string& app = "a") {
  auto delivery = testing::deliver<Data>(
      [&](auto completion) { OMAPIService::downloadImage(link, owner, app, std::move(completion)); });
  return {delivery.inline_, std::move(delivery.result)};
}

// Image links against the platform on a loopback server, over HTTP and HTTPS, with a private data
// folder (image cache and metadata cache) per test.
class DownloadImageTest : public ::testing::TestWithParam<FakePlatformServer::Scheme> {
 protected:
  void SetUp() override {
    FileLocations::setRoot(root.path());
    resetShared();
    FakePlatformServer::Options options;
    options.scheme = GetParam();
    server = std::make_unique<FakePlatformServer>(options);
    if (GetParam() == FakePlatformServer::Scheme::https) {
      URLSession::setAdditionalTrustedCAFile(server->caCertificatePath());
    }
    Reachability::setOverride(true);
    host->setConfiguration(MintaraConfiguration{server->baseURL(), std::nullopt, std::nullopt});
    SDKManager::setShared(std::make_shared<SDKManager>(host));
    ASSERT_TRUE(DBManager::shared()->createTables().wait(kSettleTimeout));
  }

  void TearDown() override {
    server.reset();
    other.reset();
    // Let the queued statements of the shared database end before its folder goes away.
    if (auto manager = DBManager::shared(); manager->isOpen()) {
      manager->database().perform([](SQLiteConnection&) {}).wait(kSettleTimeout);
    }
    resetShared();
    Reachability::setOverride(std::nullopt);
    URLSession::setAdditionalTrustedCAFile(std::nullopt);
    FileLocations::resetToDefaults();
  }

  static void resetShared() {
    DBManager::setShared(nullptr);
    Cacher::setShared(nullptr);
    SDKManager::setShared(nullptr);
  }

  /// A server on another port: another host as far as links go. Plain HTTP, so its certificate
  /// needs no trust.
  FakePlatformServer& otherHost() {
    if (!other) other = std::make_unique<FakePlatformServer>();
    return *other;
  }

  testing::TempDir root;
  std::unique_ptr<FakePlatformServer> server;
  std::unique_ptr<FakePlatformServer> other;
  std::shared_ptr<testing::TestFrameworkDelegate> host = std::make_shared<testing::TestFrameworkDelegate>();
};

TEST_P(DownloadImageTest, APlatformFileComesFromTheFileServiceWithTheToken) {
  const std::string image = testing::kOnePixelGif;
  server->on("GET", "/api/v2/temp/o/a/view/r/downloadFile", Reply::text(200, image, {{"Content-Type", "image/gif"}}));
  const std::string link = server->url("/o/a/r/f/image?filepath=/x.png");

  Answer first = download(link);
  ASSERT_TRUE(first.result);
  ASSERT_TRUE(first.result->resolve()) << first.result->error()->description();
  EXPECT_EQ(*first.result->resolve(), dataOf(image));

  ASSERT_EQ(server->requestCount(), 1u);
  const auto request = server->requests()[0];
  EXPECT_EQ(request.target, "/api/v2/temp/o/a/view/r/downloadFile?filepath=/x.png");
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");

  // Kept twice: under the file URL in the metadata cache, under the link in the image cache.
  const std::string fileURL = server->url("/api/v2/temp/o/a/view/r/downloadFile?filepath=/x.png");
  EXPECT_EQ(MintaraMetaTable().fetchMeta(MetaTableKeys::downloadedImage(fileURL)), dataOf(image));
  EXPECT_EQ(Cacher::shared()->readDataForSourceUrl(link), dataOf(image));

  // The next call is a cache hit, answered inside the call, with no request.
  Answer second = download(link);
  EXPECT_TRUE(second.synchronous);
  ASSERT_TRUE(second.result && second.result->resolve());
  EXPECT_EQ(*second.result->resolve(), dataOf(image));
  EXPECT_EQ(server->requestCount(), 1u);
}

TEST_P(DownloadImageTest, AHostlessFileLinkIsReadOnThePlatform) {
  server->on("GET", "/api/v2/o/a/report/r/12/f/downloadfile", Reply::text(200, "pdf bytes"));
  Answer answer = download("/o/a/r/12/f/download?filepath=x.pdf");
  ASSERT_TRUE(answer.result && answer.result->resolve());
  EXPECT_EQ(*answer.result->resolve(), dataOf("pdf bytes"));
  ASSERT_EQ(server->requestCount(), 1u);
  EXPECT_EQ(server->requests()[0].target, "/api/v2/o/a/report/r/12/f/downloadfile?filepath=x.pdf");
  EXPECT_EQ(server->requests()[0].header("Authorization"), "Orvo-oauthtoken test-token");
}

TEST_P(DownloadImageTest, OtherLinksAreFetchedAsTheyAreWithoutTheToken) {
  otherHost().on("GET", "/pics/cat.jpg", Reply::text(200, testing::kOnePixelGif));
  // A link on another host, and a platform link that is no file link: both plain GETs.
  server->on("GET", "/images/logo.png", Reply::text(200, testing::kTwoPixelGif));
  const std::string links[] = {otherHost().url("/pics/cat.jpg?size=2"), server->url("/images/logo.png")};
  const std::string bodies[] = {testing::kOnePixelGif, testing::kTwoPixelGif};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(links[i]);
    Answer answer = download(links[i]);
    ASSERT_TRUE(answer.result && answer.result->resolve()) << answer.result->error()->description();
    EXPECT_EQ(*answer.result->resolve(), dataOf(bodies[i]));
    EXPECT_EQ(Cacher::shared()->readDataForSourceUrl(links[i]), dataOf(bodies[i]));
  }
  ASSERT_EQ(otherHost().requestCount(), 1u);
  ASSERT_EQ(server->requestCount(), 1u);
  for (const auto& request : {otherHost().requests()[0], server->requests()[0]}) {
    EXPECT_EQ(request.headerCount("Authorization"), 0u);
    EXPECT_EQ(request.headerCount("AGENT-VERSION"), 0u);
    EXPECT_EQ(request.headerCount("om_device_info"), 0u);
  }
  EXPECT_EQ(otherHost().requests()[0].target, "/pics/cat.jpg?size=2");
}

TEST_P(DownloadImageTest, LinksThatAreNoWebURLFailAtOnce) {
  const std::string links[] = {
      "",
      "not a url",
      "file:///etc/passwd",
      "FILE:///etc/hosts",
      "ftp://127.0.0.1/x.png",
      "data:image/png;base64,iVBORw0KGgo=",
      "javascript:alert(1)",
      "/just/a/path.png",
      "https://h.test/a%zz.png",
  };
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    Answer answer = download(link);
    EXPECT_TRUE(answer.synchronous);
    ASSERT_TRUE(answer.result);
    ASSERT_TRUE(answer.result->error());
    EXPECT_EQ(*answer.result->error(), CommonError::responseError(ResponseError::invalidURL))
        << answer.result->error()->description();
  }
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_P(DownloadImageTest, TheCacheIsKeptPerEnvironment) {
  const std::string& production = testing::kOnePixelGif;
  const std::string& stage = testing::kTwoPixelGif;
  server->on("GET", "/api/v2/temp/o/a/view/r/downloadFile", Reply::text(200, production));
  const std::string link = server->url("/o/a/r/f/image?filepath=/x.png");
  ASSERT_TRUE(download(link).result->resolve());
  EXPECT_EQ(server->requestCount(), 1u);

  host->setEnvironment(Environment::stage);
  server->on("GET", "/api/v2/temp/o/a/view/r/downloadFile", Reply::text(200, stage));
  Answer staged = download(link);
  EXPECT_FALSE(staged.synchronous);
  ASSERT_TRUE(staged.result && staged.result->resolve());
  EXPECT_EQ(*staged.result->resolve(), dataOf(stage));
  EXPECT_EQ(server->requestCount(), 2u);
  // No environment of its own: the request takes the host's selection.
  EXPECT_EQ(server->requests()[1].header("environment"), std::optional<std::string>("stage"));

  host->setEnvironment(Environment::production);
  Answer back = download(link);
  EXPECT_TRUE(back.synchronous);
  EXPECT_EQ(*back.result->resolve(), dataOf(production));
  host->setEnvironment(Environment::stage);
  EXPECT_EQ(*download(link).result->resolve(), dataOf(stage));
  EXPECT_EQ(server->requestCount(), 2u);
}

TEST_P(DownloadImageTest, AnErrorReplyFailsAndIsCachedNowhere) {
  struct Case {
    std::string path;  // what the server is asked for
    std::string link;
    int status;
    Error expected;
  };
  const Case cases[] = {
      {"/api/v2/temp/o/a/view/r/downloadFile", server->url("/o/a/r/f/image?filepath=/gone.png"), 404,
       HTTPStatusError{404}},
      {"/img/broken.png", server->url("/img/broken.png"), 500, HTTPStatusError{500}},
      // The transport's own mapping comes first.
      {"/img/bad.png", server->url("/img/bad.png"), 400, CommonError::networkError(NetworkError::emptyResponse)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    server->on("GET", c.path, Reply::text(c.status, "<html>error page</html>"));
    Answer answer = download(c.link);
    ASSERT_TRUE(answer.result && answer.result->error());
    EXPECT_EQ(*answer.result->error(), c.expected) << answer.result->error()->description();
    EXPECT_EQ(Cacher::shared()->readDataForSourceUrl(c.link), std::nullopt);
  }
  EXPECT_EQ(Cacher::shared()->entryCount(), 0u);
}

TEST_P(DownloadImageTest, BytesThatAreNoImageAreTheAnswerButAreCachedNowhere) {
  // A sign-in page a proxy answers with 200, a file that is no image, a cut-off image: kept, each
  // would be the image from then on.
  const std::string cutGif = testing::kOnePixelGif.substr(0, testing::kOnePixelGif.size() - 6);
  struct Case {
    std::string path;  // what the server is asked for
    std::string link;
    std::string body;
    std::optional<std::string> fileURL;  // a platform file: its metadata-cache key
  };
  const Case cases[] = {
      {"/api/v2/temp/o/a/view/r/downloadFile", server->url("/o/a/r/f/image?filepath=/in.png"),
       "<html>please sign in</html>", server->url("/api/v2/temp/o/a/view/r/downloadFile?filepath=/in.png")},
      {"/files/report.pdf", server->url("/files/report.pdf"), "%PDF-1.4 report", std::nullopt},
      {"/img/cut.gif", server->url("/img/cut.gif"), cutGif, std::nullopt},
      {"/img/empty.png", server->url("/img/empty.png"), "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    server->on("GET", c.path, Reply::text(200, c.body));
    for (int call = 1; call <= 2; ++call) {
      const auto before = server->requestCount();
      Answer answer = download(c.link);
      ASSERT_TRUE(answer.result && answer.result->resolve()) << answer.result->error()->description();
      EXPECT_EQ(*answer.result->resolve(), dataOf(c.body));
      EXPECT_FALSE(answer.synchronous) << "call " << call << " came from the cache";
      EXPECT_EQ(server->requestCount(), before + 1);
    }
    EXPECT_EQ(Cacher::shared()->readDataForSourceUrl(c.link), std::nullopt);
    if (c.fileURL) {
      EXPECT_EQ(MintaraMetaTable().fetchMeta(MetaTableKeys::downloadedImage(*c.fileURL)), std::nullopt);
    }
  }
  EXPECT_EQ(Cacher::shared()->entryCount(), 0u);
}

TEST_P(DownloadImageTest, ATransportFailureArrivesUnchanged) {
  otherHost().on("GET", "/drop.png", Reply::drop());
  Answer answer = download(otherHost().url("/drop.png"));
  ASSERT_TRUE(answer.result && answer.result->error());
  EXPECT_TRUE(answer.result->error()->is<URLError>()) << answer.result->error()->description();
}

TEST_P(DownloadImageTest, BytesThatCannotBeCachedAreStillTheAnswer) {
  // The cache folder is a file: nothing can be written there.
  const auto caches = FileLocations::cachesDirectory();
  std::filesystem::remove_all(caches);
  std::filesystem::create_directories(caches.parent_path());
  std::ofstream(caches) << "not a folder";

  otherHost().on("GET", "/a.png", Reply::text(200, testing::kOnePixelGif));
  Answer answer = download(otherHost().url("/a.png"));
  ASSERT_TRUE(answer.result && answer.result->resolve());
  EXPECT_EQ(*answer.result->resolve(), dataOf(testing::kOnePixelGif));
  EXPECT_EQ(Cacher::shared()->entryCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, DownloadImageTest,
                         ::testing::Values(FakePlatformServer::Scheme::http, FakePlatformServer::Scheme::https),
                         [](const auto& info) {
                           return info.param == FakePlatformServer::Scheme::http ? "http" : "https";
                         });

}  // namespace
}  // namespace omcore
