#pragma once

#include <memory>
#include <string>
#include <variant>

#include "omcore/core/Parameters.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// The body of a `Request`:
/// - `parameters(p)`: `p.formBody()` as UTF-8, with no content type of its own;
/// - `dictionary(object)`: a JSON object, sent as compact JSON with "Content-Type" =
///   "application/json";
/// - `data(bytes)`: the bytes as they are, with no content type;
/// - `none()`: no body.
struct OMCORE_API HTTPBody {
  enum class Case { parameters, dictionary, data, none };

  struct ParametersCase {
    Parameters parameters;
    friend bool operator==(const ParametersCase&, const ParametersCase&) = default;
  };
  struct DictionaryCase {
    std::shared_ptr<const JSON> object;  // never null
    friend bool operator==(const DictionaryCase& a, const DictionaryCase& b);
  };
  struct DataCase {
    Data data;
    friend bool operator==(const DataCase&, const DataCase&) = default;
  };
  struct NoneCase {
    friend bool operator==(const NoneCase&, const NoneCase&) = default;
  };

  static HTTPBody parameters(Parameters parameters);
  /// `object` should be a JSON object; anything else fails when the request is built.
  static HTTPBody dictionary(JSON object);
  static HTTPBody data(Data bytes);
  static HTTPBody none();

  Case kind() const noexcept { return static_cast<Case>(value.index()); }
  /// The payload of the case held, or nullptr for another case.
  const Parameters* parametersValue() const noexcept;
  const JSON* dictionaryValue() const noexcept;
  const Data* dataValue() const noexcept;

  std::variant<ParametersCase, DictionaryCase, DataCase, NoneCase> value = NoneCase{};

  friend bool operator==(const HTTPBody&, const HTTPBody&) = default;
};
// The friends above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const HTTPBody::DictionaryCase& a, const HTTPBody::DictionaryCase& b);

/// A JSON body could not be written: not an object, a number that JSON cannot hold (NaN,
/// infinity), or text that is not UTF-8.
struct OMCORE_API JSONSerializationError {
  std::string message;
  friend bool operator==(const JSONSerializationError&, const JSONSerializationError&) = default;
};
OMCORE_API std::string errorDescription(const JSONSerializationError& error);

/// Compact JSON text of a body object. Throws `Error(JSONSerializationError)`.
OMCORE_API std::string serializeJSONBody(const JSON& object);

}  // namespace omcore
