#pragma once

// Small readers of decoded replies shared by the app-level parsers: each takes one value of a JSON
// object only when it has the stated JSON type, and answers nothing otherwise (absent, null or of
// another type), so optional keys never fail a parse.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/JSON.h"

namespace omcore::detail {

/// The server's success code.
inline constexpr std::int64_t kReplySuccessCode = 3000;

/// Whether "code" of `object` is a JSON number (not a Boolean) whose value is 3000.
bool hasSuccessCode(const JSON& object);

/// The text under `key`; a number or anything else gives nothing.
std::optional<std::string> textMember(const JSON& object, std::string_view key);
/// The Boolean under `key`; numbers and texts give nothing.
std::optional<bool> boolMember(const JSON& object, std::string_view key);
/// The integral number under `key` (a floating-point number with an integral value counts, a
/// Boolean or text does not); nothing when it does not fit 64 bits.
std::optional<std::int64_t> integerMember(const JSON& object, std::string_view key);
/// The nested object under `key`.
const JSON* objectMember(const JSON& object, std::string_view key);
/// The array under `key`.
const JSON* arrayMember(const JSON& object, std::string_view key);
/// Whether `value` is an array all of whose elements are objects (an empty array is one).
bool isArrayOfObjects(const JSON& value);

/// The whole text as a base-10 integer: an optional "+" or "-" and at least one ASCII digit,
/// nothing else (no spaces); nothing when it does not fit 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text);

/// The reader's text getter (text, or a number as its text) without throwing.
std::optional<std::string> readerText(const JSONDictionary& reader, std::string_view key);
/// The reader's integer getter (an integral number, true/false as 1/0, or integer text).
std::optional<std::int64_t> readerInteger(const JSONDictionary& reader, std::string_view key);
/// The reader's Boolean getter (true/false, the numbers 1/0, the texts "true"/"false").
std::optional<bool> readerBool(const JSONDictionary& reader, std::string_view key);

}  // namespace omcore::detail
