#pragma once

// What the three maps request services share (internal: not installed, not in the umbrella
// header): the request to the host's maps server, the texts they put into "params", and how a
// reply's list of hits is read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <variant>

#include "omcore/core/MintaraConfiguration.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/URLError.h"

namespace omcore::detail {

/// The GET request of a maps service: to the scheme, host and port of the host's `mapsURL`, at
/// `path`, with `parameters` as the query in order; no "Authorization", no language items, no
/// headers of its own (the environment headers follow the host's selection). It cannot be sent,
/// and says why in `buildError()`, when:
/// - `paramsError` is given (the service's own reason);
/// - the library is not configured (`CommonError::authError(invalidAuthorization)`), or the host's
///   configuration throws (that error);
/// - `mapsURL` is absent, does not parse, has no host, or is not https
///   (`CommonError::requestError(RequestError::invalidURL)`). Plain http is accepted for a
///   loopback host only ("localhost", 127.x.x.x), which only tests use: the API key travels in
///   the query.
Request mapsRequest(std::string_view path, Parameters parameters, std::optional<Error> paramsError);

/// The scheme "://" host [":" port] of a maps URL the requests may go to, or nothing (see
/// `mapsRequest`).
std::optional<std::string> mapsServerURL(std::string_view mapsURL);

/// The server of one of the host's service settings (`&MintaraConfiguration::feedbackURL`, ...), as
/// `mapsServerURL` reads it; or why there is none to send to: not configured
/// (`CommonError::authError(invalidAuthorization)`), the host's configuration threw (that error),
/// or the setting is absent or unusable (`CommonError::requestError(RequestError::invalidURL)`).
std::variant<std::string, Error> configuredServer(std::optional<std::string> MintaraConfiguration::*setting);

/// The text as one JSON string, quotes included, written by the JSON writer. Throws
/// `Error(CommonError::requestError(RequestError::invalidRequest))` for text that is not UTF-8.
std::string jsonStringText(std::string_view text);

/// The JSON value as compact text from the JSON writer. Throws
/// `Error(CommonError::requestError(RequestError::invalidRequest))` when a text in it is not UTF-8.
std::string jsonObjectText(const JSON& value);

/// The reply as a list of JSON objects; anything else throws `Error(ResponseError::invalidJSON)`.
std::vector<JSON> mapsReplyObjects(const Data& body);

/// The URL without its query (and fragment): what a failure may name of a maps request.
std::string withoutQuery(const std::string& url);

/// The promise with the failing URL of a transport failure cut to `withoutQuery`: the query holds
/// the API key and the searched address, which a host that logs its errors must not see. The
/// failure is otherwise unchanged (`URLError` equality is by code).
template <class T>
Promise<T> withoutQueryInFailures(Promise<T> promise) {
  return promise.recover([](const Error& error) -> Promise<T> {
    if (const auto* urlError = error.getIf<URLError>()) {
      URLError scrubbed = *urlError;
      scrubbed.failingURL = withoutQuery(scrubbed.failingURL);
      return Promise<T>::rejected(Error(std::move(scrubbed)));
    }
    return Promise<T>::rejected(error);
  });
}

}  // namespace omcore::detail
