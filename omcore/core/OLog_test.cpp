/*
 * Checks the log through entries whose every byte can be predicted: the clock is fixed and the
 * file locations point at a temporary folder. Most tests store messages, then compare both the
 * list in memory and the file with the expected text. A store may still be pending when `log`
 * returns, so tests call `logs()` or `clearLogs()`, which wait for earlier stores, before they
 * read the file. A second `OLog` on the same path plays the part of a restart, as it has to
 * rebuild its list by splitting the file at the separator.
 */
#include "omcore/core/OLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/FileLocations.h"
#include "testing/FixedDateSettings.h"
#include "testing/Latch.h"
#include "testing/TempDir.h"

namespace omcore {
namespace {

using testing::FixedDateSettings;
using namespace std::chrono_literals;

// Written out rather than taken from the class, so a wrong separator cannot pass.
const std::string kSeparator = "\n\n\n==================================\n\nTIME";

// Binary mode keeps the bytes as they are stored, with no line-ending conversion. A file that
// cannot be opened gives the empty text, so a caller that must tell "missing" from "empty" has to
// check for existence itself.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

std::string join(const std::vector<std::string>& entries) {
  std::string text;
  for (const auto& entry : entries) text += entry;
  return text;
}

// Tuesday 5 March 2024, 14:15:09 UTC, which is 19:45 in Kolkata: the log must show GMT anyway,
// in English whatever the device's locale.
class OLogTest : public ::testing::Test {
 protected:
  // The root has to be set before a test body asks for a path, or the log would work outside the
  // temporary folder.
  void SetUp() override {
    FileLocations::setRoot(root.path());
    FileLocations::documentsDirectory();  // creates the folder for files a test writes itself
  }
  // Runs before the fixture's members are destroyed, so the locations have stopped pointing at the
  // folder by the time `root` goes.
  void TearDown() override { FileLocations::resetToDefaults(); }

  // The complete entry for the fixture's fixed time, where 14:15:09 is written as 02:15:09 PM. It
  // no longer matches once a test moves the clock with `setNow`.
  static std::string entryAtNow(const std::string& message) {
    return kSeparator + " : 05-03-2024 Tuesday 02:15:09 PM\n" + message + "\n";
  }

  std::filesystem::path defaultPath() const { return root.path() / "Documents" / "logs.txt"; }

  FixedDateSettings settings{"Asia/Kolkata", "fr_FR", FixedDateSettings::utc(2024, 3, 5, 14, 15, 9)};
  testing::TempDir root;
};

TEST_F(OLogTest, TheFirstStoreCreatesTheFileInDocumentsWithTheExactEntryBytes) {
  OLog log;
  EXPECT_EQ(log.logIdentifier, kSeparator);
  // Three line feeds, 34 equals signs, two line feeds and "TIME": 3 + 34 + 2 + 4 = 43.
  EXPECT_EQ(kSeparator.size(), 43u);
  // Constructing a log must not touch the disk; the file appears with the first store.
  EXPECT_FALSE(std::filesystem::exists(defaultPath()));

  log.log("Criteria String - status == 'open'");
  const auto logs = log.logs();  // runs after the store

  EXPECT_EQ(log.pathURL(), defaultPath());
  const std::string expected = entryAtNow("Criteria String - status == 'open'");
  EXPECT_EQ(readFile(defaultPath()), expected);
  EXPECT_THAT(logs, ::testing::ElementsAre(expected));
}

TEST_F(OLogTest, TheTimestampIsGMTInTwelveHourEnglishWhateverTheDeviceSettings) {
  struct Case {
    Date time;
    const char* zone;
    const char* locale;
    const char* stamp;
  };
  // In the second and third case the local date differs from the GMT date: Kiritimati is 14 hours
  // ahead and already in 2027, Los Angeles is still in 2024. The last two cases pin the
  // twelve-hour edges, where hour 0 is 12 AM and hour 12 is 12 PM.
  const Case cases[] = {
      {FixedDateSettings::utc(2024, 3, 5, 14, 15, 9), "Asia/Kolkata", "fr_FR", "05-03-2024 Tuesday 02:15:09 PM"},
      {FixedDateSettings::utc(2026, 12, 31, 23, 59, 59), "Pacific/Kiritimati", "ar_EG", "31-12-2026 Thursday 11:59:59 PM"},
      {FixedDateSettings::utc(2025, 1, 1, 0, 0, 0), "America/Los_Angeles", "ja_JP", "01-01-2025 Wednesday 12:00:00 AM"},
      {FixedDateSettings::utc(2025, 7, 6, 12, 0, 1), "Europe/London", "de_DE", "06-07-2025 Sunday 12:00:01 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    settings.setTimeZone(c.zone);
    settings.setLocale(c.locale);
    settings.setNow(c.time);
    OLog log;
    // Each case gets its own file, so the list holds one entry and not those of the cases before.
    // Three letters of the zone are enough, and they leave out the "/", which would name a
    // subfolder: the first case writes to "Asi1709648109000".
    log.setPathURL(root.path() / (std::string(c.zone).substr(0, 3) + std::to_string(c.time.millisecondsSince1970())));
    log.log("m");
    EXPECT_THAT(log.logs(), ::testing::ElementsAre(kSeparator + " : " + c.stamp + "\nm\n"));
  }
}

TEST_F(OLogTest, MessagesAreTheTextualDescriptionOfTheValue) {
  OLog log;
  log.log(std::string("text"));
  log.log(42);
  log.log(-3.5);
  log.log(0.1);
  log.log(2.0);
  log.log(1e100);
  log.log(true);
  log.log(Error(ParsingError::valueNotFound("id")));
  log.log(std::string_view("view"));
  log.log("");
  // 2.0 keeps its fraction, which tells it from the integer 2, and an empty message still makes a
  // full entry. The ten entries stay below the limit of 20, so none is pushed out.
  EXPECT_THAT(log.logs(),
              ::testing::ElementsAre(entryAtNow("text"), entryAtNow("42"), entryAtNow("-3.5"), entryAtNow("0.1"),
                                     entryAtNow("2.0"), entryAtNow("1e+100"), entryAtNow("true"),
                                     entryAtNow(Error(ParsingError::valueNotFound("id")).description()),
                                     entryAtNow("view"), entryAtNow("")));
}

TEST_F(OLogTest, IllFormedUTF8IsReplacedSoTheFileAlwaysReadsBack) {
  // Each replacement is U+FFFD, the bytes EF BF BD. A sequence that starts correctly but breaks
  // off is replaced once as a whole, so E2 82 gives one. Where the second byte can never follow
  // the first, every byte is replaced on its own, so the surrogate gives three and the value above
  // the range four.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // kept
      {"a\xFFz", "a\xEF\xBF\xBDz"},                                                                // stray byte
      {"a\xC3", "a\xEF\xBF\xBD"},                                                                  // cut at the end
      {"\xE2\x82z", "\xEF\xBF\xBDz"},                                                              // incomplete run: one
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                                    // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                                    // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                    // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(detail::validUTF8(c.in), c.out);

  {
    OLog log;
    log.log(std::string("bad \xFF byte"));
    // Waits for the store, so the file is complete before the next log reads it.
    log.logs();
  }
  OLog restarted;
  // Were the raw FF byte written, the file would not be UTF-8, and such a file reads as no entries
  // at all.
  EXPECT_THAT(restarted.logs(), ::testing::ElementsAre(entryAtNow("bad \xEF\xBF\xBD byte")));
}

TEST_F(OLogTest, TheTwentyFirstEntryPushesOutTheOldest) {
  OLog log;
  std::vector<std::string> expected;
  for (int i = 1; i <= 21; ++i) {
    log.log("message " + std::to_string(i));
    expected.push_back(entryAtNow("message " + std::to_string(i)));
  }
  // With 21 stores and a limit of 20 only "message 1" goes; "message 2" to "message 21" stay, in
  // the list and in the file alike.
  expected.erase(expected.begin());
  EXPECT_EQ(log.logs(), expected);
  EXPECT_EQ(readFile(defaultPath()), join(expected));
}

TEST_F(OLogTest, AfterARestartTheFirstStoreKeepsTheLastNineteenOldEntriesAndAddsItsOwn) {
  std::vector<std::string> old;
  // `i % 10` keeps the seconds at one digit, so the stamps repeat and only the "old" number tells
  // the entries apart.
  for (int i = 1; i <= 25; ++i) old.push_back(kSeparator + " : 01-01-2020 Wednesday 10:00:0" + std::to_string(i % 10) +
                                              " AM\nold " + std::to_string(i) + "\n");
  writeFile(defaultPath(), join(old));

  OLog log;
  // Reading applies the limit too: of 25 entries the last 20 remain, "old 6" to "old 25".
  EXPECT_EQ(log.logs(), std::vector<std::string>(old.begin() + 5, old.end()));

  log.log("new");
  // The new entry takes one of the 20 places, so the old ones now start at "old 7": 19 old and one
  // new.
  std::vector<std::string> expected(old.begin() + 6, old.end());
  expected.push_back(entryAtNow("new"));
  EXPECT_EQ(log.logs(), expected);
  EXPECT_EQ(readFile(defaultPath()), join(expected));
}

TEST_F(OLogTest, AFirstStoreWithoutAnEarlierReadStillReadsTheFile) {
  writeFile(defaultPath(), entryAtNow("before restart"));
  OLog log;
  // No `logs()` call comes first here, so the store itself has to load the file; otherwise it
  // would overwrite the entry from before the restart.
  log.log("after restart");
  log.logs();
  EXPECT_EQ(readFile(defaultPath()), entryAtNow("before restart") + entryAtNow("after restart"));
}

TEST_F(OLogTest, TextBeforeTheFirstSeparatorIsAnEntryOfItsOwn) {
  // An entry begins with its separator, so the text is cut in front of each one, and whatever
  // precedes the first cut is kept as a piece without a stamp.
  writeFile(defaultPath(), "written by hand\n" + entryAtNow("a") + entryAtNow("b"));
  OLog log;
  EXPECT_THAT(log.logs(), ::testing::ElementsAre("written by hand\n", entryAtNow("a"), entryAtNow("b")));
}

TEST_F(OLogTest, AMessageHoldingTheSeparatorReadsBackAsTwoEntries) {
  {
    OLog log;
    log.log("first part" + kSeparator + " second part");
    // The list in memory takes the message as one entry, whatever it contains; only reading the
    // file splits it.
    EXPECT_EQ(log.logs().size(), 1u);
  }
  OLog restarted;
  // The line feed that ended the message now belongs to the second piece, so the first one ends
  // without it.
  EXPECT_THAT(restarted.logs(),
              ::testing::ElementsAre(kSeparator + " : 05-03-2024 Tuesday 02:15:09 PM\nfirst part",
                                     kSeparator + " second part\n"));
}

TEST_F(OLogTest, AFileThatIsNotUTF8ReadsAsNoEntriesAndIsReplacedByTheNextStore) {
  // Two bad bytes at the end are enough to reject the whole file, including the well-formed entry
  // before them.
  writeFile(defaultPath(), entryAtNow("a") + "\xFF\xFE");
  OLog log;
  EXPECT_TRUE(log.logs().empty());
  log.log("fresh");
  log.logs();
  EXPECT_EQ(readFile(defaultPath()), entryAtNow("fresh"));
}

TEST_F(OLogTest, ClearingEmptiesTheListAndTheFileAndTheNextStoreWritesOnlyItself) {
  OLog log;
  for (int i = 0; i < 3; ++i) log.log(i);
  log.clearLogs();  // also waits for the stores before it
  EXPECT_TRUE(log.logs().empty());
  EXPECT_TRUE(std::filesystem::exists(defaultPath()));
  // Clearing truncates the file to zero bytes and does not remove it.
  EXPECT_EQ(std::filesystem::file_size(defaultPath()), 0u);

  log.log("only");
  EXPECT_THAT(log.logs(), ::testing::ElementsAre(entryAtNow("only")));
  EXPECT_EQ(readFile(defaultPath()), entryAtNow("only"));
}

TEST_F(OLogTest, ClearingWithoutAFileCreatesNone) {
  OLog log;
  log.clearLogs();
  EXPECT_TRUE(log.logs().empty());
  EXPECT_FALSE(std::filesystem::exists(defaultPath()));
}

TEST_F(OLogTest, SettingTheListLeavesTheFileUntilTheNextStore) {
  OLog log;
  log.log("on file");
  // Replaces the list after the pending store has run, and writes nothing to disk.
  log.setLogs({"set 1", "set 2"});
  EXPECT_THAT(log.logs(), ::testing::ElementsAre("set 1", "set 2"));
  EXPECT_EQ(readFile(defaultPath()), entryAtNow("on file"));

  log.log("stored");
  log.logs();
  // A store writes the whole list, with set texts as they stand. Having no separator between them,
  // "set 1" and "set 2" would read back as one entry.
  EXPECT_EQ(readFile(defaultPath()), "set 1set 2" + entryAtNow("stored"));
}

TEST_F(OLogTest, SettingThePathMovesLaterWritesAndKeepsTheHeldEntries) {
  OLog log;
  log.log("a");
  const auto other = root.path() / "elsewhere.txt";
  log.setPathURL(other);
  EXPECT_EQ(log.pathURL(), other);
  log.log("b");
  log.logs();
  // The first store was made before the path changed, so it still goes to the old file, which then
  // stays as it is.
  EXPECT_EQ(readFile(defaultPath()), entryAtNow("a"));
  // The new file receives the whole list held in memory, not just the entry stored after the move.
  EXPECT_EQ(readFile(other), entryAtNow("a") + entryAtNow("b"));
}

TEST_F(OLogTest, APathThatCannotBeWrittenKeepsTheEntriesInMemory) {
  OLog log;
  log.setPathURL(root.path() / "missing-folder" / "logs.txt");
  log.log("kept");
  EXPECT_THAT(log.logs(), ::testing::ElementsAre(entryAtNow("kept")));
  // The failed write neither throws nor creates the missing folder.
  EXPECT_FALSE(std::filesystem::exists(root.path() / "missing-folder"));

  log.setPathURL(defaultPath());
  log.log("written");
  log.logs();
  // Since each store writes the full list, the entry that could not be written earlier reaches the
  // disk with the next successful one.
  EXPECT_EQ(readFile(defaultPath()), entryAtNow("kept") + entryAtNow("written"));
}

TEST_F(OLogTest, ARequestAndResponseAreNeverRecorded) {
  OLog log;
  log.log("before");
  log.logs();
  const std::string before = readFile(defaultPath());

  URLRequest request("https://127.0.0.1/api");
  // The header carries a token, so a recorded request would put a credential into the log file.
  request.setValue("Orvo-oauthtoken secret-token", "Authorization");
  HTTPURLResponse response{"https://127.0.0.1/api", 200, {}};
  OLog::logRequestAndResponse(request, Data{'{', '}'}, response, std::nullopt, Date::now(), Date::now());

  EXPECT_THAT(log.logs(), ::testing::ElementsAre(entryAtNow("before")));
  EXPECT_EQ(readFile(defaultPath()), before);
}

TEST_F(OLogTest, DebugLogGoesToTheSharedLogAndIgnoresTheLineNumber) {
  auto shared = OLog::shared();
  EXPECT_EQ(shared, OLog::shared());
  const auto path = root.path() / "shared.txt";
  // The shared log outlives this test, so it is moved into the temporary folder and emptied before
  // use, and cleared again at the end.
  shared->setPathURL(path);
  shared->setLogs({});

  OLog::debugLog("same", 1);
  OLog::debugLog("same", 9999);
  shared->log("same");
  EXPECT_THAT(shared->logs(), ::testing::ElementsAre(entryAtNow("same"), entryAtNow("same"), entryAtNow("same")));
  EXPECT_EQ(readFile(path), entryAtNow("same") + entryAtNow("same") + entryAtNow("same"));
  shared->clearLogs();
}

// Many threads log at once while another reads the file: every read sees whole entries only,
// and at the end the log holds exactly the last 20 entries stored, each thread's in its order.
TEST_F(OLogTest, ConcurrentWritersLoseNothingAndTheFileIsNeverHalfWritten) {
  constexpr int threadCount = 8;
  constexpr int perThread = 25;
  OLog log;
  const auto path = log.pathURL();

  // All 8 * 25 = 200 entries that can occur. A piece outside this set was torn or mixed with
  // another.
  std::set<std::string> possible;
  for (int t = 0; t < threadCount; ++t)
    for (int k = 0; k < perThread; ++k) possible.insert(entryAtNow("t" + std::to_string(t) + "-" + std::to_string(k)));

  std::atomic<bool> writersDone{false};
  std::atomic<int> reads{0};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!writersDone.load()) {
      // Reads the file directly and not through the log, so nothing orders this read against a
      // store in progress.
      const std::string text = readFile(path);
      const auto pieces = detail::splitLogEntries(text, kSeparator);
      if (pieces.size() > OLog::maximumEntries) ++badReads;
      for (const auto& piece : pieces)
        if (!possible.count(piece)) ++badReads;
      ++reads;
    }
  });

  // Holds the writers until all have arrived, so their stores overlap. The wait ends after ten
  // seconds at the latest.
  testing::Latch start(threadCount);
  std::vector<std::thread> writers;
  for (int t = 0; t < threadCount; ++t) {
    // `t` is captured by value because the loop changes it while the thread runs.
    writers.emplace_back([&, t] {
      start.arriveAndWaitFor(10s);
      for (int k = 0; k < perThread; ++k) log.log("t" + std::to_string(t) + "-" + std::to_string(k));
    });
  }
  for (auto& writer : writers) writer.join();
  const auto logs = log.logs();  // every store has run
  // The reader must be stopped and joined before the first ASSERT: a failing ASSERT returns from
  // the test, and destroying a joinable `std::thread` ends the process.
  writersDone = true;
  reader.join();

  EXPECT_EQ(badReads.load(), 0) << "after " << reads.load() << " reads";
  ASSERT_EQ(logs.size(), OLog::maximumEntries);
  EXPECT_EQ(readFile(path), join(logs));

  // Per thread, the entries kept are its last ones, in order: none of the last 20 stores is lost.
  std::map<int, std::vector<int>> kept;
  for (const auto& entry : logs) {
    ASSERT_TRUE(possible.count(entry)) << entry;
    // The separator has a capital T, so "\nt" first matches at the message. For "t3-17" the body
    // starts with "3-17"; `stoi` stops at the dash and gives 3, and the part after it gives 17.
    const auto body = entry.substr(entry.find("\nt") + 2);
    kept[std::stoi(body)].push_back(std::stoi(body.substr(body.find('-') + 1)));
  }
  for (const auto& [thread, indexes] : kept) {
    SCOPED_TRACE(thread);
    // A thread with three entries left must show 22, 23 and 24, as 25 - 3 + i gives.
    for (std::size_t i = 0; i < indexes.size(); ++i)
      EXPECT_EQ(indexes[i], perThread - static_cast<int>(indexes.size()) + static_cast<int>(i));
  }
}

TEST_F(OLogTest, ConcurrentWritersWithinTheLimitAreAllKept) {
  constexpr int threadCount = 4;
  constexpr int perThread = 5;  // 20 in all
  OLog log;
  testing::Latch start(threadCount);
  std::vector<std::thread> writers;
  for (int t = 0; t < threadCount; ++t) {
    writers.emplace_back([&, t] {
      start.arriveAndWaitFor(10s);
      for (int k = 0; k < perThread; ++k) log.log("t" + std::to_string(t) + "-" + std::to_string(k));
    });
  }
  for (auto& writer : writers) writer.join();

  // The order between threads is open, so the contents are compared as sets.
  std::set<std::string> expected;
  for (int t = 0; t < threadCount; ++t)
    for (int k = 0; k < perThread; ++k) expected.insert(entryAtNow("t" + std::to_string(t) + "-" + std::to_string(k)));
  const auto logs = log.logs();
  EXPECT_EQ(std::set<std::string>(logs.begin(), logs.end()), expected);
  // A set would hide a duplicate, so the count is compared as well.
  EXPECT_EQ(logs.size(), expected.size());
  OLog restarted;
  // Here the order does count: the file must give the entries back as the list held them.
  EXPECT_EQ(restarted.logs(), logs);
}

}  // namespace
}  // namespace omcore
