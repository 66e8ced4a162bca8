// The façade operations of an app's connections: each runs its service with the caller's arguments
// and answers once on the default queue, never inline. The services are tested in collaboration/.

#include "omcore/facade/OMAPIService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "omcore/app/Application.h"
#include "testing/Await.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::deliver;

class ConnectionFacadeTest : public testing::ServiceTest {
 protected:
  // The replies decode into connections that hold this same pointer, so the list test can compare
  // applications by identity. Its "W" and "APP" are also the path segments after /api/v2 in each
  // request.
  std::shared_ptr<const Application> app = std::make_shared<const Application>("W", "APP");

  // Sets only what the requests below need: the application gives the W/APP part of the path and
  // the link name gives the "crm_link" segment. The other fields keep their defaults.
  std::shared_ptr<const AuthorizeConnection> connection() const {
    AuthorizeConnection value;
    value.application_ = app;
    value.linkName_ = "crm_link";
    return std::make_shared<const AuthorizeConnection>(value);
  }

  // Works for any answer type because it looks only at how the answer arrived, never at its value.
  // Success or failure is left to the caller, so the failing reuse call can share it.
  template <class T>
  static void expectDeliveredOnce(const testing::Delivery<T>& delivery) {
    EXPECT_TRUE(delivery.onDefaultQueue);
    EXPECT_FALSE(delivery.inline_);
  }
};

TEST_F(ConnectionFacadeTest, EachOperationRunsItsServiceAndAnswersOnTheDefaultQueue) {
  reply("GET", "/api/v2/W/APP/connection/references",
        R"({"code":3000,"connections":[{"link_name":"crm_link","display_name":"CRM","type":3,)"
        R"("is_environment_based":false,"connection_id":"1","connected":false,"permit_auth":{"allowed":true},)"
        R"("service_info":{"display_name":"CRM","link_name":"crm"}}]})");
  const auto list = deliver<std::vector<AuthorizeConnection>>(
      [&](auto done) { OMAPIService::authorizeConnectionList(app, done); });
  expectDeliveredOnce(list);
  ASSERT_TRUE(list.result.isSuccess()) << testing::describe(list.result.error());
  // An assertion rather than an expectation, since the next lines index element 0.
  ASSERT_EQ(list.result.value().size(), 1u);
  // The reply's "type":3 is what decodes to `default_`.
  EXPECT_EQ(list.result.value()[0].type(), AuthorizeConnectionType::default_);
  EXPECT_EQ(list.result.value()[0].application(), app);

  reply("GET", "/api/v2/W/APP/connection/crm_link/references",
        R"({"code":3000,"components":[{"display_name":"Leads","link_name":"Leads"}]})");
  const auto components = deliver<std::vector<AuthorizeConnectionComponent>>(
      [&](auto done) { OMAPIService::authorizeConnectionComponent(connection(), done); });
  expectDeliveredOnce(components);
  ASSERT_TRUE(components.result.isSuccess()) << testing::describe(components.result.error());
  EXPECT_EQ(components.result.value().at(0).linkName(), "Leads");

  reply("GET", "/api/v2/W/APP/connection/crm_link/authorisation",
        R"({"code":3000,"authorizations":[{"name":"Sales","auth_id":"55"}],"connections":[]})");
  const auto matched = deliver<MatchedAuthorizations>(
      [&](auto done) { OMAPIService::authorizeConnectionMatchedAuthorization(connection(), done); });
  expectDeliveredOnce(matched);
  ASSERT_TRUE(matched.result.isSuccess()) << testing::describe(matched.result.error());
  EXPECT_EQ(matched.result.value().authorizations, (std::vector<Authorization>{Authorization("Sales", "55")}));

  // The code 2951 in place of 3000 turns the reply into a failure that carries the server's
  // message and that code.
  reply("POST", "/api/v2/W/APP/connection/crm_link/authorisation/55", R"({"code":2951,"message":"Expired"})");
  const auto reused = deliver<ReuseAthorizationStatus>([&](auto done) {
    // The id "55" ends the path, while "Ann" becomes `auth_name` in the body. The authorization's
    // own name, "Sales", is not sent.
    OMAPIService::authorizeConnectionReuseAuthorization(connection(), std::make_shared<const Authorization>("Sales", "55"),
                                                        std::string("Ann"), done);
  });
  expectDeliveredOnce(reused);
  EXPECT_EQ(reused.result.error(), std::optional<Error>(AuthorizeConnectionError::errorMessage("Expired", 2951)));
  // The four operations ran one after another on the same server, so index 3 is the POST.
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].bodyString(), R"({"auth_name":"Ann"})");
}

}  // namespace
}  // namespace omcore
