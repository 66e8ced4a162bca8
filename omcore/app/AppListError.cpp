#include "omcore/app/AppListError.h"

namespace omcore {

const char* caseName(AppListError::Case c) noexcept {
  switch (c) {
    case AppListError::Case::errorMessage: return "errorMessage";
  }
  return "?";
}

std::string errorDescription(const AppListError& e) {
  return std::string("AppListError.") + caseName(e.kind()) + "(" + e.message() + ")";
}

}  // namespace omcore
