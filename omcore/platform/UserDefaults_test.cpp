/*
 * Tests the settings store against real files in temporary folders. Most tests change a store and
 * then open a second instance on the same file, whose memory starts empty, so what it returns must
 * have come from disk. Others prepare a damaged, unreadable or blocked path first and check what
 * is reported, kept and retried. Two run several threads against one store, and the last two use
 * the process-wide standard store, so they redirect the file locations and put them back
 * afterwards.
 */
#include "omcore/platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "omcore/platform/Bundle.h"
#include "omcore/platform/FileLocations.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/HostileInputs.h"
#include "testing/TempDir.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using Array = PropertyValue::Array;
using Dictionary = PropertyValue::Dictionary;

using testing::readText;

using testing::writeText;

TEST(UserDefaults, ValuesComeBackTypedInANewInstance) {
  testing::TempDir dir;
  const auto file = dir / "prefs.plist";
  const PropertyValue::Date when{std::chrono::seconds(1700000000)};
  {
    // The block ends this instance before the file is read again, so no value can come from its
    // memory.
    UserDefaults defaults(file);
    defaults.set("flag", true);
    defaults.set("count", std::int64_t{-42});
    defaults.set("big", std::numeric_limits<std::int64_t>::max());
    defaults.set("ratio", 0.1);
    defaults.set("name", "Jos\xc3\xa9");
    defaults.set("blob", Data{0, 1, 255});
    defaults.set("when", when);
    defaults.set("list", Array{1, "two", Array{false}});
    defaults.set("map", Dictionary{{"inner", 2.5}, {"empty", Dictionary{}}});
    defaults.set("gone", "soon");
    defaults.removeObject("gone");
  }
  UserDefaults reread(file);
  EXPECT_EQ(reread.boolForKey("flag"), true);
  EXPECT_EQ(reread.integerForKey("count"), -42);
  EXPECT_EQ(reread.integerForKey("big"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(reread.doubleForKey("ratio"), 0.1);
  EXPECT_EQ(reread.stringForKey("name"), "Jos\xc3\xa9");
  EXPECT_EQ(reread.dataForKey("blob"), (Data{0, 1, 255}));
  EXPECT_EQ(reread.object("when"), PropertyValue(when));
  EXPECT_EQ(reread.arrayForKey("list"), (Array{1, "two", Array{false}}));
  EXPECT_EQ(reread.dictionaryForKey("map"), (Dictionary{{"inner", 2.5}, {"empty", Dictionary{}}}));
  EXPECT_EQ(reread.object("gone"), std::nullopt);
  // The kinds stay as they were set.
  EXPECT_EQ(reread.object("count"), PropertyValue(-42));
  EXPECT_EQ(reread.object("flag"), PropertyValue(true));
  // Ten keys were set and "gone" was removed.
  EXPECT_EQ(reread.dictionaryRepresentation().size(), 9u);
}

TEST(UserDefaults, AMissingFileReadsAsEmptyAndReadingCreatesNothing) {
  testing::TempDir dir;
  UserDefaults defaults(dir / "sub" / "prefs.plist");
  EXPECT_EQ(defaults.object("anything"), std::nullopt);
  EXPECT_FALSE(defaults.boolForKey("anything"));
  EXPECT_EQ(defaults.integerForKey("anything"), 0);
  EXPECT_EQ(defaults.stringForKey("anything"), std::nullopt);
  // Nothing was changed, so this succeeds before reaching the step that creates folders.
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_FALSE(fs::exists(dir / "sub"));

  defaults.set("k", 1);  // the folder is made on the first write
  EXPECT_TRUE(fs::exists(dir / "sub" / "prefs.plist"));
}

// Each case runs one file through a full life: the first read sets it aside, calls that change
// nothing write nothing, a second instance starts quietly, and a real change creates a good file.
TEST(UserDefaults, ADamagedFileReadsAsEmptyAndIsSetAsideWhenRead) {
  testing::TempDir dir;
  const auto file = dir / "prefs.plist";
  const auto aside = dir / "prefs.plist.damaged";
  auto bytesOf = [](const Data& data) { return std::string(data.begin(), data.end()); };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"truncated binary", "bplist00 truncated"},
      {"unclosed XML", "<plist><dict><key>x"},
      {"no dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>not a dictionary</string></plist>"},
      // libplist asserted on these keys and aborted the process, at every start.
      {"NUL in a key", bytesOf(testing::kPropertyListWithNulKey)},
      {"key inside the header", bytesOf(testing::kPropertyListWithKeyInHeader)},
  };
  for (const auto& [name, damaged] : cases) {
    SCOPED_TRACE(name);
    // Clears the copy left by the previous case, so the one checked below must come from this
    // round.
    std::filesystem::remove(aside);
    writeText(file, damaged);
    // Must exist before the first read, since the warning is issued while the file loads.
    testing::DiagnosticsCapture diagnostics;
    UserDefaults defaults(file);
    // This is the first read; the constructor has not touched the file.
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    auto warnings = diagnostics.messages("settings");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings.front().find("prefs.plist is damaged"), std::string::npos) << warnings.front();
    EXPECT_NE(warnings.front().find("set aside as prefs.plist.damaged"), std::string::npos) << warnings.front();
    // Set aside on the first read, and nothing written in its place.
    EXPECT_EQ(readText(aside), damaged);
    EXPECT_FALSE(fs::exists(file));
    defaults.removeObject("absent");  // not a change
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_FALSE(fs::exists(file));

    // The next start meets no damage.
    EXPECT_TRUE(UserDefaults(file).dictionaryRepresentation().empty());
    // Still one, because the second instance found no file, and a missing file is not reported as
    // damage.
    EXPECT_EQ(diagnostics.messages("settings").size(), 1u);

    defaults.set("fresh", "start");
    EXPECT_EQ(UserDefaults(file).dictionaryRepresentation(), (Dictionary{{"fresh", "start"}}));
    // Writing the good file must not touch the earlier copy, which is replaced only when another
    // damaged file is set aside.
    EXPECT_EQ(readText(aside), damaged) << "kept, not replaced by the good file";
  }
}

TEST(UserDefaults, AnUnreadableFileIsLeftInPlace) {
  testing::TempDir dir;
  const auto file = dir / "prefs.plist";
  // A directory under the file's name must be reported as a failed read, not as bad content;
  // otherwise the store would rename it.
  fs::create_directory(file);  // exists, but cannot be read as a file
  testing::DiagnosticsCapture diagnostics;
  UserDefaults defaults(file);
  EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_FALSE(fs::exists(dir / "prefs.plist.damaged"));
  EXPECT_TRUE(diagnostics.messages("settings").empty());
}

// Eight threads add 40 keys each to one store, so 320 must be on disk at the end even though
// waiting writes are merged.
TEST(UserDefaults, ConcurrentWritersLoseNothing) {
  testing::TempDir dir;
  const auto file = dir / "prefs.plist";
  constexpr int threads = 8;
  constexpr int keysPerThread = 40;
  {
    UserDefaults defaults(file);
    // Set before the threads start, so that one of them finds it to remove. Later removals meet an
    // absent key and return early.
    defaults.set("shared", 0);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; i < keysPerThread; ++i) {
          // Key and value both carry the thread and the step, so thread 3 at step 7 stores 3007
          // under "t3-7" and a mixed-up value would show.
          defaults.set("t" + std::to_string(t) + "-" + std::to_string(i), t * 1000 + i);
          if (i % 10 == 0) defaults.removeObject("shared");
        }
      });
    }
    // The threads use `defaults` by reference, so they must finish before the block destroys it.
    for (auto& writer : writers) writer.join();
  }
  UserDefaults reread(file);
  auto all = reread.dictionaryRepresentation();
  EXPECT_EQ(all.size(), static_cast<std::size_t>(threads * keysPerThread));
  for (int t = 0; t < threads; ++t) {
    for (int i = 0; i < keysPerThread; ++i) {
      EXPECT_EQ(reread.integerForKey("t" + std::to_string(t) + "-" + std::to_string(i)), t * 1000 + i);
    }
  }
  EXPECT_EQ(reread.object("shared"), std::nullopt);
}

TEST(UserDefaults, TheFileIsAlwaysWholeWhileWritersWork) {
  testing::TempDir dir;
  const auto file = dir / "prefs.plist";
  UserDefaults defaults(file);
  // Creates the file before the reader starts, as a missing file would also count as broken.
  defaults.set("start", true);
  std::atomic<bool> done{false};
  std::atomic<int> broken{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done) {
      // Reads the file directly. A UserDefaults would load it once and then answer from memory,
      // missing the later states.
      auto result = readPropertyList(file);
      if (!std::holds_alternative<PropertyValue>(result)) ++broken;
      ++reads;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      // The text grows from 1000 to 2813 characters, so successive files differ in length and a
      // partly replaced one would be likely to fail parsing.
      for (int i = 0; i < 50; ++i) defaults.set("k" + std::to_string(t), std::string(1000 + i * 37, 'x'));
    });
  }
  for (auto& writer : writers) writer.join();
  // Set only after the writers are joined, so the reader keeps checking for as long as they work.
  done = true;
  reader.join();
  EXPECT_EQ(broken, 0) << "of " << reads << " reads";
}

TEST(UserDefaults, TypedGettersConvertLikeThePhonePlatform) {
  testing::TempDir dir;
  UserDefaults defaults(dir / "prefs.plist");
  defaults.set("true", true);
  defaults.set("int", 7);
  defaults.set("zero", 0);
  defaults.set("real", -2.75);
  defaults.set("huge", 1e300);
  // Checked apart from the table, because NaN is not equal to itself and would fail EXPECT_EQ in
  // the double column.
  defaults.set("nan", std::nan(""));
  defaults.set("yes", "YES");
  defaults.set("text-true", "true");
  defaults.set("text-int", "12");
  defaults.set("text-real", "3.9");
  defaults.set("text", "hello");
  defaults.set("data", Data{1});

  // One stored key with the answer expected from each of the four converting getters.
  struct Case {
    std::string key;
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
    std::optional<std::string> asString;
  };
  // The getters judge the same text differently: "3.9" is 3 as an integer but false as a boolean,
  // which accepts only whole integers, and "YES" is true but counts as 0. A stored boolean has no
  // string form.
  const std::vector<Case> cases = {
      {"true", true, 1, 1, std::nullopt},
      {"int", true, 7, 7, "7"},
      {"zero", false, 0, 0, "0"},
      {"real", true, -2, -2.75, "-2.75"},
      {"huge", true, std::numeric_limits<std::int64_t>::max(), 1e300, "1e+300"},
      {"yes", true, 0, 0, "YES"},
      {"text-true", true, 0, 0, "true"},
      {"text-int", true, 12, 12, "12"},
      {"text-real", false, 3, 3.9, "3.9"},
      {"text", false, 0, 0, "hello"},
      {"data", false, 0, 0, std::nullopt},
      {"missing", false, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(defaults.boolForKey(c.key), c.asBool);
    EXPECT_EQ(defaults.integerForKey(c.key), c.asInteger);
    EXPECT_EQ(defaults.doubleForKey(c.key), c.asDouble);
    EXPECT_EQ(defaults.stringForKey(c.key), c.asString);
  }
  EXPECT_FALSE(defaults.boolForKey("nan"));
  EXPECT_EQ(defaults.integerForKey("nan"), 0);
  EXPECT_EQ(defaults.dataForKey("data"), Data{1});
  EXPECT_EQ(defaults.dataForKey("text"), std::nullopt);
  EXPECT_EQ(defaults.arrayForKey("int"), std::nullopt);
  EXPECT_EQ(defaults.dictionaryForKey("int"), std::nullopt);
}

// Follows one change through a failed write, a failed retry and a successful one, without setting
// the value again.
TEST(UserDefaults, AFailedWriteKeepsTheValueAndIsRetried) {
  testing::TempDir dir;
  // A file where the folder should be makes every write fail.
  writeText(dir / "blocked", "in the way");
  const auto file = dir / "blocked" / "prefs.plist";
  UserDefaults defaults(file);
  defaults.set("kept", "value");
  // The value is answered from memory, which keeps the change although the write failed.
  EXPECT_EQ(defaults.stringForKey("kept"), "value");
  // An ASSERT, because the next line dereferences the error.
  ASSERT_TRUE(defaults.lastWriteError());
  EXPECT_EQ(defaults.lastWriteError()->code, PropertyListError::Code::writeFailed);
  EXPECT_FALSE(defaults.synchronize());

  fs::remove(dir / "blocked");
  // The failed change is still pending, so this call creates the folder and writes the file.
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(defaults.lastWriteError(), std::nullopt);
  EXPECT_EQ(UserDefaults(file).stringForKey("kept"), "value");
}

TEST(UserDefaults, StandardLivesInThePreferencesFolderAndFollowsTheDocumentsFolder) {
  testing::TempDir first;
  testing::TempDir second;
  Bundle::main().setBundleIdentifier("");
  FileLocations::setRoot(first.path());
  // The same reference is used throughout: the store looks up its folder on each call, so it need
  // not be fetched again after a move.
  auto& standard = UserDefaults::standard();
  const auto expected = first / "Documents" / "Preferences" / "com.omcore.host.plist";
  EXPECT_EQ(standard.filePath(), expected);
  standard.set("where", "first");
  EXPECT_EQ(UserDefaults(expected).stringForKey("where"), "first");

  FileLocations::setRoot(second.path());
  // The new folder has no file yet, so the value held for the first folder must not show through.
  EXPECT_EQ(standard.object("where"), std::nullopt);
  standard.set("where", "second");
  EXPECT_EQ(UserDefaults(second / "Documents" / "Preferences" / "com.omcore.host.plist").stringForKey("where"), "second");

  FileLocations::setRoot(first.path());
  // Moving back loads the first file again, which the write to the second folder left unchanged.
  EXPECT_EQ(standard.stringForKey("where"), "first");
  // The root is shared by the whole process, and these temporary folders do not outlive the test.
  FileLocations::resetToDefaults();
}

TEST(UserDefaults, ThePreferencesFolderIsPrivateAndTheFileToo) {
  // Under the common umask 022 a folder made without care would be 0755.
  const mode_t previous = ::umask(022);
  testing::TempDir root;
  Bundle::main().setBundleIdentifier("");
  FileLocations::setRoot(root.path());
  // The fresh root has no folders yet, so this one write has to create Documents, Preferences and
  // the file.
  UserDefaults::standard().set("mode", "private");
  const auto preferences = root / "Documents" / "Preferences";
  // Expects 0700 for both folders and 0600 for the file. Under umask 022 a file created with the
  // usual 0666 would end up as 0644, readable by everyone.
  for (const auto& [path, expected] : std::vector<std::pair<fs::path, fs::perms>>{
           {root / "Documents", fs::perms::owner_all},
           {preferences, fs::perms::owner_all},
           {preferences / "com.omcore.host.plist", fs::perms::owner_read | fs::perms::owner_write}}) {
    EXPECT_EQ(fs::status(path).permissions(), expected) << path;
  }
  FileLocations::resetToDefaults();
  ::umask(previous);
}

}  // namespace
}  // namespace omcore
