/*
 * Converts HTTP methods to their wire text and back; the reverse lookup compares against rawValue,
 * so the two directions cannot disagree.
 */
#include "omcore/core/HTTPMethod.h"

namespace omcore {

std::string_view rawValue(HTTPMethod method) noexcept {
  switch (method) {
    case HTTPMethod::get: return "GET";
    case HTTPMethod::post: return "POST";
    case HTTPMethod::patch: return "PATCH";
    case HTTPMethod::put: return "PUT";
    case HTTPMethod::delete_: return "DELETE";
    case HTTPMethod::options: return "OPTIONS";
  }
  return "GET";
}

std::optional<HTTPMethod> httpMethodFromRawValue(std::string_view text) noexcept {
  // A new enumerator must join this list too, or its text would give nothing.
  for (auto method : {HTTPMethod::get, HTTPMethod::post, HTTPMethod::patch, HTTPMethod::put, HTTPMethod::delete_,
                      HTTPMethod::options}) {
    if (rawValue(method) == text) return method;
  }
  return std::nullopt;
}

}  // namespace omcore
