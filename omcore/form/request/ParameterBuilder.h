#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Parameters.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/FieldValue.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/form/request/IntegrationSearchCriteria.h"
#include "omcore/form/request/OfflineSubmitModel.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Location.h"

namespace omcore {

class ChoiceFieldProtocol;
class SubFormField;

/// Turns a form's current values into the JSON bodies and query parameters of the form requests.
/// Built per request from a copy of the form; it keeps no other state and may run on any thread.
///
/// The field JSON (`constructFieldJSON`) holds one entry per field under its link name, in field
/// order: texts as the field holds them, a decision box as a JSON Boolean, choices as their keys,
/// files as their file-store descriptor or path, composite fields as objects, subforms as arrays
/// of rows. When two fields share a link name the later one's value is kept.
///
/// Record ids that go into a body's "criteria" become an expression the server evaluates, so each
/// must be one the platform issues (letters, digits, "_" and "-"); the bodies that carry them throw
/// `Error(CommonError::requestError(RequestError::invalidRequest))` otherwise, before anything is
/// sent: an id such as "1) || (ID != 0" would widen an update to every record.
struct OMCORE_API ParameterBuilder {
  /// The record edited or run against; absent for a new record.
  std::optional<std::string> recordLinkId;
  /// The records of a bulk edit.
  std::vector<std::string> recordIds;
  /// A copy of the form whose values are sent.
  Form form;
  /// True for script bodies: the main form's formula fields are written only then.
  bool shouldIncludeFormulaFields = false;

  // --- Field values.

  /// The field JSON of the form: notes, sections and external links never written; formula fields
  /// only in script bodies; a CRM field as its id and display text ("<link>_ID" and "<link>"; the
  /// users module as the id alone); an address with its coordinates under its coordinate link
  /// names; a custom AI field's "-NA-" placeholder as ""; fields without a value left out.
  JSON constructFieldJSON() const;

  /// The JSON of one value; nothing for `noValueFound` and for a CRM value without a record.
  static std::optional<JSON> constructFieldData(const InputValues& value);

  /// The JSON of one subform cell of the given kind; `value` null when the row holds no cell. A
  /// missing cell takes the default of its kind ("", an empty array, or nothing).
  static std::optional<JSON> constructSubFormFieldValueData(FieldType fieldType, const FieldValue* value);

  /// The server's name of a field: the link name; a composite field's own; "subform.field" for a
  /// field or composite field in a subform row (the row never appears).
  static std::string getFieldLinkName(const FieldAccessPath& fieldAccessPath);

  /// A value as a query parameter: a text as it is, texts of an array joined with ",", a Boolean as
  /// "true" or "false", anything else "".
  static std::string generateParameterFrom(const JSON& value);

  // --- Bodies.

  /// The submit body: {"data": field JSON (+ "omgeo_location" when the form asks for the location
  /// and has one), "criteria" (editing), "result": {"message": true, "tasks": true}, "om_draft_id"
  /// (drafts enabled and a draft id present)}.
  ///
  /// Criteria: a bulk update (a bulk-edit form, or any form given `recordIds`) needs at least one
  /// id and sends "(ID == a|| ID == b)" from its ids; an edit form with a record sends
  /// "(ID == id)". Throws `RequestError::invalidRequest` for a bulk update without ids, an id that
  /// is not plain, or an edit whose record id is empty.
  JSON constructSubmitJSON() const;

  /// The body that changes one field of one record (a kanban move): "data" with that field alone
  /// (left out when the form has no such field or it has no value), "criteria" as for an edit, and
  /// "result". Throws as `constructSubmitJSON` does for the record id.
  JSON constructKanbanSubmitJson(std::string_view fieldLinkName) const;

  /// The draft-save body: {"data": {"draft_content": the form's draft content}} (see
  /// `DraftParamBuilder::constructFieldJSONForDraft`).
  JSON constructNewDraftJSON() const;

  /// The script body: {"data": field JSON, "ID": the record id (only when not empty)}.
  JSON constructSorlaJSON() const;

  /// The bulk body of the entries stored offline: {"data": [one field JSON per entry, encoded in
  /// the model's mode, with "omgeo_location" when the form asks for the location and the entry
  /// has one], "result": {...}}. A position without a location (or past the end of
  /// `addedLocations`) has none.
  static JSON constructOfflineSubmitJSON(const OfflineSubmitModel& offlineSubmitModel);

  // --- Parameters.

  /// The current values of the fields the choice field's options are filtered by, in the order
  /// of its `filterFields`; for a field in a subform row, the values of the same row. Composite
  /// paths give none.
  static Parameters getDependentFieldParameters(const ChoiceFieldProtocol& field,
                                                const FieldAccessPath& fieldAccessPath, const Form& form);

  /// The form-context parameters: "formAccessType" (the form's mode), then "viewLinkName" (view
  /// add, bulk edit; edit with "ID" only when both are given). A lookup form gives the lookup
  /// context's parameters and then "formAccessType" "5", and nothing without a context.
  static Parameters constructFormMetaParams(const Form& form, const std::optional<LookUpAPIConfiguration>& lookup,
                                            const std::optional<std::string>& viewLinkName,
                                            const std::optional<std::string>& recordId);

  /// [{"labelName", "value"}, ...], one per criterion in order.
  static JSON searchCriteriaDictionary(const std::vector<IntegrationSearchCriteria>& criteria);

  /// {"criteria": [...]}: a criterion without a filter as {"labelName", "value"}; with one as
  /// {"search_filter": decimal text, "search_value" (when not empty), "formComponentID" (when
  /// present), "fieldLinkName"}.
  static JSON searchCriteriaAdvancedLookup(const std::vector<IntegrationSearchCriteria>& criteria);

 private:
  JSON constructFieldData(const SubFormField& subForm) const;
  /// A CRM value: the users module writes the record id alone; the other modules the id under
  /// "<link>_ID" and the display text under the link name; "" where there is no record.
  static void writeCRMValue(JSON& object, const std::string& linkName, bool usersModule,
                            const std::optional<JSON>& encoded);
  /// The location text: latitude, a comma and longitude, each at float precision.
  static std::string locationText(const Location& location);
};

}  // namespace omcore
