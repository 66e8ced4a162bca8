/*
 * Turns an error body of the server into a ServerError and formats one as text. Bytes are parsed
 * first and the resulting value goes to the JSON overload, which reads both members through one
 * helper. The first problem found is thrown, so a partly filled error is not returned.
 */
#include "omcore/core/ServerError.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

/// The value under `key` as `rule` reads it: `ParsingError::valueNotFound(key)` when the key is
/// missing or null, `ParsingError::valueTypeMismatch(key)` when the rule refuses its value.
template <class T>
T member(const JSONDictionary& object, const char* key,
         std::optional<T> (JSONDictionary::*rule)(std::string_view) const) {
  // Presence is tested before the rule runs, because an empty result from the rule could not tell
  // a missing key from a wrong type.
  if (!object.hasValue(key)) throw Error(ParsingError::valueNotFound(key));
  std::optional<T> value = (object.*rule)(key);
  if (!value) throw Error(ParsingError::valueTypeMismatch(key));
  return std::move(*value);
}

}  // namespace

ServerError ServerError::decode(const JSON& json) {
  if (!json.is_object()) throw Error(ParsingError::valueTypeMismatch(""));
  const JSONDictionary object(json);
  ServerError error;
  // The order decides which error wins: an empty object is reported as missing "code".
  error.code = member(object, "code", &JSONDictionary::integralNumber);
  error.description = member(object, "description", &JSONDictionary::text);
  return error;
}

ServerError ServerError::decode(const Data& data) {
  JSON json = detail::decodeJSON(data);
  // A parse failure arrives as a discarded value, which is not an object. Without this test it
  // would be reported as a type mismatch.
  if (json.is_discarded()) throw Error(ResponseError::invalidJSON);
  return decode(json);
}

std::string errorDescription(const ServerError& e) {
  return "ServerError " + std::to_string(e.code) + ": " + e.description;
}

}  // namespace omcore
