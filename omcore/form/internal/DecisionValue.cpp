#include "omcore/form/internal/DecisionValue.h"

#include <string>

#include <nlohmann/json.hpp>

namespace omcore::detail {

std::optional<bool> decisionValue(const JSON& value) {
  // A Boolean sent as such must not turn into its number text ("1"), which is never "true": the
  // record would read unchecked and be saved back so.
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) return value.get_ref<const std::string&>() == "true";
  return std::nullopt;
}

std::optional<bool> decisionMember(const JSON& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(std::string(key));
  if (found == object.end()) return std::nullopt;
  return decisionValue(*found);
}

}  // namespace omcore::detail
