/*
 * Sends downloads to a test server that records what it receives, then checks the path, query and
 * authorization header of each request and the bytes or error that come back. Each test registers
 * the server's reply before it executes the service, because the request is matched by method and
 * path. The file-name test at the end needs no server and calls the static function directly.
 */
#include "omcore/report/services/FileDownloadAPIService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/report/model/ReportHierarchy.h"
#include "testing/RecordFileFixture.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::Reply;

class FileDownloadAPIServiceTest : public testing::EndToEndTest {
 protected:
  static std::shared_ptr<const ComponentProtocol> report(const char* linkName) {
    return testing::recordFileReport(linkName);
  }
  static FileDownloadAPIServiceProperties properties() { return testing::recordFileProperties(); }
  static std::shared_ptr<const ReportHierarchy> road() { return testing::recordFileRoad(); }
  static DataBlock block() { return testing::recordFileBlock(); }
  /// The query without the language items the transport adds.
  static QueryList withoutLanguage(const testing::RecordedRequest& request) {
    QueryList items;
    for (auto& item : testing::queryItems(request)) {
      // Filters by name but keeps order and repeated names, which the comparisons rely on:
      // "recLinkID" may rightly appear twice.
      if (item.first != "om_language" && item.first != "om_locale") items.push_back(item);
    }
    return items;
  }
};
OMCORE_END_TO_END_SCHEMES(FileDownloadAPIServiceTest);

TEST_P(FileDownloadAPIServiceTest, RequestsByWhereTheFileSits) {
  const std::string linkedView = testing::kRecordFileLinkedView;
  const std::string blockInfo = testing::kRecordFileBlockInfo;
  struct Case {
    const char* name;
    std::string url;
    FileDownloadAPIServiceProperties properties;
    std::string path;
    QueryList query;
  };
  auto withRoad = properties();
  withRoad.hierarchy = road();
  auto withBlock = properties();
  withBlock.datablock = block();
  withBlock.baseRecordID = "b1";
  // A block without a base record id adds nothing: the path keeps record 42 and the query holds
  // just the file path.
  auto blockWithoutBase = properties();
  blockWithoutBase.datablock = block();
  // Has both a base record and a parent road. The road decides the path (Parents/p9), while
  // "recLinkID" stays b1, because the block sets it first and the road doesn't add a second one.
  auto everything = withBlock;
  everything.hierarchy = road();
  auto supplementary = properties();
  supplementary.baseRecordID = "b1";
  supplementary.datablock = block();
  // The map sorts by name, so "recLinkID" goes before "zone". The "&" and the space check the
  // encoding: sent raw, the "&" would split the value into two items.
  supplementary.supplementaryParameters = {{"recLinkID", "extra"}, {"zone", "a&b c"}};
  // The hosts in these URLs play no part in where the request goes; only the file name is taken
  // from them, while path and context come from the properties.
  const std::vector<Case> cases = {
      {"filepath query item", "https://platform.test/x?filepath=/1719/photo.jpg", properties(),
       "/api/v2/acme/orders/report/All_Orders/42/Photo/downloadfile", {{"filepath", "1719photo.jpg"}}},
      {"last path component", "https://elsewhere.example/images/photo.jpg", properties(),
       "/api/v2/acme/orders/report/All_Orders/42/Photo/downloadfile", {{"filepath", "photo.jpg"}}},
      {"parent report and record", "/f?filepath=a.png", withRoad,
       "/api/v2/acme/orders/report/Parents/p9/Photo/downloadfile",
       {{"filepath", "a.png"}, {"linkedviewinfo", linkedView}, {"recLinkID", "p9"}}},
      {"related block with base record", "/f?filepath=a.png", withBlock,
       "/api/v2/acme/orders/report/All_Orders/b1/Photo/downloadfile",
       {{"filepath", "a.png"}, {"relatedblockinfo", blockInfo}, {"recLinkID", "b1"}}},
      {"related block without base record", "/f?filepath=a.png", blockWithoutBase,
       "/api/v2/acme/orders/report/All_Orders/42/Photo/downloadfile", {{"filepath", "a.png"}}},
      {"recLinkID once with block and road", "/f?filepath=a.png", everything,
       "/api/v2/acme/orders/report/Parents/p9/Photo/downloadfile",
       {{"filepath", "a.png"}, {"relatedblockinfo", blockInfo}, {"recLinkID", "b1"}, {"linkedviewinfo", linkedView}}},
      {"supplementary recLinkID sent again", "/f?filepath=a.png", supplementary,
       "/api/v2/acme/orders/report/All_Orders/b1/Photo/downloadfile",
       {{"filepath", "a.png"}, {"relatedblockinfo", blockInfo}, {"recLinkID", "b1"}, {"recLinkID", "extra"},
        {"zone", "a&b c"}}},
  };
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone);
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->on("GET", c.path, Reply::text(200, "bytes of " + std::string(c.name)));
    const auto data = testing::await(FileDownloadAPIService(c.url, c.properties).execute());
    EXPECT_EQ(stringFromData(data), "bytes of " + std::string(c.name));
    const auto requests = server->requests();
    // The recorded list grows across the cases, so the running count proves that each download
    // sent exactly one request.
    ASSERT_EQ(requests.size(), ++sent);
    const auto& request = requests.back();
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(withoutLanguage(request), c.query);
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
    EXPECT_EQ(testing::queryItems(request).size(), c.query.size() + 1) << "one language item";
  }
}

TEST_P(FileDownloadAPIServiceTest, DirectURLGoesToTheConfiguredServer) {
  // The length is given because the text starts with a zero byte; without it the string would end
  // there and be empty. The bytes also show that the reply isn't treated as text on its way back.
  server->on("GET", "/some/file.bin", Reply::text(200, std::string("\x00\x01\xff", 3)));
  // The foreign host and port 8443 must be dropped, and "flag", which has no value, is not sent.
  const auto service = FileDownloadAPIService::directDownload("https://cdn.elsewhere.example:8443/some/file.bin?k=v&flag&e=a%20b");
  const auto data = testing::await(service.execute());
  EXPECT_EQ(data, (Data{0x00, 0x01, 0xff}));
  const auto request = onlyRequest();
  EXPECT_EQ(request.path, "/some/file.bin");
  // Compared without the language filter, so this also shows that a direct download adds no
  // language items.
  EXPECT_EQ(testing::queryItems(request), (QueryList{{"k", "v"}, {"e", "a b"}}));
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
}

TEST_P(FileDownloadAPIServiceTest, StatusFailuresReject) {
  server->on("GET", "/api/v2/acme/orders/report/All_Orders/42/Photo/downloadfile", Reply::text(400, "bad"));
  const auto error = testing::awaitError(FileDownloadAPIService("/p.png", properties()).execute());
  ASSERT_TRUE(error);
  // A 400 rejects with the transport's own error, unlike the statuses in the next test, which end
  // in `HTTPStatusError`.
  EXPECT_EQ(*error, Error(CommonError::networkError(NetworkError::emptyResponse)));
}

TEST_P(FileDownloadAPIServiceTest, AnErrorPageIsNeverTheFile) {
  const std::string path = "/api/v2/acme/orders/report/All_Orders/42/Photo/downloadfile";
  // These replies arrive with a body that could pass for file content, so the status has to be
  // checked before the bytes are handed out.
  for (int status : {404, 500, 503}) {
    SCOPED_TRACE(status);
    server->on("GET", path, Reply::text(status, "<html>not here</html>"));
    const auto error = testing::awaitError(FileDownloadAPIService("/p.png", properties()).execute());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, Error(HTTPStatusError{status})) << testing::describe(error);
  }
}

TEST(FileDownloadAPIServiceFileName, FromTheURL) {
  struct Case {
    const char* url;
    const char* name;
  };
  // The slashes are still there, since they are removed only when the request is built. The second
  // row shows that the first name containing "filepath" wins, the fourth that such a name without
  // a value falls back to the path.
  for (const auto& c : std::vector<Case>{{"https://h/x?filepath=/1719/photo.jpg", "/1719/photo.jpg"},
                                         {"https://h/x?myfilepath=/a.png&filepath=/b.png", "/a.png"},
                                         {"https://h/images/photo.jpg", "/photo.jpg"},
                                         {"https://h/images/photo.jpg?filepath", "/photo.jpg"},
                                         {"https://h/images/photo.jpg?other=1", "/photo.jpg"},
                                         {"not a url", ""}}) {
    EXPECT_EQ(FileDownloadAPIService::fileName(c.url), c.name) << c.url;
  }
}

}  // namespace
}  // namespace omcore
