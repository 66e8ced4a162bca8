#include "omcore/collaboration/AppContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "omcore/collaboration/APNSGetCountAPIService.h"
#include "omcore/collaboration/APNSNotificationOperationAPIService.h"
#include "omcore/collaboration/APNSRedirectionAPIService.h"
#include "omcore/collaboration/NotificationListAPIService.h"
#include "omcore/platform/Diagnostics.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using NotificationCallTest = testing::ServiceTest;

// A notification call without an app is one for every app (the whole list, the whole count, every
// notification marked): a supported call, so the library warns of nothing. The line stays a debug
// trace for a host that keeps every diagnostic.
TEST_F(NotificationCallTest, ACallWithoutAnAppIsNoFault) {
  struct Case {
    std::string label;
    std::function<void(const std::optional<AppContext>&)> build;
    std::string trace;
  };
  const std::vector<Case> cases = {
      {"the list",
       [](const std::optional<AppContext>& context) {
         NotificationListAPIService(context, std::nullopt, std::nullopt, std::nullopt);
       },
       "Please do provide AppContext model"},
      {"the count", [](const std::optional<AppContext>& context) { APNSGetCountAPIService{context}; },
       "Please do provide AppContext !!"},
      {"a mark",
       [](const std::optional<AppContext>& context) {
         APNSNotificationOperationAPIService(
             context, APNSNotificationOperationAPIService::APNSNotificationAction::markAsRead, std::nullopt);
       },
       "Please do provide AppContext !!"},
      {"a redirection",
       [](const std::optional<AppContext>& context) {
         APNSRedirectionAPIService(context, "n1", OMNotification::Category::workflow);
       },
       "Please do provide AppContext model!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    {
      testing::DiagnosticsCapture diagnostics;
      c.build(std::nullopt);
      EXPECT_EQ(diagnostics.messages("notifications", Diagnostic::Level::warning), std::vector<std::string>{});
      EXPECT_EQ(diagnostics.messages("notifications", Diagnostic::Level::debug), std::vector<std::string>{c.trace});
    }
    testing::DiagnosticsCapture diagnostics;
    c.build(AppContext{"app-1", 12, "sales"});
    EXPECT_EQ(diagnostics.messages("notifications"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace omcore
