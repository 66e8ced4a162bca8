#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/request/OfflineSubmitModel.h"
#include "omcore/media/FileUploadResponse.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Location.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/SQLiteConnection.h"

namespace omcore {

class DBManager;

/// The queues of the synchronisation, each made once on first use.
struct OMCORE_API OfflineSyncQueue {
  /// "com.orvo.mintara.customQueue", concurrent: each form's work, the entries' preparation, the
  /// building and sending of groups.
  static DispatchQueue customQueue();
  /// "com.orvo.mintara.mediaUploadSerialQueue", serial: the tries of an entry's media upload.
  static DispatchQueue mediaUploadSerialQueue();
  /// "com.orvo.mintara.uploadResponseProcessQueue", serial: the groups of a failed entry's uploads.
  static DispatchQueue uploadResponseProcessQueue();
  /// "com.orvo.mintara.mediaUploadConcurrentQueue", concurrent: a failed entry's uploads.
  static DispatchQueue mediaUploadConcurrentQueue();
};

/// One stored entry restored into a copy of its form, ready to be sent.
struct OMCORE_API OfflineFormRecordModel {
  /// The form with the entry's values, its media pointing at the uploaded files.
  Form form;
  /// The entry's "om_record_id".
  std::string recordID;
  /// Where the entry was added, when it was stored with a location.
  std::optional<Location> addedLocation;
  /// The fingerprint of the entry's rows as they were read to restore it (main row and child
  /// rows): a success deletes the entry only when its rows are still the ones sent. Nothing: not
  /// checked.
  std::optional<std::string> rowsFingerprint;
};

/// At most this many entries go in one bulk submit.
inline constexpr std::size_t kOfflineBulkSubmitLimit = 10;

/// The groups' models of a form's prepared entries, in order: `kOfflineBulkSubmitLimit` entries
/// of `prepared` per group (the last holds the rest), then the entries that could not be prepared
/// (none) dropped from each group. A group left without entries is kept (it sends nothing).
OMCORE_API std::vector<OfflineSubmitModel> offlineSubmitModels(
    const Form& form, const std::vector<std::optional<OfflineFormRecordModel>>& prepared);

/// Prepares one stored entry for sending: restores its main row and its subform rows (read now in
/// one read transaction, their fingerprint kept with the model; its media files are read after
/// that transaction) into a copy of the form over the entry store's decoders, then uploads its
/// media files one at a time, in
/// field order (a subform's cells row by row, column by column), and points each field or cell at
/// the uploaded file.
///
/// The restore is strict: unlike restoring for editing (`FormOfflineTable::fillForm`), a stored
/// column that cannot be read (a password that does not open under the host's key, a column the
/// row lacks), in the main row or a subform row, fails the entry rather than sending it without
/// that value. An entry that cannot be prepared (such a column, a media file that is missing or
/// cannot be read, an upload that fails, a subform whose rows cannot be read) is marked failed
/// (status 2, the failure record of "An Error Occurred") and stays stored, and `start()` answers
/// nothing; unless the entry was deleted or rewritten after its rows were read (a file gone with
/// it is then no fault of the entry): it is left as it is now, not marked, and `start()` answers
/// nothing. `start()` never rejects.
///
/// Nothing waits: the steps follow each other through promises. Uploads of the whole process go
/// out one at a time; each is tried up to three times, 0.5 s apart, only after
/// `NetworkError::timeout`. Images are uploaded as stored (bytes and file name).
class OMCORE_API FormOfflineRecordSync {
 public:
  FormOfflineRecordSync(std::shared_ptr<DBManager> manager, Form form, SQLRow row, std::string tableName,
                        std::string mainId, std::optional<Location> addedLocation);

  Promise<std::optional<OfflineFormRecordModel>> start() const;

  /// A media field (or cell) given the upload's reply: a file-upload, signature, audio or video
  /// value's source path becomes the reply's file name; an image's the reply's file name when it
  /// holds the image path prefix (letter case ignored), else the prefix and the name. Any other
  /// field comes back unchanged.
  static Field applyFileUploadResponse(const Field& toField, const FileUploadResponse& fileResponse);

  Form form;
  SQLRow row;
  std::string mainTableName;
  std::string mainRecordID;
  std::optional<Location> addedLocation;

 private:
  std::shared_ptr<DBManager> manager_;
};

/// The synchronisation of every form kept offline.
///
/// A run reads the forms kept offline that hold an entry table of their own, as recorded when the
/// table was made (`fetchFormsWithEntryTables`: never a saved report, whatever its names); for
/// each form with stored entries (all at once) it rebuilds
/// the form from its stored meta, reads the entries' main rows once (each entry's child rows as it
/// is prepared), prepares the entries one after another
/// (`FormOfflineRecordSync`), and sends them in bulk submits of at most ten, each group as soon as
/// its entries are prepared. Each reply is applied to its group in one exclusive transaction
/// (`FormOfflineTable::updateEntriesFrom`); a success deletes an entry only when its rows are still
/// those that were sent (an entry rewritten meanwhile stays pending with its new content).
///
/// Only one run goes at a time: a call while one runs returns at once and its completion is never
/// called. A run ends when every form's chain has settled (a failing form does not cut the others
/// short), then calls its completion once, on the promise library's default queue. Failures of a
/// form go to the diagnostics ("offline").
///
/// An entry is sent by one sender at a time: a group holds its entries from their preparation until
/// its reply is applied (a resubmission of one of them, `OfflineServices::submitFailedEntry`, is
/// refused meanwhile), and an entry whose resubmission is on its way is left to it (neither sent
/// nor marked).
class OMCORE_API FormOfflineHandler {
 public:
  explicit FormOfflineHandler(std::shared_ptr<DBManager> dbManager = nullptr);

  void syncOfflineRecords(std::function<void()> completion) const;

  /// Whether a run is going on now.
  static bool isRecordSubmissionInProgress();

  std::shared_ptr<DBManager> dbManager;
};

}  // namespace omcore
