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
#include "omcore/platform/internal/HostCalls.h"
#include "omcore/storage/Cacher.h"
#include "testing/ARUnpackers.h"
#include "testing/Await.h"
#include "testing/DeepTrees.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/FilesTest.h"
#include "testing/Latch.h"
#include "testing/TestArchives.h"
#include "testing/TestData.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;

// Only the name and the marker paths are set; other fields keep their defaults. Models stored by
// file key don't come through here, because `storeModel` takes the key itself.
ARModel arModel(std::string name, std::vector<std::string> markers) {
  ARModel model;
  model.name = std::move(name);
  model.markerFilePaths = std::move(markers);
  return model;
}

// `arSet("S", {arModel("M", {"a.png"})})` stands for one marker, which is S/M/a.png both inside
// the archive and below Caches/AR.
ARSet arSet(std::string name, std::vector<ARModel> models) {
  ARSet set;
  set.name = std::move(name);
  set.models = std::move(models);
  return set;
}

Data bytesOf(const std::string& text) { return dataFromString(text); }

using testing::HangingDelegate;
using testing::HeldProgressDelegate;
using testing::PlantingDelegate;
using testing::ThrowingDelegate;

// A completion that keeps the first result it is given and counts every call.
struct CountedCompletion {
  // The function holds a plain pointer to this object, so the object must outlive the last call.
  // `++calls == 1` is true for exactly one caller even when two threads complete at once, and that
  // keeps `set_value` to a single use; a second one would throw `std::future_error`.
  ARCacher::MarkersCompletion function() {
    return [this](Result<ARMarkerMap> result) {
      if (++calls == 1) first.set_value(std::move(result));
    };
  }
  // Atomic because the completion runs on whichever thread finishes the store, while the test
  // reads the count from its own.
  std::atomic<int> calls{0};
  // `get_future` may be called once per promise, so a test takes the future a single time and
  // keeps it.
  std::promise<Result<ARMarkerMap>> first;
};

// Sets the unpack time-out for a test, and restores the default after it.
class UnpackTimeout {
 public:
  // The setting is process-wide, and a store reads it only when its delegate is called. The guard
  // therefore has to live until the stores under test have reached their delegates, not just until
  // they are asked for.
  explicit UnpackTimeout(std::chrono::milliseconds timeout) { ARCacher::setUnpackTimeout(timeout); }
  // A time of zero restores the default of 120 seconds, so no test has to remember the earlier
  // value.
  ~UnpackTimeout() { ARCacher::setUnpackTimeout(std::chrono::milliseconds(0)); }
};

// Stores go through `storeMarkers` and `storeModel`, which block until the store has settled;
// tests that must look at a store half-way call `cache` directly. Afterwards `scratchLeft` shows
// what stayed in Documents/AR, and `othersUnderRoot` shows whether anything was made or removed
// elsewhere.
class ARCacherTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    openSharedDatabase();  // scenes under URL keys are recorded in the file cache's table
    // A target for links and escaping paths. A test that plants a link to outside/keep reads the
    // file again afterwards: any text but "untouched" means the link was followed when writing,
    // and a missing file means it was followed when deleting.
    fs::create_directories(root / "outside");
    testing::writeText(root / "outside/keep", "untouched");
  }

  // The default argument is evaluated at each call, so each store gets an unpacker of its own.
  // Passing `nullptr` explicitly is different from leaving it out: it reaches the cache and gives
  // the `noUnpacker` failure.
  Result<ARMarkerMap> storeMarkers(const std::vector<ZipEntry>& entries, const std::vector<ARSet>& sets,
                                   std::shared_ptr<ARCacherDelegate> delegate = std::make_shared<DefaultARCacherDelegate>()) {
    return testing::settle(cache->saveMarkers(testing::zipArchive(entries), sets, std::move(delegate)));
  }

  // `key` is the model's file key, not a name inside the archive; the scene is looked for as
  // "scene.glb" whatever the key is.
  Result<Data> storeModel(const std::vector<ZipEntry>& entries, const std::string& key,
                          std::shared_ptr<ARCacherDelegate> delegate = std::make_shared<DefaultARCacherDelegate>()) {
    return testing::settle(cache->saveModelData(testing::zipArchive(entries), key, std::move(delegate)));
  }

  // Asked from `FileLocations` at each call, as the cache does, so both look at the folders in
  // force for the running test.
  fs::path markers() const { return FileLocations::cachesDirectory() / "AR"; }
  fs::path scratch() const { return FileLocations::documentsDirectory() / "AR"; }

  // What a store left in Documents/AR: nothing, once it has ended.
  std::vector<std::string> scratchLeft() const {
    std::vector<std::string> left;
    std::error_code error;
    // The forms taking an `error_code` let this run when Documents/AR does not exist: the loop
    // ends at once and the list is empty. An empty list thus means "absent or empty", and tests
    // that need to tell the two apart check `fs::exists(scratch())`.
    for (fs::directory_iterator item(scratch(), error), end; !error && item != end; item.increment(error)) {
      left.push_back(item->path().filename().string());
    }
    return left;
  }

  // Everything under the test's root but Documents/AR and Caches/AR and the database and preferences
  // the fixture keeps: what the cache may not touch.
  std::set<std::string> othersUnderRoot() const {
    std::set<std::string> items;
    // The iterator does not descend into linked folders by default. The set holds paths and no
    // contents, so comparing it before and after a store finds items added or removed, while
    // changed bytes have to be checked by reading the file.
    for (const auto& item : fs::recursive_directory_iterator(root.path())) {
      const std::string relative = item.path().lexically_relative(root.path()).string();
      // Paths are compared relative to the root, so an archive entry that climbed out to the
      // root's "outside" folder would show up here as "outside/x".
      if (relative.starts_with("Documents/AR") || relative.starts_with("Caches/AR") ||
          relative.starts_with("Documents/OMCoreFramework")) {
        continue;
      }
      items.insert(relative);
    }
    return items;
  }

  // GoogleTest builds a new fixture for each test, so each starts with an empty queue of stores.
  // The time-out, the thread pool and the once-only removal of leftovers belong to the process and
  // are not renewed with it. This runs before `SetUp`, which works because the cache asks for its
  // folders at each use.
  std::shared_ptr<ARCacher> cache = std::make_shared<ARCacher>();
};

// The marker is S/M/a.png in the archive, but its key in an `ARMarkerMap` is just "a.png": set and
// model names are not part of the key.
const std::vector<ARSet> kOneMarker = {arSet("S", {arModel("M", {"a.png"})})};

// The held delegate hands its `progress` function to the test, which then plays the unpacker's
// part and decides when the store may finish.
TEST_F(ARCacherTest, OnlyTheFirstReportOfCompletionFinishesTheStore) {
  auto delegate = std::make_shared<HeldProgressDelegate>();
  auto held = delegate->held.get_future();
  CountedCompletion completion;
  cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/a.png", "A")}), kOneMarker, delegate,
                     completion.function());
  // Checked before `get()`, which would block without limit if the delegate were never called.
  ASSERT_EQ(held.wait_for(testing::kSettleTimeout), std::future_status::ready);
  auto progress = held.get();

  // Only exactly 1.0 means that every file is in place. At 0.5 the store must neither complete nor
  // move anything into Caches/AR.
  progress(0.5);
  EXPECT_EQ(completion.calls.load(), 0);
  EXPECT_FALSE(fs::exists(markers() / "S"));
  EXPECT_EQ(scratchLeft().size(), 2u);  // the archive and its unpacked folder

  // The final step and the completion run on the thread that reports 1.0 first, here the test's
  // own. When the first call returns the store has ended, so the second finds nothing to do and
  // the checks below need no waiting.
  progress(1.0);
  progress(1.0);
  auto result = completion.first.get_future().get();
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.resolve()->at("a.png"), bytesOf("A"));
  EXPECT_EQ(completion.calls.load(), 1);
  EXPECT_TRUE(scratchLeft().empty());
}

// The archive holds S/ but no S/M/, so the model's folder found afterwards was made by the store
// and not moved out of the archive.
TEST_F(ARCacherTest, AModelWithoutMarkersGetsItsFolderAndAnEmptyMap) {
  auto result = storeMarkers({ZipEntry::folder("S/")}, {arSet("S", {arModel("M", {})})});
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_TRUE(result.resolve()->empty());
  EXPECT_TRUE(fs::is_directory(markers() / "S/M"));
}

// Markers are placed in the order the model lists them. a.png is moved, b.png is not in the
// archive and ends the store with `ENOENT`, and c.png is never reached although the archive has
// it. There is no rollback, so a.png stays.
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

// Both archives name the same marker with different bytes, so a move that refused an existing
// target would fail the second store, and one that skipped it would read back "old".
TEST_F(ARCacherTest, ACachedMarkerIsReplacedAndReadBack) {
  ASSERT_TRUE(storeMarkers({ZipEntry::file("S/M/a.png", "old")}, kOneMarker).isSuccess());
  auto result = storeMarkers({ZipEntry::file("S/M/a.png", "new")}, kOneMarker);
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.resolve()->at("a.png"), bytesOf("new"));
  EXPECT_EQ(cache->readMarkers(kOneMarker), *result.resolve());
}

// A marker in a subfolder keeps its whole path as key, "dir/b.png". One missing marker makes the
// whole read throw, even with a.png readable, so a caller never gets a partial map.
TEST_F(ARCacherTest, ReadingMarkersNeedsEveryOneOfThem) {
  EXPECT_TRUE(cache->readMarkers({}).empty());
  ASSERT_TRUE(storeMarkers({ZipEntry::file("S/M/a.png", "A"), ZipEntry::file("S/M/dir/b.png", "B")},
                           {arSet("S", {arModel("M", {"a.png", "dir/b.png"})})})
                  .isSuccess());
  const auto both = cache->readMarkers({arSet("S", {arModel("M", {"a.png", "dir/b.png"})})});
  EXPECT_EQ(both.size(), 2u);
  EXPECT_EQ(both.at("dir/b.png"), bytesOf("B"));
  // a.png is cached at this point, so the throw can only come from gone.png.
  EXPECT_TRUE(testing::throwsErrorOf<FileError>(
      [&] { (void)cache->readMarkers({arSet("S", {arModel("M", {"a.png", "gone.png"})})}); }));
}

// A URL key is filed through the file cache's own map, which picks the file name, hence no
// expected name. "model key.glb" has a space and is no URL, but is usable as a file name and kept
// as it is. The two keys with slashes would name other folders, so they are filed under their
// SHA-256.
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
    // Nothing is found before the store, which also shows that none of the earlier keys landed on
    // this key's file.
    EXPECT_EQ(cache->readModelData(c.key), std::nullopt) << c.key;
    auto result = storeModel({ZipEntry::file("scene.glb", "scene of " + c.key)}, c.key);
    ASSERT_TRUE(result.isSuccess()) << c.key << ": " << testing::describe(result.error());
    EXPECT_EQ(*result.resolve(), bytesOf("scene of " + c.key));
    EXPECT_EQ(cache->readModelData(c.key), bytesOf("scene of " + c.key)) << c.key;
    const auto file = cache->fileUrlForModel(c.key);
    ASSERT_TRUE(file.has_value()) << c.key;
    // The file lies directly in the cache folder for each key, including "../../x y", whose parent
    // segments would otherwise lead out of it.
    EXPECT_EQ(file->parent_path(), Cacher::shared()->destination()) << c.key;
    if (c.fileName) {
      EXPECT_EQ(file->filename(), *c.fileName) << c.key;
    }
  }
  EXPECT_FALSE(fs::exists(root / "x y"));
  EXPECT_TRUE(scratchLeft().empty());
}

// The archive unpacks without trouble; the store fails only when it looks for scene.glb at the
// top. Nothing is filed under the key by then, so the next read is a plain miss.
TEST_F(ARCacherTest, AModelArchiveWithoutASceneFailsAndLeavesNothing) {
  auto result = storeModel({ZipEntry::file("other.bin", "x")}, "key");
  ASSERT_FALSE(result.isSuccess());
  EXPECT_TRUE(result.error()->is<FileError>()) << result.error()->description();
  EXPECT_EQ(cache->readModelData("key"), std::nullopt);
  EXPECT_TRUE(scratchLeft().empty());
}

// Three kinds of things must survive: the listed markers, the folders leading to them, and
// whatever belongs to models that are not listed. S/Other is not in the sets and keeps f.png,
// while b.png, dir/d.png and all of junk go.
TEST_F(ARCacherTest, FlushKeepsOnlyTheModelsMarkers) {
  fs::create_directories(markers() / "S/M/dir");
  fs::create_directories(markers() / "S/M/junk");
  fs::create_directories(markers() / "S/Other");
  for (const char* file : {"S/M/a.png", "S/M/b.png", "S/M/dir/c.png", "S/M/dir/d.png", "S/M/junk/e.png", "S/Other/f.png"}) {
    testing::writeText(markers() / file, file);
  }
  // The flush has to delete the link itself. Following it would delete or change a file outside
  // the cache, which the last check of this test would show.
  fs::create_symlink(root / "outside/keep", markers() / "S/M/link");
  // "NoFolder" has no folder in the cache. It must be skipped without an error and without being
  // created, so S/NoFolder is absent from the expected set.
  cache->flushUnwantedMarkers({arSet("S", {arModel("M", {"a.png", "dir/c.png"}), arModel("NoFolder", {"x.png"})})});
  std::set<std::string> left;
  for (const auto& item : fs::recursive_directory_iterator(markers())) {
    left.insert(item.path().lexically_relative(markers()).string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"S", "S/M", "S/M/a.png", "S/M/dir", "S/M/dir/c.png", "S/Other", "S/Other/f.png"}));
  EXPECT_EQ(testing::readText(root / "outside/keep"), "untouched");
}

// Two of the archives also hold a valid S/M/a.png after the hostile entry. It must not be placed
// either: an archive is taken whole or not at all. In the link case "S" points at the outside
// folder, so unpacking S/M/a.png through it would write outside/M/a.png.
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

  // `1 << 30` is 1,073,741,824 zero bytes, which compress to a small archive. The refusal
  // therefore has to come from the unpacked size, since the archive's own size gives no hint of
  // it.
  auto bomb = testing::settle(
      cache->saveModelData(testing::zipOfZeros("scene.glb", std::uint64_t{1} << 30), "big", std::make_shared<DefaultARCacherDelegate>()));
  ASSERT_FALSE(bomb.isSuccess());
  ASSERT_TRUE(bomb.error()->is<ArchiveError>()) << bomb.error()->description();
  EXPECT_EQ(bomb.error()->as<ArchiveError>().kind, ArchiveError::Case::tooLarge);
  EXPECT_EQ(othersUnderRoot(), before);
  EXPECT_TRUE(scratchLeft().empty());
}

// The unpacker here reports success but has swapped the marker for a link. Moving or reading it as
// it stands would make the contents of outside/keep a cached marker, so the unpacked tree is
// checked first and a link counts as `unexpectedItem`.
TEST_F(ARCacherTest, WhatAnUnpackerLeavesIsWalkedBeforeAnythingIsReadOrMoved) {
  auto planting = std::make_shared<PlantingDelegate>([&](const fs::path&, const fs::path& unpacked) {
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

// The archive is a good one in each case, so the failure can only come from the names. Sets
// without any model are refused too, which shows that a set's name is checked by itself and not
// only when a marker path is joined to it.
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
    // Reading and flushing join the same names to the same folder, so they must refuse what a
    // store refuses.
    EXPECT_TRUE(testing::throwsErrorOf<ARCacheError>([&] { (void)cache->readMarkers(sets); }));
    EXPECT_TRUE(testing::throwsErrorOf<ARCacheError>([&] { cache->flushUnwantedMarkers(sets); }));
  }
  // Not even the folders are made: the names are checked before the store creates Documents/AR or
  // Caches/AR.
  EXPECT_FALSE(fs::exists(scratch()));
  EXPECT_FALSE(fs::exists(markers()));
  EXPECT_EQ(othersUnderRoot(), before);
}

// The two failures come at different points. Without a delegate the store ends before Documents/AR
// exists. A delegate that throws is called after the archive and folder were written, so there the
// check is that they are gone again, and the thrown error reaches the caller unchanged.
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
  // A link among the leftovers is removed as an item of its own; walking into it would empty the
  // outside folder.
  fs::create_symlink(root / "outside", scratch() / "link");
  // What an earlier version may have left: deeper than descriptors, and than a path may be long.
  fs::create_directories(scratch() / "0A1B-DEEP");
  // 1,100 levels of "ddd/" make a path of 4,400 characters, beyond the 4,096 that Linux accepts in
  // one call, and need more descriptors than the 1,024 allowed below if one were kept open per
  // level.
  testing::makeFolderChain(scratch() / "0A1B-DEEP", 1100, "ddd", "a.png");
  const testing::DescriptorLimit limit(1024);
  ASSERT_TRUE(storeMarkers({ZipEntry::file("S/M/a.png", "A")}, kOneMarker).isSuccess());
  EXPECT_TRUE(scratchLeft().empty());
  EXPECT_EQ(testing::readText(root / "outside/keep"), "untouched");
}

// Leftovers are told from live scratch files only by time: whatever is there before the process's
// first store is old. If each cache cleaned up for itself, the second one would delete the archive
// and folder the first is still using.
TEST_F(ARCacherTest, LeftoversGoOncePerProcessNotOncePerCache) {
  testing::writeText(scratch() / "0A1B-OLD.zip", "old archive");
  auto delegate = std::make_shared<HeldProgressDelegate>();
  auto held = delegate->held.get_future();
  // Holding the progress report keeps this store in the middle of its turn, with its archive and
  // unpacked folder on disk, until the test calls `progress(1.0)`.
  auto running = cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/a.png", "A")}), kOneMarker, delegate);
  ASSERT_EQ(held.wait_for(testing::kSettleTimeout), std::future_status::ready);
  auto progress = held.get();
  const auto runningScratch = scratchLeft();
  EXPECT_EQ(runningScratch.size(), 2u) << "the leftover is gone, the store's archive and folder are there";

  // Another cache (as after setShared) stores while the first store runs: its first store removes
  // no leftovers, so the running store keeps its archive and unpacked folder.
  auto other = std::make_shared<ARCacher>();
  // This store completes although the first still holds its turn, because each `ARCacher` has its
  // own queue. Asked of `cache`, it would wait behind the held store.
  auto model = testing::settle(other->saveModelData(testing::zipArchive({ZipEntry::file("scene.glb", "S")}), "key",
                                                    std::make_shared<DefaultARCacherDelegate>()));
  ASSERT_TRUE(model.isSuccess()) << testing::describe(model.error());
  // The second store has removed its own two scratch items and only those, so the listing is what
  // it was before.
  EXPECT_EQ(scratchLeft(), runningScratch);

  progress(1.0);
  auto result = testing::settle(running);
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.resolve()->at("a.png"), bytesOf("A"));
  EXPECT_TRUE(scratchLeft().empty());
}

// Two stores of the same marker are queued, and the first one's unpacker never returns by itself.
// It shows that a time-out gives the turn to the next store, and that the late unpacker can no
// longer change the result.
TEST_F(ARCacherTest, AnUnpackerThatNeverFinishesTimesOutAndTheStoresAfterItRun) {
  EXPECT_EQ(ARCacher::unpackTimeout(), std::chrono::seconds(120));
  const UnpackTimeout timeout(std::chrono::milliseconds(200));
  EXPECT_EQ(ARCacher::unpackTimeout(), std::chrono::milliseconds(200));

  auto hanging = std::make_shared<HangingDelegate>();
  CountedCompletion completion;
  cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/a.png", "LATE")}), kOneMarker, hanging,
                     completion.function());
  auto next = cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/a.png", "NEXT")}), kOneMarker,
                                 std::make_shared<DefaultARCacherDelegate>());
  // The time-out counts from the moment the delegate is called, so the test first makes sure that
  // the call was reached.
  ASSERT_TRUE(hanging->entered.waitFor(testing::kSettleTimeout));

  // The unpacker still hangs inside the call: its store fails, and the next store runs.
  auto failed = completion.first.get_future();
  ASSERT_EQ(failed.wait_for(testing::kSettleTimeout), std::future_status::ready);
  const auto result = failed.get();
  ASSERT_FALSE(result.isSuccess());
  ASSERT_TRUE(result.error()->is<ArchiveError>()) << result.error()->description();
  EXPECT_EQ(result.error()->as<ArchiveError>().kind, ArchiveError::Case::notUnpackedInTime);
  EXPECT_NE(result.error()->description().find("not unpacked"), std::string::npos) << result.error()->description();
  auto stored = testing::settle(next);
  ASSERT_TRUE(stored.isSuccess()) << testing::describe(stored.error());
  EXPECT_EQ(testing::readText(markers() / "S/M/a.png"), "NEXT");
  EXPECT_TRUE(scratchLeft().empty());

  // What it does at last changes nothing, and what it wrote goes.
  hanging->release();
  ASSERT_TRUE(hanging->returned.waitFor(testing::kSettleTimeout));
  EXPECT_EQ(completion.calls.load(), 1);
  EXPECT_EQ(testing::readText(markers() / "S/M/a.png"), "NEXT");
  EXPECT_TRUE(scratchLeft().empty());
  // A negative time also restores the default. The guard's destructor sets it once more, which
  // changes nothing.
  ARCacher::setUnpackTimeout(std::chrono::milliseconds(-5));
  EXPECT_EQ(ARCacher::unpackTimeout(), std::chrono::seconds(120));
}

TEST_F(ARCacherTest, UnpackersThatNeverReturnLeaveTheTimeOutsAndOtherBackgroundWorkAThread) {
  // One store more than the pool has threads, each with an unpacker that hangs inside the call:
  // a pool whose threads all hang in unpackers would run neither the time-outs queued behind them
  // nor the stores after them nor anything else of the library's background work.
  struct Case {
    const char* name;
    bool cacheEach;  // a cache per store, all unpacking at once; else one cache, stores in turn
  };
  const Case cases[] = {{"one cache, stores in turn", false}, {"a cache each, all at once", true}};
  const UnpackTimeout timeout(std::chrono::milliseconds(100));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read afresh in each round, since the pool may have started threads in place of those held in
    // the round before.
    const std::size_t stores = detail::poolThreadCount() + 1;
    auto hanging = std::make_shared<HangingDelegate>(stores);
    std::vector<Promise<ARMarkerMap>> pending;
    for (std::size_t i = 0; i < stores; ++i) {
      // With a cache per store, `target` is dropped at the end of each pass while its store is
      // still pending. The store has to settle without the test keeping the cache alive.
      auto target = c.cacheEach ? std::make_shared<ARCacher>() : cache;
      pending.push_back(target->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/a.png", "X")}), kOneMarker, hanging));
    }
    // In the round with one cache the stores time out one after another, so the waits add up: 9
    // stores of 100 ms each take about 0.9 seconds. With a cache each, the times run side by side.
    for (const auto& store : pending) {
      const auto result = testing::settle(store);
      EXPECT_FALSE(result.isSuccess());
      if (!result.isSuccess()) {
        EXPECT_TRUE(result.error()->is<ArchiveError>() &&
                    result.error()->as<ArchiveError>().kind == ArchiveError::Case::notUnpackedInTime)
            << result.error()->description();
      }
    }
    EXPECT_TRUE(hanging->entered.waitFor(testing::kSettleTimeout));
    EXPECT_EQ(hanging->returns.load(), 0u);  // every store timed out while all its unpackers hung

    // With every unpacker still inside its call, unrelated background work runs.
    auto ran = std::make_shared<testing::Latch>();
    // Starts at `stores` and not at 0, so that a block that never ran cannot pass the check for 0
    // below. Both objects are shared with the block because it may still be queued when a failed
    // test has returned.
    auto returnsWhenRun = std::make_shared<std::atomic<std::size_t>>(stores);
    DispatchQueue::global(DispatchQueue::QoS::utility).async([ran, returnsWhenRun, hanging] {
      *returnsWhenRun = hanging->returns.load();
      ran->countDown();
    });
    EXPECT_TRUE(ran->waitFor(testing::kSettleTimeout));
    EXPECT_EQ(returnsWhenRun->load(), 0u);

    // All unpackers must be out before the next round, which would otherwise start with pool
    // threads still held by this one.
    hanging->release();
    ASSERT_TRUE(hanging->returned.waitFor(testing::kSettleTimeout));
  }
  EXPECT_FALSE(fs::exists(markers() / "S/M/a.png"));
  EXPECT_TRUE(scratchLeft().empty());
}

TEST_F(ARCacherTest, StoresPastWhatThePoolGivesHungUnpackersFailAtOnceAndEveryStoreSettles) {
  // A pool whose ceiling is its base size plus two, and more stores than that whose unpackers
  // never return: two unpackers are let in and time out, every other store is refused before
  // anything is written, and unrelated background work still runs beside the hung ones.
  struct Case {
    const char* name;
    bool cacheEach;  // a cache per store, all at once; else one cache, stores in turn
  };
  const Case cases[] = {{"one cache, stores in turn", false}, {"a cache each, all at once", true}};
  const UnpackTimeout timeout(std::chrono::milliseconds(100));
  // Host calls may hold the ceiling less the base size, here 2 threads. With a base size of 4 the
  // ceiling is 6 and there are 8 stores: 2 are let in and time out, and the other 6 are refused.
  const std::size_t ceiling = detail::poolBaseSize() + 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing::noHostCallsHeld());  // the unpackers before return after they say so
    testing::DiagnosticsCapture diagnostics;
    const detail::PoolCeilingScope lowered(ceiling);
    const std::size_t stores = ceiling + 2;
    // The latch counts to 2 and not to `stores`, since the refused stores never call their
    // delegate; waiting for more would never end.
    auto hanging = std::make_shared<HangingDelegate>(2);
    std::vector<Promise<ARMarkerMap>> pending;
    for (std::size_t i = 0; i < stores; ++i) {
      auto target = c.cacheEach ? std::make_shared<ARCacher>() : cache;
      pending.push_back(target->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/a.png", "X")}), kOneMarker, hanging));
    }
    std::size_t timedOut = 0;
    std::size_t refused = 0;
    for (const auto& store : pending) {
      const auto result = testing::settle(store);
      ASSERT_FALSE(result.isSuccess());
      const Error& error = *result.error();
      if (error.is<ArchiveError>() && error.as<ArchiveError>().kind == ArchiveError::Case::notUnpackedInTime) {
        ++timedOut;
      } else if (error == Error(ARCacheError{ARCacheError::Case::unpackersHung, ""})) {
        ++refused;
      } else {
        ADD_FAILURE() << error.description();
      }
    }
    EXPECT_EQ(timedOut, 2u);
    // In the round with one cache the refusals show that a timed-out unpacker still counts as
    // holding its thread: the first two stores have ended long before the last ones take their
    // turn.
    EXPECT_EQ(refused, stores - 2);
    EXPECT_EQ(hanging->returns.load(), 0u);

    auto ran = std::make_shared<testing::Latch>();
    DispatchQueue::global(DispatchQueue::QoS::utility).async([ran] { ran->countDown(); });
    EXPECT_TRUE(ran->waitFor(testing::kSettleTimeout));

    hanging->release();
    ASSERT_TRUE(hanging->returned.waitFor(testing::kSettleTimeout));
    EXPECT_EQ(hanging->returns.load(), 2u);
    // Reaching the ceiling is reported once per round, however many stores were refused because of
    // it.
    std::size_t ceilingReports = 0;
    for (const auto& message : diagnostics.messages("queue")) {
      if (message.find("ceiling of " + std::to_string(ceiling) + " threads") != std::string::npos) ++ceilingReports;
    }
    EXPECT_EQ(ceilingReports, 1u);
  }
  EXPECT_FALSE(fs::exists(markers() / "S/M/a.png"));
  EXPECT_TRUE(scratchLeft().empty());
}

// If the time-out were a block on the background queue, it would wait behind the blocks that fill
// the pool here, and the store would not settle until they ended.
TEST_F(ARCacherTest, TheTimeOutSettlesItsStoreWhileEveryPoolWorkerIsBusy) {
  const UnpackTimeout timeout(std::chrono::milliseconds(100));
  auto hanging = std::make_shared<HangingDelegate>();
  auto completion = std::make_shared<CountedCompletion>();  // may be called after a failed test
  // The lambda holds the shared completion, which keeps the object alive for `function()`, whose
  // own result keeps only a plain pointer to it.
  cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/a.png", "X")}), kOneMarker, hanging,
                     [completion](Result<ARMarkerMap> result) { completion->function()(std::move(result)); });
  ASSERT_TRUE(hanging->entered.waitFor(testing::kSettleTimeout));

  // Every pool thread but the unpacker's is held by a block that waits for the test.
  const std::size_t workers = detail::poolThreadCount() - 1;
  auto release = std::make_shared<testing::Latch>();
  auto busy = std::make_shared<testing::Latch>(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    // Each block reports that it holds a thread and then waits with a limit, so the pool gets its
    // threads back even if the test never releases them.
    DispatchQueue::global(DispatchQueue::QoS::background).async([release, busy] {
      busy->countDown();
      (void)release->waitFor(3 * testing::kSettleTimeout);
    });
  }
  // The outcomes are kept in variables and asserted only after both releases. An `ASSERT` here
  // would return at once and leave the blocks and the unpacker holding pool threads into the next
  // test.
  const bool allBusy = busy->waitFor(testing::kSettleTimeout);
  auto settled = completion->first.get_future();
  const bool timedOut = settled.wait_for(testing::kSettleTimeout) == std::future_status::ready;
  release->countDown();
  hanging->release();
  ASSERT_TRUE(allBusy);
  ASSERT_TRUE(timedOut);
  const auto result = settled.get();
  ASSERT_FALSE(result.isSuccess());
  EXPECT_TRUE(result.error()->is<ArchiveError>() &&
              result.error()->as<ArchiveError>().kind == ArchiveError::Case::notUnpackedInTime)
      << result.error()->description();
  ASSERT_TRUE(hanging->returned.waitFor(testing::kSettleTimeout));
  EXPECT_EQ(completion->calls.load(), 1);
}

TEST_F(ARCacherTest, DeepArchivesAndDeepUnpackedTreesLeaveNothingWithFewDescriptors) {
  std::string deep;  // one file 1,500 levels down
  for (int level = 0; level < 1500; ++level) deep += "d/";
  std::vector<ZipEntry> chains;  // 50 chains of 1,100 folders, each ending in a file
  for (int chain = 0; chain < 50; ++chain) {
    // The "c" folder is the first level, so the inner loop starts at 1 and adds 1,099 more. The 50
    // files together ask for 50 × 1,100 = 55,000 folders.
    std::string name = "c" + std::to_string(chain) + "/";
    for (int level = 1; level < 1100; ++level) name += "d/";
    chains.push_back(ZipEntry::file(name + "f", "x"));
  }
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  const std::vector<Case> cases = {
      {"1,500 levels", {ZipEntry::file(deep + "f", "x"), ZipEntry::file("S/M/a.png", "A")}},
      {"50 chains of 1,100 folders", chains},
  };
  // 1,024 descriptors are fewer than the 1,100 and 1,500 levels used here, so removal code that
  // kept one open per level would run out before reaching the bottom.
  const testing::DescriptorLimit limit(1024);
  const auto before = othersUnderRoot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = storeMarkers(c.entries, kOneMarker);
    ASSERT_FALSE(result.isSuccess());
    ASSERT_TRUE(result.error()->is<ArchiveError>()) << result.error()->description();
    EXPECT_EQ(result.error()->as<ArchiveError>().kind, ArchiveError::Case::unsafeEntry) << result.error()->description();
    EXPECT_TRUE(scratchLeft().empty());
    EXPECT_FALSE(fs::exists(markers() / "S/M/a.png"));
  }

  // A host's unpacker may make any tree: it is walked and removed all the same.
  auto planting = std::make_shared<PlantingDelegate>([](const fs::path&, const fs::path& unpacked) {
    testing::makeFolderChain(unpacked, 1100, "d", "f");
  });
  auto planted = storeMarkers({ZipEntry::file("S/M/a.png", "A")}, kOneMarker, planting);
  ASSERT_TRUE(planted.isSuccess()) << testing::describe(planted.error());
  EXPECT_EQ(testing::readText(markers() / "S/M/a.png"), "A");
  EXPECT_TRUE(scratchLeft().empty());
  EXPECT_EQ(othersUnderRoot(), before);
}

// The two kinds of store treat the same failure differently. A model store returns the removal's
// error although the scene is already cached, while a marker store only logs it and succeeds.
TEST_F(ARCacherTest, AStoreWhoseScratchFilesCannotGoKeepsWhatItPlaced) {
  // The unpacker puts a folder that is not empty where the archive was: it cannot be removed.
  auto blocking = std::make_shared<PlantingDelegate>([](const fs::path& archive, const fs::path&) {
    fs::remove(archive);
    fs::create_directories(archive / "in-the-way");
  });
  testing::DiagnosticsCapture diagnostics;

  auto model = storeModel({ZipEntry::file("scene.glb", "SCENE")}, "key", blocking);
  ASSERT_FALSE(model.isSuccess()) << "a model store completes with the removal's error";
  ASSERT_TRUE(model.error()->is<FileError>()) << model.error()->description();
  EXPECT_EQ(model.error()->as<FileError>().operation, "remove");
  // A caller that gets an error from a model store may thus still find the scene by its key.
  EXPECT_EQ(cache->readModelData("key"), bytesOf("SCENE")) << "the scene stays cached";
  EXPECT_TRUE(diagnostics.waitFor("cache", "AR scratch files not removed", testing::kSettleTimeout));

  auto placed = storeMarkers({ZipEntry::file("S/M/a.png", "A")}, kOneMarker, blocking);
  ASSERT_TRUE(placed.isSuccess()) << testing::describe(placed.error());
  EXPECT_EQ(cache->readMarkers(kOneMarker).at("a.png"), bytesOf("A"));
}

// The file name is the 64 hexadecimal digits of the key's SHA-256, so "/etc/passwd" and "a/b"
// become plain names in one folder, and no key has to be refused.
TEST_F(ARCacherTest, ThumbnailsAreKeptByTheDigestOfTheirKey) {
  EXPECT_EQ(cache->arCachePath(), markers().string());
  const fs::path folder = Cacher::shared()->destination() / "ARThumbnails";
  for (const std::string key : {"t.png", "../../x", "/etc/passwd", "a/b"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(cache->readThumbnailData(key), std::nullopt);
    cache->saveThumbnailData(bytesOf("image of " + key), key);
    EXPECT_EQ(cache->readThumbnailData(key), bytesOf("image of " + key));
    EXPECT_EQ(cache->thumbnailFile(key), folder / sha256Hex(key));
    EXPECT_EQ(fs::status(folder / sha256Hex(key)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  cache->saveThumbnailData(bytesOf("new"), "t.png");
  EXPECT_EQ(cache->readThumbnailData("t.png"), bytesOf("new"));
  EXPECT_FALSE(fs::exists(root / "x"));

  // With a file where the folder belongs, the folder can neither be used nor made, and the write
  // has to throw instead of losing the thumbnail silently.
  fs::remove_all(folder);
  testing::writeText(folder, "a file where the folder belongs");
  EXPECT_TRUE(testing::throwsErrorOf<FileError>([&] { cache->saveThumbnailData(bytesOf("x"), "t.png"); }));
}

// Sets without markers count as complete even before anything is stored, since no marker is
// missing. `two` includes such a model, which must not hold back the answer once the two markers
// of "M" are there.
TEST_F(ARCacherTest, HasMarkersWhenEveryMarkerOfTheSetsIsCached) {
  const std::vector<ARSet> two = {arSet("S", {arModel("M", {"a.png", "dir/b.png"}), arModel("Empty", {})})};
  EXPECT_TRUE(cache->hasMarkers({}));
  EXPECT_TRUE(cache->hasMarkers({arSet("S", {arModel("Empty", {})})}));
  EXPECT_FALSE(cache->hasMarkers(two));
  ASSERT_TRUE(storeMarkers({ZipEntry::file("S/M/a.png", "A"), ZipEntry::file("S/M/dir/b.png", "B")}, two).isSuccess());
  EXPECT_TRUE(cache->hasMarkers(two));
  EXPECT_FALSE(cache->hasMarkers({arSet("S", {arModel("M", {"a.png", "c.png"})})}));
  // `readMarkers` throws for this name; here it is just a "no", so callers can ask without
  // catching anything.
  EXPECT_FALSE(cache->hasMarkers({arSet("..", {arModel("M", {"a.png"})})}));

  // outside/keep is a readable file, so a check that followed the link would answer true. Both
  // methods have to refuse it, or `hasMarkers` would promise what `readMarkers` cannot deliver.
  fs::remove(markers() / "S/M/a.png");
  fs::create_symlink(root / "outside/keep", markers() / "S/M/a.png");
  EXPECT_FALSE(cache->hasMarkers(two)) << "a link is no cached marker";
  EXPECT_TRUE(testing::throwsErrorOf<FileError>([&] { (void)cache->readMarkers(two); }));
}

TEST_F(ARCacherTest, FlushesBesideStoresOfTheSameModelNeverBreakThem) {
  // Stores of one model, with the flush in their turn and flushes called on their own beside them:
  // every store completes and every marker is whole.
  const std::vector<ARSet> first = {arSet("S", {arModel("M", {"a.png", "b.png"})})};
  const std::vector<ARSet> second = {arSet("S", {arModel("M", {"b.png", "c.png"})})};
  // Each content is one digit repeated 131,072 times, so a file mixed from two stores or cut short
  // would not compare equal.
  const std::string one(128 * 1024, '1');
  const std::string two(128 * 1024, '2');
  std::vector<Promise<ARMarkerMap>> stores;
  std::atomic<bool> storing{true};
  // This flush wants a.png gone while the stores of `first` are placing it. If it ran during their
  // final step, a marker could vanish between being placed and being read back. Errors are dropped
  // because only the stores' results are checked.
  std::thread flushing([&] {
    while (storing) {
      try {
        cache->flushUnwantedMarkers(second);
      } catch (const Error&) {
      }
    }
  });
  for (int round = 0; round < 20; ++round) {
    stores.push_back(cache->saveMarkers(
        testing::zipArchive({ZipEntry::file("S/M/a.png", one), ZipEntry::file("S/M/b.png", one)}), first,
        std::make_shared<DefaultARCacherDelegate>()));
    stores.push_back(cache->flushAndSaveMarkers(
        testing::zipArchive({ZipEntry::file("S/M/b.png", two), ZipEntry::file("S/M/c.png", two)}), second,
        std::make_shared<DefaultARCacherDelegate>()));
  }
  for (const auto& store : stores) {
    auto result = testing::settle(store);
    // An `EXPECT` and not an `ASSERT`: returning early would destroy `flushing` while it is still
    // joinable, which ends the process through `std::terminate`.
    EXPECT_TRUE(result.isSuccess()) << testing::describe(result.error());
  }
  storing = false;
  flushing.join();
  EXPECT_EQ(testing::readText(markers() / "S/M/b.png"), two);  // the last store asked for wins
  EXPECT_EQ(testing::readText(markers() / "S/M/c.png"), two);
  EXPECT_FALSE(fs::exists(markers() / "S/M/a.png")) << "flushed in the last store's turn";
  EXPECT_TRUE(scratchLeft().empty());
}

// The sets overlap in S/M/b.png only, so it shows the order of the stores: eight run in the order
// asked for, and the last is one of `second`. Without a flush, a.png of `first` stays beside the
// newer files.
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
  // Under 022 a folder made with default modes gets 0755 and a file 0644, so the 0700 and 0600
  // expected below appear only if the cache sets the modes itself. The umask belongs to the whole
  // process and so covers the pool's threads too.
  const ::mode_t old = ::umask(022);
  auto delegate = std::make_shared<HeldProgressDelegate>();
  auto held = delegate->held.get_future();
  auto store = cache->saveMarkers(testing::zipArchive({ZipEntry::file("S/M/dir/a.png", "A")}),
                                  {arSet("S", {arModel("M", {"dir/a.png"})})}, delegate);
  ASSERT_EQ(held.wait_for(testing::kSettleTimeout), std::future_status::ready);
  auto progress = held.get();
  // The modes are noted while the store is held, because its scratch files are gone once it
  // completes. `symlink_status` gives the item's own type and mode without following links.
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
  // The empty path stands for Caches/AR itself. Each level is checked, since a single call that
  // makes all missing folders could give the wanted mode to the last one only.
  for (const char* path : {"", "S", "S/M", "S/M/dir"}) {
    EXPECT_EQ(fs::status(markers() / path).permissions(), folder) << path;
  }
  EXPECT_EQ(fs::status(markers() / "S/M/dir/a.png").permissions(), file);
  EXPECT_EQ(fs::status(Cacher::shared()->destination() / "plain key").permissions(), file);
}

// `DefaultARCacherDelegate` unpacks on the thread that calls it and reports 1.0 there. As the
// cache calls it on a background thread, the completion must not run inside `saveMarkers` on the
// caller's stack.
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
