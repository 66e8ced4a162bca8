#include "omcore/core/OfflineError.h"

namespace omcore {

const char* caseName(OfflineError e) noexcept {
  switch (e) {
    case OfflineError::createTableErrorForReport: return "createTableErrorForReport";
    case OfflineError::reportNotFoundOffline: return "reportNotFoundOffline";
    case OfflineError::noRecordFound: return "noRecordFound";
    case OfflineError::invalidRow: return "invalidRow";
  }
  return "?";
}

std::string errorDescription(OfflineError e) { return std::string("OfflineError.") + caseName(e); }

}  // namespace omcore
