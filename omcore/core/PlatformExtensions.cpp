/*
 * Implements small conversions for files, bytes, fonts, colours and locations. Colours and
 * coordinates go both ways between values and text, and the readers answer nothing for text they
 * cannot use, whereas toJsonDict throws. The helpers in the unnamed namespace do the rounding,
 * character counting and number formatting that these conversions share or rely on.
 */
#include "omcore/core/PlatformExtensions.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"

namespace omcore {

std::filesystem::path documentUrl() { return FileLocations::documentsDirectory(); }

std::string md5(const Data& data) { return md5Hex(data); }

JSON toJsonDict(const Data& data) {
  JSON json = detail::decodeJSON(data);
  if (json.is_discarded() || !json.is_object()) throw Error(ResponseError::invalidJSON);
  return json;
}

Font getBoldFont(const Font& font) {
  Font result = font;
  result.bold = true;
  return result;
}

Font getItalicFont(const Font& font) {
  Font result = font;
  result.italic = true;
  return result;
}

Font getBoldItalicFont(const Font& font) {
  Font result = font;
  result.bold = true;
  result.italic = true;
  return result;
}

namespace {

/// The integer part of c × 255, kept within one byte.
int channelByte(double c) {
  // Truncates instead of rounding: 0.5 gives 127.5, then 127, or 7F. Clamping happens while the
  // number is still a double, because casting an out-of-range double to int is undefined.
  double scaled = std::trunc(c * 255.0);
  return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
}

/// User-perceived characters, as the platform's text type counts them.
std::size_t graphemeCount(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // The root locale keeps the count independent of the user's language settings.
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator the count falls back to code points, which differs only where several
  // of them form one character.
  if (U_FAILURE(status) || !characters) return static_cast<std::size_t>(unicode.countChar32());
  characters->setText(unicode);
  std::size_t count = 0;
  // Each call to next gives the end of one more character, so the number of boundaries before DONE
  // is the number of characters.
  for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; end = characters->next()) ++count;
  return count;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string jsonCoordinateText(double value) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "null";
  // to_chars writes no terminating zero, so the text must be cut at end.
  return std::string(buffer, end);
}

}  // namespace

std::optional<std::string> hexString(const Color& color) {
  // Must come before channelByte: clamp lets NaN through, and casting that to int is undefined.
  if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue)) return std::nullopt;
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", channelByte(color.red), channelByte(color.green),
                channelByte(color.blue));
  return std::string(buffer, 6);
}

std::optional<Color> colorFromHexString(std::string_view hexString, double alpha) {
  if (hexString.find('#') == std::string_view::npos || graphemeCount(hexString) != 7) return std::nullopt;
  // Digits are read from the second character on; the first may take more than one byte.
  std::size_t position = 1;
  while (position < hexString.size() && (static_cast<unsigned char>(hexString[position]) & 0xC0) == 0x80) ++position;
  // At most six digits can follow in a text of seven characters, so the value stays within 24
  // bits. For "#FF8000" it is 0xFF8000, which splits into red 255, green 128 and blue 0.
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; position < hexString.size(); ++position, ++digits) {
    int digit = hexDigit(hexString[position]);
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uint64_t>(digit);
  }
  // Tells "#GGGGGG", which has no digits, from "#000000", which is black; value is 0 in both.
  if (digits == 0) return std::nullopt;
  Color color;
  color.red = static_cast<double>((value >> 16) & 0xFF) / 255.0;
  color.green = static_cast<double>((value >> 8) & 0xFF) / 255.0;
  color.blue = static_cast<double>(value & 0xFF) / 255.0;
  color.alpha = alpha;
  return color;
}

std::string toJsonString(const Location& location) {
  return "{\n  \"lat\" : " + jsonCoordinateText(location.latitude) + ",\n  \"lon\" : " +
         jsonCoordinateText(location.longitude) + "\n}";
}

std::optional<Location> locationFromJsonString(std::string_view jsonString) {
  JSON json = detail::decodeJSON(Data(jsonString.begin(), jsonString.end()));
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  // One member that is not a number rejects the whole object, even if lat and lon are fine. It
  // also means the get calls below meet only numbers, integers included.
  for (const auto& [name, value] : json.items()) {
    if (!value.is_number()) return std::nullopt;
  }
  auto lat = json.find("lat");
  auto lon = json.find("lon");
  if (lat == json.end() || lon == json.end()) return std::nullopt;
  Location location;
  location.latitude = lat->get<double>();
  location.longitude = lon->get<double>();
  return location;
}

}  // namespace omcore
