/*
 * Moves both texts into the criterion and leaves its two optional members empty until a caller
 * sets them.
 */
#include "omcore/form/request/IntegrationSearchCriteria.h"

#include <utility>

namespace omcore {

IntegrationSearchCriteria::IntegrationSearchCriteria(std::string labelName, std::string searchValue)
    : labelName(std::move(labelName)), searchValue(std::move(searchValue)) {}

}  // namespace omcore
