/*
 * Builds the translation POST when the service is created and runs it through the shared request
 * service when execute is called. A server or a text that cannot be used is not thrown: it travels
 * inside the request as an Error and rejects the promise. The reply object is handed back as it
 * came, without a parser of its own.
 */
#include "omcore/collaboration/Translation.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/internal/OperatorServer.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

namespace {

Request translationRequest(const std::string& queryString, const std::string& targetLanguage) {
  // Holds either the server or the Error that refuses it. The UTF-8 check below overwrites either
  // one, so when both are bad the caller sees invalidRequest.
  auto server = detail::tokenBearingServer(&MintaraConfiguration::translationURL);
  // Text that is not UTF-8 could not be encoded: the body would go out without it.
  if (!detail::isValidUTF8(queryString)) server = Error(CommonError::requestError(RequestError::invalidRequest));
  Parameters body;
  body.set("query", queryString);
  // Encoded here only to be measured, and before body is moved into the request. For "a&b+c" it is
  // query=a%26b%2Bc, so Content-Length is 15.
  const std::string encoded = body.formBody();
  Parameters query;
  query.set("target", targetLanguage);
  query.set("source", "en");
  query.set("oservice", "omintara");
  // With the device locale off, the query gains om_language but no om_locale.
  return detail::operatorRequest(server, std::string("/api/google/translate/v1/oauth/querytranslate"),
                                 std::move(query), HTTPBody::parameters(std::move(body)),
                                 {{"charset", "UTF-8"},
                                  {"Content-Type", "application/x-www-form-urlencoded"},
                                  {"Content-Length", std::to_string(encoded.size())}},
                                 /*withToken=*/true, /*allowDeviceLocale=*/false);
}

}  // namespace

TranslationAPIService::TranslationAPIService(const std::string& queryString, const std::string& targetLanguage)
    : customUrlRequest(translationRequest(queryString, targetLanguage)) {}

Promise<JSON> TranslationAPIService::execute() const {
  return detail::RequestService<JSON>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<JSON>::jsonObject([](const JSON& reply) { return reply; }),
  }.execute();
}

void OMTranslationAPIService::fetchTranslationStrings(const std::string& queryString,
                                                      const std::string& targetLanguageCode,
                                                      ResultCompletion<JSON> completionHandler) {
  loadAPI(TranslationAPIService(queryString, targetLanguageCode), std::move(completionHandler));
}

}  // namespace omcore
