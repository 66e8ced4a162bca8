#pragma once

// What the approval and blueprint readers share (internal).

#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/JSONDictionary.h"

namespace omcore::detail {

/// The text under `key`, or a number's text form (Booleans refused); throws
/// `ParsingError::valueNotFound(key)` for anything else.
std::string approvalText(const JSONDictionary& dictionary, std::string_view key);

/// The address when `text` is an absolute http or https URL with a host (scheme in any case);
/// nothing for every other text. A value that becomes a link must never open a script or a file.
std::optional<std::string> webAddress(std::string_view text);

}  // namespace omcore::detail
