/*
 * Takes a reply apart in two steps: object() refuses a body that is not a JSON object, then meta()
 * or recordAndMeta() picks out the nested objects. When one of those is absent, both throw what
 * replyError() makes of the reply's code and message, so the code matters only on that path.
 */
#include "omcore/formservices/FormDefinitionReply.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"

namespace omcore {

JSONDictionary FormDefinitionReply::object(const Data& body) {
  auto reply = JSONDictionary::ifObject(detail::decodeJSON(body));
  if (!reply) throw Error(CommonError::responseError(ResponseError::invalidJSON));
  return *reply;
}

std::optional<std::int64_t> FormDefinitionReply::code(const JSONDictionary& reply, CodeForm form) {
  if (auto number = reply.integralNumber("code")) return number;
  // A code written as the text "2894" is read only for integerOrText; with integerOnly it counts
  // as missing, and replyError() then gives invalidJSON.
  if (form == CodeForm::integerOnly) return std::nullopt;
  return reply.integerFromText("code");
}

Error FormDefinitionReply::replyError(const JSONDictionary& reply, CodeForm form) {
  const std::optional<std::int64_t> code = FormDefinitionReply::code(reply, form);
  const std::optional<std::string> message = reply.text("message");
  if (!code || !message) return Error(CommonError::responseError(ResponseError::invalidJSON));
  switch (*code) {
    case 2942: return Error(FormError::formClosed(*message));
    case 2894: return Error(FormError::invalidOpenURL(*message));
    default: return Error(FormError::errorMessage(*message));
  }
}

JSONDictionary FormDefinitionReply::meta(const JSONDictionary& reply) {
  auto meta = reply.object("meta");
  if (!meta) throw replyError(reply);
  return *meta;
}

FormDefinitionReply::Record FormDefinitionReply::recordAndMeta(const JSONDictionary& reply) {
  auto data = reply.object("data");
  auto meta = data ? reply.object("meta") : std::nullopt;
  if (!data || !meta) throw replyError(reply);
  return Record{*data, *meta};
}

}  // namespace omcore
