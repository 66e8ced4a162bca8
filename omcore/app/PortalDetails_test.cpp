/*
 * Checks the portal value types and the host rules they rest on. The first tests pin down the
 * suffix, portal-form, known-host and text-replacement functions; the portal tests then build on
 * those, since a portal's two hosts are worked out from its address and suffix. Encoding is
 * checked by reading the encoded form back, and decoding by damaging a good object and comparing
 * the thrown error with the key it should name. Where a test loops over a table, a trace or
 * message identifies the failing row.
 */
#include "omcore/app/PortalDetails.h"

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

using D = MintaraPortalDomains;

PortalDetails details(std::string portalUrl, std::string suffix,
                      std::optional<PortalClientInfo> client = PortalClientInfo("id-1", "secret-1")) {
  // The constructor takes the workspace id ("ws-9") before the owner ("acme"), the reverse of the
  // encoded order. Both are strings, so swapping them would still compile.
  return PortalDetails("77", true, "ws-9", "acme", std::move(portalUrl), "app-5", "crm", "CRM", "acme-portal",
                       std::move(client), std::move(suffix));
}

/// The error `body` throws, or nothing.
using testing::thrownError;

// For a suffix on no centre, a portal's hosts are made by replacing the default suffix inside
// these two default hosts. That works only while the platform host contains the plain suffix and
// the accounts host its portal form.
TEST(MintaraPortalDomains, TheDefaultHostsEndWithTheDefaultSuffix) {
  const std::string platform = D::mintaraIDCDomain;
  const std::string accounts = D::accountsIDCDomain;
  const std::string suffix = D::defaultDataCenterSuffix;
  EXPECT_TRUE(platform.ends_with(suffix));
  EXPECT_TRUE(accounts.ends_with(D::portalForm(suffix)));
  EXPECT_EQ(D::dataCenterSuffixes().front(), suffix);
  EXPECT_TRUE(D::isKnownPlatformHost(platform));
  EXPECT_TRUE(D::isKnownAccountsHost(accounts));
}

// The word "portal" goes in before the first dot, not the last, so "mintara.co.example" gives
// "mintaraportal.co.example"; text without a dot gets it at the end.
TEST(MintaraPortalDomains, PortalFormFollowsTheBaseWord) {
  EXPECT_EQ(D::portalForm("mintara.example"), "mintaraportal.example");
  EXPECT_EQ(D::portalForm("mintaraeu.example"), "mintaraeuportal.example");
  EXPECT_EQ(D::portalForm("mintara.co.example"), "mintaraportal.co.example");
  EXPECT_EQ(D::portalForm("bare"), "bareportal");
}

// Hosts must match in full: a known host followed by more labels, one with a port and one in
// capitals are all refused. A platform host does not pass as an accounts host, nor the reverse.
TEST(MintaraPortalDomains, OnlyTheDeploymentsHostsAreKnown) {
  struct Case {
    std::string host;
    bool platform;
    bool accounts;
  };
  const std::vector<Case> cases = {
      {"app.mintara.example", true, false},
      {"app.mintaraeu.example", true, false},
      {"app.mintaradev.example", true, false},
      {"accounts.mintaraportal.example", false, true},
      {"accounts.mintarajpportal.example", false, true},
      {"accounts.mintaradevportal.example", false, true},
      {"app.evil.test", false, false},
      {"accounts.evilportal.test", false, false},
      {"accounts.mintaraportal.example.evil.test", false, false},
      {"APP.MINTARA.EXAMPLE", false, false},
      {"app.mintara.example:8443", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(D::isKnownPlatformHost(c.host), c.platform);
    EXPECT_EQ(D::isKnownAccountsHost(c.host), c.accounts);
  }
  EXPECT_TRUE(D::isKnownDataCenterSuffix("mintaraeu.example"));
  EXPECT_FALSE(D::isKnownDataCenterSuffix("evil.test"));
  EXPECT_FALSE(D::isKnownDataCenterSuffix(""));
}

// Matches do not overlap: in "aaa" the first "aa" becomes "b" and the single "a" left over stays,
// giving "ba". An empty search text changes nothing. In the last row the replacement contains the
// search text, so searching must resume after the inserted text or it would never end.
TEST(MintaraPortalDomains, ReplacingOccurrencesReplacesEveryOneLeftToRight) {
  struct Case {
    std::string text, from, to, expected;
  };
  const std::vector<Case> cases = {
      {"a.b.a.b", "a.b", "x", "x.x"},
      {"aaa", "aa", "b", "ba"},
      {"abc", "", "z", "abc"},
      {"abc", "d", "z", "abc"},
      {"Abc", "abc", "z", "Abc"},
      {"mintara.example", "mintara.example", "mintara.example.x", "mintara.example.x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::replacingOccurrences(c.text, c.from, c.to), c.expected) << c.text << " " << c.from;
  }
}

// The development marker in the address wins over the suffix, as the fourth row shows. For the
// unknown "evil.test", the default hosts are rewritten: "mintara.example" becomes "evil.test" in
// the platform host, and "mintaraportal.example" becomes "evilportal.test" in the accounts host.
TEST(PortalDetails, HostsFollowTheDataCentreAndTheDevelopmentMarker) {
  struct Case {
    std::string portalUrl;
    std::string suffix;
    std::string platform;
    std::string accounts;
  };
  const std::vector<Case> cases = {
      {"https://acme.mintaraportal.example", "mintara.example", "app.mintara.example",
       "accounts.mintaraportal.example"},
      {"https://acme.mintaraeuportal.example", "mintaraeu.example", "app.mintaraeu.example",
       "accounts.mintaraeuportal.example"},
      {"https://acme.mintaradevportal.example", "mintara.example", "app.mintaradev.example",
       "accounts.mintaradevportal.example"},
      // The development hosts do not contain the default suffix, so a suffix leaves them alone.
      {"https://acme.mintaradevportal.example", "mintaraeu.example", "app.mintaradev.example",
       "accounts.mintaradevportal.example"},
      // A suffix a host writes in unchecked gives a host the services refuse.
      {"https://acme.test", "evil.test", "app.evil.test", "accounts.evilportal.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portalUrl + " " + c.suffix);
    const auto portal = details(c.portalUrl, c.suffix);
    EXPECT_EQ(portal.mintaraDomain(), c.platform);
    EXPECT_EQ(portal.accountsDomain(), c.accounts);
  }
}

TEST(PortalDetails, TheWritableFieldsChangeAndTheOthersStay) {
  auto portal = details("https://acme.mintaraportal.example", "mintara.example");
  portal.setWorkspaceId("ws-10");
  portal.setClientInfo(std::nullopt);
  portal.setDataCenterSuffix("mintaraeu.example");
  EXPECT_EQ(portal.workspaceId(), "ws-10");
  EXPECT_EQ(portal.clientInfo(), std::nullopt);
  // The host is worked out from the current suffix at each call, so the setter moves it at once.
  // The address still names the default centre, which does not matter here because it holds no
  // development marker.
  EXPECT_EQ(portal.accountsDomain(), "accounts.mintaraeuportal.example");
  EXPECT_EQ(portal.IAMPortalId(), "77");
  EXPECT_TRUE(portal.selfSignup());
  EXPECT_EQ(portal.sharedBy(), "acme");
}

TEST(PortalDetails, EncodedFormUsesTheFieldNamesInOrder) {
  const auto portal = details("https://acme.mintaraportal.example", "mintara.example");
  const JSON encoded = portal.toJSON();
  // Comparing the dumped text also fixes the member order. The expected order is not alphabetical,
  // so `JSON` has to keep members in the order they were inserted.
  EXPECT_EQ(encoded.dump(),
            R"({"IAMPortalId":"77","selfSignup":true,"sharedBy":"acme","workspaceId":"ws-9",)"
            R"("portalUrl":"https://acme.mintaraportal.example","applicationId":"app-5","appLinkName":"crm",)"
            R"("appDisplayName":"CRM","subdomain":"acme-portal",)"
            R"("clientInfo":{"clientID":"id-1","clientSecret":"secret-1"},"dataCenterSuffix":"mintara.example"})");
  EXPECT_EQ(PortalDetails::fromJSON(encoded), portal);

  const auto withoutClient = details("https://acme.mintaraportal.example", "mintara.example", std::nullopt);
  EXPECT_FALSE(withoutClient.toJSON().contains("clientInfo"));
  EXPECT_EQ(PortalDetails::fromJSON(withoutClient.toJSON()), withoutClient);
}

// Decoding is stricter than `PortalInfoParser::portalInfo`: the number 77 is refused as an
// identifier and the text "true" as a flag, where the parser accepts both.
TEST(PortalDetails, DecodingNamesTheFirstMissingOrMistypedMember) {
  const JSON full = details("https://p.test", "mintara.example").toJSON();
  struct Case {
    std::string key;
    JSON replacement;  // null: removed
  };
  const std::vector<Case> cases = {
      {"IAMPortalId", nullptr},   {"IAMPortalId", 77},      {"selfSignup", nullptr}, {"selfSignup", "true"},
      {"sharedBy", nullptr},      {"workspaceId", 3},       {"portalUrl", nullptr},  {"applicationId", nullptr},
      {"appLinkName", false},     {"appDisplayName", nullptr}, {"subdomain", nullptr},
      {"clientInfo", "text"},     {"dataCenterSuffix", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.replacement.dump());
    JSON broken = full;
    if (c.replacement.is_null()) {
      broken.erase(c.key);
    } else {
      broken[c.key] = c.replacement;
    }
    EXPECT_EQ(thrownError([&] { PortalDetails::fromJSON(broken); }), Error(ParsingError::valueNotFound(c.key)));
  }
  JSON clientWithoutSecret = full;
  // The error names the inner key, "clientSecret", and not the "clientInfo" object around it.
  clientWithoutSecret["clientInfo"].erase("clientSecret");
  EXPECT_EQ(thrownError([&] { PortalDetails::fromJSON(clientWithoutSecret); }),
            Error(ParsingError::valueNotFound("clientSecret")));
  EXPECT_TRUE(thrownError([] { PortalDetails::fromJSON(JSON::array()); }).has_value());
}

TEST(PortalInfo, ReadsAPortalReplyObject) {
  const JSON reply = JSON::parse(R"({"portal_url":"https://acme.mintaraportal.example","app_link_name":"crm",
      "app_display_name":"CRM","workspace_name":"acme","sub_domain":"acme-portal","self_signup":true,
      "portal_id":1234567890123,"app_id":"app-5"})");
  const PortalInfo info(reply);
  EXPECT_EQ(info, PortalInfo("1234567890123", "https://acme.mintaraportal.example", "app-5", "crm", "CRM", "acme",
                             "acme-portal", true));
  EXPECT_EQ(PortalInfo::fromJSON(info.toJSON()), info);
  EXPECT_EQ(info.toJSON().begin().key(), "portalID");

  // An identifier that is absent and one of an unusable type both end as empty text, so neither
  // stops the record from being read.
  JSON withoutIds = reply;
  withoutIds.erase("portal_id");
  withoutIds["app_id"] = JSON::array();
  const PortalInfo noIds(withoutIds);
  EXPECT_EQ(noIds.portalID, "");
  EXPECT_EQ(noIds.appID, "");
}

TEST(PortalInfo, ReportsTheFirstUnusableKeyInReadingOrder) {
  const JSON reply = JSON::parse(R"({"portal_url":"u","app_link_name":"l","app_display_name":"d",
      "workspace_name":"w","sub_domain":"s","self_signup":false})");
  const std::vector<std::string> order = {"portal_url",     "app_link_name", "app_display_name",
                                          "workspace_name", "sub_domain",    "self_signup"};
  // With i = 0 all six keys are unusable and "portal_url" must be named; with i = 5 only
  // "self_signup" is. Reordering the reads in the constructor would therefore fail here.
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    JSON broken = reply;
    // Break this key and every later one: the error must name this one.
    for (std::size_t j = i; j < order.size(); ++j) broken[order[j]] = JSON::array();
    // The braces matter: `PortalInfo(broken);` as a statement would declare a new variable called
    // `broken` instead of constructing from the existing one.
    EXPECT_EQ(thrownError([&] { PortalInfo{broken}; }), Error(ParsingError::valueNotFound(order[i])));
  }
  // The flag must be a real boolean here, while `PortalInfoParser::portalInfo` also takes the text
  // "true".
  JSON textFlag = reply;
  textFlag["self_signup"] = "true";
  EXPECT_EQ(thrownError([&] { PortalInfo{textFlag}; }), Error(ParsingError::valueNotFound("self_signup")));
}

// The identifiers are read with the reader's number-as-text rule; anything it refuses is empty.
TEST(PortalInfo, IdentifiersAreTextOrNumbersAsText) {
  struct Case {
    const char* json;  // nullptr: absent
    std::string expected;
  };
  // The value 18446744073709551615 is the largest unsigned 64-bit integer; passing it through a
  // double would round it up by one, so its exact text shows that integers keep full precision. A
  // whole fraction such as 12.0 loses its decimal part.
  const std::vector<Case> cases = {
      {nullptr, ""},      {R"("abc")", "abc"},  {"42", "42"},   {"-7", "-7"},
      {"18446744073709551615", "18446744073709551615"}, {"12.0", "12"}, {"1.5", "1.5"},
      {"true", ""},       {"null", ""},         {"{}", ""},     {"[1]", ""},
  };
  const JSON reply = JSON::parse(R"({"portal_url":"u","app_link_name":"l","app_display_name":"d",
      "workspace_name":"w","sub_domain":"s","self_signup":false})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json ? c.json : "absent");
    JSON withIds = reply;
    if (c.json) {
      withIds["portal_id"] = JSON::parse(c.json);
      withIds["app_id"] = JSON::parse(c.json);
    }
    const PortalInfo info(withIds);
    EXPECT_EQ(info.portalID, c.expected);
    EXPECT_EQ(info.appID, c.expected);
  }
}

TEST(ErrorMessage, CarriesItsText) {
  // The tagged value converts to the general `Error`, which must keep both the case and the
  // message for the comparisons below to hold.
  const Error error = ErrorMessage::string("Portal closed");
  EXPECT_EQ(error, ErrorMessage::string("Portal closed"));
  EXPECT_NE(error, ErrorMessage::string("other"));
  EXPECT_EQ(error.description(), "ErrorMessage.string(\"Portal closed\")");
}

}  // namespace
}  // namespace omcore
