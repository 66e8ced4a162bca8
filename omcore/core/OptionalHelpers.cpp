/*
 * Composes the text that `monitor` and `required` use for an absent value.
 */
#include "omcore/core/OptionalHelpers.h"

namespace omcore {

std::string optionalDiagnostic(std::string_view file, std::uint_least32_t line,
                               const std::optional<std::string>& message) {
  std::string_view name = file;
  // "src/a.cpp" becomes "a.cpp"; "src/" leaves nothing and ends as "unknown".
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string text = "\n";
  text += name.empty() ? std::string_view("unknown") : name;
  text += "[line:" + std::to_string(line) + "]";
  if (message) text += ". DLog: " + *message;
  return text;
}

}  // namespace omcore
