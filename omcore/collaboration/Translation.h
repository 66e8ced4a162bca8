#pragma once

// Machine translation of English text on the platform operator's translation service.

#include <string>

#include "omcore/core/APIRunner.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// POST "/api/google/translate/v1/oauth/querytranslate" on the host's `translationURL` with
/// "target" (the code as given), "source" = "en", "oservice" = "omintara" and "om_language"; the
/// body is "query=" + the text, form-encoded ("&" and "+" escaped, so the text arrives as one
/// value), sent with "charset: UTF-8", one "Content-Type: application/x-www-form-urlencoded" and one
/// "Content-Length" of the encoded body. The request carries the user's token, so the server must
/// be https on the platform's host or a sibling of it (see `MintaraConfiguration::translationURL`),
/// else `CommonError::requestError(RequestError::invalidURL)`; text that is not UTF-8 fails with
/// `CommonError::requestError(RequestError::invalidRequest)`. Nothing is sent then. The reply
/// object as it stands (picking the translation out of it is the host's business).
class OMCORE_API TranslationAPIService {
 public:
  using ResultType = JSON;
  TranslationAPIService(const std::string& queryString, const std::string& targetLanguage);
  Promise<JSON> execute() const;
  Request customUrlRequest;
};

struct OMCORE_API OMTranslationAPIService {
  OMTranslationAPIService() = delete;

  /// Runs one `TranslationAPIService`; the completion is called once, on the promise library's
  /// default queue.
  static void fetchTranslationStrings(const std::string& queryString, const std::string& targetLanguageCode,
                                      ResultCompletion<JSON> completionHandler);
};

}  // namespace omcore
