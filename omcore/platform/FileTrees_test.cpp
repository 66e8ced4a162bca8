// Walking and removing trees of any depth with few descriptors, never following a link.

#include "omcore/platform/FileTrees.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/DeepTrees.h"
#include "testing/TempDir.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;

// The paths go into a set, so comparisons don't depend on the order in which siblings are visited.
// `failure`, when given, gets the walk's result even when that is nullopt. A caller that leaves it
// out notices a failed walk only by items that are missing.
std::set<std::string> walked(const fs::path& folder, std::optional<FileError>* failure = nullptr) {
  std::set<std::string> items;
  auto result = walkTree(folder, [&](const TreeItem& item) {
    items.insert(item.relative);
    return TreeWalkStep::proceed;
  });
  if (failure) *failure = result;
  return items;
}

TEST(FileTrees, TreesDeeperThanDescriptorsAndPathsAreWalkedAndRemoved) {
  testing::TempDir root;
  const testing::DescriptorLimit limit(1024);
  // 1,100 levels: more than 1,024 descriptors, and a path of 4,400 bytes, longer than a path may be.
  testing::makeFolderChain(root.path(), 1100, "ddd", "bottom.png");
  fs::create_directory(root / "side");
  testing::makeFolderChain(root / "side", 20);

  std::size_t items = 0;
  std::size_t deepest = 0;
  std::size_t files = 0;
  const auto failure = walkTree(root.path(), [&](const TreeItem& item) {
    ++items;
    deepest = std::max(deepest, item.depth);
    if (S_ISREG(item.info.st_mode)) {
      ++files;
      // The chain's folders lie at depths 1 to 1,100, so the file in the last of them is at 1,101.
      EXPECT_EQ(item.depth, 1101u);
      EXPECT_TRUE(item.relative.ends_with("/ddd/bottom.png"));
    }
    return TreeWalkStep::proceed;
  });
  ASSERT_FALSE(failure) << errorDescription(*failure);
  // The chain gives 1,100 folders and one file; "side" gives itself and the 20 folders in it.
  EXPECT_EQ(items, 1101u + 21u);
  EXPECT_EQ(deepest, 1101u);
  EXPECT_EQ(files, 1u);

  EXPECT_EQ(removeTree(root / "ddd"), std::nullopt);
  EXPECT_FALSE(fs::exists(root / "ddd"));
  EXPECT_EQ(walked(root.path()).size(), 21u) << "the tree beside it stays";
}

TEST(FileTrees, LinksAreItemsNeverFollowed) {
  testing::TempDir root;
  fs::create_directories(root / "outside/inner");
  testing::writeText(root / "outside/inner/keep", "untouched");
  fs::create_directories(root / "tree/a");
  testing::writeText(root / "tree/a/file", "x");
  // Both links point out of "tree". Following this one would add "a/folder-link/inner" to the
  // walk, and would delete "keep" during the removal.
  fs::create_directory_symlink(root / "outside", root / "tree/a/folder-link");
  fs::create_symlink(root / "outside/inner/keep", root / "tree/file-link");

  EXPECT_EQ(walked(root / "tree"), (std::set<std::string>{"a", "a/file", "a/folder-link", "file-link"}));
  EXPECT_EQ(removeTree(root / "tree"), std::nullopt);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree")));
  EXPECT_EQ(testing::readText(root / "outside/inner/keep"), "untouched");

  // A link given as the tree goes itself; what it points at stays.
  fs::create_directory_symlink(root / "outside", root / "link");
  EXPECT_EQ(removeTree(root / "link"), std::nullopt);
  // `symlink_status` looks at the link itself. Plain `exists` follows it, so a link left dangling
  // because its target was deleted would look removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
  EXPECT_TRUE(fs::exists(root / "outside/inner/keep"));
  std::optional<FileError> failure;
  // Only the failure matters here. Walking needs a folder, while `removeTree` also takes a single
  // file, as the next test shows.
  walked(root / "outside/inner/keep", &failure);
  EXPECT_TRUE(failure.has_value()) << "a file is no tree to walk";
}

TEST(FileTrees, WhatIsMissingIsNoFailureAndAWalkCanStopOrPassOver) {
  testing::TempDir root;
  EXPECT_EQ(removeTree(root / "missing"), std::nullopt);
  testing::writeText(root / "file", "x");
  EXPECT_EQ(removeTree(root / "file"), std::nullopt);
  EXPECT_FALSE(fs::exists(root / "file"));

  fs::create_directories(root / "t/skip/inner");
  fs::create_directories(root / "t/walk/inner");
  std::set<std::string> seen;
  EXPECT_EQ(walkTree(root / "t",
                     [&](const TreeItem& item) {
                       seen.insert(item.relative);
                       // The answer for "skip" comes after its own visit, so "skip" is in the set
                       // and "skip/inner" is not.
                       return item.relative == "skip" ? TreeWalkStep::skipContents : TreeWalkStep::proceed;
                     }),
            std::nullopt);
  EXPECT_EQ(seen, (std::set<std::string>{"skip", "walk", "walk/inner"}));
  std::size_t visits = 0;
  // "t" holds two folders directly, so a walk that ignored `stop` would count more than one visit.
  // Stopping is the visitor's choice and is answered as success.
  EXPECT_EQ(walkTree(root / "t", [&](const TreeItem&) { return ++visits == 1 ? TreeWalkStep::stop : TreeWalkStep::proceed; }),
            std::nullopt);
  EXPECT_EQ(visits, 1u);
}

}  // namespace
}  // namespace omcore
