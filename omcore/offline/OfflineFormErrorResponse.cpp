/*
 * Converts a submit failure to the JSON text kept with a stored entry, and back. Writing goes from
 * the failure to the stored structure and then to text; reading goes from text through `decode` to
 * the structure, which `failureResponse` turns into a failure again. Both directions share one
 * table of path keys, so the written and the read names cannot drift apart. Reading is all or
 * nothing: one malformed field error discards the whole record.
 */
#include "omcore/offline/OfflineFormErrorResponse.h"

#include <nlohmann/json.hpp>

#include "omcore/platform/JSON.h"

namespace omcore {

namespace {

using StoredPath = OfflineFormErrorResponse::FormFieldError::FieldAccessPath;

// Pairs each JSON key with the member that holds it. A name added to the stored path must be
// listed here as well, or it is neither written nor read. The field type is a number, not a
// string, and is handled apart.
const std::pair<const char*, std::optional<std::string> StoredPath::*> kPathNames[] = {
    {"linkName", &StoredPath::linkName},
    {"subFieldLinkName", &StoredPath::subFieldLinkName},
    {"entryId", &StoredPath::entryId},
    {"fieldLinkName", &StoredPath::fieldLinkName},
    {"subformLinkName", &StoredPath::subformLinkName},
};

// Flattens a path into optional names, setting just those its kind has. A subform cell becomes
// type 2 with `linkName`, `entryId` and `fieldLinkName`; the other two names stay unset.
StoredPath storedPath(const FieldAccessPath& path) {
  StoredPath stored;
  stored.linkName = path.linkName();
  switch (path.kind()) {
    case FieldAccessPath::Case::field:
      stored.fieldType = StoredPath::FieldType::field;
      break;
    case FieldAccessPath::Case::compositeField:
      stored.fieldType = StoredPath::FieldType::compositeField;
      stored.subFieldLinkName = path.subFieldLinkName();
      break;
    case FieldAccessPath::Case::subFormField:
      stored.fieldType = StoredPath::FieldType::subformField;
      stored.entryId = path.entryId();
      stored.fieldLinkName = path.fieldLinkName();
      break;
    case FieldAccessPath::Case::subFormCompositeField:
      stored.fieldType = StoredPath::FieldType::subformCompositeField;
      // This kind keeps two separate names, `linkName` and `subformLinkName`, and `accessPath`
      // needs both to rebuild the path.
      stored.subformLinkName = path.subFormLinkName();
      stored.entryId = path.entryId();
      stored.subFieldLinkName = path.subFieldLinkName();
      break;
  }
  return stored;
}

// The inverse of `storedPath`. Names that are required by the kind but unset become empty strings,
// so this step cannot fail.
FieldAccessPath accessPath(const StoredPath& stored) {
  const auto part = [](const std::optional<std::string>& name) { return name.value_or(std::string()); };
  switch (stored.fieldType) {
    case StoredPath::FieldType::field:
      return FieldAccessPath::field(part(stored.linkName));
    case StoredPath::FieldType::compositeField:
      return FieldAccessPath::compositeField(part(stored.linkName), part(stored.subFieldLinkName));
    case StoredPath::FieldType::subformField:
      return FieldAccessPath::subFormField(part(stored.linkName), part(stored.entryId), part(stored.fieldLinkName));
    case StoredPath::FieldType::subformCompositeField:
      return FieldAccessPath::subFormCompositeField(part(stored.linkName), part(stored.subformLinkName),
                                                    part(stored.entryId), part(stored.subFieldLinkName));
  }
  // Reached only for a value outside the enumerators, which `decodePath` does not let through.
  return FieldAccessPath::field(part(stored.linkName));
}

// The returned pointer refers into `object` and is valid only while that lives and is not changed.
// Null means the key is absent; a JSON null is returned as a value.
const JSON* member(const JSON& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<StoredPath> decodePath(const JSON& object) {
  if (!object.is_object()) return std::nullopt;
  const JSON* type = member(object, "fieldType");
  // Numbers written as 1.0 or "1" are refused, since neither is a JSON integer.
  if (type == nullptr || !type->is_number_integer()) return std::nullopt;
  const auto raw = type->get<std::int64_t>();
  // Checked before the cast below, so that the enum never holds an unknown kind. An unsigned
  // number too large for 64 signed bits turns negative in the conversion and is refused here too.
  if (raw < 0 || raw > 3) return std::nullopt;
  StoredPath path;
  path.fieldType = static_cast<StoredPath::FieldType>(raw);
  for (const auto& [key, name] : kPathNames) {
    const JSON* value = member(object, key);
    if (value == nullptr || value->is_null()) continue;
    // A name of the wrong type fails the path, whereas a missing one is accepted even if the kind
    // needs it: type 2 without `entryId` decodes and later yields an empty id.
    if (!value->is_string()) return std::nullopt;
    path.*name = value->get<std::string>();
  }
  return path;
}

}  // namespace

OfflineFormErrorResponse OfflineFormErrorResponse::offlineFormErrorResponse(const FailureResponse& from) {
  OfflineFormErrorResponse stored;
  // An absent message and an empty one are stored alike, so the difference is lost on the way
  // back.
  stored.errorMessage = from.message().value_or(std::string());
  for (const FieldError& error : from.fieldErrors()) {
    stored.fieldErrors.push_back(FormFieldError{error.errorMessage, storedPath(error.fieldAccessPath)});
  }
  return stored;
}

FailureResponse OfflineFormErrorResponse::failureResponse(const OfflineFormErrorResponse& from) {
  std::vector<FieldError> errors;
  for (const FormFieldError& error : from.fieldErrors) {
    errors.push_back(FieldError{accessPath(error.fieldAccessPathDict), error.message});
  }
  return FailureResponse(from.errorMessage, std::move(errors), {});
}

std::optional<std::string> OfflineFormErrorResponse::jsonStringFrom(const FailureResponse& failureResponse) {
  const OfflineFormErrorResponse stored = offlineFormErrorResponse(failureResponse);
  JSON errors = JSON::array();
  for (const FormFieldError& error : stored.fieldErrors) {
    JSON path = JSON::object();
    // The enumerator's number is part of the stored format; renumbering the enum would change the
    // meaning of texts already saved.
    path["fieldType"] = static_cast<int>(error.fieldAccessPathDict.fieldType);
    for (const auto& [key, name] : kPathNames) {
      if (const auto& value = error.fieldAccessPathDict.*name) path[key] = *value;
    }
    JSON entry = JSON::object();
    entry["message"] = error.message;
    entry["fieldAccessPathDict"] = std::move(path);
    errors.push_back(std::move(entry));
  }
  JSON object = JSON::object();
  object["errorMessage"] = stored.errorMessage;
  object["fieldErrors"] = std::move(errors);
  // `dump` throws on strings that are not valid UTF-8, and that becomes an empty result instead of
  // an exception for the caller.
  try {
    return object.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<OfflineFormErrorResponse> OfflineFormErrorResponse::decode(std::string_view text) {
  // With exceptions turned off, malformed or empty text parses to a discarded value, which is not
  // an object and so fails the next check.
  const JSON json = JSON::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const JSON* message = member(json, "errorMessage");
  const JSON* errors = member(json, "fieldErrors");
  if (message == nullptr || !message->is_string() || errors == nullptr || !errors->is_array()) return std::nullopt;
  OfflineFormErrorResponse stored;
  stored.errorMessage = message->get<std::string>();
  for (const JSON& error : *errors) {
    if (!error.is_object()) return std::nullopt;
    const JSON* text = member(error, "message");
    const JSON* path = member(error, "fieldAccessPathDict");
    // Only the presence of the path is checked here; `decodePath` checks that it is an object.
    if (text == nullptr || !text->is_string() || path == nullptr) return std::nullopt;
    auto decodedPath = decodePath(*path);
    if (!decodedPath) return std::nullopt;
    stored.fieldErrors.push_back(FormFieldError{text->get<std::string>(), std::move(*decodedPath)});
  }
  return stored;
}

}  // namespace omcore
