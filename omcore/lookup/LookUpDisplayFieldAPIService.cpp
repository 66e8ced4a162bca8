/*
 * Builds the request for a lookup field's display columns once, in the constructor, and turns
 * replies into sorted column records. Both execute methods send that stored request and pass the
 * reply through checkedFields, which throws when the code or the list is wrong; one then parses
 * the entries, the other writes the whole reply out as bytes. getAdvancedLookupDisplayFields reads
 * such bytes back and answers an empty list where the live road would fail. Live and stored
 * entries go through the same parser, so they are dropped and ordered by the same rules.
 */
#include "omcore/lookup/LookUpDisplayFieldAPIService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/lookup/internal/LookupRequest.h"

namespace omcore {
namespace {

// A JSON number is tried first, then a text holding an integer, so 2 and "2" read alike.
std::optional<std::int64_t> displayFieldInteger(const JSONDictionary& entry, std::string_view key) {
  if (auto number = entry.integralNumber(key)) return number;
  return entry.integerFromText(key);
}

std::optional<AdvancedLookupDisplayField> displayField(const JSON& element) {
  const auto entry = JSONDictionary::ifObject(element);
  if (!entry) return std::nullopt;
  const auto order = displayFieldInteger(*entry, "display_order");
  const auto componentID = entry->textAcceptingNumber("form_component_id");
  const auto linkName = entry->textAcceptingNumber("link_name");
  const auto displayName = entry->textAcceptingNumber("display_name");
  const auto type = displayFieldInteger(*entry, "type");
  const auto separator = entry->textAcceptingNumber("separator");
  // This test makes the dereferences below valid. A new mandatory key has to be added to the
  // condition as well as to the record.
  if (!order || !componentID || !linkName || !displayName || !type || !separator) return std::nullopt;
  AdvancedLookupDisplayField field;
  field.displayOrder = *order;
  field.formComponentID = *componentID;
  field.fieldLinkName = *linkName;
  field.displayName = *displayName;
  // A type code that is present but not known keeps the column; only a missing or unreadable one
  // has dropped it above.
  field.fieldType = fieldTypeFromRawValue(*type).value_or(FieldType::unknown);
  field.separator = *separator;
  return field;
}

}  // namespace

LookUpDisplayFieldAPIService::LookUpDisplayFieldAPIService(const std::optional<std::string>& recordId,
                                                           const std::optional<std::string>& viewLinkName,
                                                           const ComponentProtocol& component,
                                                           FormAccessType formAccessType,
                                                           FieldAccessPath fieldAccessPath_,
                                                           const std::optional<LookUpAPIConfiguration>& assistant)
    : customUrlRequest([&] {
        // fieldAccessPath_ is read here before the last initialiser moves from it. That holds
        // because the class declares customUrlRequest ahead of fieldAccessPath, and members are
        // initialised in declaration order.
        Parameters parameters = detail::lookupFormContextParameters(formAccessType, recordId, viewLinkName);
        // An assistant given with another access type is ignored.
        if (formAccessType == FormAccessType::lookupForm && assistant) {
          parameters.appendParameters(LookupParameterBuilder::getParameters(*assistant, false));
        }
        return Request(Request::WithPath{
            .path = detail::lookupFieldPath(component, fieldAccessPath_, APIPathKeys::lookupDispalyFields),
            .parameters = std::move(parameters),
            .environmentInfo = component.environmentInfo(),
        });
      }()),
      fieldAccessPath(std::move(fieldAccessPath_)) {}

std::vector<JSON> LookUpDisplayFieldAPIService::checkedFields(const JSON& reply) {
  const auto object = JSONDictionary::ifObject(reply);
  if (!object || !detail::lookupReplySucceeded(*object)) throw Error(FormError::parsingError("An error occurred."));
  // The key is tested first because at() throws the JSON library's own exception for a missing
  // key, which would replace the FormError callers expect.
  const JSON* fields = reply.contains("fields") ? &reply.at("fields") : nullptr;
  // all_of is true for an empty array, so a reply with no columns succeeds and gives an empty
  // result.
  if (fields == nullptr || !fields->is_array() ||
      !std::all_of(fields->begin(), fields->end(), [](const JSON& entry) { return entry.is_object(); })) {
    throw Error(FormError::parsingError("An error occurred."));
  }
  return fields->get<std::vector<JSON>>();
}

Promise<std::vector<AdvancedLookupDisplayField>> LookUpDisplayFieldAPIService::execute() const {
  return detail::RequestService<std::vector<AdvancedLookupDisplayField>>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::vector<AdvancedLookupDisplayField>>::jsonObject(
          [](const JSON& reply) { return advancedLookupDisplayFieldsParser(checkedFields(reply)); }),
  }.execute();
}

Promise<Data> LookUpDisplayFieldAPIService::executeData() const {
  return detail::RequestService<Data>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<Data>::jsonObject([](const JSON& reply) {
        (void)checkedFields(reply);
        // Reached only when checkedFields has not thrown. The whole reply is written, not just the
        // list, because getAdvancedLookupDisplayFields looks for "fields" inside an object.
        const std::string text = reply.dump();
        return Data(text.begin(), text.end());
      }),
  }.execute();
}

std::vector<AdvancedLookupDisplayField> LookUpDisplayFieldAPIService::getAdvancedLookupDisplayFields(const Data& data) {
  // The last argument turns parse exceptions off: unreadable text becomes a discarded value, which
  // is not an object and so gives no columns.
  const JSON reply = JSON::parse(data.begin(), data.end(), nullptr, false);
  if (!reply.is_object()) return {};
  const auto fields = JSONDictionary(reply).array<JSON>("fields");
  if (!fields || !std::all_of(fields->begin(), fields->end(), [](const JSON& entry) { return entry.is_object(); })) {
    return {};
  }
  return advancedLookupDisplayFieldsParser(*fields);
}

std::vector<AdvancedLookupDisplayField> LookUpDisplayFieldAPIService::advancedLookupDisplayFieldsParser(
    const std::vector<JSON>& jsonDictArray) {
  std::vector<AdvancedLookupDisplayField> fields;
  for (const JSON& element : jsonDictArray) {
    if (auto field = displayField(element)) fields.push_back(std::move(*field));
  }
  // The sort is stable so that equal orders keep their reply order: entries with orders 2, 1, 1
  // come out as second, third, first.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const auto& a, const auto& b) { return a.displayOrder < b.displayOrder; });
  return fields;
}

}  // namespace omcore
