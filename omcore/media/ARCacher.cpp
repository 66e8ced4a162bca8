#include "omcore/media/ARCacher.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "omcore/platform/ContainedPaths.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/platform/UUID.h"
#include "omcore/platform/internal/GuardedSetting.h"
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

// Removes a store's scratch files; answers the first failure (a file already gone is none).
std::optional<FileError> removeScratch(const fs::path& archive, const fs::path& folder) {
  std::optional<FileError> first;
  std::error_code error;
  fs::remove(archive, error);
  if (error) first = FileError{error.value(), "remove", archive.string()};
  error.clear();
  fs::remove_all(folder, error);  // removes links, never what they point at
  if (error && !first) first = FileError{error.value(), "remove", folder.string()};
  return first;
}

void removeScratchLogged(const fs::path& archive, const fs::path& folder) {
  if (auto failure = removeScratch(archive, folder)) {
    detail::warn("cache", "AR scratch files not removed: " + errorDescription(*failure));
  }
}

bool readsAsURL(const std::string& key) { return URLComponents::fromString(key).has_value(); }

Error failureOf(const FileError& error) { return Error(error); }

// The promise form of a store: started on the global background queue, settled by its completion.
template <class T>
Promise<T> promiseOfStore(std::function<void(std::function<void(Result<T>)>)> start) {
  return Promise<T>(DispatchQueue::global(DispatchQueue::QoS::background), [start](auto resolve, auto reject) {
    start([resolve, reject](Result<T> result) {
      if (result.isSuccess()) {
        resolve(std::move(result).resolve().value());
      } else {
        reject(std::move(result).error().value());
      }
    });
  });
}

}  // namespace

std::shared_ptr<ARCacher> ARCacher::shared() {
  return sharedARCacher().getOrMake([] { return std::make_shared<ARCacher>(); });
}

void ARCacher::setShared(std::shared_ptr<ARCacher> cacher) { sharedARCacher().set(std::move(cacher)); }

ARCacher::ARCacher() : queue_(DispatchQueue::serial("omcore.ar-cache", DispatchQueue::QoS::background)) {}

fs::path ARCacher::arDocumentPathURL() const { return FileLocations::documentsDirectory() / "AR"; }

fs::path ARCacher::arCachePathURL() const { return FileLocations::cachesDirectory() / "AR"; }

std::string ARCacher::modelFileName(const std::string& path) {
  if (!path.empty() && safeFileName(path) == path) return path;
  return sha256Hex(path);
}

void ARCacher::enqueue(std::function<void(std::function<void()> done)> job) {
  auto self = shared_from_this();
  std::function<void()> start = [self, job = std::move(job)] {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    job([self, finished] {
      if (finished->exchange(true)) return;
      std::lock_guard lock(self->mutex_);
      if (self->waiting_.empty()) {
        self->busy_ = false;
        return;
      }
      self->queue_.async(std::move(self->waiting_.front()));
      self->waiting_.pop_front();
    });
  };
  std::lock_guard lock(mutex_);
  if (busy_) {
    waiting_.push_back(std::move(start));
    return;
  }
  busy_ = true;
  queue_.async(std::move(start));
}

void ARCacher::removeLeftoversOnce() {
  {
    std::lock_guard lock(mutex_);
    if (leftoversRemoved_) return;
    leftoversRemoved_ = true;
  }
  // Stores run one at a time and this is the first, so everything here is left from an earlier
  // process: an archive or unpacked folder whose store never ended.
  const fs::path documents = arDocumentPathURL();
  struct stat info {};
  if (::lstat(documents.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  std::error_code error;
  for (fs::directory_iterator item(documents, error), end; !error && item != end; item.increment(error)) {
    std::error_code removing;
    fs::remove_all(item->path(), removing);
    if (removing) detail::warn("cache", "AR leftover not removed: " + item->path().string() + ": " + removing.message());
  }
}

template <class T>
void ARCacher::store(const Data& archive, std::shared_ptr<ARCacherDelegate> delegate,
                     std::function<T(const fs::path& unpacked)> finalStep, std::function<void(Result<T>)> completion) {
  auto complete = [completion](Result<T> result) {
    if (completion) completion(std::move(result));
  };
  if (!delegate) {
    DispatchQueue::global(DispatchQueue::QoS::background).async([complete] {
      complete(Result<T>::failure(Error(ARCacheError{ARCacheError::Case::noUnpacker, ""})));
    });
    return;
  }
  auto self = shared_from_this();
  auto bytes = std::make_shared<const Data>(archive);
  enqueue([self, bytes, delegate, finalStep, complete](std::function<void()> done) {
    self->removeLeftoversOnce();
    const fs::path documents = self->arDocumentPathURL();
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

    // Settled once: by the first report of 1.0 or by the delegate's throw, whichever comes first.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    auto progress = [settled, archivePath, folder, finalStep, complete, done](double fraction) {
      if (fraction != 1.0 || settled->exchange(true)) return;
      std::optional<Result<T>> result;
      try {
        if (auto refused = checkUnpackedFolder(folder)) throw *refused;
        result = Result<T>::success(finalStep(folder));
      } catch (const Error& error) {
        result = Result<T>::failure(error);
      }
      // A cached scene or marker stays cached when the scratch files cannot go: that is logged only.
      removeScratchLogged(archivePath, folder);
      complete(std::move(*result));
      done();
    };
    try {
      delegate->unpackArchive(archivePath, folder, true, std::nullopt, progress, [](const fs::path&) {});
    } catch (...) {
      const Error error = exported::errorFromCurrentException();
      if (!settled->exchange(true)) fail(error);
    }
  });
}

void ARCacher::saveMarkers(const Data& archive, const std::vector<ARSet>& sets,
                           std::shared_ptr<ARCacherDelegate> delegate, MarkersCompletion completion) {
  try {
    requireSafeNames(sets);
  } catch (const Error& error) {
    DispatchQueue::global(DispatchQueue::QoS::background).async([completion, error] {
      if (completion) completion(Result<ARMarkerMap>::failure(error));
    });
    return;
  }
  auto self = shared_from_this();
  std::function<ARMarkerMap(const fs::path&)> finalStep = [self, sets](const fs::path& unpacked) {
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
  store<ARMarkerMap>(archive, std::move(delegate), std::move(finalStep), std::move(completion));
}

Promise<ARMarkerMap> ARCacher::saveMarkers(const Data& archive, const std::vector<ARSet>& sets,
                                           std::shared_ptr<ARCacherDelegate> delegate) {
  auto self = shared_from_this();
  return promiseOfStore<ARMarkerMap>([self, archive, sets, delegate](MarkersCompletion completion) {
    self->saveMarkers(archive, sets, delegate, std::move(completion));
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
  store<Data>(archive, std::move(delegate), std::move(finalStep), std::move(completion));
}

Promise<Data> ARCacher::saveModelData(const Data& archive, const std::string& path,
                                      std::shared_ptr<ARCacherDelegate> delegate) {
  auto self = shared_from_this();
  return promiseOfStore<Data>([self, archive, path, delegate](ModelCompletion completion) {
    self->saveModelData(archive, path, delegate, std::move(completion));
  });
}

ARMarkerMap ARCacher::readMarkers(const std::vector<ARSet>& sets) const {
  requireSafeNames(sets);
  const fs::path cacheRoot = arCachePathURL();
  requireNoLinks(FileLocations::cachesDirectory(), cacheRoot);
  ARMarkerMap markers;
  for (const auto& set : sets) {
    for (const auto& model : set.models) {
      const fs::path folder = below(below(cacheRoot, set.name), model.name);
      for (const auto& marker : model.markerFilePaths) {
        const fs::path path = below(folder, marker);
        requireNoLinks(cacheRoot, path.parent_path());
        markers.insert_or_assign(marker, readOrThrow(path));
      }
    }
  }
  return markers;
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
  const fs::path cacheRoot = arCachePathURL();
  requireNoLinks(FileLocations::cachesDirectory(), cacheRoot);
  for (const auto& set : sets) {
    for (const auto& model : set.models) {
      const fs::path folder = below(below(cacheRoot, set.name), model.name);
      requireNoLinks(cacheRoot, folder);
      struct stat info {};
      if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
      // What stays: each marker and every folder on the way to one.
      std::vector<fs::path> kept;
      for (const auto& marker : model.markerFilePaths) {
        for (fs::path step = fs::path(marker).lexically_normal(); !step.empty(); step = step.parent_path()) {
          kept.push_back(step);
          if (!step.has_parent_path()) break;
        }
      }
      std::vector<fs::path> listed;
      std::error_code error;
      for (fs::recursive_directory_iterator item(folder, fs::directory_options::none, error), end; !error && item != end;
           item.increment(error)) {
        listed.push_back(item->path().lexically_relative(folder));
      }
      if (error) continue;  // a folder that cannot be listed is skipped, as a missing one
      for (const auto& entry : listed) {
        if (std::find(kept.begin(), kept.end(), entry.lexically_normal()) != kept.end()) continue;
        const fs::path doomed = folder / entry;
        std::error_code removing;
        fs::remove_all(doomed, removing);  // a link goes, never what it points at
        if (removing) throw failureOf(FileError{removing.value(), "remove", doomed.string()});
      }
    }
  }
}

}  // namespace omcore
