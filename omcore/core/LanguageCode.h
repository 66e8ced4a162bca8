#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// The language the user chose in the host app (`userChoiceLanguage(code)`), or no choice
/// (`default_()`: the server's own language applies).
struct OMCORE_API LanguageCode {
  enum class Case { userChoiceLanguage, default_ };

  static LanguageCode userChoiceLanguage(std::string code);
  static LanguageCode default_();

  Case kind() const noexcept { return code ? Case::userChoiceLanguage : Case::default_; }

  /// The chosen code; present exactly for `userChoiceLanguage`.
  std::optional<std::string> code;

  friend bool operator==(const LanguageCode&, const LanguageCode&) = default;
};

/// "userChoiceLanguage(fr)" or "default", for test failure messages.
OMCORE_API std::ostream& operator<<(std::ostream& out, const LanguageCode& language);

}  // namespace omcore
