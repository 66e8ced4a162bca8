#pragma once

#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// Reduces HTML that users typed (the value of a rich-text field, which other users' records
/// carry into a web view with script bridges) to formatting, by an allow-list:
/// - elements: text formatting (b, i, u, s, strong, em, mark, small, sub, sup, code, pre, font,
///   span, div, p, br, hr, headings, blockquote …), lists (ul, ol, li, dl, dt, dd), tables (table,
///   caption, colgroup, col, thead, tbody, tfoot, tr, th, td), links (a) and images (img);
/// - attributes: formatting ones (align, bgcolor, border, cellpadding, cellspacing, class, color,
///   colspan, dir, face, height, lang, rowspan, size, span, start, style, title, type, valign,
///   width …), a link's href and target, an image's src and alt;
/// - a link may go anywhere but to a script-capable address (the one list the URL field's codec
///   also refuses: "javascript:", "vbscript:", "file:", "data:" other than a non-SVG image); an
///   image source is http, https, a non-SVG "data:image/…", or relative; the app's own image
///   scheme, which the host loads over https with the user's credentials, only on a platform
///   origin (`PlatformHosts::isPlatformOrigin`: host and port, a port not written being 443);
/// - a style attribute that could load or run something ("url(", "expression", "@import",
///   "javascript:", "behavior", "binding", an escape, or a comment that could hide one of these)
///   is dropped whole; the "position" declarations of the others go (one user's text could cover
///   the form screen).
/// Removed with everything in them: script, style, iframe, frame, object, embed, applet, form
/// controls, base, meta, link, title, template, noscript, svg, math, media elements and the like;
/// event attributes, id and name (no element may stand in for the page's own), and every element
/// outside the list (its content is kept). Comments go; the head goes.
///
/// Not for notes HTML or page HTML: those are the app designer's and keep their scripts.
class OMCORE_API HtmlSanitizer {
 public:
  HtmlSanitizer() = delete;

  /// The body's allowed content, serialised. Text the HTML reader refuses (past its bounds) comes
  /// back as escaped text, with no markup at all; bytes that are not UTF-8 are read as U+FFFD.
  static std::string sanitize(std::string_view html);

  /// Whether a link may stay: any address that is not script-capable, and of the app's image
  /// scheme only on a platform origin. The scheme is read as a browser reads it (tabs and line
  /// breaks ignored, surrounding controls and spaces trimmed, any case).
  static bool isAllowedLink(std::string_view url);
  /// Whether an image source may stay: http, https, a non-SVG "data:image/…", no scheme, or the
  /// app's image scheme on a platform origin.
  static bool isAllowedImageSource(std::string_view url);
};

}  // namespace omcore
