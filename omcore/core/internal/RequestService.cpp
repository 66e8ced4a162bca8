/*
 * Gives an absent body the same decoding path as an empty one before calling use.
 */
#include "omcore/core/internal/RequestService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/PlatformExtensions.h"

namespace omcore::detail {

void withReplyObject(const Data* body, const std::function<void(const JSON&)>& use) {
  use(toJsonDict(body ? *body : Data()));
}

}  // namespace omcore::detail
