/*
 * Delegates the log text to the helper for server-message errors.
 */
#include "omcore/app/SectionListError.h"

namespace omcore {

std::string errorDescription(const SectionListError& e) { return detail::serverMessageDescription(e); }

}  // namespace omcore
