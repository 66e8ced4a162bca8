#include "omcore/reference/AddressElements.h"

#include <nlohmann/json.hpp>

#include <unicode/uchar.h>

#include <vector>

#include "omcore/platform/JSON.h"
#include "omcore/reference/internal/Trimming.h"

namespace omcore {

namespace {

std::string joinedParts(const std::vector<const std::string*>& parts, std::string_view separator) {
  std::string text;
  for (const auto* part : parts) {
    if (part->empty()) continue;
    if (!text.empty()) text += separator;
    text += *part;
  }
  return text;
}

// White space and line breaks: tab, the line breaks U+000A to U+000D and U+0085, and the Unicode
// separators (spaces, the line and the paragraph separator).
bool isWhiteSpaceOrLineBreak(UChar32 c) {
  if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
  const auto type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string trimmingWhiteSpaceAndLineBreaks(const std::string& text) {
  return detail::trimmingCodePoints(text, [](int c) { return isWhiteSpaceOrLineBreak(c); });
}

}  // namespace

std::string AddressElements::stringValue() const {
  return joinedParts({&addressLine1, &addressLine2, &city, &state, &country, &postalCode}, ", ");
}

bool AddressElements::isEmpty() const { return numberOfValidElements() == 0; }

bool AddressElements::isValid() const {
  return !city.empty() || !state.empty() || !postalCode.empty() || !country.empty();
}

int AddressElements::numberOfValidElements() const {
  int count = 0;
  for (const auto* part : {&addressLine1, &addressLine2, &city, &state, &postalCode, &country}) {
    if (!part->empty()) ++count;
  }
  return count;
}

bool AddressElements::containsOnlyRegionalElements() const {
  const int lines = (addressLine1.empty() ? 0 : 1) + (addressLine2.empty() ? 0 : 1);
  return lines > 0 && numberOfValidElements() == lines;
}

std::string AddressElements::queryString() const {
  // Built by the JSON writer, so a quote or a backslash in a part cannot end its string and add
  // or change a member of the server's query.
  JSON members = JSON::object();
  const std::string street = joinedParts({&addressLine1, &addressLine2}, ", ");
  if (!street.empty()) members["street"] = street;
  if (!city.empty()) members["city"] = city;
  if (!state.empty()) members["state"] = state;
  if (!postalCode.empty()) members["postalcode"] = postalCode;
  if (!country.empty()) members["country"] = country;
  const std::string object = members.dump(-1, ' ', false, JSON::error_handler_t::replace);
  return object.substr(1, object.size() - 2);
}

std::string AddressElements::regionalValue() const {
  return trimmingWhiteSpaceAndLineBreaks(addressLine1) + " " + trimmingWhiteSpaceAndLineBreaks(addressLine2);
}

}  // namespace omcore
