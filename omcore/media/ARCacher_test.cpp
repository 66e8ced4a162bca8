// The AR cache with the default unpacker and with delegates that misbehave: stores, reads, the
// flush, hostile archives and names, overlapping stores, and the modes of what it makes.

#include "omcore/media/ARCacher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "omcore/platform/Crypto.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/Cacher.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/TestArchives.h"
#include "testing/TestData.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;

ARModel arModel(std::string name, std::vector<std::string> markers) {
  ARModel model;
  model.name = std::move(name);
  model.markerFilePaths = std::move(markers);
  return model;
}

ARSet arSet(std::string name, std::vector<ARModel> models) {
  ARSet set;
  set.name = std::move(name);
  set.models = std::move(models);
  return set;
}

Data bytesOf(const std::string& text) { return dataFromString(text); }

// Hands the progress callback to the test instead of reporting: the test reports what it wants,
// when it wants. The archive is unpacked (by the default unpacker) before `unpackArchive` returns.
class HeldProgressDelegate : public ARCacherDelegate {
 public:
  void unpackArchive(const fs::path& at, const fs::path& destination, bool overwrite,
                     const std::optional<std::string>& password, std::function<void(double)> progress,
                     std::function<void(const fs::path&)> fileOutput) override {
    DefaultARCacherDelegate().unpackArchive(at, destination, overwrite, password, nullptr, fileOutput);
    held.set_value(std::move(progress));
  }
  std::promise<std::function<void(double)>> held;
};

// Unpacks, then puts something into the unpacked folder before reporting 1.0.
class PlantingDelegate : public ARCacherDelegate {
 public:
  explicit PlantingDelegate(std::function<void(const fs::path&)> plant) : plant_(std::move(plant)) {}
  void unpackArchive(const fs::path& at, const fs::path& destination, bool overwrite,
                     const std::optional<std::string>& password, std::function<void(double)> progress,
                     std::function<void(const fs::path&)> fileOutput) override {
    DefaultARCacherDelegate().unpackArchive(at, destination, overwrite, password, nullptr, fileOutput);
    plant_(destination);
    progress(1.0);
  }

 private:
  std::function<void(const fs::path&)> plant_;
};

class ThrowingDelegate : public ARCacherDelegate {
 public:
  void unpackArchive(const fs::path&, const fs::path&, bool, const std::optional<std::string>&,
                     std::function<void(double)>, std::function<void(const fs::path&)>) override {
    throw Error(GenericError{"cannot start"});
  }
};

class ARCacherTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    openSharedDatabase();  // scenes under URL keys are recorded in the file cache's table
    fs::create_directories(root / "outside");
    testing::writeText(root / "outside/keep", "untouched");
  }

  Result<ARMarkerMap> storeMarkers(const std::vector<ZipEntry>& entries, const std::vector<ARSet>& sets,
                                   std::shared_ptr<ARCacherDelegate> delegate = std::make_shared<DefaultARCacherDelegate>()) {
    return testing::settle(cache->saveMarkers(testing::zipArchive(entries), sets, std::move(delegate)));
  }

  Result<Data> storeModel(const std::vector<ZipEntry>& entries, const std::string& key,
                          std::shared_ptr<ARCacherDelegate> delegate = std::make_shared<DefaultARCacherDelegate>()) {
    return testing::settle(cache->saveModelData(testing::zipArchive(entries), key, std::move(delegate)));
  }

  fs::path markers() const { return FileLocations::cachesDirectory() / "AR"; }
  fs::path scratch() const { return FileLocations::documentsDirectory() / "AR"; }

  // What a store left in Documents/AR: nothing, once it has ended.
  std::vector<std::string> scratchLeft() const {
    std::vector<std::string> left;
    std::error_code error;
    for (fs::directory_iterator item(scratch(), error), end; !error && item != end; item.increment(error)) {
      left.push_back(item->path().filename().string());
    }
    return left;
  }

  // Everything under the test's root but Documents/AR and Caches/AR and the database and preferences
  // the fixture keeps: what the cache may not touch.
  std::set<std::string> othersUnderRoot() const {
    std::set<std::string> items;
    for (const auto& item : fs::recursive_directory_iterator(root.path())) {
      const std::string relative = item.path().lexically_relative(root.path()).string();
      if (relative.starts_with("Documents/AR") || relative.starts_with("Caches/AR") ||
          relative.starts_with("Documents/OMCoreFramework")) {
        continue;
      }
      items.insert(relative);
    }
    return items;
  }

  std::shared_ptr<ARCacher> cache = std::make_shared<ARCacher>();
};

const std::vector<ARSet> kOneMarker = {arSet("S", {arModel("M", {"a.png"})})};

TEST_F(ARCacherTest, OnlyTheFirstReportOfCompletionFinishesTheStore) {
  auto delegate = std::make_shared<HeldProgressDelegate>();
  auto held = delegate->held.get_future();
  std::atomic<int> completions{0};
  std::promise<Result<ARMarkerMap>> completed;
  cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/a.png", "A")}), kOneMarker, delegate,
                     [&](Result<ARMarkerMap> result) {
                       if (++completions == 1) completed.set_value(std::move(result));
                     });
  ASSERT_EQ(held.wait_for(testing::kSettleTimeout), std::future_status::ready);
  auto progress = held.get();

  progress(0.5);
  EXPECT_EQ(completions.load(), 0);
  EXPECT_FALSE(fs::exists(markers() / "S"));
  EXPECT_EQ(scratchLeft().size(), 2u);  // the archive and its unpacked folder

  progress(1.0);
  progress(1.0);
  auto result = completed.get_future().get();
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.resolve()->at("a.png"), bytesOf("A"));
  EXPECT_EQ(completions.load(), 1);
  EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(ARCacherTest, AModelWithoutMarkersGetsItsFolderAndAnEmptyMap) {
  auto result = storeMarkers({ZipEntry::folder("S/")}, {arSet("S", {arModel("M", {})})});
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_TRUE(result.resolve()->empty());
  EXPECT_TRUE(fs::is_directory(markers() / "S/M"));
}

TEST_F(ARCacherTest, AMissingMarkerFailsTheStoreAndKeepsWhatWasPlacedBeforeIt) {
  const std::vector<ARSet> sets = {arSet("S", {arModel("M", {"a.png", "b.png", "c.png"})})};
  auto result = storeMarkers({ZipEntry::file("S/M/a.png", "A"), ZipEntry::file("S/M/c.png", "C")}, sets);
  ASSERT_FALSE(result.isSuccess());
  ASSERT_TRUE(result.error()->is<FileError>()) << result.error()->description();
  EXPECT_EQ(result.error()->as<FileError>().code, ENOENT);
  EXPECT_EQ(testing::readText(markers() / "S/M/a.png"), "A");
  EXPECT_FALSE(fs::exists(markers() / "S/M/c.png"));
  EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(ARCacherTest, ACachedMarkerIsReplacedAndReadBack) {
  ASSERT_TRUE(storeMarkers({ZipEntry::file("S/M/a.png", "old")}, kOneMarker).isSuccess());
  auto result = storeMarkers({ZipEntry::file("S/M/a.png", "new")}, kOneMarker);
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.resolve()->at("a.png"), bytesOf("new"));
  EXPECT_EQ(cache->readMarkers(kOneMarker), *result.resolve());
}

TEST_F(ARCacherTest, ReadingMarkersNeedsEveryOneOfThem) {
  EXPECT_TRUE(cache->readMarkers({}).empty());
  ASSERT_TRUE(storeMarkers({ZipEntry::file("S/M/a.png", "A"), ZipEntry::file("S/M/dir/b.png", "B")},
                           {arSet("S", {arModel("M", {"a.png", "dir/b.png"})})})
                  .isSuccess());
  const auto both = cache->readMarkers({arSet("S", {arModel("M", {"a.png", "dir/b.png"})})});
  EXPECT_EQ(both.size(), 2u);
  EXPECT_EQ(both.at("dir/b.png"), bytesOf("B"));
  EXPECT_TRUE(testing::throwsErrorOf<FileError>(
      [&] { (void)cache->readMarkers({arSet("S", {arModel("M", {"a.png", "gone.png"})})}); }));
}

TEST_F(ARCacherTest, ModelScenesAreCachedUnderTheirKeys) {
  struct Case {
    std::string key;
    std::optional<std::string> fileName;  // for keys that do not read as a URL
  };
  const std::vector<Case> cases = {
      {"https://files.test/models/chair.glb?token=1", std::nullopt},
      {"model key.glb", "model key.glb"},
      {"../../x y", sha256Hex(std::string("../../x y"))},
      {"a/b c", sha256Hex(std::string("a/b c"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cache->readModelData(c.key), std::nullopt) << c.key;
    auto result = storeModel({ZipEntry::file("scene.glb", "scene of " + c.key)}, c.key);
    ASSERT_TRUE(result.isSuccess()) << c.key << ": " << testing::describe(result.error());
    EXPECT_EQ(*result.resolve(), bytesOf("scene of " + c.key));
    EXPECT_EQ(cache->readModelData(c.key), bytesOf("scene of " + c.key)) << c.key;
    const auto file = cache->fileUrlForModel(c.key);
    ASSERT_TRUE(file.has_value()) << c.key;
    EXPECT_EQ(file->parent_path(), Cacher::shared()->destination()) << c.key;
    if (c.fileName) {
      EXPECT_EQ(file->filename(), *c.fileName) << c.key;
    }
  }
  EXPECT_FALSE(fs::exists(root / "x y"));
  EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(ARCacherTest, AModelArchiveWithoutASceneFailsAndLeavesNothing) {
  auto result = storeModel({ZipEntry::file("other.bin", "x")}, "key");
  ASSERT_FALSE(result.isSuccess());
  EXPECT_TRUE(result.error()->is<FileError>()) << result.error()->description();
  EXPECT_EQ(cache->readModelData("key"), std::nullopt);
  EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(ARCacherTest, FlushKeepsOnlyTheModelsMarkers) {
  fs::create_directories(markers() / "S/M/dir");
  fs::create_directories(markers() / "S/M/junk");
  fs::create_directories(markers() / "S/Other");
  for (const char* file : {"S/M/a.png", "S/M/b.png", "S/M/dir/c.png", "S/M/dir/d.png", "S/M/junk/e.png", "S/Other/f.png"}) {
    testing::writeText(markers() / file, file);
  }
  fs::create_symlink(root / "outside/keep", markers() / "S/M/link");
  cache->flushUnwantedMarkers({arSet("S", {arModel("M", {"a.png", "dir/c.png"}), arModel("NoFolder", {"x.png"})})});
  std::set<std::string> left;
  for (const auto& item : fs::recursive_directory_iterator(markers())) {
    left.insert(item.path().lexically_relative(markers()).string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"S", "S/M", "S/M/a.png", "S/M/dir", "S/M/dir/c.png", "S/Other", "S/Other/f.png"}));
  EXPECT_EQ(testing::readText(root / "outside/keep"), "untouched");
}

TEST_F(ARCacherTest, HostileArchivesFailWithoutTouchingAnythingElse) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  const std::vector<Case> cases = {
      {"a parent segment", {ZipEntry::file("../../../outside/x", "evil"), ZipEntry::file("S/M/a.png", "A")}},
      {"an absolute path", {ZipEntry::file((root / "outside/abs").string(), "evil")}},
      {"a link out", {ZipEntry::link("S", (root / "outside").string()), ZipEntry::file("S/M/a.png", "A")}},
  };
  const auto before = othersUnderRoot();
  for (const auto& c : cases) {
    auto result = storeMarkers(c.entries, kOneMarker);
    ASSERT_FALSE(result.isSuccess()) << c.what;
    EXPECT_TRUE(result.error()->is<ArchiveError>()) << c.what << ": " << result.error()->description();
    EXPECT_EQ(othersUnderRoot(), before) << c.what;
    EXPECT_FALSE(fs::exists(markers() / "S/M/a.png")) << c.what;
    EXPECT_TRUE(scratchLeft().empty()) << c.what;
  }

  auto bomb = testing::settle(
      cache->saveModelData(testing::zipOfZeros("scene.glb", std::uint64_t{1} << 30), "big", std::make_shared<DefaultARCacherDelegate>()));
  ASSERT_FALSE(bomb.isSuccess());
  ASSERT_TRUE(bomb.error()->is<ArchiveError>()) << bomb.error()->description();
  EXPECT_EQ(bomb.error()->as<ArchiveError>().kind, ArchiveError::Case::tooLarge);
  EXPECT_EQ(othersUnderRoot(), before);
  EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(ARCacherTest, WhatAnUnpackerLeavesIsWalkedBeforeAnythingIsReadOrMoved) {
  auto planting = std::make_shared<PlantingDelegate>([&](const fs::path& unpacked) {
    fs::remove(unpacked / "S/M/a.png");
    fs::create_symlink(root / "outside/keep", unpacked / "S/M/a.png");
  });
  auto result = storeMarkers({ZipEntry::file("S/M/a.png", "A")}, kOneMarker, planting);
  ASSERT_FALSE(result.isSuccess());
  ASSERT_TRUE(result.error()->is<ArchiveError>()) << result.error()->description();
  EXPECT_EQ(result.error()->as<ArchiveError>().kind, ArchiveError::Case::unexpectedItem);
  EXPECT_FALSE(fs::exists(markers() / "S/M/a.png"));
  EXPECT_EQ(testing::readText(root / "outside/keep"), "untouched");
  EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(ARCacherTest, HostileNamesFailBeforeAnythingIsWritten) {
  const std::vector<std::vector<ARSet>> cases = {
      {arSet("..", {arModel("M", {"a.png"})})},
      {arSet("S", {arModel("a/b", {"a.png"})})},
      {arSet("S", {arModel("M", {"../../x"})})},
      {arSet("S", {arModel("M", {"/etc/passwd"})})},
      {arSet("", {})},
      {arSet("S", {arModel("M", {std::string("a\0b", 3)})})},
      {arSet("S\\..", {})},
  };
  const auto before = othersUnderRoot();
  for (const auto& sets : cases) {
    auto result = storeMarkers({ZipEntry::file("S/M/a.png", "A")}, sets);
    ASSERT_FALSE(result.isSuccess());
    ASSERT_TRUE(result.error()->is<ARCacheError>()) << result.error()->description();
    EXPECT_EQ(result.error()->as<ARCacheError>().kind, ARCacheError::Case::unsafeName);
    EXPECT_TRUE(testing::throwsErrorOf<ARCacheError>([&] { (void)cache->readMarkers(sets); }));
    EXPECT_TRUE(testing::throwsErrorOf<ARCacheError>([&] { cache->flushUnwantedMarkers(sets); }));
  }
  EXPECT_FALSE(fs::exists(scratch()));
  EXPECT_FALSE(fs::exists(markers()));
  EXPECT_EQ(othersUnderRoot(), before);
}

TEST_F(ARCacherTest, WithoutADelegateOrWhenItThrowsTheStoreFailsAndCleansUp) {
  auto none = storeMarkers({ZipEntry::file("S/M/a.png", "A")}, kOneMarker, nullptr);
  ASSERT_FALSE(none.isSuccess());
  EXPECT_EQ(*none.error(), (ARCacheError{ARCacheError::Case::noUnpacker, ""}));
  EXPECT_FALSE(fs::exists(scratch()));

  auto thrown = storeModel({ZipEntry::file("scene.glb", "x")}, "key", std::make_shared<ThrowingDelegate>());
  ASSERT_FALSE(thrown.isSuccess());
  EXPECT_EQ(*thrown.error(), GenericError{"cannot start"});
  EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(ARCacherTest, LeftoversOfAnEarlierProcessGoAtTheFirstStore) {
  fs::create_directories(scratch() / "0A1B-OLD/S");
  testing::writeText(scratch() / "0A1B-OLD.zip", "old archive");
  fs::create_symlink(root / "outside", scratch() / "link");
  ASSERT_TRUE(storeMarkers({ZipEntry::file("S/M/a.png", "A")}, kOneMarker).isSuccess());
  EXPECT_TRUE(scratchLeft().empty());
  EXPECT_EQ(testing::readText(root / "outside/keep"), "untouched");
}

TEST_F(ARCacherTest, OverlappingStoresBothCompleteAndEachMarkerIsWhole) {
  const std::vector<ARSet> first = {arSet("S", {arModel("M", {"a.png", "b.png"})})};
  const std::vector<ARSet> second = {arSet("S", {arModel("M", {"b.png", "c.png"})}), arSet("T", {arModel("M", {"a.png"})})};
  const std::string big(256 * 1024, '1');
  const std::string other(256 * 1024, '2');
  std::vector<Promise<ARMarkerMap>> stores;
  for (int round = 0; round < 4; ++round) {
    stores.push_back(cache->saveMarkers(
        testing::zipArchive({ZipEntry::file("S/M/a.png", big), ZipEntry::file("S/M/b.png", big)}), first,
        std::make_shared<DefaultARCacherDelegate>()));
    stores.push_back(cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/b.png", other),
                                                             ZipEntry::file("S/M/c.png", other),
                                                             ZipEntry::file("T/M/a.png", other)}),
                                        second, std::make_shared<DefaultARCacherDelegate>()));
  }
  for (const auto& store : stores) {
    auto result = testing::settle(store);
    EXPECT_TRUE(result.isSuccess()) << testing::describe(result.error());
  }
  EXPECT_EQ(testing::readText(markers() / "S/M/a.png"), big);
  EXPECT_EQ(testing::readText(markers() / "S/M/b.png"), other);  // the last store asked for wins
  EXPECT_EQ(testing::readText(markers() / "S/M/c.png"), other);
  EXPECT_EQ(testing::readText(markers() / "T/M/a.png"), other);
  EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(ARCacherTest, WhatTheCacheMakesIsPrivateUnderAnOpenUmask) {
  const ::mode_t old = ::umask(022);
  auto delegate = std::make_shared<HeldProgressDelegate>();
  auto held = delegate->held.get_future();
  auto store = cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/dir/a.png", "A")}),
                                  {arSet("S", {arModel("M", {"dir/a.png"})})}, delegate);
  ASSERT_EQ(held.wait_for(testing::kSettleTimeout), std::future_status::ready);
  auto progress = held.get();
  std::vector<std::pair<fs::path, fs::file_status>> scratchItems;
  for (const auto& item : fs::recursive_directory_iterator(scratch())) {
    scratchItems.emplace_back(item.path(), fs::symlink_status(item.path()));
  }
  progress(1.0);
  auto model = storeModel({ZipEntry::file("scene.glb", "x")}, "plain key");
  ::umask(old);
  ASSERT_TRUE(testing::settle(store).isSuccess());
  ASSERT_TRUE(model.isSuccess());

  const auto folder = fs::perms::owner_all;
  const auto file = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_FALSE(scratchItems.empty());
  for (const auto& [item, status] : scratchItems) {
    EXPECT_EQ(status.permissions(), fs::is_directory(status) ? folder : file) << item;
  }
  EXPECT_EQ(fs::status(scratch()).permissions(), folder);
  for (const char* path : {"", "S", "S/M", "S/M/dir"}) {
    EXPECT_EQ(fs::status(markers() / path).permissions(), folder) << path;
  }
  EXPECT_EQ(fs::status(markers() / "S/M/dir/a.png").permissions(), file);
  EXPECT_EQ(fs::status(Cacher::shared()->destination() / "plain key").permissions(), file);
}

TEST_F(ARCacherTest, TheCompletionFormSettlesOnceOffTheCallersThread) {
  auto delivery = testing::deliver<ARMarkerMap>([&](auto completion) {
    cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/a.png", "A")}), kOneMarker,
                       std::make_shared<DefaultARCacherDelegate>(), completion);
  });
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  EXPECT_FALSE(delivery.inline_);
}

}  // namespace
}  // namespace omcore
