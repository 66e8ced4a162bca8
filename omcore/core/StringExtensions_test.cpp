/*
 * Exercises the text operations from plain string handling up to styled text. One table of entity
 * and code point pairs drives the lookup, in-text decoding and parser-agreement tests, and a
 * parameterized suite covers references that are malformed, out of range or nested. Later tests
 * treat text as user-perceived characters, then check the HTML documents built for the reader and
 * the runs that come back. Most tests are independent, but the one about direction changes the
 * host's layout direction and has to set it back, because later tests run in the same process.
 */
#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/ICUText.h"

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gumbo.h>

#include "omcore/platform/LayoutDirection.h"

namespace omcore {
namespace {

using String::decodingHTMLEntities;

using detail::utf8;

// The entity is written as the whole reference, "&" and ";" included, because that is the key form
// of the table under test. One code point is enough, since no entry stands for a sequence of
// characters.
struct EntityCase {
  const char* entity;
  char32_t codePoint;
};

// Every entry of the table: the HTML 4.01 entities in code-point order, "&apos;", and the
// Windows-1252 readings of 128 to 159.
const EntityCase kEntities[] = {
    {"&quot;", 0x0022},
    {"&amp;", 0x0026},
    {"&lt;", 0x003C},
    {"&gt;", 0x003E},
    {"&nbsp;", 0x00A0},
    {"&iexcl;", 0x00A1},
    {"&cent;", 0x00A2},
    {"&pound;", 0x00A3},
    {"&curren;", 0x00A4},
    {"&yen;", 0x00A5},
    {"&brvbar;", 0x00A6},
    {"&sect;", 0x00A7},
    {"&uml;", 0x00A8},
    {"&copy;", 0x00A9},
    {"&ordf;", 0x00AA},
    {"&laquo;", 0x00AB},
    {"&not;", 0x00AC},
    {"&shy;", 0x00AD},
    {"&reg;", 0x00AE},
    {"&macr;", 0x00AF},
    {"&deg;", 0x00B0},
    {"&plusmn;", 0x00B1},
    {"&sup2;", 0x00B2},
    {"&sup3;", 0x00B3},
    {"&acute;", 0x00B4},
    {"&micro;", 0x00B5},
    {"&para;", 0x00B6},
    {"&middot;", 0x00B7},
    {"&cedil;", 0x00B8},
    {"&sup1;", 0x00B9},
    {"&ordm;", 0x00BA},
    {"&raquo;", 0x00BB},
    {"&frac14;", 0x00BC},
    {"&frac12;", 0x00BD},
    {"&frac34;", 0x00BE},
    {"&iquest;", 0x00BF},
    {"&Agrave;", 0x00C0},
    {"&Aacute;", 0x00C1},
    {"&Acirc;", 0x00C2},
    {"&Atilde;", 0x00C3},
    {"&Auml;", 0x00C4},
    {"&Aring;", 0x00C5},
    {"&AElig;", 0x00C6},
    {"&Ccedil;", 0x00C7},
    {"&Egrave;", 0x00C8},
    {"&Eacute;", 0x00C9},
    {"&Ecirc;", 0x00CA},
    {"&Euml;", 0x00CB},
    {"&Igrave;", 0x00CC},
    {"&Iacute;", 0x00CD},
    {"&Icirc;", 0x00CE},
    {"&Iuml;", 0x00CF},
    {"&ETH;", 0x00D0},
    {"&Ntilde;", 0x00D1},
    {"&Ograve;", 0x00D2},
    {"&Oacute;", 0x00D3},
    {"&Ocirc;", 0x00D4},
    {"&Otilde;", 0x00D5},
    {"&Ouml;", 0x00D6},
    {"&times;", 0x00D7},
    {"&Oslash;", 0x00D8},
    {"&Ugrave;", 0x00D9},
    {"&Uacute;", 0x00DA},
    {"&Ucirc;", 0x00DB},
    {"&Uuml;", 0x00DC},
    {"&Yacute;", 0x00DD},
    {"&THORN;", 0x00DE},
    {"&szlig;", 0x00DF},
    {"&agrave;", 0x00E0},
    {"&aacute;", 0x00E1},
    {"&acirc;", 0x00E2},
    {"&atilde;", 0x00E3},
    {"&auml;", 0x00E4},
    {"&aring;", 0x00E5},
    {"&aelig;", 0x00E6},
    {"&ccedil;", 0x00E7},
    {"&egrave;", 0x00E8},
    {"&eacute;", 0x00E9},
    {"&ecirc;", 0x00EA},
    {"&euml;", 0x00EB},
    {"&igrave;", 0x00EC},
    {"&iacute;", 0x00ED},
    {"&icirc;", 0x00EE},
    {"&iuml;", 0x00EF},
    {"&eth;", 0x00F0},
    {"&ntilde;", 0x00F1},
    {"&ograve;", 0x00F2},
    {"&oacute;", 0x00F3},
    {"&ocirc;", 0x00F4},
    {"&otilde;", 0x00F5},
    {"&ouml;", 0x00F6},
    {"&divide;", 0x00F7},
    {"&oslash;", 0x00F8},
    {"&ugrave;", 0x00F9},
    {"&uacute;", 0x00FA},
    {"&ucirc;", 0x00FB},
    {"&uuml;", 0x00FC},
    {"&yacute;", 0x00FD},
    {"&thorn;", 0x00FE},
    {"&yuml;", 0x00FF},
    {"&OElig;", 0x0152},
    {"&oelig;", 0x0153},
    {"&Scaron;", 0x0160},
    {"&scaron;", 0x0161},
    {"&Yuml;", 0x0178},
    {"&fnof;", 0x0192},
    {"&circ;", 0x02C6},
    {"&tilde;", 0x02DC},
    {"&Alpha;", 0x0391},
    {"&Beta;", 0x0392},
    {"&Gamma;", 0x0393},
    {"&Delta;", 0x0394},
    {"&Epsilon;", 0x0395},
    {"&Zeta;", 0x0396},
    {"&Eta;", 0x0397},
    {"&Theta;", 0x0398},
    {"&Iota;", 0x0399},
    {"&Kappa;", 0x039A},
    {"&Lambda;", 0x039B},
    {"&Mu;", 0x039C},
    {"&Nu;", 0x039D},
    {"&Xi;", 0x039E},
    {"&Omicron;", 0x039F},
    {"&Pi;", 0x03A0},
    {"&Rho;", 0x03A1},
    {"&Sigma;", 0x03A3},
    {"&Tau;", 0x03A4},
    {"&Upsilon;", 0x03A5},
    {"&Phi;", 0x03A6},
    {"&Chi;", 0x03A7},
    {"&Psi;", 0x03A8},
    {"&Omega;", 0x03A9},
    {"&alpha;", 0x03B1},
    {"&beta;", 0x03B2},
    {"&gamma;", 0x03B3},
    {"&delta;", 0x03B4},
    {"&epsilon;", 0x03B5},
    {"&zeta;", 0x03B6},
    {"&eta;", 0x03B7},
    {"&theta;", 0x03B8},
    {"&iota;", 0x03B9},
    {"&kappa;", 0x03BA},
    {"&lambda;", 0x03BB},
    {"&mu;", 0x03BC},
    {"&nu;", 0x03BD},
    {"&xi;", 0x03BE},
    {"&omicron;", 0x03BF},
    {"&pi;", 0x03C0},
    {"&rho;", 0x03C1},
    {"&sigmaf;", 0x03C2},
    {"&sigma;", 0x03C3},
    {"&tau;", 0x03C4},
    {"&upsilon;", 0x03C5},
    {"&phi;", 0x03C6},
    {"&chi;", 0x03C7},
    {"&psi;", 0x03C8},
    {"&omega;", 0x03C9},
    {"&thetasym;", 0x03D1},
    {"&upsih;", 0x03D2},
    {"&piv;", 0x03D6},
    {"&ensp;", 0x2002},
    {"&emsp;", 0x2003},
    {"&thinsp;", 0x2009},
    {"&zwnj;", 0x200C},
    {"&zwj;", 0x200D},
    {"&lrm;", 0x200E},
    {"&rlm;", 0x200F},
    {"&ndash;", 0x2013},
    {"&mdash;", 0x2014},
    {"&lsquo;", 0x2018},
    {"&rsquo;", 0x2019},
    {"&sbquo;", 0x201A},
    {"&ldquo;", 0x201C},
    {"&rdquo;", 0x201D},
    {"&bdquo;", 0x201E},
    {"&dagger;", 0x2020},
    {"&Dagger;", 0x2021},
    {"&bull;", 0x2022},
    {"&hellip;", 0x2026},
    {"&permil;", 0x2030},
    {"&prime;", 0x2032},
    {"&Prime;", 0x2033},
    {"&lsaquo;", 0x2039},
    {"&rsaquo;", 0x203A},
    {"&oline;", 0x203E},
    {"&frasl;", 0x2044},
    {"&euro;", 0x20AC},
    {"&image;", 0x2111},
    {"&weierp;", 0x2118},
    {"&real;", 0x211C},
    {"&trade;", 0x2122},
    {"&alefsym;", 0x2135},
    {"&larr;", 0x2190},
    {"&uarr;", 0x2191},
    {"&rarr;", 0x2192},
    {"&darr;", 0x2193},
    {"&harr;", 0x2194},
    {"&crarr;", 0x21B5},
    {"&lArr;", 0x21D0},
    {"&uArr;", 0x21D1},
    {"&rArr;", 0x21D2},
    {"&dArr;", 0x21D3},
    {"&hArr;", 0x21D4},
    {"&forall;", 0x2200},
    {"&part;", 0x2202},
    {"&exist;", 0x2203},
    {"&empty;", 0x2205},
    {"&nabla;", 0x2207},
    {"&isin;", 0x2208},
    {"&notin;", 0x2209},
    {"&ni;", 0x220B},
    {"&prod;", 0x220F},
    {"&sum;", 0x2211},
    {"&minus;", 0x2212},
    {"&lowast;", 0x2217},
    {"&radic;", 0x221A},
    {"&prop;", 0x221D},
    {"&infin;", 0x221E},
    {"&ang;", 0x2220},
    {"&and;", 0x2227},
    {"&or;", 0x2228},
    {"&cap;", 0x2229},
    {"&cup;", 0x222A},
    {"&int;", 0x222B},
    {"&there4;", 0x2234},
    {"&sim;", 0x223C},
    {"&cong;", 0x2245},
    {"&asymp;", 0x2248},
    {"&ne;", 0x2260},
    {"&equiv;", 0x2261},
    {"&le;", 0x2264},
    {"&ge;", 0x2265},
    {"&sub;", 0x2282},
    {"&sup;", 0x2283},
    {"&nsub;", 0x2284},
    {"&sube;", 0x2286},
    {"&supe;", 0x2287},
    {"&oplus;", 0x2295},
    {"&otimes;", 0x2297},
    {"&perp;", 0x22A5},
    {"&sdot;", 0x22C5},
    {"&lceil;", 0x2308},
    {"&rceil;", 0x2309},
    {"&lfloor;", 0x230A},
    {"&rfloor;", 0x230B},
    {"&lang;", 0x2329},
    {"&rang;", 0x232A},
    {"&loz;", 0x25CA},
    {"&spades;", 0x2660},
    {"&clubs;", 0x2663},
    {"&hearts;", 0x2665},
    {"&diams;", 0x2666},
    {"&apos;", 0x0027},
    {"&#128;", 0x20AC},
    {"&#130;", 0x201A},
    {"&#131;", 0x0192},
    {"&#132;", 0x201E},
    {"&#133;", 0x2026},
    {"&#134;", 0x2020},
    {"&#135;", 0x2021},
    {"&#136;", 0x02C6},
    {"&#138;", 0x0160},
    {"&#139;", 0x2039},
    {"&#140;", 0x0152},
    {"&#142;", 0x017D},
    {"&#145;", 0x2018},
    {"&#146;", 0x2019},
    {"&#147;", 0x201C},
    {"&#148;", 0x201D},
    {"&#149;", 0x2022},
    {"&#150;", 0x2013},
    {"&#151;", 0x2014},
    {"&#152;", 0x02DC},
    {"&#153;", 0x2122},
    {"&#154;", 0x0161},
    {"&#155;", 0x203A},
    {"&#156;", 0x0153},
    {"&#158;", 0x017E},
    {"&#159;", 0x0178},
};

// The equal sizes together with a successful lookup of each listed entry rule out extra keys. A
// name listed twice by mistake would make the array longer than the map and fail as well. The
// literal 279 is 252 named entities, plus "&apos;", plus 26 numeric references, so removing the
// same entry from both sides is still noticed.
TEST(CharacterEntitiesTest, HoldsExactlyTheListedEntries) {
  const auto& table = String::characterEntities();
  EXPECT_EQ(table.size(), std::size(kEntities));
  EXPECT_EQ(table.size(), 279u);
  for (const auto& entry : kEntities) {
    auto found = table.find(entry.entity);
    // This has to be an ASSERT, because the next line dereferences the iterator and an end
    // iterator must not be read.
    ASSERT_NE(found, table.end()) << entry.entity;
    EXPECT_EQ(static_cast<std::uint32_t>(found->second), static_cast<std::uint32_t>(entry.codePoint)) << entry.entity;
  }
}

// The letters on both sides show that a reference is found inside running text and that its
// neighbours survive: "x&amp;y" must give "x&y". The numeric entries pass through here too, so
// "x&#128;y" has to give the euro sign and not the control character U+0080.
TEST(CharacterEntitiesTest, EveryEntryDecodesInText) {
  for (const auto& entry : kEntities) {
    std::string text = std::string("x") + entry.entity + "y";
    EXPECT_EQ(decodingHTMLEntities(text), "x" + utf8(entry.codePoint) + "y") << entry.entity;
  }
}

// An independent reading of the names: an HTML parser's own reference table. HTML 5 moved
// "&lang;" and "&rang;" to the mathematical angle brackets; every other HTML 4.01 name kept its
// character.
TEST(CharacterEntitiesTest, NamedEntriesAgreeWithAnHTMLParser) {
  int compared = 0;
  for (const auto& entry : kEntities) {
    std::string entity = entry.entity;
    // The search from position 0 is a starts-with test that leaves out the numeric references, as
    // this test is about names. The two angle brackets are left out because the parser follows the
    // newer standard for them.
    if (entity.rfind("&#", 0) == 0 || entity == "&lang;" || entity == "&rang;") continue;
    std::string document = "<p>" + entity + "</p>";
    GumboOutput* output = gumbo_parse(document.c_str());
    // The parser builds a full tree even from a fragment: the root's child 0 is the head and child
    // 1 is the body. The fixed indices hold because the document is a single paragraph with
    // nothing around it; white space or a second element would shift them.
    const GumboNode* body = static_cast<const GumboNode*>(output->root->v.element.children.data[1]);
    const GumboNode* paragraph = static_cast<const GumboNode*>(body->v.element.children.data[0]);
    const GumboNode* text = static_cast<const GumboNode*>(paragraph->v.element.children.data[0]);
    EXPECT_EQ(std::string(text->v.text.text), utf8(entry.codePoint)) << entity;
    // The text node lives inside the parser's output, so the comparison has to come before this
    // release.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    ++compared;
  }
  // The count guards the skip condition. If it began to pass over more entries than intended, the
  // loop would still succeed while checking less, and only this number would show it.
  EXPECT_EQ(compared, 251);  // 252 names + "&apos;", less the two angle brackets
}

// Absence matters because lookup is exact, and a missing key sends a numeric reference to the
// plain number rule. The list takes a sample of each kind: the gaps in the 128 to 159 range, a
// hexadecimal and a zero-padded spelling of 128, names in the wrong case, and 160, which lies just
// past the range.
TEST(CharacterEntitiesTest, HasNoHexadecimalZeroPaddedOrGapKeys) {
  const auto& table = String::characterEntities();
  for (const char* absent : {"&#129;", "&#137;", "&#141;", "&#143;", "&#144;", "&#157;", "&#x80;", "&#0128;",
                             "&AMP;", "&Apos;", "&#160;"}) {
    EXPECT_EQ(table.count(absent), 0u) << absent;
  }
}

// The expected text is a std::string, not a C string, because some results hold a zero byte: "&#;"
// decodes to the single character U+0000, and a pointer to characters would end before it.
struct DecodeCase {
  const char* input;
  std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the struct. It makes a failing case show its input instead of a dump of the
// object's bytes.
void PrintTo(const DecodeCase& value, std::ostream* os) { *os << "'" << value.input << "'"; }

class DecodingHTMLEntitiesTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodingHTMLEntitiesTest, Decodes) {
  EXPECT_EQ(decodingHTMLEntities(GetParam().input), GetParam().expected);
}

// Several cases come in contrasting pairs. "&#150;" is a table key and gives an en dash, while
// "&#0150;" is not a key and is read as the number 150, U+0096. "&#1114112;" is 0x110000, one past
// the last code point, so it stays as written, as does "&#4294967296;", which is 2 to the power
// 32. "&#-65;" stays too, but "&#-0;" has the value zero and decodes. In "x &amp y &lt; z" the
// unfinished reference must not swallow the complete one after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodingHTMLEntitiesTest,
    ::testing::Values(
        DecodeCase{"plain text, no references", "plain text, no references"},
        DecodeCase{"", ""},
        DecodeCase{"&&amp;", "&&"},
        DecodeCase{"a & b", "a & b"},
        DecodeCase{"AT&T rules; ok", "AT&T rules; ok"},
        DecodeCase{"&lt;b&gt;", "<b>"},
        DecodeCase{"&amp;lt;", "&lt;"},
        DecodeCase{"&#65;", "A"},
        DecodeCase{"&#x41;", "A"},
        DecodeCase{"&#X41;", "A"},
        DecodeCase{"&#65abc;", "A"},
        DecodeCase{"&#0150;", "\u0096"},
        DecodeCase{"&#150;", "\u2013"},
        DecodeCase{"&#137;", "\u0089"},
        DecodeCase{"&#129;", "\u0081"},
        DecodeCase{"&#;", std::string(1, '\0')},
        DecodeCase{"&#x;", std::string(1, '\0')},
        DecodeCase{"&#xD800;", "&#xD800;"},
        DecodeCase{"&#1114112;", "&#1114112;"},
        DecodeCase{"&#x10FFFF;", "\U0010FFFF"},
        DecodeCase{"&#x1F600;", "\U0001F600"},
        DecodeCase{"&#4294967296;", "&#4294967296;"},
        DecodeCase{"&#-65;", "&#-65;"},
        DecodeCase{"&#-0;", std::string(1, '\0')},
        DecodeCase{"&#x0x41;", "A"},
        DecodeCase{"&# 65;", "A"},
        DecodeCase{"&AMP;", "&AMP;"},
        DecodeCase{"&Agrave;&agrave;", "\u00C0\u00E0"},
        DecodeCase{"&apos;&quot;", "'\""},
        DecodeCase{"caf&eacute; &euro;5 &copy; 2026", "caf\u00e9 \u20ac5 \u00a9 2026"},
        DecodeCase{"&amp", "&amp"},
        DecodeCase{"x &amp y &lt; z", "x &amp y < z"},
        DecodeCase{"&unknown;&amp;", "&unknown;&"},
        DecodeCase{"\u00e9&nbsp;\u4e2d", "\u00e9\u00a0\u4e2d"},
        DecodeCase{"a;b&c", "a;b&c"}));

// The decimal 150 and the hexadecimal 96 are the same number, yet the results differ: "&#150;" is
// found as a key and gives U+2013, while "&#x96;" is no key and gives U+0096. Asking the number
// rule first would turn the first result into a control character.
TEST(DecodeTest, TableGoesBeforeTheNumericRule) {
  EXPECT_EQ(String::decode("&#150;"), "\u2013");
  EXPECT_EQ(String::decode("&#x96;"), "\u0096");
  EXPECT_EQ(String::decode("&nosuch;"), std::nullopt);
  EXPECT_EQ(String::decode("&#x41;"), "A");
}

// The edges come in pairs: DFFF is the last surrogate and is refused, E000 is the next value and
// is accepted. 110000 is one past the largest code point, and nine F digits need 36 bits. An empty
// text has no digits, so it reads as 0 and gives a string holding one zero byte, which is
// different from nothing.
TEST(DecodeNumericTest, ReadsAsTheUnsignedConversionDoes) {
  EXPECT_EQ(String::decodeNumeric("65", 10), "A");
  EXPECT_EQ(String::decodeNumeric("  +65", 10), "A");
  EXPECT_EQ(String::decodeNumeric("0x41", 16), "A");
  EXPECT_EQ(String::decodeNumeric("41zz", 16), "A");
  EXPECT_EQ(String::decodeNumeric("", 10), std::string(1, '\0'));
  EXPECT_EQ(String::decodeNumeric("DFFF", 16), std::nullopt);
  EXPECT_EQ(String::decodeNumeric("E000", 16), "\uE000");
  EXPECT_EQ(String::decodeNumeric("110000", 16), std::nullopt);
  EXPECT_EQ(String::decodeNumeric("FFFFFFFFF", 16), std::nullopt);
  EXPECT_EQ(String::decodeNumeric("-1", 10), std::nullopt);
}

TEST(AsciiLowercasedTest, LowersOnlyTheLettersAToZ) {
  // The byte escapes sit in their own literals because a hexadecimal escape takes as many hex
  // digits as follow. Written together, the "C" of "COLE" would be read as part of the escape
  // after it.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"HTTPS", "https"},
      {"Platform.Example.TEST:8443", "platform.example.test:8443"},
      {"/SHAREDBY/x_Y-1@[]", "/sharedby/x_y-1@[]"},
      {"", ""},
      // Letters outside ASCII and every non-letter byte stay as they are, whatever the locale.
      {"\xC3\x89" "COLE \xC4\xB0", "\xC3\x89" "cole \xC4\xB0"},
  };
  for (const auto& [text, lowered] : cases) EXPECT_EQ(detail::asciiLowercased(text), lowered) << text;
}

// The whole text has to be one of the words. Nothing is trimmed, so " yes" is false, and neither a
// shortened "y" nor a longer "truee" is accepted.
TEST(StringWordsTest, ToBool) {
  for (const char* yes : {"true", "TRUE", "1", "yes", "On", "oN"}) EXPECT_TRUE(String::toBool(yes)) << yes;
  for (const char* no : {" yes", "false", "0", "no", "off", "", "y", "truee"}) EXPECT_FALSE(String::toBool(no)) << no;
}

// Characters are dropped wherever they stand, not just at the ends, so "y-e-s" and "tr ue" both
// count as true. Spaces outside ASCII, U+00A0 and U+3000 here, are dropped as well.
TEST(StringWordsTest, BoolDropsWhiteSpaceAndPunctuation) {
  for (const char* yes : {" Yes. ", "TRUE!", "\t1\t", "\"true\"", "y-e-s", "tr ue", "\u00a0yes\u3000"}) {
    EXPECT_TRUE(String::bool_(yes)) << yes;
  }
  // These mark the limits of what is dropped: a tab goes but a line feed stays, so "yes\n" is
  // false, and "+" is a symbol rather than punctuation, so "yes+" is false. "on" is false here
  // although toBool accepts it, so the two functions can't be swapped.
  for (const char* no : {"no", "0", "false", "on", "yes\n", "", "yes+"}) EXPECT_FALSE(String::bool_(no)) << no;
}

// This is stricter than decodeNumeric: the whole text must be digits, so a leading space or "0x"
// gives nothing, although a plus sign is accepted. An empty text gives nothing instead of U+0000.
// The row of twenty F digits is wider than 64 bits and checks that overflow is refused and does
// not wrap to some other character.
TEST(StringWordsTest, ExactUnicodeString) {
  EXPECT_EQ(String::exactUnicodeString("e91f"), "\uE91F");
  EXPECT_EQ(String::exactUnicodeString("E91F"), "\uE91F");
  EXPECT_EQ(String::exactUnicodeString("+41"), "A");
  EXPECT_EQ(String::exactUnicodeString("1F600"), "\U0001F600");
  EXPECT_EQ(String::exactUnicodeString(""), std::nullopt);
  EXPECT_EQ(String::exactUnicodeString("-"), std::nullopt);
  EXPECT_EQ(String::exactUnicodeString("0x41"), std::nullopt);
  EXPECT_EQ(String::exactUnicodeString(" 41"), std::nullopt);
  EXPECT_EQ(String::exactUnicodeString("D800"), std::nullopt);
  EXPECT_EQ(String::exactUnicodeString("110000"), std::nullopt);
  EXPECT_EQ(String::exactUnicodeString("FFFFFFFFFFFFFFFFFFFF"), std::nullopt);
  EXPECT_EQ(String::exactUnicodeString("-1"), std::nullopt);
}

// The characters "=", "/" and "?" are legal in a query and stay, while "&" and "+" become %26 and
// %2B because a form reader would take them as a separator and a space. "é" is encoded byte by
// byte, as %C3%A9. An empty text gives an empty string, and nothing is kept for bytes that aren't
// UTF-8.
TEST(StringWordsTest, PercentageEncodedStringEscapesQuerySeparators) {
  EXPECT_EQ(String::percentageEncodedString("a b&c+d=e/f?g"), "a%20b%26c%2Bd=e/f?g");
  EXPECT_EQ(String::percentageEncodedString("caf\u00e9 #1"), "caf%C3%A9%20%231");
  EXPECT_EQ(String::percentageEncodedString(""), "");
  EXPECT_EQ(String::percentageEncodedString("\xff"), std::nullopt);
}

// A tag runs from "<" to the nearest ">" after it, whatever lies between. In "x<y<z>w" it
// therefore starts at the first "<" and takes "y<z" along, leaving "xw". In "1 < 2" no ">"
// follows, so the text stays whole. A line break inside a tag does not end it.
TEST(StringWordsTest, WithoutHtmlRemovesTagsOnly) {
  EXPECT_EQ(String::withoutHtml("<p>Hello <b>world</b></p>"), "Hello world");
  EXPECT_EQ(String::withoutHtml("a &amp; <br/>b"), "a &amp; b");
  EXPECT_EQ(String::withoutHtml("1 < 2"), "1 < 2");
  EXPECT_EQ(String::withoutHtml("x<y<z>w"), "xw");
  EXPECT_EQ(String::withoutHtml("<a\nhref='x'>link</a>"), "link");
  EXPECT_EQ(String::withoutHtml("no tags"), "no tags");
}

TEST(StringWordsTest, Domain) {
  EXPECT_EQ(String::domain("https://example.org/path"), "example.org/path");
  EXPECT_EQ(String::domain("example.org"), "example.org");
  EXPECT_EQ(String::domain("a://b://c"), "c");
  EXPECT_EQ(String::domain("https://"), "");
}

TEST(StringCharactersTest, GetStringWithPrefix) {
  EXPECT_EQ(String::getString("#abc:def", "#", ":"), "abc");
  EXPECT_EQ(String::getString("abc:def", "#", ":"), "abc");
  EXPECT_EQ(String::getString("abc:def", std::nullopt, ":"), "abc");
  EXPECT_EQ(String::getString("#abc", "#", ":"), std::nullopt);
  // An end character in first place gives an empty string. Nothing is returned only when the
  // character is missing, as in the line before, so callers can tell the two apart.
  EXPECT_EQ(String::getString(":x", std::nullopt, ":"), "");
  // The prefix is dropped by characters, so "#:" leaves "b:c", not a text starting at ":".
  EXPECT_EQ(String::getString("#:b:c", "#:", ":"), "b");
  // Characters are compared as a reader sees them: "é" precomposed matches "e" + combining acute.
  EXPECT_EQ(String::getString("caf\u00e9-x", std::nullopt, "e\u0301"), "caf");
  EXPECT_EQ(String::getString("cafe\u0301-x", std::nullopt, "\u00e9"), "caf");
  // A base letter does not match the same letter carrying a combining mark.
  EXPECT_EQ(String::getString("e\u0301x", std::nullopt, "e"), std::nullopt);
  // The prefix "e" is not dropped, because the first character of the text is "é", written as two
  // code points. Comparing bytes would drop the "e" and leave a stray accent at the start of the
  // result.
  EXPECT_EQ(String::getString("e\u0301xy", "e", "y"), "e\u0301x");
}

// The cut is at the first match, so later separators stay in the result: "a=b=c" gives "b=c". A
// separator at the very end gives an empty string, a missing one gives nothing. The last case
// places a flag, one character made of two code points, before the separator.
TEST(StringCharactersTest, GetStringAfter) {
  EXPECT_EQ(String::getString("key=value", "="), "value");
  EXPECT_EQ(String::getString("key=", "="), "");
  EXPECT_EQ(String::getString("key", "="), std::nullopt);
  EXPECT_EQ(String::getString("a=b=c", "="), "b=c");
  EXPECT_EQ(String::getString("\U0001F1E9\U0001F1EA|x", "|"), "x");
}

// The text holds six characters although it has ten code points: "a", "é" in one code point, "é"
// in two, a flag of two regional indicators, two people joined by U+200D, and "z". Index 5 is thus
// the last valid one and 6 the first past the end.
TEST(StringCharactersTest, CharacterAtIndexCountsUserPerceivedCharacters) {
  const std::string text = "a\u00e9e\u0301\U0001F1E9\U0001F1EA\U0001F468\u200D\U0001F469z";
  EXPECT_EQ(String::characterAtIndex(text, 0), "a");
  EXPECT_EQ(String::characterAtIndex(text, 1), "\u00e9");
  EXPECT_EQ(String::characterAtIndex(text, 2), "e\u0301");
  EXPECT_EQ(String::characterAtIndex(text, 3), "\U0001F1E9\U0001F1EA");
  EXPECT_EQ(String::characterAtIndex(text, 4), "\U0001F468\u200D\U0001F469");
  EXPECT_EQ(String::characterAtIndex(text, 5), "z");
  EXPECT_EQ(String::characterAtIndex(text, 6), std::nullopt);
  EXPECT_EQ(String::characterAtIndex(text, -1), std::nullopt);
  EXPECT_EQ(String::characterAtIndex("", 0), std::nullopt);
  // A carriage return followed by a line feed is one character under the grapheme rules, so index
  // 0 returns both bytes.
  EXPECT_EQ(String::characterAtIndex("\r\n", 0), "\r\n");
}

// An empty text is not equal to anything in an empty list, but it does match a list that holds an
// empty string. The last case compares the two spellings of "é", which differ in bytes and still
// have to match.
TEST(StringCharactersTest, IsEqualToAnyof) {
  EXPECT_TRUE(String::isEqualToAnyof("b", {"a", "b"}));
  EXPECT_FALSE(String::isEqualToAnyof("B", {"a", "b"}));
  EXPECT_FALSE(String::isEqualToAnyof("a", {}));
  EXPECT_FALSE(String::isEqualToAnyof("", {}));
  EXPECT_TRUE(String::isEqualToAnyof("", {""}));
  EXPECT_TRUE(String::isEqualToAnyof("caf\u00e9", {"cafe\u0301"}));
}

// The letters are counted over the whole text and both cases add up, so "yY" qualifies with its
// two letters. "yyyy" fails because it holds four, not because a pair can't be found in it.
TEST(StringCharactersTest, IsNotEmptyAndIsYYFormat) {
  EXPECT_TRUE(String::isNotEmpty("x"));
  EXPECT_FALSE(String::isNotEmpty(""));
  EXPECT_TRUE(String::isYYFormat("dd-MM-yy"));
  EXPECT_TRUE(String::isYYFormat("dd-MM-YY"));
  EXPECT_TRUE(String::isYYFormat("yY"));
  EXPECT_FALSE(String::isYYFormat("dd-MM-yyyy"));
  EXPECT_FALSE(String::isYYFormat("dd-MM-y"));
  EXPECT_FALSE(String::isYYFormat(""));
}

// -------------------------------------------------------------------------------------------------
// Styled text from HTML.

TEST(HTMLDocumentTest, FontDocument) {
  // The size is written with a decimal point even when it is whole, 17 as "17.0". The space after
  // the style element belongs to the document and stays when the text is empty.
  EXPECT_EQ(detail::htmlFontDocument("Hi <b>x</b>", 17),
            "<style>html *{font-size: 17.0;font-family: \"-apple-system\";}</style> Hi <b>x</b>");
  EXPECT_EQ(detail::htmlFontDocument("", 13.5),
            "<style>html *{font-size: 13.5;font-family: \"-apple-system\";}</style> ");
  EXPECT_EQ(std::string("font-family: \"-apple-system\";").size(), 29u);
}

TEST(HTMLDocumentTest, BodyDocument) {
  // The colour channel 0.5 becomes 127.5 when scaled by 255 and is cut to 127, which is 7F. The
  // opacity is not written. The caller's fragment comes after the body rule, so at equal
  // specificity its declarations win.
  EXPECT_EQ(detail::htmlBodyDocument("Hi", 17, Color{1, 0.5, 0, 1}, "@font-face{font-family:X}", false),
            "<html dir=\"ltr\"><head><style type = \"text/css\">body { color: #FF7F00; font-size: 17.0; }"
            "@font-face{font-family:X}</style></head><body>Hi</body></html>");
  // Without a colour the whole declaration is left out, so the reader's own default stays in
  // force.
  EXPECT_EQ(detail::htmlBodyDocument("Hi", 12.25, std::nullopt, "", true),
            "<html dir=\"rtl\"><head><style type = \"text/css\">body { font-size: 12.25; }</style></head>"
            "<body>Hi</body></html>");
}

// The colour cases cover rounding and range: 0.5 is cut down to 7F, not rounded up to 80; 128/255
// must come back as exactly 80 despite the division; and channels outside 0 to 1 are held to 00
// and FF. The opacity of 0.2 leaves no trace in the six digits.
TEST(HTMLDocumentTest, PointSizesAndColourHex) {
  EXPECT_EQ(detail::pointSizeText(17), "17.0");
  EXPECT_EQ(detail::pointSizeText(13.5), "13.5");
  EXPECT_EQ(detail::pointSizeText(0), "0.0");
  EXPECT_EQ(detail::pointSizeText(0.1), "0.1");
  EXPECT_EQ(detail::colorHexString(Color{1, 1, 1, 1}), "FFFFFF");
  EXPECT_EQ(detail::colorHexString(Color{0.5, 0, 0, 1}), "7F0000");
  EXPECT_EQ(detail::colorHexString(Color{128.0 / 255, 1.0 / 255, 254.0 / 255, 0.2}), "8001FE");
  EXPECT_EQ(detail::colorHexString(Color{-1, 2, 0, 1}), "00FF00");
}

// The line feed at the end comes from the closing paragraph, which ends its line. The number of
// runs is asserted before any is indexed, so a wrong result fails cleanly and doesn't read past
// the end.
TEST(HTMLAttributedTest, HtmlToAttributedReadsTheDocument) {
  StyledText text = String::htmlToAttributed("<p>Hello <b>bold</b></p>");
  EXPECT_EQ(text.string(), "Hello bold\n");
  ASSERT_GE(text.runs().size(), 2u);
  EXPECT_FALSE(text.runs()[0].attributes.bold);
  EXPECT_TRUE(text.runs()[1].attributes.bold);
}

// The byte E9 is "é" in Latin-1, but in UTF-8 it announces a longer sequence that never follows.
// All three entry points have to give an empty styled text here, not one with the bad byte removed
// or replaced.
TEST(HTMLAttributedTest, HtmlToAttributedIsEmptyWhenTheTextIsNotUTF8) {
  EXPECT_TRUE(String::htmlToAttributed("<b>caf\xe9</b>").empty());
  EXPECT_TRUE(String::htmlAttributed("caf\xe9", Font::systemFont(17)).empty());
  EXPECT_TRUE(String::htmlAttributed("caf\xe9", Font::systemFont(17), std::nullopt, "").empty());
}

// The text stands directly in the body and not in a block element, so the result has no line feed
// at the end. There are two runs because the italic differs; the space between the words belongs
// to the first. The fractional size 13.5 checks that the point size survives being written as text
// and read back.
TEST(HTMLAttributedTest, FontSizeAndFamilyApplyToEveryElement) {
  StyledText text = String::htmlAttributed("Plain <i>slanted</i>", Font::systemFont(17));
  EXPECT_EQ(text.string(), "Plain slanted");
  ASSERT_EQ(text.runs().size(), 2u);
  for (const auto& run : text.runs()) {
    EXPECT_DOUBLE_EQ(run.attributes.fontSize, 17.0);
    EXPECT_EQ(run.attributes.fontFamily, "-apple-system");
  }
  EXPECT_TRUE(text.runs()[1].attributes.italic);
  EXPECT_DOUBLE_EQ(String::htmlAttributed("x", Font::systemFont(13.5)).runs().at(0).attributes.fontSize, 13.5);
}

TEST(HTMLAttributedTest, ColourSizeAndDirectionOnTheBody) {
  // The direction of the document is taken from this setting when htmlAttributed is called, so it
  // has to be set first and not assumed from an earlier test.
  setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection::leftToRight);
  StyledText text = String::htmlAttributed("Hi <b>there</b>", Font::systemFont(15), Color{1, 0, 0, 1},
                                           "body { font-family: 'Custom Sans'; }");
  EXPECT_EQ(text.string(), "Hi there");
  ASSERT_EQ(text.runs().size(), 2u);
  for (const auto& run : text.runs()) {
    EXPECT_EQ(run.attributes.foregroundColor, (Color{1, 0, 0, 1}));
    EXPECT_DOUBLE_EQ(run.attributes.fontSize, 15.0);
    EXPECT_EQ(run.attributes.fontFamily, "Custom Sans");
    EXPECT_EQ(run.attributes.direction, WritingDirection::leftToRight);
  }

  setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection::rightToLeft);
  StyledText rtl = String::htmlAttributed("\u0645\u0631\u062d\u0628\u0627", Font::systemFont(15), std::nullopt, "");
  // The setting goes back before the ASSERT below, because a failing ASSERT leaves the test at
  // once and would let right-to-left leak into the tests that follow.
  setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection::leftToRight);
  ASSERT_EQ(rtl.runs().size(), 1u);
  EXPECT_EQ(rtl.runs()[0].attributes.direction, WritingDirection::rightToLeft);
  // No colour was passed, so this is the reader's default, opaque black.
  EXPECT_EQ(rtl.runs()[0].attributes.foregroundColor, (Color{0, 0, 0, 1}));
}

// The colour travels to the reader as hex digits, so a channel that isn't a multiple of 1/255
// comes back slightly changed.
TEST(HTMLAttributedTest, ColourHexTakesTheIntegerPartOfEachChannel) {
  StyledText text = String::htmlAttributed("x", Font::systemFont(12), Color{0.5, 128.0 / 255, 1, 1}, "");
  ASSERT_EQ(text.runs().size(), 1u);
  // 0.5 × 255 = 127.5 is written 7F; 128/255 stays 80.
  EXPECT_EQ(text.runs()[0].attributes.foregroundColor, (Color{127.0 / 255, 128.0 / 255, 1, 1}));
}

// Size, colour and style fragment are all given, yet no run may appear: there is no character to
// carry them, and a caller can rely on empty input giving an empty result.
TEST(HTMLAttributedTest, EmptyTextGivesEmptyStyledTextWhateverTheFontAndColour) {
  EXPECT_TRUE(String::htmlAttributed("", Font::systemFont(40), Color{0, 1, 0, 1}, "body{color:red}").empty());
  EXPECT_TRUE(String::htmlAttributed("", Font::boldSystemFont(8), std::nullopt, "").empty());
}

}  // namespace
}  // namespace omcore
