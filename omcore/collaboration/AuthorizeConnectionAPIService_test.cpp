/*
 * These tests run the four services through `execute()` against the fixture's server, looking at
 * both ends: the request that arrives and the result or error that the caller gets. The helpers
 * build the smallest app, connection and authorisation that a request needs, and two JSON
 * constants serve as connection replies, one with the optional members and one without. Refusals
 * and malformed replies are made by changing one thing in a good reply. The last test calls a
 * reply reader directly, with no server, to pin its nesting limit.
 */
#include "omcore/collaboration/AuthorizeConnectionAPIService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "omcore/collaboration/internal/ConnectionReplies.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "testing/ServiceTest.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

using testing::Reply;

// The defaults match the "/api/v2/W/APP/" paths written out in the tests, so change them together.
std::shared_ptr<const ApplicationProtocol> app(std::string workspace = "W", std::string linkName = "APP") {
  return std::make_shared<const Application>(std::move(workspace), std::move(linkName));
}

// Only the app and link name are set, as these are all that the path is built from; the other
// fields keep their defaults. A null application is allowed and gives a connection that cannot be
// addressed.
std::shared_ptr<const AuthorizeConnection> connectionOf(std::shared_ptr<const ApplicationProtocol> application,
                                                        std::string linkName = "crm_link") {
  AuthorizeConnection connection;
  connection.application_ = std::move(application);
  connection.linkName_ = std::move(linkName);
  return std::make_shared<const AuthorizeConnection>(std::move(connection));
}

// The name is fixed because the request uses only the id.
std::shared_ptr<const Authorization> authorizationOf(std::string id) {
  return std::make_shared<const Authorization>("Sales account", std::move(id));
}

// Holds the optional members as well, with "connection_id" as a JSON number, to show that the
// reader turns it into text.
constexpr const char* kConnection =
    R"({"link_name":"crm_link","display_name":"CRM","type":2,"is_environment_based":true,)"
    R"("connection_id":4471000000120001,"auth_account_name":"ada@northwind.example","connected":true,)"
    R"("permit_auth":{"allowed":false,"reason":"Only admins authorise"},)"
    R"("service_info":{"is_deprecated":true,"display_name":"Northwind CRM","link_name":"crm",)"
    R"("logo_url":"https://logos.test/crm.png"},"is_q6_workspace":true})";

// Leaves out the account name, the refusal reason, the deprecation flag, the logo and
// "is_q6_workspace", and gives the id as text. It must stay a valid connection, since the failure
// cases are made by breaking one member of it.
constexpr const char* kPlainConnection =
    R"({"link_name":"mail","display_name":"Mail","type":1,"is_environment_based":false,"connection_id":"77",)"
    R"("connected":false,"permit_auth":{"allowed":true},"service_info":{"display_name":"Mail","link_name":"mail"}})";

class AuthorizeConnectionServicesTest : public testing::ServiceTest {
 protected:
  // Fixing the language makes the query of each request predictable: it begins with
  // "om_language=en".
  void SetUp() override {
    ServiceTest::SetUp();
    host->setLanguage(LanguageCode::userChoiceLanguage("en"));
  }

  // Taking the pointer by value keeps the service alive until its promise has settled, and the
  // settled outcome is returned as a `Result`.
  template <class Service>
  static auto run(std::shared_ptr<Service> service) {
    return testing::settle(service->execute());
  }
};

// Checks the outgoing side only; what the calls return is thrown away.
TEST_F(AuthorizeConnectionServicesTest, EachServiceSendsItsRequest) {
  struct Case {
    const char* label;
    std::function<void()> call;
    const char* method;
    const char* target;  // before the language items
    // Empty stands for no body, and then no Content-Type header is expected either.
    const char* body;
  };
  const auto connection = connectionOf(app());
  // The last case shows the encoding: the app "a/b" becomes "a%2Fb" and the id "5/../6" becomes
  // "5%2F..%2F6", so a slash in a name cannot open a new segment and the dots cannot climb out of
  // the path.
  const std::vector<Case> cases = {
      {"list", [&] { (void)run(std::make_shared<AuthorizeConnectionListAPIService>(app())); }, "GET",
       "/api/v2/W/APP/connection/references?", ""},
      {"components", [&] { (void)run(std::make_shared<AuthorizeConnectionComponentAPIService>(connection)); }, "GET",
       "/api/v2/W/APP/connection/crm_link/references?", ""},
      {"matched",
       [&] { (void)run(std::make_shared<AuthorizeConnectionMatchedAuthorizationAPIService>(connection)); }, "GET",
       "/api/v2/W/APP/connection/crm_link/authorisation?", ""},
      {"reuse",
       [&] {
         (void)run(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(connection, authorizationOf("55"),
                                                                                     "Ada's CRM"));
       },
       "POST", "/api/v2/W/APP/connection/crm_link/authorisation/55?", R"({"auth_name":"Ada's CRM"})"},
      {"reuseWithoutAName",
       [&] {
         (void)run(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(connection, authorizationOf("55"),
                                                                                     std::nullopt));
       },
       "POST", "/api/v2/W/APP/connection/crm_link/authorisation/55?", "{}"},
      {"namesStayOneSegment",
       [&] {
         (void)run(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(
             connectionOf(app("W", "a/b"), "c?d"), authorizationOf("5/../6"), std::nullopt));
       },
       "POST", "/api/v2/W/a%2Fb/connection/c%3Fd/authorisation/5%2F..%2F6?", "{}"},
  };
  // A bare success code is enough here. The list call, for one, then fails for want of
  // "connections", but its request has already been recorded.
  server->onAnyRequest([](const testing::CannedRequest&) {
    return testing::CannedReply(Reply::json(200, R"({"code":3000})"));
  });
  // Counts the requests of earlier cases, so that each call must add exactly one. The assertion
  // also stops the test before `back()` could be called on an empty list.
  std::size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.call();
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), before + 1);
    before = requests.size();
    const auto& request = requests.back();
    EXPECT_EQ(request.method, c.method);
    // The language items go in the query for the POST too, not in its body.
    EXPECT_EQ(request.target, std::string(c.target) + "om_language=en&om_locale=de");
    EXPECT_EQ(request.bodyString(), c.body);
    EXPECT_EQ(request.header("Content-Type"), *c.body ? std::optional<std::string>("application/json") : std::nullopt);
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  }
}

// The server drops the first connection on each path and would answer a second attempt with
// success, so the request count shows whether there was one.
TEST_F(AuthorizeConnectionServicesTest, ReadsAreAskedAgainAfterALostConnectionAReuseIsNot) {
  const auto connection = connectionOf(app());
  server->on("GET", "/api/v2/W/APP/connection/references",
             testing::losingTheFirstConnection(Reply::json(200, R"({"code":3000,"connections":[]})")));
  auto list = run(std::make_shared<AuthorizeConnectionListAPIService>(app()));
  ASSERT_TRUE(list.isSuccess()) << testing::describe(list.error());
  // One lost attempt and one that was answered.
  EXPECT_EQ(server->requestCount(), 2u);

  server->on("POST", "/api/v2/W/APP/connection/crm_link/authorisation/55",
             testing::losingTheFirstConnection(Reply::json(200, R"({"code":3000})")));
  auto reused = run(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(connection, authorizationOf("55"),
                                                                                      std::nullopt));
  // The caller sees the loss as an error, although a second attempt would have brought code 3000.
  EXPECT_TRUE(reused.error());
  // The count runs on from the list call: two before, plus a single POST.
  EXPECT_EQ(server->requestCount(), 3u);
}

// Follows one app through all four services: a connection read from the list is used to address
// the next three calls.
TEST_F(AuthorizeConnectionServicesTest, RepliesBecomeTheResultTypes) {
  const auto application = app();
  reply("GET", "/api/v2/W/APP/connection/references",
        std::string(R"({"code":3000,"connections":[)") + kConnection + "," + kPlainConnection + "]}");
  auto list = run(std::make_shared<AuthorizeConnectionListAPIService>(application));
  ASSERT_TRUE(list.isSuccess()) << testing::describe(list.error());
  ASSERT_EQ(list.value().size(), 2u);
  const AuthorizeConnection& crm = list.value()[0];
  // Compares pointers: the connection carries the very app that the service was given, not an
  // equal one.
  EXPECT_EQ(crm.application(), application);
  EXPECT_EQ(crm.linkName(), "crm_link");
  EXPECT_EQ(crm.displayName, "CRM");
  EXPECT_EQ(crm.type(), AuthorizeConnectionType::user);
  EXPECT_TRUE(crm.isEnvironmentBased());
  // The number in the reply comes out as its decimal digits.
  EXPECT_EQ(crm.connectionID, "4471000000120001");
  EXPECT_EQ(crm.authAccountName, std::optional<std::string>("ada@northwind.example"));
  EXPECT_TRUE(crm.connected());
  EXPECT_EQ(crm.permitAuth, PermitAuth::notAllowed("Only admins authorise"));
  // The fields are in declaration order: deprecated flag, display name, link name, logo URL.
  EXPECT_EQ(crm.serviceInfo, (AuthorizeConnectionServiceInformation{true, "Northwind CRM", "crm",
                                                                    "https://logos.test/crm.png"}));
  EXPECT_TRUE(crm.isQ6WorkSpace);
  const AuthorizeConnection& mail = list.value()[1];
  EXPECT_EQ(mail.type(), AuthorizeConnectionType::system);
  EXPECT_EQ(mail.connectionID, "77");
  // From here the defaults for absent members show: no account name, a service that is not
  // deprecated, an empty logo URL and a false flag.
  EXPECT_EQ(mail.authAccountName, std::nullopt);
  EXPECT_EQ(mail.permitAuth, PermitAuth::allowed());
  EXPECT_EQ(mail.serviceInfo, (AuthorizeConnectionServiceInformation{false, "Mail", "mail", ""}));
  EXPECT_FALSE(mail.isQ6WorkSpace);

  // The copy still has its app and the link name "crm_link", which is all the following requests
  // need.
  const auto connection = std::make_shared<const AuthorizeConnection>(crm);
  // "Leads" has a parent that itself has a parent, while "New Lead" has only the two names, so one
  // reply covers both the nested and the smallest form.
  reply("GET", "/api/v2/W/APP/connection/crm_link/references",
        R"({"code":3000,"components":[{"display_name":"Leads","link_name":"Leads","type":"report","id":31,)"
        R"("data_source_name":"crm_leads","parent_component":{"display_name":"Sales","link_name":"Sales",)"
        R"("parent_component":{"display_name":"Home","link_name":"Home"}}},)"
        R"({"display_name":"New Lead","link_name":"New_Lead"}]})");
  auto components = run(std::make_shared<AuthorizeConnectionComponentAPIService>(connection));
  ASSERT_TRUE(components.isSuccess()) << testing::describe(components.error());
  ASSERT_EQ(components.value().size(), 2u);
  const auto& leads = components.value()[0];
  EXPECT_EQ(leads.displayName(), "Leads");
  EXPECT_EQ(leads.type(), std::optional<std::string>("report"));
  EXPECT_EQ(leads.id(), std::optional<std::int64_t>(31));
  EXPECT_EQ(leads.dataSourceName, std::optional<std::string>("crm_leads"));
  ASSERT_NE(leads.parentComponent, nullptr);
  EXPECT_EQ(leads.parentComponent->linkName(), "Sales");
  // The parent is exposed through a more general type without a parent of its own, so reaching
  // "Home" takes a cast.
  const auto* sales = dynamic_cast<const AuthorizeConnectionComponent*>(leads.parentComponent.get());
  ASSERT_NE(sales, nullptr);
  ASSERT_NE(sales->parentComponent, nullptr);
  EXPECT_EQ(sales->parentComponent->linkName(), "Home");
  // A missing type, id or parent is no error; it reads as empty or null.
  const auto& newLead = components.value()[1];
  EXPECT_EQ(newLead.type(), std::nullopt);
  EXPECT_EQ(newLead.id(), std::nullopt);
  EXPECT_EQ(newLead.parentComponent, nullptr);

  // One id is a number and the other text; both must end up as strings, "55" and "56".
  reply("GET", "/api/v2/W/APP/connection/crm_link/authorisation",
        R"({"code":3000,"authorizations":[{"name":"Sales","auth_id":55},{"name":"Support","auth_id":"56"}],)"
        R"("connections":[{"name":"Old CRM","auth_id":"9"}]})");
  auto matched = run(std::make_shared<AuthorizeConnectionMatchedAuthorizationAPIService>(connection));
  ASSERT_TRUE(matched.isSuccess()) << testing::describe(matched.error());
  // Again a pointer comparison: the result returns the connection passed to the service.
  EXPECT_EQ(matched.value().connection, connection);
  EXPECT_EQ(matched.value().authorizations,
            (std::vector<Authorization>{Authorization("Sales", "55"), Authorization("Support", "56")}));
  // These entries hold a name and an authorisation id, unlike the full connections of the list
  // reply.
  EXPECT_EQ(matched.value().connections, (std::vector<AuthConnection>{AuthConnection("Old CRM", "9")}));

  reply("POST", "/api/v2/W/APP/connection/crm_link/authorisation/55", R"({"code":3000})");
  // Comparing whole results checks success and value at once; the code alone is enough for a reuse
  // to succeed.
  EXPECT_EQ(run(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(connection, authorizationOf("55"),
                                                                                   std::nullopt)),
            Result<ReuseAthorizationStatus>::success(ReuseAthorizationStatus::success));
}

// Each reply has one defect and must give one exact error, so both the kind of error and the
// member it names are fixed here.
TEST_F(AuthorizeConnectionServicesTest, RefusalsAndRepliesThatDoNotReadFailTyped) {
  struct Case {
    const char* label;
    std::string reply;
    Error expected;
  };
  // Parses a fresh copy for each case, so that changes do not add up, and wraps it in a reply with
  // code 3000 to get past the code check and reach the member under test.
  const auto changed = [&](const std::function<void(JSON&)>& change) {
    JSON object = JSON::parse(kPlainConnection);
    change(object);
    return JSON{{"code", 3000}, {"connections", JSON::array({object})}}.dump();
  };
  // The inner lambda refers to `member` only while `changed` runs, so the reference does not
  // outlive its string.
  const auto without = [&](const std::string& member) { return changed([&](JSON& o) { o.erase(member); }); };
  // Two distinctions matter. A "type" of 4 is an integer that matches no kind and gives a type
  // mismatch, whereas the text "2" counts as not found. A fault inside a nested object names the
  // inner member, so an empty "permit_auth" reports "allowed". The refusals have no "connections"
  // and still report their own code, which shows that the code is examined first.
  const std::vector<Case> cases = {
      {"refusal", R"({"code":2951,"message":"No connection crm_link"})",
       AuthorizeConnectionError::errorMessage("No connection crm_link", 2951)},
      {"refusalWithoutAMessage", R"({"code":4000})", AuthorizeConnectionError::errorMessage("", 4000)},
      {"noCode", R"({"connections":[]})", ParsingError::valueNotFound("code")},
      {"codeAsText", R"({"code":"3000","connections":[]})", ParsingError::valueNotFound("code")},
      {"noList", R"({"code":3000})", ParsingError::valueNotFound("connections")},
      {"listOfNonObjects", R"({"code":3000,"connections":[1]})", ParsingError::valueNotFound("connections")},
      {"noLinkName", without("link_name"), ParsingError::valueNotFound("link_name")},
      {"noType", without("type"), ParsingError::valueNotFound("type")},
      {"noConnectedFlag", without("connected"), ParsingError::valueNotFound("connected")},
      {"noPermit", without("permit_auth"), ParsingError::valueNotFound("permit_auth")},
      {"noServiceInfo", without("service_info"), ParsingError::valueNotFound("service_info")},
      {"typeOfNoKind", changed([](JSON& o) { o["type"] = 4; }), ParsingError::valueTypeMismatch("type")},
      {"typeAsText", changed([](JSON& o) { o["type"] = "2"; }), ParsingError::valueNotFound("type")},
      {"permitWithoutItsFlag", changed([](JSON& o) { o["permit_auth"] = JSON::object(); }),
       ParsingError::valueNotFound("allowed")},
      {"serviceWithoutItsName", changed([](JSON& o) { o["service_info"].erase("link_name"); }),
       ParsingError::valueNotFound("link_name")},
      {"idOfNoText", changed([](JSON& o) { o["connection_id"] = true; }), ParsingError::valueNotFound("connection_id")},
      {"notAnObject", "[1]", ResponseError::invalidJSON},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The same path is registered again for each case, so a new reply has to replace the previous
    // one.
    reply("GET", "/api/v2/W/APP/connection/references", c.reply);
    // A success has no error, so a broken reply that was accepted would fail this comparison as
    // well.
    EXPECT_EQ(run(std::make_shared<AuthorizeConnectionListAPIService>(app())).error(), std::optional<Error>(c.expected));
  }
  // The same code rule for the other replies; a refusal comes with any HTTP status the transport
  // lets through.
  const auto connection = connectionOf(app());
  // With status 404 the error still comes from the body: its message "Gone" and its code 2944.
  reply("GET", "/api/v2/W/APP/connection/crm_link/references", R"({"code":2944,"message":"Gone"})", 404);
  EXPECT_EQ(run(std::make_shared<AuthorizeConnectionComponentAPIService>(connection)).error(),
            std::optional<Error>(AuthorizeConnectionError::errorMessage("Gone", 2944)));
  // An empty "authorizations" list is accepted, so the error names the list that is absent.
  reply("GET", "/api/v2/W/APP/connection/crm_link/authorisation", R"({"code":3000,"authorizations":[]})");
  EXPECT_EQ(run(std::make_shared<AuthorizeConnectionMatchedAuthorizationAPIService>(connection)).error(),
            std::optional<Error>(ParsingError::valueNotFound("connections")));
  // Other members do not stand in for the code: a reply without one is not a successful reuse.
  reply("POST", "/api/v2/W/APP/connection/crm_link/authorisation/55", R"({"status":"done"})");
  EXPECT_EQ(run(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(connection, authorizationOf("55"),
                                                                                   std::nullopt))
                .error(),
            std::optional<Error>(ParsingError::valueNotFound("code")));
}

// Each case must fail before anything reaches the server. Missing objects give `invalidRequest`,
// dot names `invalidURL`.
TEST_F(AuthorizeConnectionServicesTest, NothingToAddressOrDotNamesSendNothing) {
  struct Case {
    const char* label;
    // The services have different result types, so the outcome is reduced to `Result<bool>` to fit
    // one table; only the error is compared.
    std::function<Result<bool>()> call;
    Error expected;
  };
  const auto invalidRequest = Error(CommonError::requestError(RequestError::invalidRequest));
  // Dereferencing the error is sound only on the failure branch, where one is present.
  const auto ok = [](auto result) { return result.isSuccess() ? Result<bool>::success(true) : Result<bool>::failure(*result.error()); };
  const std::vector<Case> cases = {
      {"noApp", [&] { return ok(run(std::make_shared<AuthorizeConnectionListAPIService>(nullptr))); }, invalidRequest},
      {"dotApp", [&] { return ok(run(std::make_shared<AuthorizeConnectionListAPIService>(app("W", "..")))); },
       RequestError::invalidURL},
      {"noConnection", [&] { return ok(run(std::make_shared<AuthorizeConnectionComponentAPIService>(nullptr))); },
       invalidRequest},
      {"connectionWithoutApp",
       [&] { return ok(run(std::make_shared<AuthorizeConnectionMatchedAuthorizationAPIService>(connectionOf(nullptr)))); },
       invalidRequest},
      {"dotConnection",
       [&] {
         // A "." segment is dropped when a URL is normalised, so the request would address a
         // different path; percent-encoding does not help, because dots are not encoded.
         return ok(run(std::make_shared<AuthorizeConnectionMatchedAuthorizationAPIService>(connectionOf(app(), "."))));
       },
       RequestError::invalidURL},
      {"noAuthorization",
       [&] {
         return ok(run(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(connectionOf(app()), nullptr,
                                                                                        std::nullopt)));
       },
       invalidRequest},
      {"dotAuthorization",
       [&] {
         // ".." as a whole id is refused, whereas "5/../6" in the request test is sent, since its
         // encoded slashes keep it one ordinary segment.
         return ok(run(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(
             connectionOf(app()), authorizationOf(".."), std::nullopt)));
       },
       RequestError::invalidURL},
      {"noTransport",
       [&] {
         // The request itself is valid here; the transport is taken away between construction and
         // `execute()`, the window in which it may be replaced.
         auto service = std::make_shared<AuthorizeConnectionListAPIService>(app());
         service->networkService = nullptr;
         return ok(run(service));
       },
       invalidRequest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.call().error(), std::optional<Error>(c.expected));
  }
  // An account name that is not UTF-8 cannot be written into the body.
  const auto notText = run(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(
      connectionOf(app()), authorizationOf("55"), std::string("\xff\xfe")));
  // The byte 0xff cannot occur in UTF-8. Constructing the service still works, and the failure
  // arrives through the promise like the others.
  ASSERT_TRUE(notText.error());
  EXPECT_TRUE(notText.error()->is<JSONSerializationError>()) << notText.error()->description();
  // Covers all the calls above, the table as well as the unreadable name.
  EXPECT_EQ(server->requestCount(), 0u);
}

// Fixes the limit from both sides: 64 parents above a component are read, 65 are refused.
TEST(ConnectionReplies, AParentChainLongerThanAnyAppNestsIsRefused) {
  JSON component{{"display_name", "c"}, {"link_name", "c"}};
  // Each turn makes the previous value the parent of a new component. After 64 turns the outermost
  // has 64 ancestors, the last of them "c".
  for (int i = 0; i < 64; ++i) component = JSON{{"display_name", "p"}, {"link_name", "p"}, {"parent_component", component}};
  const JSON accepted{{"code", 3000}, {"components", JSON::array({component})}};
  // The size is 1 because ancestors stay nested inside their component and are not entries of the
  // list.
  EXPECT_EQ(detail::connectionComponentsReply(JSONDictionary(accepted)).size(), 1u);
  // One more wrapping gives 65 ancestors, the first length over the limit.
  component = JSON{{"display_name", "p"}, {"link_name", "p"}, {"parent_component", component}};
  const JSON refused{{"code", 3000}, {"components", JSON::array({component})}};
  // Called without a service, the reader throws to its caller, so the error is caught here rather
  // than read from a result.
  EXPECT_TRUE(testing::throwsErrorOf<ParsingError>([&] { detail::connectionComponentsReply(JSONDictionary(refused)); }));
}

}  // namespace
}  // namespace omcore
