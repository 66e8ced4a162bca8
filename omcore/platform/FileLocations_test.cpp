/*
 * Tests where the library puts its folders, how outside names are reduced to file names, and what
 * a file write leaves behind when it succeeds or fails. The folder tests share process-wide state,
 * namely the environment, the folder settings and the bundle identifier, so their fixture resets
 * it around each test and works under a temporary folder. Write tests that replace a file, or fail
 * to, check the disk as well as the returned error, including the exact set of names where a
 * leftover temporary file would show. Failures that need another user or a resource limit are
 * provoked in a forked child, whose exit code carries the result back.
 */
#include "omcore/platform/FileLocations.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "omcore/platform/Bundle.h"
#include "testing/TempDir.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;

// Sets or unsets environment variables for one test and puts the old values back.
class EnvironmentGuard {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  void remember(const char* name) {
    // Only the value found at the first change is kept. DefaultsFollowTheXDGVariables sets the
    // same names once per case, and saving again would restore a value from the test itself.
    for (const auto& entry : saved_) {
      if (entry.first == name) return;
    }
    // The value is copied into a string, because the pointer from getenv may not survive a later
    // setenv. Unset is kept as nullopt, apart from set but empty, so the destructor can restore
    // either.
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class FileLocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FileLocations::resetToDefaults();
    Bundle::main().setBundleIdentifier("");
  }
  void TearDown() override {
    FileLocations::resetToDefaults();
    Bundle::main().setBundleIdentifier("");
  }
  testing::TempDir dir;
  EnvironmentGuard environment;
};

using testing::readText;

using testing::writeText;

// A set makes the comparison independent of directory order, and hidden names are included, so a
// temporary file whose name starts with a dot is seen too.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(FileLocationsTest, DefaultsFollowTheXDGVariables) {
  const std::string home = (dir / "home").string();
  const std::string data = (dir / "data").string();
  const std::string cache = (dir / "cache").string();
  struct Case {
    const char* name;
    const char* xdgData;
    const char* xdgCache;
    fs::path documents;
    fs::path caches;
  };
  const std::vector<Case> cases = {
      {"both set", data.c_str(), cache.c_str(), dir / "data/com.omcore.host/Documents", dir / "cache/com.omcore.host"},
      {"unset", nullptr, nullptr, dir / "home/.local/share/com.omcore.host/Documents", dir / "home/.cache/com.omcore.host"},
      {"empty", "", "", dir / "home/.local/share/com.omcore.host/Documents", dir / "home/.cache/com.omcore.host"},
      {"relative", "relative/data", "relative/cache", dir / "home/.local/share/com.omcore.host/Documents",
       dir / "home/.cache/com.omcore.host"},
      {"only data", data.c_str(), nullptr, dir / "data/com.omcore.host/Documents", dir / "home/.cache/com.omcore.host"},
  };
  environment.set("HOME", home.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    environment.set("XDG_DATA_HOME", c.xdgData);
    environment.set("XDG_CACHE_HOME", c.xdgCache);
    EXPECT_EQ(FileLocations::defaultDocumentsDirectory(), c.documents);
    EXPECT_EQ(FileLocations::defaultCachesDirectory(), c.caches);
    EXPECT_EQ(FileLocations::documentsDirectory(), c.documents);
    EXPECT_EQ(FileLocations::cachesDirectory(), c.caches);
    EXPECT_TRUE(fs::is_directory(c.documents));
    EXPECT_TRUE(fs::is_directory(c.caches));
  }
}

TEST_F(FileLocationsTest, FoldersAreNamedAfterTheBundleIdentifierSafely) {
  const std::string data = (dir / "data").string();
  environment.set("XDG_DATA_HOME", data.c_str());
  Bundle::main().setBundleIdentifier("org.example.field-app");
  EXPECT_EQ(FileLocations::defaultDocumentsDirectory(), dir / "data/org.example.field-app/Documents");
  // Only the last component of the identifier, escape, remains in the path, so the folder stays
  // below data.
  Bundle::main().setBundleIdentifier("../../escape");
  EXPECT_EQ(FileLocations::defaultDocumentsDirectory(), dir / "data/escape/Documents");
}

TEST_F(FileLocationsTest, CreatedFoldersArePrivate) {
  const std::string data = (dir / "data").string();
  environment.set("XDG_DATA_HOME", data.c_str());
  const auto documents = FileLocations::documentsDirectory();
  for (const fs::path& folder : {documents, documents.parent_path(), documents.parent_path().parent_path()}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    // Only group and other bits are tested, because the umask may take owner bits away as well.
    EXPECT_EQ(info.st_mode & 077, 0u) << folder;
  }
}

TEST_F(FileLocationsTest, HostSettingsWinOverTheEnvironment) {
  const std::string data = (dir / "data").string();
  environment.set("XDG_DATA_HOME", data.c_str());
  FileLocations::setRoot(dir / "root");
  EXPECT_EQ(FileLocations::documentsDirectory(), dir / "root/Documents");
  EXPECT_EQ(FileLocations::cachesDirectory(), dir / "root/Caches");
  EXPECT_TRUE(fs::is_directory(dir / "root/Documents"));
  EXPECT_TRUE(fs::is_directory(dir / "root/Caches"));

  FileLocations::setCachesDirectory(dir / "elsewhere/cache");
  EXPECT_EQ(FileLocations::cachesDirectory(), dir / "elsewhere/cache");
  EXPECT_EQ(FileLocations::documentsDirectory(), dir / "root/Documents");

  FileLocations::resetToDefaults();
  EXPECT_EQ(FileLocations::documentsDirectory(), dir / "data/com.omcore.host/Documents");
}

TEST_F(FileLocationsTest, ReadersSeeOneSettingOrTheOtherWhileItChanges) {
  const fs::path first = dir / "first";
  const fs::path second = dir / "second";
  FileLocations::setRoot(first);
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> readers;
  // The readers run while the two roots alternate below. Each answer must be one of the two
  // complete paths; a mix or a default counts as unexpected.
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        auto path = FileLocations::documentsDirectory();
        if (path != first / "Documents" && path != second / "Documents") ++unexpected;
      }
    });
  }
  for (int i = 0; i < 500; ++i) FileLocations::setRoot(i % 2 == 0 ? second : first);
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(unexpected, 0);
}

TEST(SafeFileName, ReducesOutsideNamesToSafeBaseNames) {
  // A trailing separator does not empty the name, so folder/ gives folder, while foo/.. is judged
  // by its last part and gives an underscore. The evil case passes its length, 9, because a plain
  // literal would end at the NUL. The c1 literal is in two pieces since the c of control is a hex
  // digit and would otherwise join the escape before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"a/b", "b"},
      {"a\\b\\c.txt", "c.txt"},
      {"folder/", "folder"},
      {"", "_"},
      {"/", "_"},
      {".", "_"},
      {"..", "_"},
      {"...", "_"},
      {"foo/..", "_"},
      {".hidden", "hidden"},
      {"..secret.txt", "secret.txt"},
      {"name..ext", "name.ext"},
      {"a...b", "a.b"},
      {std::string("evil\0.txt", 9), "evil.txt"},
      {"line\nbreak\ttab\x7f", "linebreaktab"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80.png", "caf\xc3\xa9 \xf0\x9f\x98\x80.png"},
      {"bad\xff\xfe.txt", "bad.txt"},
      {"c1\xc2\x85" "control", "c1control"},
      {"\xe2\x80\xa8sep", "sep"},
      {"  spaced  ", "  spaced  "},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(safeFileName(input), expected) << "input: " << ::testing::PrintToString(input);
  }
}

TEST(SafeFileName, CapsTheLengthKeepingTheExtensionAndWholeCharacters) {
  // The input is 304 bytes; with 4 kept for .pdf, 196 of the 300 x remain and the total is exactly
  // 200.
  const std::string longStem(300, 'x');
  auto capped = safeFileName(longStem + ".pdf");
  EXPECT_EQ(capped.size(), maximumSafeFileNameLength);
  EXPECT_EQ(capped.substr(capped.size() - 4), ".pdf");

  // Two-byte characters after one ASCII letter: a cut at 196 bytes would split one.
  auto repeated = [](std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  // The stem may take 200 - 4 = 196 bytes. One ASCII byte and 97 two-byte characters make 195, a
  // 98th would make 197, so the result is 199 bytes long.
  EXPECT_EQ(safeFileName("y" + repeated("\xc3\xa9", 150) + ".txt"), "y" + repeated("\xc3\xa9", 97) + ".txt");

  // A cut that would end on a dot next to the extension must not produce "..".
  auto dotted = safeFileName(std::string(195, 'a') + ".bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.ext");
  // The 195 letters and the first dot fill the 196 bytes left beside .ext, so a plain cut would
  // put two dots together. The length is only bounded from above because dropping a dot makes the
  // name shorter than the cap.
  EXPECT_EQ(dotted.find(".."), std::string::npos);
  EXPECT_LE(dotted.size(), maximumSafeFileNameLength);

  auto noExtension = safeFileName(std::string(5000, 'z'));
  EXPECT_EQ(noExtension, std::string(maximumSafeFileNameLength, 'z'));
}

TEST(SafeFileName, NeverLeavesAFolder) {
  // Whatever comes in, the result is one plain component.
  const std::vector<std::string> hostile = {"../../x", "..\\..\\x", "/abs/path", "a/../../b", "....//....//",
                                            std::string("\0\0", 2), "\\\\server\\share", "./.", ". .", ".. ."};
  for (const auto& input : hostile) {
    auto name = safeFileName(input);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find('\\'), std::string::npos) << name;
    EXPECT_EQ(name.find('\0'), std::string::npos) << name;
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_EQ(fs::path(name).filename().string(), name);
  }
}

TEST(AtomicWrite, CreatesAndReplacesFiles) {
  testing::TempDir dir;
  const auto path = dir / "settings.bin";
  ASSERT_FALSE(atomicWrite(path, dataFromString("first")));
  EXPECT_EQ(readText(path), "first");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_FALSE(atomicWrite(path, dataFromString("second, longer")));
  EXPECT_EQ(readText(path), "second, longer");

  ASSERT_FALSE(atomicWrite(path, Data{}));
  EXPECT_EQ(readText(path), "");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"settings.bin"});
}

// The written file is the user's data: owner only, whatever held the name before. A link is
// replaced by the file; neither its target's mode nor its contents change.
TEST(AtomicWrite, TheWrittenFileIsOwnerOnlyWhateverHeldTheName) {
  const struct {
    const char* name;
    mode_t before;   // of the file at the name, or of the link's target
    bool throughLink;
  } cases[] = {
      {"a file readable by all", 0644, false},
      {"a file writable by its group", 0660, false},
      {"a set-user-id program", 04755, false},
      {"a set-group-id file", 02640, false},
      {"a link to a file readable by all", 0644, true},
      {"a link to a set-user-id program", 04755, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const auto path = dir / "snapshot.json";
    const auto target = dir / "elsewhere.txt";
    writeText(c.throughLink ? target : path, "old");
    ASSERT_EQ(::chmod((c.throughLink ? target : path).c_str(), c.before), 0);
    struct stat info {};
    ASSERT_EQ(::stat((c.throughLink ? target : path).c_str(), &info), 0);
    // chmod can succeed and still drop a set-id bit, for example for a group the caller is not in.
    // Without this check such a case would pass without testing that bit.
    ASSERT_EQ(info.st_mode & 07777, c.before) << "the system did not take the mode";
    if (c.throughLink) fs::create_symlink(target, path);

    ASSERT_FALSE(atomicWrite(path, dataFromString("new")));
    // lstat looks at the name itself; stat would follow a link that was still there and report its
    // target.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask 07777 takes in the set-id and sticky bits, which 0777 would hide: 04755 must become
    // 0600, not 04600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(readText(path), "new");
    if (c.throughLink) {
      ASSERT_EQ(::stat(target.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, c.before);
      EXPECT_EQ(readText(target), "old");
    }
  }
}

TEST(AtomicWrite, AMissingFolderIsAnError) {
  testing::TempDir dir;
  auto error = atomicWrite(dir / "missing" / "file", dataFromString("x"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, ENOENT);
  EXPECT_NE(errorDescription(*error).find("missing"), std::string::npos);
}

TEST(AtomicWrite, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
  testing::TempDir dir;
  // A non-empty folder cannot be replaced by a file.
  fs::create_directory(dir / "target");
  writeText(dir / "target" / "inside", "keep");
  auto error = atomicWrite(dir / "target", dataFromString("new"));
  ASSERT_TRUE(error);
  // Failing at rename means the temporary file had already been written, so the check of the names
  // below proves that it was removed.
  EXPECT_EQ(error->operation, "rename");
  EXPECT_EQ(readText(dir / "target" / "inside"), "keep");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"target"});
}

// Runs `body` in a child process and gives its exit code (-1 when it did not exit normally).
// Used where the failure needs process-wide state: another user, a file size limit.
int exitCodeInChild(const std::function<int()>& body) {
  // The body reports through its exit code because a gtest failure recorded in the child would not
  // reach the parent's results.
  const pid_t child = ::fork();
  // _exit skips the exit handlers and the destructors of objects copied by fork, such as the
  // test's TempDir, so cleanup is left to the parent.
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  // Death by a signal also gives -1, which the tests do not take for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives up root for the rest of the (child) process, since root may write into read-only folders.
bool dropPrivileges() {
  if (::geteuid() != 0) return true;
  const uid_t nobody = 65534;
  // Groups and group id go first: once setuid has given up root, the process may no longer change
  // them.
  return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

TEST(AtomicWrite, AReadOnlyFolderLeavesTheOldFileWhole) {
  testing::TempDir dir;
  const auto folder = dir / "readonly";
  fs::create_directory(folder);
  writeText(folder / "data.plist", "old contents");
  // The child may run as another user, who must be able to pass through this folder; otherwise
  // EACCES could come from here and not from the read-only folder.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((folder / "data.plist").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

  const int code = exitCodeInChild([&] {
    // Exit codes 10, 11 and 12 tell a failed setup, a write that went through and a wrong error
    // apart.
    if (!dropPrivileges()) return 10;
    auto error = atomicWrite(folder / "data.plist", dataFromString("new contents"));
    if (!error) return 11;
    return error->code == EACCES ? 0 : 12;
  });
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readText(folder / "data.plist"), "old contents");
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"data.plist"});
}

TEST(AtomicWrite, AFailedWriteLeavesTheOldFileAndRemovesTheTemporary) {
  testing::TempDir dir;
  const auto path = dir / "big.bin";
  writeText(path, "old contents");
  const int code = exitCodeInChild([&] {
    // A file size limit makes the write fail part way (EFBIG) rather than killing the process.
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit of 16 bytes is set in the child only, as it would otherwise hold for the files of
    // every later test in the process.
    rlimit limit{16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    // The 4096 bytes pass the limit after 16, so the failure comes once the temporary file exists.
    auto error = atomicWrite(path, Data(4096, 'x'));
    if (!error) return 11;
    return error->code == EFBIG && error->operation == "write" ? 0 : 12;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readText(path), "old contents");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"big.bin"});
}

}  // namespace
}  // namespace omcore
