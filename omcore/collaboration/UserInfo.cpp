#include "omcore/collaboration/UserInfo.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

std::optional<std::string> textValue(const JSON& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string requiredText(const JSON& object, const char* key) {
  auto text = textValue(object, key);
  if (!text) throw Error(ParsingError::valueNotFound(key));
  return std::move(*text);
}

/// The server writes the flag as text; only these words (in any case) mean true.
bool isTrueText(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text == "true" || text == "1" || text == "yes" || text == "on";
}

std::optional<std::string> integerText(const JSON& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_unsigned()) return std::to_string(found->get<std::uint64_t>());
  if (found->is_number_integer()) return std::to_string(found->get<std::int64_t>());
  return std::nullopt;
}

/// Text, or a signed 64-bit integer as decimal text; the empty text otherwise.
std::string textOrInt64(const JSON& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return {};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return {};
    return std::to_string(value);
  }
  if (found->is_number_integer()) return std::to_string(found->get<std::int64_t>());
  return {};
}

}  // namespace

UserInfo UserInfoParser::parse(const JSON& reply) const {
  if (!reply.is_object()) throw Error(ParsingError::valueNotFound("details"));
  auto details = reply.find("details");
  if (details == reply.end() || !details->is_object()) throw Error(ParsingError::valueNotFound("details"));
  const JSON& d = *details;

  UserInfo info;
  info.displayName = textValue(d, "display_name");
  info.fullName = textValue(d, "full_name");
  auto install = textValue(d, "install_app");
  info.installApp = install && isTrueText(*install);
  info.localeInfo = textValue(d, "locale_info");
  info.userName = textValue(d, "LOGIN_USERNAME");
  info.email = requiredText(d, "email_id");
  info.ouid = requiredText(d, "ouid");
  info.gender = integerText(d, "gender");
  return info;
}

User::User(const JSONDictionary& jsonDict) {
  try {
    email = jsonDict.stringValue("useremail");
  } catch (const Error&) {
    try {
      email = jsonDict.stringValue("email");
    } catch (const Error&) {
      email.clear();
    }
  }
  ouid = textOrInt64(jsonDict.jsonDict(), "userouid");
  userID = textOrInt64(jsonDict.jsonDict(), "userid");
}

}  // namespace omcore
