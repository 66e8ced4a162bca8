/*
 * Turns the server's section list reply into a SectionList, or throws when the reply is a refusal
 * or lacks a required key. parse() checks the success code, reads the sections and their
 * components, then app_info, then features, and finally rebuilds the application from what it
 * found. Values missing from app_info fall back to the application passed in or to defaults, so a
 * sparse reply still parses. The layout is chosen late because it depends on the sections, the
 * language and the connection flag. Besides returning a value, parsing can write the offline flag
 * to the user defaults.
 */
#include "omcore/app/SectionListParser.h"

#include "omcore/app/internal/AppReply.h"
#include "omcore/app/SectionListError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/UserDefaults.h"

namespace omcore {

namespace {

// A missing number compares unequal to every case, so it ends in the card layout just as an
// unlisted number such as 2 does.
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
  // An absent key counts as different, so the first value is written even when it is false.
  if (stored && *stored == PropertyValue(offline)) return;
  defaults.set(key, PropertyValue(offline));
}

}  // namespace

// The parameter is copied into the application member and only then moved into the shared pointer.
// This needs componentApplication_ to be declared after application, as members are initialised in
// declaration order. All components share this one application instead of each getting its own
// copy.
SectionListParser::SectionListParser(JSONDictionary sectionDict, Application application,
                                     std::optional<EnvironmentInfo> environmentInfo)
    : sectionDict(std::move(sectionDict)),
      application(application),
      environmentInfo(std::move(environmentInfo)),
      componentApplication_(std::make_shared<const Application>(std::move(application))) {}

SectionList SectionListParser::parse() const {
  const JSONDictionary& reply = sectionDict;
  // A refusal is reported with the server's text, "error" before "message": code 2930 with the
  // error "User is not active" throws SectionListError carrying that text. With neither text
  // present, the failure is reported as a missing "code".
  if (!detail::hasSuccessCode(reply)) {
    if (auto error = reply.text("error")) throw Error(SectionListError::errorMessage(*error));
    if (auto message = reply.text("message")) throw Error(SectionListError::errorMessage(*message));
    throw Error(ParsingError::valueNotFound("code"));
  }

  // The sections are read before app_info, so their components take the default theme's colour.
  // The theme found in the reply goes to the rebuilt application only.
  const ThemeInfo defaultTheme = ThemeInfo::default_();
  std::vector<Section> readSections;
  // A reply without "sections" gives an empty list, not an error.
  if (auto list = reply.array<JSONDictionary>("sections")) readSections = sections(*list, defaultTheme);

  // These start from the application passed in, and app_info overwrites only the ones it contains.
  // A reply without app_info therefore keeps the names and ids and uses the default language,
  // theme and card layout.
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

  if (auto info = reply.object("app_info")) {
    if (auto text = info->text("application_name")) displayName = std::move(*text);
    if (auto text = info->text("prod_link_name")) linkName = std::move(*text);
    if (auto text = info->text("prod_application_id")) appID = std::move(*text);
    if (auto text = info->text("workspace_name")) workSpaceName = std::move(*text);
    if (auto number = info->integerFromText("workspace_id")) workSpaceID = *number;
    if (auto object = info->object("language")) language = languageInfo(*object);
    if (auto object = info->object("theme")) themeInfo = theme(*object);
    if (auto flag = info->boolean("is_connection_referenced")) isConnectionReferenced = *flag;

    // No environment counts as production. The check has to follow the reads above, since it uses
    // the final language and connection flag.
    const bool production = !environmentInfo || environmentInfo->environment == Environment::production;
    // The one-component layout takes precedence over layout_type, which is consulted only when
    // this test fails. Outside production the server's number decides even if a single component
    // is visible.
    if (production && isOneComponentLayout(readSections, language, isConnectionReferenced)) {
      layout = ApplicatioLayout::oneComponent;
    } else {
      layout = layoutFromNumber(info->integralNumber("layout_type"));
    }
  }

  bool offline = false;
  // Without a "features" object the rebuilt application is marked as not offline, but the stored
  // flag is left as it was. With the object present, a missing "offline" is stored as false.
  if (auto features = reply.object("features")) {
    offline = features->boolAcceptingNumberOrText("offline").value_or(false);
    // The key uses the names the list was requested with, not a link name or workspace name
    // replaced from app_info.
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
  // An error thrown for one section ends the whole parse, so a list is never returned with broken
  // sections silently dropped.
  for (const JSONDictionary& element : from) result.push_back(section(element, themeInfo));
  return result;
}

Section SectionListParser::section(const JSONDictionary& from, const ThemeInfo& themeInfo) const {
  // An approval section is read by different rules, so it is split off before any other key. An
  // absent "is_approval" compares unequal and leads to the ordinary path.
  if (from.text("is_approval") == "true") return approvalSection(from, themeInfo);
  // Both names are required and link_name is read first, so the first one missing decides the
  // error: a section with only a link_name fails on "display_name".
  std::string linkName = from.stringValue("link_name");
  std::string displayName = from.stringValue("display_name");
  const bool isHidden = from.boolAcceptingNumberOrText("is_hidden").value_or(false);
  ComponentIcon icon = ComponentIcon::assetIcon();
  if (auto details = from.object("icon_details")) icon = componentIcon(*details);
  std::vector<Component> readComponents;
  if (auto list = from.array<JSONDictionary>("components")) readComponents = components(*list, themeInfo);
  return Section(std::move(displayName), std::move(linkName), std::move(icon), isHidden, std::move(readComponents));
}

// Approval sections are more lenient about the link name, which has a fallback, but still need a
// display name. They are always visible and use the asset icon, whatever the entry says about
// hiding or icons.
Section SectionListParser::approvalSection(const JSONDictionary& from, const ThemeInfo& themeInfo) const {
  std::string linkName = from.textAcceptingNumberOrBoolean("link_name").value_or("Approval_Tasks");
  std::string displayName = from.stringValue("display_name");
  std::vector<Component> readComponents;
  if (auto list = from.array<JSONDictionary>("components")) {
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
  // Optional to match the Component constructor; componentFields always fills it.
  std::optional<ComponentViewProperty> viewProperty;
  bool notification;
  std::optional<std::string> addRecordTitle;
  std::optional<std::string> editRecordTitle;
};

SectionListParser::ComponentFields SectionListParser::componentFields(const JSONDictionary& from) {
  // The type and the two names are required and everything after them is optional. Keeping the
  // reads in this order keeps the reported error stable when several keys are missing.
  const std::int64_t code = from.intValue("type");
  std::string linkName = from.stringValue("link_name");
  std::string displayName = from.stringValue("display_name");
  std::string componentID = from.textAcceptingNumberOrBoolean("component_id").value_or("");
  // The component type is derived from this code together with "type", so both must be read before
  // the result is built.
  const std::optional<std::int64_t> viewCode = from.integerAcceptingBooleanOrText("report_type");
  ComponentIcon icon = ComponentIcon::assetIcon();
  if (auto details = from.object("icon_details")) icon = componentIcon(*details);
  const bool isHidden = from.boolAcceptingNumberOrText("is_hidden").value_or(false);
  const bool notification = from.boolAcceptingNumberOrText("notification").value_or(false);
  auto addRecordTitle = from.textAcceptingNumberOrBoolean("add_record_title");
  auto editRecordTitle = from.textAcceptingNumberOrBoolean("edit_record_title");
  // The values are matched to ComponentFields by position, so a change to the field order there
  // has to be made here too.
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
  // Reserving the full count up front keeps emplace_back from moving large components as the
  // vector grows.
  result.reserve(from.size());
  for (const JSONDictionary& element : from) appendComponent(result, componentFields(element), themeInfo);
  return result;
}

Component SectionListParser::component(const JSONDictionary& from, const ThemeInfo& themeInfo) const {
  // Goes through a one-element vector so that a single component is built by the same code as
  // those in a list and cannot drift from them.
  std::vector<Component> one;
  one.reserve(1);
  appendComponent(one, componentFields(from), themeInfo);
  return std::move(one.front());
}

Component SectionListParser::approvalComponent(const JSONDictionary& from, const ThemeInfo& themeInfo) const {
  std::string displayName = from.stringValue("display_name");
  std::string linkName = from.stringValue("link_name");
  // The link name alone decides the type, by exact and case-sensitive match: "Pending" and
  // "Completed" are recognised, while "pending" stays unknown. The comparison has to come before
  // linkName is moved into the component.
  ComponentType type = ComponentType::unknown;
  if (linkName == "Pending") type = ComponentType::approvalPending;
  if (linkName == "Completed") type = ComponentType::approvalCompleted;
  return Component(componentApplication_, std::move(linkName), std::move(displayName), type,
                   ComponentViewProperty(false, ComponentIcon::assetIcon(), ""), std::optional<ComponentOpenUrlInfo>(),
                   false, themeInfo.themeColor, std::nullopt, std::nullopt, std::nullopt);
}

ComponentIcon SectionListParser::componentIcon(const JSONDictionary& from) {
  // An icon class wins over a glyph. A glyph is used only if its code converts and an icon type is
  // given; otherwise the asset icon is returned and the entry does not fail.
  if (auto iconClass = from.text("icon_class")) return ComponentIcon::iconClass(std::move(*iconClass));
  if (auto code = from.text("icon")) {
    auto glyph = String::exactUnicodeString(*code);
    if (!glyph) return ComponentIcon::assetIcon();
    auto iconType = from.text("icon_type");
    if (!iconType) return ComponentIcon::assetIcon();
    return ComponentIcon::icon(Icon(std::move(*glyph), iconTypeFromIconType(*iconType)));
  }
  return ComponentIcon::assetIcon();
}

Language SectionListParser::languageInfo(const JSONDictionary& from) const {
  const std::string appID = application.appId().value_or("");
  auto type = from.integerAcceptingBooleanOrText("type");
  // Without a type nothing else in the object is read, and the app gets its default language.
  if (!type) return Language::defaultFor(application.appLinkName(), application.workSpaceName(), appID);
  std::vector<Language::LanguageInfo> languages;
  if (auto list = from.array<JSONDictionary>("value")) languages = languageInfo(*list);
  std::optional<Language::LanguageInfo> defaultChoice;
  if (auto name = from.textAcceptingNumberOrBoolean("default_choice")) defaultChoice = Language::LanguageInfo{*name, false};
  // Type 3 is the user's own choice, and English is put in front of the server's list: a value
  // holding only "ar" becomes "en", "ar".
  if (*type == 3) languages.insert(languages.begin(), Language::LanguageInfo{"en", false});
  return Language(languageTypeFromNumber(*type), std::move(languages), std::move(defaultChoice),
                  application.appLinkName(), application.workSpaceName(), appID);
}

std::vector<Language::LanguageInfo> SectionListParser::languageInfo(const std::vector<JSONDictionary>& from) {
  std::vector<Language::LanguageInfo> languages;
  for (const JSONDictionary& element : from) {
    auto name = element.text("name");
    auto isRTL = element.boolean("isRTL");
    // An entry missing its name or its direction flag is skipped, so one incomplete language does
    // not cost the app its whole list.
    if (name && isRTL) languages.push_back(Language::LanguageInfo{std::move(*name), *isRTL});
  }
  return languages;
}

ThemeInfo SectionListParser::theme(const JSONDictionary& from) {
  ThemeColor color = ThemeColor::one;
  if (auto number = from.integerAcceptingBooleanOrText("color")) {
    // A number that matches no theme colour falls back to the first one, as a missing number does.
    color = themeColorFromRawValue(*number).value_or(ThemeColor::one);
  }
  // Only 1 means solid; a missing style compares unequal and gives outline, like any other number.
  const Style style = from.integerAcceptingBooleanOrText("style") == 1 ? Style::solid : Style::outline;
  const bool isCustomColorEnabled = from.boolAcceptingNumberOrText("is_custom_color_enabled").value_or(false);
  FontDetails fontDetails;
  if (auto font = from.object("font_details")) fontDetails = fontDetail(*font);
  std::string brandColor;
  std::string darkModeColor;
  // The font colours start as white for a reply without "theme_color_details", and the same value
  // is repeated below for an object that lacks just one of them. The brand colours become empty
  // strings in both situations.
  std::string brandModeFontColor = "#ffffff";
  std::string darkModeFontColor = "#ffffff";
  if (auto colors = from.object("theme_color_details")) {
    brandColor = colors->textAcceptingNumberOrBoolean("theme_color").value_or("");
    darkModeColor = colors->textAcceptingNumberOrBoolean("dark_theme_color").value_or("");
    brandModeFontColor = colors->textAcceptingNumberOrBoolean("theme_font_color").value_or("#ffffff");
    darkModeFontColor = colors->textAcceptingNumberOrBoolean("dark_theme_font_color").value_or("#ffffff");
  }
  return ThemeInfo(color, style, isCustomColorEnabled, std::move(brandColor), std::move(darkModeColor),
                   std::move(brandModeFontColor), std::move(darkModeFontColor), std::move(fontDetails));
}

FontDetails SectionListParser::fontDetail(const JSONDictionary& from) {
  // The font object names its flag like the theme's colour switch.
  const bool isCustomFont = from.boolAcceptingNumberOrText("is_custom_color_enabled").value_or(false);
  // A missing name is the built-in font's; the server's own "default" stands for no name.
  auto name = from.textAcceptingNumberOrBoolean("font_name");
  // An absent name thus gives "default", the text "default" gives an empty string, and a name such
  // as "Lato" is kept.
  std::string fontName = !name ? "default" : (*name == "default" ? "" : std::move(*name));
  std::string fontVersion = from.textAcceptingNumberOrBoolean("font_version").value_or("1.0");
  return FontDetails(isCustomFont, std::move(fontName), std::move(fontVersion));
}

bool SectionListParser::isOneComponentLayout(const std::vector<Section>& for_, const Language& language,
                                             bool isConnectionReferenced) {
  // An app whose user picks the language, or one that references connections, is excluded however
  // few components it shows.
  if (language.languageType == LanguageType::userChoiceLanguage || isConnectionReferenced) return false;
  auto visible = [](const Component& component) {
    // The presence test must come first, because the view property is optional; a component
    // without one counts as not visible.
    return component.viewProperty().has_value() && !component.viewProperty()->isHidden;
  };
  int visibleSections = 0;
  std::size_t visibleComponents = 0;
  for (const Section& section : for_) {
    if (section.isHidden()) continue;
    std::size_t count = 0;
    for (const Component& component : section.components()) count += visible(component) ? 1 : 0;
    // A section with nothing visible is treated like a hidden one. Sections with 1 and 0 visible
    // components therefore count as one section and qualify, whereas 1 and 1 count as two and do
    // not.
    if (count == 0) continue;
    ++visibleSections;
    // Holds the count of the last counted section, not a sum, which is enough because the result
    // also requires exactly one such section.
    visibleComponents = count;
  }
  return visibleSections == 1 && visibleComponents == 1;
}

}  // namespace omcore
