#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "omcore/platform/JSON.h"

// The JSON shapes a record value is tested for before it is read (FieldValueParser): a text is a
// JSON string only (a number, a Boolean or null is no text), an object of texts is an object all
// of whose values are texts, an array of objects of texts an array all of whose elements are such
// objects.

namespace omcore::detail {

inline bool isRecordObjectOfTexts(const JSON& value) {
  if (!value.is_object()) return false;
  for (const auto& member : value.items()) {
    if (!member.value().is_string()) return false;
  }
  return true;
}

inline bool isRecordArrayOfObjectsOfTexts(const JSON& value) {
  if (!value.is_array()) return false;
  for (const JSON& element : value) {
    if (!isRecordObjectOfTexts(element)) return false;
  }
  return true;
}

/// The text under `key` of an object, when the object has that member and it is a JSON string.
inline std::optional<std::string> recordText(const JSON& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace omcore::detail
