/*
 * Turns the host's property list into an App and serves its fields from one instance shared by the
 * whole process. The text accessors go through field(), which asks shared(); the first call there
 * runs detail::readAppInfo() and stores the outcome in the slot. An absent result is stored too,
 * so a failed read is not tried again until detail::resetAppConstantsShared() empties the slot.
 * The slot's mutex guards both the filling and the emptying.
 */
#include "omcore/core/AppConstants.h"

#include <mutex>
#include <utility>
#include <variant>

#include "omcore/core/internal/AppConstantsReset.h"

namespace omcore {

std::optional<App> App::fromPropertyList(const PropertyValue& value) {
  const auto* dictionary = value.getIf<PropertyValue::Dictionary>();
  if (dictionary == nullptr) return std::nullopt;
  App app;
  bool readable = true;
  // A missing key returns before anything is touched, while a value of another type only clears
  // `readable`. The check after the last read then rejects the whole dictionary, so a numeric
  // "AppTheme" also discards a valid "ClientID".
  auto read = [&](const char* key, std::optional<std::string>& field) {
    auto found = dictionary->find(key);
    if (found == dictionary->end()) return;
    if (const auto* text = found->second.getIf<std::string>()) {
      field = *text;
    } else {
      readable = false;
    }
  };
  read("AccountsDomain", app.AccountsDomain);
  read("MintaraDomain", app.MintaraDomain);
  read("AppOwnerName", app.AppOwnerName);
  read("AppLinkName", app.AppLinkName);
  read("ClientID", app.ClientID);
  read("ClientSecret", app.ClientSecret);
  read("URLScheme", app.URLScheme);
  read("AppDisplayName", app.AppDisplayName);
  read("AppTheme", app.AppTheme);
  read("PortalURL", app.PortalURL);
  if (!readable) return std::nullopt;
  return app;
}

namespace {

struct SharedSlot {
  std::mutex mutex;
  std::shared_ptr<const AppConstants> instance;
};

SharedSlot& sharedSlot() {
  static SharedSlot* slot = new SharedSlot();  // never destroyed: usable during exit
  return *slot;
}

// Takes a pointer to member, so the text accessors share one lookup and one rule for an absent
// App.
template <class Member>
std::optional<std::string> field(Member member) {
  const auto& app = AppConstants::shared()->app;
  if (!app) return std::nullopt;
  return (*app).*member;
}

}  // namespace

namespace detail {

std::optional<App> readAppInfo() {
  const Bundle& bundle = MockableConstants::mainBundle();
  auto path = bundle.pathForResource(MockableConstants::plistFileName, MockableConstants::plistFileType);
  if (!path) return std::nullopt;
  auto result = readPropertyList(*path);
  // Holds null when the variant carries something other than a PropertyValue; that outcome is
  // dropped here and becomes an absent App.
  const auto* value = std::get_if<PropertyValue>(&result);
  if (value == nullptr) return std::nullopt;
  return App::fromPropertyList(*value);
}

// Only the slot lets go: an instance a caller still holds lives on with its old contents, and the
// next shared() reads again.
void resetAppConstantsShared() {
  auto& slot = sharedSlot();
  std::lock_guard lock(slot.mutex);
  slot.instance.reset();
}

}  // namespace detail

AppConstants::AppConstants(std::optional<App> app) : app(std::move(app)) {}

std::shared_ptr<const AppConstants> AppConstants::shared() {
  auto& slot = sharedSlot();
  std::lock_guard lock(slot.mutex);
  // Reading happens with the lock held, so threads that race on the first use wait and then
  // receive the same instance.
  if (!slot.instance) slot.instance = std::make_shared<const AppConstants>(detail::readAppInfo());
  return slot.instance;
}

std::optional<std::string> AppConstants::accountsDomain() { return field(&App::AccountsDomain); }
std::optional<std::string> AppConstants::mintaraDomain() { return field(&App::MintaraDomain); }
std::optional<std::string> AppConstants::workSpaceName() { return field(&App::AppOwnerName); }
std::optional<std::string> AppConstants::appLinkName() { return field(&App::AppLinkName); }
std::optional<std::string> AppConstants::clientID() { return field(&App::ClientID); }
std::optional<std::string> AppConstants::clientSecret() { return field(&App::ClientSecret); }
std::optional<std::string> AppConstants::urlScheme() { return field(&App::URLScheme); }
std::optional<std::string> AppConstants::appDisplayName() { return field(&App::AppDisplayName); }

ThemeColor AppConstants::appThemeColor() {
  auto theme = field(&App::AppTheme);
  return theme ? themeColorFromColor(*theme) : ThemeColor::one;
}

bool AppConstants::isForCustomers() {
  const auto& app = shared()->app;
  return app && app->PortalURL.has_value();
}

}  // namespace omcore
