// URL components and percent-encoding: links come from server replies and from the host's users;
// the query of a form's open URL, read into request parameters, comes from outside as well.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "omcore/app/FormQueryParserUtil.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/URLComponents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto components = omcore::URLComponents::fromString(text)) {
    (void)components->string();
    (void)components->queryItems();
    (void)components->host();
    (void)components->path();
  }
  (void)omcore::removingPercentEncoding(text);
  for (const auto& allowed : {omcore::CharacterSet::urlPathAllowed(), omcore::CharacterSet::urlQueryAllowed(),
                              omcore::CharacterSet::urlHostAllowed()}) {
    if (auto encoded = omcore::addingPercentEncoding(text, allowed)) (void)omcore::removingPercentEncoding(*encoded);
  }
  const auto parameters = omcore::FormQueryParserUtil::fetchQueryStringParameters(text);
  const auto map = omcore::FormQueryParserUtil::fetchQueryStringParametersMap(text);
  // The map form is the list's last value per name, and absent exactly when the list is empty.
  if (map.has_value() == parameters.queryItems().empty()) std::abort();
  if (map) {
    for (const auto& [name, value] : *map) {
      if (parameters.queryParamsDict().at(name).value != value) std::abort();
    }
  }
  return 0;
}
