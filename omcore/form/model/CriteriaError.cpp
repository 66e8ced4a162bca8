/*
 * Formats criteria errors for logs, with a variant that rebuilds the error without its message.
 */
#include "omcore/form/model/CriteriaError.h"

#include "omcore/platform/TaggedUnion.h"

namespace omcore {

std::string errorDescription(const CriteriaError& error) {
  std::string text = std::string("CriteriaError.") + caseName(error.kind);
  // Position 0 is a real place and is written; only a negative one is left out.
  if (error.position >= 0) text += " at " + std::to_string(error.position);
  if (!error.message.empty()) text += ": " + error.message;
  return text;
}

std::string criteriaFailureLogText(const Error& error, bool withValues) {
  if (withValues) return error.description();
  const auto* criteria = error.getIf<CriteriaError>();
  if (criteria == nullptr) return error.typeName();
  return errorDescription(CriteriaError{criteria->kind, criteria->position, ""});
}

}  // namespace omcore
