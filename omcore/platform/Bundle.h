#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"
#include "omcore/platform/PropertyList.h"

namespace omcore {

/// The host application as the library sees it: where its resource files are, its identifier,
/// its version and its info file ("OMAppInfo.plist" in the resource folder).
///
/// `Bundle::main()` is the host's bundle; a host sets it up once at start. Other instances can be
/// made for a folder of resources. All members are safe to call from any thread.
class OMCORE_API Bundle {
 public:
  static constexpr const char* defaultBundleIdentifier = "com.omcore.host";
  static constexpr const char* infoFileName = "OMAppInfo";
  static constexpr const char* infoFileExtension = "plist";

  static Bundle& main();

  Bundle();
  explicit Bundle(std::filesystem::path resourceDirectory);
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  /// The folder that holds the resources; none until the host sets one.
  std::optional<std::filesystem::path> resourceDirectory() const;
  /// Sets the resource folder; the info dictionary is read again from the new folder.
  void setResourceDirectory(std::filesystem::path directory);

  std::string bundleIdentifier() const;
  /// An empty identifier restores the default.
  void setBundleIdentifier(std::string identifier);

  /// The app's version: what the host set, else the library's build version.
  std::string appVersion() const;
  /// An empty version restores the default.
  void setAppVersion(std::string version);

  /// The path of the resource file `name.ext` (or `name` when `ext` is empty; a leading "." in
  /// `ext` is allowed), or nothing when there is no resource folder, no such regular file, or the
  /// name would leave the resource folder (contains "/", "\", NUL or is "." / "..").
  std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view ext) const;

  /// Reads the property list resource `name.ext`. A missing resource or a rejected name is a
  /// `fileNotFound` error; a bad file is `malformed`.
  PropertyListResult propertyListForResource(std::string_view name, std::string_view ext) const;

  /// The info file's dictionary; empty when there is none or it could not be read (see
  /// `infoDictionaryError`). Read once per resource folder.
  PropertyValue::Dictionary infoDictionary() const;
  /// Why the info dictionary is empty: a missing file, a malformed file, or a file whose top level
  /// is not a dictionary (`malformed`). Nothing when it was read.
  std::optional<PropertyListError> infoDictionaryError() const;
  /// One value of the info dictionary.
  std::optional<PropertyValue> objectForInfoDictionaryKey(std::string_view key) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace omcore
