#pragma once

// The public model of an app's connections: authorised links to outside services, each with an
// authorisation account the user may grant or reuse. The request services that read and reuse
// them are in AuthorizeConnectionAPIService.h; `OMAPIService` runs them for hosts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Who a connection's authorisation belongs to.
enum class AuthorizeConnectionType { system = 1, user = 2, default_ = 3 };

/// 1, 2, 3.
OMCORE_API int rawValue(AuthorizeConnectionType type) noexcept;
/// The case of a raw value; nothing for any other number.
OMCORE_API std::optional<AuthorizeConnectionType> authorizeConnectionTypeFromRawValue(std::int64_t rawValue) noexcept;

class OMCORE_API AuthorizeConnectionProtocol {
 public:
  virtual ~AuthorizeConnectionProtocol() = default;
  virtual std::string linkName() const = 0;
  virtual AuthorizeConnectionType type() const = 0;
  virtual std::shared_ptr<const ApplicationProtocol> application() const = 0;
  virtual bool connected() const = 0;
  virtual bool isEnvironmentBased() const = 0;
};

class OMCORE_API AuthorizeConnectionComponentProtcol {
 public:
  virtual ~AuthorizeConnectionComponentProtcol() = default;
  virtual std::string displayName() const = 0;
  virtual std::string linkName() const = 0;
  virtual std::optional<std::string> type() const = 0;
  virtual std::optional<std::int64_t> id() const = 0;
};

class OMCORE_API AuthorizationProtocol {
 public:
  virtual ~AuthorizationProtocol() = default;
  virtual std::string name() const = 0;
  virtual std::string authID() const = 0;
};

/// Whether the user may authorise a connection, and why not.
struct OMCORE_API PermitAuth {
  struct NotAllowed {
    std::string reason;
    friend bool operator==(const NotAllowed&, const NotAllowed&) = default;
  };
  struct Allowed {
    friend bool operator==(const Allowed&, const Allowed&) = default;
  };

  static PermitAuth notAllowed(std::string reason);
  static PermitAuth allowed();

  std::variant<NotAllowed, Allowed> value = Allowed{};

  friend bool operator==(const PermitAuth&, const PermitAuth&) = default;
};

/// The outside service behind a connection.
struct OMCORE_API AuthorizeConnectionServiceInformation {
  bool isDeprecated = false;
  std::string displayName;
  std::string linkName;
  std::string logoURL;

  friend bool operator==(const AuthorizeConnectionServiceInformation&,
                         const AuthorizeConnectionServiceInformation&) = default;
};

/// One connection an app references.
struct OMCORE_API AuthorizeConnection final : AuthorizeConnectionProtocol {
  std::shared_ptr<const ApplicationProtocol> application_;
  AuthorizeConnectionType type_ = AuthorizeConnectionType::default_;
  std::string linkName_;
  std::string displayName;
  bool isEnvironmentBased_ = false;
  std::string connectionID;
  std::optional<std::string> authAccountName;
  bool connected_ = false;
  PermitAuth permitAuth;
  AuthorizeConnectionServiceInformation serviceInfo;
  bool isQ6WorkSpace = false;

  std::string linkName() const override;
  AuthorizeConnectionType type() const override { return type_; }
  std::shared_ptr<const ApplicationProtocol> application() const override;
  bool connected() const override { return connected_; }
  bool isEnvironmentBased() const override { return isEnvironmentBased_; }
};

/// A component (form, report, page, ...) that references a connection.
struct OMCORE_API AuthorizeConnectionComponent final : AuthorizeConnectionComponentProtcol {
  std::string displayName_;
  std::string linkName_;
  std::optional<std::string> type_;
  std::optional<std::int64_t> id_;
  std::optional<std::string> dataSourceName;
  std::shared_ptr<const AuthorizeConnectionComponentProtcol> parentComponent;

  std::string displayName() const override;
  std::string linkName() const override;
  std::optional<std::string> type() const override;
  std::optional<std::int64_t> id() const override;
};

/// An authorisation account that matches a connection.
struct OMCORE_API Authorization final : AuthorizationProtocol {
  std::string name_;
  std::string authID_;

  Authorization() = default;
  Authorization(std::string name, std::string authID);

  std::string name() const override;
  std::string authID() const override;

  /// Both the name and the id.
  friend bool operator==(const Authorization& a, const Authorization& b);
};
// The friend above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const Authorization& a, const Authorization& b);

/// A connection whose authorisation could be reused.
struct OMCORE_API AuthConnection final : AuthorizationProtocol {
  std::string name_;
  std::string authID_;

  AuthConnection() = default;
  AuthConnection(std::string name, std::string authID);

  std::string name() const override;
  std::string authID() const override;

  /// Both the name and the id.
  friend bool operator==(const AuthConnection& a, const AuthConnection& b);
};
// The friend above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const AuthConnection& a, const AuthConnection& b);

/// The authorisations and connections that match a connection.
struct OMCORE_API MatchedAuthorizations {
  std::shared_ptr<const AuthorizeConnectionProtocol> connection;
  std::vector<Authorization> authorizations;
  std::vector<AuthConnection> connections;
};

/// The outcome of reusing an authorisation.
enum class ReuseAthorizationStatus { success };

/// A connection request the server refused, with its message and code.
struct OMCORE_API AuthorizeConnectionError {
  struct ErrorMessage {
    std::string message;
    std::int64_t code = 0;
    friend bool operator==(const ErrorMessage&, const ErrorMessage&) = default;
  };

  static AuthorizeConnectionError errorMessage(std::string message, std::int64_t code);

  std::variant<ErrorMessage> value;

  friend bool operator==(const AuthorizeConnectionError&, const AuthorizeConnectionError&) = default;
};

/// The message (the error's description for the host); the error has no failure reason, recovery
/// suggestion or help anchor.
OMCORE_API std::string errorDescription(const AuthorizeConnectionError& error);

}  // namespace omcore
