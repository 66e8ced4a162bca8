/*
 * Asks for a font's details by name and hands over the object under "response". The constructor
 * fixes the request, and execute() passes it and the transport to a request service, so both
 * public fields must be changed before that call.
 */
#include "omcore/app/FontAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

namespace {

Request fontRequest(const std::string& fontName) {
  Parameters parameters;
  parameters.set("font_name", fontName);
  // With both flags off, the query holds "font_name" alone, even when the host has chosen a
  // language.
  return Request(Request::WithPathAndBody{.path = URLPathConstants::font(),
                                          .parameters = std::move(parameters),
                                          .isLanguageRequired = false,
                                          .allowDeviceLocale = false});
}

}  // namespace

FontAPIService::FontAPIService(const std::string& fontName)
    : networkService(std::make_shared<NetworkService>(nullptr, false)), customUrlRequest(fontRequest(fontName)) {}

Promise<std::optional<JSON>> FontAPIService::execute() {
  using R = std::optional<JSON>;
  return detail::RequestService<R>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<R>::jsonObject([](const JSON& reply) -> R {
        if (auto details = JSONDictionary(reply).object("response")) return details->jsonDict();
        return std::nullopt;
      }),
      .transport = networkService,
  }.execute();
}

}  // namespace omcore
