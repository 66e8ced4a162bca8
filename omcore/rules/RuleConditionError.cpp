/*
 * Turns a rule condition error into one line of text, dropping the colon when the message is
 * empty.
 */
#include "omcore/rules/RuleConditionError.h"

#include "omcore/platform/TaggedUnion.h"

namespace omcore {

std::string errorDescription(const RuleConditionError& error) {
  std::string text = std::string("RuleConditionError.") + caseName(error.kind);
  if (!error.message.empty()) text += ": " + error.message;
  return text;
}

}  // namespace omcore
