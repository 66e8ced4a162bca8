/*
 * Runs `fetchProfileImage` against a canned server and the real file cache, then checks the
 * settled result, the requests the server recorded and the bytes left on disk. The fixture
 * supplies the configuration, the canned contacts server and direct access to cache files. Cache
 * files and replies have to be in place before the fetch, because the cache is read during the
 * call itself. Planted files that do not decode force a download, and their unchanged bytes then
 * show that a failed fetch wrote nothing.
 */
#include "omcore/collaboration/OMUserAPIService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/URLError.h"
#include "omcore/storage/Cacher.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using testing::dataOf;
using testing::Reply;

// A 1x1 blue GIF and a 2x1 one, different bytes that both decode.
const std::string kBlueGif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19) +
                             std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00\x3b", 16);
// Differs from the first GIF only in the width byte after "GIF89a" (2, not 1), so `width()` tells
// which image was answered. The explicit lengths 19 and 16 keep the NUL bytes, at which a plain
// literal would be cut.
const std::string kWideGif = std::string("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19) +
                             std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00\x3b", 16);

Reply imageReply(const std::string& bytes) { return Reply::text(200, bytes, {{"Content-Type", "image/gif"}}); }

class OMUserAPIServiceTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    testing::ServiceTest::SetUp();
    // Neither optional value is set, yet the downloads are expected at contacts.platform.test and
    // not at the host named here.
    host->setConfiguration(MintaraConfiguration{"https://eu.platform.test", std::nullopt, std::nullopt});
  }

  /// Answers GET `path` on the contacts server the configuration above names.
  void onContacts(const std::string& path, testing::CannedReply reply) {
    server->onServer("contacts.platform.test", "GET", path, std::move(reply));
  }

  fs::path cacheFile(const std::string& name) const { return Cacher::shared()->destination() / name; }

  // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
  void writeCacheFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(cacheFile(name), std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good());
  }

  // A file that cannot be opened gives nothing, an empty one gives an empty string, so the two
  // stay distinct in comparisons.
  std::optional<std::string> readCacheFile(const std::string& name) const {
    std::ifstream in(cacheFile(name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  /// The server of each request sent, as scheme and host.
  std::vector<std::string> askedURLs() {
    std::vector<std::string> asked;
    for (const auto& request : server->requests()) asked.push_back(request.scheme + "://" + request.host);
    return asked;
  }
};


TEST_F(OMUserAPIServiceTest, DownloadsFromTheContactsServerAndCachesTheBytes) {
  struct Case {
    std::string ouid;
    std::string target;
  };
  // The second ouid needs escaping: with a bare "&" the ID would end at "a b" and "c=d" would
  // become a parameter of its own. The "=" is expected to stay as it is.
  const std::vector<Case> cases = {
      {"9001", "/file/download?fs=thumb&ID=9001&t=user"},
      {"a b&c=d", "/file/download?fs=thumb&ID=a%20b%26c=d&t=user"},
  };
  onContacts("/file/download", imageReply(kBlueGif));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ouid);
    // The server's record grows over the loop, so each round counts from here. The ouids have
    // separate cache files, which is why the second round misses the cache too and sends one
    // request.
    const std::size_t before = server->requestCount();
    auto result = testing::settle(OMUserAPIService::fetchProfileImage(c.ouid));
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    ASSERT_TRUE(result.value().has_value());
    EXPECT_EQ(result.value()->data(), dataOf(kBlueGif));
    EXPECT_EQ(result.value()->width(), 1);

    auto requests = server->requests();
    // Has to stop the test on failure, since `back()` on an empty list is undefined.
    ASSERT_EQ(requests.size(), before + 1);
    const auto& request = requests.back();
    EXPECT_EQ(request.method, "GET");
    // No language items, no environment headers, the host's token.
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
    EXPECT_EQ(request.headerCount("environment"), 0u);
    EXPECT_TRUE(request.body.empty());

    // The file bears the ouid itself, "a b&c=d", not the escaped form from the URL.
    EXPECT_EQ(readCacheFile(c.ouid), kBlueGif);
  }
  // The server is the configuration's contacts server.
  EXPECT_EQ(askedURLs(), (std::vector<std::string>(cases.size(), "https://contacts.platform.test")));
}

// No canned reply is set up, and the width of 2 ties the answer to the planted file.
TEST_F(OMUserAPIServiceTest, ACachedImageIsAnsweredAtOnceWithoutARequest) {
  writeCacheFile("9001", kWideGif);
  auto promise = OMUserAPIService::fetchProfileImage("9001");
  // Read and decoded on the caller's thread: the promise is settled when it is returned.
  ASSERT_TRUE(promise.isFulfilled());
  auto result = testing::settle(promise);
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  ASSERT_TRUE(result.value().has_value());
  EXPECT_EQ(result.value()->width(), 2);
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(OMUserAPIServiceTest, ACacheFileThatIsNoImageIsReplacedByTheDownload) {
  // Starts with a valid GIF signature but has no image behind it, so only a real decode can find
  // that the file is unusable.
  writeCacheFile("9001", "GIF89a but not really");
  onContacts("/file/download", imageReply(kWideGif));
  auto result = testing::settle(OMUserAPIService::fetchProfileImage("9001"));
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  ASSERT_TRUE(result.value().has_value());
  EXPECT_EQ(result.value()->width(), 2);
  EXPECT_EQ(server->requestCount(), 1u);
  EXPECT_EQ(readCacheFile("9001"), kWideGif);
}

TEST_F(OMUserAPIServiceTest, AReplyThatIsNoImageGivesNoImageAndTouchesNoFile) {
  // An empty body, a JSON error and a GIF cut after 20 bytes: its header and colour table (19
  // bytes) and the first byte of the image block.
  const std::vector<std::string> bodies = {"", R"({"code":9000,"message":"no photo"})", kBlueGif.substr(0, 20)};
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    // These bytes do not decode, so the fetch goes on to the server. Writing them in each round
    // keeps the rounds independent.
    writeCacheFile("broken", "old bytes");
    onContacts("/file/download", Reply::text(200, body));
    auto result = testing::settle(OMUserAPIService::fetchProfileImage("broken"));
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    EXPECT_FALSE(result.value().has_value());
    EXPECT_EQ(readCacheFile("broken"), "old bytes");

    // With no earlier file, the same reply must not leave a new one behind, not even an empty one.
    auto fresh = testing::settle(OMUserAPIService::fetchProfileImage("nobody"));
    ASSERT_TRUE(fresh.isSuccess()) << testing::describe(fresh.error());
    EXPECT_FALSE(fresh.value().has_value());
    EXPECT_FALSE(fs::exists(cacheFile("nobody")));
  }
}

TEST_F(OMUserAPIServiceTest, ErrorStatusesRejectAndLeaveTheFile) {
  struct Case {
    int status;
    std::string body;
    Error expected;
  };
  // 500, 404 and 403 reach the reader, whose status check runs before decoding and rejects with
  // the number. The 401 with code 1030 and the empty 400 are expected as `CommonError` values
  // instead.
  const std::vector<Case> cases = {
      // An error page that happens to hold an image is still no thumbnail.
      {500, kWideGif, HTTPStatusError{500}},
      {404, "not found", HTTPStatusError{404}},
      {403, "", HTTPStatusError{403}},
      {401, R"({"code":1030})", CommonError::authError(AuthError::invalidToken)},
      {400, "", CommonError::networkError(NetworkError::emptyResponse)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    writeCacheFile("9001", "old bytes");
    onContacts("/file/download", Reply::text(c.status, c.body));
    auto result = testing::settle(OMUserAPIService::fetchProfileImage("9001"));
    // Comparing optionals makes an unexpected success a plain mismatch, with no empty error to
    // dereference.
    EXPECT_EQ(result.error(), std::optional<Error>(c.expected)) << testing::describe(result.error());
    EXPECT_EQ(readCacheFile("9001"), "old bytes");
  }
}

// The folder cannot be read as an image, so the download runs and its GIF decodes. The save then
// throws inside the reader, and the promise rejects although the picture itself was good.
TEST_F(OMUserAPIServiceTest, AFailedWriteRejectsWithTheFileError) {
  // A folder in the file's place cannot be replaced by the new file.
  fs::create_directories(cacheFile("9001") / "inside");
  onContacts("/file/download", imageReply(kBlueGif));
  auto result = testing::settle(OMUserAPIService::fetchProfileImage("9001"));
  ASSERT_FALSE(result.isSuccess());
  EXPECT_TRUE(result.error()->is<FileError>()) << testing::describe(result.error());
  // The folder and its content must survive: the failed save may not clear the path first.
  EXPECT_TRUE(fs::is_directory(cacheFile("9001") / "inside"));
}

TEST_F(OMUserAPIServiceTest, AnOuidThatCannotBeAFileNameIsRefusedWithoutARequest) {
  // A decodable file one level up, where "../x" would lead.
  writeCacheFile("x", kBlueGif);
  // The NUL case is split into two literals because "\001" would be read as one octal character;
  // its length of 5 counts 9, 0, NUL, 0 and 1. The 201 digits are one byte over the limit, and the
  // last entry is not valid UTF-8.
  const std::vector<std::string> ouids = {
      "", ".", "..", "../x", "a/b", "/etc/passwd", std::string("90\0" "01", 5), ".hidden", "a\\b", "a\nb",
      std::string(201, '7'), "\xff\xfe",
  };
  for (const auto& ouid : ouids) {
    SCOPED_TRACE(ouid);
    auto result = testing::settle(OMUserAPIService::fetchProfileImage(ouid));
    EXPECT_EQ(result.error(), std::optional<Error>(RequestError::invalidRequest)) << testing::describe(result.error());
  }
  // Checked once after the loop, so it covers all the ouids together.
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(OMUserAPIServiceTest, TransportFailuresRejectUnchanged) {
  // The failure has to arrive as the same `URLError` with its code, not wrapped in a
  // `CommonError`.
  onContacts("/file/download", testing::CannedReply::failure(URLError::cannotConnectToHost));
  writeCacheFile("9001", "old bytes");
  auto result = testing::settle(OMUserAPIService::fetchProfileImage("9001"));
  ASSERT_FALSE(result.isSuccess());
  ASSERT_TRUE(result.error()->is<URLError>()) << testing::describe(result.error());
  EXPECT_EQ(result.error()->as<URLError>().code, URLError::cannotConnectToHost);
  EXPECT_EQ(readCacheFile("9001"), "old bytes");
}

TEST_F(OMUserAPIServiceTest, BeforeConfigurationACacheMissFailsWithoutARequest) {
  // Undoes the configuration made by `SetUp`. The request is built before the cache is read, but
  // its error is only used after the miss, so this test needs "9001" to have no cache file.
  SDKManager::setShared(nullptr);
  auto result = testing::settle(OMUserAPIService::fetchProfileImage("9001"));
  EXPECT_EQ(result.error(), std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)))
      << testing::describe(result.error());
  EXPECT_EQ(server->requestCount(), 0u);
}

}  // namespace
}  // namespace omcore
