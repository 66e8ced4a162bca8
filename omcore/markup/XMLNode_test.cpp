/*
 * Exercises XMLNode parsing through its byte and text entry points: the tree built from good
 * markup, the handling of encodings, and the refusal of broken, oversized or entity-bearing
 * documents. Failing cases mostly go through parseFailure, which turns the thrown Error into a
 * value whose message and line can be compared. The size tests generate their markup and put a
 * time limit on each refusal, while the file-system test watches a directory for accesses during
 * parsing. The tests share helpers but no fixture or state.
 */
#include "omcore/markup/XMLNode.h"
#include "testing/SanitizerSlowdown.h"
#include "testing/ThreadCpuClock.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/TempDir.h"
#include "testing/ThrownError.h"

namespace omcore::OMLKit {
namespace {

// Parses markup that must be refused and hands back the error. A successful parse, or an Error of
// another kind, is recorded as a test failure and gives an empty XMLParseError, so the caller
// carries on and its checks on the message fail as well.
template <class Markup>
XMLParseError parseFailure(const Markup& markup) {
  try {
    (void)XMLNode::node(markup);
  } catch (const Error& e) {
    if (const auto* parse = e.getIf<XMLParseError>()) return *parse;
    ADD_FAILURE() << "failed with " << e.description();
    return {};
  }
  ADD_FAILURE() << "parsed";
  return {};
}
// The explicit template argument keeps this from calling itself: a plain call with a string_view
// would pick this non-template overload again.
XMLParseError parseFailure(std::string_view markup) { return parseFailure<std::string_view>(markup); }

/// ASCII `text` in UTF-16 or UTF-32 code units of the given byte order.
std::string widened(std::string_view text, std::size_t width, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * width);
  for (char c : text) {
    std::string unit(width, '\0');
    // The other bytes of the unit stay zero. With width 2, "<" (0x3C) becomes 3C 00 in
    // little-endian order and 00 3C in big-endian order.
    unit[bigEndian ? width - 1 : 0] = c;
    out += unit;
  }
  return out;
}

TEST(XMLNode, BuildsTheElementTree) {
  XMLNode root = XMLNode::node(std::string_view(R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- page markup -->
<page name="Home" id="7" xmlns:om="urn:om">
  <panel id="a" om:type="grid">Hello <![CDATA[<b>raw</b>]]> &amp; &#x263A;<?ignored pi?></panel>
  <label text='x &lt; y'/>
  <panel id="b"/>
  <om:button/>
</page>)"));

  EXPECT_EQ(root.name(), "page");
  ASSERT_EQ(root.attributes().size(), 2u);  // the namespace declaration is not an attribute
  EXPECT_EQ(root.attributes()[0], (XMLAttribute{"name", "Home"}));
  EXPECT_EQ(root.attributes()[1], (XMLAttribute{"id", "7"}));
  EXPECT_EQ(root.attribute("id"), "7");
  // Names are compared exactly, so a different case finds nothing.
  EXPECT_EQ(root.attribute("ID"), std::nullopt);

  ASSERT_EQ(root.children().size(), 4u);
  EXPECT_EQ(root.children()[1].name(), "label");
  EXPECT_EQ(root.children()[3].name(), "om:button");
  EXPECT_EQ(root.children()[1].attribute("text"), "x < y");

  const XMLNode* first = root.child("panel");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->attribute("id"), "a");
  EXPECT_EQ(first->attribute("om:type"), "grid");
  // Text, CDATA, the ampersand entity and the reference to U+263A (E2 98 BA in UTF-8) are joined
  // in document order. The b tags inside CDATA remain text, which is why the panel has no child
  // elements, and the processing instruction leaves nothing behind.
  EXPECT_EQ(first->text(), "Hello <b>raw</b> & \xE2\x98\xBA");
  EXPECT_TRUE(first->children().empty());

  std::vector<const XMLNode*> panels = root.children("panel");
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[1]->attribute("id"), "b");
  EXPECT_EQ(root.child("missing"), nullptr);
  EXPECT_TRUE(root.children("missing").empty());

  // The root's own text is the white space between its children; theirs stays with them.
  EXPECT_EQ(root.text().find("Hello"), std::string::npos);
}

TEST(XMLNode, DataAndTextGiveTheSameTree) {
  const std::string markup = R"(<a x="1"><b>t</b></a>)";
  // Equality covers name, attributes, children and text at each level, so one comparison checks
  // the whole tree.
  EXPECT_EQ(XMLNode::node(dataFromString(markup)), XMLNode::node(markup));
}

TEST(XMLNode, BytesFollowTheDeclaredEncoding) {
  // The text stops before its last letter so that each case can add "é" in its own encoding: E9 in
  // ISO-8859-1, C3 A9 in UTF-8, E9 00 in UTF-16LE.
  const std::string markup = R"(<a x="1">caf)";
  const std::string tail = "</a>";
  // "<?xml version="1.0" encoding="IBM037"?><a>x</a>" in that EBCDIC code page.
  const std::string ebcdic =
      "\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7F\xF1\x4B\xF0\x7F\x40\x85\x95\x83\x96\x84\x89"
      "\x95\x87\x7E\x7F\xC9\xC2\xD4\xF0\xF3\xF7\x7F\x6F\x6E\x4C\x81\x6E\xA7\x4C\x61\x81\x6E";
  // Some cases leave the encoding to be found from the bytes: "UTF-16" in a declaration names no
  // byte order, and the UTF-32LE case has neither mark nor declaration, only the zero bytes around
  // its characters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + markup + "\xE9" + tail},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + markup + "\xC3\xA9" + tail},
      {"UTF-16LE with a byte-order mark", "\xFF\xFE" + widened(markup, 2, false) + "\xE9" + std::string(1, '\0') +
                                              widened(tail, 2, false)},
      {"UTF-16BE without a byte-order mark",
       widened("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + markup, 2, true) + std::string(1, '\0') + "\xE9" +
           widened(tail, 2, true)},
      {"UTF-32LE", widened(markup, 4, false) + "\xE9" + std::string(3, '\0') + widened(tail, 4, false)},
      // "é" is "+AOk-" in UTF-7.
      {"declared UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + markup + "+AOk-" + tail},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    XMLNode node = XMLNode::node(dataFromString(bytes));
    // Whatever encoding came in, the tree holds UTF-8.
    EXPECT_EQ(node.text(), "caf\xC3\xA9");
    EXPECT_EQ(node.attribute("x"), "1");
  }
  // Checked outside the loop because this document has other text and no x attribute.
  EXPECT_EQ(XMLNode::node(dataFromString(ebcdic)).text(), "x");
}

TEST(XMLNode, BytesThatDoNotFitTheirEncodingAreRefused) {
  // In the broken UTF-16 case the bytes 00 D8 form the unit D800, a high surrogate that needs a
  // low one after it but is followed by "<". In the UCS-4 case the third of four bytes carries the
  // character, which is neither big- nor little-endian. Literals with zero bytes need an explicit
  // length, or the string would end at the first one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><a/>"},
      {"labelled UTF-16, written in single bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"},
      {"not ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>caf\xE9</a>"},
      {"broken UTF-16", "\xFF\xFE" + widened("<a>", 2, false) + std::string("\x00\xD8", 2) + widened("</a>", 2, false)},
      {"UCS-4 in an unusual order", std::string("\0\0<\0", 4) + std::string("\0\0a\0\0\0/\0\0\0>\0", 12)},
      {"not UTF-8", "<a>\xFF</a>"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parseFailure(dataFromString(bytes)).message.empty());
  }
}

TEST(XMLNode, RefusesAnythingButOneWellFormedDocument) {
  // The nbsp entity belongs to HTML; XML predefines only five, and without a document type no
  // other can be declared. The length 8 counts the zero byte (3 + 1 + 4), where a view made from
  // the literal alone would stop.
  const std::string_view cases[] = {
      "",
      "   ",
      "plain text",
      "<a>",
      "<a></b>",
      "<a/><b/>",
      "<a/>trailing",
      R"(<a x="1" x="2"/>)",
      "<a x=1/>",
      "<a>&nbsp;</a>",
      "<a>&undefined;</a>",
      "<?xml version=\"1.0\"?>",
      "<a><!-- unterminated </a>",
      std::string_view("<a>\0</a>", 8),
      "<a>\xFF</a>",
  };
  for (std::string_view markup : cases) {
    SCOPED_TRACE(std::string(markup));
    XMLParseError error = parseFailure(markup);
    EXPECT_FALSE(error.message.empty());
  }
  // Empty bytes are refused by the size check in node(), before the encoding is looked at.
  EXPECT_TRUE(testing::throwsErrorOf<XMLParseError>([] { (void)XMLNode::node(Data{}); }));
}

TEST(XMLNode, ReportsWhereTheMarkupBreaks) {
  XMLParseError error = parseFailure("<a>\n<b>\n</a>");
  EXPECT_EQ(error.line, 3);
  // Only a known position is required here, since 0 stands for an unknown column.
  EXPECT_GT(error.column, 0);
}

TEST(XMLNode, DeepNestingFailsCleanly) {
  std::string markup;
  // The tags balance, the 100,000 elements stay under the total bound of 200,000 and none has more
  // than one child, so depth alone is what gets this refused. Without that limit the recursive
  // build could exhaust the stack.
  for (int i = 0; i < 100000; ++i) markup += "<a>";
  for (int i = 0; i < 100000; ++i) markup += "</a>";
  EXPECT_TRUE(testing::throwsErrorOf<XMLParseError>([&] { (void)XMLNode::node(markup); }));
}

/// Watches a directory for any opening or reading of the files in it.
class AccessWatch {
 public:
  // IN_NONBLOCK lets sawAccess find an empty queue at once instead of waiting for an event. A
  // watch that cannot be set up throws, so that it is not mistaken for a quiet directory.
  explicit AccessWatch(const std::filesystem::path& directory) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, directory.c_str(), IN_OPEN | IN_ACCESS) < 0) {
      throw std::runtime_error("inotify is not available");
    }
  }
  ~AccessWatch() { ::close(fd_); }
  bool sawAccess() {
    // The kernel writes inotify_event records here, so the buffer takes their alignment.
    alignas(inotify_event) char buffer[4096];
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // EAGAIN means the queue is empty, the normal answer when nothing was touched. Events that
    // were read are gone from the queue and do not show up in the next call.
    if (n < 0 && errno != EAGAIN) throw std::runtime_error("inotify read failed");
    return n > 0;
  }

 private:
  int fd_;
};

std::string elementWithChildren(std::size_t count, std::string_view child = "<c/>") {
  std::string markup = "<r>";
  // The 8 spare characters cover the 7 of the enclosing r tags.
  markup.reserve(count * child.size() + 8);
  for (std::size_t i = 0; i < count; ++i) markup += child;
  return markup + "</r>";
}

// The names a0, a1 and so on are distinct, so the count is the only thing that can be wrong; a
// repeated name would already make the markup ill-formed.
std::string elementWithAttributes(std::size_t count, std::string_view value = "") {
  std::string markup = "<r";
  // Each attribute has 5 fixed characters (space, "a", "=" and two quotes), which leaves 7 for the
  // digits of its number.
  markup.reserve(count * (12 + value.size()) + 8);
  for (std::size_t i = 0; i < count; ++i) {
    markup += " a" + std::to_string(i) + "=\"";
    markup += value;
    markup += '"';
  }
  return markup + "/>";
}

// The bound catches a blow-up (these documents once took 8 s to minutes, or did not end), not a
// speed: a loaded machine took 2.15 s for one that runs in a fraction of a second alone.
constexpr auto kFailsFastWithin = std::chrono::seconds(5 * testing::kSanitizerSlowdown);

TEST(XMLNode, HugeDocumentsFailFastInsteadOfFillingMemory) {
  std::string wide = elementWithChildren(50001);
  std::string many = "<r>";
  for (int i = 0; i < 5; ++i) many += elementWithChildren(40000);  // 200,006 elements, none with too many children
  many += "</r>";
  std::string manyAttributes = "<r>";  // 201 elements of 1,000 attributes each: 201,201 in all
  for (int i = 0; i < 201; ++i) manyAttributes += elementWithAttributes(1000);
  manyAttributes += "</r>";
  // After its first error libxml2 used to read on, comparing every later tag's attributes.
  std::string afterAnError = "<r><x a=1/>";
  // Each of these tags has exactly 1,000 attributes, so the check before parsing lets them
  // through, and it is stopAtFirstFatalError that must end the reading at the unquoted value.
  for (int i = 0; i < 1000; ++i) afterAnError += elementWithAttributes(1000);
  afterAnError += "</r>";
  const std::string crowded = elementWithAttributes(100000);
  // The raw bytes of this form and the UTF-7 one do not spell the tag as UTF-8 does, so the
  // attribute count must run on the converted text.
  const std::string crowdedUTF16 = "\xFF\xFE" + widened(crowded, 2, false);
  // The same tag in UTF-7: "<" is "+ADw-", "=\"\"" is "+AD0AIgAi-".
  std::string crowdedUTF7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-r";
  for (int i = 0; i < 100000; ++i) crowdedUTF7 += " a" + std::to_string(i) + "+AD0AIgAi-";
  crowdedUTF7 += "/>";
  struct Case {
    std::string name;
    // A pointer, because filling the vector from a braced list copies each Case, and the largest
    // markup runs to several megabytes.
    const std::string* markup;
    std::string message;
    bool asBytes = false;
  };
  // One element with a million children took 10.7 s and 648 MB; one with 80,000 attributes 7.9 s,
  // and a million attributes did not end.
  std::string million = elementWithChildren(1000000);
  std::string millionAttributes = elementWithAttributes(1000000);
  std::string oneAttributeTooMany = elementWithAttributes(1001);
  for (const Case& c : std::vector<Case>{
           {"a million children", &million, "more than 50000 child elements"},
           {"one child too many", &wide, "more than 50000 child elements"},
           {"too many in all", &many, "more than 200000 elements"},
           {"a million attributes", &millionAttributes, "more than 1000 attributes"},
           {"one attribute too many", &oneAttributeTooMany, "more than 1000 attributes"},
           {"too many attributes in all", &manyAttributes, "more than 200000 elements and attributes"},
           {"a million attributes after an error", &afterAnError, "AttValue"},
           {"crowded tag in UTF-16", &crowdedUTF16, "more than 1000 attributes", true},
           {"crowded tag in UTF-7", &crowdedUTF7, "more than 1000 attributes", true},
       }) {
    SCOPED_TRACE(c.name);
    // The markup is generated before the clock starts, so building it does not count toward the
    // limit.
    auto started = testing::ThreadCpuClock::now();
    XMLParseError error = c.asBytes ? parseFailure(dataFromString(*c.markup)) : parseFailure(*c.markup);
    EXPECT_LT(testing::ThreadCpuClock::now() - started, kFailsFastWithin);
    // The message shows which bound stopped the parse, so a refusal for another reason fails the
    // case. "AttValue" comes from libxml2's own message about the unquoted value.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
  }
  // The line is 1 plus the line breaks before the crowded tag, here 1 + 2.
  EXPECT_EQ(parseFailure("<a>\n\n" + oneAttributeTooMany + "</a>").line, 3) << "the crowded tag's line";
  // At the bounds the tree is built.
  XMLNode full = XMLNode::node(elementWithChildren(50000, "<c>t</c>"));
  EXPECT_EQ(full.children().size(), 50000u);
  EXPECT_EQ(full.children().back().text(), "t");
  // "=" inside values is no attribute.
  XMLNode crowdedButFine = XMLNode::node(elementWithAttributes(1000, "k=v&amp;l=w"));
  // The bound refuses only more than 1,000, so exactly 1,000 must pass.
  ASSERT_EQ(crowdedButFine.attributes().size(), 1000u);
  EXPECT_EQ(crowdedButFine.attribute("a999"), "k=v&l=w");
}

TEST(XMLNode, DocumentTypesAndEntitiesNeverReachTheFileSystem) {
  omcore::testing::TempDir dir;
  const std::string secret = "TOP-SECRET-CONTENT";
  const auto secretFile = dir / "secret.txt";
  const auto dtdFile = dir / "evil.dtd";
  // The files really exist and have content, so a parser that followed a reference would have
  // something to open and to leak. Each temporary stream closes at the end of its statement, which
  // completes the writes before the watch begins.
  std::ofstream(secretFile) << secret;
  std::ofstream(dtdFile) << "<!ENTITY leak SYSTEM \"file://" + secretFile.string() + "\">";
  const std::string secretURL = "file://" + secretFile.string();
  const std::string dtdURL = "file://" + dtdFile.string();

  // The references sit in text, in an attribute value, in an external subset and in a parameter
  // entity. The nested entities would expand to 8 x 8 x 8 = 512 copies of "ha". The last document
  // declares no entity at all and must still be refused.
  const std::string documents[] = {
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secretURL + "\">]><a>&x;</a>",
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secretFile.string() + "\">]><a b=\"&x;\"/>",
      "<!DOCTYPE a SYSTEM \"" + dtdURL + "\"><a>&leak;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + dtdURL + "\"> %p;]><a>&leak;</a>",
      "<!DOCTYPE a [<!ENTITY x \"internal\">]><a>&x;</a>",
      "<!DOCTYPE a [<!ENTITY l0 \"ha\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
      "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\"><!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">]>"
      "<a>&l3;</a>",
      "<!DOCTYPE a><a/>",
  };

  // Created only after the files are written, since opening them for writing would itself count as
  // an access.
  AccessWatch watch(dir.path());
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    XMLParseError error = parseFailure(document);
    // The exact text shows that the declaration itself ended the parse, not some later error about
    // an entity.
    EXPECT_EQ(error.message, "a document type declaration is not allowed");
    EXPECT_EQ(error.message.find(secret), std::string::npos);
    EXPECT_TRUE(testing::throwsErrorOf<XMLParseError>([&] { (void)XMLNode::node(dataFromString(document)); }));
  }
  EXPECT_FALSE(watch.sawAccess()) << "the parser opened a file";

  // The watch does see an access when one happens.
  std::ifstream(secretFile).get();
  EXPECT_TRUE(watch.sawAccess());
}

TEST(XMLNode, ParsesFromSeveralThreadsAtOnce) {
  const std::string good = R"(<page><panel id="1">one</panel><panel id="2">two</panel></page>)";
  const XMLNode expected = XMLNode::node(good);
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  // One slot per thread: each thread writes only its own, so no lock is needed, and the main
  // thread reads them after the joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; what is captured by reference
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (!(XMLNode::node(good) == expected)) ++mismatches[t];
        try {
          (void)XMLNode::node(std::string_view("<page><panel></page>"));
          // Reached only if the mismatched tags were accepted. Mixing failing and good parses
          // checks that an error in one thread does not show up in the result of another.
          ++mismatches[t];
        } catch (const Error& error) {
          if (!error.is<XMLParseError>()) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace omcore::OMLKit
