#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The image and file cache: downloaded images and files kept as files directly in the Caches
/// folder, with an in-memory map from a source URL's key to the stored file name, mirrored into
/// "image_cache_table" so that it survives a restart.
///
/// The key of a source URL depends on the environment the host selects: in production (or with no
/// environment, or before the framework is configured) it is the URL text itself; in stage and
/// development the URL's scheme becomes the environment's name, "-", and the selected demo user's
/// id, or "default" without one ("stage-default://host/a.png"). So each environment and demo user
/// has its own copy. A demo user id is written into the scheme with its letters and digits as they
/// are and every other byte as "+" and two hexadecimal digits, which keeps distinct ids distinct.
///
/// A file is named by a new UUID's 32 hexadecimal characters, followed by "." and an extension when
/// the source yields one: the path extension of the URL in a query item whose name contains
/// "filepath", else of the URL's own path, else the caller's hint; reduced to at most 16 ASCII
/// letters and digits. A stored name (the map's and the table's) is used only when it is a safe
/// base name, so no entry can reach outside the cache folder.
///
/// Thread-safe. Files are written to a temporary name and renamed into place.
class OMCORE_API Cacher : public std::enable_shared_from_this<Cacher> {
 public:
  /// The process-wide instance, created on first use with an empty map.
  static std::shared_ptr<Cacher> shared();
  /// Replaces the process-wide instance; null makes the next `shared()` create a new one.
  static void setShared(std::shared_ptr<Cacher> cacher);

  Cacher() = default;
  Cacher(const Cacher&) = delete;
  Cacher& operator=(const Cacher&) = delete;

  /// The cache folder: `FileLocations::cachesDirectory()`.
  std::filesystem::path destination() const;

  /// Stores `data` as a new file for `forSourceUrl` and returns the file's path; the map entry and
  /// the table row of the URL's key then point at it (a file saved before for the same key stays
  /// where it is). Throws `Error` holding a `FileError` when the file cannot be written, and then
  /// changes nothing else.
  std::filesystem::path save(const Data& data, const std::string& forSourceUrl,
                             const std::optional<std::string>& optionalExtension);
  /// Writes `data` to the cache folder under `withFileName` (reduced to a safe base name) and
  /// returns the path; no map entry, no row. Throws `Error` holding a `FileError`.
  std::filesystem::path saveWithFileName(const Data& data, const std::string& withFileName) const;

  /// The bytes stored for the source URL's key; nothing when there is no entry or its file cannot
  /// be read.
  std::optional<Data> readDataForSourceUrl(const std::string& sourceUrl) const;
  /// The bytes of a file of the cache folder; nothing when it cannot be read.
  std::optional<Data> readDataWithFileName(const std::string& fileName) const;
  /// The path of a file of the cache folder when that file can be read.
  std::optional<std::filesystem::path> fileUrlForFileName(const std::string& fileName) const;
  /// The path of the file stored for the source URL's key when there is one and it can be read.
  std::optional<std::filesystem::path> fileUrlForSourceUrl(const std::string& sourceUrl) const;

  /// Removes the file stored for the source URL's key (throws `Error` holding a `FileError` when
  /// it exists and cannot be removed, changing nothing), then the key's table rows, and, once they
  /// are gone, its map entry. A URL with no entry: nothing to do. The promise settles when the
  /// entry is gone, or rejects when the rows could not be deleted (the entry then stays).
  Promise<void> deleteData(const std::string& forSourceUrl);

  /// Loads the table's rows into the map (the start-up step): each row whose URL text parses and
  /// whose file name is a safe base name becomes an entry, other rows are skipped; an entry made
  /// since start is not overwritten. The promise settles when the rows are in (on the promise
  /// library's default queue), or rejects when they could not be read; the map is then unchanged.
  Promise<void> updateCacheManager();

  /// The key of a source URL in the environment the host selects now (see the class comment).
  std::string environmentURL(const std::string& url) const;

  /// The stored file name of a key, if any (for tests and diagnostics).
  std::optional<std::string> storedFileName(const std::string& key) const;
  /// The number of entries of the map.
  std::size_t entryCount() const;

 private:
  std::optional<std::string> fileNameFor(const std::string& sourceUrl) const;

  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> manager_;
};

namespace detail {

/// The file extension a source URL gives (see `Cacher`), already reduced to at most 16 ASCII
/// letters and digits; may be empty.
std::string cacheFileExtension(const std::string& sourceUrl);

}  // namespace detail

}  // namespace omcore
