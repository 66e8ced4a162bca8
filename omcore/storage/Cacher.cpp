/*
 * Keeps downloaded bytes as files in the cache folder and remembers which file belongs to which
 * source URL. A save writes the file, then sets the map entry, then queues the database row;
 * lookups turn the URL into its key, take the name from the map and read the file. Deleting goes
 * through file, row and entry in that order, and the start-up load fills the map from the rows.
 * The mutex guards the map alone: file access, database calls and questions to the host's delegate
 * happen outside it.
 */
#include "omcore/storage/Cacher.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "omcore/core/SDKManager.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/platform/UUID.h"
#include "omcore/platform/internal/GuardedSetting.h"
#include "omcore/storage/DBManager.h"

namespace omcore {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maximumExtensionLength = 16;

detail::GuardedSetting<std::shared_ptr<Cacher>>& sharedCacher() {
  // Never destroyed: usable while the process exits.
  static auto* setting = new detail::GuardedSetting<std::shared_ptr<Cacher>>();
  return *setting;
}

bool isAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string reducedExtension(std::string_view extension) {
  std::string reduced;
  // Unwanted characters are skipped, not treated as an end, and only kept ones count towards the
  // limit: "../../etc/x y" becomes "etcxy".
  for (char c : extension) {
    if (isAlphanumeric(c)) reduced += c;
    if (reduced.size() == maximumExtensionLength) break;
  }
  return reduced;
}

// The extension of the last component of the (decoded) path: what follows its last ".", when that
// dot is neither the first nor the last character.
std::string pathExtension(const URLComponents& components) {
  // Because the path is decoded, an encoded slash separates components here too:
  // "/a.png%2F..%2Fpasswd" has the last component "passwd" and so no extension.
  const std::string path = components.path();
  const auto slash = path.find_last_of('/');
  const std::string_view last = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  const auto dot = last.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return {};
  return std::string(last.substr(dot + 1));
}

// A stored name must come through safeFileName unchanged. It is refused rather than reduced, since
// the reduced name could belong to a different file.
bool isSafeStoredName(const std::string& name) { return !name.empty() && safeFileName(name) == name; }

// A demo user id as scheme text: letters and digits as they are, every other byte as "+XX".
std::string schemeText(std::string_view userID) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  for (char c : userID) {
    if (isAlphanumeric(c)) {
      text += c;
    } else {
      // A plain char may be negative, and shifting it would give a negative index into hex. A "-"
      // (0x2D) becomes "+2D"; a "+" is itself written as "+2B", so the marker stays unambiguous.
      const auto byte = static_cast<unsigned char>(c);
      text += '+';
      text += hex[byte >> 4];
      text += hex[byte & 0x0f];
    }
  }
  return text;
}

std::optional<Data> readFile(const fs::path& path) {
  std::error_code error;
  // The error_code overload reports a missing file without throwing, and a directory of that name
  // counts as nothing to read.
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

fs::path writeFile(const fs::path& folder, const std::string& name, const Data& data) {
  const fs::path path = folder / name;
  if (auto failure = atomicWrite(path, data)) throw Error(*failure);
  return path;
}

}  // namespace

namespace detail {

std::string cacheFileExtension(const std::string& sourceUrl) {
  auto components = URLComponents::fromString(sourceUrl);
  if (!components) return {};
  auto items = components->queryItems();
  if (items) {
    for (const auto& item : *items) {
      if (item.name.find("filepath") == std::string::npos) continue;
      // Only the first such item counts; when its value is no URL, the source's own path decides.
      if (item.value) {
        // Once the value parses as a URL its result is final, even when empty: the source's own
        // path is not tried, and a save then turns to the caller's hint.
        if (auto inner = URLComponents::fromString(*item.value)) return reducedExtension(pathExtension(*inner));
      }
      break;
    }
  }
  return reducedExtension(pathExtension(*components));
}

}  // namespace detail

std::shared_ptr<Cacher> Cacher::shared() {
  return sharedCacher().getOrMake([] { return std::make_shared<Cacher>(); });
}

void Cacher::setShared(std::shared_ptr<Cacher> cacher) { sharedCacher().set(std::move(cacher)); }

fs::path Cacher::destination() const { return FileLocations::cachesDirectory(); }

std::string Cacher::environmentURL(const std::string& url) const {
  std::optional<Environment> environment;
  std::optional<std::string> userID;
  // The delegate is asked on every call, so a host that switches environment or demo user gets
  // other keys at once, without the cache being told.
  if (auto manager = SDKManager::shared()) {
    if (auto delegate = manager->sdkDelegate()) {
      environment = delegate->selectedEnvironment();
      userID = delegate->selectedUserID();
    }
  }
  if (!environment || *environment == Environment::production) return url;
  auto components = URLComponents::fromString(url);
  if (!components) return url;
  std::string scheme(rawValue(*environment));
  scheme += '-';
  scheme += userID ? schemeText(*userID) : std::string("default");
  // The rest of the URL stays as it is; a scheme that is refused leaves the plain URL as the key.
  try {
    components->setScheme(scheme);
  } catch (const Error& error) {  // a value URLComponents refuses
    if (!error.is<UsageError>()) throw;
    return url;
  }
  return components->string().value_or(url);
}

fs::path Cacher::save(const Data& data, const std::string& forSourceUrl,
                      const std::optional<std::string>& optionalExtension) {
  // A fresh name for every save means an earlier file is not overwritten while someone still reads
  // it.
  std::string name = UUID::make().uuidString();
  std::erase(name, '-');
  std::string extension = detail::cacheFileExtension(forSourceUrl);
  // The hint comes from the caller and is reduced like any other extension, so it cannot bring a
  // slash or a dot into the name.
  if (extension.empty() && optionalExtension) extension = reducedExtension(*optionalExtension);
  if (!extension.empty()) name += "." + extension;

  // The file first: a write that fails leaves no entry pointing at nothing.
  const fs::path path = writeFile(destination(), name, data);

  // Computed before the lock is taken, so the host's delegate does not run while the mutex is
  // held.
  const std::string key = environmentURL(forSourceUrl);
  {
    std::lock_guard lock(mutex_);
    manager_.insert_or_assign(key, name);
  }
  auto manager = DBManager::shared();
  // The call returns without waiting for the row. A failed row write is only logged: the file and
  // the entry serve this process, but a later start may not find them through the table.
  manager->saveFilename(name, key)
      .map([manager](bool saved) { manager->DBLog(std::string("Saved image = ") + (saved ? "true" : "false")); })
      .catchError([manager](const Error& error) {
        detail::warn("cache", "image cache row not saved: " + error.description());
        manager->DBLog("Saved image = false");
      })
      .discardResult();
  return path;
}

fs::path Cacher::saveWithFileName(const Data& data, const std::string& withFileName) const {
  return writeFile(destination(), safeFileName(withFileName), data);
}

// Locks the mutex itself, and std::mutex is not recursive, so a caller must not hold it. An unsafe
// name is answered like a missing entry.
std::optional<std::string> Cacher::fileNameFor(const std::string& sourceUrl) const {
  const std::string key = environmentURL(sourceUrl);
  std::lock_guard lock(mutex_);
  auto found = manager_.find(key);
  if (found == manager_.end() || !isSafeStoredName(found->second)) return std::nullopt;
  return found->second;
}

std::optional<Data> Cacher::readDataForSourceUrl(const std::string& sourceUrl) const {
  auto name = fileNameFor(sourceUrl);
  if (!name) return std::nullopt;
  return readFile(destination() / *name);
}

std::optional<Data> Cacher::readDataWithFileName(const std::string& fileName) const {
  return readFile(destination() / safeFileName(fileName));
}

std::optional<fs::path> Cacher::fileUrlForFileName(const std::string& fileName) const {
  fs::path path = destination() / safeFileName(fileName);
  // Reads the whole file just to learn that it is readable, so the cost grows with the file's
  // size.
  if (!readFile(path)) return std::nullopt;
  return path;
}

std::optional<fs::path> Cacher::fileUrlForSourceUrl(const std::string& sourceUrl) const {
  auto name = fileNameFor(sourceUrl);
  if (!name) return std::nullopt;
  fs::path path = destination() / *name;
  if (!readFile(path)) return std::nullopt;
  return path;
}

Promise<void> Cacher::deleteData(const std::string& forSourceUrl) {
  const std::string key = environmentURL(forSourceUrl);
  std::string name;
  {
    std::lock_guard lock(mutex_);
    auto found = manager_.find(key);
    if (found == manager_.end()) return Promise<void>::fulfilled();
    // Copied so that the lock can be released before the file is touched, and so that the last
    // step can tell whether the entry has changed meanwhile.
    name = found->second;
  }
  // With an unsafe name no file is touched, but its row and entry are still removed.
  if (isSafeStoredName(name)) {
    const fs::path path = destination() / name;
    std::error_code error;
    // A file that is gone already (the system clears Caches) is no failure: the entry goes all the same.
    fs::remove(path, error);
    if (error) throw Error(FileError{error.value(), "remove", path.string()});
  }
  // Keeps the cache alive until the queued work is done. It needs an owning shared_ptr: on a
  // Cacher made on the stack this throws std::bad_weak_ptr.
  auto self = shared_from_this();
  return DBManager::shared()->removeFilename(key).map([self, key, name](bool) {
    std::lock_guard lock(self->mutex_);
    // A save since then has made a new entry: that one stays.
    if (auto found = self->manager_.find(key); found != self->manager_.end() && found->second == name) {
      self->manager_.erase(found);
    }
  });
}

Promise<void> Cacher::updateCacheManager() {
  auto self = shared_from_this();
  return DBManager::shared()
      ->getAllCachedFilepaths()
      .map([self](const std::unordered_map<std::string, std::string>& rows) {
        std::size_t skipped = 0;
        std::lock_guard lock(self->mutex_);
        for (const auto& [url, name] : rows) {
          // The URL here is already a key, possibly with an environment scheme, so it is entered
          // as it stands and not passed through environmentURL again.
          if (!URLComponents::fromString(url) || !isSafeStoredName(name)) {
            ++skipped;
            continue;
          }
          // try_emplace leaves an existing entry alone, so a save made before the rows arrive wins
          // over the older row.
          self->manager_.try_emplace(url, name);
        }
        if (skipped > 0) {
          detail::warn("cache", "image cache: " + std::to_string(skipped) + " unusable row(s) skipped");
        }
      })
      .catchError([](const Error& error) {
        detail::warn("cache", "image cache rows not loaded: " + error.description());
      });
}

// Takes a finished key, not a source URL, and returns the name even when it is not a safe one.
std::optional<std::string> Cacher::storedFileName(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto found = manager_.find(key);
  if (found == manager_.end()) return std::nullopt;
  return found->second;
}

std::size_t Cacher::entryCount() const {
  std::lock_guard lock(mutex_);
  return manager_.size();
}

}  // namespace omcore
