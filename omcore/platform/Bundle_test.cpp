/*
 * Exercises `Bundle` against real files in a temporary folder: name lookup, the info file in its
 * XML, binary and broken forms, folder switches, host settings and concurrent use. The fixture
 * points its bundle at an empty "Resources" folder, and tests write the info file before the first
 * question that reads it. That order matters, because the file is read once per folder and a miss
 * is remembered too.
 */
#include "omcore/platform/Bundle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "omcore/platform/BuildInfo.h"
#include "testing/TempDir.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using Dictionary = PropertyValue::Dictionary;

using testing::writeText;

const char* const infoXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>ServerURL</key><string>https://example.test/api</string>
  <key>Timeout</key><integer>30</integer>
  <key>Features</key><array><string>offline</string><string>reports</string></array>
</dict>
</plist>
)";

class BundleTest : public ::testing::Test {
 protected:
  // The folder is set while still empty; this reads nothing yet, so a test can add the info file
  // afterwards.
  void SetUp() override {
    fs::create_directory(dir / "Resources");
    bundle.setResourceDirectory(dir / "Resources");
  }
  testing::TempDir dir;
  Bundle bundle;
};

TEST_F(BundleTest, FindsResourcesInsideTheResourceFolderOnly) {
  writeText(dir / "Resources" / "form.json", "{}");
  writeText(dir / "Resources" / "README", "text");
  // Lies one level above the resource folder, so "../secret.txt" would name a real file and a
  // missing name check would show.
  writeText(dir / "secret.txt", "outside");
  fs::create_directory(dir / "Resources" / "folder.json");

  EXPECT_EQ(bundle.pathForResource("form", "json"), dir / "Resources" / "form.json");
  EXPECT_EQ(bundle.pathForResource("form", ".json"), dir / "Resources" / "form.json");
  EXPECT_EQ(bundle.pathForResource("README", ""), dir / "Resources" / "README");
  EXPECT_EQ(bundle.pathForResource("missing", "json"), std::nullopt);
  EXPECT_EQ(bundle.pathForResource("folder", "json"), std::nullopt);  // not a file

  // Pairs are refused for their joined name: ".." with "/secret.txt" gives ".../secret.txt", which
  // holds a slash. The length 6 keeps the NUL and the "x" after it in the string.
  const std::vector<std::pair<std::string, std::string>> rejected = {
      {"../secret", "txt"}, {"..", "/secret.txt"}, {"a/../../secret", "txt"}, {"/etc/passwd", ""},
      {"..\\secret", "txt"}, {std::string("form\0x", 6), "json"}, {"", ""},   {".", ""},
      {"secret", "./../../secret.txt"}, {"Resources/../../secret", "txt"},
  };
  for (const auto& [name, ext] : rejected) {
    EXPECT_EQ(bundle.pathForResource(name, ext), std::nullopt) << ::testing::PrintToString(name) << " " << ext;
  }
}

// Needs its own `Bundle`, as `SetUp` has already given the fixture's one a folder.
TEST_F(BundleTest, WithoutAResourceFolderNothingIsFound) {
  Bundle empty;
  EXPECT_EQ(empty.resourceDirectory(), std::nullopt);
  EXPECT_EQ(empty.pathForResource(Bundle::infoFileName, Bundle::infoFileExtension), std::nullopt);
  EXPECT_TRUE(empty.infoDictionary().empty());
  ASSERT_TRUE(empty.infoDictionaryError());
  EXPECT_EQ(empty.infoDictionaryError()->code, PropertyListError::Code::fileNotFound);
}

TEST_F(BundleTest, ReadsTheInfoDictionaryFromXML) {
  writeText(dir / "Resources" / "OMAppInfo.plist", infoXML);
  // This first call loads the file; the lines after it are answered from the cache.
  EXPECT_EQ(bundle.infoDictionaryError(), std::nullopt);
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("ServerURL"), PropertyValue("https://example.test/api"));
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("Timeout"), PropertyValue(30));
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("Features"), PropertyValue(PropertyValue::Array{"offline", "reports"}));
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("Missing"), std::nullopt);
  EXPECT_EQ(bundle.infoDictionary().size(), 3u);
}

TEST_F(BundleTest, ReadsTheInfoDictionaryFromBinary) {
  // The call gives an error on failure, hence `ASSERT_FALSE`. The bundle passes no format when
  // reading, so the binary form has to be recognised from the file.
  ASSERT_FALSE(writePropertyList(dir / "Resources" / "OMAppInfo.plist", Dictionary{{"Name", "Field"}, {"Build", 7}},
                                 PropertyListFormat::binary));
  EXPECT_EQ(bundle.infoDictionary(), (Dictionary{{"Name", "Field"}, {"Build", 7}}));
}

// The first two inputs cannot be parsed, while the third parses and fails only on the dictionary
// check in `loadInfoIfNeeded`.
TEST_F(BundleTest, ABadInfoFileGivesAnEmptyDictionaryAndATypedError) {
  const std::vector<std::pair<std::string, PropertyListError::Code>> cases = {
      {"<plist><dict><key>a</key>", PropertyListError::Code::malformed},
      {"bplist00\x01\x02\x03", PropertyListError::Code::malformed},
      {R"(<?xml version="1.0"?><plist version="1.0"><array><string>x</string></array></plist>)",
       PropertyListError::Code::malformed},  // a list, not a dictionary
  };
  int round = 0;
  for (const auto& [contents, code] : cases) {
    // A fresh folder each time, since the dictionary is read once per folder.
    const auto folder = dir / ("case" + std::to_string(round++));
    fs::create_directory(folder);
    writeText(folder / "OMAppInfo.plist", contents);
    bundle.setResourceDirectory(folder);
    EXPECT_TRUE(bundle.infoDictionary().empty());
    ASSERT_TRUE(bundle.infoDictionaryError());
    EXPECT_EQ(bundle.infoDictionaryError()->code, code);
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("a"), std::nullopt);
  }
  // "Resources" has no info file in this test, so the code must change from `malformed` to
  // `fileNotFound`; a kept error would show here.
  bundle.setResourceDirectory(dir / "Resources");
  ASSERT_TRUE(bundle.infoDictionaryError());
  EXPECT_EQ(bundle.infoDictionaryError()->code, PropertyListError::Code::fileNotFound);
}

TEST_F(BundleTest, ANewResourceFolderIsReadAgain) {
  writeText(dir / "Resources" / "OMAppInfo.plist", infoXML);
  // Reads and caches 30 first; without it the later 60 would not prove that the cache was dropped.
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("Timeout"), PropertyValue(30));
  fs::create_directory(dir / "Other");
  ASSERT_FALSE(writePropertyList(dir / "Other" / "OMAppInfo.plist", Dictionary{{"Timeout", 60}}));
  bundle.setResourceDirectory(dir / "Other");
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("Timeout"), PropertyValue(60));
}

TEST_F(BundleTest, ReadsOtherPropertyListResources) {
  writeText(dir / "Resources" / "Menu.plist", R"(<?xml version="1.0"?><plist version="1.0"><array><integer>1</integer></array></plist>)");
  // An array is accepted at the top level here; only the info file has to be a dictionary.
  auto menu = bundle.propertyListForResource("Menu", "plist");
  ASSERT_TRUE(std::holds_alternative<PropertyValue>(menu));
  EXPECT_EQ(std::get<PropertyValue>(menu), PropertyValue(PropertyValue::Array{1}));

  auto missing = bundle.propertyListForResource("Nothing", "plist");
  ASSERT_TRUE(std::holds_alternative<PropertyListError>(missing));
  EXPECT_EQ(std::get<PropertyListError>(missing).code, PropertyListError::Code::fileNotFound);

  // A well-formed list, so the expected `fileNotFound` can come only from the refused name.
  writeText(dir / "Outside.plist", R"(<?xml version="1.0"?><plist version="1.0"><true/></plist>)");
  auto escaped = bundle.propertyListForResource("../Outside", "plist");
  ASSERT_TRUE(std::holds_alternative<PropertyListError>(escaped));
  EXPECT_EQ(std::get<PropertyListError>(escaped).code, PropertyListError::Code::fileNotFound);
}

TEST(BundleSettings, IdentifierAndVersionDefaultsAndOverrides) {
  Bundle bundle;
  EXPECT_EQ(bundle.bundleIdentifier(), "com.omcore.host");
  bundle.setBundleIdentifier("org.example.app");
  EXPECT_EQ(bundle.bundleIdentifier(), "org.example.app");
  bundle.setBundleIdentifier("");
  EXPECT_EQ(bundle.bundleIdentifier(), "com.omcore.host");

  EXPECT_EQ(bundle.appVersion(), OMCORE_VERSION);
  bundle.setAppVersion("4.2.1");
  EXPECT_EQ(bundle.appVersion(), "4.2.1");
  bundle.setAppVersion("");
  EXPECT_EQ(bundle.appVersion(), OMCORE_VERSION);
}

TEST(BundleSettings, ConcurrentReadersAndASwitchingFolder) {
  testing::TempDir dir;
  for (const char* name : {"a", "b"}) {
    fs::create_directory(dir / name);
    ASSERT_FALSE(writePropertyList(dir / name / "OMAppInfo.plist", Dictionary{{"Name", name}}));
  }
  Bundle bundle(dir / "a");
  std::vector<std::thread> readers;
  std::atomic<int> unexpected{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto name = bundle.objectForInfoDictionaryKey("Name");
        // A missing value differs from both names and is counted, so this also catches a reader
        // that sees the dictionary cleared but not reloaded. Clearing happens in
        // `setResourceDirectory` and reloading in the next read, both under the mutex.
        if (name != PropertyValue("a") && name != PropertyValue("b")) ++unexpected;
      }
    });
  }
  // The bundle starts at "a" and round 0 goes to "b", so every call is a real change of folder.
  for (int i = 0; i < 200; ++i) bundle.setResourceDirectory(dir / (i % 2 == 0 ? "b" : "a"));
  // Joined before the counter is checked, and before the locals the threads use by reference go
  // away.
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(unexpected, 0);
}

}  // namespace
}  // namespace omcore
