/*
 * Takes typed values out of decoded JSON in two ways, without keeping state. The member functions
 * look a key up through `member`, check the JSON type, and pass numbers to `integral`. The reader
 * functions take the plain case straight from the dictionary's JSON and leave the rest to
 * `readerValue`, which runs the dictionary's own getter and turns its `Error` into an empty
 * optional. `decimalInteger` stands apart and parses bare text.
 */
#include "omcore/app/ReplyValues.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

namespace {

// The pointer leads into `object`, so it, and what `objectMember` and `arrayMember` pass on, is
// valid only while that JSON lives unchanged.
const JSON* member(const JSON& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::int64_t> integral(const JSON& value) {
  // Unsigned comes first because `is_number_integer` is also true for unsigned values, and reading
  // 2^63 or more as signed would wrap to a negative number.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    // 2^63 is exact as a double but INT64_MAX is not, hence the exclusive upper bound; a cast
    // outside this range would be undefined. 3000.0 gives 3000, 2.5 gives nothing.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

/// What one of `JSONDictionary`'s getters answers for `key`, or nothing where it would throw.
/// An absent or null key is answered without an exception (the common case for optional keys); a
/// value of another shape goes through the getter so the accepted shapes are exactly the reader's.
template <class Getter>
auto readerValue(const JSONDictionary& reader, std::string_view key, Getter getter)
    -> std::optional<decltype(getter(reader, key))> {
  const JSON& object = reader.jsonDict();
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  // Only `Error` is swallowed; an exception of another type still reaches the caller.
  try {
    return getter(reader, key);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

// An empty optional never equals a number, so a missing or non-numeric code compares as false.
bool hasSuccessCode(const JSON& object) { return integerMember(object, "code") == kReplySuccessCode; }

std::optional<std::string> textMember(const JSON& object, std::string_view key) {
  const JSON* value = member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> boolMember(const JSON& object, std::string_view key) {
  const JSON* value = member(object, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> integerMember(const JSON& object, std::string_view key) {
  const JSON* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  return integral(*value);
}

const JSON* objectMember(const JSON& object, std::string_view key) {
  const JSON* value = member(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const JSON* arrayMember(const JSON& object, std::string_view key) {
  const JSON* value = member(object, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

bool isArrayOfObjects(const JSON& value) {
  if (!value.is_array()) return false;
  for (const auto& element : value) {
    if (!element.is_object()) return false;
  }
  return true;
}

std::optional<std::int64_t> decimalInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // The sign is taken off by hand because `from_chars` accepts no "+" and, for an unsigned target,
  // no "-".
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Accumulate as unsigned so that INT64_MIN is reachable.
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Digits alone can still overflow 64 bits, which `from_chars` reports through `error`.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    // A negative magnitude may be one larger than INT64_MAX: for "-9223372036854775808" it is
    // 2^63, and `0 - magnitude` wraps to the bit pattern of INT64_MIN.
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::string> readerText(const JSONDictionary& reader, std::string_view key) {
  const JSON& object = reader.jsonDict();
  auto found = object.find(key);
  // Texts are by far the most common case: take them without the getter.
  if (found != object.end() && found->is_string()) return found->get<std::string>();
  return readerValue(reader, key, [](const JSONDictionary& r, std::string_view k) { return r.stringValue(k); });
}

std::optional<std::int64_t> readerInteger(const JSONDictionary& reader, std::string_view key) {
  const JSON& object = reader.jsonDict();
  auto found = object.find(key);
  if (found != object.end() && found->is_number_integer()) {
    // An unsigned value above INT64_MAX gets nothing from `integral` and falls through, leaving
    // the answer to the getter.
    if (auto value = integral(*found)) return value;
  }
  return readerValue(reader, key, [](const JSONDictionary& r, std::string_view k) { return r.intValue(k); });
}

std::optional<bool> readerBool(const JSONDictionary& reader, std::string_view key) {
  const JSON& object = reader.jsonDict();
  auto found = object.find(key);
  if (found != object.end() && found->is_boolean()) return found->get<bool>();
  return readerValue(reader, key, [](const JSONDictionary& r, std::string_view k) { return r.boolValue(k); });
}

}  // namespace omcore::detail
