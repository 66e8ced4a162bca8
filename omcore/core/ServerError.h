#pragma once

#include <cstdint>
#include <string>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// An error body of the server: {"code": <integer>, "description": <text>}. Both keys are required.
struct OMCORE_API ServerError {
  std::int64_t code = 0;
  std::string description;

  /// Decodes a JSON object. Throws `ParsingError::valueNotFound(key)` when "code" or "description"
  /// is missing or null, `ParsingError::valueTypeMismatch(key)` when it holds another type ("code"
  /// must be an integral number, a boolean is not one; "description" must be text), and
  /// `ParsingError::valueTypeMismatch("")` when the value is not an object at all.
  static ServerError decode(const JSON& json);
  /// Decodes reply bytes; throws `ResponseError::invalidJSON` when they are not JSON, else as above.
  static ServerError decode(const Data& data);

  friend bool operator==(const ServerError&, const ServerError&) = default;
};

/// "ServerError <code>: <description>", the server's own text passed through.
OMCORE_API std::string errorDescription(const ServerError& e);

}  // namespace omcore
