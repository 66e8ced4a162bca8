/*
 * Checks the translation call at two levels. The first fixture uses a fake server and host to
 * compare the query, body and headers, the refusals and the reply rule. The second runs the same
 * call end to end over each scheme, to see what the real transport puts on the wire. Both go
 * through fetchTranslationStrings, so building, sending and completion are covered together.
 */
#include "omcore/collaboration/Translation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;

class TranslationTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The host's language supplies om_language in the query, separately from the target passed to
    // each call.
    host->setLanguage(LanguageCode::userChoiceLanguage("de"));
    configure("https://app.mintara.example", "https://gadgets.mintara.example");
  }
  // Replaces the whole configuration, so a test may call it again after SetUp. Passing nullopt for
  // translation leaves the host without a translation server.
  void configure(std::string platform, std::optional<std::string> translation) {
    MintaraConfiguration configuration{std::move(platform)};
    configuration.translationURL = std::move(translation);
    host->setConfiguration(configuration);
  }
  // Runs one call and returns its result, checking on the way that the completion arrived on the
  // default queue, for successes and failures alike.
  Result<JSON> translate(const std::string& text, const std::string& target = "de") {
    auto delivery = testing::deliver<JSON>(
        [&](auto done) { OMTranslationAPIService::fetchTranslationStrings(text, target, done); });
    EXPECT_TRUE(delivery.onDefaultQueue);
    return delivery.result;
  }
};

TEST_F(TranslationTest, SendsTheTextAsOneFormValueWithItsLength) {
  struct Case {
    const char* text;
    const char* target;
    const char* body;
  };
  // Empty text still sends the key, giving a body of 6 bytes. In the last row each UTF-8 byte is
  // escaped on its own, a space becomes %20 and not a plus, and "=" inside the value stays as it
  // is. The literal is split before "e" because the hex escape would otherwise take that letter as
  // a further digit.
  const std::vector<Case> cases = {
      {"a&b+c", "de", "query=a%26b%2Bc"},
      {"", "", "query="},
      {"Gr\xc3\xbc\xc3\x9f" "e = 1", "fr", "query=Gr%C3%BC%C3%9Fe%20=%201"},
  };
  server->onServer("gadgets.mintara.example", "POST", "/api/google/translate/v1/oauth/querytranslate",
                   Reply::json(200, R"({"translations":[{"text":"x"}]})"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(translate(c.text, c.target), Result<JSON>::success(JSON::parse(R"({"translations":[{"text":"x"}]})")));
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.host, "gadgets.mintara.example");
    // The second language item stays "de" even when the target is "fr": it follows the host's
    // setting, not the argument.
    EXPECT_EQ(request.rawQuery, std::string("target=") + c.target + "&source=en&oservice=omintara&om_language=de");
    EXPECT_EQ(request.bodyString(), c.body);
    EXPECT_EQ(request.header("Content-Length"), std::to_string(std::string(c.body).size()));
    EXPECT_EQ(request.headerCount("Content-Length"), 1u);
    EXPECT_EQ(request.headerCount("Content-Type"), 1u);
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("charset"), "UTF-8");
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
    EXPECT_FALSE(request.header("environment").has_value());
  }
}

TEST_F(TranslationTest, RefusalsSendNothing) {
  struct Case {
    const char* platform;
    std::optional<std::string> translation;
    std::string text;
    Error expected;
  };
  const Error invalidURL(CommonError::requestError(RequestError::invalidURL));
  // In order: a platform on another domain, plain http, a port of its own, two hosts that share
  // only the public suffix co.uk, no translation server at all, and text in which the lead byte C3
  // is followed by "(" instead of a continuation byte. The last row has a good server, so only the
  // text can cause its error.
  const std::vector<Case> cases = {
      {"https://app.mintara.eu", "https://gadgets.mintara.example", "hi", invalidURL},
      {"https://app.mintara.example", "http://gadgets.mintara.example", "hi", invalidURL},
      {"https://app.mintara.example", "https://gadgets.mintara.example:8443", "hi", invalidURL},
      {"https://mintara.co.uk", "https://anyone.co.uk", "hi", invalidURL},
      {"https://app.mintara.example", std::nullopt, "hi", invalidURL},
      {"https://app.mintara.example", "https://gadgets.mintara.example", "\xc3(", 
       Error(CommonError::requestError(RequestError::invalidRequest))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform);
    configure(c.platform, c.translation);
    EXPECT_EQ(translate(c.text).error(), std::optional<Error>(c.expected));
  }
  EXPECT_EQ(server->requestCount(), 0u);
  // The refusal comes before the host is even asked for a token, not merely before sending.
  EXPECT_EQ(host->tokenRequests(), 0);
}

TEST_F(TranslationTest, OnlyAJSONObjectIsAReply) {
  // An array and a bare string are valid JSON but not objects, and the last body is not JSON; the
  // three give the same error.
  for (const char* body : {R"(["x"])", R"("x")", "x"}) {
    server->onServer("gadgets.mintara.example", "POST", "/api/google/translate/v1/oauth/querytranslate",
                     Reply::json(200, body));
    EXPECT_EQ(translate("hi").error(), std::optional<Error>(ResponseError::invalidJSON)) << body;
  }
}

}  // namespace
}  // namespace omcore

namespace omcore {
namespace {

/// The translation on the wire: the transport must not add a second "Content-Type" or
/// "Content-Length" beside the service's own, and plain http never carries the token.
class TranslationOnTheWire : public testing::EndToEndTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, since the server's address is read from it below.
    EndToEndTest::SetUp();
    MintaraConfiguration configuration{server->baseURL()};
    // Platform and translation server share one address, so the host rule is met and only the
    // scheme decides the outcome.
    configuration.translationURL = server->baseURL();
    host->setConfiguration(configuration);
  }
};

OMCORE_END_TO_END_SCHEMES(TranslationOnTheWire);

TEST_P(TranslationOnTheWire, OneContentTypeAndOneLengthOverHttpsOnly) {
  server->on("POST", "/api/google/translate/v1/oauth/querytranslate", testing::Reply::json(200, R"({"ok":true})"));
  auto reply = testing::deliver<JSON>(
      [](auto done) { OMTranslationAPIService::fetchTranslationStrings("a&b+c", "de", done); });
  // Over http the call must end with invalidURL and leave the server untouched; the checks after
  // this block apply to https only.
  if (GetParam() == testing::FakePlatformServer::Scheme::http) {
    EXPECT_EQ(reply.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
    EXPECT_EQ(server->requestCount(), 0u);
    return;
  }
  EXPECT_EQ(reply.result, Result<JSON>::success(JSON{{"ok", true}}));
  const auto request = onlyRequest();
  EXPECT_EQ(request.bodyString(), "query=a%26b%2Bc");
  EXPECT_EQ(request.headerCount("Content-Length"), 1u);
  // "query=" is 6 bytes and "a%26b%2Bc" is 9.
  EXPECT_EQ(request.header("Content-Length"), "15");
  EXPECT_EQ(request.headerCount("Content-Type"), 1u);
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
}

}  // namespace
}  // namespace omcore
