/*
 * Checks the page services from the request they send to the value they return. The wire tests
 * script a local server's replies, run a service to its end and compare the recorded request item
 * by item, order and repeats included. The reader and query tests need no server and go through
 * small inputs in tables. The last group covers page functions: how an argument list is made from
 * a button's action and the page's query, when sending is refused, and how the reply becomes a
 * result.
 */
#include "omcore/page/services/PageServices.h"

#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/page/services/HtmlPageAPIService.h"
#include "omcore/page/services/PageFunctionAPIService.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::queryItems;
using testing::Reply;

/// A page of acme/sales opened with `query` (none: opened without open-URL information).
PageInfo salesPage(std::optional<std::string> query, std::string workspace = "acme", std::string page = "home") {
  std::optional<ComponentOpenUrlInfo> info;
  // An empty query still creates open-URL information, so "" and no query are two different pages
  // to the services.
  if (query) info = ComponentOpenUrlInfo(std::move(query), std::nullopt, std::nullopt, std::nullopt, false);
  return PageInfo(std::move(workspace), std::string("sales"), std::move(page), std::move(info));
}

/// A page button's action as a host hands it back.
struct ButtonAction final : OMLKit::PageActionProperties {
  // Each text can be left out separately, which is how the cases below reach the missing element,
  // argument text, field list or configuration.
  std::optional<std::string> element, arguments, fields, config;
  ButtonAction(std::optional<std::string> element, std::optional<std::string> arguments,
               std::optional<std::string> fields, std::optional<std::string> config)
      : element(std::move(element)), arguments(std::move(arguments)), fields(std::move(fields)), config(std::move(config)) {}
  std::optional<std::string> elementId() const override { return element; }
  std::optional<std::string> argumentText() const override { return arguments; }
  std::optional<std::string> fieldList() const override { return fields; }
  std::optional<std::string> configuration() const override { return config; }
};

// Keeps the order and the repeats, so comparing the names also checks where an item stands.
std::vector<std::string> queryNames(const QueryList& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.first);
  return names;
}

// ---------------------------------------------------------------------------------------------
// On the wire

class PageServicesOnTheWireTest : public testing::EndToEndTest {
 protected:
  // The language is set once the base set-up has run, and returns as "om_language" = "fr" in the
  // expected queries. The "de" of "om_locale" is not chosen here.
  void SetUp() override {
    EndToEndTest::SetUp();
    host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  }
};
// `TEST_P` cases run only for the parameters their suite is instantiated with, so the wire tests
// depend on this line.
OMCORE_END_TO_END_SCHEMES(PageServicesOnTheWireTest);

// Also the base of the digest test, whose changed text differs from this one in a single letter.
constexpr const char* kMarkup = R"(<page name="home"><text id="t1">Hello</text></page>)";

TEST_P(PageServicesOnTheWireTest, MarkupRequestCarriesThePageQueryAndIsTriedOnceMore) {
  // Shared with the handler, which counts the calls, and atomic because the server may answer on
  // another thread than the test's.
  auto calls = std::make_shared<std::atomic<int>>(0);
  server->on("GET", "/mobileapi/v2/acme/sales/home/getMobilePage", [calls](const testing::RecordedRequest&) {
    // Drops the first connection and answers the second, so the fetch can succeed only through its
    // retry.
    return ++*calls == 1 ? Reply::drop() : Reply::text(200, kMarkup);
  });
  PageAPIService service(std::make_shared<PageInfo>(salesPage("a=1&b=2=3&c")));
  auto page = testing::settle(service.execute());
  ASSERT_TRUE(page.isSuccess()) << testing::describe(page.error());
  // The page's name is the tag of its root element, not the "name" attribute, which is "home"
  // here.
  EXPECT_EQ(page.value().name(), "page");
  // Exactly two: the dropped request and its one repetition. The assertion also guards the
  // `back()` below.
  ASSERT_EQ(server->requestCount(), 2u);
  // The last request is the retry, so these checks show that it carries the query and the
  // authorization again.
  const auto request = server->requests().back();
  EXPECT_EQ(request.method, "GET");
  // The second "=" and the piece "c" both stay in b's value; the language and locale items follow
  // the page's own.
  EXPECT_EQ(queryItems(request), (QueryList{{"a", "1"}, {"b", "2=3&c"}, {"om_language", "fr"}, {"om_locale", "de"}}));
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
}

TEST_P(PageServicesOnTheWireTest, ElementRequestsCarryTheirIdLists) {
  reply("GET", "/api/v2/acme/sales/home/externalpagedata", R"({"x":"1"})");
  reply("GET", "/api/v2/acme/sales/home/updatedoml", R"({})");
  const PageInfo page = salesPage("p=1&q=2");

  auto data = testing::settle(PageExternalDataAPIService(page, {"x", "y"}).execute());
  ASSERT_TRUE(data.isSuccess()) << testing::describe(data.error());
  auto external = server->requests().back();
  // Neither p and q from the page's query nor "om_locale" may appear: this request sends its id
  // list and the language alone.
  EXPECT_EQ(queryItems(external), (QueryList{{"listOfIds", "[x,y]"}, {"om_language", "fr"}}));

  // An empty list is sent as "[]", not left out, and the empty object in reply is a success with
  // no nodes.
  auto markup = testing::settle(PageUpdatedOMLAPIService(page, {}).execute());
  ASSERT_TRUE(markup.isSuccess()) << testing::describe(markup.error());
  EXPECT_TRUE(markup.value().empty());
  auto updated = server->requests().back();
  EXPECT_EQ(queryItems(updated),
            (QueryList{{"p", "1"}, {"q", "2"}, {"elementIds", "[]"}, {"om_language", "fr"}, {"om_locale", "de"}}));
}

TEST_P(PageServicesOnTheWireTest, ElementRequestsAreNotTriedAgain) {
  server->onAnyRequest([](const testing::RecordedRequest&) { return Reply::drop(); });
  const PageInfo page = salesPage(std::nullopt);
  EXPECT_FALSE(testing::settle(PageExternalDataAPIService(page, {"x"}).execute()).isSuccess());
  EXPECT_FALSE(testing::settle(PageUpdatedOMLAPIService(page, {"x"}).execute()).isSuccess());
  // One request for each of the two services; a retry by either would raise the count.
  EXPECT_EQ(server->requestCount(), 2u);
}

TEST_P(PageServicesOnTheWireTest, ImageRequestNamesTheFileAndRefusesAnErrorPage) {
  server->on("GET", "/mobileapi/v2/acme/sales/home/pageImage", Reply::text(200, "PNGBYTES"));
  // The page is a temporary that is gone before `execute`, which works because the constructor has
  // already built the request from it.
  PageImageAPIService service(salesPage(std::nullopt), "logo.png");
  auto image = testing::settle(service.execute());
  ASSERT_TRUE(image.isSuccess()) << testing::describe(image.error());
  EXPECT_EQ(stringFromData(image.value()), "PNGBYTES");
  EXPECT_EQ(queryItems(onlyRequest()), (QueryList{{"fileName", "logo.png"}, {"om_language", "fr"}, {"om_locale", "de"}}));
  // The cache key has the file name and no token.
  ASSERT_TRUE(service.imageUrl());
  EXPECT_NE(service.imageUrl()->find("fileName=logo.png"), std::string::npos);

  // The route now answers with an error page and the same service is sent again: a body that
  // arrived in full must still be refused for its status.
  server->on("GET", "/mobileapi/v2/acme/sales/home/pageImage", Reply::text(404, "<html>missing</html>"));
  auto missing = testing::settle(service.execute());
  EXPECT_EQ(missing.error(), Error(HTTPStatusError{404})) << testing::describe(missing.error());
}

TEST_P(PageServicesOnTheWireTest, FunctionRequestIsAPostOfArgsElementAndConfigWithoutRetry) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  // The first call is dropped and the second answered, as in the markup test, but here the service
  // must not make the second call itself.
  server->on("POST", "/mobileapi/v2/acme/sales/page/home/pageNewBtnAction", [calls](const testing::RecordedRequest&) {
    return ++*calls == 1 ? Reply::drop() : Reply::json(200, R"({"successMsg":"Done"})");
  });
  const ButtonAction action("e1", std::nullopt, "a,b,c", "cfg");
  // The field list names a, b and c, while the query has only a and c, so b's place in the
  // arguments stays empty.
  auto service = PageFunctionAPIService::make(std::make_shared<PageInfo>(salesPage("a=1&c=3")), action);
  ASSERT_TRUE(service);
  // The lost connection reaches the caller as a failure, and the count of one below shows that
  // nothing was sent again.
  EXPECT_FALSE(testing::settle(service->execute()).isSuccess());
  ASSERT_EQ(server->requestCount(), 1u);
  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "POST");
  // Although this is a POST, its arguments travel in the query and the body stays empty.
  EXPECT_TRUE(request.body.empty());
  EXPECT_EQ(queryItems(request), (QueryList{{"args", "{a:1,,c:3}"},
                                            {"elementId", "e1"},
                                            {"config", "cfg"},
                                            {"om_language", "fr"},
                                            {"om_locale", "de"}}));

  // Sending the same service by hand succeeds, so the failure above came from the dropped
  // connection and not from the request.
  auto done = testing::settle(service->execute());
  ASSERT_TRUE(done.isSuccess()) << testing::describe(done.error());
  EXPECT_EQ(done.value().type, ExecuteFuctionResult::Type::success);
}

TEST_P(PageServicesOnTheWireTest, HtmlViewRequest) {
  server->on("GET", "/showHtmlViewApi.do", Reply::text(200, "<p>view</p>"));
  // The query repeats one of the service's own names and has a name of its own twice, to show that
  // nothing is merged.
  auto html = testing::settle(HtmlPageAPIService(salesPage("appLinkName=other&k=1&k=2", "pensack", "dash")).execute());
  ASSERT_TRUE(html.isSuccess()) << testing::describe(html.error());
  EXPECT_EQ(html.value(), "<p>view</p>");
  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  // The service's items come first and the page's follow in their order. "appLinkName" is
  // therefore sent twice, first as "sales" and then as "other", and both k items remain.
  EXPECT_EQ(queryItems(request), (QueryList{{"sharedBy", "pensack"},
                                            {"appLinkName", "sales"},
                                            {"viewLinkName", "dash"},
                                            {"om_deviceinfo", "iOS"},
                                            {"appLinkName", "other"},
                                            {"k", "1"},
                                            {"k", "2"},
                                            {"om_language", "fr"},
                                            {"om_locale", "de"}}));
  // A count of one shows that the service's value stands in place of a default header, not beside
  // it.
  EXPECT_EQ(request.headerCount("User-Agent"), 1u);
  EXPECT_EQ(request.header("User-Agent"), "iOSAPISDK,iOSAPISDK");
}

TEST_P(PageServicesOnTheWireTest, HtmlViewDeviceItemOnlyForTheOneWorkspace) {
  server->on("GET", "/showHtmlViewApi.do", Reply::text(200, "ok"));
  // The capitalized spelling must not get "om_deviceinfo", so the workspace name is compared with
  // its case.
  for (const char* workspace : {"Pensack", "acme"}) {
    SCOPED_TRACE(workspace);
    // No query and an empty query must give the same request, without an extra item.
    for (const auto& query : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
      ASSERT_TRUE(testing::settle(HtmlPageAPIService(salesPage(query, workspace, "dash")).execute()).isSuccess());
      EXPECT_EQ(queryNames(queryItems(server->requests().back())),
                (std::vector<std::string>{"sharedBy", "appLinkName", "viewLinkName", "om_language", "om_locale"}));
    }
  }
  // These two bytes cannot occur in UTF-8, so the body has no text form and the fetch fails
  // despite its status of 200.
  server->on("GET", "/showHtmlViewApi.do", Reply::text(200, std::string("\xff\xfe", 2)));
  auto bad = testing::settle(HtmlPageAPIService(salesPage(std::nullopt)).execute());
  EXPECT_EQ(bad.error(), Error(ResponseError::invalidString));
}

TEST_P(PageServicesOnTheWireTest, AnHtmlViewRefusedByItsStatusIsAFailure) {
  // The transport lets these statuses through; their bodies are the server's error pages.
  struct Case {
    int status;
    std::string body;
    std::optional<Error> error;  // none: the body is the view
  };
  // The first three are refused whatever their body holds: JSON, HTML or nothing. The others show
  // that 200 to 299 passes up to its edge, and that an empty body with 204 is an empty view, not
  // an error.
  const std::vector<Case> cases = {
      {404, R"({"code":2892,"message":"No such view"})", Error(HTTPStatusError{404})},
      {500, "<h1>Internal error</h1>", Error(HTTPStatusError{500})},
      {403, "", Error(HTTPStatusError{403})},
      {204, "", std::nullopt},
      {299, "<p>edge</p>", std::nullopt},
      {200, "<p>view</p>", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Set anew for each case, so that the route answers with this case's status and body.
    server->on("GET", "/showHtmlViewApi.do", Reply::text(c.status, c.body));
    auto html = testing::settle(HtmlPageAPIService(salesPage(std::nullopt, "acme", "Nope")).execute());
    if (c.error) {
      EXPECT_EQ(html.error(), c.error) << testing::describe(html.error());
    } else {
      ASSERT_TRUE(html.isSuccess()) << testing::describe(html.error());
      EXPECT_EQ(html.value(), c.body);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Reading replies

TEST(PageRepliesTest, ExternalDataBecomesTexts) {
  // One value of each JSON kind: 5 becomes "5", true and false become "1" and "0", and null, the
  // array and the object become empty texts whose keys stay in the map.
  const auto values = pageExternalDataFromReply(JSON::parse(R"({"a":"t","b":5,"c":true,"d":null,"e":[],"f":false,"g":{"x":1}})"));
  EXPECT_EQ(values, (std::map<std::string, std::string>{
                        {"a", "t"}, {"b", "5"}, {"c", "1"}, {"d", ""}, {"e", ""}, {"f", "0"}, {"g", ""}}));
  // An array has to be refused even though it could be walked like an object.
  EXPECT_EQ(testing::thrownError([] { pageExternalDataFromReply(JSON::parse("[1]")); }), Error(ResponseError::invalidJSON));
}

TEST(PageRepliesTest, UpdatedMarkupKeepsOnlyParsableTexts) {
  // Only "ok" can stay: "broken" is not closed, "number" is not a text, and an empty text is no
  // document. None of them may make the whole reply fail.
  const auto nodes = pageUpdatedMarkupFromReply(
      JSON::parse(R"({"ok":"<panel id=\"p\"/>","broken":"<panel>","number":7,"empty":""})"));
  // Checked with an assertion because `at("ok")` below throws when the key is missing.
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes.at("ok").name(), "panel");
  EXPECT_EQ(nodes.at("ok").attribute("id"), "p");
}

TEST(PageRepliesTest, MarkupDigestFollowsEveryByte) {
  const Data markup = dataFromString(kMarkup);
  const auto first = pageFromMarkup(markup);
  const auto again = pageFromMarkup(markup);
  ASSERT_TRUE(first.markupDigest);
  // An MD5 has 16 bytes, written as 32 hexadecimal digits.
  EXPECT_EQ(first.markupDigest->size(), 32u);
  EXPECT_EQ(first.markupDigest, again.markupDigest);
  // One byte of the text changed.
  const Data changed = dataFromString(R"(<page name="home"><text id="t1">Hellp</text></page>)");
  // The structure is the same and only "Hello" became "Hellp", so the digest has to follow the
  // text as well as the tags.
  EXPECT_NE(pageFromMarkup(changed).markupDigest, first.markupDigest);

  // Nothing at all, an unclosed element, text without an element, and two roots: XML allows
  // exactly one root element.
  for (const char* broken : {"", "<page>", "not markup", "<a/><b/>"}) {
    SCOPED_TRACE(broken);
    EXPECT_EQ(testing::thrownError([&] { pageFromMarkup(dataFromString(broken)); }), Error(ResponseError::invalidXML));
  }
}

TEST(QueryConstructorTest, Parameters) {
  struct Case {
    std::optional<std::string> query;
    QueryList expected;
  };
  // Covers the joining rules and their edges. A leading "x" has no value to join and is dropped,
  // "=v" keeps its empty name, a doubled "&" leaves one "&" in the value, and "%41+b" is not
  // decoded to "A b".
  const Case cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"a=1&b=2=3&c", {{"a", "1"}, {"b", "2=3&c"}}},
      {"x&a=1", {{"a", "1"}}},
      {"=v", {{"", "v"}}},
      {"a=1&2&b=3", {{"a", "1&2"}, {"b", "3"}}},
      {"a=1&&b=2", {{"a", "1&"}, {"b", "2"}}},
      {"k=1&k=2", {{"k", "1"}, {"k", "2"}}},
      {"a=%41+b", {{"a", "%41+b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.value_or("(none)"));
    QueryList items;
    const Parameters parameters = QueryConstructor::parameters(c.query);
    for (const auto& item : parameters.queryItems()) {
      // The marker keeps an item without a value apart from one whose value is empty.
      items.emplace_back(item.name, item.value.value_or("(no value)"));
    }
    EXPECT_EQ(items, c.expected);
  }
}

TEST(QueryConstructorTest, ParamDict) {
  struct Case {
    const char* query;
    std::map<std::string, std::string> expected;
  };
  // The queries partly match those above, but the outcome differs: the last k wins, "a=b=c" stops
  // at "b", and the "2" between two named pieces is lost instead of joining a's value.
  const Case cases[] = {
      {"k=1&k=2&z", {{"k", "2"}}},
      {"a=b=c", {{"a", "b"}}},
      {"a=1&2&b=3", {{"a", "1"}, {"b", "3"}}},
      {"", {}},
      {"=v", {{"", "v"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(QueryConstructor::paramDict(c.query), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Page functions: the request and the reply

class PageFunctionTest : public testing::ServiceTest {};

TEST_F(PageFunctionTest, ArgumentsFromTheActionAndTheQuery) {
  struct Case {
    const char* title;
    ButtonAction action;
    std::optional<std::string> query;
    std::optional<std::string> args;  // none: the service refuses before sending
  };
  // Argument text wins over the field list. Otherwise each listed name is looked up in the query:
  // "a,b,c" with "a=1&c=3" gives "{a:1,,c:3}", while without a query the result is "{}", with no
  // separators. A refusal depends on the listed names and their values, so the odd value of b does
  // no harm when only a is listed. "a,b" is cut into two names, neither of which is the query's
  // "a,b", hence "{,}".
  const Case cases[] = {
      {"argument text as it is", {"e", "{x:9,y}", "a,b", std::nullopt}, "a=1", "{x:9,y}"},
      {"names missing keep their separators", {"e", std::nullopt, "a,b,c", std::nullopt}, "a=1&c=3", "{a:1,,c:3}"},
      {"no field list", {"e", std::nullopt, std::nullopt, std::nullopt}, "a=1", "{}"},
      {"no query", {"e", std::nullopt, "a", std::nullopt}, std::nullopt, "{}"},
      // A value runs to the next ",": a ":" in it is its own, a "," or a brace would reshape the list.
      {"a time", {"e", std::nullopt, "at", std::nullopt}, "at=10:30", "{at:10:30}"},
      {"an address", {"e", std::nullopt, "a,u", std::nullopt}, "a=1&u=https://x/y", "{a:1,u:https://x/y}"},
      {"a comma list", {"e", std::nullopt, "a", std::nullopt}, "a=a,b", std::nullopt},
      {"value with a comma", {"e", std::nullopt, "a", std::nullopt}, "a=1,evil:2", std::nullopt},
      {"value with braces", {"e", std::nullopt, "a", std::nullopt}, "a=}{", std::nullopt},
      {"value with an opening brace", {"e", std::nullopt, "a", std::nullopt}, "a={x", std::nullopt},
      // A name ends at its ":".
      {"name with a colon", {"e", std::nullopt, "a:b", std::nullopt}, "a:b=1", std::nullopt},
      {"name with a comma is two names", {"e", std::nullopt, "a,b", std::nullopt}, "a,b=1", "{,}"},
      {"unused odd value", {"e", std::nullopt, "a", std::nullopt}, "a=1&b=x,y", "{a:1}"},
  };
  // `PageFunctionTest` has no set-up of its own, so the language that the expected names include
  // is chosen here.
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  reply("POST", "/mobileapi/v2/acme/sales/page/home/pageNewBtnAction", R"({})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The server is shared by the cases, so a refusal is checked against the count before this one
    // and not against zero.
    const std::size_t before = server->requestCount();
    auto service = PageFunctionAPIService::make(std::make_shared<PageInfo>(salesPage(c.query)), c.action);
    ASSERT_TRUE(service);
    auto result = testing::settle(service->execute());
    if (!c.args) {
      // The refusal arrives through the promise: `make` still returns a service, and the unchanged
      // count shows that nothing was sent.
      EXPECT_EQ(result.error(), Error(CommonError::requestError(RequestError::invalidRequest)));
      EXPECT_EQ(server->requestCount(), before);
      continue;
    }
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    const auto items = queryItems(server->requests().back());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), (std::pair<std::string, std::string>{"args", *c.args}));
    // No case has a configuration, so "config" must be missing altogether, not sent with an empty
    // value.
    EXPECT_EQ(queryNames(items), (std::vector<std::string>{"args", "elementId", "om_language", "om_locale"}));
  }
  // Without an element id there is no service to run, even when the argument text is given.
  EXPECT_FALSE(PageFunctionAPIService::make(std::make_shared<PageInfo>(salesPage("a=1")),
                                            ButtonAction(std::nullopt, "{}", std::nullopt, std::nullopt)));
}

TEST_F(PageFunctionTest, ReadingTheReply) {
  const PageInfo page = salesPage(std::nullopt);
  // Built by the parser directly, from the same address, application and window type, so the
  // comparison shows whether the result handed these on unchanged.
  const auto expectedTask = [&](const char* url, WindowType window) {
    return OpenUrlParser(OpenUrlParser::WithWindowType{.urlString = url,
                                                       .windowType = std::move(window),
                                                       .application = std::make_shared<Application>(page.application()),
                                                       .target = Target::Mintara,
                                                       .defaultWindowtype = std::nullopt})
        .parse();
  };
  struct Case {
    const char* title;
    const char* reply;
    ExecuteFuctionResult::Type type;
    std::string info, success, error, infoValue, header;
    std::optional<OpenUrlTask> task;
  };
  // An error outranks a success, though both messages are kept. "infoMsg" alone leaves the type at
  // none; info needs an "infoValue" with a "headerMsg", and takes the first of the values. Only
  // the first entry of "result" is looked at, and its function name must match in case.
  // "Saved%20%26%20sent" is decoded to "Saved & sent", and keys of the wrong kind count as
  // missing.
  const Case cases[] = {
      {"error and success", R"({"errorMsg":"No","successMsg":"Yes"})", ExecuteFuctionResult::Type::error, "", "Yes", "No", "", "", std::nullopt},
      {"only infoMsg", R"({"infoMsg":"FYI"})", ExecuteFuctionResult::Type::none, "FYI", "", "", "", "", std::nullopt},
      {"number message", R"({"infoMsg":12})", ExecuteFuctionResult::Type::none, "12", "", "", "", "", std::nullopt},
      {"escaped success", R"({"successMsg":"Saved%20%26%20sent"})", ExecuteFuctionResult::Type::success, "", "Saved & sent", "", "", "", std::nullopt},
      {"open url in an iframe",
       R"({"result":[{"FUNCTION_NAME":"openUrl","urlString":"#Page:dash","windowType":"iframe","windowSpecificArgument":"frame1"}]})",
       ExecuteFuctionResult::Type::none, "", "", "", "", "", expectedTask("#Page:dash", WindowType::iframe("frame1"))},
      {"OpenUrl is another function",
       R"({"result":[{"FUNCTION_NAME":"OpenUrl","urlString":"#Page:dash","windowType":"iframe"}]})",
       ExecuteFuctionResult::Type::none, "", "", "", "", "", std::nullopt},
      {"info value and header", R"({"result":[{"infoValue":["a","b"],"headerMsg":"h"}]})",
       ExecuteFuctionResult::Type::info, "", "", "", "a", "h", std::nullopt},
      {"info value without header", R"({"result":[{"infoValue":["a","b"]}]})",
       ExecuteFuctionResult::Type::none, "", "", "", "", "", std::nullopt},
      {"task in the second result",
       R"({"result":[{"FUNCTION_NAME":"none"},{"FUNCTION_NAME":"openUrl","urlString":"#Page:dash","windowType":"iframe"}]})",
       ExecuteFuctionResult::Type::none, "", "", "", "", "", std::nullopt},
      {"mistyped keys", R"({"errorMsg":{},"result":"x"})", ExecuteFuctionResult::Type::none, "", "", "", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const ExecuteFuctionResult result(JSONDictionary(JSON::parse(c.reply)), page);
    EXPECT_EQ(result.type, c.type);
    EXPECT_EQ(result.infoMessage, c.info);
    EXPECT_EQ(result.successMessage, c.success);
    EXPECT_EQ(result.errorMessage, c.error);
    EXPECT_EQ(result.infoValue, c.infoValue);
    EXPECT_EQ(result.headerMessage, c.header);
    // Stops the test on a mismatch, because the block below reads both optionals.
    ASSERT_EQ(result.openUrlTask.has_value(), c.task.has_value());
    if (c.task) {
      // The task is compared through its parts: the address as given and as normalized, the window
      // and the kind of URL.
      EXPECT_EQ(result.openUrlTask->originalString(), c.task->originalString());
      EXPECT_EQ(result.openUrlTask->normalizedString(), c.task->normalizedString());
      // The literals fit because just one case expects a task; its frame name comes from
      // "windowSpecificArgument". Another case with a task would need its own values here.
      EXPECT_EQ(result.openUrlTask->windowType().rawValue(), "iframe");
      EXPECT_EQ(result.openUrlTask->windowType().iframeName(), "frame1");
      EXPECT_EQ(result.openUrlTask->urlType().kind(), c.task->urlType().kind());
    }
  }
}

}  // namespace
}  // namespace omcore
