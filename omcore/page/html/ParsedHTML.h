#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "omcore/app/OpenUrlTask.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The one error an HTML pass throws. Only `parsingError` is raised; `valueNotFound` exists for
/// hosts that match on it.
enum class HtmlParserError { parsingError, valueNotFound };

/// "HtmlParserError.parsingError" and the like, for logs.
OMCORE_API std::string errorDescription(HtmlParserError e);

/// An iframe cut out of a page, shown by the host as its own web view.
class OMCORE_API Iframe {
 public:
  /// A height with its unit. The library makes only `pixel` and `point`; `percent` comes from
  /// hosts that build an `Iframe` themselves.
  class HeightValue {
   public:
    enum class Case { pixel, point, percent };

    static HeightValue pixel(double value) { return HeightValue(Case::pixel, value); }
    static HeightValue point(double value) { return HeightValue(Case::point, value); }
    static HeightValue percent(double value) { return HeightValue(Case::percent, value); }

    Case kind() const noexcept { return kind_; }
    double value() const noexcept { return value_; }

    friend bool operator==(const HeightValue&, const HeightValue&) = default;

   private:
    HeightValue(Case kind, double value) : kind_(kind), value_(value) {}
    Case kind_;
    double value_;
  };

  /// `src` becomes `source`.
  Iframe(std::string name, std::string src, std::optional<HeightValue> height);

  const std::string& name() const noexcept { return name_; }
  const std::string& source() const noexcept { return source_; }
  const std::optional<HeightValue>& height() const noexcept { return height_; }

  /// The height in pixels: a pixel height as it is, a point height times 4/3, nothing for a
  /// percentage or no height.
  std::optional<double> iframeHeight() const noexcept;

  friend bool operator==(const Iframe&, const Iframe&) = default;

 private:
  std::string name_;
  std::string source_;
  std::optional<HeightValue> height_;
};

/// The text of an HTML piece, held as a list of parts: stretches of texts that several pieces share
/// (the page the old chain hands to every one of its pieces, the head every piece of the
/// separating road repeats) and bytes of the piece's own. The pieces cut from one page so hold its
/// bytes once, not once per piece. It reads as one text: `str()` writes it out whole, `parts()`
/// gives it part by part without copying, and it compares by its bytes.
class OMCORE_API HtmlPieceText {
 public:
  HtmlPieceText() = default;
  /// A text of its own, in one part.
  explicit HtmlPieceText(std::string text);

  /// Appends the bytes [begin, begin + length) of `shared` (cut at its end) without copying them;
  /// the part keeps `shared` alive.
  HtmlPieceText& append(std::shared_ptr<const std::string> shared, std::size_t begin = 0,
                        std::size_t length = std::string::npos);
  /// Appends bytes of the piece's own.
  HtmlPieceText& append(std::string own);

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  /// The whole text.
  std::string str() const;
  /// The parts in order, viewing the texts they share (valid while this value lives).
  std::vector<std::string_view> parts() const;

  /// The same bytes, however they are split into parts.
  friend bool operator==(const HtmlPieceText& a, std::string_view b) noexcept;
  friend bool operator==(const HtmlPieceText& a, const HtmlPieceText& b) noexcept;

 private:
  struct Part {
    std::shared_ptr<const std::string> text;
    std::size_t begin = 0;
    std::size_t length = 0;
  };
  std::vector<Part> parts_;
  std::size_t size_ = 0;
};

// The friends above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const HtmlPieceText& a, std::string_view b) noexcept;
OMCORE_API bool operator==(const HtmlPieceText& a, const HtmlPieceText& b) noexcept;

/// The whole text, for logs and test output.
OMCORE_API std::ostream& operator<<(std::ostream& out, const HtmlPieceText& text);

/// One piece of a separated page: HTML for a web view showing one stretch of the page, an iframe
/// shown by itself, or a platform component embedded in the page for the host to open natively.
class OMCORE_API HtmlElement {
 public:
  enum class Case { htmlString, iframe, component };

  static HtmlElement htmlString(std::string html);
  static HtmlElement htmlString(HtmlPieceText html);
  static HtmlElement iframe(Iframe iframe);
  static HtmlElement component(ComponentInfo info);

  Case kind() const noexcept { return static_cast<Case>(payload_.index()); }
  /// The payload of the matching case, else nullptr. An HTML piece's text may share its bytes
  /// with the other pieces of the page: `str()` gives it whole.
  const HtmlPieceText* htmlStringValue() const noexcept;
  const Iframe* iframeValue() const noexcept;
  const ComponentInfo* componentValue() const noexcept;

 private:
  using Payload = std::variant<HtmlPieceText, Iframe, ComponentInfo>;
  explicit HtmlElement(Payload payload);
  Payload payload_;
};

/// What the HTML pipeline makes of one HTML text. Only the pipeline builds one; the host reads it
/// and may replace the open-URL tasks.
class OMCORE_API ParsedHTML {
 public:
  /// A page-level action the HTML offers.
  enum class HtmlPageAction { print, pdf };

  ParsedHTML(std::string htmlString, std::string parsedHtmlString, std::vector<HtmlElement> htmlElements,
             std::vector<OpenUrlTask> openUrlTasks, std::vector<HtmlPageAction> actions, bool isSingleHtmlSnippet,
             bool isSingleComponentEmbedded);

  /// The pipeline's input, unchanged.
  const std::string& htmlString() const noexcept { return htmlString_; }
  /// The text after the pipeline's text passes.
  const std::string& parsedHtmlString() const noexcept { return parsedHtmlString_; }
  /// The page cut into pieces, in page order.
  const std::vector<HtmlElement>& htmlElements() const noexcept { return htmlElements_; }
  /// The open-URL calls found in the HTML's scripts.
  const std::vector<OpenUrlTask>& openUrlTasks() const noexcept { return openUrlTasks_; }
  const std::vector<HtmlPageAction>& actions() const noexcept { return actions_; }
  bool isSingleHtmlSnippet() const noexcept { return isSingleHtmlSnippet_; }
  bool isSingleComponentEmbedded() const noexcept { return isSingleComponentEmbedded_; }

  /// Replaces the open-URL tasks (for the host; the library never calls it).
  void setOpenURLTasks(std::vector<OpenUrlTask> tasks);

 private:
  std::string htmlString_;
  std::string parsedHtmlString_;
  std::vector<HtmlElement> htmlElements_;
  std::vector<OpenUrlTask> openUrlTasks_;
  std::vector<HtmlPageAction> actions_;
  bool isSingleHtmlSnippet_;
  bool isSingleComponentEmbedded_;
};

}  // namespace omcore
