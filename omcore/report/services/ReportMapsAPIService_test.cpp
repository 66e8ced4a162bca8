// The map report's location search against the canned session, the host's maps server being
// "https://maps.test".

#include "omcore/report/services/ReportMapsAPIService.h"

#include <gtest/gtest.h>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/URLError.h"
#include "omcore/report/internal/ReportFileDownloads.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::deliver;
using testing::QueryList;
using testing::queryItems;
using testing::Reply;

// Gives each test a host whose maps server differs from its platform server, so the recorded host
// shows where a search went.
class ReportMapsSearch : public testing::ServiceTest {
 protected:
  // The base set-up runs first and the configuration after it, so that the maps address set here
  // is the one in force.
  void SetUp() override {
    ServiceTest::SetUp();
    host->setConfiguration(MintaraConfiguration{"https://platform.test", std::nullopt, "https://maps.test"});
  }
  // Answers only this method and path on the maps host; a search sent elsewhere would not get this
  // reply.
  void answer(const std::string& body, int status = 200) {
    server->onServer("maps.test", "POST", "/v1/query/geocode", Reply::text(status, body));
  }
  testing::Delivery<std::vector<LocationInfo>> search(const ReportMapsAPIService& service) {
    return deliver<std::vector<LocationInfo>>([&](auto completion) { loadAPI(service, completion); });
  }
};

TEST_F(ReportMapsSearch, PostsTheTextAndLimitInsideParamsWithTheKeyAndNoToken) {
  answer("[]");
  auto delivery = search(ReportMapsAPIService("Paris", "5", "k-123"));
  ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
  // Replies are read on the promise library's default queue, and the completion is expected there
  // too.
  EXPECT_TRUE(delivery.onDefaultQueue);
  auto request = onlyRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.host, "maps.test");
  EXPECT_EQ(request.path, "/v1/query/geocode");
  // Compared as exact text: "q" comes before "limit", and the limit is the JSON string "5", not a
  // number.
  EXPECT_EQ(queryItems(request), (QueryList{{"params", R"({"q":"Paris","limit":"5"})"}, {"api_key", "k-123"}}));
  // The access token is meant for the platform and must not reach the maps server.
  EXPECT_FALSE(request.header("Authorization"));
  EXPECT_TRUE(request.body.empty());
}

// The text holds quotes, a comma and a member of its own. Pasted in unescaped, it would give
// {"q":"Elm","limit":"500","limit":"5"}, with a second limit. Escaped by the JSON writer, it reads
// back unchanged and the limit stays "5".
TEST_F(ReportMapsSearch, ATextThatLooksLikeJSONStaysInsideItsString) {
  answer("[]");
  const std::string text = R"(Elm","limit":"500)";
  auto delivery = search(ReportMapsAPIService(text, "5", "k"));
  ASSERT_TRUE(delivery.result.resolve());
  auto items = queryItems(onlyRequest());
  // Guards the call to `front()` below.
  ASSERT_FALSE(items.empty());
  auto params = JSON::parse(items.front().second);
  EXPECT_EQ(params, (JSON{{"q", text}, {"limit", "5"}}));
}

TEST_F(ReportMapsSearch, RequestsThatCannotBeBuiltSendNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> mapsURL;
    std::string apiKey;
    Error expected;
  };
  // The first two cases replace the maps address set by the fixture; the third keeps it and spoils
  // the key with the byte 0xff, which never occurs in UTF-8.
  const std::vector<Case> cases = {
      {"no maps URL", std::nullopt, "k", CommonError::requestError(RequestError::invalidURL)},
      {"plain http to another host", "http://maps.test", "k", CommonError::requestError(RequestError::invalidURL)},
      {"a key that is not UTF-8", "https://maps.test", "k\xff", CommonError::requestError(RequestError::invalidRequest)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the service is created, because its constructor already builds the request.
    host->setConfiguration(MintaraConfiguration{"https://platform.test", std::nullopt, c.mapsURL});
    auto delivery = search(ReportMapsAPIService("Paris", "5", c.apiKey));
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(c.expected)) << testing::describe(delivery.result.error());
  }
  // Checked once after the loop, as none of the cases may have sent anything.
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(ReportMapsSearch, ReplyObjectsBecomePlacesOnlyWhenEveryValueIsTextAndTheCoordinatesRead) {
  struct Case {
    const char* name;
    const char* reply;
    std::vector<LocationInfo> expected;
  };
  // Exponents and one leading sign are read, so "2e1" becomes 20 and "+12.5" becomes 12.5. A
  // single value that is not text drops its object, even one that no place needs, such as
  // "place_id". Dropping never fails the reply: the search still succeeds, with an empty list if
  // nothing is left.
  const std::vector<Case> cases = {
      {"texts", R"([{"display_name":"Paris","lat":"48.85","lon":"2.35"}])", {{"Paris", 48.85, 2.35}}},
      {"no display name", R"([{"lat":"-1.5","lon":"2e1"}])", {{"", -1.5, 20}}},
      {"lat as a number", R"([{"display_name":"P","lat":48.85,"lon":"2.35"}])", {}},
      {"another member is a number", R"([{"display_name":"P","lat":"1","lon":"2","place_id":7}])", {}},
      {"a null member", R"([{"lat":"1","lon":"2","x":null}])", {}},
      {"lat not a number", R"([{"lat":"north","lon":"2"}])", {}},
      {"lat with a space", R"([{"lat":" 1","lon":"2"}])", {}},
      {"signed texts", R"([{"lat":"+12.5","lon":"-77.25"}])", {{"", 12.5, -77.25}}},
      {"two signs", R"([{"lat":"+-1","lon":"2"},{"lat":"++1","lon":"2"},{"lat":"+","lon":"2"}])", {}},
      {"lat not finite", R"([{"lat":"inf","lon":"2"},{"lat":"nan","lon":"2"},{"lat":"+inf","lon":"2"}])", {}},
      {"lon missing", R"([{"lat":"1"}])", {}},
      {"order kept, bad ones dropped",
       R"([{"display_name":"A","lat":"1","lon":"2"},{"lat":true,"lon":"1"},{"display_name":"B","lat":"3","lon":"4"}])",
       {{"A", 1, 2}, {"B", 3, 4}}},
      {"empty list", "[]", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.reply);
    auto delivery = search(ReportMapsAPIService("x", "5", "k"));
    ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
    // Coordinates are compared exactly, which works because the expected literals denote the same
    // numbers as the reply's texts.
    EXPECT_EQ(*delivery.result.resolve(), c.expected);
  }
}

// An element that is no object, the 3 in the second body, fails the whole reply, while an object
// with unusable values would only be skipped. The last body is a JSON string that merely contains
// brackets.
TEST_F(ReportMapsSearch, ARepliedValueThatIsNoListOfObjectsIsInvalidJSON) {
  for (const char* body : {R"({"lat":"1","lon":"2"})", R"([{"lat":"1","lon":"2"}, 3])", "not json", "\"[]\""}) {
    SCOPED_TRACE(body);
    answer(body);
    auto delivery = search(ReportMapsAPIService("x", "5", "k"));
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(Error(ResponseError::invalidJSON)))
        << testing::describe(delivery.result.error());
  }
}

// The request's query holds the key, so the URL kept in the error must end at the path.
TEST_F(ReportMapsSearch, ATransportFailureNamesTheURLWithoutItsKey) {
  server->onServer("maps.test", "POST", "/v1/query/geocode", testing::CannedReply::failure(-1202));
  auto delivery = search(ReportMapsAPIService("Paris", "5", "secret-key"));
  ASSERT_TRUE(delivery.result.error());
  const auto* failure = delivery.result.error()->getIf<URLError>();
  ASSERT_NE(failure, nullptr) << testing::describe(delivery.result.error());
  EXPECT_EQ(failure->failingURL, "https://maps.test/v1/query/geocode");
}

// `searchLocations` takes no key as an argument, so the key has to come from the host's
// configuration. A missing key is refused in the same way as a missing maps address.
TEST_F(ReportMapsSearch, TheFacadeSearchTakesTheKeyFromTheHostOnly) {
  answer(R"([{"display_name":"Paris","lat":"48.85","lon":"2.35"}])");
  // The limit is an integer here and reaches the query as the text "5".
  auto run = [](std::int64_t limit) {
    return deliver<std::vector<LocationInfo>>(
        [&](auto completion) { detail::searchLocations("Paris", limit, completion); });
  };
  struct Refusal {
    const char* name;
    MintaraConfiguration configuration;
  };
  // Each configuration lacks one of the two things a search needs, and all three must give the
  // same error.
  const std::vector<Refusal> refusals = {
      {"no key", MintaraConfiguration{"https://platform.test", std::nullopt, "https://maps.test"}},
      {"an empty key", MintaraConfiguration{"https://platform.test", std::nullopt, "https://maps.test", ""}},
      {"a key but no maps URL", MintaraConfiguration{"https://platform.test", std::nullopt, std::nullopt, "k"}},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    host->setConfiguration(refusal.configuration);
    auto delivery = run(5);
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidURL)))
        << testing::describe(delivery.result.error());
    // A refusal calls the completion before `searchLocations` returns; the successful search below
    // answers later.
    EXPECT_TRUE(delivery.inline_) << "answered before the call returns";
  }
  // The reply registered at the top was ready all along, so an empty list shows that the refusals
  // came before sending.
  EXPECT_TRUE(server->requests().empty());

  host->setConfiguration(MintaraConfiguration{"https://platform.test", std::nullopt, "https://maps.test", "host-key"});
  auto delivery = run(5);
  ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
  EXPECT_EQ(*delivery.result.resolve(), (std::vector<LocationInfo>{{"Paris", 48.85, 2.35}}));
  EXPECT_FALSE(delivery.inline_);
  EXPECT_EQ(queryItems(onlyRequest()), (QueryList{{"params", R"({"q":"Paris","limit":"5"})"}, {"api_key", "host-key"}}));

  // Done last, because without a shared manager there is no configuration left to search with. The
  // error then differs from that of an incomplete configuration.
  SDKManager::setShared(nullptr);
  auto early = run(5);
  EXPECT_EQ(early.result.error(), std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)));
}

}  // namespace
}  // namespace omcore
