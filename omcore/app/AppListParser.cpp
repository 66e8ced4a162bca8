/*
 * Turns the decoded app-list reply into an AppList or throws. The success code is checked first,
 * then the list is fetched and its elements are converted one by one; the account flags and the
 * default workspace are read last. Field readers return nothing for a value they cannot use, and
 * the default is chosen at the point where the app is built. The one state kept between parses is
 * the date formatter, which a mutex guards.
 */
#include "omcore/app/AppListParser.h"

#include <mutex>

#include "omcore/app/AppListError.h"
#include "omcore/app/internal/AppReply.h"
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
  // Initialising a function-local static is thread-safe, so the format and locale are set once,
  // before the mutex comes into play.
  static DateFormatter* formatter = [] {
    auto* made = new DateFormatter();  // lives for the whole process, as the parsers may run at exit
    // Seconds are "ss": "SS" would read them as a fraction of a second.
    made->setDateFormat("dd-MMM-yyyy HH:mm:ss");
    // A fixed locale keeps "Mar" readable on a device set to German.
    made->setLocale(Locale("en"));
    return made;
  }();
  // Held until the return, so that no other thread can change the zone between setting it and
  // converting the text.
  std::lock_guard lock(mutex);
  formatter->setTimeZone(TimeZone::current());
  return formatter->date(text);
}

// Needs a known current environment and at least one known list entry. Unknown entries are
// dropped, while order and duplicates stay: "stage", "qa", "development", "stage" becomes stage,
// development, stage. The current environment need not be in the list.
std::optional<EnvironmentProperty> environmentProperty(const JSONDictionary& element) {
  auto currentText = element.text("current_environment");
  if (!currentText) return std::nullopt;
  auto current = environmentFromRawValue(*currentText);
  // Not a list of texts: no environments at all.
  auto list = element.array<std::string>("environments");
  if (!current || !list) return std::nullopt;
  std::vector<Environment> environments;
  for (const std::string& item : *list) {
    if (auto environment = environmentFromRawValue(item)) environments.push_back(*environment);
  }
  if (environments.empty()) return std::nullopt;
  return EnvironmentProperty(std::move(environments), *current);
}

// The type arrives as a number written as text. "1" gives the font icon, whereas the JSON number
// 1, an empty text and the unknown "9" all end as the alphabet icon.
AppIconType appIconType(const JSONDictionary& element) {
  auto number = element.integerFromText("app_icon_type");
  if (!number) return AppIconType::alphabetIcon;
  return appIconTypeFromRawValue(*number).value_or(AppIconType::alphabetIcon);
}

Application application(const JSONDictionary& element) {
  // Read before "workspace_name", so an element without either name is reported as lacking
  // "link_name".
  std::string appLinkName = element.stringValue("link_name");
  auto createdBy = element.textAcceptingNumberOrBoolean("created_by");
  std::string workSpaceName = element.stringValue("workspace_name");

  auto appDisplayName = element.text("application_name");
  auto applicationID = element.text("application_id");
  auto appIconName = element.text("app_icon_name");
  auto groupName = element.text("group_name");
  auto timeZone = element.text("time_zone");

  std::optional<AppCategory> category;
  // Unlike the icon type, this code must be a JSON number: "2" in quotes is not read, and 7 is no
  // known category, so both end as personal below.
  if (auto code = element.integralNumber("category")) category = appCategoryFromRawValue(*code);
  std::optional<AppType> appType;
  if (auto code = element.integralNumber("app_type")) appType = appTypeFromRawValue(*code);
  const bool isEditable = element.boolean("is_editable").value_or(false);
  const bool isOwner = element.boolean("is_owner").value_or(false);

  auto backgroundColor = element.text("background_color");
  std::string foregroundColor = element.text("foreground_color").value_or("#ffffff");

  std::optional<LogoPreference> logoPreference;
  if (auto text = element.text("logo_preference")) logoPreference = logoPreferenceFromRawValue(*text);
  const AppIconType iconType = appIconType(element);
  auto dateFormat = element.text("date_format");
  std::optional<Date> created;
  if (auto text = element.text("creation_date")) created = creationDate(*text);
  auto environments = environmentProperty(element);
  std::optional<std::int64_t> workSpaceID = element.integerFromText("workspace_id");

  // Made in its own statement because the return below moves the two names away. It is also the
  // one place where the application id is used.
  Language language = Language::defaultFor(appLinkName, workSpaceName, applicationID.value_or(""));
  return Application(category.value_or(AppCategory::personal), iconType, std::move(backgroundColor),
                     std::move(foregroundColor), logoPreference.value_or(LogoPreference::none), std::move(appLinkName),
                     std::move(appDisplayName), std::move(workSpaceName), workSpaceID, std::move(createdBy),
                     /*appId=*/std::nullopt, std::move(appIconName), std::move(groupName), created,
                     std::move(dateFormat), /*appIsInstalling=*/false, std::move(timeZone), ThemeInfo::default_(),
                     ApplicatioLayout::oneColumnCard, std::move(language), Features(false),
                     appType.value_or(AppType::mintaraApp), isOwner, isEditable, std::move(environments));
}

AppList parseReply(const JSONDictionary& reply) {
  if (!detail::hasSuccessCode(reply)) {
    // An "error" that is not text is passed over, so {"message":"m","error":5} reports "m".
    if (auto error = reply.text("error")) throw Error(AppListError::errorMessage(*error));
    if (auto message = reply.text("message")) throw Error(AppListError::errorMessage(*message));
    throw Error(ParsingError::valueNotFound("applications"));
  }
  const auto elements = reply.array<JSONDictionary>("applications");
  // An empty array passes this check and gives an empty list, while ["crm"] does not, as its
  // element is no object.
  if (!elements) throw Error(ParsingError::valueNotFound("applications"));

  std::vector<Application> applications;
  applications.reserve(elements->size());
  for (const JSONDictionary& element : *elements) applications.push_back(application(element));
  const bool isSuperAdmin = reply.boolean("is_super_admin").value_or(false);
  const bool installApp = reply.boolean("install_app").value_or(false);
  const bool isQ6WorkSpace = reply.boolean("is_q6_workspace").value_or(false);

  std::optional<WorkSpace> defaultWorkSpace;
  auto name = reply.text("default_workspace");
  auto id = reply.integerFromText("default_workspace_id");
  // Both parts are needed. A name with the number 9001 or an empty text as its id gives no default
  // workspace, and the parse still succeeds.
  if (name && id) {
    defaultWorkSpace = WorkSpace{*name, *id, /*isMyWorkSpace=*/false, /*isDefault=*/true, isQ6WorkSpace};
  }
  return AppList(std::move(applications), std::move(defaultWorkSpace), isSuperAdmin, installApp, isQ6WorkSpace);
}

}  // namespace

AppList AppListParser::parse() const { return parseReply(jsonDict); }

}  // namespace omcore
