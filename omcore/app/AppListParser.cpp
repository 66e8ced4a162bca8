#include "omcore/app/AppListParser.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "omcore/app/AppListError.h"
#include "omcore/app/ReplyValues.h"
#include "omcore/core/DateFormatter.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/TimeZone.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

/// One formatter for every creation date. Its time zone follows the device's, which the host may
/// change between parses, so it is set before each conversion, under the lock.
std::optional<Date> creationDate(const std::string& text) {
  static std::mutex mutex;
  static DateFormatter* formatter = [] {
    auto* made = new DateFormatter();  // lives for the whole process, as the parsers may run at exit
    // Seconds are "ss": "SS" would read them as a fraction of a second.
    made->setDateFormat("dd-MMM-yyyy HH:mm:ss");
    made->setLocale(Locale("en"));
    return made;
  }();
  std::lock_guard lock(mutex);
  formatter->setTimeZone(TimeZone::current());
  return formatter->date(text);
}

std::optional<EnvironmentProperty> environmentProperty(const JSON& element) {
  auto currentText = detail::textMember(element, "current_environment");
  if (!currentText) return std::nullopt;
  auto current = environmentFromRawValue(*currentText);
  const JSON* list = detail::arrayMember(element, "environments");
  if (!current || list == nullptr) return std::nullopt;
  std::vector<Environment> environments;
  for (const JSON& item : *list) {
    if (!item.is_string()) return std::nullopt;  // not a list of texts
    if (auto environment = environmentFromRawValue(item.get_ref<const std::string&>())) {
      environments.push_back(*environment);
    }
  }
  if (environments.empty()) return std::nullopt;
  return EnvironmentProperty(std::move(environments), *current);
}

AppIconType appIconType(const JSON& element) {
  auto text = detail::textMember(element, "app_icon_type");
  if (!text || text->empty()) return AppIconType::alphabetIcon;
  auto number = detail::decimalInteger(*text);
  if (!number) return AppIconType::alphabetIcon;
  return appIconTypeFromRawValue(*number).value_or(AppIconType::alphabetIcon);
}

Application application(const JSONDictionary& reader) {
  const JSON& element = reader.jsonDict();
  std::string appLinkName = reader.stringValue("link_name");
  auto createdBy = detail::readerText(reader, "created_by");
  std::string workSpaceName = reader.stringValue("workspace_name");

  auto appDisplayName = detail::textMember(element, "application_name");
  auto applicationID = detail::textMember(element, "application_id");
  auto appIconName = detail::textMember(element, "app_icon_name");
  auto groupName = detail::textMember(element, "group_name");
  auto timeZone = detail::textMember(element, "time_zone");

  std::optional<AppCategory> category;
  if (auto code = detail::integerMember(element, "category")) category = appCategoryFromRawValue(*code);
  std::optional<AppType> appType;
  if (auto code = detail::integerMember(element, "app_type")) appType = appTypeFromRawValue(*code);
  const bool isEditable = detail::boolMember(element, "is_editable").value_or(false);
  const bool isOwner = detail::boolMember(element, "is_owner").value_or(false);

  auto backgroundColor = detail::textMember(element, "background_color");
  std::string foregroundColor = detail::textMember(element, "foreground_color").value_or("#ffffff");

  std::optional<LogoPreference> logoPreference;
  if (auto text = detail::textMember(element, "logo_preference")) logoPreference = logoPreferenceFromRawValue(*text);
  const AppIconType iconType = appIconType(element);
  auto dateFormat = detail::textMember(element, "date_format");
  std::optional<Date> created;
  if (auto text = detail::textMember(element, "creation_date")) created = creationDate(*text);
  auto environments = environmentProperty(element);
  std::optional<std::int64_t> workSpaceID;
  if (auto text = detail::textMember(element, "workspace_id")) workSpaceID = detail::decimalInteger(*text);

  Language language = Language::defaultFor(appLinkName, workSpaceName, applicationID.value_or(""));
  return Application(category.value_or(AppCategory::personal), iconType, std::move(backgroundColor),
                     std::move(foregroundColor), logoPreference.value_or(LogoPreference::none), std::move(appLinkName),
                     std::move(appDisplayName), std::move(workSpaceName), workSpaceID, std::move(createdBy),
                     /*appId=*/std::nullopt, std::move(appIconName), std::move(groupName), created,
                     std::move(dateFormat), /*appIsInstalling=*/false, std::move(timeZone), ThemeInfo::default_(),
                     ApplicatioLayout::oneColumnCard, std::move(language), Features(false),
                     appType.value_or(AppType::mintaraApp), isOwner, isEditable, std::move(environments));
}

AppList parseReply(const JSONDictionary& reader) {
  const JSON& reply = reader.jsonDict();
  if (!detail::hasSuccessCode(reply)) {
    if (auto error = detail::textMember(reply, "error")) throw Error(AppListError::errorMessage(*error));
    if (auto message = detail::textMember(reply, "message")) throw Error(AppListError::errorMessage(*message));
    throw Error(ParsingError::valueNotFound("applications"));
  }
  const JSON* list = detail::arrayMember(reply, "applications");
  if (list == nullptr || !detail::isArrayOfObjects(*list)) throw Error(ParsingError::valueNotFound("applications"));

  std::vector<Application> applications;
  applications.reserve(list->size());
  for (const JSONDictionary& element : reader.arrayValue<JSONDictionary>("applications")) {
    applications.push_back(application(element));
  }
  const bool isSuperAdmin = detail::boolMember(reply, "is_super_admin").value_or(false);
  const bool installApp = detail::boolMember(reply, "install_app").value_or(false);
  const bool isQ6WorkSpace = detail::boolMember(reply, "is_q6_workspace").value_or(false);

  std::optional<WorkSpace> defaultWorkSpace;
  auto name = detail::textMember(reply, "default_workspace");
  std::optional<std::int64_t> id;
  if (auto text = detail::textMember(reply, "default_workspace_id")) id = detail::decimalInteger(*text);
  if (name && id) {
    defaultWorkSpace = WorkSpace{*name, *id, /*isMyWorkSpace=*/false, /*isDefault=*/true, isQ6WorkSpace};
  }
  return AppList(std::move(applications), std::move(defaultWorkSpace), isSuperAdmin, installApp, isQ6WorkSpace);
}

}  // namespace

AppList AppListParser::parse() const { return parseReply(jsonDict); }

}  // namespace omcore
