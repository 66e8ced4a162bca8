/*
 * Checks what the façade answers while the library has no configuration. A table pairs a label
 * with a function that starts one operation, and the single test walks through it after clearing
 * the shared objects. Each entry gets a fresh `Delivery`, whose completion carries the outcome
 * back to the waiting test thread. The test then expects the same authorization error from each
 * entry, one completion, and a diagnostic that names the cause.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/OMCoreFramework.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/TempDir.h"
#include "testing/Await.h"

namespace omcore {
namespace {

using testing::kSettleTimeout;

/// What one façade call delivered: how many times its completion ran, and its error (none for a
/// success).
struct Delivery {
  // Shared ownership lets a completion outlive its `Delivery`, for instance when an assertion ends
  // the test before a late answer comes in.
  std::shared_ptr<std::promise<std::optional<Error>>> failed = std::make_shared<std::promise<std::optional<Error>>>();
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  // The result type is a template parameter, so operations with different result types can all
  // report through one future that holds just the error.
  template <typename T>
  ResultCompletion<T> completion() const {
    return [failed = failed, calls = calls](Result<T> result) {
      // `fetch_add` returns the count before the increment, so only the first completion sees 0
      // and fulfils the promise. Later ones are still counted but cannot make `set_value` throw.
      if (calls->fetch_add(1) == 0) failed->set_value(result.error());
    };
  }
};

// `name` labels the entry in failure messages, and `run` starts the operation with a completion
// taken from the given `Delivery`.
struct Call {
  const char* name;
  std::function<void(const Delivery&)> run;
};

Application someApp() { return Application("acme", "crm"); }

// An operation added to the façade is covered here only once it has an entry of its own. The
// arguments should be well formed, so that the missing configuration is what makes the call fail
// and not a check on the input.
std::vector<Call> everyCall() {
  return {
      {"fetchWorkSpaceInfo", [](const Delivery& d) { OMAPIService::fetchWorkSpaceInfo(true, d.completion<WorkSpaces>()); }},
      {"setDefaultWorkSpace", [](const Delivery& d) { OMAPIService::setDefaultWorkSpace("acme", d.completion<bool>()); }},
      {"fetchAppList", [](const Delivery& d) { OMAPIService::fetchAppList("acme", d.completion<AppList>(), true); }},
      {"fetchSectionList",
       [](const Delivery& d) { OMAPIService::fetchSectionList(someApp(), std::nullopt, d.completion<SectionList>(), true); }},
      {"fetchComponents",
       [](const Delivery& d) {
         OMAPIService::fetchComponents(std::make_shared<Application>(someApp()), {"orders"}, std::nullopt,
                                       d.completion<std::vector<Component>>());
       }},
      {"fetchFontDetails",
       [](const Delivery& d) { OMAPIService::fetchFontDetails("Lato", d.completion<std::optional<JSON>>()); }},
      {"fetchUserInfo", [](const Delivery& d) { OMAPIService::fetchUserInfo(true, d.completion<UserInfo>()); }},
      {"fetchNewNotifications",
       [](const Delivery& d) {
         OMAPIService::fetchNewNotifications(AppContext{"1", 2, "crm"}, std::nullopt, true, std::nullopt,
                                             d.completion<OMNotificationList>());
       }},
      {"fetchNotifiedApplist",
       [](const Delivery& d) { OMAPIService::fetchNotifiedApplist(d.completion<std::vector<OMNotificationApp>>()); }},
      {"notificationMarkAllRead",
       [](const Delivery& d) { OMAPIService::notificationMarkAllRead(std::nullopt, d.completion<std::string>()); }},
      {"notificationMarkAsRead",
       [](const Delivery& d) { OMAPIService::notificationMarkAsRead(std::nullopt, {"9"}, d.completion<std::string>()); }},
      {"notificationMarkAsUnRead",
       [](const Delivery& d) { OMAPIService::notificationMarkAsUnRead(std::nullopt, {"9"}, d.completion<std::string>()); }},
      {"notificationDelete",
       [](const Delivery& d) { OMAPIService::notificationDelete(std::nullopt, {"9"}, d.completion<std::string>()); }},
      {"fetchNewNotificationRedirectionInfo",
       [](const Delivery& d) {
         OMAPIService::fetchNewNotificationRedirectionInfo(std::nullopt, "9", OMNotification::Category::approval,
                                                           d.completion<OMNotificationRedirection>());
       }},
      {"downloadImage",
       [](const Delivery& d) {
         // An https link passes the scheme check, so the call gets as far as the missing
         // configuration. A link with another scheme would fail with `invalidURL` instead.
         OMAPIService::downloadImage("https://images.invalid/logo.png", "acme", "crm", d.completion<Data>());
       }},
      {"downloadImage of a platform file link",
       [](const Delivery& d) {
         // A link without scheme or host, in the form of a platform file path, has to give the
         // same authorization error as the absolute link above.
         OMAPIService::downloadImage("/api/v2/acme/crm/report/orders/1/photo/download?filepath=a.png", "acme", "crm",
                                     d.completion<Data>());
       }},
      {"fetchAppContext",
       [](const Delivery& d) { AppContextAPIService::fetchAppContext(someApp(), d.completion<AppContext>()); }},
  };
}

// A host that calls the façade before `Mintara::configure` gets one failure per call, the one a
// request without a host delegate has: no crash, no hang, nothing reported as success, nothing sent.
// The diagnostics say why, as the error alone does not.
TEST(OMAPIServiceBeforeConfiguration, EveryCallAnswersOnceWithAFailure) {
  testing::TempDir root;
  FileLocations::setRoot(root.path());
  // These objects are shared across the process, so whatever an earlier test installed is cleared
  // first; otherwise the calls below might find a configured library.
  SDKManager::setShared(nullptr);
  DBManager::setShared(nullptr);
  Cacher::setShared(nullptr);

  for (const auto& call : everyCall()) {
    SCOPED_TRACE(call.name);
    // Capture and delivery are created anew for each entry, before its call, so neither an answer
    // nor a message from the previous entry can satisfy the checks.
    testing::DiagnosticsCapture diagnostics;
    Delivery delivery;
    auto future = delivery.failed->get_future();
    ASSERT_NO_THROW(call.run(delivery));
    // The answer may come inside the call, as `downloadImage` does here, or later from a queue.
    // Waiting on the future covers both, and the time limit turns a hang into a failure.
    ASSERT_EQ(future.wait_for(kSettleTimeout), std::future_status::ready) << "no answer";
    std::optional<Error> error = future.get();
    ASSERT_TRUE(error.has_value()) << "answered with success";
    EXPECT_EQ(*error, CommonError::authError(AuthError::invalidAuthorization)) << error->description();
    // The counter is raised before the promise is fulfilled, so it is at least 1 here; a higher
    // value means that the completion has run again.
    EXPECT_EQ(delivery.calls->load(), 1);
    EXPECT_TRUE(diagnostics.waitFor("start-up", "the library is not configured", kSettleTimeout));
  }


  // The shared objects are dropped and the default locations restored while `root` still exists,
  // as it is destroyed only when the test body ends.
  DBManager::setShared(nullptr);
  Cacher::setShared(nullptr);
  FileLocations::resetToDefaults();
}

}  // namespace
}  // namespace omcore
