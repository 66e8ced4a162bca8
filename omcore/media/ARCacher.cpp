#include "omcore/media/ARCacher.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <set>
#include <system_error>
#include <utility>

#include "omcore/platform/ContainedPaths.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/FileTrees.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/platform/UUID.h"
#include "omcore/platform/internal/GuardedSetting.h"
#include "omcore/platform/internal/HostCalls.h"
#include "omcore/storage/Cacher.h"

namespace omcore {

namespace fs = std::filesystem;

std::string errorDescription(const ARCacheError& error) {
  return std::string("ARCacheError.") + caseName(error.kind) + "(" + error.name + ")";
}

void DefaultARCacherDelegate::unpackArchive(const fs::path& at, const fs::path& destination, bool,
                                            const std::optional<std::string>&, std::function<void(double)> progress,
                                            std::function<void(const fs::path&)>) {
  unpackZipArchive(at, destination, limits_);
  if (progress) progress(1.0);
}

namespace {

detail::GuardedSetting<std::shared_ptr<ARCacher>>& sharedARCacher() {
  // Never destroyed: usable while the process exits.
  static auto* setting = new detail::GuardedSetting<std::shared_ptr<ARCacher>>();
  return *setting;
}

[[noreturn]] void throwFileError(FileError error) { throw Error(std::move(error)); }

void requireComponent(const std::string& name) {
  if (!isSinglePathComponent(name)) throw Error(ARCacheError{ARCacheError::Case::unsafeName, name});
}

// Every set and model name a single component and every marker path a safe relative path, checked
// before anything is written or read.
void requireSafeNames(const std::vector<ARSet>& sets) {
  for (const auto& set : sets) {
    requireComponent(set.name);
    for (const auto& model : set.models) {
      requireComponent(model.name);
      for (const auto& marker : model.markerFilePaths) {
        if (!isSafeRelativePath(marker)) throw Error(ARCacheError{ARCacheError::Case::unsafeName, marker});
      }
    }
  }
}

fs::path below(const fs::path& root, const std::string& relative) {
  auto path = containedPath(root, relative);
  if (!path) throw Error(ARCacheError{ARCacheError::Case::unsafeName, relative});
  return *path;
}

void requireNoLinks(const fs::path& root, const fs::path& path) {
  if (auto failure = checkNoSymbolicLinks(root, path)) throwFileError(std::move(*failure));
}

// A folder of the cache below `root`, made 0700 where missing, reached without following a link.
void makeFolder(const fs::path& root, const fs::path& folder) {
  requireNoLinks(root, folder);
  createPrivateDirectories(folder);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) throwFileError(FileError{errno, "mkdir", folder.string()});
  if (!S_ISDIR(info.st_mode)) throwFileError(FileError{ENOTDIR, "mkdir", folder.string()});
}

Data readOrThrow(const fs::path& path) {
  auto read = readFileWithoutFollowing(path);
  if (auto* failure = std::get_if<FileError>(&read)) throwFileError(std::move(*failure));
  return std::get<Data>(std::move(read));
}

// Removes a store's scratch files; answers the first failure (a file already gone is none). The
// unpacked folder may be a tree of any depth that a host's unpacker made.
std::optional<FileError> removeScratch(const fs::path& archive, const fs::path& folder) {
  std::optional<FileError> first;
  std::error_code error;
  fs::remove(archive, error);
  if (error) first = FileError{error.value(), "remove", archive.string()};
  auto folderFailure = removeTree(folder);  // removes links, never what they point at
  if (folderFailure && !first) first = std::move(folderFailure);
  return first;
}

void warnScratchLeft(const FileError& failure) {
  detail::warn("cache", "AR scratch files not removed: " + errorDescription(failure));
}

void removeScratchLogged(const fs::path& archive, const fs::path& folder) {
  if (auto failure = removeScratch(archive, folder)) warnScratchLeft(*failure);
}

constexpr std::chrono::milliseconds kDefaultUnpackTimeout{120'000};

std::atomic<std::chrono::milliseconds::rep>& unpackTimeoutSetting() {
  static std::atomic<std::chrono::milliseconds::rep> setting{kDefaultUnpackTimeout.count()};
  return setting;
}

// The Documents/AR folders whose leftovers this process has removed. The mutex is held while a
// removal runs, so that no store of any cache makes its scratch files there meanwhile.
struct Leftovers {
  std::mutex mutex;
  std::set<fs::path> cleaned;
};

Leftovers& leftovers() {
  static auto* state = new Leftovers();  // never destroyed: usable while the process exits
  return *state;
}

// What an earlier process left in `documents` (an archive or unpacked folder whose store never
// ended), removed before the first store of this process that uses the folder, whichever cache
// makes it: later stores, of any cache, may have scratch files of their own there.
void removeLeftoversOnce(const fs::path& documents) {
  auto& state = leftovers();
  std::lock_guard lock(state.mutex);
  if (!state.cleaned.insert(documents.lexically_normal()).second) return;
  struct stat info {};
  if (::lstat(documents.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  std::error_code error;
  std::vector<fs::path> items;
  for (fs::directory_iterator item(documents, error), end; !error && item != end; item.increment(error)) {
    items.push_back(item->path());
  }
  for (const auto& item : items) {
    if (auto failure = removeTree(item)) detail::warn("cache", "AR leftover not removed: " + errorDescription(*failure));
  }
}

// Whatever places or removes markers in Caches/AR (a store's final step, the flush) holds this, so
// that a flush never sees a marker half placed, whichever cache or caller runs it.
std::mutex& markerFilesMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// Whether `path` is a regular file that can be opened for reading without following a link.
bool isReadableFile(const fs::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
  ::close(descriptor);
  return regular;
}

DispatchQueue backgroundQueue() { return DispatchQueue::global(DispatchQueue::QoS::background); }

// Calls `visit` with each marker path of `sets` and its file in the marker store `cacheRoot`, in
// order, until it answers false (then false). Throws `ARCacheError::unsafeName` for a refused name
// and the `FileError` of a link on the way.
template <class Visit>
bool forEachCachedMarker(const fs::path& cacheRoot, const std::vector<ARSet>& sets, Visit visit) {
  requireSafeNames(sets);
  requireNoLinks(FileLocations::cachesDirectory(), cacheRoot);
  for (const auto& set : sets) {
    for (const auto& model : set.models) {
      const fs::path folder = below(below(cacheRoot, set.name), model.name);
      for (const auto& marker : model.markerFilePaths) {
        const fs::path path = below(folder, marker);
        requireNoLinks(cacheRoot, path.parent_path());
        if (!visit(marker, path)) return false;
      }
    }
  }
  return true;
}

bool readsAsURL(const std::string& key) { return URLComponents::fromString(key).has_value(); }

Error failureOf(const FileError& error) { return Error(error); }

// The promise form of a store: the store takes its turn now, in the caller's order; its work runs on
// the global background queue and its completion settles the promise.
template <class T>
Promise<T> promiseOfStore(const std::function<void(std::function<void(Result<T>)>)>& start) {
  auto pending = Promise<T>::pending();
  start([resolver = pending.resolver](Result<T> result) {
    if (result.isSuccess()) {
      resolver.fulfill(std::move(result).resolve().value());
    } else {
      resolver.reject(std::move(result).error().value());
    }
  });
  return pending.promise;
}

}  // namespace

std::shared_ptr<ARCacher> ARCacher::shared() {
  return sharedARCacher().getOrMake([] { return std::make_shared<ARCacher>(); });
}

void ARCacher::setShared(std::shared_ptr<ARCacher> cacher) { sharedARCacher().set(std::move(cacher)); }

std::chrono::milliseconds ARCacher::unpackTimeout() {
  return std::chrono::milliseconds(unpackTimeoutSetting().load());
}

void ARCacher::setUnpackTimeout(std::chrono::milliseconds timeout) {
  unpackTimeoutSetting().store(timeout.count() > 0 ? timeout.count() : kDefaultUnpackTimeout.count());
}

ARCacher::ARCacher() = default;

fs::path ARCacher::arDocumentPathURL() const { return FileLocations::documentsDirectory() / "AR"; }

fs::path ARCacher::arCachePathURL() const { return FileLocations::cachesDirectory() / "AR"; }

std::string ARCacher::arCachePath() const { return arCachePathURL().string(); }

std::string ARCacher::modelFileName(const std::string& path) {
  if (!path.empty() && safeFileName(path) == path) return path;
  return sha256Hex(path);
}

void ARCacher::enqueue(std::function<void(std::function<void()> done)> job) {
  // One store at a time, in the order asked. Each runs on the global queue rather than a serial
  // queue of its own, so that a delegate that never returns holds one thread and not every later
  // store: once its store has timed out, the next one starts elsewhere.
  auto self = shared_from_this();
  std::function<void()> start = [self, job = std::move(job)] {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    job([self, finished] {
      if (finished->exchange(true)) return;
      std::function<void()> next;
      {
        std::lock_guard lock(self->mutex_);
        if (self->waiting_.empty()) {
          self->busy_ = false;
          return;
        }
        next = std::move(self->waiting_.front());
        self->waiting_.pop_front();
      }
      backgroundQueue().async(std::move(next));
    });
  };
  std::lock_guard lock(mutex_);
  if (busy_) {
    waiting_.push_back(std::move(start));
    return;
  }
  busy_ = true;
  backgroundQueue().async(std::move(start));
}

template <class T>
void ARCacher::store(const Data& archive, std::shared_ptr<ARCacherDelegate> delegate,
                     std::function<T(const fs::path& unpacked)> finalStep, std::function<void(Result<T>)> completion,
                     ScratchRemoval removal, std::function<void()> first) {
  auto complete = [completion](Result<T> result) {
    if (completion) completion(std::move(result));
  };
  if (!delegate) {
    backgroundQueue().async([complete] {
      complete(Result<T>::failure(Error(ARCacheError{ARCacheError::Case::noUnpacker, ""})));
    });
    return;
  }
  auto self = shared_from_this();
  auto bytes = std::make_shared<const Data>(archive);
  enqueue([self, bytes, delegate, finalStep, complete, removal, first](std::function<void()> done) {
    // The unpacker is the host's and may never return: from here on this thread is no worker of
    // the pool, which starts another in its place. While earlier unpackers that never returned
    // hold every thread the pool may give host calls, the store is refused before anything is
    // written: another would leave the pool short of workers for good.
    const detail::HostCallScope hostCall;
    if (!hostCall.admitted()) {
      complete(Result<T>::failure(Error(ARCacheError{ARCacheError::Case::unpackersHung, ""})));
      done();
      return;
    }
    const fs::path documents = self->arDocumentPathURL();
    removeLeftoversOnce(documents);
    if (first) first();
    const fs::path archivePath = documents / (UUID::make().uuidString() + ".zip");
    const fs::path folder = documents / UUID::make().uuidString();
    auto fail = [&](const Error& error) {
      removeScratchLogged(archivePath, folder);
      complete(Result<T>::failure(error));
      done();
    };
    try {
      makeFolder(FileLocations::documentsDirectory(), documents);
      if (::mkdir(folder.c_str(), 0700) != 0) throwFileError(FileError{errno, "mkdir", folder.string()});
      if (auto failure = atomicWrite(archivePath, *bytes)) throwFileError(std::move(*failure));
    } catch (const Error& error) {
      fail(error);
      return;
    }

    // Settled once: by the first report of 1.0, the delegate's throw or the time-out, whichever
    // comes first; that one takes the completion and the turn (and so releases them: the timer and
    // the progress callback, which the delegate may keep, hold nothing of the result). After a
    // time-out the unpacker may still write into its folder: whatever it does later is ignored,
    // and its folder is removed again when it reports or returns.
    struct Unpacking {
      std::atomic<bool> settled{false};
      std::atomic<bool> timedOut{false};
      std::function<void(Result<T>)> complete;
      std::function<void()> done;

      void finish(Result<T> result) {
        auto completion = std::move(complete);
        auto turn = std::move(done);
        completion(std::move(result));
        turn();
      }
    };
    auto unpacking = std::make_shared<Unpacking>();
    unpacking->complete = complete;
    unpacking->done = done;
    auto progress = [unpacking, archivePath, folder, finalStep, removal](double fraction) {
      if (fraction != 1.0) return;
      if (unpacking->settled.exchange(true)) {
        if (unpacking->timedOut) removeScratchLogged(archivePath, folder);
        return;
      }
      std::optional<Result<T>> result;
      try {
        if (auto refused = checkUnpackedFolder(folder)) throw *refused;
        result = Result<T>::success(finalStep(folder));
      } catch (const Error& error) {
        result = Result<T>::failure(error);
      }
      // What was cached stays cached when the scratch files cannot go; for a model the store
      // fails with the removal's error.
      if (auto failure = removeScratch(archivePath, folder)) {
        warnScratchLeft(*failure);
        if (result->isSuccess() && removal == ScratchRemoval::failsTheStore) result = Result<T>::failure(Error(*failure));
      }
      unpacking->finish(std::move(*result));
    };
    // The time-out has a timer thread of its own: it settles the store however many pool threads
    // are busy or hung.
    const auto timeout = unpackTimeout();
    detail::runAfterOffThePool(timeout, [unpacking, archivePath, folder, timeout] {
      if (unpacking->settled.exchange(true)) return;
      unpacking->timedOut = true;
      removeScratchLogged(archivePath, folder);
      unpacking->finish(Result<T>::failure(Error(ArchiveError{
          ArchiveError::Case::notUnpackedInTime, "",
          "the archive was not unpacked within " + std::to_string(timeout.count()) + " ms"})));
    });
    try {
      delegate->unpackArchive(archivePath, folder, true, std::nullopt, progress, [](const fs::path&) {});
    } catch (...) {
      const Error error = exported::errorFromCurrentException();
      if (!unpacking->settled.exchange(true)) {
        removeScratchLogged(archivePath, folder);
        unpacking->finish(Result<T>::failure(error));
        return;
      }
    }
    if (unpacking->timedOut) removeScratchLogged(archivePath, folder);
  });
}

void ARCacher::saveMarkers(const Data& archive, const std::vector<ARSet>& sets,
                           std::shared_ptr<ARCacherDelegate> delegate, MarkersCompletion completion) {
  saveMarkers(archive, sets, std::move(delegate), false, std::move(completion));
}

void ARCacher::saveMarkers(const Data& archive, const std::vector<ARSet>& sets,
                           std::shared_ptr<ARCacherDelegate> delegate, bool flushFirst, MarkersCompletion completion) {
  try {
    requireSafeNames(sets);
  } catch (const Error& error) {
    backgroundQueue().async([completion, error] {
      if (completion) completion(Result<ARMarkerMap>::failure(error));
    });
    return;
  }
  auto self = shared_from_this();
  std::function<ARMarkerMap(const fs::path&)> finalStep = [self, sets](const fs::path& unpacked) {
    std::lock_guard placing(markerFilesMutex());
    const fs::path caches = FileLocations::cachesDirectory();
    const fs::path cacheRoot = self->arCachePathURL();
    makeFolder(caches, cacheRoot);
    ARMarkerMap markers;
    for (const auto& set : sets) {
      const fs::path source = below(unpacked, set.name);
      const fs::path target = below(cacheRoot, set.name);
      makeFolder(cacheRoot, target);
      for (const auto& model : set.models) {
        const fs::path modelSource = below(source, model.name);
        const fs::path modelTarget = below(target, model.name);
        makeFolder(cacheRoot, modelTarget);
        for (const auto& marker : model.markerFilePaths) {
          Data data = readOrThrow(below(modelSource, marker));
          const fs::path placed = below(modelTarget, marker);
          makeFolder(cacheRoot, placed.parent_path());
          requireNoLinks(cacheRoot, placed.parent_path());
          if (auto failure = atomicWrite(placed, data)) throwFileError(std::move(*failure));
          markers.insert_or_assign(marker, std::move(data));
        }
      }
    }
    return markers;
  };
  std::function<void()> first;
  if (flushFirst) {
    first = [self, sets] {
      try {
        self->flushUnwantedMarkers(sets);
      } catch (const Error&) {
        // What is left over is replaced or stays unused; the new markers matter.
      }
    };
  }
  // Markers placed stay placed when the scratch files cannot go: that is logged only.
  store<ARMarkerMap>(archive, std::move(delegate), std::move(finalStep), std::move(completion),
                     ScratchRemoval::logged, std::move(first));
}

Promise<ARMarkerMap> ARCacher::saveMarkers(const Data& archive, const std::vector<ARSet>& sets,
                                           std::shared_ptr<ARCacherDelegate> delegate) {
  return promiseOfStore<ARMarkerMap>([&](MarkersCompletion completion) {
    saveMarkers(archive, sets, std::move(delegate), false, std::move(completion));
  });
}

Promise<ARMarkerMap> ARCacher::flushAndSaveMarkers(const Data& archive, const std::vector<ARSet>& sets,
                                                   std::shared_ptr<ARCacherDelegate> delegate) {
  return promiseOfStore<ARMarkerMap>([&](MarkersCompletion completion) {
    saveMarkers(archive, sets, std::move(delegate), true, std::move(completion));
  });
}

void ARCacher::saveModelData(const Data& archive, const std::string& path, std::shared_ptr<ARCacherDelegate> delegate,
                             ModelCompletion completion) {
  std::function<Data(const fs::path&)> finalStep = [path](const fs::path& unpacked) {
    Data scene = readOrThrow(unpacked / "scene.glb");
    auto cacher = Cacher::shared();
    if (readsAsURL(path)) {
      cacher->save(scene, path, std::nullopt);
    } else if (auto failure = atomicWrite(cacher->destination() / modelFileName(path), scene)) {
      throwFileError(std::move(*failure));
    }
    return scene;
  };
  // The scene stays cached when the scratch files cannot go, but the store fails with that error.
  store<Data>(archive, std::move(delegate), std::move(finalStep), std::move(completion), ScratchRemoval::failsTheStore);
}

Promise<Data> ARCacher::saveModelData(const Data& archive, const std::string& path,
                                      std::shared_ptr<ARCacherDelegate> delegate) {
  return promiseOfStore<Data>([&](ModelCompletion completion) {
    saveModelData(archive, path, std::move(delegate), std::move(completion));
  });
}

fs::path ARCacher::thumbnailFile(const std::string& path) const {
  return Cacher::shared()->destination() / "ARThumbnails" / sha256Hex(path);
}

void ARCacher::saveThumbnailData(const Data& data, const std::string& path) const {
  const fs::path file = thumbnailFile(path);
  createPrivateDirectories(file.parent_path());
  if (auto failure = atomicWrite(file, data)) throwFileError(std::move(*failure));
}

std::optional<Data> ARCacher::readThumbnailData(const std::string& path) const {
  auto read = readFileWithoutFollowing(thumbnailFile(path));
  if (auto* data = std::get_if<Data>(&read)) return std::move(*data);
  return std::nullopt;
}

ARMarkerMap ARCacher::readMarkers(const std::vector<ARSet>& sets) const {
  ARMarkerMap markers;
  forEachCachedMarker(arCachePathURL(), sets, [&](const std::string& marker, const fs::path& path) {
    markers.insert_or_assign(marker, readOrThrow(path));
    return true;
  });
  return markers;
}

bool ARCacher::hasMarkers(const std::vector<ARSet>& sets) const {
  try {
    return forEachCachedMarker(arCachePathURL(), sets,
                               [](const std::string&, const fs::path& path) { return isReadableFile(path); });
  } catch (const Error&) {
    return false;  // a name that is refused, or a link on the way: nothing readMarkers would read
  }
}

std::optional<Data> ARCacher::readModelData(const std::string& path) const {
  auto cacher = Cacher::shared();
  if (readsAsURL(path)) return cacher->readDataForSourceUrl(path);
  auto read = readFileWithoutFollowing(cacher->destination() / modelFileName(path));
  if (auto* data = std::get_if<Data>(&read)) return std::move(*data);
  return std::nullopt;
}

std::optional<fs::path> ARCacher::fileUrlForModel(const std::string& path) const {
  auto cacher = Cacher::shared();
  if (readsAsURL(path)) return cacher->fileUrlForSourceUrl(path);
  const fs::path file = cacher->destination() / modelFileName(path);
  if (std::holds_alternative<FileError>(readFileWithoutFollowing(file))) return std::nullopt;
  return file;
}

void ARCacher::flushUnwantedMarkers(const std::vector<ARSet>& sets) const {
  requireSafeNames(sets);
  std::lock_guard placing(markerFilesMutex());
  const fs::path cacheRoot = arCachePathURL();
  requireNoLinks(FileLocations::cachesDirectory(), cacheRoot);
  for (const auto& set : sets) {
    for (const auto& model : set.models) {
      const fs::path folder = below(below(cacheRoot, set.name), model.name);
      requireNoLinks(cacheRoot, folder);
      struct stat info {};
      if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
      // What stays: each marker and every folder on the way to one, as the walk names them.
      std::set<std::string> kept;
      for (const auto& marker : model.markerFilePaths) {
        for (fs::path step = fs::path(marker).lexically_normal(); !step.empty(); step = step.parent_path()) {
          kept.insert(step.generic_string());
          if (!step.has_parent_path()) break;
        }
      }
      // What goes: every item that is not kept, with what it holds; all listed before anything is
      // removed.
      std::vector<std::string> doomed;
      const auto listing = walkTree(folder, [&](const TreeItem& item) {
        if (kept.contains(item.relative)) return TreeWalkStep::proceed;
        doomed.push_back(item.relative);
        return TreeWalkStep::skipContents;
      });
      if (listing) continue;  // a folder that cannot be listed is skipped, as a missing one
      for (const auto& entry : doomed) {
        if (auto failure = removeTree(folder / entry)) throw failureOf(*failure);  // a link goes, never its target
      }
    }
  }
}

}  // namespace omcore
