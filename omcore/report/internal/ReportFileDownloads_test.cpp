// The report façade's file downloads over the wire (HTTP and HTTPS), with the image and file cache.

#include "omcore/report/internal/ReportFileDownloads.h"

#include <gtest/gtest.h>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/report/model/Record.h"
#include "omcore/storage/Cacher.h"
#include "testing/ServiceTest.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using testing::Reply;

// Bytes that decode as an image.
const std::string& kReportFileGif = testing::kOnePixelGif;

// Each test checks a download from both ends: the result the completion receives and the requests
// the test server recorded. The cache is shared state, so whether a second download of a link
// reaches the server depends on what an earlier one left there.
class ReportFileDownloadTest : public testing::EndToEndTest {
 protected:
  // The segments repeat the values in photoProperties(): "acme", "orders", "All_Orders", record
  // "42" and field "Photo". A change to one needs the same change in the other, or the server has
  // no reply registered for the request.
  static constexpr const char* kEndpoint = "/api/v2/acme/orders/report/All_Orders/42/Photo/downloadfile";
  static FileDownloadAPIServiceProperties photoProperties() {
    FileDownloadAPIServiceProperties p;
    p.component = std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders",
                                                     ComponentType::report, std::nullopt, std::nullopt, false,
                                                     std::nullopt);
    // With no hierarchy, data block or base record set, the record addressed is this one and no
    // related-report items are added.
    p.recordID = "42";
    p.fieldLinkName = "Photo";
    return p;
  }
  /// A file link as a report reply gives it (any host; only its file name is sent). Without an
  /// extension of its own, so the cache names the file by what the bytes are.
  static std::string photoLink() { return "https://files.platform.test/images/photo"; }
  // Wraps a link and its download properties as an image column's file value, the form
  // downloadRecordValueFile unpacks again before handing both to downloadReportFile.
  static RecordValue fileValue(std::string url, std::optional<FileDownloadAPIServiceProperties> properties) {
    Column column("Photo", "Photo", ColumnType::image, ColumnProperty::none(), true, true, ColumnAccessType::report);
    return RecordValue{column, RecordValueKind::file(RecordFile{std::nullopt, std::move(url), std::move(properties)})};
  }
  // Calls downloadReportFile directly, past the check of the value's kind, so a test can pair any
  // link with properties or with none.
  testing::Delivery<Data> download(const std::string& url, const std::optional<FileDownloadAPIServiceProperties>& p) {
    return testing::deliver<Data>([&](auto completion) { detail::downloadReportFile(url, p, completion); });
  }
};
OMCORE_END_TO_END_SCHEMES(ReportFileDownloadTest);

TEST_P(ReportFileDownloadTest, AValueThatIsNoFileFailsBeforeTheCallReturns) {
  Column column("Name", "Name", ColumnType::singleline, ColumnProperty::none(), true, true, ColumnAccessType::report);
  // The text looks like a file name, but the kind of the value decides, not its content: a text
  // value is refused even when it reads "photo.gif".
  auto delivery = testing::deliver<Data>([&](auto completion) {
    detail::downloadRecordValueFile(RecordValue{column, RecordValueKind::text("photo.gif")}, completion);
  });
  EXPECT_EQ(delivery.result.error(), std::optional<Error>(ReportError::invalidRecordValue()));
  // Answered inline and with an empty request list: the refusal comes before any network work
  // starts.
  EXPECT_TRUE(delivery.inline_);
  EXPECT_TRUE(server->requests().empty());
}

TEST_P(ReportFileDownloadTest, AFileGoesThroughTheReportEndpointOnceThenComesFromTheCache) {
  server->on("GET", kEndpoint, Reply::text(200, kReportFileGif, {{"Content-Type", "image/gif"}}));
  auto first = testing::deliver<Data>(
      [&](auto completion) { detail::downloadRecordValueFile(fileValue(photoLink(), photoProperties()), completion); });
  ASSERT_TRUE(first.result.resolve()) << testing::describe(first.result.error());
  EXPECT_EQ(*first.result.resolve(), testing::dataOf(kReportFileGif));
  // A download that went over the network answers on the default queue, while the cached one
  // further down answers inline, so a caller has to cope with both.
  EXPECT_TRUE(first.onDefaultQueue);
  auto request = onlyRequest();
  EXPECT_EQ(request.path, kEndpoint);
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  EXPECT_EQ(testing::queryItems(request).front(), (std::pair<std::string, std::string>{"filepath", "photo"}));
  // The cache entry is looked up by the link the caller gave, not by the endpoint address that was
  // really asked.
  auto stored = Cacher::shared()->fileUrlForSourceUrl(photoLink());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->extension(), ".jpg") << "an image is kept with the image hint";

  // The first download went through downloadRecordValueFile and this one goes straight to
  // downloadReportFile. Both use the same link, so they meet in the same cache entry.
  auto second = download(photoLink(), photoProperties());
  ASSERT_TRUE(second.result.resolve()) << testing::describe(second.result.error());
  EXPECT_EQ(*second.result.resolve(), testing::dataOf(kReportFileGif));
  EXPECT_TRUE(second.inline_) << "a cached file answers on the caller's thread";
  EXPECT_EQ(server->requests().size(), 1u);
}

TEST_P(ReportFileDownloadTest, WithoutPropertiesTheLinkItselfIsFetchedWithoutTheToken) {
  server->on("GET", "/files/report.pdf", Reply::text(200, "%PDF-1.4 report"));
  // The link needs the server's scheme and host in front, because a download without properties
  // refuses a bare path.
  const std::string link = server->url("/files/report.pdf");
  auto delivery = download(link, std::nullopt);
  ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
  EXPECT_EQ(*delivery.result.resolve(), testing::dataOf("%PDF-1.4 report"));
  auto request = onlyRequest();
  EXPECT_EQ(request.path, "/files/report.pdf");
  // A plain link may point to any host, so the request must not carry the platform's token.
  EXPECT_FALSE(request.header("Authorization"));
  EXPECT_EQ(Cacher::shared()->readDataForSourceUrl(link), testing::dataOf("%PDF-1.4 report"));
  // Bytes that are no image get no image hint.
  server->on("GET", "/files/report", Reply::text(200, "%PDF-1.4 report"));
  // Unlike "report.pdf", this link has no extension of its own, so a hint, had one been given,
  // would show in the stored file's name.
  ASSERT_TRUE(download(server->url("/files/report"), std::nullopt).result.resolve());
  auto stored = Cacher::shared()->fileUrlForSourceUrl(server->url("/files/report"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->extension(), "");
}

TEST_P(ReportFileDownloadTest, AnErrorStatusFailsAndNothingIsCached) {
  const std::string plainLink = server->url("/files/missing.pdf");
  struct Case {
    const char* name;
    std::string link;
    std::optional<FileDownloadAPIServiceProperties> properties;
    const char* path;
  };
  // In the first row the link and the path differ: the request arrives at the report endpoint, but
  // the cache is checked under the link. In the second row the path is simply the link's own.
  const std::vector<Case> cases = {{"report endpoint", photoLink(), photoProperties(), kEndpoint},
                                   {"plain link", plainLink, std::nullopt, "/files/missing.pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both statuses use the same link. If the 404 page were cached, the next round would deliver
    // it as a success instead of failing with 500.
    for (int status : {404, 500}) {
      server->on("GET", c.path, Reply::text(status, "<html>error page</html>"));
      auto failed = download(c.link, c.properties);
      EXPECT_EQ(failed.result.error(), std::optional<Error>(HTTPStatusError{status}))
          << testing::describe(failed.result.error());
      EXPECT_FALSE(Cacher::shared()->readDataForSourceUrl(c.link));
    }
    server->on("GET", c.path, Reply::text(200, "the file"));
    // The failed attempts are already in the server's list, so the count is taken here and the
    // good download must add exactly one.
    const auto before = server->requests().size();
    auto good = download(c.link, c.properties);
    ASSERT_TRUE(good.result.resolve()) << testing::describe(good.result.error());
    EXPECT_EQ(*good.result.resolve(), testing::dataOf("the file"));
    EXPECT_EQ(server->requests().size(), before + 1) << "nothing was served from the cache";
  }
}

TEST_P(ReportFileDownloadTest, TheSubformImageGoesToTheConfiguredServerOnceThenComesFromTheCache) {
  server->on("GET", "/sub/form/image", Reply::text(200, kReportFileGif));
  // The host and port are not the test server's. That the request still arrives there shows that
  // only the path and query of the link are used.
  const std::string link = "https://cdn.elsewhere.example:8443/sub/form/image?filepath=/9/p.gif";
  int calls = 0;
  auto first = testing::deliver<Data>([&](auto completion) {
    // The wrapper counts the answers to the first download. The count is read only at the end of
    // the test, after the second download, so a late repeated answer would show as well.
    detail::downloadSubFormFile(link, [&calls, completion](Result<Data> result) {
      ++calls;
      completion(std::move(result));
    });
  });
  ASSERT_TRUE(first.result.resolve()) << testing::describe(first.result.error());
  auto request = onlyRequest();
  EXPECT_EQ(request.path, "/sub/form/image");
  // The subform route passes the query on unchanged, slashes included. The report endpoint instead
  // reduces such a value to a file name, as "9p.gif" in the table of links below.
  EXPECT_EQ(testing::queryItems(request), (testing::QueryList{{"filepath", "/9/p.gif"}}));
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");

  auto second = testing::deliver<Data>([&](auto completion) { detail::downloadSubFormFile(link, completion); });
  ASSERT_TRUE(second.result.resolve());
  EXPECT_EQ(*second.result.resolve(), testing::dataOf(kReportFileGif));
  EXPECT_TRUE(second.inline_);
  EXPECT_EQ(server->requests().size(), 1u);
  EXPECT_EQ(calls, 1);
}

TEST_P(ReportFileDownloadTest, AParsedFileWhoseLinkHasNoHostGoesToTheConfiguredServerOnce) {
  // The platform gives a record's file as a path on itself; with the report's download properties
  // it is asked for at the report's endpoint, whatever the link's own host would be.
  server->on("GET", kEndpoint, Reply::text(200, kReportFileGif));
  const std::string link = "/api/v2/acme/orders/report/All_Orders/42/Photo/downloadfile?filepath=/1719/photo";
  // The parser is given the report and, in the call below, the record ID "42". Together with the
  // column's link name they make up the download properties it attaches to the file.
  const RecordParser parser{photoProperties().component, std::nullopt, nullptr, std::nullopt, std::nullopt, std::nullopt,
                            JSONDictionary()};
  Column column("Photo", "Photo", ColumnType::image, ColumnProperty::none(), true, true, ColumnAccessType::report);
  const RecordValue value =
      parser.recordValue(JSONDictionary(JSON{{"Photo", JSON::array({JSON{{"size", "35"}, {"value", link}}})}}), column, "42");
  const auto* files = value.value.getIf<std::vector<RecordValueKind>>();
  // Stops the test here when the value did not parse as a list of one, since front() below needs a
  // list with an entry.
  ASSERT_TRUE(files && files->size() == 1u);
  // The parsed value is a list, while the download takes a single file, so the one entry is lifted
  // out and given the same column.
  const RecordValue file(value.sharedColumn(), files->front());
  // Without properties the link would be fetched as it stands and, having no host, be refused with
  // invalidURL.
  ASSERT_TRUE(file.value.getIf<RecordFile>() && file.value.getIf<RecordFile>()->apiServiceProperties);

  auto first = testing::deliver<Data>([&](auto completion) { detail::downloadRecordValueFile(file, completion); });
  ASSERT_TRUE(first.result.resolve()) << testing::describe(first.result.error());
  EXPECT_EQ(*first.result.resolve(), testing::dataOf(kReportFileGif));
  auto request = onlyRequest();
  EXPECT_EQ(request.path, kEndpoint);
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  // The name comes from the link's own "filepath" item, not from its last segment "downloadfile".
  // The slashes of "/1719/photo" are dropped, which leaves "1719photo".
  EXPECT_EQ(testing::queryItems(request).front(), (std::pair<std::string, std::string>{"filepath", "1719photo"}));

  auto second = testing::deliver<Data>([&](auto completion) { detail::downloadRecordValueFile(file, completion); });
  ASSERT_TRUE(second.result.resolve()) << testing::describe(second.result.error());
  EXPECT_TRUE(second.inline_) << "kept in the cache under the link as given";
  EXPECT_EQ(server->requests().size(), 1u);
}

TEST_P(ReportFileDownloadTest, WhichLinksEachDownloadTakes) {
  // A link with download properties and a subform link go to the configured server (the link
  // only names the file), so a path without host is theirs; a plain download fetches the link
  // itself and takes only http and https with a host. Other schemes, and links that name no file,
  // are refused at once.
  server->on("GET", "/api/v2/acme/orders/report/All_Orders/42/Photo/downloadfile", Reply::text(200, "file"));
  server->on("GET", "/photo.gif", Reply::text(200, "file"));
  server->on("GET", "/sub/p.gif", Reply::text(200, "file"));
  // One row holds a link and what each of the three downloads should make of it.
  struct Case {
    std::string link;
    std::optional<std::string> filepath;  // with properties; none: refused
    std::optional<std::string> subformPath;  // none: refused
    bool plainFetched;
  };
  const std::vector<Case> cases = {
      {"photo.gif", "photo.gif", "/photo.gif", false},
      {"/sub/p.gif?filepath=/9/p.gif", "9p.gif", "/sub/p.gif", false},
      {server->url("/photo.gif"), "photo.gif", "/photo.gif", true},
      {"file:///etc/passwd", std::nullopt, std::nullopt, false},
      {"ftp://127.0.0.1/x.pdf", std::nullopt, std::nullopt, false},
      {"javascript:alert(1)", std::nullopt, std::nullopt, false},
      {"https://", std::nullopt, std::nullopt, false},
      {"", std::nullopt, std::nullopt, false},
      {"?filepath=", std::nullopt, std::nullopt, false},
  };
  const auto refused = std::optional<Error>(CommonError::responseError(ResponseError::invalidURL));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // The running count of expected requests, raised just before each one is checked. In the first
    // row it goes from 0 to 1 for the report endpoint and to 2 for the subform, then stays at 2
    // because the plain download is refused.
    std::size_t sent = server->requests().size();
    auto withProperties = download(c.link, photoProperties());
    if (c.filepath) {
      ASSERT_TRUE(withProperties.result.resolve()) << testing::describe(withProperties.result.error());
      ASSERT_EQ(server->requests().size(), ++sent);
      EXPECT_EQ(server->requests().back().path, kEndpoint);
      EXPECT_EQ(testing::queryItems(server->requests().back()).front(),
                (std::pair<std::string, std::string>{"filepath", *c.filepath}));
    } else {
      EXPECT_EQ(withProperties.result.error(), refused);
      EXPECT_TRUE(withProperties.inline_);
    }
    Cacher::setShared(nullptr);  // each download below asks the server again
    auto subform = testing::deliver<Data>([&](auto completion) { detail::downloadSubFormFile(c.link, completion); });
    if (c.subformPath) {
      ASSERT_TRUE(subform.result.resolve()) << testing::describe(subform.result.error());
      ASSERT_EQ(server->requests().size(), ++sent);
      EXPECT_EQ(server->requests().back().path, *c.subformPath);
    } else {
      // No count is checked here, but a request sent by mistake would still show: the plain
      // download of a refused link compares the total with the same count.
      EXPECT_EQ(subform.result.error(), refused);
    }
    Cacher::setShared(nullptr);
    auto plain = download(c.link, std::nullopt);
    if (c.plainFetched) {
      ASSERT_TRUE(plain.result.resolve()) << testing::describe(plain.result.error());
      ASSERT_EQ(server->requests().size(), ++sent);
      // This link points to the configured server itself, and even so the plain download leaves
      // the token out.
      EXPECT_FALSE(server->requests().back().header("Authorization"));
    } else {
      EXPECT_EQ(plain.result.error(), refused);
      EXPECT_EQ(server->requests().size(), sent);
    }
    // Empties the cache for the next row as well, so its first download also has to reach the
    // server.
    Cacher::setShared(nullptr);
  }
}

TEST_P(ReportFileDownloadTest, BeforeConfigurationNothingIsSent) {
  SDKManager::setShared(nullptr);
  // The link and properties are ones that succeed in the tests above, so the missing configuration
  // is the only cause left for the failure.
  auto delivery = download(photoLink(), photoProperties());
  EXPECT_EQ(delivery.result.error(), std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)));
  EXPECT_TRUE(delivery.inline_);
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace omcore
