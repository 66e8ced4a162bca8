// Each process-wide setting that names a file or a folder is checked when the host sets it: a value
// that cannot work is answered with a SettingError naming the case and the path, and the
// diagnostics say why. The value is still the setting (nothing falls back to a CA or a folder the
// host did not choose).

#include "omcore/platform/SettingError.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "omcore/platform/FileLocations.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/platform/URLSession.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/TempDir.h"
#include "testing/TestCertificates.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether files can be made is found by making one, not by reading mode bits, since root may write
// despite them. mkstemp overwrites the X's in place, so it needs a writable, null-terminated copy
// of the pattern. The probe is removed again, so a folder that passes is left as it was.
bool canCreateFileIn(const fs::path& folder) {
  std::string pattern = (folder / "probe-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) return false;
  ::close(descriptor);
  ::unlink(name.data());
  return true;
}

/// A folder that exists and in which no file can be made: a folder without write permission, or,
/// where permissions do not stop the user (root), the kernel's own /sys.
std::optional<fs::path> unwritableFolder(const testing::TempDir& dir) {
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  // Read and execute stay, so the folder can still be entered and inspected; only making entries
  // in it is refused.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  if (!canCreateFileIn(locked)) return locked;
  // The probe succeeded here, so the mode does not bind this user. Full access is put back before
  // /sys is tried instead.
  fs::permissions(locked, fs::perms::owner_all, fs::perm_options::replace);
  if (fs::is_directory("/sys") && !canCreateFileIn("/sys")) return fs::path("/sys");
  return std::nullopt;
}

// The capture must exist before the setter runs, as in the callers, or its message would be
// missed. A failed ASSERT leaves only this helper, not the calling test, so a loop over cases goes
// on to its next row.
void expectSettingError(const std::optional<Error>& answered, SettingError::Case expected, const std::string& setting,
                        const fs::path& path, const testing::DiagnosticsCapture& diagnostics) {
  ASSERT_TRUE(answered.has_value()) << "no error for " << path;
  ASSERT_TRUE(answered->is<SettingError>()) << answered->description();
  const auto& error = answered->as<SettingError>();
  EXPECT_EQ(error.kind, expected) << answered->description();
  EXPECT_EQ(error.setting, setting);
  EXPECT_EQ(error.path, path.string());
  // For fileNotFound, for example, the description must contain "SettingError.fileNotFound".
  EXPECT_NE(answered->description().find(std::string("SettingError.") + caseName(expected)), std::string::npos)
      << answered->description();
  // The diagnostics must carry the same description that the caller was given, so that log and
  // answer cannot drift apart.
  EXPECT_TRUE(diagnostics.waitFor("settings", answered->description(), 5s)) << answered->description();
}

class SettingChecksTest : public ::testing::Test {
 protected:
  // The settings outlive a single test, so they are cleared here, also after a failed ASSERT or a
  // skip; otherwise a later test would start with this one's CA file or folders.
  void TearDown() override {
    EXPECT_EQ(URLSession::setAdditionalTrustedCAFile(std::nullopt), std::nullopt);
    FileLocations::resetToDefaults();
    // Leave the locked folder removable.
    std::error_code ignored;
    // The error_code overload is needed because most tests never make "locked", and the throwing
    // one would fail them. This runs before the member dir is destroyed.
    fs::permissions(dir / "locked", fs::perms::owner_all, fs::perm_options::replace, ignored);
  }

  testing::TempDir dir;
};

TEST_F(SettingChecksTest, TrustedCAFileMustExistBeAFileAndHoldACertificate) {
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // setter reads it.
  std::ofstream(dir / "notes.pem") << "not a certificate\n";
  std::ofstream(dir / "empty.pem").close();
  fs::create_directory(dir / "ca-folder");

  struct Case {
    const char* name;
    fs::path path;
    SettingError::Case expected;
  };
  // /dev/null exists and can be opened, yet it must be answered as notAFile, not as a file without
  // a certificate.
  const std::vector<Case> cases{
      {"a missing file", dir / "missing.pem", SettingError::Case::fileNotFound},
      {"a folder", dir / "ca-folder", SettingError::Case::notAFile},
      {"text that is no certificate", dir / "notes.pem", SettingError::Case::noCertificate},
      {"an empty file", dir / "empty.pem", SettingError::Case::noCertificate},
      {"a device", "/dev/null", SettingError::Case::notAFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each row keeps a message from an earlier row from satisfying this one.
    testing::DiagnosticsCapture diagnostics;
    expectSettingError(URLSession::setAdditionalTrustedCAFile(c.path), c.expected, "trusted CA file", c.path,
                       diagnostics);
  }
}

TEST_F(SettingChecksTest, ATrustedCAFileWithACertificateIsTakenSilently) {
  testing::TestCertificates certificates;
  certificates.writeCACertificate(dir / "ca.pem");
  testing::DiagnosticsCapture diagnostics;
  EXPECT_EQ(URLSession::setAdditionalTrustedCAFile(dir / "ca.pem"), std::nullopt);
  // A value that works must leave no line in the settings log, not merely return no error.
  EXPECT_TRUE(diagnostics.messages("settings").empty());
}

TEST_F(SettingChecksTest, DataFoldersMustBeCreatableAndWritable) {
  std::ofstream(dir / "a-file") << "in the way";
  const auto locked = unwritableFolder(dir);
  // The skip must come before the case table, which dereferences locked.
  if (!locked) GTEST_SKIP() << "no folder here refuses new files to this user";

  using Setter = std::function<std::optional<Error>(const fs::path&)>;
  // The name serves twice: as the trace label and as the setting name the error must carry.
  struct Setting {
    const char* name;
    Setter set;
    std::function<fs::path()> current;
  };
  const std::vector<Setting> settings{
      {"documents folder", [](const fs::path& p) { return FileLocations::setDocumentsDirectory(p); },
       [] { return FileLocations::documentsDirectory(); }},
      {"caches folder", [](const fs::path& p) { return FileLocations::setCachesDirectory(p); },
       [] { return FileLocations::cachesDirectory(); }},
  };
  struct Case {
    const char* name;
    fs::path path;
    SettingError::Case expected;
  };
  // The last two rows differ in what exists: the locked folder is there but refuses files, while
  // "data" below it is missing and would have to be made inside a parent that refuses it.
  const std::vector<Case> cases{
      {"a folder under a file", dir / "a-file" / "data", SettingError::Case::folderNotCreatable},
      {"a file where the folder should be", dir / "a-file", SettingError::Case::folderNotCreatable},
      {"a folder nobody may write into", *locked, SettingError::Case::folderNotWritable},
      {"a folder under one nobody may write into", *locked / "data", SettingError::Case::folderNotCreatable},
  };
  for (const auto& setting : settings) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(setting.name) + ", " + c.name);
      testing::DiagnosticsCapture diagnostics;
      expectSettingError(setting.set(c.path), c.expected, setting.name, c.path, diagnostics);
      // Still the setting: the library does not write elsewhere behind the host's back.
      EXPECT_EQ(setting.current(), c.path);
    }
  }
}

TEST_F(SettingChecksTest, AUsableFolderIsCreatedPrivateWhenSet) {
  testing::DiagnosticsCapture diagnostics;
  // Neither "new" nor "new/documents" exists yet, so the parents have to be created as well.
  EXPECT_EQ(FileLocations::setDocumentsDirectory(dir / "new/documents"), std::nullopt);
  EXPECT_EQ(FileLocations::setCachesDirectory(dir / "new/caches"), std::nullopt);
  // setRoot moves both folders to Documents and Caches below the root. The two folders set before
  // stay on disk, so all four can be examined below.
  EXPECT_EQ(FileLocations::setRoot(dir / "root"), std::nullopt);
  for (const auto& folder : {dir / "new/documents", dir / "new/caches", dir / "root/Documents", dir / "root/Caches"}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
    // The mask 077 keeps the group and other bits: 0700 gives 0 and passes, 0750 gives 050 and
    // fails.
    EXPECT_EQ(info.st_mode & 077, 0u) << folder;
    // The check leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(folder)) << folder;
  }
  EXPECT_TRUE(diagnostics.messages("settings").empty());
}

TEST_F(SettingChecksTest, ARootWithAnUnusableFolderIsAnswered) {
  fs::create_directory(dir / "root");
  // A plain file takes the place of the caches folder, while Documents can still be made.
  std::ofstream(dir / "root" / "Caches") << "in the way";
  testing::DiagnosticsCapture diagnostics;
  // The error names the folder that failed and its derived path, not the root that was passed in.
  expectSettingError(FileLocations::setRoot(dir / "root"), SettingError::Case::folderNotCreatable, "caches folder",
                     dir / "root" / "Caches", diagnostics);
  // The new root holds for the documents folder even though the caches folder was answered with an
  // error.
  EXPECT_EQ(FileLocations::documentsDirectory(), dir / "root" / "Documents");
}

}  // namespace
}  // namespace omcore
