// The façade operations of the apps, workspaces and navigation services: each runs its service with
// the caller's arguments and answers once, never inside the call.

#include "omcore/facade/OMAPIService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <nlohmann/json.hpp>

#include "omcore/app/AppList.h"
#include "omcore/app/Component.h"
#include "omcore/app/SectionList.h"
#include "omcore/app/WorkSpaces.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;

// Shared harness for the façade tests. Each test registers canned replies with `reply`, then
// passes `run` a lambda that starts one façade operation with the completion it is handed. That
// turns the asynchronous answer into a `Result` the test can inspect in order, so a second request
// starts only after the first has answered.
class AppFacadeTest : public testing::ServiceTest {
 protected:
  /// Calls `start` with a completion and waits for the one result it delivers. The completion
  /// must run on the library's queue, not inside the caller's call.
  template <class T>
  Result<T> run(const std::function<void(ResultCompletion<T>)>& start) {
    const auto caller = std::this_thread::get_id();
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The promise and the counter are held by shared pointers because the completion may still run
    // after `run` has given up waiting and returned.
    auto delivered = std::make_shared<std::promise<Result<T>>>();
    start([caller, calls, delivered](Result<T> result) {
      EXPECT_NE(std::this_thread::get_id(), caller) << "the completion ran inside the call";
      // Only the first result is stored, since a second `set_value` on the same promise would
      // throw `std::future_error`.
      if (++*calls == 1) delivered->set_value(std::move(result));
    });
    // Taking the future after `start` loses nothing, because the promise keeps a value that was
    // set earlier.
    auto future = delivered->get_future();
    if (future.wait_for(testing::kSettleTimeout) != std::future_status::ready) {
      // `ADD_FAILURE` records the problem without leaving the function, so a failed result is
      // returned to give the caller something to check.
      ADD_FAILURE() << "no result";
      return Result<T>::failure(GenericError{"no result"});
    }
    return future.get();
  }
};

TEST_F(AppFacadeTest, WorkspacesAndTheDefaultOne) {
  reply("GET", "/api/v2/myworkspaces", R"({"code":3000,"workspaces":[{"name":"acme","id":3,"isdefault":true}]})");
  auto workspaces = run<WorkSpaces>([](auto done) { OMAPIService::fetchWorkSpaceInfo(true, done); });
  ASSERT_TRUE(workspaces.resolve()) << testing::describe(workspaces.error());
  EXPECT_EQ(workspaces.value().defaultWorkSpace()->id, 3);
  EXPECT_TRUE(cached(MetaTableKeys::workSpace()).has_value());

  // Code 4000 arrives as a successful result holding false, not as an error. Comparing with
  // `std::optional<bool>(false)` tells the two apart, because a failure would resolve to an empty
  // optional.
  reply("POST", "/api/v2/acme/makedefault", R"({"code":4000})");
  auto madeDefault = run<bool>([](auto done) { OMAPIService::setDefaultWorkSpace("acme", done); });
  EXPECT_EQ(madeDefault.resolve(), std::optional<bool>(false));
}

TEST_F(AppFacadeTest, AppListWithAndWithoutWorkspace) {
  reply("GET", "/api/v2/applications", R"({"code":3000,"applications":[{"link_name":"a","workspace_name":"w"}]})");
  reply("GET", "/api/v2/w/applications", R"({"code":3000,"applications":[]})");
  auto all = run<AppList>([](auto done) { OMAPIService::fetchAppList(std::nullopt, done, true); });
  ASSERT_TRUE(all.resolve()) << testing::describe(all.error());
  EXPECT_EQ(all.value().applications.size(), 1u);
  EXPECT_TRUE(cached(MetaTableKeys::application()).has_value());
  auto one = run<AppList>([](auto done) { OMAPIService::fetchAppList("w", done, false); });
  ASSERT_TRUE(one.resolve()) << testing::describe(one.error());
  EXPECT_TRUE(one.value().applications.empty());
  // `run` waits for each answer, so index 1 is the request that named workspace "w"; the one
  // without a workspace came first.
  auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/api/v2/w/applications");
}

TEST_F(AppFacadeTest, TheSectionListServiceWorksOnItsOwnCopyOfTheApp) {
  reply("GET", "/api/v2/acme/crm/sections", R"({"code":3000})");
  // The app is shared so that the lambda can overwrite it through the pointer while the request is
  // still outstanding.
  auto app = std::make_shared<Application>("acme", "crm");
  auto result = run<SectionList>([app](auto done) {
    OMAPIService::fetchSectionList(*app, EnvironmentInfo{Environment::stage, "5"}, done, true);
    // Changing the caller's app once the call returned reaches neither the request nor the key.
    *app = Application("other", "app");
  });
  ASSERT_TRUE(result.resolve()) << testing::describe(result.error());
  EXPECT_EQ(result.value().application.appLinkName(), "crm");
  EXPECT_EQ(onlyRequest().path, "/api/v2/acme/crm/sections");
  EXPECT_TRUE(
      cached(MetaTableKeys::sectionList("acme", "crm", EnvironmentInfo{Environment::stage, "5"})).has_value());
}

TEST_F(AppFacadeTest, ComponentsAndFontDetails) {
  reply("GET", "/api/v2/acme/crm/components", R"({"code":3000,"components":{"a":{"type":4}}})");
  auto components = run<std::vector<Component>>([](auto done) {
    // The repeated name checks that one component comes back for each name asked for: {"a", "a"}
    // gives two entries from a reply that holds "a" once.
    OMAPIService::fetchComponents(std::make_shared<const Application>("acme", "crm"), {"a", "a"}, std::nullopt, done);
  });
  ASSERT_TRUE(components.resolve()) << testing::describe(components.error());
  ASSERT_EQ(components.value().size(), 2u);
  EXPECT_EQ(components.value()[1].type(), ComponentType::htmlPage);

  reply("GET", "/api/v2/fontdetails", R"({"code":3000})");
  auto font = run<std::optional<JSON>>([](auto done) { OMAPIService::fetchFontDetails("Lato", done); });
  // A success that holds nothing is not a failure.
  ASSERT_TRUE(font.isSuccess()) << testing::describe(font.error());
  // The outer optional says whether the call succeeded, and the inner one whether the reply
  // carried font details.
  ASSERT_TRUE(font.resolve().has_value());
  EXPECT_FALSE(font.resolve()->has_value());
}

TEST_F(AppFacadeTest, FailuresArriveUnchanged) {
  reply("GET", "/api/v2/myworkspaces", R"({"code":1030})", 401);
  auto result = run<WorkSpaces>([](auto done) { OMAPIService::fetchWorkSpaceInfo(false, done); });
  EXPECT_EQ(result.error(), Error(CommonError::authError(AuthError::invalidToken)));
  // No reply is registered for this call: ".." as a workspace name is refused as an invalid URL,
  // and that error still arrives through the completion, off the calling thread.
  auto dots = run<AppList>([](auto done) { OMAPIService::fetchAppList("..", done, false); });
  EXPECT_EQ(dots.error(), Error(RequestError::invalidURL));
}

}  // namespace
}  // namespace omcore
