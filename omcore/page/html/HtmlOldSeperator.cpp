#include "omcore/page/html/HtmlOldSeperator.h"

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
// the first. Written without "</" so it cannot end its own element.
constexpr const char* kOldSeperatorScript =
    "(function(){var index=%INDEX%;"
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
    "if(header){header.parentNode.removeChild(header);}}})();";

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

std::pair<std::string, std::vector<ParsedHTML::HtmlPageAction>> HtmlPrintPdfSeperator::parse() const {
  std::string text = htmlString_;
  std::vector<ParsedHTML::HtmlPageAction> actions;
  for (const std::string& cell : printPDFButtonTagFromHtmlString(text)) {
    const auto parts = detail::htmlPassSplit(cell, ">");
    if (parts.size() < 2) continue;
    const std::string header = printPDFTableTag(text);
    const std::string label = detail::lowercasedASCII(parts[1]);
    if (label.find("print") != std::string::npos) {
      actions.push_back(ParsedHTML::HtmlPageAction::print);
    } else if (label.find("pdf") != std::string::npos) {
      actions.push_back(ParsedHTML::HtmlPageAction::pdf);
    }
    if (header.empty()) continue;
    const std::size_t at = detail::lowercasedASCII(text).rfind(detail::lowercasedASCII(header));
    if (at != std::string::npos) text.erase(at, header.size());
  }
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
  static const std::vector<std::string> kMatches = {"elname='om-component'", "elName=\"om-component\"",
                                                    "is_iframe='true'", "is_iframe"};
  std::vector<std::pair<std::shared_ptr<DOMElement>, std::string>> pairs;
  for (const std::string& fragment : divEmebedComponentTags(from, true, kMatches)) {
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
  const std::size_t at = htmlContent.find("</body>");
  if (at == std::string::npos) return htmlContent;
  const std::string script =
      "<script>" + detail::replaceAll(kOldSeperatorScript, "%INDEX%", std::to_string(index)) + "</script>";
  std::string out = htmlContent;
  out.insert(at, script);
  return out;
}

std::vector<HtmlElement> HtmlOldSeperator::parse() const {
  const std::string lower = detail::lowercasedASCII(htmlString_);
  if (lower.find("om_mobileview='inline'") == std::string::npos &&
      lower.find("om_mobileview=\"inline\"") == std::string::npos) {
    return {HtmlElement::htmlString(htmlString_)};
  }
  auto pairs = getInlineDivElement(htmlString_);
  if (!pairs) return {HtmlElement::htmlString(htmlString_)};
  std::vector<HtmlElement> pieces;
  int index = 0;
  for (const auto& [element, fragment] : *pairs) {
    pieces.push_back(HtmlElement::htmlString(htmlStringWithJs(htmlString_, index++)));
    if (!element->getElementsByAttributeValue("is_iframe", "true").empty()) {
      pieces.push_back(HtmlElement::iframe(HtmlParserUtil::iframe(*element)));
    } else if (auto info = HtmlParserUtil::namedComponent(*element, application_)) {
      pieces.push_back(HtmlElement::component(std::move(*info)));
    }
  }
  pieces.push_back(HtmlElement::htmlString(htmlStringWithJs(htmlString_, index)));
  return pieces;
}

}  // namespace omcore
