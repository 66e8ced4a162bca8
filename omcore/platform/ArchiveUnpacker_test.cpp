/*
 * Tests the archive unpacker and the path helpers beneath it on real files in a temporary folder.
 * The first two tests take the name and link checks alone; the others share a fixture that writes
 * an archive, unpacks it into a folder named "unpacked" and looks at the error thrown and at what
 * reached the disk. Beside that folder lies an "outside" folder with a known file, so that a write
 * or a link leaving the destination has something to hit and shows up. The last test plants items
 * in an unpacked tree by hand, because the unpacker itself refuses to make them.
 */
#include "omcore/platform/ArchiveUnpacker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "omcore/platform/ContainedPaths.h"
#include "omcore/platform/FileTrees.h"
#include "testing/Await.h"
#include "testing/TempDir.h"
#include "testing/TestArchives.h"
#include "testing/TestData.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;

TEST(ContainedPaths, NamesFromOutsideAreCheckedBeforeTheyAreJoined) {
  struct Case {
    std::string name;
    bool component;
    bool relative;
  };
  // The two answers differ for names such as "a/b.png" and "a/./b": safe as a relative path, but
  // no single component. The name with a NUL is built with its length, since a plain literal would
  // end at the NUL and test the harmless name "a".
  const std::vector<Case> cases = {
      {"marker.png", true, true},     {"a/b.png", false, true},      {"", false, false},
      {".", false, false},            {"..", false, false},          {"../x", false, false},
      {"a/../../x", false, false},    {"a/..", false, false},        {"/etc/passwd", false, false},
      {"a\\b", false, false},         {std::string("a\0b", 3), false, false},
      {"..hidden", true, true},       {"a/./b", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSinglePathComponent(c.name), c.component) << c.name;
    EXPECT_EQ(isSafeRelativePath(c.name), c.relative) << c.name;
  }
  EXPECT_EQ(containedPath("/r/AR", "s/m.png"), fs::path("/r/AR/s/m.png"));
  // This name would lead back into the root, and is refused all the same: a ".." segment is not
  // resolved first to see where it ends.
  EXPECT_EQ(containedPath("/r/AR", "../AR/x"), std::nullopt);
  EXPECT_EQ(containedPath("/r/AR", "./"), std::nullopt);  // the root itself is not below it
}

TEST(ContainedPaths, LinksOnTheWayAreRefusedAndNeverFollowedWhenReading) {
  testing::TempDir root;
  fs::create_directories(root / "in/a");
  testing::writeText(root / "secret", "outside");
  // The link leads back to the root, so "in/up/secret" names a file that exists. The refusal below
  // therefore comes from the link and not from a missing item.
  fs::create_directory_symlink(root.path(), root / "in/up");
  fs::create_symlink(root / "secret", root / "in/a/file");

  // Parts that do not exist yet are no error, as the unpacker makes this check before it creates
  // the folders an entry needs.
  EXPECT_EQ(checkNoSymbolicLinks(root / "in", root / "in/a/missing/x"), std::nullopt);
  const auto through = checkNoSymbolicLinks(root / "in", root / "in/up/secret");
  ASSERT_TRUE(through.has_value());
  EXPECT_EQ(through->code, ELOOP);
  EXPECT_TRUE(std::holds_alternative<FileError>(readFileWithoutFollowing(root / "in/a/file")));
  EXPECT_TRUE(std::holds_alternative<FileError>(readFileWithoutFollowing(root / "in/a")));
  // A regular file in the same folder can be read, which shows that the two errors above come from
  // the kind of item.
  testing::writeText(root / "in/a/real", "bytes");
  EXPECT_EQ(std::get<Data>(readFileWithoutFollowing(root / "in/a/real")), dataFromString("bytes"));
}

// Gives each test its own root holding an empty destination, the archive beside it and an
// "outside" folder. GoogleTest builds a new fixture object for every test, so nothing carries over
// between tests, only between the cases within one.
class Unpacking : public ::testing::Test {
 protected:
  void SetUp() override {
    // The unpacker resolves the destination to its real path before anything else and fails when
    // the folder does not exist.
    fs::create_directory(destination());
    fs::create_directory(root / "outside");
    testing::writeText(root / "outside/keep", "untouched");
  }

  fs::path destination() const { return root / "unpacked"; }

  // A function of its own returning void, because ASSERT_FALSE returns from the function it stands
  // in. A failure here ends this helper and is recorded, but the calling test runs on.
  static void removeTreeOrFail(const fs::path& path) {
    const auto failure = removeTree(path);
    ASSERT_FALSE(failure) << errorDescription(*failure);
  }
  fs::path archive() const { return root / "archive.zip"; }

  void writeArchive(const std::vector<std::uint8_t>& bytes) const {
    // Opening the stream truncates, so a test can write one archive after another under the same
    // name.
    std::ofstream out(archive(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Answers the error the unpacking threw, or nothing when it succeeded. The destination is not
  // emptied first, so calls in one test add to the same folder.
  std::optional<Error> unpack(const std::vector<ZipEntry>& entries, const ArchiveLimits& limits = {}) const {
    writeArchive(testing::zipArchive(entries));
    return testing::thrownError([&] { unpackZipArchive(archive(), destination(), limits); });
  }

  // Everything below the test's root, as relative paths: what an unpack may not add to outside
  // its destination.
  std::set<std::string> outsideDestination() const {
    std::set<std::string> items;
    for (const auto& item : fs::recursive_directory_iterator(root.path())) {
      const auto relative = item.path().lexically_relative(root.path()).string();
      // Compared by prefix, which drops the destination together with everything below it. An item
      // a test wants noticed must therefore not have a name starting with "unpacked".
      if (!relative.starts_with("unpacked") && relative != "archive.zip") items.insert(relative);
    }
    return items;
  }

  testing::TempDir root;
};

// With a umask of 022, folders made with default permissions would be 0755, so the private modes
// expected below have to come from the unpacker itself.
TEST_F(Unpacking, FilesAndFoldersKeepTheirPathsAndArePrivate) {
  ::mode_t old = ::umask(022);
  const auto failure = unpack({ZipEntry::folder("set/"), ZipEntry::file("set/model/a.png", "A"),
                               ZipEntry::file("set/model/deep/b.png", "B"), ZipEntry::file("scene.glb", "")});
  ::umask(old);
  // Asserted only after the old umask is back, since a failing ASSERT leaves the test at once and
  // would leave the changed umask to the tests that follow.
  ASSERT_FALSE(failure) << testing::describe(failure);
  EXPECT_EQ(testing::readText(destination() / "set/model/a.png"), "A");
  EXPECT_EQ(testing::readText(destination() / "set/model/deep/b.png"), "B");
  // An entry without any data still has to produce its file.
  EXPECT_TRUE(fs::is_regular_file(destination() / "scene.glb"));
  EXPECT_EQ(fs::status(destination() / "set/model/a.png").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  for (const char* folder : {"set", "set/model", "set/model/deep"}) {  // given, and only implied
    EXPECT_EQ(fs::status(destination() / folder).permissions(), fs::perms::owner_all) << folder;
  }
  EXPECT_EQ(checkUnpackedFolder(destination()), std::nullopt);
}

TEST_F(Unpacking, HostileEntriesAreRefusedWithoutWritingOutsideTheDestination) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    ArchiveError::Case expected;
  };
  // The absolute name points into the test's own root, so a wrongly written file would appear in
  // the comparison with the earlier listing.
  const std::string absolute = (root / "outside/absolute").string();
  const std::vector<Case> cases = {
      {"a parent segment", {ZipEntry::file("../outside/x", "evil")}, ArchiveError::Case::unsafeEntry},
      {"a parent segment deeper", {ZipEntry::file("a/../../outside/y", "evil")}, ArchiveError::Case::unsafeEntry},
      {"an absolute path", {ZipEntry::file(absolute, "evil")}, ArchiveError::Case::unsafeEntry},
      {"a backslash", {ZipEntry::file("..\\outside\\z", "evil")}, ArchiveError::Case::unsafeEntry},
      {"a link out, then a file through it",
       {ZipEntry::link("set", "../outside"), ZipEntry::file("set/w", "evil")},
       ArchiveError::Case::unsupportedEntry},
  };
  const auto before = outsideDestination();
  for (const auto& c : cases) {
    // The cases can share one destination because the first entry of each archive is already
    // refused. In the link case the file behind the link is never reached.
    const auto failure = unpack(c.entries);
    ASSERT_TRUE(failure.has_value()) << c.what;
    ASSERT_TRUE(failure->is<ArchiveError>()) << c.what << ": " << failure->description();
    EXPECT_EQ(failure->as<ArchiveError>().kind, c.expected) << c.what << ": " << failure->description();
    EXPECT_EQ(outsideDestination(), before) << c.what;
    EXPECT_EQ(testing::readText(root / "outside/keep"), "untouched") << c.what;
    EXPECT_EQ(checkUnpackedFolder(destination()), std::nullopt) << c.what;
  }
}

TEST_F(Unpacking, LimitsCountEntriesAndUnpackedBytes) {
  ArchiveLimits two{2, 1024};
  // Each file counts as one item, so the third makes 3 against a limit of 2, long before the bytes
  // matter.
  auto failure = unpack({ZipEntry::file("a", "1"), ZipEntry::file("b", "2"), ZipEntry::file("c", "3")}, two);
  ASSERT_TRUE(failure && failure->is<ArchiveError>()) << testing::describe(failure);
  EXPECT_EQ(failure->as<ArchiveError>().kind, ArchiveError::Case::tooManyEntries);

  // "a" fits with 600 of 1024 bytes, which leaves 424 for "b" with its 600. The sum over all
  // entries is limited, not each file alone, and the error names the entry that crossed it.
  failure = unpack({ZipEntry::file("a", std::string(600, 'x')), ZipEntry::file("b", std::string(600, 'y'))}, two);
  ASSERT_TRUE(failure && failure->is<ArchiveError>()) << testing::describe(failure);
  EXPECT_EQ(failure->as<ArchiveError>().kind, ArchiveError::Case::tooLarge);
  EXPECT_EQ(failure->as<ArchiveError>().path, "b");
}

// "a/a/.../a" with `parts` name parts.
std::string nameOfParts(std::size_t parts, const std::string& last = "f") {
  std::string name;
  // Starts at 1 because `last` is a part too: 3 parts give "a/a/f".
  for (std::size_t i = 1; i < parts; ++i) name += "a/";
  return name + last;
}

TEST_F(Unpacking, DepthAndImpliedFoldersAreBoundedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    ArchiveLimits limits;
    std::optional<ArchiveError::Case> expected;  // nothing: unpacked
  };
  // Limits given as {10, 1024} keep the default of 64 name parts. A file of 10 parts implies 9
  // folders and makes 10 items, just allowed; one of 11 parts makes 11. In the case of a named
  // folder that is one over, "a/b/x" counts 3, the folder "a/b/" adds none and "a/y" makes the
  // fourth, although the archive has only 3 entries.
  const std::vector<Case> cases = {
      {"64 parts", {ZipEntry::file(nameOfParts(64), "x")}, {}, std::nullopt},
      {"65 parts", {ZipEntry::file(nameOfParts(65), "x")}, {}, ArchiveError::Case::unsafeEntry},
      {"a folder of 65 parts", {ZipEntry::folder(nameOfParts(65) + "/")}, {}, ArchiveError::Case::unsafeEntry},
      {"1,500 parts", {ZipEntry::file(nameOfParts(1500), "x")}, {}, ArchiveError::Case::unsafeEntry},
      {"a part of 256 bytes", {ZipEntry::file("a/" + std::string(256, 'n'), "x")}, {}, ArchiveError::Case::unsafeEntry},
      {"9 implied folders and the file", {ZipEntry::file(nameOfParts(10), "x")}, {10, 1024}, std::nullopt},
      {"10 implied folders and the file", {ZipEntry::file(nameOfParts(11), "x")}, {10, 1024},
       ArchiveError::Case::tooManyEntries},
      {"shared folders count once",
       {ZipEntry::file("a/b/x", "1"), ZipEntry::file("a/b/y", "2")}, {4, 1024}, std::nullopt},
      {"a folder named and implied counts once",
       {ZipEntry::folder("a/"), ZipEntry::folder("a/b/"), ZipEntry::file("a/b/x", "1")}, {3, 1024}, std::nullopt},
      {"a folder named and implied counts once, one over",
       {ZipEntry::file("a/b/x", "1"), ZipEntry::folder("a/b/"), ZipEntry::file("a/y", "2")}, {3, 1024},
       ArchiveError::Case::tooManyEntries},
      {"shared folders count once, one over",
       {ZipEntry::file("a/b/x", "1"), ZipEntry::file("a/b/y", "2")}, {3, 1024}, ArchiveError::Case::tooManyEntries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // What an earlier case unpacked has to go, or the check for an empty destination would find
    // it.
    removeTreeOrFail(destination());
    fs::create_directory(destination());
    const auto failure = unpack(c.entries, c.limits);
    if (!c.expected) {
      EXPECT_FALSE(failure) << testing::describe(failure);
      continue;
    }
    ASSERT_TRUE(failure && failure->is<ArchiveError>()) << testing::describe(failure);
    EXPECT_EQ(failure->as<ArchiveError>().kind, *c.expected) << failure->description();
    // Only checked for a single entry, because entries unpacked before the refused one stay in the
    // destination.
    if (c.entries.size() == 1) {
      EXPECT_TRUE(fs::is_empty(destination())) << "nothing of the entry is written";
    }
  }
}

TEST_F(Unpacking, AnEntryOfAGigabyteIsRefusedBeforeItFillsTheDisk) {
  // 2^30 bytes are four times the default limit of 256 MiB.
  writeArchive(testing::zipOfZeros("huge.bin", std::uint64_t{1} << 30));
  const auto failure = testing::thrownError([&] { unpackZipArchive(archive(), destination()); });
  ASSERT_TRUE(failure && failure->is<ArchiveError>()) << testing::describe(failure);
  EXPECT_EQ(failure->as<ArchiveError>().kind, ArchiveError::Case::tooLarge);
  // Refused on what it declares, before a byte of it is written.
  EXPECT_FALSE(fs::exists(destination() / "huge.bin"));
}

TEST_F(Unpacking, BytesThatAreNoZipArchiveAreUnreadable) {
  // An empty file, a zip signature with nonsense after it, and plain text. The space after \x04 is
  // needed: the "b" of "broken" is a hex digit and would otherwise become part of the escape.
  for (const std::string& bytes : {std::string(), std::string("PK\x03\x04 broken"), std::string(300, 'z')}) {
    testing::writeText(archive(), bytes);
    const auto failure = testing::thrownError([&] { unpackZipArchive(archive(), destination()); });
    ASSERT_TRUE(failure && failure->is<ArchiveError>()) << testing::describe(failure);
    EXPECT_EQ(failure->as<ArchiveError>().kind, ArchiveError::Case::unreadable);
  }
}

TEST_F(Unpacking, TheWalkRefusesLinksOddItemsAndSecondNames) {
  fs::create_directories(destination() / "set/model");
  testing::writeText(destination() / "set/model/a.png", "A");
  // The tree passes before anything is planted, so each refusal below is due to the planted item.
  ASSERT_EQ(checkUnpackedFolder(destination()), std::nullopt);

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  };
  // The dangling link shows that the item itself is judged, not its target. The second name is a
  // regular file in every other respect and is told apart only by its link count of 2.
  const std::vector<Case> cases = {
      {"a link to a folder outside", [&](const fs::path& at) { fs::create_directory_symlink(root / "outside", at); }},
      {"a link to a file outside", [&](const fs::path& at) { fs::create_symlink(root / "outside/keep", at); }},
      {"a dangling link", [&](const fs::path& at) { fs::create_symlink(root / "nowhere", at); }},
      {"a second name of a file outside", [&](const fs::path& at) { fs::create_hard_link(root / "outside/keep", at); }},
      {"a pipe", [&](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    const fs::path at = destination() / "set/model/planted";
    c.plant(at);
    const auto refused = checkUnpackedFolder(destination());
    ASSERT_TRUE(refused && refused->is<ArchiveError>()) << c.what;
    EXPECT_EQ(refused->as<ArchiveError>().kind, ArchiveError::Case::unexpectedItem) << c.what;
    EXPECT_EQ(refused->as<ArchiveError>().path, at.string()) << c.what;
    // Frees the name for the next case. This removes the link or the extra name, not the file
    // outside that it leads to.
    fs::remove(at);
  }
  // The target is a proper folder without odd items, so only the link at the top can be the reason
  // for the refusal.
  fs::create_directory_symlink(root / "outside", root / "linked");
  EXPECT_TRUE(checkUnpackedFolder(root / "linked").has_value());  // the folder itself no link either
}

}  // namespace
}  // namespace omcore
