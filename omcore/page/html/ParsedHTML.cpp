/*
 * Builds and reads the values that carry the result of one HTML pass: texts made of shared
 * stretches, iframes, tagged pieces and the whole result. Every stretch of text enters through the
 * shared `append`, which clips it and keeps `size_` equal to the sum of the part lengths;
 * comparing and writing out rely on that sum. A piece holds one of three payloads chosen by
 * variant index, so factories, accessors and `kind()` must agree on the order. The result stores
 * what it is given, and only its open-URL tasks can be replaced later.
 */
#include "omcore/page/html/ParsedHTML.h"

#include <algorithm>
#include <ostream>

#include "omcore/platform/TaggedUnion.h"

namespace omcore {

std::string errorDescription(HtmlParserError e) { return std::string("HtmlParserError.") + caseName(e); }

HtmlPieceText::HtmlPieceText(std::string text) { append(std::move(text)); }

HtmlPieceText& HtmlPieceText::append(std::shared_ptr<const std::string> shared, std::size_t begin, std::size_t length) {
  // Must come before the subtraction below, which would wrap around for a `begin` past the end. An
  // empty text stops here too, since 0 >= 0.
  if (!shared || begin >= shared->size()) return *this;
  // Compares with the bytes left instead of computing `begin + length`, which would overflow for
  // the default `npos`. With 18 bytes, begin 11 and length 1000, 7 remain.
  length = std::min(length, shared->size() - begin);
  if (length == 0) return *this;
  parts_.push_back(Part{std::move(shared), begin, length});
  size_ += length;
  return *this;
}

HtmlPieceText& HtmlPieceText::append(std::string own) {
  // The bytes move to a block of their own, so copies of this value share them and views stay
  // valid when `parts_` grows.
  return append(std::make_shared<const std::string>(std::move(own)));
}

std::string HtmlPieceText::str() const {
  std::string text;
  text.reserve(size_);
  for (const Part& part : parts_) text.append(*part.text, part.begin, part.length);
  return text;
}

std::vector<std::string_view> HtmlPieceText::parts() const {
  std::vector<std::string_view> views;
  views.reserve(parts_.size());
  for (const Part& part : parts_) views.push_back(std::string_view(*part.text).substr(part.begin, part.length));
  return views;
}

bool operator==(const HtmlPieceText& a, std::string_view b) noexcept {
  // Equal sizes also keep `at` within `b`, so `substr` cannot throw out of this noexcept function.
  if (a.size() != b.size()) return false;
  std::size_t at = 0;
  for (const auto& part : a.parts_) {
    if (std::string_view(*part.text).substr(part.begin, part.length) != b.substr(at, part.length)) return false;
    at += part.length;
  }
  return true;
}

bool operator==(const HtmlPieceText& a, const HtmlPieceText& b) noexcept {
  if (a.size() != b.size()) return false;
  // Walk both lists of parts at once, comparing the stretches where they overlap.
  std::size_t i = 0, j = 0, inA = 0, inB = 0;
  while (i < a.parts_.size() && j < b.parts_.size()) {
    const auto& pa = a.parts_[i];
    const auto& pb = b.parts_[j];
    // The longest stretch that stays inside one part on both sides. "ab" + "cd" against "a" +
    // "bcd" compares 1, 1 and then 2 bytes.
    const std::size_t n = std::min(pa.length - inA, pb.length - inB);
    if (std::string_view(*pa.text).substr(pa.begin + inA, n) != std::string_view(*pb.text).substr(pb.begin + inB, n)) {
      return false;
    }
    inA += n;
    inB += n;
    if (inA == pa.length) ++i, inA = 0;
    if (inB == pb.length) ++j, inB = 0;
  }
  return true;
}

std::ostream& operator<<(std::ostream& out, const HtmlPieceText& text) {
  for (std::string_view part : text.parts()) out << part;
  return out;
}

std::optional<double> Iframe::iframeHeight() const noexcept {
  if (!height_) return std::nullopt;
  switch (height_->kind()) {
    case HeightValue::Case::pixel:
      return height_->value();
    case HeightValue::Case::point:
      return height_->value() * (4.0 / 3.0);
    case HeightValue::Case::percent:
      return std::nullopt;
  }
  // Reached only by a kind outside the enum.
  return std::nullopt;
}

Iframe::Iframe(std::string name, std::string src, std::optional<HeightValue> height)
    : name_(std::move(name)), source_(std::move(src)), height_(std::move(height)) {}

HtmlElement HtmlElement::htmlString(std::string html) { return htmlString(HtmlPieceText(std::move(html))); }
HtmlElement HtmlElement::htmlString(HtmlPieceText html) {
  // The index doubles as the `Case` value, because `kind()` casts it; reordering the variant means
  // reordering the enum and every index here.
  return HtmlElement(Payload(std::in_place_index<0>, std::move(html)));
}
HtmlElement HtmlElement::iframe(Iframe iframe) { return HtmlElement(Payload(std::in_place_index<1>, std::move(iframe))); }
HtmlElement HtmlElement::component(ComponentInfo info) {
  return HtmlElement(Payload(std::in_place_index<2>, std::move(info)));
}
HtmlElement::HtmlElement(Payload payload) : payload_(std::move(payload)) {}

// The pointer refers into this element's payload, so it must not outlive the element or an
// assignment to it.
const HtmlPieceText* HtmlElement::htmlStringValue() const noexcept { return std::get_if<0>(&payload_); }
const Iframe* HtmlElement::iframeValue() const noexcept { return std::get_if<1>(&payload_); }
const ComponentInfo* HtmlElement::componentValue() const noexcept { return std::get_if<2>(&payload_); }

// The two texts, and likewise the two flags, share a type: swapped arguments still compile.
ParsedHTML::ParsedHTML(std::string htmlString, std::string parsedHtmlString, std::vector<HtmlElement> htmlElements,
                       std::vector<OpenUrlTask> openUrlTasks, std::vector<HtmlPageAction> actions,
                       bool isSingleHtmlSnippet, bool isSingleComponentEmbedded)
    : htmlString_(std::move(htmlString)),
      parsedHtmlString_(std::move(parsedHtmlString)),
      htmlElements_(std::move(htmlElements)),
      openUrlTasks_(std::move(openUrlTasks)),
      actions_(std::move(actions)),
      isSingleHtmlSnippet_(isSingleHtmlSnippet),
      isSingleComponentEmbedded_(isSingleComponentEmbedded) {}

// References got earlier from `openUrlTasks()` see the new list; iterators into the old one become
// invalid.
void ParsedHTML::setOpenURLTasks(std::vector<OpenUrlTask> tasks) { openUrlTasks_ = std::move(tasks); }

}  // namespace omcore
