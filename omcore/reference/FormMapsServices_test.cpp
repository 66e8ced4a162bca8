// The maps request services against the canned session: the host's maps server is
// "https://maps.test". The exact requests over HTTP and HTTPS are in FormMapsAPIService_test.cpp.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/reference/FormMapsAPIService.h"
#include "omcore/reference/FormMapsFindLocationAPIService.h"
#include "omcore/reference/FormMapsSearchAPIService.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::deliver;
using testing::QueryList;
using testing::queryItems;
using testing::Reply;

constexpr const char* kMapsServer = "maps.test";

// Fixture for the three maps services. Each test starts with a usable maps URL; a test that needs
// another one must call `setMapsURL` before it constructs a service, because the constructor
// already builds the request.
class MapsServices : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    setMapsURL("https://maps.test");
  }

  // Replaces the whole configuration, with the platform URL kept the same. `std::nullopt` stands
  // for a host that names no maps server.
  void setMapsURL(std::optional<std::string> url) {
    host->setConfiguration(MintaraConfiguration{"https://platform.test", std::nullopt, std::move(url)});
  }

  // Sets the canned reply for a GET on this path. Loops call it again for the same path to give
  // each case its own body and status.
  void answer(const std::string& path, const std::string& body, int status = 200) {
    server->onServer(kMapsServer, "GET", path, Reply::text(status, body));
  }

  // Runs a service through `loadAPI`, as an app would, and hands back its delivery. The result
  // type is taken from the service's `ResultType`, so one helper serves all three services.
  template <class Service>
  testing::Delivery<typename Service::ResultType> run(const Service& service) {
    return deliver<typename Service::ResultType>([&](auto completion) { loadAPI(service, completion); });
  }

  std::string paramsOfOnlyRequest() const {
    for (const auto& [name, value] : queryItems(onlyRequest())) {
      if (name == "params") return value;
    }
    return "(no params)";
  }
};

// Only an https URL will do. The list covers no URL, an empty one, plain http, a missing scheme
// and a foreign scheme, and each must be refused the same way by all three services.
TEST_F(MapsServices, WithoutAUsableMapsURLNothingIsSent) {
  const std::vector<std::optional<std::string>> urls = {std::nullopt, std::string(""), std::string("http://maps.test"),
                                                        std::string("maps.test"), std::string("ftp://maps.test")};
  for (const auto& url : urls) {
    SCOPED_TRACE(url.value_or("(none)"));
    setMapsURL(url);
    const Error expected = CommonError::requestError(RequestError::invalidURL);
    auto reverse = run(FormMapsAPIService(1, 2, "k"));
    EXPECT_EQ(reverse.result.error(), std::optional<Error>(expected)) << testing::describe(reverse.result.error());
    // A refusal that never reaches the network is still delivered on the default queue, so callers
    // see one threading rule for both outcomes.
    EXPECT_TRUE(reverse.onDefaultQueue);
    auto search = run(FormMapsSearchAPIService("5", "Elm", std::nullopt));
    EXPECT_EQ(search.result.error(), std::optional<Error>(expected)) << testing::describe(search.result.error());
    auto geocode = run(FormMapsFindLocationAPIService(AddressElements{"5 Elm Street"}, "k"));
    EXPECT_EQ(geocode.result.error(), std::optional<Error>(expected)) << testing::describe(geocode.result.error());
  }
  // Checked once after the loop, so it covers all fifteen runs: five URLs times three services.
  EXPECT_TRUE(server->requests().empty());
}

// Without a shared manager the failure is an authorization error, not `invalidURL`, which keeps an
// SDK that was never set up apart from a configuration lacking a maps URL.
TEST_F(MapsServices, BeforeConfigurationNothingIsSent) {
  SDKManager::setShared(nullptr);
  auto delivery = run(FormMapsAPIService(1, 2, "k"));
  EXPECT_EQ(delivery.result.error(), std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)));
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(MapsServices, TheRequestGoesToTheMapsServersSchemeHostAndPort) {
  // Scheme, host and port 8443 must survive; the configured path and query must not show up in the
  // request.
  setMapsURL("https://maps.test:8443/ignored/path?x=1");
  server->onServer("maps.test:8443", "GET", "/v1/query/rgeocode", Reply::json(200, "{}"));
  // The two values pin how numbers are written: 0.0001 stays decimal, while -0.00001 takes the
  // exponent form "-1e-05". Both travel as JSON strings.
  auto delivery = run(FormMapsAPIService(0.0001, -1e-05, "k"));
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  const auto request = onlyRequest();
  EXPECT_EQ(request.scheme, "https");
  EXPECT_EQ(request.host, "maps.test:8443");
  EXPECT_EQ(request.path, "/v1/query/rgeocode");
  // Comparing the whole list also fixes the order of the parameters and shows that nothing else is
  // sent.
  EXPECT_EQ(queryItems(request), (QueryList{{"params", R"({"lat":"0.0001","lon":"-1e-05"})"}, {"api_key", "k"}}));
}

// A maps request carries the environment headers but no authorization. The token count of 0 shows
// more than the missing header does: the host was not even asked for a token.
TEST_F(MapsServices, TheHostsEnvironmentGoesAlongButNoTokenIsAskedFor) {
  host->setEnvironment(Environment::stage, std::string("42"));
  answer("/rt_support", "[]");
  ASSERT_TRUE(run(FormMapsSearchAPIService("5", "Elm", std::nullopt)).result.isSuccess());
  const auto request = onlyRequest();
  EXPECT_EQ(request.header("environment"), "stage");
  EXPECT_EQ(request.header("demo_user_id"), "42");
  EXPECT_EQ(request.header("Authorization"), std::nullopt);
  EXPECT_EQ(host->tokenRequests(), 0);
}

TEST_F(MapsServices, ReverseGeocodeRepliesAndFailures) {
  // "error" with any value, null included, is the server's "nothing here".
  struct Case {
    std::string body;
    int status;
    std::optional<Error> expected;
  };
  // The body decides, not the status: a readable object succeeds with status 500, and an empty
  // body is `emptyResponse` with status 400. An "error" member wins even when usable content such
  // as "display_name" stands beside it.
  const std::vector<Case> cases = {
      {R"({"error":"Unable to geocode"})", 200, CommonError::networkError(NetworkError::emptyResponse)},
      {R"({"error":null})", 200, CommonError::networkError(NetworkError::emptyResponse)},
      {R"({"error":{"code":7},"display_name":"x"})", 200, CommonError::networkError(NetworkError::emptyResponse)},
      {"[]", 200, ResponseError::invalidJSON},
      {"not json", 200, ResponseError::invalidJSON},
      {"", 400, CommonError::networkError(NetworkError::emptyResponse)},
      {R"({"lat":12.5,"address":{"road":7}})", 200, std::nullopt},
      {R"({"display_name":"x"})", 500, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer("/v1/query/rgeocode", c.body, c.status);
    auto delivery = run(FormMapsAPIService(1, 2, "k"));
    EXPECT_EQ(delivery.result.error(), c.expected) << testing::describe(delivery.result.error());
  }
  // Missing or mistyped content never fails: empty texts and zeros.
  answer("/v1/query/rgeocode", R"({"lat":12.5,"address":{"road":7}})");
  // Here "lat" is a number where a text is expected and "road" is a number too, so both fall back
  // and the result equals a default `AddressMapInfo`.
  EXPECT_EQ(run(FormMapsAPIService(1, 2, "k")).result.value(), AddressMapInfo{});
}

TEST_F(MapsServices, APointThatIsNoNumberOrAKeyThatIsNotUTF8IsRefused) {
  // Negating the second coordinate adds negative infinity to the cases; a negated NaN is still
  // NaN.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    auto delivery = run(FormMapsAPIService(bad, 2, "k"));
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
    delivery = run(FormMapsAPIService(1, -bad, "k"));
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  }
  // The byte C3 opens a two-byte UTF-8 sequence and nothing follows it, so the key is not valid
  // text.
  EXPECT_EQ(run(FormMapsAPIService(1, 2, "\xc3")).result.error(),
            std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  EXPECT_EQ(run(FormMapsFindLocationAPIService(AddressElements{"5 Elm Street"}, "\xc3")).result.error(),
            std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(MapsServices, SearchParamsFollowTheCountryCode) {
  struct Case {
    std::string limit;
    std::string text;
    std::optional<std::string> countryCode;
    std::string params;
  };
  // An empty country code gives the same text as none. With a code the limit turns from "10" into
  // a bare 10, and quotes in the text or the code come out escaped. "ten" is allowed in the last
  // case because it stays quoted.
  const std::vector<Case> cases = {
      {"10", "Elm Street", std::nullopt, R"({"q":"Elm Street","limit":"10"})"},
      {"10", "Elm Street", std::string(""), R"({"q":"Elm Street","limit":"10"})"},
      {"10", "Elm Street", std::string("in"), R"({"q":"Elm Street","limit":10,"countrycodes":"in"})"},
      {"7", "Zürich \"Bahnhof\"", std::string("c\"h"), R"({"q":"Zürich \"Bahnhof\"","limit":7,"countrycodes":"c\"h"})"},
      {"ten", "x", std::nullopt, R"({"q":"x","limit":"ten"})"},
  };
  answer("/rt_support", "[]");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.params);
    auto delivery = run(FormMapsSearchAPIService(c.limit, c.text, c.countryCode));
    ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    const auto requests = server->requests();
    // The server keeps the requests of earlier cases, so i + 1 shows that this case sent exactly
    // one, and `back()` is that one.
    ASSERT_EQ(requests.size(), i + 1);
    const auto items = queryItems(requests.back());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"filter", "31"}));
    EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"params", c.params}));
  }
}

TEST_F(MapsServices, SearchRefusesALimitThatCannotStandBareAndTextThatIsNotUTF8) {
  const Error expected = CommonError::requestError(RequestError::invalidRequest);
  // Each limit breaks the digits-only rule its own way: letters, text that would add a member,
  // nothing at all, a sign, an exponent, and nineteen digits where eighteen are the most.
  for (const std::string limit : {"ten", "10,\"x\":1", "", "-1", "1e3", "1234567890123456789"}) {
    SCOPED_TRACE(limit);
    // The country code is needed here: without it the limit would be quoted and these texts would
    // be accepted.
    EXPECT_EQ(run(FormMapsSearchAPIService(limit, "Elm", std::string("in"))).result.error(), std::optional<Error>(expected));
  }
  // No country code this time, so the limit is not checked and the refusal can only come from the
  // search text.
  EXPECT_EQ(run(FormMapsSearchAPIService("5", "\xff", std::nullopt)).result.error(), std::optional<Error>(expected));
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(MapsServices, SearchReplies) {
  struct Case {
    std::string body;
    std::optional<Error> expected;
    std::size_t hits;
  };
  // Reading is lenient inside an object and strict about the list: {"error":"x"} and {} each still
  // count as a hit, giving 3, while a single element that is no object fails the whole reply.
  const std::vector<Case> cases = {
      {"[]", std::nullopt, 0},
      {R"([{"display_name":"a"},{"error":"x"},{}])", std::nullopt, 3},
      {R"({"error":"x"})", ResponseError::invalidJSON, 0},
      {R"([{"a":1},2])", ResponseError::invalidJSON, 0},
      {"nonsense", ResponseError::invalidJSON, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer("/rt_support", c.body);
    auto delivery = run(FormMapsSearchAPIService("5", "Elm", std::nullopt));
    EXPECT_EQ(delivery.result.error(), c.expected) << testing::describe(delivery.result.error());
    if (!c.expected) {
      EXPECT_EQ(delivery.result.value().size(), c.hits);
    }
  }
}

TEST_F(MapsServices, GeocodeParamsForAddressLinesAndForWholeAddresses) {
  struct Case {
    AddressElements elements;
    std::string params;
    bool alevel;
  };
  // The third value of the elements is the city and the sixth the country. Naming a city switches
  // to the JSON form with "alevel", and empty parts are left out of it. Elements with nothing set
  // do not count as address lines, so they give "{}" with "alevel" too.
  const std::vector<Case> cases = {
      // Address lines alone: the free text, quoted as one JSON string (an empty second line leaves a blank).
      {{"5 Elm Street"}, R"({ q: "5 Elm Street " })", false},
      {{" 5 Elm Street\n", "Block 4"}, R"({ q: "5 Elm Street Block 4" })", false},
      {{"", "Block 4"}, R"({ q: " Block 4" })", false},
      {{"x\" }, alevel: 1, q: \"y"}, R"({ q: "x\" }, alevel: 1, q: \"y " })", false},
      {{"5 Elm Street", "", "Springfield"}, R"({"street":"5 Elm Street","city":"Springfield"})", true},
      {{"", "", "", "", "", "fd"}, R"({"country":"fd"})", true},
      {{}, "{}", true},
  };
  // The smallest reply that can be read: both coordinates, written as texts.
  answer("/v1/query/geocode", R"([{"lat":"1","lon":"2"}])");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.params);
    auto delivery = run(FormMapsFindLocationAPIService(c.elements, "k"));
    ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    EXPECT_EQ(delivery.result.value().addressElements, c.elements);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), i + 1);
    // Built in sending order, because the lists are compared element by element.
    QueryList expected{{"params", c.params}};
    if (c.alevel) expected.emplace_back("alevel", "10");
    expected.emplace_back("api_key", "k");
    EXPECT_EQ(queryItems(requests.back()), expected);
  }
  EXPECT_EQ(run(FormMapsFindLocationAPIService(AddressElements{"\xff"}, "k")).result.error(),
            std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  // The refused address above must not have added a request to those of the table.
  EXPECT_EQ(server->requests().size(), cases.size());
}

TEST_F(MapsServices, GeocodeReadsTheFirstHitStrictly) {
  const AddressElements elements{"", "", "Springfield"};
  struct Case {
    std::string body;
    std::optional<Error> expected;
    AddressMapInfo info;
  };
  const Error invalidValue = ParserGeneralError::invalidValue();
  // Only the first hit is looked at, so the numeric "lat" of a second one does no harm. A sign and
  // an exponent are fine, but a decimal comma, a leading blank, "nan" or any member that is not a
  // text refuses the hit. The last two cases fail earlier, because the reply is no list of
  // objects.
  const std::vector<Case> cases = {
      {R"([{"lat":"12.97","lon":"77.59"}])", std::nullopt, {"", 12.97, 77.59, elements}},
      {R"([{"display_name":"Springfield","lat":"-1e-05","lon":"+2","address":"ignored"},{"lat":7}])", std::nullopt,
       {"Springfield", -1e-05, 2, elements}},
      {"[]", invalidValue, {}},
      {R"([{"lat":"12.97","lon":"77.59","place_id":123}])", invalidValue, {}},
      {R"([{"lat":"12,97","lon":"77.59"}])", invalidValue, {}},
      {R"([{"lat":" 12.97","lon":"77.59"}])", invalidValue, {}},
      {R"([{"lon":"77.59"}])", invalidValue, {}},
      {R"([{"lat":"nan","lon":"77.59"}])", invalidValue, {}},
      {R"({"lat":"1","lon":"2"})", ResponseError::invalidJSON, {}},
      {R"([1])", ResponseError::invalidJSON, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer("/v1/query/geocode", c.body);
    auto delivery = run(FormMapsFindLocationAPIService(elements, "k"));
    EXPECT_EQ(delivery.result.error(), c.expected) << testing::describe(delivery.result.error());
    if (!c.expected) {
      EXPECT_EQ(delivery.result.value(), c.info);
    }
  }
}

TEST_F(MapsServices, TheKeyAndTheURLAreNeverReported) {
  // Has to exist before the services run, so that it catches what they report.
  testing::DiagnosticsCapture diagnostics;
  // The three replies fail in different places: unreadable text with an error status, a valid list
  // without a hit, and unreadable text with status 200.
  answer("/v1/query/rgeocode", "not json", 500);
  answer("/v1/query/geocode", "[]");
  answer("/rt_support", "oops");
  auto reverse = run(FormMapsAPIService(1, 2, "secret-key-1"));
  auto geocode = run(FormMapsFindLocationAPIService(AddressElements{"", "", "Springfield"}, "secret-key-2"));
  auto search = run(FormMapsSearchAPIService("5", "secret text", std::nullopt));
  // The keys and the search text all contain "secret", so one search finds a leak of any of them.
  for (const auto* error : {&reverse.result, &geocode.result}) {
    ASSERT_TRUE(error->error());
    EXPECT_EQ(error->error()->description().find("secret"), std::string::npos);
  }
  EXPECT_EQ(search.result.error()->description().find("secret"), std::string::npos);
  // Diagnostics are held to more than the errors: the server's name must not appear in them
  // either.
  for (const auto& diagnostic : diagnostics.all()) {
    EXPECT_EQ(diagnostic.message.find("secret"), std::string::npos) << diagnostic.message;
    EXPECT_EQ(diagnostic.message.find("maps.test"), std::string::npos) << diagnostic.message;
  }
}

}  // namespace
}  // namespace omcore
