#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// Failures of the local database and of reports kept for offline use.
enum class OfflineError { createTableErrorForReport, reportNotFoundOffline, noRecordFound, invalidRow };

/// "OfflineError.noRecordFound" and the like, for logs.
OMCORE_API std::string errorDescription(OfflineError e);

}  // namespace omcore
