#include "omcore/core/LanguageCode.h"

#include <ostream>

namespace omcore {

std::ostream& operator<<(std::ostream& out, const LanguageCode& language) {
  if (language.code) return out << "userChoiceLanguage(" << *language.code << ")";
  return out << "default";
}

}  // namespace omcore
