#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/app/Application.h"
#include "omcore/app/OpenUrlTask.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HtmlSkeleton.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The first stage of the separating road of the HTML pipeline: reads a page's HTML once,
/// collects what every piece cut from it needs (html, head and body, every link, meta and style
/// element) and rewrites the body for the host's web view:
/// - an embedded-component placeholder without a name (a div whose "elName" is "om-component")
///   becomes an iframe of the pivot report it names (when the app's cached sections hold such a
///   pivot and its page URL can be had), else a link calling "divComponentOnClick" (unless it
///   carries "om_mobileView": then it stays for the separator); one that names no component (no
///   form, report or view link name) has nothing to open and stays as written;
/// - a link with a target (or whose query asks for a dialog) calls "iframeWithWindowOnClick";
/// - the print and PDF button cells leave the page and become page actions;
/// - elements marked "om_autoresize" true or yes call "evaulateHeight()" on touch.
///
/// Pivot page URLs are asked for through a promise, one request per placeholder in page order,
/// and the walk goes on in the continuation: no thread waits for a reply.
///
/// Values taken from the page into a script call (the component URL, a link's href and target)
/// are written as JavaScript string content, so no value can end the string or the script.
class OMCORE_API HTMLNormalizer {
 public:
  /// Asks the server for the page URL of a pivot report; fulfils with the URL's absolute text.
  using PivotUrlFetcher = std::function<Promise<std::string>(const ReportInfo&)>;

  /// The fetcher normalisers use when they are given none. The start-up wiring installs the
  /// report services' pivot request here (page sits below them); an empty function removes it.
  /// Without one, every pivot placeholder becomes a link, as after a failed request.
  static void setDefaultPivotUrlFetcher(PivotUrlFetcher fetcher);
  static PivotUrlFetcher defaultPivotUrlFetcher();

  /// `fontUrlTag` (may be null) goes unchanged into the skeleton. Uses the default pivot fetcher.
  HTMLNormalizer(std::string htmlString, std::shared_ptr<DOMElement> fontUrlTag, Application application);
  HTMLNormalizer(std::string htmlString, std::shared_ptr<DOMElement> fontUrlTag, Application application,
                 PivotUrlFetcher pivotUrlFetcher);

  /// Reads, collects and rewrites on `on`, and fulfils there with the skeleton. Rejects with
  /// `HtmlParserError::parsingError` for text the reader refuses and for a component placeholder
  /// whose component cannot be read; other errors of the rewrite reject as they are. A failing
  /// pivot request is no error (the placeholder becomes a link). The input is read afresh by
  /// every call.
  Promise<HtmlSkeleton> parse(DispatchQueue on) const;

  /// The web-client URL of the component `from` names: platform URL/owner/app#Form:link?query
  /// (Report, Page, Approval alike), or platform URL/owner&&app&&link&&query for another kind. The
  /// framework must be configured (else `UsageError`).
  static std::string componentUrl(const ComponentInfo& from);

  const std::string& htmlString() const noexcept { return html_; }

 private:
  std::string html_;
  std::shared_ptr<DOMElement> fontUrlTag_;
  Application application_;
  PivotUrlFetcher pivotUrlFetcher_;
};

namespace detail {
/// `text` as the content of a JavaScript string literal in either quotes: backslash, both quotes,
/// line feed, carriage return, U+2028 and U+2029 escaped, and "</" written "<\/" so it cannot end
/// a script element. Text without any of these is returned as it is.
std::string javaScriptStringContent(std::string_view text);
}  // namespace detail

}  // namespace omcore
