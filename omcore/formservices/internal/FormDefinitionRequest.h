#pragma once

// The pieces the form-definition services share (internal: not installed, not in the umbrella
// header): sending the request, and the queue the reply is read and the form opened on.

#include <memory>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Promise.h"

namespace omcore::detail {

/// Where definition replies are read, parsed and opened.
inline DispatchQueue formDefinitionQueue() { return DispatchQueue::global(DispatchQueue::QoS::background); }

/// The GET of "api/v2/<workspace>/<app>/form/<form>/meta" with these parameters and, when
/// `passOpenURLQuery`, the parameters of the component's open-URL query after them
/// (`readFormOpenURLQuery`): authenticated, retried once on a lost connection, in the component's
/// environment. A null component makes a request that fails with `RequestError::invalidRequest`,
/// unsent.
Request formDefinitionRequest(const ComponentProtocol* component, const std::string& formLinkName,
                              Parameters parameters, bool passOpenURLQuery);

/// Sends a definition request and answers the reply's bytes (transport failures unchanged).
Promise<Data> fetchFormDefinition(const Request& request);

}  // namespace omcore::detail
