#include "omcore/offline/OfflineSync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/internal/SubFormRowCells.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/formservices/FormSubmitV2APIService.h"
#include "omcore/formservices/SubmitResponse.h"
#include "omcore/media/MediaUploadAPIServiceV2.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/OfflineFormErrorResponse.h"
#include "omcore/offline/internal/OfflineEntriesInFlight.h"
#include "omcore/offline/internal/OfflineEntryFiles.h"
#include "omcore/offline/internal/OfflineEntryRows.h"
#include "omcore/offline/internal/OfflineMediaUpload.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/URLError.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/OfflineRecordActionTable.h"

namespace omcore {

// ------------------------------------------------------------------------------------------------
// Queues

DispatchQueue OfflineSyncQueue::customQueue() {
  static const DispatchQueue queue = DispatchQueue::concurrent("com.orvo.mintara.customQueue");
  return queue;
}

DispatchQueue OfflineSyncQueue::mediaUploadSerialQueue() {
  static const DispatchQueue queue = DispatchQueue::serial("com.orvo.mintara.mediaUploadSerialQueue");
  return queue;
}

DispatchQueue OfflineSyncQueue::uploadResponseProcessQueue() {
  static const DispatchQueue queue = DispatchQueue::serial("com.orvo.mintara.uploadResponseProcessQueue");
  return queue;
}

DispatchQueue OfflineSyncQueue::mediaUploadConcurrentQueue() {
  static const DispatchQueue queue = DispatchQueue::concurrent("com.orvo.mintara.mediaUploadConcurrentQueue");
  return queue;
}

namespace {

using Prepared = std::optional<OfflineFormRecordModel>;

/// An entry of a group as prepared, held for sending while it is prepared (`inFlight` null when it
/// was not: left to its resubmission, or not prepared).
struct TakenEntry {
  Prepared prepared;
  std::shared_ptr<detail::OfflineEntryInFlight> inFlight;
};

constexpr auto kRetryDelay = std::chrono::milliseconds(500);
/// Retries after the first try: three tries in all.
constexpr int kUploadRetries = 2;

/// Uploads of the whole process go out one after another: each starts when the one before it has
/// settled, without a thread waiting in between.
class UploadLane {
 public:
  Promise<FileUploadResponse> run(std::function<Promise<FileUploadResponse>()> work) {
    std::lock_guard guard(lock_);
    Promise<FileUploadResponse> next = tail_.then(OfflineSyncQueue::mediaUploadSerialQueue(), std::move(work));
    tail_ = next.map(OfflineSyncQueue::mediaUploadSerialQueue(), [](const FileUploadResponse&) {})
                .recover(OfflineSyncQueue::mediaUploadSerialQueue(), [](const Error&) {});
    return next;
  }

 private:
  std::mutex lock_;
  Promise<void> tail_ = Promise<void>::fulfilled();
};

UploadLane& uploadLane() {
  static auto* lane = new UploadLane();  // never destroyed: uploads may settle while the process exits
  return *lane;
}

/// One upload of the entry's media, in the process-wide lane.
Promise<FileUploadResponse> uploadStoredFile(const Form& form, const FieldAccessPath& path, const Data& data,
                                             const std::string& fileName) {
  return uploadLane().run([form, path, data, fileName]() -> Promise<FileUploadResponse> {
    return detail::uploadOfflineFile(OfflineSyncQueue::mediaUploadSerialQueue(), form, path, data, fileName);
  });
}

/// One file to upload: a top-level field (no cell path) or a subform cell.
struct PendingUpload {
  std::size_t fieldIndex = 0;
  std::optional<FieldAccessPath> cellPath;
  std::optional<std::string> entryId;
  Data data;
  std::string fileName;
};

struct Restored {
  std::vector<Field> fields;
  std::vector<PendingUpload> uploads;
  /// Of the main row and the child rows the fields were restored from.
  std::string rowsFingerprint;
};

[[noreturn]] void throwUnreadableMedia(const std::string& fieldLinkName) {
  throw Error(FormError::offlineError("The file of \"" + fieldLinkName + "\" cannot be read"));
}

/// The bytes and upload name of a restored field whose column named a file; throws when the file
/// is gone or cannot be read.
std::pair<Data, std::string> mediaToUpload(const InputValues& value, const std::string& linkName) {
  auto file = detail::offlineMediaFile(detail::offlineMediaValue(value));
  if (!file) throwUnreadableMedia(linkName);
  return std::move(*file);
}

/// The bytes and upload name of a restored cell, nothing for a cell without a file; throws when
/// the cell names a file that is gone or cannot be read (a name without bytes).
std::optional<std::pair<Data, std::string>> cellToUpload(const FieldValue& cell, const std::string& linkName) {
  const MediaFieldValueProtocol* media = detail::offlineMediaValue(cell);
  if (media == nullptr) return std::nullopt;
  auto file = detail::offlineMediaFile(media);
  if (!file && media->fileName && !media->fileName->empty()) throwUnreadableMedia(linkName);
  return file;
}

/// An entry's rows as stored: its main row and the child rows of each subform field of the form,
/// in field order.
struct StoredEntryRows {
  SQLRow main;
  std::vector<std::vector<SQLRow>> children;
};

/// The entry's rows, read again in one read transaction, so that an entry rewritten since the run
/// listed it is sent wholly as its new version, never as the old main row with the new rows.
/// Nothing when it was deleted meanwhile. Rows only: its files are read after the transaction, so
/// no other reader of the connection waits for the disk.
std::optional<StoredEntryRows> readEntryRows(SQLiteConnection& db, const FormOfflineRecordSync& sync) {
  return db.transaction(TransactionMode::deferred, [&]() -> std::optional<StoredEntryRows> {
    auto current = db.selectFirst(
        sync.mainTableName,
        SQLSelect{.columns = {},
                  .where = SQLColumn<std::string>(std::string(FormOfflineTable::recordIDColumn)) == sync.mainRecordID,
                  .orderBy = {},
                  .limit = std::nullopt,
                  .offset = std::nullopt});
    if (!current) return std::nullopt;
    StoredEntryRows rows{std::move(*current), {}};
    for (const Field& field : sync.form.fields()) {
      if (field->fieldType() != FieldType::subForm) continue;
      rows.children.push_back(detail::offlineChildRows(
          db, FormOfflineTable::getSubformTableName(sync.mainTableName, *field), sync.mainRecordID));
    }
    return rows;
  });
}

/// The fields of the entry restored from its rows, its media files read now.
Restored restoreEntryRows(const FormOfflineRecordSync& sync, const StoredEntryRows& stored) {
  Restored restored;
  const SQLRow& row = stored.main;
  const std::vector<Field> definition = sync.form.fields().toVector();
  restored.fields =
      detail::restoreStoredFields(definition, row, sync.mainTableName, detail::StoredColumnReading::strict);
  std::size_t child = 0;
  for (std::size_t index = 0; index < restored.fields.size(); ++index) {
    Field& field = restored.fields[index];
    const FieldType type = field->fieldType();
    if (type == FieldType::subForm) {
      field = detail::restoreStoredRows(field, stored.children.at(child++), sync.mainTableName, false,
                                        detail::StoredColumnReading::strict);
      const auto* subForm = field.typeCast<SubFormField>();
      if (subForm == nullptr) continue;
      const auto& rows = subForm->getEntries();
      for (std::size_t row = 0; row < rows.size(); ++row) {
        for (const Field& column : subForm->fields) {
          if (!detail::isOfflineMediaKind(column->fieldType())) continue;
          const auto path = FieldAccessPath::subFormField(subForm->linkName(), rows[row].entryId, column->linkName());
          const FieldValue* cell = detail::rowCell(rows[row], path);
          if (cell == nullptr) continue;
          if (auto upload = cellToUpload(*cell, column->linkName())) {
            restored.uploads.push_back(
                {index, path, rows[row].entryId, std::move(upload->first), std::move(upload->second)});
          }
        }
      }
      continue;
    }
    if (!detail::isOfflineMediaKind(type)) continue;
    const auto text = row.get<std::optional<std::string>>(FormOfflineTable::getColumnName(*field));
    const bool hasFile = text && !text->empty();
    if (!hasFile) continue;
    auto upload = mediaToUpload(getValue(field), field->linkName());
    restored.uploads.push_back({index, std::nullopt, std::nullopt, std::move(upload.first), std::move(upload.second)});
  }
  restored.rowsFingerprint = detail::offlineEntryFingerprint(row, stored.children);
  return restored;
}

/// The entry restored for sending: strictly, so that a column that cannot be read (a password
/// that does not open) fails the entry instead of sending it without that value. Nothing when it
/// was deleted before its rows were read, or was deleted or rewritten between reading its rows and
/// its files: a file gone with it is no fault of the entry, which the next run sends as it is then
/// (the fingerprint rule of the apply).
std::optional<Restored> restoreEntry(SQLiteConnection& db, const FormOfflineRecordSync& sync) {
  auto stored = readEntryRows(db, sync);
  if (!stored) return std::nullopt;
  try {
    return restoreEntryRows(sync, *stored);
  } catch (const Error&) {
    const auto now = detail::storedOfflineEntryFingerprint(
        db, sync.mainTableName, detail::offlineChildTableNames(sync.mainTableName, sync.form.fields().toVector()),
        sync.mainRecordID);
    if (now != detail::offlineEntryFingerprint(stored->main, stored->children)) return std::nullopt;
    throw;
  }
}

/// Marks the entry failed with the failure record of "An Error Occurred", in one transaction.
Promise<void> markFailed(const std::shared_ptr<DBManager>& manager, const std::string& recordID) {
  const std::string text =
      OfflineFormErrorResponse::jsonStringFrom(FailureResponse(std::string("An Error Occurred"), {}, {}))
          .value_or(std::string());
  return manager->database().transaction(TransactionMode::exclusive, [text, recordID](SQLiteConnection& db) {
    OfflineRecordActionTable().updateStatus(db, OfflineRecordStatus::failed, text, recordID);
    detail::offlineStoreStep("status row");
  });
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Groups

std::vector<OfflineSubmitModel> offlineSubmitModels(const Form& form, const std::vector<Prepared>& prepared) {
  std::vector<OfflineSubmitModel> groups;
  for (std::size_t start = 0; start < prepared.size(); start += kOfflineBulkSubmitLimit) {
    OfflineSubmitModel model;
    model.formAccessType = FormAccessType::liveForm;
    model.form = form;
    const std::size_t end = std::min(prepared.size(), start + kOfflineBulkSubmitLimit);
    for (std::size_t i = start; i < end; ++i) {
      if (!prepared[i]) continue;
      model.formRecords.push_back(prepared[i]->form.fields().toVector());
      model.recordIDs.push_back(prepared[i]->recordID);
      model.addedLocations.push_back(prepared[i]->addedLocation);
    }
    groups.push_back(std::move(model));
  }
  return groups;
}

// ------------------------------------------------------------------------------------------------
// One entry

FormOfflineRecordSync::FormOfflineRecordSync(std::shared_ptr<DBManager> manager, Form form_, SQLRow row_,
                                             std::string tableName, std::string mainId,
                                             std::optional<Location> addedLocation_)
    : form(std::move(form_)),
      row(std::move(row_)),
      mainTableName(std::move(tableName)),
      mainRecordID(std::move(mainId)),
      addedLocation(std::move(addedLocation_)),
      manager_(detail::offlineManagerOrShared(std::move(manager))) {}

Field FormOfflineRecordSync::applyFileUploadResponse(const Field& toField, const FileUploadResponse& fileResponse) {
  const InputValues value = getValue(toField);
  if (toField->fieldType() == FieldType::image) {
    if (const auto* image = std::get_if<InputValues::ImageFieldValueCase>(&value.value)) {
      ImageFieldValue changed = image->fieldValue;
      changed.setSourcePath(detail::uploadedImageSourcePath(fileResponse.fileName));
      return setValue(toField, std::move(changed));
    }
    return toField;
  }
  if (!detail::isOfflineMediaKind(toField->fieldType())) return toField;
  if (const auto* media = std::get_if<InputValues::MediaFieldValueCase>(&value.value)) {
    MediaFieldValue changed = media->fieldValue;
    changed.setSourcePath(fileResponse.fileName);
    return setValue(toField, std::move(changed));
  }
  return toField;
}

Promise<Prepared> FormOfflineRecordSync::start() const {
  const FormOfflineRecordSync self = *this;
  const auto queue = OfflineSyncQueue::customQueue();
  Promise<std::shared_ptr<Restored>> restored(queue, [self](auto resolve, auto) {
    auto entry = restoreEntry(self.manager_->db(), self);
    resolve(entry ? std::make_shared<Restored>(std::move(*entry)) : nullptr);
  });
  // Uploads one after another, in field order, each result put into the restored fields.
  Promise<std::shared_ptr<Restored>> uploaded = restored.then(queue, [self, queue](const std::shared_ptr<Restored>& state) {
    Promise<std::shared_ptr<Restored>> chain = Promise<std::shared_ptr<Restored>>::fulfilled(state);
    if (!state) return chain;  // deleted since the run listed it: nothing to send
    for (std::size_t i = 0; i < state->uploads.size(); ++i) {
      chain = chain.then(queue, [self, i, queue](const std::shared_ptr<Restored>& current) {
        const PendingUpload& upload = current->uploads[i];
        const FieldAccessPath path = upload.cellPath ? *upload.cellPath
                                                     : FieldAccessPath::field(current->fields[upload.fieldIndex]->linkName());
        return uploadStoredFile(self.form, path, upload.data, upload.fileName)
            .map(queue, [current, i](const FileUploadResponse& response) {
              const PendingUpload& done = current->uploads[i];
              Field& field = current->fields[done.fieldIndex];
              if (!done.cellPath) {
                field = applyFileUploadResponse(field, response);
              } else if (auto* subForm = field.edit<SubFormField>()) {
                const auto row = subForm->getEntry(*done.entryId);
                const FieldValue* cell = row ? detail::rowCell(*row, *done.cellPath) : nullptr;
                if (cell != nullptr) subForm->updateEntry(*done.entryId, *done.cellPath, detail::uploadedCellValue(*cell, response));
              }
              return current;
            });
      });
    }
    return chain;
  });
  const auto manager = manager_;
  return uploaded
      .map(queue,
           [self](const std::shared_ptr<Restored>& state) -> Prepared {
             if (!state) return std::nullopt;
             Form copy = self.form;
             for (std::size_t i = 0; i < state->fields.size(); ++i) {
               copy.setField(state->fields[i], static_cast<std::int64_t>(i));
             }
             return OfflineFormRecordModel{std::move(copy), self.mainRecordID, self.addedLocation,
                                           state->rowsFingerprint};
           })
      .recover(queue, [manager, id = mainRecordID](const Error& error) -> Promise<Prepared> {
        detail::warn("offline", "entry " + id + " not prepared for sending: " + error.what());
        return markFailed(manager, id)
            .map(OfflineSyncQueue::customQueue(), []() -> Prepared { return std::nullopt; })
            .recover(OfflineSyncQueue::customQueue(), [](const Error&) -> Prepared { return std::nullopt; });
      });
}

// ------------------------------------------------------------------------------------------------
// One form

namespace {

/// Settles when every promise has settled: fulfilled when all were, else rejected with the first
/// rejection in list order.
Promise<void> allSettled(const std::vector<Promise<void>>& promises) {
  std::vector<Promise<std::optional<Error>>> outcomes;
  outcomes.reserve(promises.size());
  for (const auto& promise : promises) {
    outcomes.push_back(promise.map(OfflineSyncQueue::customQueue(), []() -> std::optional<Error> { return std::nullopt; })
                           .recover(OfflineSyncQueue::customQueue(),
                                    [](const Error& error) -> std::optional<Error> { return error; }));
  }
  return all(std::move(outcomes)).map(OfflineSyncQueue::customQueue(), [](const std::vector<std::optional<Error>>& all) {
    for (const auto& error : all) {
      if (error) throw *error;
    }
  });
}

/// Sends one group and applies its reply; `fingerprints` are its entries' rows as sent.
Promise<void> submitOfflineSubmitModel(const std::shared_ptr<DBManager>& manager, const OfflineSubmitModel& model,
                                       const std::vector<std::optional<std::string>>& fingerprints) {
  if (model.recordIDs.empty()) return Promise<void>::fulfilled();
  detail::offlineStoreStep("request sent");
  return FormSubmitV2APIService(model).executeBulkSubmit().then(
      OfflineSyncQueue::customQueue(), [manager, model, fingerprints](const std::vector<SubmitResponse>& responses) {
        detail::offlineStoreStep("reply read");
        return FormOfflineTable(manager).updateEntriesFrom(model, responses, fingerprints);
      });
}

}  // namespace

Promise<void> FormOfflineTable::offlineSubmitModel(const Form& forForm) const {
  const auto queue = OfflineSyncQueue::customQueue();
  std::string tableName;
  std::vector<SQLRow> rows;
  try {
    tableName = getTableName(forForm);
    detail::cleanOfflineMediaFolderOnce(*manager_, tableName,
                                        detail::offlineChildTableNames(tableName, forForm.fields().toVector()));
    // The main rows are read once, at the start.
    rows = manager_->db().select(tableName);
  } catch (const Error& error) {
    return Promise<void>::rejected(error);
  }
  std::vector<Promise<TakenEntry>> preparations;
  preparations.reserve(rows.size());
  Promise<void> previous = Promise<void>::fulfilled();
  const std::string databasePath = manager_->path();
  for (const SQLRow& row : rows) {
    const std::string recordID = row.get<std::string>(recordIDColumn);
    std::optional<Location> location;
    try {
      if (auto text = row.get<std::optional<std::string>>(addedLocationColumn)) location = locationFromJsonString(*text);
    } catch (const Error&) {
      location = std::nullopt;  // an unreadable location is no location
    }
    FormOfflineRecordSync sync(manager_, forForm, row, tableName, recordID, location);
    // Entries are prepared one after another, so their uploads keep field and entry order.
    Promise<TakenEntry> prepared = previous.then(queue, [sync, databasePath, queue]() -> Promise<TakenEntry> {
      auto taken = detail::takeOfflineEntryForSending(databasePath, sync.mainRecordID);
      // Its resubmission is on its way: the entry is left to it, neither sent nor marked.
      if (!taken) return Promise<TakenEntry>::fulfilled(TakenEntry{});
      return sync.start().map(queue, [taken](const Prepared& entry) {
        if (!entry) taken->release();  // not sent: nothing to wait for
        return TakenEntry{entry, entry ? taken : nullptr};
      });
    });
    previous = prepared.map(queue, [](const TakenEntry&) {});
    preparations.push_back(std::move(prepared));
  }
  std::vector<Promise<void>> groups;
  const auto manager = manager_;
  for (std::size_t start = 0; start < preparations.size(); start += kOfflineBulkSubmitLimit) {
    const std::size_t end = std::min(preparations.size(), start + kOfflineBulkSubmitLimit);
    std::vector<Promise<TakenEntry>> group(preparations.begin() + static_cast<std::ptrdiff_t>(start),
                                           preparations.begin() + static_cast<std::ptrdiff_t>(end));
    groups.push_back(all(std::move(group)).then(queue, [manager, forForm, queue](const std::vector<TakenEntry>& taken) {
      std::vector<Prepared> prepared;
      std::vector<std::shared_ptr<detail::OfflineEntryInFlight>> inFlight;
      std::vector<std::optional<std::string>> fingerprints;
      for (const TakenEntry& entry : taken) {
        prepared.push_back(entry.prepared);
        if (entry.inFlight) inFlight.push_back(entry.inFlight);
        if (entry.prepared) fingerprints.push_back(entry.prepared->rowsFingerprint);
      }
      // The group's entries are let go once its reply is applied (or it failed).
      return submitOfflineSubmitModel(manager, offlineSubmitModels(forForm, prepared).front(), fingerprints)
          .always(queue, [inFlight] {
            for (const auto& entry : inFlight) entry->release();
          });
    }));
  }
  return allSettled(groups);
}

Promise<void> FormOfflineTable::updateEntriesFrom(const OfflineSubmitModel& model,
                                                  const std::vector<SubmitResponse>& responses,
                                                  const std::vector<std::optional<std::string>>& rowsFingerprints) const {
  std::string tableName;
  std::vector<std::string> children;
  try {
    tableName = getTableName(model.form);
    children = detail::offlineChildTableNames(tableName, model.form.fields().toVector());
  } catch (const Error& error) {
    return Promise<void>::rejected(error);
  }
  // What each entry's answer says: deleted (a success), failed with a record, or nothing (no
  // answer at its position). One failure answering a group of several (a top-level error) fails
  // them all.
  struct Outcome {
    std::string recordID;
    bool success = false;
    std::optional<std::string> failure;
    /// The entry's rows as sent; a success deletes the entry only when they still match.
    std::optional<std::string> sentRows;
  };
  std::vector<Outcome> outcomes;
  const bool oneFailureForAll = responses.size() == 1 && !responses.front().isSuccess() && model.recordIDs.size() > 1;
  for (std::size_t i = 0; i < model.recordIDs.size(); ++i) {
    const SubmitResponse* answer =
        oneFailureForAll ? &responses.front() : (i < responses.size() ? &responses[i] : nullptr);
    if (answer == nullptr) continue;
    Outcome outcome{model.recordIDs[i], answer->isSuccess(), std::nullopt,
                    i < rowsFingerprints.size() ? rowsFingerprints[i] : std::nullopt};
    if (const auto* failure = answer->failureResponse()) {
      outcome.failure = OfflineFormErrorResponse::jsonStringFrom(*failure).value_or(std::string());
    }
    outcomes.push_back(std::move(outcome));
  }
  if (outcomes.empty()) return Promise<void>::fulfilled();
  auto files = std::make_shared<std::vector<std::string>>();
  return manager_->database()
      .transaction(TransactionMode::exclusive,
                   [tableName, children, outcomes, files](SQLiteConnection& db) {
                     const OfflineRecordActionTable status;
                     const SQLColumn<std::string> mainID{std::string(mainRecordIDColumn)};
                     const SQLColumn<std::string> id{std::string(recordIDColumn)};
                     for (const Outcome& outcome : outcomes) {
                       if (outcome.success && outcome.sentRows &&
                           detail::storedOfflineEntryFingerprint(db, tableName, children, outcome.recordID) !=
                               outcome.sentRows) {
                         // Rewritten (or deleted) while its group was in flight: the platform has
                         // the version sent; the new one stays pending for the next run.
                         continue;
                       }
                       if (outcome.success) {
                         for (auto& name : detail::offlineEntryFiles(db, tableName, children, outcome.recordID)) {
                           files->push_back(name);
                         }
                         for (const auto& child : children) {
                           if (db.tableExists(child)) db.remove(child, mainID == outcome.recordID);
                           detail::offlineStoreStep("removed");
                         }
                         db.remove(tableName, id == outcome.recordID);
                         detail::offlineStoreStep("removed");
                         status.remove(db, outcome.recordID);
                         detail::offlineStoreStep("removed");
                       } else if (outcome.failure) {
                         status.updateStatus(db, OfflineRecordStatus::failed, *outcome.failure, outcome.recordID);
                         detail::offlineStoreStep("status row");
                       }
                     }
                   })
      .then([tableName, files] { detail::removeOfflineMediaFiles(tableName, *files); });
}

// ------------------------------------------------------------------------------------------------
// A run

namespace {

std::atomic<bool>& submissionInProgress() {
  static std::atomic<bool> flag{false};
  return flag;
}

/// One form's chain: nothing for a form without stored entries; else the form rebuilt from its
/// stored meta and its entries sent.
Promise<void> submitRecordsAdded(const std::shared_ptr<DBManager>& manager, const FormInfo& in) {
  const auto queue = OfflineSyncQueue::customQueue();
  return Promise<bool>(queue,
                       [manager, in](auto resolve, auto) {
                         const std::string table =
                             FormOfflineTable::getTableName(in.workSpaceName(), in.appLinkName(), in.linkName());
                         SQLiteConnection& db = manager->db();
                         resolve(db.tableExists(table) && db.count(table) > 0);
                       })
      .then(queue, [manager, in, queue](bool hasEntries) -> Promise<void> {
        if (!hasEntries) return Promise<void>::fulfilled();
        return fetchComponentMeta(manager, in)
            .then(queue,
                  [in](const std::pair<Data, Component>& meta) -> Promise<Form> {
                    const std::string text(meta.first.begin(), meta.first.end());
                    auto parsed = FormParser().parseForm(text, in);
                    if (!parsed) throw Error(CommonError::responseError(ResponseError::invalidJSON));
                    return *parsed;
                  })
            .then(queue, [manager](const Form& form) { return FormOfflineTable(manager).offlineSubmitModel(form); });
      });
}

}  // namespace

FormOfflineHandler::FormOfflineHandler(std::shared_ptr<DBManager> dbManager_)
    : dbManager(detail::offlineManagerOrShared(std::move(dbManager_))) {}

bool FormOfflineHandler::isRecordSubmissionInProgress() { return submissionInProgress().load(); }

void FormOfflineHandler::syncOfflineRecords(std::function<void()> completion) const {
  bool expected = false;
  if (!submissionInProgress().compare_exchange_strong(expected, true)) return;
  const auto manager = dbManager;
  const auto queue = OfflineSyncQueue::customQueue();
  // The forms' own entry tables, as recorded: never a saved report's records table.
  fetchFormsWithEntryTables(manager)
      .then(queue,
            [manager](const std::vector<FormInfo>& forms) {
              std::vector<Promise<void>> chains;
              chains.reserve(forms.size());
              for (const FormInfo& form : forms) {
                chains.push_back(submitRecordsAdded(manager, form).recover(
                    OfflineSyncQueue::customQueue(), [link = form.linkName()](const Error& error) {
                      detail::warn("offline", "entries of \"" + link + "\" not synchronised: " + error.what());
                    }));
              }
              return allSettled(chains);
            })
      .recover(queue,
               [](const Error& error) {
                 detail::warn("offline", std::string("entries not synchronised: ") + error.what());
               })
      .always(Promises::defaultQueue(),
              [completion = std::move(completion)] {
                submissionInProgress().store(false);
                if (completion) completion();
              })
      .discardResult();
}

// ------------------------------------------------------------------------------------------------
// Uploads shared with the failed entry's resubmission

const MediaFieldValueProtocol* detail::offlineMediaValue(const InputValues& value) {
  if (const auto* media = std::get_if<InputValues::MediaFieldValueCase>(&value.value)) return &media->fieldValue;
  if (const auto* image = std::get_if<InputValues::ImageFieldValueCase>(&value.value)) return &image->fieldValue;
  return nullptr;
}

const MediaFieldValueProtocol* detail::offlineMediaValue(const FieldValue& cell) {
  if (const auto* media = std::get_if<MediaFieldValue>(&cell)) return media;
  if (const auto* image = std::get_if<ImageFieldValue>(&cell)) return image;
  return nullptr;
}

std::optional<std::pair<Data, std::string>> detail::offlineMediaFile(const MediaFieldValueProtocol* media) {
  if (media == nullptr || !media->fileData) return std::nullopt;
  return std::make_pair(*media->fileData, media->fileName && !media->fileName->empty() ? *media->fileName
                                                                                       : std::string("default"));
}

bool detail::isOfflineMediaKind(FieldType type) {
  return type == FieldType::image || type == FieldType::fileUpload || type == FieldType::signature ||
         type == FieldType::audio || type == FieldType::video;
}

bool detail::isUploadTimeout(const Error& error) {
  if (error == CommonError::networkError(NetworkError::timeout)) return true;
  return error.is<URLError>() && error.as<URLError>().code == URLError::timedOut;
}

Promise<FileUploadResponse> detail::uploadOfflineFile(const DispatchQueue& queue, const Form& form,
                                                      const FieldAccessPath& path, const Data& data,
                                                      const std::string& fileName) {
  return retry(queue, kUploadRetries, kRetryDelay, isUploadTimeout,
               [component = form.component(), path, data, fileName]() -> Promise<FileUploadResponse> {
                 detail::offlineStoreStep("upload");
                 return MediaUploadAPIServiceV2(component, FormAccessType::liveForm, path, data, fileName, std::nullopt,
                                                std::nullopt, std::nullopt, std::nullopt,
                                                std::weak_ptr<FormUploadResponseProtocol>())
                     .execute();
               });
}

std::string detail::uploadedImageSourcePath(const std::string& fileName) {
  const std::string prefix(FormOfflineTable::sharedImageSourcePathPrefix);
  return asciiLowercased(fileName).find(asciiLowercased(prefix)) != std::string::npos ? fileName : prefix + fileName;
}

FieldValue detail::uploadedCellValue(FieldValue cell, const FileUploadResponse& response) {
  if (auto* image = std::get_if<ImageFieldValue>(&cell)) {
    image->setSourcePath(uploadedImageSourcePath(response.fileName));
  } else if (auto* media = std::get_if<MediaFieldValue>(&cell)) {
    media->setSourcePath(response.fileName);
  }
  return cell;
}

}  // namespace omcore
