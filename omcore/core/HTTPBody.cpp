/*
 * Builds the four kinds of request body, gives typed access to the one held and writes a JSON body
 * as compact text. A dictionary body keeps its JSON behind a shared pointer to const, so copies of
 * the body share one object. Whether that JSON is an object is checked only in serializeJSONBody.
 */
#include "omcore/core/HTTPBody.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "omcore/platform/Error.h"

namespace omcore {

bool operator==(const HTTPBody::DictionaryCase& a, const HTTPBody::DictionaryCase& b) {
  // Settles copies of one body without a deep compare, and makes two null pointers equal, so the
  // next line only has to refuse a single null.
  if (a.object == b.object) return true;
  if (!a.object || !b.object) return false;
  return *a.object == *b.object;
}

HTTPBody HTTPBody::parameters(Parameters parameters) { return HTTPBody{ParametersCase{std::move(parameters)}}; }

HTTPBody HTTPBody::dictionary(JSON object) {
  return HTTPBody{DictionaryCase{std::make_shared<const JSON>(std::move(object))}};
}

HTTPBody HTTPBody::data(Data bytes) { return HTTPBody{DataCase{std::move(bytes)}}; }

HTTPBody HTTPBody::none() { return HTTPBody{NoneCase{}}; }

const Parameters* HTTPBody::parametersValue() const noexcept {
  const auto* body = std::get_if<ParametersCase>(&value);
  return body ? &body->parameters : nullptr;
}

const JSON* HTTPBody::dictionaryValue() const noexcept {
  const auto* body = std::get_if<DictionaryCase>(&value);
  return body ? body->object.get() : nullptr;
}

const Data* HTTPBody::dataValue() const noexcept {
  const auto* body = std::get_if<DataCase>(&value);
  return body ? &body->data : nullptr;
}

std::string errorDescription(const JSONSerializationError& error) {
  return "JSONSerializationError: " + error.message;
}

namespace {

// The writer would turn these into null without a word; a body must not change silently.
bool holdsNonFiniteNumber(const JSON& value) {
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& element : value) {
      if (holdsNonFiniteNumber(element)) return true;
    }
  }
  return false;
}

}  // namespace

std::string serializeJSONBody(const JSON& object) {
  // Checked first because dump would write an array or a bare number without complaint.
  if (!object.is_object()) throw Error(JSONSerializationError{"the body is not a JSON object"});
  if (holdsNonFiniteNumber(object)) throw Error(JSONSerializationError{"a number is NaN or infinite"});
  try {
    // dump throws on text that is not UTF-8; the handler turns that into the same error type as
    // the checks above.
    return object.dump();
  } catch (const nlohmann::json::exception& e) {
    throw Error(JSONSerializationError{e.what()});
  }
}

}  // namespace omcore
