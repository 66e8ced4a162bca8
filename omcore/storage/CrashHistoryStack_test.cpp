/*
 * Runs CrashHistoryStack against the metadata store while the tests control the clock. A test
 * usually puts periods in as JSON, makes a stack so that its constructor reads them, tracks a
 * crash, and reads the stored JSON back. The helpers encode and decode that JSON themselves, so an
 * error in the production encoder cannot cancel itself out. A stack loads only when constructed,
 * so periods must be stored before it is made; temporaries such as
 * `CrashHistoryStack().trackCrash()` force a fresh load each time.
 */
#include "omcore/storage/CrashHistoryStack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "omcore/platform/JSON.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/FixedDateSettings.h"

namespace omcore {
namespace {

using testing::FixedDateSettings;
using testing::await;
using namespace std::chrono_literals;

using Period = std::pair<Date, std::int64_t>;

// A separate copy of the origin that the code under test uses; changing only that one makes the
// moments here disagree.
constexpr std::int64_t kMillisecondsFrom1970To2001 = 978'307'200'000;

double secondsSince2001(const Date& date) {
  return static_cast<double>(date.millisecondsSince1970() - kMillisecondsFrom1970To2001) / 1000.0;
}

constexpr std::chrono::hours days(int n) { return std::chrono::hours(24 * n); }

// Thursday 5 March 2026, 22:00 in Kolkata (no daylight saving, so a day is always 24 hours): a
// crash an hour or more later falls on the next calendar day.
class CrashHistoryStackTest : public testing::StorageTest {
 protected:
  // The tables must exist before a test stores anything, so their creation is awaited here and not
  // left running.
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_TRUE(DBManager::shared()->isOpen());
    await(DBManager::shared()->createTables());
  }

  // Takes raw text so that tests can also store content that is not valid JSON.
  static void storeText(const std::string& text) {
    ASSERT_TRUE(DBManager::shared()->updateMeta(Data(text.begin(), text.end()), MetaTableKeys::crashTrack()));
  }

  // Writes the periods in the order given, without sorting or merging, so a test can store them
  // newest first and leave the ordering to the code under test.
  static void storePeriods(const std::vector<Period>& periods) {
    JSON json = JSON::array();
    for (const auto& [date, count] : periods) {
      json.push_back(secondsSince2001(date));
      json.push_back(count);
    }
    storeText(json.dump());
  }

  /// The stored periods as this test reads the stored form: moment, count, moment, count, ...
  static std::vector<Period> storedPeriods() {
    auto bytes = MintaraMetaTable().fetchMeta(MetaTableKeys::crashTrack());
    if (!bytes) {
      ADD_FAILURE() << "nothing stored";
      return {};
    }
    const JSON json = JSON::parse(bytes->begin(), bytes->end());
    EXPECT_TRUE(json.is_array());
    EXPECT_EQ(json.size() % 2, 0u);
    std::vector<Period> periods;
    for (std::size_t i = 0; i + 1 < json.size(); i += 2) {
      EXPECT_TRUE(json[i].is_number());
      EXPECT_TRUE(json[i + 1].is_number_integer());
      // Rounding to whole milliseconds absorbs floating-point error: 757382400.25 s becomes
      // 757382400250 ms, and truncation could lose one.
      const auto ms = static_cast<std::int64_t>(std::llround(json[i].get<double>() * 1000.0));
      periods.emplace_back(Date::fromMillisecondsSince1970(ms + kMillisecondsFrom1970To2001),
                           json[i + 1].get<std::int64_t>());
    }
    return periods;
  }

  // Must stay declared before `settings`, whose initializer reads it; members are initialized in
  // declaration order.
  const Date start = FixedDateSettings::utc(2026, 3, 5, 16, 30);  // 22:00 in Kolkata
  FixedDateSettings settings{"Asia/Kolkata", "en_US", start};
};

// The same object is asked before and after, so this also shows that tracking updates the copy in
// memory and not just the store.
TEST_F(CrashHistoryStackTest, WithNothingStoredTheDeviceIsCrashFreeAndTheFirstCrashStoresOnePeriod) {
  CrashHistoryStack stack;
  EXPECT_TRUE(stack.isCrashFreeDevice());
  stack.trackCrash();
  EXPECT_FALSE(stack.isCrashFreeDevice());
  EXPECT_THAT(storedPeriods(), ::testing::ElementsAre(Period{start, 1}));
}

// Checks the stored number against a literal, because `storedPeriods` converts with this file's
// own origin and would not show the raw seconds.
TEST_F(CrashHistoryStackTest, TheStoredFormIsAFlatArrayOfSecondsSince2001AndCounts) {
  CrashHistoryStack().trackCrash();
  auto bytes = MintaraMetaTable().fetchMeta(MetaTableKeys::crashTrack());
  ASSERT_TRUE(bytes);
  const JSON json = JSON::parse(bytes->begin(), bytes->end());
  ASSERT_EQ(json.size(), 2u);
  // 2026-03-05 16:30:00 UTC is 794 421 000 s after 2001-01-01 00:00:00 UTC.
  EXPECT_DOUBLE_EQ(json[0].get<double>(), 794'421'000.0);
  EXPECT_EQ(json[1], 1);
}

// Each crash goes through a new stack, so the count has to survive a round trip through the store.
// At 23 hours the day count is still 0 and the first period goes from 1 to 2.
TEST_F(CrashHistoryStackTest, CrashesWithinOneWholeDayCountOnOnePeriodEvenAcrossMidnight) {
  CrashHistoryStack().trackCrash();
  settings.setNow(start + 23h);  // 21:00 the next calendar day
  CrashHistoryStack().trackCrash();
  EXPECT_THAT(storedPeriods(), ::testing::ElementsAre(Period{start, 2}));

  // 25 hours is one whole day, so the first period is closed and a second one opens.
  settings.setNow(start + 25h);
  CrashHistoryStack().trackCrash();
  EXPECT_THAT(storedPeriods(), ::testing::ElementsAre(Period{start, 2}, Period{start + 25h, 1}));

  // The first period is now 26 hours old and the second one hour old, so only the second can take
  // the crash.
  settings.setNow(start + 26h);
  CrashHistoryStack().trackCrash();
  EXPECT_THAT(storedPeriods(), ::testing::ElementsAre(Period{start, 2}, Period{start + 25h, 2}));
}

// Both periods are zero whole days old. The search runs from the oldest and stops at the first
// match, so 1 becomes 2 and 7 stays.
TEST_F(CrashHistoryStackTest, TheOldestPeriodYoungerThanADayTakesTheCrash) {
  storePeriods({{start - 20h, 1}, {start - 5h, 7}});
  CrashHistoryStack().trackCrash();
  EXPECT_THAT(storedPeriods(), ::testing::ElementsAre(Period{start - 20h, 2}, Period{start - 5h, 7}));
}

// The limit is a day count above 13, with part days dropped: 13 days 23 hours counts as 13 and is
// not enough, while 14 days is. Only the last key of the sorted map is consulted, which is why the
// case stored newest first still answers from the 3-day-old period.
TEST_F(CrashHistoryStackTest, TheDeviceIsCrashFreeWhenItsNewestPeriodIsFourteenWholeDaysOld) {
  const struct {
    const char* title;
    std::vector<Period> periods;
    bool crashFree;
  } cases[] = {
      {"no periods", {}, true},
      {"14 days", {{start - days(14), 1}}, true},
      {"60 days", {{start - days(60), 9}}, true},
      {"13 days 23 hours", {{start - days(14) + 1h, 1}}, false},
      {"13 days", {{start - days(13), 1}}, false},
      {"today", {{start - 1h, 1}}, false},
      {"an old period does not matter", {{start - days(40), 1}, {start - days(3), 1}}, false},
      {"only the newest counts", {{start - days(3), 1}, {start - days(20), 1}}, false},
      {"the newest is old enough", {{start - days(80), 1}, {start - days(15), 1}}, true},
      {"in the future (clock moved back)", {{start + days(2), 1}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    storePeriods(c.periods);
    EXPECT_EQ(CrashHistoryStack().isCrashFreeDevice(), c.crashFree);
  }
}

// The period one hour short of 90 days counts as 89 whole days and stays, while exactly 90 goes.
// The 2-day-old period is too old to take the crash, so a new one opens at `start`.
TEST_F(CrashHistoryStackTest, ACrashDropsEveryPeriodNinetyOrMoreDaysOld) {
  storePeriods({{start - days(200), 5}, {start - days(90), 2}, {start - days(90) + 1h, 3}, {start - days(2), 4}});
  CrashHistoryStack().trackCrash();
  EXPECT_THAT(storedPeriods(),
              ::testing::ElementsAre(Period{start - days(90) + 1h, 3}, Period{start - days(2), 4}, Period{start, 1}));
}

// A moment two days ahead does not have a day count of 0, so it cannot take the crash. The new
// period sorts before it, which leaves the future one as the newest.
TEST_F(CrashHistoryStackTest, AFuturePeriodIsNotCrashFreeAndTheNextCrashOpensANewPeriod) {
  storePeriods({{start + days(2), 1}});
  CrashHistoryStack stack;
  EXPECT_FALSE(stack.isCrashFreeDevice());
  stack.trackCrash();
  EXPECT_THAT(storedPeriods(), ::testing::ElementsAre(Period{start, 1}, Period{start + days(2), 1}));
}

// Both stacks load the 100-day-old period. Tracking through `writer` drops it and stores a new
// one, which `earlier` does not see.
TEST_F(CrashHistoryStackTest, AValueKeepsItsOwnCopyUntilMadeAgainAndTheTestNeitherReadsNorPrunes) {
  storePeriods({{start - days(100), 1}});
  CrashHistoryStack earlier;
  CrashHistoryStack writer;
  writer.trackCrash();
  EXPECT_TRUE(earlier.isCrashFreeDevice());
  EXPECT_FALSE(writer.isCrashFreeDevice());
  EXPECT_FALSE(CrashHistoryStack().isCrashFreeDevice());

  // The answer comes from the copy: periods stored since do not change it.
  storePeriods({{start - days(100), 1}});
  EXPECT_FALSE(writer.isCrashFreeDevice());
  // And asking does not drop the 100-day-old period from the store.
  EXPECT_TRUE(CrashHistoryStack().isCrashFreeDevice());
  EXPECT_THAT(storedPeriods(), ::testing::ElementsAre(Period{start - days(100), 1}));

  // `earlier` still holds only the old period and writes its own view when it tracks.
  earlier.trackCrash();
  // The write replaces the whole stored value, so the last stack to track decides what is kept.
  EXPECT_THAT(storedPeriods(), ::testing::ElementsAre(Period{start, 1}));
}

// The repeated moment ends with count 4 and, being the oldest period within the day, takes the
// crash and reaches 5; the one 250 ms later keeps 3.
TEST_F(CrashHistoryStackTest, StoredFormsFromOtherWritersAreRead) {
  // 757 382 400 s after 2001 is 2025-01-01 00:00:00 UTC; fractions of seconds are kept to the
  // millisecond, a count may carry ".0", and a repeated moment keeps its later count.
  storeText("[757382400, 2, 757382400.25, 3.0, 757382400, 4]");
  CrashHistoryStack stack;
  // Moving the clock after construction is fine, because loading does not consult it; ages are
  // worked out when a crash is tracked.
  settings.setNow(FixedDateSettings::utc(2025, 1, 1, 12));
  stack.trackCrash();
  EXPECT_THAT(storedPeriods(),
              ::testing::ElementsAre(Period{FixedDateSettings::utc(2025, 1, 1), 5},
                                     Period{FixedDateSettings::utc(2025, 1, 1) + 250ms, 3}));
}

// One bad element rejects the whole array. Among the cases are an odd length, a fractional count,
// a moment beyond the accepted range and a count too large for a signed 64-bit integer. The next
// crash then replaces the stored text with a well-formed list.
TEST_F(CrashHistoryStackTest, AStoreThatIsNotThatFormCountsAsNoPeriods) {
  const char* cases[] = {
      "garbage", "", "{}", "[794507400]", R"(["794507400", 1])", R"([794507400, "1"])",
      "[794507400, 1.5]", "[1e300, 1]", "[794507400, null]", "[[794507400], 1]",
      "[794507400, 18446744073709551615]",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    storeText(text);
    CrashHistoryStack stack;
    EXPECT_TRUE(stack.isCrashFreeDevice());
    stack.trackCrash();
    EXPECT_THAT(storedPeriods(), ::testing::ElementsAre(Period{start, 1}));
  }
}

// A folder's path cannot be opened as a database file. The crash still counts in the stack's own
// copy, so the answer changes although nothing could be stored.
TEST_F(CrashHistoryStackTest, ADatabaseThatCannotBeOpenedGivesNoPeriodsAndNoFailure) {
  const auto folder = root.path() / "a-folder-not-a-file";
  std::filesystem::create_directories(folder);
  DBManager::setShared(std::make_shared<DBManager>(folder.string()));
  ASSERT_FALSE(DBManager::shared()->isOpen());

  CrashHistoryStack stack;
  EXPECT_TRUE(stack.isCrashFreeDevice());
  stack.trackCrash();
  EXPECT_FALSE(stack.isCrashFreeDevice());
}

}  // namespace
}  // namespace omcore
