#include "omcore/collaboration/internal/ApprovalReading.h"

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/URLComponents.h"

namespace omcore::detail {

std::string approvalText(const JSONDictionary& dictionary, std::string_view key) {
  auto text = dictionary.textAcceptingNumber(key);
  if (!text) throw Error(ParsingError::valueNotFound(std::string(key)));
  return std::move(*text);
}

std::optional<std::string> webAddress(std::string_view text) {
  const auto url = URLComponents::fromString(text);
  if (!url || !url->scheme()) return std::nullopt;
  std::string scheme = *url->scheme();
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const auto host = url->host();
  if (!host || host->empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace omcore::detail
