#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HTMLNormalizer.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The passes of the HTML pipeline that rewrite a page for the host's web view before it is cut
/// into pieces:
/// - `replaceIframe`: iframes become divs marked for the separators ("om_mobileView" inline and
///   "is_iframe"); on Q4, an unnamed iframe whose link is not the platform's stays an iframe
///   (works on the text with patterns, reading single tags with the HTML reader);
/// - `replaceDivTagToAnchorButton` (old chain): an embedded component not shown inline becomes a
///   link calling "divComponentOnClick", or, for a cached pivot chart or table whose page URL the
///   pivot fetcher gives, an iframe of that page (works on the text, as `replaceIframe`);
/// - `replaceAnchorTagWithTarget` (old chain): a link with a target (or asking for a dialog)
///   calls "iframeWithWindowOnClick" with its href and window word. It rewrites the anchors on the
///   document model and writes the page back from it (a fragment as a fragment), so no text in
///   another attribute or in an address can be taken for part of the tag.
///
/// Every value taken from the page into the text (a URL, a window word, a link name) is written
/// for its place: as JavaScript string content inside a script call, with the enclosing quote,
/// "<" and any "&" that would read as a character reference escaped inside an attribute, as text
/// where it is link text. A value that needs none of this keeps its bytes.
///
/// Pivot URLs are asked for through a promise and applied in its continuation: no thread waits.
class OMCORE_API HtmlFormatter {
 public:
  /// Uses `HTMLNormalizer::defaultPivotUrlFetcher()` (the one the start-up wiring installs).
  HtmlFormatter(std::string htmlString, Application application, bool isQ4);
  HtmlFormatter(std::string htmlString, Application application, bool isQ4,
                HTMLNormalizer::PivotUrlFetcher pivotUrlFetcher);

  /// Every "<iframe …</iframe>" (lower-case markers) rewritten by `replaceInlineIframeToDiv`.
  std::string replaceIframe(const std::string& for_) const;

  /// Each embedded-component div without "om_mobileView" becomes its button. Pivot URLs are asked
  /// for one at a time in page order; the promise fulfils on `on` with the rewritten text, always
  /// (a failed or missing pivot URL gives the link).
  Promise<std::string> replaceDivTagToAnchorButton(const std::string& for_, DispatchQueue on) const;

  /// The button for one component div, given the pivot URL fetched for it (if any): the pivot
  /// iframe with a URL, else the link. None when the element names no component or the framework
  /// is not configured (the link needs the platform URL).
  std::optional<std::string> anchorButtonForElement(const DOMElement& element,
                                                    const std::optional<std::string>& pivotUrl) const;

  /// Each anchor with an href and a target (or whose query asks for a dialog) calls
  /// "iframeWithWindowOnClick" with its href (apostrophes removed) and window word; the call takes
  /// the href's place among the attributes (replacing an onclick of the anchor's own) and the href
  /// becomes "link". Rewritten on the document model and written back from it when an anchor
  /// changed (attributes in double quotes; a plain anchor written so has the bytes of the text
  /// rewrite); the text as it came when none did or when the reader refuses it.
  std::string replaceAnchorTagWithTarget(const std::string& for_) const;

  /// "<iframe" + … + "</iframe>" for every stretch between the exact markers.
  static std::vector<std::string> iframeTagsFromHtmlString(const std::string& for_);
  /// One iframe tag text turned into a div tag text, marked for the separators.
  std::string replaceInlineIframeToDiv(const std::string& for_) const;
  /// The end of the opening tag with the closing tag (">" … ">") when the tag has exactly one.
  static std::optional<std::string> getClosedIframe(const std::string& for_);
  /// On Q4: an iframe without a name whose src is not a link of the platform.
  bool isQ4AndPublicUrl(const std::string& for_) const;
  /// "<div" + piece + "</div>" for each "<div"-piece holding one of `stringsToMatch` (any case)
  /// whose holding "om_mobileview" equals `isMobileView`.
  static std::vector<std::string> divEmebedComponentTags(const std::string& for_, bool isMobileView,
                                                         const std::vector<std::string>& stringsToMatch);
  /// The pivot page as an iframe 650 high on a tablet, 400 otherwise.
  static std::string pivotIframe(const std::string& url);

  const std::string& htmlString() const noexcept { return htmlString_; }
  const Application& application() const noexcept { return application_; }
  bool isQ4() const noexcept { return isQ4_; }

 private:
  std::string htmlString_;
  Application application_;
  bool isQ4_;
  HTMLNormalizer::PivotUrlFetcher pivotUrlFetcher_;
};

/// The image pass of the HTML pipeline: image links to the platform's file download become links
/// of the scheme "mintara-image://", which the host app loads itself, with the user's
/// credentials.
class OMCORE_API HtmlImageFormatter {
 public:
  HtmlImageFormatter(std::string htmlString, Application application);

  /// Where image links stand: attributes whose name ends in "src", the quoted "background" URLs
  /// of style attributes and style elements, and, in scripts, those URLs and quoted "src"
  /// assignments. A classified file-download link becomes its file URL with "https://" turned into
  /// "mintara-image://"; another link holding "/DownloadFile.do" or "/DownloadFileFromMig.do" is
  /// moved to the latter under the image scheme, only when its host is a platform host
  /// (`PlatformHosts::isPlatformHost`) and, since the host loads the image scheme with the user's
  /// credentials, a link that takes that scheme only from a platform origin
  /// (`PlatformHosts::isPlatformOrigin`: scheme, host and port); every other link stays. In style
  /// sheets and scripts the new link is percent-encoded where it could end its string. Rewritten
  /// on the document model and written back from it when a link moved; the text as it came when
  /// none did or when the reader refuses it.
  std::string replaceImageURLToSummaryURLScheme(const std::string& for_) const;

  const std::string& htmlString() const noexcept { return htmlString_; }

 private:
  std::string htmlString_;
  Application application_;
};

}  // namespace omcore
