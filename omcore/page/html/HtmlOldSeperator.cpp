#include "omcore/page/html/HtmlOldSeperator.h"

#include <limits>

#include "omcore/page/html/HtmlParserUtil.h"
#include "omcore/page/html/internal/HtmlTextPasses.h"
#include "omcore/page/internal/OpenUrlClassifiers.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

std::shared_ptr<DOMDocument> oldSeperatorRead(const std::string& text) {
  try {
    return HTMLReader::parse(text);
  } catch (const Error&) {
    return nullptr;
  }
}

// The fragments of one kind of element: the text cut at every `open`, each part at every
// `close`; each sub-part S read as "<div" + S + "</div>" and returned as open + S + close.
template <class Visit>
void oldSeperatorFragments(const std::string& text, std::string_view open, std::string_view close, Visit visit) {
  for (const std::string& part : detail::htmlPassSplit(text, open)) {
    for (const std::string& sub : detail::htmlPassSplit(part, close)) visit(sub);
  }
}

// Whether the first div of "<div" + S + "</div>" has `key` exactly equal to `value`.
bool oldSeperatorFragmentHas(const std::string& sub, std::string_view key, std::string_view value) {
  auto document = oldSeperatorRead("<div" + sub + "</div>");
  if (!document) return false;
  auto divs = document->getElementsByTag("div");
  if (divs.empty()) return false;
  return divs.front()->attributes().hasKey(key) && divs.front()->attr(key) == value;
}

bool oldSeperatorContainsAny(const std::string& lower, const std::vector<std::string>& lowered) {
  for (const std::string& text : lowered) {
    if (lower.find(text) != std::string::npos) return true;
  }
  return false;
}

// Run by the web view in each HTML piece: keeps the children of the placeholders' parent that lie
// between placeholder `index` and the next (style, link and script children always stay), hides
// a piece without content, removes the loading element, and the page header from every piece but
// the first. Written without "</" so it cannot end its own element. The piece's index goes
// between the two halves; the second half, with the closing tag, is one text all pieces share.
constexpr std::string_view kOldSeperatorScriptStart = "<script>(function(){var index=";
constexpr const char* kOldSeperatorScriptRest =
    ";"
    "var first=document.querySelector(\"div[om_mobileView='inline']\");"
    "if(first&&first.parentElement){var parent=first.parentElement;var passed=0;var hasContent=false;var gone=[];"
    "var children=parent.children;"
    "for(var k=0;k<children.length;k++){var child=children[k];var tag=child.tagName.toLowerCase();"
    "if(tag==='style'||tag==='link'||tag==='script'){continue;}"
    "if(child.getAttribute('om_mobileView')==='inline'){passed++;gone.push(child);}"
    "else if(child.getAttribute('elName')==='om-linkinfo-div'){gone.push(child);}"
    "else if(passed===index){hasContent=true;}else{gone.push(child);}}"
    "for(var g=0;g<gone.length;g++){gone[g].parentNode.removeChild(gone[g]);}"
    "if(!hasContent){document.body.style.display='none';}}"
    "var loading=document.getElementById('om-loading');if(loading){loading.parentNode.removeChild(loading);}"
    "if(index!==0){var header=document.getElementById('om-htmlpage-header');"
    "if(header){header.parentNode.removeChild(header);}}})();</script>";

const std::shared_ptr<const std::string>& oldSeperatorScriptRest() {
  static const auto rest = std::make_shared<const std::string>(kOldSeperatorScriptRest);
  return rest;
}

// Piece `index` of `page`: the page's bytes (shared with every other piece) with the piece script
// before the first "</body>" (at `bodyEnd`); the page alone without one.
HtmlPieceText oldSeperatorPiece(const std::shared_ptr<const std::string>& page, std::size_t bodyEnd, int index) {
  HtmlPieceText piece;
  if (bodyEnd == std::string::npos) return piece.append(page);
  return piece.append(page, 0, bodyEnd)
      .append(std::string(kOldSeperatorScriptStart) + std::to_string(index))
      .append(oldSeperatorScriptRest())
      .append(page, bodyEnd);
}

}  // namespace

std::vector<std::string> HtmlPrintPdfSeperator::printPDFButtonTagFromHtmlString(const std::string& for_) {
  std::vector<std::string> cells;
  oldSeperatorFragments(for_, "<td", "</td>", [&](const std::string& sub) {
    if (oldSeperatorFragmentHas(sub, "class", "om-live-primary-btn")) cells.push_back("<td" + sub + "</td>");
  });
  return cells;
}

std::string HtmlPrintPdfSeperator::printPDFTableTag(const std::string& for_) {
  std::string table;
  oldSeperatorFragments(for_, "<table", "</table>", [&](const std::string& sub) {
    if (oldSeperatorFragmentHas(sub, "id", "om-htmlpage-header")) table = "<table" + sub + "</table>";
  });
  return table;
}

namespace {

// A header table found by the fragment reading, and where its text stands whole in the page: only
// a fragment that directly follows its "<table" and ends at the next "</table>" does; any other
// (one cut short by a table nested in it) is not in the text as read.
struct OldSeperatorHeader {
  std::optional<std::pair<std::size_t, std::size_t>> range;  // [begin, end) in the page
};

std::vector<OldSeperatorHeader> oldSeperatorHeaderTables(const std::string& text) {
  std::vector<OldSeperatorHeader> headers;
  constexpr std::string_view open = "<table";
  constexpr std::string_view close = "</table>";
  std::size_t partStart = 0;
  bool afterOpen = false;  // the first part of the text has no "<table" before it
  while (true) {
    const std::size_t nextOpen = text.find(open, partStart);
    const std::size_t partEnd = nextOpen == std::string::npos ? text.size() : nextOpen;
    std::size_t subStart = partStart;
    bool first = true;
    while (true) {
      const std::size_t nextClose = text.find(close, subStart);
      const bool closed = nextClose != std::string::npos && nextClose < partEnd;
      const std::size_t subEnd = closed ? nextClose : partEnd;
      if (oldSeperatorFragmentHas(text.substr(subStart, subEnd - subStart), "id", "om-htmlpage-header")) {
        OldSeperatorHeader header;
        if (afterOpen && first && closed) header.range.emplace(partStart - open.size(), subEnd + close.size());
        headers.push_back(header);
      }
      if (!closed) break;
      subStart = subEnd + close.size();
      first = false;
    }
    if (nextOpen == std::string::npos) return headers;
    partStart = nextOpen + open.size();
    afterOpen = true;
  }
}

}  // namespace

std::pair<std::string, std::vector<ParsedHTML::HtmlPageAction>> HtmlPrintPdfSeperator::parse() const {
  // The header tables are found once. Each button cell takes the last one still in the text out:
  // the table itself where it stands. One whose text does not stand whole (a header table with
  // another nested in it) cannot be taken out, and so none before it either.
  const std::vector<OldSeperatorHeader> headers = oldSeperatorHeaderTables(htmlString_);
  std::size_t remaining = headers.size();
  bool blocked = false;
  std::vector<std::pair<std::size_t, std::size_t>> removed;  // from the end of the text backwards
  std::vector<ParsedHTML::HtmlPageAction> actions;
  for (const std::string& cell : printPDFButtonTagFromHtmlString(htmlString_)) {
    const auto parts = detail::htmlPassSplit(cell, ">");
    if (parts.size() < 2) continue;
    const std::string label = detail::lowercasedASCII(parts[1]);
    if (label.find("print") != std::string::npos) {
      actions.push_back(ParsedHTML::HtmlPageAction::print);
    } else if (label.find("pdf") != std::string::npos) {
      actions.push_back(ParsedHTML::HtmlPageAction::pdf);
    }
    if (blocked || remaining == 0) continue;
    const auto& header = headers[remaining - 1];
    if (!header.range) {
      blocked = true;
      continue;
    }
    removed.push_back(*header.range);
    --remaining;
  }
  std::string text;
  text.reserve(htmlString_.size());
  std::size_t at = 0;
  for (auto range = removed.rbegin(); range != removed.rend(); ++range) {
    text.append(htmlString_, at, range->first - at);
    at = range->second;
  }
  text.append(htmlString_, at);
  if (detail::htmlPassContainsIgnoringCase(text, "OMView.htmlprint_pdfView")) {
    text = detail::replaceAll(text, "OMView.htmlprint_pdfView", "printPDFView");
  }
  return {std::move(text), std::move(actions)};
}

std::vector<std::string> HtmlOldSeperator::divEmebedComponentTags(const std::string& for_, bool isMobileView,
                                                                  const std::vector<std::string>& stringsToMatch) {
  std::vector<std::string> lowered;
  for (const std::string& text : stringsToMatch) lowered.push_back(detail::lowercasedASCII(text));
  std::vector<std::string> tags;
  if (lowered.empty()) return tags;
  for (const std::string& part : detail::htmlPassSplit(for_, "<div")) {
    if (!oldSeperatorContainsAny(detail::lowercasedASCII(part), lowered)) continue;
    for (const std::string& sub : detail::htmlPassSplit(part, "</div>")) {
      const std::string lower = detail::lowercasedASCII(sub);
      if (!oldSeperatorContainsAny(lower, lowered)) continue;
      if ((lower.find("om_mobileview") != std::string::npos) != isMobileView) continue;
      tags.push_back("<div" + sub + "</div>");
    }
  }
  return tags;
}

std::optional<std::vector<std::pair<std::shared_ptr<DOMElement>, std::string>>> HtmlOldSeperator::getInlineDivElement(
    const std::string& from) const {
  return inlineDivElements(from, std::numeric_limits<std::size_t>::max());
}

std::optional<std::vector<std::pair<std::shared_ptr<DOMElement>, std::string>>> HtmlOldSeperator::inlineDivElements(
    const std::string& from, std::size_t maximumPlaceholders) const {
  static const std::vector<std::string> kMatches = {"elname='om-component'", "elName=\"om-component\"",
                                                    "is_iframe='true'", "is_iframe"};
  std::vector<std::pair<std::shared_ptr<DOMElement>, std::string>> pairs;
  for (const std::string& fragment : divEmebedComponentTags(from, true, kMatches)) {
    if (pairs.size() > maximumPlaceholders) throw Error(HtmlParserError::parsingError);
    auto document = oldSeperatorRead(fragment);
    if (!document) continue;
    auto components = document->getElementsByAttributeValue("elName", "om-component");
    if (!components.empty()) {
      pairs.emplace_back(components.front(), fragment);
      continue;
    }
    auto iframes = document->getElementsByAttributeValue("is_iframe", "true");
    if (!iframes.empty()) pairs.emplace_back(iframes.front(), fragment);
  }
  if (pairs.empty()) return std::nullopt;
  return pairs;
}

std::string HtmlOldSeperator::htmlStringWithJs(const std::string& htmlContent, int index) {
  auto page = std::make_shared<const std::string>(htmlContent);
  return oldSeperatorPiece(page, page->find("</body>"), index).str();
}

std::vector<HtmlElement> HtmlOldSeperator::parse() const {
  const std::string lower = detail::lowercasedASCII(htmlString_);
  if (lower.find("om_mobileview='inline'") == std::string::npos &&
      lower.find("om_mobileview=\"inline\"") == std::string::npos) {
    return {HtmlElement::htmlString(htmlString_)};
  }
  // Every HTML piece is the whole page: they all hold its one copy, but a host reading each
  // piece's text makes a copy per piece, so the cut is bounded by pieces × page bytes. n
  // placeholders make n + 1 pieces; the reading stops as soon as the bound is passed.
  const std::size_t maximumPieces =
      htmlString_.empty() ? std::numeric_limits<std::size_t>::max() : maximumPiecesBytes / htmlString_.size();
  const std::size_t maximumPlaceholders = maximumPieces == 0 ? 0 : maximumPieces - 1;
  auto pairs = inlineDivElements(htmlString_, maximumPlaceholders);
  if (!pairs) return {HtmlElement::htmlString(htmlString_)};
  if (pairs->size() > maximumPlaceholders) throw Error(HtmlParserError::parsingError);
  const auto page = std::make_shared<const std::string>(htmlString_);
  const std::size_t bodyEnd = page->find("</body>");
  std::vector<HtmlElement> pieces;
  pieces.reserve(2 * pairs->size() + 1);
  int index = 0;
  for (const auto& [element, fragment] : *pairs) {
    pieces.push_back(HtmlElement::htmlString(oldSeperatorPiece(page, bodyEnd, index++)));
    if (!element->getElementsByAttributeValue("is_iframe", "true").empty()) {
      pieces.push_back(HtmlElement::iframe(HtmlParserUtil::iframe(*element)));
    } else if (auto info = HtmlParserUtil::namedComponent(*element, application_)) {
      pieces.push_back(HtmlElement::component(std::move(*info)));
    }
  }
  pieces.push_back(HtmlElement::htmlString(oldSeperatorPiece(page, bodyEnd, index)));
  return pieces;
}

HtmlPrintPdfSeperator::HtmlPrintPdfSeperator(std::string htmlString) : htmlString_(std::move(htmlString)) {}

HtmlOldSeperator::HtmlOldSeperator(std::string htmlString, Application application)
    : htmlString_(std::move(htmlString)), application_(std::move(application)) {}

}  // namespace omcore
