/*
 * Provides text helpers over UTF-8: entity decoding, loose reading of words as booleans, code
 * point parsing, tag removal, character search and the building of HTML documents for styled text.
 * Work that depends on Unicode goes through ICU, by way of small local helpers that convert,
 * process and convert back. Searches by character split the text into user-perceived characters
 * and compare their composed forms, but return the original spelling. The functions keep no state
 * between calls except a break iterator for each thread and an entity table built on first use.
 */
#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/ICUText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "omcore/platform/LayoutDirection.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore::String {

namespace {

using detail::toUTF8;
using detail::utf8;

// ---------------------------------------------------------------------------------------------
// Unicode helpers.


bool isScalar(std::uint64_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

icu::UnicodeString unicode(std::string_view text) { return detail::fromUTF8(text); }

// The text split into user-perceived characters, each in its canonical composed form (so two
// characters compare equal exactly when they are canonically equivalent).
struct Characters {
  // Both lists run in step: index i is the same character in each, so a match found in `canonical`
  // can be cut out of `original`.
  std::vector<std::string> original;
  std::vector<std::string> canonical;
};

Characters characters(std::string_view text) {
  // Break iterators keep state; one per thread, reset to each text.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    // Runs once in each thread. A null result is kept too, so later calls on that thread also take
    // the code point path below. The root locale keeps the boundaries independent of the user's
    // language.
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  }();
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // The iterator refers to this string instead of owning a copy, so it must stay alive and
  // unchanged until the loop is done.
  icu::UnicodeString whole = unicode(text);
  Characters result;
  if (!iterator) {
    // Without break data every code point stands alone.
    for (int32_t i = 0; i < whole.length();) {
      // Moves by a whole code point, so a surrogate pair (two UTF-16 units) stays in one piece.
      int32_t next = whole.moveIndex32(i, 1);
      icu::UnicodeString piece(whole, i, next - i);
      result.original.push_back(toUTF8(piece));
      result.canonical.push_back(result.original.back());
      i = next;
    }
    return result;
  }
  iterator->setText(whole);
  int32_t start = iterator->first();
  // Each piece runs from the previous boundary to the next one. For empty text the first step
  // already gives DONE, and both lists stay empty.
  for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
    icu::UnicodeString piece(whole, start, end - start);
    result.original.push_back(toUTF8(piece));
    // ICU calls do nothing when handed a failed status, so without this reset one bad piece would
    // stop the composing of those after it.
    status = U_ZERO_ERROR;
    icu::UnicodeString normal = nfc != nullptr ? nfc->normalize(piece, status) : piece;
    result.canonical.push_back(U_SUCCESS(status) ? toUTF8(normal) : result.original.back());
  }
  return result;
}

// Composes the text as a whole. When ICU has no normalizer or fails, the text comes back
// unchanged, so comparisons still work but go by exact bytes.
std::string canonical(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (nfc == nullptr) return std::string(text);
  icu::UnicodeString normal = nfc->normalize(unicode(text), status);
  return U_SUCCESS(status) ? toUTF8(normal) : std::string(text);
}

// The root locale keeps the result the same on every device: "I" becomes "i" even where the user's
// language is Turkish.
std::string lowercased(std::string_view text) {
  icu::UnicodeString value = unicode(text);
  value.toLower(icu::Locale::getRoot());
  return toUTF8(value);
}

// Takes the pieces from `from` up to but not including `to`; equal bounds give an empty string.
std::string joined(const std::vector<std::string>& pieces, std::size_t from, std::size_t to) {
  std::string result;
  for (std::size_t i = from; i < to; ++i) result += pieces[i];
  return result;
}

// The number `strtoul` would read, in an unsigned 64-bit value; nothing when it does not fit in
// 32 bits.
std::optional<std::uint32_t> readUnsigned(std::string_view text, int base) {
  std::size_t i = 0;
  // The six white space characters of the C locale, tested without regard to the current locale.
  auto isCSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Gives -1 for a character that is no digit in this base. In base 16 "f" is 15, while "g" would
  // be 16 and is refused.
  auto digit = [&](char c) -> int {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') value = c - 'A' + 10;
    return value < base ? value : -1;
  };
  // The prefix is skipped only when a hex digit follows it: "0x1F" reads as 31, while in "0xg"
  // just the leading 0 is read and the result is 0.
  if (base == 16 && i + 2 < text.size() + 0 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      digit(text[i + 2]) >= 0) {
    i += 2;
  }
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = digit(text[i]);
    // Reading ends at the first character that is no digit, and what came before counts: "12ab" in
    // base 10 gives 12. No digits at all give 0.
    if (d < 0) break;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Tested after each digit, so the value is at most 32 bits wide before the next
    // multiplication, which then cannot overflow 64 bits.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  // A negated number would wrap to something far above 32 bits, so "-5" gives nothing while "-0"
  // gives 0.
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// `substr` stops at the end of the text, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// -----------------------------------------------------------------------------------------------
// Entities.

const std::unordered_map<std::string, char32_t>& characterEntities() {
  // Built once, on first use, which the language makes thread-safe, and only read afterwards. The
  // names are case-sensitive: "&Alpha;" and "&alpha;" are different letters.
  static const std::unordered_map<std::string, char32_t> table = [] {
    // HTML 4.01: the Latin-1 set, the symbols and Greek letters, and the special characters.
    static constexpr std::pair<const char*, char32_t> html401[] = {
        {"nbsp", 160},     {"iexcl", 161},    {"cent", 162},     {"pound", 163},    {"curren", 164},
        {"yen", 165},      {"brvbar", 166},   {"sect", 167},     {"uml", 168},      {"copy", 169},
        {"ordf", 170},     {"laquo", 171},    {"not", 172},      {"shy", 173},      {"reg", 174},
        {"macr", 175},     {"deg", 176},      {"plusmn", 177},   {"sup2", 178},     {"sup3", 179},
        {"acute", 180},    {"micro", 181},    {"para", 182},     {"middot", 183},   {"cedil", 184},
        {"sup1", 185},     {"ordm", 186},     {"raquo", 187},    {"frac14", 188},   {"frac12", 189},
        {"frac34", 190},   {"iquest", 191},   {"Agrave", 192},   {"Aacute", 193},   {"Acirc", 194},
        {"Atilde", 195},   {"Auml", 196},     {"Aring", 197},    {"AElig", 198},    {"Ccedil", 199},
        {"Egrave", 200},   {"Eacute", 201},   {"Ecirc", 202},    {"Euml", 203},     {"Igrave", 204},
        {"Iacute", 205},   {"Icirc", 206},    {"Iuml", 207},     {"ETH", 208},      {"Ntilde", 209},
        {"Ograve", 210},   {"Oacute", 211},   {"Ocirc", 212},    {"Otilde", 213},   {"Ouml", 214},
        {"times", 215},    {"Oslash", 216},   {"Ugrave", 217},   {"Uacute", 218},   {"Ucirc", 219},
        {"Uuml", 220},     {"Yacute", 221},   {"THORN", 222},    {"szlig", 223},    {"agrave", 224},
        {"aacute", 225},   {"acirc", 226},    {"atilde", 227},   {"auml", 228},     {"aring", 229},
        {"aelig", 230},    {"ccedil", 231},   {"egrave", 232},   {"eacute", 233},   {"ecirc", 234},
        {"euml", 235},     {"igrave", 236},   {"iacute", 237},   {"icirc", 238},    {"iuml", 239},
        {"eth", 240},      {"ntilde", 241},   {"ograve", 242},   {"oacute", 243},   {"ocirc", 244},
        {"otilde", 245},   {"ouml", 246},     {"divide", 247},   {"oslash", 248},   {"ugrave", 249},
        {"uacute", 250},   {"ucirc", 251},    {"uuml", 252},     {"yacute", 253},   {"thorn", 254},
        {"yuml", 255},
        {"fnof", 402},
        {"Alpha", 913},    {"Beta", 914},     {"Gamma", 915},    {"Delta", 916},    {"Epsilon", 917},
        {"Zeta", 918},     {"Eta", 919},      {"Theta", 920},    {"Iota", 921},     {"Kappa", 922},
        {"Lambda", 923},   {"Mu", 924},       {"Nu", 925},       {"Xi", 926},       {"Omicron", 927},
        {"Pi", 928},       {"Rho", 929},      {"Sigma", 931},    {"Tau", 932},      {"Upsilon", 933},
        {"Phi", 934},      {"Chi", 935},      {"Psi", 936},      {"Omega", 937},
        {"alpha", 945},    {"beta", 946},     {"gamma", 947},    {"delta", 948},    {"epsilon", 949},
        {"zeta", 950},     {"eta", 951},      {"theta", 952},    {"iota", 953},     {"kappa", 954},
        {"lambda", 955},   {"mu", 956},       {"nu", 957},       {"xi", 958},       {"omicron", 959},
        {"pi", 960},       {"rho", 961},      {"sigmaf", 962},   {"sigma", 963},    {"tau", 964},
        {"upsilon", 965},  {"phi", 966},      {"chi", 967},      {"psi", 968},      {"omega", 969},
        {"thetasym", 977}, {"upsih", 978},    {"piv", 982},
        {"bull", 8226},    {"hellip", 8230},  {"prime", 8242},   {"Prime", 8243},   {"oline", 8254},
        {"frasl", 8260},
        {"weierp", 8472},  {"image", 8465},   {"real", 8476},    {"trade", 8482},   {"alefsym", 8501},
        {"larr", 8592},    {"uarr", 8593},    {"rarr", 8594},    {"darr", 8595},    {"harr", 8596},
        {"crarr", 8629},   {"lArr", 8656},    {"uArr", 8657},    {"rArr", 8658},    {"dArr", 8659},
        {"hArr", 8660},
        {"forall", 8704},  {"part", 8706},    {"exist", 8707},   {"empty", 8709},   {"nabla", 8711},
        {"isin", 8712},    {"notin", 8713},   {"ni", 8715},      {"prod", 8719},    {"sum", 8721},
        {"minus", 8722},   {"lowast", 8727},  {"radic", 8730},   {"prop", 8733},    {"infin", 8734},
        {"ang", 8736},     {"and", 8743},     {"or", 8744},      {"cap", 8745},     {"cup", 8746},
        {"int", 8747},     {"there4", 8756},  {"sim", 8764},     {"cong", 8773},    {"asymp", 8776},
        {"ne", 8800},      {"equiv", 8801},   {"le", 8804},      {"ge", 8805},      {"sub", 8834},
        {"sup", 8835},     {"nsub", 8836},    {"sube", 8838},    {"supe", 8839},    {"oplus", 8853},
        {"otimes", 8855},  {"perp", 8869},    {"sdot", 8901},
        {"lceil", 8968},   {"rceil", 8969},   {"lfloor", 8970},  {"rfloor", 8971},  {"lang", 9001},
        {"rang", 9002},
        {"loz", 9674},
        {"spades", 9824},  {"clubs", 9827},   {"hearts", 9829},  {"diams", 9830},
        {"quot", 34},      {"amp", 38},       {"lt", 60},        {"gt", 62},
        {"OElig", 338},    {"oelig", 339},    {"Scaron", 352},   {"scaron", 353},   {"Yuml", 376},
        {"circ", 710},     {"tilde", 732},
        {"ensp", 8194},    {"emsp", 8195},    {"thinsp", 8201},  {"zwnj", 8204},    {"zwj", 8205},
        {"lrm", 8206},     {"rlm", 8207},     {"ndash", 8211},   {"mdash", 8212},   {"lsquo", 8216},
        {"rsquo", 8217},   {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},   {"bdquo", 8222},
        {"dagger", 8224},  {"Dagger", 8225},  {"permil", 8240},  {"lsaquo", 8249},  {"rsaquo", 8250},
        {"euro", 8364},
    };
    // Numbers 128 to 159 as Windows-1252 reads those bytes, where it has a character and the
    // server is known to send them.
    static constexpr std::pair<int, char32_t> windows1252[] = {
        {128, 0x20AC}, {130, 0x201A}, {131, 0x0192}, {132, 0x201E}, {133, 0x2026}, {134, 0x2020},
        {135, 0x2021}, {136, 0x02C6}, {138, 0x0160}, {139, 0x2039}, {140, 0x0152}, {142, 0x017D},
        {145, 0x2018}, {146, 0x2019}, {147, 0x201C}, {148, 0x201D}, {149, 0x2022}, {150, 0x2013},
        {151, 0x2014}, {152, 0x02DC}, {153, 0x2122}, {154, 0x0161}, {155, 0x203A}, {156, 0x0153},
        {158, 0x017E}, {159, 0x0178},
    };
    std::unordered_map<std::string, char32_t> entries;
    // Keys include the ampersand and the semicolon, so `decode` can look up an entity exactly as
    // it stands in the text.
    for (const auto& [name, codePoint] : html401) entries.emplace(std::string("&") + name + ";", codePoint);
    entries.emplace("&apos;", 0x27);
    // "&#128;" thus gives the euro sign U+20AC, where plain number reading would give the control
    // character U+0080.
    for (const auto& [number, codePoint] : windows1252) entries.emplace("&#" + std::to_string(number) + ";", codePoint);
    return entries;
  }();
  return table;
}

// Makes one pass from left to right and does not look again at what it has written. "&amp;lt;"
// therefore becomes "&lt;" and not "<".
std::string decodingHTMLEntities(std::string_view text) {
  std::string output;
  output.reserve(text.size());
  std::size_t position = 0;
  while (true) {
    std::size_t ampersand = text.find('&', position);
    if (ampersand == std::string_view::npos) break;
    output.append(text.substr(position, ampersand - position));
    std::size_t semicolon = text.find(';', ampersand);
    // With no semicolon left, nothing further on can be an entity. The text before the ampersand
    // is already written, so the rest is copied from the ampersand on, below the loop.
    if (semicolon == std::string_view::npos) {
      position = ampersand;
      break;
    }
    std::size_t nextAmpersand = text.find('&', ampersand + 1);
    // Another ampersand comes before the semicolon, so this one is plain text. In "a & b &lt;" the
    // first is copied and the search goes on right behind it, which lets "&lt;" be found.
    if (nextAmpersand != std::string_view::npos && nextAmpersand < semicolon) {
      output += '&';
      position = ampersand + 1;
      continue;
    }
    std::string_view candidate = text.substr(ampersand, semicolon - ampersand + 1);
    position = semicolon + 1;
    // An entity that cannot be decoded, such as "&foo;", stays in the text as it was.
    if (auto character = decode(candidate)) {
      output += *character;
    } else {
      output.append(candidate);
    }
  }
  output.append(text.substr(position));
  return output;
}

std::optional<std::string> decode(std::string_view entity) {
  const auto& table = characterEntities();
  // The table comes first so that its entries for 128 to 159 win over the numeric reading below.
  if (auto found = table.find(std::string(entity)); found != table.end()) return utf8(found->second);
  // The length test keeps the subtraction from going below zero. "&#x41;" has 6 characters, so 2
  // are taken from index 3, "41". The last character is dropped unseen, so the caller must pass
  // the entity with its semicolon.
  if (entity.size() >= 4 && (startsWith(entity, "&#x") || startsWith(entity, "&#X"))) {
    return decodeNumeric(entity.substr(3, entity.size() - 4), 16);
  }
  // Must follow the hex test, since "&#x" also begins with "&#". "&#65;" leaves "65", which gives
  // "A".
  if (entity.size() >= 3 && startsWith(entity, "&#")) return decodeNumeric(entity.substr(2, entity.size() - 3), 10);
  return std::nullopt;
}

// Gives nothing for a base outside 2 to 36, for a number over 32 bits, and for values that are no
// Unicode scalar, such as the surrogate 0xD800 or anything above 0x10FFFF.
std::optional<std::string> decodeNumeric(std::string_view string, std::int32_t base) {
  if (base < 2 || base > 36) return std::nullopt;
  auto value = readUnsigned(string, base);
  if (!value || !isScalar(*value)) return std::nullopt;
  return utf8(static_cast<char32_t>(*value));
}

// -----------------------------------------------------------------------------------------------
// Styled text.

StyledText htmlToAttributed(std::string_view text) { return StyledText::fromHTML(text).value_or(StyledText{}); }

// Only the size of the font is used; the family comes from the style sheet that the document
// builder writes.
StyledText htmlAttributed(std::string_view text, const Font& using_) {
  return htmlToAttributed(detail::htmlFontDocument(text, using_.size));
}

StyledText htmlAttributed(std::string_view text, const Font& using_, const std::optional<Color>& color,
                          std::string_view fontFamilyString) {
  if (text.empty()) return StyledText{};
  // Read on each call, so the result follows the layout direction in force at that moment and does
  // not change with it later.
  bool rightToLeft = userInterfaceLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
  return htmlToAttributed(detail::htmlBodyDocument(text, using_.size, color, fontFamilyString, rightToLeft));
}

// -----------------------------------------------------------------------------------------------
// Words and codes.

bool toBool(std::string_view text) {
  // The whole text has to match after lowercasing; nothing is trimmed, so " true" is false.
  std::string value = lowercased(text);
  return value == "true" || value == "1" || value == "yes" || value == "on";
}

// More forgiving than `toBool` about form, since spaces and punctuation are dropped first: "Y-e
// s!" becomes "yes" and is true. It is stricter about words, as "on" is not accepted.
bool bool_(std::string_view text) {
  icu::UnicodeString value = unicode(text);
  value.toLower(icu::Locale::getRoot());
  icu::UnicodeString kept;
  for (int32_t i = 0; i < value.length();) {
    UChar32 c = value.char32At(i);
    // Moves on before the `continue` lines below, which would otherwise loop forever. The step is
    // 2 for a code point stored as a surrogate pair.
    i += U16_LENGTH(c);
    // White space here is the space-and-tab class: the space separators and the tab.
    if (c == U'\t' || u_charType(c) == U_SPACE_SEPARATOR) continue;
    // Line breaks and symbols such as "+" belong to neither class. They are kept, so "yes"
    // followed by a line break is false.
    if (u_ispunct(c)) continue;
    kept.append(c);
  }
  std::string result = toUTF8(kept);
  return result == "true" || result == "yes" || result == "1";
}

// Reads the text as one hexadecimal code point: "41" gives "A". Unlike `readUnsigned`, it skips no
// white space or "0x" prefix, and a stray character fails the whole text.
std::optional<std::string> exactUnicodeString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  // A sign with no digits behind it is not a number.
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0x7FFFFFFFFFFFFFFFull) return std::nullopt;
  }
  if (negative && value != 0) return std::nullopt;
  if (!isScalar(value)) return std::nullopt;
  return utf8(static_cast<char32_t>(value));
}

std::optional<std::string> percentageEncodedString(std::string_view text) {
  auto encoded = addingPercentEncoding(text, CharacterSet::urlQueryAllowed());
  if (!encoded) return std::nullopt;
  std::string result;
  result.reserve(encoded->size());
  for (char c : *encoded) {
    // The query set lets these two through, but inside a query value they would read as a
    // separator and a space. "a&b+c" becomes "a%26b%2Bc". They are replaced after the encoding, so
    // the percent signs added here are not encoded again.
    if (c == '&') result += "%26";
    else if (c == '+') result += "%2B";
    else result += c;
  }
  return result;
}

// Drops everything from a "<" to the next ">" and keeps the rest: "a<b>c</b>d" gives "acd".
// Entities are left as they are.
std::string withoutHtml(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t open = text.find('<', position);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find('>', open + 1);
    // A "<" that is not closed is ordinary text. `position` still stands before it, so "1 < 2" is
    // copied whole below.
    if (close == std::string_view::npos) break;
    result.append(text.substr(position, open - position));
    position = close + 1;
  }
  result.append(text.substr(position));
  return result;
}

std::string domain(std::string_view text) {
  std::size_t separator = text.rfind("://");
  if (separator == std::string_view::npos) return std::string(text);
  return std::string(text.substr(separator + 3));
}

// -----------------------------------------------------------------------------------------------
// Characters.

std::optional<std::string> getString(std::string_view text, std::optional<std::string_view> prefix,
                                     std::string_view to) {
  // Returns the text before the first `to`, less a leading prefix: "k=v;" with prefix "k=" and
  // `to` ";" gives "v". A prefix the text does not start with is ignored, and the search begins at
  // the first character.
  Characters all = characters(text);
  std::size_t from = 0;
  if (prefix) {
    Characters head = characters(*prefix);
    // The sizes are compared first because `std::equal` would otherwise read past the end of a
    // text shorter than the prefix.
    if (head.canonical.size() <= all.canonical.size() &&
        std::equal(head.canonical.begin(), head.canonical.end(), all.canonical.begin())) {
      from = head.canonical.size();
    }
  }
  // `to` is compared with single characters, so a longer one such as "ab", or an empty one, finds
  // nothing.
  std::string wanted = canonical(to);
  for (std::size_t i = from; i < all.canonical.size(); ++i) {
    // A match right at `from` gives an empty string, which callers can tell from the missing value
    // returned when nothing matches.
    if (all.canonical[i] == wanted) return joined(all.original, from, i);
  }
  return std::nullopt;
}

std::optional<std::string> getString(std::string_view text, std::string_view after) {
  Characters all = characters(text);
  std::string wanted = canonical(after);
  for (std::size_t i = 0; i < all.canonical.size(); ++i) {
    // Stops at the first match. When that is the last character, the result is an empty string and
    // not a missing value.
    if (all.canonical[i] == wanted) return joined(all.original, i + 1, all.original.size());
  }
  return std::nullopt;
}

// Counts user-perceived characters, so "e" with a combining accent is one. The whole text is split
// on each call, which makes calling this in a loop over the indexes costly for long texts.
std::optional<std::string> characterAtIndex(std::string_view text, std::int64_t index) {
  if (index < 0) return std::nullopt;
  Characters all = characters(text);
  // Negative indexes are already gone, so the cast cannot turn one into a huge number.
  if (static_cast<std::uint64_t>(index) >= all.original.size()) return std::nullopt;
  return all.original[static_cast<std::size_t>(index)];
}

// Compares whole texts by their composed form, so an accented letter matches whether it is stored
// as one code point or two. Case still matters.
bool isEqualToAnyof(std::string_view text, const std::vector<std::string>& list) {
  if (list.empty()) return false;
  std::string wanted = canonical(text);
  return std::any_of(list.begin(), list.end(), [&](const std::string& item) { return canonical(item) == wanted; });
}

bool isNotEmpty(std::string_view text) { return !text.empty(); }

bool isYYFormat(std::string_view text) {
  std::string lower = lowercased(text);
  // Counts the letter anywhere and in either case: "dd/MM/yy" passes, "yyyy" has four and fails,
  // and "y-y" passes too. Counting bytes works because in UTF-8 an ASCII byte does not occur
  // inside a longer character.
  return std::count(lower.begin(), lower.end(), 'y') == 2;
}

namespace {

// The cast matters where `char` is signed: bytes from 0x80 up would be negative there and pass as
// ASCII.
bool isPlainASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string canonicalComposed(std::string_view text) {
  // ASCII text is already in composed form, so the trip through ICU is saved.
  if (isPlainASCII(text)) return std::string(text);
  return canonical(text);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Two different ASCII texts are never equivalent; only texts with other characters need ICU.
  if (isPlainASCII(a) && isPlainASCII(b)) return false;
  // One ASCII side is not enough for the shortcut above: the Kelvin sign U+212A composes to a
  // plain "K", so the two are equal here.
  return canonical(a) == canonical(b);
}

std::string unicodeLowercased(std::string_view text) {
  // For ASCII both ways give the same result, and this one needs no conversion to UTF-16 and back.
  if (isPlainASCII(text)) return detail::asciiLowercased(text);
  return lowercased(text);
}

}  // namespace omcore::String

namespace omcore::detail {

// Changes the bytes "A" to "Z" only. The bytes of longer UTF-8 characters are 0x80 or above and
// pass through unchanged.
std::string asciiLowercased(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace omcore::detail

namespace omcore::detail {

std::string pointSizeText(double size) {
  char buffer[64];
  // Writes the shortest text that reads back as the same number, with a point whatever the locale,
  // as CSS needs.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, size);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // A whole number gets a decimal part: 12 becomes "12.0", while 12.5 stays. The letters in the
  // set keep exponents and the words for infinity and not-a-number from getting one.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string colorHexString(const Color& color) {
  auto channel = [](double value) {
    // Written as a negation so that not-a-number, which fails every comparison, ends up as 0
    // together with negative values and does not reach the cast below.
    if (!(value > 0)) return 0;
    if (value >= 1) return 255;
    // The tiny allowance keeps k / 255 × 255 at k where the division rounded down.
    return static_cast<int>(std::floor(value * 255 + 1e-9));
  };
  // Channels lie between 0 and 255, so each takes two digits; six digits and the closing null fit
  // in the 8 bytes.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", channel(color.red), channel(color.green), channel(color.blue));
  return buffer;
}

// Puts a style rule for all elements in front of the text. The text itself is not escaped, so tags
// inside it take effect.
std::string htmlFontDocument(std::string_view text, double pointSize) {
  std::string document = "<style>html *{";
  document += "font-size: " + pointSizeText(pointSize) + ";";
  document += "font-family: \"-apple-system\";";
  document += "}</style> ";
  document += text;
  return document;
}

std::string htmlBodyDocument(std::string_view text, double pointSize, const std::optional<Color>& color,
                             std::string_view fontFamilyString, bool rightToLeft) {
  // Without a color no rule is written, and the choice is left to whatever renders the document.
  std::string colorRule = color ? "color: #" + colorHexString(*color) + "; " : std::string();
  std::string document = "<html dir=\"";
  document += rightToLeft ? "rtl" : "ltr";
  document += "\">";
  document += "<head>";
  document += "<style type = \"text/css\">";
  // For pure red at size 12 this writes "body { color: #FF0000; font-size: 12.0; }".
  document += "body { " + colorRule + "font-size: " + pointSizeText(pointSize) + "; }";
  // Stands in the style sheet after the closed body rule, so it has to be complete CSS and not
  // just a family name. Coming later, a body rule in it wins over the one above.
  document += fontFamilyString;
  document += "</style>";
  document += "</head>";
  document += "<body>";
  document += text;
  document += "</body>";
  document += "</html>";
  return document;
}

}  // namespace omcore::detail
