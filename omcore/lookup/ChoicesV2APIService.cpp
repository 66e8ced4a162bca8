/*
 * Builds the request for one page of a choice field's options and turns the reply into choices.
 * One private constructor sets the items common to all pages; the public constructor and the two
 * static makers start from it and append their own items at the end of the query. `execute()`
 * sends the result and hands the reply to `readReply`, which checks it and picks one of two
 * parsers. The display columns link the two halves: they are set when an advanced search is built
 * and decide later how its options are read.
 */
#include "omcore/lookup/ChoicesV2APIService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "omcore/lookup/CoreConstants.h"
#include "omcore/lookup/internal/LookupRequest.h"

namespace omcore {
namespace {

// One error serves for a reply that is no object, one that reports failure and one without a
// usable list, so callers cannot tell these cases apart.
Error choicesReplyError() { return Error(FormError::parsingError("An error occurred.")); }

// The criteria as compact JSON text; nothing when a text in them is not UTF-8, and the search is
// then sent without "searchkey".
std::optional<std::string> criteriaText(const JSON& criteria) {
  try {
    return criteria.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// An option's id or text: a text, or a number or Boolean as its text.
std::optional<std::string> optionText(const JSONDictionary& option, std::string_view key) {
  return option.textAcceptingNumberOrBoolean(key);
}

// Whether every member of an option is a text or a number: only such a page is read through the
// display columns (a number as its text); a null, Boolean, list or object anywhere sends the
// whole page to "id" and "text".
bool holdsOnlyTextsOrNumbers(const JSONDictionary& option) {
  // `all_of` is true for an empty range, so an option without members passes here; the
  // display-column parser then drops it because it has no "id".
  const JSON& members = option.jsonDict();
  return std::all_of(members.begin(), members.end(),
                     [](const JSON& value) { return value.is_string() || value.is_number(); });
}

// The parameters a plain page adds after the language items: the filter fields' values of a
// dynamic lookup, then the context of a form opened from a lookup.
Parameters choicesFormParameters(const FieldAccessPath& path, const Form& form,
                                 const std::optional<LookUpAPIConfiguration>& assistant) {
  Parameters extra;
  // The path may name no field of the form, or a field that is no choice field; the filter values
  // are then left out and the page is still asked for.
  if (const auto field = form.getField(path)) {
    if (const auto* choice = field->typeCast<ChoiceFieldProtocol>(); choice != nullptr && choice->isDynamicLookup) {
      extra.appendParameters(ParameterBuilder::getDependentFieldParameters(*choice, path, form));
    }
  }
  if (assistant) extra.appendParameters(LookupParameterBuilder::getParameters(*assistant, false));
  return extra;
}

}  // namespace

// The common base of all pages. `customUrlRequest` is declared before `fieldAccessPath`, so the
// lambda reads `fieldAccessPath_` before it is moved into the member. Swapping the two
// declarations in the header would build the request path from a moved-from value.
ChoicesV2APIService::ChoicesV2APIService(const std::optional<std::string>& recordId,
                                         const std::optional<std::string>& viewLinkName,
                                         const ComponentProtocol& component, std::int64_t startIndex,
                                         std::string_view searchString, FormAccessType formAccessType,
                                         FieldAccessPath fieldAccessPath_)
    : customUrlRequest([&] {
        Parameters parameters;
        // This is an offset in options, not a page number as in the CRM request: start index 400
        // sends "from" 400 and "limit" 200.
        parameters.set(std::string(FormAPIParameterKeys::from), std::to_string(startIndex));
        parameters.set(std::string(FormAPIParameterKeys::limit), std::to_string(CoreConstants::choiceFetchLimit));
        parameters.appendParameters(detail::lookupFormContextParameters(formAccessType, recordId, viewLinkName));
        // The key is set here only for a search text. The static makers pass an empty text and
        // append their criteria under the same key, so a request carries it at most once.
        if (!searchString.empty()) parameters.set(std::string(FormAPIParameterKeys::searchKey), std::string(searchString));
        return Request(Request::WithPath{
            .path = detail::lookupFieldPath(component, fieldAccessPath_, APIPathKeys::choiceFetch),
            .parameters = std::move(parameters),
            .environmentInfo = component.environmentInfo(),
        });
      }()),
      fieldAccessPath(std::move(fieldAccessPath_)) {}

ChoicesV2APIService::ChoicesV2APIService(const std::optional<std::string>& recordId,
                                         const std::optional<std::string>& viewLinkName,
                                         const ComponentProtocol& component, std::int64_t startIndex,
                                         std::string_view searchString, FormAccessType formAccessType,
                                         FieldAccessPath fieldAccessPath_, const Form& form,
                                         const std::optional<LookUpAPIConfiguration>& assistant)
    : ChoicesV2APIService(recordId, viewLinkName, component, startIndex, searchString, formAccessType,
                          std::move(fieldAccessPath_)) {
  // The parameter `fieldAccessPath_` was moved away by the delegated constructor, so the member
  // has to be used here. The items are appended to a finished request, which is why they follow
  // those already in its query.
  detail::appendQueryItems(customUrlRequest, choicesFormParameters(fieldAccessPath, form, assistant));
}

ChoicesV2APIService ChoicesV2APIService::integration(const std::optional<std::string>& recordId,
                                                     const std::optional<std::string>& viewLinkName,
                                                     const ComponentProtocol& component, std::int64_t startIndex,
                                                     FormAccessType formAccessType, FieldAccessPath fieldAccessPath,
                                                     const std::vector<IntegrationSearchCriteria>& searchCriteria) {
  ChoicesV2APIService service(recordId, viewLinkName, component, startIndex, "", formAccessType,
                              std::move(fieldAccessPath));
  // Without criteria the page is an unfiltered one, and the same holds below when the criteria
  // cannot be written as text: the caller gets options, not an error.
  if (searchCriteria.empty()) return service;
  const auto text = criteriaText(ParameterBuilder::searchCriteriaDictionary(searchCriteria));
  if (!text) return service;
  Parameters extra;
  extra.set(std::string(FormAPIParameterKeys::searchKey), *text);
  detail::appendQueryItems(service.customUrlRequest, extra);
  return service;
}

ChoicesV2APIService ChoicesV2APIService::advancedSearch(
    const std::optional<std::string>& recordId, const std::optional<std::string>& viewLinkName,
    const ComponentProtocol& component, std::int64_t startIndex,
    const std::vector<IntegrationSearchCriteria>& searchCriteria,
    std::vector<AdvancedLookupDisplayField> displayCriteria, FormAccessType formAccessType,
    FieldAccessPath fieldAccessPath, const Form& form, const std::optional<LookUpAPIConfiguration>& assistant) {
  // Starting from the public constructor brings in the filter values and the opening lookup's
  // context, which `integration` does not send.
  ChoicesV2APIService service(recordId, viewLinkName, component, startIndex, "", formAccessType,
                              std::move(fieldAccessPath), form, assistant);
  Parameters extra;
  extra.set("advanced_lookup_search", "true");
  // If the criteria have no text form, the request still goes out marked as an advanced search,
  // just without them.
  if (const auto text = criteriaText(ParameterBuilder::searchCriteriaAdvancedLookup(searchCriteria))) {
    extra.set(std::string(FormAPIParameterKeys::searchKey), *text);
  }
  detail::appendQueryItems(service.customUrlRequest, extra);
  // `execute()` copies the columns when it is called, so they have to be in place before the
  // service is returned.
  service.displayCriterias = std::move(displayCriteria);
  return service;
}

Promise<std::vector<Choice>> ChoicesV2APIService::execute() const {
  // The reader keeps its own copy of the display columns and calls a static method, so it does not
  // refer back to this service when the reply comes in.
  return detail::RequestService<std::vector<Choice>>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::vector<Choice>>::jsonObject(
          [display = displayCriterias](const JSON& reply) { return readReply(reply, display); }),
  }.execute();
}

std::vector<Choice> ChoicesV2APIService::readReply(
    const JSON& reply, const std::optional<std::vector<AdvancedLookupDisplayField>>& displayCriterias) {
  // The checks build on each other: the success test needs an object, and the options are looked
  // at only after that test passed. A failure at any of them throws, which is to be told apart
  // from an empty "options" list, whose result is an empty vector.
  const auto object = JSONDictionary::ifObject(reply);
  if (!object || !detail::lookupReplySucceeded(*object)) throw choicesReplyError();
  // A list holding anything but objects is no page of options.
  const auto options = object->array<JSONDictionary>("options");
  if (!options) throw choicesReplyError();
  // The choice of parser is made once for the page, so one option with a null member makes all
  // options show their "text" and not their columns. Mixing both styles in one list is thereby
  // ruled out.
  if (displayCriterias && std::all_of(options->begin(), options->end(), holdsOnlyTextsOrNumbers)) {
    return combineLookupFieldVallues(*options, *displayCriterias);
  }
  return lookupChoiceParser(*options);
}

std::vector<Choice> ChoicesV2APIService::combineLookupFieldVallues(
    const std::vector<JSONDictionary>& jsonDictArray, const std::vector<AdvancedLookupDisplayField>& displayCriterias) {
  std::vector<Choice> choices;
  for (const JSONDictionary& option : jsonDictArray) {
    const auto id = optionText(option, "id");
    if (!id) continue;
    std::string joined;
    // The columns' order sets the order of the text. With separators "" and " - " and the values
    // "Ann" and 7, the text grows from "Ann" to "Ann - 7"; if the option lacks the first column,
    // it is " - 7", as the second separator is still added.
    for (const AdvancedLookupDisplayField& column : displayCriterias) {
      // A number is its text; a column the option lacks adds nothing, not even its separator.
      const auto value = option.textAcceptingNumber(column.fieldLinkName);
      if (!value) continue;
      joined += column.separator;
      joined += *value;
    }
    // An option with an "id" but none of the columns still becomes a choice, with an empty text.
    choices.emplace_back(*id, joined);
  }
  return choices;
}

std::vector<Choice> ChoicesV2APIService::lookupChoiceParser(const std::vector<JSONDictionary>& jsonDictArray) {
  std::vector<Choice> choices;
  for (const JSONDictionary& option : jsonDictArray) {
    const auto id = optionText(option, "id");
    const auto text = optionText(option, "text");
    // An incomplete option is skipped without an error, so the result can be shorter than the
    // page. A caller should not take a short result alone as the sign of the last page.
    if (!id || !text) continue;
    choices.emplace_back(*id, *text);
  }
  return choices;
}

}  // namespace omcore
