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

/// The address when `text` forms a URL (not empty; strict RFC 3986: no spaces, quotes or bad
/// escapes) that a link may open: any scheme but the script-capable ones rich-text links refuse
/// (`HtmlSanitizer::isAllowedLink`: "javascript:", "vbscript:", "file:", a "data:" other than a
/// non-SVG image, the app's image scheme off the platform's hosts), so "mailto:" and "tel:" links
/// stay. Nothing for every other text. One rule for a URL field's object and its anchor text.
std::optional<std::string> linkAddress(std::string_view text);

}  // namespace omcore::detail
