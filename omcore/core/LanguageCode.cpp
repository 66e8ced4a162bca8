/*
 * Builds the two forms of LanguageCode, an engaged or an empty optional code, and prints either;
 * an empty string still counts as a choice.
 */
#include "omcore/core/LanguageCode.h"

#include <ostream>
#include <utility>

namespace omcore {

LanguageCode LanguageCode::userChoiceLanguage(std::string code) { return LanguageCode{std::move(code)}; }
LanguageCode LanguageCode::default_() { return LanguageCode{}; }

std::ostream& operator<<(std::ostream& out, const LanguageCode& language) {
  if (language.code) return out << "userChoiceLanguage(" << *language.code << ")";
  return out << "default";
}

}  // namespace omcore
