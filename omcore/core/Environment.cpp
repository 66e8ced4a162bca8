/*
 * Maps each environment to its text and back, and builds the header that selects one. The reverse
 * lookup and the header both go through rawValue, so a text is spelled in one place.
 */
#include "omcore/core/Environment.h"

namespace omcore {

std::string_view rawValue(Environment environment) noexcept {
  switch (environment) {
    case Environment::stage: return "stage";
    case Environment::development: return "development";
    case Environment::production: return "production";
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer.
  return "production";
}

std::optional<Environment> environmentFromRawValue(std::string_view text) noexcept {
  for (auto environment : {Environment::stage, Environment::development, Environment::production}) {
    if (rawValue(environment) == text) return environment;
  }
  return std::nullopt;
}

std::optional<HTTPHeader> httpHeader(Environment environment) {
  if (environment == Environment::production) return std::nullopt;
  return HTTPHeader{"environment", std::string(rawValue(environment))};
}

}  // namespace omcore
