// Page HTML into the document model and back: pages, HTML views and rich text come from anyone
// who can edit them. Reading may refuse input past its bounds; anything it reads must copy and
// serialise, and serialising is stable: the serialisation read again serialises to the same text.
//
// Stable within a few re-reads. The parsing rules themselves build some trees that no markup
// expresses (misnested formatting tags make the adoption agency put a p inside a p or an a inside
// an a, or a nobr inside a nobr; table content is moved out of tables), and their serialisation
// reads back as a tree that such markup does express, possibly after another round of the same.
// So S1 = write(read(page)), S(k+1) = write(read(S(k))), and the sequence must settle (S(k+1) ==
// S(k)) by k = 4; every page of testing/html5-corpus settles at k = 1. A plaintext element is the one tree
// that cannot be written back at all (everything after its start tag reads back as its text), so
// such pages stop at S1.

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
