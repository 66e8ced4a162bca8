/*
 * Each constructor settles what its request will be, and each `execute()` hands that request, the
 * current `networkService` and a reader from ConnectionReplies.h to `send`. Three of the services
 * address one connection and share `connectionRequest`; the list service has only an app and
 * builds its path itself. An input that cannot be addressed does not throw in a constructor: the
 * failure travels inside the request as its path and comes out through the promise of `execute()`.
 */
#include "omcore/collaboration/AuthorizeConnectionAPIService.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/internal/ConnectionReplies.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {
namespace {

// The error takes the place of the path, so constructors can store this like any other request and
// callers meet one failure channel, the promise.
Request unaddressable() {
  return Request(Request::WithPathAndBody{
      .path = Result<EncodedPath>::failure(CommonError::requestError(RequestError::invalidRequest))});
}

/// A request about one connection of its app: nothing to address without the connection or its app.
Request connectionRequest(const AuthorizeConnectionProtocol* connection,
                          const std::function<URLPathConstants(const ApplicationProtocol&, const std::string&)>& path,
                          HTTPMethod method = HTTPMethod::get, HTTPBody body = HTTPBody::none()) {
  // A null connection and a connection without an app both end as a null `app`, so one check
  // covers the two.
  const auto app = connection ? connection->application() : nullptr;
  if (!app) return unaddressable();
  // Reads may be asked again; a reuse may have been acted on when its answer was lost.
  return Request(Request::WithPathAndBody{.path = path(*app, connection->linkName()),
                                          .bodyParams = std::move(body),
                                          .httpMethod = method,
                                          .retryForNetworkConnectionLost = method == HTTPMethod::get});
}

// Each service gets its own transport, so replacing `networkService` on one leaves the others
// alone.
std::shared_ptr<NetworkServiceProtocol> newTransport() { return std::make_shared<NetworkService>(nullptr, false); }

// Callers must name `T`, because it cannot be deduced from a lambda or function passed as a
// `std::function`.
template <class T>
Promise<T> send(const Request& request, const std::shared_ptr<NetworkServiceProtocol>& transport,
                std::function<T(const JSONDictionary&)> read) {
  return detail::RequestService<T>{
      .request = request,
      .reader = detail::ReplyReader<T>::jsonObject([read = std::move(read)](const JSON& reply) {
        // The readers signal a bad member by throwing; the promise then carries that error.
        return read(JSONDictionary(reply));
      }),
      .transport = transport,
  }.execute();
}

}  // namespace

// The initialisers use the parameter, not the member of the same name. Members are initialised in
// declaration order, and `application` is declared after `customUrlRequest`, so the path is built
// before the pointer is moved away. Declared earlier, it would leave the parameter null and make
// each list request unaddressable.
AuthorizeConnectionListAPIService::AuthorizeConnectionListAPIService(
    std::shared_ptr<const ApplicationProtocol> application)
    : networkService(newTransport()),
      customUrlRequest(application ? Request(Request::WithPathAndBody{
                                         .path = URLPathConstants::connectionList(application->workSpaceName(),
                                                                                  application->appLinkName()),
                                         .retryForNetworkConnectionLost = true})
                                   : unaddressable()),
      application(std::move(application)) {}

// The reader captures its own copy of the pointer because it runs after this method has returned,
// and the connections it makes are given this app.
Promise<std::vector<AuthorizeConnection>> AuthorizeConnectionListAPIService::execute() {
  return send<std::vector<AuthorizeConnection>>(
      customUrlRequest, networkService,
      [application = application](const JSONDictionary& reply) { return detail::connectionListReply(reply, application); });
}

// `connection.get()` is only borrowed while the path is built; the move into the member has to
// stay behind it, as in the list service.
AuthorizeConnectionComponentAPIService::AuthorizeConnectionComponentAPIService(
    std::shared_ptr<const AuthorizeConnectionProtocol> connection)
    : networkService(newTransport()),
      customUrlRequest(connectionRequest(connection.get(),
                                         [](const ApplicationProtocol& app, const std::string& linkName) {
                                           return URLPathConstants::connectionComponents(app.workSpaceName(),
                                                                                         app.appLinkName(), linkName);
                                         })),
      connection(std::move(connection)) {}

// The components do not refer back to the connection, so the reader needs no capture.
Promise<std::vector<AuthorizeConnectionComponent>> AuthorizeConnectionComponentAPIService::execute() {
  return send<std::vector<AuthorizeConnectionComponent>>(customUrlRequest, networkService,
                                                         detail::connectionComponentsReply);
}

AuthorizeConnectionMatchedAuthorizationAPIService::AuthorizeConnectionMatchedAuthorizationAPIService(
    std::shared_ptr<const AuthorizeConnectionProtocol> connection)
    : networkService(newTransport()),
      customUrlRequest(connectionRequest(connection.get(),
                                         [](const ApplicationProtocol& app, const std::string& linkName) {
                                           return URLPathConstants::connectionMatchedAuthorization(
                                               app.workSpaceName(), app.appLinkName(), linkName);
                                         })),
      connection(std::move(connection)) {}

// The connection is captured because the reply does not contain it, yet the result hands it back.
Promise<MatchedAuthorizations> AuthorizeConnectionMatchedAuthorizationAPIService::execute() {
  return send<MatchedAuthorizations>(customUrlRequest, networkService,
                                     [connection = connection](const JSONDictionary& reply) {
                                       return detail::matchedAuthorizationsReply(reply, connection);
                                     });
}

// The authorisation is tested before `authID()` is called on it. No name sends `{}`, while a name
// that is present but empty still sends the "auth_name" member.
AuthorizeConnectionReuseAuthorizationAPIService::AuthorizeConnectionReuseAuthorizationAPIService(
    std::shared_ptr<const AuthorizeConnectionProtocol> connection,
    std::shared_ptr<const AuthorizationProtocol> authorization, std::optional<std::string> authName)
    : networkService(newTransport()),
      customUrlRequest(
          authorization
              ? connectionRequest(
                    connection.get(),
                    [id = authorization->authID()](const ApplicationProtocol& app, const std::string& linkName) {
                      // `connectionRequest` supplies only the app and the link name, so the id
                      // comes in by capture: "55" for crm_link ends the path in
                      // "crm_link/authorisation/55".
                      return URLPathConstants::resuseConnection(app.workSpaceName(), app.appLinkName(), linkName, id);
                    },
                    HTTPMethod::post,
                    HTTPBody::dictionary(authName ? JSON{{std::string(detail::ConnectionKeys::authName), *authName}}
                                                  : JSON::object()))
              : unaddressable()),
      connection(std::move(connection)),
      authorization(std::move(authorization)) {}

Promise<ReuseAthorizationStatus> AuthorizeConnectionReuseAuthorizationAPIService::execute() {
  return send<ReuseAthorizationStatus>(customUrlRequest, networkService, detail::reuseAuthorizationReply);
}

}  // namespace omcore
