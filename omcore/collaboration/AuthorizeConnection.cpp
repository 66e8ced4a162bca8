#include "omcore/collaboration/AuthorizeConnection.h"

namespace omcore {

int rawValue(AuthorizeConnectionType type) noexcept { return static_cast<int>(type); }

std::optional<AuthorizeConnectionType> authorizeConnectionTypeFromRawValue(std::int64_t rawValue) noexcept {
  switch (rawValue) {
    case 1: return AuthorizeConnectionType::system;
    case 2: return AuthorizeConnectionType::user;
    case 3: return AuthorizeConnectionType::default_;
    default: return std::nullopt;
  }
}

std::string errorDescription(const AuthorizeConnectionError& error) {
  return std::get<AuthorizeConnectionError::ErrorMessage>(error.value).message;
}

}  // namespace omcore
