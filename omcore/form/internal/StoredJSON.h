#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "omcore/platform/JSON.h"

// Readers of the stored forms the framework writes itself (snapshots, drafts): every value must
// have its exact JSON type. A missing or null key throws `ParsingError::valueNotFound(key)`, a
// value of another type `ParsingError::valueTypeMismatch(key)`.

namespace omcore::detail {

/// Throws `valueTypeMismatch(key)` unless `json` is an object; `key` names the member it was read
/// from (empty for a whole value).
void requireStoredObject(const JSON& json, const std::string& key);

/// The member's value, or nullptr when the key is missing or null. `object` is an object.
const JSON* storedMemberIfPresent(const JSON& object, const std::string& key);
/// The member's value; throws `valueNotFound(key)` when the key is missing or null.
const JSON& storedMember(const JSON& object, const std::string& key);

/// A JSON string.
std::string storedText(const JSON& value, const std::string& key);
/// A JSON boolean.
bool storedBoolean(const JSON& value, const std::string& key);
/// A number with a whole value within the int64 range (12 and 12.0 alike); Booleans and text are
/// refused.
std::int64_t storedInteger(const JSON& value, const std::string& key);
/// Any number; Booleans and text are refused.
double storedDouble(const JSON& value, const std::string& key);
/// A JSON list.
const JSON& storedArray(const JSON& value, const std::string& key);

/// The member's text, absent when the key is missing or null.
std::optional<std::string> optionalStoredText(const JSON& object, const std::string& key);

}  // namespace omcore::detail
