/*
 * Checks how a fetched section list turns into an AppContext, and how failures reach the caller.
 * The helper fetch makes the callback interface synchronous: it starts the call, waits for the
 * completion and returns the result together with what was seen of the thread it ran on. The tests
 * pair a given app with server replies that do or do not name the same ids, and look at the cache
 * rows to show that the call leaves them alone.
 */
#include "omcore/collaboration/AppContextAPIService.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "omcore/app/SectionListError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/storage/DBManager.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;

class AppContextAPIServiceTest : public testing::ServiceTest {
 protected:
  // The two flags have to be recorded inside the completion, since the thread it runs on cannot be
  // told afterwards from the result.
  struct Outcome {
    Result<AppContext> result;
    bool onDefaultQueue = false;
    bool onCallersThread = false;
  };

  static Outcome fetch(const Application& app) {
    std::promise<Outcome> delivered;
    const auto caller = std::this_thread::get_id();
    AppContextAPIService::fetchAppContext(app, [&](Result<AppContext> result) {
      delivered.set_value({std::move(result), Promises::defaultQueue().isCurrent(), std::this_thread::get_id() == caller});
    });
    auto future = delivered.get_future();
    // The bounded wait turns a completion that never comes into a reported failure instead of a
    // test run that hangs.
    if (future.wait_for(testing::kSettleTimeout) != std::future_status::ready) {
      ADD_FAILURE() << "no completion";
      return {Result<AppContext>::failure(GenericError{"no completion"})};
    }
    return future.get();
  }
};

constexpr const char* sectionsPath = "/api/v2/acme/crm/sections";

/// The app as the host holds it: ids that the reply may correct.
Application givenApp(std::optional<std::int64_t> workSpaceID) {
  // The light app has only its two names; the full constructor builds on it and adds the ids. The
  // application id is fixed at "given-id" and the workspace id varies, so a test can tell the
  // given values from the reply's.
  const Application light("acme", "crm");
  return Application(light, "crm", "acme", workSpaceID, "given-id", "CRM", ThemeInfo::default_(),
                     ApplicatioLayout::oneColumnCard, Language::defaultFor("crm", "acme", "given-id"), Features(false));
}

TEST_F(AppContextAPIServiceTest, TheReplysIdentifiersWin) {
  reply("GET", sectionsPath,
        R"({"code":3000,"sections":[],"app_info":{"prod_application_id":"4100","workspace_id":"77","prod_link_name":"crm"}})");
  // The given 55 and "given-id" must both lose to the reply's "77" and "4100"; the workspace id
  // arrives as text and comes out as the number 77.
  const auto outcome = fetch(givenApp(55));
  EXPECT_EQ(outcome.result.resolve(), (AppContext{"4100", 77, "crm"})) << testing::describe(outcome.result.error());
  EXPECT_TRUE(outcome.onDefaultQueue);
  EXPECT_FALSE(outcome.onCallersThread);

  const auto request = onlyRequest();
  EXPECT_EQ(request.path, sectionsPath);
  // No environment of its own: the host's selection (none here) decides.
  EXPECT_EQ(request.headerCount("environment"), 0u);
  EXPECT_EQ(cachedRows(), 0);
}

TEST_F(AppContextAPIServiceTest, IdentifiersTheReplyLacksComeFromTheGivenApp) {
  reply("GET", sectionsPath, R"({"code":3000,"sections":[],"app_info":{"prod_application_id":"4100"}})");
  EXPECT_EQ(fetch(givenApp(55)).result.resolve(), (AppContext{"4100", 55, "crm"}));
  // An id that neither the reply nor the given app has stays absent; it does not become 0.
  EXPECT_EQ(fetch(givenApp(std::nullopt)).result.resolve(), (AppContext{"4100", std::nullopt, "crm"}));

  // Without "app_info" the given app passes through as it is.
  reply("GET", sectionsPath, R"({"code":3000,"sections":[]})");
  EXPECT_EQ(fetch(givenApp(55)).result.resolve(), (AppContext{"given-id", 55, "crm"}));
}

TEST_F(AppContextAPIServiceTest, AFailedFetchArrivesUnchangedAndTheCacheStaysAsItWas) {
  const std::string cachedList = R"({"code":3000,"sections":[]})";
  const auto key = MetaTableKeys::sectionList(givenApp(55).workSpaceName(), givenApp(55).appLinkName(), std::nullopt);
  // A readable list is cached under this app's own key, so the failures below also show that the
  // call does not fall back on it.
  ASSERT_TRUE(DBManager::shared()->updateMeta(Data(cachedList.begin(), cachedList.end()), key));

  struct Case {
    Reply reply;
    Error error;
  };
  // One case for each way to fail: a server error code with a message, a body that is not JSON,
  // and a refused authorization. Each must arrive as its own error, not wrapped in a common one.
  const std::vector<Case> cases = {
      {Reply::json(200, R"({"code":2945,"error":"No such app"})"), SectionListError::errorMessage("No such app")},
      {Reply::text(200, "not json"), ResponseError::invalidJSON},
      {Reply::json(401, R"({"code":1030})"), CommonError::authError(AuthError::invalidToken)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    server->on("GET", sectionsPath, c.reply);
    const auto outcome = fetch(givenApp(55));
    EXPECT_EQ(outcome.result.error(), std::optional<Error>(c.error)) << testing::describe(outcome.result.error());
    EXPECT_TRUE(outcome.onDefaultQueue);
  }
  // A successful fetch does not store either.
  reply("GET", sectionsPath, R"({"code":3000,"sections":[],"app_info":{"application_name":"Other"}})");
  ASSERT_TRUE(fetch(givenApp(55)).result.isSuccess());
  // The reply names the app "Other", so storing it would have changed this row; the single row
  // count rules out a second entry under another key.
  EXPECT_EQ(cached(key), cachedList);
  EXPECT_EQ(cachedRows(), 1);
}

TEST_F(AppContextAPIServiceTest, BeforeConfigurationItFailsWithoutSending) {
  // Without a shared manager the call must still answer through its completion, on the same queue
  // as any other result, and the server must see no request.
  SDKManager::setShared(nullptr);
  const auto outcome = fetch(givenApp(55));
  EXPECT_EQ(outcome.result.error(), std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)))
      << testing::describe(outcome.result.error());
  EXPECT_TRUE(outcome.onDefaultQueue);
  EXPECT_EQ(server->requestCount(), 0u);
}

}  // namespace
}  // namespace omcore
