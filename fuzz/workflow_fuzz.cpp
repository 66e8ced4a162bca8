// Workflow operations on server texts: a set-value task's text, its sub-field name and its choices
// written into a field of every kind, the clearing of choice fields, and a change set built from
// the input combined into a form. Nothing may throw or crash; a field keeps its kind and link name
// whatever it is set to; a combined form keeps its fields' kinds, order and index and its buttons;
// combining the same change set again adds no alert and no open-URL task.
//
// Input: the first line is the task's text, the second its sub-field name, each further line one
// choice ("key" or "key<TAB>display text"), which are also the run's alert texts. The bytes of the
// whole input then choose the change set's entries (path and task kind), the form-level tasks,
// whether the altered form's fields come in another order, and which subform rows it holds.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzChoices.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/SectionField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/rules/FieldTaskType.h"
#include "omcore/workflow/FormWorkFlowController.h"
#include "omcore/workflow/internal/WorkFlowParsingKeys.h"
#include "testing/WorkFlowFixture.h"

namespace {

using namespace omcore;

std::vector<std::string> workflowFuzzLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

/// Every kind a set-value task can meet, with link names apart from the fixture form's.
std::vector<Field> workflowFuzzExtraFields() {
  using testing::workFlowBase;
  std::vector<Field> fields;
  fields.push_back(testing::workFlowAddress("Address"));
  fields.push_back(testing::workFlowRadio("Size", {"S", "M"}, "S", true));
  fields.push_back(testing::workFlowDropdown("Lookup", {"A"}, std::nullopt, true));
  fields.push_back(testing::workFlowCheckbox("LookupTags", {"A"}, {"A"}, true));
  fields.push_back(Field(IntegrationField(workFlowBase(FieldType::integration, "Ticket"))));
  fields.push_back(Field(UserSingleSelectField(workFlowBase(FieldType::usersSingleSelect, "Owner"))));
  fields.push_back(Field(UserMultiSelectField(workFlowBase(FieldType::usersMultiSelect, "Team"))));
  fields.push_back(Field(CRMField(workFlowBase(FieldType::crm, "Account"))));
  fields.push_back(Field(PhoneNumberField(workFlowBase(FieldType::phoneNumber, "Phone"))));
  fields.push_back(Field(UrlField(workFlowBase(FieldType::url, "Site"))));
  fields.push_back(Field(ImageField(workFlowBase(FieldType::image, "Photo"))));
  fields.push_back(Field(AudioField(workFlowBase(FieldType::audio, "Voice"))));
  fields.push_back(Field(FileUploadField(workFlowBase(FieldType::fileUpload, "Doc"))));
  fields.push_back(Field(SignatureField(workFlowBase(FieldType::signature, "Sign"))));
  fields.push_back(Field(DecisionBox(workFlowBase(FieldType::decisionBox, "Done"))));
  fields.push_back(Field(FormulaField(workFlowBase(FieldType::formula, "Total"))));
  fields.push_back(Field(NotesField(workFlowBase(FieldType::notes, "Info"))));
  fields.push_back(Field(MultiLineField(workFlowBase(FieldType::multiLine, "Body"))));
  fields.push_back(Field(DateField(workFlowBase(FieldType::date, "Due"))));
  TimeField time(workFlowBase(FieldType::time, "Start"), DateTimeFormatProperties{"dd-MMM-yyyy", "UTC", false});
  time.timeDisplayOption = "hh:mm:ss a";
  fields.push_back(Field(std::move(time)));
  DateTimeField meeting(workFlowBase(FieldType::dateTime, "Meeting"));
  meeting.dateTimeFormatProperties = DateTimeFormatProperties{"dd/MM/yy", "UTC", true};
  fields.push_back(Field(std::move(meeting)));
  QuvaField custom(workFlowBase(FieldType::quva, "Summary"));
  custom.isCustomQuvaField = true;
  custom.createCustomQuvaField();
  fields.push_back(Field(std::move(custom)));
  fields.push_back(Field(QuvaField(workFlowBase(FieldType::quva, "Plain"))));
  return fields;
}

const std::vector<Field>& workflowFuzzFields() {
  static const std::vector<Field> fields = [] {
    std::vector<Field> all = testing::workFlowForm().fields().toVector();
    for (Field& field : workflowFuzzExtraFields()) all.push_back(std::move(field));
    return all;
  }();
  return fields;
}

void workflowFuzzSameField(const Field& a, const Field& b) {
  if (a.kind() != b.kind() || a->linkName() != b->linkName()) std::abort();
}

std::vector<FieldAccessPath> workflowFuzzPaths(const std::string& subField) {
  std::vector<FieldAccessPath> paths;
  for (const Field& field : workflowFuzzFields()) paths.push_back(FieldAccessPath::field(field->linkName()));
  paths.push_back(FieldAccessPath::field("reopen"));
  paths.push_back(FieldAccessPath::field("Ghost"));
  paths.push_back(FieldAccessPath::compositeField("Name", "first_name"));
  paths.push_back(FieldAccessPath::compositeField("Name", subField));
  for (const char* row : {"r1", "r2", "r3"}) {
    paths.push_back(FieldAccessPath::subFormField("Items", row, "Qty"));
    paths.push_back(FieldAccessPath::subFormField("Items", row, "Who"));
    paths.push_back(FieldAccessPath::subFormCompositeField("Who", "Items", row, "first_name"));
    paths.push_back(FieldAccessPath::subFormField("Items", row, subField));
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = workflowFuzzLines(text);
  const std::string& value = lines[0];
  const std::string subField = lines.size() > 1 ? lines[1] : std::string();
  std::vector<Choice> choices;
  std::vector<std::string> alerts;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::size_t tab = lines[i].find('\t');
    choices.push_back(tab == std::string::npos ? Choice::undecoded(lines[i], lines[i])
                                               : Choice::undecoded(lines[i].substr(0, tab), lines[i].substr(tab + 1)));
    alerts.push_back(lines[i]);
  }
  const Choice choice = choices.empty() ? Choice::undecoded("", "") : choices.front();
  (void)detail::WorkFlowParsingKeys::rowNumberFrom(value);

  // Every kind takes the task and keeps its kind and name; so does clearing its choices.
  ARSet set;
  set.models = {ARModel{}};
  const Form form("acme", "crm", "Deal", workflowFuzzFields());
  Form altered = form;
  altered.buttons = testing::workFlowForm().buttons;
  for (const Field& field : workflowFuzzFields()) {
    const FieldSetValueAdapter result = FormWorkFlowController::setValue(field, choices, choice, value, subField, set);
    workflowFuzzSameField(result.taskField, field);
    const ClearChoicesResult cleared = FormWorkFlowController::clearChoices(result.taskField);
    if (!cleared.field) std::abort();
    workflowFuzzSameField(*cleared.field, field);
    altered.setField(result.taskField);
  }

  // A change set chosen by the input's bytes.
  fuzzing::FuzzChoices bytes(data, size);
  Form given = form;
  given.buttons = testing::workFlowForm().buttons;
  given.alertMessages = {"kept"};
  altered.alertMessages = given.alertMessages;
  altered.alertMessages.insert(altered.alertMessages.end(), alerts.begin(), alerts.end());
  altered.buttons[0].isHidden = bytes.next() % 2 == 1;
  altered.shouldReloadForm = true;
  altered.errorMessage = value;
  if (bytes.next() % 2 == 1) {
    // Subform rows: some of r1, r2, r3, as the run left them.
    Field items = *altered.getField("Items");
    std::vector<SubFormEntry> rows;
    for (const char* id : {"r3", "r1", "r2"}) {
      if (bytes.next() % 2 == 0) continue;
      SubFormEntry row;
      row.entryId = id;
      row.entry[FieldAccessPath::subFormField("Items", id, "Qty")] = FieldValue(TextFieldValue(value));
      row.entry[FieldAccessPath::subFormCompositeField("Who", "Items", id, "first_name")] = FieldValue(TextFieldValue(subField));
      row.entryFieldsHiddenInfo[FieldAccessPath::subFormField("Items", id, "Qty")] = bytes.next() % 2 == 1;
      rows.push_back(std::move(row));
    }
    items.edit<SubFormField>()->replaceEntries(std::move(rows));
    altered.setField(std::move(items));
  }
  if (bytes.next() % 2 == 1) {
    // The altered form's fields in another order.
    std::vector<Field> reordered = altered.fields().toVector();
    std::rotate(reordered.begin(), reordered.begin() + bytes.next() % reordered.size(), reordered.end());
    std::vector<Button> buttons = altered.buttons;
    std::vector<std::string> alertsOfRun = altered.alertMessages;
    altered = Form("acme", "crm", "Deal", std::move(reordered));
    altered.buttons = std::move(buttons);
    altered.alertMessages = std::move(alertsOfRun);
  }
  const std::vector<FieldAccessPath> paths = workflowFuzzPaths(subField);
  const auto kinds = allFieldTaskTypes();
  std::vector<FieldAccessPath> entryPaths;
  std::vector<FieldTaskType> entryTasks;
  const std::size_t entries = bytes.next() % 24;
  for (std::size_t n = 0; n < entries; ++n) {
    entryPaths.push_back(paths[bytes.next() % paths.size()]);
    entryTasks.push_back(kinds[bytes.next() % kinds.size()]);
  }
  std::vector<FieldTaskType> formTasks;
  for (std::size_t n = bytes.next() % 4; n > 0; --n) formTasks.push_back(kinds[bytes.next() % kinds.size()]);
  const WorkFlowChangeSet changeSet(entryPaths, entryTasks, formTasks, altered);

  const Form result = FormWorkFlowController::combineForm(changeSet, given);
  if (result.fields().size() != given.fields().size() || result.fieldsIndex() != given.fieldsIndex()) std::abort();
  for (std::size_t i = 0; i < given.fields().size(); ++i) workflowFuzzSameField(result.fields()[i], given.fields()[i]);
  if (result.buttons.size() != given.buttons.size()) std::abort();
  const Form again = FormWorkFlowController::combineForm(changeSet, result);
  if (again.alertMessages != result.alertMessages || again.openURL.size() != result.openURL.size()) std::abort();
  return 0;
}
