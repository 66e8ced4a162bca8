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
  // A refusal, however it is written, is false and never a failure of the request.
  auto code = object->integralNumber("code");
  if (!code) code = object->integerFromText("code");
  return code == 3000 && object->boolAcceptingText("success") == true;
}

}  // namespace omcore::detail
