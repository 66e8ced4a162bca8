/*
 * Runs the portal service against a canned server and checks which request goes to which host, and
 * what the completion handler receives. A typical test registers a reply with `on`, calls a helper
 * such as `signIn` that waits for the handler, then reads the recorded requests. Tests that expect
 * a refusal also check that the request count did not move. The data centre list and the shared
 * SDK manager are set through static calls, so they reach beyond the fixture's own members.
 */
#include "omcore/app/OMPortalService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::RecordedRequest;
using testing::Reply;

// `portal_id` is a number here while the parsed details hold it as text ("9001"). The reply names
// no data centre suffix, so the parsed details take the default centre's.
const char* const kPortalReply = R"({"result":{
    "app_display_name":"Orders","workspace_name":"acme","workspace_id":"ws-1",
    "portal_url":"https://acme.mintaraportal.example","app_link_name":"orders","sub_domain":"acme",
    "self_signup":true,"portal_id":9001,"app_id":"a-7"}})";

// What parsing kPortalReply must give while the default centre is mintara.example. The client info
// is empty because the reply carries none. Tests that need another suffix change a copy.
const PortalDetails kPortal("9001", true, "ws-1", "acme", "https://acme.mintaraportal.example", "a-7", "orders",
                            "Orders", "acme", PortalClientInfo("", ""), "mintara.example");

template <class T>
using Outcome = testing::Delivery<T>;

/// Every portal host is answered by the test's canned session; the hosts asked for are those of the
/// requests it received.
class OMPortalServiceTest : public testing::ServiceTest {
 protected:
  /// Answers `method` `path` on whichever portal host the request goes to.
  void on(const std::string& method, const std::string& path, testing::CannedReply reply) {
    // The host is no part of the match, so a request to a wrong host is answered too; only a check
    // of `askedHosts` notices it. Tests register the same method and path again to change the
    // reply, and count on the newest one being served.
    server->onServer(testing::CannedSession::anyServer, method, path, std::move(reply));
  }

  // Hosts in the order they were asked, repeats included, starting at the `firstAsked` mark. It
  // gives an empty list when nothing was sent since the mark.
  std::vector<std::string> askedHosts() {
    std::vector<std::string> hosts;
    const auto requests = server->requests();
    for (std::size_t i = firstAsked; i < requests.size(); ++i) hosts.push_back(requests[i].host);
    return hosts;
  }

  // Moves only the mark. The server keeps its requests, so `requestCount()` and
  // `requests().back()` still cover the whole test: after two requests the mark is 2, and a third
  // is the only host listed.
  void forgetAskedHosts() { firstAsked = server->requestCount(); }

  /// Runs `start` with a completion handler and waits for it.
  template <class T, class Start>
  Outcome<T> call(Start start) {
    return testing::deliver<T>(std::move(start));
  }

  Outcome<PortalDetails> fetchDetails(const std::string& portalDomain, std::optional<std::string> appLinkName,
                                      const std::string& hostSuffix, std::optional<std::string> portalURL) {
    // Capturing by reference is sound only because `call` waits for the handler before it returns,
    // so the arguments outlive the lambda's use of them. A variant that did not wait would have to
    // copy them.
    return call<PortalDetails>([&](ResultCompletion<PortalDetails> done) {
      OMPortalService::fetchPortalDetails(portalDomain, appLinkName, hostSuffix, portalURL, std::move(done));
    });
  }

  Outcome<std::string> signIn(const PortalDetails& portal, const std::string& email, const std::string& password) {
    return call<std::string>([&](ResultCompletion<std::string> done) {
      OMPortalService::authtoken(portal, email, password, std::move(done));
    });
  }

  // The fixed arguments reappear in the exact query that ClientRegistrationSendsItsQueryInOrder
  // expects, so changing one here means changing it there. An empty suffix selects the default
  // data centre.
  Outcome<PortalClientInfo> registerClient(const std::string& portalURL, const std::string& hostedPageID = "hp",
                                           const std::string& hostSuffix = "") {
    return call<PortalClientInfo>([&](ResultCompletion<PortalClientInfo> done) {
      OMPortalService::fetchPortalClient("9001", "owner-42", hostedPageID, "My App", portalURL,
                                         "myapp://callback", hostSuffix, std::move(done));
    });
  }

  Outcome<bool> signOut(const PortalDetails& portal, const std::string& token) {
    return call<bool>([&](ResultCompletion<bool> done) {
      OMPortalService::logoutPortalAuthtoken(portal, token, std::move(done));
    });
  }

  // Index into the server's request list of the first request that `askedHosts` reports.
  std::size_t firstAsked = 0;
};

std::string errorText(const std::optional<Error>& error) { return testing::describe(error); }

// ---------------------------------------------------------------------------------------------
// Portal details

TEST_F(OMPortalServiceTest, DetailsLookupSendsTheAddressAnonymouslyAndParsesTheReply) {
  // With a French user language the exact target checked below still holds, so the language adds
  // no query item. The environment does travel, as a header.
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  host->setEnvironment(Environment::stage);
  on("GET", "/api/v2/portaldetails", Reply::json(200, kPortalReply));

  auto outcome = fetchDetails("acme.mintaraportal.example", "orders", "", "https://acme.mintaraportal.example/x");
  ASSERT_TRUE(outcome.result.isSuccess()) << errorText(outcome.result.error());
  EXPECT_EQ(outcome.result.value(), kPortal);
  EXPECT_TRUE(outcome.onDefaultQueue);
  EXPECT_FALSE(outcome.inline_);

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  // The colon and slashes of the portal address stay as they are in the query; the form body of
  // the sign-in escapes far more. The address is sent whole, path included.
  EXPECT_EQ(request.target, "/api/v2/portaldetails?portal_url=https://acme.mintaraportal.example/x&appLinkName=orders");
  // No header and no token request together show that the lookup needs no signed-in user: the host
  // is not even asked for a token.
  EXPECT_EQ(request.headerCount("Authorization"), 0u);
  EXPECT_EQ(host->tokenRequests(), 0);
  EXPECT_EQ(request.header("environment"), "stage");
  EXPECT_EQ(request.header("User-Agent"), "iOSAPISDK");
  // The request goes to the data centre's app host, not to the portal's own address.
  EXPECT_EQ(askedHosts(), std::vector<std::string>{"app.mintara.example"});
  // Portal hosts are only ever asked over HTTPS.
  EXPECT_EQ(request.scheme, "https");
}

TEST_F(OMPortalServiceTest, DetailsLookupChoosesTheHostAndTheQueryItems) {
  // `portalDomain` and `suffix` decide the host, the two optionals decide the query. A missing and
  // an empty app link name both leave the item out, while a missing portal URL is still sent as an
  // empty `portal_url=`.
  struct Case {
    std::string portalDomain;
    std::optional<std::string> appLinkName;
    std::string suffix;
    std::optional<std::string> portalURL;
    std::string host;
    std::string query;
  };
  // A given suffix takes the place of the default one inside the host: app.mintara.example with
  // mintaraeu.example becomes app.mintaraeu.example. The space in "a b" becomes %20.
  const std::vector<Case> cases = {
      {"acme.mintaraportal.example", std::nullopt, "", "p", "app.mintara.example", "portal_url=p"},
      {"acme.mintaraportal.example", "", "", std::nullopt, "app.mintara.example", "portal_url="},
      {"acme.mintaraportal.example", "a b", "mintaraeu.example", "p", "app.mintaraeu.example",
       "portal_url=p&appLinkName=a%20b"},
      {"acme.mintaradevportal.example", std::nullopt, "", "p", "app.mintaradev.example", "portal_url=p"},
      // The development host has no default suffix in it to replace.
      {"acme.mintaradevportal.example", std::nullopt, "mintaraeu.example", "p", "app.mintaradev.example",
       "portal_url=p"},
  };
  on("GET", "/api/v2/portaldetails", Reply::json(200, kPortalReply));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portalDomain + " " + c.suffix);
    forgetAskedHosts();
    const auto before = server->requestCount();
    auto outcome = fetchDetails(c.portalDomain, c.appLinkName, c.suffix, c.portalURL);
    EXPECT_TRUE(outcome.result.isSuccess()) << errorText(outcome.result.error());
    // This has to stop the test on failure: if nothing was sent, `back()` below would read an
    // earlier case's request, or an empty list in the first case.
    ASSERT_EQ(server->requestCount(), before + 1);
    EXPECT_EQ(server->requests().back().rawQuery, c.query);
    EXPECT_EQ(askedHosts(), std::vector<std::string>{c.host});
  }
}

// The refusal comes before anything is sent, yet it reaches the handler the same way a network
// answer does: on the default queue and not inline. Callers therefore need no special path for bad
// input.
TEST_F(OMPortalServiceTest, DetailsLookupRefusesAnUnknownDataCentre) {
  auto outcome = fetchDetails("acme.mintaraportal.example", std::nullopt, "evil.test", "p");
  EXPECT_EQ(outcome.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
  EXPECT_TRUE(outcome.onDefaultQueue);
  EXPECT_FALSE(outcome.inline_);
  EXPECT_EQ(server->requestCount(), 0u);
  EXPECT_TRUE(askedHosts().empty());
}

// A deployment of the host's own (here one on this machine, with a port) becomes a data centre by a
// host setting; the deployment's list stays the default, and a suffix on neither is still refused.
TEST_F(OMPortalServiceTest, AHostsOwnDataCentreIsReachedOnlyWhileItIsSet) {
  // The destructor also runs when an ASSERT leaves the test early. Without it the changed list
  // would stay in force for later tests in the same process.
  struct RestoreDataCenters {
    ~RestoreDataCenters() { MintaraPortalDomains::setDataCenters({}); }
  } restore;
  // The suffix, then the host for the details lookup, then the host for accounts. The asked hosts
  // below confirm the order: port 8443 gets the lookup and 9443 the sign-in.
  const PortalDataCenter own{"sample.test", "127.0.0.1:8443", "127.0.0.1:9443"};
  MintaraPortalDomains::addDataCenter(own);

  // The suffix in the reply ties the details to the added centre. That is how the later sign-in
  // finds port 9443 although `signIn` is given no suffix of its own.
  on("GET", "/api/v2/portaldetails", Reply::json(200, R"({"result":{"app_display_name":"Orders",
      "workspace_name":"acme","portal_url":"https://acme.sample.test","app_link_name":"orders",
      "sub_domain":"acme","portal_id":9001,"dataCenterSuffix":"sample.test"}})"));
  on("POST", "/accounts/client/authtoken", Reply::json(200, R"({"data":{"token":"t"}})"));
  auto details = fetchDetails("acme.sample.test", std::nullopt, "sample.test", "https://acme.sample.test");
  ASSERT_TRUE(details.result.isSuccess()) << errorText(details.result.error());
  EXPECT_EQ(details.result.value().dataCenterSuffix(), "sample.test");
  EXPECT_EQ(details.result.value().accountsDomain(), "127.0.0.1:9443");
  EXPECT_TRUE(signIn(details.result.value(), "a@b.test", "pw").result.isSuccess());
  EXPECT_EQ(askedHosts(), (std::vector<std::string>{"127.0.0.1:8443", "127.0.0.1:9443"}));
  // HTTPS is kept even for a loopback address with a port.
  EXPECT_EQ(server->requests().back().scheme, "https");

  // The deployment's centres are still there, the default first.
  forgetAskedHosts();
  // Replaces the added centre's reply, whose details would not equal kPortal.
  on("GET", "/api/v2/portaldetails", Reply::json(200, kPortalReply));
  EXPECT_EQ(fetchDetails("acme.mintaraportal.example", std::nullopt, "", "p").result.resolve(), kPortal);
  EXPECT_EQ(askedHosts(), std::vector<std::string>{"app.mintara.example"});

  // Back to the deployment's list: the own centre's hosts are refused before anything is sent.
  MintaraPortalDomains::setDataCenters({});
  forgetAskedHosts();
  const auto refused = fetchDetails("acme.sample.test", std::nullopt, "sample.test", "p");
  EXPECT_EQ(refused.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
  // These details were fetched while the centre was listed and worked then. They fail now because
  // the suffix is checked against the current list at each sign-in, not once when the details are
  // parsed.
  EXPECT_EQ(signIn(details.result.value(), "a@b.test", "pw").result.error(),
            std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
  EXPECT_TRUE(askedHosts().empty());
}

TEST_F(OMPortalServiceTest, AHostsOwnListReplacesTheDeploymentsDefault) {
  struct RestoreDataCenters {
    ~RestoreDataCenters() { MintaraPortalDomains::setDataCenters({}); }
  } restore;
  // `named` derives the hosts from the suffix. For acme-cloud.test the app host is
  // app.acme-cloud.test, and the accounts host gets "portal" before the dot:
  // accounts.acme-cloudportal.test.
  MintaraPortalDomains::setDataCenters({PortalDataCenter::named("acme-cloud.test")});
  on("GET", "/api/v2/portaldetails", Reply::json(200, kPortalReply));
  // The reply names no suffix: the details get the default centre's, which is now the host's own.
  auto details = fetchDetails("acme.acme-cloudportal.test", std::nullopt, "", "p");
  ASSERT_TRUE(details.result.isSuccess()) << errorText(details.result.error());
  EXPECT_EQ(details.result.value().dataCenterSuffix(), "acme-cloud.test");
  EXPECT_EQ(details.result.value().accountsDomain(), "accounts.acme-cloudportal.test");
  EXPECT_EQ(askedHosts(), std::vector<std::string>{"app.acme-cloud.test"});
  // mintaraeu.example is accepted under the deployment's list, but setting a list drops those
  // centres instead of adding to them. The host count of 1 below shows that this second lookup
  // sent nothing.
  EXPECT_EQ(fetchDetails("acme.mintaraportal.example", std::nullopt, "mintaraeu.example", "p").result.error(),
            std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
  EXPECT_EQ(askedHosts().size(), 1u);
}

TEST_F(OMPortalServiceTest, DetailsLookupFailures) {
  struct Case {
    Reply reply;
    Error error;
  };
  // A `result` of the wrong type counts as missing, and a missing field is reported by its name. A
  // suffix outside the list is refused while parsing, so fetched details cannot point a later
  // sign-in at an unlisted host. A top-level array is valid JSON but still fails as invalidJSON,
  // since an object is needed.
  const std::vector<Case> cases = {
      {Reply::json(200, R"({"code":3000})"), ParsingError::valueNotFound("result")},
      {Reply::json(200, R"({"result":[]})"), ParsingError::valueNotFound("result")},
      {Reply::json(200, R"({"result":{"app_display_name":"x"}})"), ParsingError::valueNotFound("workspace_name")},
      {Reply::json(200, R"({"result":{"app_display_name":"x","workspace_name":"w","portal_url":"u",
          "app_link_name":"l","sub_domain":"s","dataCenterSuffix":"evil.test"}})"),
       ParsingError::valueNotFound("dataCenterSuffix")},
      {Reply::text(200, "<html>"), ResponseError::invalidJSON},
      {Reply::json(200, "[]"), ResponseError::invalidJSON},
      {Reply::text(400, "bad"), CommonError::networkError(NetworkError::emptyResponse)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    on("GET", "/api/v2/portaldetails", c.reply);
    auto outcome = fetchDetails("acme.mintaraportal.example", std::nullopt, "", "p");
    EXPECT_EQ(outcome.result.error(), std::optional<Error>(c.error)) << errorText(outcome.result.error());
    EXPECT_TRUE(outcome.onDefaultQueue);
  }
}

TEST_F(OMPortalServiceTest, DetailsLookupWorksBeforeConfigurationAndWithoutANetwork) {
  // The lookup must work without a shared manager, because an app may need the portal's details
  // before it can configure the SDK. The `environment` header is then absent, where a configured
  // host sent "stage".
  SDKManager::setShared(nullptr);
  on("GET", "/api/v2/portaldetails", Reply::json(200, kPortalReply));
  auto outcome = fetchDetails("acme.mintaraportal.example", std::nullopt, "", "p");
  EXPECT_EQ(outcome.result.resolve(), kPortal) << errorText(outcome.result.error());
  EXPECT_EQ(onlyRequest().headerCount("environment"), 0u);

  // The canned reply is still registered, so only the reachability check can cause this failure.
  // The count staying at 1 shows that it fails before sending.
  Reachability::setOverride(false);
  outcome = fetchDetails("acme.mintaraportal.example", std::nullopt, "", "p");
  EXPECT_EQ(outcome.result.error(), std::optional<Error>(CommonError::networkError(NetworkError::noNetwork)));
  EXPECT_EQ(server->requestCount(), 1u);
}

TEST_F(OMPortalServiceTest, ConvertingFetchedBytesAnswersBeforeReturning) {
  const std::string reply = kPortalReply;
  bool answered = false;
  std::optional<Result<PortalDetails>> got;
  OMPortalService::convertDataToPortalDetails(Data(reply.begin(), reply.end()), [&](Result<PortalDetails> result) {
    answered = true;
    got = std::move(result);
  });
  // Stops the test before `got` is dereferenced, as it is empty if the handler has not run by now.
  // The conversion uses no queue and no waiting, unlike the network calls.
  ASSERT_TRUE(answered);
  EXPECT_EQ(got->resolve(), kPortal);

  answered = false;
  OMPortalService::convertDataToPortalDetails(Data{'{', '}'}, [&](Result<PortalDetails> result) {
    answered = true;
    got = std::move(result);
  });
  ASSERT_TRUE(answered);
  EXPECT_EQ(got->error(), std::optional<Error>(ParsingError::valueNotFound("result")));

  // `got` still holds the previous error here. The check is sound because invalidJSON differs from
  // that valueNotFound, so a handler that did not run would be noticed.
  OMPortalService::convertDataToPortalDetails(Data{'x'}, [&](Result<PortalDetails> result) { got = std::move(result); });
  EXPECT_EQ(got->error(), std::optional<Error>(ResponseError::invalidJSON));
  // A handler that throws does not escape.
  EXPECT_NO_THROW(OMPortalService::convertDataToPortalDetails(Data{'x'}, [](Result<PortalDetails>) {
    throw std::runtime_error("host bug");
  }));
}

// ---------------------------------------------------------------------------------------------
// Sign-in

TEST_F(OMPortalServiceTest, SignInSendsTheCredentialsInTheBodyOnly) {
  on("POST", "/accounts/client/authtoken", Reply::json(200, R"({"data":{"token":"1000.portal-token"}})"));
  auto outcome = signIn(kPortal, "jo+e@acme.test", "p&ss=w rd\xC3\xA9%");
  EXPECT_EQ(outcome.result.resolve(), "1000.portal-token") << errorText(outcome.result.error());
  EXPECT_TRUE(outcome.onDefaultQueue);

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "POST");
  // The target is the bare path, so neither email nor password can show up in a query.
  EXPECT_EQ(request.target, "/accounts/client/authtoken");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  // The fields come in a fixed order. In the password "&" becomes %26, "=" %3D, a space %20 and
  // not "+", the two bytes of "é" %C3%A9, and "%" %25. The "+" of the email must become %2B, since
  // form decoding reads a plain "+" as a space.
  EXPECT_EQ(request.bodyString(),
            "email=jo%2Be%40acme.test&password=p%26ss%3Dw%20rd%C3%A9%25&grant_type=password&client_portal=true"
            "&scopes=OrvoContacts%2Fphotoapi%2COrvoMintara%2Fmintaraapi&portal=9001&desc=desc");
  EXPECT_EQ(request.headerCount("Authorization"), 0u);
  EXPECT_EQ(host->tokenRequests(), 0);
  EXPECT_EQ(askedHosts(), std::vector<std::string>{"accounts.mintaraportal.example"});
}

TEST_F(OMPortalServiceTest, SignInGoesToThePortalsDataCentre) {
  on("POST", "/accounts/client/authtoken", Reply::json(200, R"({"data":{"token":"t"}})"));
  auto portal = kPortal;
  // The accounts host follows the suffix held in the details: "portal" goes in before the first
  // dot, so mintaraau.example gives accounts.mintaraauportal.example.
  portal.setDataCenterSuffix("mintaraau.example");
  EXPECT_TRUE(signIn(portal, "a@b.test", "pw").result.isSuccess());
  EXPECT_EQ(askedHosts(), std::vector<std::string>{"accounts.mintaraauportal.example"});
}

TEST_F(OMPortalServiceTest, SignInWithoutATextTokenFails) {
  struct Case {
    std::string reply;
    Error error;
  };
  // A missing, numeric, null or empty token gives the same error, so a successful sign-in carries
  // a non-empty text. `data` must be an object; a bare JSON string as the whole reply is
  // invalidJSON.
  const std::vector<Case> cases = {
      {R"({"data":{}})", ParsingError::valueNotFound("token")},
      {R"({"data":{"token":42}})", ParsingError::valueNotFound("token")},
      {R"({"data":{"token":null}})", ParsingError::valueNotFound("token")},
      {R"({"data":{"token":""}})", ParsingError::valueNotFound("token")},
      {R"({"token":"t"})", ParsingError::valueNotFound("data")},
      {R"({"data":"t"})", ParsingError::valueNotFound("data")},
      {R"("t")", ResponseError::invalidJSON},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    on("POST", "/accounts/client/authtoken", Reply::json(200, c.reply));
    auto outcome = signIn(kPortal, "a@b.test", "pw");
    EXPECT_EQ(outcome.result.error(), std::optional<Error>(c.error)) << errorText(outcome.result.error());
  }
}

TEST_F(OMPortalServiceTest, SignInSendsNothingToAnUnknownHostOrWithBrokenText) {
  auto portal = kPortal;
  // The setter takes any suffix. The refusal comes only when the sign-in looks for the host.
  portal.setDataCenterSuffix("evil.test");
  auto outcome = signIn(portal, "a@b.test", "pw");
  EXPECT_EQ(outcome.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
  EXPECT_FALSE(outcome.inline_);

  // The byte 0xFF never occurs in UTF-8, so the form body cannot be built. This gives
  // invalidRequest, distinct from the invalidURL of an unknown host, and again nothing is sent.
  outcome = signIn(kPortal, "a@b.test", std::string("p\xff", 2));
  EXPECT_EQ(outcome.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  EXPECT_TRUE(outcome.onDefaultQueue);
  EXPECT_FALSE(outcome.inline_);
  EXPECT_EQ(server->requestCount(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Client registration

TEST_F(OMPortalServiceTest, ClientRegistrationSendsItsQueryInOrder) {
  on("GET", "/api/v2/register/generateClient",
             Reply::json(200, R"({"client_id":"1000.C","client_secret":"s3cr3t"})"));
  auto outcome = registerClient("https://acme.mintaraportal.example", "hp", "mintaraeu.example");
  EXPECT_EQ(outcome.result.resolve(), PortalClientInfo("1000.C", "s3cr3t")) << errorText(outcome.result.error());
  EXPECT_TRUE(outcome.onDefaultQueue);

  const auto request = onlyRequest();
  EXPECT_EQ(request.path, "/api/v2/register/generateClient");
  // The query is compared as a whole, so order matters too. The scheme is cut from `domain` but
  // kept in `redirectURL`, and the commas between scopes are not escaped.
  EXPECT_EQ(request.rawQuery,
            "oaid=9001&adminOuid=owner-42&clientName=My%20App&domain=acme.mintaraportal.example"
            "&redirectURL=myapp://callback&scope=OrvoMintara.meta.READ,OrvoMintara.data.READ,"
            "OrvoMintara.meta.CREATE,OrvoMintara.data.CREATE,vexserver.profile.READ");
  EXPECT_EQ(request.headerCount("Authorization"), 0u);
  // The host comes from the suffix argument, although the portal URL belongs to another domain.
  EXPECT_EQ(askedHosts(), std::vector<std::string>{"app.mintaraeu.example"});
}

TEST_F(OMPortalServiceTest, ClientRegistrationDomainIsWhatFollowsTheLastSchemeSeparator) {
  // The reply has no `client_id` and the registration still succeeds; only the secret is required,
  // as ClientRegistrationFailures shows from the other side.
  on("GET", "/api/v2/register/generateClient", Reply::json(200, R"({"client_secret":"s"})"));
  struct Case {
    std::string portalURL;
    std::string domain;
  };
  const std::vector<Case> cases = {
      {"acme.portal.test", "acme.portal.test"},
      {"https://acme.portal.test", "acme.portal.test"},
      {"https://x://acme.portal.test/p", "acme.portal.test/p"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portalURL);
    ASSERT_TRUE(registerClient(c.portalURL).result.isSuccess());
    const auto query = server->requests().back().rawQuery.value_or("");
    // 8 is the length of "&domain=", so `start` is the first character of the value, which ends
    // where the next item, `redirectURL`, begins.
    const auto start = query.find("&domain=") + 8;
    EXPECT_EQ(query.substr(start, query.find("&redirectURL=") - start), c.domain);
  }
}

TEST_F(OMPortalServiceTest, ClientRegistrationIgnoresTheHostedPage) {
  on("GET", "/api/v2/register/generateClient", Reply::json(200, R"({"client_secret":"s"})"));
  ASSERT_TRUE(registerClient("https://a.test", "page-1").result.isSuccess());
  ASSERT_TRUE(registerClient("https://a.test", "page-2").result.isSuccess());
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  // Comparing the whole target and the headers shows that the page id reaches neither.
  EXPECT_EQ(requests[0].target, requests[1].target);
  EXPECT_EQ(requests[0].headers, requests[1].headers);
}

TEST_F(OMPortalServiceTest, ClientRegistrationFailures) {
  on("GET", "/api/v2/register/generateClient", Reply::json(200, R"({"client_id":"1000.C"})"));
  EXPECT_EQ(registerClient("https://a.test").result.error(),
            std::optional<Error>(ParsingError::valueNotFound("client_secret")));
  EXPECT_EQ(registerClient("https://a.test", "hp", "evil.test").result.error(),
            std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
  // Only the first call sent a request; the unknown suffix stopped the second.
  EXPECT_EQ(server->requestCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Sign-out

TEST_F(OMPortalServiceTest, SignOutIsAuthenticatedAndKeepsTheTokenOutOfTheURL) {
  // The sign-out reply spells its key "Data" with a capital, unlike the "data" of the sign-in
  // reply.
  on("POST", "/accounts/client/authtoken/delete", Reply::json(200, R"({"Data":{"response":"success"}})"));
  auto outcome = signOut(kPortal, "1000.portal&token");
  EXPECT_EQ(outcome.result.resolve(), true) << errorText(outcome.result.error());
  EXPECT_TRUE(outcome.onDefaultQueue);

  const auto request = onlyRequest();
  EXPECT_EQ(request.target, "/accounts/client/authtoken/delete");
  // Two tokens are in play: the host's own one authorizes the request in the header, while the
  // portal token being ended travels in the body, with its "&" escaped as %26.
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.bodyString(), "portal=9001&authtoken=1000.portal%26token");
  EXPECT_EQ(askedHosts(), std::vector<std::string>{"accounts.mintaraportal.example"});
}

TEST_F(OMPortalServiceTest, SignOutAnswersWhetherTheReplyConfirmsIt) {
  struct Case {
    std::string reply;
    std::optional<bool> confirmed;  // nullopt: fails with invalidJSON
  };
  // A text in `response` confirms the sign-out, whether "ok" here or "success" above. A number or
  // a missing `Data` is still a successful result holding false, so callers must look at the value
  // and not only at success. Only a reply that is no JSON object fails.
  const std::vector<Case> cases = {
      {R"({"Data":{"response":"ok"}})", true},
      {R"({"Data":{"response":1}})", false},
      {R"({"error":"invalid token"})", false},
      {R"([])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    on("POST", "/accounts/client/authtoken/delete", Reply::json(200, c.reply));
    auto outcome = signOut(kPortal, "t");
    if (c.confirmed) {
      EXPECT_EQ(outcome.result.resolve(), *c.confirmed) << errorText(outcome.result.error());
    } else {
      EXPECT_EQ(outcome.result.error(), std::optional<Error>(ResponseError::invalidJSON));
    }
  }
}

TEST_F(OMPortalServiceTest, SignOutBeforeConfigurationFailsWithoutSending) {
  // Sign-out needs the host's token, so without a shared manager it fails with an authorization
  // error, where the details lookup still works.
  SDKManager::setShared(nullptr);
  auto outcome = signOut(kPortal, "t");
  EXPECT_EQ(outcome.result.error(),
            std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)))
      << errorText(outcome.result.error());
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(OMPortalServiceTest, APlatformErrorArrivesUnchanged) {
  // The transport fails here instead of answering. The error must come out as the same URLError,
  // not wrapped in a CommonError, so that callers can read its code.
  on("POST", "/accounts/client/authtoken", testing::CannedReply::failure(URLError::cannotConnectToHost));
  auto outcome = signIn(kPortal, "a@b.test", "pw");
  ASSERT_TRUE(outcome.result.isFailure());
  const auto* error = outcome.result.error()->getIf<URLError>();
  ASSERT_NE(error, nullptr) << errorText(outcome.result.error());
  EXPECT_EQ(error->code, URLError::cannotConnectToHost);
}

// ---------------------------------------------------------------------------------------------

TEST(PortalServerURL, DefaultsToHTTPSOnTheHost) {
  EXPECT_EQ(detail::portalServerURL("accounts.mintaraportal.example"), "https://accounts.mintaraportal.example");
}

TEST(FormURLEncoded, EncodesEverythingButUnreservedCharacters) {
  // "~" is unreserved and stays, an empty value keeps its "k=", and keys are encoded like values.
  EXPECT_EQ(detail::formURLEncoded({{"a b", "1+1=2"}, {"k", ""}, {"x~y", "\xC3\xA9&?#/"}}),
            "a%20b=1%2B1%3D2&k=&x~y=%C3%A9%26%3F%23%2F");
  EXPECT_EQ(detail::formURLEncoded({}), "");
  // 0xC3 opens a two-byte UTF-8 sequence that is cut off here. The result is nullopt, which stays
  // distinct from the empty string that an empty list gives.
  EXPECT_EQ(detail::formURLEncoded({{"k", std::string("\xc3", 1)}}), std::nullopt);
}

}  // namespace
}  // namespace omcore
