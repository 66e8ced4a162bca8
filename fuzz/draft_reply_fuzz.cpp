// Draft replies as the server might send them, restored onto the draft fixture form: the body is
// read as JSON (text that is no JSON is dropped: the fetch refuses it before the restorer) and
// handed to the restorer. Nothing may crash or hang; the outcome is a change set that keeps the
// form's fields, or one of the framework's typed errors (a form error or a response error).
//
// Input: the reply body.

#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/snapshot/DraftParser.h"
#include "omcore/platform/Diagnostics.h"
#include "testing/DraftReplyFixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace omcore;
  static const Form form = [] {
    // The decoders' warnings would flood the fuzzer's output.
    Diagnostics::setSink([](const Diagnostic&) {});
    return testing::draftFixtureForm();
  }();
  JSON reply;
  try {
    reply = JSON::parse(data, data + size);
  } catch (const JSON::exception&) {
    return 0;
  }
  const Promise<WorkFlowChangeSet> restored = DraftParser(form).parseFrom(reply);
  if (!restored.isFulfilled() && !restored.isRejected()) std::abort();
  if (restored.isRejected()) {
    const Error error = *restored.error();
    if (!error.is<FormError>() && !error.is<ResponseError>()) std::abort();
    return 0;
  }
  const auto value = restored.value();
  const WorkFlowChangeSet& changeSet = *value;
  if (changeSet.fieldAccessPathArray.size() != changeSet.taskType.size()) std::abort();
  const Form& altered = changeSet.alteredForm;
  if (altered.fields().size() != form.fields().size()) std::abort();
  for (std::size_t i = 0; i < form.fields().size(); ++i) {
    if (altered.fields()[i].kind() != form.fields()[i].kind()) std::abort();
    if (altered.fields()[i]->linkName() != form.fields()[i]->linkName()) std::abort();
  }
  return 0;
}
