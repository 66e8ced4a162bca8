/*
 * Holds a host's resource folder, identifier and version behind one mutex, and resolves resource
 * names to files in that folder. Lookups take a copy of the folder path under the lock and touch
 * the disk after releasing it. The info dictionary works differently: its accessors keep the lock
 * while `loadInfoIfNeeded` reads the file once, and both the dictionary and the error stay cached
 * until `setResourceDirectory` drops them.
 */
#include "omcore/platform/Bundle.h"

#include <mutex>
#include <system_error>

#include "omcore/platform/BuildInfo.h"

namespace omcore {

struct Bundle::State {
  // Not recursive: a method holding it must not call a public member that locks again, such as
  // `resourceDirectory()`.
  mutable std::mutex mutex;
  std::optional<std::filesystem::path> resourceDirectory;
  std::string identifier = defaultBundleIdentifier;
  std::string version;  // empty: the library's build version

  // The info dictionary, read on first use for the current resource folder.
  mutable bool infoLoaded = false;
  mutable PropertyValue::Dictionary info;
  mutable std::optional<PropertyListError> infoError;

  // The caller must hold `mutex`; this does not lock, yet writes the three cached fields.
  void loadInfoIfNeeded() const;
};

namespace {

// A resource file name may not name a folder or leave the resource folder.
bool isAcceptableResourceName(std::string_view fileName) {
  if (fileName.empty() || fileName == ".") return false;
  // The length 3 is passed explicitly, since a view made from the bare literal would end before
  // the NUL.
  if (fileName.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  // Refuses two dots anywhere, so "a..b" fails as well.
  if (fileName.find("..") != std::string_view::npos) return false;
  return true;
}

// The check runs on the joined name, since joining can create what neither half holds: "a." with
// "json" becomes "a..json" and is refused.
std::optional<std::string> resourceFileName(std::string_view name, std::string_view ext) {
  std::string fileName(name);
  if (!ext.empty()) {
    if (ext.front() != '.') fileName += '.';
    fileName += ext;
  }
  if (!isAcceptableResourceName(fileName)) return std::nullopt;
  return fileName;
}

}  // namespace

Bundle& Bundle::main() {
  // Never destroyed, so code running during exit can still ask for it.
  static Bundle* instance = new Bundle();
  return *instance;
}

Bundle::Bundle() : state_(std::make_unique<State>()) {}

Bundle::Bundle(std::filesystem::path resourceDirectory) : Bundle() {
  state_->resourceDirectory = std::move(resourceDirectory);
}

// Defined here because `unique_ptr` needs the complete `State` to delete it.
Bundle::~Bundle() = default;

std::optional<std::filesystem::path> Bundle::resourceDirectory() const {
  std::lock_guard lock(state_->mutex);
  return state_->resourceDirectory;
}

void Bundle::setResourceDirectory(std::filesystem::path directory) {
  std::lock_guard lock(state_->mutex);
  state_->resourceDirectory = std::move(directory);
  // The cache belongs to the old folder; left set, the flag would keep serving its values.
  state_->infoLoaded = false;
  state_->info.clear();
  state_->infoError.reset();
}

std::string Bundle::bundleIdentifier() const {
  std::lock_guard lock(state_->mutex);
  return state_->identifier;
}

void Bundle::setBundleIdentifier(std::string identifier) {
  std::lock_guard lock(state_->mutex);
  state_->identifier = identifier.empty() ? std::string(defaultBundleIdentifier) : std::move(identifier);
}

std::string Bundle::appVersion() const {
  std::lock_guard lock(state_->mutex);
  return state_->version.empty() ? std::string(OMCORE_VERSION) : state_->version;
}

void Bundle::setAppVersion(std::string version) {
  std::lock_guard lock(state_->mutex);
  state_->version = std::move(version);
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view ext) const {
  auto directory = resourceDirectory();
  if (!directory) return std::nullopt;
  auto fileName = resourceFileName(name, ext);
  if (!fileName) return std::nullopt;
  auto path = *directory / *fileName;
  // With the error code overload, a failed file check counts as not found instead of throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

PropertyListResult Bundle::propertyListForResource(std::string_view name, std::string_view ext) const {
  auto path = pathForResource(name, ext);
  if (!path) {
    return PropertyListError{PropertyListError::Code::fileNotFound, "no resource " + std::string(name) +
                                                                        (ext.empty() ? "" : "." + std::string(ext)),
                             {}};
  }
  return readPropertyList(*path);
}

void Bundle::State::loadInfoIfNeeded() const {
  if (infoLoaded) return;
  // Set before the read, so a failure is cached too: a file added later is seen only after
  // `setResourceDirectory`.
  infoLoaded = true;
  info.clear();
  infoError.reset();
  if (!resourceDirectory) {
    infoError = PropertyListError{PropertyListError::Code::fileNotFound, "no resource folder set", {}};
    return;
  }
  const auto path = *resourceDirectory / (std::string(infoFileName) + "." + infoFileExtension);
  auto result = readPropertyList(path);
  if (auto* error = std::get_if<PropertyListError>(&result)) {
    infoError = std::move(*error);
    return;
  }
  auto& value = std::get<PropertyValue>(result);
  if (auto* dictionary = value.getIf<PropertyValue::Dictionary>()) {
    info = std::move(*dictionary);
  } else {
    infoError = PropertyListError{PropertyListError::Code::malformed, "the top level is not a dictionary", path.string()};
  }
}

PropertyValue::Dictionary Bundle::infoDictionary() const {
  std::lock_guard lock(state_->mutex);
  state_->loadInfoIfNeeded();
  return state_->info;
}

std::optional<PropertyListError> Bundle::infoDictionaryError() const {
  std::lock_guard lock(state_->mutex);
  state_->loadInfoIfNeeded();
  return state_->infoError;
}

std::optional<PropertyValue> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
  std::lock_guard lock(state_->mutex);
  state_->loadInfoIfNeeded();
  auto it = state_->info.find(key);
  if (it == state_->info.end()) return std::nullopt;
  // Copied out while the lock is held, as another thread may clear the dictionary right after.
  return it->second;
}

}  // namespace omcore
