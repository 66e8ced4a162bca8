/*
 * Gives app-list errors their log text through the shared server-message helper.
 */
#include "omcore/app/AppListError.h"

namespace omcore {

std::string errorDescription(const AppListError& e) { return detail::serverMessageDescription(e); }

}  // namespace omcore
