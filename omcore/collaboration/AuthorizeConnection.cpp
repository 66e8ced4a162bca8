/*
 * Turns connection types into numbers and back, and supplies the factories, accessors and
 * comparisons of the connection model. These are plain value operations that send no request and
 * share no state.
 */
#include "omcore/collaboration/AuthorizeConnection.h"

namespace omcore {

int rawValue(AuthorizeConnectionType type) noexcept { return static_cast<int>(type); }

// The switch works on the full 64-bit number. Narrowed to 32 bits first, 4294967297 would turn
// into 1 and pass for `system`. A new enumerator needs its own case here, or its number reads as
// nothing.
std::optional<AuthorizeConnectionType> authorizeConnectionTypeFromRawValue(std::int64_t rawValue) noexcept {
  switch (rawValue) {
    case 1: return AuthorizeConnectionType::system;
    case 2: return AuthorizeConnectionType::user;
    case 3: return AuthorizeConnectionType::default_;
    default: return std::nullopt;
  }
}

// A default `PermitAuth` holds `Allowed`, so a refusal has to be set explicitly.
PermitAuth PermitAuth::notAllowed(std::string reason) { return PermitAuth{NotAllowed{std::move(reason)}}; }
PermitAuth PermitAuth::allowed() { return PermitAuth{Allowed{}}; }

std::string AuthorizeConnection::linkName() const { return linkName_; }
std::shared_ptr<const ApplicationProtocol> AuthorizeConnection::application() const { return application_; }

std::string AuthorizeConnectionComponent::displayName() const { return displayName_; }
std::string AuthorizeConnectionComponent::linkName() const { return linkName_; }
std::optional<std::string> AuthorizeConnectionComponent::type() const { return type_; }
std::optional<std::int64_t> AuthorizeConnectionComponent::id() const { return id_; }

Authorization::Authorization(std::string name, std::string authID) : name_(std::move(name)), authID_(std::move(authID)) {}
std::string Authorization::name() const { return name_; }
std::string Authorization::authID() const { return authID_; }
bool operator==(const Authorization& a, const Authorization& b) { return a.name_ == b.name_ && a.authID_ == b.authID_; }

AuthConnection::AuthConnection(std::string name, std::string authID) : name_(std::move(name)), authID_(std::move(authID)) {}
std::string AuthConnection::name() const { return name_; }
std::string AuthConnection::authID() const { return authID_; }
bool operator==(const AuthConnection& a, const AuthConnection& b) { return a.name_ == b.name_ && a.authID_ == b.authID_; }

AuthorizeConnectionError AuthorizeConnectionError::errorMessage(std::string message, std::int64_t code) {
  return AuthorizeConnectionError{ErrorMessage{std::move(message), code}};
}

std::string errorDescription(const AuthorizeConnectionError& error) {
  // `std::get` always matches while the variant has this single alternative. With a second one it
  // could throw `std::bad_variant_access`.
  return std::get<AuthorizeConnectionError::ErrorMessage>(error.value).message;
}

}  // namespace omcore
