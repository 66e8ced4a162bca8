#pragma once

// The member names of a JSON object, for tests that check a value's JSON names every member.

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "omcore/platform/JSON.h"

namespace omcore::testing {

/// The names of `object`'s members; none when it is no object.
inline std::set<std::string> memberNamesOf(const JSON& object) {
  std::set<std::string> names;
  if (!object.is_object()) return names;
  for (const auto& [name, value] : object.items()) names.insert(name);
  return names;
}

}  // namespace omcore::testing
