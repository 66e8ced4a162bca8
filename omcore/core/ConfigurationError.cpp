/*
 * The message alone identifies the error: equality compares it and the description puts the type
 * name before it.
 */
#include "omcore/core/ConfigurationError.h"

#include <utility>

namespace omcore {

ConfigurationError::ConfigurationError(std::string message) : message(std::move(message)) {}

bool operator==(const ConfigurationError& a, const ConfigurationError& b) { return a.message == b.message; }

std::string errorDescription(const ConfigurationError& error) { return "ConfigurationError: " + error.message; }

}  // namespace omcore
