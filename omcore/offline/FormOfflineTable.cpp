/*
 * Keeps form entries made offline in SQLite tables generated per form, and reads them back for
 * display or into form fields. A form has one main table and one child table per subform field,
 * whose rows name their entry by the main record's id. Columns hold texts, with passwords sealed;
 * media bytes go to files in a folder named after the main table, and the column holds the
 * relative path. A store writes its files first, then all rows in one exclusive transaction, and
 * removes the files again if that fails. The tables must exist, made along with the form's meta,
 * before entries are stored.
 */
#include "omcore/offline/FormOfflineTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/form/model/CompositeFieldValues.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "omcore/platform/Image.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/model/FieldCapability.h"
#include "omcore/form/model/URLUtil.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/OfflinePasswordKey.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/form/internal/SubFormRowCells.h"
#include "omcore/offline/internal/OfflineEntryFiles.h"
#include "omcore/offline/internal/OfflineEntryHooks.h"
#include "omcore/offline/internal/OfflineEntryRows.h"
#include "omcore/offline/internal/OfflineMediaUpload.h"
#include "omcore/platform/Base64.h"
#include "omcore/platform/ContainedPaths.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/SettingError.h"
#include "omcore/platform/UUID.h"
#include "omcore/platform/internal/GuardedSetting.h"
#include "omcore/reference/PhoneCodeAssetHelper.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/OfflineComponentMetaTable.h"
#include "omcore/storage/OfflineRecordActionTable.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/storage/internal/GeneratedTables.h"

namespace omcore {

namespace fs = std::filesystem;

namespace detail {

namespace {

// The setting lives inside a function, so it is constructed on first use whatever the order in
// which static objects start. While it is empty, nowMilliseconds() reads the system clock.
GuardedSetting<std::function<std::int64_t()>>& mediaClock() {
  static GuardedSetting<std::function<std::int64_t()>> clock;
  return clock;
}

// Receives the name of each point a store passes, such as "main row" or "child row". What the hook
// throws leaves through step() into the running store, so inside a transaction it acts like a
// failed statement.
GuardedSetting<std::function<void(std::string_view)>>& stepHook() {
  static GuardedSetting<std::function<void(std::string_view)>> hook;
  return hook;
}

// The main tables whose media folder this process has already gone through. `lock` guards the set
// and is also held during the folder scan itself; see cleanMediaFolderOnce().
struct CleanedFolders {
  std::mutex lock;
  std::set<std::string> tables;
};

CleanedFolders& cleanedFolders() {
  static auto* folders = new CleanedFolders();  // never destroyed: stores may run while the process exits
  return *folders;
}

}  // namespace

void setOfflineMediaClock(std::function<std::int64_t()> clock) { mediaClock().set(std::move(clock)); }

void setOfflineStoreStepHook(std::function<void(std::string_view step)> hook) { stepHook().set(std::move(hook)); }

// After this the next store of each table scans its folder again, as in a freshly started process.
// It must not run while a store has written files but not committed, since those files are named
// by no row yet.
void forgetCleanedOfflineMediaFolders() {
  std::lock_guard guard(cleanedFolders().lock);
  cleanedFolders().tables.clear();
}

}  // namespace detail

namespace {

constexpr std::string_view kMediaRoot = "OMCoreFramework";
/// Leads every sealed password text; a later format gets another version.
constexpr std::string_view kSealedPrefix = "sealed1:";

void step(std::string_view name) {
  if (auto hook = detail::stepHook().get()) hook(name);
}

std::int64_t nowMilliseconds() {
  if (auto clock = detail::mediaClock().get()) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

[[noreturn]] void throwInvalidTableName() { throw Error(FormError::offlineError("Invalid Table Name")); }

std::string escapedPart(std::string_view part) {
  auto escaped = detail::GeneratedTableNames::escapedPart(part);
  if (!escaped) throwInvalidTableName();
  return *escaped;
}

// Generated names end up inside SQL text, where they cannot be bound as parameters, so each one is
// checked as an identifier before it is used.
std::string checkedName(std::string name) {
  if (!isValidSQLIdentifier(name)) throwInvalidTableName();
  return name;
}

std::string checkedName(std::optional<std::string> name) {
  if (!name) throwInvalidTableName();
  return checkedName(std::move(*name));
}

detail::TableOwner formOwner(const Form& form) {
  return detail::TableOwner::form(form.workSpaceName, form.appLinkName, form.linkName());
}

/// Refuses, before anything is written, to write entries into a table that is not a form's entry
/// table: one of the library's, another component's, or one the library did not make. With an
/// owner, the table must be that form's own. A form whose entry table was never made (its
/// definition was not saved offline with its tables: registered for its lookup data alone, or its
/// tables dropped) is `OfflineError::noRecordFound`, so the caller hears that the form must be
/// saved offline first rather than the database's "no such table".
void requireEntryTable(SQLiteConnection& db, const std::string& table, const std::optional<detail::TableOwner>& owner) {
  // The refusal is built up front because the three branches below share it. With an owner, kind
  // and owner must both match. Without one, the recorded owner is compared with itself, so the
  // kind alone decides. Without a record, a table that exists, or a name that belongs to the
  // library, is refused.
  const Error refusal = detail::formTableTaken(table);
  if (owner) {
    detail::GeneratedTableOwners::check(db, table, detail::GeneratedTableKind::formEntries, *owner, refusal);
  } else if (const auto recorded = detail::GeneratedTableOwners::find(db, table)) {
    detail::GeneratedTableOwners::check(db, table, detail::GeneratedTableKind::formEntries, recorded->owner, refusal);
  } else if (db.tableExists(table) || detail::GeneratedTableNames::isLibraryTable(table)) {
    throw refusal;
  }
  // Past the checks a recorded table is the form's own; one not recorded is not there.
  if (!detail::GeneratedTableOwners::find(db, table) || !db.tableExists(table)) throw Error(OfflineError::noRecordFound);
}

// Decides which fields get a column. A subform is left out because its values live in a child
// table; auto numbers, notes and sections get no column at all. Storing, table creation and row
// restoring all rely on this choice, so a kind added here needs handling in each of them.
bool isStoredKind(FieldType type) {
  return type != FieldType::autoNumber && type != FieldType::subForm && type != FieldType::notes &&
         type != FieldType::section;
}

// dump() throws for text that is not UTF-8. The empty text returned then reads back as no value,
// so one bad text does not fail the whole store.
std::string compactJSON(const JSON& json) {
  try {
    return json.dump();
  } catch (const nlohmann::json::exception&) {
    // Text that is not UTF-8 cannot be JSON.
    return {};
  }
}

fs::path mediaFolder(const std::string& tableName) {
  return FileLocations::documentsDirectory() / std::string(kMediaRoot) / tableName;
}

// The path is kept relative to the documents directory, so a stored entry stays readable when that
// directory moves. For the table "acme_crm_lead" the prefix is "OMCoreFramework/acme_crm_lead/".
std::string mediaPrefix(const std::string& tableName) { return std::string(kMediaRoot) + "/" + tableName + "/"; }

/// The stored file name of a column text that names a file of the table's folder, or nothing.
std::optional<std::string> storedFileName(const std::string& tableName, const std::string& text) {
  // With the table "t", "OMCoreFramework/t/17_a.png" gives "17_a.png". The bare prefix gives
  // nothing, and neither does "OMCoreFramework/t/x/a.png", whose rest is more than one path
  // component: the result is joined to the folder for reading and deleting and must not lead out
  // of it.
  const std::string prefix = mediaPrefix(tableName);
  if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string name = text.substr(prefix.size());
  if (!isSinglePathComponent(name)) return std::nullopt;
  return name;
}

/// The files an entry's store wrote, removed again when the store does not commit.
struct MediaWrites {
  // The main table's name, for files of child rows as well: one folder holds the files of whole
  // entries.
  std::string tableName;
  std::vector<std::string> written;

  // Writes the bytes under a new name and returns the relative path for the column. An existing
  // file is not overwritten, so during an update the old rows keep their files until the
  // transaction has committed.
  std::string write(const Data& data, std::string_view name) {
    const fs::path folder = mediaFolder(tableName);
    createPrivateDirectories(folder);
    // Done after the folder exists and before a file goes in: a symbolic link between the
    // documents directory and the folder would send the file elsewhere.
    if (auto linked = checkNoSymbolicLinks(FileLocations::documentsDirectory(), folder)) throw Error(*linked);
    std::error_code status;
    if (!fs::is_directory(folder, status)) throw Error(FileError{ENOTDIR, "create folder", folder.string()});
    const std::string safeName = safeFileName(name);
    std::int64_t stamp = nowMilliseconds();
    // Two files of one name in one millisecond: the later one takes the next free stamp.
    for (int attempt = 0; attempt < 10000; ++attempt, ++stamp) {
      std::string stored = std::to_string(stamp) + "_" + safeName;
      // A name already in use is reported as EEXIST and moves the loop to the next stamp: if
      // "1000_a.png" exists, "1001_a.png" is tried. Any other failure ends the store at once,
      // since a different name would not help.
      auto failure = atomicCreate(folder / stored, data);
      if (!failure) {
        // Noted before the hook runs, so the file is removed again even when the hook throws.
        written.push_back(stored);
        step("media file");
        return FormOfflineTable::getMediaPathForInsert(tableName, stored);
      }
      if (failure->code != EEXIST) throw Error(*failure);
    }
    throw Error(FileError{EEXIST, "link", (folder / safeName).string()});
  }

  void removeAll() const { removeFiles(tableName, written); }

  // Static, because an update also uses it for files it did not write. Errors are ignored: a file
  // that is already gone, or cannot be deleted, does not turn a finished store into a failure.
  static void removeFiles(const std::string& tableName, const std::vector<std::string>& names) {
    const fs::path folder = mediaFolder(tableName);
    for (const auto& name : names) {
      std::error_code ignored;
      fs::remove(folder / name, ignored);
    }
  }
};

/// The key a store seals passwords with, wiped when the store has made its rows.
struct PasswordKey {
  // Empty when the form has no password field or the host gives no key. The type cannot be copied,
  // so the destructor wipes the one key held here, on the way out of an exception too.
  std::optional<Data> key;
  PasswordKey() = default;
  PasswordKey(const PasswordKey&) = delete;
  PasswordKey& operator=(const PasswordKey&) = delete;
  ~PasswordKey() {
    if (key) wipeSecret(*key);
  }
};

// Looks into subforms as well, at any depth, since a password column in a row needs the key just
// as one in the main form does.
bool holdsPassword(const std::vector<Field>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const Field& field) {
    if (field->fieldType() == FieldType::password) return true;
    const auto* subForm = field.typeCast<SubFormField>();
    return subForm != nullptr && holdsPassword(subForm->fields);
  });
}

/// The column text of a value; media and image values write their file through `media`.
std::string encodeValue(const InputValues& value, MediaWrites& media) {
  if (const auto* mediaValue = std::get_if<InputValues::MediaFieldValueCase>(&value.value)) {
    const auto& file = mediaValue->fieldValue;
    // Without bytes there is no file and the column stays empty, even when the value carries a
    // file name.
    if (!file.fileData) return {};
    return media.write(*file.fileData, file.fileName && !file.fileName->empty() ? *file.fileName : "default_file");
  }
  if (const auto* image = std::get_if<InputValues::ImageFieldValueCase>(&value.value)) {
    const auto& file = image->fieldValue;
    if (!file.fileData) return {};
    return media.write(*file.fileData,
                       file.fileName && !file.fileName->empty() ? *file.fileName : "default_name.png");
  }
  return FormOfflineTable::sqlValueFrom(value);
}

/// The column text of the field's value: a password sealed with `passwordKey` for `column` (a
/// store that has no key fails), any other value as `encodeValue` gives it.
std::string encodeColumn(const FieldProtocol& field, const std::string& column, const InputValues& value,
                         MediaWrites& media, const PasswordKey& passwordKey) {
  if (field.fieldType() != FieldType::password) return encodeValue(value, media);
  std::string password = FormOfflineTable::sqlValueFrom(value);
  // An empty password is stored as the empty text without a key, so a form whose password field
  // was left blank can be stored when none is configured.
  if (password.empty()) return {};
  // Fails the whole store rather than skipping the column, so the entry is not kept with its
  // password silently missing.
  if (!passwordKey.key) {
    wipeSecret(password);
    throw Error(SettingError{SettingError::Case::unusableKey, "offline password key", "",
                             "none configured: a password is never stored in the clear"});
  }
  // The plain text is wiped on both ways out, and the error is passed on after that. The sealed
  // text is tied to `column`: openPassword() has to be given the same name.
  try {
    std::string sealed = FormOfflineTable::sealPassword(*passwordKey.key, password, column);
    wipeSecret(password);
    return sealed;
  } catch (...) {
    wipeSecret(password);
    throw;
  }
}

// Collects the parts of a name or address under the raw value of their sub-field type. A choice
// without a selection leaves its key out, which compositeTexts() later reads as the empty text.
JSON compositeObject(const std::vector<SubField>& subFields) {
  JSON object = JSON::object();
  for (const SubField& subField : subFields) {
    const auto& part = subFieldProtocol(subField);
    const std::string key(rawValue(part.type));
    if (const auto* text = std::get_if<TextSubField>(&subField)) {
      object[key] = text->fieldValue.value();
    } else if (const auto* choice = std::get_if<SingleSelectChoiceSubField>(&subField)) {
      if (choice->fieldValue.selectedChoice) object[key] = choice->fieldValue.selectedChoice->value;
    }
  }
  return object;
}

std::optional<std::string> locationText(const std::optional<Location>& location) {
  // JSON has no NaN or infinity and would write them as null, so a location with such a coordinate
  // is dropped as a whole and the column stays NULL.
  if (!location || !std::isfinite(location->latitude) || !std::isfinite(location->longitude)) return std::nullopt;
  JSON object = JSON::object();
  object["lat"] = location->latitude;
  object["lon"] = location->longitude;
  return object.dump(2);
}

/// The child rows of one subform field for the entry `mainRecordID`.
std::vector<SQLRow> childRows(const SubFormField& subForm, const std::string& mainRecordID, MediaWrites& media,
                              const PasswordKey& passwordKey) {
  std::vector<SQLRow> rows;
  for (const SubFormEntry& row : subForm.getEntries()) {
    // A row the user removed is still in the field, marked as deleted; leaving it out here is what
    // removes it from storage when an entry is updated.
    if (row.entryType == SubFormEntryType::delete_) continue;
    SQLRow stored;
    for (const Field& column : subForm.fields) {
      if (!isStoredKind(column->fieldType())) continue;
      const std::string name = FormOfflineTable::getColumnName(*column);
      // In a row, every part of a composite has a cell of its own, found by a path with the part's
      // link name. They are gathered into one JSON object in one column, in the same form as
      // compositeObject() gives for the main form.
      if (const auto* composite = column.typeCast<CompositeFieldProtocol>()) {
        JSON object = JSON::object();
        for (const SubField& subField : composite->subFields) {
          const auto& part = subFieldProtocol(subField);
          const FieldValue* cell = detail::rowCell(
              row, FieldAccessPath::subFormCompositeField(column->linkName(), subForm.linkName(), row.entryId,
                                                          part.linkName));
          // A part without a cell leaves its key out instead of failing the row.
          if (cell == nullptr) continue;
          const InputValues value = getValue(*cell);
          const std::string key(rawValue(part.type));
          if (const auto* text = std::get_if<InputValues::TextFieldValueCase>(&value.value)) {
            object[key] = text->fieldValue;
          } else if (const auto* choice = std::get_if<InputValues::SingleSelectChoiceFieldValueCase>(&value.value)) {
            if (choice->fieldValue.selectedChoice) object[key] = choice->fieldValue.selectedChoice->value;
          }
        }
        stored.set(name, compactJSON(object));
        continue;
      }
      const FieldValue* cell =
          detail::rowCell(row, FieldAccessPath::subFormField(subForm.linkName(), row.entryId, column->linkName()));
      // A missing cell becomes the empty text, not NULL. Media cells write their file at this
      // point, before any transaction is open.
      stored.set(name, cell == nullptr ? std::string() : encodeColumn(*column, name, getValue(*cell), media, passwordKey));
    }
    // A fresh id on each store: child rows are replaced as a whole on update, so a row's id does
    // not identify it across updates. The main record's id set next is what ties the row to its
    // entry.
    stored.set(std::string(FormOfflineTable::recordIDColumn), UUID::make().uuidString());
    stored.set(std::string(FormOfflineTable::mainRecordIDColumn), mainRecordID);
    rows.push_back(std::move(stored));
  }
  return rows;
}

/// What one entry's statements write: its main columns and the child rows of each subform field.
struct EntryRows {
  SQLRow main;
  std::vector<std::pair<std::string, std::vector<SQLRow>>> children;
};

// Turns the fields into column texts before the database is touched. Writing media files is a side
// effect, recorded in `media`, so a caller that gets an error from here still has to call
// removeAll(). The password key lives for this call alone and is wiped on return.
EntryRows entryRows(const std::string& tableName, const std::vector<Field>& fields, const std::string& recordID,
                    MediaWrites& media) {
  PasswordKey passwordKey;
  // Asked only of forms holding a password: no other store needs the host's configuration.
  if (holdsPassword(fields)) passwordKey.key = detail::offlinePasswordKey();
  EntryRows rows;
  for (const Field& field : FormOfflineTable::mainFormFields(fields)) {
    const std::string column = FormOfflineTable::getColumnName(*field);
    rows.main.set(column, encodeColumn(*field, column, getValue(field), media, passwordKey));
  }
  for (const Field& field : FormOfflineTable::subformFields(fields)) {
    const auto* subForm = field.typeCast<SubFormField>();
    if (subForm == nullptr) continue;
    rows.children.emplace_back(FormOfflineTable::getSubformTableName(tableName, *subForm),
                               childRows(*subForm, recordID, media, passwordKey));
  }
  return rows;
}

void insertChildren(SQLiteConnection& db, const EntryRows& rows) {
  // Must run in the transaction that wrote the main row, or a failure in between would leave an
  // entry with part of its rows.
  for (const auto& [childTable, childRowsOfField] : rows.children) {
    for (const SQLRow& row : childRowsOfField) {
      db.insert(childTable, row);
      step("child row");
    }
  }
}

/// The stored file names that the rows name.
void collectFiles(const std::string& tableName, const std::vector<SQLRow>& rows, std::set<std::string>& into) {
  // Goes through all text columns without knowing the field kinds; a text counts when
  // storedFileName() recognises it as a path in this table's folder. NULLs and numbers are passed
  // over.
  for (const SQLRow& row : rows) {
    for (const auto& [column, value] : row) {
      if (const auto* text = std::get_if<std::string>(&value)) {
        if (auto name = storedFileName(tableName, *text)) into.insert(std::move(*name));
      }
    }
  }
}

/// The files one entry's rows name (main row and child rows).
std::set<std::string> entryFiles(SQLiteConnection& db, const std::string& tableName,
                                 const std::vector<std::string>& childTables, const std::string& recordID) {
  // A set, so a file named by two columns is listed once. Tables that do not exist add nothing,
  // which lets the function run for a form whose child tables are incomplete.
  std::set<std::string> files;
  if (db.tableExists(tableName)) {
    collectFiles(tableName,
                 db.select(tableName, SQLSelect{.where = SQLColumn<std::string>(std::string(FormOfflineTable::recordIDColumn)) == recordID}),
                 files);
  }
  for (const auto& child : childTables) {
    if (!db.tableExists(child)) continue;
    collectFiles(tableName,
                 db.select(child, SQLSelect{.where = SQLColumn<std::string>(std::string(FormOfflineTable::mainRecordIDColumn)) == recordID}),
                 files);
  }
  return files;
}

/// Once per table and process, before the first file is written: removes the files of the table's
/// folder that no row names (a crash between a file and its transaction leaves such files).
void cleanMediaFolderOnce(DBManager& manager, const std::string& tableName, const std::vector<std::string>& childTables) {
  auto& cleaned = detail::cleanedFolders();
  // Held for the whole scan. A second store of the same table waits here and writes its files
  // after the scan is over; without that, its new files, not yet named by a row, could be deleted
  // as leftovers.
  std::lock_guard guard(cleaned.lock);
  if (cleaned.tables.count(tableName) != 0) return;
  const fs::path folder = mediaFolder(tableName);
  std::error_code status;
  if (fs::is_directory(folder, status)) {
    // Main and child rows share the folder, so the names from all the tables must be gathered
    // before a file is judged. A child table missing from `childTables` would have its files taken
    // for leftovers.
    std::set<std::string> named;
    SQLiteConnection& db = manager.db();
    if (db.tableExists(tableName)) collectFiles(tableName, db.select(tableName), named);
    for (const auto& child : childTables) {
      if (db.tableExists(child)) collectFiles(tableName, db.select(child), named);
    }
    for (const auto& entry : fs::directory_iterator(folder, status)) {
      const std::string name = entry.path().filename().string();
      if (named.count(name) != 0) continue;
      std::error_code ignored;
      // Folders are left alone. Removing a symbolic link removes the link itself, not the file it
      // points to.
      if (entry.is_regular_file(ignored) || entry.is_symlink(ignored)) fs::remove(entry.path(), ignored);
    }
  }
  // Noted even when there is no folder yet: from now on the files in it come from this process,
  // whose stores remove their own when they fail.
  cleaned.tables.insert(tableName);
}

}  // namespace

// A null manager stands for the shared one, so callers need not look it up.
FormOfflineTable::FormOfflineTable(std::shared_ptr<DBManager> manager)
    : manager_(detail::offlineManagerOrShared(std::move(manager))) {}

// ------------------------------------------------------------------------------------------------
// Names

std::string FormOfflineTable::getTableName(std::string_view workSpaceName, std::string_view appLinkName,
                                           std::string_view linkName) {
  return checkedName(detail::GeneratedTableNames::formEntries(workSpaceName, appLinkName, linkName));
}

std::string FormOfflineTable::getTableName(const Form& from) {
  return getTableName(from.workSpaceName, from.appLinkName, from.linkName());
}

std::string FormOfflineTable::getSubformTableName(const std::string& tableName, const FieldProtocol& subformField) {
  // The name is built from the main table's name and the field's component id: the table
  // acme_crm_lead and the id 4711 give acme_crm_lead_4711.
  return checkedName(detail::GeneratedTableNames::subFormRows(tableName, subformField.formCompId()));
}

std::string FormOfflineTable::getColumnName(const FieldProtocol& from) {
  // The component id makes the column follow the field itself and not just its link name. A field
  // "Customer" with the id 40 gives Customer_40, provided that escaping leaves the link name as it
  // is.
  return checkedName(escapedPart(from.linkName()) + "_" + std::to_string(from.formCompId()));
}

std::string FormOfflineTable::getMediaPathForInsert(const std::string& tableName, const std::string& fileName) {
  return mediaPrefix(tableName) + fileName;
}

std::vector<Field> FormOfflineTable::mainFormFields(const std::vector<Field>& fields) {
  std::vector<Field> stored;
  for (const Field& field : fields) {
    if (isStoredKind(field->fieldType())) stored.push_back(field);
  }
  return stored;
}

std::vector<Field> FormOfflineTable::subformFields(const std::vector<Field>& fields) {
  std::vector<Field> subForms;
  for (const Field& field : fields) {
    if (field->fieldType() == FieldType::subForm) subForms.push_back(field);
  }
  return subForms;
}

// ------------------------------------------------------------------------------------------------
// Tables

std::vector<std::string> FormOfflineTable::getColumns(SQLiteConnection& db, const std::string& fortable) {
  std::vector<std::string> names;
  for (const SQLRow& row : db.query("SELECT name FROM pragma_table_info(?)", {SQLValue(fortable)})) {
    if (auto name = row.getIf<std::string>("name")) names.push_back(std::move(*name));
  }
  return names;
}

// Makes the table with its fixed id columns and then adds the columns that are missing, so saving
// a changed form again widens its table and keeps the stored entries. Columns of fields the form
// no longer has are not dropped.
void FormOfflineTable::createTable(SQLiteConnection& db, const std::string& tablename, const std::vector<Field>& fields,
                                   bool isSubform) {
  requireValidSQLIdentifier(tablename);
  // Every name is made (and checked) before the first statement runs.
  std::vector<std::string> wanted;
  // Where an entry was added is a property of the whole entry, so child tables do not get this
  // column.
  if (!isSubform) wanted.emplace_back(addedLocationColumn);
  for (const Field& field : mainFormFields(fields)) wanted.push_back(getColumnName(*field));
  std::vector<std::pair<std::string, std::vector<Field>>> children;
  for (const Field& field : subformFields(fields)) {
    const auto* subForm = field.typeCast<SubFormField>();
    if (subForm != nullptr) children.emplace_back(getSubformTableName(tablename, *subForm), subForm->fields);
  }

  std::vector<ColumnSpec> columns{ColumnSpec{std::string(recordIDColumn), SQLColumnType::text, true, true}};
  // Ties a child row to its entry by the main row's record id.
  if (isSubform) columns.push_back(ColumnSpec{std::string(mainRecordIDColumn), SQLColumnType::text, false, true});
  db.createTable(TableDefinition{tablename, columns});

  const std::vector<std::string> existing = getColumns(db, tablename);
  std::unordered_set<std::string> present(existing.begin(), existing.end());
  for (const std::string& column : wanted) {
    // Skips columns the table already has, and through the insert below also a name that `wanted`
    // lists twice; adding an existing column would fail the transaction.
    if (present.count(column) != 0) continue;
    // A column name cannot be a bound parameter, hence the quoting. The new columns are plain TEXT
    // and may be NULL, since ALTER TABLE gives existing rows no value for them.
    db.execute("ALTER TABLE " + quotedSQLIdentifier(tablename) + " ADD COLUMN " + quotedSQLIdentifier(column) +
               " TEXT");
    present.insert(column);
  }
  // Children come last and go through the same steps, so a subform that gained a field is widened
  // in the same way.
  for (const auto& [childTable, childFields] : children) createTable(db, childTable, childFields, true);
}

Promise<bool> FormOfflineTable::saveFormMetaForOffline(const Data& meta, const Form& of) const {
  // Turns success into true and every failure into false; a caller that needs the reason uses the
  // reporting variant.
  return saveFormMetaForOfflineReportingFailure(meta, of).map([] { return true; }).recover([](const Error&) {
    return false;
  });
}

Promise<void> FormOfflineTable::saveFormMetaForOfflineReportingFailure(const Data& meta, const Form& of) const {
  // Stops before a name is built or the database is asked, so an unsuitable form leaves no trace.
  if (!of.isOfflineCapable()) return Promise<void>::rejected(Error(FormError::notOfflineCapable()));
  std::string tableName;
  try {
    tableName = getTableName(of);
  } catch (const Error& error) {
    return Promise<void>::rejected(error);
  }
  // Component, fields and names are copied out of the form here, because the transaction may run
  // after the caller's form is gone.
  const FormComponent component = of.component();
  const std::vector<Field> fields = of.fields().toVector();
  std::vector<std::string> children;
  try {
    // Names that cannot be made are found here, so the transaction is not opened for a form that
    // could not be stored.
    children = detail::offlineChildTableNames(tableName, fields);
  } catch (const Error& error) {
    return Promise<void>::rejected(error);
  }
  return manager_->database().transaction(
      TransactionMode::exclusive, [meta, component, fields, tableName, children, owner = formOwner(of)](SQLiteConnection& db) {
        // The names are the form's, or nothing is made: a table of the library or of another
        // component is neither widened nor written.
        detail::GeneratedTableOwners::claim(db, tableName, detail::GeneratedTableKind::formEntries, owner,
                                            detail::formTableTaken(tableName));
        for (const auto& child : children) {
          detail::GeneratedTableOwners::claim(db, child, detail::GeneratedTableKind::subFormRows, owner,
                                              detail::formTableTaken(child));
        }
        // Meta and tables share the transaction: stored meta without tables would present a form
        // as available whose entries could not be inserted.
        insert(OfflineComponentMetaTable(), db, meta, component);
        createTable(db, tableName, fields, false);
      });
}

Promise<void> FormOfflineTable::deleteFormRecordTable(const Form& form) const {
  std::string tableName;
  std::vector<std::string> children;
  try {
    tableName = getTableName(form);
    children = detail::offlineChildTableNames(tableName, form.fields().toVector());
  } catch (const Error& error) {
    return Promise<void>::rejected(error);
  }
  // Carries the outcome from the transaction to the step after the commit, which decides by it
  // whether the media folder may go.
  auto owned = std::make_shared<bool>(false);
  return manager_->database()
      .transaction(TransactionMode::exclusive,
                   [tableName, children, owner = formOwner(form), owned](SQLiteConnection& db) {
                     // Only what was made for this form goes; a namesake of another component or
                     // of the library stays, with whatever it holds.
                     *owned = detail::GeneratedTableOwners::dropOwned(db, tableName, owner);
                     for (const auto& child : children) detail::GeneratedTableOwners::dropOwned(db, child, owner);
                     // The status rows go only if the main table was this form's own; otherwise
                     // they describe entries of whoever owns the table.
                     if (*owned) OfflineRecordActionTable().removeAll(db, tableName);
                   })
      .then([tableName, owned] {
        // Runs after the commit. Were the folder deleted inside the transaction, a rollback would
        // bring back rows whose files are gone.
        if (!*owned) return;
        std::error_code ignored;
        fs::remove_all(mediaFolder(tableName), ignored);
      });
}

// ------------------------------------------------------------------------------------------------
// Entries

Promise<std::string> FormOfflineTable::insertRecord(const Form& for_) const {
  // Shared, because the failure handler at the end of the promise chain needs the list of written
  // files after this function has returned.
  auto media = std::make_shared<MediaWrites>();
  EntryRows rows;
  std::string tableName;
  const std::string recordID = UUID::make().uuidString();
  try {
    tableName = getTableName(for_);
    const std::vector<Field> fields = for_.fields().toVector();
    // Has to come before the first file is written: the new files are named by no row until the
    // commit and would count as leftovers.
    cleanMediaFolderOnce(*manager_, tableName, detail::offlineChildTableNames(tableName, fields));
    media->tableName = tableName;
    rows = entryRows(tableName, fields, recordID, *media);
  } catch (const Error& error) {
    // A later field can fail after earlier ones have written their files, so whatever was written
    // so far is taken back before the error is reported.
    media->removeAll();
    return Promise<std::string>::rejected(error);
  }
  rows.main.set(std::string(recordIDColumn), recordID);
  // A missing location is stored as NULL, not as an empty text.
  rows.main.set(std::string(addedLocationColumn),
                SQLValueTraits<std::optional<std::string>>::toValue(locationText(for_.geoLocation)));
  const FormComponent component = for_.component();
  const std::string owner = component.workSpaceName(), app = component.appLinkName(), link = component.linkName(),
                    display = component.displayName();
  return manager_->database()
      .transaction(TransactionMode::exclusive,
                   [rows = std::move(rows), tableName, recordID, owner, app, link, display](SQLiteConnection& db) {
                     // Asked inside the exclusive transaction, so the table cannot change hands
                     // between the check and the inserts.
                     requireEntryTable(db, tableName, detail::TableOwner::form(owner, app, link));
                     db.insert(tableName, rows.main);
                     step("main row");
                     insertChildren(db, rows);
                     // The status row commits together with the entry, so the list of offline
                     // records and the entry table agree.
                     OfflineRecordActionTable().insert(db, recordID, owner, app, link, display, tableName);
                     step("status row");
                     return recordID;
                   })
      .catchError([media](const Error&) { media->removeAll(); });
}

// Rewrites an entry in place: the main row is updated, the child rows are all removed and inserted
// anew. The location column is not among the written ones and keeps what was stored when the entry
// was added. Old media files are deleted only after the commit.
Promise<void> FormOfflineTable::updateRecord(const std::string& recordID, const std::string& forTable,
                                             const std::vector<Field>& fields) const {
  auto media = std::make_shared<MediaWrites>();
  EntryRows rows;
  std::vector<std::string> children;
  try {
    requireValidSQLIdentifier(forTable);
    children = detail::offlineChildTableNames(forTable, fields);
    cleanMediaFolderOnce(*manager_, forTable, children);
    media->tableName = forTable;
    rows = entryRows(forTable, fields, recordID, *media);
  } catch (const Error& error) {
    media->removeAll();
    return Promise<void>::rejected(error);
  }
  // File names that no row of the entry names once the transaction is over: either those the
  // update replaced, or, when the entry does not exist, the ones just written for it.
  auto unreferenced = std::make_shared<std::vector<std::string>>();
  return manager_->database()
      .transaction(TransactionMode::exclusive,
                   [rows = std::move(rows), forTable, children, recordID, unreferenced, media](SQLiteConnection& db) {
                     requireEntryTable(db, forTable, std::nullopt);
                     const SQLColumn<std::string> id{std::string(recordIDColumn)};
                     // An unknown id is not an error: the promise succeeds, nothing is changed,
                     // and the new files are removed afterwards.
                     if (db.count(forTable, id == recordID) == 0) {
                       // Nothing to rewrite: the files written for it are not named by any row.
                       *unreferenced = media->written;
                       return;
                     }
                     // Must be read before the rows change, as it is the only record of the old
                     // files. Media with bytes is written anew on every update: with "1_a.png"
                     // before and "5_a.png" after, "1_a.png" becomes unreferenced.
                     const std::set<std::string> before = entryFiles(db, forTable, children, recordID);
                     db.update(forTable, rows.main, id == recordID);
                     step("main row");
                     const SQLColumn<std::string> mainID{std::string(mainRecordIDColumn)};
                     // Rows are not matched with their stored versions. Removing all of them first
                     // also drops those the user deleted, which childRows() leaves out.
                     for (const auto& child : children) {
                       db.remove(child, mainID == recordID);
                       step("removed");
                     }
                     insertChildren(db, rows);
                     // Read back from the database and not from the list of written files, so a
                     // name that a row still holds is kept whoever wrote it.
                     const std::set<std::string> after = entryFiles(db, forTable, children, recordID);
                     for (const auto& name : before) {
                       if (after.count(name) == 0) unreferenced->push_back(name);
                     }
                   })
      .then([forTable, unreferenced] { MediaWrites::removeFiles(forTable, *unreferenced); })
      .catchError([media](const Error&) { media->removeAll(); });
}

Promise<void> FormOfflineTable::deleteRecord(const std::string& recordID, const Form& in) const {
  std::string tableName;
  std::vector<std::string> children;
  try {
    tableName = getTableName(in);
    children = detail::offlineChildTableNames(tableName, in.fields().toVector());
  } catch (const Error& error) {
    return Promise<void>::rejected(error);
  }
  // Filled inside the transaction, while the rows can still be read, and used after the commit,
  // when the files may be deleted.
  auto files = std::make_shared<std::set<std::string>>();
  return manager_->database()
      .transaction(TransactionMode::exclusive,
                   [tableName, children, recordID, files, owner = formOwner(in)](SQLiteConnection& db) {
                     requireEntryTable(db, tableName, owner);
                     *files = entryFiles(db, tableName, children, recordID);
                     const SQLColumn<std::string> mainID{std::string(mainRecordIDColumn)};
                     for (const auto& child : children) {
                       // A child table that was never made is no obstacle to deleting the entry.
                       if (db.tableExists(child)) db.remove(child, mainID == recordID);
                       step("removed");
                     }
                     db.remove(tableName, SQLColumn<std::string>(std::string(recordIDColumn)) == recordID);
                     step("removed");
                     // The entry's status row goes in the same transaction, so no status is left
                     // for an entry that is gone.
                     OfflineRecordActionTable().remove(db, recordID);
                     step("removed");
                   })
      .then([tableName, files] {
        // Runs on success alone: after a rollback the rows are still there and so are the files
        // they name.
        MediaWrites::removeFiles(tableName, std::vector<std::string>(files->begin(), files->end()));
      });
}

// ------------------------------------------------------------------------------------------------
// Stored texts

std::string FormOfflineTable::sqlValueFrom(const InputValues& value) {
  // Gives the text form of a value without touching the disk or a key. Passwords and media pass
  // through encodeColumn() and encodeValue() first, which seal the text or write the file. The
  // decoders further down read these same forms, so a change here needs its counterpart there.
  switch (value.kind()) {
    case InputValues::Case::textFieldValue:
      return std::get<InputValues::TextFieldValueCase>(value.value).fieldValue;
    case InputValues::Case::decisionFieldValue:
      // restoredField() compares with exactly "true"; any other text restores as not ticked.
      return std::get<InputValues::DecisionFieldValueCase>(value.value).fieldValue ? "true" : "false";
    case InputValues::Case::singleSelectChoiceFieldValue: {
      const auto& selected = std::get<InputValues::SingleSelectChoiceFieldValueCase>(value.value).fieldValue.selectedChoice;
      // No selection is the empty text. That is not JSON, so a restore finds no choice and leaves
      // the field's own selection in place.
      return selected ? compactJSON(selected->encodedJSON()) : std::string();
    }
    case InputValues::Case::multiSelectChoiceFieldValue: {
      // No selected choices give "[]", which reads back as an empty selection, unlike the empty
      // text of a single choice.
      JSON list = JSON::array();
      for (const Choice& choice : std::get<InputValues::MultiSelectChoiceFieldValueCase>(value.value).fieldValue.selectedChoices) {
        list.push_back(choice.encodedJSON());
      }
      return compactJSON(list);
    }
    case InputValues::Case::compositeFieldValue:
      return compactJSON(compositeObject(std::get<InputValues::CompositeFieldValueCase>(value.value).fieldValue));
    case InputValues::Case::urlFieldValue: {
      const auto& url = std::get<InputValues::UrlFieldValueCase>(value.value);
      return getUrlFieldDictString(url.url, url.title, url.linkName);
    }
    case InputValues::Case::phoneNumberFieldValue: {
      const auto& phone = std::get<InputValues::PhoneNumberFieldValueCase>(value.value);
      JSON object = JSON::object();
      object["countryCode"] = phone.countryCode;
      object["number"] = phone.number;
      return compactJSON(object);
    }
    case InputValues::Case::crmFieldValue: {
      // Nothing reads this column back; the record's id and display text describe it.
      const auto& crm = std::get<InputValues::CrmFieldValueCase>(value.value).value;
      if (!crm) return {};
      JSON object = JSON::object();
      object["id"] = crm->id;
      object["value"] = crm->value;
      return compactJSON(object);
    }
    // These kinds have no text of their own here. For media and image values encodeValue() has
    // already returned the file's path before it gets to this function.
    case InputValues::Case::mediaFieldValue:
    case InputValues::Case::imageFieldValue:
    case InputValues::Case::arFieldValue:
    case InputValues::Case::noValueFound:
      return {};
  }
  return {};
}

std::string FormOfflineTable::getUrlFieldDictString(const std::string& url, const std::string& title,
                                                    const std::string& linkname) {
  JSON object = JSON::object();
  object["url"] = url;
  object["title"] = title;
  object["linkname"] = linkname;
  return compactJSON(object);
}

// Accepts three forms. The stored object {"countryCode":"+49","number":"301234"} gives
// "+49301234"; a text that starts with "+" is split by the phone code table and joined again;
// everything else comes back unchanged.
std::optional<std::string> FormOfflineTable::getPhoneNumber(std::string_view from) {
  // With exceptions switched off, text that is not JSON gives a discarded value, which is no
  // object, and falls through to the plain forms.
  const JSON parsed = JSON::parse(from, nullptr, false);
  if (parsed.is_object()) {
    const auto countryCode = parsed.find("countryCode");
    const auto number = parsed.find("number");
    // An object that lacks a part, or holds one that is not text, is unreadable; it is not shown
    // as a raw phone number.
    if (countryCode == parsed.end() || number == parsed.end() || !countryCode->is_string() || !number->is_string()) {
      return std::nullopt;
    }
    return countryCode->get<std::string>() + number->get<std::string>();
  }
  if (!from.empty() && from.front() == '+') {
    const ParsedPhoneNumber parts = PhoneCodeAssetHelper::parse(from);
    return parts.callingCode ? parts.callingCode->value + parts.phoneNumber : parts.phoneNumber;
  }
  return std::string(from);
}

// ------------------------------------------------------------------------------------------------
// Decoders

std::string FormOfflineTable::sealPassword(const Data& key, std::string_view password, const std::string& column) {
  // The empty text is kept as it is, so "no password" can be told from a sealed one and read
  // without a key. The column's name goes into the sealing, and opening needs the same name.
  if (password.empty()) return {};
  Data sealed = sealAES256GCM(key, password, column);
  return std::string(kSealedPrefix) + base64Encode(sealed);
}

std::string FormOfflineTable::openPassword(const std::optional<Data>& key, std::string_view stored,
                                           const std::string& column) {
  if (stored.empty()) return {};
  // A text without the prefix is refused instead of being passed through as the password. The
  // prefix also names the format, so a reader can tell versions apart before decoding.
  if (stored.substr(0, kSealedPrefix.size()) != kSealedPrefix) {
    throw Error(SealError{SealError::Case::doesNotOpen, "not a sealed text"});
  }
  const auto sealed = base64Decode(stored.substr(kSealedPrefix.size()));
  if (!sealed) throw Error(SealError{SealError::Case::doesNotOpen, "not a sealed text"});
  // Checked last: a damaged text is reported as such even when no key is configured.
  if (!key) throw Error(SealError{SealError::Case::doesNotOpen, "no key configured"});
  return openAES256GCM(*key, *sealed, column);
}

std::optional<std::string> FormOfflineTable::columnText(const SQLRow& from, const FieldProtocol& field) {
  const std::string column = getColumnName(field);
  // Distinguishes NULL from the empty text: a column added after the row was stored has no value,
  // while a field left blank has an empty one.
  auto text = from.get<std::optional<std::string>>(column);
  // Returns before the key is asked for, so rows without a filled password can be read on a host
  // that has configured none.
  if (!text || field.fieldType() != FieldType::password || text->empty()) return text;
  PasswordKey passwordKey;
  passwordKey.key = detail::offlinePasswordKey();
  return openPassword(passwordKey.key, *text, column);
}

// All or nothing: one value that is not text, as in {"a":"x","b":1}, makes the whole object
// unreadable, so callers do not work with half of it.
std::optional<std::map<std::string, std::string>> FormOfflineTable::getJsonDict(std::string_view from) {
  const JSON json = JSON::parse(from, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  std::map<std::string, std::string> texts;
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string()) return std::nullopt;
    texts[key] = value.get<std::string>();
  }
  return texts;
}

// An empty list is a result with no elements, not a failure; callers depend on that to tell a
// cleared selection from an unreadable column.
std::optional<std::vector<std::map<std::string, std::string>>> FormOfflineTable::getJsonDictArray(std::string_view frmo) {
  const JSON json = JSON::parse(frmo, nullptr, false);
  if (!json.is_array()) return std::nullopt;
  std::vector<std::map<std::string, std::string>> list;
  for (const JSON& element : json) {
    if (!element.is_object()) return std::nullopt;
    // The element is written out and parsed again so that the rule of getJsonDict(), texts alone,
    // holds for each element too.
    auto texts = getJsonDict(element.dump());
    if (!texts) return std::nullopt;
    list.push_back(std::move(*texts));
  }
  return list;
}

namespace {

std::optional<Choice> choiceOf(const std::map<std::string, std::string>& object) {
  const auto key = object.find("key");
  const auto value = object.find("value");
  if (key == object.end() || value == object.end()) return std::nullopt;
  // Key and value are freed of HTML entities here, so a stored ampersand entity is shown as an
  // ampersand.
  return Choice::undecoded(String::decodingHTMLEntities(key->second), String::decodingHTMLEntities(value->second));
}

}  // namespace

std::optional<std::vector<Choice>> FormOfflineTable::getChoicesFrom(std::string_view jsonString) {
  auto list = getJsonDictArray(jsonString);
  if (!list) return std::nullopt;
  std::vector<Choice> choices;
  for (const auto& element : *list) {
    auto choice = choiceOf(element);
    // One element without a key or a value rejects the list: a shortened selection would look like
    // the user's own.
    if (!choice) return std::nullopt;
    choices.push_back(std::move(*choice));
  }
  return choices;
}

std::optional<Choice> FormOfflineTable::getChoiceFrom(std::string_view jsonString) {
  auto object = getJsonDict(jsonString);
  if (!object) return std::nullopt;
  return choiceOf(*object);
}

// Reads two forms, the stored JSON object and an HTML anchor, and gives the parts in the order
// url, title, link name. Plain text that is neither gives nothing.
std::optional<std::tuple<std::string, std::string, std::string>> FormOfflineTable::getUrlFieldTuple(
    std::string_view from) {
  if (auto object = getJsonDict(from)) {
    const auto part = [&](const char* key) {
      const auto found = object->find(key);
      // A missing key is the empty text, so any object made of texts counts as a url value, even
      // an empty one.
      return found == object->end() ? std::string() : found->second;
    };
    return std::make_tuple(part("url"), part("title"), part("linkname"));
  }
  if (from.substr(0, 2) == "<a") {
    if (auto anchor = URLUtil::url(from)) {
      return std::make_tuple(anchor->url, anchor->title.value_or(""), anchor->linkName.value_or(""));
    }
  }
  return std::nullopt;
}

std::string FormOfflineTable::getMediaPathForRead(const std::string& filePath) {
  // Joins the texts without checking them. For paths out of the database displayedMediaPath() does
  // the checks before it calls this.
  return FileLocations::documentsDirectory().string() + "/" + filePath;
}

// ------------------------------------------------------------------------------------------------
// Reading

namespace {

using ShownValue = OfflineRecordValue::Value;

std::string joinedParts(const std::optional<std::map<std::string, std::string>>& object,
                        std::initializer_list<const char*> keys, const char* separator) {
  if (!object) return {};
  std::string joined;
  bool first = true;
  for (const char* key : keys) {
    const auto found = object->find(key);
    // A missing key adds neither a text nor a separator: with "first_name" and "last_name" alone,
    // Ada and Lovelace give "Ada Lovelace".
    if (found == object->end()) continue;
    if (!first) joined += separator;
    joined += found->second;
    first = false;
  }
  return joined;
}

/// A stored media path as a full path, when it stays below the entries' media root.
std::optional<std::string> displayedMediaPath(const std::string& text) {
  const std::string prefix = std::string(kMediaRoot) + "/";
  // The column could hold any text, so it has to start below the media root and, by the next
  // check, stay inside the documents directory before it is handed out as a path.
  if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  if (!containedPath(FileLocations::documentsDirectory(), text)) return std::nullopt;
  return FormOfflineTable::getMediaPathForRead(text);
}

// Turns a column's text into what a report shows, by the field's kind, undoing the forms
// sqlValueFrom() writes. Text that does not read as its kind's form is shown as empty, so raw JSON
// does not reach the user.
ShownValue displayValue(FieldType type, const std::string& text) {
  switch (type) {
    case FieldType::dropdown:
    case FieldType::radio:
    case FieldType::crm:
    case FieldType::usersSingleSelect:
    case FieldType::integration:
    case FieldType::picklist:
    case FieldType::newRadio: {
      const auto choice = FormOfflineTable::getChoiceFrom(text);
      return ShownValue::text(choice ? choice->value : std::string());
    }
    case FieldType::multiselect:
    case FieldType::checkbox:
    case FieldType::usersMultiSelect: {
      // Values are joined with a comma and no blank, so the choices Red and Blue show as
      // "Red,Blue".
      std::string joined;
      if (const auto choices = FormOfflineTable::getChoicesFrom(text)) {
        bool first = true;
        for (const auto& choice : *choices) {
          if (!first) joined += ",";
          joined += choice.value;
          first = false;
        }
      }
      return ShownValue::text(joined);
    }
    case FieldType::name:
      return ShownValue::text(
          joinedParts(FormOfflineTable::getJsonDict(text), {"prefix", "first_name", "last_name", "suffix"}, " "));
    case FieldType::address:
      return ShownValue::text(joinedParts(FormOfflineTable::getJsonDict(text),
                                           {"address_line_1", "address_line_2", "district_city", "state_province",
                                            "postal_code", "country"},
                                           ","));
    case FieldType::url: {
      const auto url = FormOfflineTable::getUrlFieldTuple(text);
      if (!url) return ShownValue::text("");
      return ShownValue::link(std::get<0>(*url), std::get<1>(*url), std::get<2>(*url));
    }
    case FieldType::phoneNumber:
      return ShownValue::text(FormOfflineTable::getPhoneNumber(text).value_or(""));
    case FieldType::image:
    case FieldType::signature: {
      const auto path = text.empty() ? std::nullopt : displayedMediaPath(text);
      return path ? ShownValue::image(*path) : ShownValue::text("");
    }
    case FieldType::fileUpload:
    case FieldType::audio:
    case FieldType::video: {
      const auto path = text.empty() ? std::nullopt : displayedMediaPath(text);
      return path ? ShownValue::file(*path) : ShownValue::text("");
    }
    default:
      // The remaining kinds are stored as they are shown; a decision box therefore appears as
      // "true" or "false".
      return ShownValue::text(text);
  }
}

}  // namespace

// Builds the shown form of one row, for main and child rows alike. For a subform field it fetches
// the child rows, which come back through this function with no table name. The fields given must
// be those the row's table was made from, because the column names are derived from them.
OfflineRecord FormOfflineTable::offlineRecord(const std::optional<std::string>& tableName, const SQLRow& from,
                                              const std::vector<Field>& fields) const {
  OfflineRecord record;
  record.recordID = from.get<std::string>(recordIDColumn);
  const std::vector<Field> subForms = subformFields(fields);
  for (const Field& field : fields) {
    if (!isDisplayableOnReport(field)) continue;
    ShownValue value = ShownValue::text("");
    if (field->fieldType() == FieldType::subForm) {
      // The child table's name is derived from the main table's name and the field's component id;
      // `subForms` supplies the definitions of the row's columns.
      value = ShownValue::subform(fetchOfflineSubformRecords(record.recordID, field->formCompId(),
                                                              tableName.value_or(""), field->linkName(), subForms));
    } else {
      const auto text = columnText(from, *field);
      if (text) value = displayValue(field->fieldType(), *text);
    }
    OfflineRecordValue shown{field->displayName(), std::move(value)};
    // The list keeps the order of the fields, the dictionary finds a value by link name. If two
    // fields share a link name, the list holds both and the dictionary the later one.
    record.values.push_back(shown);
    record.valuesDict.insert_or_assign(field->linkName(), std::move(shown));
  }
  return record;
}

std::vector<OfflineRecord> FormOfflineTable::fetchOfflineRecords(const std::string& tablename,
                                                                 const std::vector<Field>& fields) const {
  std::vector<OfflineRecord> records;
  // A form whose entry table was never made (registered for its lookup data alone) has no entries.
  if (!manager_->db().tableExists(tablename)) return records;
  for (const SQLRow& row : manager_->db().select(tablename)) records.push_back(offlineRecord(tablename, row, fields));
  return records;
}

std::vector<OfflineRecord> FormOfflineTable::fetchOfflineSubformRecords(const std::string& mainrecordId,
                                                                        std::int64_t fieldBaseFormCompId,
                                                                        const std::string& tablename,
                                                                        const std::string& parentfieldlinkname,
                                                                        const std::vector<Field>& subformfields) const {
  const std::string childTable = checkedName(detail::GeneratedTableNames::subFormRows(tablename, fieldBaseFormCompId));
  std::vector<OfflineRecord> records;
  const auto rows = manager_->db().select(
      childTable, SQLSelect{.where = SQLColumn<std::string>(std::string(mainRecordIDColumn)) == mainrecordId});
  for (const SQLRow& row : rows) {
    for (const Field& field : subformfields) {
      const auto* subForm = field.typeCast<SubFormField>();
      // The rows were selected by component id, the definition is found by link name. Without a
      // subform of that name the rows are passed over and the result is empty.
      if (subForm == nullptr || subForm->linkName() != parentfieldlinkname) continue;
      records.push_back(offlineRecord(std::nullopt, row, subForm->fields));
    }
  }
  return records;
}

// Gives nothing for an unknown id and also when the name cannot be made or the query fails. The
// failure is written to the log, since the caller cannot tell these cases apart.
std::optional<SQLRow> FormOfflineTable::getRow(const std::string& ofRecordID, const Form& in) const {
  try {
    return manager_->db().selectFirst(
        getTableName(in), SQLSelect{.where = SQLColumn<std::string>(std::string(recordIDColumn)) == ofRecordID});
  } catch (const Error& error) {
    detail::warn("offline", std::string("error ") + error.what());
    return std::nullopt;
  }
}

// ------------------------------------------------------------------------------------------------
// Restoring

namespace {

// Maps sub-field types to the keys of the stored object. They have to agree with the raw type
// values that compositeObject() and childRows() write, or a stored part would be read as missing.
const std::vector<std::pair<SubFieldType, const char*>>& compositeKeys(FieldType type) {
  static const std::vector<std::pair<SubFieldType, const char*>> name{{SubFieldType::prefix, "prefix"},
                                                                      {SubFieldType::firstName, "first_name"},
                                                                      {SubFieldType::lastName, "last_name"},
                                                                      {SubFieldType::suffix, "suffix"}};
  static const std::vector<std::pair<SubFieldType, const char*>> address{
      {SubFieldType::addressLine1, "address_line_1"}, {SubFieldType::addressLine2, "address_line_2"},
      {SubFieldType::districtCity, "district_city"},  {SubFieldType::state, "state_province"},
      {SubFieldType::postal_code, "postal_code"},     {SubFieldType::country, "country"}};
  static const std::vector<std::pair<SubFieldType, const char*>> none;
  // Other kinds get an empty list, so compositeTexts() gives no texts for them.
  return type == FieldType::name ? name : type == FieldType::address ? address : none;
}

/// The stored text of each sub-field type of the kind: the object's text, "" for a missing key.
std::map<SubFieldType, std::string> compositeTexts(FieldType type, const std::map<std::string, std::string>& object) {
  std::map<SubFieldType, std::string> texts;
  for (const auto& [subFieldType, key] : compositeKeys(type)) {
    const auto found = object.find(key);
    texts[subFieldType] = found == object.end() ? std::string() : found->second;
  }
  return texts;
}

/// A stored media file of the entry's folder: its name and, when it can be read, its bytes.
std::pair<std::string, std::optional<Data>> storedFile(const std::string& mainTableName, const std::string& text) {
  // The name is taken from the text before the path is checked, so the field can still show which
  // file it had when the bytes cannot be read. It includes the time stamp:
  // "OMCoreFramework/t/17_a.png" gives "17_a.png".
  const auto slash = text.rfind('/');
  std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  const auto stored = storedFileName(mainTableName, text);
  if (!stored) return {std::move(name), std::nullopt};
  step("media read");
  // A symbolic link put in place of the file is not followed, so the bytes come from the media
  // folder itself. A failed read gives the name without bytes and no error.
  auto read = readFileWithoutFollowing(mediaFolder(mainTableName) / *stored);
  if (auto* data = std::get_if<Data>(&read)) return {std::move(name), std::move(*data)};
  return {std::move(name), std::nullopt};
}

bool isRestoredTextKind(FieldType type) {
  return isTextField(type) && type != FieldType::notes;
}

/// The choice field with its selection replaced by `chosen`, keeping its options and the rest of
/// its value; nothing when the text held no selection or the field holds another kind of value.
template <class Case, class Value, class Chosen, class Member>
std::optional<Field> withChosen(const Field& field, std::optional<Chosen> chosen, Member Value::*member) {
  const InputValues current = getValue(field);
  const auto* held = std::get_if<Case>(&current.value);
  if (!chosen || held == nullptr) return std::nullopt;
  Value value = held->fieldValue;
  // The member pointer lets one template serve both kinds of choice field: selectedChoice for
  // single and selectedChoices for multiple selections.
  value.*member = std::move(*chosen);
  return setValue(field, std::move(value));
}

/// The field given its stored text, or nothing when the text does not apply (the field then stays
/// as it was). `rowVariant` false is the host's record: decisions, files and choice parts stay.
std::optional<Field> restoredField(const Field& field, const std::optional<std::string>& text, bool rowVariant,
                                   const std::string& mainTableName) {
  const FieldType type = field->fieldType();
  try {
    // Text kinds are set even when there is no text: a NULL column clears the field, so the form's
    // initial value does not pass for something the user entered. The other kinds keep their value
    // in that case.
    if (isRestoredTextKind(type) || (!rowVariant && (type == FieldType::autoNumber || type == FieldType::notes))) {
      return setValue(field, text.value_or(""), false);
    }
    if (!text) return std::nullopt;
    switch (type) {
      case FieldType::decisionBox:
        // The stored "true" or "false" is applied for a database row alone; the host's record
        // leaves the tick as it is.
        if (!rowVariant) return std::nullopt;
        return setValueFor(field, InputValues::decisionFieldValue(*text == "true"));
      case FieldType::dropdown:
      case FieldType::radio:
      case FieldType::crm:
      case FieldType::usersSingleSelect:
      case FieldType::integration:
      case FieldType::picklist:
      case FieldType::newRadio: {
        return withChosen<InputValues::SingleSelectChoiceFieldValueCase>(
            field, FormOfflineTable::getChoiceFrom(*text), &SingleSelectChoiceFieldValue::selectedChoice);
      }
      case FieldType::multiselect:
      case FieldType::checkbox:
      case FieldType::usersMultiSelect: {
        return withChosen<InputValues::MultiSelectChoiceFieldValueCase>(
            field, FormOfflineTable::getChoicesFrom(*text), &MultiSelectChoiceFieldValue::selectedChoices);
      }
      case FieldType::url: {
        const auto url = FormOfflineTable::getUrlFieldTuple(*text);
        if (!url) return std::nullopt;
        return setValueFor(field, InputValues::urlFieldValue(std::get<0>(*url), std::get<1>(*url), std::get<2>(*url)));
      }
      case FieldType::phoneNumber: {
        const auto object = FormOfflineTable::getJsonDict(*text);
        // Both parts must be there as texts. A plain number that is no JSON object leaves the
        // field unchanged here; fieldValueOf() reads it for cells of a subform row.
        if (!object || !object->count("countryCode") || !object->count("number")) return std::nullopt;
        return setValueFor(field, InputValues::phoneNumberFieldValue(object->at("countryCode"), object->at("number")));
      }
      case FieldType::name:
      case FieldType::address: {
        const auto object = FormOfflineTable::getJsonDict(*text);
        const InputValues current = getValue(field);
        const auto* composite = std::get_if<InputValues::CompositeFieldValueCase>(&current.value);
        if (!object || composite == nullptr) return std::nullopt;
        const auto texts = compositeTexts(type, *object);
        // Starts from the field's current parts, so labels, options and unmatched parts survive;
        // just the values are replaced.
        std::vector<SubField> parts = composite->fieldValue;
        for (SubField& part : parts) {
          const auto found = texts.find(subFieldProtocol(part).type);
          if (found == texts.end()) continue;
          if (auto* textPart = std::get_if<TextSubField>(&part)) {
            // For a key the stored object lacked this is the empty text, so the part is cleared
            // and keeps no initial value.
            textPart->fieldValue = TextFieldValue(found->second);
          } else if (auto* choicePart = std::get_if<SingleSelectChoiceSubField>(&part); choicePart && rowVariant) {
            const auto& choices = choicePart->fieldValue.choices;
            // The options are compared by value, since that is what compositeObject() stored; the
            // match brings its key along from the form's own option.
            const auto match = std::find_if(choices.begin(), choices.end(),
                                            [&](const Choice& choice) { return choice.value == found->second; });
            if (match != choices.end()) {
              choicePart->fieldValue.selectedChoice = *match;
            } else if (!found->second.empty()) {
              // A stored prefix or country the field no longer offers is kept as it was chosen, as
              // in a subform row, instead of being replaced by the field's own selection.
              const std::string decoded = String::decodingHTMLEntities(found->second);
              choicePart->fieldValue.selectedChoice = Choice::undecoded(decoded, decoded);
            }
          }
        }
        return setValue(field, std::move(parts));
      }
      case FieldType::fileUpload:
      case FieldType::signature:
      case FieldType::audio:
      case FieldType::video: {
        // An empty column means that no file was chosen, so the field is left alone and does not
        // get a nameless file.
        if (!rowVariant || text->empty()) return std::nullopt;
        auto [name, data] = storedFile(mainTableName, *text);
        return setValue(field, MediaFieldValue(std::move(data), name));
      }
      case FieldType::image: {
        if (!rowVariant || text->empty()) return std::nullopt;
        auto [name, data] = storedFile(mainTableName, *text);
        std::optional<Data> thumbnail;
        if (data) {
          // The thumbnail is made again from the stored bytes, as a JPEG at the lowest quality,
          // because the table keeps the full image alone.
          const auto image = Image::fromData(*data);
          auto jpeg = image ? image->jpegData(0.0) : std::nullopt;
          // Bytes that are no image are their own thumbnail.
          thumbnail = jpeg ? std::move(jpeg) : data;
        }
        return setValue(field, ImageFieldValue(std::move(data), std::move(thumbnail), std::nullopt, name, std::nullopt,
                                               std::nullopt, std::nullopt));
      }
      default:
        return std::nullopt;
    }
  } catch (const Error&) {
    // The field model refused the value: the field stays as it was.
    return std::nullopt;
  }
}

/// A stored column's text as a restore reads it: a password's opened text is wiped once the
/// restore is done with it (the restored value holds its own copy).
struct RestoredColumnText {
  std::optional<std::string> text;
  // Set for password columns alone; other texts are ordinary entry data and are not wiped.
  bool secret = false;
  ~RestoredColumnText() {
    if (secret && text) wipeSecret(*text);
  }
};

bool isRowRestoredKind(FieldType type) {
  return type != FieldType::autoNumber && type != FieldType::subForm && type != FieldType::notes &&
         type != FieldType::section;
}

TextFieldValue emptyTextValue() { return TextFieldValue(std::string()); }

}  // namespace

std::vector<Field> FormOfflineTable::fillFieldsWithInputValues(const std::vector<Field>& fields, const SQLRow& from,
                                                               const std::string& mainTableName) const {
  // Lenient: a column that cannot be read, such as a password without its key, is logged and its
  // field stays as it was, so the rest of the entry is still shown.
  return detail::restoreStoredFields(fields, from, mainTableName, detail::StoredColumnReading::lenient);
}

// The host's record is keyed by link names, not by column names, and carries no files. A value
// that is not a JSON string counts as missing, which clears text fields and leaves most other
// kinds alone.
std::vector<Field> FormOfflineTable::fillFieldsWithInputValues(const std::vector<Field>& fields, const JSON& from) {
  std::vector<Field> restored;
  restored.reserve(fields.size());
  for (const Field& field : fields) {
    std::optional<std::string> text;
    if (from.is_object()) {
      const auto found = from.find(field->linkName());
      if (found != from.end() && found->is_string()) text = found->get<std::string>();
    }
    const FieldType type = field->fieldType();
    const bool handled = type != FieldType::subForm && type != FieldType::section;
    auto changed = handled ? restoredField(field, text, false, std::string()) : std::nullopt;
    // An unchanged field is added too, so the result has the same length and order as `fields`;
    // fillForm() puts the fields back by index.
    restored.push_back(changed ? std::move(*changed) : field);
  }
  return restored;
}

// Fills a copy of the form: first the main row's columns, then each subform's rows from its child
// table. If the table's name cannot be made or the row is not found, the copy comes back as the
// form was.
Form FormOfflineTable::fillForm(const Form& form, const OfflineRecord& record) const {
  Form copy = form;
  std::string mainTableName;
  try {
    mainTableName = getTableName(form);
  } catch (const Error&) {
    return copy;
  }
  const auto row = getRow(record.recordID, form);
  if (!row) return copy;
  const std::vector<Field> restored = fillFieldsWithInputValues(form.fields().toVector(), *row, mainTableName);
  // The index is the field's place in the form, which holds because the restored list keeps order
  // and length.
  for (std::size_t i = 0; i < restored.size(); ++i) copy.setField(restored[i], static_cast<std::int64_t>(i));
  for (const Field& subForm : subformFields(form.fields().toVector())) {
    try {
      // Each subform is restored in its own try block, so a child table that is missing or
      // unreadable costs its own rows and not those of the others.
      copy.setField(fillEntries(mainTableName, subForm, record.recordID, true));
    } catch (const Error& error) {
      detail::warn("offline", "rows of \"" + subForm->linkName() + "\" not restored: " + error.what());
    }
  }
  return copy;
}

Form FormOfflineTable::fillForm(const Form& form, const JSON& record) {
  Form copy = form;
  const std::vector<Field> restored = fillFieldsWithInputValues(form.fields().toVector(), record);
  // Subforms keep the rows they had: a host's record does not describe any.
  for (std::size_t i = 0; i < restored.size(); ++i) copy.setField(restored[i], static_cast<std::int64_t>(i));
  return copy;
}

// Reads one cell of a subform row as a value instead of a changed field. It sets the text on a
// copy of the column's field and takes the value back out, so the field model's own conversions
// apply. A text that does not fit gives an empty text value; nothing is returned for kinds without
// a column.
std::optional<FieldValue> FormOfflineTable::fieldValueOf(const Field& field, const SQLRow& from,
                                                         const std::string& mainTableName) {
  const FieldType type = field->fieldType();
  if (!isRowRestoredKind(type)) return std::nullopt;
  // Outside the try block on purpose: a password that cannot be opened has to reach the caller,
  // which decides by its reading mode whether to fail or to log.
  const RestoredColumnText column{columnText(from, *field), type == FieldType::password};
  const std::optional<std::string>& text = column.text;
  std::optional<Field> changed;
  try {
    if (detail::isOfflineMediaKind(type)) {
      if (text) {
        // An empty column gives a value with an empty name and no bytes, so the cell exists
        // without a file.
        auto [name, data] = text->empty() ? std::pair<std::string, std::optional<Data>>{}
                                          : storedFile(mainTableName, *text);
        if (type == FieldType::image) {
          // No thumbnail is made for a row's image, in contrast to the main form's images in
          // restoredField().
          ImageFieldValue value(std::move(data), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt);
          value.fileName = name;
          changed = setValue(field, std::move(value));
        } else {
          MediaFieldValue value(std::move(data), std::nullopt);
          value.fileName = name;
          changed = setValue(field, std::move(value));
        }
      }
    } else if (type == FieldType::phoneNumber && text && !FormOfflineTable::getJsonDict(*text)) {
      // Reached for a phone text that is not a JSON object. With a leading "+" the calling code is
      // split off by the phone code table; a number without it is set as it stands.
      if (!text->empty() && text->front() == '+') {
        const ParsedPhoneNumber parts = PhoneCodeAssetHelper::parse(*text);
        changed = setValueFor(field, InputValues::phoneNumberFieldValue(
                                         parts.callingCode ? parts.callingCode->value : std::string(), parts.phoneNumber));
      } else {
        changed = setValue(field, *text, false);
      }
    } else if (type != FieldType::name && type != FieldType::address) {
      changed = restoredField(field, text, true, mainTableName);
    }
  } catch (const Error&) {
    changed = std::nullopt;
  }
  if (changed) {
    if (auto value = InputValues::getFieldValue(getValue(*changed))) return value;
  }
  // Also the result for names and addresses, which are left out above because restoreStoredRows()
  // reads them part by part.
  return FieldValue(emptyTextValue());
}

// Fills in the source path from the file's name: images get the shared image prefix before it,
// other media the bare name. Values of other kinds, and media without a name, come back unchanged.
FieldValue FormOfflineTable::fillSourceAccessPathForMediaField(FieldValue fieldValue) {
  if (auto* image = std::get_if<ImageFieldValue>(&fieldValue)) {
    if (image->fileName && !image->fileName->empty()) {
      image->setSourcePath(std::string(sharedImageSourcePathPrefix) + *image->fileName);
    }
  } else if (auto* media = std::get_if<MediaFieldValue>(&fieldValue)) {
    if (media->fileName && !media->fileName->empty()) media->setSourcePath(*media->fileName);
  }
  return fieldValue;
}

Field FormOfflineTable::fillEntries(const std::string& mainTableName, const Field& subformField,
                                    const std::string& mainRecordID, bool isFailedEntryCase) const {
  const auto* subForm = subformField.typeCast<SubFormField>();
  if (subForm == nullptr) return subformField;
  // The rows are read here and turned into entries by restoreStoredRows(), which works on rows
  // already in hand and asks no database.
  const auto rows =
      detail::offlineChildRows(manager_->db(), getSubformTableName(mainTableName, *subForm), mainRecordID);
  return detail::restoreStoredRows(subformField, rows, mainTableName, isFailedEntryCase,
                                   detail::StoredColumnReading::lenient);
}

}  // namespace omcore

namespace omcore::detail {

namespace {

/// A text with its length before it, so that no two sequences of texts run together alike.
void appendSized(std::string& into, std::string_view text) {
  // The length keeps neighbours apart: "ab","c" gives "2:ab1:c" and "a","bc" gives "1:a2:bc",
  // where plain joining would give "abc" for both.
  into += std::to_string(text.size());
  into += ':';
  into += text;
}

// Writes the column count, then name, type letter and value of each column. The letter keeps
// equal-looking values of different types apart: the integer 1 gives "i1:1" and the text "1" gives
// "s1:1". NULL is a lone "n", so it differs from the empty text "s0:".
void appendFingerprintRow(std::string& into, const SQLRow& row) {
  into += 'R';
  into += std::to_string(row.size());
  for (const auto& [column, value] : row) {
    appendSized(into, column);
    if (std::holds_alternative<std::nullptr_t>(value)) {
      into += 'n';
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      into += 'i';
      appendSized(into, std::to_string(*integer));
    } else if (const auto* real = std::get_if<double>(&value)) {
      into += 'd';
      // JSON number text does not depend on the locale and is long enough to read back as the same
      // double, so equal values give equal texts.
      appendSized(into, JSON(*real).dump());
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      into += 's';
      appendSized(into, *text);
    } else if (const auto* bytes = std::get_if<Data>(&value)) {
      into += 'b';
      appendSized(into, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
  }
}

}  // namespace

std::shared_ptr<DBManager> offlineManagerOrShared(std::shared_ptr<DBManager> manager) {
  return manager ? std::move(manager) : DBManager::shared();
}

// The names follow the order of the fields. A fingerprint depends on that order, so callers that
// compare two of them must pass the tables in the same one.
std::vector<std::string> offlineChildTableNames(const std::string& tableName, const std::vector<Field>& fields) {
  std::vector<std::string> names;
  for (const Field& field : FormOfflineTable::subformFields(fields)) {
    names.push_back(FormOfflineTable::getSubformTableName(tableName, *field));
  }
  return names;
}

std::vector<SQLRow> offlineChildRows(SQLiteConnection& db, const std::string& childTable, const std::string& recordID) {
  const SQLColumn<std::string> mainID{std::string(FormOfflineTable::mainRecordIDColumn)};
  return db.select(childTable, SQLSelect{.where = mainID == recordID});
}

std::string offlineEntryFingerprint(const SQLRow& mainRow, const std::vector<std::vector<SQLRow>>& childRows) {
  std::string text;
  appendFingerprintRow(text, mainRow);
  for (const auto& rows : childRows) {
    // Every child table adds its mark and row count, an empty one as "T0", so a row that moves
    // from one subform to another changes the result.
    text += 'T';
    text += std::to_string(rows.size());
    for (const SQLRow& row : rows) appendFingerprintRow(text, row);
  }
  return sha256Hex(text);
}

std::optional<std::string> storedOfflineEntryFingerprint(SQLiteConnection& db, const std::string& tableName,
                                                         const std::vector<std::string>& childTables,
                                                         const std::string& recordID) {
  // Nothing means that there is no such entry, because the table or the row is missing; that
  // differs from the fingerprint of an entry with empty columns.
  if (!db.tableExists(tableName)) return std::nullopt;
  const auto mainRow = db.selectFirst(
      tableName, SQLSelect{.where = SQLColumn<std::string>(std::string(FormOfflineTable::recordIDColumn)) == recordID});
  if (!mainRow) return std::nullopt;
  std::vector<std::vector<SQLRow>> childRows;
  for (const auto& child : childTables) {
    // A missing child table stands as an empty one, which keeps the later tables in their places
    // in the fingerprint.
    childRows.push_back(db.tableExists(child) ? offlineChildRows(db, child, recordID) : std::vector<SQLRow>{});
  }
  return offlineEntryFingerprint(*mainRow, childRows);
}

// Restores a main row into the fields and keeps their order and number. The reading mode concerns
// columns that cannot be read or opened: strict passes that error on, lenient logs it and keeps
// the field. A text that the field model refuses leaves the field unchanged in both modes, since
// restoredField() catches that itself.
std::vector<Field> restoreStoredFields(const std::vector<Field>& fields, const SQLRow& mainRow,
                                       const std::string& mainTableName, StoredColumnReading reading) {
  std::vector<Field> restored;
  restored.reserve(fields.size());
  for (const Field& field : fields) {
    // These kinds have no column in the row; asking for their text would look for a column that
    // was not made.
    if (!isRowRestoredKind(field->fieldType())) {
      restored.push_back(field);
      continue;
    }
    try {
      const RestoredColumnText column{FormOfflineTable::columnText(mainRow, *field),
                                      field->fieldType() == FieldType::password};
      auto changed = restoredField(field, column.text, true, mainTableName);
      restored.push_back(changed ? std::move(*changed) : field);
    } catch (const Error& error) {
      if (reading == StoredColumnReading::strict) throw;
      warn("offline", "stored value of \"" + field->linkName() + "\" not restored: " + error.what());
      restored.push_back(field);
    }
  }
  return restored;
}

Field restoreStoredRows(const Field& subformField, const std::vector<SQLRow>& rows, const std::string& mainTableName,
                        bool isFailedEntryCase, StoredColumnReading reading) {
  Field filled = subformField;
  auto* subForm = filled.edit<SubFormField>();
  if (subForm == nullptr) return filled;
  const std::string subFormLinkName = subForm->linkName();
  // Shared by the two reading steps below. In strict mode it throws and does not return; in
  // lenient mode it logs, and the loop goes on with an empty cell.
  const auto unread = [&](const Field& column, const Error& error) {
    if (reading == StoredColumnReading::strict) throw error;
    warn("offline", "stored value of \"" + column->linkName() + "\" in a row of \"" + subFormLinkName +
                        "\" not restored: " + error.what());
  };
  std::vector<SubFormEntry> restored;
  restored.reserve(rows.size());
  for (const SQLRow& row : rows) {
    SubFormEntry entry;
    // To the form a restored row is a newly added one with a new random id. The row's stored
    // record id is not carried over, which fits with updates writing child rows under new ids.
    entry.entryType = SubFormEntryType::add;
    entry.entryId = SubFormField::generateRandomId();
    // A cell needs an entry in all three maps under the same path: its value, and that it is
    // neither hidden nor disabled.
    const auto put = [&entry](const FieldAccessPath& path, FieldValue value) {
      entry.entryFieldsHiddenInfo[path] = false;
      entry.entryFieldsDisabledInfo[path] = false;
      entry.entry.insert_or_assign(path, std::move(value));
    };
    for (const Field& column : subForm->fields) {
      if (!isStoredKind(column->fieldType())) continue;
      if (const auto* composite = column.typeCast<CompositeFieldProtocol>()) {
        std::optional<std::map<std::string, std::string>> object;
        try {
          const auto text = FormOfflineTable::columnText(row, *column);
          if (text) object = FormOfflineTable::getJsonDict(*text);
        } catch (const Error& error) {
          unread(column, error);
        }
        // After a read error, a NULL column or a text that is no object, the empty map gives the
        // empty text for every part, so the row still gets all its cells.
        const auto texts = compositeTexts(column->fieldType(), object.value_or(std::map<std::string, std::string>{}));
        for (const SubField& part : composite->subFields) {
          const auto& protocol = subFieldProtocol(part);
          const auto found = texts.find(protocol.type);
          const std::string stored = found == texts.end() ? std::string() : found->second;
          const auto path =
              FieldAccessPath::subFormCompositeField(column->linkName(), subFormLinkName, entry.entryId, protocol.linkName);
          if (protocol.type == SubFieldType::prefix || protocol.type == SubFieldType::country) {
            // Prefix and country are choices. The column holds the value alone, so it serves as
            // key and value at once, and the selection does not depend on the options the field
            // offers now.
            const std::string decoded = String::decodingHTMLEntities(stored);
            SingleSelectChoiceFieldValue choice;
            choice.selectedChoice = Choice::undecoded(decoded, decoded);
            choice.allChoicesLoaded = true;
            put(path, std::move(choice));
          } else {
            put(path, TextFieldValue(stored));
          }
        }
        continue;
      }
      std::optional<FieldValue> value;
      try {
        // May throw when a column cannot be read; texts that merely do not fit come back as an
        // empty text value.
        value = FormOfflineTable::fieldValueOf(column, row, mainTableName);
      } catch (const Error& error) {
        unread(column, error);
        value = std::nullopt;
      }
      const auto path = FieldAccessPath::subFormField(subFormLinkName, entry.entryId, column->linkName());
      if (value) {
        // For a failed entry, media cells also get their source path, taken from the stored file's
        // name.
        put(path, isFailedEntryCase ? FormOfflineTable::fillSourceAccessPathForMediaField(std::move(*value))
                                    : std::move(*value));
      } else {
        // The cell is put in place even without a value, so that later lookups by path find one.
        put(path, emptyTextValue());
      }
    }
    restored.push_back(std::move(entry));
  }
  // The stored rows are every row the user had: the rows the field holds (a new form's blank
  // default rows) are not the entry's.
  subForm->replaceEntries(std::move(restored));
  return filled;
}

// Gives other sources of the library access to the file-local helper, so that they find an entry's
// files by the same rule as deleteRecord().
std::set<std::string> offlineEntryFiles(SQLiteConnection& db, const std::string& tableName,
                                        const std::vector<std::string>& childTables, const std::string& recordID) {
  return entryFiles(db, tableName, childTables, recordID);
}

// To be called after the rows that named the files are gone for good; missing files are passed
// over in silence.
void removeOfflineMediaFiles(const std::string& tableName, const std::vector<std::string>& names) {
  MediaWrites::removeFiles(tableName, names);
}

// Uses the same lock and the same list of finished tables as insertRecord() and updateRecord(), so
// a folder is scanned once, whichever of them comes first.
void cleanOfflineMediaFolderOnce(DBManager& manager, const std::string& tableName,
                                 const std::vector<std::string>& childTables) {
  cleanMediaFolderOnce(manager, tableName, childTables);
}

// Reports to the same hook as the steps of this file, so one hook sees the stores of all callers
// in order.
void offlineStoreStep(std::string_view name) { step(name); }

}  // namespace omcore::detail
