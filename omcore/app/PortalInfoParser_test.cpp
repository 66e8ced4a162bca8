/*
 * Checks how portal objects, client registrations and sign-out replies are read. Two fixtures
 * describe the same portal, one with the server's keys and one with the cache's, and both must
 * give the same expected value. The table tests change a fresh copy of the server fixture, or
 * parse a short reply, and then check either the value read or the key named by the thrown error.
 */
#include "omcore/app/PortalInfoParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

using testing::thrownError;

// The identifier is a number here but text in the cached fixture. Both must read as "9001", which
// exercises the number-as-text rule along with the key names.
JSON serverPortal() {
  return JSON::parse(R"({
    "app_display_name": "Orders", "workspace_name": "acme", "workspace_id": "ws-1",
    "portal_url": "https://acme.mintaraeuportal.example", "app_link_name": "orders", "sub_domain": "acme",
    "self_signup": true, "clientInfo": {"clientID": "c-1", "clientSecret": "s-1"},
    "portal_id": 9001, "app_id": "a-7", "dataCenterSuffix": "mintaraeu.example"})");
}

JSON cachedPortal() {
  return JSON::parse(R"({
    "IAMPortalId": "9001", "selfSignup": true, "sharedBy": "acme", "workspaceId": "ws-1",
    "portalUrl": "https://acme.mintaraeuportal.example", "applicationId": "a-7", "appLinkName": "orders",
    "appDisplayName": "Orders", "subdomain": "acme", "clientInfo": {"clientID": "c-1", "clientSecret": "s-1"},
    "dataCenterSuffix": "mintaraeu.example"})");
}

const PortalDetails expectedPortal("9001", true, "ws-1", "acme", "https://acme.mintaraeuportal.example", "a-7",
                                   "orders", "Orders", "acme", PortalClientInfo("c-1", "s-1"), "mintaraeu.example");

TEST(PortalInfoParser, ParseReadsTheResultObjectWithTheServerKeys) {
  // The outer braces make the list and the inner ones a name and value pair, which is what lets
  // the JSON library build an object. With a single pair of braces it would be an array of two
  // elements.
  const JSON reply = {{"result", serverPortal()}};
  EXPECT_EQ(PortalInfoParser(reply).parse(), expectedPortal);
}

// The last reply is an array, which the constructor turns into an empty object, so it fails for
// the missing "result" like the others and not with an error of its own.
TEST(PortalInfoParser, ParseNeedsAResultObject) {
  for (const char* text : {R"({})", R"({"result":null})", R"({"result":[{}]})", R"({"result":"x"})", R"([1])"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(thrownError([&] { PortalInfoParser(JSON::parse(text)).parse(); }),
              Error(ParsingError::valueNotFound("result")));
  }
}

TEST(PortalInfoParser, CachedDetailsAreReadWithTheFieldNames) {
  // An empty object is enough, because `portalInfo` reads its argument and not the reply held by
  // the parser.
  const PortalInfoParser parser(JSON::object());
  EXPECT_EQ(parser.portalInfo(cachedPortal(), true), expectedPortal);
  // The other key set reads nothing: the first required key is missing.
  EXPECT_EQ(thrownError([&] { parser.portalInfo(cachedPortal(), false); }),
            Error(ParsingError::valueNotFound("app_display_name")));
  EXPECT_EQ(thrownError([&] { parser.portalInfo(serverPortal(), true); }),
            Error(ParsingError::valueNotFound("appDisplayName")));
  // The encoded form of a value reads back as that value.
  EXPECT_EQ(parser.portalInfo(expectedPortal.toJSON(), true), expectedPortal);
}

// Each row makes one change to a good server object and checks the field it affects. Numbers
// become text for the two identifiers only: a numeric workspace id or client id reads as empty,
// and a numeric suffix gives the default centre. A missing client compares equal to a pair of
// empty texts, so the optional is filled, not `std::nullopt`. For the flag, "true" and 1 count as
// true, while "yes" counts as false without an error.
TEST(PortalInfoParser, OptionalMembersTakeTheirDefaults) {
  struct Case {
    const char* title;
    std::function<void(JSON&)> change;
    std::function<void(const PortalDetails&)> check;
  };
  const std::vector<Case> cases = {
      {"no ids", [](JSON& j) { j.erase("portal_id"); j.erase("app_id"); },
       [](const PortalDetails& p) { EXPECT_EQ(p.IAMPortalId(), ""); EXPECT_EQ(p.applicationId(), ""); }},
      {"numeric ids", [](JSON& j) { j["portal_id"] = 123; j["app_id"] = 4.5; },
       [](const PortalDetails& p) { EXPECT_EQ(p.IAMPortalId(), "123"); EXPECT_EQ(p.applicationId(), "4.5"); }},
      {"no workspace id", [](JSON& j) { j["workspace_id"] = 5; },
       [](const PortalDetails& p) { EXPECT_EQ(p.workspaceId(), ""); }},
      {"empty suffix", [](JSON& j) { j["dataCenterSuffix"] = ""; },
       [](const PortalDetails& p) { EXPECT_EQ(p.dataCenterSuffix(), MintaraPortalDomains::defaultDataCenterSuffix); }},
      {"no suffix", [](JSON& j) { j.erase("dataCenterSuffix"); },
       [](const PortalDetails& p) { EXPECT_EQ(p.dataCenterSuffix(), MintaraPortalDomains::defaultDataCenterSuffix); }},
      {"numeric suffix", [](JSON& j) { j["dataCenterSuffix"] = 1; },
       [](const PortalDetails& p) { EXPECT_EQ(p.dataCenterSuffix(), MintaraPortalDomains::defaultDataCenterSuffix); }},
      {"no client", [](JSON& j) { j.erase("clientInfo"); },
       [](const PortalDetails& p) { EXPECT_EQ(p.clientInfo(), PortalClientInfo("", "")); }},
      {"client not an object", [](JSON& j) { j["clientInfo"] = "c-1"; },
       [](const PortalDetails& p) { EXPECT_EQ(p.clientInfo(), PortalClientInfo("", "")); }},
      {"client with numbers", [](JSON& j) { j["clientInfo"] = {{"clientID", 1}, {"clientSecret", "s"}}; },
       [](const PortalDetails& p) { EXPECT_EQ(p.clientInfo(), PortalClientInfo("", "s")); }},
      {"self sign-up off", [](JSON& j) { j["self_signup"] = false; },
       [](const PortalDetails& p) { EXPECT_FALSE(p.selfSignup()); }},
      {"self sign-up as text", [](JSON& j) { j["self_signup"] = "true"; },
       [](const PortalDetails& p) { EXPECT_TRUE(p.selfSignup()); }},
      {"self sign-up as 1", [](JSON& j) { j["self_signup"] = 1; },
       [](const PortalDetails& p) { EXPECT_TRUE(p.selfSignup()); }},
      {"self sign-up missing", [](JSON& j) { j.erase("self_signup"); },
       [](const PortalDetails& p) { EXPECT_FALSE(p.selfSignup()); }},
      {"self sign-up unusable", [](JSON& j) { j["self_signup"] = "yes"; },
       [](const PortalDetails& p) { EXPECT_FALSE(p.selfSignup()); }},
  };
  const PortalInfoParser parser(JSON::object());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // A new copy for each row keeps one change from leaking into the next.
    JSON portal = serverPortal();
    c.change(portal);
    c.check(parser.portalInfo(portal, false));
  }
}

// One key is spoiled per row, so the reported key does not depend on reading order. The
// capitalised suffix shows that the list is matched by exact case: it is refused, not converted
// and not replaced by the default.
TEST(PortalInfoParser, RequiredTextsAndTheSuffixFailByKey) {
  struct Case {
    std::string key;
    JSON value;  // null: removed
    std::string reported;
  };
  const std::vector<Case> cases = {
      {"app_display_name", nullptr, "app_display_name"},
      {"workspace_name", 12, "workspace_name"},
      {"portal_url", nullptr, "portal_url"},
      {"app_link_name", JSON::object(), "app_link_name"},
      {"sub_domain", nullptr, "sub_domain"},
      // A suffix off the list would send the password to an unknown host.
      {"dataCenterSuffix", "evil.test", "dataCenterSuffix"},
      {"dataCenterSuffix", "MINTARAEU.EXAMPLE", "dataCenterSuffix"},
  };
  const PortalInfoParser parser(JSON::object());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.value.dump());
    JSON portal = serverPortal();
    if (c.value.is_null()) {
      portal.erase(c.key);
    } else {
      portal[c.key] = c.value;
    }
    EXPECT_EQ(thrownError([&] { parser.portalInfo(portal, false); }), Error(ParsingError::valueNotFound(c.reported)));
  }
  // Cached details get the same suffix check as a server reply, so a stored suffix that is off the
  // list is refused too.
  JSON cached = cachedPortal();
  cached["dataCenterSuffix"] = "evil.test";
  EXPECT_EQ(thrownError([&] { parser.portalInfo(cached, true); }), Error(ParsingError::valueNotFound("dataCenterSuffix")));
}

// The secret has to be present as text, but it may be empty, as the third row shows. That row's
// numeric "client_id" reads as empty, not as "42", since the number-as-text rule is not applied
// here.
TEST(PortalInfoParser, ClientRegistrationNeedsATextSecret) {
  struct Case {
    const char* reply;
    std::optional<PortalClientInfo> expected;  // nullopt: valueNotFound("client_secret")
  };
  const std::vector<Case> cases = {
      {R"({"client_id":"1000.AB","client_secret":"s3cr3t"})", PortalClientInfo("1000.AB", "s3cr3t")},
      {R"({"client_secret":"s3cr3t"})", PortalClientInfo("", "s3cr3t")},
      {R"({"client_id":42,"client_secret":""})", PortalClientInfo("", "")},
      {R"({"client_id":"1000.AB"})", std::nullopt},
      {R"({"client_id":"1000.AB","client_secret":123})", std::nullopt},
      {R"({"client_id":"1000.AB","client_secret":null})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const PortalInfoParser parser(JSON::parse(c.reply));
    if (c.expected) {
      EXPECT_EQ(parser.parseClientInfo(), *c.expected);
    } else {
      EXPECT_EQ(thrownError([&] { parser.parseClientInfo(); }), Error(ParsingError::valueNotFound("client_secret")));
    }
  }
}

// The content of "response" is not looked at: "success" and empty text both confirm, while the
// boolean true does not. Key names are case-sensitive, so "data" is not found, and a reply wrapped
// in an array reads as an empty object.
TEST(PortalInfoParser, SignOutIsConfirmedOnlyByATextResponse) {
  struct Case {
    const char* reply;
    bool confirmed;
  };
  const std::vector<Case> cases = {
      {R"({"Data":{"response":"success"}})", true},
      {R"({"Data":{"response":""}})", true},
      {R"({"Data":{"response":true}})", false},
      {R"({"Data":{}})", false},
      {R"({"Data":"success"})", false},
      {R"({"data":{"response":"success"}})", false},
      {R"({})", false},
      {R"([{"Data":{"response":"success"}}])", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PortalInfoParser(JSON::parse(c.reply)).parseLogoutInfo(), c.confirmed) << c.reply;
  }
}

// Members are judged one by one and nothing throws: an array in place of the id and an absent
// secret both give empty text. The last input is a JSON string, which reads as an object without
// members.
TEST(PortalInfoParser, CachedClientInfoToleratesAnything) {
  const PortalInfoParser parser(JSON::object());
  EXPECT_EQ(parser.cachedClientInfo(JSON::parse(R"({"clientID":"a","clientSecret":"b"})")), PortalClientInfo("a", "b"));
  EXPECT_EQ(parser.cachedClientInfo(JSON::parse(R"({"clientID":["a"]})")), PortalClientInfo("", ""));
  EXPECT_EQ(parser.cachedClientInfo(JSON::parse(R"("text")")), PortalClientInfo("", ""));
}

}  // namespace
}  // namespace omcore
