/*
 * Turns raw replies about saving, listing and deleting drafts into typed values, and turns those
 * values back into JSON. Each fromReply decodes the bytes first and then reads the fields by key,
 * while the fromEncodedJSON functions start from JSON that is already parsed. An absent or
 * unusable field ends in an invalidJSON error through unreadable or required. Saving and listing
 * also throw a FormError carrying the reply's own text when the code is not one they accept;
 * deletion hands its code back to the caller.
 */
#include "omcore/snapshot/DraftReplies.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// Has to stay equal to the literal 3000 in SaveDraftResponse::fromReply, which uses this constant
// to pick the text field and the literal to pick the result.
constexpr std::int64_t kSuccessCode = 3000;

[[noreturn]] void unreadable() { throw Error(ResponseError::invalidJSON); }

JSONDictionary replyObject(const Data& reply) {
  auto object = JSONParserUtil::jsonDictionary(reply);
  if (!object) unreadable();
  return std::move(*object);
}

// Tests only whether a value is present, so an empty string or a zero passes. The explicit move is
// needed because returning *value alone would copy the contents.
template <class T>
T required(std::optional<T> value) {
  if (!value) unreadable();
  return std::move(*value);
}

}  // namespace

std::int64_t rawValue(DraftResponseStatusCode code) noexcept { return static_cast<std::int64_t>(code); }

// Reverses the cast in rawValue, so these numbers must match the enumerators' own values for a
// code to survive a round trip.
std::optional<DraftResponseStatusCode> draftResponseStatusCodeFromRawValue(std::int64_t rawValue) noexcept {
  switch (rawValue) {
    case 3000: return DraftResponseStatusCode::savedSuccessfully;
    case 9130: return DraftResponseStatusCode::limitExceeded;
    case 9131: return DraftResponseStatusCode::unknown;
    default: return std::nullopt;
  }
}

JSON DraftLimitExceededResponse::encodedJSON() const {
  JSON json = JSON::object();
  json["code"] = rawValue(code);
  json["message"] = message;
  return json;
}

DraftResponseStatusCode draftResponseStatusCodeFromEncodedJSON(const JSON& json) {
  // The one reading of a whole number, applied to the value alone.
  const auto number = JSONDictionary(JSON{{"code", json}}).integralNumber("code");
  if (!number) unreadable();
  // A readable number outside the known set fails just like a non-number: 3001 matches no case,
  // gives nullopt and ends as invalidJSON.
  return required(draftResponseStatusCodeFromRawValue(*number));
}

DraftLimitExceededResponse DraftLimitExceededResponse::fromEncodedJSON(const JSON& json) {
  const auto object = JSONDictionary::ifObject(json);
  if (!object) unreadable();
  const auto code = object->jsonDict().find("code");
  // The iterator is dereferenced below, so a missing key has to be ruled out first.
  if (code == object->jsonDict().end()) unreadable();
  return DraftLimitExceededResponse{draftResponseStatusCodeFromEncodedJSON(*code), required(object->text("message"))};
}

SaveDraftResponse SaveDraftResponse::success(DraftSuccessResponse response) {
  return SaveDraftResponse(std::move(response));
}

SaveDraftResponse SaveDraftResponse::limitExceeded(DraftLimitExceededResponse response) {
  return SaveDraftResponse(std::move(response));
}

SaveDraftResponse::SaveDraftResponse(DraftSuccessResponse response) : value_(std::move(response)) {}

SaveDraftResponse::SaveDraftResponse(DraftLimitExceededResponse response) : value_(std::move(response)) {}

bool SaveDraftResponse::isSuccess() const noexcept { return std::holds_alternative<DraftSuccessResponse>(value_); }

// Returns null when the other alternative is held. The pointer refers into this object, so it must
// not outlive it or be kept across an assignment to it.
const DraftSuccessResponse* SaveDraftResponse::successResponse() const noexcept {
  return std::get_if<DraftSuccessResponse>(&value_);
}

const DraftLimitExceededResponse* SaveDraftResponse::limitExceededResponse() const noexcept {
  return std::get_if<DraftLimitExceededResponse>(&value_);
}

SaveDraftResponse SaveDraftResponse::fromReply(const Data& reply) {
  const JSONDictionary object = replyObject(reply);
  const std::int64_t code = required(object.integralNumber("code"));
  // A kept draft says how in "status"; a refusal says why in "message", the text the host shows.
  const bool saved = code == kSuccessCode;
  std::optional<std::string> text = object.text(saved ? "status" : "message");
  // Falls back to the other field, so a 3000 reply with only "message" still succeeds with that
  // text. With neither field the reply is unreadable, whatever its code.
  if (!text) text = object.text(saved ? "message" : "status");
  if (!text) unreadable();
  switch (code) {
    case 3000: return success({DraftResponseStatusCode::savedSuccessfully, std::move(*text)});
    case 9130: return limitExceeded({DraftResponseStatusCode::limitExceeded, std::move(*text)});
    // Shares the limitExceeded alternative with 9130, so callers must check the stored code to
    // tell the two apart.
    case 9131: return limitExceeded({DraftResponseStatusCode::unknown, std::move(*text)});
    default: throw Error(FormError::errorMessage(std::move(*text)));
  }
}

std::string_view rawValue(SingleDraftInPreview::CodingKeys key) noexcept {
  switch (key) {
    case SingleDraftInPreview::CodingKeys::draftId: return "draft_id";
    case SingleDraftInPreview::CodingKeys::modifiedDate: return "modified_date";
    case SingleDraftInPreview::CodingKeys::content: return "content";
  }
  return "content";
}

std::optional<SingleDraftInPreview::CodingKeys> codingKeysFromRawValue(std::string_view rawValue) noexcept {
  using Keys = SingleDraftInPreview::CodingKeys;
  // A new key must be added to this list as well as to rawValue, or it will never be recognised
  // here.
  for (const Keys key : {Keys::draftId, Keys::modifiedDate, Keys::content}) {
    // The omcore:: qualifier is required because the parameter rawValue hides the function of the
    // same name.
    if (omcore::rawValue(key) == rawValue) return key;
  }
  return std::nullopt;
}

SingleDraftInPreview::SingleDraftInPreview(std::int64_t draftId, std::string modifiedDate,
                                           std::vector<std::map<std::string, std::string>> content)
    : draftId(draftId), modifiedDate(std::move(modifiedDate)), content(std::move(content)) {}

JSON SingleDraftInPreview::encodedJSON() const {
  JSON json = JSON::object();
  json[std::string(rawValue(CodingKeys::draftId))] = draftId;
  json[std::string(rawValue(CodingKeys::modifiedDate))] = modifiedDate;
  // Starting from an explicit array makes empty content encode as [], where a default JSON value
  // would be null.
  JSON list = JSON::array();
  for (const auto& map : content) {
    JSON entry = JSON::object();
    for (const auto& [name, text] : map) entry[name] = text;
    list.push_back(std::move(entry));
  }
  json[std::string(rawValue(CodingKeys::content))] = std::move(list);
  return json;
}

SingleDraftInPreview SingleDraftInPreview::fromEncodedJSON(const JSON& json) {
  const auto object = JSONDictionary::ifObject(json);
  if (!object) unreadable();
  // The order in which these arguments are evaluated is unspecified, but a missing field raises
  // the same error whichever is read first.
  return SingleDraftInPreview(
      required(object->integralNumber(rawValue(CodingKeys::draftId))),
      required(object->text(rawValue(CodingKeys::modifiedDate))),
      required(object->array<std::map<std::string, std::string>>(rawValue(CodingKeys::content))));
}

JSON DraftPreview::encodedJSON() const {
  JSON list = JSON::array();
  for (const auto& draft : drafts) list.push_back(draft.encodedJSON());
  JSON json = JSON::object();
  json["code"] = code;
  json["drafts"] = std::move(list);
  return json;
}

DraftPreview DraftPreview::fromReply(const Data& reply) {
  const JSONDictionary object = replyObject(reply);
  const std::int64_t code = required(object.integralNumber("code"));
  // Checked before "drafts" is read, so a refusal need not carry a list. A refusal without
  // "message" becomes invalidJSON instead of a FormError.
  if (code != kSuccessCode) throw Error(FormError::errorMessage(required(object.text("message"))));
  DraftPreview preview;
  preview.code = code;
  for (const JSON& draft : required(object.array<JSON>("drafts"))) {
    // One malformed draft throws out of the whole call, so no partial preview is returned.
    preview.drafts.push_back(SingleDraftInPreview::fromEncodedJSON(draft));
  }
  return preview;
}

JSON SingleDraftDeletionResponse::encodedJSON() const {
  JSON json = JSON::object();
  json["code"] = code;
  json["status"] = status;
  return json;
}

SingleDraftDeletionResponse SingleDraftDeletionResponse::fromEncodedJSON(const JSON& json) {
  const auto object = JSONDictionary::ifObject(json);
  if (!object) unreadable();
  return SingleDraftDeletionResponse{required(object->integralNumber("code")), required(object->text("status"))};
}

// Does not compare the code with kSuccessCode: a reply with another code and a "status" is
// returned normally, and the caller must inspect code.
SingleDraftDeletionResponse SingleDraftDeletionResponse::fromReply(const Data& reply) {
  const JSON decoded = detail::decodeJSON(reply);
  // The parser marks failed input as discarded rather than returning a usable value, so this test
  // comes before any field is read.
  if (decoded.is_discarded()) unreadable();
  return fromEncodedJSON(decoded);
}

}  // namespace omcore
