#include "omcore/core/ServerError.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

const JSON& member(const JSON& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) throw Error(ParsingError::valueNotFound(key));
  return *it;
}

std::int64_t integralCode(const JSON& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  } else if (value.is_number_float()) {
    double d = value.get<double>();
    // 2^63 is exactly representable; anything below it that is integral fits.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
      return static_cast<std::int64_t>(d);
    }
  }
  throw Error(ParsingError::valueTypeMismatch("code"));
}

}  // namespace

ServerError ServerError::decode(const JSON& json) {
  if (!json.is_object()) throw Error(ParsingError::valueTypeMismatch(""));
  ServerError error;
  error.code = integralCode(member(json, "code"));
  const JSON& description = member(json, "description");
  if (!description.is_string()) throw Error(ParsingError::valueTypeMismatch("description"));
  error.description = description.get<std::string>();
  return error;
}

ServerError ServerError::decode(const Data& data) {
  JSON json = detail::decodeJSON(data);
  if (json.is_discarded()) throw Error(ResponseError::invalidJSON);
  return decode(json);
}

std::string errorDescription(const ServerError& e) {
  return "ServerError " + std::to_string(e.code) + ": " + e.description;
}

}  // namespace omcore
