/*
 * Runs stored replies against a sample work order and checks the resulting change set, the altered
 * form and the typed error of a refusal. The form is parsed from record and metadata files, and
 * the reply is supplied as an already fulfilled promise, so no request is made for it. The helpers
 * flatten paths, values and subform rows into short strings, which lets one comparison cover
 * order, content and flags together.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "omcore/workflow/FormWorkFlowAdapter.h"
#include "testing/Await.h"
#include "testing/FormReaderFixture.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

// The directory comes from a macro that the build must define as a string.
const std::filesystem::path kSampleReplyForms = OMCORE_SAMPLE_FORMS_DIR;

JSON sampleReplyFile(const std::string& file) {
  const std::string text = testing::readText(kSampleReplyForms / file);
  // EXPECT is used because a fatal ASSERT returns without a value and so cannot stand in a
  // function that returns one. The message names the file, which a parse error alone might not.
  EXPECT_FALSE(text.empty()) << "cannot read " << (kSampleReplyForms / file);
  return JSON::parse(text);
}

// The sample work order opened to edit its record, as the form reader makes it.
Form sampleReplyWorkOrder() {
  // Done on each call, so either test can run alone or first without relying on the other for the
  // set-up.
  installRulesIntoFormLayer();
  const JSONDictionary data(sampleReplyFile("work-order.record.json").at("data"));
  return testing::await(FormParser().parseFormJSON(data, JSONDictionary(sampleReplyFile("work-order.meta.json").at("meta")),
                                                   FormAccessType::editForm, testing::FormReaderComponent(),
                                                   std::nullopt, true));
}

// Plays the reply as the answer to an on-user-input run of the Status field and waits for the
// result. A rejected run surfaces from the wait as a thrown error.
WorkFlowChangeSet runSampleReply(const Form& form, const std::string& file) {
  const std::string body = testing::readText(kSampleReplyForms / file);
  return testing::await(FormWorkFlowAdapter::executeSorlaWorkFlowActions(
      Promise<Data>::fulfilled(testing::dataOf(body)), form, WorkFlowType::onUserInput, "4471000000123001",
      std::nullopt, std::nullopt, std::make_shared<FormComponent>(form), FieldAccessPath::field("Status")));
}

// "Status", "Requester.first_name", "Parts.<row id>.Quantity" (row ids of new rows as "new").
std::string sampleReplyPath(const FieldAccessPath& path) {
  switch (path.kind()) {
    case FieldAccessPath::Case::field: return path.linkName();
    case FieldAccessPath::Case::compositeField: return path.linkName() + "." + path.subFieldLinkName();
    // An empty entry id leaves two dots in a row: "Parts..Quantity" is the Quantity column with no
    // particular row named.
    case FieldAccessPath::Case::subFormField: return path.linkName() + "." + path.entryId() + "." + path.fieldLinkName();
    case FieldAccessPath::Case::subFormCompositeField:
      // In this kind linkName() is the composite column inside the row, and the subform has its
      // own accessor. In the plain subform kind above, linkName() is the subform itself.
      return path.subFormLinkName() + "." + path.entryId() + "." + path.linkName() + "." + path.subFieldLinkName();
  }
  // Reached only for a value outside the listed kinds. The switch has no default, so a compiler
  // can warn when a kind is added and not handled.
  return {};
}

// The work order's subform of parts (a copy of the field).
SubFormField sampleReplyParts(const Form& form) { return *form.getField("Parts")->typeCast<SubFormField>(); }

// Pairs the two lists by index, so the comparison checks the order of the tasks and that each kind
// sits beside its own path. The task list must be at least as long as the path list.
std::vector<std::string> sampleReplyChanges(const WorkFlowChangeSet& s) {
  std::vector<std::string> changes;
  for (std::size_t k = 0; k < s.fieldAccessPathArray.size(); ++k) {
    changes.push_back(std::string(caseName(s.taskType[k])) + " " + sampleReplyPath(s.fieldAccessPathArray[k]));
  }
  return changes;
}

std::string sampleReplyText(const InputValues& value) {
  if (const auto* text = value.getIf<InputValues::Case::textFieldValue>()) return text->fieldValue;
  if (const auto* single = value.getIf<InputValues::Case::singleSelectChoiceFieldValue>()) {
    return single->fieldValue.selectedChoice ? single->fieldValue.selectedChoice->key + "=" +
                                                   single->fieldValue.selectedChoice->value
                                             : "<none>";
  }
  if (const auto* multiple = value.getIf<InputValues::Case::multiSelectChoiceFieldValue>()) {
    std::string keys;
    for (const Choice& choice : multiple->fieldValue.selectedChoices) keys += (keys.empty() ? "" : ",") + choice.key;
    return keys;
  }
  return "<other>";
}

// The link name must exist in the form, since the lookup result is dereferenced without a test.
std::string sampleReplyValue(const Form& form, std::string_view linkName) {
  return sampleReplyText(getValue(*form.getField(linkName)));
}

// The row's cells as "column=value" in template order, with the flags of hidden and disabled cells.
std::string sampleReplyRow(const SubFormField& subForm, const SubFormEntry& row) {
  std::string cells;
  // Walks the subform's template columns rather than the row's own map, so the output order is
  // fixed and a column without a cell still appears, with nothing after the equals sign.
  for (const Field& column : subForm.fields) {
    // One path, carrying this row's entry id, is the key into the cells, the hidden flags and the
    // disabled flags alike.
    const FieldAccessPath path = FieldAccessPath::subFormField(subForm.linkName(), row.entryId, column->linkName());
    const auto value = row.entry.find(path);
    cells += (cells.empty() ? "" : " ") + column->linkName() + "=" +
             (value == row.entry.end() ? "" : sampleReplyText(getValue(value->second)));
    // A flag that is absent and one stored as false print the same, so only a cell really marked
    // hidden gets the suffix.
    if (const auto hidden = row.entryFieldsHiddenInfo.find(path); hidden != row.entryFieldsHiddenInfo.end() && hidden->second) {
      cells += "[hidden]";
    }
    if (const auto off = row.entryFieldsDisabledInfo.find(path); off != row.entryFieldsDisabledInfo.end() && off->second) {
      cells += "[disabled]";
    }
  }
  return cells;
}

// A reply of twenty tasks of every kind on the work order opened to edit its record: the exact
// change set and the form it leaves.
TEST(SampleReply, EveryTaskKindOnTheWorkOrder) {
  const Form form = sampleReplyWorkOrder();
  const WorkFlowChangeSet s = runSampleReply(form, "work-order.reply.json");
  // The row id is read from the form before the reply is applied, and the expected list below uses
  // it. The reported path must therefore name the row by the id it already had.
  const std::string firstRow = sampleReplyParts(form).getEntry(0)->entryId;
  EXPECT_EQ(sampleReplyChanges(s),
            (std::vector<std::string>{"fieldHide Stage",
                                      "fieldShow Hours",
                                      "fieldDisable Requester.last_name",
                                      "fieldEnable Due_Date",
                                      "fieldSetValue Work_Notes",
                                      "fieldSetValue Hours",
                                      "fieldSetValue Requester.first_name",
                                      "fieldSetValue Requester.last_name",
                                      "choiceSelect Status",
                                      "choiceDeSelect Skills",
                                      "addValue Skills",
                                      "choiceSelectAll Skills",
                                      "insertRow Parts",
                                      "fieldMetaUpdate Parts..Quantity",
                                      "fieldDisable Parts." + firstRow + ".Part_No",
                                      "error Site_Phone",
                                      "clear Ticket_Link",
                                      "lookupChoiceClear Stage"}));
  // Tasks that concern the form as a whole have no field path, so they are listed here and not
  // among the field changes above.
  EXPECT_EQ(s.formChangeSet, (std::vector{FieldTaskType::openURL, FieldTaskType::alert, FieldTaskType::reloadForm}));
  EXPECT_TRUE(s.followUpErrors.empty());

  const Form& altered = s.alteredForm;
  EXPECT_TRUE((*altered.getField("Stage"))->isHidden());
  EXPECT_FALSE((*altered.getField("Hours"))->isHidden());
  EXPECT_FALSE((*altered.getField("Due_Date"))->isDisabled());
  EXPECT_EQ(sampleReplyValue(altered, "Work_Notes"), "Replace the fuse &amp; test");
  EXPECT_EQ(sampleReplyValue(altered, "Hours"), "4.25");
  const auto& requester = altered.getField("Requester")->typeCast<CompositeFieldProtocol>()->subFields;
  EXPECT_EQ(std::get<TextSubField>(requester[0]).fieldValue.value(), "Ravi");
  // The reply disables this part before setting it, so the new value shows that a disabled part
  // can still be set by a task.
  EXPECT_EQ(std::get<TextSubField>(requester[1]).fieldValue.value(), "Iyer");
  EXPECT_TRUE(subFieldProtocol(requester[1]).isDisabled);
  // Disabling is kept per part: the last name is off while the first name of the same field stays
  // enabled.
  EXPECT_FALSE(subFieldProtocol(requester[0]).isDisabled);
  EXPECT_EQ(sampleReplyValue(altered, "Status"), "done=Done");
  // Three tasks act on this field in turn, a deselect, an added value and a select-all, and only
  // the selection left after the last one is checked here, in its order.
  EXPECT_EQ(sampleReplyValue(altered, "Skills"), "el,pl,hv");
  EXPECT_EQ((*altered.getField("Site_Phone"))->errorMessage(), "Check the number");
  // Fatal, because the lines after it index the first element.
  ASSERT_EQ(altered.openURL.size(), 1U);
  EXPECT_EQ(altered.openURL[0].originalString(), "https://desk.northwind.example/t/88");
  EXPECT_EQ(altered.openURL[0].windowType().kind(), WindowType::Case::newWindow);
  EXPECT_EQ(altered.alertMessages, std::vector<std::string>{"Work order updated"});

  const SubFormField parts = sampleReplyParts(altered);
  std::vector<std::string> rows;
  // Every row is rendered, so a row too many or too few fails the comparison as surely as a wrong
  // cell.
  for (const SubFormEntry& row : parts.getEntries()) rows.push_back(sampleReplyRow(parts, row));
  // The record's two rows, then the rows of 1 and 2 (numeric order); Quantity hidden in every row,
  // Part_No disabled in the first only.
  EXPECT_EQ(rows, (std::vector<std::string>{"Part_No=F-10[disabled] Quantity=2[hidden] Part_Kind=fuse=Fuse",
                                            "Part_No=C-3 Quantity=1[hidden] Part_Kind=cable=Cable",
                                            "Part_No=F-3 Quantity=4[hidden] Part_Kind=<none>",
                                            "Part_No=C-7 Quantity=[hidden] Part_Kind=cable=Cable"}));
  // The last row came from the reply and not from the record, and its entry type must mark it as
  // added.
  EXPECT_EQ(parts.getEntry(parts.getEntriesCount() - 1)->entryType, SubFormEntryType::add);
}

// A reply that carries a refusal must reject the run with a form error of the exact kind, not
// yield a change set.
TEST(SampleReply, ARefusedReplyIsTheTypedError) {
  const Form form = sampleReplyWorkOrder();
  const std::string body = testing::readText(kSampleReplyForms / "work-order.reply-refused.json");
  const auto run = FormWorkFlowAdapter::executeSorlaWorkFlowActions(
      Promise<Data>::fulfilled(testing::dataOf(body)), form, WorkFlowType::onUserInput, std::nullopt, std::nullopt,
      std::nullopt, std::make_shared<FormComponent>(form), FieldAccessPath::field("Status"));
  // The error is expected from the wait. Starting the run stands outside the try, so an error
  // thrown there would fail the test instead of being taken for the refusal.
  try {
    (void)testing::await(run);
    // Reached only when nothing was thrown. Without it the test would pass on a reply that was
    // accepted.
    ADD_FAILURE() << "the reply was taken";
  } catch (const Error& error) {
    // Fatal, so that the conversion to a form error on the next line is made only when the type is
    // right.
    ASSERT_TRUE(error.is<FormError>());
    EXPECT_EQ(error.as<FormError>().kind(), FormError::Case::quvaAPIUsageLimitError);
  }
}

}  // namespace
}  // namespace omcore
