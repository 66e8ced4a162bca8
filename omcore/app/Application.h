#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/ApplicatioLayout.h"
#include "omcore/app/Language.h"
#include "omcore/app/ThemeInfo.h"
#include "omcore/core/Date.h"
#include "omcore/core/Environment.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Who an app belongs to.
enum class AppCategory { personal = 1, shared = 2, sharedWithGroup = 3 };
OMCORE_API int rawValue(AppCategory category) noexcept;
OMCORE_API std::optional<AppCategory> appCategoryFromRawValue(std::int64_t rawValue) noexcept;

/// How an app's icon is drawn.
enum class AppIconType { fontIcon = 1, customImage = 2, alphabetIcon = 3 };
OMCORE_API int rawValue(AppIconType type) noexcept;
OMCORE_API std::optional<AppIconType> appIconTypeFromRawValue(std::int64_t rawValue) noexcept;

/// How the user has the app.
enum class AppType { mintaraApp = 0, installedApp = 1, paidApp = 2 };
OMCORE_API int rawValue(AppType type) noexcept;
OMCORE_API std::optional<AppType> appTypeFromRawValue(std::int64_t rawValue) noexcept;

/// What an app shows as its logo: "none", "company_logo", "app_icon".
enum class LogoPreference { none, logo, appIcon };
OMCORE_API std::string_view rawValue(LogoPreference preference) noexcept;
/// Exactly those texts; nothing for any other (the case name "logo" included).
OMCORE_API std::optional<LogoPreference> logoPreferenceFromRawValue(std::string_view rawValue) noexcept;

/// Feature switches of an app.
struct OMCORE_API Features {
  explicit Features(bool offlineFeature) : offline(offlineFeature) {}

  /// The app may be kept offline.
  bool offline;

  friend bool operator==(const Features&, const Features&) = default;
};

/// The environments an app exists in, in the server's order, and the one in use.
struct OMCORE_API EnvironmentProperty {
  EnvironmentProperty(std::vector<Environment> environments, Environment currentEnvironment);

  std::vector<Environment> environments;
  Environment currentEnvironment() const noexcept { return currentEnvironment_; }

  friend bool operator==(const EnvironmentProperty&, const EnvironmentProperty&) = default;

 private:
  Environment currentEnvironment_;
};

/// What components, parsers and services see of their app. `Application` is its only adopter;
/// components hold one through `std::shared_ptr<const ApplicationProtocol>`.
class OMCORE_API ApplicationProtocol {
 public:
  virtual ~ApplicationProtocol() = default;

  virtual std::string appLinkName() const = 0;
  virtual std::optional<std::string> appDisplayName() const = 0;
  /// The workspace (app owner) name.
  virtual std::string workSpaceName() const = 0;
  virtual ThemeInfo themeInfo() const = 0;
  virtual ApplicatioLayout layout() const = 0;
  virtual Language language() const = 0;
  virtual Features features() const = 0;
  virtual std::optional<EnvironmentProperty> environmentProperty() const = 0;

  /// Whether the app is kept offline: the Boolean in the standard user defaults under
  /// `offlineFlagKey(appLinkName(), workSpaceName())`; false when never written.
  bool isOffline() const;

  /// `appLinkName` + "_" + `workSpaceName`: the user-defaults key of an app's offline flag. The
  /// same link name in two workspaces gives two keys.
  static std::string offlineFlagKey(std::string_view appLinkName, std::string_view workSpaceName);

 protected:
  ApplicationProtocol() = default;
  ApplicationProtocol(const ApplicationProtocol&) = default;
  ApplicationProtocol& operator=(const ApplicationProtocol&) = default;
};

/// One app the signed-in user can open. A value: copies are independent. `appId` and
/// `environmentProperty` can be changed after construction; the rest is fixed.
class OMCORE_API Application final : public ApplicationProtocol {
 public:
  /// A light app from its workspace and link name, with defaults for the rest: personal category,
  /// alphabet icon, no logo, no ids or dates, not installing, the default theme, the default
  /// language (empty `appID`) and offline off unless given.
  Application(std::string appOwnerName, std::string appLinkName, std::optional<std::string> appName = std::nullopt,
              std::optional<std::string> backgroundColor = std::nullopt, std::string foregroundColor = "#ffffff",
              std::optional<ThemeInfo> themeInfo = std::nullopt,
              ApplicatioLayout layout = ApplicatioLayout::oneColumnCard, std::optional<Language> language = std::nullopt,
              std::optional<Features> features = std::nullopt, AppType appType = AppType::mintaraApp,
              bool isEditable = false, bool isOwner = false,
              std::optional<EnvironmentProperty> environmentProperty = std::nullopt);

  /// Every field as given (the app-list reader). Note `isOwner` comes before `isEditable` here.
  Application(AppCategory appCategory, AppIconType appIconType, std::optional<std::string> backgroundColor,
              std::string foregroundColor, LogoPreference logoPreference, std::string appLinkName,
              std::optional<std::string> appDisplayName, std::string workSpaceName,
              std::optional<std::int64_t> workSpaceID, std::optional<std::string> createdBy,
              std::optional<std::string> appId, std::optional<std::string> appIconName,
              std::optional<std::string> groupName, std::optional<Date> creationDate,
              std::optional<std::string> dateFormat, bool appIsInstalling, std::optional<std::string> timeZone,
              ThemeInfo themeInfo, ApplicatioLayout layout, Language language, Features features, AppType appType,
              bool isOwner, bool isEditable, std::optional<EnvironmentProperty> environmentProperty);

  /// A copy of `application` with what the section list says about it replaced (names, ids, display
  /// name, theme, layout, language, features) and `appIsInstalling` turned off; everything else is
  /// kept.
  Application(const Application& application, std::string appLinkName, std::string workSpaceName,
              std::optional<std::int64_t> workspaceID, std::string appID, std::string appDiplayName,
              ThemeInfo themeInfo, ApplicatioLayout layout, Language language, Features features);

  Application(const Application&) = default;
  Application(Application&&) = default;
  Application& operator=(const Application&) = default;
  Application& operator=(Application&&) = default;

  std::string appLinkName() const override;
  std::optional<std::string> appDisplayName() const override;
  std::string workSpaceName() const override;
  ThemeInfo themeInfo() const override;
  ApplicatioLayout layout() const override;
  Language language() const override;
  Features features() const override;
  std::optional<EnvironmentProperty> environmentProperty() const override;

  AppCategory appCategory() const noexcept { return f_.appCategory; }
  AppIconType appIconType() const noexcept { return f_.appIconType; }
  const std::optional<std::string>& backgroundColor() const noexcept { return f_.backgroundColor; }
  const std::string& foregroundColor() const noexcept { return f_.foregroundColor; }
  LogoPreference logoPreference() const noexcept { return f_.logoPreference; }
  std::optional<std::int64_t> workSpaceID() const noexcept;
  const std::optional<std::string>& createdBy() const noexcept { return f_.createdBy; }
  const std::optional<std::string>& appId() const noexcept { return f_.appId; }
  const std::optional<std::string>& appIconName() const noexcept { return f_.appIconName; }
  const std::optional<std::string>& groupName() const noexcept { return f_.groupName; }
  std::optional<Date> creationDate() const noexcept;
  const std::optional<std::string>& dateFormat() const noexcept { return f_.dateFormat; }
  AppType appType() const noexcept { return f_.appType; }
  bool isOwner() const noexcept { return f_.isOwner; }
  bool isEditable() const noexcept { return f_.isEditable; }

  void setAppId(std::optional<std::string> appId);
  void setEnvironmentProperty(std::optional<EnvironmentProperty> environmentProperty);

  /// Equal when all 25 fields are equal, each by its own type's equality (so languages compare
  /// without their app names).
  friend bool operator==(const Application& a, const Application& b);

 private:
  struct Fields {
    AppCategory appCategory;
    AppIconType appIconType;
    std::optional<std::string> backgroundColor;
    std::string foregroundColor;
    LogoPreference logoPreference;
    std::string appLinkName;
    std::optional<std::string> appDisplayName;
    std::string workSpaceName;
    std::optional<std::int64_t> workSpaceID;
    std::optional<std::string> createdBy;
    std::optional<std::string> appId;
    std::optional<std::string> appIconName;
    std::optional<std::string> groupName;
    std::optional<Date> creationDate;
    std::optional<std::string> dateFormat;
    bool appIsInstalling;
    std::optional<std::string> timeZone;
    ThemeInfo themeInfo;
    ApplicatioLayout layout;
    Language language;
    Features features;
    AppType appType;
    bool isOwner;
    bool isEditable;
    std::optional<EnvironmentProperty> environmentProperty;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  explicit Application(Fields fields);

  Fields f_;
};

OMCORE_API bool operator==(const Application& a, const Application& b);

}  // namespace omcore
