#include "omcore/report/internal/ReportReplies.h"

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"

namespace omcore::detail {

bool duplicationSucceeded(const JSON& reply) {
  auto object = JSONDictionary::ifObject(reply);
  return object && object->integralNumber("code") == 3000;
}

bool auditAccepted(const JSON& reply) {
  auto object = JSONDictionary::ifObject(reply);
  if (!object) return false;
  // A refusal, however it is written, is false and never a failure of the request. Both keys are
  // read as the platform's own readers read them: "code" as an integer (a decimal text too),
  // "success" as a Boolean (1 or 0 and the texts "true" and "false" too).
  return object->integerAcceptingBooleanOrText("code") == 3000 && object->boolAcceptingNumberOrText("success") == true;
}

}  // namespace omcore::detail
