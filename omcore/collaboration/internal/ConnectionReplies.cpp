/*
 * Turns the JSON replies of the connection requests into typed results, or throws on the first
 * thing that does not fit. The readers at the bottom start with checkConnectionReply, so a refusal
 * is reported as such before the lists are looked for. They then walk the listed objects with the
 * helpers above, which throw valueNotFound for a required member and fall back to a default or an
 * empty optional for an optional one. One bad object therefore fails the whole reply: no partial
 * list is returned.
 */
#include "omcore/collaboration/internal/ConnectionReplies.h"

#include <string>
#include <utility>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {
namespace {

namespace Keys = ConnectionKeys;

/// A parent chain longer than any app nests its components is refused rather than followed.
constexpr std::size_t kLongestParentChain = 64;

[[noreturn]] void missing(std::string_view key) { throw Error(ParsingError::valueNotFound(std::string(key))); }

// No list under the key fails the reply instead of passing for an empty one.
std::vector<JSONDictionary> requiredObjects(const JSONDictionary& reply, std::string_view key) {
  auto list = reply.array<JSONDictionary>(key);
  if (!list) missing(key);
  // The list sits inside the optional, so a plain return of it would copy the objects; the move
  // avoids that.
  return std::move(*list);
}

/// Ids may come as numbers: an integral one in its digits.
std::string requiredID(const JSONDictionary& object, std::string_view key) {
  auto id = object.textAcceptingNumber(key);
  if (!id) missing(key);
  return std::move(*id);
}

JSONDictionary requiredObject(const JSONDictionary& object, std::string_view key) {
  auto nested = object.object(key);
  if (!nested) missing(key);
  return std::move(*nested);
}

// Separates two failures: no integer gives valueNotFound, while an integer that names no kind,
// such as 4 where the kinds are 1 to 3, gives valueTypeMismatch.
AuthorizeConnectionType connectionType(const JSONDictionary& object) {
  const auto raw = object.integer(Keys::type);
  if (!raw) missing(Keys::type);
  const auto type = authorizeConnectionTypeFromRawValue(*raw);
  if (!type) throw Error(ParsingError::valueTypeMismatch(std::string(Keys::type)));
  return *type;
}

// The reason is read only for a refusal; one without a reason gets an empty text.
PermitAuth permitAuth(const JSONDictionary& object) {
  const JSONDictionary permit = requiredObject(object, Keys::permitAuth);
  if (permit.requiredBoolean(Keys::allowed)) return PermitAuth::allowed();
  return PermitAuth::notAllowed(permit.text(Keys::reason).value_or(""));
}

AuthorizeConnectionServiceInformation serviceInformation(const JSONDictionary& object) {
  const JSONDictionary info = requiredObject(object, Keys::serviceInfo);
  return AuthorizeConnectionServiceInformation{
      .isDeprecated = info.boolean(Keys::isDeprecated).value_or(false),
      .displayName = info.requiredText(Keys::displayName),
      .linkName = info.requiredText(Keys::linkName),
      .logoURL = info.text(Keys::logoURL).value_or(""),
  };
}

// Members are read in this order, so with several missing the first one here is the one named in
// the error.
AuthorizeConnection connection(const JSONDictionary& object, const std::shared_ptr<const ApplicationProtocol>& app) {
  AuthorizeConnection read;
  read.application_ = app;
  read.linkName_ = object.requiredText(Keys::linkName);
  read.displayName = object.requiredText(Keys::displayName);
  read.type_ = connectionType(object);
  read.isEnvironmentBased_ = object.requiredBoolean(Keys::isEnvironmentBased);
  read.connectionID = requiredID(object, Keys::connectionID);
  read.authAccountName = object.text(Keys::authAccountName);
  read.connected_ = object.requiredBoolean(Keys::connected);
  read.permitAuth = permitAuth(object);
  read.serviceInfo = serviceInformation(object);
  read.isQ6WorkSpace = object.boolean(Keys::isQ6WorkSpace).value_or(false);
  return read;
}

/// One component without its parent.
AuthorizeConnectionComponent componentAlone(const JSONDictionary& object) {
  AuthorizeConnectionComponent read;
  read.displayName_ = object.requiredText(Keys::displayName);
  read.linkName_ = object.requiredText(Keys::linkName);
  read.type_ = object.text(Keys::type);
  read.id_ = object.integer(Keys::id);
  read.dataSourceName = object.text(Keys::dataSourceName);
  return read;
}

/// The component and its parents, linked from the farthest parent inwards (no recursion).
AuthorizeConnectionComponent component(const JSONDictionary& object) {
  std::vector<JSONDictionary> chain{object};
  while (auto parent = chain.back().object(Keys::parentComponent)) {
    // The chain already holds the component itself, so 64 parents pass (65 entries) and a 65th is
    // refused. The cap also bounds how deeply the linked parents nest when they are released.
    if (chain.size() > kLongestParentChain) throw Error(ParsingError::valueTypeMismatch(std::string(Keys::parentComponent)));
    chain.push_back(std::move(*parent));
  }
  std::shared_ptr<const AuthorizeConnectionComponentProtcol> parent;
  // Runs from the last index down to 1: for three entries it links 2, then 1, and leaves 0 for the
  // code below. A component without a parent skips the loop and keeps a null parent.
  for (std::size_t i = chain.size(); i-- > 1;) {
    auto read = componentAlone(chain[i]);
    read.parentComponent = std::move(parent);
    parent = std::make_shared<const AuthorizeConnectionComponent>(std::move(read));
  }
  auto read = componentAlone(chain.front());
  read.parentComponent = std::move(parent);
  return read;
}

template <class T>
std::vector<T> authorizationList(const JSONDictionary& reply, std::string_view key) {
  std::vector<T> list;
  for (const auto& object : requiredObjects(reply, key)) {
    // C++ leaves the order of these two reads open, so when both members are missing either may be
    // named in the error.
    list.emplace_back(object.requiredText(Keys::name), requiredID(object, Keys::authID));
  }
  return list;
}

}  // namespace

void checkConnectionReply(const JSONDictionary& reply) {
  const auto code = reply.integer(Keys::code);
  if (!code) missing(Keys::code);
  if (*code != 3000) throw Error(AuthorizeConnectionError::errorMessage(reply.text(Keys::message).value_or(""), *code));
}

std::vector<AuthorizeConnection> connectionListReply(const JSONDictionary& reply,
                                                     const std::shared_ptr<const ApplicationProtocol>& application) {
  checkConnectionReply(reply);
  std::vector<AuthorizeConnection> list;
  for (const auto& object : requiredObjects(reply, Keys::connections)) list.push_back(connection(object, application));
  return list;
}

std::vector<AuthorizeConnectionComponent> connectionComponentsReply(const JSONDictionary& reply) {
  checkConnectionReply(reply);
  std::vector<AuthorizeConnectionComponent> list;
  for (const auto& object : requiredObjects(reply, Keys::components)) list.push_back(component(object));
  return list;
}

MatchedAuthorizations matchedAuthorizationsReply(const JSONDictionary& reply,
                                                 const std::shared_ptr<const AuthorizeConnectionProtocol>& connection) {
  checkConnectionReply(reply);
  // Braces evaluate left to right, so a reply lacking both lists names authorizations. Here
  // connections holds name and auth_id pairs, not the full objects connectionListReply reads under
  // the same key.
  return MatchedAuthorizations{connection, authorizationList<Authorization>(reply, Keys::authorizations),
                               authorizationList<AuthConnection>(reply, Keys::connections)};
}

ReuseAthorizationStatus reuseAuthorizationReply(const JSONDictionary& reply) {
  checkConnectionReply(reply);
  return ReuseAthorizationStatus::success;
}

}  // namespace omcore::detail
