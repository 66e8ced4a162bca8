#include "omcore/page/html/ParsedHTML.h"

#include "omcore/platform/TaggedUnion.h"

namespace omcore {

std::string errorDescription(HtmlParserError e) { return std::string("HtmlParserError.") + caseName(e); }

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
  return std::nullopt;
}

}  // namespace omcore
