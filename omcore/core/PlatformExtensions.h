#pragma once

#include <concepts>

#include "omcore/platform/Data.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// Parses `data` as JSON (any top-level value is read) and answers it when it is an object.
/// Throws `ResponseError::invalidJSON` when the bytes are not JSON or the top level is not an
/// object; the parser's own error is not passed on.
JSON toJsonDict(const Data& data);

/// True when the collection (bytes, list, map, text) holds at least one element.
template <class C>
  requires requires(const C& c) {
    { c.empty() } -> std::convertible_to<bool>;
  }
bool isNotEmpty(const C& collection) {
  return !collection.empty();
}

}  // namespace omcore
