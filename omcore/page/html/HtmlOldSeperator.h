#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/ParsedHTML.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The print and PDF step of the old separator chain: the page's print and PDF button cells
/// (class "om-live-primary-btn") become page actions, the page header table ("om-htmlpage-header")
/// leaves the text, and "OMView.htmlprint_pdfView" is renamed "printPDFView". Works on the text;
/// the reader only reads reconstructed fragments.
class OMCORE_API HtmlPrintPdfSeperator {
 public:
  explicit HtmlPrintPdfSeperator(std::string htmlString);

  /// The rewritten text and the actions in the order of the button cells. Never fails. A cell's
  /// label is its text up to its next tag: "Print" (any case) gives `print`, else "PDF" gives
  /// `pdf`. Each cell takes the last remaining header table out of the text.
  std::pair<std::string, std::vector<ParsedHTML::HtmlPageAction>> parse() const;

  /// The button cells ("<td" … "</td>") whose class is exactly "om-live-primary-btn", in order.
  static std::vector<std::string> printPDFButtonTagFromHtmlString(const std::string& for_);
  /// The last table whose id is exactly "om-htmlpage-header", or the empty text.
  static std::string printPDFTableTag(const std::string& for_);

 private:
  std::string htmlString_;
};

/// The old separator chain's cut of a page that embeds inline components: every HTML piece is the
/// whole page with a small script that, run by the web view, keeps only that piece's share (the
/// content between two inline placeholders); the embedded components and iframes stand between
/// the HTML pieces. A page without an inline marker, or whose placeholders cannot be read, is one
/// piece. The pieces share the page's one copy, but a host that reads each piece's text holds
/// pieces × page bytes: past `maximumPiecesBytes` the cut is refused.
class OMCORE_API HtmlOldSeperator {
 public:
  /// The most the HTML pieces may hold together (their count times the page's bytes): 64 MiB.
  static constexpr std::size_t maximumPiecesBytes = std::size_t{64} << 20;

  HtmlOldSeperator(std::string htmlString, Application application);

  /// n + 1 HTML pieces for n readable placeholders, each placeholder's iframe or component
  /// between them. A placeholder that names no component (no link name) gives no piece of its own.
  /// When the n + 1 pieces would hold more than `maximumPiecesBytes` together (10,010 iframes on
  /// a page of 519 KB would hold 5.2 GB), throws `HtmlParserError::parsingError`, the error the
  /// HTML reader gives a page past its bounds; nothing else fails.
  std::vector<HtmlElement> parse() const;

  /// The inline placeholders (an element whose "elName" is "om-component", else one whose
  /// "is_iframe" is "true"), each with the fragment it was read from; none when there is none.
  std::optional<std::vector<std::pair<std::shared_ptr<DOMElement>, std::string>>> getInlineDivElement(
      const std::string& from) const;

  /// `htmlContent` with the piece-selecting script for piece `index` before its first "</body>";
  /// unchanged without "</body>".
  static std::string htmlStringWithJs(const std::string& htmlContent, int index);

  /// The div fragments (split at "<div", then at "</div>") holding one of `stringsToMatch` (any
  /// case) whose holding "om_mobileview" equals `isMobileView`.
  static std::vector<std::string> divEmebedComponentTags(const std::string& for_, bool isMobileView,
                                                         const std::vector<std::string>& stringsToMatch);

 private:
  /// `getInlineDivElement`, stopping with `HtmlParserError::parsingError` as soon as more than
  /// `maximumPlaceholders` are read: reading each fragment costs a parse, and past the pieces'
  /// bound the answer is that error however many more there are.
  std::optional<std::vector<std::pair<std::shared_ptr<DOMElement>, std::string>>> inlineDivElements(
      const std::string& from, std::size_t maximumPlaceholders) const;

  std::string htmlString_;
  Application application_;
};

}  // namespace omcore
