#include "omcore/core/NetworkServiceWrapper.h"

#include <memory>
#include <utility>

#include "omcore/core/HTTPMethod.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

namespace detail {

PathAndQueryItems queryItemsFromPath(std::string_view text) {
  const auto first = text.find('?');
  if (first == std::string_view::npos) return {std::string(text), std::nullopt};
  const auto second = text.find('?', first + 1);
  const std::string_view query =
      text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  // "At least two characters" counts user-perceived characters, so a one-character query written
  // with several bytes ("?é") stays in the path as well.
  if (!String::characterAtIndex(query, 1)) return {std::string(text), std::nullopt};

  PathAndQueryItems result{std::string(text.substr(0, first)), std::nullopt};
  if (auto components = URLComponents::fromString("?" + std::string(query))) {
    result.queryItems = components->queryItems();
  }
  return result;
}

}  // namespace detail

namespace {

Request buildRequest(const std::string& pathString, const std::string& body,
                     const std::map<std::string, std::string>& headers, const std::string& httpMethod,
                     bool allowOmLocale, bool allowDeviceLanguage) {
  auto [path, queryItems] = detail::queryItemsFromPath(pathString);
  Parameters parameters;
  if (queryItems) {
    for (auto& item : *queryItems) parameters.set(item.name, std::move(item.value));
  }

  // The server URL and the delegate come from the shared host delegate, as the path initialiser
  // takes them; that initialiser also records why a request built before configuration (or with
  // a configuration that throws) cannot be sent, so `execute()` fails with that reason.
  Request request(Request::WithPathAndBody{
      .path = std::move(path),
      .parameters = std::move(parameters),
      .bodyParams = HTTPBody::data(Data(body.begin(), body.end())),
      .httpMethod = httpMethodFromRawValue(httpMethod).value_or(HTTPMethod::get),
      .isLanguageRequired = allowDeviceLanguage,
      .allowDeviceLocale = allowOmLocale,
  });
  // The host's headers go before the environment headers the initialiser appended.
  std::vector<HTTPHeader> given;
  given.reserve(headers.size());
  for (const auto& [name, value] : headers) given.push_back({name, value});
  request.httpHeaders.insert(request.httpHeaders.begin(), given.begin(), given.end());
  return request;
}

}  // namespace

NetworkServiceWrapper::NetworkServiceWrapper(const std::string& pathString, const std::string& body,
                                             const std::map<std::string, std::string>& headers,
                                             const std::string& httpMethod, bool allowOmLocale,
                                             bool allowDeviceLanguage)
    : customUrlRequest_(buildRequest(pathString, body, headers, httpMethod, allowOmLocale, allowDeviceLanguage)) {}

Request NetworkServiceWrapper::customUrlRequest() const {
  std::lock_guard lock(mutex_);
  return customUrlRequest_;
}

void NetworkServiceWrapper::setCustomUrlRequest(Request request) {
  std::lock_guard lock(mutex_);
  customUrlRequest_ = std::move(request);
}

Promise<HTTPRawDataResponse> NetworkServiceWrapper::execute() const {
  return detail::RequestService<HTTPRawDataResponse>{
      .request = customUrlRequest(),
      .reader = detail::ReplyReader<HTTPRawDataResponse>::raw(),
      .sending = detail::Sending::unmappedFetch,
  }.execute();
}

}  // namespace omcore
