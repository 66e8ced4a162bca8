/*
 * Runs the image download service against canned server replies and the metadata table, to pin
 * which replies reach the caller and which are also stored. A typical test registers a reply for a
 * path, builds a service on that URL, awaits execute() and then looks at readFromCache(), the row
 * count or the recorded requests. The server, reachability answer, SDK manager and database are
 * shared across the process, so the fixture sets them up before a test body runs.
 */
#include "omcore/storage/ImageDownloadAPIService.h"

#include <gtest/gtest.h>

#include <future>

#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Reachability.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/Await.h"
#include "testing/ServiceTest.h"
#include "testing/TestData.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;
using testing::Reply;

using testing::dataOf;

class ImageDownloadAPIServiceTest : public testing::StorageTest {
 protected:
  // The canned session goes in before anything can send a request, and the tables are awaited so
  // that a test can read and count rows from its first line.
  void SetUp() override {
    StorageTest::SetUp();
    session->install();
    Reachability::setOverride(true);
    SDKManager::setShared(std::make_shared<SDKManager>(host));
    await(DBManager::shared()->createTables());
  }

  void TearDown() override {
    // Passing nullopt drops the forced reachability answer, so that it does not carry over into a
    // later test in the same process.
    Reachability::setOverride(std::nullopt);
    StorageTest::TearDown();
    testing::CannedSession::uninstall();
  }

  std::int64_t metaRows() { return DBManager::shared()->db().count("om_mintara_meta"); }

  std::shared_ptr<testing::CannedSession> session = testing::CannedSession::make();
  // Bound to the object that session owns, so it has to be declared after session: members are
  // initialised in declaration order.
  testing::CannedSession& server = *session;
  std::shared_ptr<testing::TestFrameworkDelegate> host = std::make_shared<testing::TestFrameworkDelegate>();
};

TEST_F(ImageDownloadAPIServiceTest, TheDownloadedBytesAreKeptUnderTheURLText) {
  const std::string& first = testing::kOnePixelGif;
  // The reply is registered by path alone; the query is part of the URL and still shows in the
  // recorded target and in the cache key.
  server.on("GET", "/img/logo.png", Reply::text(200, first, {{"Content-Type", "image/gif"}}));
  const std::string url = server.url("/img/logo.png?size=2");
  ImageDownloadAPIService service(url, 0, std::nullopt);
  EXPECT_EQ(service.filePath, url);
  EXPECT_EQ(await(service.execute()), dataOf(first));
  // Stored before the promise fulfilled: the read right after finds it.
  EXPECT_EQ(MintaraMetaTable().fetchMeta(MetaTableKeys::downloadedImage(url)), dataOf(first));
  EXPECT_EQ(await(service.readFromCache()), dataOf(first));

  // Still one request after execute() and a cache read, so readFromCache() did not go to the
  // server. The assertion stops the test before an empty list is indexed.
  ASSERT_EQ(server.requestCount(), 1u);
  const auto request = server.requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/img/logo.png?size=2");
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  EXPECT_EQ(request.headerCount("environment"), 0u);

  // The second download replaces the row.
  server.on("GET", "/img/logo.png", Reply::text(200, testing::kTwoPixelGif));
  EXPECT_EQ(await(ImageDownloadAPIService(url, 0, std::nullopt).execute()), dataOf(testing::kTwoPixelGif));
  EXPECT_EQ(await(service.readFromCache()), dataOf(testing::kTwoPixelGif));
  EXPECT_EQ(metaRows(), 1);
}

TEST_F(ImageDownloadAPIServiceTest, TheTaggedOperationsHandBackTheTag) {
  const Data image = dataOf(testing::kOnePixelGif);
  server.on("GET", "/a.png", Reply::text(200, testing::kOnePixelGif));
  ImageDownloadAPIService service(server.url("/a.png"), 7, std::nullopt);
  EXPECT_EQ(await(service.executeWithTag()), std::make_pair(image, 7));
  EXPECT_EQ(await(service.readFromCacheWithTag()), std::make_pair(image, 7));
  // The tag is no part of the key: this service has tag -3 yet finds the row stored by the one
  // with tag 7, and hands back its own tag with it.
  EXPECT_EQ(await(ImageDownloadAPIService(server.url("/a.png"), -3, std::nullopt).readFromCacheWithTag()),
            std::make_pair(image, -3));
}

TEST_F(ImageDownloadAPIServiceTest, URLsThatDifferInCaseAreTwoKeys) {
  server.on("GET", "/img/A.png", Reply::text(200, testing::kOnePixelGif));
  server.on("GET", "/img/a.png", Reply::text(200, testing::kTwoPixelGif));
  await(ImageDownloadAPIService(server.url("/img/A.png"), 0, std::nullopt).execute());
  await(ImageDownloadAPIService(server.url("/img/a.png"), 0, std::nullopt).execute());
  // Both images are stored before either is read, so a key that ignored case would show the second
  // image under the first URL and leave one row.
  EXPECT_EQ(await(ImageDownloadAPIService(server.url("/img/A.png"), 0, std::nullopt).readFromCache()),
            dataOf(testing::kOnePixelGif));
  EXPECT_EQ(await(ImageDownloadAPIService(server.url("/img/a.png"), 0, std::nullopt).readFromCache()),
            dataOf(testing::kTwoPixelGif));
  EXPECT_EQ(metaRows(), 2);
}

TEST_F(ImageDownloadAPIServiceTest, TheGivenEnvironmentTravelsWithTheRequest) {
  server.on("GET", "/a.png", Reply::text(200, "a"));
  await(ImageDownloadAPIService(server.url("/a.png"), 0, EnvironmentInfo{Environment::stage, "42"}).execute());
  ASSERT_EQ(server.requestCount(), 1u);
  const auto request = server.requests()[0];
  EXPECT_EQ(request.header("environment"), "stage");
  EXPECT_EQ(request.header("demo_user_id"), "42");
}

TEST_F(ImageDownloadAPIServiceTest, AFailedDownloadRejectsAndStoresNothing) {
  server.on("GET", "/bad.png", Reply::text(400, "no"));
  ImageDownloadAPIService service(server.url("/bad.png"), 0, std::nullopt);
  auto error = awaitError(service.execute());
  ASSERT_TRUE(error.has_value());
  // A 400 ends as an empty-response network error, unlike 403, 404 and 500 in the next test, which
  // keep their status.
  EXPECT_EQ(*error, CommonError::networkError(NetworkError::emptyResponse)) << error->description();
  error = awaitError(service.readFromCache());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, OfflineError::noRecordFound);
  EXPECT_EQ(metaRows(), 0);
}

TEST_F(ImageDownloadAPIServiceTest, AnErrorPageIsNotTheFile) {
  for (long status : {403L, 404L, 500L}) {
    SCOPED_TRACE(status);
    server.on("GET", "/gone.png", Reply::text(status, "<html>not here</html>"));
    ImageDownloadAPIService service(server.url("/gone.png"), 0, std::nullopt);
    auto error = awaitError(service.execute());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, HTTPStatusError{status}) << error->description();
  }
  EXPECT_EQ(metaRows(), 0);
}

TEST_F(ImageDownloadAPIServiceTest, BytesThatAreNoImageAreTheAnswerButAreNotKept) {
  const std::string url = server.url("/img/logo.png");
  server.on("GET", "/img/logo.png", Reply::text(200, testing::kOnePixelGif));
  await(ImageDownloadAPIService(url, 0, std::nullopt).execute());
  // The first 20 bytes keep the GIF signature but not the whole picture, so this body would pass a
  // check that looked only at the signature.
  const std::string cutGif = testing::kOnePixelGif.substr(0, 20);
  for (const std::string& body : {std::string("<html>please sign in</html>"), std::string("%PDF-1.4"), cutGif}) {
    SCOPED_TRACE(body);
    server.on("GET", "/img/logo.png", Reply::text(200, body));
    EXPECT_EQ(await(ImageDownloadAPIService(url, 0, std::nullopt).execute()), dataOf(body));
    // The image kept before stays; the new bytes are kept nowhere.
    EXPECT_EQ(await(ImageDownloadAPIService(url, 0, std::nullopt).readFromCache()), dataOf(testing::kOnePixelGif));
  }
  server.on("GET", "/other.png", Reply::text(200, "<html>please sign in</html>"));
  ImageDownloadAPIService other(server.url("/other.png"), 0, std::nullopt);
  // With no earlier row for this URL, the unkept body shows as a miss; the one row counted at the
  // end is still the logo's.
  await(other.execute());
  auto error = awaitError(other.readFromCache());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, OfflineError::noRecordFound);
  EXPECT_EQ(metaRows(), 1);
}

TEST_F(ImageDownloadAPIServiceTest, AURLThatDoesNotParseBuildsNoRequest) {
  try {
    // The space in the path makes the URL invalid, and the constructor itself throws, so there is
    // no promise to await. FAIL() is reached only when construction succeeds.
    ImageDownloadAPIService service("https://h.test/a b.png", 0, std::nullopt);
    FAIL() << "built";
  } catch (const Error& error) {
    EXPECT_EQ(error, ParsingError::valueNotFound("URL"));
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ImageDownloadAPIServiceTest, RunsThroughTheRequestRunner) {
  server.on("GET", "/r.png", Reply::text(200, "runner"));
  std::promise<Result<Data>> delivered;
  loadAPI(ImageDownloadAPIService(server.url("/r.png"), 0, std::nullopt),
                        [&delivered](Result<Data> result) { delivered.set_value(std::move(result)); });
  auto future = delivered.get_future();
  // The bounded wait turns a callback that never comes into a test failure instead of a hang.
  ASSERT_EQ(future.wait_for(testing::promiseDeadline), std::future_status::ready);
  EXPECT_EQ(future.get().value(), dataOf("runner"));
}

}  // namespace
}  // namespace omcore
