/*
 * Turns geocoder hits into `AddressMapInfo` values. `parseAddress` reads the name and the
 * coordinates, copies the address object into an ordered list of pairs and passes it with the
 * display name to `parseAddressElementsfrom`. That function picks the keys whose texts show in the
 * name, sorts them into parts by the lists of `AddressMapConstants` and joins their texts. Along
 * the way keys and texts are held as views and pointers into the pairs, which therefore must
 * outlive the selection. The rank maps are built on first use and only read afterwards.
 */
#include "omcore/reference/AddressMapInfoParser.h"

#include <nlohmann/json.hpp>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "omcore/reference/AddressMapConstants.h"
#include "omcore/reference/internal/Trimming.h"

namespace omcore {

namespace {

using Ranks = std::unordered_map<std::string_view, int>;

Ranks ranksOf(const std::vector<std::string_view>& keys) {
  Ranks ranks;
  // `emplace` keeps the first entry, so a key listed twice would have its lower rank.
  for (std::size_t i = 0; i < keys.size(); ++i) ranks.emplace(keys[i], static_cast<int>(i));
  return ranks;
}

const Ranks& addressLine1Ranks() {
  static const Ranks ranks = ranksOf(AddressMapConstants::addressLine1Keys());
  return ranks;
}
const Ranks& addressLine2Ranks() {
  static const Ranks ranks = ranksOf(AddressMapConstants::addressLine2Keys());
  return ranks;
}
const Ranks& cityRanks() {
  static const Ranks ranks = ranksOf(AddressMapConstants::cityKeys());
  return ranks;
}

bool listHolds(const std::vector<std::string_view>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Returns at least one piece: an empty text gives one empty piece, and "North," gives "North" and
// an empty one. `lastPiece` relies on this when it calls `back()`.
std::vector<std::string> splitAtCommas(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    auto comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

// "Main Street, Block 4" gives "Block 4", the piece that is compared with the display name.
std::string lastPiece(std::string_view text) { return detail::trimmingBlanks(splitAtCommas(text).back()); }

// The tab needs its own test because Unicode classes it as a control character, not as a space
// separator. Line breaks match neither test and stay.
bool isBlank(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

struct RankedKey {
  std::string_view key;
  int rank;
};

// The whole texts of the keys, lowest rank first, joined with ", ".
std::string byRank(std::vector<RankedKey> keys, const std::unordered_map<std::string_view, const std::string*>& texts) {
  // With "road" at 238 and "house_number" at 2, the order becomes "5", "Elm Street".
  std::stable_sort(keys.begin(), keys.end(), [](const RankedKey& a, const RankedKey& b) { return a.rank < b.rank; });
  std::string joined;
  for (const auto& key : keys) {
    // The test looks at the text so far, so an empty first text leaves no leading separator; an
    // empty later one still adds ", ".
    if (!joined.empty()) joined += ", ";
    joined += *texts.at(key.key);
  }
  return joined;
}

std::string joinedWithCommas(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (!joined.empty()) joined += ", ";
    joined += part;
  }
  return joined;
}

// A missing key, a JSON number and an unreadable text all give 0, which a caller cannot tell from
// a real coordinate of 0.
double coordinate(const JSON& hit, std::string_view key) {
  auto found = hit.find(std::string(key));
  if (found == hit.end() || !found->is_string()) return 0;
  return detail::coordinateFromText(found->get_ref<const std::string&>()).value_or(0);
}

}  // namespace

namespace detail {

std::optional<double> coordinateFromText(std::string_view text) {
  std::string_view digits = text;
  // from_chars takes a minus sign but not a plus sign; a sign after the sign is no number.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    // Without this check "+-1" would be read as -1, since `from_chars` accepts the minus sign that
    // is left.
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  // Each condition catches something else: "1e999" is out of range, "12,5" stops at the comma and
  // "0x1p3" at the "x", while "inf" and "nan" parse without error and fail only the finite check.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Walks inwards from both ends by whole UTF-8 code points, so a multi-byte character is never cut.
// The predicate is a plain function pointer, so a lambda passed here cannot capture. Offsets are
// `int32_t`, as the ICU macros expect, which limits the text to that range.
std::string trimmingCodePoints(std::string_view text, bool (*trimmed)(int c)) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // Ill-formed bytes make `c` negative; trimming stops there and keeps them.
    if (c < 0 || !trimmed(c)) break;
    start = next;
  }
  int32_t end = length;
  // `start` bounds the backward walk, so a text of blanks alone ends as an empty one.
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !trimmed(c)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::string trimmingBlanks(std::string_view text) {
  return trimmingCodePoints(text, [](int c) { return isBlank(c); });
}

}  // namespace detail

AddressMapInfo AddressMapInfoParser::parseAddress(const JSON& from) {
  AddressMapInfo info;
  if (!from.is_object()) return info;

  auto name = from.find(std::string(AddressMapConstants::displayNameKey));
  if (name != from.end() && name->is_string()) info.displayName = name->get<std::string>();

  // An address object with one value that is not a text is dropped whole.
  std::optional<AddressDictionary> address;
  auto object = from.find(std::string(AddressMapConstants::addressKey));
  if (object != from.end() && object->is_object()) {
    // Collected apart from `address`, so that a value of another type further on leaves no
    // half-read address behind.
    AddressDictionary entries;
    bool allTexts = true;
    for (const auto& [key, value] : object->items()) {
      if (!value.is_string()) {
        allTexts = false;
        break;
      }
      // The order of the pairs matters: it decides which of two keys with the same last piece is
      // taken.
      entries.emplace_back(key, value.get<std::string>());
    }
    if (allTexts) address = std::move(entries);
  }
  info.addressElements = AddressElementsParser::parseAddressElementsfrom(address, info.displayName);
  info.latitude = coordinate(from, AddressMapConstants::latKey);
  info.longitude = coordinate(from, AddressMapConstants::lonKey);
  return info;
}

std::vector<AddressMapInfo> AddressMapInfoParser::parseAddressArray(const std::vector<JSON>& from) {
  std::vector<AddressMapInfo> hits;
  hits.reserve(from.size());
  for (const auto& hit : from) hits.push_back(parseAddress(hit));
  return hits;
}

AddressElements AddressElementsParser::parseAddressElementsfrom(const std::optional<AddressDictionary>& address,
                                                                std::string_view displayName) {
  if (!address) return AddressElements{};

  // The views and pointers refer to the caller's pairs, which stay unchanged during the call.
  std::unordered_map<std::string_view, const std::string*> texts;
  std::vector<std::string> lastPieces;
  lastPieces.reserve(address->size());
  for (const auto& [key, text] : *address) {
    texts.emplace(key, &text);
    // `lastPieces[i]` belongs to `(*address)[i]`, so one piece has to be added for each pair.
    lastPieces.push_back(lastPiece(text));
  }

  // The keys whose text shows in the display name, in its order; of several keys with the same
  // last piece, the first in the reply's order.
  std::vector<std::string_view> ordered;
  for (const auto& piece : splitAtCommas(displayName)) {
    const std::string trimmed = detail::trimmingBlanks(piece);
    for (std::size_t i = 0; i < address->size(); ++i) {
      if (lastPieces[i] != trimmed) continue;
      const std::string_view key = (*address)[i].first;
      // The search ends at the first match even if that key is already taken. With "city" and
      // "town" both "Springfield", a name showing it twice still yields only the first key.
      if (std::find(ordered.begin(), ordered.end(), key) == ordered.end()) ordered.push_back(key);
      break;
    }
  }

  std::vector<std::string> states;
  std::vector<std::string> postalCodes;
  std::vector<std::string> countries;
  // The code is taken without matching the display name, where a text such as "fd" need not
  // appear. Its presence also shuts out "country" and "address4" below.
  const bool hasCountryCode = texts.count(AddressMapConstants::countryCodeKey) > 0;
  if (hasCountryCode) countries.push_back(lastPiece(*texts.at(AddressMapConstants::countryCodeKey)));

  std::vector<RankedKey> line1;
  std::vector<RankedKey> line2;
  std::vector<RankedKey> cities;
  for (const auto key : ordered) {
    // The first list that holds the key wins; a key in none of them is dropped without notice.
    if (auto rank = addressLine1Ranks().find(key); rank != addressLine1Ranks().end()) {
      line1.push_back({key, rank->second});
    } else if (auto rank2 = addressLine2Ranks().find(key); rank2 != addressLine2Ranks().end()) {
      line2.push_back({key, rank2->second});
    } else if (auto rank3 = cityRanks().find(key); rank3 != cityRanks().end()) {
      cities.push_back({key, rank3->second});
    } else if (listHolds(AddressMapConstants::stateKeys(), key)) {
      states.push_back(*texts.at(key));
    } else if (listHolds(AddressMapConstants::postalKeys(), key)) {
      postalCodes.push_back(*texts.at(key));
    } else if (!hasCountryCode && listHolds(AddressMapConstants::countryKeys(), key)) {
      countries.push_back(*texts.at(key));
    }
  }

  AddressElements elements;
  elements.addressLine1 = byRank(std::move(line1), texts);
  elements.addressLine2 = byRank(std::move(line2), texts);
  elements.city = byRank(std::move(cities), texts);
  elements.state = joinedWithCommas(states);
  elements.postalCode = joinedWithCommas(postalCodes);
  elements.country = joinedWithCommas(countries);
  return elements;
}

}  // namespace omcore
