#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// Where an app's language comes from. The server's numbers for it are read with the section list.
enum class LanguageType { userBrowserLanguage, userOrvoAccountLanguage, userChoiceLanguage, defaultLanguage, unknownLanguage };

/// An app's languages, and the rule that decides between left-to-right and right-to-left layout.
struct OMCORE_API Language {
  /// One language the app offers.
  struct LanguageInfo {
    /// A language code.
    std::string name;
    /// The language is written right to left.
    bool isRTL = false;

    friend bool operator==(const LanguageInfo&, const LanguageInfo&) = default;
  };

  enum class Layout { leftToRight, rightToLeft };

  /// `languages` becomes `languageArray`. The arguments come in this order, not in field order.
  Language(LanguageType languageType, std::vector<LanguageInfo> languages,
           std::optional<LanguageInfo> defaultChoiceLanguage, std::string appLinkName, std::string appWorkSpaceName,
           std::string appID);

  /// The language of an app built without one: no languages, no default choice, type
  /// `unknownLanguage`.
  static Language defaultFor(std::string appLinkName, std::string appWorkSpaceName, std::string appID);

  /// Right to left or left to right, worked out afresh on each call (the host may store a new
  /// choice between calls):
  /// - unless the type is `userChoiceLanguage`: the direction of the first offered language, left
  ///   to right when none is offered;
  /// - for `userChoiceLanguage`: right to left when the code the host stored names an offered
  ///   right-to-left language (the first entry of that exact name); otherwise the direction of
  ///   `defaultChoiceLanguage`, left to right when there is none.
  Layout layout() const;

  /// The language code the host stored for this app in the standard user defaults: the text under
  /// `languageCodeKeyForAppLinkName()`, else (when `appID` is not empty) the text under
  /// `appID` + "_LanguageCode". A stored value that is not text counts as none.
  std::optional<std::string> writedLanguageCode() const;

  /// `appLinkName` + "_" + `appWorkSpaceName` + "_LanguageCode".
  std::string languageCodeKeyForAppLinkName() const;

  std::vector<LanguageInfo> languageArray;
  std::optional<LanguageInfo> defaultChoiceLanguage;
  LanguageType languageType;
  std::string appLinkName;
  std::string appWorkSpaceName;
  /// The empty text when the app's id is not known.
  std::string appID;

  /// Equal when the type, the offered languages and the default choice are equal; the app's names
  /// and id are not compared.
  friend bool operator==(const Language& a, const Language& b);
};

OMCORE_API bool operator==(const Language& a, const Language& b);

}  // namespace omcore
