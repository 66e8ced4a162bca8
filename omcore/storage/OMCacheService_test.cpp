/*
 * Checks that portal details saved through OMPortalService read back through OMCacheService while
 * the client secret stays in process memory and out of the database row. The fixture prepares the
 * tables and clears the remembered secret around each test, because that secret is state shared by
 * the whole process. The tests then cover the round trip, the defaults filled in on reading,
 * replacement by a later save, entries that cannot be used, and a database that cannot be opened.
 */
#include "omcore/storage/OMCacheService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/app/OMPortalService.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "omcore/storage/StorageFixture_test.h"

namespace omcore {
namespace {

using testing::await;

class PortalCacheTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // The tables must exist before the first save, so the setup waits for the promise to finish.
    await(DBManager::shared()->createTables());
    detail::forgetPortalClientSecret();
  }
  void TearDown() override {
    // The secret outlives the fixture's database, so it is dropped here as well, before other
    // tests in the same process can see it.
    detail::forgetPortalClientSecret();
    StorageTest::TearDown();
  }

  static void save(const JSON& object) {
    const std::string text = object.dump();
    OMPortalService::savePortalDetails(Data(text.begin(), text.end()));
  }

  // Reads the row without the parser, so tests can look at the exact bytes. The marker text tells
  // a missing row from an entry that was saved empty.
  static std::string storedText() {
    auto bytes = MintaraMetaTable().fetchMeta(MetaTableKeys::portalInfo());
    return bytes ? stringFromData(*bytes) : std::string("<none>");
  }
};

PortalDetails samplePortal(std::optional<PortalClientInfo> client, std::string suffix = "mintaraeu.example") {
  return PortalDetails("9001", true, "ws-1", "acme", "https://acme.mintaraeuportal.example", "a-7", "orders",
                       "Orders", "acme", std::move(client), std::move(suffix));
}

TEST_F(PortalCacheTest, NothingSavedReadsAsNothing) {
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), std::nullopt);
}

TEST_F(PortalCacheTest, SavedDetailsReadBackWithoutTheSecretEverReachingTheDatabase) {
  const auto portal = samplePortal(PortalClientInfo("1000.C", "top-s3cr3t"));
  save(portal.toJSON());

  // In the same process the secret comes back from memory; selfSignup survives the round trip.
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), portal);
  const std::string stored = storedText();
  EXPECT_EQ(stored.find("top-s3cr3t"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("clientSecret"), std::string::npos) << stored;
  // Finding the client id proves that a row was written; without this check the two absence checks
  // above would also pass on a missing row.
  EXPECT_NE(stored.find("1000.C"), std::string::npos) << stored;

  // After a restart (nothing in memory) the client id is still there, the secret is empty.
  detail::forgetPortalClientSecret();
  auto afterRestart = portal;
  afterRestart.setClientInfo(PortalClientInfo("1000.C", ""));
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), afterRestart);
}

TEST_F(PortalCacheTest, RoundTripDefaults) {
  struct Case {
    const char* title;
    PortalDetails saved;
    PortalDetails read;
  };
  // The saved and read values differ on purpose: an absent client comes back as one with two empty
  // texts, and an empty suffix as the default one.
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

TEST_F(PortalCacheTest, ALaterSaveReplacesTheEntryAndItsSecret) {
  save(samplePortal(PortalClientInfo("c-1", "s-1")).toJSON());
  const auto second = samplePortal(PortalClientInfo("c-2", "s-2"), "mintarajp.example");
  save(second.toJSON());
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), second);

  // Saving details without a client forgets the secret of the earlier one.
  save(samplePortal(std::nullopt).toJSON());
  JSON sameIdAgain = samplePortal(PortalClientInfo("c-2", "")).toJSON();
  // Removing the field makes this save carry no secret at all. If "s-2" were still remembered for
  // "c-2", the read below would bring it back and the comparison would fail.
  sameIdAgain["clientInfo"].erase("clientSecret");
  save(sameIdAgain);
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), samplePortal(PortalClientInfo("c-2", "")));
}

TEST_F(PortalCacheTest, UnusableEntriesReadAsNothing) {
  JSON unknownSuffix = samplePortal(std::nullopt).toJSON();
  unknownSuffix["dataCenterSuffix"] = "evil.test";
  JSON missingName = samplePortal(std::nullopt).toJSON();
  missingName.erase("appLinkName");
  // In order: text that is not JSON, JSON that is not an object, an empty entry, a suffix that is
  // not accepted, and details without a needed name.
  const std::vector<std::string> entries = {"not json", "[1,2]", "", unknownSuffix.dump(), missingName.dump()};
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry);
    OMPortalService::savePortalDetails(Data(entry.begin(), entry.end()));
    // Saving keeps even unusable bytes unchanged, so the empty answer below comes from reading and
    // not from a refused save.
    EXPECT_EQ(storedText(), entry);
    EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), std::nullopt);
  }
}

TEST_F(PortalCacheTest, AnUnopenableDatabaseReadsAsNothing) {
  // A folder where the database file should be cannot be opened as one.
  const auto folder = root.path() / "folder.sqlite";
  std::filesystem::create_directories(folder);
  auto broken = std::make_shared<DBManager>(folder.string());
  // Stops the test if the database did open, since the checks below would then prove nothing about
  // a broken one.
  ASSERT_FALSE(broken->isOpen());
  DBManager::setShared(broken);
  EXPECT_EQ(OMCacheService::fetchPortalInfoFromCache(), std::nullopt);
  // Saving must also put up with the broken database, without an exception reaching the caller.
  EXPECT_NO_THROW(OMPortalService::savePortalDetails(Data{'{', '}'}));
}

}  // namespace
}  // namespace omcore
