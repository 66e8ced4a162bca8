/*
 * Puts the type's name in front of the text from `caseName`.
 */
#include "omcore/core/OfflineError.h"

#include "omcore/platform/TaggedUnion.h"

namespace omcore {

std::string errorDescription(OfflineError e) { return std::string("OfflineError.") + caseName(e); }

}  // namespace omcore
