#pragma once

#include <optional>
#include <string>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// The signed-in user, as `UserInfoParser` reads the server's reply.
struct OMCORE_API UserInfo {
  /// The name shown for the user.
  std::optional<std::string> displayName{};
  std::optional<std::string> fullName{};
  /// The server's install-app flag for this user.
  bool installApp = false;
  /// The user's locale as the server gives it.
  std::optional<std::string> localeInfo{};
  /// The login user name.
  std::optional<std::string> userName{};
  /// The server's numeric gender code written as decimal text.
  std::optional<std::string> gender{};
  /// Always present.
  std::string email{};
  /// The platform's user id; always present.
  std::string ouid{};

  friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

/// Reads the reply of the user-details request (and the copy of it kept in the metadata cache).
struct OMCORE_API UserInfoParser {
  /// The user of `reply`'s "details" object. Throws `Error` holding
  /// `ParsingError::valueNotFound` of "details" (missing or not an object), "email_id" or "ouid"
  /// (missing or not text; e-mail is checked first). The other keys never fail: a value of
  /// another type reads as absent (false for "install_app").
  UserInfo parse(const JSON& reply) const;
};

/// Any user as comments and user lists show them. Any field may be the empty text.
struct OMCORE_API User {
  std::string ouid{};
  std::string userID{};
  std::string email{};

  User() = default;

  /// Never fails; a missing or unusable key gives the empty text:
  /// - `email`: "useremail" as text (a number as its decimal text), else "email" the same way;
  /// - `ouid`: "userouid" when it is text or a 64-bit integer (as decimal text);
  /// - `userID`: "userid" by the same rule.
  explicit User(const JSONDictionary& jsonDict);

  friend bool operator==(const User&, const User&) = default;
};

}  // namespace omcore
