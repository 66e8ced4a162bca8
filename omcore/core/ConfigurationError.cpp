#include "omcore/core/ConfigurationError.h"

namespace omcore {

std::string errorDescription(const ConfigurationError& error) { return "ConfigurationError: " + error.message; }

}  // namespace omcore
