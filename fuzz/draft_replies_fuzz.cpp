// Replies to the draft requests as the server might send them, read by the list, save and delete
// readers. Nothing may crash or hang; each reader answers its model or throws one of the
// framework's typed errors (a response error, or a form error carrying the server's text). What
// reads writes back to the same model.
//
// Input: the reply body.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/snapshot/DraftReplies.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"

namespace {

template <class Read>
void readOrTypedError(Read read) {
  using namespace omcore;
  try {
    read();
  } catch (const Error& error) {
    if (!error.is<ResponseError>() && !error.is<FormError>()) std::abort();
  }
}

omcore::Data bytesOf(const omcore::JSON& json) {
  const std::string text = json.dump();
  return omcore::Data(text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace omcore;
  const Data reply(data, data + size);
  readOrTypedError([&] {
    const DraftPreview preview = DraftPreview::fromReply(reply);
    if (!(DraftPreview::fromReply(bytesOf(preview.encodedJSON())) == preview)) std::abort();
  });
  readOrTypedError([&] {
    const SaveDraftResponse saved = SaveDraftResponse::fromReply(reply);
    if (saved.isSuccess() == (saved.limitExceededResponse() != nullptr)) std::abort();
  });
  readOrTypedError([&] {
    const SingleDraftDeletionResponse deleted = SingleDraftDeletionResponse::fromReply(reply);
    const JSON written = deleted.encodedJSON();
    if (written.size() != 2) std::abort();
    if (!(SingleDraftDeletionResponse::fromEncodedJSON(written) == deleted)) std::abort();
  });
  return 0;
}
