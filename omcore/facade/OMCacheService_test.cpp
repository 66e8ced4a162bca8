/*
 * Checks the cache reads against a real database: rows are written first, then read back through
 * the service and compared. One fixture covers portal details, whose client secret lives in
 * process memory rather than in the row, and another covers the remaining rows in both synchronous
 * and asynchronous form. A third leaves the tables uncreated. Asynchronous reads go through a
 * helper that waits for the answer with a deadline and checks both the queue and the number of
 * calls. Tests that need a failing database swap the shared DBManager for one opened on a folder.
 */
#include "omcore/facade/OMCacheService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>

#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/app/OMPortalService.h"
#include "omcore/app/internal/PortalSecretReset.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/Latch.h"

namespace omcore {
namespace {

using testing::await;

// Portal tests depend on two stores, the database row and the secret in memory, so the fixture
// prepares both before a test and clears the secret again after it.
class PortalCacheTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // createTables answers through a promise; waiting for it here keeps a test's first save from
    // running before the tables exist.
    await(DBManager::shared()->createTables());
    // The secret is process-wide, so one left by an earlier test would fill in a client secret
    // that the current test expects to be empty.
    detail::forgetPortalClientSecret();
  }
  void TearDown() override {
    // Clearing it here as well keeps it from reaching tests of other fixtures that run later in
    // the same process.
    detail::forgetPortalClientSecret();
    StorageTest::TearDown();
  }

  // Saves by the host's own route, as encoded bytes, so that splitting off the secret is part of
  // what gets tested.
  static void save(const JSON& object) {
    const std::string text = object.dump();
    OMPortalService::savePortalDetails(Data(text.begin(), text.end()));
  }

  // Reads the raw row past the service and its parser. The marker text tells a missing row from a
  // row holding an empty text, which UnusableEntriesReadAsNothing stores on purpose.
  static std::string storedText() {
    auto bytes = MintaraMetaTable().fetchMeta(MetaTableKeys::portalInfo());
    return bytes ? stringFromData(*bytes) : std::string("<none>");
  }
};

// Only the client and the suffix vary between samples, so a failed comparison points at one of
// these two.
PortalDetails samplePortal(std::optional<PortalClientInfo> client, std::string suffix = "mintaraeu.example") {
  return PortalDetails("9001", true, "ws-1", "acme", "https://acme.mintaraeuportal.example", "a-7", "orders",
                       "Orders", "acme", std::move(client), std::move(suffix));
}

TEST_F(PortalCacheTest, NothingSavedReadsAsNothing) {
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), std::nullopt);
}

// Follows one secret through three stages: the save, a read in the same process, and a read after
// the memory is cleared.
TEST_F(PortalCacheTest, SavedDetailsReadBackWithoutTheSecretEverReachingTheDatabase) {
  const auto portal = samplePortal(PortalClientInfo("1000.C", "top-s3cr3t"));
  save(portal.toJSON());

  // In the same process the secret comes back from memory; selfSignup survives the round trip.
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), portal);
  // Both the secret's value and its field name are searched for, so an empty or renamed leftover
  // would show too. The client id must be found, which proves that the row was written at all.
  const std::string stored = storedText();
  EXPECT_EQ(stored.find("top-s3cr3t"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("clientSecret"), std::string::npos) << stored;
  EXPECT_NE(stored.find("1000.C"), std::string::npos) << stored;

  // After a restart (nothing in memory) the client id is still there, the secret is empty.
  detail::forgetPortalClientSecret();
  auto afterRestart = portal;
  // The expected value differs from the saved one in the secret alone; the rest has to come back
  // from the row.
  afterRestart.setClientInfo(PortalClientInfo("1000.C", ""));
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), afterRestart);
}

// Covers values that do not read back as they were saved, because the read fills in a default for
// them.
TEST_F(PortalCacheTest, RoundTripDefaults) {
  struct Case {
    const char* title;
    PortalDetails saved;
    PortalDetails read;
  };
  // An absent client reads back as a client with two empty texts, and an empty suffix as the
  // default one. In the second case the secret "s" still returns, since the same process saved it
  // for client id "c".
  const std::vector<Case> cases = {
      {"no client", samplePortal(std::nullopt), samplePortal(PortalClientInfo("", ""))},
      {"empty suffix", samplePortal(PortalClientInfo("c", "s"), ""),
       samplePortal(PortalClientInfo("c", "s"), MintaraPortalDomains::defaultDataCenterSuffix)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    save(c.saved.toJSON());
    EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), c.read);
  }
}

// A single entry and a single secret are kept. Each save replaces both, and the read gives the
// details of the last one.
TEST_F(PortalCacheTest, ALaterSaveReplacesTheEntryAndItsSecret) {
  save(samplePortal(PortalClientInfo("c-1", "s-1")).toJSON());
  const auto second = samplePortal(PortalClientInfo("c-2", "s-2"), "mintarajp.example");
  save(second.toJSON());
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), second);

  // Saving details without a client forgets the secret of the earlier one.
  save(samplePortal(std::nullopt).toJSON());
  // The id "c-2" comes back with the clientSecret field removed. Had the save without a client
  // left "s-2" in memory, the read below would return it for the matching id; an empty secret
  // shows that it was dropped.
  JSON sameIdAgain = samplePortal(PortalClientInfo("c-2", "")).toJSON();
  sameIdAgain["clientInfo"].erase("clientSecret");
  save(sameIdAgain);
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), samplePortal(PortalClientInfo("c-2", "")));
}

// Each entry fails at a different point of the read, yet all must give the same empty answer.
TEST_F(PortalCacheTest, UnusableEntriesReadAsNothing) {
  JSON unknownSuffix = samplePortal(std::nullopt).toJSON();
  unknownSuffix["dataCenterSuffix"] = "evil.test";
  JSON missingName = samplePortal(std::nullopt).toJSON();
  missingName.erase("appLinkName");
  // In order: text that is not JSON, a JSON array where an object is needed, no bytes at all, an
  // object with an unknown suffix, and an object without its link name.
  const std::vector<std::string> entries = {"not json", "[1,2]", "", unknownSuffix.dump(), missingName.dump()};
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry);
    OMPortalService::savePortalDetails(Data(entry.begin(), entry.end()));
    // Saving keeps even unusable text as given, so the empty answer on the next line comes from
    // the read and not from a row that was refused.
    EXPECT_EQ(storedText(), entry);
    EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), std::nullopt);
  }
}

TEST_F(PortalCacheTest, AnUnopenableDatabaseReadsAsNothing) {
  // A folder where the database file should be cannot be opened as one.
  const auto folder = root.path() / "folder.sqlite";
  std::filesystem::create_directories(folder);
  auto broken = std::make_shared<DBManager>(folder.string());
  // If the folder could be opened after all, the rest would prove nothing, so the test stops here
  // in that case.
  ASSERT_FALSE(broken->isOpen());
  // The service asks DBManager::shared() for its connection, so replacing that object is enough to
  // make its reads fail.
  DBManager::setShared(broken);
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), std::nullopt);
  // Saving has to stay silent too. The two characters form an empty JSON object, so the input
  // itself is valid JSON.
  EXPECT_NO_THROW(OMPortalService::savePortalDetails(Data{'{', '}'}));
}

// ---------------------------------------------------------------------------------------------
// Workspaces, apps, sections, images

const char* const kWorkSpacesReply = R"({"code":3000,"workspaces":[{"name":"acme","id":1},{"name":"beta","id":2}]})";
// Holds "crm" of "acme" twice under different display names, and "crm" of "beta" between them, so
// a lookup that compares only the link name or takes the last match gives a wrong app.
const char* const kAppListReply = R"({"code":3000,"applications":[
    {"link_name":"crm","workspace_name":"acme","application_name":"CRM first"},
    {"link_name":"crm","workspace_name":"beta"},
    {"link_name":"crm","workspace_name":"acme","application_name":"CRM second"},
    {"link_name":"hr","workspace_name":"acme"}]})";
// The section list may be empty; the application name inside app_info is the value the test looks
// for.
const char* const kSectionsReply = R"({"code":3000,"sections":[],"app_info":{"application_name":"CRM"}})";

// Writes rows directly, in the shape of a server reply, so the reads are tested without running
// the requests that normally store them.
class CacheReadTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    await(DBManager::shared()->createTables());
  }

  // A failed ASSERT only leaves this helper, not the calling test; the failure is still recorded,
  // and the reads that follow then find no row.
  static void store(const std::string& text, const MetaTableKeys& key) {
    ASSERT_TRUE(DBManager::shared()->updateMeta(Data(text.begin(), text.end()), key));
  }

  /// Runs an asynchronous read and waits for its one answer, checking where it ran.
  template <class T, class Start>
  static std::optional<T> readAsync(Start start) {
    // These locals are captured by reference, which works because the helper waits for the answer
    // before it leaves on the normal path.
    std::promise<std::optional<T>> answered;
    std::atomic<int> calls{0};
    std::atomic<bool> onDefaultQueue{false};
    start([&](std::optional<T> value) {
      onDefaultQueue = Promises::defaultQueue().isCurrent();
      // A second set_value would throw std::future_error inside the completion. Counting first
      // lets a repeated call show up as a wrong count instead.
      if (++calls == 1) answered.set_value(std::move(value));
    });
    auto future = answered.get_future();
    // Waiting with a deadline turns a completion that is never called into a test failure rather
    // than a hang.
    if (future.wait_for(testing::promiseDeadline) != std::future_status::ready) {
      ADD_FAILURE() << "no answer";
      return std::nullopt;
    }
    auto value = future.get();
    EXPECT_TRUE(onDefaultQueue.load());
    // Catches a second delivery only if it came before this point;
    // AClosedDatabaseAnswersNothingAndAThrowingCompletionIsCalledOnce uses a later read to check
    // more strictly.
    EXPECT_EQ(calls.load(), 1);
    return value;
  }

  static std::optional<WorkSpaces> workSpacesAsync() {
    return readAsync<WorkSpaces>([](CacheCompletion<WorkSpaces> done) { OMCacheService::fetchWorkSpaceFromCache(done); });
  }
  static std::optional<AppList> appListAsync() {
    return readAsync<AppList>(
        [](CacheCompletion<AppList> done) { OMCacheService::fetchAppListFromCache(std::nullopt, done); });
  }
  // Capturing by reference is enough here, because the start callable runs inside readAsync, while
  // the arguments are still alive.
  static std::optional<SectionList> sectionsAsync(const Application& app, std::optional<EnvironmentInfo> environment) {
    return readAsync<SectionList>([&](CacheCompletion<SectionList> done) {
      OMCacheService::fetchSectionListFromCache(app, environment, done);
    });
  }
};

// The tables exist but hold no rows, which separates a missing row from the missing tables of
// UnconfiguredCacheTest. The asynchronous reads must still answer, not stay silent.
TEST_F(CacheReadTest, NothingStoredReadsAsNothing) {
  const Application app("acme", "crm");
  EXPECT_EQ(OMCacheService::fetchWorkSpaceFromCache(), std::nullopt);
  EXPECT_EQ(OMCacheService::fetchAppListFromCache(std::nullopt), std::nullopt);
  EXPECT_EQ(OMCacheService::fetchApplication("acme", "crm"), std::nullopt);
  EXPECT_FALSE(OMCacheService::fetchSectionListFromCache(app, std::nullopt).has_value());
  EXPECT_EQ(OMCacheService::fetchImageDataFromCache("https://h.test/a.png"), std::nullopt);
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), std::nullopt);
  EXPECT_TRUE(OMCacheService::fetchRegisterdCrashTraces().empty());
  EXPECT_EQ(workSpacesAsync(), std::nullopt);
  EXPECT_EQ(appListAsync(), std::nullopt);
  EXPECT_FALSE(sectionsAsync(app, std::nullopt).has_value());
  EXPECT_EQ(OMCacheService::fetchUserInfoFromCache(), std::nullopt);
  EXPECT_EQ(readAsync<UserInfo>([](CacheCompletion<UserInfo> done) { OMCacheService::fetchUserInfoFromCache(done); }),
            std::nullopt);
  EXPECT_EQ(readAsync<std::vector<DemoUser>>([](CacheCompletion<std::vector<DemoUser>> done) {
              OMCacheService::fetchDemoUsersFrom("crm", "stage", done);
            }),
            std::nullopt);
}

TEST_F(CacheReadTest, CrashTracesComeBackAsTheyWereWrittenOldestFirst) {
  const CrashTrace first("main", "start", "run");
  // The last two bytes are one character in UTF-8, so the comparison also shows that text outside
  // ASCII survives storing and reading.
  const CrashTrace second("abort", "raise", "caf\xC3\xA9");
  CrashTrace::writeCrashTraceOnDB(first);
  CrashTrace::writeCrashTraceOnDB(second);
  // Comparing whole vectors checks the order as well as the content: the trace written first has
  // to stand first.
  EXPECT_EQ(OMCacheService::fetchRegisterdCrashTraces(), (std::vector<CrashTrace>{first, second}));
}

TEST_F(CacheReadTest, WorkSpacesReadBothWays) {
  store(kWorkSpacesReply, MetaTableKeys::workSpace());
  const auto workSpaces = OMCacheService::fetchWorkSpaceFromCache();
  ASSERT_TRUE(workSpaces.has_value());
  EXPECT_EQ(workSpaces->workSpaces.size(), 2u);
  // The asynchronous read must equal the synchronous one, not merely have a value.
  EXPECT_EQ(workSpacesAsync(), workSpaces);
}

TEST_F(CacheReadTest, AppListAndApplicationLookup) {
  store(kAppListReply, MetaTableKeys::application());
  const auto list = OMCacheService::fetchAppListFromCache(std::nullopt);
  ASSERT_TRUE(list.has_value());
  // All four entries stay in the list, including the two that share link and workspace: duplicates
  // are not merged when reading.
  EXPECT_EQ(list->applications.size(), 4u);
  EXPECT_EQ(appListAsync(), list);
  // The workspace name selects no other row.
  EXPECT_EQ(OMCacheService::fetchAppListFromCache("beta"), list);

  struct Case {
    std::string owner, link;
    std::optional<std::string> displayName;  // of the app found; nullopt: none found
    bool found;
  };
  // For "beta" and "hr" each name occurs in the list, but not in one entry, so nothing is found.
  // "ACME" and "CRM" differ from stored names in case alone and also find nothing.
  const std::vector<Case> cases = {
      {"acme", "crm", "CRM first", true},  // the first match in stored order
      {"beta", "crm", std::nullopt, true},
      {"acme", "hr", std::nullopt, true},
      {"beta", "hr", std::nullopt, false},
      {"ACME", "crm", std::nullopt, false},
      {"acme", "CRM", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner + "/" + c.link);
    const auto app = OMCacheService::fetchApplication(c.owner, c.link);
    ASSERT_EQ(app.has_value(), c.found);
    // Cases that expect nothing end here, before the fields of the app are read.
    if (!app) continue;
    EXPECT_EQ(app->workSpaceName(), c.owner);
    EXPECT_EQ(app->appLinkName(), c.link);
    // Found apps without an expected display name, such as "beta" with "crm", skip this check.
    if (c.displayName) {
      EXPECT_EQ(app->appDisplayName(), c.displayName);
    }
  }
}

// Each read below changes one part of the key, so a part that was left out of the lookup would
// return a foreign row.
TEST_F(CacheReadTest, SectionListsAreKeptPerEnvironmentAndDemoUser) {
  const Application app("acme", "crm");
  const EnvironmentInfo stageWithUser{Environment::stage, "7"};
  store(kSectionsReply, MetaTableKeys::sectionList(app.workSpaceName(), app.appLinkName(), stageWithUser));

  const auto sections = OMCacheService::fetchSectionListFromCache(app, stageWithUser);
  ASSERT_TRUE(sections.has_value());
  EXPECT_EQ(sections->application.appDisplayName(), "CRM");
  // The stored reply holds no environment; this value comes from the argument that the read hands
  // to its parser.
  EXPECT_EQ(sections->environmentInfo, stageWithUser);
  const auto again = sectionsAsync(app, stageWithUser);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->application, sections->application);

  // The same stage without demo user "7" finds nothing, so the user is part of what selects the
  // row.
  EXPECT_FALSE(OMCacheService::fetchSectionListFromCache(app, EnvironmentInfo{Environment::stage, std::nullopt}));
  EXPECT_FALSE(sectionsAsync(app, EnvironmentInfo{Environment::stage, std::nullopt}).has_value());
  EXPECT_FALSE(OMCacheService::fetchSectionListFromCache(Application("beta", "crm"), stageWithUser));

  // Production and no environment share one row.
  store(kSectionsReply, MetaTableKeys::sectionList(app.workSpaceName(), app.appLinkName(), std::nullopt));
  // The row was stored without an environment and is read with production and user "7", which
  // shows that the demo user does not matter in production.
  EXPECT_TRUE(OMCacheService::fetchSectionListFromCache(app, EnvironmentInfo{Environment::production, "7"}));

  // Names joined to the same key text are another app's row: "acme" + "crm_stage" in production,
  // "acme_crm" + "stage", and "acme" + "crm" in stage are all "sections_v2_acme_crm_stage".
  store(kSectionsReply, MetaTableKeys::sectionList("acme", "crm_stage", std::nullopt));
  EXPECT_FALSE(OMCacheService::fetchSectionListFromCache(app, EnvironmentInfo{Environment::stage, std::nullopt}));
  EXPECT_FALSE(sectionsAsync(app, EnvironmentInfo{Environment::stage, std::nullopt}).has_value());
  EXPECT_FALSE(OMCacheService::fetchSectionListFromCache(Application("acme_crm", "stage"), std::nullopt));
  // The row does exist for its real owner, so the empty answers above come from telling the apps
  // apart and not from a failed store.
  EXPECT_TRUE(OMCacheService::fetchSectionListFromCache(Application("acme", "crm_stage"), std::nullopt));
}

TEST_F(CacheReadTest, RowsThatAreNotJSONAreReturnedOnlyAsRawBytes) {
  // The hex escape ends before "P", which is no hex digit, so the text starts with the single byte
  // 0x89. That byte cannot begin a JSON document.
  const std::string bytes = "\x89PNG\r\n";
  for (const auto& key : {MetaTableKeys::workSpace(), MetaTableKeys::application(), MetaTableKeys::portalInfo(),
                          MetaTableKeys::downloadedImage("https://h.test/a.png"),
                          MetaTableKeys::sectionList("acme", "crm", std::nullopt)}) {
    store(bytes, key);
  }
  // The image read compares every byte, because it hands the row on without parsing.
  EXPECT_EQ(OMCacheService::fetchImageDataFromCache("https://h.test/a.png"), Data(bytes.begin(), bytes.end()));
  EXPECT_EQ(OMCacheService::fetchWorkSpaceFromCache(), std::nullopt);
  EXPECT_EQ(OMCacheService::fetchAppListFromCache(std::nullopt), std::nullopt);
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), std::nullopt);
  EXPECT_FALSE(OMCacheService::fetchSectionListFromCache(Application("acme", "crm"), std::nullopt));
  EXPECT_EQ(workSpacesAsync(), std::nullopt);
  EXPECT_EQ(appListAsync(), std::nullopt);

  // An error reply stored as it came parses to nothing too.
  store(R"({"code":9000,"error":"no access"})", MetaTableKeys::application());
  // This reply is valid JSON, so it passes the dictionary step and is turned down by the app-list
  // parser.
  EXPECT_EQ(OMCacheService::fetchAppListFromCache(std::nullopt), std::nullopt);
}

// First checks that a database which cannot be opened still leads to an answer, then that an
// exception from the host's handler does not cause a second one.
TEST_F(CacheReadTest, AClosedDatabaseAnswersNothingAndAThrowingCompletionIsCalledOnce) {
  const auto folder = root.path() / "folder.sqlite";
  std::filesystem::create_directories(folder);
  auto broken = std::make_shared<DBManager>(folder.string());
  ASSERT_FALSE(broken->isOpen());
  DBManager::setShared(broken);
  EXPECT_EQ(OMCacheService::fetchWorkSpaceFromCache(), std::nullopt);
  EXPECT_EQ(workSpacesAsync(), std::nullopt);
  EXPECT_EQ(appListAsync(), std::nullopt);

  // A completion that throws is not called a second time with nothing.
  DBManager::setShared(nullptr);
  // Resetting the shared manager makes the next shared() call supply a working one, whose tables
  // have to be created before the store.
  await(DBManager::shared()->createTables());
  store(kWorkSpacesReply, MetaTableKeys::workSpace());
  std::atomic<int> calls{0};
  // Counted down before the handler throws, so the wait below ends although the handler does not
  // return normally.
  testing::Latch first;
  OMCacheService::fetchWorkSpaceFromCache([&](std::optional<WorkSpaces> value) {
    ++calls;
    first.countDown();
    // Throws only when there is a value. A second delivery would carry nothing, pass through
    // quietly and show in the count.
    if (value) throw std::runtime_error("host bug");
  });
  ASSERT_TRUE(first.waitFor(testing::promiseDeadline));
  // A later read on the same queue runs after any second delivery would have.
  EXPECT_TRUE(workSpacesAsync().has_value());
  EXPECT_EQ(calls.load(), 1);
}

/// Before the library is configured its tables may not exist yet.
class UnconfiguredCacheTest : public testing::StorageTest {};

// Skips the createTables step of the other fixtures, so each read meets a database without the
// table it asks for.
TEST_F(UnconfiguredCacheTest, ReadsWithoutTablesAnswerNothing) {
  EXPECT_EQ(OMCacheService::fetchWorkSpaceFromCache(), std::nullopt);
  EXPECT_EQ(OMCacheService::fetchUserInfoFromCache(), std::nullopt);
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), std::nullopt);
  EXPECT_EQ(OMCacheService::fetchImageDataFromCache("x"), std::nullopt);
  EXPECT_TRUE(OMCacheService::fetchRegisterdCrashTraces().empty());
  std::promise<std::optional<AppList>> answered;
  OMCacheService::fetchAppListFromCache(std::nullopt, [&](std::optional<AppList> list) { answered.set_value(list); });
  auto future = answered.get_future();
  // ASSERT rather than EXPECT, because get() on a future without an answer would block the test
  // run.
  ASSERT_EQ(future.wait_for(testing::promiseDeadline), std::future_status::ready);
  EXPECT_EQ(future.get(), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// The signed-in user and demo users

TEST_F(CacheReadTest, UserInfoReadsBothWays) {
  // The user's fields sit in a nested "details" object, so the read has to go one level down to
  // find them.
  store(R"({"details":{"display_name":"Ann","email_id":"ann@example.test","ouid":"9001"}})", MetaTableKeys::userInfo());
  const auto user = OMCacheService::fetchUserInfoFromCache();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->email, "ann@example.test");
  EXPECT_EQ(user->ouid, "9001");
  EXPECT_EQ(readAsync<UserInfo>([](CacheCompletion<UserInfo> done) { OMCacheService::fetchUserInfoFromCache(done); }),
            user);

  // Replaces the row by one without email and id. The read must then give nothing instead of a
  // user with some fields empty.
  store(R"({"details":{"display_name":"Ann"}})", MetaTableKeys::userInfo());
  EXPECT_EQ(OMCacheService::fetchUserInfoFromCache(), std::nullopt);
}

TEST_F(CacheReadTest, DemoUserGroupsComeBackAsOneListFirstGroupFirst) {
  // The portal user comes first in the reply, but its group comes second.
  store(R"({"code":3000,"users":[
      {"email_id":"p@x.test","profile_name":"Staff","user_id":"2","profile_id":"p2","user_name":"P",
       "user_type":"portal_user","is_demo_user":true},
      {"email_id":"me@x.test","profile_name":"Admin","user_id":"1","profile_id":"p1","user_name":"Me","is_demo_user":false},
      {"email_id":"u@x.test","profile_name":"Staff","user_id":"3","profile_id":"p3","user_name":"U","is_demo_user":true}]})",
        MetaTableKeys::demouser("crm", "stage"));
  // Shortens the repeated reads; both names go to the key exactly as written here.
  const auto read = [](const std::string& app, const std::string& environment) {
    return readAsync<std::vector<DemoUser>>([&](CacheCompletion<std::vector<DemoUser>> done) {
      OMCacheService::fetchDemoUsersFrom(app, environment, done);
    });
  };
  const auto users = read("crm", "stage");
  ASSERT_TRUE(users.has_value());
  std::vector<std::string> ids;
  for (const auto& user : *users) ids.push_back(user.userID);
  // The reply lists ids 2, 1, 3. User 2 is of type portal_user and moves to the second group,
  // while 1 and 3 keep their order in the first, which gives 1, 3, 2.
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_EQ(users->back().demouserType, DemoUserType::portalUser);

  // The environment name is part of the key as given.
  EXPECT_EQ(read("crm", "Stage"), std::nullopt);
  EXPECT_EQ(read("crm", "development"), std::nullopt);
  // App "crm_east" in "stage" and app "crm" in "east_stage" have one key text; each has only its own users.
  store(R"({"code":3000,"users":[{"email_id":"e@x.test","profile_name":"Staff","user_id":"9","profile_id":"p9",
      "user_name":"E","is_demo_user":true}]})",
        MetaTableKeys::demouser("crm_east", "stage"));
  // Both pairs join to the same text, so only a key that keeps the app name apart from the
  // environment can give nothing here.
  EXPECT_EQ(read("crm", "east_stage"), std::nullopt);
  const auto east = read("crm_east", "stage");
  ASSERT_TRUE(east.has_value());
  ASSERT_EQ(east->size(), 1u);
  EXPECT_EQ(east->front().userID, "9");

  // One user without the required fields empties the whole answer; no shortened list is returned.
  store(R"({"code":3000,"users":[{"email_id":"x"}]})", MetaTableKeys::demouser("crm", "stage"));
  EXPECT_EQ(read("crm", "stage"), std::nullopt);
}

}  // namespace
}  // namespace omcore
