#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"

// The standard Base64 alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/") with "=" padding, as stored
// forms keep bytes in JSON text.

namespace omcore {

/// The bytes as Base64 text, padded to a multiple of four characters.
OMCORE_API std::string base64Encode(const Data& bytes);

/// The bytes of a Base64 text, read strictly: the length must be a multiple of four with the
/// padding written, "=" may stand only in the last one or two places, and the bits the padding
/// leaves over must be zero. Any other character (white space, the URL-safe "-" and "_") refuses
/// the text. Nothing when the text is refused; "" gives no bytes.
OMCORE_API std::optional<Data> base64Decode(std::string_view text);

}  // namespace omcore
