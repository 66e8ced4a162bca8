#pragma once

#include <optional>
#include <string>

#include "omcore/app/Application.h"
#include "omcore/page/html/HTMLNormalizer.h"
#include "omcore/page/html/ParsedHTML.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The HTML pipeline: rewrites HTML authored on the platform (a page, an HTML view, a notes or
/// rich-text field) for the host's web view and takes it apart into what the host shows.
///
/// In order: iframes become separator divs, image links move to "mintara-image://", the
/// "openWindowTask" scripts become open-URL tasks (`HtmlFormatter`, `HtmlImageFormatter`,
/// `HtmlOpenUrlParser`). Then, when the page carries an inline-view marker or a font style sheet
/// is given, the separating road (`HTMLNormalizer`, `HtmlSeperator`) cuts it into pieces; when it
/// does not apply or fails, the old chain does (`HtmlFormatter`'s component buttons and anchor
/// targets, `HtmlPrintPdfSeperator`, `HtmlOldSeperator`).
///
/// The pipeline does not judge what page HTML and notes HTML may do: they are the app designer's,
/// and their scripts stay. HTML that other users typed (a rich-text field's value) is given with
/// `setSanitizesInput(true)`: the pipeline first reduces it with `HtmlSanitizer`, on its own
/// queue (a value can be as large as the reader's bound).
///
/// Queues: the work runs on a background queue, never on the promise library's default queue.
/// Pivot page URLs (both roads) are asked for through a promise and applied in its continuation,
/// so no thread waits, whichever queues the fetcher and the pipeline use.
class OMCORE_API HTMLParser {
 public:
  /// `enabledNewSeperator` is true. Uses the installed pivot fetcher
  /// (`HTMLNormalizer::setDefaultPivotUrlFetcher`).
  HTMLParser(std::string htmlString, Application application, bool isQ4, std::optional<std::string> fontUrlCss);
  HTMLParser(std::string htmlString, Application application, bool isQ4, std::optional<std::string> fontUrlCss,
             HTMLNormalizer::PivotUrlFetcher pivotUrlFetcher);

  /// Runs the pipeline on the global queue of background quality of service. Every road ends in a
  /// `ParsedHTML` (at worst the passes' text as one piece); its time and memory grow with the page
  /// (the old chain's HTML pieces share the page's bytes). Two pages are rejected, with
  /// `HtmlParserError::parsingError`: one over the bound of every HTML reader (16 MiB), and one the
  /// old chain would cut into HTML pieces holding more than `HtmlOldSeperator::maximumPiecesBytes`
  /// together (each piece is the whole page, and a host reads each piece's text).
  Promise<ParsedHTML> parse() const;
  /// The same on `on` (which should not be the default queue; it need not be, but the host's
  /// continuations run there).
  Promise<ParsedHTML> parse(DispatchQueue on) const;

  /// Whether the author marked the HTML a single snippet: isSingleHTMLSnippet="…" (or the spelling
  /// isSinglHTMLSnippet), name in any case, the first of each spelling counting, "true", "yes" or
  /// "1" (in double quotes) giving true.
  static bool isSingleHtmlSnippet(const std::string& for_);
  /// Whether the HTML names at most one platform component: "formlinkname", "reportlinkname",
  /// "#Form:" and "#Report:" (exact case) counted; false when nothing of those, "src", "#Page:" or
  /// an inline marker is found at all.
  static bool isSingleComponentEmbedded(const std::string& in);

  const std::string& htmlString() const noexcept { return htmlString_; }
  const Application& application() const noexcept { return application_; }
  bool isQ4() const noexcept { return isQ4_; }
  const std::optional<std::string>& fontUrlCss() const noexcept { return fontUrlCss_; }
  bool enabledNewSeperator() const noexcept { return enabledNewSeperator_; }
  /// False runs the old chain alone.
  void setEnabledNewSeperator(bool enabled) noexcept { enabledNewSeperator_ = enabled; }
  /// Whether the HTML is users' typing (a rich-text value): reduced by `HtmlSanitizer` on the
  /// pipeline's queue before the passes, which then work on (and take the two flags from) the
  /// sanitised text. `ParsedHTML::htmlString()` stays the HTML as given. False by default.
  bool sanitizesInput() const noexcept { return sanitizesInput_; }
  void setSanitizesInput(bool sanitizes) noexcept { sanitizesInput_ = sanitizes; }

 private:
  std::string htmlString_;
  Application application_;
  bool isQ4_;
  std::optional<std::string> fontUrlCss_;
  bool enabledNewSeperator_ = true;
  bool sanitizesInput_ = false;
  HTMLNormalizer::PivotUrlFetcher pivotUrlFetcher_;
};

}  // namespace omcore
