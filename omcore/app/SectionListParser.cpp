#include "omcore/app/SectionListParser.h"

#include <nlohmann/json.hpp>

#include "omcore/app/ReplyValues.h"
#include "omcore/app/SectionListError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/UserDefaults.h"

namespace omcore {

namespace {

/// The elements of a list of objects under `key`; nothing when the value is not one.
std::optional<std::vector<JSONDictionary>> objectList(const JSONDictionary& reader, std::string_view key) {
  const JSON* list = detail::arrayMember(reader.jsonDict(), key);
  if (list == nullptr || !detail::isArrayOfObjects(*list)) return std::nullopt;
  return reader.arrayValue<JSONDictionary>(key);
}

std::optional<JSONDictionary> objectReader(const JSONDictionary& reader, std::string_view key) {
  if (detail::objectMember(reader.jsonDict(), key) == nullptr) return std::nullopt;
  return reader.jsonDictionary(key);
}

ApplicatioLayout layoutFromNumber(std::optional<std::int64_t> number) {
  if (number == 1) return ApplicatioLayout::oneColumnPlain;
  if (number == 3) return ApplicatioLayout::bottomBar;
  if (number == 5) return ApplicatioLayout::slidingPane;
  return ApplicatioLayout::oneColumnCard;
}

LanguageType languageTypeFromNumber(std::int64_t number) {
  switch (number) {
    case 1: return LanguageType::userBrowserLanguage;
    case 2: return LanguageType::userOrvoAccountLanguage;
    case 3: return LanguageType::userChoiceLanguage;
    case 4: return LanguageType::defaultLanguage;
    default: return LanguageType::unknownLanguage;
  }
}

/// Writes the offline flag unless it already holds that value: every write replaces the defaults
/// file, and most section lists repeat what the last one said.
void storeOfflineFlag(const std::string& key, bool offline) {
  UserDefaults& defaults = UserDefaults::standard();
  const auto stored = defaults.object(key);
  if (stored && *stored == PropertyValue(offline)) return;
  defaults.set(key, PropertyValue(offline));
}

}  // namespace

SectionListParser::SectionListParser(JSONDictionary sectionDict, Application application,
                                     std::optional<EnvironmentInfo> environmentInfo)
    : sectionDict(std::move(sectionDict)),
      application(application),
      environmentInfo(std::move(environmentInfo)),
      componentApplication_(std::make_shared<const Application>(std::move(application))) {}

SectionList SectionListParser::parse() const {
  const JSON& reply = sectionDict.jsonDict();
  if (!detail::hasSuccessCode(reply)) {
    if (auto error = detail::textMember(reply, "error")) throw Error(SectionListError::errorMessage(*error));
    if (auto message = detail::textMember(reply, "message")) throw Error(SectionListError::errorMessage(*message));
    throw Error(ParsingError::valueNotFound("code"));
  }

  const ThemeInfo defaultTheme = ThemeInfo::default_();
  std::vector<Section> readSections;
  if (auto list = objectList(sectionDict, "sections")) readSections = sections(*list, defaultTheme);

  std::optional<std::string> displayName = application.appDisplayName();
  std::string linkName = application.appLinkName();
  std::optional<std::string> appID = application.appId();
  std::string workSpaceName = application.workSpaceName();
  std::optional<std::int64_t> workSpaceID = application.workSpaceID();
  Language language = Language::defaultFor(application.appLinkName(), application.workSpaceName(),
                                           application.appId().value_or(""));
  ThemeInfo themeInfo = defaultTheme;
  bool isConnectionReferenced = false;
  ApplicatioLayout layout = ApplicatioLayout::oneColumnCard;

  if (auto appInfo = objectReader(sectionDict, "app_info")) {
    const JSON& info = appInfo->jsonDict();
    if (auto text = detail::textMember(info, "application_name")) displayName = std::move(*text);
    if (auto text = detail::textMember(info, "prod_link_name")) linkName = std::move(*text);
    if (auto text = detail::textMember(info, "prod_application_id")) appID = std::move(*text);
    if (auto text = detail::textMember(info, "workspace_name")) workSpaceName = std::move(*text);
    if (auto text = detail::textMember(info, "workspace_id")) {
      if (auto number = detail::decimalInteger(*text)) workSpaceID = *number;
    }
    if (auto object = objectReader(*appInfo, "language")) language = languageInfo(*object);
    if (auto object = objectReader(*appInfo, "theme")) themeInfo = theme(*object);
    if (auto flag = detail::boolMember(info, "is_connection_referenced")) isConnectionReferenced = *flag;

    const bool production = !environmentInfo || environmentInfo->environment == Environment::production;
    if (production && isOneComponentLayout(readSections, language, isConnectionReferenced)) {
      layout = ApplicatioLayout::oneComponent;
    } else {
      layout = layoutFromNumber(detail::integerMember(info, "layout_type"));
    }
  }

  bool offline = false;
  if (auto features = objectReader(sectionDict, "features")) {
    offline = detail::readerBool(*features, "offline").value_or(false);
    storeOfflineFlag(ApplicationProtocol::offlineFlagKey(application.appLinkName(), application.workSpaceName()),
                     offline);
  }

  Application rebuilt(application, std::move(linkName), std::move(workSpaceName), workSpaceID, appID.value_or(""),
                      displayName.value_or(""), std::move(themeInfo), layout, std::move(language),
                      Features(offline));
  return SectionList(std::move(rebuilt), std::move(readSections), environmentInfo, isConnectionReferenced);
}

std::vector<Section> SectionListParser::sections(const std::vector<JSONDictionary>& from,
                                                 const ThemeInfo& themeInfo) const {
  std::vector<Section> result;
  result.reserve(from.size());
  for (const JSONDictionary& element : from) result.push_back(section(element, themeInfo));
  return result;
}

Section SectionListParser::section(const JSONDictionary& from, const ThemeInfo& themeInfo) const {
  const JSON& element = from.jsonDict();
  if (detail::textMember(element, "is_approval") == "true") return approvalSection(from, themeInfo);
  std::string linkName = from.stringValue("link_name");
  std::string displayName = from.stringValue("display_name");
  const bool isHidden = detail::readerBool(from, "is_hidden").value_or(false);
  ComponentIcon icon = ComponentIcon::assetIcon();
  if (auto details = objectReader(from, "icon_details")) icon = componentIcon(*details);
  std::vector<Component> readComponents;
  if (auto list = objectList(from, "components")) readComponents = components(*list, themeInfo);
  return Section(std::move(displayName), std::move(linkName), std::move(icon), isHidden, std::move(readComponents));
}

Section SectionListParser::approvalSection(const JSONDictionary& from, const ThemeInfo& themeInfo) const {
  std::string linkName = detail::readerText(from, "link_name").value_or("Approval_Tasks");
  std::string displayName = from.stringValue("display_name");
  std::vector<Component> readComponents;
  if (auto list = objectList(from, "components")) {
    readComponents.reserve(list->size());
    for (const JSONDictionary& element : *list) readComponents.push_back(approvalComponent(element, themeInfo));
  }
  return Section(std::move(displayName), std::move(linkName), ComponentIcon::assetIcon(), false,
                 std::move(readComponents));
}

/// What one component entry says, read in the order of its keys.
struct SectionListParser::ComponentFields {
  ComponentType type;
  std::string linkName;
  std::string displayName;
  std::optional<ComponentViewProperty> viewProperty;
  bool notification;
  std::optional<std::string> addRecordTitle;
  std::optional<std::string> editRecordTitle;
};

SectionListParser::ComponentFields SectionListParser::componentFields(const JSONDictionary& from) {
  const std::int64_t code = from.intValue("type");
  std::string linkName = from.stringValue("link_name");
  std::string displayName = from.stringValue("display_name");
  std::string componentID = detail::readerText(from, "component_id").value_or("");
  const std::optional<std::int64_t> viewCode = detail::readerInteger(from, "report_type");
  ComponentIcon icon = ComponentIcon::assetIcon();
  if (auto details = objectReader(from, "icon_details")) icon = componentIcon(*details);
  const bool isHidden = detail::readerBool(from, "is_hidden").value_or(false);
  const bool notification = detail::readerBool(from, "notification").value_or(false);
  auto addRecordTitle = detail::readerText(from, "add_record_title");
  auto editRecordTitle = detail::readerText(from, "edit_record_title");
  return ComponentFields{componentTypeFromComponentTypeValue(code, viewCode),
                         std::move(linkName),
                         std::move(displayName),
                         ComponentViewProperty(isHidden, std::move(icon), std::move(componentID)),
                         notification,
                         std::move(addRecordTitle),
                         std::move(editRecordTitle)};
}

void SectionListParser::appendComponent(std::vector<Component>& to, ComponentFields fields,
                                        const ThemeInfo& themeInfo) const {
  // Built in place: a component is large, and a section list holds thousands. The constructor
  // without open-URL information gives the same value as the one that takes none.
  to.emplace_back(componentApplication_, std::move(fields.linkName), std::move(fields.displayName), fields.type,
                  std::move(fields.viewProperty), std::optional<CalendarComponentInfo>(),
                  std::optional<MapComponentInfo>(), fields.notification, themeInfo.themeColor, std::nullopt,
                  std::move(fields.addRecordTitle), std::move(fields.editRecordTitle));
}

std::vector<Component> SectionListParser::components(const std::vector<JSONDictionary>& from,
                                                     const ThemeInfo& themeInfo) const {
  std::vector<Component> result;
  result.reserve(from.size());
  for (const JSONDictionary& element : from) appendComponent(result, componentFields(element), themeInfo);
  return result;
}

Component SectionListParser::component(const JSONDictionary& from, const ThemeInfo& themeInfo) const {
  std::vector<Component> one;
  one.reserve(1);
  appendComponent(one, componentFields(from), themeInfo);
  return std::move(one.front());
}

Component SectionListParser::approvalComponent(const JSONDictionary& from, const ThemeInfo& themeInfo) const {
  std::string displayName = from.stringValue("display_name");
  std::string linkName = from.stringValue("link_name");
  ComponentType type = ComponentType::unknown;
  if (linkName == "Pending") type = ComponentType::approvalPending;
  if (linkName == "Completed") type = ComponentType::approvalCompleted;
  return Component(componentApplication_, std::move(linkName), std::move(displayName), type,
                   ComponentViewProperty(false, ComponentIcon::assetIcon(), ""), std::optional<ComponentOpenUrlInfo>(),
                   false, themeInfo.themeColor, std::nullopt, std::nullopt, std::nullopt);
}

ComponentIcon SectionListParser::componentIcon(const JSONDictionary& from) {
  const JSON& details = from.jsonDict();
  if (auto iconClass = detail::textMember(details, "icon_class")) return ComponentIcon::iconClass(std::move(*iconClass));
  if (auto code = detail::textMember(details, "icon")) {
    auto glyph = String::exactUnicodeString(*code);
    if (!glyph) return ComponentIcon::assetIcon();
    auto iconType = detail::textMember(details, "icon_type");
    if (!iconType) return ComponentIcon::assetIcon();
    return ComponentIcon::icon(Icon(std::move(*glyph), iconTypeFromIconType(*iconType)));
  }
  return ComponentIcon::assetIcon();
}

Language SectionListParser::languageInfo(const JSONDictionary& from) const {
  const std::string appID = application.appId().value_or("");
  auto type = detail::readerInteger(from, "type");
  if (!type) return Language::defaultFor(application.appLinkName(), application.workSpaceName(), appID);
  std::vector<Language::LanguageInfo> languages;
  if (const JSON* list = detail::arrayMember(from.jsonDict(), "value")) languages = languageInfo(*list);
  std::optional<Language::LanguageInfo> defaultChoice;
  if (auto name = detail::readerText(from, "default_choice")) defaultChoice = Language::LanguageInfo{*name, false};
  if (*type == 3) languages.insert(languages.begin(), Language::LanguageInfo{"en", false});
  return Language(languageTypeFromNumber(*type), std::move(languages), std::move(defaultChoice),
                  application.appLinkName(), application.workSpaceName(), appID);
}

std::vector<Language::LanguageInfo> SectionListParser::languageInfo(const JSON& from) {
  std::vector<Language::LanguageInfo> languages;
  if (!detail::isArrayOfObjects(from)) return languages;
  for (const JSON& element : from) {
    auto name = detail::textMember(element, "name");
    auto isRTL = detail::boolMember(element, "isRTL");
    if (name && isRTL) languages.push_back(Language::LanguageInfo{std::move(*name), *isRTL});
  }
  return languages;
}

ThemeInfo SectionListParser::theme(const JSONDictionary& from) {
  ThemeColor color = ThemeColor::one;
  if (auto number = detail::readerInteger(from, "color")) color = themeColorFromRawValue(*number).value_or(ThemeColor::one);
  const Style style = detail::readerInteger(from, "style") == 1 ? Style::solid : Style::outline;
  const bool isCustomColorEnabled = detail::readerBool(from, "is_custom_color_enabled").value_or(false);
  FontDetails fontDetails;
  if (auto font = objectReader(from, "font_details")) fontDetails = fontDetail(*font);
  std::string brandColor;
  std::string darkModeColor;
  std::string brandModeFontColor = "#ffffff";
  std::string darkModeFontColor = "#ffffff";
  if (auto colors = objectReader(from, "theme_color_details")) {
    brandColor = detail::readerText(*colors, "theme_color").value_or("");
    darkModeColor = detail::readerText(*colors, "dark_theme_color").value_or("");
    brandModeFontColor = detail::readerText(*colors, "theme_font_color").value_or("#ffffff");
    darkModeFontColor = detail::readerText(*colors, "dark_theme_font_color").value_or("#ffffff");
  }
  return ThemeInfo(color, style, isCustomColorEnabled, std::move(brandColor), std::move(darkModeColor),
                   std::move(brandModeFontColor), std::move(darkModeFontColor), std::move(fontDetails));
}

FontDetails SectionListParser::fontDetail(const JSONDictionary& from) {
  // The font object names its flag like the theme's colour switch.
  const bool isCustomFont = detail::readerBool(from, "is_custom_color_enabled").value_or(false);
  // A missing name is the built-in font's; the server's own "default" stands for no name.
  auto name = detail::readerText(from, "font_name");
  std::string fontName = !name ? "default" : (*name == "default" ? "" : std::move(*name));
  std::string fontVersion = detail::readerText(from, "font_version").value_or("1.0");
  return FontDetails(isCustomFont, std::move(fontName), std::move(fontVersion));
}

bool SectionListParser::isOneComponentLayout(const std::vector<Section>& for_, const Language& language,
                                             bool isConnectionReferenced) {
  if (language.languageType == LanguageType::userChoiceLanguage || isConnectionReferenced) return false;
  auto visible = [](const Component& component) {
    return component.viewProperty().has_value() && !component.viewProperty()->isHidden;
  };
  int visibleSections = 0;
  std::size_t visibleComponents = 0;
  for (const Section& section : for_) {
    if (section.isHidden()) continue;
    std::size_t count = 0;
    for (const Component& component : section.components()) count += visible(component) ? 1 : 0;
    if (count == 0) continue;
    ++visibleSections;
    visibleComponents = count;
  }
  return visibleSections == 1 && visibleComponents == 1;
}

}  // namespace omcore
