/*
 * Exercises the character sets, both conversion directions and the two `detail` helpers, the UTF-8
 * validator being reached only through the conversions. Set membership is checked exhaustively
 * over ASCII by a parameterized suite, while the conversions use tables of inputs with expected
 * results or expected rejections. A round-trip test then ties the parts together: what the encoder
 * emits must pass the syntax check and decode to the original text.
 */
#include "omcore/platform/PercentEncoding.h"
#include "testing/ThrownError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace omcore {
namespace {

constexpr std::string_view kAlphanumerics = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Every printable ASCII character that is not a letter or digit, and which of them each set admits.
struct SetCase {
  const char* name;
  CharacterSet set;
  // Only membership matters to the test, which searches this string; the order just keeps it easy
  // to compare with `characters()`.
  std::string_view punctuation;  // in ascending byte order
};

// GoogleTest finds this overload by argument-dependent lookup and prints the set's name in place
// of a raw byte dump of the struct.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class CharacterSetMembership : public ::testing::TestWithParam<SetCase> {};

TEST_P(CharacterSetMembership, IsExactlyLettersDigitsAndTheListedPunctuation) {
  const SetCase& c = GetParam();
  std::string expected;
  // Walking all 128 values catches extra members as well as missing ones, control characters
  // included. The expected string comes out in ascending byte order, the order `characters()`
  // produces, so a plain comparison is enough.
  for (int byte = 0; byte < 0x80; ++byte) {
    char ch = static_cast<char>(byte);
    bool alnum = kAlphanumerics.find(ch) != std::string_view::npos;
    if (alnum || c.punctuation.find(ch) != std::string_view::npos) expected.push_back(ch);
  }
  EXPECT_EQ(c.set.characters(), expected);
}

// The lambda at the end names each instance after its set. GoogleTest needs these names to be
// unique and made of letters, digits or underscores, so a new case's `name` must follow that too.
INSTANTIATE_TEST_SUITE_P(
    PlatformSets, CharacterSetMembership,
    ::testing::Values(SetCase{"user", CharacterSet::urlUserAllowed(), "!$&'()*+,-.;=_~"},
                      SetCase{"password", CharacterSet::urlPasswordAllowed(), "!$&'()*+,-.;=_~"},
                      SetCase{"host", CharacterSet::urlHostAllowed(), "!$&'()*+,-.:;=[]_~"},
                      SetCase{"path", CharacterSet::urlPathAllowed(), "!$&'()*+,-./:=@_~"},
                      SetCase{"query", CharacterSet::urlQueryAllowed(), "!$&'()*+,-./:;=?@_~"},
                      SetCase{"fragment", CharacterSet::urlFragmentAllowed(), "!$&'()*+,-./:;=?@_~"},
                      SetCase{"alphanumerics", CharacterSet::alphanumerics(), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CharacterSet, InsertingRemovingAndContains) {
  CharacterSet set("ab");
  EXPECT_TRUE(set.contains('a'));
  EXPECT_FALSE(set.contains('c'));
  // Both halves of the ASCII range, and their edges.
  CharacterSet edges = CharacterSet().inserting('\0').inserting('?').inserting('@').inserting('\x7F');
  // The explicit length is needed because the text starts with a NUL, which would otherwise end it
  // at once. The four members are bits 0 and 63 of each 64-bit word, where a wrong shift or word
  // choice would show.
  EXPECT_EQ(edges.characters(), std::string("\0?@\x7F", 4));

  CharacterSet query = CharacterSet::urlQueryAllowed();
  CharacterSet narrowed = query.removing("&=+");
  EXPECT_FALSE(narrowed.contains('&'));
  EXPECT_FALSE(narrowed.contains('='));
  EXPECT_FALSE(narrowed.contains('+'));
  EXPECT_TRUE(narrowed.contains('/'));
  EXPECT_TRUE(query.contains('&')) << "inserting and removing return a new set";
  // Equality compares the stored bits, so putting back exactly what was removed must give the
  // original set, whatever the path taken.
  EXPECT_EQ(narrowed.inserting("&=+"), query);
  EXPECT_FALSE(query.contains('\xC3')) << "bytes above ASCII are never members";
}

TEST(CharacterSet, RejectsNonASCIIMembers) {
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { CharacterSet("\xC3\xA9"); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)CharacterSet().inserting('\x80'); }));
  // Removal rejects a non-ASCII character too, although it could not have been a member; it is not
  // treated as a harmless no-op.
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)CharacterSet::alphanumerics().removing('\xFF'); }));
}

struct EncodeCase {
  // A `std::string` rather than a C string, so that a case can hold an embedded NUL, as the "a\0b"
  // one does with its explicit length of 3.
  std::string input;
  CharacterSet set;
  std::string expected;
};

TEST(PercentEncoding, AddingEncodesBytesOutsideTheSetInUpperCaseHex) {
  // The same character can differ by set: ':' stays in a path or host but becomes "%3A" in a user
  // name or password, and '/' stays in a query but becomes "%2F" in a host.
  const EncodeCase cases[] = {
      {"a b", CharacterSet::urlQueryAllowed(), "a%20b"},
      {"100%", CharacterSet::urlQueryAllowed(), "100%25"},
      {"a=b&c+d/e?f", CharacterSet::urlQueryAllowed(), "a=b&c+d/e?f"},
      {"#[]\"<>\\^`{|}", CharacterSet::urlQueryAllowed(), "%23%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"/a;b?c@d:e", CharacterSet::urlPathAllowed(), "/a%3Bb%3Fc@d:e"},
      {"[::1]:80/x", CharacterSet::urlHostAllowed(), "[::1]:80%2Fx"},
      {"us:er@x", CharacterSet::urlUserAllowed(), "us%3Aer%40x"},
      {"p:w/d", CharacterSet::urlPasswordAllowed(), "p%3Aw%2Fd"},
      {"a#b", CharacterSet::urlFragmentAllowed(), "a%23b"},
      {"a-b_c.d~e", CharacterSet::alphanumerics(), "a%2Db%5Fc%2Ed%7Ee"},
      {"\xC3\xA9", CharacterSet::alphanumerics(), "%C3%A9"},  // é: non-ASCII letters are always encoded
      {"\xE2\x82\xAC", CharacterSet::urlPathAllowed(), "%E2%82%AC"},             // €
      {"\xF0\x9F\x98\x80", CharacterSet::urlQueryAllowed(), "%F0%9F%98%80"},     // 😀
      {"\xF4\x8F\xBF\xBF", CharacterSet::urlQueryAllowed(), "%F4%8F%BF%BF"},     // U+10FFFF
      {std::string("a\0b", 3), CharacterSet::urlQueryAllowed(), "a%00b"},
      {"\x7F\t\n", CharacterSet::urlQueryAllowed(), "%7F%09%0A"},
      {"", CharacterSet::urlQueryAllowed(), ""},
      {"xyz", CharacterSet("xz"), "x%79z"},
  };
  for (const auto& c : cases) {
    // Compares an optional with a string, so an unexpected nullopt is reported as a mismatch and
    // is never dereferenced.
    EXPECT_EQ(addingPercentEncoding(c.input, c.set), c.expected) << "input: " << c.input;
  }
}

TEST(PercentEncoding, AddingRejectsInvalidUTF8) {
  const std::string cases[] = {
      "\xC3",              // truncated two-byte sequence
      "a\xE2\x82",         // truncated three-byte sequence
      "\x80",              // lone continuation byte
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong "/"
      "\xF0\x80\x80\xAF",  // overlong "/"
      "\xED\xA0\x80",      // surrogate U+D800
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // lead byte that never occurs
      "\xFF",
      "\xC3\x28",  // lead byte followed by ASCII
  };
  for (const auto& c : cases) {
    // The inputs are malformed UTF-8, so they are printed in GoogleTest's escaped form to keep the
    // failure message readable.
    EXPECT_EQ(addingPercentEncoding(c, CharacterSet::urlQueryAllowed()), std::nullopt)
        << ::testing::PrintToString(c);
  }
}

TEST(PercentEncoding, RemovingDecodesEscapesAndKeepsEverythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"},
      {"%e2%82%ac", "\xE2\x82\xAC"},  // lower-case hex is fine
      {"a+b", "a+b"},                 // "+" is not a space
      {"%2B", "+"},
      {"%2541", "%41"},  // decoded once, not twice
      {"%00", std::string("\0", 1)},
      {"\xC3\xA9", "\xC3\xA9"},  // unescaped UTF-8 passes through
      {"no escapes", "no escapes"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(removingPercentEncoding(input), expected) << "input: " << input;
  }
}

TEST(PercentEncoding, RemovingRejectsBadEscapesAndInvalidUTF8) {
  // The first row breaks the escape syntax; in "%%41" the first '%' is followed by another '%',
  // which is no hex digit. The second row has well-formed escapes, plus one raw byte, that leave
  // invalid UTF-8 behind, so it reaches the final validation.
  const std::string cases[] = {"%G1", "%4G", "%4", "%", "a%", "%%41", "%zz",
                               "%FF", "%C3", "%C0%AF", "%ED%A0%80", "\xC3"};
  for (const auto& c : cases) {
    EXPECT_EQ(removingPercentEncoding(c), std::nullopt) << "input: " << c;
  }
}

TEST(PercentEncoding, EveryByteRoundTripsThroughEachSet) {
  std::string text;
  for (int byte = 0; byte < 0x80; ++byte) text.push_back(static_cast<char>(byte));
  // Bytes of 0x80 and above cannot be added singly, since the encoder would reject the text. One
  // two-, one three- and one four-byte character stand in for them.
  text += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  // The empty set at the end is the extreme case: all 137 bytes are escaped, giving 411
  // characters.
  for (const CharacterSet& set :
       {CharacterSet::urlUserAllowed(), CharacterSet::urlPasswordAllowed(), CharacterSet::urlHostAllowed(),
        CharacterSet::urlPathAllowed(), CharacterSet::urlQueryAllowed(), CharacterSet::urlFragmentAllowed(),
        CharacterSet::alphanumerics(), CharacterSet()}) {
    auto encoded = addingPercentEncoding(text, set);
    // An assertion, not an expectation, because the next lines dereference the optional.
    ASSERT_TRUE(encoded);
    EXPECT_TRUE(detail::isPercentEncodedWithin(*encoded, set)) << *encoded;
    // Holds because '%' is in none of these sets, so each '%' in the encoded text starts an
    // escape.
    EXPECT_EQ(removingPercentEncoding(*encoded), text);
  }
}

TEST(PercentEncoding, IsPercentEncodedWithinChecksEscapesAndMembers) {
  CharacterSet set("ab");
  // "%ff" passes although 0xFF is not valid UTF-8, since only the syntax counts. The digits are
  // not members of the set, so this also shows that an escape is skipped as a unit.
  EXPECT_TRUE(detail::isPercentEncodedWithin("ab%20%ffa", set));
  EXPECT_TRUE(detail::isPercentEncodedWithin("", set));
  EXPECT_FALSE(detail::isPercentEncodedWithin("abc", set));
  // From the '%' only two characters remain where three are needed.
  EXPECT_FALSE(detail::isPercentEncodedWithin("a%2", set));
  EXPECT_FALSE(detail::isPercentEncodedWithin("a%", set));
  EXPECT_FALSE(detail::isPercentEncodedWithin("%g0", set));
  EXPECT_FALSE(detail::isPercentEncodedWithin("\xC3\xA9", set));
}

}  // namespace
}  // namespace omcore
