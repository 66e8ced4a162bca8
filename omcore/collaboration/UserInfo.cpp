#include "omcore/collaboration/UserInfo.h"

#include <string>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

/// Text, or a number written as an integer within 64 bits as its decimal text; the empty text
/// otherwise (an id past 64 bits is not one).
std::string textOrInteger(const JSONDictionary& object, std::string_view key) {
  if (auto text = object.text(key)) return std::move(*text);
  if (auto number = object.integer(key)) return std::to_string(*number);
  return {};
}

}  // namespace

UserInfo UserInfoParser::parse(const JSON& reply) const {
  const auto object = JSONDictionary::ifObject(reply);
  const auto details = object ? object->object("details") : std::nullopt;
  if (!details) throw Error(ParsingError::valueNotFound("details"));
  const JSONDictionary& d = *details;

  UserInfo info;
  info.displayName = d.text("display_name");
  info.fullName = d.text("full_name");
  // The server writes the flag as text.
  info.installApp = d.isTrueWord("install_app");
  info.localeInfo = d.text("locale_info");
  info.userName = d.text("LOGIN_USERNAME");
  info.email = d.requiredText("email_id");
  info.ouid = d.requiredText("ouid");
  info.gender = d.integerAsText("gender");
  return info;
}

User::User(const JSONDictionary& jsonDict) {
  if (auto text = jsonDict.textAcceptingNumberOrBoolean("useremail")) {
    email = std::move(*text);
  } else {
    email = jsonDict.textAcceptingNumberOrBoolean("email").value_or("");
  }
  ouid = textOrInteger(jsonDict, "userouid");
  userID = textOrInteger(jsonDict, "userid");
}

}  // namespace omcore
