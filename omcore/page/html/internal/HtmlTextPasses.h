#pragma once
// Text helpers of the HTML pipeline's text passes (the formatter, the open-URL pass and the old
// separator chain): splitting and replacing as those passes define them, writing a value into a
// place of HTML text so that it reads back as exactly that value, and reading a page into the
// document model and writing it back for the passes that change tags. Internal to the library.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace omcore {
class DOMDocument;
}

namespace omcore::detail {

/// A page read into the document model by a pass that changes tags, and how to write it back.
struct HtmlPassDocument {
  std::shared_ptr<DOMDocument> document;
  /// The text was a whole document (it names a doctype, an html, a head or a body tag), so it
  /// is written back whole; otherwise it was a fragment and only the content is written.
  bool wholeDocument = false;
};

/// `text` read as a browser reads it; none when the reader refuses it (past its bounds).
std::optional<HtmlPassDocument> htmlPassRead(std::string_view text);

/// The page written back: the whole document, or for a fragment the nodes it read into (the
/// head's and the body's content and the comments around them, without the tags the reader
/// implied), so a fragment stays a fragment.
std::string htmlPassWrite(const HtmlPassDocument& page);

/// Whether `text` lower-cased contains `word` lower-cased (ASCII lower case, as the open-URL
/// helpers' `lowercasedASCII`: the words the passes look for are ASCII).
bool htmlPassContainsIgnoringCase(std::string_view text, std::string_view word);

/// `text` cut at every `separator`, empty pieces kept: n separators give n + 1 pieces (one piece,
/// the whole text, when there is none). An empty separator gives the whole text.
std::vector<std::string> htmlPassSplit(std::string_view text, std::string_view separator);

/// The first occurrence of `of` replaced (every occurrence: `replaceAll` of the open-URL helpers).
std::string htmlPassReplacingFirst(std::string_view text, std::string_view of, std::string_view with);

/// `value` written inside an attribute value enclosed in `quote` (' or "): that quote, "<" and
/// every "&" that a reader would take for the start of a character reference are escaped; every
/// other byte is kept. A value that reads back as itself is returned unchanged, so plain values
/// keep their bytes. `before` and `after` are what the attribute holds around the value (the
/// reading of "&not" depends on the character after it).
std::string htmlAttributeValueText(std::string_view value, char quote, std::string_view before = {},
                                   std::string_view after = {});

/// `text` written as text content of an element that is neither raw text nor escapable raw text:
/// "<" and every "&" a reader would decode are escaped. Plain text keeps its bytes.
std::string htmlTextContent(std::string_view text);

/// A URL written into a place whose quoting is not known (an attribute in either quote, or a
/// style sheet): quotes, "<", ">", "\", white space and control characters percent-encoded. A URL
/// without them keeps its bytes.
std::string htmlUrlInUnknownPlace(std::string_view url);

}  // namespace omcore::detail
