/*
 * Checks that crash traces survive as a JSON list under one metadata key: how the list grows,
 * which bytes it holds, what unreadable bytes turn into, and what concurrent writers or a database
 * that will not open do to it. The fixture creates the tables on the shared `DBManager` for each
 * test, since traces are written and read through that instance. Its two helpers go round the JSON
 * code to the raw bytes, so encoder and parser are tested apart.
 */
#include "omcore/storage/CrashTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/Latch.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using testing::await;

using testing::dataOf;
std::string textOf(const Data& data) { return std::string(data.begin(), data.end()); }

class CrashTraceTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    ASSERT_TRUE(DBManager::shared()->isOpen());
    // `createTables()` settles once every step has ended, so the await leaves no table creation
    // running into the test body.
    await(DBManager::shared()->createTables());
  }

  static std::optional<std::string> storedText() {
    auto bytes = MintaraMetaTable().fetchMeta(MetaTableKeys::crashTrace());
    if (!bytes) return std::nullopt;
    return textOf(*bytes);
  }
  static void store(const std::string& text) {
    ASSERT_TRUE(DBManager::shared()->updateMeta(dataOf(text), MetaTableKeys::crashTrace()));
  }
};

TEST_F(CrashTraceTest, NothingStoredReadsAsNoTraces) {
  EXPECT_TRUE(detail::storedCrashTraces().empty());
  EXPECT_FALSE(storedText());
}

TEST_F(CrashTraceTest, TracesAreAppendedOldestFirstDuplicatesIncludedInTheExactJSONForm) {
  const CrashTrace first("main", "UIApplicationMain", "start");
  // The é is given as its two UTF-8 bytes and must be stored unescaped, while the quotes must gain
  // a backslash.
  const CrashTrace second("objc_exception_throw", "-[NSArray objectAtIndex:]", "caf\xC3\xA9 \"q\"");
  CrashTrace::writeCrashTraceOnDB(first);
  CrashTrace::writeCrashTraceOnDB(second);
  CrashTrace::writeCrashTraceOnDB(first);

  EXPECT_THAT(detail::storedCrashTraces(), ::testing::ElementsAre(first, second, first));
  EXPECT_EQ(storedText(),
            R"([{"symbolName6":"main","symbolName7":"UIApplicationMain","symbolName8":"start"},)"
            R"({"symbolName6":"objc_exception_throw","symbolName7":"-[NSArray objectAtIndex:]","symbolName8":"café \"q\""},)"
            R"({"symbolName6":"main","symbolName7":"UIApplicationMain","symbolName8":"start"}])");
}

TEST_F(CrashTraceTest, TracesStoredByAnotherWriterAreReadWithExtraMembersIgnored) {
  store(R"([{"symbolName8":"c","symbolName6":"a","symbolName7":"b","extra":1}, {"symbolName6":"","symbolName7":"","symbolName8":""}])");
  EXPECT_THAT(detail::storedCrashTraces(),
              ::testing::ElementsAre(CrashTrace("a", "b", "c"), CrashTrace("", "", "")));
}

TEST_F(CrashTraceTest, AStoreThatIsNotAListOfTracesReadsAsEmptyAndIsReplacedByTheNextTrace) {
  // One way each to miss the format: no JSON, no bytes, a lone object, a missing member, null, a
  // number, a bad element after a good one, an unclosed array.
  const char* cases[] = {
      "not json",
      "",
      R"({"symbolName6":"a","symbolName7":"b","symbolName8":"c"})",
      R"([{"symbolName6":"a","symbolName7":"b"}])",
      R"([{"symbolName6":"a","symbolName7":"b","symbolName8":null}])",
      R"([{"symbolName6":1,"symbolName7":"b","symbolName8":"c"}])",
      R"([{"symbolName6":"a","symbolName7":"b","symbolName8":"c"}, "d"])",
      R"([{"symbolName6":"a","symbolName7":"b","symbolName8":"c"})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    store(text);
    EXPECT_TRUE(detail::storedCrashTraces().empty());
    // The unreadable bytes count as an empty list, so exactly one trace follows, even where the
    // first element alone was well formed.
    CrashTrace::writeCrashTraceOnDB(CrashTrace("x", "y", "z"));
    EXPECT_THAT(detail::storedCrashTraces(), ::testing::ElementsAre(CrashTrace("x", "y", "z")));
  }
}

TEST_F(CrashTraceTest, ATraceThatCannotBeEncodedLeavesTheStoredListAsItWas) {
  CrashTrace::writeCrashTraceOnDB(CrashTrace("a", "b", "c"));
  const auto before = storedText();
  // 0xFF occurs in no UTF-8 text, so the longer list cannot be encoded; the raw bytes must then be
  // unchanged.
  CrashTrace::writeCrashTraceOnDB(CrashTrace("a", "not UTF-8 \xFF", "c"));
  EXPECT_EQ(storedText(), before);
  EXPECT_THAT(detail::storedCrashTraces(), ::testing::ElementsAre(CrashTrace("a", "b", "c")));
}

TEST_F(CrashTraceTest, TracesWrittenFromManyThreadsAreAllKept) {
  constexpr int threadCount = 8;
  constexpr int perThread = 10;
  testing::Latch start(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      // Lets the threads start together, so their read-append-write rounds overlap; if a round
      // were not one transaction, two could extend the same list and fewer than 8 * 10 = 80 traces
      // would remain.
      start.arriveAndWaitFor(10s);
      for (int k = 0; k < perThread; ++k) {
        CrashTrace::writeCrashTraceOnDB(CrashTrace(std::to_string(t), std::to_string(k), "s"));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const auto traces = detail::storedCrashTraces();
  ASSERT_EQ(traces.size(), static_cast<std::size_t>(threadCount * perThread));
  std::set<std::pair<std::string, std::string>> seen;
  // Threads may interleave, but each one's own numbers must rise by one: -1 makes 0 the first
  // expected, and 2 straight after 0 fails.
  std::vector<int> lastOfThread(threadCount, -1);
  for (const auto& trace : traces) {
    seen.emplace(trace.symbolName6, trace.symbolName7);
    const int t = std::stoi(trace.symbolName6);
    const int k = std::stoi(trace.symbolName7);
    EXPECT_EQ(k, lastOfThread[t] + 1) << "each thread's traces in its order";
    lastOfThread[t] = k;
  }
  EXPECT_EQ(seen.size(), traces.size());
}

TEST_F(CrashTraceTest, ADatabaseThatCannotBeOpenedStoresNothingAndReadsAsEmpty) {
  // The constructor creates nothing at a path that exists, and SQLite cannot open a folder as a
  // database file, so this instance stays closed.
  const auto folder = root.path() / "a-folder-not-a-file";
  std::filesystem::create_directories(folder);
  DBManager::setShared(std::make_shared<DBManager>(folder.string()));
  ASSERT_FALSE(DBManager::shared()->isOpen());

  CrashTrace::writeCrashTraceOnDB(CrashTrace("a", "b", "c"));
  EXPECT_TRUE(detail::storedCrashTraces().empty());
}

}  // namespace
}  // namespace omcore
