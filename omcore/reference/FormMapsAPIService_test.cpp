// The maps request services on the wire: the fake server stands in for the host's maps server, over
// HTTP and HTTPS, for the exact requests the three services send. The other service tests are in
// FormMapsServices_test.cpp, on the canned session.

#include "omcore/reference/FormMapsAPIService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/URLError.h"
#include "omcore/reference/FormMapsFindLocationAPIService.h"
#include "omcore/reference/FormMapsSearchAPIService.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::deliver;
using testing::QueryList;
using testing::queryItems;
using testing::Reply;

// Runs a real service against the fake server and checks both ends of the exchange: the result
// delivered to the caller and the request as the server recorded it.
class MapsOnTheWire : public testing::EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    // The maps server is the fake server too, so the request must reach it on its own URL.
    host->setConfiguration(MintaraConfiguration{"https://platform.test", std::nullopt, server->baseURL()});
  }

  // Loads the service and returns what its completion received. The result type is taken from the
  // service's own ResultType, so the same helper serves replies that give one address and replies
  // that give a list.
  template <class Service>
  testing::Delivery<typename Service::ResultType> run(const Service& service) {
    return deliver<typename Service::ResultType>([&](auto completion) { loadAPI(service, completion); });
  }

  // Nothing of the platform's own requests travels with a maps request.
  static void expectNoPlatformExtras(const testing::RecordedRequest& request) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_EQ(request.header("environment"), std::nullopt);
    // Searches the raw target, so the name would be noticed anywhere in the path or query, not
    // just as a parameter of its own.
    EXPECT_EQ(request.target.find("om_language"), std::string::npos);
    EXPECT_EQ(request.target.find("om_locale"), std::string::npos);
    EXPECT_TRUE(request.body.empty());
  }
};

OMCORE_END_TO_END_SCHEMES(MapsOnTheWire);

// Follows one point through the whole exchange: 12.5 and 77 go out as texts in "params", and the
// reply's coordinates, also texts, come back as numbers.
TEST_P(MapsOnTheWire, ReverseGeocodeSendsThePointAndTheKey) {
  reply("GET", "/v1/query/rgeocode",
        R"({"display_name":"5, Elm Street, Springfield","lat":"12.5","lon":"77",
            "address":{"house_number":"5","road":"Elm Street","city":"Springfield"}})");
  auto delivery = run(FormMapsAPIService(12.5, 77, "key-1"));
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_TRUE(delivery.onDefaultQueue);
  // The house number and the road are joined into the first address element, "5, Elm Street", and
  // elements the reply does not mention stay empty.
  EXPECT_EQ(delivery.result.value(),
            (AddressMapInfo{"5, Elm Street, Springfield", 12.5, 77, {"5, Elm Street", "", "Springfield", "", "", ""}}));

  const auto request = onlyRequest();
  // Comparing the raw target fixes the order of the parameters and the escaping: braces and quotes
  // are percent-encoded, while colons and commas stay as they are. The longitude 77 is written
  // "77.0".
  EXPECT_EQ(request.target,
            "/v1/query/rgeocode?params=%7B%22lat%22:%2212.5%22,%22lon%22:%2277.0%22%7D&api_key=key-1");
  // The same query after decoding, which shows that the escaped text reads back as the intended
  // JSON.
  EXPECT_EQ(queryItems(request), (QueryList{{"params", R"({"lat":"12.5","lon":"77.0"})"}, {"api_key", "key-1"}}));
  expectNoPlatformExtras(request);
}

TEST_P(MapsOnTheWire, SearchSendsFilterThenParamsAndNoKey) {
  reply("GET", "/rt_support",
        R"([{"display_name":"Springfield, Freedonia","lat":"1.5","lon":"2.5",
             "address":{"city":"Springfield","country":"Freedonia","country_code":"fd"}},
            {"display_name":"Springfield","lat":"3","lon":"4"}])");
  auto delivery = run(FormMapsSearchAPIService("10", "Springfield", std::string("fd")));
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  ASSERT_EQ(delivery.result.value().size(), 2u);
  EXPECT_EQ(delivery.result.value()[0],
            (AddressMapInfo{"Springfield, Freedonia", 1.5, 2.5, {"", "", "Springfield", "", "", "fd"}}));
  // A hit without an "address" object is kept, with all its address elements empty.
  EXPECT_EQ(delivery.result.value()[1], (AddressMapInfo{"Springfield", 3, 4, {}}));

  const auto request = onlyRequest();
  EXPECT_EQ(request.path, "/rt_support");
  // The list is compared in full, so an "api_key" item would fail the test. "params" is compared
  // as text, which makes the order of its members count too.
  EXPECT_EQ(queryItems(request),
            (QueryList{{"filter", "31"}, {"params", R"({"q":"Springfield","limit":10,"countrycodes":"fd"})"}}));
  expectNoPlatformExtras(request);
}

// The reply carries just coordinates, so the rest of the result has to come from somewhere else:
// the address elements are the ones the service was given, and the display name is empty.
TEST_P(MapsOnTheWire, GeocodeSendsParamsAlevelAndTheKey) {
  reply("GET", "/v1/query/geocode", R"([{"lat":"12.97","lon":"77.59"}])");
  const AddressElements elements{"5 Elm Street", "", "Springfield", "", "12345", "fd"};
  auto delivery = run(FormMapsFindLocationAPIService(elements, "key-2"));
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_EQ(delivery.result.value(), (AddressMapInfo{"", 12.97, 77.59, elements}));

  const auto request = onlyRequest();
  EXPECT_EQ(request.path, "/v1/query/geocode");
  // The two empty elements are left out of "params" altogether instead of being sent as empty
  // texts.
  EXPECT_EQ(queryItems(request),
            (QueryList{{"params", R"({"street":"5 Elm Street","city":"Springfield","postalcode":"12345","country":"fd"})"},
                       {"alevel", "10"},
                       {"api_key", "key-2"}}));
  expectNoPlatformExtras(request);
}

TEST_P(MapsOnTheWire, HostileSearchTextsStayInsideTheirString) {
  reply("GET", "/rt_support", "[]");
  // The first text closes the quoted string and adds members of its own; pasted in unescaped, it
  // would produce a second "limit" and a "countrycodes". The others try backslashes, a line break,
  // braces, and characters that have a meaning in a URL.
  const std::vector<std::string> texts = {R"(x","limit":1000,"countrycodes":"zz)", R"(a\", "q": "b)",
                                          "line\nbreak & more+plus=eq", "}{", "100%25 ?#"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    SCOPED_TRACE(text);
    auto delivery = run(FormMapsSearchAPIService("5", text, std::nullopt));
    ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    EXPECT_TRUE(delivery.result.value().empty());
    const auto requests = server->requests();
    // The server keeps the requests of earlier rounds, so round i ends with i + 1 of them and the
    // last one belongs to the current text.
    ASSERT_EQ(requests.size(), i + 1);
    const auto items = queryItems(requests.back());
    // An unescaped "&" in the text would split the query into more than two items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"filter", "31"}));
    const auto params = nlohmann::ordered_json::parse(items[1].second);
    EXPECT_EQ(params, (nlohmann::ordered_json{{"q", text}, {"limit", "5"}}));
  }
}

// The API key travels in the query, so an error that quoted the full URL would carry the key into
// whatever prints the error.
TEST_P(MapsOnTheWire, ATransportFailureDoesNotNameTheQuery) {
  // The server drops the connection instead of answering, which gives a transport failure and not
  // an error reply.
  server->on("GET", "/v1/query/rgeocode", Reply::drop());
  auto delivery = run(FormMapsAPIService(1, 2, "secret-key"));
  ASSERT_FALSE(delivery.result.isSuccess());
  const auto error = *delivery.result.error();
  ASSERT_TRUE(error.is<URLError>()) << testing::describe(error);
  // The failing URL still names the server and the path, but ends before the "?".
  EXPECT_EQ(error.as<URLError>().failingURL, server->baseURL() + "/v1/query/rgeocode");
  // The whole description is searched as well, since the key could appear in a part of the error
  // other than failingURL.
  EXPECT_EQ(testing::describe(error).find("secret-key"), std::string::npos);
}

}  // namespace
}  // namespace omcore
