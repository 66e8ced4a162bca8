// `offline ACTION ...`: forms kept offline through the offline façade, the entries stored with them
// until they are sent, the catalogue of what is kept offline and list reports downloaded for
// offline use. Each action is one host step, as an app's offline screen takes it.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoFiles.h"
#include "examples/omcore-demo/DemoValues.h"
#include "omcore/app/FormInfo.h"
#include "omcore/core/OfflineError.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/facade/OMReportAPIService.h"
#include "omcore/facade/OfflineReportDownloader.h"
#include "omcore/facade/OfflineServices.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/offline/OfflineFormService.h"
#include "omcore/offline/OfflineRecordActions.h"
#include "omcore/report/services/ReportVersionManager.h"
#include "omcore/storage/DBManager.h"

namespace omcore::demo {
namespace {

/// Waits for the end of work the library reports through calls of its own (a download, a bulk
/// synchronisation): `finish` marks it ended, `wait` waits for that within the demo's time-out.
class DemoEnd {
 public:
  // The flag is set under the lock before the notification, so a finish that comes before anyone
  // waits is not lost: the later wait finds the flag set and returns at once. A second call
  // changes nothing.
  void finish() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // Gives true when the work has ended and false when the seconds ran out first. The predicate is
  // tested before sleeping and after each wake-up, so a spurious wake-up does not count as the
  // end. A time-out does not stop the work itself; the caller must deal with reports that still
  // come.
  bool wait(int seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Goes from false to true once and is never set back, so each piece of work needs a DemoEnd of
  // its own.
  bool ended_ = false;
};

/// "northwind/field-service/Site_Visit_Offline".
std::string offlinePath(const DemoOptions& options, const std::string& name) {
  return options.appWorkspace + "/" + options.appLinkName + "/" + name;
}

// The command line gives a link name and no display name, so the link name fills both of the
// leading arguments. The listing of forms kept offline shows display names, and takes them from
// the FormInfo values the store returns, not from here.
FormInfo offlineFormInfo(const DemoOptions& options) {
  return FormInfo(options.formLinkName, options.formLinkName, options.appLinkName, options.appWorkspace, std::nullopt,
                  options.environmentInfo());
}

/// What the lookup-data download of `save` reports, printed as it comes (with --trace: each report
/// by its name, with the queue it came on).
///
/// The library announces one download per lookup field's choices plus one per lookup with an
/// advanced search (its display columns), and reports progress only for the choices: the display
/// columns are counted as done when the download completes, so the count shown reaches the count
/// announced.
class DemoOfflineDownload final : public OfflineFormServiceProtocol {
 public:
  // Keeps a reference to `output`, which must therefore outlive this object, and the object is
  // shared with the library for as long as it reports.
  DemoOfflineDownload(DemoOutput& output, bool trace) : output_(output), trace_(trace) {}

  // The inner block releases `mutex_` before `note` is called, because `note` locks the same mutex
  // and a std::mutex cannot be locked twice by one thread. The other reports that touch the shared
  // counters keep to this pattern; widening the block would hang the download's thread.
  void offlineDownloadStarted(const ApplicationProtocol&, const std::string& form, std::int64_t count) override {
    {
      std::lock_guard lock(mutex_);
      announced_ = count;
    }
    note("started", trace_ ? form + ", lookupFieldCount " + std::to_string(count)
                           : "the lookup data of " + form + ": " + countedWords(count, "download", "downloads") +
                                 " (the choices of each lookup field, and the display columns of each lookup with "
                                 "an advanced search)",
         JSON{{"lookupFields", count}});
  }
  // The new count and the announced total are copied under one lock, so the text is made from a
  // matching pair. With 3 downloads announced, the first two calls print "1 of 3" and "2 of 3".
  void offlineLookupFieldDownloaded(const ApplicationProtocol&, const std::string& form) override {
    std::int64_t done = 0, of = 0;
    {
      std::lock_guard lock(mutex_);
      done = ++done_;
      of = announced_;
    }
    note("progress", trace_ ? "a lookup field of " + form + " is stored"
                            : "the choices of a lookup field stored (" + std::to_string(done) + " of " +
                                  std::to_string(of) + ")",
         JSON::object());
  }
  // What was announced but never reported as progress must be the display columns. For two lookup
  // fields, one of them with an advanced search, 3 are announced and 2 reported, so `left` is 1
  // and the line closes the count with "3 of 3". When nothing is left over, the line names the
  // form alone.
  void offlineDownloadCompleted(const ApplicationProtocol&, const std::string& form) override {
    std::int64_t left = 0, of = 0;
    {
      std::lock_guard lock(mutex_);
      left = announced_ - done_;
      of = announced_;
    }
    note("completed",
         trace_ || left <= 0 ? form
                             : "the display columns of " + countedWords(left, "advanced lookup", "advanced lookups") +
                                   " stored with them (" + std::to_string(of) + " of " + std::to_string(of) + ")",
         JSON::object());
    // Comes after `note`, so that whoever wakes from `waitForEnd` and reads `reports()` finds this
    // last report in the list.
    end_.finish();
  }
  void offlineDownloadTerminated(const ApplicationProtocol&, const std::string& form) override {
    note("terminated", form, JSON::object());
    end_.finish();
  }
  // The error is stored before `finish` wakes the waiter, since `offlineSave` asks for `failure()`
  // after its wait and takes an empty answer to mean that the download did not fail.
  void offlineDownloadFailed(const ApplicationProtocol&, const std::string& form, const Error& error) override {
    {
      std::lock_guard lock(mutex_);
      failure_ = error;
    }
    note("failed", form + ": " + error.what(), JSON{{"error", error.what()}});
    end_.finish();
  }

  bool waitForEnd(int seconds) { return end_.wait(seconds); }
  std::optional<Error> failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  // Returns a copy made under the lock, because a report may still be appended from another queue
  // while the caller uses the list.
  JSON reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  // Every report ends up here. The queue name is read on the thread that made the call, which is
  // the one to show. The line is printed and the JSON item appended under one lock, so both keep
  // the same order when reports come from several threads. The JSON item names the queue in every
  // case, the printed line with --trace alone.
  void note(const std::string& report, const std::string& detail, JSON item) {
    const std::string queue = currentQueueName();
    std::lock_guard lock(mutex_);
    output_.line("  download " + report + " (" + detail + ")" + (trace_ ? " on " + queue : ""));
    item["report"] = report;
    item["queue"] = queue;
    reports_.push_back(std::move(item));
  }

  DemoOutput& output_;
  const bool trace_;
  DemoEnd end_;
  // Guards the counters, the reports and the failure, and also the printing done in `note`. It is
  // mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::int64_t announced_ = 0;
  std::int64_t done_ = 0;
  JSON reports_ = JSON::array();
  std::optional<Error> failure_;
};

/// The form with the command line's values: each --set entered as form-file enters it, each --row
/// appended to its subform, each --file read into its image or file field. An exit status when one
/// does not fit the form.
std::variant<Form, int> offlineEntered(Form form, const DemoOptions& options, DemoOutput& output) {
  const std::string command = "offline " + options.offlineAction;
  // Each value is entered into the form that the previous one produced, so the order of the --set
  // options counts: a change set can alter more of the form than the field named, and the next
  // value starts from that result. An exit status is handed on as it is, with no further message
  // here.
  for (const auto& [link, text] : options.formSetValues) {
    const auto entered = formFileEnter(form, link, text, output, command);
    if (const int* status = std::get_if<int>(&entered)) return *status;
    form = std::get<WorkFlowChangeSet>(entered).alteredForm;
  }
  for (const auto& row : options.offlineRows) {
    std::optional<Field> field = form.getField(row.subform);
    auto* subForm = field ? field->edit<SubFormField>() : nullptr;
    if (subForm == nullptr) {
      return output.fail(exitUnexpectedAnswer,
                         command + ": --row " + row.subform + ":...: the form has no subform " + row.subform);
    }
    // The row is built on its own and appended after the last cell has been accepted. A cell that
    // does not fit returns from the function first, so a half-filled row never reaches the
    // subform.
    SubFormEntry entry = subForm->createEmptyEntry();
    for (const auto& [link, text] : row.cells) {
      // The subform's `fields` describe its columns, and the cell's link name is looked up among
      // them. The field found decides how the text is read and is named by kind in the refusal
      // below.
      const auto cell = std::find_if(subForm->fields.begin(), subForm->fields.end(),
                                     [&](const Field& template_) { return template_.fieldBase().linkName == link; });
      if (cell == subForm->fields.end()) {
        return output.fail(exitUnexpectedAnswer, command + ": --row " + row.subform + ":" + link + "=" + text +
                                                     ": subform " + row.subform + " has no field " + link);
      }
      // The text goes through the column's field to become a typed value: it is turned into an
      // input value, set on the field, and read back as the value an entry holds. If setting it or
      // reading it back gives nothing, the text does not suit the column and the command ends as a
      // usage error.
      const std::optional<Field> filled = setValueFor(*cell, Form::createInputValue(text, *cell));
      const auto value = filled ? InputValues::getFieldValue(*filled) : std::nullopt;
      if (!value) {
        return output.usageError(command + ": --row " + row.subform + ":" + link + "=" + text + ": field " + link +
                                 " (" + caseName(cell->kind()) + ") does not take that value");
      }
      // The key holds the entry's own id beside the subform and column names, so the same column
      // in two rows gives two different paths.
      entry.entry[FieldAccessPath::subFormField(row.subform, entry.entryId, link)] = *value;
    }
    subForm->appendEntry(std::move(entry));
    // Puts the subform with its new row back into the form. A further --row for the same subform
    // reads the field from the form again and so adds to the rows appended before it.
    form.setField(*field);
  }
  for (const auto& [link, path] : options.offlineFiles) {
    auto file = readInputFile(path);
    // The result is told apart by position: alternative 1 is the reason the file could not be
    // read, alternative 0 its bytes.
    if (const auto* reason = std::get_if<1>(&file)) return output.fail(exitFileUnusable, command + ": " + *reason);
    const std::string& bytes = std::get<0>(file);
    const std::optional<Field> field = form.getField(link);
    if (!field)
      return output.fail(exitUnexpectedAnswer, command + ": --file " + link + "=...: the form has no field " + link);
    Data data(bytes.begin(), bytes.end());
    // The file name goes without its directories: "photos/roof.jpg" is entered as "roof.jpg". The
    // usage error below shows the whole path, as the user typed it.
    const std::string name = path.filename().string();
    // An image field gets an image value, and a field of any other type is tried with a media
    // value. Whether that suits the field is not decided here: `setValueFor` gives nothing for a
    // field that does not take it, which becomes the usage error below. One branch alone runs, so
    // `data` is moved from once.
    const InputValues value =
        field->fieldBase().fieldType == FieldType::image
            ? InputValues::imageFieldValue(ImageFieldValue(std::move(data), std::nullopt, std::nullopt, name,
                                                           std::nullopt, std::nullopt, std::nullopt))
            : InputValues::mediaFieldValue(MediaFieldValue(std::move(data), name));
    const std::optional<Field> filled = setValueFor(*field, value);
    if (!filled) {
      return output.usageError(command + ": --file " + link + "=" + path.string() + ": field " + link + " (" +
                               caseName(field->kind()) + ") takes no file");
    }
    form.setField(*filled);
  }
  return form;
}

/// One stored entry as the listings show it: the record and the failure kept for it (none while
/// it is pending).
struct StoredEntry {
  OfflineRecord record;
  // Its presence alone makes the entry "failed" in the listings, in the JSON and in the counts of
  // `offline forms`; there is no separate status to keep in step.
  std::optional<FailureResponse> failure;
};

// The kind of error is tested before its value is read as an OfflineError. The callers give the
// same case two meanings: in `storedEntries` the form is not kept offline, while in `offlineAdd`,
// which has already listed the entries by then, the form has no store for entries.
bool isNotKeptOffline(const Error& error) {
  return error.is<OfflineError>() && error.as<OfflineError>() == OfflineError::noRecordFound;
}

/// "run `offline save W APP FORM` first": what makes a form keep entries.
std::string saveItFirst(const FormInfo& info) {
  return "run `offline save " + info.workSpaceName() + " " + info.appLinkName() + " " + info.linkName() + "` first";
}

/// The form's stored entries, each with its kept failure.
std::variant<std::vector<StoredEntry>, int> storedEntries(const DemoSession& session, const FormInfo& info,
                                                          const std::string& step, DemoOutput& output) {
  // Reads the entries in two steps: the form's records through the offline façade, then the
  // failure kept for each record, looked up by its id in the library's own database. An empty
  // store gives an empty list, not an error.
  auto report = awaitPromise<OfflineReport>(session, [&] { return OfflineServices::fetchOfflineReport(info); });
  if (auto error = report.error()) {
    // The library keeps entries only for a form kept offline, whose stored row it looks for first.
    if (isNotKeptOffline(*error)) {
      return output.fail(exitUnexpectedAnswer, step + ": " + info.linkName() + " is not kept offline; " + saveItFirst(info));
    }
    return output.error(step, *error);
  }
  std::vector<StoredEntry> entries;
  // The failures are read directly from the database, where an error arrives as an exception and
  // not as a promise's result. It is turned into an exit status here, and the entries gathered so
  // far are dropped, so a caller gets the whole list or none of it.
  try {
    for (const auto& record : report.value().records) {
      entries.push_back(
          {record, fetchErrorMessage(OfflineRecordActionTable(), DBManager::shared()->db(), record.recordID)});
    }
  } catch (const Error& error) {
    return output.error(step, error);
  }
  return entries;
}

/// "offline edit w/app/Form": how the messages of an action on one form's entry begin.
std::string entryStep(const DemoOptions& options) {
  return "offline " + options.offlineAction + " " + offlinePath(options, options.formLinkName);
}

/// The entry `options.recordID` of the form, or the exit status (4 when the form has none).
std::variant<StoredEntry, int> storedEntry(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  // The store is read anew at each call and then searched for the id, so the record is as it
  // stands at that moment. The match is moved out of the list, which is discarded on return.
  const std::string step = entryStep(options);
  auto entries = storedEntries(session, offlineFormInfo(options), step, output);
  if (const int* status = std::get_if<int>(&entries)) return *status;
  for (auto& entry : std::get<0>(entries)) {
    if (entry.record.recordID == options.recordID) return std::move(entry);
  }
  return output.fail(exitUnexpectedAnswer, step + ": no entry " + options.recordID + " is stored");
}

// A pending entry gives null. For a failed one "fieldErrors" is always an array, possibly empty,
// while "message" is null when the platform's answer had none.
JSON failureJSON(const std::optional<FailureResponse>& failure) {
  if (!failure) return JSON(nullptr);
  JSON errors = JSON::array();
  for (const FieldError& error : failure->fieldErrors()) {
    errors.push_back(JSON{{"path", formFilePathText(error.fieldAccessPath)}, {"message", error.errorMessage}});
  }
  return JSON{{"message", failure->message() ? JSON(*failure->message()) : JSON()}, {"fieldErrors", errors}};
}

/// "failed: Some fields need a value; Technician: Enter a value for Technician".
std::string failureText(const FailureResponse& failure) {
  std::string text = "failed: " + failure.message().value_or("(no message)");
  for (const FieldError& error : failure.fieldErrors()) {
    text += "; " + formFilePathText(error.fieldAccessPath) + ": " + error.errorMessage;
  }
  return text;
}

/// A stored value as text: a text itself, an image or file its stored path, a subform its rows.
/// `plain` shows what the user entered: the empty parts of a value of several are left out, and a
/// text the store made of separators alone (an address of empty parts is kept as ",,", a name as
/// " ") or of a calling code alone (a phone field's "+44") is no value.
std::string offlineValueText(const OfflineRecordValue::Value& value, bool plain = false) {
  using Value = OfflineRecordValue::Value;
  if (const auto* text = std::get_if<Value::Text>(&value.value)) {
    // Without `plain` the text is given exactly as stored, separators and calling codes included;
    // the JSON output relies on that.
    if (!plain) return text->text;
    const std::string& shown = text->text;
    if (shown.find_first_not_of(" ,;") == std::string::npos) return "";
    // The length limits allow the plus sign and one to four digits. "+44" has three characters and
    // digits alone after the plus, so it counts as empty; "+44 20" has a space and "+12345" has
    // six characters, so both are shown.
    const bool callingCodeAlone = shown.size() >= 2 && shown.size() <= 5 && shown[0] == '+' &&
                                  shown.find_first_not_of("0123456789", 1) == std::string::npos;
    return callingCodeAlone ? "" : shown;
  }
  // A link with a title reads "Title <url>", one without a title is the bare url.
  if (const auto* link = std::get_if<Value::Link>(&value.value))
    return link->title.empty() ? link->url : link->title + " <" + link->url + ">";
  if (const auto* image = std::get_if<Value::Image>(&value.value)) return "image " + image->filePath;
  if (const auto* file = std::get_if<Value::File>(&value.value)) return "file " + file->filePath;
  // Rows are shown by calling this function again for each cell, giving for example "2 rows
  // [Item=Pump, Qty=1] [Item=Valve, Qty=]". A cell with an empty text keeps its name here even
  // with `plain`; leaving out empty parts applies to arrays alone.
  if (const auto* rows = std::get_if<Value::Subform>(&value.value)) {
    std::string text = std::to_string(rows->records.size()) + (rows->records.size() == 1 ? " row" : " rows");
    for (const auto& row : rows->records) {
      std::string cells;
      for (const auto& cell : row.values)
        cells += (cells.empty() ? "" : ", ") + cell.fieldLinkname + "=" + offlineValueText(cell.value, plain);
      text += " [" + cells + "]";
    }
    return text;
  }
  std::string joined;
  // The last case is taken without a test: std::get throws if the value holds none of the
  // alternatives handled so far and is no array either. A new alternative of the value therefore
  // needs its own branch above this line.
  for (const auto& item : std::get<Value::Array>(value.value).values) {
    const std::string text = offlineValueText(item, plain);
    if (plain && text.empty()) continue;
    joined += (joined.empty() ? "" : ", ") + text;
  }
  return joined;
}

// The values are optional because the listings and the sync failures need the status alone, while
// `offline show` wants everything. They are written without `plain`, so the JSON can hold ",," for
// an address that the printed lines call empty.
JSON entryJSON(const StoredEntry& entry, bool withValues) {
  JSON item{{"id", entry.record.recordID},
            {"status", entry.failure ? "failed" : "pending"},
            {"title", entry.record.getPrimaryTitle() ? JSON(*entry.record.getPrimaryTitle()) : JSON()},
            {"failure", failureJSON(entry.failure)}};
  if (withValues) {
    JSON values = JSON::object();
    for (const auto& value : entry.record.values) values[value.fieldLinkname] = offlineValueText(value.value);
    item["values"] = std::move(values);
  }
  return item;
}

/// "  <id>  pending  Title" and, for a failed entry, its failure; an entry `edited` just now
/// says so, since the library keeps its refusal (and its status) until it is sent again.
std::string entryLine(const StoredEntry& entry, bool edited = false) {
  // "failed " carries a trailing space to be as long as "pending", which keeps the titles of all
  // lines in one column.
  std::string text = "  " + entry.record.recordID + "  " + (entry.failure ? "failed " : "pending") + "  " +
                     entry.record.getPrimaryTitle().value_or("");
  // The first text field may be left empty: the further texts tell the entries apart then.
  const std::string more = entry.record.getSecondaryTitle();
  if (!more.empty()) text += " (" + more + ")";
  // Both conditions are needed: an edited entry that was never refused has no refusal to explain,
  // and its line stays as it is in any other listing.
  if (entry.failure && edited) {
    text += "\n    edited since it was refused; the refusal below is the platform's answer to the entry before "
            "the edit (offline resubmit sends it as edited)";
  }
  if (entry.failure) text += "\n    " + failureText(*entry.failure);
  return text;
}

// Keeps a form offline and waits until its lookup data has come too. The order matters: the app
// and its sections are read first, then the form is fetched with `download` as the receiver of
// reports, and the result is printed once the download has ended. Running out of time or a failed
// download gives an error status even though the form itself was fetched.
int offlineSave(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string path = offlinePath(options, options.formLinkName);
  const std::string step = "offline save " + path;
  // The app list and the section list, as a host opening the app reads them: the sections say
  // whether the app works offline (the flag a form kept offline needs), and both are cached for
  // `offline apps` and `offline sections`.
  if (auto apps = fetchApps(session, options.appWorkspace); apps.error()) return output.error(step, *apps.error());
  auto sections = fetchSections(session, options, Application(options.appWorkspace, options.appLinkName));
  if (auto error = sections.error()) return output.error(step, *error);
  // Only reported, in the heading and in the JSON. An app that does not work offline does not end
  // the command here; whether the form can be kept is left to the fetch below.
  const bool appOffline = sections.value().application.isOffline();
  output.heading("Keeping " + path + " offline");
  output.line(std::string("  app ") + options.appLinkName + (appOffline ? " works offline" : " does not work offline"));

  // Shared because the library is handed the receiver as well, and its reports may come after the
  // form's own answer.
  auto download = std::make_shared<DemoOfflineDownload>(output, options.trace);
  auto kept = session.await<std::shared_ptr<OfflineFormService>>(
      [&](ResultCompletion<std::shared_ptr<OfflineFormService>> done) {
        OMFormAPIService::fetch(offlineFormInfo(options), std::nullopt, download, std::move(done));
      });
  if (auto error = kept.error()) return output.error(step, *error);
  // The form's answer and the end of its lookup data are separate signals, so a second wait is
  // needed. Each wait has the full time-out for itself.
  if (!download->waitForEnd(options.timeoutSeconds)) {
    return output.error(step + " (lookup data)", Error(AnswerTimedOut{options.timeoutSeconds}));
  }
  // Put out before the failure is looked at, so that a failed download still shows the reports
  // that led up to it.
  JSON result{{"form", path}, {"appOffline", appOffline}, {"downloadReports", download->reports()}};
  output.value(result);
  if (auto failure = download->failure()) return output.error(step + " (lookup data)", *failure);
  // Which lookup fields the downloads were for: an advanced one needed two.
  const auto [lookups, advanced] = kept.value()->getLookupFields();
  std::string fields;
  for (const FieldAccessPath& lookup : lookups) {
    const bool isAdvanced = std::find(advanced.begin(), advanced.end(), lookup) != advanced.end();
    fields += (fields.empty() ? "" : ", ") + formFilePathText(lookup) + (isAdvanced ? " (advanced search)" : "");
  }
  if (!fields.empty()) output.line("  lookup fields: " + fields);
  output.line("Kept " + path + " offline with its lookup data");
  return exitSuccess;
}

/// The forms kept offline. Everything saved offline, reports too (each read as a form), names the
/// apps; each app's own listing holds only its forms.
std::variant<std::vector<FormInfo>, int> formsKeptOffline(const DemoSession& session, const std::string& step,
                                                          DemoOutput& output) {
  auto saved =
      awaitPromise<std::vector<FormInfo>>(session, [] { return OfflineServices::fetchAvailableOfflineForms(); });
  if (auto error = saved.error()) return output.error(step, *error);
  std::vector<FormInfo> forms;
  std::set<std::pair<std::string, std::string>> apps;
  for (const auto& component : saved.value()) {
    // The saved list names an app once for each component kept, so the set lets an app through the
    // first time only. An app with two forms and one report is named three times, asked once, and
    // gives two forms; without the test each form would appear three times.
    if (!apps.emplace(component.workSpaceName(), component.appLinkName()).second) continue;
    auto ofApp = awaitPromise<std::vector<std::pair<FormInfo, std::int64_t>>>(session, [&] {
      return OfflineServices::fetchAvailableOfflineForms(Application(component.workSpaceName(), component.appLinkName()));
    });
    if (auto error = ofApp.error()) return output.error(step, *error);
    // The record count that comes with each form is left aside: the callers read the entries
    // themselves, because they need to tell pending from failed.
    for (const auto& [form, count] : ofApp.value()) forms.push_back(form);
  }
  return forms;
}

// Prints a line for each form with its pending and failed entries. The entries are read form by
// form, and the first form that cannot be read ends the command with its status, before the JSON
// answer is given.
int offlineForms(const DemoSession& session, DemoOutput& output) {
  auto kept = formsKeptOffline(session, "offline forms", output);
  if (const int* status = std::get_if<int>(&kept)) return *status;
  const auto& forms = std::get<0>(kept);
  output.heading("Forms kept offline");
  if (forms.empty()) output.line("  none");
  JSON list = JSON::array();
  for (const auto& form : forms) {
    const std::string path = form.workSpaceName() + "/" + form.appLinkName() + "/" + form.linkName();
    auto entries = storedEntries(session, form, "offline forms " + path, output);
    if (const int* status = std::get_if<int>(&entries)) return *status;
    std::int64_t failed = 0;
    for (const auto& entry : std::get<0>(entries)) failed += entry.failure ? 1 : 0;
    // What has no kept failure is pending: of 5 entries with 2 failures, 3 are pending.
    const auto pending = static_cast<std::int64_t>(std::get<0>(entries).size()) - failed;
    output.line("  " + path + " (" + form.displayName() + "): " + std::to_string(pending) + " pending, " +
                std::to_string(failed) + " failed");
    list.push_back(JSON{{"form", path}, {"displayName", form.displayName()}, {"pending", pending}, {"failed", failed}});
  }
  output.value(JSON{{"forms", std::move(list)}});
  return exitSuccess;
}

/// Lists the entries of a form into `result["entries"]`; used by list and after add and edit (the
/// entry `edited`, when one was).
int printEntries(const DemoSession& session, const DemoOptions& options, DemoOutput& output, JSON& result,
                 const std::optional<std::string>& edited = std::nullopt) {
  // Prints the entries and fills `result`, but leaves putting out the JSON answer to the caller,
  // since `offlineAdd` still has something to add to it. `result` is untouched when the entries
  // cannot be read.
  const std::string path = offlinePath(options, options.formLinkName);
  auto entries =
      storedEntries(session, offlineFormInfo(options), "offline " + options.offlineAction + " " + path, output);
  if (const int* status = std::get_if<int>(&entries)) return *status;
  output.heading("Entries of " + path);
  if (std::get<0>(entries).empty()) output.line("  none");
  JSON list = JSON::array();
  for (const auto& entry : std::get<0>(entries)) {
    // An empty optional equals no id, so a plain listing marks no entry as edited.
    const bool editedNow = edited == entry.record.recordID;
    output.line(entryLine(entry, editedNow));
    JSON item = entryJSON(entry, false);
    // Present for the edited entry alone, and true when that entry still carries an earlier
    // refusal. For an edited entry that was pending it is false.
    if (editedNow) item["editedSinceRefusal"] = entry.failure.has_value();
    list.push_back(std::move(item));
  }
  result["entries"] = std::move(list);
  return exitSuccess;
}

/// Ends a command with the form's entries listed and `result` (holding them) as its answer.
int answerWithEntries(const DemoSession& session, const DemoOptions& options, DemoOutput& output, JSON result,
                      const std::optional<std::string>& edited = std::nullopt) {
  if (int status = printEntries(session, options, output, result, edited); status != exitSuccess) return status;
  output.value(result);
  return exitSuccess;
}

// Stores a new entry: it lists what is there, opens the form, enters the command line's values,
// submits to the offline store, and lists again to find out the new entry's id.
int offlineAdd(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string path = offlinePath(options, options.formLinkName);
  const std::string step = "offline add " + path;
  const FormInfo info = offlineFormInfo(options);
  // Taken before anything is opened or stored, for two reasons: it is what the later listing is
  // compared with, and it ends the command early, with advice, when the form is not kept offline.
  auto before = storedEntries(session, info, step, output);
  if (const int* status = std::get_if<int>(&before)) return *status;
  // Online the form opens as the form façade opens it; with --offline from its stored definition.
  auto opened = session.await<WorkFlowChangeSet>(
      [&](ResultCompletion<WorkFlowChangeSet> done) { OfflineServices::fetch(info, std::move(done), true); });
  if (auto error = opened.error()) return output.error(step, *error);
  auto entered = offlineEntered(opened.value().alteredForm, options, output);
  if (const int* status = std::get_if<int>(&entered)) return *status;
  auto stored =
      awaitPromise<SubmitResponse>(session, [&] { return OfflineServices::submitForm(std::get<Form>(entered)); });
  if (auto error = stored.error()) {
    // Registered with its definition but without a store for entries (offline-lookup or
    // offline-forms --save keep only that): the library refuses the entry before writing anything.
    if (isNotKeptOffline(*error)) {
      return output.fail(exitUnexpectedAnswer, step + ": " + info.linkName() +
                                                   " has no store for entries (only `offline save` makes one); " +
                                                   saveItFirst(info));
    }
    return output.error(step, *error);
  }

  JSON result{{"form", path}, {"opened", options.offline ? "stored definition" : "platform"}};
  if (int status = printEntries(session, options, output, result); status != exitSuccess)
    return status;
  // The new entry is the one the listing before did not have.
  for (const auto& item : result["entries"]) {
    const std::string id = item["id"];
    bool known = false;
    for (const auto& entry : std::get<0>(before)) known = known || entry.record.recordID == id;
    if (!known) result["stored"] = id;
  }
  // The question mark stands in when the second listing shows no id that was not there before.
  output.line("Stored entry " + result.value("stored", std::string("?")) + " (form opened from " +
              (options.offline ? "its stored definition, nothing sent" : "the platform") + ")");
  output.value(result);
  return exitSuccess;
}

int offlineList(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  return answerWithEntries(session, options, output, JSON{{"form", offlinePath(options, options.formLinkName)}});
}

// The printed lines and the JSON differ on purpose: the lines show what the user entered, with
// "empty" for a value that is only separators or a calling code, while the JSON keeps each text as
// it is stored.
int offlineShow(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  auto found = storedEntry(session, options, output);
  if (const int* status = std::get_if<int>(&found)) return *status;
  const StoredEntry& entry = std::get<StoredEntry>(found);
  output.heading("Entry " + entry.record.recordID + " of " + offlinePath(options, options.formLinkName));
  output.line(std::string("  status: ") + (entry.failure ? failureText(*entry.failure) : "pending"));
  for (const auto& value : entry.record.values) {
    const std::string text = offlineValueText(value.value, true);
    output.line("  " + value.fieldLinkname + ": " + (text.empty() ? "empty" : text));
  }
  output.value(entryJSON(entry, true));
  return exitSuccess;
}

/// A stored entry with its form as the façade fills it from the store.
struct FilledEntry {
  StoredEntry entry;
  Form form;
};

/// The entry `options.recordID` with its filled form, or the exit status.
std::variant<FilledEntry, int> filledEntry(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  auto found = storedEntry(session, options, output);
  if (const int* status = std::get_if<int>(&found)) return *status;
  StoredEntry& entry = std::get<StoredEntry>(found);
  // The façade answers with the form and a failure as a pair. The form alone is used, since
  // `storedEntry` has already read the failure kept for this entry.
  auto filled =
      session.await<OfflineServices::FormWithFailure>([&](ResultCompletion<OfflineServices::FormWithFailure> done) {
        OfflineServices::fetchForm(offlineFormInfo(options), entry.record, std::move(done));
      });
  if (auto error = filled.error()) return output.error(entryStep(options), *error);
  // `entry` refers into `found` and is moved out only now, because the fetch above reads its
  // record until the wait is over.
  return FilledEntry{std::move(entry), std::move(filled.value().first)};
}

// Changes a stored entry: the form is filled from the store, the command line's values are entered
// on top, and the result replaces the entry. Fields not named on the command line so keep the
// values the filled form gave them.
int offlineEdit(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string step = entryStep(options);
  auto filled = filledEntry(session, options, output);
  if (const int* status = std::get_if<int>(&filled)) return *status;
  const StoredEntry& entry = std::get<FilledEntry>(filled).entry;
  auto entered = offlineEntered(std::get<FilledEntry>(filled).form, options, output);
  if (const int* status = std::get_if<int>(&entered)) return *status;
  // Takes both the changed form and the record as it was read; the record says which stored entry
  // the form belongs to.
  auto updated = awaitPromise<SubmitResponse>(
      session, [&] { return OfflineServices::updateForm(std::get<Form>(entered), entry.record); });
  if (auto error = updated.error()) return output.error(step, *error);
  output.line("Updated entry " + entry.record.recordID);
  // The id is passed once for the JSON answer and once as the edited entry, so that the listing
  // can explain a refusal older than this edit.
  return answerWithEntries(session, options, output, JSON{{"updated", entry.record.recordID}}, entry.record.recordID);
}

int offlineDelete(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string step = entryStep(options);
  auto found = storedEntry(session, options, output);
  if (const int* status = std::get_if<int>(&found)) return *status;
  // Deleting wants the form's whole offline report beside the record. `storedEntry` hands back the
  // entry alone, so the report is fetched again here.
  auto report = awaitPromise<OfflineReport>(
      session, [&] { return OfflineServices::fetchOfflineReport(offlineFormInfo(options)); });
  if (auto error = report.error()) return output.error(step, *error);
  auto deleted = awaitPromise<bool>(session, [&] {
    return OfflineServices::deleteOfflinRecord(std::get<StoredEntry>(found).record, report.value());
  });
  if (auto error = deleted.error()) return output.error(step, *error);
  // Deleting can fail in two ways: with an error, handled above, or by answering false, which has
  // no error to print and gets a message of its own.
  if (!deleted.value())
    return output.fail(exitRequestFailed, step + ": the library could not delete entry " + options.recordID);
  output.line("Deleted entry " + options.recordID);
  output.value(JSON{{"deleted", options.recordID}});
  return exitSuccess;
}

// Sends one stored entry to the platform at once. The form is filled from the store first, so an
// earlier `offline edit` is part of what is sent. The exit status comes from printing the
// platform's answer, and a refusal there is not an error of the request.
int offlineResubmit(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string step = entryStep(options);
  auto filled = filledEntry(session, options, output);
  if (const int* status = std::get_if<int>(&filled)) return *status;
  const StoredEntry& entry = std::get<FilledEntry>(filled).entry;
  const Form& form = std::get<FilledEntry>(filled).form;
  auto answered =
      awaitPromise<SubmitResponse>(session, [&] { return OfflineServices::submitFailedEntry(entry.record, form); });
  output.heading("Sending entry " + entry.record.recordID + " of " + offlinePath(options, options.formLinkName));
  if (auto error = answered.error()) return output.error(step, *error);
  return printSubmitResponse(answered.value(), step, output);
}

/// Every stored entry of every form kept offline, with its form's path.
std::variant<std::vector<std::pair<std::string, StoredEntry>>, int> allStoredEntries(const DemoSession& session,
                                                                                     DemoOutput& output) {
  auto forms = formsKeptOffline(session, "offline sync", output);
  if (const int* status = std::get_if<int>(&forms)) return *status;
  std::vector<std::pair<std::string, StoredEntry>> all;
  for (const auto& form : std::get<0>(forms)) {
    const std::string path = form.workSpaceName() + "/" + form.appLinkName() + "/" + form.linkName();
    auto entries = storedEntries(session, form, "offline sync " + path, output);
    if (const int* status = std::get_if<int>(&entries)) return *status;
    // The form's path goes with each entry, because the record is later listed among those of
    // other forms.
    for (auto& entry : std::get<0>(entries)) all.emplace_back(path, std::move(entry));
  }
  return all;
}

int offlineSync(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  // Read before anything is sent: the number accepted is worked out at the end from how many
  // entries have gone since.
  auto before = allStoredEntries(session, output);
  if (const int* status = std::get_if<int>(&before)) return *status;

  // The notifications as they come; the run has ended once "OfflineEntriesChanged" follows
  // "OfflineEntriesSubmitted".
  std::mutex mutex;
  // These locals are used by reference in the notification handlers, so the handlers must be
  // unregistered before this function returns.
  JSON heard = JSON::array();
  bool submitted = false;
  DemoEnd end;
  // Its value does not matter. Its address identifies this run as the observer, and the same
  // address must be given when unregistering.
  const int observer = 0;
  const std::vector<OfflineEntiresNotification> cases{OfflineEntiresNotification::offlineEntriesSubmitting,
                                                      OfflineEntiresNotification::offlineEntriesEnded,
                                                      OfflineEntiresNotification::offlineEntriesChanged};
  for (const auto notification : cases) {
    // Registered before the sending starts, so that no early notification is missed. The loop's
    // `notification` is captured by value because it ends with each turn of the loop, while the
    // variables captured by reference last for the whole function.
    OfflineServices::register_(notification, &observer, [&, notification](const Notification& posted) {
      const std::string queue = currentQueueName();
      std::lock_guard lock(mutex);
      output.line("  notification " + posted.name + " on " + queue);
      heard.push_back(JSON{{"notification", posted.name}, {"queue", queue}});
      // A change can be notified before the sending has ended, and such a one must not end the
      // wait. The flag lets the change notification count only once the ended case has been heard.
      if (notification == OfflineEntiresNotification::offlineEntriesEnded) submitted = true;
      if (notification == OfflineEntiresNotification::offlineEntriesChanged && submitted) end.finish();
    });
  }
  output.heading("Sending the stored entries");
  OfflineServices::syncOfflineRecords();
  const bool ended = end.wait(options.timeoutSeconds);
  // Done before the time-out is looked at, so that both ways out leave no handler registered that
  // refers to this function's variables.
  for (const auto notification : cases) OfflineServices::unRegister(notification, &observer);
  if (!ended) return output.error("offline sync", Error(AnswerTimedOut{options.timeoutSeconds}));

  auto pending = awaitPromise<std::int64_t>(session, [] { return OfflineServices::fetchOfflineEntriesCount(); });
  if (auto error = pending.error()) return output.error("offline sync", *error);
  auto failed = awaitPromise<std::int64_t>(session, [] { return OfflineServices::fetchFailedEntriesCount(); });
  if (auto error = failed.error()) return output.error("offline sync", *error);
  auto after = allStoredEntries(session, output);
  if (const int* status = std::get_if<int>(&after)) return *status;

  const auto& left = std::get<0>(after);
  // An entry no longer in the store is counted as accepted: with 5 before and 2 left, 3 were.
  // Refused entries stay stored with their failure and so do not count.
  const auto accepted = static_cast<std::int64_t>(std::get<0>(before).size()) - static_cast<std::int64_t>(left.size());
  output.line("Accepted " + std::to_string(accepted) + ", " + std::to_string(pending.value()) + " pending, " +
              std::to_string(failed.value()) + " failed");
  JSON failures = JSON::array();
  for (const auto& [path, entry] : left) {
    // Entries without a failure are only waiting still; the list of refusals leaves them out, and
    // they do not affect the exit status.
    if (!entry.failure) continue;
    output.line("  " + path + " " + entry.record.recordID + " " + failureText(*entry.failure));
    JSON item = entryJSON(entry, false);
    item["form"] = path;
    failures.push_back(std::move(item));
  }
  output.value(JSON{{"notifications", heard},
                    {"accepted", accepted},
                    {"pending", pending.value()},
                    {"failed", failed.value()},
                    {"failures", failures}});
  // An entry the platform refused exits as a refused resubmit or submit does, said as a failure
  // (with --json the one error object) beside the answer.
  if (failures.empty()) return exitSuccess;
  return output.fail(exitUnexpectedAnswer, "offline sync: the platform refused " +
                                               countedWords(failures.size(), "entry", "entries") +
                                               ", kept stored as failed");
}

int offlineApps(const DemoSession& session, DemoOutput& output) {
  auto apps =
      awaitPromise<std::optional<AppList>>(session, [] { return OfflineServices::applicationsAvailableInOffline(); });
  if (auto error = apps.error()) return output.error("offline apps", *error);
  // An empty answer is not an error of the library: it means that no list has been cached on this
  // device yet, so the message names the command that does it.
  if (!apps.value()) {
    return output.fail(exitUnexpectedAnswer, "offline apps: no app list is cached (offline save reads it)");
  }
  printAppList(*apps.value(), "Apps with something kept offline", output);
  output.value(toJSON(*apps.value()));
  return exitSuccess;
}

// Answers from the cached section list and, as with the app list, tells an app whose sections were
// never cached from a failure to read them.
int offlineSections(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const Application app(options.appWorkspace, options.appLinkName);
  auto sections = awaitPromise<std::optional<SectionList>>(
      session, [&] { return OfflineServices::sectionListAvailableInOffline(app); });
  const std::string step = "offline sections " + options.appWorkspace + "/" + options.appLinkName;
  if (auto error = sections.error()) return output.error(step, *error);
  if (!sections.value())
    return output.fail(exitUnexpectedAnswer, step + ": no section list is cached (offline save reads it)");
  printSectionList(*sections.value(), output);
  output.value(toJSON(*sections.value()));
  return exitSuccess;
}

// Downloads a report in three steps that depend on each other: the component gives its type, the
// type is needed to ask for the record count, and the count is needed to create the downloader.
// Its progress is printed page by page until the download completes, fails or runs out of time.
int offlineReport(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string path = offlinePath(options, options.reportLinkName);
  const std::string step = "offline report " + path;
  auto found = fetchNamedComponents(session, options, Application(options.appWorkspace, options.appLinkName),
                                    {options.reportLinkName});
  if (auto error = found.error()) {
    // The components' reader cannot read the platform's refusal of an app, an environment or a
    // demo user it does not have: the app's sections say it.
    if (auto status = demoAppNotThere(session, options, step, output)) return *status;
    return output.error(step, *error);
  }
  if (found.value().empty())
    return output.fail(exitUnexpectedAnswer, step + ": the app has no component " + options.reportLinkName);
  const Component& component = found.value().front();
  auto total = session.await<std::int64_t>([&](ResultCompletion<std::int64_t> done) {
    OMReportAPIService::fetchTotalRecordsCount(demoReportInfo(options, component.type()),
                                               demoReportConfiguration(std::nullopt), std::move(done));
  });
  if (auto error = total.error()) return output.error(step + " (record count)", *error);

  // Chooses the wording and a JSON field here; the downloader is not told about it.
  const bool byCursor = ReportVersionManager::supportsOfflineCursorFetch();
  output.heading("Downloading " + path + " for offline use (" + countedWords(total.value(), "record", "records") + ", " +
                 (byCursor ? "by record cursor" : "200 records a page") + ")");
  auto downloader = std::make_shared<OfflineReportDownloader>(std::make_shared<Component>(component),
                                                              static_cast<int>(total.value()));
  // The blocks may still run on the default queue after the wait has ended: what they change is
  // shared with them, and once `closed` they print nothing more.
  struct Progress {
    std::mutex mutex;
    JSON pages = JSON::array();
    std::optional<Error> failure;
    int records = 0;
    // Set under the mutex just before this function ends. The progress block refers to `output`,
    // which the shared state does not keep alive, so the block must test this flag before
    // printing.
    bool closed = false;
    DemoEnd end;
  };
  auto progress = std::make_shared<Progress>();
  // Pages are numbered by the order in which they are reported. The item is built while the list
  // is still one shorter, hence the plus one; the printed line comes after the append and uses the
  // size as it is. The first report so reads page 1 in both.
  downloader->onProgress([progress, &output](int downloaded, int of) {
    const std::string queue = currentQueueName();
    std::lock_guard lock(progress->mutex);
    if (progress->closed) return;
    auto& pages = progress->pages;
    pages.push_back(JSON{{"page", pages.size() + 1}, {"downloaded", downloaded}, {"total", of}, {"queue", queue}});
    output.line("  page " + std::to_string(pages.size()) + ": " + std::to_string(downloaded) + " of " +
                countedWords(of, "record", "records") + " stored (on " + queue + ")");
  });
  // The number of records is stored before the wait is ended, since the waiting thread reads it
  // straight afterwards. The lock is given up first, because that thread wants the same mutex as
  // soon as it wakes.
  downloader->onCompleted([progress](const ListReport& report) {
    {
      std::lock_guard lock(progress->mutex);
      progress->records = static_cast<int>(report.records.size());
    }
    progress->end.finish();
  });
  downloader->onError([progress](const Error& error) {
    {
      std::lock_guard lock(progress->mutex);
      progress->failure = error;
    }
    progress->end.finish();
  });
  downloader->start();
  const bool ended = progress->end.wait(options.timeoutSeconds);
  // Held until the function returns. A progress block already printing finishes before this line
  // is passed, and one that comes later finds `closed` set.
  std::lock_guard lock(progress->mutex);
  progress->closed = true;
  if (!ended) {
    // Nobody waits for the download any more, so it is told to pause. Pages that still come in
    // after this are neither printed nor listed.
    downloader->pause();
    return output.error(step, Error(AnswerTimedOut{options.timeoutSeconds}));
  }
  if (progress->failure) return output.error(step, *progress->failure);
  const auto pages = progress->pages;
  const int records = progress->records;
  output.line("Downloaded " + countedWords(records, "record", "records") + " in " + std::to_string(pages.size()) +
              (pages.size() == 1 ? " page" : " pages"));
  output.value(JSON{{"report", path}, {"byCursor", byCursor}, {"pages", pages}, {"records", records}});
  return exitSuccess;
}

int offlineRemove(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string path = offlinePath(options, options.formLinkName);
  const std::string step = "offline remove " + path;
  const Application app(options.appWorkspace, options.appLinkName);
  // Removing needs the registered component itself, not just a name, so the app's offline
  // components are read and searched. Reports are found as well as forms: the option is called
  // `formLinkName`, but for this action it holds the name of either.
  auto kept =
      awaitPromise<std::vector<OfflineComponent>>(session, [&] { return OfflineServices::getOfflineComponents(app); });
  if (auto error = kept.error()) return output.error(step, *error);
  const auto found = std::find_if(kept.value().begin(), kept.value().end(), [&](const OfflineComponent& component) {
    return component.linkName() == options.formLinkName;
  });
  if (found == kept.value().end())
    return output.fail(exitUnexpectedAnswer, step + ": nothing of that name is kept offline");
  // The removal has no value to give, so its success is mapped to true for the wait; failure shows
  // as an error alone. `found` points into `kept`, which must live until the type has been printed
  // below.
  auto removed = awaitPromise<bool>(
      session, [&] { return OfflineServices::deleteComponentFromOffline(*found).map([] { return true; }); });
  if (auto error = removed.error()) return output.error(step, *error);
  output.line("Removed " + caseText(found->type()) + " " + path + " from offline use");
  output.value(JSON{{"removed", path}, {"kind", caseText(found->type())}});
  return exitSuccess;
}

/// The positional arguments each action takes after its name.
struct OfflineActionShape {
  const char* name;
  const char* arguments;  // as the usage shows them
  // The number of arguments after the action's name. It is checked against the command line and
  // also decides which options are filled: two give workspace and app, a third the form, report or
  // component, a fourth the entry's id.
  std::size_t count;
  bool takesValues;  // --set, --row, --file
};

// The argument check, its messages and the synopsis are all made from this table, but `runOffline`
// compares names by itself. A new action needs a row here and a branch there.
constexpr OfflineActionShape kOfflineActions[] = {
    {"save", "W APP FORM", 3, false},        {"forms", "", 0, false},
    {"add", "W APP FORM", 3, true},          {"list", "W APP FORM", 3, false},
    {"show", "W APP FORM ID", 4, false},     {"edit", "W APP FORM ID", 4, true},
    {"delete", "W APP FORM ID", 4, false},   {"sync", "", 0, false},
    {"resubmit", "W APP FORM ID", 4, false}, {"apps", "", 0, false},
    {"sections", "W APP", 2, false},         {"report", "W APP REPORT", 3, false},
    {"remove", "W APP NAME", 3, false},
};

}  // namespace

// Gives the message to show when the arguments do not fit, or nothing when they do. The options
// are written only after all checks have passed, so a refused command line leaves them unchanged.
std::optional<std::string> takeOfflineArguments(const std::vector<std::string>& positional, DemoOptions& options) {
  std::string actions;
  for (const auto& action : kOfflineActions) actions += (actions.empty() ? "" : ", ") + std::string(action.name);
  if (positional.empty()) return "offline wants an action: " + actions;
  const std::string& name = positional.front();
  const auto* shape = std::find_if(std::begin(kOfflineActions), std::end(kOfflineActions),
                                   [&](const OfflineActionShape& action) { return name == action.name; });
  if (shape == std::end(kOfflineActions)) return "offline has no action " + name + "; it has " + actions;
  const std::string usage = "offline " + name + (shape->count ? " " + std::string(shape->arguments) : "");
  // One more than the count, because the action's name is itself the first positional: `edit`
  // takes 4 arguments and so needs 5 words. For an action without arguments a mismatch means there
  // is at least one too many, which is why `positional[1]` can be read for the message.
  if (positional.size() != shape->count + 1) {
    return shape->count ? "offline " + name + " wants " + usage
                        : "offline " + name + " takes no arguments, got " + positional[1];
  }
  for (std::size_t i = 1; i < positional.size(); ++i) {
    if (!isPlainLinkName(positional[i])) {
      return "offline " + name + " wants link names and ids (letters, digits, _ and -), not \"" + positional[i] + "\"";
    }
  }
  // Values are checked both ways: an action that takes none refuses them, and `edit` without any
  // is refused as it would change nothing. `add` may go without, which stores the form as it
  // opened.
  const bool values = !options.formSetValues.empty() || !options.offlineRows.empty() || !options.offlineFiles.empty();
  if (values && !shape->takesValues) return "--set, --row and --file belong to offline add and offline edit";
  if (name == "edit" && !values) return "offline edit wants what to change: --set, --row or --file";
  for (const auto& [link, text] : options.formSetValues) {
    // LINK, or NAME.PART of a name or address field.
    const auto dot = link.find('.');
    // The link is split at its first dot and both parts are checked: "Owner.city" gives "Owner"
    // and "city". Without a dot the first part is the whole link, and the second test is skipped.
    // A link that ends in a dot leaves an empty part to be checked.
    if (!isPlainLinkName(link.substr(0, dot)) || (dot != std::string::npos && !isPlainLinkName(link.substr(dot + 1)))) {
      return "--set wants LINK=VALUE or NAME.PART=VALUE with link names (letters, digits, _ and -), not " + link + "=" +
             text;
    }
  }
  options.offlineAction = name;
  if (shape->count >= 2) {
    options.appWorkspace = positional[1];
    options.appLinkName = positional[2];
  }
  // The third argument is a report's name for `report` and goes into `formLinkName` for every
  // other action, `remove` included.
  if (shape->count >= 3) (name == "report" ? options.reportLinkName : options.formLinkName) = positional[3];
  if (shape->count >= 4) options.recordID = positional[4];
  return std::nullopt;
}

// Joins the table's rows into one line, beginning "save W APP FORM | forms | add W APP FORM";
// actions without arguments show their name alone.
std::string offlineActionSynopsis() {
  std::string text;
  for (const auto& action : kOfflineActions) {
    text += (text.empty() ? "" : " | ") + std::string(action.name) +
            (action.count ? " " + std::string(action.arguments) : "");
  }
  return text;
}

// Expects `takeOfflineArguments` to have accepted the command line and filled the options. The
// last return stands for `remove`, without comparing the name, so an action that is in the table
// but has no branch above would end up there and remove a component.
int runOffline(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const std::string& action = options.offlineAction;
  if (action == "save") return offlineSave(session, options, output);
  if (action == "forms") return offlineForms(session, output);
  if (action == "add") return offlineAdd(session, options, output);
  if (action == "list") return offlineList(session, options, output);
  if (action == "show") return offlineShow(session, options, output);
  if (action == "edit") return offlineEdit(session, options, output);
  if (action == "delete") return offlineDelete(session, options, output);
  if (action == "sync") return offlineSync(session, options, output);
  if (action == "resubmit") return offlineResubmit(session, options, output);
  if (action == "apps") return offlineApps(session, output);
  if (action == "sections") return offlineSections(session, options, output);
  if (action == "report") return offlineReport(session, options, output);
  return offlineRemove(session, options, output);
}

}  // namespace omcore::demo
