/*
 * Turns the library's records into JSON values, enum values into words, and the leading bytes of
 * an image into a guessed content type. The toJSON overloads nest: a section list converts its
 * components and its application, a component converts its icon and its calendar, map and URL
 * details, and the innermost values go through caseText, rawValue, optionalJSON or isoText. An
 * absent optional is written as null instead of being left out, so a reader can rely on the key
 * being there. The functions share no state and work only from their arguments, so they can be
 * called in whatever order suits the caller.
 */
#include "examples/omcore-demo/DemoValues.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <initializer_list>

#include "omcore/app/ApplicatioLayout.h"
#include "omcore/core/Environment.h"

namespace omcore::demo {
namespace {

// Keeps "absent" apart from "empty": an optional without a value gives null, while one holding an
// empty string gives "". T must be a type the JSON library can convert by itself; optionals of the
// library's own records have toJSON overloads or are tested where they are used.
template <class T>
JSON optionalJSON(const std::optional<T>& value) {
  return value ? JSON(*value) : JSON(nullptr);
}

/// "2024-02-14T08:30:00.000Z".
std::string isoText(const Date& date) {
  // The count is signed, and dates before 1970 are negative. Integer division rounds toward zero,
  // so the seconds and the fraction both need correcting to describe the same instant.
  auto milliseconds = date.millisecondsSince1970();
  std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
  // Moves the rounding down to the earlier second when a negative remainder is left. For -1 ms the
  // division gives 0 and this makes it -1, so the text is 1969-12-31T23:59:59.999Z. For -1000 ms
  // the remainder is 0, the quotient -1 is already exact, and nothing is subtracted.
  if (milliseconds % 1000 < 0) --seconds;
  std::tm utc{};
  // Breaks the time down in UTC, which the closing Z promises; a local-time call here would shift
  // the text by the machine's zone. The caller's own struct is filled, so no static buffer is
  // shared between threads.
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char fraction[8];
  // Brings the remainder into 0 to 999: -1 becomes 999, 250 becomes 1250 and then 250 again. The
  // result is therefore three digits without a sign, and with the dot, the Z and the terminator it
  // takes six of the eight bytes.
  std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(((milliseconds % 1000) + 1000) % 1000));
  return std::string(text) + fraction;
}

std::string caseText(Style style) { return style == Style::solid ? "solid" : "outline"; }

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when one is added. The return after it covers a value outside the listed ones. The other
// switches in these converters follow the same pattern.
std::string caseText(AppType type) {
  switch (type) {
    case AppType::mintaraApp: return "mintaraApp";
    case AppType::installedApp: return "installedApp";
    case AppType::paidApp: return "paidApp";
  }
  return "unknown";
}

std::string caseText(AppIconType type) {
  switch (type) {
    case AppIconType::fontIcon: return "fontIcon";
    case AppIconType::customImage: return "customImage";
    case AppIconType::alphabetIcon: return "alphabetIcon";
  }
  return "unknown";
}

std::string caseText(LogoPreference preference) {
  switch (preference) {
    case LogoPreference::none: return "none";
    case LogoPreference::logo: return "logo";
    case LogoPreference::appIcon: return "appIcon";
  }
  return "unknown";
}

// The result changes shape with the case held: a glyph gives an object under "icon", a class name
// gives an object under "iconClass", and whatever remains gives the bare string "assetIcon". Code
// reading this JSON has to accept a string as well as an object.
JSON toJSON(const ComponentIcon& icon) {
  if (const auto* glyph = icon.getIf<ComponentIcon::Case::icon>()) {
    return JSON{{"icon", {{"iconValue", glyph->iconValue}, {"iconType", rawValue(glyph->iconType)}}}};
  }
  if (const auto* name = icon.getIf<ComponentIcon::Case::iconClass>()) return JSON{{"iconClass", *name}};
  return "assetIcon";
}

// Null has two levels here: the whole value is null without environment info, while info that
// lacks a user still gives an object whose userID is null.
JSON toJSON(const std::optional<EnvironmentInfo>& info) {
  if (!info) return nullptr;
  return JSON{{"environment", std::string(rawValue(info->environment))}, {"userID", optionalJSON(info->userID)}};
}

std::string caseText(MapUnit unit) {
  switch (unit) {
    case MapUnit::Mile: return "Mile";
    case MapUnit::KiloMeter: return "KiloMeter";
    case MapUnit::UnKnown: return "UnKnown";
  }
  // The fallback shares its word with the UnKnown enumerator, so the output does not tell the two
  // apart.
  return "UnKnown";
}

JSON toJSON(const std::optional<CalendarComponentInfo>& info) {
  if (!info) return nullptr;
  return JSON{{"calendarDefaultDate",
               info->calendarDefaultDate ? JSON(isoText(*info->calendarDefaultDate)) : JSON(nullptr)}};
}

JSON toJSON(const std::optional<MapComponentInfo>& info) {
  if (!info) return nullptr;
  return JSON{{"isCustomLocation", info->isCustomLocation},
              {"radius", info->radius},
              {"latitude", optionalJSON(info->latitude)},
              {"longitude", optionalJSON(info->longitude)},
              {"unit", caseText(info->unit)}};
}

/// The host builds the open-URL extras; the library's readers never fill them. The follow-up task
/// is shown as the link text it was parsed from: its classified target is the host's business.
JSON toJSON(const std::optional<ComponentOpenUrlInfo>& info) {
  if (!info) return nullptr;
  // Starts as null and becomes an object only when record info exists, so the key is written
  // either way.
  JSON record = nullptr;
  if (info->recordInfo) record = {{"recordID", info->recordInfo->recordID}, {"viewLinkName", info->recordInfo->viewLinkName}};
  return JSON{{"queryString", optionalJSON(info->queryString)},
              {"encodedQueryString", optionalJSON(info->encodedQueryString)},
              {"recordInfo", std::move(record)},
              {"nextUrlTask", info->nextUrlTask ? JSON(info->nextUrlTask->originalString()) : JSON(nullptr)},
              {"isToRetainQuery", info->isToRetainQuery}};
}

}  // namespace

std::string caseText(ComponentType type) { return std::string(caseName(type)); }

// An unlisted value gives "unknown", which stays distinct from the "unknownLanguage" of the real
// enumerator.
std::string caseText(LanguageType type) {
  switch (type) {
    case LanguageType::userBrowserLanguage: return "userBrowserLanguage";
    case LanguageType::userOrvoAccountLanguage: return "userOrvoAccountLanguage";
    case LanguageType::userChoiceLanguage: return "userChoiceLanguage";
    case LanguageType::defaultLanguage: return "defaultLanguage";
    case LanguageType::unknownLanguage: return "unknownLanguage";
  }
  return "unknown";
}

std::string caseText(AppCategory category) {
  switch (category) {
    case AppCategory::personal: return "personal";
    case AppCategory::shared: return "shared";
    case AppCategory::sharedWithGroup: return "sharedWithGroup";
  }
  return "unknown";
}

// Colours and font details are written whether or not isCustomColorEnabled and isCustomFont are
// set; a reader should check those flags before using the values.
JSON toJSON(const ThemeInfo& theme) {
  return JSON{{"themeColor", rawValue(theme.themeColor)},
              {"style", caseText(theme.style)},
              {"isCustomColorEnabled", theme.isCustomColorEnabled},
              {"brandColor", theme.brandColor},
              {"darkModeColor", theme.darkModeColor},
              {"brandModeFontColor", theme.brandModeFontColor},
              {"darkModeFontColor", theme.darkModeFontColor},
              {"fontDetails",
               {{"isCustomFont", theme.fontDetails.isCustomFont},
                {"fontName", theme.fontDetails.fontName},
                {"fontVersion", theme.fontDetails.fontVersion}}}};
}

JSON toJSON(const Language& language) {
  // Created explicitly as an array so that an app without languages gives [] and not null, which
  // is what a default-constructed JSON value would print. The other lists below are started the
  // same way for the same reason.
  JSON languages = JSON::array();
  for (const auto& info : language.languageArray) languages.push_back({{"name", info.name}, {"isRTL", info.isRTL}});
  JSON defaultChoice = nullptr;
  if (language.defaultChoiceLanguage) {
    defaultChoice = {{"name", language.defaultChoiceLanguage->name}, {"isRTL", language.defaultChoiceLanguage->isRTL}};
  }
  // Most keys copy a stored field, but "layout" is worked out by calling layout() on the language.
  // The two locals built above are moved in, since they are not needed again.
  return JSON{{"languageType", caseText(language.languageType)},
              {"languageArray", std::move(languages)},
              {"defaultChoiceLanguage", std::move(defaultChoice)},
              {"appLinkName", language.appLinkName},
              {"appWorkSpaceName", language.appWorkSpaceName},
              {"appID", language.appID},
              {"layout", language.layout() == Language::Layout::rightToLeft ? "rightToLeft" : "leftToRight"}};
}

// Flattens the accessors into one object and nests the theme and language through their own
// overloads. Components do not appear here; they are written by the section list's overload, which
// embeds this object as its "application".
JSON toJSON(const Application& application) {
  // Stays null for an application without an environment property, so null means "no environments
  // apply" and an empty array means the property exists but lists none.
  JSON environments = nullptr;
  if (auto property = application.environmentProperty()) {
    JSON list = JSON::array();
    for (auto environment : property->environments) list.push_back(std::string(rawValue(environment)));
    environments = {{"currentEnvironment", std::string(rawValue(property->currentEnvironment()))},
                    {"environments", std::move(list)}};
  }
  return JSON{{"appLinkName", application.appLinkName()},
              {"appDisplayName", optionalJSON(application.appDisplayName())},
              {"workSpaceName", application.workSpaceName()},
              {"workSpaceID", optionalJSON(application.workSpaceID())},
              {"appId", optionalJSON(application.appId())},
              {"createdBy", optionalJSON(application.createdBy())},
              {"appCategory", caseText(application.appCategory())},
              {"appType", caseText(application.appType())},
              {"appIconType", caseText(application.appIconType())},
              {"appIconName", optionalJSON(application.appIconName())},
              {"logoPreference", caseText(application.logoPreference())},
              {"backgroundColor", optionalJSON(application.backgroundColor())},
              {"foregroundColor", application.foregroundColor()},
              {"groupName", optionalJSON(application.groupName())},
              {"dateFormat", optionalJSON(application.dateFormat())},
              {"creationDate", application.creationDate() ? JSON(isoText(*application.creationDate())) : JSON(nullptr)},
              {"isOwner", application.isOwner()},
              {"isEditable", application.isEditable()},
              {"environmentProperty", std::move(environments)},
              {"layout", std::string(caseName(application.layout()))},
              {"features", {{"offline", application.features().offline}}},
              {"themeInfo", toJSON(application.themeInfo())},
              {"language", toJSON(application.language())}};
}

// Each of the view, calendar, map, URL and environment parts is independently optional and turns
// null when missing, whatever the component's type. The type is written as given and does not
// decide which parts appear.
JSON toJSON(const Component& component) {
  JSON view = nullptr;
  if (const auto& property = component.viewProperty()) {
    view = {{"isHidden", property->isHidden}, {"icon", toJSON(property->icon)}, {"componentID", property->componentID}};
  }
  return JSON{{"componentLinkName", component.componentLinkName()},
              {"componentName", component.componentName()},
              {"type", caseText(component.type())},
              {"workSpaceName", component.workSpaceName()},
              {"appLinkName", component.appLinkName()},
              {"appDisplayName", optionalJSON(component.appDisplayname())},
              {"viewProperty", std::move(view)},
              {"calendarComponentInfo", toJSON(component.calendarComponentInfo())},
              {"mapComponentInfo", toJSON(component.mapComponentInfo())},
              {"openUrlInfo", toJSON(component.openUrlInfo())},
              {"notificationFlag", component.notificationFlag()},
              {"applicationThemeColor", rawValue(component.applicationThemeColor())},
              {"environmentInfo", toJSON(component.environmentInfo())},
              {"addRecordTitle", optionalJSON(component.addRecordTitle())},
              {"editRecordTitle", optionalJSON(component.editRecordTitle())}};
}

JSON toJSON(const WorkSpace& workspace) {
  return JSON{{"name", workspace.name},
              {"id", workspace.id},
              {"isMyWorkSpace", workspace.isMyWorkSpace},
              {"isDefault", workspace.isDefault},
              {"isQ6WorkSpace", workspace.isQ6WorkSpace}};
}

// The default workspace is written out in full a second time beside the list, so a reader need not
// search the list for it. It comes from a call on the collection, and is null when that call
// yields nothing.
JSON toJSON(const WorkSpaces& workspaces) {
  JSON list = JSON::array();
  for (const auto& workspace : workspaces.workSpaces) list.push_back(toJSON(workspace));
  auto chosen = workspaces.defaultWorkSpace();
  return JSON{{"workSpaces", std::move(list)}, {"defaultWorkSpace", chosen ? toJSON(*chosen) : JSON(nullptr)}};
}

// Unlike the workspace collection, the default here is a stored optional and is written as it
// stands, without being looked up among the applications.
JSON toJSON(const AppList& list) {
  JSON applications = JSON::array();
  for (const auto& app : list.applications) applications.push_back(toJSON(app));
  return JSON{{"applications", std::move(applications)},
              {"defaultWorkSpace", list.defaultWorkSpace ? toJSON(*list.defaultWorkSpace) : JSON(nullptr)},
              {"isSuperAdmin", list.isSuperAdmin},
              {"installApp", list.installApp},
              {"isQ6WorkSpace", list.isQ6WorkSpace}};
}

// Walks sections and then their components, keeping the order of both. Hidden sections and
// components are kept and marked by their flags, and a section without components still appears
// with an empty array, so filtering is left to the reader.
JSON toJSON(const SectionList& list) {
  JSON sections = JSON::array();
  for (const auto& section : list.sections()) {
    JSON components = JSON::array();
    for (const auto& component : section.components()) components.push_back(toJSON(component));
    sections.push_back(JSON{{"sectionName", section.sectionName()},
                            {"sectionLinkName", section.sectionLinkName()},
                            {"isHidden", section.isHidden()},
                            {"icon", toJSON(section.icon())},
                            {"components", std::move(components)}});
  }
  return JSON{{"sections", std::move(sections)},
              {"application", toJSON(list.application)},
              {"environmentInfo", toJSON(list.environmentInfo)},
              {"isConnectionReferenced", list.isConnectionReferenced}};
}

// Gives the one-line text form, as in "Orders [orders] " followed by the type's word, with "
// (hidden)" added at the end for a hidden component. A component without a view property counts as
// not hidden, and the property is tested before it is read.
std::string describe(const Component& component) {
  std::string text = component.componentName() + " [" + component.componentLinkName() + "] " + caseText(component.type());
  if (component.viewProperty() && component.viewProperty()->isHidden) text += " (hidden)";
  return text;
}

// The words repeat the enumerators letter for letter, so correcting a spelling here would change
// the JSON that readers see.
std::string caseText(OMNotification::Category category) {
  switch (category) {
    case OMNotification::Category::recordMentions: return "recordMentions";
    case OMNotification::Category::approval: return "approval";
    case OMNotification::Category::blueprintTransistion: return "blueprintTransistion";
    case OMNotification::Category::workflow: return "workflow";
    case OMNotification::Category::sorlaTask: return "sorlaTask";
    case OMNotification::Category::announcement: return "announcement";
    case OMNotification::Category::mobileOnlyFormNotification: return "mobileOnlyFormNotification";
    case OMNotification::Category::unknown: return "unknown";
  }
  return "unknown";
}

std::string caseText(OMNotification::ActionType actionType) {
  switch (actionType) {
    case OMNotification::ActionType::none: return "none";
    case OMNotification::ActionType::redirection: return "redirection";
    case OMNotification::ActionType::button: return "button";
  }
  // An unlisted value is reported as "none", the same word as the real case, and not as "unknown"
  // like the categories above.
  return "none";
}

JSON toJSON(const UserInfo& user) {
  return JSON{{"displayName", optionalJSON(user.displayName)}, {"fullName", optionalJSON(user.fullName)},
              {"installApp", user.installApp},                 {"localeInfo", optionalJSON(user.localeInfo)},
              {"userName", optionalJSON(user.userName)},       {"gender", optionalJSON(user.gender)},
              {"email", user.email},                           {"ouid", user.ouid}};
}

// The title and message are lifted out of the nested content to the top level. The notification
// time is passed on as stored, without going through isoText, so its form differs from an
// application's creation date.
JSON toJSON(const OMNotification& notification) {
  return JSON{{"notificationID", notification.notificationID},
              {"category", caseText(notification.category)},
              {"isRead", notification.isRead},
              {"title", optionalJSON(notification.notificationContent.title)},
              {"message", notification.notificationContent.message},
              {"actionType", caseText(notification.actionType)},
              {"notificationTime", notification.notificationTime},
              {"environment", notification.environment ? JSON(std::string(rawValue(*notification.environment)))
                                                       : JSON(nullptr)},
              {"notifiedBy", optionalJSON(notification.notifiedBy)}};
}

JSON toJSON(const OMNotificationList& list) {
  JSON notifications = JSON::array();
  for (const auto& notification : list.notifications) notifications.push_back(toJSON(notification));
  return JSON{{"isSaturated", list.isSaturated}, {"notifications", std::move(notifications)}};
}

// Judges by content alone, since only the bytes are passed in. Binary signatures are tried first
// and the looser text search for SVG last; bytes that match nothing, including empty input, give
// no value.
std::optional<std::string> guessContentType(const Data& bytes) {
  // The length is checked before a byte is read, so short input simply fails to match. With the
  // offset 8 and four letters used for WebP, at least 12 bytes are needed. The prefix holds ints
  // so that character literals and hex values can be mixed in one list, and each is narrowed to a
  // byte for the comparison.
  auto startsWith = [&](std::initializer_list<int> prefix, std::size_t offset = 0) {
    if (bytes.size() < offset + prefix.size()) return false;
    std::size_t i = offset;
    for (int byte : prefix) {
      if (bytes[i++] != static_cast<std::uint8_t>(byte)) return false;
    }
    return true;
  };
  if (startsWith({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
  if (startsWith({0xFF, 0xD8, 0xFF})) return "image/jpeg";
  if (startsWith({'G', 'I', 'F', '8', '7', 'a'}) || startsWith({'G', 'I', 'F', '8', '9', 'a'})) return "image/gif";
  // RIFF is a container shared with other formats such as WAV, so the second tag at offset 8
  // decides. The four bytes between the tags hold the chunk size, vary from file to file and are
  // not compared.
  if (startsWith({'R', 'I', 'F', 'F'}) && startsWith({'W', 'E', 'B', 'P'}, 8)) return "image/webp";
  // Two letters are weak evidence, because plain text can begin with them too, so a minimum length
  // is required as well. Ten bytes starting with "BM" fall through to the text check and end
  // without a type.
  if (startsWith({'B', 'M'}) && bytes.size() >= 26) return "image/bmp";
  // SVG is text: look for the root element near the start, after any XML declaration or comment.
  std::string head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 512)));
  // For empty or all-blank input the search returns npos, and the test that follows must come
  // first, or head would be indexed out of range. The first visible character has to be '<'; the
  // root element may come later, but its "<svg" must lie wholly within the first 512 bytes.
  auto first = head.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && head[first] == '<' && head.find("<svg", first) != std::string::npos) {
    return "image/svg+xml";
  }
  return std::nullopt;
}

}  // namespace omcore::demo
