// URL components and percent-encoding: links come from server replies and from the host's users.

#include <cstdint>
#include <string>
#include <string_view>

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
  return 0;
}
