#pragma once

#include <memory>

#include "omcore/core/URLSessionProtocol.h"

namespace omcore::detail {

/// While a session is set here, every `NetworkService` made without a session of the caller's
/// (the constructor the request services use) sends through it instead of making its own. Tests
/// set their canned session, which then answers every server the library addresses (platform,
/// portal, contacts, maps) without a request leaving the process. An empty pointer restores the
/// default. Thread-safe; a transport keeps the session it was made with.
void setSessionOverride(std::shared_ptr<URLSessionProtocol> session);

/// The session set with `setSessionOverride`, if any.
std::shared_ptr<URLSessionProtocol> sessionOverride();

}  // namespace omcore::detail
