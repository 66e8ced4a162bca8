#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The codec between a URL field's three parts and its one-text form, an HTML anchor
/// `<a href='…' title='…' target='_blank'>…</a>`, as record values, submit bodies, drafts and
/// offline rows keep it.
///
/// Rendering escapes each part for its place (the address and title as attribute values, the link
/// text as text), and a script-capable address ("javascript:", "vbscript:", "file:", "data:" other
/// than a non-SVG image: the list the rich-text sanitiser refuses too) is written empty, so a title
/// or link text cannot add markup and a stored value never links to script. Every other address
/// (web, mail, "tel:", "sms:", "ftp:", relative …) is written as it is. Parsing decodes
/// character references again, so every part survives a round trip (a title with an apostrophe
/// included). Plain parts give the same bytes as the unescaped template.
struct OMCORE_API URLUtil {
  struct URLElements {
    std::string url;
    std::optional<std::string> title{};
    std::optional<std::string> linkName{};

    friend bool operator==(const URLElements&, const URLElements&) = default;
  };

  /// The parts of a text that begins with "<a": the first anchor's "href" (or the whole text when
  /// it has none), "title" and link text; the whole text as the address when no attribute or link
  /// text is found. Nothing for a text that does not begin with "<a".
  static std::optional<URLElements> url(std::string_view from);
  /// The anchor text of the parts (an absent title or link text written empty).
  static std::string url(const URLElements& from);

  /// Whether an address may be written into an anchor: any address that is not script-capable
  /// (its scheme read as a browser reads it).
  static bool isAllowedLinkAddress(std::string_view address);
};

}  // namespace omcore
