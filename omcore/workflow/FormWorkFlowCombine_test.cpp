/*
 * Runs combinations through FormWorkFlowController::combineForm and checks what the result form
 * holds. The cases are a table of closures: one builds the given form, one derives the change set
 * from it, and one asserts on the result, with a single test looping over them in that order. Many
 * altered forms are edited by hand to disagree with the task's name, so a result computed from the
 * task instead of copied from the altered form would fail. The mixes of row, column and part flags
 * come from a script run, and their result is compared flag by flag with the form that run left.
 * Two more tests take an empty change set and one applied twice.
 */
#include "omcore/workflow/FormWorkFlowController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/MediaFieldKinds.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/WorkFlowFixture.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using Path = FieldAccessPath;
using Task = FieldTaskType;
using testing::workFlowChoice;
using testing::workFlowChoices;

/// One combination: the form given, the change set (built from the form it was copied from), and
/// what the result must hold.
struct CombineCase {
  // Goes into SCOPED_TRACE, since all cases run in one test and a failed expectation must say
  // which case it belongs to.
  std::string label;
  std::function<Form()> given;
  // Receives the form built by `given`. A case that needs an altered form of another origin
  // ignores the argument and starts from a new workFlowForm().
  std::function<WorkFlowChangeSet(const Form&)> changeSet;
  // Gets the given form as well, so that a case can check shared storage against it or run the
  // same script over it again.
  std::function<void(const Form& result, const Form& given)> expect;
};

// Throws on a missing field or another kind, so a wrong link name shows up as a named error
// instead of a null dereference. The reference points into `form`: it must not outlive that form,
// nor be kept from a temporary one.
template <class T>
const T& fieldAs(const Form& form, std::string_view linkName) {
  const auto field = form.getField(linkName);
  const T* typed = field ? field->typeCast<T>() : nullptr;
  // An empty optional and a failed cast both leave `typed` null, so this one test covers both and
  // the unchecked dereferences below rely on it.
  if (typed == nullptr) throw std::runtime_error("no field " + std::string(linkName) + " of the kind read");
  // The form keeps the field alive; the copy `field` shares its storage.
  return *form.fields()[static_cast<std::size_t>(*form.getIndex(linkName))].typeCast<T>();
}

/// `form` with `change` applied to a copy of its field `linkName`.
template <class T>
Form altering(Form form, std::string_view linkName, const std::function<void(T&)>& change) {
  // The field must exist, since the optional is dereferenced unchecked. The edit is made on a
  // copied field that is then put back, because the given form must keep its own storage, as the
  // driving test asserts. `change` runs before this returns, so callers may capture their
  // arguments by reference.
  Field field = *form.getField(linkName);
  T* typed = field.edit<T>();
  if (typed == nullptr) throw std::runtime_error("no field " + std::string(linkName) + " of the kind changed");
  change(*typed);
  form.setField(std::move(field));
  return form;
}

// Splits the pairs into the two parallel lists that combineForm reads by one shared index. Lists
// made here have equal length; a case about lists out of step has to change the set afterwards.
WorkFlowChangeSet changes(Form altered, std::vector<std::pair<Path, Task>> entries, std::vector<Task> formTasks = {}) {
  std::vector<Path> paths;
  std::vector<Task> tasks;
  for (auto& [path, task] : entries) {
    paths.push_back(path);
    tasks.push_back(task);
  }
  // The second and third arguments have the same type, so exchanging entry tasks and form-level
  // tasks would still compile.
  return WorkFlowChangeSet(std::move(paths), std::move(tasks), std::move(formTasks), std::move(altered));
}

std::string textIn(const Form& form, std::string_view linkName) {
  return fieldAs<SingleLineFieldProtocol>(form, linkName).fieldValue.value();
}

// The name is tested before std::get, so parts of another alternative are passed over and only
// asking for one of them by name throws.
std::string partText(const Form& form, std::string_view linkName, std::string_view part) {
  for (const SubField& sub : fieldAs<CompositeFieldProtocol>(form, linkName).subFields) {
    if (subFieldProtocol(sub).linkName == part) return std::get<TextSubField>(sub).fieldValue.value();
  }
  throw std::runtime_error("no part " + std::string(part));
}

// Drops everything but the key, in list order. Cases where two options share a key compare whole
// Choice values instead.
std::vector<std::string> keysIn(const std::vector<Choice>& choices) {
  std::vector<std::string> keys;
  for (const Choice& choice : choices) keys.push_back(choice.key);
  return keys;
}

// Bound by the same lifetime rule as fieldAs: the reference is good while `form` lives and its
// Items field is not replaced.
const SubFormField& items(const Form& form) { return fieldAs<SubFormField>(form, "Items"); }

// Keeps the order of the rows, so comparing the ids also checks their positions.
std::vector<std::string> rowIds(const SubFormField& subForm) {
  std::vector<std::string> ids;
  for (const SubFormEntry& row : subForm.getEntries()) ids.push_back(row.entryId);
  return ids;
}

// An empty result means either that the row is missing or that it has no such cell. An expectation
// of nullopt therefore needs another check on the same row to show that the row is there.
std::optional<std::string> cellText(const SubFormField& subForm, const std::string& rowId, const Path& path) {
  const auto row = subForm.getEntry(std::string_view(rowId));
  if (!row) return std::nullopt;
  const auto cell = row->entry.find(path);
  if (cell == row->entry.end()) return std::nullopt;
  return std::get<TextFieldValue>(cell->second).value();
}

// Three answers are kept apart: true, false and no flag held. The difference between the last two
// matters because copyCellFlag and copyRowFlags write nothing when the altered row holds no flag.
std::optional<bool> cellFlag(const SubFormField& subForm, const std::string& rowId, const Path& path, bool hidden) {
  const auto row = subForm.getEntry(std::string_view(rowId));
  if (!row) return std::nullopt;
  const auto& flags = hidden ? row->entryFieldsHiddenInfo : row->entryFieldsDisabledInfo;
  const auto flag = flags.find(path);
  if (flag == flags.end()) return std::nullopt;
  return flag->second;
}

/// Items with its rows replaced: each (id, Qty text).
Form withItemRows(Form form, const std::vector<std::pair<std::string, std::string>>& rows) {
  return altering<SubFormField>(std::move(form), "Items", [&](SubFormField& subForm) {
    std::vector<SubFormEntry> entries;
    for (const auto& [id, qty] : rows) {
      SubFormEntry row;
      row.entryId = id;
      // Cell keys contain the row's id, so the path is built anew for each row; a key made for r1
      // would not be found when reading r9.
      row.entry[Path::subFormField("Items", id, "Qty")] = FieldValue(TextFieldValue(qty));
      row.entry[Path::subFormCompositeField("Who", "Items", id, "last_name")] = FieldValue(TextFieldValue(std::string("Lee")));
      entries.push_back(std::move(row));
    }
    // Replaces the rows in one call, in the order given, so {r9, r1} puts r1 at position 1. An
    // empty list leaves the subform without rows, which two cases below use.
    subForm.replaceEntries(std::move(entries));
  });
}

Form withCell(Form form, const std::string& rowId, const Path& path, std::string text) {
  return altering<SubFormField>(std::move(form), "Items", [&](SubFormField& subForm) {
    // `text` is moved out of the captured parameter, which holds because altering calls the change
    // once; a second call would find a moved-from string.
    subForm.updateEntry(std::string_view(rowId), path, FieldValue(TextFieldValue(std::move(text))));
  });
}

Form withText(Form form, std::string_view linkName, std::string text) {
  return altering<SingleLineFieldProtocol>(std::move(form), linkName,
                                           [&](SingleLineFieldProtocol& field) { field.fieldValue.setValue(text); });
}

/// Every hidden and disabled flag of the Name field and of Items (its columns and their parts, its
/// hidden overrides, each row's cells), named so that two forms compare whole.
std::map<std::string, bool> stateFlags(const Form& form) {
  // Key prefixes keep the sources apart: "Name.first_name hidden" is the main-form part, "column
  // Who.first_name hidden" the template's part, "override ..." a hidden override, and "hidden ..."
  // or "disabled ..." a row's cell.
  std::map<std::string, bool> flags;
  const auto addField = [&](const std::string& name, const Field& field) {
    flags[name + " hidden"] = field->isHidden();
    flags[name + " disabled"] = field->isDisabled();
    if (const auto* parts = field.typeCast<CompositeFieldProtocol>()) {
      // Part flags are separate from the flag of the whole field, so both levels get keys. A field
      // without parts adds just its own two.
      for (const SubField& part : parts->subFields) {
        flags[name + "." + subFieldProtocol(part).linkName + " hidden"] = subFieldProtocol(part).isHidden;
        flags[name + "." + subFieldProtocol(part).linkName + " disabled"] = subFieldProtocol(part).isDisabled;
      }
    }
  };
  addField("Name", *form.getField("Name"));
  const SubFormField& subForm = items(form);
  for (const Field& column : subForm.fields) addField("column " + column->linkName(), column);
  for (const auto& [path, hidden] : subForm.onLoadHiddenFields) flags["override " + path.stringValue()] = hidden;
  for (const SubFormEntry& row : subForm.getEntries()) {
    // A cell without a flag yields no key at all, so a flag that was wrongly written as false
    // still differs from one that was never there.
    for (const auto& [path, hidden] : row.entryFieldsHiddenInfo) flags["hidden " + path.stringValue()] = hidden;
    for (const auto& [path, disabled] : row.entryFieldsDisabledInfo) flags["disabled " + path.stringValue()] = disabled;
  }
  return flags;
}

/// The flags that `result` holds otherwise than `altered` (or that only one of them holds).
std::vector<std::string> flagsApart(const Form& result, const Form& altered) {
  // Turns a missing flag into the text "none", so that missing and false compare as different
  // instead of both reading as not set.
  const auto shown = [](const std::map<std::string, bool>& flags, const std::string& name) {
    const auto found = flags.find(name);
    return found == flags.end() ? std::string("none") : found->second ? std::string("true") : std::string("false");
  };
  const std::map<std::string, bool> got = stateFlags(result);
  const std::map<std::string, bool> wanted = stateFlags(altered);
  // The union of both key sets. Insert keeps the entries already there, which does no harm because
  // just the names are used; walking `got` alone would miss flags that the result lost.
  std::map<std::string, bool> names = got;
  names.insert(wanted.begin(), wanted.end());
  std::vector<std::string> apart;
  for (const auto& [name, unused] : names) {
    if (shown(got, name) != shown(wanted, name)) {
      // Each difference becomes a readable line such as "column Qty hidden: false, altered true".
      // The cases expect an empty list, so a failure prints exactly the flags that are off.
      apart.push_back(name + ": " + shown(got, name) + ", altered " + shown(wanted, name));
    }
  }
  return apart;
}

/// The combination form with both flags of each row's Qty cell and first name, as rows built from
/// the template hold them: shown and enabled in r1, hidden and disabled in r2 by an earlier run.
/// The Name field's first name is disabled.
Form flaggedForm() {
  Form form = altering<SubFormField>(testing::workFlowForm(), "Items", [](SubFormField& subForm) {
    for (const std::string id : {"r1", "r2"}) {
      for (const Path& cell :
           {Path::subFormField("Items", id, "Qty"), Path::subFormCompositeField("Who", "Items", id, "first_name")}) {
        // The comparison gives false for r1 and true for r2, and false is written as a flag of its
        // own. With both values present beforehand, a task that disturbs the other flag of a cell
        // is seen in either direction.
        subForm.updateFieldsHiddenEntry(id, cell, id == "r2");
        subForm.updateFieldsDisabledEntry(id, cell, id == "r2");
      }
    }
  });
  return altering<CompositeFieldProtocol>(std::move(form), "Name", [](CompositeFieldProtocol& name) {
    // The pointer is dereferenced unchecked, so the Name field must have a first_name part.
    // Disabling it gives the hide and show tasks on that part a disabled flag which they must
    // leave alone.
    subFieldProtocol(*compositePartNamed(name, "first_name")).isDisabled = true;
  });
}

/// The change set of a script run of `tasks` (a list of task texts) over `form`.
WorkFlowChangeSet runOf(const Form& form, const std::vector<std::string>& tasks) {
  std::string list = "[";
  // The list starts as a lone bracket of size 1, so a larger size means a task is already there
  // and a comma is due. No tasks at all gives "[]".
  for (const std::string& task : tasks) list += (list.size() > 1 ? "," : "") + task;
  // The controller is built on `form` itself, so the altered form in the awaited change set is
  // that form as the tasks left it.
  return testing::await(testing::workFlowController(form).parseSorlaWorkFlowActions(testing::workFlowTasks(list + "]"),
                                                                                    "rec", WorkFlowType::onLoad));
}

// Nothing here runs until the test calls the closures, after this function has returned. Closures
// stored in a case therefore capture `run`, `task` and `override` by value; a reference to a loop
// variable would dangle.
std::vector<CombineCase> combineCases() {
  using testing::workFlowForm;
  std::vector<CombineCase> cases;
  const auto add = [&](CombineCase c) { cases.push_back(std::move(c)); };

  // --- Main-form fields ---
  add({"flags and error texts are copied, not computed", workFlowForm,
       [](const Form& form) {
         // The flags are set against the task names: a show entry meets a hidden Title, a hide
         // entry a shown Price, an enable entry a disabled Status. Deriving the flag from the task
         // would get all three wrong.
         Form altered = altering<FieldProtocol>(form, "Title", [](FieldProtocol& f) {
           f.fieldBase.isHidden = true;
           f.fieldBase.errorMessage = "Too long";
         });
         // Builds on `altered`, not on `form`; starting from `form` again would drop the changes
         // made to Title.
         altered = altering<FieldProtocol>(altered, "Status", [](FieldProtocol& f) { f.fieldBase.isDisabled = true; });
         return changes(altered, {{Path::field("Title"), Task::fieldShow},
                                  {Path::field("Price"), Task::fieldHide},
                                  {Path::field("Status"), Task::fieldEnable},
                                  {Path::field("Title"), Task::error}});
       },
       [](const Form& result, const Form&) {
         EXPECT_TRUE(result.getField("Title")->fieldBase().isHidden);  // a show entry whose altered field is hidden
         EXPECT_FALSE(result.getField("Price")->fieldBase().isHidden);
         EXPECT_TRUE(result.getField("Status")->fieldBase().isDisabled);
         // The show entry on Title copies the hidden flag alone. The text arrives through the
         // separate error entry for the same field.
         EXPECT_EQ(result.getField("Title")->fieldBase().errorMessage, "Too long");
       }});
  add({"a hide entry on a part hides the whole name field", workFlowForm,
       [](const Form& form) {
         // Just the whole field's flag is set, while the path names a part. copyStateFlag copies
         // the field's own flag before it looks at the part, so the field ends up hidden.
         return changes(altering<FieldProtocol>(form, "Name", [](FieldProtocol& f) { f.fieldBase.isHidden = true; }),
                        {{Path::compositeField("Name", "first_name"), Task::fieldHide}});
       },
       [](const Form& result, const Form&) { EXPECT_TRUE(result.getField("Name")->fieldBase().isHidden); }});
  add({"set value on a part copies that part alone", workFlowForm,
       [](const Form& form) {
         Form altered = altering<CompositeFieldProtocol>(form, "Name", [](CompositeFieldProtocol& name) {
           // Parts 1 and 2 are first_name and last_name, as the expectations by name below show.
           // Both are changed but one is named in the entry, so copying too much would be noticed.
           std::get<TextSubField>(name.subFields[1]).fieldValue.setValue("Bea");
           std::get<TextSubField>(name.subFields[2]).fieldValue.setValue("Kay");
         });
         return changes(altered, {{Path::compositeField("Name", "first_name"), Task::fieldSetValue}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(partText(result, "Name", "first_name"), "Bea");
         // Still the given text, not "Kay": copySubFieldValue returns once the named part has been
         // set and does not reach the copy of the whole value.
         EXPECT_EQ(partText(result, "Name", "last_name"), "Lee");
       }});
  add({"set value on a part the field lacks copies the whole value", workFlowForm,
       [](const Form& form) {
         Form altered = altering<CompositeFieldProtocol>(form, "Name", [](CompositeFieldProtocol& name) {
           std::get<TextSubField>(name.subFields[1]).fieldValue.setValue("Bea");
           std::get<TextSubField>(name.subFields[2]).fieldValue.setValue("Kay");
         });
         // No part is called middle_name, so reading it gives no value and copySubFieldValue falls
         // through to copyWholeValue. That is why both changed parts are expected, although
         // neither is named.
         return changes(altered, {{Path::compositeField("Name", "middle_name"), Task::fieldSetValue}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(partText(result, "Name", "first_name"), "Bea");
         EXPECT_EQ(partText(result, "Name", "last_name"), "Kay");
       }});
  add({"set value the field refuses leaves it", workFlowForm,
       [](const Form& form) { return changes(form, {{Path::field("Items"), Task::fieldSetValue}}); },
       [](const Form& result, const Form& given) {
         // Shared storage is a stronger check than equal content: setValueFor gave no field for a
         // subform, so setField was not called and the field is still the given one.
         EXPECT_TRUE(result.getField("Items")->sharesStorageWith(*given.getField("Items")));
       }});
  add({"selection copy keeps loaded options", workFlowForm,
       [](const Form& form) {
         return changes(altering<MultiSelectChoiceFieldProtocol>(form, "Tags",
                                                                 [](MultiSelectChoiceFieldProtocol& tags) {
                                                                   // The altered options are reduced to X while the
                                                                   // selection is B. The given field has options of its
                                                                   // own, so copySelection takes the selection and
                                                                   // leaves A, B and C; X must not appear.
                                                                   tags.fieldValue.choices = workFlowChoices({"X"});
                                                                   tags.fieldValue.selectedChoices = workFlowChoices({"B"});
                                                                 }),
                        {{Path::field("Tags"), Task::choiceSelect}});
       },
       [](const Form& result, const Form&) {
         const auto& tags = fieldAs<MultiSelectChoiceFieldProtocol>(result, "Tags");
         EXPECT_EQ(keysIn(tags.fieldValue.selectedChoices), std::vector<std::string>{"B"});
         EXPECT_EQ(keysIn(tags.fieldValue.choices), (std::vector<std::string>{"A", "B", "C"}));
       }});
  add({"selection copy into a field without options takes the options too",
       [] {
         return altering<MultiSelectChoiceFieldProtocol>(testing::workFlowForm(), "Tags",
                                                         [](MultiSelectChoiceFieldProtocol& tags) {
                                                           // Emptying the options is what makes copySelection
                                                           // take the altered ones too. It does so for
                                                           // multi-select fields; its single-select branch
                                                           // copies the selection alone.
                                                           tags.fieldValue.choices.clear();
                                                           tags.fieldValue.selectedChoices.clear();
                                                         });
       },
       [](const Form&) {
         // Starts from a new fixture form, because the given one has just lost its options and a
         // copy of it would have none to offer.
         return changes(altering<MultiSelectChoiceFieldProtocol>(testing::workFlowForm(), "Tags",
                                                                 [](MultiSelectChoiceFieldProtocol& tags) {
                                                                   tags.fieldValue.selectedChoices = workFlowChoices({"C"});
                                                                 }),
                        {{Path::field("Tags"), Task::choiceSelectAll}});
       },
       [](const Form& result, const Form&) {
         const auto& tags = fieldAs<MultiSelectChoiceFieldProtocol>(result, "Tags");
         EXPECT_EQ(keysIn(tags.fieldValue.selectedChoices), std::vector<std::string>{"C"});
         EXPECT_EQ(keysIn(tags.fieldValue.choices), (std::vector<std::string>{"A", "B", "C"}));
       }});
  add({"a deselect leaving no selection clears it and keeps the options", workFlowForm,
       [](const Form& form) {
         return changes(altering<SingleSelectChoiceFieldProtocol>(
                            form, "Status",
                            [](SingleSelectChoiceFieldProtocol& status) { status.fieldValue = {}; }),
                        {{Path::field("Status"), Task::choiceDeSelect}});
       },
       [](const Form& result, const Form&) {
         const auto& status = fieldAs<SingleSelectChoiceFieldProtocol>(result, "Status");
         EXPECT_FALSE(status.fieldValue.selectedChoice);
         EXPECT_EQ(keysIn(status.fieldValue.choices), (std::vector<std::string>{"A", "B"}));
       }});
  add({"an AR selection copies the whole AR value", workFlowForm,
       [](const Form& form) {
         return changes(altering<ARField>(form, "Scan",
                                          [](ARField& scan) {
                                            scan.fieldValue.model = testing::workFlowARModel(3);
                                            // Set beside the value to mark the limit of the copy:
                                            // shouldAnnotate is a member of the field and not of
                                            // fieldValue, so it stays false in the result while
                                            // the model arrives.
                                            scan.shouldAnnotate = true;
                                          }),
                        {{Path::field("Scan"), Task::choiceSelect}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(fieldAs<ARField>(result, "Scan").fieldValue.model, testing::workFlowARModel(3));
         EXPECT_FALSE(fieldAs<ARField>(result, "Scan").shouldAnnotate);
       }});
  add({"two append entries add the new options once", workFlowForm,
       [](const Form& form) {
         return changes(altering<SingleSelectChoiceFieldProtocol>(
                            form, "Status",
                            [](SingleSelectChoiceFieldProtocol& status) {
                              status.fieldValue.choices.push_back(workFlowChoice("D"));
                              // Shares its key with an option the field has but carries another
                              // text. Options are compared as whole values, so it counts as new.
                              status.fieldValue.choices.push_back(Choice::undecoded("A", "another text"));
                              status.fieldValue.selectedChoice = workFlowChoice("D");
                            }),
                        {{Path::field("Status"), Task::addValue}, {Path::field("Status"), Task::addValue}});
       },
       [](const Form& result, const Form&) {
         const auto& status = fieldAs<SingleSelectChoiceFieldProtocol>(result, "Status");
         // The first entry finds D and the second A missing and appends them, giving four options.
         // The second entry compares against those four, finds nothing to add and returns without
         // setting the field.
         EXPECT_EQ(status.fieldValue.choices,
                   (std::vector<Choice>{workFlowChoice("A"), workFlowChoice("B"), workFlowChoice("D"),
                                        Choice::undecoded("A", "another text")}));
         EXPECT_EQ(status.fieldValue.selectedChoice, workFlowChoice("A"));  // the selection is not touched
       }});
  add({"a field alert entry merges the texts the form lacks",
       [] {
         Form form = testing::workFlowForm();
         form.alertMessages = {"S"};
         return form;
       },
       [](const Form& form) {
         Form altered = form;
         // Both copies of T are expected. mergeAlerts compares each text with the result's list as
         // it was, here just S, and appends afterwards, so the first T does not make the second
         // one known.
         altered.alertMessages = {"S", "T", "T"};
         return changes(altered, {{Path::field("Title"), Task::alert}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(result.alertMessages, (std::vector<std::string>{"S", "T", "T"}));
       }});
  add({"an entry of a kind that carries nothing",
       workFlowForm,
       [](const Form& form) {
         // Title's text does differ in the altered form, so an entry that wrongly carried a value
         // would be seen. These four tasks have no case in the main-form switch and end in its
         // default.
         return changes(withText(form, "Title", "changed"), {{Path::field("Title"), Task::insertRow},
                                                            {Path::field("Title"), Task::openURL},
                                                            {Path::field("Title"), Task::reloadForm},
                                                            {Path::field("Title"), Task::successMessage}});
       },
       [](const Form& result, const Form& given) {
         EXPECT_EQ(textIn(result, "Title"), "old title");
         EXPECT_FALSE(result.shouldReloadForm);
         // Also rules out a field that was copied, left unchanged and put back through an edit.
         EXPECT_TRUE(result.getField("Title")->sharesStorageWith(*given.getField("Title")));
       }});

  // --- Pairing fields ---
  add({"a form in another field order pairs fields by link name", workFlowForm,
       [](const Form& form) {
         std::vector<Field> reversed = form.fields().toVector();
         // With the order turned round, the field at Title's position need not be Title.
         // combinedPair checks the link name there and, when it differs, looks the field up by
         // name in the altered form.
         std::reverse(reversed.begin(), reversed.end());
         Form altered("acme", "crm", "Deal", std::move(reversed));
         altered = withText(altered, "Title", "from the script");
         return changes(altered, {{Path::field("Title"), Task::fieldSetValue}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(textIn(result, "Title"), "from the script");
         // The value is written at the result's own position, so the reversed order does not leak
         // into it and Price is still a number field.
         EXPECT_EQ(result.getField("Price")->kind(), FieldKind::number);
       }});
  add({"an entry naming no field is skipped and the next applies", workFlowForm,
       [](const Form& form) {
         // Ghost names no field, so the entry is handed to combineButtonEntry, which leaves on any
         // task other than hide, show, enable or disable. The loop then goes on to Title.
         return changes(withText(form, "Title", "new"), {{Path::field("Ghost"), Task::fieldSetValue},
                                                        {Path::field("Title"), Task::fieldSetValue}});
       },
       [](const Form& result, const Form&) { EXPECT_EQ(textIn(result, "Title"), "new"); }});
  add({"an altered form without the field carries nothing", workFlowForm,
       [](const Form&) {
         // The result has Title and Items but the altered form has neither, so combinedPair gives
         // nothing on both routes, the main-form entry and the cell entry.
         Form altered("acme", "crm", "Deal", {testing::workFlowText("Other", "x")});
         return changes(altered, {{Path::field("Title"), Task::fieldSetValue},
                                  {Path::subFormField("Items", "r1", "Qty"), Task::fieldSetValue}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(textIn(result, "Title"), "old title");
         EXPECT_EQ(cellText(items(result), "r1", Path::subFormField("Items", "r1", "Qty")), "1");
       }});
  add({"a path without a task is skipped", workFlowForm,
       [](const Form& form) {
         WorkFlowChangeSet set = changes(withText(form, "Title", "new"), {{Path::field("Title"), Task::fieldSetValue}});
         set.fieldAccessPathArray.push_back(Path::field("Price"));  // no task for it
         // Added at the front of both lists, so Title stays paired with its task. The paths are
         // then Status, Title, Price and the tasks hide, set value: min(3, 2) gives two entries,
         // and Price is not reached.
         set.fieldAccessPathArray.insert(set.fieldAccessPathArray.begin(), Path::field("Status"));
         set.taskType.insert(set.taskType.begin(), Task::fieldHide);
         return set;
       },
       [](const Form& result, const Form&) { EXPECT_EQ(textIn(result, "Title"), "new"); }});
  add({"a button entry copies the button's flags", workFlowForm,
       [](const Form& form) {
         Form altered = form;
         altered.buttons[0].isHidden = true;
         altered.buttons[0].isDisabled = true;
         // No field is called "reopen", which sends the entry on to the buttons. Both flags differ
         // in the altered button, so the expectations can tell which one a show entry copies.
         return changes(altered, {{Path::field("reopen"), Task::fieldShow}});
       },
       [](const Form& result, const Form&) {
         EXPECT_TRUE(result.buttons[0].isHidden);
         EXPECT_FALSE(result.buttons[0].isDisabled);  // a show entry carries the hidden flag only
       }});
  add({"a disable entry on a button", workFlowForm,
       [](const Form& form) {
         Form altered = form;
         altered.buttons[0].isDisabled = true;
         // The second path is a composite one. combineButtonEntry accepts plain field paths alone,
         // so this hide entry ends there even though its link name matches the button.
         return changes(altered, {{Path::field("reopen"), Task::fieldDisable},
                                  {Path::compositeField("reopen", "x"), Task::fieldHide}});
       },
       [](const Form& result, const Form&) {
         EXPECT_TRUE(result.buttons[0].isDisabled);
         EXPECT_FALSE(result.buttons[0].isHidden);
       }});

  // --- Form-level tasks ---
  add({"form-level alerts add what the altered form gained",
       [] {
         Form form = testing::workFlowForm();
         form.alertMessages = {"S"};
         return form;
       },
       [](const Form& form) {
         Form altered = form;
         altered.alertMessages = {"S", "T", "T"};
         // Two alert tasks on purpose. Each rebuilds the list from the given S plus the gained T,
         // T, so the second gives S, T, T again; appending to the result would have doubled the
         // gain.
         return changes(altered, {}, {Task::alert, Task::alert});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(result.alertMessages, (std::vector<std::string>{"S", "T", "T"}));
       }});
  add({"form-level alerts after a field alert entry add nothing more",
       [] {
         Form form = testing::workFlowForm();
         form.alertMessages = {"S"};
         return form;
       },
       [](const Form& form) {
         Form altered = form;
         altered.alertMessages = {"S", "T"};
         // The field entry runs first and already merges T. The form-level task then starts over
         // from the given S and adds the gained T, so T is held once.
         return changes(altered, {{Path::field("Title"), Task::alert}}, {Task::alert});
       },
       [](const Form& result, const Form&) { EXPECT_EQ(result.alertMessages, (std::vector<std::string>{"S", "T"})); }});
  add({"form-level alerts keep a text the run added again",
       [] {
         Form form = testing::workFlowForm();
         form.alertMessages = {"a"};
         return form;
       },
       [](const Form& form) {
         Form altered = form;
         // The field entry adds just b, because a is already known, and leaves a, b. The
         // form-level task then finds a shared run of one text, counts a, b as gained and replaces
         // the list with a, a, b.
         altered.alertMessages = {"a", "a", "b"};
         return changes(altered, {{Path::field("Title"), Task::alert}}, {Task::alert});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(result.alertMessages, (std::vector<std::string>{"a", "a", "b"}));
       }});
  add({"form-level alerts of a run on another form add all it holds",
       [] {
         Form form = testing::workFlowForm();
         form.alertMessages = {"x"};
         return form;
       },
       [](const Form&) {
         Form altered = testing::workFlowForm();
         // The altered list does not begin with the given x, so the shared run has length 0 and
         // the whole altered list counts as gained.
         altered.alertMessages = {"S", "T"};
         return changes(altered, {}, {Task::alert});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(result.alertMessages, (std::vector<std::string>{"x", "S", "T"}));
       }});
  add({"form-level open-URL tasks keep a task the run asked for again, once per run",
       [] {
         Form form = testing::workFlowForm();
         form.openURL = {testing::workFlowOpenUrl("https://a.example/one")};
         return form;
       },
       [](const Form& form) {
         Form altered = form;
         altered.openURL.push_back(testing::workFlowOpenUrl("https://a.example/two"));
         altered.openURL.push_back(testing::workFlowOpenUrl("https://a.example/two"));
         altered.openURL.push_back(testing::workFlowOpenUrl("https://a.example/one"));
         // One task per added URL. The shared run is the first entry, leaving two, two, one as
         // gained; each of the three tasks rebuilds the same four entries instead of adding them
         // again.
         return changes(altered, {}, {Task::openURL, Task::openURL, Task::openURL});
       },
       [](const Form& result, const Form&) {
         std::vector<std::string> urls;
         for (const OpenUrlTask& task : result.openURL) urls.push_back(task.originalString());
         EXPECT_EQ(urls, (std::vector<std::string>{"https://a.example/one", "https://a.example/two",
                                                   "https://a.example/two", "https://a.example/one"}));
       }});
  add({"form-level reload and error", workFlowForm,
       [](const Form& form) {
         Form altered = form;
         altered.shouldReloadForm = true;
         altered.errorMessage = "Stop";
         altered.successMessage = "Done";
         // The field-hide task has no meaning at form level and falls into the default case. The
         // success message is set in the altered form but no form-level task copies it, so the
         // result's stays empty.
         return changes(altered, {}, {Task::reloadForm, Task::error, Task::fieldHide});
       },
       [](const Form& result, const Form&) {
         EXPECT_TRUE(result.shouldReloadForm);
         EXPECT_EQ(result.errorMessage, "Stop");
         EXPECT_EQ(result.successMessage, "");
       }});

  // --- Subform rows ---
  add({"cell values reach only rows both sides hold", workFlowForm,
       [](const Form& form) {
         // The altered form has r1 and r3, the given one r1 and r2. The entry for r2 finds no
         // altered row and leaves the "1"; the one for r3 has a value to offer but must not create
         // a row.
         Form altered = withItemRows(form, {{"r1", "5"}, {"r3", "9"}});
         return changes(altered, {{Path::subFormField("Items", "r1", "Qty"), Task::fieldSetValue},
                                  {Path::subFormField("Items", "r3", "Qty"), Task::fieldSetValue},
                                  {Path::subFormField("Items", "r2", "Qty"), Task::fieldSetValue}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(rowIds(items(result)), (std::vector<std::string>{"r1", "r2"}));
         EXPECT_EQ(cellText(items(result), "r1", Path::subFormField("Items", "r1", "Qty")), "5");
         EXPECT_EQ(cellText(items(result), "r2", Path::subFormField("Items", "r2", "Qty")), "1");
       }});
  add({"a name column's cell is carried part by part", workFlowForm,
       [](const Form& form) {
         // Three differences from the given row: a new first name, a text under the column's own
         // path, and no last name. They show which keys copyCellValue reads when the entry names
         // the whole column.
         Form altered = withCell(form, "r2", Path::subFormCompositeField("Who", "Items", "r2", "first_name"), "Zed");
         altered = withCell(altered, "r2", Path::subFormField("Items", "r2", "Who"), "whole");
         altered = altering<SubFormField>(altered, "Items", [](SubFormField& subForm) {
           subForm.deleteFieldValue(Path::subFormCompositeField("Who", "Items", "r2", "last_name"), "r2");
         });
         return changes(altered, {{Path::subFormField("Items", "r2", "Who"), Task::fieldSetValue}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(cellText(items(result), "r2", Path::subFormCompositeField("Who", "Items", "r2", "first_name")), "Zed");
         // The altered row has no such cell, so nothing is carried for this part; a missing value
         // does not clear the one the result holds.
         EXPECT_EQ(cellText(items(result), "r2", Path::subFormCompositeField("Who", "Items", "r2", "last_name")), "Lee");
         // The text "whole" is not copied, since for a column with parts each part's path is read
         // in place of the entry's. The checks above show that the row itself exists.
         EXPECT_EQ(cellText(items(result), "r2", Path::subFormField("Items", "r2", "Who")), std::nullopt);
       }});
  add({"a part's cell path carries that part alone", workFlowForm,
       [](const Form& form) {
         Form altered = withCell(form, "r1", Path::subFormCompositeField("Who", "Items", "r1", "first_name"), "Zed");
         altered = withCell(altered, "r1", Path::subFormCompositeField("Who", "Items", "r1", "last_name"), "Moe");
         // The clear entry copies "Zed", because the cell is read from the altered row and not
         // emptied by the task. For a part's path, lookupChoiceClear maps to no change, so "Moe"
         // is not carried.
         return changes(altered, {{Path::subFormCompositeField("Who", "Items", "r1", "first_name"), Task::clear},
                                  {Path::subFormCompositeField("Who", "Items", "r1", "last_name"),
                                   Task::lookupChoiceClear}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(cellText(items(result), "r1", Path::subFormCompositeField("Who", "Items", "r1", "first_name")), "Zed");
         EXPECT_EQ(cellText(items(result), "r1", Path::subFormCompositeField("Who", "Items", "r1", "last_name")), "Lee");
       }});
  add({"cell flags are copied from the altered row", workFlowForm,
       [](const Form& form) {
         Form altered = altering<SubFormField>(form, "Items", [](SubFormField& subForm) {
           subForm.updateFieldsHiddenEntry(std::string_view("r1"), Path::subFormField("Items", "r1", "Qty"), true);
           subForm.updateFieldsDisabledEntry(std::string_view("r2"), Path::subFormField("Items", "r2", "Qty"), true);
         });
         // A show entry meets a flag of true and copies it. The last entry asks for r2's hidden
         // flag, which the altered row does not hold, so the result is left without one, not given
         // a false.
         return changes(altered, {{Path::subFormField("Items", "r1", "Qty"), Task::fieldShow},
                                  {Path::subFormField("Items", "r2", "Qty"), Task::fieldDisable},
                                  {Path::subFormField("Items", "r2", "Qty"), Task::fieldHide}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(cellFlag(items(result), "r1", Path::subFormField("Items", "r1", "Qty"), true), true);
         EXPECT_EQ(cellFlag(items(result), "r2", Path::subFormField("Items", "r2", "Qty"), false), true);
         EXPECT_EQ(cellFlag(items(result), "r2", Path::subFormField("Items", "r2", "Qty"), true), std::nullopt);
       }});
  // Runs the case without an override and with an override of false. The column itself is hidden
  // both times, so only the second run can show which of the two sources copyColumn prefers.
  for (const std::optional<bool> override : {std::optional<bool>(), std::optional<bool>(false)}) {
    add({override ? "a column update: the altered hidden override wins" : "a column update takes the column's flags",
         workFlowForm,
         [override](const Form& form) {
           Form altered = altering<SubFormField>(form, "Items", [override](SubFormField& subForm) {
             Field qty = subForm.fields[0];
             qty.editFieldBase().isHidden = true;
             qty.editFieldBase().isDisabled = true;
             qty.editFieldBase().displayName = "Quantity";
             subForm.updateField(qty, 0);
             if (override) subForm.onLoadHiddenFields[Path::field("Qty")] = *override;
           });
           // The path names r1, yet a column update uses just its column name: the definition is
           // replaced and the flags are written in every row.
           return changes(altered, {{Path::subFormField("Items", "r1", "Qty"), Task::fieldMetaUpdate}});
         },
         [override](const Form& result, const Form&) {
           const SubFormField& subForm = items(result);
           EXPECT_EQ(subForm.fields[0]->displayName(), "Quantity");
           for (const std::string id : {"r1", "r2"}) {
             // Without an override the column's own true is expected, with one its false. Disabled
             // flags have no overrides, so the next check expects true in both runs.
             EXPECT_EQ(cellFlag(subForm, id, Path::subFormField("Items", id, "Qty"), true), override.value_or(true)) << id;
             EXPECT_EQ(cellFlag(subForm, id, Path::subFormField("Items", id, "Qty"), false), true) << id;
           }
           // The overrides are taken over as a whole map, so an altered form without any leaves
           // the result without any.
           EXPECT_EQ(subForm.onLoadHiddenFields.size(), override ? 1U : 0U);
         }});
  }
  // A task on one part of the Who column in every row: r1's hidden Who cell stays hidden.
  add({"a part column update carries that part alone",
       [] {
         return altering<SubFormField>(testing::workFlowForm(), "Items", [](SubFormField& subForm) {
           subForm.updateFieldsHiddenEntry("r1", Path::subFormField("Items", "r1", "Who"), true);
         });
       },
       [](const Form& form) {
         Form altered = altering<SubFormField>(form, "Items", [&form](SubFormField& subForm) {
           Field who = *subForm.getField("Who");
           for (SubField& part : who.edit<CompositeFieldProtocol>()->subFields) {
             if (subFieldProtocol(part).linkName == "first_name") subFieldProtocol(part).isHidden = true;
           }
           subForm.updateField(who, *subForm.getIndex("Who"));
           // Writes the part's flag into the rows, as copyColumnPart reads the rows and not the
           // template's part set above. Without this call there would be no hidden flag to carry.
           subForm.updatePartHiddenStatusOfAllRows("Who", "first_name", form, "Items", true);
           // A decoy: an update of the whole column would copy this override, while an update of
           // one part must leave the result's overrides alone.
           subForm.onLoadHiddenFields[Path::field("Who")] = false;
         });
         // The row id is empty because the entry concerns the column and not one row.
         // copyColumnPart builds a path with each row's own id, so the empty one is not used as a
         // key.
         return changes(altered,
                        {{Path::subFormCompositeField("Who", "Items", "", "first_name"), Task::fieldMetaUpdate}});
       },
       [](const Form& result, const Form&) {
         const SubFormField& subForm = items(result);
         for (const std::string id : {"r1", "r2"}) {
           const Path part = Path::subFormCompositeField("Who", "Items", id, "first_name");
           EXPECT_EQ(cellFlag(subForm, id, part, true), true) << id;
           // The altered rows hold no disabled flag for the part, so none is written.
           EXPECT_EQ(cellFlag(subForm, id, part, false), std::nullopt) << id;
           EXPECT_EQ(cellFlag(subForm, id, Path::subFormCompositeField("Who", "Items", id, "last_name"), true),
                     std::nullopt) << id;
         }
         // The flag from the given form survives, since just keys of the named part are written
         // and the column's own cell has another key.
         EXPECT_EQ(cellFlag(subForm, "r1", Path::subFormField("Items", "r1", "Who"), true), true);
         EXPECT_EQ(cellFlag(subForm, "r2", Path::subFormField("Items", "r2", "Who"), true), std::nullopt);
         EXPECT_TRUE(subForm.onLoadHiddenFields.empty());
         const Field who = *subForm.getField("Who");
         const auto& parts = who.typeCast<CompositeFieldProtocol>()->subFields;
         // In the Who column first_name is part 0, unlike in the Name field, where it is part 1.
         EXPECT_TRUE(subFieldProtocol(parts[0]).isHidden);
         EXPECT_FALSE(subFieldProtocol(parts[1]).isHidden);
       }});
  // Every mix of a hide, show, enable or disable on row 1 and one on the whole column (or on one
  // part of it), in both orders: the column's entry does not say which flag its task changed, and
  // a row may hold the other flag from a task on that row alone. Two tasks on one part of the Name
  // field mix the same way. The combined form holds every flag as the run left it.
  const std::vector<std::string> words{"hide", "show", "enable", "disable"};
  // Builds one task as JSON text. For "hide", "Items.Qty" and true it is
  // {"task":"hide","field_name":"Items.Qty","row_number":"1"}; with false the row number is left
  // out and the task addresses the column as a whole.
  const auto task = [](const std::string& word, const std::string& target, bool firstRow) {
    return R"({"task":")" + word + R"(","field_name":")" + target + (firstRow ? R"(","row_number":"1"})" : R"("})");
  };
  // Two targets, four words for the row, four for the column and two orders make 64 cases. The
  // part target exercises copyColumnPart and the plain one copyColumn.
  for (const std::string& target : {std::string("Items.Who.first_name"), std::string("Items.Qty")}) {
    for (const std::string& rowWord : words) {
      for (const std::string& columnWord : words) {
        for (const bool rowFirst : {true, false}) {
          const std::string rowTask = task(rowWord, target, true);
          const std::string columnTask = task(columnWord, target, false);
          const std::vector<std::string> tasks =
              rowFirst ? std::vector{rowTask, columnTask} : std::vector{columnTask, rowTask};
          // Used twice in each case: it makes the change set, and the expectation runs it again
          // over the same given form to learn the wanted flags. `tasks` is captured by value
          // because the case outlives the loop.
          const auto run = [tasks](const Form& form) { return runOf(form, tasks); };
          add({target + ": " + tasks[0] + " then " + tasks[1], flaggedForm, run,
               [run](const Form& result, const Form& given) {
                 EXPECT_EQ(flagsApart(result, run(given).alteredForm), std::vector<std::string>{});
               }});
        }
      }
    }
  }
  // Sixteen ordered pairs of words on one part, so both orders of two different words are covered.
  // Each entry copies one kind of flag, for the field and for the part; the other kind must come
  // through untouched.
  for (const std::string& first : words) {
    for (const std::string& second : words) {
      const std::vector<std::string> tasks{task(first, "Name.first_name", false), task(second, "Name.first_name", false)};
      const auto run = [tasks](const Form& form) { return runOf(form, tasks); };
      add({"Name: " + tasks[0] + " then " + tasks[1], flaggedForm, run, [run](const Form& result, const Form& given) {
             EXPECT_EQ(flagsApart(result, run(given).alteredForm), std::vector<std::string>{});
           }});
    }
  }
  // All three tasks end in replaceRows when both sides are subforms: clear and lookupChoiceClear
  // through the subform test in their shared case, copySubFormEntries directly.
  for (const Task task : {Task::clear, Task::copySubFormEntries, Task::lookupChoiceClear}) {
    add({"row replacement rebuilds the index (" + std::to_string(rawValue(task)) + ")",
         [] {
           return altering<SubFormField>(testing::workFlowForm(), "Items",
                                         [](SubFormField& subForm) { subForm.deleteEntry(1); });  // r2 recorded deleted
         },
         [task](const Form& form) {
           // r1 moves from position 0 to position 1 and r9 is new, so an index carried over from
           // the old rows would give a wrong position for one and none for the other.
           Form altered = withItemRows(form, {{"r9", "9"}, {"r1", "7"}});
           return changes(altered, {{Path::field("Items"), task}});
         },
         [](const Form& result, const Form&) {
           const SubFormField& subForm = items(result);
           EXPECT_EQ(rowIds(subForm), (std::vector<std::string>{"r9", "r1"}));
           EXPECT_EQ(subForm.getEntryIndices().size(), 2U);
           // Row numbers count from 0, so the second row is 1.
           EXPECT_EQ(subForm.getRowNumber("r1"), 1);
           // Replacing the rows does not clear the record of deleted ones: r2 was deleted before
           // the combination and is still listed.
           EXPECT_EQ(subForm.getDeletedEntries(), std::vector<std::string>{"r2"});
           EXPECT_EQ(cellText(subForm, "r9", Path::subFormField("Items", "r9", "Qty")), "9");
         }});
  }
  add({"row replacement by no rows", workFlowForm,
       [](const Form& form) { return changes(withItemRows(form, {}), {{Path::field("Items"), Task::copySubFormEntries}}); },
       [](const Form& result, const Form&) {
         EXPECT_TRUE(items(result).getEntries().empty());
         // The index has to be emptied together with the rows, because lookup by id goes through
         // it; a leftover r1 would point at a position that no longer exists.
         EXPECT_TRUE(items(result).getEntryIndices().empty());
         EXPECT_FALSE(items(result).getEntry(std::string_view("r1")));
       }});
  add({"row permissions copy the altered ones", workFlowForm,
       [](const Form& form) {
         Form altered = altering<SubFormField>(form, "Items", [](SubFormField& subForm) {
           // Both permissions are off in the altered form, against the word "show" in the first
           // task, so the copied false is told apart from a computed true.
           subForm.shouldShowAddEntry = false;
           subForm.shouldShowDeleteEntry = false;
         });
         return changes(altered, {{Path::field("Items"), Task::subFormShowAddEntry},
                                  {Path::subFormField("Items", "r1", "Qty"), Task::subFormHideDeleteEntry}});
       },
       [](const Form& result, const Form&) {
         EXPECT_FALSE(items(result).shouldShowAddEntry);
         EXPECT_TRUE(items(result).shouldShowDeleteEntry);  // a cell path carries no row permission
       }});
  add({"a template update on the main-form path keeps the rows", workFlowForm,
       [](const Form& form) {
         Form altered = withItemRows(form, {});
         // The altered form now lacks both the rows and the last column. fieldMetaUpdate on the
         // field's own path copies the column list alone, so the result loses the column and keeps
         // r1 and r2.
         altered = altering<SubFormField>(altered, "Items", [](SubFormField& subForm) { subForm.fields.pop_back(); });
         // The Title entry is there because changeBoth needs a subform on both sides and returns
         // early for a text field.
         return changes(altered, {{Path::field("Items"), Task::fieldMetaUpdate}, {Path::field("Title"), Task::fieldMetaUpdate}});
       },
       [](const Form& result, const Form&) {
         EXPECT_EQ(items(result).fields.size(), 1U);
         EXPECT_EQ(rowIds(items(result)), (std::vector<std::string>{"r1", "r2"}));
       }});
  return cases;
}

TEST(FormWorkFlowCombine, CarriesEachEntryFromTheAlteredForm) {
  for (const CombineCase& c : combineCases()) {
    SCOPED_TRACE(c.label);
    const Form given = c.given();
    const WorkFlowChangeSet changeSet = c.changeSet(given);
    // Holds the given form's field handles from before the call. If combineForm edited or replaced
    // one of the given fields, that field would no longer share storage with its handle here.
    const std::vector<Field> before = given.fields().toVector();
    const Form result = FormWorkFlowController::combineForm(changeSet, given);
    c.expect(result, given);
    // The given form is a value: it is as it was.
    ASSERT_EQ(given.fields().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(given.fields()[i].sharesStorageWith(before[i]));
    // Combining sets fields at the positions they already have, so the index from link names to
    // positions must match the given one, also when the altered form had another order.
    EXPECT_EQ(result.fieldsIndex(), given.fieldsIndex());
    // The identity comes from the given form, even in cases whose altered form was constructed
    // separately.
    EXPECT_EQ(result.getUniqueID(), given.getUniqueID());
  }
}

TEST(FormWorkFlowCombine, AnEmptyChangeSetGivesTheFormBack) {
  const Form form = testing::workFlowForm();
  // The altered form differs in a field and in its alerts, but no entry and no form-level task
  // points at either. Differences alone carry nothing.
  Form altered = withText(form, "Title", "changed");
  altered.alertMessages = {"x"};
  const Form result = FormWorkFlowController::combineForm(WorkFlowChangeSet({}, {}, {}, altered), form);
  ASSERT_EQ(result.fields().size(), form.fields().size());
  // Shared storage for each field shows that none was written, not just that the contents are
  // equal.
  for (std::size_t i = 0; i < form.fields().size(); ++i) EXPECT_TRUE(result.fields()[i].sharesStorageWith(form.fields()[i]));
  EXPECT_TRUE(result.alertMessages.empty());
}

TEST(FormWorkFlowCombine, CombiningTheSameChangeSetTwiceAddsNothingMore) {
  Form form = testing::workFlowForm();
  form.alertMessages = {"S"};
  Form altered = withText(form, "Title", "new");
  altered.alertMessages = {"S", "T"};
  altered.openURL = {testing::workFlowOpenUrl("https://a.example/x")};
  const WorkFlowChangeSet changeSet({Path::field("Title")}, {Task::fieldSetValue}, {Task::alert, Task::openURL}, altered);
  const Form once = FormWorkFlowController::combineForm(changeSet, form);
  // The first result is now the given form. Its alerts S, T and its one URL match the altered
  // lists from the start to the end, so nothing counts as gained, whereas plain appending would
  // add T and the URL again.
  const Form twice = FormWorkFlowController::combineForm(changeSet, once);
  EXPECT_EQ(twice.alertMessages, (std::vector<std::string>{"S", "T"}));
  EXPECT_EQ(twice.openURL.size(), 1U);
  EXPECT_EQ(textIn(twice, "Title"), "new");
}

}  // namespace
}  // namespace omcore
