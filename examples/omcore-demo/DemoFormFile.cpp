// The form-file subcommand: a form-meta reply (and an edited record's reply) read from files
// through the library's form reader, its rules run as opening the form runs them, the values of
// --set entered one after the other (each running the rules that depend on its field), and the
// form printed: settings, buttons, every field with its value and state, sub-fields, subform rows
// and the changes the rules made; or, with --body, the submit or script body the form services
// would send for it. It needs no platform.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <variant>
#include <unordered_map>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoFiles.h"
#include "examples/omcore-demo/DemoSession.h"
#include "omcore/app/FormInfo.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/lookup/LookupPassParamCapture.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/request/ParameterBuilder.h"
#include "omcore/snapshot/DraftParser.h"
#include "omcore/snapshot/DraftReplies.h"
#include "omcore/snapshot/FormSnapshotFile.h"
#include "omcore/formservices/AddFormMetaAPIService.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "omcore/form/model/FieldPathResolution.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/rules/RuleExecution.h"
#include "omcore/workflow/FormOnUserInputResponseProtocol.h"
#include "omcore/workflow/FormWorkFlowAdapter.h"
#include "omcore/workflow/FormWorkFlowController.h"

namespace omcore::demo {
namespace {

/// The component a form file is read for: a demo workspace and app, the file's stem as the form's
/// link name (the meta's own "link_name" wins).
class DemoFormFileComponent final : public ComponentProtocol {
 public:
  explicit DemoFormFileComponent(std::string linkName) : linkName_(std::move(linkName)) {}
  std::string workSpaceName() const override { return "demo"; }
  std::string appLinkName() const override { return "form-file"; }
  std::string linkName() const override { return linkName_; }
  std::optional<std::string> appDisplayname() const override { return std::nullopt; }
  std::string displayName() const override { return linkName_; }
  ComponentType type() const override { return ComponentType::form; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override { return std::nullopt; }
  std::optional<EnvironmentInfo> environmentInfo() const override { return std::nullopt; }

 private:
  std::string linkName_;
};

/// The JSON object a file holds, or (printed) why the file cannot be used.
std::variant<JSON, int> formFileObject(const std::filesystem::path& path, DemoOutput& output) {
  // Three steps can refuse the file: reading it, parsing it and finding an object at its top. Each
  // prints its reason and yields the exit status, so a caller that finds an int in the result just
  // returns it.
  auto text = readInputFile(path);
  // The read result holds a std::string either way, so the index has to select the reason; the
  // parse result below has two different types and can be asked by type.
  if (const auto* reason = std::get_if<1>(&text)) return output.fail(exitFileUnusable, "form-file: " + *reason);
  auto json = parseJSONText(std::get<0>(text));
  if (const auto* reason = std::get_if<std::string>(&json)) {
    return output.fail(exitFileUnusable, "form-file: " + path.string() + " does not read as JSON: " + *reason);
  }
  if (!std::get<JSON>(json).is_object()) {
    return output.fail(exitFileUnusable, "form-file: " + path.string() + " holds no JSON object");
  }
  return std::get<JSON>(std::move(json));
}

/// The object under `key` when the reply has one, else the whole object (a bare meta or record).
JSON formFilePart(const JSON& reply, const char* key) {
  // With the key "meta", {"meta": {...}} gives the inner object, while a reply without that
  // member, or with one that is no object, comes back whole. The result is a copy, so it does not
  // depend on the reply staying alive.
  const auto found = reply.find(key);
  return found != reply.end() && found->is_object() ? *found : reply;
}

// A chosen option as an object of key and value, or null for no choice. plainValue recognises a
// choice by these two members.
JSON formFileChoice(const std::optional<Choice>& choice) {
  return choice ? JSON{{"key", choice->key}, {"value", choice->value}} : JSON(nullptr);
}

JSON formFileOptional(const std::optional<std::string>& text) { return text ? JSON(*text) : JSON(nullptr); }

/// A file kept on the platform's file store, every member.
JSON formFileNimbra(const std::optional<FileNimbraValue>& nimbra) {
  if (!nimbra) return nullptr;
  return JSON{{"docName", formFileOptional(nimbra->docName)},
              {"original", formFileOptional(nimbra->original)},
              {"fileSize", nimbra->fileSize ? JSON(*nimbra->fileSize) : JSON(nullptr)},
              {"low", formFileOptional(nimbra->low)},
              {"thumbImg", formFileOptional(nimbra->thumbImg)},
              {"docKey", formFileOptional(nimbra->docKey)},
              {"source", formFileOptional(nimbra->source)},
              {"med", formFileOptional(nimbra->med)},
              {"status", formFileOptional(nimbra->status)},
              {"isImageField", nimbra->isImageField ? JSON(*nimbra->isImageField) : JSON(nullptr)}};
}

/// The members every media value has: its path, file name, the byte count of a file made on the
/// device and its place in the platform's file store.
JSON formFileMedia(const MediaFieldValueProtocol& media) {
  return JSON{{"sourcePath", formFileOptional(media.sourcePath())},
              {"fileName", formFileOptional(media.fileName)},
              {"byteCount", media.fileData ? JSON(media.fileData->size()) : JSON(nullptr)},
              {"nimbra", formFileNimbra(media.nimbra)}};
}

// Turns a field value into JSON whose shape depends on its kind: a plain value, a choice object, a
// list of choices, or an object with members of its own. Null stands for no value. plainValue
// tells the objects apart by their member names, so a member renamed here has to be renamed there
// too.
JSON formFileValue(const InputValues& value) {
  using Case = InputValues::Case;
  switch (value.kind()) {
    case Case::textFieldValue: return value.getIf<Case::textFieldValue>()->fieldValue;
    case Case::decisionFieldValue: return value.getIf<Case::decisionFieldValue>()->fieldValue;
    case Case::singleSelectChoiceFieldValue:
      return formFileChoice(value.getIf<Case::singleSelectChoiceFieldValue>()->fieldValue.selectedChoice);
    case Case::multiSelectChoiceFieldValue: {
      // Starting from an explicit array makes a field with nothing selected print as [] and not as
      // null; plainValue turns it into "none selected".
      JSON list = JSON::array();
      for (const Choice& choice : value.getIf<Case::multiSelectChoiceFieldValue>()->fieldValue.selectedChoices) {
        list.push_back(formFileChoice(choice));
      }
      return list;
    }
    case Case::mediaFieldValue: {
      const auto& media = value.getIf<Case::mediaFieldValue>()->fieldValue;
      // A media value with neither a path, nor bytes, nor a stored file counts as empty, even if
      // it carries a file name.
      if (!media.sourcePath() && !media.fileData && !media.nimbra) return nullptr;
      return formFileMedia(media);
    }
    case Case::imageFieldValue: {
      const auto& image = value.getIf<Case::imageFieldValue>()->fieldValue;
      if (!image.sourcePath() && !image.fileData && !image.nimbra) return nullptr;
      // The image starts from the members shared with other media and adds its own. For the
      // thumbnail and the annotation it gives the size and the presence, not the contents.
      JSON json = formFileMedia(image);
      json["title"] = formFileOptional(image.title);
      json["link"] = formFileOptional(image.link);
      json["thumbnailByteCount"] = image.thumbnailData ? JSON(image.thumbnailData->size()) : JSON(nullptr);
      json["annotated"] = image.annotation.has_value();
      return json;
    }
    case Case::compositeFieldValue: return nullptr;  // shown part by part under "subFields"
    case Case::urlFieldValue: {
      const auto* url = value.getIf<Case::urlFieldValue>();
      return JSON{{"url", url->url}, {"title", url->title}, {"linkName", url->linkName}};
    }
    case Case::phoneNumberFieldValue: {
      const auto* phone = value.getIf<Case::phoneNumberFieldValue>();
      return JSON{{"countryCode", phone->countryCode}, {"number", phone->number}};
    }
    case Case::crmFieldValue: {
      const auto& record = value.getIf<Case::crmFieldValue>()->value;
      return record ? JSON{{"id", record->id}, {"value", record->value}} : JSON(nullptr);
    }
    case Case::arFieldValue: {
      const auto& model = value.getIf<Case::arFieldValue>()->fieldValue.model;
      return model ? JSON{{"model", model->name}} : JSON(nullptr);
    }
    case Case::noValueFound: return nullptr;
  }
  return nullptr;
}

// Names a cell by its column: the field's link name, or "Name.first_name" for a part of a
// composite column. The row id is left out because the cell is stored inside its row, unlike
// formFilePathText, which has to name the row as well.
std::string formFileCellName(const FieldAccessPath& path) {
  return path.kind() == FieldAccessPath::Case::subFormCompositeField ? path.linkName() + "." + path.subFieldLinkName()
                                                                     : path.fieldLinkName();
}

/// The options of a choice field's value (a list), or nothing for a value that has none.
JSON formFileOptions(const InputValues& value) {
  // A null result means the value is of a kind without options; an empty list means a choice field
  // whose options are not loaded. The printers depend on the difference: they print an options
  // line for a list, with "none loaded" when it is empty, and no line for null.
  const std::vector<Choice>* choices = nullptr;
  if (const auto* single = value.getIf<InputValues::Case::singleSelectChoiceFieldValue>()) {
    choices = &single->fieldValue.choices;
  } else if (const auto* multiple = value.getIf<InputValues::Case::multiSelectChoiceFieldValue>()) {
    choices = &multiple->fieldValue.choices;
  }
  if (!choices) return nullptr;
  JSON list = JSON::array();
  for (const Choice& choice : *choices) list.push_back(formFileChoice(choice));
  return list;
}

// Builds the JSON description of one field that both printers and the JSON output read. subFields
// and rows are present in it even when empty, so that readers can loop over them without asking
// the field's kind.
JSON formFileField(const Field& field) {
  const InputValues value = getValue(field);
  JSON json{{"linkName", field->linkName()},
            {"kind", caseName(field.kind())},
            {"fieldType", rawValue(field->fieldType())},
            {"displayName", field->displayName()},
            {"value", formFileValue(value)},
            {"options", formFileOptions(value)},
            {"hidden", field->isHidden()},
            {"disabled", field->isDisabled()},
            {"mandatory", field->fieldRequired()},
            {"subFields", JSON::array()},
            {"rows", JSON::array()}};
  // formFileValue gives null for a composite value, so the parts are described one by one here
  // with their value, options and state.
  if (const auto* composite = field.typeCast<CompositeFieldProtocol>()) {
    for (const SubField& subField : composite->subFields) {
      const SubFieldProtocol& part = subFieldProtocol(subField);
      const InputValues partValue = getValue(subField);
      json["subFields"].push_back(JSON{{"linkName", part.linkName},
                                       {"displayName", part.displayName},
                                       {"value", formFileValue(partValue)},
                                       {"options", formFileOptions(partValue)},
                                       {"hidden", part.isHidden},
                                       {"disabled", part.isDisabled}});
    }
  }
  if (const auto* subForm = field.typeCast<SubFormField>()) {
    // These two members are set for subforms alone, and the printers use the presence of
    // showAddEntry to recognise a subform. Giving them to another kind of field would make it
    // print as one.
    json["showAddEntry"] = subForm->shouldShowAddEntry;
    json["showDeleteEntry"] = subForm->shouldShowDeleteEntry;
    for (const SubFormEntry& row : subForm->getEntries()) {
      JSON cells = JSON::object();
      for (const auto& [path, value] : row.entry) cells[formFileCellName(path)] = formFileValue(getValue(value));
      json["rows"].push_back(JSON{{"entryId", row.entryId}, {"entryType", std::string(rawValue(row.entryType))}, {"cells", cells}});
    }
  }
  return json;
}

// The form-wide settings as JSON. Collections such as rules and AI fields are given as their
// sizes, and an absent geofence or next URL as null. The plain printer reads the form itself for
// its settings, so this object serves the JSON output and the traced text.
JSON formFileSettings(const Form& form) {
  JSON geoFence = nullptr;
  if (const auto& fence = form.geoFence()) {
    geoFence = JSON{{"latitude", fence->regionLatitude()}, {"longitude", fence->regionLongitude()},
                    {"radius", fence->radiusOfFence()},    {"unit", fence->unit()},
                    {"message", fence->errorMessage()}};
  }
  return JSON{{"linkName", form.linkName()},
              {"displayName", form.displayName()},
              {"formType", caseName(form.formType)},
              {"hasOnLoad", form.hasOnLoad()},
              {"timeZone", form.timeZone()},
              {"dateFormat", form.dateFormat()},
              {"is24HourFormat", form.is24HourFormat()},
              {"layoutType", caseName(form.layoutType())},
              {"isGeoLocationEnabled", form.isGeoLocationEnabled()},
              {"geoFence", geoFence},
              {"allowBulkSubmit", form.allowBulkSubmit()},
              {"captcha", form.captcha()},
              {"isAdminUser", form.isAdminUser()},
              {"isStateless", form.isStateless},
              {"isSharedUser", form.isSharedUser},
              {"successMessage", form.successMessage},
              {"hasDrafts", form.draftInfo.hasDrafts()},
              {"isDraftsEnabled", form.draftInfo.isDraftsEnabled()},
              {"hasRule", form.hasRule()},
              {"rules", form.rules().size()},
              {"nextURL", form.nextURL ? JSON(form.nextURL->originalString()) : JSON(nullptr)},
              {"aiFields", form.quvaFieldDictionary().size()},
              {"aiInputFields", form.customQuvaInformationDict() ? form.customQuvaInformationDict()->size() : 0}};
}

// formFilePrintPlain compares these words to say what a button does, so a word changed here has to
// be changed there too.
std::string formFileButtonType(ButtonType type) {
  switch (type) {
    case ButtonType::button: return "button";
    case ButtonType::submit: return "submit";
    case ButtonType::reset: return "reset";
    case ButtonType::cancel: return "cancel";
    case ButtonType::unknown: return "unknown";
    case ButtonType::saveAsDraft: return "saveAsDraft";
  }
  return "unknown";
}

// Hidden and mandatory together give " [hidden, mandatory]": the first flag found opens the
// bracket, later ones add a comma, and a field with none of the flags gives an empty text without
// brackets.
std::string formFileState(const JSON& field) {
  std::string state;
  for (const char* flag : {"hidden", "disabled", "mandatory"}) {
    if (field[flag].get<bool>()) state += std::string(state.empty() ? " [" : ", ") + flag;
  }
  return state.empty() ? state : state + "]";
}

/// "Name.first_name", "Items.4471.Qty": the parts of a path joined with ".".
/// Appends one object per entry of a rule run's change set: the run, the field path, the task, its
/// priority and, for a set-value task, the text it sets (the n-th set-value entry of a path sets
/// the path's n-th text).
void formFileChanges(const WorkFlowChangeSet& changeSet, const std::string& run, JSON& changes) {
  // Counts the set-value entries seen so far for each path, because the change set keeps their
  // texts in a separate list per path. With entries A, B, A and texts A: [x, y], B: [z] the values
  // come out as x, z, y.
  std::unordered_map<FieldAccessPath, std::size_t> setValues;
  // The paths and the task types are parallel lists, so the loop stops at the end of the shorter
  // one.
  for (std::size_t i = 0; i < changeSet.fieldAccessPathArray.size() && i < changeSet.taskType.size(); ++i) {
    const FieldAccessPath& path = changeSet.fieldAccessPathArray[i];
    JSON value = nullptr;
    if (changeSet.taskType[i] == FieldTaskType::fieldSetValue) {
      const std::size_t position = setValues[path]++;
      const auto texts = changeSet.setValueTaskStrings().find(path);
      if (texts != changeSet.setValueTaskStrings().end() && !texts->second.empty()) {
        // A path with fewer texts than set-value entries repeats its first text for the ones
        // beyond the list.
        value = position < texts->second.size() ? texts->second[position] : texts->second.front();
      } else {
        value = "";
      }
    }
    // A script's tasks carry no priority and no rule text.
    const bool fromRule = i < changeSet.tasksPriority().size();
    // An entry beyond the end of the priority list comes from a script. When it also has no text
    // under its path the value goes back to null, so the printers show the task without claiming
    // that it set something to empty.
    if (!fromRule && changeSet.setValueTaskStrings().find(path) == changeSet.setValueTaskStrings().end()) {
      value = nullptr;
    }
    // The printers read these five members by name, and they sort the entries into rule and script
    // changes by comparing run with the name of the script's run.
    changes.push_back(JSON{{"run", run},
                           {"path", formFilePathText(path)},
                           {"task", caseName(changeSet.taskType[i])},
                           {"priority", fromRule ? JSON(changeSet.tasksPriority()[i] == TaskPriority::high ? "high" : "low")
                                                 : JSON(nullptr)},
                           {"value", value}});
  }
}

}  // namespace

// Names the queue the calling code runs on, for the trace. The test for no queue has to come
// first, since the later ones dereference the result.
std::string currentQueueName() {
  const auto queue = DispatchQueue::current();
  return !queue ? "a thread of no queue" : *queue == DispatchQueue::main() ? "main" : queue->label();
}

// Tells whether a text can be entered into a number-like field: an optional sign, digits, and for
// kinds other than number a single point. "-12.5" fits a decimal but not a number, "1.2.3" and
// "1e3" fit neither, and "." fails for want of a digit. Fields of other kinds accept whatever text
// comes.
bool formFileNumberTextFits(FieldKind kind, std::string_view text) {
  const bool whole = kind == FieldKind::number;
  if (!whole && kind != FieldKind::decimal && kind != FieldKind::percent && kind != FieldKind::currency) return true;
  if (text.empty()) return true;  // clears the field
  // front is called after the empty text has been dealt with, and skipping one sign here makes a
  // second sign, or one further in, fail as a non-digit.
  std::size_t at = text.front() == '-' || text.front() == '+' ? 1 : 0;
  std::size_t digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (text[at] >= '0' && text[at] <= '9') {
      ++digits;
    } else if (text[at] == '.' && !whole && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0;
}

// Enters one --set value and runs the rules that depend on the field. The link is resolved to a
// field or to a part of a composite, the text is turned into that field's kind of value, and the
// rules run on a copy of the form that holds it. The caller gets the change set and continues with
// its alteredForm, as the form passed in is left unchanged. A refusal is printed here and comes
// back as the exit status.
std::variant<WorkFlowChangeSet, int> formFileEnter(const Form& form, const std::string& link, const std::string& text,
                                                   DemoOutput& output, const std::string& command) {
  // The whole link is tried first, so a field whose link name itself contains a dot is found
  // before the text is taken apart.
  std::optional<Field> field = form.getField(link);
  std::optional<std::string> part;
  if (!field) {
    const auto dot = link.find('.');
    if (dot != std::string::npos) {
      // For "Name.first_name" the field is Name and the part first_name. The split is at the first
      // dot, so a second dot stays in the part.
      field = form.getField(std::string_view(link).substr(0, dot));
      part = link.substr(dot + 1);
      const auto* composite = field ? field->typeCast<CompositeFieldProtocol>() : nullptr;
      const bool hasPart = composite != nullptr &&
                           std::any_of(composite->subFields.begin(), composite->subFields.end(),
                                       [&](const SubField& sub) { return subFieldProtocol(sub).linkName == *part; });
      // An unknown part clears the field, which leads into the same answer as an unknown field.
      // composite points into the object held by field and must not be used after this.
      if (!hasPart) field.reset();
    }
  }
  if (!field) return output.fail(exitUnexpectedAnswer, command + ": --set " + link + "=" + text + ": the form has no field " + link);
  const InputValues value =
      Form::createInputValue(text, *field, part ? std::optional<std::string_view>(*part) : std::nullopt);
  // The library keeps any text a number field is given (a screen's keyboard offers digits alone);
  // the demo refuses what no number field holds, as the library refuses a flag that is neither
  // true nor false.
  const std::optional<Field> changed =
      part || formFileNumberTextFits(field->kind(), text) ? setValueFor(*field, value) : std::nullopt;
  // Nothing comes back either because the text fits no number or because setValueFor declined the
  // value; both exit as a usage error, while an unknown field above has a status of its own. The
  // text of a part skips the number test.
  if (!changed) {
    return output.usageError(command + ": --set " + link + "=" + text + ": field " + link + " (" +
                             caseName(field->kind()) + ") does not take that value");
  }
  Form entered = form;
  entered.setField(*changed);
  // For a part such as Name.first_name this passes the composite's link name, Name, so the rules
  // are those that depend on the whole field.
  return WorkFlowController::executeFieldActionsWithCondition((*changed)->linkName(), entered);
}

namespace {

/// The record id of an edited record's reply: its "ID", as text or as an integer.
std::optional<std::string> formFileRecordID(const std::optional<JSON>& record) {
  // {"ID": 4471} and {"ID": "4471"} both give "4471"; a fraction, null or a missing ID gives
  // nothing.
  if (!record) return std::nullopt;
  const auto id = record->find("ID");
  if (id == record->end()) return std::nullopt;
  if (id->is_string()) return id->get<std::string>();
  if (id->is_number_integer()) return id->dump();
  return std::nullopt;
}

/// The body of `--body`: a submit (edit: the record's id; bulk edit: the --records) or a script
/// run. A record id the platform would not issue is refused with the library's typed error.
int formFileBody(const Form& form, const DemoOptions& options, const std::optional<JSON>& record, DemoOutput& output) {
  const bool script = options.formBody == "script";
  ParameterBuilder builder{std::nullopt, {}, form, script};
  // The ids follow the form's access type and not the presence of a record, so a record file read
  // together with another access adds no id to the body.
  if (form.formType == FormAccessType::editForm) builder.recordLinkId = formFileRecordID(record);
  if (form.formType == FormAccessType::bulkEditForm) builder.recordIds = options.exportRecordIDs;
  JSON body;
  try {
    body = script ? builder.constructSorlaJSON() : builder.constructSubmitJSON();
  } catch (const Error& error) {
    return output.error("form-file --body " + *options.formBody, error);
  }
  output.heading("The " + *options.formBody + " body of " + form.linkName() + ", " + caseName(form.formType));
  output.line(body.dump(2));
  output.value(JSON{{"body", body}});
  return exitSuccess;
}


/// A form screen for the demo: it answers the form it was given (none while a form is being
/// opened), prints each call it hears with the queue it ran on when `trace` (--trace), and keeps
/// them for --json.
class DemoFormScreen final : public FormOnUserInputResponseProtocol {
 public:
  // output is kept by reference and has to outlive the screen. A screen built without a form
  // answers currentForm with nothing until hold is called.
  DemoFormScreen(std::optional<Form> form, DemoOutput& output, bool trace)
      : form_(std::move(form)), output_(output), trace_(trace) {}

  void applyChangeSet(const WorkFlowChangeSet& changeSet) override {
    // note locks mutex_ itself, and std::mutex cannot be locked twice by one thread, so it has to
    // return before this method takes the lock.
    note("applyChangeSet", std::to_string(changeSet.fieldAccessPathArray.size()) + " changes, " +
                               std::to_string(changeSet.formChangeSet.size()) + " form-level");
    // A screen that holds the form shows the changes as they come, as a host's screen does.
    std::lock_guard lock(mutex_);
    // Until hold has been called a change set is noted but not merged; the opening code takes its
    // form from the change set handed to it at the end.
    if (holding_ && form_) form_ = FormWorkFlowController::combineForm(changeSet, *form_);
  }
  void sorlaStarted(const FieldAccessPath& path, const std::optional<std::string>&) override {
    note("sorlaStarted", formFilePathText(path));
  }
  void sorlaFinished(const FieldAccessPath& path, const std::optional<std::string>&,
                     const std::optional<Error>& error) override {
    note("sorlaFinished", formFilePathText(path) + (error ? ", " + std::string(error->what()) : ""));
  }
  void sorlaCompleted(const FieldAccessPath& path, const std::optional<std::string>&) override {
    note("sorlaCompleted", formFilePathText(path));
    std::lock_guard lock(mutex_);
    // The count goes up under the lock before the waiters are woken, so waitForCompleted sees the
    // new count when it tests again.
    ++completed_;
    completedChanged_.notify_all();
  }
  std::optional<Form> currentForm() override {
    note("currentForm", "");
    return form_;
  }

  JSON calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  /// From now on the screen holds `form` and carries every change set it is handed into it.
  void hold(Form form) {
    // Storing the form and turning on holding_ under one lock keeps a change set from being merged
    // into the form held before.
    std::lock_guard lock(mutex_);
    form_ = std::move(form);
    holding_ = true;
  }
  /// The form as the screen shows it now.
  std::optional<Form> held() const {
    std::lock_guard lock(mutex_);
    return form_;
  }
  /// How many chains the screen has heard complete.
  int completed() const {
    std::lock_guard lock(mutex_);
    return completed_;
  }
  /// Waits until `count` chains have completed; false when `seconds` pass first.
  bool waitForCompleted(int count, int seconds) const {
    std::unique_lock lock(mutex_);
    // The test on the counter makes the wait return at once when the chains finished before it
    // began, and ignores wake-ups that come too early. Callers read completed() before starting a
    // chain and wait for that number plus the chains they expect, so earlier completions do not
    // count.
    return completedChanged_.wait_for(lock, std::chrono::seconds(seconds), [&] { return completed_ >= count; });
  }

 private:
  // Records one delegate call for --json and prints it when tracing. The queue name is taken on
  // the calling thread, and printing and storing under one lock keep the printed order and the
  // stored order the same.
  void note(const std::string& call, const std::string& detail) {
    const std::string where = currentQueueName();
    std::lock_guard lock(mutex_);
    if (trace_) output_.line("  delegate " + call + "(" + detail + ") on " + where);
    calls_.push_back(JSON{{"call", call}, {"detail", detail}, {"queue", where}});
  }

  std::optional<Form> form_;
  DemoOutput& output_;
  const bool trace_;
  mutable std::mutex mutex_;
  mutable std::condition_variable completedChanged_;
  bool holding_ = false;
  int completed_ = 0;
  JSON calls_ = JSON::array();
};

// What one script run leaves for printing: its change set, the calls the screen heard, the names
// of the form-level tasks and the texts of follow-up errors. The change set is filled first, and
// formFileSummarise derives the rest from it and the screen.
struct FormFileScriptRun {
  WorkFlowChangeSet changeSet{{}, {}, {}, Form()};
  JSON delegateCalls;
  JSON formChanges = JSON::array();
  JSON followUpErrors = JSON::array();
};

/// Fills the form-level tasks, follow-up failures and the screen's calls of a run.
void formFileSummarise(FormFileScriptRun& result, const DemoFormScreen& screen, const DemoOptions& options) {
  // The screen's last calls are queued on the main queue: let them run before the calls are read.
  (void)Promise<bool>(DispatchQueue::main(), [](auto resolve, auto) { resolve(true); })
      .wait(std::chrono::seconds(options.timeoutSeconds));
  result.delegateCalls = screen.calls();
  // The tasks are stored by name: formFilePrint searches these names for "error", and
  // plainFormTask translates them.
  for (const FieldTaskType task : result.changeSet.formChangeSet) result.formChanges.push_back(caseName(task));
  for (const Error& error : result.changeSet.followUpErrors) result.followUpErrors.push_back(error.what());
}

/// The open-URL tasks a form holds, from every run carried into it.
JSON formFileOpenURLs(const Form& form) {
  JSON list = JSON::array();
  for (const OpenUrlTask& opened : form.openURL) {
    // frame stays null for a window without a frame name; the plain printer looks at it before it
    // looks at the window.
    list.push_back(JSON{{"url", opened.originalString()},
                        {"normalized", opened.normalizedString()},
                        {"window", opened.windowType().rawValue()},
                        {"frame", formFileOptional(opened.windowType().iframeName())}});
  }
  return list;
}

/// Runs the reply of --reply through the script adapter on `form` for the event of --run, with
/// the demo's screen; the envelope's refusal is the library's typed error (exit 1).
std::variant<FormFileScriptRun, int> formFileRunReply(const Form& form, const DemoOptions& options,
                                                      const std::optional<std::string>& recordID, DemoOutput& output) {
  auto body = readInputFile(*options.formReplyFile);
  if (const auto* reason = std::get_if<1>(&body)) return output.fail(exitFileUnusable, "form-file: " + *reason);
  const std::string run = options.formReplyRun.value_or("on-load");
  // on-load is the default, so its type and origin are set first and the branches below replace
  // them both. The origin tells the adapter which field, or which of the two fixed origins, the
  // run started from.
  WorkFlowType type = WorkFlowType::onLoad;
  FieldAccessPath origin = FieldAccessPath::field(FormWorkFlowController::kOnLoadOrigin);
  if (run == "button") {
    type = WorkFlowType::onButtonClick;
    origin = FieldAccessPath::field(FormWorkFlowController::kButtonClickOrigin);
  } else if (run != "on-load") {
    // Here run is neither on-load nor button, so it has to be the prefix followed by a field:
    // "on-user-input:Qty" loses 14 characters and leaves "Qty". A text shorter than the prefix
    // would make substr throw.
    const std::string link = run.substr(std::string_view("on-user-input:").size());
    const auto path = getFieldAccessPath(form, link);
    if (!path) return output.fail(exitUnexpectedAnswer, "form-file: --run " + run + ": the form has no field " + link);
    type = WorkFlowType::onUserInput;
    origin = *path;
  }
  output.heading("The reply " + options.formReplyFile->filename().string() + " (" + run + ")");
  // This screen gets the form at once, so currentForm can answer it during the run, unlike the
  // screens used while a form is being opened.
  const auto screen = std::make_shared<DemoFormScreen>(form, output, options.trace);
  const std::string& text = std::get<0>(body);
  // A promise already fulfilled with the file's bytes takes the place of the platform's reply, so
  // the adapter handles the file as it would a fetched one.
  Promise<WorkFlowChangeSet> running = FormWorkFlowAdapter::executeSorlaWorkFlowChain(
      Promise<Data>::fulfilled(Data(text.begin(), text.end())), form, type, recordID, std::nullopt, std::nullopt,
      std::make_shared<FormComponent>(form), screen, origin);
  FormFileScriptRun result;
  try {
    // wait has three outcomes: a change set, nothing when the time runs out, and a thrown Error
    // when the chain was rejected.
    auto changeSet = running.wait(std::chrono::seconds(options.timeoutSeconds));
    if (!changeSet) {
      return output.fail(exitRequestFailed, "form-file: the reply was not applied within " +
                                                std::to_string(options.timeoutSeconds) + " s");
    }
    result.changeSet = std::move(*changeSet);
  } catch (const Error& error) {
    return output.error("form-file --reply", error);
  }
  formFileSummarise(result, *screen, options);
  return result;
}

/// The words of `name` in `words`, else `name` split into words.
std::string wordsFor(const std::map<std::string, std::string>& words, const std::string& name) {
  // A name absent from the map is still printed, split into words by plainWords, so a new
  // enumerator shows up even without an entry.
  const auto found = words.find(name);
  return found == words.end() ? plainWords(name) : found->second;
}

/// How a form was opened, in the user's words ("liveForm": "to add a record").
std::string plainAccess(const std::string& access) {
  static const std::map<std::string, std::string> words = {
      {"liveForm", "to add a record"},
      {"viewAddForm", "to add a record from a report"},
      {"editForm", "to edit a record"},
      {"bulkEditForm", "to edit several records at once"},
      {"lookupForm", "to add a record from a lookup"},
  };
  // A type without an entry gives an empty text, and the heading then leaves out its ", opened
  // ..." part.
  const auto found = words.find(access);
  return found == words.end() ? "" : found->second;
}

/// A field's kind in the user's words ("decisionBox": "decision box", "url": "link").
std::string plainFieldKind(const std::string& kind) {
  static const std::map<std::string, std::string> words = {
      {"singleLine", "text"},       {"multiLine", "text of several lines"}, {"richText", "rich text"},
      {"dateTime", "date and time"}, {"multiselect", "multi-select"},        {"crm", "CRM record"},
      {"url", "link"},              {"ar", "AR model"},                      {"subForm", "subform"},
      {"quva", "AI field"},         {"fileUpload", "file"},                  {"userSingleSelect", "user"},
      {"userMultiSelect", "users"},
  };
  return wordsFor(words, kind);
}

/// What a task does to a field, in the user's words ("fieldSetValue": "set").
std::string plainFieldTask(const std::string& task) {
  // The phrases end so that a field path can follow: "insertRow" on Items reads "added a row to
  // Items", and a value is added after the path with another "to".
  static const std::map<std::string, std::string> words = {
      {"fieldSetValue", "set"},
      {"fieldHide", "hid"},
      {"fieldShow", "showed"},
      {"fieldEnable", "enabled"},
      {"fieldDisable", "disabled"},
      {"clear", "cleared"},
      {"choiceSelect", "selected a choice of"},
      {"choiceDeSelect", "deselected a choice of"},
      {"choiceSelectAll", "selected every choice of"},
      {"choiceDeSelectAll", "deselected every choice of"},
      {"addValue", "added choices to"},
      {"lookupChoiceClear", "cleared the choices of"},
      {"choicesCleared", "cleared the choice of"},
      {"insertRow", "added a row to"},
      {"subFormHideAddEntry", "hid adding rows to"},
      {"subFormShowAddEntry", "showed adding rows to"},
      {"subFormHideDeleteEntry", "hid deleting rows of"},
      {"subFormShowDeleteEntry", "showed deleting rows of"},
      {"fieldMetaUpdate", "changed the settings of"},
      {"copySubFormEntries", "copied rows into"},
      {"error", "showed an error at"},
      {"alert", "raised an alert at"},
  };
  return wordsFor(words, task);
}

/// A task for the whole form, in the user's words ("openURL": "open a page").
std::string plainFormTask(const std::string& task) {
  static const std::map<std::string, std::string> words = {
      {"error", "a message for the user"},
      {"alert", "an alert"},
      {"openURL", "open a page"},
      {"openScreen", "open a screen"},
      {"reloadForm", "reload the form"},
      {"successMessage", "a message after submitting"},
      {"nextURL", "a page to open after submitting"},
      {"taskInfo", "a message"},
      {"goBack", "go back"},
      {"goBackAndRefresh", "go back and refresh"},
  };
  return wordsFor(words, task);
}

/// Which run made a change, in the user's words ("open": "on opening", "set Hours=3": "after
/// Hours=3").
std::string plainRun(const std::string& run) {
  // The fixed names are compared whole; the others are a prefix and a link, and rfind with
  // position 0 tests whether the text starts with the prefix. The number given to substr is the
  // prefix's length: "depends on " has 11 characters, so "depends on Country" becomes "after
  // Country changed". A run named differently where its changes are collected falls through and is
  // printed as it stands.
  if (run == "open") return "on opening";
  if (run == "on-load") return "the on-load script";
  if (run == "reply") return "the reply";
  if (run == "draft") return "the draft";
  if (run.rfind("set ", 0) == 0) return "after " + run.substr(4);
  if (run.rfind("click ", 0) == 0) return "the button " + run.substr(6);
  if (run.rfind("add-row ", 0) == 0) return "adding a row to " + run.substr(8);
  if (run.rfind("delete-row ", 0) == 0) return "deleting a row of " + run.substr(11);
  if (run.rfind("depends on ", 0) == 0) return "after " + run.substr(11) + " changed";
  return run;
}

/// A value as formFileValue gives it, in the user's words: a choice by its text, a list joined, a
/// decision yes or no, a file by its name, nothing as "empty".
std::string plainValue(const JSON& value) {
  // The tests go from the plain JSON types to the objects, which are told apart by the members
  // formFileValue gives them. "value" occurs both in a choice and in a CRM record, so it is tested
  // together with "key" or "id"; a new shape needs a member that the earlier tests do not catch.
  if (value.is_null()) return "empty";
  if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
  if (value.is_string()) return value.get<std::string>().empty() ? "empty" : JSON(value).dump();
  if (value.is_array()) {
    std::string joined;
    // A list of choices goes through this function once per element: the choices Red and Blue
    // become "Red", "Blue" with a comma between them.
    for (const JSON& element : value) joined += (joined.empty() ? "" : ", ") + plainValue(element);
    return joined.empty() ? "none selected" : joined;
  }
  if (!value.is_object()) return value.dump();
  if (value.contains("key") && value.contains("value")) return JSON(value["value"]).dump();
  if (value.contains("countryCode")) {
    // Without a number the country code alone counts as empty; with the code 49 and the number
    // 301234 the text is "+49 301234".
    const std::string number = value["number"].is_string() ? value["number"].get<std::string>() : "";
    return number.empty() ? "empty" : "+" + value["countryCode"].get<std::string>() + " " + number;
  }
  if (value.contains("url")) {
    const std::string url = value["url"].get<std::string>();
    const std::string title = value["title"].get<std::string>();
    // A title without a URL counts as empty. A link with a title shows the quoted title and then
    // the URL in angle brackets, one without a title the bare URL.
    if (url.empty()) return "empty";
    return title.empty() ? url : JSON(title).dump() + " <" + url + ">";
  }
  if (value.contains("id") && value.contains("value")) return JSON(value["value"]).dump();
  if (value.contains("model")) return "the model " + JSON(value["model"]).dump();
  // The name is preferred to the path; a file that has neither, just bytes or a store entry, falls
  // through to "a file".
  if (value.contains("fileName") && value["fileName"].is_string()) return "the file " + value["fileName"].get<std::string>();
  if (value.contains("sourcePath") && value["sourcePath"].is_string()) return "the file " + value["sourcePath"].get<std::string>();
  return "a file";
}

/// The form printed for the user: what it is and how it was opened, its buttons, each field by
/// its name with its value and state, sub-fields and rows, what the rules and scripts changed,
/// and what the scripts left for the whole form (a message, pages to open, alerts).
void formFilePrintPlain(const Form& form, const JSON& fields, const JSON& buttons, const JSON& changes,
                        const std::optional<FormFileScriptRun>& script, const std::string& scriptRun,
                        const JSON& errorMessage, const JSON& openURLs, DemoOutput& output) {
  const std::string access = plainAccess(caseName(form.formType));
  output.heading("Form " + form.displayName() + " (" + form.linkName() + ")" + (access.empty() ? "" : ", opened " + access));
  output.line("  dates written " + form.dateFormat() + ", times in " + (form.is24HourFormat() ? "24" : "12") +
              " hours" + (form.timeZone().empty() ? std::string() : ", time zone " + form.timeZone()));
  if (form.hasOnLoad()) output.line("  a script runs when it opens");
  if (form.draftInfo.isDraftsEnabled()) output.line("  can be saved as a draft");
  if (form.isGeoLocationEnabled()) output.line("  asks for the device's location");
  output.line(buttons.empty() ? "Buttons: none" : "Buttons:");
  for (const JSON& button : buttons) {
    const std::string type = button["buttonType"].get<std::string>();
    // Four types have a fixed meaning; for the remaining ones the answer depends on whether a
    // click script exists.
    const std::string does = type == "submit"       ? "submits the form"
                             : type == "reset"      ? "clears the form"
                             : type == "cancel"     ? "leaves the form"
                             : type == "saveAsDraft" ? "saves a draft"
                             : button["onClickExists"].get<bool>() ? "runs a script"
                                                                   : "does nothing here";
    std::string state;
    if (button["hidden"].get<bool>()) state += ", hidden";
    if (button["disabled"].get<bool>()) state += ", disabled";
    output.line("  " + button["displayName"].get<std::string>() + " (" + button["linkName"].get<std::string>() + "): " +
                does + state);
  }
  output.line("Fields:");
  for (const JSON& field : fields) {
    std::string state;
    for (const char* flag : {"mandatory", "hidden", "disabled"}) {
      if (field[flag].get<bool>()) state += std::string(", ") + flag;
    }
    const bool isSubForm = field.contains("showAddEntry");
    // A subform, a composite and a section have no value of their own to print, so the colon and
    // the value are left out and they do not read as "empty"; their parts and rows follow below.
    const bool holdsNoValue = isSubForm || !field["subFields"].empty() || field["kind"] == "section";
    output.line("  " + field["displayName"].get<std::string>() + " (" + field["linkName"].get<std::string>() + ", " +
                plainFieldKind(field["kind"].get<std::string>()) + ")" +
                (holdsNoValue ? "" : ": " + plainValue(field["value"])) + state);
    if (field["options"].is_array()) {
      std::string options;
      for (const JSON& option : field["options"]) {
        options += (options.empty() ? "" : ", ") + option["value"].get<std::string>();
      }
      output.line("    choices: " + (options.empty() ? std::string("none loaded") : options));
    }
    for (const JSON& part : field["subFields"]) {
      output.line("    " + part["displayName"].get<std::string>() + ": " + plainValue(part["value"]));
    }
    if (isSubForm) {
      output.line("    " + countedWords(field["rows"].size(), "row", "rows") +
                  (field["showAddEntry"].get<bool>() ? "; rows can be added" : "; no rows can be added") +
                  (field["showDeleteEntry"].get<bool>() ? " and deleted" : ""));
      std::size_t number = 0;
      for (const JSON& row : field["rows"]) {
        std::string cells;
        for (const auto& [name, value] : row["cells"].items()) {
          cells += (cells.empty() ? "" : ", ") + name + " " + plainValue(value);
        }
        output.line("    row " + std::to_string(++number) + ": " + cells);
      }
    }
  }
  const bool draft = scriptRun == "draft";
  // Two passes over the changes: the first lists those of other runs, the second those of the run
  // named scriptRun. With scriptRun "reply" the entries of "open" and "set Hours=3" come first and
  // those of "reply" after them under their own title. Without a script or a draft there is no
  // second pass.
  for (const bool fromScript : {false, true}) {
    if (fromScript && !script && !draft) break;
    std::vector<JSON> listed;
    for (const JSON& change : changes) {
      if ((change["run"] == scriptRun) == fromScript) listed.push_back(change);
    }
    // Each line names its run; the script's (or draft's) run is listed on its own.
    const std::string title = !fromScript ? "Changes" : "Changed by " + plainRun(scriptRun);
    output.line(listed.empty() ? title + ": nothing" : title + ":");
    for (const JSON& change : listed) {
      output.line("  " + plainRun(change["run"].get<std::string>()) + ": " +
                  plainFieldTask(change["task"].get<std::string>()) + " " + change["path"].get<std::string>() +
                  (change["value"].is_null() ? "" : " to " + plainValue(change["value"])));
    }
  }
  if (script) {
    std::string tasks;
    for (const JSON& task : script->formChanges) tasks += (tasks.empty() ? "" : ", ") + plainFormTask(task.get<std::string>());
    output.line("For the whole form, " + plainRun(scriptRun) + " asked for: " +
                (tasks.empty() ? std::string("nothing") : tasks));
  }
  if (errorMessage.is_string()) output.line("Message: " + errorMessage.get<std::string>());
  for (const JSON& opened : openURLs) {
    const std::string window = opened["window"].get<std::string>();
    // A frame name wins over the kind of window; a kind not listed here is printed as a new
    // window.
    const std::string where = opened["frame"].is_string() ? "in the frame " + opened["frame"].get<std::string>()
                              : window == "iframe"        ? "in a frame"
                              : window == "same window"   ? "in the same window"
                              : window == "parent window" ? "in the parent window"
                              : window == "popup window"  ? "in a popup window"
                                                          : "in a new window";
    output.line("  opens " + opened["url"].get<std::string>() + " " + where);
  }
  for (const std::string& alert : form.alertMessages) output.line("  alert: " + alert);
}

/// Prints a form as form-file shows it: its settings, buttons and fields with their values,
/// options, state, parts and rows, then the rules' changes and those of the script run
/// `scriptRun` (with its form-level tasks, open-URL tasks and alerts), and the same as JSON. In
/// the user's words, unless `trace` asks for the names and codes behind them.
int formFilePrint(const Form& form, const JSON& changes, const std::optional<FormFileScriptRun>& script,
                  const std::string& scriptRun, DemoOutput& output, bool trace) {
  // The JSON for settings, buttons and fields is built first and the printers work from it, so
  // --json and the printed fields describe the same state.
  const JSON settings = formFileSettings(form);
  JSON buttons = JSON::array();
  for (const Button& button : form.buttons) {
    buttons.push_back(JSON{{"linkName", button.linkName()},
                           {"displayName", button.displayName},
                           {"buttonType", formFileButtonType(button.buttonType())},
                           {"sequenceNumber", button.sequenceNumber()},
                           {"onClickExists", button.onClickExists()},
                           {"hidden", button.isHidden},
                           {"disabled", button.isDisabled}});
  }
  JSON fields = JSON::array();
  for (const Field& field : form.fields()) fields.push_back(formFileField(field));
  JSON result{{"form", settings}, {"buttons", buttons}, {"fields", fields}, {"changes", changes}};
  // What the script runs left on the form as a whole: a script error's message (which may be
  // empty), the open-URL tasks and the alerts, from every run carried into the form.
  const bool scriptError =
      script && std::find(script->formChanges.begin(), script->formChanges.end(), JSON("error")) != script->formChanges.end();
  // An error task gives a string even when the message is empty, so the "Message:" line still
  // appears; without an error task an empty message becomes null and no line is printed.
  const JSON errorMessage = scriptError || !form.errorMessage.empty() ? JSON(form.errorMessage) : JSON(nullptr);
  const JSON openURLs = formFileOpenURLs(form);
  if (script) {
    result["delegateCalls"] = script->delegateCalls;
    result["formChanges"] = script->formChanges;
    result["followUpErrors"] = script->followUpErrors;
  }
  // These members are added when a script ran or when something was left on the form; the JSON of
  // a plain form goes without them.
  if (script || !errorMessage.is_null() || !openURLs.empty() || !form.alertMessages.empty()) {
    result["errorMessage"] = errorMessage;
    result["openURL"] = openURLs;
    result["alerts"] = form.alertMessages;
  }
  if (!trace) {
    formFilePrintPlain(form, fields, buttons, changes, script, scriptRun, errorMessage, openURLs, output);
    output.value(result);
    return exitSuccess;
  }

  output.heading("Form " + form.linkName() + " (" + form.displayName() + "), " + caseName(form.formType));
  for (const auto& [key, value] : settings.items()) {
    if (key != "linkName" && key != "displayName" && key != "formType") output.line("  " + key + ": " + value.dump());
  }
  output.line("Buttons:");
  for (const JSON& button : buttons) {
    output.line("  " + button["sequenceNumber"].dump() + ". " + button["linkName"].get<std::string>() + " \"" +
                button["displayName"].get<std::string>() + "\" " + button["buttonType"].get<std::string>() +
                (button["onClickExists"].get<bool>() ? ", click script" : "") +
                (button["hidden"].get<bool>() ? " [hidden]" : "") + (button["disabled"].get<bool>() ? " [disabled]" : ""));
  }
  output.line("Fields:");
  for (const JSON& field : fields) {
    output.line("  " + field["linkName"].get<std::string>() + " " + field["kind"].get<std::string>() + " (" +
                field["fieldType"].dump() + ") \"" + field["displayName"].get<std::string>() +
                "\" = " + field["value"].dump() + formFileState(field));
    if (field["options"].is_array()) {
      std::string options;
      for (const JSON& option : field["options"]) {
        options += (options.empty() ? "" : ", ") + option["key"].get<std::string>() + "=" + option["value"].get<std::string>();
      }
      output.line("    options: " + (options.empty() ? std::string("(none loaded)") : options));
    }
    for (const JSON& part : field["subFields"]) {
      output.line("    ." + part["linkName"].get<std::string>() + " = " + part["value"].dump());
    }
    if (field.contains("showAddEntry")) {
      output.line(std::string("    add entry ") + (field["showAddEntry"].get<bool>() ? "shown" : "hidden") +
                  ", delete entry " + (field["showDeleteEntry"].get<bool>() ? "shown" : "hidden"));
    }
    for (const JSON& row : field["rows"]) {
      output.line("    row " + row["entryId"].get<std::string>() + " (" + row["entryType"].get<std::string>() +
                  "): " + row["cells"].dump());
    }
  }
  // The rules' changes, then the draft's or the script's (which carry no priority).
  const bool draft = scriptRun == "draft";
  // The same two passes as in formFilePrintPlain, with titles that set rule changes apart from a
  // draft's or a script's.
  for (const bool fromScript : {false, true}) {
    if (fromScript && !script && !draft) break;
    std::vector<JSON> listed;
    for (const JSON& change : changes) {
      if ((change["run"] == scriptRun) == fromScript) listed.push_back(change);
    }
    const std::string title = !fromScript ? "Rule changes" : draft ? "Draft changes" : "Script changes";
    output.line(listed.empty() ? title + ": none" : title + ":");
    for (const JSON& change : listed) {
      // Null is tested before the value and the priority are printed: a hide task ends after the
      // path, and a change without a priority gets no brackets.
      output.line("  " + change["run"].get<std::string>() + ": " + change["task"].get<std::string>() + " " +
                  change["path"].get<std::string>() + (change["value"].is_null() ? "" : " = " + change["value"].dump()) +
                  (change["priority"].is_null() ? "" : " (" + change["priority"].get<std::string>() + ")"));
    }
  }
  if (script) {
    output.line("Form-level tasks: " + (script->formChanges.empty() ? std::string("none") : script->formChanges.dump()));
  }
  if (script || !errorMessage.is_null() || !openURLs.empty() || !form.alertMessages.empty()) {
    if (errorMessage.is_string()) output.line("Message: " + errorMessage.get<std::string>());
    for (const JSON& opened : openURLs) output.line("  open " + opened.dump());
    for (const std::string& alert : form.alertMessages) output.line("  alert " + JSON(alert).dump());
  }
  output.value(result);
  return exitSuccess;
}

}  // namespace

// Joins the parts of a path with dots, in four shapes: "Qty", "Name.first_name", "Items.4471.Qty"
// and "Items.4471.Name.first_name". linkName() changes its meaning with the kind: it is the
// subform for a subform field, but the composite inside the row for a composite in a subform,
// where the subform has an accessor of its own.
std::string formFilePathText(const FieldAccessPath& path) {
  switch (path.kind()) {
    case FieldAccessPath::Case::field: return path.linkName();
    case FieldAccessPath::Case::compositeField: return path.linkName() + "." + path.subFieldLinkName();
    case FieldAccessPath::Case::subFormField:
      return path.linkName() + "." + path.entryId() + "." + path.fieldLinkName();
    case FieldAccessPath::Case::subFormCompositeField:
      return path.subFormLinkName() + "." + path.entryId() + "." + path.linkName() + "." + path.subFieldLinkName();
  }
  return path.linkName();
}

// Runs form-file from the files to the printed form in a fixed order: read the meta and the
// record, parse them into a form, run the opening rules, enter the --set values, then print a
// request body or go on to the draft, the reply and the printing. The steps work on one form
// variable, each taking the state the one before left, so moving a step changes what the later
// ones see.
int runFormFile(const DemoOptions& options, DemoOutput& output) {
  const auto metaReply = formFileObject(options.formMetaFile, output);
  if (const int* status = std::get_if<int>(&metaReply)) return *status;
  std::optional<JSON> record;
  if (options.recordFile) {
    const auto recordReply = formFileObject(*options.recordFile, output);
    if (const int* status = std::get_if<int>(&recordReply)) return *status;
    record = formFilePart(std::get<JSON>(recordReply), "data");
  }
  // A record implies editing and no record implies adding; the three tests after it let the
  // options override that.
  FormAccessType access = record ? FormAccessType::editForm : FormAccessType::liveForm;
  if (options.formAccess == "add") access = FormAccessType::liveForm;
  if (options.formAccess == "edit") access = FormAccessType::editForm;
  if (options.formAccess == "bulk-edit") access = FormAccessType::bulkEditForm;

  // The readers of the languages above the form layer, as Mintara::configure installs them.
  installRulesIntoFormLayer();
  const DemoFormFileComponent component(options.formMetaFile.stem().string());
  std::optional<JSONDictionary> data;
  if (record) data = JSONDictionary(*record);
  Form form;
  try {
    const Promise<Form> promise = FormParser().parseFormJSON(data, JSONDictionary(formFilePart(std::get<JSON>(metaReply), "meta")),
                                                             access, component, std::nullopt, true);
    // As in formFileRunReply, wait gives nothing when the time runs out and throws when the parser
    // refuses; the two end with different messages.
    auto parsed = promise.wait(std::chrono::seconds(options.timeoutSeconds));
    if (!parsed) {
      return output.fail(exitRequestFailed, "form-file: the form was not delivered within " + std::to_string(options.timeoutSeconds) + " s");
    }
    form = std::move(*parsed);
  } catch (const Error& error) {
    return output.error("form-file", error);
  }

  // The rules run as the form services run them on a form opened for adding or editing (a bulk
  // edit has none); then each value is entered and the rules that depend on its field run.
  JSON changes = JSON::array();
  if (form.hasRule() && form.formType != FormAccessType::bulkEditForm) {
    // The opening rules run before the --set values, since they may hide fields or set values that
    // the entries then build on or replace.
    const WorkFlowChangeSet opened = WorkFlowController::executeFieldActions(form, false);
    formFileChanges(opened, "open", changes);
    form = opened.alteredForm;
  }
  // The values go in one at a time and in the order given: the form that results from one entry
  // and its rules is the one the next is entered into, so a different order can give a different
  // form.
  for (const auto& [link, text] : options.formSetValues) {
    const auto entered = formFileEnter(form, link, text, output, "form-file");
    if (const int* status = std::get_if<int>(&entered)) return *status;
    formFileChanges(std::get<WorkFlowChangeSet>(entered), "set " + link + "=" + text, changes);
    form = std::get<WorkFlowChangeSet>(entered).alteredForm;
  }

  // A body is printed from the form as the rules and entries left it; the draft and the reply
  // below are not applied on this path.
  if (options.formBody) return formFileBody(form, options, record, output);

  if (options.formDraftFile) {
    const auto draftReply = formFileObject(*options.formDraftFile, output);
    if (const int* status = std::get_if<int>(&draftReply)) return *status;
    output.heading("The draft " + options.formDraftFile->filename().string());
    try {
      // restore works on the form with the entries in it and gives its result as a change set, so
      // the draft is listed and carried on like a run of rules.
      const WorkFlowChangeSet restored = DraftParser(form).restore(std::get<JSON>(draftReply));
      formFileChanges(restored, "draft", changes);
      form = restored.alteredForm;
    } catch (const Error& error) {
      return output.error("form-file --draft", error);
    }
  }

  std::optional<FormFileScriptRun> script;
  if (options.formReplyFile) {
    auto ran = formFileRunReply(form, options, formFileRecordID(record), output);
    if (const int* status = std::get_if<int>(&ran)) return *status;
    script = std::get<FormFileScriptRun>(std::move(ran));
    // The run name "reply" has to match the one passed to formFilePrint below, which finds the
    // script's changes by it.
    formFileChanges(script->changeSet, "reply", changes);
    form = script->changeSet.alteredForm;
  }

  return formFilePrint(form, changes, script, options.formDraftFile ? "draft" : "reply", output, options.trace);
}

namespace {

/// The demo's `form` names: "W/APP/FORM".
std::string demoFormName(const std::string& workspace, const std::string& app, const std::string& form) {
  return workspace + "/" + app + "/" + form;
}

/// The values a lookup field passes, as the demo prints them.
JSON demoPassedValues(const LookupPassParamConfiguration& passed) {
  JSON list = JSON::array();
  std::vector<std::pair<std::string, std::string>> lines;
  // Two sources feed the list: texts passed as a query, joined with commas, and values taken from
  // fields, written as formFileValue shows them.
  for (const auto& [receiver, texts] : passed.getLookupParamValuesDict()) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ",") + text;
    lines.emplace_back(formFilePathText(receiver), "query " + joined);
  }
  for (const auto& [receiver, value] : passed.getParamValuesDict()) {
    lines.emplace_back(formFilePathText(receiver), "field " + formFileValue(*value).dump());
  }
  // The lines are sorted by receiver before they become JSON, so the output does not depend on the
  // order in which the two dictionaries are walked.
  std::sort(lines.begin(), lines.end());
  for (auto& [receiver, how] : lines) list.push_back(JSON{{"receiver", receiver}, {"passed", how}});
  return list;
}


/// The path the host names for `--set LINK=...`: the field LINK, or the part PART of NAME.PART.
FieldAccessPath formFileEnteredPath(const std::string& link) {
  const auto dot = link.find('.');
  if (dot == std::string::npos) return FieldAccessPath::field(link);
  return FieldAccessPath::compositeField(link.substr(0, dot), link.substr(dot + 1));
}

/// The host's part after an entry on a field that other lookups are filtered by: their choices and
/// selections are cleared through the form façade, the screen hearing each dependent's run and
/// then the entered field's; each cleared field is listed and the form carries the clearing.
int demoFormClearDependents(const DemoOptions& options, const std::string& link, DemoFormScreen& screen, Form& form,
                            JSON& changes, DemoOutput& output) {
  const FieldAccessPath entered = formFileEnteredPath(link);
  const auto dependents = form.getLookupFieldAccessPath(entered);
  // Without dependents no chain is started, so waiting for one would run into the timeout.
  if (dependents.empty()) return exitSuccess;
  output.heading("The lookups that depend on " + link);
  // The pointer does not own the screen, hence the deleter that does nothing: the caller's screen
  // would otherwise be destroyed here. The caller has to keep it alive for as long as the chains
  // may call it.
  const auto delegate = std::shared_ptr<DemoFormScreen>(&screen, [](DemoFormScreen*) {});
  // Read before the chains start, because one could complete before the wait begins. With 1 chain
  // completed earlier and 2 dependents the wait is for 1 + 2 + 1 = 4.
  const int before = screen.completed();
  // From here the screen merges the clearing into this very form, and held() gives it back once
  // the chains are complete.
  screen.hold(form);
  OMFormAPIService::executeDynamicPickList(entered, form, delegate);
  // Each dependent's chain completes, and then the entered field's.
  const int expected = before + static_cast<int>(dependents.size()) + 1;
  if (!screen.waitForCompleted(expected, options.timeoutSeconds)) {
    return output.fail(exitRequestFailed, "form: clearing the lookups that depend on " + link + " did not complete within " +
                                              std::to_string(options.timeoutSeconds) + " s");
  }
  form = *screen.held();
  for (const FieldAccessPath& path : dependents) {
    output.line("  cleared " + formFilePathText(path));
    // The clearing reaches the form through the screen and not as a change set in this function,
    // so its entries are written by hand in the shape formFileChanges uses.
    changes.push_back(JSON{{"run", "depends on " + link}, {"path", formFilePathText(path)}, {"task", "choicesCleared"},
                           {"priority", nullptr}, {"value", nullptr}});
  }
  return exitSuccess;
}

/// `--click`, `--add-row` and `--delete-row` of the `form` command, in that order, each through the
/// form façade; the change set each answers is carried into `form`. A button, subform or row the
/// form does not have is not there (exit 4).
int demoFormScriptRuns(const DemoSession& session, const DemoOptions& options, const std::string& name,
                       DemoFormScreen& screen, Form& form, JSON& changes, DemoOutput& output) {
  const auto delegate = std::shared_ptr<DemoFormScreen>(&screen, [](DemoFormScreen*) {});
  // Shared ending of the three runs: a failure is printed and its status returned with the form
  // untouched; otherwise the changes are listed and merged into the current form, so the next run
  // starts from them. The status has to be tested after each call.
  const auto carry = [&](const Result<WorkFlowChangeSet>& result, const std::string& what) {
    if (const auto& error = result.error()) return output.error("form " + name + " " + what, *error);
    formFileChanges(result.value(), what, changes);
    form = FormWorkFlowController::combineForm(result.value(), form);
    return static_cast<int>(exitSuccess);
  };
  if (options.formClickButton) {
    const auto button = std::find_if(form.buttons.begin(), form.buttons.end(),
                                     [&](const Button& b) { return b.linkName() == *options.formClickButton; });
    if (button == form.buttons.end()) {
      return output.fail(exitUnexpectedAnswer, "form: --click " + *options.formClickButton + ": " + name + " has no such button");
    }
    output.heading("The script of the button " + *options.formClickButton);
    // A copy of the button, because carry replaces form and with it the list the iterator points
    // into.
    const Button tapped = *button;
    auto result = session.await<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> done) {
      OMFormAPIService::executeOnClick(tapped, form, std::move(done));
    });
    if (const int status = carry(result, "click " + *options.formClickButton); status != exitSuccess) return status;
  }
  // Returns a copy of the subform, or nothing when the field is missing or of another kind.
  // Changes to the copy reach the form when it is put back with setField.
  const auto subFormNamed = [&](const std::string& link) -> std::optional<SubFormField> {
    const auto field = form.getField(link);
    if (!field || field->typeCast<SubFormField>() == nullptr) return std::nullopt;
    return *field->typeCast<SubFormField>();
  };
  if (options.formAddRow) {
    auto subForm = subFormNamed(*options.formAddRow);
    if (!subForm) return output.fail(exitUnexpectedAnswer, "form: --add-row " + *options.formAddRow + ": " + name + " has no such subform");
    output.heading("The add-row script of " + *options.formAddRow);
    // The empty row is added and stored in the form before the script runs, so the script is given
    // a form that already has the new row. Doing it afterwards would run the script without the
    // row it is about.
    subForm->appendEntry(subForm->createEmptyEntry());
    form.setField(Field(*subForm));
    auto result = session.await<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> done) {
      // The run names the record and report the form was opened for, as the form's other scripts do.
      if (options.recordFile) {
        // In this command recordFile holds the id of the record being edited, not a file name.
        OMFormAPIService::executeOnAddRow(options.recordFile->string(), *options.formReport, Field(*subForm), form,
                                          delegate, std::move(done));
      } else if (options.formReport) {
        OMFormAPIService::executeOnAddRow(*options.formReport, Field(*subForm), form, delegate, std::move(done));
      } else {
        OMFormAPIService::executeOnAddRow(Field(*subForm), form, delegate, std::move(done));
      }
    });
    if (const int status = carry(result, "add-row " + *options.formAddRow); status != exitSuccess) return status;
  }
  if (options.formDeleteRow) {
    const auto& [link, row] = *options.formDeleteRow;
    auto subForm = subFormNamed(link);
    if (!subForm) return output.fail(exitUnexpectedAnswer, "form: --delete-row " + link + ": " + name + " has no such subform");
    // Rows are counted from 1 on the command line and from 0 in the library, hence row - 1 below:
    // Items:3 is refused when Items has 2 rows, and Items:2 means index 1.
    if (row > subForm->getEntriesCount()) {
      return output.fail(exitUnexpectedAnswer, "form: --delete-row " + link + ":" + std::to_string(row) + ": " + link + " has " +
                               countedWords(subForm->getEntriesCount(), "row", "rows"));
    }
    output.heading("The delete-row script of " + link + " row " + std::to_string(row));
    // The script runs while the row is still in the form; the row is removed afterwards.
    auto result = session.await<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> done) {
      if (options.recordFile) {
        OMFormAPIService::executeOnDeleteRow(options.recordFile->string(), *options.formReport, row - 1,
                                             Field(*subForm), form, delegate, std::move(done));
      } else if (options.formReport) {
        OMFormAPIService::executeOnDeleteRow(*options.formReport, row - 1, Field(*subForm), form, delegate,
                                             std::move(done));
      } else {
        OMFormAPIService::executeOnDeleteRow(row - 1, Field(*subForm), form, delegate, std::move(done));
      }
    });
    if (const int status = carry(result, "delete-row " + link); status != exitSuccess) return status;
    // The subform is fetched again because carry has merged the script's changes into the form;
    // putting back the copy taken before the run would undo them. If the merged form has no such
    // subform, nothing is deleted.
    if (auto rows = subFormNamed(link)) {
      rows->deleteEntry(row - 1);
      form.setField(Field(std::move(*rows)));
    }
  }
  return exitSuccess;
}
}  // namespace

// Opens a form from the platform and takes it through what the options ask for. Bulk editing has a
// branch of its own that returns early. Otherwise the form is opened, its on-load or rule changes
// collected, the --set values entered with their scripts, the click, add-row and delete-row
// scripts run, and the result submitted, printed or used to open the form behind a lookup. The
// local form is replaced as the steps go on, so a step sees what the earlier ones did.
int runForm(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string name = demoFormName(options.appWorkspace, options.appLinkName, options.formLinkName);
  const FormInfo info(options.formLinkName, options.formLinkName, options.appLinkName, options.appWorkspace,
                      std::nullopt, options.environmentInfo());
  const auto screen = std::make_shared<DemoFormScreen>(std::nullopt, output, options.trace);

  if (!options.bulkEditRecordIDs.empty()) {
    std::string ids;
    for (const std::string& id : options.bulkEditRecordIDs) ids += (ids.empty() ? "" : ", ") + id;
    // The platform would update a record it does not hold as well: the records are looked up first.
    if (auto status = demoRecordsNotThere(session, options, *options.formReport, options.bulkEditRecordIDs, "form",
                                          output)) {
      return *status;
    }
    output.heading("Opening " + name + " to edit records " + ids + " of " + *options.formReport + " at once");
    const ReportInfo report(std::nullopt, options.appWorkspace, options.appLinkName, *options.formReport,
                            ComponentType::report, std::nullopt, std::nullopt, false, options.environmentInfo());
    auto bulk = session.await<Form>([&](ResultCompletion<Form> done) {
      OMFormAPIService::fetch(report, screen, options.formLinkName, std::move(done));
    });
    if (const auto& error = bulk.error()) return output.error("form " + name, *error);
    // The values entered go to every record; a bulk edit runs no rules and no scripts.
    Form form = bulk.value();
    JSON changes = JSON::array();
    for (const auto& [link, text] : options.formSetValues) {
      const auto entered = formFileEnter(form, link, text, output, "form");
      if (const int* status = std::get_if<int>(&entered)) return *status;
      formFileChanges(std::get<WorkFlowChangeSet>(entered), "set " + link + "=" + text, changes);
      form = std::get<WorkFlowChangeSet>(entered).alteredForm;
    }
    if (options.formSubmit) return runFormSubmit(session, options, form, output);
    // No script is passed, so the printer makes a single pass, which lists runs other than "open";
    // the entries here are named "set ..." and so appear in it.
    return formFilePrint(form, changes, std::nullopt, "open", output, options.trace);
  }

  // formReport has to be set whenever recordFile is, as this text and the fetch below both
  // dereference it without a test of their own.
  const std::string mode = options.recordFile ? "to edit record " + options.recordFile->string() + " of " + *options.formReport
                           : options.formReport ? "to add a record from " + *options.formReport
                                                : "to add a record";
  output.heading("Opening " + name + " " + mode);
  // await turns the completion-style call into a result the command can test in order. The three
  // overloads go from the most specific to the plain one: a record of a report, a report, the form
  // alone.
  auto opened = session.await<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> done) {
    if (options.recordFile) {
      OMFormAPIService::fetch(options.recordFile->string(), *options.formReport, info, screen, std::move(done));
    } else if (options.formReport) {
      OMFormAPIService::fetch(*options.formReport, info, screen, std::move(done));
    } else {
      OMFormAPIService::fetch(info, screen, std::move(done));
    }
  });
  if (const auto& error = opened.error()) {
    // When opening for an edit fails, the record is looked up, since a missing record gives a
    // clearer answer than the form's own error. Without such an answer the original error is
    // printed.
    if (options.recordFile) {
      if (auto status = demoRecordNotThereInstead(session, options, *options.formReport, options.recordFile->string(),
                                                  "form", output)) {
        return *status;
      }
    }
    return output.error("form " + name, *error);
  }

  // An opened form with an on-load script hands over the script's change set (the rules ran
  // before it); one without, the rules'.
  JSON changes = JSON::array();
  Form form = opened.value().alteredForm;
  std::optional<FormFileScriptRun> script;
  // script is filled for a form with an on-load script and makes the printer add the script's
  // part; its run name "on-load" is the one passed to formFilePrint further down.
  if (form.hasOnLoad()) {
    script.emplace();
    script->changeSet = opened.value();
    // The summary comes before the --set values are entered, so the calls listed in it are those
    // heard while the form opened.
    formFileSummarise(*script, *screen, options);
    formFileChanges(opened.value(), "on-load", changes);
  } else {
    formFileChanges(opened.value(), "open", changes);
  }
  const std::optional<std::string> recordID =
      options.recordFile ? std::optional<std::string>(options.recordFile->string()) : std::nullopt;
  for (const auto& [link, text] : options.formSetValues) {
    const auto entered = formFileEnter(form, link, text, output, "form");
    if (const int* status = std::get_if<int>(&entered)) return *status;
    formFileChanges(std::get<WorkFlowChangeSet>(entered), "set " + link + "=" + text, changes);
    form = std::get<WorkFlowChangeSet>(entered).alteredForm;
    // The host's part after an entry: the AI fields that depend on the field, then its script,
    // until the screen hears that the chain is complete.
    if (options.trace) output.heading("The scripts of " + link);
    // The count is read before the chain starts, so a chain that finishes at once is still
    // noticed. One more completion is awaited for the entry; the chains of dependent lookups are
    // counted separately in demoFormClearDependents.
    const int before = screen->completed();
    // The screen takes over the form with the entry in it, because the script's change sets arrive
    // there and not through a return value.
    screen->hold(form);
    OMFormAPIService::computeQuvaWithOnUserInput(
        SorlaProperties(form, "set " + link, recordID, options.formReport), formFileEnteredPath(link), screen);
    if (!screen->waitForCompleted(before + 1, options.timeoutSeconds)) {
      return output.fail(exitRequestFailed, "form: the scripts of " + link + " did not complete within " +
                                                std::to_string(options.timeoutSeconds) + " s");
    }
    // Taken back before the dependents are cleared, so that the clearing starts from the form with
    // the script's changes.
    form = *screen->held();
    if (const int status = demoFormClearDependents(options, link, *screen, form, changes, output); status != exitSuccess) {
      return status;
    }
  }
  if (options.formClickButton || options.formAddRow || options.formDeleteRow) {
    const int status = demoFormScriptRuns(session, options, name, *screen, form, changes, output);
    if (status != exitSuccess) return status;
  }
  // The lookup is tested along with the submit, because with --lookup it is the referenced form
  // that is submitted or printed and not this one.
  if (!options.formLookupField && options.formSubmit) return runFormSubmit(session, options, form, output);
  if (!options.formLookupField) return formFilePrint(form, changes, script, "on-load", output, options.trace);

  // The host's part of opening a lookup's form: the context of the field, and the values its
  // configuration passes, captured from the form as entered.
  const std::string& link = *options.formLookupField;
  const auto field = form.getField(link);
  const auto* lookup = field ? field->typeCast<ChoiceFieldProtocol>() : nullptr;
  // A missing field, a field that is no choice field and a choice field that is no lookup end in
  // the same answer. lookup points into field, which stays in place for the rest of the function.
  if (lookup == nullptr || !lookup->isLookupField) {
    return output.fail(exitUnexpectedAnswer, "form: --lookup " + link + ": " + name + " has no lookup field " + link);
  }
  // The configuration is copied, and an empty one stands in for a lookup without any; the capture
  // then fills the copy from the form as entered and leaves the field alone. Both have to happen
  // before the context is built, which takes passed as its last argument.
  LookupPassParamConfiguration passed = lookup->lookupPassParamConfiguration.value_or(LookupPassParamConfiguration());
  captureLookupPassParamFieldValues(passed, form);
  const JSON passedValues = demoPassedValues(passed);
  const LookUpAPIConfiguration context(lookup->referenceApplicationName, lookup->referenceEnvironmentApplicationName,
                                       lookup->referenceFormName, FormAccessType::lookupForm, info,
                                       FieldAccessPath::field(link), options.formReport, form.getUniqueID(), {}, {},
                                       passed);
  output.heading("Opening " + demoFormName(options.appWorkspace, lookup->referenceApplicationName,
                                           lookup->referenceFormName) +
                 " from the lookup " + link);
  for (const JSON& value : passedValues) {
    output.line("  passes " + value["receiver"].get<std::string>() + ": " + value["passed"].get<std::string>());
  }
  // A screen of its own, so the referenced form's calls do not mix with those of the form the
  // lookup is on.
  const auto lookupScreen = std::make_shared<DemoFormScreen>(std::nullopt, output, options.trace);
  auto referenced = session.await<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> done) {
    OMFormAPIService::fetch(context, lookupScreen, std::move(done));
  });
  if (const auto& error = referenced.error()) return output.error("form --lookup " + link, *error);
  if (options.formSubmit) return runFormSubmit(session, options, referenced.value().alteredForm, output, context);
  JSON lookupChanges = JSON::array();
  std::optional<FormFileScriptRun> lookupScript;
  // The same split as for the first form: an on-load script's changes or the opening rules'. They
  // go into a list of their own, since the changes of the first form are not printed here.
  if (referenced.value().alteredForm.hasOnLoad()) {
    lookupScript.emplace();
    lookupScript->changeSet = referenced.value();
    formFileSummarise(*lookupScript, *lookupScreen, options);
    formFileChanges(referenced.value(), "on-load", lookupChanges);
  } else {
    formFileChanges(referenced.value(), "open", lookupChanges);
  }
  return formFilePrint(referenced.value().alteredForm, lookupChanges, lookupScript, "on-load", output, options.trace);
}

// Opens the first form among the components for the tour, prints a short account of its opening
// changes and stores the full description under tour["form"]. A list without a form is no failure
// and leaves the tour as it was.
int runTourForm(const DemoSession& session, const DemoOptions& options, const std::vector<Component>& components,
                DemoOutput& output, JSON& tour) {
  const auto found = std::find_if(components.begin(), components.end(),
                                  [](const Component& component) { return component.type() == ComponentType::form; });
  if (found == components.end()) return exitSuccess;
  const FormInfo info(found->linkName(), found->displayName(), found->appLinkName(), found->workSpaceName(),
                      std::nullopt, options.environmentInfo());
  const std::string name = demoFormName(info.workSpaceName(), info.appLinkName(), info.linkName());
  output.heading("Form " + name + " opened to add a record");
  const auto screen = std::make_shared<DemoFormScreen>(std::nullopt, output, options.trace);
  auto opened = session.await<WorkFlowChangeSet>(
      [&](ResultCompletion<WorkFlowChangeSet> done) { OMFormAPIService::fetch(info, screen, std::move(done)); });
  if (const auto& error = opened.error()) return output.error("form " + name, *error);
  const Form& form = opened.value().alteredForm;
  JSON changes = JSON::array();
  formFileChanges(opened.value(), form.hasOnLoad() ? "on-load" : "open", changes);
  if (options.trace) {
    output.line("  " + std::to_string(form.fields().size()) + " fields, " + caseName(form.formType) + ", " +
                std::to_string(changes.size()) + (form.hasOnLoad() ? " on-load changes" : " rule changes"));
  } else {
    output.line("  " + countedWords(form.fields().size(), "field", "fields") + "; " +
                countedWords(changes.size(), "change", "changes") +
                (form.hasOnLoad() ? " by its on-load script" : " by its rules") + (changes.empty() ? "" : ":"));
  }
  for (const JSON& change : changes) {
    output.line("  " + (options.trace ? change["task"].get<std::string>() : plainFieldTask(change["task"].get<std::string>())) +
                " " + change["path"].get<std::string>());
  }
  JSON fields = JSON::array();
  for (const Field& field : form.fields()) fields.push_back(formFileField(field));
  tour["form"] = JSON{{"form", formFileSettings(form)}, {"fields", fields}, {"changes", changes}};
  return exitSuccess;
}

namespace {

// The form of the options opened as `form` opens it to add a record, with its definition kept in
// the metadata cache (the snapshot reader restores onto that copy); a failure is printed under
// `command` and its status returned.
std::variant<Form, int> openToAddCached(const DemoSession& session, const DemoOptions& options, const std::string& name,
                                        const std::string& command, DemoOutput& output) {
  const auto info = std::make_shared<FormInfo>(options.formLinkName, options.formLinkName, options.appLinkName,
                                               options.appWorkspace, std::nullopt, options.environmentInfo());
  const auto screen = std::make_shared<DemoFormScreen>(std::nullopt, output, options.trace);
  output.heading("Opening " + name + " to add a record");
  // The service is used directly rather than through the façade because shouldCacheResponse has to
  // be set before execute. It is a local object and lives until awaitPromise has returned.
  AddFormMetaAPIService service(info, true, false, screen);
  service.shouldCacheResponse = true;
  auto opened = awaitPromise<WorkFlowChangeSet>(session, [&] { return service.execute(); });
  if (const auto& error = opened.error()) return output.error(command + " " + name, *error);
  return opened.value().alteredForm;
}

// The form kept in the snapshot file (with the options' client data; halved first with --damage)
// and read back onto the cached definition of `name`: the path, size, mode and the fields that
// differ go into `result`. A failure is printed (and its status returned).
int keepAndReadSnapshot(const DemoSession& session, const Form& form, const DemoOptions& options,
                        const std::string& name, DemoOutput& output, JSON& result) {
  std::optional<Data> clientData;
  if (options.snapshotClientData) clientData = dataFromString(*options.snapshotClientData);
  try {
    FormEncoder(FormEncoderItem(form, std::nullopt, std::nullopt, clientData)).encode();
  } catch (const Error& error) {
    return output.error("snapshot: writing the snapshot", error);
  }
  // encode gives no path back; jsonFilePath names the file, and its size and mode are read once
  // the file has been written.
  const std::filesystem::path path = FormEncoder::jsonFilePath();
  std::error_code failure;
  const auto size = std::filesystem::file_size(path, failure);
  const auto permissions = std::filesystem::status(path, failure).permissions();
  char mode[8];
  // The mask leaves at most four octal digits, so the text and its null byte fit in the 8
  // characters; read and write for the owner alone gives "0600".
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(permissions) & 07777u);
  result = JSON{{"path", path.string()}, {"size", size}, {"mode", mode}};
  output.line("Wrote " + path.string() + ": " + countedWords(size, "byte", "bytes") + ", mode " + mode);
  if (options.snapshotDamage) {
    // Keeping the first half leaves a cut-off document for the reading below: 1001 bytes become
    // 500.
    std::filesystem::resize_file(path, size / 2, failure);
    if (failure) return output.fail(exitFileUnusable, "snapshot: cannot damage " + path.string() + ": " + failure.message());
    output.line("Damaged it: kept the first " + countedWords(size / 2, "byte", "bytes"));
  }

  auto restored = awaitPromise<FormDecoderItem>(session, [&] {
    // The reading steps throw at once; the demo takes them as the promise's rejection.
    try {
      return FormDecoder().decode();
    } catch (const Error& error) {
      return Promise<FormDecoderItem>::rejected(error);
    }
  });
  // Asked after the reading has ended, since the reading decides whether the file stays; the
  // answer is printed on success and on failure.
  const bool kept = std::filesystem::exists(path);
  if (const auto& error = restored.error()) {
    output.line(std::string("The snapshot file is ") + (kept ? "kept" : "gone"));
    // The JSON goes out before the error is reported, as the function returns there and the
    // callers print their own value on success alone.
    if (output.isJSON()) output.value(JSON{{"snapshot", result}, {"fileKept", kept}});
    return output.error("snapshot: reading " + path.string(), *error);
  }
  const FormDecoderItem& item = restored.value();
  output.heading("Read back onto the cached definition of " + name);
  JSON differences = JSON::array();
  for (const Field& field : item.form.fields()) {
    // The decoder gives two forms: the restored one and the unmodified definition. Fields are
    // paired by link name, and one without a counterpart in the definition is passed over.
    const auto fresh = item.unModifiedForm.getField(field->linkName());
    if (!fresh) continue;
    const InputValues now = getValue(field);
    const InputValues before = getValue(*fresh);
    // A field counts as unchanged when its value, hidden state and disabled state agree; a field
    // that a rule hid is listed even if its value is the same.
    if (now == before && field->isHidden() == (*fresh)->isHidden() && field->isDisabled() == (*fresh)->isDisabled()) {
      continue;
    }
    JSON difference{{"field", field->linkName()}, {"definition", formFileValue(before)}, {"snapshot", formFileValue(now)}};
    std::string states;
    if (field->isHidden()) states += " [hidden]";
    if (field->isDisabled()) states += " [disabled]";
    output.line("  " + field->linkName() + ": " + formFileValue(before).dump() + " -> " + formFileValue(now).dump() + states);
    differences.push_back(std::move(difference));
  }
  if (differences.empty()) output.line("  no field differs from the definition");
  const std::string client = item.clientData ? stringFromData(*item.clientData) : std::string();
  output.line(item.clientData ? "Client data: \"" + client + "\"" : std::string("Client data: none"));
  output.line(std::string("The snapshot file is ") + (kept ? "kept" : "removed"));
  // The members are added to the path, size and mode already in result, so a failure above leaves
  // the caller with those three alone.
  result["differences"] = std::move(differences);
  result["clientData"] = item.clientData ? JSON(client) : JSON(nullptr);
  result["fileRemoved"] = !kept;
  return exitSuccess;
}

}  // namespace

// Keeping a form in progress on the device and reading it back: the form opened as `form` opens it
// to add a record, with its definition cached (the snapshot reader restores onto that copy).
int runSnapshot(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string name = demoFormName(options.appWorkspace, options.appLinkName, options.formLinkName);
  auto opened = openToAddCached(session, options, name, "snapshot", output);
  if (const int* status = std::get_if<int>(&opened)) return *status;
  Form form = std::get<Form>(opened);
  // Entries run their rules as in the other commands, so the form that is kept has the rules'
  // changes too; the change lists themselves are not printed here.
  for (const auto& [link, text] : options.formSetValues) {
    const auto entered = formFileEnter(form, link, text, output, "snapshot");
    if (const int* status = std::get_if<int>(&entered)) return *status;
    form = std::get<WorkFlowChangeSet>(entered).alteredForm;
  }

  JSON result;
  if (const int status = keepAndReadSnapshot(session, form, options, name, output, result); status != exitSuccess) {
    return status;
  }
  output.value(result);
  return exitSuccess;
}

// Server drafts: the form opened as snapshot opens it, saved as a draft with its values, listed,
// reopened onto a fresh form, deleted and listed again; the reopened form then goes through the
// snapshot file. With --open ID only that draft is opened onto the form.
int runDraft(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string name = demoFormName(options.appWorkspace, options.appLinkName, options.formLinkName);
  auto opened = openToAddCached(session, options, name, "draft", output);
  if (const int* status = std::get_if<int>(&opened)) return *status;
  // fresh stays as it was opened: it is the base that drafts are restored onto and the state that
  // the restored values are compared with. The entries go into a copy further down.
  const Form fresh = std::get<Form>(opened);
  JSON result = JSON::object();

  // The draft restored onto the fresh form: its change set and the values that differ.
  const auto reopen = [&](std::int64_t id, JSON& into) -> std::variant<Form, int> {
    output.heading("Opening draft " + std::to_string(id) + " onto a fresh " + name);
    auto restored = session.await<WorkFlowChangeSet>(
        [&](ResultCompletion<WorkFlowChangeSet> done) { OMFormAPIService::fetchDraft(id, fresh, std::move(done)); });
    if (const auto& error = restored.error()) return output.error("draft: opening draft " + std::to_string(id), *error);
    JSON changes = JSON::array();
    formFileChanges(restored.value(), "draft", changes);
    output.line("  " + countedWords(changes.size(), "change", "changes"));
    JSON values = JSON::array();
    for (const Field& field : restored.value().alteredForm.fields()) {
      const auto before = fresh.getField(field->linkName());
      // Fields whose value equals that of the fresh form are passed over; a change that set the
      // same value again shows up in changes but not in values.
      if (!before || getValue(field) == getValue(*before)) continue;
      const JSON was = formFileValue(getValue(*before));
      const JSON now = formFileValue(getValue(field));
      output.line("  " + field->linkName() + ": " + (options.trace ? was.dump() : plainValue(was)) + " -> " +
                  (options.trace ? now.dump() : plainValue(now)));
      values.push_back(JSON{{"field", field->linkName()}, {"value", formFileValue(getValue(field))}});
    }
    // into is written after the draft has been restored; on failure the caller's entry stays null.
    into = JSON{{"id", id}, {"changes", changes}, {"values", values}};
    return restored.value().alteredForm;
  };

  // With an id given the saving, listing and deleting further down are skipped, and so is the
  // snapshot.
  if (options.draftOpenID) {
    const auto reopened = reopen(*options.draftOpenID, result["opened"]);
    if (const int* status = std::get_if<int>(&reopened)) return *status;
    output.value(result);
    return exitSuccess;
  }

  Form form = fresh;
  for (const auto& [link, text] : options.formSetValues) {
    const auto entered = formFileEnter(form, link, text, output, "draft");
    if (const int* status = std::get_if<int>(&entered)) return *status;
    form = std::get<WorkFlowChangeSet>(entered).alteredForm;
  }
  output.heading("Saving " + name + " as a draft");
  auto saved = session.await<SaveDraftResponse>(
      [&](ResultCompletion<SaveDraftResponse> done) { OMFormAPIService::saveInDrafts(form, std::move(done)); });
  if (const auto& error = saved.error()) return output.error("draft: saving", *error);
  // A refusal because of the limit is an ordinary answer and not an error of the call, so it has
  // to be tested for apart. Once it is ruled out, successResponse() is dereferenced below.
  if (const auto* refused = saved.value().limitExceededResponse()) {
    output.line("Not saved: " + refused->message);
    if (output.isJSON()) output.value(JSON{{"saved", refused->encodedJSON()}});
    return output.fail(exitUnexpectedAnswer, "draft: the platform did not save it: " + refused->message);
  }
  output.line(options.trace ? "Saved: " + saved.value().successResponse()->status : std::string("Saved as a draft"));
  result["saved"] = saved.value().successResponse()->status;

  // Fetches and prints the drafts and stores them in result under key: "drafts" before the
  // deletion, "draftsAfter" following it.
  const auto list = [&](const char* key) -> std::variant<DraftPreview, int> {
    output.heading("Drafts of " + name);
    auto listed = session.await<DraftPreview>(
        [&](ResultCompletion<DraftPreview> done) { OMFormAPIService::fetchSavedDrafts(form, std::move(done)); });
    if (const auto& error = listed.error()) return output.error("draft: listing", *error);
    if (listed.value().drafts.empty()) output.line("  none");
    for (const auto& draft : listed.value().drafts) {
      const bool dated = options.trace || !draft.modifiedDate.empty();
      output.line("  draft " + std::to_string(draft.draftId) + (dated ? ", modified " + draft.modifiedDate : ""));
    }
    result[key] = listed.value().encodedJSON()["drafts"];
    return listed.value();
  };
  const auto listed = list("drafts");
  if (const int* status = std::get_if<int>(&listed)) return *status;
  const auto& drafts = std::get<DraftPreview>(listed).drafts;
  if (drafts.empty()) return output.fail(exitUnexpectedAnswer, "draft: the saved draft is not listed");
  std::int64_t id = drafts.front().draftId;
  // No id is taken from the save's answer, so the highest id in the list is taken for the draft
  // just saved: of 12, 15 and 9 it is 15.
  for (const auto& draft : drafts) id = std::max(id, draft.draftId);

  // The reopening fetches the draft from the platform, so it has to come before the deletion; the
  // form it gives is kept for the snapshot at the end.
  const auto reopened = reopen(id, result["opened"]);
  if (const int* status = std::get_if<int>(&reopened)) return *status;

  output.heading("Deleting draft " + std::to_string(id));
  auto deleted = session.await<SingleDraftDeletionResponse>([&](ResultCompletion<SingleDraftDeletionResponse> done) {
    OMFormAPIService::deleteDraft(id, form, std::move(done));
  });
  if (const auto& error = deleted.error()) return output.error("draft: deleting", *error);
  output.line(options.trace ? "Deleted: " + std::to_string(deleted.value().code) + " " + deleted.value().status
                            : "Deleted draft " + std::to_string(id));
  result["deleted"] = deleted.value().encodedJSON();
  // The second listing shows what is left after the deletion; an empty list is accepted here,
  // while the first one had to hold a draft.
  const auto relisted = list("draftsAfter");
  if (const int* status = std::get_if<int>(&relisted)) return *status;

  output.heading("Keeping the reopened form in the snapshot file");
  JSON snapshot;
  // The reopened form and not the entered one goes into the snapshot file, so this last step works
  // on what came back from the platform. Its result is added under "snapshot" once it has
  // succeeded.
  if (const int status = keepAndReadSnapshot(session, std::get<Form>(reopened), options, name, output, snapshot);
      status != exitSuccess) {
    return status;
  }
  result["snapshot"] = std::move(snapshot);
  output.value(result);
  return exitSuccess;
}

}  // namespace omcore::demo
