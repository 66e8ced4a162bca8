// Page HTML into the document model and back: pages, HTML views and rich text come from anyone
// who can edit them. Reading refuses input past its bounds and nothing else (bytes that are not
// UTF-8 included); anything it reads must copy and serialise, and serialising is stable: the
// serialisation read again serialises to the same text.
//
// Stable within a few re-reads. The parsing rules themselves build some trees that no markup
// expresses (misnested formatting tags make the adoption agency put a p inside a p or an a inside
// an a, or a nobr inside a nobr; table content is moved out of tables), and their serialisation
// reads back as a tree that such markup does express, possibly after another round of the same.
// So S1 = write(read(page)), S(k+1) = write(read(S(k))), and the sequence must settle (S(k+1) ==
// S(k)) by k = 4; every page of testing/html5-corpus settles at k = 1. A plaintext element is the one tree
// that cannot be written back at all (everything after its start tag reads back as its text), so
// such pages stop at S1.
//
// Every page also takes the separating road: the normaliser (with a configured framework and no
// pivot requests) and the separator must end without any exception but the library's `Error`, and
// every HTML piece within the reader's bounds must read again.
//
// Every input, read or refused, also goes through the whole pipeline (`HTMLParser::parse()`, on
// both roads: with and without a font style sheet), which must fulfil, never reject, within a
// minute. (What the sanitiser and the pipeline keep of typed rich text is html_fuzz's.)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzFramework.h"
#include "omcore/core/internal/HTMLReaderBounds.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HTMLNormalizer.h"
#include "omcore/page/html/HTMLParser.h"
#include "omcore/page/html/HtmlSeperator.h"
#include "omcore/platform/Error.h"

namespace {

void htmlRoadFuzzSeparate(std::string_view html) {
  omcore::fuzzing::configureFuzzFramework();
  static const omcore::DispatchQueue queue = omcore::DispatchQueue::serial("html-road-fuzz");
  const omcore::Application application("fuzz", "app");
  std::optional<omcore::HtmlSkeleton> skeleton;
  try {
    skeleton = omcore::HTMLNormalizer(std::string(html), nullptr, application, {}).parse(queue).wait(std::chrono::seconds(60));
  } catch (const omcore::Error&) {
    return;
  }
  if (!skeleton) {
    std::fprintf(stderr, "the normaliser did not finish\n");
    std::abort();
  }
  std::vector<omcore::HtmlElement> pieces;
  try {
    pieces = omcore::HtmlSeperator(*skeleton, application, skeleton->bodyTag).parse();
  } catch (const omcore::Error&) {
    return;
  }
  for (const auto& piece : pieces) {
    const omcore::HtmlPieceText* piece_text = piece.htmlStringValue();
    if (!piece_text) continue;
    const std::string text = piece_text->str();
    if (!omcore::detail::htmlWithinReaderBounds(text)) continue;
    try {
      (void)omcore::HTMLReader::parse(text);
    } catch (const omcore::Error& e) {
      std::fprintf(stderr, "an HTML piece cannot be read: %s\n", e.description().c_str());
      std::abort();
    }
  }
}

void htmlPipelineFuzzRun(std::string_view html) {
  static const omcore::DispatchQueue queue = omcore::DispatchQueue::serial("html-pipeline-fuzz");
  const omcore::Application application("fuzz", "app");
  for (const bool withFont : {false, true}) {
    const omcore::HTMLParser parser(std::string(html), application, html.size() % 2 == 1,
                                    withFont ? std::optional<std::string>("https://fonts.test/f.css") : std::nullopt);
    const omcore::ParsedHTML parsed = omcore::fuzzing::fuzzPipelineResult(parser, queue);
    if (parsed.htmlString() != html) {
      std::fprintf(stderr, "the pipeline's input changed\n");
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  htmlPipelineFuzzRun(html);
  std::shared_ptr<omcore::DOMDocument> document;
  try {
    document = omcore::HTMLReader::parse(html);
  } catch (const omcore::Error& e) {
    // Only input past the reader's bounds is refused; bytes that are not UTF-8 are read.
    if (omcore::detail::htmlMarkupWithinReaderBounds(html)) {
      std::fprintf(stderr, "input within the reader's bounds was refused: %s\n", e.description().c_str());
      std::abort();
    }
    return 0;
  }
  htmlRoadFuzzSeparate(html);
  const std::string first = document->outerHTML();
  auto copy = document->deepCopy();
  if (copy->outerHTML() != first) {
    std::fprintf(stderr, "a copy serialises differently\n");
    std::abort();
  }
  (void)document->text();
  if (!document->getElementsByTag("plaintext").empty()) return 0;
  auto reread = [](const std::string& html) {
    try {
      return omcore::HTMLReader::parse(html)->outerHTML();
    } catch (const omcore::Error& e) {
      std::fprintf(stderr, "a serialisation cannot be read again: %s\n", e.description().c_str());
      std::abort();
    }
  };
  constexpr int kRereads = 4;
  std::string current = first;
  for (int k = 1; k <= kRereads; ++k) {
    // Implied tags can push a serialisation past the tag bound its input was within.
    if (!omcore::detail::htmlWithinReaderBounds(current)) return 0;
    std::string next = reread(current);
    if (next == current) return 0;
    current = std::move(next);
  }
  std::fprintf(stderr, "the serialisation does not settle in %d re-reads\nlast: %s\n", kRereads, current.c_str());
  std::abort();
}
