#include "omcore/storage/MintaraMetaTable.h"

#include <cstddef>
#include <variant>

#include "omcore/storage/DBManager.h"
#include "omcore/storage/internal/MetaCache.h"

namespace omcore {

TableDefinition MintaraMetaTable::spec() const {
  return TableDefinition{table,
                   {
                       ColumnSpec{unique_key.name(), SQLColumnType::text, true, true},
                       ColumnSpec{data.name(), SQLColumnType::blob, false, true},
                       ColumnSpec{owner.name(), SQLColumnType::text},
                   }};
}

void MintaraMetaTable::createTable() const { createTable(DBManager::shared()->db()); }

namespace {

bool hasOwnerColumn(SQLiteConnection& db, const MintaraMetaTable& meta) {
  return !db.query("SELECT 1 FROM pragma_table_info(?) WHERE name = ?",
                   {SQLValue(meta.table), SQLValue(meta.owner.name())})
              .empty();
}

}  // namespace

void MintaraMetaTable::createTable(SQLiteConnection& db) const {
  db.transaction(TransactionMode::immediate, [&] {
    if (db.createTable(spec()) || hasOwnerColumn(db, *this)) return;
    // A file written before owners were kept: the column comes with no owner in its rows.
    db.execute("ALTER TABLE " + quotedSQLIdentifier(table) + " ADD COLUMN " + quotedSQLIdentifier(owner.name()) +
               " TEXT");
  });
}

void MintaraMetaTable::insert(const Data& bytes, const MetaTableKeys& forKey) const {
  insert(DBManager::shared()->db(), bytes, forKey);
}

void MintaraMetaTable::insert(SQLiteConnection& db, const Data& bytes, const MetaTableKeys& forKey) const {
  const SQLRow row{unique_key.set(forKey.uniqueKey()), data.set(bytes),
                   owner.set(detail::metaKeyOwner(forKey).storedText())};
  try {
    db.insert(table, row, SQLConflict::replace);
  } catch (const Error&) {
    // A file written before owners were kept, written to before start-up has given it the column
    // (a crash trace the host records before it configures): the column is added here instead.
    if (!db.tableExists(table) || hasOwnerColumn(db, *this)) throw;
    createTable(db);
    db.insert(table, row, SQLConflict::replace);
  }
}

std::optional<Data> MintaraMetaTable::fetchMeta(const MetaTableKeys& forKey) const {
  return fetchMeta(DBManager::shared()->db(), forKey);
}

std::optional<Data> MintaraMetaTable::fetchMeta(SQLiteConnection& db, const MetaTableKeys& forKey) const {
  // Every column: a file written before owners were kept has none for the owner until start-up
  // has added it, and its rows read as rows without owner.
  SQLSelect select;
  select.where = unique_key == forKey.uniqueKey();
  auto row = db.selectFirst(table, select);
  if (!row) return std::nullopt;
  const SQLValue* stored = row->find(owner.name());
  if (stored == nullptr || std::holds_alternative<std::nullptr_t>(*stored)) {
    // Stored before owners were kept.
    if (!detail::metaKeyTextTellsOwner(forKey)) return std::nullopt;
  } else {
    const auto storedOwner = row->getIf<std::string>(owner.name());
    if (!storedOwner || detail::KeyOwner::fromStoredText(*storedOwner) != detail::metaKeyOwner(forKey)) {
      return std::nullopt;
    }
  }
  return row->get(data);
}

}  // namespace omcore
