// An app's connections on the sample platform, through the library's façade over HTTPS: the list,
// the components that reference one, its matched authorisations, and reusing one of them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/collaboration/AuthorizeConnection.h"
#include "omcore/facade/OMAPIService.h"
#include "testing/Await.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

// Lists an app's connections, follows one to its components and matching authorisations, and
// connects it by reusing one of them. A connection object holds what the server said when it was
// listed, so the tests list again to see whether a reuse changed anything. named picks the
// connection, and the later calls take the pointer it returns. To provoke refusals, tests alter
// the link name or application of a copied connection, so the request asks for something the
// server does not have.
class SamplePlatformConnections : public SamplePlatformLibraryTest {
 protected:
  std::vector<AuthorizeConnection> connections(const std::string& app = "field-service") {
    return delivered<std::vector<AuthorizeConnection>>([&](auto done) {
      OMAPIService::authorizeConnectionList(std::make_shared<const Application>("northwind", app), done);
    });
  }

  // Returns a copy with its own owner, so the result outlives the list it came from. A missing
  // name is recorded as a failure and gives null without ending the test, so check the pointer
  // before using it.
  static std::shared_ptr<const AuthorizeConnection> named(const std::vector<AuthorizeConnection>& list,
                                                          const std::string& linkName) {
    for (const auto& connection : list) {
      if (connection.linkName() == linkName) return std::make_shared<const AuthorizeConnection>(connection);
    }
    ADD_FAILURE() << "no connection " << linkName;
    return nullptr;
  }

  // Returns the whole Result, so success and refusal can both be compared by the caller. The
  // authorisation is chosen by its id; the optional name becomes the connection's account name, as
  // the first test shows.
  Result<ReuseAthorizationStatus> reuse(std::shared_ptr<const AuthorizeConnection> connection, std::string id,
                                        std::optional<std::string> name) {
    return ::omcore::testing::deliver<ReuseAthorizationStatus>([&](auto done) {
             OMAPIService::authorizeConnectionReuseAuthorization(
                 connection, std::make_shared<const Authorization>("", std::move(id)), name, done);
           })
        .result;
  }
};

TEST_F(SamplePlatformConnections, ListComponentsMatchesAndAReuseThatConnects) {
  const auto list = connections();
  ASSERT_EQ(list.size(), 2u);
  const auto crm = named(list, "crm_link");
  ASSERT_NE(crm, nullptr);
  EXPECT_EQ(crm->displayName, "Northwind CRM");
  EXPECT_EQ(crm->type(), AuthorizeConnectionType::user);
  EXPECT_FALSE(crm->connected());
  EXPECT_EQ(crm->application()->appLinkName(), "field-service");
  const auto mail = named(list, "mail_link");
  ASSERT_NE(mail, nullptr);
  // A connection that may not be authorised carries the reason with it; the same sentence comes
  // back as the refusal when a reuse is tried in the next test.
  EXPECT_EQ(mail->permitAuth, PermitAuth::notAllowed("Only the app's owner authorises Dispatch mail"));
  EXPECT_TRUE(mail->serviceInfo.isDeprecated);
  EXPECT_EQ(mail->authAccountName, std::optional<std::string>("dispatch@northwind.example"));

  const auto components = delivered<std::vector<AuthorizeConnectionComponent>>(
      [&](auto done) { OMAPIService::authorizeConnectionComponent(crm, done); });
  ASSERT_EQ(components.size(), 2u);
  EXPECT_EQ(components[1].linkName(), "Account");
  EXPECT_EQ(components[1].dataSourceName, std::optional<std::string>("crm_accounts"));
  // The parent may be absent, so it is checked before its id is read.
  ASSERT_NE(components[1].parentComponent, nullptr);
  // The id is far beyond 32 bits, hence the 64-bit type.
  EXPECT_EQ(components[1].parentComponent->id(), std::optional<std::int64_t>(4471000000130001));

  const auto matched = delivered<MatchedAuthorizations>(
      [&](auto done) { OMAPIService::authorizeConnectionMatchedAuthorization(crm, done); });
  // Comparing shared pointers compares addresses: the result has to hold the very object that was
  // passed in, not an equal copy.
  EXPECT_EQ(matched.connection, crm);
  EXPECT_EQ(matched.authorizations,
            (std::vector<Authorization>{Authorization("Sales team", "55"), Authorization("Service desk", "56")}));
  // Matches come in two groups: authorisations 55 and 56 above, and another connection, 61, here.
  EXPECT_EQ(matched.connections, (std::vector<AuthConnection>{AuthConnection("Inventory CRM", "61")}));

  // 61 is taken from the connections group, which shows that its ids can be reused as well as
  // those of the authorisations.
  EXPECT_EQ(reuse(crm, "61", std::string("Ada's CRM")), Result<ReuseAthorizationStatus>::success(ReuseAthorizationStatus::success));
  // crm still describes the state before the reuse, so the connection has to be listed again to
  // see it connected.
  const auto after = named(connections(), "crm_link");
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->connected());
  EXPECT_EQ(after->authAccountName, std::optional<std::string>("Ada's CRM"));
}

TEST_F(SamplePlatformConnections, RefusalsArriveWithThePlatformsMessageAndCode) {
  const auto list = connections();
  const auto crm = named(list, "crm_link");
  const auto mail = named(list, "mail_link");
  // Ends the test if either lookup gave null, since both pointers are used from here on.
  ASSERT_TRUE(crm && mail);
  // The text is the reason seen in permitAuth, now joined by the platform's code.
  EXPECT_EQ(reuse(mail, "70", std::nullopt).error(),
            std::optional<Error>(
                AuthorizeConnectionError::errorMessage("Only the app's owner authorises Dispatch mail", 2945)));
  // 99 is none of the ids that match crm_link (55, 56 and 61), and the message names both the id
  // and the connection.
  EXPECT_EQ(reuse(crm, "99", std::nullopt).error(),
            std::optional<Error>(AuthorizeConnectionError::errorMessage("No authorisation 99 matches crm_link", 2951)));
  // The listed connection is const, so a changeable copy is made; only its link name is altered,
  // which leaves that as the sole cause of the refusal.
  auto gone = std::make_shared<AuthorizeConnection>(*crm);
  gone->linkName_ = "gone_link";
  EXPECT_EQ(::omcore::testing::deliver<std::vector<AuthorizeConnectionComponent>>([&](auto done) {
              OMAPIService::authorizeConnectionComponent(gone, done);
            }).result.error(),
            std::optional<Error>(AuthorizeConnectionError::errorMessage("No connection gone_link in field-service", 2944)));
  // The refused calls must not have connected it. This needs a server on which the successful
  // reuse from the test above has not taken place.
  EXPECT_FALSE(named(connections(), "crm_link")->connected());
  // An app without connections has none.
  EXPECT_TRUE(connections("inventory").empty());
}

// An app the platform does not have is refused on every connection route as its other app routes
// refuse it, never answered with an empty list.
TEST_F(SamplePlatformConnections, AnAppThatIsNotThereIsRefusedOnEveryRoute) {
  // All the checks below expect this one error, with the same message and code whether the route
  // lists, looks up components, finds matches or reuses.
  const auto noSuchApp = std::optional<Error>(AuthorizeConnectionError::errorMessage("No such application", 2893));
  EXPECT_EQ(::omcore::testing::deliver<std::vector<AuthorizeConnection>>([&](auto done) {
              OMAPIService::authorizeConnectionList(std::make_shared<const Application>("northwind", "nope"), done);
            }).result.error(),
            noSuchApp);
  // Here the app name exists but the workspace does not, so an app has to be looked up by both
  // names together.
  EXPECT_EQ(::omcore::testing::deliver<std::vector<AuthorizeConnection>>([&](auto done) {
              OMAPIService::authorizeConnectionList(std::make_shared<const Application>("nowhere", "field-service"), done);
            }).result.error(),
            noSuchApp);
  // A real connection is copied and moved to an app that does not exist. The app has to be checked
  // before the connection, or the reply would be the "No connection" error with code 2944.
  auto elsewhere = std::make_shared<AuthorizeConnection>(*named(connections(), "crm_link"));
  elsewhere->application_ = std::make_shared<const Application>("northwind", "nope");
  EXPECT_EQ(::omcore::testing::deliver<std::vector<AuthorizeConnectionComponent>>([&](auto done) {
              OMAPIService::authorizeConnectionComponent(elsewhere, done);
            }).result.error(),
            noSuchApp);
  EXPECT_EQ(::omcore::testing::deliver<MatchedAuthorizations>([&](auto done) {
              OMAPIService::authorizeConnectionMatchedAuthorization(elsewhere, done);
            }).result.error(),
            noSuchApp);
  // 55 does match crm_link in its real app, so only the missing app can be the reason for this
  // refusal.
  EXPECT_EQ(reuse(elsewhere, "55", std::nullopt).error(), noSuchApp);
}

}  // namespace
}  // namespace omcore::tools
