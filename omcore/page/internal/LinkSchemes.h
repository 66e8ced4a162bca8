#pragma once
// Which addresses may stand in a link or an image source that users typed: the one list of
// script-capable schemes, shared by the rich-text sanitiser and the URL field's codec. Internal to
// the library.

#include <optional>
#include <string>
#include <string_view>

namespace omcore::detail {

/// The scheme of the app's own image links, which the host loads itself (with the user's
/// credentials).
inline constexpr std::string_view kAppImageScheme = "mintara-image";

/// The scheme of `address` as a browser reads it: surrounding C0 controls and spaces trimmed,
/// tabs and line breaks ignored anywhere, lower-cased (ASCII). None for an address without one
/// (a relative address: the first character is not a letter, or a character that cannot be part
/// of a scheme comes before the first ":").
std::optional<std::string> linkScheme(std::string_view address);

/// Whether following or loading `address` can run script: "javascript:", "vbscript:", "file:"
/// (local documents), and "data:" unless its type is an image other than SVG (an SVG image is a
/// document that can hold script). Every other scheme, and a relative address, is not.
bool isScriptCapableAddress(std::string_view address);

}  // namespace omcore::detail
