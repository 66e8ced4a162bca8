/*
 * Covers the redirection reply parser directly with JSON text, then the service through the fake
 * server. The parser tests feed one full reply to different categories and strip replies down to
 * see which gaps are tolerated and which fail. The service tests check the query, the absence of
 * environment headers, and that the category given at construction reaches the parsed result.
 */
#include "omcore/collaboration/APNSRedirectionAPIService.h"

#include <gtest/gtest.h>

#include "omcore/app/ComponentType.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::deliver;

using Category = OMNotification::Category;
using testing::FakePlatformServer;
using testing::Reply;

OMNotificationRedirection parse(const char* reply, Category category) {
  return NotificationRedirectionDetailsParser{JSONDictionary(JSON::parse(reply)), category}.parse();
}

// Returns nullopt when parsing succeeds, so one comparison can expect either outcome. The category
// is arbitrary, since it plays no part in whether parsing throws. The current exception exists
// only inside the handler, so the conversion has to happen there.
std::optional<Error> parseError(const char* reply) {
  try {
    parse(reply, Category::workflow);
  } catch (...) {
    return exported::errorFromCurrentException();
  }
  return std::nullopt;
}

// One reply with every field the parser reads, shared by the parser and service tests. Its middle
// report option lacks a display_name on purpose, to show that such options are dropped.
const char* kDetails = R"({"redirection_details":{"target_url":"https://x.test/a","target_component":{
    "scope_name":"acme","app_link_name":"sales","environment":"development","component_type":"view",
    "component_link_name":"orders_form","record_id":"r1","comment_id":"c1","sub_component_id":"s1",
    "preferred_report_options":[{"display_name":"All","link_name":"all"},{"link_name":"nameless"},
                                {"display_name":"Mine","link_name":"mine"}]}}})";

TEST(NotificationRedirectionDetailsParserTest, ApprovalLeadsToThePendingList) {
  auto r = parse(kDetails, Category::approval);
  ASSERT_TRUE(r.targetComponent);
  // The reply names "orders_form" of type "view", but for an approval neither decides the target;
  // the link name survives only as the form's name.
  EXPECT_EQ(r.targetComponent->linkName(), "om_pending");
  EXPECT_EQ(r.targetComponent->type(), ComponentType::approvalPending);
  EXPECT_EQ(r.targetComponent->displayName(), "");
  EXPECT_EQ(r.approvalFormLinkName, "orders_form");
  EXPECT_EQ(r.catagory, Category::approval);
}

TEST(NotificationRedirectionDetailsParserTest, OtherCategoriesLeadToTheNamedComponent) {
  auto r = parse(kDetails, Category::recordMentions);
  EXPECT_EQ(r.targetExternalURLString, "https://x.test/a");
  ASSERT_TRUE(r.targetComponent);
  const Component& c = *r.targetComponent;
  EXPECT_EQ(c.linkName(), "orders_form");
  // The reply's component_type "view" is read as a report.
  EXPECT_EQ(c.type(), ComponentType::report);
  EXPECT_EQ(c.workSpaceName(), "acme");
  EXPECT_EQ(c.appLinkName(), "sales");
  EXPECT_FALSE(c.notificationEnabled());
  EXPECT_EQ(c.applicationThemeColor(), ThemeColor::one);
  EXPECT_EQ(c.environmentInfo(), (EnvironmentInfo{Environment::development, std::nullopt}));
  // The application is built from the scope and link names alone, so it has no display name.
  EXPECT_EQ(c.application()->appDisplayName(), std::nullopt);
  EXPECT_EQ(r.environmentInfo, Environment::development);
  EXPECT_EQ(r.approvalFormLinkName, std::nullopt);
  EXPECT_EQ(r.recordID, "r1");
  EXPECT_EQ(r.commentID, "c1");
  EXPECT_EQ(r.subComponentID, "s1");
  const std::vector<OMNotificationRedirection::PreferredReport> reports = {{"All", "all"}, {"Mine", "mine"}};
  EXPECT_EQ(r.preferredReports, reports);
  EXPECT_EQ(r.catagory, Category::recordMentions);
}

TEST(NotificationRedirectionDetailsParserTest, MissingPartsLeaveFieldsAbsentOrEmpty) {
  auto onlyURL = parse(R"({"redirection_details":{"target_url":"https://x.test","preferred_report_options":[]}})",
                       Category::announcement);
  EXPECT_EQ(onlyURL.targetExternalURLString, "https://x.test");
  // Without a target_component the parser returns early, leaving every field below at its absent
  // default.
  EXPECT_FALSE(onlyURL.targetComponent);
  EXPECT_EQ(onlyURL.preferredReports, std::nullopt);  // not read directly under the details
  EXPECT_EQ(onlyURL.recordID, std::nullopt);
  EXPECT_EQ(onlyURL.environmentInfo, std::nullopt);
  EXPECT_EQ(onlyURL.catagory, Category::announcement);

  // An object target is enough to build a component, even with no names: they become empty strings
  // and the type unknown. "production" sets no environment on either the component or the
  // redirection, and a text in place of the report array gives nullopt, not an empty list.
  auto bare = parse(R"({"redirection_details":{"target_component":{"environment":"production",
      "preferred_report_options":"x"}}})", Category::workflow);
  ASSERT_TRUE(bare.targetComponent);
  EXPECT_EQ(bare.targetComponent->workSpaceName(), "");
  EXPECT_EQ(bare.targetComponent->appLinkName(), "");
  EXPECT_EQ(bare.targetComponent->linkName(), "");
  EXPECT_EQ(bare.targetComponent->type(), ComponentType::unknown);
  EXPECT_EQ(bare.targetComponent->environmentInfo(), std::nullopt);
  EXPECT_EQ(bare.environmentInfo, std::nullopt);
  EXPECT_EQ(bare.preferredReports, std::nullopt);
  EXPECT_EQ(bare.targetExternalURLString, std::nullopt);

  // A target of the wrong type is treated like a missing one.
  auto notAnObject = parse(R"({"redirection_details":{"target_component":[1]}})", Category::workflow);
  EXPECT_FALSE(notAnObject.targetComponent);
}

TEST(NotificationRedirectionDetailsParserTest, RepliesWithoutDetailsFail) {
  struct Case {
    const char* reply;
    Error expected;
  };
  // Details of the wrong type count as missing, so in the second case the code and message decide.
  // The last case has a code without a message, which is not an error reply and ends in
  // keyNotFound.
  const std::vector<Case> cases = {
      {R"({"code":2930,"message":"Deleted"})", NotificationError::serverError("Deleted")},
      {R"({"code":2930,"message":"Deleted","redirection_details":"x"})", NotificationError::serverError("Deleted")},
      {R"({})", ParserGeneralError::keyNotFound()},
      {R"({"code":2930})", ParserGeneralError::keyNotFound()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(parseError(c.reply), std::optional<Error>(c.expected));
  }
  // Details win over an error code beside them.
  EXPECT_EQ(parseError(R"({"code":2930,"message":"x","redirection_details":{}})"), std::nullopt);
}

class RedirectionServiceTest : public testing::ServiceTest {};


TEST_F(RedirectionServiceTest, SendsTheIdAndContextAndReadsTheTarget) {
  // The host is set to stage so that the header checks below mean something: the request is fixed
  // to production and must carry neither environment nor demo_user_id.
  host->setEnvironment(Environment::stage, "4");
  server->on("GET", "/api/v2/notifications/details", Reply::json(200, kDetails));
  auto delivery = deliver<OMNotificationRedirection>([](auto completion) {
    loadAPI(APNSRedirectionAPIService(AppContext{"app-1", 12, "sales"}, "n 1", Category::approval), completion);
  });
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_TRUE(delivery.onDefaultQueue);
  EXPECT_EQ(delivery.result.value().catagory, Category::approval);
  EXPECT_EQ(delivery.result.value().approvalFormLinkName, "orders_form");

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  // The id comes first, with its space encoded as %20, followed by the context items. With scope
  // 12 it is visible that channel=3 does not follow the scope.
  EXPECT_EQ(request.target, "/api/v2/notifications/details?notification_id=n%201&channel=3&application_id=app-1&scope_id=12");
  EXPECT_EQ(request.headerCount("environment"), 0u);
  EXPECT_EQ(request.headerCount("demo_user_id"), 0u);
}

TEST_F(RedirectionServiceTest, WithoutAContextOnlyTheIdIsSent) {
  // The reply has HTTP status 200, so the failure comes from the code and message in its body.
  server->on("GET", "/api/v2/notifications/details", Reply::json(200, R"({"code":2930,"message":"Gone"})"));
  APNSRedirectionAPIService service(std::nullopt, "n1", Category::workflow);
  EXPECT_EQ(testing::settle(service.execute()).error(), std::optional<Error>(NotificationError::serverError("Gone")));
  EXPECT_EQ(onlyRequest().target, "/api/v2/notifications/details?notification_id=n1");
}

}  // namespace
}  // namespace omcore
