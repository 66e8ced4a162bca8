/*
 * Exercises the cache against real files and a real database, both set up by the StorageTest
 * fixture. Table-driven tests cover the two pure steps, finding an extension and building a key;
 * the others save, look up, reload and delete, and compare three places: the folder's files, the
 * map's entries and the table's rows. As row writes are queued, the tests look at the table
 * through storedRows, which waits for its own read. The failure tests make the file system refuse
 * a step and check that the later steps did not happen.
 */
#include "omcore/storage/Cacher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "omcore/platform/FileLocations.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;
namespace fs = std::filesystem;

using testing::dataOf;

// For the url, extension is the expected text without its dot; an empty one means that the URL
// yields none.
struct ExtensionCase {
  const char* url;
  const char* extension;
};

// Shows the URL in GoogleTest's messages instead of two pointer values.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.url; }

class CacheFileExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(CacheFileExtensionTest, ComesFromTheFilePathItemOrThePath) {
  EXPECT_EQ(detail::cacheFileExtension(GetParam().url), GetParam().extension) << GetParam().url;
}

// The filepath cases fix the order of choice: the first item whose name contains "filepath"
// decides, so b.gif wins over both x.jpg and the later c.png. An item without a value, or with one
// that is no URL, leaves the choice to the source's own path. The others cover the dot rules
// (".hidden" and "name." give nothing), dropped characters ("p n$g" becomes "png") and the cut of
// 26 letters to 16.
INSTANTIATE_TEST_SUITE_P(
    Urls, CacheFileExtensionTest,
    ::testing::Values(ExtensionCase{"https://h.test/images/Photo.PNG", "PNG"},
                      ExtensionCase{"https://h.test/download?filepath=/docs/report.pdf", "pdf"},
                      ExtensionCase{"https://h.test/x.jpg?a=1&my_filepath_2=%2Fa%2Fb.gif", "gif"},
                      ExtensionCase{"https://h.test/x.jpg?filepath=%2Fa%2Fb.gif&filepath=c.png", "gif"},
                      ExtensionCase{"https://h.test/x.png?filepath", "png"},
                      ExtensionCase{"https://h.test/x.png?filepath=a%20b.doc", "png"},  // a value that is no URL
                      ExtensionCase{"https://h.test/x.png?other=1.gif", "png"},
                      ExtensionCase{"https://h.test/file", ""}, ExtensionCase{"https://h.test/", ""},
                      ExtensionCase{"https://h.test/a.tar.gz", "gz"}, ExtensionCase{"https://h.test/.hidden", ""},
                      ExtensionCase{"https://h.test/name.", ""}, ExtensionCase{"https://h.test/a.p%20n$g", "png"},
                      ExtensionCase{"https://h.test/a.png%2F..%2F..%2Fpasswd", ""},
                      ExtensionCase{"https://h.test/a.abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnop"},
                      ExtensionCase{"not a url.png", ""}));

class CacherTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // The image cache table must exist before a test saves, as save queues a row write.
    await(DBManager::shared()->createTables());
    cacher = Cacher::shared();
  }

  // Row writes are queued on the database's serial queue: a read queued after them sees them.
  std::unordered_map<std::string, std::string> storedRows() { return await(DBManager::shared()->getAllCachedFilepaths()); }

  // Names only, in a set, so that the folder's content can be compared whatever order the
  // directory is read in. A leftover temporary file would show up here as an extra name.
  std::set<std::string> cachedFiles() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(FileLocations::cachesDirectory())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::shared_ptr<Cacher> cacher;
  const std::string url = "https://h.test/images/logo.PNG";
};

TEST_F(CacherTest, AFileIsNamedByAFreshIdentifierAndTheSourcesExtension) {
  // A UUID's 36 characters without its four hyphens, in upper case.
  const std::regex uuidName("[0-9A-F]{32}");
  struct Case {
    std::string url;
    std::optional<std::string> hint;
    std::string extension;
  };
  // The source ending in 12345 appears twice on purpose, without and with a hint: the second save
  // must make a new file although the key is the same.
  const std::vector<Case> cases{
      {url, std::nullopt, ".PNG"},
      {"https://h.test/get?filepath=%2Ffiles%2Fq3.pdf", std::nullopt, ".pdf"},
      {"https://h.test/media/12345", std::nullopt, ""},
      {"https://h.test/media/12345", "jpg", ".jpg"},
      {"https://h.test/media/678", "../../etc/x y", ".etcxy"},
      {"https://h.test/media/pic.gif", "jpg", ".gif"},  // the source's own extension wins
  };
  std::set<std::string> names;
  for (const auto& [source, hint, extension] : cases) {
    SCOPED_TRACE(source);
    const fs::path path = cacher->save(dataOf("bytes of " + source), source, hint);
    EXPECT_EQ(path.parent_path(), FileLocations::cachesDirectory());
    const std::string name = path.filename().string();
    // Stops the test here when the name is too short, because substr(32) below would throw on it.
    ASSERT_GE(name.size(), 32u);
    EXPECT_TRUE(std::regex_match(name.substr(0, 32), uuidName)) << name;
    EXPECT_EQ(name.substr(32), extension);
    // No environment is selected in this test, so the key is the source URL itself and can be
    // looked up directly.
    EXPECT_EQ(cacher->storedFileName(source), name);
    names.insert(name);
  }
  // Six saves give six different names, although two of them share one key.
  EXPECT_EQ(names.size(), cases.size());
  EXPECT_EQ(cachedFiles(), names);
}

TEST_F(CacherTest, SavedBytesReadBackBySourceAndByName) {
  const fs::path path = cacher->save(dataOf("png bytes"), url, std::nullopt);
  EXPECT_EQ(cacher->readDataForSourceUrl(url), dataOf("png bytes"));
  EXPECT_EQ(cacher->fileUrlForSourceUrl(url), path);
  EXPECT_EQ(cacher->readDataWithFileName(path.filename().string()), dataOf("png bytes"));
  EXPECT_EQ(cacher->fileUrlForFileName(path.filename().string()), path);
  EXPECT_EQ(cacher->readDataForSourceUrl("https://h.test/other.png"), std::nullopt);
  EXPECT_EQ(cacher->fileUrlForSourceUrl("https://h.test/other.png"), std::nullopt);
  // The row must carry the same name as the returned path, since a later start has just the row to
  // go by.
  EXPECT_EQ(storedRows(), (std::unordered_map<std::string, std::string>{{url, path.filename().string()}}));
}

TEST_F(CacherTest, NamesGivenByCallersStayInsideTheCacheFolder) {
  // A file of the same base name outside the cache folder, with other content, shows which of the
  // two is read and written.
  const fs::path outside = root.path() / "outside.txt";
  {
    std::ofstream file(outside);
    file << "not for the cache";
  }
  // The name is reduced to "outside.txt", so the file lands directly in the cache folder.
  const fs::path written = cacher->saveWithFileName(dataOf("x"), "../../outside.txt");
  EXPECT_EQ(written, FileLocations::cachesDirectory() / "outside.txt");
  // Reading reduces its name by the same rule as writing, so a different relative path with the
  // same last part finds the same file. The content "x" proves it is not the one outside.
  EXPECT_EQ(cacher->readDataWithFileName("../outside.txt"), dataOf("x"));
  EXPECT_EQ(cacher->fileUrlForFileName("../outside.txt"), written);
  EXPECT_EQ(cacher->readDataWithFileName("missing"), std::nullopt);
  EXPECT_EQ(cacher->fileUrlForFileName("missing"), std::nullopt);
  // A save by file name makes no map entry, so the name is unknown as a key.
  EXPECT_TRUE(cacher->storedFileName("../../outside.txt") == std::nullopt);
}

// With both environment and userID empty the test sets up no delegate at all, which stands for a
// framework that is not configured yet.
struct EnvironmentKeyCase {
  const char* title;
  std::optional<Environment> environment;
  std::optional<std::string> userID;
  const char* source;
  const char* key;
};

void PrintTo(const EnvironmentKeyCase& c, std::ostream* os) { *os << c.title; }

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test
// through StorageTest; TestWithParam would bring in a second Test base.
class CacherEnvironmentTest : public testing::StorageTest, public ::testing::WithParamInterface<EnvironmentKeyCase> {};

TEST_P(CacherEnvironmentTest, TheKeyCarriesTheSelectedEnvironment) {
  const auto& param = GetParam();
  if (param.environment || param.userID) configureDelegate(param.environment, param.userID);
  // A temporary Cacher is enough, as building a key needs neither the map nor shared ownership.
  EXPECT_EQ(Cacher().environmentURL(param.source), param.key);
}

// The production case has a user id and still expects the plain URL: the id counts only outside
// production. In the odd user id "a-b/c d" the hyphen, slash and space become +2D, +2F and +20,
// while the hyphen after "stage" is the separator and stays.
INSTANTIATE_TEST_SUITE_P(
    Environments, CacherEnvironmentTest,
    ::testing::Values(
        EnvironmentKeyCase{"not configured", std::nullopt, std::nullopt, "https://h.test/a.png", "https://h.test/a.png"},
        EnvironmentKeyCase{"production", Environment::production, "7", "https://h.test/a.png", "https://h.test/a.png"},
        EnvironmentKeyCase{"stage", Environment::stage, std::nullopt, "https://h.test/a.png?x=1",
                           "stage-default://h.test/a.png?x=1"},
        EnvironmentKeyCase{"development with a user", Environment::development, "42", "http://h.test:8080/a",
                           "development-42://h.test:8080/a"},
        EnvironmentKeyCase{"stage with an odd user", Environment::stage, "a-b/c d", "https://h.test/a",
                           "stage-a+2Db+2Fc+20d://h.test/a"},
        EnvironmentKeyCase{"stage with a source that is no URL", Environment::stage, std::nullopt, "not a url",
                           "not a url"}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in a test's name, so the spaces of
      // the titles are replaced.
      std::string name = info.param.title;
      for (auto& c : name) if (c == ' ') c = '_';
      return name;
    });

TEST_F(CacherTest, EachEnvironmentAndDemoUserKeepsItsOwnCopy) {
  // The delegate is kept so that its answers can be changed between calls. With no environment
  // selected, the first save goes under the plain URL.
  auto delegate = configureDelegate(std::nullopt);
  cacher->save(dataOf("production"), url, std::nullopt);

  delegate->environment = Environment::stage;
  // The production copy must not show through once stage is selected; the same holds below for a
  // newly selected demo user.
  EXPECT_EQ(cacher->readDataForSourceUrl(url), std::nullopt);
  cacher->save(dataOf("stage"), url, std::nullopt);
  delegate->userID = "user-1";
  EXPECT_EQ(cacher->readDataForSourceUrl(url), std::nullopt);
  cacher->save(dataOf("stage user-1"), url, std::nullopt);
  delegate->environment = Environment::development;
  delegate->userID.reset();
  cacher->save(dataOf("development"), url, std::nullopt);

  // Switches the delegate first and then reads the same URL, so the result depends on the
  // selection alone.
  const auto readIn = [&](std::optional<Environment> environment, std::optional<std::string> userID) {
    delegate->environment = environment;
    delegate->userID = std::move(userID);
    return cacher->readDataForSourceUrl(url);
  };
  EXPECT_EQ(readIn(std::nullopt, std::nullopt), dataOf("production"));
  // Production uses the same key as no environment at all and ignores the user id, so it finds the
  // first copy.
  EXPECT_EQ(readIn(Environment::production, "user-1"), dataOf("production"));
  EXPECT_EQ(readIn(Environment::stage, std::nullopt), dataOf("stage"));
  EXPECT_EQ(readIn(Environment::stage, "user-1"), dataOf("stage user-1"));
  EXPECT_EQ(readIn(Environment::development, std::nullopt), dataOf("development"));
  // Nothing was saved for this pair, and the default user's development copy is not used in its
  // place.
  EXPECT_EQ(readIn(Environment::development, "user-1"), std::nullopt);

  auto rows = storedRows();
  // Four saves under four keys give four rows; "user-1" appears as "user+2D1".
  EXPECT_EQ(rows.size(), 4u);
  for (const char* key : {"https://h.test/images/logo.PNG", "stage-default://h.test/images/logo.PNG",
                          "stage-user+2D1://h.test/images/logo.PNG", "development-default://h.test/images/logo.PNG"}) {
    EXPECT_EQ(rows.count(key), 1u) << key;
  }
}

TEST_F(CacherTest, SavingAgainPointsTheEntryAtTheNewFile) {
  const fs::path first = cacher->save(dataOf("first"), url, std::nullopt);
  const fs::path second = cacher->save(dataOf("second"), url, std::nullopt);
  EXPECT_NE(first, second);
  // The first file stays in the folder: a new save moves the entry and the row but deletes
  // nothing.
  EXPECT_EQ(cachedFiles(), (std::set<std::string>{first.filename().string(), second.filename().string()}));
  EXPECT_EQ(cacher->readDataForSourceUrl(url), dataOf("second"));
  EXPECT_EQ(cacher->entryCount(), 1u);
  EXPECT_EQ(storedRows(), (std::unordered_map<std::string, std::string>{{url, second.filename().string()}}));
}

TEST_F(CacherTest, SavedFilesAreFoundAgainAfterARestart) {
  configureDelegate(Environment::stage, "demo");
  cacher->save(dataOf("stage demo"), url, std::nullopt);
  // Waits for a read queued behind the row write, so the row is in place before the second cache
  // loads.
  storedRows();  // the row is written

  // A new instance starts with an empty map, as after a restart. It is made with make_shared
  // because updateCacheManager calls shared_from_this.
  auto restarted = std::make_shared<Cacher>();
  // The file and its row exist already, but lookups go through the map alone and find nothing
  // until the load has run.
  EXPECT_EQ(restarted->readDataForSourceUrl(url), std::nullopt);
  await(restarted->updateCacheManager());
  EXPECT_EQ(restarted->readDataForSourceUrl(url), dataOf("stage demo"));
}

TEST_F(CacherTest, LoadingSkipsUnusableRowsAndGoesOn) {
  const fs::path good = FileLocations::cachesDirectory() / "GOOD.png";
  const fs::path secret = root.path() / "secret.txt";
  // Each file holds its own name as content, so the checks below can tell which file was read.
  for (const auto& path : {good, secret}) {
    std::ofstream file(path);
    file << path.filename().string();
  }
  // Rows come back in insertion order: the bad ones first, then the good one.
  await(DBManager::shared()->database().insert(
      "image_cache_table", {
                               // The first row fails on its URL; the next two have good URLs but
                               // stored names that are empty or lead out of the folder.
                               SQLRow{{"source_url", "not a url"}, {"stored_filename", "ABC"}},
                               SQLRow{{"source_url", "https://h.test/empty"}, {"stored_filename", ""}},
                               SQLRow{{"source_url", "https://h.test/escape"}, {"stored_filename", "../secret.txt"}},
                               SQLRow{{"source_url", "https://h.test/no-name"}, {"stored_filename", nullptr}},
                               SQLRow{{"source_url", "https://h.test/good.png"}, {"stored_filename", "GOOD.png"}},
                           }));
  ::testing::internal::CaptureStderr();
  await(cacher->updateCacheManager());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(cacher->entryCount(), 1u);
  EXPECT_EQ(cacher->readDataForSourceUrl("https://h.test/good.png"), dataOf("GOOD.png"));
  EXPECT_EQ(cacher->readDataForSourceUrl("https://h.test/escape"), std::nullopt);
  // Three are counted: the URL that does not parse, the empty name and the escaping name. The row
  // with a null name adds neither to this count nor to the entries.
  EXPECT_NE(printed.find("3 unusable row(s) skipped"), std::string::npos) << printed;
}

TEST_F(CacherTest, AnEntryMadeBeforeTheLoadIsNotOverwrittenByIt) {
  // Puts an older name for the same key into the table, waiting until it is written.
  await(DBManager::shared()->saveFilename("OLD.png", url));
  const fs::path fresh = cacher->save(dataOf("fresh"), url, std::nullopt);
  await(cacher->updateCacheManager());
  // The entry from the save was in the map before the load began, so the load must leave its name
  // in place.
  EXPECT_EQ(cacher->storedFileName(url), fresh.filename().string());
}

TEST_F(CacherTest, DeletingRemovesTheFileTheRowAndTheEntry) {
  const fs::path path = cacher->save(dataOf("x"), url, std::nullopt);
  await(cacher->deleteData(url));
  // The promise has settled, so file, entry and row can all be checked without further waiting.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(cacher->entryCount(), 0u);
  EXPECT_TRUE(storedRows().empty());
  EXPECT_EQ(cacher->readDataForSourceUrl(url), std::nullopt);

  await(cacher->deleteData("https://h.test/never-saved.png"));  // nothing to do, no error

  // A file the system removed already: the entry and the row go all the same.
  const fs::path gone = cacher->save(dataOf("y"), url, std::nullopt);
  // Removes the file behind the cache's back, leaving its entry and row to be cleaned up.
  fs::remove(gone);
  await(cacher->deleteData(url));
  EXPECT_EQ(cacher->entryCount(), 0u);
  EXPECT_TRUE(storedRows().empty());
}

TEST_F(CacherTest, AFileThatCannotBeRemovedKeepsItsEntry) {
  const fs::path path = cacher->save(dataOf("x"), url, std::nullopt);
  fs::remove(path);
  // A folder that is not empty now stands under the stored name. std::filesystem::remove deletes
  // only empty folders, so the deletion fails with a real error rather than finding nothing.
  fs::create_directory(path);
  std::ofstream(path / "inside") << "keeps the folder from being removed";
  try {
    cacher->deleteData(url).discardResult();  // throws before it returns a promise
    FAIL() << "no error";
  } catch (const Error& error) {
    ASSERT_TRUE(error.is<FileError>()) << error.description();
    EXPECT_EQ(error.as<FileError>().operation, "remove");
  }
  // The file step comes first and has thrown, so neither the row nor the entry was touched and the
  // deletion can be tried again.
  EXPECT_EQ(cacher->storedFileName(url), path.filename().string());
  EXPECT_EQ(storedRows().size(), 1u);
}

TEST_F(CacherTest, AFailedWriteIsThrownAndRecordsNothing) {
  // No file can be made beneath a regular file, so writing into this "folder" must fail.
  const fs::path notAFolder = root.path() / "caches-file";
  std::ofstream(notAFolder) << "a file where the cache folder should be";
  FileLocations::setCachesDirectory(notAFolder);
  try {
    cacher->save(dataOf("x"), url, std::nullopt);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is<FileError>()) << error.description();
  }
  // The write comes before the map entry and the row, so a failed one leaves both empty.
  EXPECT_EQ(cacher->entryCount(), 0u);
  EXPECT_TRUE(storedRows().empty());
}

}  // namespace
}  // namespace omcore
