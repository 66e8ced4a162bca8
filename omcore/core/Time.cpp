/*
 * Reads clock times from text and compares them on the 24-hour clock. `set` cuts the text at the
 * colons, reads the hour as a bare number and passes the minute and second parts to
 * `getComponent`, which also stores a marker it finds in `meridiem`. The comparisons go through
 * `hour24`, which combines the hour with that marker.
 */
#include "omcore/core/Time.h"

#include <charconv>
#include <tuple>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// A whole text in base 10: an optional sign, then digits only.
std::optional<int> readInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
  }
  // from_chars accepts a minus sign itself, so without this check "+-5" would pass as a number
  // once its first sign is gone.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Too many digits for an int end here as an out-of-range error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<int> readInRange(std::string_view text, int lowest, int highest) {
  auto value = readInteger(text);
  if (!value || *value < lowest || *value > highest) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pieces;
}

// Markers are ASCII, so upper-casing ASCII letters is enough to find them.
std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// One pass from left to right: "AAMM" without "AM" leaves "AM". `what` must not be empty, or the
// search would stay at the same place for ever.
std::string removingAll(std::string text, std::string_view what) {
  std::string result;
  std::size_t start = 0;
  while (true) {
    std::size_t found = text.find(what, start);
    result.append(text, start, found == std::string::npos ? std::string::npos : found - start);
    if (found == std::string::npos) break;
    start = found + what.size();
  }
  return result;
}

[[noreturn]] void fail() { throw Error(FormError::formCoderError()); }

}  // namespace

void Time::set(std::string_view text) {
  auto pieces = split(text, ':');
  if (pieces.size() < 2) return;
  auto parsedHour = readInRange(pieces[0], 0, 23);
  if (!parsedHour) fail();
  hour = *parsedHour;
  minute = getComponent(pieces[1]);
  if (pieces.size() > 2) second = getComponent(pieces[2]);
}

int Time::getComponent(std::string_view for_) {
  auto parts = split(for_, ' ');
  if (parts.size() == 1) {
    std::string upperPiece = upper(for_);
    for (const char* marker : {"AM", "PM"}) {
      if (upperPiece.find(marker) == std::string::npos) continue;
      // The marker is stored once the rest has proved a number: "30PM" gives 30 and PM, while
      // "30AMPM" fails in both rounds and leaves `meridiem` alone.
      if (auto value = readInRange(removingAll(upperPiece, marker), 0, 59)) {
        meridiem = marker;
        return *value;
      }
    }
    if (auto value = readInRange(for_, 0, 59)) return *value;
    fail();
  }
  if (parts.size() == 2) {
    auto value = readInRange(parts[0], 0, 59);
    std::string marker = upper(parts[1]);
    if (!value || (marker != "AM" && marker != "PM")) fail();
    meridiem = marker;
    return *value;
  }
  // Two spaces in a row, as in "30  PM", make three pieces and end here.
  fail();
}

int Time::hour24() const noexcept {
  if (meridiem == "AM" && hour == 12) return 0;
  if (meridiem == "PM" && hour != 12) return hour + 12;
  return hour;
}

bool operator==(const Time& a, const Time& b) noexcept {
  // Equality and order must use the same three values, so that of two times exactly one is less or
  // both are equal.
  return std::make_tuple(a.hour24(), a.minute, a.second) == std::make_tuple(b.hour24(), b.minute, b.second);
}

bool operator<(const Time& a, const Time& b) noexcept {
  return std::make_tuple(a.hour24(), a.minute, a.second) < std::make_tuple(b.hour24(), b.minute, b.second);
}

}  // namespace omcore
