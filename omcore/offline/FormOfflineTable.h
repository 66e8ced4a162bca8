#pragma once

#include <map>
#include <memory>
#include <tuple>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/offline/OfflineRecord.h"
#include "omcore/reference/Choice.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/SQLiteConnection.h"

namespace omcore {

class DBManager;
class Form;
class SubmitResponse;
struct OfflineSubmitModel;

/// The tables that keep the entries a user submits while a form is offline, until they are sent:
/// one main table per form (one row per entry), one child table per subform field (one row per
/// subform row), one status row per entry in "om_offline_record_action", and the entries' media as
/// files in "<Documents>/OMCoreFramework/<main table>/".
///
/// Names. The main table is the form's workspace, application and link name, each escaped as the
/// lookup-data tables escape their parts ("-" → "--", "_" → "-_") and joined by "_": "acme",
/// "crm", "lead" give "acme_crm_lead", and no two forms share a table. A child table is the main
/// table, "_" and the subform's component id; a column the field's escaped link name, "_" and its
/// component id ("Email_12"). A part that is empty or holds any other character is refused with
/// `FormError::offlineError("Invalid Table Name")` before any SQL runs.
///
/// Every column is TEXT: plain text, "true"/"false", compact JSON for choices, name and address,
/// URL and phone values, the path below Documents for media, and the empty text (never NULL) for
/// no value. A password is never stored in the clear: it is sealed with the host's
/// `MintaraConfiguration::offlinePasswordKey` (see `sealPassword`) and opened by the one reader of
/// stored columns, `columnText`; a password that does not open is an unreadable column.
///
/// Writes (saving a form's meta with its tables, storing, updating and deleting an entry, dropping
/// a form's tables) are each one exclusive transaction on the manager's promise-based database,
/// every statement on that transaction's connection. Media files are written whole before the
/// transaction that names them, and removed after it when it rolled back, or when the commit made
/// them unreferenced (a deleted entry, a replaced value, a dropped form). The first write of a
/// table's entries in a process also removes the files of its folder that no row names (left by a
/// crash between a file and its transaction).
///
/// Reads run on the manager's synchronous connection on the caller's thread.
class OMCORE_API FormOfflineTable {
 public:
  static constexpr std::string_view recordIDColumn = "om_record_id";
  static constexpr std::string_view mainRecordIDColumn = "om_main_record_id";
  static constexpr std::string_view addedLocationColumn = "om_added_location";

  /// A table store on `manager` (the shared manager by default).
  explicit FormOfflineTable(std::shared_ptr<DBManager> manager = nullptr);

  // ------------------------------------------------------------------------------------------
  // Names (no database).

  /// The form's main table; throws `FormError::offlineError("Invalid Table Name")`.
  static std::string getTableName(const Form& from);
  static std::string getTableName(std::string_view workSpaceName, std::string_view appLinkName,
                                  std::string_view linkName);
  /// The child table of a subform field below `tableName`.
  static std::string getSubformTableName(const std::string& tableName, const FieldProtocol& subformField);
  /// The field's column; throws as `getTableName`.
  static std::string getColumnName(const FieldProtocol& from);
  /// "OMCoreFramework/" + table + "/" + file name.
  static std::string getMediaPathForInsert(const std::string& tableName, const std::string& fileName);

  /// The fields that get a column: all but auto-number, subform, notes and section, in order.
  static std::vector<Field> mainFormFields(const std::vector<Field>& fields);
  /// The subform fields, in order: each gets a child table.
  static std::vector<Field> subformFields(const std::vector<Field>& fields);

  // ------------------------------------------------------------------------------------------
  // Tables.

  /// Creates the table when it does not exist ("om_record_id" TEXT PRIMARY KEY NOT NULL, and for a
  /// child table "om_main_record_id" TEXT NOT NULL), adds the columns it lacks ("om_added_location"
  /// in a main table, one per stored field), then does the same for the child table of every
  /// subform field. Runs on `db` (inside the caller's transaction, if any); existing columns are
  /// never changed or dropped. Throws `Error`.
  static void createTable(SQLiteConnection& db, const std::string& tablename, const std::vector<Field>& fields,
                          bool isSubform);
  /// The table's column names in SQLite's order; none when the table does not exist.
  static std::vector<std::string> getColumns(SQLiteConnection& db, const std::string& fortable);

  /// Stores the form's meta for offline use and creates or widens its tables, in one exclusive
  /// transaction: fulfils with false, writing nothing, when the form is not offline capable or any
  /// step fails (a failed meta write included); true when committed.
  Promise<bool> saveFormMetaForOffline(const Data& meta, const Form& of) const;
  /// The same, rejecting instead of answering false, with nothing written: with
  /// `FormError::notOfflineCapable`, the table name's error, or the database's error.
  Promise<void> saveFormMetaForOfflineReportingFailure(const Data& meta, const Form& of) const;
  /// Drops the form's main and child tables, deletes the status rows of its entries (one
  /// transaction) and then its media folder. Rejects with the database's error.
  Promise<void> deleteFormRecordTable(const Form& form) const;

  // ------------------------------------------------------------------------------------------
  // Entries.

  /// Stores the form's current values as a new pending entry: media files first, then the main
  /// row, the child rows (rows to be deleted are not stored) and the status row in one exclusive
  /// transaction. Fulfils with the entry's id; rejects, leaving no row and no file of the entry,
  /// when a file cannot be written or a statement fails, or a password cannot be sealed (no usable
  /// key: `SettingError::unusableKey`; `SealError`). A form whose entry table was never made (its
  /// definition not saved offline with its tables) rejects with `OfflineError::noRecordFound`.
  Promise<std::string> insertRecord(const Form& for_) const;
  /// Rewrites a stored entry from `fields` (the form's top-level fields): its field columns and
  /// its child rows, in one exclusive transaction; the status row and the stored location stay.
  /// Files that only the old values named are removed after the commit. An id without a row
  /// changes nothing; a table that was never made rejects with `OfflineError::noRecordFound`.
  Promise<void> updateRecord(const std::string& recordID, const std::string& forTable,
                             const std::vector<Field>& fields) const;
  /// Deletes the entry: child rows, main row and status row in one exclusive transaction, then
  /// its files. A form whose entry table was never made rejects with `OfflineError::noRecordFound`.
  Promise<void> deleteRecord(const std::string& recordID, const Form& in) const;

  // ------------------------------------------------------------------------------------------
  // Sending stored entries (OfflineSync.cpp).

  /// Reads the main rows of the form's stored entries once, prepares them one after another
  /// (`FormOfflineRecordSync`) and sends them in groups of at most ten, each group as soon as its
  /// entries are prepared, each reply applied with `updateEntriesFrom`. Settles when every group
  /// has: fulfilled, or rejected with the first group's error in order. Rejects, sending nothing,
  /// when the form has no valid table name or its entry table cannot be read.
  Promise<void> offlineSubmitModel(const Form& forForm) const;
  /// Applies a bulk reply to its group in one exclusive transaction, by position: a success deletes
  /// the entry (child rows, main row, status row; its files after the commit), a failure sets
  /// status 2 with its failure record; an entry without an answer stays as it was. One failure
  /// answering a group of several fails them all; an empty reply changes nothing.
  /// `rowsFingerprints` holds, by position, the fingerprint of each entry's rows as sent
  /// (`OfflineFormRecordModel::rowsFingerprint`): a success leaves an entry whose rows no longer
  /// match (rewritten while the group was in flight) pending with its new content. An entry
  /// without one (a shorter list, nothing) is deleted as it is.
  Promise<void> updateEntriesFrom(const OfflineSubmitModel& model, const std::vector<SubmitResponse>& responses,
                                  const std::vector<std::optional<std::string>>& rowsFingerprints = {}) const;

  // ------------------------------------------------------------------------------------------
  // Stored texts.

  /// The column text of a value (media are written as files below `tableName`'s folder by the
  /// store operations, not here: a media or image value with file data has no text of its own and
  /// throws `FormError::offlineError`).
  static std::string sqlValueFrom(const InputValues& value);
  /// {"url":…,"title":…,"linkname":…}, compact.
  static std::string getUrlFieldDictString(const std::string& url, const std::string& title,
                                           const std::string& linkname);
  /// A stored phone value as one display text: "countryCode" then "number" of a stored object
  /// (nothing when either is missing or not a text); a text beginning with "+" split at its
  /// calling code; any other text unchanged.
  static std::optional<std::string> getPhoneNumber(std::string_view from);

  // ------------------------------------------------------------------------------------------
  // Reading stored entries (on the manager's synchronous connection, values bound).

  /// Every entry of the table as a display record, in the table's order; none when the table was
  /// never made. Throws the database's errors (a column the table lacks included); one bad row
  /// ends the read.
  std::vector<OfflineRecord> fetchOfflineRecords(const std::string& tablename, const std::vector<Field>& fields) const;
  /// One display record of a row: one value per field shown on a report (subform rows as records),
  /// keyed by link name, named by display name. `tableName` finds the child tables; nothing for a
  /// subform row.
  OfflineRecord offlineRecord(const std::optional<std::string>& tableName, const SQLRow& from,
                              const std::vector<Field>& fields) const;
  /// The display records of one subform of one entry: rows of `tablename` + "_" + the component id
  /// whose "om_main_record_id" is the entry's, with the row fields of the subform field named
  /// `parentfieldlinkname` among `subformfields`.
  std::vector<OfflineRecord> fetchOfflineSubformRecords(const std::string& mainrecordId,
                                                        std::int64_t fieldBaseFormCompId, const std::string& tablename,
                                                        const std::string& parentfieldlinkname,
                                                        const std::vector<Field>& subformfields) const;
  /// The entry's row of the form's main table; nothing when there is none or the read fails (a
  /// failure goes to the diagnostics).
  std::optional<SQLRow> getRow(const std::string& ofRecordID, const Form& in) const;

  // Decoders of stored texts, shared by reading, restoring and sending. A text that is not the
  // expected JSON gives nothing; objects must hold texts only.

  /// The text of the field's column in a stored row (nothing for NULL), a password opened with the
  /// host's key: every reader of stored columns goes through it. Throws the row's error for a
  /// column it lacks and `SealError::doesNotOpen` for a password that does not open (another key,
  /// no key, changed bytes, not sealed); the error never holds the stored text or the key.
  static std::optional<std::string> columnText(const SQLRow& from, const FieldProtocol& field);
  /// The stored text of a password: "" for "", else "sealed1:" and the Base64 of the 12-byte nonce,
  /// the ciphertext and the 16-byte tag of AES-256-GCM under `key`, with the column name as
  /// associated data (a text copied into another column does not open). Throws `SealError`.
  static std::string sealPassword(const Data& key, std::string_view password, const std::string& column);
  /// The password of a stored text `sealPassword` made for `column`: "" for "". Throws
  /// `SealError::doesNotOpen` for any other text or key (none included).
  static std::string openPassword(const std::optional<Data>& key, std::string_view stored, const std::string& column);

  static std::optional<std::vector<std::map<std::string, std::string>>> getJsonDictArray(std::string_view frmo);
  static std::optional<std::map<std::string, std::string>> getJsonDict(std::string_view from);
  /// A stored choice list, "key" and "value" of each element HTML-decoded; an element lacking
  /// either makes the whole text undecodable.
  static std::optional<std::vector<Choice>> getChoicesFrom(std::string_view jsonString);
  /// A stored choice, both members required and HTML-decoded.
  static std::optional<Choice> getChoiceFrom(std::string_view jsonString);
  /// A stored URL: a JSON object's "url", "title", "linkname" (each "" when missing), or the parts
  /// of an anchor text beginning with "<a".
  static std::optional<std::tuple<std::string, std::string, std::string>> getUrlFieldTuple(std::string_view from);
  /// The Documents folder, "/", the stored relative path.
  static std::string getMediaPathForRead(const std::string& filePath);

  // ------------------------------------------------------------------------------------------
  // Restoring a stored entry into a form. Only files named "OMCoreFramework/<the main table>/
  // <one file name>" are read; another path reads as a file that is gone.

  /// The source path a restored subform image is given before its file name.
  static constexpr std::string_view sharedImageSourcePathPrefix = "/sharedBy/appLinkName/viewLinkName/fieldName/image/";

  /// The form with the entry's stored values and subform rows (the stored rows only, see
  /// `fillEntries`): a copy, the argument unchanged. No row: the form as given. A column that
  /// cannot be read leaves only its field as it was (reported to the diagnostics); a subform whose
  /// rows cannot be read keeps its rows.
  Form fillForm(const Form& form, const OfflineRecord& record) const;
  /// The form filled from a host's record: a JSON object keyed by field link name whose values
  /// are texts in the stored encodings (any other value counts as absent). Decision, media and
  /// image fields and subforms are not filled; nothing is read or written.
  static Form fillForm(const Form& form, const JSON& record);
  /// The row variant for top-level fields: one field per field given, restored or as it was.
  std::vector<Field> fillFieldsWithInputValues(const std::vector<Field>& fields, const SQLRow& from,
                                               const std::string& mainTableName) const;
  static std::vector<Field> fillFieldsWithInputValues(const std::vector<Field>& fields, const JSON& from);
  /// The subform field whose rows are the entry's child rows, as new rows (new ids each time):
  /// the rows the field held (the blank default rows of a form read as a new live form) are
  /// dropped, as the stored rows are every row the entry had. Throws the database's errors.
  Field fillEntries(const std::string& mainTableName, const Field& subformField, const std::string& mainRecordID,
                    bool isFailedEntryCase) const;
  /// A subform cell's stored value: nothing for auto-number, subform, notes and section; at worst
  /// the empty text value. Throws when the column cannot be read.
  static std::optional<FieldValue> fieldValueOf(const Field& field, const SQLRow& from,
                                                const std::string& mainTableName);
  /// An image value with a file name gets the shared prefix and the name as its source path,
  /// another media value the name itself; anything else is returned as it is.
  static FieldValue fillSourceAccessPathForMediaField(FieldValue fieldValue);

 private:
  std::shared_ptr<DBManager> manager_;
};

}  // namespace omcore
