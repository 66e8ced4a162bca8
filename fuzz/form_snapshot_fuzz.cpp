// Snapshot bytes as a damaged or hostile file might hold them, read as the snapshot model. Nothing
// may crash or hang; bytes that do not read fail with a typed error (a response error for bytes
// that are no JSON, a parsing error naming the member); whatever reads must write back to the same
// model, and that written form must read again.
//
// Input: the snapshot file's bytes.

#include <cstdint>
#include <cstdlib>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/snapshot/CoderFormModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace omcore;
  const Data bytes(data, data + size);
  std::optional<CoderFormModel> model;
  try {
    model = CoderFormModel::decode(bytes);
  } catch (const Error& error) {
    if (!error.is<ResponseError>() && !error.is<ParsingError>()) std::abort();
    return 0;
  }
  Data written;
  try {
    written = model->encodedData();
  } catch (const Error& error) {
    // Texts that are no UTF-8 cannot be written as JSON: the writer says so with a typed error.
    if (!error.is<FormError>()) std::abort();
    return 0;
  }
  try {
    if (!(CoderFormModel::decode(written) == *model)) std::abort();
  } catch (const Error&) {
    std::abort();
  }
  return 0;
}
