#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "omcore/core/Result.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/platform/ArchiveUnpacker.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// A store of the AR cache refused before anything was written.
struct OMCORE_API ARCacheError {
  enum class Case {
    /// A set or model name that is no single path component (empty, "." or "..", holding "/",
    /// "\" or NUL), or a marker path that would leave its model's folder (a ".." segment, a leading
    /// "/", "\" or NUL, empty). `name` is the name as the server gave it.
    unsafeName,
    /// The store was given no delegate, so nothing could unpack its archive.
    noUnpacker,
    /// Unpackers of earlier stores that have not returned hold every thread the shared pool may
    /// give host calls, so the store did not call its own. A store after those return can succeed.
    unpackersHung,
  };

  Case kind = Case::unsafeName;
  std::string name;

  friend bool operator==(const ARCacheError&, const ARCacheError&) = default;
};

/// "ARCacheError.unsafeName(../x)", "ARCacheError.noUnpacker()", "ARCacheError.unpackersHung()".
OMCORE_API std::string errorDescription(const ARCacheError& error);

/// The host's archive unpacker (the library reads no archive format itself; `DefaultARCacherDelegate`
/// serves hosts that have no unpacker of their own). Held as the caller hands it; the request
/// services keep it weakly.
class OMCORE_API ARCacherDelegate {
 public:
  virtual ~ARCacherDelegate() = default;

  /// Unpacks the archive at `at` into `destination` (an existing, empty folder), keeping the
  /// archive's relative paths, and calls `progress` with exactly 1.0 once every file is in place:
  /// before or after returning, from any thread. `fileOutput` may be told each file unpacked.
  /// Throws when unpacking cannot start. The cache passes `overwrite` true and no password.
  virtual void unpackArchive(const std::filesystem::path& at, const std::filesystem::path& destination, bool overwrite,
                             const std::optional<std::string>& password, std::function<void(double)> progress,
                             std::function<void(const std::filesystem::path&)> fileOutput) = 0;
};

/// The unpacker for hosts without one of their own: zip archives through libarchive, with the
/// safety checks and limits of `unpackZipArchive`. Unpacks on the calling thread, reports 1.0
/// before it returns, and throws `Error(ArchiveError)` for an archive it refuses.
class OMCORE_API DefaultARCacherDelegate final : public ARCacherDelegate {
 public:
  explicit DefaultARCacherDelegate(ArchiveLimits limits = {}) : limits_(limits) {}

  void unpackArchive(const std::filesystem::path& at, const std::filesystem::path& destination, bool overwrite,
                     const std::optional<std::string>& password, std::function<void(double)> progress,
                     std::function<void(const std::filesystem::path&)> fileOutput) override;

 private:
  ArchiveLimits limits_;
};

/// Marker images by marker path.
using ARMarkerMap = std::unordered_map<std::string, Data>;

/// Keeps AR files on the device: the marker images of AR sets in Caches/AR/<set>/<model>/<marker
/// path>, each model's scene in the file cache (`Cacher`) under the model's file key, and model
/// thumbnails in the folder "ARThumbnails" of the file cache's folder. The server sends markers and
/// scenes as archives; a store writes the archive and an empty folder into Documents/AR, has the
/// delegate unpack it, checks the unpacked folder (`checkUnpackedFolder`) and moves the files into
/// place.
///
/// Names from the server never leave their folder: set and model names must be single path
/// components and marker paths safe relative paths, else the store fails with
/// `ARCacheError::unsafeName` before anything is written; every joined path is checked to lie below
/// its folder, and symbolic links are never followed. Files are 0600, folders 0700.
///
/// Stores run one at a time and finish in the order they were asked for (the call, not its
/// promise's start, takes the store's turn): the next starts when the one before has completed.
/// The delegate is called on a thread of the global background queue; a store's final step runs
/// once, on the thread that reports 1.0 first (later reports change nothing), and the completion
/// is called there. A delegate that has neither reported 1.0 nor thrown when `unpackTimeout()` has
/// passed fails its store with `ArchiveError::notUnpackedInTime` and the next store starts; what it
/// reports later is ignored, and its scratch files are removed again when it returns or reports.
/// That time-out runs on a timer thread of the library's own (the completion is called there), so
/// it fires however busy the background queue is. A delegate that never returns holds a thread of
/// the shared pool, which starts another in its place; while such delegates hold every thread the
/// pool may give them (its ceiling of 256 less its base size), a store fails at once with
/// `ARCacheError::unpackersHung` before anything is written.
/// A store that fails removes its archive and unpacked folder; what an interrupted process left in
/// Documents/AR is removed once per process, before the first store that uses that folder.
/// Scratch trees of any depth are removed with a bounded number of open descriptors (`removeTree`).
///
/// The folders come from `FileLocations` at each use. Thread-safe.
class OMCORE_API ARCacher : public std::enable_shared_from_this<ARCacher> {
 public:
  using MarkersCompletion = std::function<void(Result<ARMarkerMap>)>;
  using ModelCompletion = std::function<void(Result<Data>)>;

  /// The process-wide cache, created on first use.
  static std::shared_ptr<ARCacher> shared();
  /// Replaces the process-wide cache; null makes the next `shared()` create a new one.
  static void setShared(std::shared_ptr<ARCacher> cacher);

  /// How long a store waits for the delegate to report its archive unpacked (1.0) or to throw,
  /// from the moment it is called: 120 seconds unless the host sets another time. A host setting
  /// for every cache of the process; a store takes the time as it is when the delegate is called.
  static std::chrono::milliseconds unpackTimeout();
  /// A time of zero or less restores the default.
  static void setUnpackTimeout(std::chrono::milliseconds timeout);

  ARCacher();
  ARCacher(const ARCacher&) = delete;
  ARCacher& operator=(const ARCacher&) = delete;

  /// Documents/AR: the archives and unpacked folders of stores in progress.
  std::filesystem::path arDocumentPathURL() const;
  /// Caches/AR: the marker store.
  std::filesystem::path arCachePathURL() const;
  /// The marker store's folder (`arCachePathURL`) as text.
  std::string arCachePath() const;

  /// Stores a marker archive for `sets`: every marker of every model of every set must be in the
  /// archive at <set>/<model>/<marker path>; each replaces its cached copy, and every model gets
  /// its folder (markers or not). The completion gets every marker stored, by marker path (a later
  /// marker of the same path replaces an earlier one in the map), or the error: a marker missing
  /// from the archive ends the store with its read error, the markers placed before it staying.
  void saveMarkers(const Data& archive, const std::vector<ARSet>& sets, std::shared_ptr<ARCacherDelegate> delegate,
                   MarkersCompletion completion);
  /// The same as a promise, settled from the global queue of background quality of service.
  Promise<ARMarkerMap> saveMarkers(const Data& archive, const std::vector<ARSet>& sets,
                                   std::shared_ptr<ARCacherDelegate> delegate);
  /// `flushUnwantedMarkers(sets)` (a failure of it ignored), then `saveMarkers`, as one store: the
  /// flush runs in the store's turn, after every store asked for before it has completed and before
  /// any asked for after it starts, so it never removes what another store is placing. A store
  /// that fails before its turn (no delegate, a refused name) flushes nothing. What a download of
  /// the sets' marker archive stores.
  Promise<ARMarkerMap> flushAndSaveMarkers(const Data& archive, const std::vector<ARSet>& sets,
                                           std::shared_ptr<ARCacherDelegate> delegate);

  /// Stores a model archive (its scene is "scene.glb" at the top) under the file key `path`: a key
  /// that reads as a URL goes into the file cache's map (`Cacher::save`), any other names a file of
  /// the cache folder (`modelFileName`). The completion gets the scene's bytes, or the error. Once
  /// the scene is cached it stays cached, even when the store fails because its scratch files
  /// cannot be removed (that failure is the store's error, and `readModelData` finds the scene).
  void saveModelData(const Data& archive, const std::string& path, std::shared_ptr<ARCacherDelegate> delegate,
                     ModelCompletion completion);
  /// The same as a promise, settled from the global queue of background quality of service.
  Promise<Data> saveModelData(const Data& archive, const std::string& path, std::shared_ptr<ARCacherDelegate> delegate);

  /// Keeps a model thumbnail under its file key `path`: the file `thumbnailFile(path)`, written
  /// whole (0600) in a folder made where missing. Throws the `FileError` of a write that fails. The
  /// form-side thumbnail download and the report façade keep their thumbnails here too.
  void saveThumbnailData(const Data& data, const std::string& path) const;
  /// The thumbnail kept under the file key `path` when it can be read.
  std::optional<Data> readThumbnailData(const std::string& path) const;
  /// The file a thumbnail with file key `path` is kept in: "ARThumbnails" in the file cache's
  /// folder, named by the SHA-256 of the key in hexadecimal, so that no key names a path.
  std::filesystem::path thumbnailFile(const std::string& path) const;

  /// The cached markers of `sets`, by marker path. Throws the error of the first marker that cannot
  /// be read (a `FileError`), or `ARCacheError::unsafeName`; callers take a throw for a miss.
  ARMarkerMap readMarkers(const std::vector<ARSet>& sets) const;
  /// Whether every marker of every model of `sets` is cached as a file `readMarkers` can read,
  /// without reading them (true for sets without markers). False for names `readMarkers` refuses.
  bool hasMarkers(const std::vector<ARSet>& sets) const;
  /// The cached scene of the model with file key `path`, or nothing.
  std::optional<Data> readModelData(const std::string& path) const;
  /// The file of the cached scene of the model with file key `path` when it can be read.
  std::optional<std::filesystem::path> fileUrlForModel(const std::string& path) const;

  /// Deletes, inside each listed model's marker folder, what is neither one of its markers nor a
  /// folder holding one. A model without a folder is skipped. Throws the first deletion's
  /// `FileError` (deletions before it stay done), or `ARCacheError::unsafeName`. Never runs while a
  /// store is placing markers in Caches/AR.
  void flushUnwantedMarkers(const std::vector<ARSet>& sets) const;

  /// The name of the file a model key that does not read as a URL is kept under, in the file
  /// cache's folder: the key itself when `safeFileName` leaves it unchanged, else the SHA-256 of
  /// the key in hexadecimal.
  static std::string modelFileName(const std::string& path);

 private:
  // Whether a store whose files are in place fails when its scratch files cannot be removed.
  enum class ScratchRemoval { logged, failsTheStore };

  template <class T>
  void store(const Data& archive, std::shared_ptr<ARCacherDelegate> delegate,
             std::function<T(const std::filesystem::path& unpacked)> finalStep,
             std::function<void(Result<T>)> completion, ScratchRemoval removal, std::function<void()> first = nullptr);
  void enqueue(std::function<void(std::function<void()> done)> job);
  void saveMarkers(const Data& archive, const std::vector<ARSet>& sets, std::shared_ptr<ARCacherDelegate> delegate,
                   bool flushFirst, MarkersCompletion completion);

  std::mutex mutex_;
  std::deque<std::function<void()>> waiting_;
  bool busy_ = false;
};

}  // namespace omcore
