#pragma once

// A form for the task-kind tests of script replies: the combination form's fields and one field of
// every kind a task treats apart (an admin-only text, a custom AI field, a lookup checkbox without
// loaded choices, a radio allowing other values, a CRM field with records, a users field, an
// integration field, an advanced-lookup drop-down, a formula) and a second subform whose columns
// take every cell form of an inserted row.

#include <string>
#include <utility>
#include <vector>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/QuvaField.h"
#include "testing/WorkFlowFixture.h"

namespace omcore::testing {

/// One AR set of the server with the given models (by name; ids 1, 2, ...).
inline std::string workFlowARSetJSON(const std::string& setName, const std::vector<std::string>& models) {
  std::string list;
  for (std::size_t k = 0; k < models.size(); ++k) {
    if (k > 0) list += ",";
    list += R"({"thumbnail_file_key":"t","model_file_key":"k","model_name":")" + models[k] +
            R"(","model_id":)" + std::to_string(k + 1) + R"(,"model_file_url":"u"})";
  }
  return R"({"ar_set_name":")" + setName + R"(","ar_set_id":7,"ar_set_type":1,"ar_models":[)" + list + "]}";
}

inline Field workFlowCRM(std::string linkName) {
  CRMField field(workFlowBase(FieldType::crm, std::move(linkName)));
  CRMFieldValue acme;
  acme.id = "42";
  acme.value = "Acme";
  CRMFieldValue beta;
  beta.id = "43";
  beta.value = "Beta";
  field.fieldValue = {acme, beta};
  return field;
}

inline SubFormField workFlowLines() {
  NameField who(workFlowBase(FieldType::name, "Who"));
  who.subFields = {workFlowChoicePart("prefix", {Choice::undecoded("Mr.", "Mr."), Choice::undecoded("Ms.", "Ms.")}),
                   workFlowTextPart("first_name"), workFlowTextPart("last_name")};
  std::vector<Field> columns{workFlowText("Note"),
                             workFlowDropdown("Kind", {"A", "B"}),
                             Field(IntegrationField(workFlowBase(FieldType::integration, "Feed"))),
                             workFlowCRM("Acct"),
                             Field(std::move(who)),
                             Field(ARField(workFlowBase(FieldType::ar, "Model"))),
                             workFlowCheckbox("Picks", {"A", "B"}, {})};
  SubFormField lines(workFlowBase(FieldType::subForm, "Lines"), std::move(columns), false, false, false, 0, "", "", 1,
                     true, true, {}, SubformViewType::Grid, false);
  SubFormEntry row;
  row.entryType = SubFormEntryType::update;
  row.entryId = "L1";
  row.entry[FieldAccessPath::subFormField("Lines", "L1", "Note")] = FieldValue(TextFieldValue(std::string("kept")));
  lines.appendEntry(std::move(row));
  return lines;
}

/// The combination form's fields, then Secret, Ai, Pick, Color, Acct, Owner, Feed, Adv, Total and
/// Lines. `isAdminUser` is the signed-in user's role.
inline Form workFlowKindsForm(bool isAdminUser = false) {
  const Form base = workFlowForm();
  std::vector<Field> fields(base.fields().begin(), base.fields().end());
  Field secret = workFlowText("Secret", "s");
  secret.editFieldBase().isAdminOnly = true;
  QuvaField ai(workFlowBase(FieldType::quva, "Ai"));
  ai.isCustomQuvaField = true;
  ai.baseFieldType = FieldType::singleLine;
  ai.createCustomQuvaField();
  Field color = workFlowRadio("Color", {"A"}, "A", true);
  color.edit<RadioField>()->fieldValue.choices.push_back(Choice::undecoded("ALLOW_OTHER_CHOICES", "Other"));
  UserSingleSelectField owner(workFlowBase(FieldType::usersSingleSelect, "Owner"));
  owner.fieldValue.selectedChoice = workFlowChoice("u1");
  IntegrationField feed(workFlowBase(FieldType::integration, "Feed"));
  feed.fieldValue.selectedChoice = workFlowChoice("f1");
  Field adv = workFlowDropdown("Adv", {"A"}, "A", true);
  adv.edit<DropdownField>()->enableAdvancedLookupSearch = true;
  FormulaField total(workFlowBase(FieldType::formula, "Total"));
  total.fieldValue = TextFieldValue(std::string("9"));
  fields.insert(fields.end(), {std::move(secret), Field(std::move(ai)), workFlowCheckbox("Pick", {}, {}, true),
                               std::move(color), workFlowCRM("Acct"), Field(std::move(owner)), Field(std::move(feed)),
                               std::move(adv), Field(std::move(total)), Field(workFlowLines())});
  FormSettings settings;
  settings.isAdminUser = isAdminUser;
  return Form("acme", "crm", "Deal", std::move(fields), settings);
}

}  // namespace omcore::testing
