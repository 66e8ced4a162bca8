#include "omcore/app/SectionListError.h"

namespace omcore {

const char* caseName(SectionListError::Case c) noexcept {
  switch (c) {
    case SectionListError::Case::errorMessage: return "errorMessage";
  }
  return "?";
}

std::string errorDescription(const SectionListError& e) {
  return std::string("SectionListError.") + caseName(e.kind()) + "(" + e.message() + ")";
}

}  // namespace omcore
