#pragma once

// The platform operator's servers the feedback and translation services send to (internal): which
// of the host's settings names them, and whether the user's token may go there.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "omcore/core/MintaraConfiguration.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

/// Whether a request to `serverURL` may carry the user's token for the platform at `mintaraURL`:
/// only with the platform's scheme, which must be https, and port (a port not written is the
/// scheme's own, so "https://h" and "https://h:443" agree), and only to the platform's own host or
/// a sibling of it: a host with the same registrable domain, as the public suffix list (libpsl)
/// gives it ("gadgets.mintara.example" and "eu.mintara.example" for "app.mintara.example",
/// "files.mintara.com" for "eu.mintara.com"; never "anyone.co.uk" for "mintara.co.uk", whose
/// registrable domains differ though they share "co.uk"). A host that is itself a public suffix,
/// a single label or an IP address matches only itself. Letter case is not compared.
bool mayCarryPlatformToken(std::string_view serverURL, std::string_view mintaraURL);

/// The server of `setting` for a request that carries the user's token, or why it cannot be sent:
/// the reasons of `configuredServer`, and `CommonError::requestError(RequestError::invalidURL)`
/// when `mayCarryPlatformToken` says no.
std::variant<std::string, Error> tokenBearingServer(std::optional<std::string> MintaraConfiguration::*setting);

/// A request to one of the operator's servers: `server` when it holds a URL, else a request that
/// is never sent and rejects with the error held (its build error). `withToken` sends the
/// configured delegate's token; without it no delegate is asked for anything but the language.
Request operatorRequest(const std::variant<std::string, Error>& server, Request::Path path, Parameters parameters,
                        HTTPBody body, std::vector<HTTPHeader> headers, bool withToken, bool allowDeviceLocale);

}  // namespace omcore::detail
