#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/core/ThemeColor.h"
#include "omcore/platform/Bundle.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/PropertyList.h"

namespace omcore {

/// Where the framework looks for the host's "OMAppInfo.plist": the resource of this name and type
/// "plist" in the main bundle. Tests point `Bundle::main()` at a folder of their own.
struct OMCORE_API MockableConstants {
  static constexpr const char* plistFileName = "OMAppInfo";
  static constexpr const char* plistFileType = "plist";
  static Bundle& mainBundle() { return Bundle::main(); }
};

/// The host app as "OMAppInfo.plist" describes it. Each field is the text under the key of the same
/// name; a missing key leaves it absent.
struct OMCORE_API App {
  std::optional<std::string> AccountsDomain{};
  std::optional<std::string> MintaraDomain{};
  std::optional<std::string> AppOwnerName{};
  std::optional<std::string> AppLinkName{};
  std::optional<std::string> ClientID{};
  std::optional<std::string> ClientSecret{};
  std::optional<std::string> URLScheme{};
  std::optional<std::string> AppDisplayName{};
  std::optional<std::string> AppTheme{};
  std::optional<std::string> PortalURL{};

  /// Reads a decoded property list: a dictionary whose keys above hold texts. Nothing when the
  /// value is not a dictionary or one of those keys holds anything but text (the file is then
  /// unreadable as a whole); other keys are ignored.
  static std::optional<App> fromPropertyList(const PropertyValue& value);

  friend bool operator==(const App&, const App&) = default;
};

/// The host's "OMAppInfo.plist", read once on first use of `shared()`. An absent, unreadable or
/// malformed file leaves `app` absent and reports nothing; every accessor is then absent (false for
/// `isForCustomers`).
class OMCORE_API AppConstants {
 public:
  explicit AppConstants(std::optional<App> app);

  /// The shared instance, created on first use by reading the file; later calls return it without
  /// reading again. Safe from any thread.
  static std::shared_ptr<const AppConstants> shared();

  static std::optional<std::string> accountsDomain();
  static std::optional<std::string> mintaraDomain();
  /// "AppOwnerName": the workspace of the app the host is built for.
  static std::optional<std::string> workSpaceName();
  static std::optional<std::string> appLinkName();
  static std::optional<std::string> clientID();
  static std::optional<std::string> clientSecret();
  static std::optional<std::string> urlScheme();
  static std::optional<std::string> appDisplayName();
  /// The preset colour named by "AppTheme" ("1" to "9"); `one` when the key or the file is absent
  /// or the text names no preset.
  static ThemeColor appThemeColor();
  /// True when the file was read and has "PortalURL" (an app for portal customers).
  static bool isForCustomers();

  const std::optional<App> app;
};

namespace detail {

/// Reads "OMAppInfo.plist" from `MockableConstants::mainBundle()` as `AppConstants::shared()` does
/// on first use.
std::optional<App> readAppInfo();

}  // namespace detail

}  // namespace omcore
