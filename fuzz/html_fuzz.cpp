// Rich text: the values of rich-text fields come from anyone who can edit a record, and other
// users' forms show them. Two readers take them:
//
// - HTML to styled text (`StyledText::fromHTML`) must end without a crash.
// - What a form keeps of a rich-text value, `HTMLParser` over the sanitised text (the pipeline
//   sanitises it itself, as `Form::parsingHtmlFields` has it do): the pipeline must fulfil within
//   a minute, and its text and every HTML piece, read back, must hold no event attribute, no
//   script but the pipeline's own calls, no script-capable address ("javascript:", "vbscript:",
//   "data:" other than an image, "file:") and no style that runs script. The sanitiser's own
//   output must hold none of that either, nor an id or a name (no element may stand in for the
//   page's own).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzFramework.h"
#include "omcore/core/StyledText.h"
#include "omcore/core/internal/HTMLReaderBounds.h"
#include "omcore/page/html/HTMLParser.h"
#include "omcore/page/html/HtmlSanitizer.h"
#include "testing/ScriptFreeHtml.h"

namespace {

void richTextFuzzCheck(const char* what, const std::string& html) {
  if (!omcore::detail::htmlWithinReaderBounds(html)) return;
  const auto findings = omcore::testing::scriptFindings(html);
  if (findings.empty()) return;
  std::fprintf(stderr, "%s lets script through:\n", what);
  for (const auto& finding : findings) std::fprintf(stderr, "  %s\n", finding.c_str());
  std::fprintf(stderr, "HTML: %s\n", html.c_str());
  std::abort();
}

void richTextFuzzSanitizer(std::string_view typed) {
  const std::string clean = omcore::HtmlSanitizer::sanitize(typed);
  richTextFuzzCheck("the sanitiser", clean);
  if (!omcore::detail::htmlWithinReaderBounds(clean)) return;
  auto document = omcore::HTMLReader::parse(clean);
  std::vector<std::shared_ptr<omcore::DOMNode>> stack{document};
  while (!stack.empty()) {
    auto node = stack.back();
    stack.pop_back();
    for (const auto& child : node->childNodes()) stack.push_back(child);
    if (!node->isElement()) continue;
    const auto& element = static_cast<const omcore::DOMElement&>(*node);
    if (element.hasAttr("id") || element.hasAttr("name")) {
      std::fprintf(stderr, "the sanitiser kept an id or a name on a %s\nHTML: %s\n", element.tagName().c_str(), clean.c_str());
      std::abort();
    }
  }
}

void richTextFuzzForm(std::string_view typed) {
  static const omcore::DispatchQueue queue = omcore::DispatchQueue::serial("rich-text-fuzz");
  omcore::HTMLParser parser(std::string(typed), omcore::Application("fuzz", "app"), false, std::nullopt);
  parser.setSanitizesInput(true);
  const omcore::ParsedHTML parsed = omcore::fuzzing::fuzzPipelineResult(parser, queue);
  if (parsed.htmlString() != typed) {
    std::fprintf(stderr, "the pipeline's input changed\n");
    std::abort();
  }
  richTextFuzzCheck("the kept text", parsed.parsedHtmlString());
  for (const auto& piece : parsed.htmlElements()) {
    if (const omcore::HtmlPieceText* text = piece.htmlStringValue()) richTextFuzzCheck("an HTML piece", text->str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  if (auto text = omcore::StyledText::fromHTML(html)) {
    (void)text->string();
  }
  richTextFuzzSanitizer(html);
  richTextFuzzForm(html);
  return 0;
}
