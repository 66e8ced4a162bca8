/*
 * Checks how HTML becomes runs of styled text: the laid-out text, the look of single words, and
 * the documents that are refused. Small snippets go through `read`, and `attributesOf` then picks
 * out a run by a word it holds. The plain-text cases form a table run through one parameterised
 * test. The failure tests build large inputs from counts past or within a bound, and some go
 * through `readWithin`, so that a lost bound fails on time as well.
 */
#include "omcore/core/StyledText.h"

#include "omcore/core/StringExtensions.h"
#include "testing/SanitizerSlowdown.h"
#include "testing/ThreadCpuClock.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace omcore {
namespace {

// EXPECT_TRUE does not end the test, so a refused document still has to yield a value: the empty
// text, on which later checks can run.
StyledText read(std::string_view html) {
  auto text = StyledText::fromHTML(html);
  EXPECT_TRUE(text.has_value()) << html;
  return text.value_or(StyledText{});
}

// The attributes of the run that holds `word`.
TextAttributes attributesOf(const StyledText& text, std::string_view word) {
  // The first run holding the word as a substring wins, so a test must pick words that occur
  // nowhere earlier in its text. The copy returned lets callers pass a temporary text.
  for (const auto& run : text.runs()) {
    if (run.text.find(word) != std::string::npos) return run.attributes;
  }
  ADD_FAILURE() << "no run holds " << word << " in '" << text.string() << "'";
  return {};
}

TEST(StyledTextModelTest, AppendJoinsRunsWithEqualAttributes) {
  StyledText text;
  TextAttributes plain;
  TextAttributes bold;
  bold.bold = true;
  text.append("a", plain);
  text.append("b", plain);
  text.append("", bold);
  text.append("c", bold);
  ASSERT_EQ(text.runs().size(), 2u);
  EXPECT_EQ(text.runs()[0].text, "ab");
  EXPECT_EQ(text.string(), "abc");
  // Equality compares the lists run by run, so this holds because the constructor joins equal
  // neighbours too.
  EXPECT_EQ(StyledText({{"a", plain}, {"b", plain}}), StyledText({{"ab", plain}}));
}

struct PlainCase {
  const char* html;
  const char* text;
};

void PrintTo(const PlainCase& value, std::ostream* os) { *os << value.html; }

class StyledTextLayoutTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(StyledTextLayoutTest, LaysOutTheText) { EXPECT_EQ(read(GetParam().html).string(), GetParam().text); }

// A block also starts on a fresh line: in "x<div>y</div>z" the first line feed comes from the
// div's start and the second from its end, while the loose "z" gets none. In "a <b> b </b> c" two
// spaces meet at each tag and one is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyledTextLayoutTest,
    ::testing::Values(PlainCase{"hello", "hello"}, PlainCase{"", ""},
                      PlainCase{"  a \n\t b  ", "a b"},
                      PlainCase{"<p>a</p><p>b</p>", "a\nb\n"},
                      PlainCase{"x<div>y</div>z", "x\ny\nz"},
                      PlainCase{"a<br>b<br/>c", "a\nb\nc"},
                      PlainCase{"<p> lead and trail </p>", "lead and trail\n"},
                      PlainCase{"a <b> b </b> c", "a b c"},
                      PlainCase{"<pre>  two\n  lines</pre>", "  two\n  lines\n"},
                      PlainCase{"&lt;tag&gt; &amp; &nbsp;x", "<tag> & \u00a0x"},
                      PlainCase{"<head><title>T</title><script>var x;</script></head><body>shown</body>", "shown"},
                      PlainCase{"<ul><li>one</li><li>two</li></ul>", "\u2022 one\n\u2022 two\n"},
                      PlainCase{"<ol><li>one</li><li>two</li></ol>", "1. one\n2. two\n"},
                      PlainCase{"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a\tb\nc\n"},
                      PlainCase{"<span style='display:none'>hidden</span>seen", "seen"},
                      PlainCase{"<span style='display:block'>a</span>b", "a\nb"},
                      PlainCase{"<!-- note -->text", "text"},
                      PlainCase{"<style>p{color:red}</style> Hello", "Hello"}));

TEST(StyledTextStyleTest, TagsGiveTheirLook) {
  StyledText text = read(
      "<b>B</b><strong>S</strong><i>I</i><em>E</em><u>U</u><s>X</s><a href='https://example.org/a'>L</a>"
      "<h1>H</h1>");
  EXPECT_TRUE(attributesOf(text, "B").bold);
  EXPECT_TRUE(attributesOf(text, "S").bold);
  EXPECT_TRUE(attributesOf(text, "I").italic);
  EXPECT_TRUE(attributesOf(text, "E").italic);
  EXPECT_TRUE(attributesOf(text, "U").underline);
  EXPECT_TRUE(attributesOf(text, "X").strikethrough);
  EXPECT_EQ(attributesOf(text, "L").link, "https://example.org/a");
  EXPECT_TRUE(attributesOf(text, "H").bold);
  // h1 doubles the default size: 12 × 2 = 24.
  EXPECT_DOUBLE_EQ(attributesOf(text, "H").fontSize, 24.0);
  EXPECT_DOUBLE_EQ(attributesOf(text, "B").fontSize, 12.0);
}

TEST(StyledTextStyleTest, NestingCombinesTheLooks) {
  StyledText text = read("<b>bold <i>both</i></b> none");
  EXPECT_TRUE(attributesOf(text, "bold").bold);
  EXPECT_FALSE(attributesOf(text, "bold").italic);
  EXPECT_TRUE(attributesOf(text, "both").bold);
  EXPECT_TRUE(attributesOf(text, "both").italic);
  EXPECT_FALSE(attributesOf(text, "none").bold);
}

TEST(StyledTextStyleTest, FontElementAttributes) {
  StyledText text = read("<font color='#00ff00' size='5' face='Georgia, serif'>g</font><font color='red'>r</font>");
  EXPECT_EQ(attributesOf(text, "g").foregroundColor, (Color{0, 1, 0, 1}));
  // Size 5 on HTML's scale of 1 to 7 is one and a half times the default: 12 × 1.5 = 18.
  EXPECT_DOUBLE_EQ(attributesOf(text, "g").fontSize, 18.0);
  EXPECT_EQ(attributesOf(text, "g").fontFamily, "Georgia");
  EXPECT_EQ(attributesOf(text, "r").foregroundColor, (Color{1, 0, 0, 1}));
}

TEST(StyledTextStyleTest, InlineStyles) {
  StyledText text = read(
      "<span style=\"color: rgb(0, 0, 255); font-size: 20px; font-weight: 700; font-style: italic\">a</span>"
      "<span style='font-size: 15pt; text-decoration: underline line-through'>b</span>"
      "<span style='font-size: 17.0'>c</span>"
      "<span style='font-size: 17.0'><span style='font-size: 2em'>d</span></span>"
      "<span style='font-weight: 400'><b style='font-weight: normal'>e</b></span>"
      "<span style='color: #abc'>f</span>");
  TextAttributes a = attributesOf(text, "a");
  EXPECT_EQ(a.foregroundColor, (Color{0, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(a.fontSize, 20.0);
  EXPECT_TRUE(a.bold);
  EXPECT_TRUE(a.italic);
  TextAttributes b = attributesOf(text, "b");
  // A point is 4/3 of a CSS pixel, so 15pt gives 15 × 4 / 3 = 20.
  EXPECT_DOUBLE_EQ(b.fontSize, 20.0);
  EXPECT_TRUE(b.underline);
  EXPECT_TRUE(b.strikethrough);
  EXPECT_DOUBLE_EQ(attributesOf(text, "c").fontSize, 17.0);
  // The em counts from the parent's size: 17 × 2 = 34.
  EXPECT_DOUBLE_EQ(attributesOf(text, "d").fontSize, 34.0);
  EXPECT_FALSE(attributesOf(text, "e").bold);
  EXPECT_EQ(attributesOf(text, "f").foregroundColor, *Color::fromHex("#AABBCC"));
}

TEST(StyledTextStyleTest, StyleSheetsCascadeBySpecificityThenOrder) {
  StyledText text = read(
      "<style>"
      "/* comment { color: red } */"
      "@font-face { font-family: X; src: url(x.ttf); }"
      "@media print { p { color: red } }"
      "p { color: #010203; font-size: 10px }"
      "p { font-size: 11px }"
      ".note { color: #00ff00 }"
      "#main { color: #0000ff }"
      "div > p.deep { font-style: italic }"
      "section p { font-weight: bold }"
      "p:hover { color: #ff00ff }"
      "span { color: #123456 !important }"
      "</style>"
      "<p>plain</p><p class='note'>classy</p><p class='note' id='main'>ided</p>"
      "<div><p class='deep'>child</p></div><div><section><p class='deep'>grandchild</p></section></div>"
      "<p><span style='color: #ffffff'>forced</span></p>");
  // Two p rules of equal weight match here: the later one sets the size to 11, and the colour it
  // does not mention stays from the first. The p:hover rule would outrank both, so the colour also
  // shows that it does not apply.
  EXPECT_EQ(attributesOf(text, "plain").foregroundColor, *Color::fromHex("#010203"));
  EXPECT_DOUBLE_EQ(attributesOf(text, "plain").fontSize, 11.0);
  EXPECT_EQ(attributesOf(text, "classy").foregroundColor, (Color{0, 1, 0, 1}));
  EXPECT_EQ(attributesOf(text, "ided").foregroundColor, (Color{0, 0, 1, 1}));
  // "div > p.deep" needs the div as direct parent, but around "grandchild" a section stands
  // between; "section p" accepts an ancestor at any distance.
  EXPECT_TRUE(attributesOf(text, "child").italic);
  EXPECT_FALSE(attributesOf(text, "child").bold);
  EXPECT_FALSE(attributesOf(text, "grandchild").italic);
  EXPECT_TRUE(attributesOf(text, "grandchild").bold);
  // !important lifts a sheet rule above the style attribute, which otherwise wins.
  EXPECT_EQ(attributesOf(text, "forced").foregroundColor, *Color::fromHex("#123456"));
}

TEST(StyledTextStyleTest, UnknownElementsAreInlineAndMatchByName) {
  StyledText text = read("<style>om-note { font-weight: bold } .x { font-style: italic }</style>"
                         "a <om-note class='x'>custom</om-note> b");
  EXPECT_EQ(text.string(), "a custom b");
  EXPECT_TRUE(attributesOf(text, "custom").bold);
  EXPECT_TRUE(attributesOf(text, "custom").italic);
  EXPECT_FALSE(attributesOf(text, "b").bold);
}

TEST(StyledTextStyleTest, DirectionFromTheDirAttributeAndCSS) {
  StyledText text = read("<html dir=\"rtl\"><body>r<span dir='ltr'>l</span><p style='direction: ltr'>c</p></body></html>");
  EXPECT_EQ(attributesOf(text, "r").direction, WritingDirection::rightToLeft);
  EXPECT_EQ(attributesOf(text, "l").direction, WritingDirection::leftToRight);
  EXPECT_EQ(attributesOf(text, "c").direction, WritingDirection::leftToRight);
}

TEST(StyledTextFailureTest, TextThatIsNotUTF8IsRefused) {
  // 0xC3 opens a two-byte sequence, but 0x28 is a plain "(" and no continuation byte.
  EXPECT_EQ(StyledText::fromHTML("<p>\xc3\x28</p>"), std::nullopt);
  EXPECT_EQ(StyledText::fromHTML("\xed\xa0\x80"), std::nullopt);  // an encoded surrogate
}

TEST(StyledTextFailureTest, OversizedDocumentIsRefused) {
  std::string huge((16u << 20) + 1, 'a');
  EXPECT_EQ(StyledText::fromHTML(huge), std::nullopt);
}

TEST(StyledTextFailureTest, DeepNestingIsReadWithoutExhaustingTheStack) {
  std::string html;
  // These 20,000 opening tags use up the whole allowance of "<", so end tags are left out. The
  // 10,000 divs end at the same place and give one line feed together. The factors of 1.0001
  // multiply to about 2.7, so the font size stays ordinary.
  for (int i = 0; i < 20000; ++i) html += i % 2 == 0 ? "<div>" : "<span style='font-size: 1.0001em'>";
  html += "deep";
  auto text = StyledText::fromHTML(html);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->string(), "deep\n");
}

TEST(StyledTextFailureTest, TooManyTagsAreRefused) {
  std::string html;
  for (int i = 0; i < 20001; ++i) html += "<br>";
  EXPECT_EQ(StyledText::fromHTML(html), std::nullopt);
  // `htmlToAttributed` answers the same refusal with an empty text instead of nothing.
  EXPECT_EQ(String::htmlToAttributed(html), StyledText{});
}

/// Reads `html` and fails the test when that took longer than `limit`, scaled by the build's
/// sanitizer slowdown. The limits are far above what the bounded reader needs on a loaded machine,
/// and far below what the unbounded cases cost (minutes, and as many times more under a
/// sanitizer): they catch a lost bound, not a slower machine.
std::optional<StyledText> readWithin(const std::string& html, std::chrono::milliseconds limit) {
  auto started = testing::ThreadCpuClock::now();
  auto text = StyledText::fromHTML(html);
  // The time is compared after the reader returns, so a lost bound is reported late, not cut
  // short.
  EXPECT_LT(testing::ThreadCpuClock::now() - started, limit * testing::kSanitizerSlowdown) << html.size() << " bytes";
  return text;
}

// A count of 2 gives "<p a0=1 a1=1>x</p>". The numbers keep the names distinct, since an HTML
// parser drops a repeated attribute. Callers that put another attribute first cut off the leading
// "<p " and write their own start of the tag.
std::string tagWithAttributes(std::size_t count, std::string_view prefix = "a") {
  std::string tag = "<p";
  for (std::size_t i = 0; i < count; ++i) tag += " " + std::string(prefix) + std::to_string(i) + "=1";
  return tag + ">x</p>";
}

TEST(StyledTextFailureTest, TooManyAttributesAreRefusedBeforeParsing) {
  using namespace std::chrono_literals;
  // One tag: 10k, 20k, 40k and 200k attributes took 0.33 s, 1.1 s, 4.5 s and 277 s to parse.
  for (std::size_t count : {1001u, 10000u, 20000u, 40000u, 200000u}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(readWithin(tagWithAttributes(count), 10s), std::nullopt);
  }
  // Counted as the tokenizer will see them: a quoted ">" does not end the tag, an unquoted one
  // does, valueless names count, and so do end tags.
  std::string quoted = "<p title='>' " + tagWithAttributes(1000).substr(3);
  // The title and 1,000 numbered attributes make 1,001; a count that stopped at the quoted ">"
  // would see one.
  EXPECT_EQ(StyledText::fromHTML(quoted), std::nullopt);
  std::string bare = "<p";
  for (int i = 0; i < 1001; ++i) bare += " b" + std::to_string(i);
  EXPECT_EQ(StyledText::fromHTML(bare + ">x"), std::nullopt);
  EXPECT_EQ(StyledText::fromHTML("<p>x</p" + bare.substr(2) + ">"), std::nullopt);
  // In all: 200 tags of 600 attributes each.
  std::string many;
  // Each tag stays below the 1,000 accepted further down, so the refusal must come from the sum,
  // 200 × 600 = 120,000.
  for (int i = 0; i < 200; ++i) many += tagWithAttributes(600);
  EXPECT_EQ(readWithin(many, 10s), std::nullopt);

  // Within the bounds the document is read.
  auto full = readWithin(tagWithAttributes(1000), 10s);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->string(), "x\n");
  // The title and 999 others fill the first tag to 1,000. The second tag has three more, so a
  // count that ran on between tags would reach 1,003.
  std::string split = "<p title='a' " + tagWithAttributes(999).substr(3) + "<p a=\"1>2\" b c>y";
  auto tricky = StyledText::fromHTML(split);
  ASSERT_TRUE(tricky.has_value());
  EXPECT_EQ(tricky->string(), "x\ny\n");
}

TEST(StyledTextFailureTest, LargeStyleSheetsFailFastOrCascadeInNearLinearTime) {
  using namespace std::chrono_literals;
  auto sheet = [](int rules, auto selector) {
    std::string css = "<style>";
    for (int i = 0; i < rules; ++i) css += selector(i) + " { color: #0000ff }\n";
    return css + "</style>";
  };
  // The next p closes the one before, so end tags are left out: 19,000 paragraphs cost 19,000 "<",
  // under the limit of 20,000, where closed ones would cost 38,000. Classes are dealt out in turn,
  // so with 9,000 of them w8999 and w17999 share c8999.
  auto paragraphs = [](int count, int classes) {
    std::string body;
    for (int i = 0; i < count; ++i) body += "<p class=c" + std::to_string(i % classes) + ">w" + std::to_string(i) + " ";
    return body;
  };
  auto byClass = [](int i) { return ".c" + std::to_string(i); };
  // 40k rules over 19k elements (about 900 KB) took 77 s: past the rule bound, refused.
  EXPECT_EQ(readWithin(sheet(40000, byClass) + paragraphs(19000, 40000), 30s), std::nullopt);

  // 9,000 class rules over 19,000 elements: each element meets only its own rule. Trying every
  // rule on every element would take 171M selector matches, far past the matching budget (which
  // refuses the sheet below), so reading it at all shows the rules are looked up by class.
  const std::string body = paragraphs(19000, 9000);
  auto styled = StyledText::fromHTML(sheet(9000, byClass) + "<style>.c8999 { font-weight: bold }</style>" + body);
  ASSERT_TRUE(styled.has_value());
  EXPECT_EQ(attributesOf(*styled, "w8999").foregroundColor, (Color{0, 0, 1, 1}));
  EXPECT_TRUE(attributesOf(*styled, "w8999").bold);
  EXPECT_FALSE(attributesOf(*styled, "w8998").bold);

  // 9,000 rules every element may match: the matching budget runs out, refused.
  auto byType = [](int i) { return "p" + std::string(i % 2 == 0 ? "" : " "); };
  EXPECT_EQ(readWithin(sheet(9000, byType) + paragraphs(19000, 1), 30s), std::nullopt);
}

TEST(StyledTextFailureTest, MalformedMarkupIsReadAsABrowserWould) {
  EXPECT_EQ(read("<b>unclosed <i>tags").string(), "unclosed tags");
  EXPECT_TRUE(attributesOf(read("<b>unclosed <i>tags"), "tags").italic);
  EXPECT_EQ(read("<p>a<p>b").string(), "a\nb\n");
  // End tags with nothing open leave neither text nor a line feed.
  EXPECT_EQ(read("</p>stray</b>").string(), "stray");
  // The unfinished rule ends with its style element and does not swallow the paragraph after it.
  EXPECT_EQ(read("<style>p { color: </style><p>x</p>").string(), "x\n");
}

}  // namespace
}  // namespace omcore
