/*
 * Wraps the field JSON into the bodies of the form requests and builds their query parameters. The
 * submit and kanban bodies settle their record criteria first and then add the data and the result
 * flags; the offline body runs a separate builder for each stored entry. Dependent-field
 * parameters take the same encoded values and flatten them to text. Record ids that enter a
 * criteria expression pass through the helpers at the top, which throw when an id is refused.
 */
#include <string>

#include <nlohmann/json.hpp>

#include "omcore/core/CoordinateText.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/RecordIDText.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/request/DraftParamBuilder.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "omcore/platform/Error.h"

// The bodies and parameters of the form requests, built from the field JSON.

namespace omcore {

namespace {

using CommonError = MintaraError::CommonError;
using RequestError = MintaraError::RequestError;

// nlohmann/json reads a braced list as an object when each element is a pair that starts with a
// text; otherwise it makes an array. The other braced bodies in this code rely on the same rule.
JSON submitResultFlags() { return JSON{{"message", true}, {"tasks", true}}; }

// Marked as not returning, so the helpers below can build their text right after the check.
[[noreturn]] void refuseRequest() { throw Error(CommonError::requestError(RequestError::invalidRequest)); }

/// "(ID == id)" for an edited record; the id must be one the platform issues.
std::string singleRecordCriteria(const std::string& recordID) {
  // The id is pasted into an expression as it stands, so this check has to come before the text is
  // joined.
  if (!detail::isPlainRecordID(recordID)) refuseRequest();
  return "(ID == " + recordID + ")";
}

/// "(ID == a|| ID == b)": at least one id, each one the platform issues.
std::string recordListCriteria(const std::vector<std::string>& recordIDs) {
  // An empty list is refused as well, since the loop would leave "()" as the criteria.
  if (recordIDs.empty() || !detail::arePlainRecordIDs(recordIDs)) refuseRequest();
  std::string joined;
  // No term is ever empty, so an empty `joined` reliably marks the first one. The ids 12 and 34
  // give "(ID == 12|| ID == 34)".
  for (const auto& id : recordIDs) joined += joined.empty() ? "ID == " + id : "|| ID == " + id;
  return "(" + joined + ")";
}

}  // namespace

std::string ParameterBuilder::locationText(const Location& location) {
  // Latitude comes first. These texts use `floatCoordinateText`, whereas the coordinates of an
  // address field go through `coordinateText`, so the two are not interchangeable.
  return floatCoordinateText(location.latitude) + "," + floatCoordinateText(location.longitude);
}

JSON ParameterBuilder::constructSubmitJSON() const {
  // The criteria first: a refused id sends nothing, so nothing else needs building.
  std::optional<std::string> criteria;
  // The list takes precedence: an edit form that is given `recordIds` as well as a `recordLinkId`
  // uses the list alone. A bulk-edit form comes here even with an empty list, so that it is
  // refused instead of being sent without criteria.
  if (form.formType == FormAccessType::bulkEditForm || !recordIds.empty()) {
    criteria = recordListCriteria(recordIds);
  } else if (form.formType == FormAccessType::editForm && recordLinkId) {
    criteria = singleRecordCriteria(*recordLinkId);
  }
  JSON data = constructFieldJSON();
  // The location is an extra key among the fields, inside "data", and is written after them. It
  // needs both the form's setting and a known position.
  if (form.isGeoLocationEnabled() && form.geoLocation) data["omgeo_location"] = locationText(*form.geoLocation);
  JSON body = JSON::object();
  body["data"] = std::move(data);
  if (criteria) body["criteria"] = *criteria;
  body["result"] = submitResultFlags();
  if (form.draftInfo.isDraftsEnabled() && form.draftInfo.draftId()) body["om_draft_id"] = *form.draftInfo.draftId();
  return body;
}

JSON ParameterBuilder::constructNewDraftJSON() const {
  return JSON{{"data", JSON{{"draft_content", DraftParamBuilder::constructFieldJSONForDraft(form)}}}};
}

JSON ParameterBuilder::constructKanbanSubmitJson(std::string_view fieldLinkName) const {
  std::optional<std::string> criteria;
  // Settled before the field is encoded, so a refused id throws at once. Unlike
  // `constructSubmitJSON`, this looks only at `recordLinkId` and takes no notice of `recordIds`.
  if (form.formType == FormAccessType::editForm && recordLinkId) criteria = singleRecordCriteria(*recordLinkId);
  JSON body = JSON::object();
  if (const auto field = form.getField(fieldLinkName)) {
    // "data" is created only once there is a value, so a field that is unknown or has no value
    // leaves the key out, not an empty object behind it.
    if (auto encoded = constructFieldData(getValue(*field))) {
      JSON data = JSON::object();
      data[std::string(fieldLinkName)] = std::move(*encoded);
      body["data"] = std::move(data);
    }
  }
  if (criteria) body["criteria"] = *criteria;
  body["result"] = submitResultFlags();
  return body;
}

JSON ParameterBuilder::constructSorlaJSON() const {
  JSON body = JSON::object();
  // Formula fields appear only if the caller has set `shouldIncludeFormulaFields` on this builder;
  // the method does not set it itself.
  body["data"] = constructFieldJSON();
  if (recordLinkId && !recordLinkId->empty()) body["ID"] = *recordLinkId;
  return body;
}

JSON ParameterBuilder::constructOfflineSubmitJSON(const OfflineSubmitModel& offlineSubmitModel) {
  const auto& model = offlineSubmitModel;
  JSON entries = JSON::array();
  for (std::size_t index = 0; index < model.formRecords.size(); ++index) {
    // Each entry starts from a fresh copy of the shared definition, so values put in by `replace`
    // cannot carry over into the next entry.
    Form entryForm = model.form;
    entryForm.formType = model.formAccessType;
    entryForm.replace(model.formRecords[index]);
    // The builder gets no record ids because an entry has no criteria, and the last argument keeps
    // formula fields out.
    const ParameterBuilder builder{std::nullopt, {}, std::move(entryForm), false};
    JSON entry = builder.constructFieldJSON();
    // The location list is filled with the entries; a position it lacks has no location.
    if (model.form.isGeoLocationEnabled() && index < model.addedLocations.size() && model.addedLocations[index]) {
      entry["omgeo_location"] = locationText(*model.addedLocations[index]);
    }
    entries.push_back(std::move(entry));
  }
  JSON body = JSON::object();
  body["data"] = std::move(entries);
  body["result"] = submitResultFlags();
  return body;
}

Parameters ParameterBuilder::getDependentFieldParameters(const ChoiceFieldProtocol& field,
                                                         const FieldAccessPath& fieldAccessPath, const Form& form) {
  Parameters parameters;
  const auto setEncoded = [&parameters](const std::string& name, const InputValues& value) {
    // A value goes to JSON first and then to text: a multiple choice with the keys "a" and "b"
    // becomes "a,b", and a file descriptor, being an object, becomes "". A value with no encoding
    // adds no parameter, which differs from adding an empty one.
    if (const auto encoded = constructFieldData(value)) parameters.set(name, generateParameterFrom(*encoded));
  };
  switch (fieldAccessPath.kind()) {
    case FieldAccessPath::Case::field:
      for (const auto& filter : field.filterFields) {
        // A filter that names no field of the form is skipped, and the others are still added.
        if (const auto filterField = form.getField(filter)) setEncoded(filter, getValue(*filterField));
      }
      break;
    case FieldAccessPath::Case::subFormField: {
      // The filters are the cells of the same row, never fields of the main form.
      const auto subFormBox = form.getField(fieldAccessPath.linkName());
      const auto* subForm = subFormBox ? subFormBox->typeCast<SubFormField>() : nullptr;
      // A missing subform, or a row that cannot be found below, ends with no parameters instead of
      // an error.
      if (subForm == nullptr) break;
      const auto row = subForm->getEntry(std::string_view(fieldAccessPath.entryId()));
      if (!row) break;
      for (const auto& filter : field.filterFields) {
        // Cells are keyed by their full path, so the lookup needs the subform, the row's entry id
        // and the filter's link name together.
        const auto cell =
            row->entry.find(FieldAccessPath::subFormField(fieldAccessPath.linkName(), fieldAccessPath.entryId(), filter));
        if (cell != row->entry.end()) setEncoded(filter, getValue(cell->second));
      }
      break;
    }
    case FieldAccessPath::Case::compositeField:
    case FieldAccessPath::Case::subFormCompositeField:
      break;
  }
  return parameters;
}

Parameters ParameterBuilder::constructFormMetaParams(const Form& form, const std::optional<LookUpAPIConfiguration>& lookup,
                                                     const std::optional<std::string>& viewLinkName,
                                                     const std::optional<std::string>& recordId) {
  Parameters parameters;
  if (form.formType == FormAccessType::lookupForm) {
    // Returns before anything is set, so a lookup form without a context does not even send
    // "formAccessType".
    if (!lookup) return parameters;
    parameters.appendParameters(LookupParameterBuilder::getParameters(*lookup, false));
    parameters.set("formAccessType", std::to_string(rawValue(FormAccessType::lookupForm)));
    return parameters;
  }
  parameters.set("formAccessType", std::to_string(rawValue(form.formType)));
  switch (form.formType) {
    case FormAccessType::viewAddForm:
    case FormAccessType::bulkEditForm:
      if (viewLinkName) parameters.set("viewLinkName", *viewLinkName);
      break;
    case FormAccessType::editForm:
      // The view and the record go together here: with only one of them given, an edit form sends
      // "formAccessType" alone, whereas the two modes above send the view by itself.
      if (viewLinkName && recordId) {
        parameters.set("viewLinkName", *viewLinkName);
        parameters.set("ID", *recordId);
      }
      break;
    default:
      break;
  }
  return parameters;
}

JSON ParameterBuilder::searchCriteriaDictionary(const std::vector<IntegrationSearchCriteria>& criteria) {
  JSON list = JSON::array();
  for (const auto& criterion : criteria) {
    list.push_back(JSON{{"labelName", criterion.labelName}, {"value", criterion.searchValue}});
  }
  return list;
}

JSON ParameterBuilder::searchCriteriaAdvancedLookup(const std::vector<IntegrationSearchCriteria>& criteria) {
  JSON list = JSON::array();
  for (const auto& criterion : criteria) {
    // Without a filter the criterion keeps the simple shape of `searchCriteriaDictionary`, where
    // an empty value is still written.
    if (!criterion.searchFilter) {
      list.push_back(JSON{{"labelName", criterion.labelName}, {"value", criterion.searchValue}});
      continue;
    }
    JSON object = JSON::object();
    // The filter number is sent as text, so 5 becomes "5".
    object["search_filter"] = std::to_string(*criterion.searchFilter);
    if (!criterion.searchValue.empty()) object["search_value"] = criterion.searchValue;
    if (criterion.formComponentID) object["formComponentID"] = *criterion.formComponentID;
    // The same `labelName` member goes under "fieldLinkName" here and under "labelName" in the
    // simple shape, so one list can mix both kinds of object.
    object["fieldLinkName"] = criterion.labelName;
    list.push_back(std::move(object));
  }
  JSON body = JSON::object();
  body["criteria"] = std::move(list);
  return body;
}

}  // namespace omcore
