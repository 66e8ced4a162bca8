/*
 * Percent-encodes and decodes text, with a 128-bit ASCII membership set deciding which bytes stay
 * literal. Encoding validates the input as UTF-8 and then maps it byte by byte; decoding rebuilds
 * the bytes first and validates last, because escapes can assemble a malformed sequence. Set
 * operations return a new set and leave their source alone, so the URL sets are built by chaining
 * changes onto one shared base. The syntax check in `detail` follows the decoder's escape rules
 * but neither builds output nor looks at UTF-8.
 */
#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/internal/HexDigit.h"

#include <stdexcept>

namespace omcore {

namespace {

constexpr std::string_view kUnreserved =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr std::string_view kSubDelims = "!$&'()*+,;=";

bool isASCII(char c) noexcept { return static_cast<unsigned char>(c) < 0x80; }

CharacterSet unreservedAndSubDelims() { return CharacterSet(kUnreserved).inserting(kSubDelims); }

}  // namespace

CharacterSet::CharacterSet(std::string_view charactersIn) { *this = CharacterSet().inserting(charactersIn); }

CharacterSet CharacterSet::urlUserAllowed() { return unreservedAndSubDelims(); }
CharacterSet CharacterSet::urlPasswordAllowed() { return unreservedAndSubDelims(); }
CharacterSet CharacterSet::urlHostAllowed() { return unreservedAndSubDelims().inserting(":[]"); }
CharacterSet CharacterSet::urlPathAllowed() { return unreservedAndSubDelims().removing(';').inserting(":@/"); }
CharacterSet CharacterSet::urlQueryAllowed() { return unreservedAndSubDelims().inserting(":@/?"); }
CharacterSet CharacterSet::urlFragmentAllowed() { return unreservedAndSubDelims().inserting(":@/?"); }
CharacterSet CharacterSet::alphanumerics() {
  return CharacterSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

bool CharacterSet::contains(char c) const noexcept {
  auto byte = static_cast<unsigned char>(c);
  // Without this test a high byte would alias an ASCII one: 0xC3 would select `high_` and, masked
  // to 3, read the bit of 'C' (0x43).
  if (byte >= 0x80) return false;
  std::uint64_t word = byte < 0x40 ? low_ : high_;
  // The low six bits are the position within the word: 'a' is 0x61, so it is bit 0x21 (33) of
  // `high_`.
  return (word >> (byte & 0x3F)) & 1U;
}

CharacterSet CharacterSet::inserting(char c) const {
  if (!isASCII(c)) throw Error(UsageError{"CharacterSet holds ASCII characters only"});
  auto byte = static_cast<unsigned char>(c);
  CharacterSet result = *this;
  (byte < 0x40 ? result.low_ : result.high_) |= std::uint64_t{1} << (byte & 0x3F);
  return result;
}

CharacterSet CharacterSet::inserting(std::string_view charactersIn) const {
  CharacterSet result = *this;
  // A non-ASCII character throws partway, but only the local copy has changed by then. Duplicates
  // just set the same bit again.
  for (char c : charactersIn) result = result.inserting(c);
  return result;
}

CharacterSet CharacterSet::removing(char c) const {
  if (!isASCII(c)) throw Error(UsageError{"CharacterSet holds ASCII characters only"});
  auto byte = static_cast<unsigned char>(c);
  CharacterSet result = *this;
  (byte < 0x40 ? result.low_ : result.high_) &= ~(std::uint64_t{1} << (byte & 0x3F));
  return result;
}

CharacterSet CharacterSet::removing(std::string_view charactersIn) const {
  CharacterSet result = *this;
  for (char c : charactersIn) result = result.removing(c);
  return result;
}

std::string CharacterSet::characters() const {
  std::string result;
  for (int byte = 0; byte < 0x80; ++byte) {
    if (contains(static_cast<char>(byte))) result.push_back(static_cast<char>(byte));
  }
  return result;
}

std::optional<std::string> addingPercentEncoding(std::string_view text, const CharacterSet& allowed) {
  if (!detail::isValidUTF8(text)) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result;
  // A lower bound only: each escaped byte grows to three characters, so the string may still
  // reallocate.
  result.reserve(text.size());
  for (char c : text) {
    // No URL set contains '%', so a percent sign is itself escaped and encoding twice is not
    // idempotent: "%20" becomes "%2520". A set that did contain '%' would make the output
    // ambiguous to decode.
    if (allowed.contains(c)) {
      result.push_back(c);
    } else {
      // Where `char` is signed, shifting a negative value would index outside `kHex`. As unsigned,
      // 0xE9 gives 14 and 9, hence "%E9".
      auto byte = static_cast<unsigned char>(c);
      result.push_back('%');
      result.push_back(kHex[byte >> 4]);
      result.push_back(kHex[byte & 0x0F]);
    }
  }
  return result;
}

std::optional<std::string> removingPercentEncoding(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result.push_back(text[i]);
      continue;
    }
    // `i` is below the size, so the subtraction cannot wrap, and three remaining bytes keep both
    // digit reads in bounds.
    if (text.size() - i < 3) return std::nullopt;
    int high = detail::hexDigitValue(text[i + 1]);
    int low = detail::hexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    result.push_back(static_cast<char>(high * 16 + low));
    // The loop's own increment steps over the third character. Decoded bytes are not scanned
    // again, so "%2541" yields "%41".
    i += 2;
  }
  // Only the whole result can be judged: "%C3" alone is rejected, while "%C3%A9" forms one valid
  // character.
  if (!detail::isValidUTF8(result)) return std::nullopt;
  return result;
}

namespace detail {

bool isValidUTF8(std::string_view text) noexcept {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    // The lead byte narrows only the second byte; later bytes use the plain 0x80-0xBF range. For
    // example, E0 80 AF fails because 0x80 is below 0xA0.
    unsigned char min1 = 0x80, max1 = 0xBF;  // the allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) min1 = 0xA0;  // overlong
      if (b0 == 0xED) max1 = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) min1 = 0x90;  // overlong
      if (b0 == 0xF4) max1 = 0x8F;  // above U+10FFFF
    } else {
      return false;  // a continuation byte, an overlong lead (C0, C1) or F5-FF
    }
    // Must come before the reads below, which rely on the full sequence being present.
    if (n - i < length) return false;
    auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < min1 || b1 > max1) return false;
    for (std::size_t k = 2; k < length; ++k) {
      auto b = static_cast<unsigned char>(text[i + k]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

bool isPercentEncodedWithin(std::string_view text, const CharacterSet& allowed) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Tested before membership, so '%' has to start a complete escape even if `allowed` contains
    // it.
    if (c == '%') {
      if (text.size() - i < 3 || detail::hexDigitValue(text[i + 1]) < 0 || detail::hexDigitValue(text[i + 2]) < 0) return false;
      i += 2;
    } else if (!allowed.contains(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace detail

}  // namespace omcore
