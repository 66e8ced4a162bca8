/*
 * Checks the logo download at two levels. Table-driven cases feed hand-made headers straight to
 * companyLogoResponse, while the fixture tests run whole calls against a scripted server and
 * settle the promise before looking at the result. Together they pin the path, the query, the file
 * name rule, the retry and the replaceable request.
 */
#include "omcore/app/CompanyLogoDownloadAPIService.h"

#include <gtest/gtest.h>

#include <atomic>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/URLError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::queryItems;
using testing::Reply;

using testing::dataOf;

struct DispositionCase {
  const char* title;
  // Nothing means the reply has no such header, which is a different case from a header with an
  // empty value.
  std::optional<std::string> header;
  std::optional<std::string> fileName;  ///< nothing: the reply fails with invalidResponse
};

class CompanyLogoResponse : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(CompanyLogoResponse, TakesTheFileNameFromContentDisposition) {
  HTTPURLResponse response;
  response.statusCode = 200;
  // The name is stored in lower case while companyLogoResponse asks for "Content-Disposition", so
  // the table passes only if the lookup ignores case.
  if (GetParam().header) response.headers.emplace_back("content-disposition", *GetParam().header);
  // The explicit length of 8 keeps the zero byte and the byte after it; without it the string
  // would stop at the zero.
  const Data body = dataOf(std::string("\x89PNG\r\n\0\x01", 8));
  auto error = testing::thrownError([&] {
    auto logo = companyLogoResponse(body, response);
    // A failed ASSERT returns from the lambda only, so the checks on the error below still run.
    ASSERT_TRUE(GetParam().fileName.has_value()) << "succeeded with " << logo.fileName;
    EXPECT_EQ(logo.fileName, *GetParam().fileName);
    EXPECT_EQ(logo.data, body);
  });
  if (GetParam().fileName) {
    // The description is evaluated only when the comparison fails, and then error holds a value.
    EXPECT_EQ(error, std::nullopt) << error->description();
  } else {
    EXPECT_EQ(error, Error(NetworkError::invalidResponse));
  }
}

// For a=b.png the parts are "attachment; filename", "a" and "b.png", so the last one wins. An
// empty value and "===" leave no part at all and must fail, unlike the empty quoted name.
INSTANTIATE_TEST_SUITE_P(
    Headers, CompanyLogoResponse,
    ::testing::Values(
        DispositionCase{"QuotedFileName", R"(attachment; filename="logo.png")", "logo.png"},
        DispositionCase{"NoEqualsSign", R"("logo.png")", "logo.png"},
        DispositionCase{"EmptyQuotedName", R"(attachment; filename="")", ""},
        DispositionCase{"LastPieceWins", "attachment; filename=a=b.png", "b.png"},
        DispositionCase{"TrailingEqualsDropped", "attachment; filename=logo.png==", "logo.png"},
        DispositionCase{"PathIsReducedToABaseName", R"(attachment; filename="../../etc/passwd")", "passwd"},
        DispositionCase{"DotsOnly", R"(attachment; filename="..")", "_"},
        DispositionCase{"EmptyValue", "", std::nullopt},
        DispositionCase{"OnlyEqualsSigns", "===", std::nullopt},
        DispositionCase{"NoHeader", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.title); });

class CompanyLogoDownloadAPIServiceTest : public testing::ServiceTest {};

TEST_F(CompanyLogoDownloadAPIServiceTest, DownloadsTheLogoOfTheWorkspace) {
  host->setLanguage(LanguageCode::userChoiceLanguage("ar"));
  const std::string image("\xff\xd8\xff\xe0 jpeg bytes {not json}", 25);
  // The space in "acme inc" has to arrive as %20, otherwise this route does not match.
  server->on("GET", "/api/v2/acme%20inc/companylogo",
             Reply::text(200, image, {{"Content-Disposition", R"(attachment; filename="acme.jpg")"}}));
  auto result = testing::settle(CompanyLogoDownloadAPIHandler::getLogo("acme inc"));
  ASSERT_TRUE(result.resolve()) << testing::describe(result.error());
  EXPECT_EQ(result.value(), (CompanyLogoAPIResponse{"acme.jpg", dataOf(image)}));

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/api/v2/acme%20inc/companylogo");
  // The language item, but no device locale.
  EXPECT_EQ(queryItems(request), (QueryList{{"om_language", "ar"}}));
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  EXPECT_EQ(cachedRows(), 0);
}

TEST_F(CompanyLogoDownloadAPIServiceTest, AReplyWithoutDispositionFailsWhateverTheBody) {
  // The body is valid JSON with status 200, so the missing header alone must cause the failure.
  server->on("GET", "/api/v2/acme/companylogo", Reply::json(200, R"({"code":3000})"));
  // The temporary shared pointer lives until the full expression ends, so the service exists until
  // settle returns.
  auto result = testing::settle(std::make_shared<CompanyLogoDownloadAPIService>("acme")->execute());
  EXPECT_EQ(result.error(), Error(NetworkError::invalidResponse));
}

TEST_F(CompanyLogoDownloadAPIServiceTest, ALostConnectionIsTriedOnceMore) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  server->onAnyRequest([calls](const testing::RecordedRequest&) {
    // The first request is dropped and the second answered, so a total of 2 proves that one retry
    // took place.
    if (++*calls == 1) return Reply::drop();
    return Reply::text(200, "img", {{"Content-Disposition", "filename=a.png"}});
  });
  auto result = testing::settle(std::make_shared<CompanyLogoDownloadAPIService>("acme")->execute());
  EXPECT_EQ(result.resolve(), (CompanyLogoAPIResponse{"a.png", dataOf("img")}));
  EXPECT_EQ(server->requestCount(), 2u);
}

TEST_F(CompanyLogoDownloadAPIServiceTest, TheRequestCanBeReplacedBeforeSending) {
  server->on("GET", "/api/v2/other/companylogo", Reply::text(200, "o", {{"Content-Disposition", "filename=o.png"}}));
  auto service = std::make_shared<CompanyLogoDownloadAPIService>("acme");
  EXPECT_EQ(service->workspaceName, "acme");
  // Only the request changes and workspaceName stays "acme", so a hit on the "other" route shows
  // that execute() takes its path from the request.
  service->customUrlRequest = CompanyLogoDownloadAPIService("other").customUrlRequest;
  auto result = testing::settle(service->execute());
  EXPECT_EQ(result.resolve(), (CompanyLogoAPIResponse{"o.png", dataOf("o")}));
}

}  // namespace
}  // namespace omcore
