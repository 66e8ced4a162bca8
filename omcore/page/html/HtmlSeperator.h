#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HtmlSkeleton.h"
#include "omcore/page/html/ParsedHTML.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The second stage of the separating road of the HTML pipeline: cuts a normalised body into the
/// pieces the host shows one below the other: HTML pieces (a complete head and body each, for a
/// web view), iframes and embedded components (shown by themselves).
///
/// The body's nodes are rebuilt, in page order, into a working copy of the body. At each cut (an
/// element whose "is_iframe" is "true", an element whose "om_mobileView" is "inline", or a div
/// with a "name" that names a component) everything of the working copy not yet emitted becomes
/// one HTML piece (even an empty one), then the cut's own piece follows (none for an inline
/// element that names no component), and the working copy is marked emitted ("isToAdd" =
/// "true"). Wrappers already emitted are re-created, with their attributes and the mark, around
/// content that comes after a cut; text that follows a cut inside the same wrapper is such content. What is left after the last cut is the last HTML
/// piece. Content inside a cut element is in no piece, unless it holds a cut of its own (its HTML
/// piece then holds the cut element in place of a body).
///
/// Every walk is iterative: the deepest page the reader accepts costs no stack. Each cut costs
/// what its piece holds (the head, the same for every piece, is written once and shared), so the
/// pieces of a page cost time and memory in proportion to the page. Only the wrappers re-created
/// around content after a cut repeat: a page that would make its pieces' bodies together larger
/// than `kOutputBoundPerPageByte` times the normalised page plus `kOutputBoundAllowance` (deep
/// wrappers around many cuts) is refused with `HtmlParserError::parsingError`, and the pipeline
/// cuts it with the old chain instead.
class OMCORE_API HtmlSeperator {
 public:
  static constexpr std::size_t kOutputBoundPerPageByte = 8;
  static constexpr std::size_t kOutputBoundAllowance = std::size_t{1} << 20;

  /// `bodyTag` is the body to cut (the normaliser gives the skeleton's `bodyTag`); it is read,
  /// never changed.
  HtmlSeperator(HtmlSkeleton htmlSkeleton, Application application, std::shared_ptr<DOMElement> bodyTag);

  /// The pieces in page order: none for a body without child nodes. Each HTML piece is the inner
  /// HTML of `HtmlSkeleton::fullHtml` (head and body, without the html element's own tags); the
  /// head's bytes are shared by all of them. Throws `HtmlParserError::parsingError` past the
  /// output bound.
  std::vector<HtmlElement> parse() const;

 private:
  HtmlSkeleton htmlSkeleton_;
  Application application_;
  std::shared_ptr<DOMElement> bodyTag_;
};

}  // namespace omcore
