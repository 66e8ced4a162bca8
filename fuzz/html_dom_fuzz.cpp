// Page HTML into the document model and back: pages, HTML views and rich text come from anyone
// who can edit them. Reading may refuse input past its bounds; anything it reads must serialise,
// and the serialisation, read again, must serialise to the same text (with one exception: a
// plaintext element swallows whatever the serialisation writes after it, so such a tree cannot be
// written back exactly).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "omcore/core/internal/HTMLReaderBounds.h"
#include "omcore/page/html/DOM.h"
#include "omcore/platform/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<omcore::DOMDocument> document;
  try {
    document = omcore::HTMLReader::parse(html);
  } catch (const omcore::Error&) {
    return 0;  // refused: past the reader's bounds
  }
  const std::string first = document->outerHTML();
  auto copy = document->deepCopy();
  if (copy->outerHTML() != first) {
    std::fprintf(stderr, "a copy serialises differently\n");
    std::abort();
  }
  (void)document->text();
  if (!document->getElementsByTag("plaintext").empty()) return 0;
  // Implied tags can push a serialisation past the tag bound the input was within.
  if (!omcore::detail::htmlWithinReaderBounds(first)) return 0;
  std::string second;
  try {
    second = omcore::HTMLReader::parse(first)->outerHTML();
  } catch (const omcore::Error& e) {
    std::fprintf(stderr, "the serialisation cannot be read again: %s\n", e.description().c_str());
    std::abort();
  }
  if (second != first) {
    std::fprintf(stderr, "the serialisation does not read back to itself\nfirst:  %s\nsecond: %s\n", first.c_str(),
                 second.c_str());
    std::abort();
  }
  return 0;
}
