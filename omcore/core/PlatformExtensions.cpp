#include "omcore/core/PlatformExtensions.h"

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"

namespace omcore {

JSON toJsonDict(const Data& data) {
  JSON json = detail::decodeJSON(data);
  if (json.is_discarded() || !json.is_object()) throw ResponseError::invalidJSON;
  return json;
}

}  // namespace omcore
