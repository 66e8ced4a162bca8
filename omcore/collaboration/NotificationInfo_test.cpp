/*
 * Checks that the factories yield the matching case and payload, and that a record's report
 * component is filled from the constructor's arguments.
 */
#include "omcore/collaboration/NotificationInfo.h"

#include <gtest/gtest.h>

#include "omcore/app/ComponentType.h"

namespace omcore {
namespace {

TEST(NotificationInfoTest, ARecordBuildsItsReportComponent) {
  const EnvironmentInfo stage{Environment::stage, "7"};
  // The app link name comes before the owner here: "sales" must come out as `appLinkName()` and
  // "acme" as `workSpaceName()`. All are plain strings, so the compiler would not notice a swap.
  auto info = NotificationInfo::record(NotificationInfo::Record("sales", "acme", "orders", "r-1", stage));
  ASSERT_EQ(info.kind(), NotificationInfo::Case::record);
  const auto* record = info.getIf<NotificationInfo::Case::record>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->recordID, "r-1");
  EXPECT_EQ(record->environmentInfo, stage);
  const Component& c = record->component;
  EXPECT_EQ(c.workSpaceName(), "acme");
  EXPECT_EQ(c.appLinkName(), "sales");
  EXPECT_EQ(c.linkName(), "orders");
  EXPECT_EQ(c.displayName(), "orders");
  EXPECT_EQ(c.type(), ComponentType::report);
  EXPECT_FALSE(c.notificationEnabled());
  EXPECT_EQ(c.environmentInfo(), stage);
  EXPECT_FALSE(c.viewProperty());
  EXPECT_FALSE(c.openUrlInfo());
  // The cast gives null when the component holds no `Application`, and the assertion then ends the
  // test before the reads below would dereference it.
  const auto* app = dynamic_cast<const Application*>(c.application().get());
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->appDisplayName(), std::nullopt);
  EXPECT_EQ(app->backgroundColor(), std::nullopt);
  EXPECT_EQ(app->foregroundColor(), "#ffffff");
  // Asking for a case that the value does not hold gives nullptr and does not throw.
  EXPECT_EQ(info.getIf<NotificationInfo::Case::sharing>(), nullptr);
}

TEST(NotificationInfoTest, EachCaseKeepsItsPayload) {
  auto sharing = NotificationInfo::sharing(Application("acme", "sales"));
  ASSERT_NE(sharing.getIf<NotificationInfo::Case::sharing>(), nullptr);
  EXPECT_EQ(sharing.getIf<NotificationInfo::Case::sharing>()->appLinkName(), "sales");

  auto announcement = NotificationInfo::announcement({"https://x.test/news", "News"});
  EXPECT_EQ(announcement.kind(), NotificationInfo::Case::announcement);
  EXPECT_EQ(*announcement.getIf<NotificationInfo::Case::announcement>(),
            (NotificationInfo::Announcement{"https://x.test/news", "News"}));

  // These three carry no data, so the kind is all that tells them apart.
  EXPECT_EQ(NotificationInfo::recurring().kind(), NotificationInfo::Case::recurring);
  EXPECT_EQ(NotificationInfo::rateUs().kind(), NotificationInfo::Case::rateUs);
  EXPECT_EQ(NotificationInfo::customMessage().kind(), NotificationInfo::Case::customMessage);
}

}  // namespace
}  // namespace omcore
