#include "omcore/collaboration/internal/ApprovalReading.h"

#include "omcore/core/ParsingError.h"
#include "omcore/page/html/HtmlSanitizer.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/URLComponents.h"

namespace omcore::detail {

std::string approvalText(const JSONDictionary& dictionary, std::string_view key) {
  auto text = dictionary.textAcceptingNumber(key);
  if (!text) throw Error(ParsingError::valueNotFound(std::string(key)));
  return std::move(*text);
}

std::optional<std::string> linkAddress(std::string_view text) {
  // The empty text forms no URL (the phone platform's URL is absent for it).
  if (text.empty() || !URLComponents::fromString(text)) return std::nullopt;
  if (!HtmlSanitizer::isAllowedLink(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace omcore::detail
