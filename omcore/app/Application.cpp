/*
 * Holds the data of one app and converts between the server's codes and the enums. Two of the
 * public constructors gather their arguments into one Fields value and delegate to the constructor
 * that takes it; a third copies an existing app and overwrites part of it. The getters hand out
 * copies of those fields, and the setters replace single ones. The offline flag is not part of the
 * object: it is looked up in the user defaults under a key made from the link name and the
 * workspace name.
 */
#include "omcore/app/Application.h"

#include "omcore/platform/UserDefaults.h"

namespace omcore {

int rawValue(AppCategory category) noexcept { return static_cast<int>(category); }

std::optional<AppCategory> appCategoryFromRawValue(std::int64_t rawValue) noexcept {
  // Checked before the cast, which by itself would accept 7 and yield a value that is no case. The
  // bounds must be widened along with the enum.
  if (rawValue < 1 || rawValue > 3) return std::nullopt;
  return static_cast<AppCategory>(rawValue);
}

int rawValue(AppIconType type) noexcept { return static_cast<int>(type); }

std::optional<AppIconType> appIconTypeFromRawValue(std::int64_t rawValue) noexcept {
  // Codes run from 1 to 3, so 0 and 9 give nothing and the caller picks the default.
  if (rawValue < 1 || rawValue > 3) return std::nullopt;
  return static_cast<AppIconType>(rawValue);
}

int rawValue(AppType type) noexcept { return static_cast<int>(type); }

std::optional<AppType> appTypeFromRawValue(std::int64_t rawValue) noexcept {
  // Counts from 0, unlike the two enums above: 0, 1 and 2 are valid, and 3 gives nothing.
  if (rawValue < 0 || rawValue > 2) return std::nullopt;
  return static_cast<AppType>(rawValue);
}

// These are the texts of the server's reply, so they must not be changed to match the case names.
std::string_view rawValue(LogoPreference preference) noexcept {
  switch (preference) {
    case LogoPreference::none: return "none";
    case LogoPreference::logo: return "company_logo";
    case LogoPreference::appIcon: return "app_icon";
  }
  return "none";
}

// Searches by way of rawValue, so both directions share one set of texts. The match is exact:
// "company_logo" gives logo, while "logo" gives nothing. A new case must be added to this list
// too, or its text will not be recognised.
std::optional<LogoPreference> logoPreferenceFromRawValue(std::string_view text) noexcept {
  for (auto preference : {LogoPreference::none, LogoPreference::logo, LogoPreference::appIcon}) {
    if (rawValue(preference) == text) return preference;
  }
  return std::nullopt;
}

// Does not require the current environment to be in the list: production together with a list of
// only stage is kept as given.
EnvironmentProperty::EnvironmentProperty(std::vector<Environment> environments, Environment currentEnvironment)
    : environments(std::move(environments)), currentEnvironment_(currentEnvironment) {}

// Looked up afresh on each call, so the answer can change while the app object stays the same.
bool ApplicationProtocol::isOffline() const {
  return UserDefaults::standard().boolForKey(offlineFlagKey(appLinkName(), workSpaceName()));
}

// ("crm", "acme") gives "crm_acme". The flag is found by this exact text, so a different order or
// separator would miss flags stored under the present key.
std::string ApplicationProtocol::offlineFlagKey(std::string_view appLinkName, std::string_view workSpaceName) {
  std::string key;
  key.reserve(appLinkName.size() + 1 + workSpaceName.size());
  key.append(appLinkName).append("_").append(workSpaceName);
  return key;
}

// For an app of which only the basics are known; the owner's name becomes the workspace name. Both
// names are copied into the fields, not moved, because the default language further down still
// reads them. A missing theme, language or feature set gets its default, and the id, dates and
// icon name stay empty.
Application::Application(std::string appOwnerName, std::string appLinkName, std::optional<std::string> appName,
                         std::optional<std::string> backgroundColor, std::string foregroundColor,
                         std::optional<ThemeInfo> themeInfo, ApplicatioLayout layout, std::optional<Language> language,
                         std::optional<Features> features, AppType appType, bool isEditable, bool isOwner,
                         std::optional<EnvironmentProperty> environmentProperty)
    : Application(Fields{
          .appCategory = AppCategory::personal,
          .appIconType = AppIconType::alphabetIcon,
          .backgroundColor = std::move(backgroundColor),
          .foregroundColor = std::move(foregroundColor),
          .logoPreference = LogoPreference::none,
          .appLinkName = appLinkName,
          .appDisplayName = std::move(appName),
          .workSpaceName = appOwnerName,
          .workSpaceID = std::nullopt,
          .createdBy = std::nullopt,
          .appId = std::nullopt,
          .appIconName = std::nullopt,
          .groupName = std::nullopt,
          .creationDate = std::nullopt,
          .dateFormat = std::nullopt,
          .appIsInstalling = false,
          .timeZone = std::nullopt,
          .themeInfo = themeInfo ? std::move(*themeInfo) : ThemeInfo::default_(),
          .layout = layout,
          .language = language ? std::move(*language) : Language::defaultFor(appLinkName, appOwnerName, ""),
          .features = features.value_or(Features(false)),
          .appType = appType,
          .isOwner = isOwner,
          .isEditable = isEditable,
          .environmentProperty = std::move(environmentProperty),
      }) {}

// Takes each field from the caller and fills in no defaults. The owner flag comes before the
// editable flag here, the reverse of the shorter constructor; both are bool, so a swap would
// compile without complaint.
Application::Application(AppCategory appCategory, AppIconType appIconType, std::optional<std::string> backgroundColor,
                         std::string foregroundColor, LogoPreference logoPreference, std::string appLinkName,
                         std::optional<std::string> appDisplayName, std::string workSpaceName,
                         std::optional<std::int64_t> workSpaceID, std::optional<std::string> createdBy,
                         std::optional<std::string> appId, std::optional<std::string> appIconName,
                         std::optional<std::string> groupName, std::optional<Date> creationDate,
                         std::optional<std::string> dateFormat, bool appIsInstalling,
                         std::optional<std::string> timeZone, ThemeInfo themeInfo, ApplicatioLayout layout,
                         Language language, Features features, AppType appType, bool isOwner, bool isEditable,
                         std::optional<EnvironmentProperty> environmentProperty)
    : Application(Fields{
          .appCategory = appCategory,
          .appIconType = appIconType,
          .backgroundColor = std::move(backgroundColor),
          .foregroundColor = std::move(foregroundColor),
          .logoPreference = logoPreference,
          .appLinkName = std::move(appLinkName),
          .appDisplayName = std::move(appDisplayName),
          .workSpaceName = std::move(workSpaceName),
          .workSpaceID = workSpaceID,
          .createdBy = std::move(createdBy),
          .appId = std::move(appId),
          .appIconName = std::move(appIconName),
          .groupName = std::move(groupName),
          .creationDate = creationDate,
          .dateFormat = std::move(dateFormat),
          .appIsInstalling = appIsInstalling,
          .timeZone = std::move(timeZone),
          .themeInfo = std::move(themeInfo),
          .layout = layout,
          .language = std::move(language),
          .features = features,
          .appType = appType,
          .isOwner = isOwner,
          .isEditable = isEditable,
          .environmentProperty = std::move(environmentProperty),
      }) {}

// Starts from a copy of the given app, so what is not assigned below, such as category, colours,
// owner flags and environments, carries over from it.
Application::Application(const Application& application, std::string appLinkName, std::string workSpaceName,
                         std::optional<std::int64_t> workspaceID, std::string appID, std::string appDiplayName,
                         ThemeInfo themeInfo, ApplicatioLayout layout, Language language, Features features)
    : Application(application) {
  f_.appLinkName = std::move(appLinkName);
  f_.workSpaceName = std::move(workSpaceName);
  f_.workSpaceID = workspaceID;
  // The id and display name arrive as plain strings, so both are present afterwards, even when the
  // text is empty.
  f_.appId = std::move(appID);
  f_.appDisplayName = std::move(appDiplayName);
  f_.themeInfo = std::move(themeInfo);
  f_.layout = layout;
  f_.language = std::move(language);
  f_.features = features;
  // Cleared even when the source app was marked as installing.
  f_.appIsInstalling = false;
}

Application::Application(Fields fields) : f_(std::move(fields)) {}

// Returned by value, so the result stays valid after a setter runs or the app is destroyed.
std::string Application::appLinkName() const { return f_.appLinkName; }
std::optional<std::string> Application::appDisplayName() const { return f_.appDisplayName; }
std::string Application::workSpaceName() const { return f_.workSpaceName; }
ThemeInfo Application::themeInfo() const { return f_.themeInfo; }
ApplicatioLayout Application::layout() const { return f_.layout; }
Language Application::language() const { return f_.language; }
Features Application::features() const { return f_.features; }
std::optional<EnvironmentProperty> Application::environmentProperty() const { return f_.environmentProperty; }

std::optional<std::int64_t> Application::workSpaceID() const noexcept { return f_.workSpaceID; }
std::optional<Date> Application::creationDate() const noexcept { return f_.creationDate; }

// Passing std::nullopt clears the id. The id inside the language is separate and stays as it was.
void Application::setAppId(std::optional<std::string> appId) { f_.appId = std::move(appId); }

// Replaces the list and the current environment together, so the two cannot come from different
// updates.
void Application::setEnvironmentProperty(std::optional<EnvironmentProperty> environmentProperty) {
  f_.environmentProperty = std::move(environmentProperty);
}

// Leaves the comparison to Fields; the offline flag, which lives in the user defaults, plays no
// part.
bool operator==(const Application& a, const Application& b) { return a.f_ == b.f_; }

}  // namespace omcore
