/*
 * Works out an app's layout direction from its offered languages and from the language code the
 * host keeps in the user defaults. The stored code is read again on each call and never cached
 * here, so a new choice shows up without rebuilding the object.
 */
#include "omcore/app/Language.h"

#include <algorithm>

#include "omcore/platform/UserDefaults.h"

namespace omcore {
namespace {

std::optional<std::string> storedText(std::string_view key) {
  auto value = UserDefaults::standard().object(key);
  if (!value) return std::nullopt;
  // The text is copied out, since the pointer reaches into a local value.
  if (const auto* text = value->getIf<std::string>()) return *text;
  return std::nullopt;
}

}  // namespace

Language::Language(LanguageType languageType, std::vector<LanguageInfo> languages,
                   std::optional<LanguageInfo> defaultChoiceLanguage, std::string appLinkName,
                   std::string appWorkSpaceName, std::string appID)
    : languageArray(std::move(languages)),
      defaultChoiceLanguage(std::move(defaultChoiceLanguage)),
      languageType(languageType),
      appLinkName(std::move(appLinkName)),
      appWorkSpaceName(std::move(appWorkSpaceName)),
      appID(std::move(appID)) {}

bool operator==(const Language& a, const Language& b) {
  // The language lists compare in order, which matters because the first entry can decide the
  // layout.
  return a.languageType == b.languageType && a.languageArray == b.languageArray &&
         a.defaultChoiceLanguage == b.defaultChoiceLanguage;
}

Language Language::defaultFor(std::string appLinkName, std::string appWorkSpaceName, std::string appID) {
  return Language(LanguageType::unknownLanguage, {}, std::nullopt, std::move(appLinkName), std::move(appWorkSpaceName),
                  std::move(appID));
}

std::string Language::languageCodeKeyForAppLinkName() const {
  return appLinkName + "_" + appWorkSpaceName + "_LanguageCode";
}

std::optional<std::string> Language::writedLanguageCode() const {
  if (auto code = storedText(languageCodeKeyForAppLinkName())) return code;
  // Without this check, all apps with no id would share the key "_LanguageCode".
  if (!appID.empty()) return storedText(appID + "_LanguageCode");
  return std::nullopt;
}

Language::Layout Language::layout() const {
  if (languageType == LanguageType::userChoiceLanguage) {
    if (auto code = writedLanguageCode()) {
      auto chosen = std::find_if(languageArray.begin(), languageArray.end(),
                                 [&](const LanguageInfo& info) { return info.name == *code; });
      // Only a right-to-left match settles it here. A stored "en" falls through, so a
      // right-to-left default such as "he" still gives right to left.
      if (chosen != languageArray.end() && chosen->isRTL) return Layout::rightToLeft;
    }
    return defaultChoiceLanguage && defaultChoiceLanguage->isRTL ? Layout::rightToLeft : Layout::leftToRight;
  }
  return !languageArray.empty() && languageArray.front().isRTL ? Layout::rightToLeft : Layout::leftToRight;
}

}  // namespace omcore
