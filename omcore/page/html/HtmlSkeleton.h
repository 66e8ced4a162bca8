#pragma once

#include <memory>
#include <string>
#include <vector>

#include "omcore/page/html/DOM.h"
#include "omcore/page/html/ParsedHTML.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The parts of a normalised page that every piece cut from it needs, and the rebuilding of a
/// complete document around one piece of body. The normaliser fills it.
struct OMCORE_API HtmlSkeleton {
  /// The page's html element, without children.
  std::shared_ptr<DOMElement> htmlTag;
  std::shared_ptr<DOMElement> headTag;
  /// The page's body element, as the normaliser rewrote it.
  std::shared_ptr<DOMElement> bodyTag;
  /// The custom font's style-sheet link; null without a font.
  std::shared_ptr<DOMElement> fontUrlTag;
  /// The page's link, meta and style elements, in page order.
  std::vector<std::shared_ptr<DOMElement>> linkTags;
  std::vector<std::shared_ptr<DOMElement>> metaTags;
  std::vector<std::shared_ptr<DOMElement>> styleTags;
  /// A copy of the body without children: the template of every piece's body.
  std::shared_ptr<DOMElement> emptyBodyTag;
  std::string rawHtmlString;
  std::string normalizedHtmlString;
  /// The print and PDF actions found in the page.
  std::vector<ParsedHTML::HtmlPageAction> actions;

  /// A copy of `htmlTag` holding the completed head and then `from` (appended, so taken out of
  /// any parent it had).
  std::shared_ptr<DOMElement> fullHtml(const std::shared_ptr<DOMElement>& from) const;

  /// A new head: a copy of `headTag` with its own children, then (with a font) the font link and
  /// the default head tags, then copies of the style, link and meta elements, each list in order;
  /// without any script element. The skeleton's own elements are copied, never moved, so one
  /// skeleton can serve several threads.
  std::shared_ptr<DOMElement> completeHeadTag() const;

  /// New elements, in order: a style-sheet link for each of the four web-client style sheets of
  /// `PlatformHosts`, the Content-Type meta element, the "og:image" meta element with the logo
  /// URL, and the viewport meta element. A style sheet or logo URL that is empty leaves its
  /// element out.
  static std::vector<std::shared_ptr<DOMElement>> q4DefaultHeadTags();

  /// Removes the script element children of `headTag`.
  static void normalize(DOMElement& headTag);
};

}  // namespace omcore
