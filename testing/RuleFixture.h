#pragma once

// Forms and rules sections for the client-side rule tests: one form holding a field of every
// family the rules read (numbers, decision box, dates, time, texts, choices, name and address
// fields, a subform), the rules section of a form meta as the platform sends it, and helpers to
// set values and to compare rules. The rule-running tests reuse them.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/JSON.h"
#include "omcore/rules/Rule.h"

namespace omcore::testing {

inline FieldBase ruleFixtureBase(FieldType type, std::string linkName) {
  return FieldBase{.fieldType = type, .linkName = std::move(linkName)};
}

inline TextSubField ruleFixtureTextPart(std::string linkName, std::string value = {}) {
  TextSubField part;
  part.linkName = std::move(linkName);
  part.fieldValue = TextFieldValue(std::move(value));
  return part;
}

inline SingleSelectChoiceSubField ruleFixtureChoicePart(std::string linkName, std::optional<Choice> selected = {}) {
  SingleSelectChoiceSubField part;
  part.linkName = std::move(linkName);
  part.fieldValue.selectedChoice = std::move(selected);
  return part;
}

/// The cell `column` of row `row` of a subform "items".
inline FieldAccessPath itemsCell(const std::string& row, const std::string& column) {
  return FieldAccessPath::subFormField("items", row, column);
}

/// A subform row of `type` holding `cells`, with no flags of its own.
inline SubFormEntry subFormRow(SubFormEntryType type, std::string id,
                               std::unordered_map<FieldAccessPath, FieldValue> cells) {
  return SubFormEntry(type, std::move(id), std::move(cells), {}, {});
}

/// The form every rule test starts from (workspace "acme", application "crm", form "Deal"):
///   Name (name: prefix choice, first_name, last_name), Address (address: address_line_1,
///   country choice; also a sub-field "first_name" to test the first-in-form-order rule),
///   Age (number), Price (decimal), AutoNo (auto-number), Title (single line), Email (email),
///   Notes (multi line), Website (URL), IsActive (decision box), DueDate (date), Meeting
///   (date-time), Start (time), Status (drop-down), Tags (check box), Owner (users single-select),
///   Phone (phone number), Items (subform with the template field Qty), Shared (single line;
///   a sub-field of Name has the same link name).
inline Form ruleFixtureForm() {
  std::vector<Field> fields;
  NameField name(ruleFixtureBase(FieldType::name, "Name"));
  name.subFields = {ruleFixtureChoicePart("prefix"), ruleFixtureTextPart("first_name"),
                    ruleFixtureTextPart("last_name"), ruleFixtureTextPart("Shared")};
  fields.emplace_back(std::move(name));
  AddressField address(ruleFixtureBase(FieldType::address, "Address"));
  address.subFields = {ruleFixtureTextPart("address_line_1"), ruleFixtureChoicePart("country"),
                       ruleFixtureTextPart("first_name")};
  fields.emplace_back(std::move(address));
  fields.emplace_back(NumberField(ruleFixtureBase(FieldType::number, "Age")));
  fields.emplace_back(DecimalField(ruleFixtureBase(FieldType::decimal, "Price")));
  fields.emplace_back(AutoNumberField(ruleFixtureBase(FieldType::autoNumber, "AutoNo")));
  fields.emplace_back(SingleLineField(ruleFixtureBase(FieldType::singleLine, "Title")));
  fields.emplace_back(EmailField(ruleFixtureBase(FieldType::email, "Email")));
  fields.emplace_back(MultiLineField(ruleFixtureBase(FieldType::multiLine, "Notes")));
  fields.emplace_back(UrlField(ruleFixtureBase(FieldType::url, "Website")));
  fields.emplace_back(DecisionBox(ruleFixtureBase(FieldType::decisionBox, "IsActive")));
  fields.emplace_back(DateField(ruleFixtureBase(FieldType::date, "DueDate")));
  fields.emplace_back(DateTimeField(ruleFixtureBase(FieldType::dateTime, "Meeting")));
  fields.emplace_back(TimeField(ruleFixtureBase(FieldType::time, "Start")));
  fields.emplace_back(DropdownField(ruleFixtureBase(FieldType::dropdown, "Status")));
  fields.emplace_back(CheckboxField(ruleFixtureBase(FieldType::checkbox, "Tags")));
  fields.emplace_back(UserSingleSelectField(ruleFixtureBase(FieldType::usersSingleSelect, "Owner")));
  fields.emplace_back(PhoneNumberField(ruleFixtureBase(FieldType::phoneNumber, "Phone")));
  SubFormField items(ruleFixtureBase(FieldType::subForm, "Items"));
  items.fields = {Field(NumberField(ruleFixtureBase(FieldType::number, "Qty")))};
  fields.emplace_back(std::move(items));
  fields.emplace_back(SingleLineField(ruleFixtureBase(FieldType::singleLine, "Shared")));
  return Form("acme", "crm", "Deal", std::move(fields));
}

/// Sets the text of a text-like field (single line and its family, multi line, date, date-time,
/// time, URL) and returns the form.
inline Form withRuleText(Form form, std::string_view linkName, std::string text) {
  Field field = *form.getField(linkName);
  if (auto* single = field.edit<SingleLineFieldProtocol>()) single->fieldValue.setValue(std::move(text));
  else if (auto* multi = field.edit<MultiLineFieldProtocol>()) multi->fieldValue.setValue(std::move(text));
  else if (auto* date = field.edit<DateProtocol>()) date->fieldValue.setValue(std::move(text));
  else if (auto* time = field.edit<TimeField>()) time->fieldValue.setValue(std::move(text));
  else if (auto* url = field.edit<UrlField>()) url->urlFieldValue.setValue(std::move(text));
  else ADD_FAILURE() << "no text field " << linkName;
  form.setField(std::move(field));
  return form;
}

inline Form withRuleFlags(Form form, std::string_view linkName, bool hidden, bool disabled) {
  Field field = *form.getField(linkName);
  field.editFieldBase().isHidden = hidden;
  field.editFieldBase().isDisabled = disabled;
  form.setField(std::move(field));
  return form;
}

inline Form withRuleDecision(Form form, bool on) {
  Field field = *form.getField("IsActive");
  field.edit<DecisionBox>()->fieldValue.value = on;
  form.setField(std::move(field));
  return form;
}

/// Selects choices by key (display text "<key> text") in Status, Tags or Owner.
inline Form withRuleChoices(Form form, std::string_view linkName, const std::vector<std::string>& keys) {
  Field field = *form.getField(linkName);
  std::vector<Choice> choices;
  for (const std::string& key : keys) choices.emplace_back(key, key + " text");
  if (auto* multi = field.edit<MultiSelectChoiceFieldProtocol>()) {
    multi->fieldValue.selectedChoices = choices;
  } else if (auto* single = field.edit<SingleSelectChoiceFieldProtocol>()) {
    single->fieldValue.selectedChoice = choices.empty() ? std::nullopt : std::optional(choices.front());
  } else if (auto* user = field.edit<UserSingleSelectField>()) {
    user->fieldValue.selectedChoice = choices.empty() ? std::nullopt : std::optional(choices.front());
  } else {
    ADD_FAILURE() << "no choice field " << linkName;
  }
  form.setField(std::move(field));
  return form;
}

/// Sets a sub-field of Name or Address: a text, or for a choice part the key of the selection.
inline Form withRuleSubField(Form form, std::string_view linkName, std::string_view subField, std::string value) {
  Field field = *form.getField(linkName);
  for (SubField& part : field.edit<CompositeFieldProtocol>()->subFields) {
    if (subFieldProtocol(part).linkName != subField) continue;
    if (auto* text = std::get_if<TextSubField>(&part)) text->fieldValue.setValue(std::move(value));
    else std::get<SingleSelectChoiceSubField>(part).fieldValue.selectedChoice = Choice(value, value + " text");
    break;
  }
  form.setField(std::move(field));
  return form;
}

/// The entries of a rules section written as a JSON array.
inline std::vector<JSONDictionary> ruleFixtureEntries(std::string_view json) {
  std::vector<JSONDictionary> entries;
  for (const JSON& entry : JSON::parse(json)) entries.emplace_back(entry);
  return entries;
}

/// A rules section with one rule of each shape the parser and the index tell apart:
///  0 condition on Age, hides Title and Email;
///  1 condition on Name.first_name and Name.last_name (both read Name), shows and enables
///    Name.last_name (a sub-field task path);
///  2 no condition, disables Notes and Name.prefix (a sub-field under Name);
///  3 condition on Status, sets values of Name.first_name (by sub-field name) and Title;
///  4 condition on a field the form does not have: dropped;
///  5 no condition, success message without fields (filed nowhere), next URL on Website;
///  6 condition on Items.Qty (reads the subform Items), unknown task 7 on Ghost (no such field).
inline constexpr std::string_view kRuleFixtureRules = R"json([
  {"condition": "Age > 18", "execute_on": 1, "condition_fields": ["Age"],
   "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title", "Email"]}}]},
  {"condition": "Name.first_name == \"Ann\" && Name.last_name is not null", "execute_on": "3",
   "condition_fields": ["Name.first_name", "Name.last_name"],
   "tasks": [{"task_type": 4, "task_config": {"FIELDS": ["Name.last_name"]}},
             {"task_type": 3, "task_config": {"FIELDS": ["Name.last_name"]}}]},
  {"condition": "", "execute_on": 2, "condition_fields": [],
   "tasks": [{"task_type": 2, "task_config": {"FIELDS": ["Notes", "Name.prefix"]}}]},
  {"condition": "Status == \"open\"", "execute_on": 3, "condition_fields": ["Status"],
   "tasks": [{"task_type": 14, "task_config": {"FIELDS": ["Name.first_name", "Title"],
              "VALUES": {"first_name": "Bob", "Title": "Hello", "last_name": "X"}}}]},
  {"condition": "Ghost == 1", "execute_on": 1, "condition_fields": ["Ghost", "first_name"],
   "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}}]},
  {"condition": "", "execute_on": 7, "condition_fields": [],
   "tasks": [{"task_type": 5, "task_config": {"SUCCESS_MESSAGE": "Saved"}},
             {"task_type": 6, "task_config": {"URL": "https://example.invalid/next", "FIELDS": ["Website"]}}]},
  {"condition": "Items.Qty > 2", "execute_on": 0, "condition_fields": ["Items.Qty"],
   "tasks": [{"task_type": 7, "task_config": {"FIELDS": ["Ghost"]}}]}
])json";

/// Equal rules apart from their identifiers.
inline bool sameRuleIgnoringIdentifier(const Rule& a, const Rule& b) {
  if (!(a.ruleExpression() == b.ruleExpression() && a.ruleCondition == b.ruleCondition &&
        a.conditionFieldsAccessPath == b.conditionFieldsAccessPath &&
        a.taskConfigurations.size() == b.taskConfigurations.size())) {
    return false;
  }
  for (std::size_t i = 0; i < a.taskConfigurations.size(); ++i) {
    if (!a.taskConfigurations[i]->isEqual(*b.taskConfigurations[i])) return false;
  }
  return true;
}

/// "[field(Age)] -> hide [field(Title)]" and the like, for failure messages.
inline std::string describeRuleForTest(const Rule& rule) {
  const auto path = [](const FieldAccessPath& p) {
    std::string text = p.linkName();
    if (!p.subFieldLinkName().empty()) text += "." + p.subFieldLinkName();
    return text;
  };
  std::ostringstream out;
  out << "\"" << rule.ruleExpression().expressionString << "\" on " << rawValue(rule.ruleExpression().ruleExecuteOn)
      << " [";
  for (const auto& p : rule.conditionFieldsAccessPath) out << path(p) << " ";
  out << "] ->";
  for (const auto& configuration : rule.taskConfigurations) {
    out << " " << rawValue(configuration->taskType) << "[";
    for (const auto& p : configuration->taskFieldAccessPath) out << path(p) << " ";
    out << "]";
  }
  return out.str();
}

}  // namespace omcore::testing
