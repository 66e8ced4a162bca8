/*
 * Runs the page façade against a scripted server and checks three things about each answer: its
 * value, how it was delivered and how many requests it cost. The fixture's helpers wrap a façade
 * call in `testing::deliver`, whose record tells whether the handler ran inside the call or on the
 * default queue. Request counts show when a cache answered in place of the network. One
 * table-driven test sends the same 404 through seven operations, and the last test covers the
 * headers, the authorization text and the domain.
 */
#include "omcore/facade/OMPageAPIService.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/Request.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/Reachability.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;

// The root has exactly one child, the panel; the malformed markup test counts on that to recognize
// this copy.
constexpr const char* kPageMarkup = R"(<page name="home"><panel id="p1"><text>Hi</text></panel></page>)";
// The path is made of the workspace, the app link name and the page name, so it matches only
// requests for `facadePage()` with its default name.
constexpr const char* kMarkupPath = "/mobileapi/v2/acme/sales/home/getMobilePage";
constexpr const char* kImagePath = "/mobileapi/v2/acme/sales/home/pageImage";

PageInfo facadePage(std::string page = "home") { return PageInfo(std::string("acme"), std::string("sales"), std::move(page)); }

// The missing element id is what counts here: it makes `PageFunctionAPIService::make` yield
// nothing, while the argument text is present and cannot be the cause of the failure.
struct NoElementAction final : OMLKit::PageActionProperties {
  std::optional<std::string> elementId() const override { return std::nullopt; }
  std::optional<std::string> argumentText() const override { return "{}"; }
  std::optional<std::string> fieldList() const override { return std::nullopt; }
  std::optional<std::string> configuration() const override { return std::nullopt; }
};

// Each helper returns the whole delivery and not just the result, so a test can check the timing
// and the queue as well as the value.
class OMPageAPIServiceTest : public testing::ServiceTest {
 protected:
  testing::Delivery<OMLKit::Page> fetchPage(const PageInfo& page, bool cache) {
    return testing::deliver<OMLKit::Page>([&](auto completion) { OMPageAPIService::fetch(page, cache, completion); });
  }
  testing::Delivery<OMLKit::Page> cachedPage(const PageInfo& page) {
    return testing::deliver<OMLKit::Page>([&](auto completion) { OMPageAPIService::fetchPageFromCache(page, completion); });
  }
  testing::Delivery<Data> image(const std::string& fileName) {
    return testing::deliver<Data>(
        [&](auto completion) { OMPageAPIService::downloadImageForFileName(fileName, facadePage(), completion); });
  }
};

TEST_F(OMPageAPIServiceTest, AKeptPageOpensWithoutTheNetwork) {
  server->on("GET", kMarkupPath, Reply::text(200, kPageMarkup));
  auto fetched = fetchPage(facadePage(), true);
  ASSERT_TRUE(fetched.result.isSuccess()) << testing::describe(fetched.result.error());
  EXPECT_TRUE(fetched.onDefaultQueue);
  // The answer arrived after the call had returned, unlike an image found in the cache.
  EXPECT_FALSE(fetched.inline_);

  // The network is reported as gone before the kept page is opened, so a success can only come
  // from the stored markup.
  Reachability::setOverride(false);
  auto cached = cachedPage(facadePage());
  ASSERT_TRUE(cached.result.isSuccess()) << testing::describe(cached.result.error());
  EXPECT_TRUE(cached.onDefaultQueue);
  EXPECT_EQ(cached.result.value().root(), fetched.result.value().root());
  EXPECT_EQ(cached.result.value().markupDigest, fetched.result.value().markupDigest);
  // Still the single request of the first fetch: opening the kept page added none.
  EXPECT_EQ(server->requestCount(), 1u);

  // Fetched without keeping, or never fetched: nothing to open.
  Reachability::setOverride(true);
  // This page is fetched successfully but with caching off, which separates "was downloaded" from
  // "was kept".
  server->on("GET", "/mobileapi/v2/acme/sales/other/getMobilePage", Reply::text(200, kPageMarkup));
  ASSERT_TRUE(fetchPage(facadePage("other"), false).result.isSuccess());
  // "other" was fetched without being kept and "never" was not fetched at all; both must give the
  // same error.
  for (const char* name : {"other", "never"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(cachedPage(facadePage(name)).result.error(), Error(OfflineError::noRecordFound));
  }
}

// Markup has to parse before it replaces the kept copy. If it were stored first, the failed second
// fetch would destroy a page that could still be opened offline.
TEST_F(OMPageAPIServiceTest, MalformedMarkupIsRefusedAndNotKept) {
  server->on("GET", kMarkupPath, Reply::text(200, kPageMarkup));
  ASSERT_TRUE(fetchPage(facadePage(), true).result.isSuccess());
  // The panel is still open when the page closes, so this is not well-formed XML even though the
  // status is 200. The fetch asks for caching again, to give the bad text its chance to overwrite
  // the good one.
  server->on("GET", kMarkupPath, Reply::text(200, "<page><panel></page>"));
  EXPECT_EQ(fetchPage(facadePage(), true).result.error(), Error(ResponseError::invalidXML));
  // The good copy stays.
  auto cached = cachedPage(facadePage());
  ASSERT_TRUE(cached.result.isSuccess()) << testing::describe(cached.result.error());
  // One child is the panel of the first reply, which shows that the copy read back is the earlier
  // one.
  EXPECT_EQ(cached.result.value().root().children().size(), 1u);
}

// Both calls build the same URL and so the same cache key: the first goes to the server and saves,
// the second finds the bytes and answers before it returns.
TEST_F(OMPageAPIServiceTest, AnImageIsDownloadedOnceAndThenAnsweredInline) {
  server->on("GET", kImagePath, Reply::text(200, "image-bytes"));
  auto first = image("logo.png");
  ASSERT_TRUE(first.result.isSuccess()) << testing::describe(first.result.error());
  EXPECT_FALSE(first.inline_);
  auto second = image("logo.png");
  ASSERT_TRUE(second.result.isSuccess()) << testing::describe(second.result.error());
  EXPECT_TRUE(second.inline_);
  EXPECT_EQ(second.result.value(), first.result.value());
  // Two calls, one request.
  EXPECT_EQ(server->requestCount(), 1u);
}

TEST_F(OMPageAPIServiceTest, AnErrorPageIsNeitherTheImageNorKept) {
  server->on("GET", kImagePath, Reply::text(404, "<html>no such image</html>"));
  // The second round is the real check. Had the error body been cached, it would come back as a
  // success inside the call and the count would stay at 1; instead the count goes from 1 to 2.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto missing = image("gone.png");
    EXPECT_EQ(missing.result.error(), Error(HTTPStatusError{404})) << testing::describe(missing.result.error());
    EXPECT_FALSE(missing.inline_);
    EXPECT_EQ(server->requestCount(), static_cast<std::size_t>(attempt));
  }
}

TEST_F(OMPageAPIServiceTest, AFunctionWithoutAnElementFailsInlineUnsent) {
  auto result = testing::deliver<ExecuteFuctionResult>(
      [](auto completion) { OMPageAPIService::executeFunction(NoElementAction(), facadePage(), completion); });
  // This failure is delivered directly by the façade and never reaches `loadAPI`, so it arrives
  // inside the call.
  EXPECT_TRUE(result.inline_);
  EXPECT_EQ(result.result.error(), Error(CommonError::responseError(ResponseError::invalidURL)));
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(OMPageAPIServiceTest, ElementDataAndMarkupThroughTheFacade) {
  // The value of "b" is a JSON number on purpose: the result is a map of texts, so 5 has to come
  // out as "5".
  reply("GET", "/api/v2/acme/sales/home/externalpagedata", R"({"a":"t","b":5})");
  auto data = testing::deliver<std::map<std::string, std::string>>(
      [](auto completion) { OMPageAPIService::fetchExternalData({"a", "b"}, facadePage(), completion); });
  ASSERT_TRUE(data.result.isSuccess()) << testing::describe(data.result.error());
  EXPECT_TRUE(data.onDefaultQueue);
  EXPECT_EQ(data.result.value(), (std::map<std::string, std::string>{{"a", "t"}, {"b", "5"}}));

  // An empty array is valid JSON but not an object keyed by element id, so it must be refused and
  // not read as an empty map.
  reply("GET", "/api/v2/acme/sales/home/updatedoml", "[]");
  auto markup = testing::deliver<std::map<std::string, OMLKit::XMLNode>>(
      [](auto completion) { OMPageAPIService::fetchUpdatedOML({"a"}, facadePage(), completion); });
  EXPECT_EQ(markup.result.error(), Error(ResponseError::invalidJSON));
}

TEST_F(OMPageAPIServiceTest, APageThePlatformDoesNotHaveFailsWithItsStatusInEveryService) {
  // The platform answers a page it does not have with its error object and the status 404. Read as
  // the answer, that object was markup that does not parse, the data of elements "code" and
  // "message", sets that do not read, or a function that answered nothing.
  struct ElementAction final : OMLKit::PageActionProperties {
    // An element id is needed here, unlike in `NoElementAction`; without one the call would fail
    // before sending and the 404 would never be seen.
    std::optional<std::string> elementId() const override { return "go"; }
    std::optional<std::string> argumentText() const override { return "{}"; }
    std::optional<std::string> fieldList() const override { return std::nullopt; }
    std::optional<std::string> configuration() const override { return std::nullopt; }
  };
  const PageInfo page = facadePage("Nope");
  // Each case ties the request the server should expect to the façade call that sends it. The
  // calls have different result types, so each is reduced to its error to fit one function type.
  struct Case {
    const char* service;
    const char* method;
    const char* path;
    std::function<std::optional<Error>()> call;
  };
  // The lambdas hold `page` by reference, which works because the table is used only inside this
  // test. The first case fetches with caching on, so that the check after the loop has something
  // to disprove.
  const std::vector<Case> cases = {
      {"markup", "GET", "/mobileapi/v2/acme/sales/Nope/getMobilePage",
       [&] { return fetchPage(page, true).result.error(); }},
      {"element data", "GET", "/api/v2/acme/sales/Nope/externalpagedata",
       [&] {
         // The ids asked for are the very keys of the error object. If the body were read, this
         // call would succeed with "2892" and "No such page" as element data, so this choice
         // exposes a skipped status check.
         return testing::deliver<std::map<std::string, std::string>>(
                    [&](auto done) { OMPageAPIService::fetchExternalData({"code", "message"}, page, done); })
             .result.error();
       }},
      {"refreshed markup", "GET", "/api/v2/acme/sales/Nope/updatedoml",
       [&] {
         return testing::deliver<std::map<std::string, OMLKit::XMLNode>>(
                    [&](auto done) { OMPageAPIService::fetchUpdatedOML({"code"}, page, done); })
             .result.error();
       }},
      {"button function", "POST", "/mobileapi/v2/acme/sales/page/Nope/pageNewBtnAction",
       [&] {
         return testing::deliver<ExecuteFuctionResult>(
                    [&](auto done) { OMPageAPIService::executeFunction(ElementAction(), page, done); })
             .result.error();
       }},
      {"AR sets", "GET", "/api/v2/acme/sales/page/Nope/ARsets",
       [&] {
         return testing::deliver<std::vector<ARSet>>(
                    [&](auto done) { OMPageAPIService::fetchARSetDetails("12", page, done); })
             .result.error();
       }},
      {"HTML view", "GET", "/showHtmlViewApi.do",
       [&] {
         // This path does not contain the page name, unlike the others in the table.
         return testing::deliver<std::string>([&](auto done) { OMPageAPIService::fetchHTML(page, done); }).result.error();
       }},
      {"image", "GET", "/mobileapi/v2/acme/sales/Nope/pageImage",
       [&] {
         return testing::deliver<Data>(
                    [&](auto done) { OMPageAPIService::downloadImageForFileName("logo.png", page, done); })
             .result.error();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    // The reply is registered just before its call. Its body is well-formed JSON, so only the
    // status marks it as a failure.
    server->on(c.method, c.path, Reply::json(404, R"({"code":2892,"message":"No such page"})"));
    const auto error = c.call();
    EXPECT_EQ(error, Error(HTTPStatusError{404})) << testing::describe(error);
  }
  // Nothing was kept for the page that is not there.
  EXPECT_EQ(cachedPage(page).result.error(), Error(OfflineError::noRecordFound));
}

TEST_F(OMPageAPIServiceTest, HeadersAuthorizationAndDomain) {
  EXPECT_EQ(OMPageAPIService::getHTTPHeaders(),
            (std::map<std::string, std::string>{{"iOS SDK", "AGENT-TYPE"},
                                                {"iOSAPISDK", "User-Agent"},
                                                {Request::Constants::deviceInfoHeader(true).value, "om_device_info"}}));
  // The map above takes the device value from the same function the façade uses, so this line
  // checks separately that the value carries the marker.
  EXPECT_NE(Request::Constants::deviceInfoHeader(true).value.find(":codesignedapp=false"), std::string::npos);
  EXPECT_EQ(OMPageAPIService::getDomainURLString(), "https://platform.test");

  struct Answer {
    std::optional<std::string> text;
    std::optional<Error> error;
    // Counted so that a second call of the completion, or none, fails the test.
    int calls = 0;
  };
  const auto ask = [] {
    // The answer is shared between the callback and the caller, so it stays valid whichever of
    // them lets go last.
    auto answer = std::make_shared<Answer>();
    OMPageAPIService::getAuthString([answer](std::optional<std::string> text, std::optional<Error> error) {
      answer->text = std::move(text);
      answer->error = std::move(error);
      ++answer->calls;
    });
    return answer;
  };
  // The test host answers the token on the calling thread.
  auto withToken = ask();
  EXPECT_EQ(withToken->calls, 1);
  EXPECT_EQ(withToken->text, "Orvo-oauthtoken test-token");
  EXPECT_FALSE(withToken->error);

  // With no token the host's own error must come through unchanged, and no text may be built.
  host->setTokenAnswer({std::nullopt, Error(CommonError::authError(AuthError::invalidToken))});
  auto refused = ask();
  EXPECT_EQ(refused->calls, 1);
  EXPECT_FALSE(refused->text);
  EXPECT_EQ(refused->error, Error(CommonError::authError(AuthError::invalidToken)));

  // Kept so that it can be put back: the manager is shared by the whole process, and the code
  // after this block relies on it again.
  auto manager = SDKManager::shared();
  SDKManager::setShared(nullptr);
  auto early = ask();
  EXPECT_EQ(OMPageAPIService::getDomainURLString(), std::nullopt);
  // Restored before the checks on `early`, whose answer was already recorded while no manager was
  // set.
  SDKManager::setShared(manager);
  EXPECT_EQ(early->calls, 1);
  EXPECT_FALSE(early->text);
  EXPECT_EQ(early->error, Error(CommonError::authError(AuthError::invalidAuthorization)));
}

}  // namespace
}  // namespace omcore
