#pragma once

// The readers of the connection services' replies (internal), apart so that their tests and the
// json_replies fuzz target reach them without a request, and the one place their keys are named.
//
// Every reply is a JSON object whose "code" is the integer 3000 on success; any other integer is
// the platform's refusal, read as `AuthorizeConnectionError::errorMessage("message", code)`. The
// members carry the result types' members under snake_case keys:
//
//   {"code": 3000, "connections": [{"link_name", "display_name", "type" (1 system, 2 user,
//     3 default), "is_environment_based", "connection_id", "auth_account_name" (optional),
//     "connected", "permit_auth": {"allowed", "reason" (optional)}, "service_info":
//     {"is_deprecated" (optional), "display_name", "link_name", "logo_url" (optional)},
//     "is_q6_workspace" (optional)}]}
//   {"code": 3000, "components": [{"display_name", "link_name", "type" (optional text),
//     "id" (optional integer), "data_source_name" (optional), "parent_component" (optional, a
//     component of the same shape)}]}
//   {"code": 3000, "authorizations": [{"name", "auth_id"}], "connections": [{"name", "auth_id"}]}
//   {"code": 3000}                       (an authorisation reused)
//
// The reuse request's body is {"auth_name": name}, or {} without a name.

#include <memory>
#include <string_view>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/collaboration/AuthorizeConnection.h"
#include "omcore/core/JSONDictionary.h"

namespace omcore::detail {

/// The wire keys of the connection replies and of the reuse body, named once.
namespace ConnectionKeys {
inline constexpr std::string_view code = "code";
inline constexpr std::string_view message = "message";
inline constexpr std::string_view connections = "connections";
inline constexpr std::string_view components = "components";
inline constexpr std::string_view authorizations = "authorizations";
inline constexpr std::string_view linkName = "link_name";
inline constexpr std::string_view displayName = "display_name";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view isEnvironmentBased = "is_environment_based";
inline constexpr std::string_view connectionID = "connection_id";
inline constexpr std::string_view authAccountName = "auth_account_name";
inline constexpr std::string_view connected = "connected";
inline constexpr std::string_view permitAuth = "permit_auth";
inline constexpr std::string_view allowed = "allowed";
inline constexpr std::string_view reason = "reason";
inline constexpr std::string_view serviceInfo = "service_info";
inline constexpr std::string_view isDeprecated = "is_deprecated";
inline constexpr std::string_view logoURL = "logo_url";
inline constexpr std::string_view isQ6WorkSpace = "is_q6_workspace";
inline constexpr std::string_view id = "id";
inline constexpr std::string_view dataSourceName = "data_source_name";
inline constexpr std::string_view parentComponent = "parent_component";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view authID = "auth_id";
inline constexpr std::string_view authName = "auth_name";
}  // namespace ConnectionKeys

/// Throws unless the reply is a success: `ParsingError::valueNotFound("code")` without an integer
/// "code", `AuthorizeConnectionError::errorMessage` with the text "message" (empty when there is
/// none) for a code other than 3000.
void checkConnectionReply(const JSONDictionary& reply);

/// The connections of `application` (which each of them carries). A connection missing a
/// required member fails the reply with `ParsingError::valueNotFound(member)`; a "type" that is
/// an integer of no kind with `ParsingError::valueTypeMismatch("type")`.
std::vector<AuthorizeConnection> connectionListReply(const JSONDictionary& reply,
                                                     const std::shared_ptr<const ApplicationProtocol>& application);

/// The components that reference a connection, each with its parent chain.
std::vector<AuthorizeConnectionComponent> connectionComponentsReply(const JSONDictionary& reply);

/// The authorisations and connections that match `connection` (which the result carries).
MatchedAuthorizations matchedAuthorizationsReply(const JSONDictionary& reply,
                                                 const std::shared_ptr<const AuthorizeConnectionProtocol>& connection);

/// `success` for a reply `checkConnectionReply` accepts.
ReuseAthorizationStatus reuseAuthorizationReply(const JSONDictionary& reply);

}  // namespace omcore::detail
