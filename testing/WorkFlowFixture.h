#pragma once

// Fields and forms for the workflow tests: one builder per field kind that a task can set, with
// the options, selections and texts the cases need, and a small form (with a subform and a
// button) whose change sets the combination tests carry over.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/Button.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/reference/Choice.h"

namespace omcore::testing {

inline FieldBase workFlowBase(FieldType type, std::string linkName) {
  return FieldBase{.fieldType = type, .linkName = std::move(linkName)};
}

/// A choice whose display text is the key followed by " text".
inline Choice workFlowChoice(std::string_view key) { return Choice::undecoded(std::string(key), std::string(key) + " text"); }

inline std::vector<Choice> workFlowChoices(const std::vector<std::string>& keys) {
  std::vector<Choice> choices;
  for (const std::string& key : keys) choices.push_back(workFlowChoice(key));
  return choices;
}

inline Field workFlowText(std::string linkName, std::string text = {}) {
  SingleLineField field(workFlowBase(FieldType::singleLine, std::move(linkName)));
  field.fieldValue = TextFieldValue(std::move(text));
  return field;
}

/// A drop-down offering `offered` (by key) with `selected` (a key) selected.
inline Field workFlowDropdown(std::string linkName, const std::vector<std::string>& offered,
                              std::optional<std::string> selected = std::nullopt, bool isLookup = false) {
  DropdownField field(workFlowBase(FieldType::dropdown, std::move(linkName)));
  field.isLookupField = isLookup;
  field.fieldValue.choices = workFlowChoices(offered);
  if (selected) field.fieldValue.selectedChoice = workFlowChoice(*selected);
  return field;
}

inline Field workFlowRadio(std::string linkName, const std::vector<std::string>& offered,
                           std::optional<std::string> selected, bool allowOtherChoice) {
  RadioField field(workFlowBase(FieldType::radio, std::move(linkName)));
  field.allowOtherChoice = allowOtherChoice;
  field.fieldValue.choices = workFlowChoices(offered);
  if (selected) field.fieldValue.selectedChoice = workFlowChoice(*selected);
  return field;
}

/// A checkbox field offering `offered` with `selected` selected (keys).
inline Field workFlowCheckbox(std::string linkName, const std::vector<std::string>& offered,
                              const std::vector<std::string>& selected, bool isLookup = false) {
  CheckboxField field(workFlowBase(FieldType::checkbox, std::move(linkName)));
  field.isLookupField = isLookup;
  field.fieldValue.choices = workFlowChoices(offered);
  field.fieldValue.selectedChoices = workFlowChoices(selected);
  return field;
}

inline TextSubField workFlowTextPart(std::string linkName, std::string text = {}) {
  TextSubField part;
  part.linkName = std::move(linkName);
  part.fieldValue = TextFieldValue(std::move(text));
  return part;
}

inline SingleSelectChoiceSubField workFlowChoicePart(std::string linkName, std::vector<Choice> offered,
                                                     std::optional<Choice> selected = std::nullopt) {
  SingleSelectChoiceSubField part;
  part.linkName = std::move(linkName);
  part.fieldValue.choices = std::move(offered);
  part.fieldValue.selectedChoice = std::move(selected);
  return part;
}

/// A name field: prefix (a choice part offering "Mr." and "Ms."), first_name, last_name.
inline Field workFlowName(std::string linkName, std::string first = {}, std::string last = {}) {
  NameField field(workFlowBase(FieldType::name, std::move(linkName)));
  field.subFields = {workFlowChoicePart("prefix", {Choice::undecoded("Mr.", "Mr."), Choice::undecoded("Ms.", "Ms.")}),
                     workFlowTextPart("first_name", std::move(first)), workFlowTextPart("last_name", std::move(last))};
  return field;
}

/// An address field: address_line_1, country (a choice part offering FR France and ES Spain).
inline Field workFlowAddress(std::string linkName) {
  AddressField field(workFlowBase(FieldType::address, std::move(linkName)));
  field.subFields = {workFlowTextPart("address_line_1"),
                     workFlowChoicePart("country", {Choice::undecoded("FR", "France"), Choice::undecoded("ES", "Spain")})};
  return field;
}

inline ARModel workFlowARModel(std::int64_t id) {
  ARModel model;
  model.id = id;
  return model;
}

/// The form the combination tests start from ("acme" / "crm" / "Deal"): Title (single line),
/// Status (drop-down offering A and B), Tags (checkbox offering A, B, C), Name (name field), Items
/// (subform with the columns Qty (number) and Who (name field: first_name, last_name), rows r1 and
/// r2), Scan (AR), Price (number); and a button "reopen".
inline SubFormField workFlowItems() {
  NameField who(workFlowBase(FieldType::name, "Who"));
  who.subFields = {workFlowTextPart("first_name"), workFlowTextPart("last_name")};
  SubFormField items(workFlowBase(FieldType::subForm, "Items"),
                     {Field(NumberField(workFlowBase(FieldType::number, "Qty"))), Field(std::move(who))}, false, false,
                     false, 0, "", "", 0, true, true, {}, SubformViewType::Grid, false);
  for (const char* id : {"r1", "r2"}) {
    SubFormEntry row;
    row.entryType = SubFormEntryType::update;
    row.entryId = id;
    row.entry[FieldAccessPath::subFormField("Items", id, "Qty")] = FieldValue(TextFieldValue(std::string("1")));
    row.entry[FieldAccessPath::subFormCompositeField("Who", "Items", id, "first_name")] =
        FieldValue(TextFieldValue(std::string("Ann")));
    row.entry[FieldAccessPath::subFormCompositeField("Who", "Items", id, "last_name")] =
        FieldValue(TextFieldValue(std::string("Lee")));
    items.appendEntry(std::move(row));
  }
  return items;
}

inline Form workFlowForm() {
  std::vector<Field> fields{workFlowText("Title", "old title"),
                            workFlowDropdown("Status", {"A", "B"}, "A"),
                            workFlowCheckbox("Tags", {"A", "B", "C"}, {"A"}),
                            workFlowName("Name", "Ann", "Lee"),
                            Field(workFlowItems()),
                            Field(ARField(workFlowBase(FieldType::ar, "Scan"))),
                            Field(NumberField(workFlowBase(FieldType::number, "Price")))};
  Form form("acme", "crm", "Deal", std::move(fields));
  form.buttons.emplace_back(61, "Reopen", 1, ButtonType::button, "reopen", false, false, true);
  return form;
}

/// An open-URL task for `link`, opening in a new window.
inline OpenUrlTask workFlowOpenUrl(std::string link) {
  OpenUrlParser::WithWindowString options;
  options.urlString = std::move(link);
  options.windowString = "new window";
  options.mintaraURL = "https://platform.example";
  return OpenUrlParser(std::move(options)).parse();
}

/// The field as kind `T`; a field of another kind throws, so the test stops there (gtest reports
/// the exception) rather than read it.
template <class T>
const T& fieldAs(const Field& field) {
  const T* typed = field.typeCast<T>();
  if (typed == nullptr) throw std::runtime_error("the field is not of the kind the case reads");
  return *typed;
}

/// The keys of `choices`, in order.
inline std::vector<std::string> choiceKeys(const std::vector<Choice>& choices) {
  std::vector<std::string> keys;
  for (const Choice& choice : choices) keys.push_back(choice.key);
  return keys;
}

/// The selected choice of a single-choice, integration or single-users field; another kind throws.
inline std::optional<Choice> selectedChoiceOf(const Field& field) {
  if (const auto* single = field.typeCast<SingleSelectChoiceFieldProtocol>()) return single->fieldValue.selectedChoice;
  if (const auto* integration = field.typeCast<IntegrationField>()) return integration->fieldValue.selectedChoice;
  if (const auto* user = field.typeCast<UserSingleSelectField>()) return user->fieldValue.selectedChoice;
  throw std::runtime_error("no single choice field");
}

}  // namespace omcore::testing
