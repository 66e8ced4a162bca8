#include "omcore/storage/MintaraMetaTable.h"

#include "omcore/storage/DBManager.h"

namespace omcore {

TableDefinition MintaraMetaTable::spec() const {
  return TableDefinition{table,
                   {
                       ColumnSpec{unique_key.name(), SQLColumnType::text, true, true},
                       ColumnSpec{data.name(), SQLColumnType::blob, false, true},
                   }};
}

void MintaraMetaTable::createTable() const { createTable(DBManager::shared()->db()); }

void MintaraMetaTable::createTable(SQLiteConnection& db) const { db.createTable(spec()); }

void MintaraMetaTable::insert(const Data& bytes, const MetaTableKeys& forKey) const {
  insert(DBManager::shared()->db(), bytes, forKey);
}

void MintaraMetaTable::insert(SQLiteConnection& db, const Data& bytes, const MetaTableKeys& forKey) const {
  db.insert(table, SQLRow{unique_key.set(forKey.uniqueKey()), data.set(bytes)}, SQLConflict::replace);
}

std::optional<Data> MintaraMetaTable::fetchMeta(const MetaTableKeys& forKey) const {
  return fetchMeta(DBManager::shared()->db(), forKey);
}

std::optional<Data> MintaraMetaTable::fetchMeta(SQLiteConnection& db, const MetaTableKeys& forKey) const {
  SQLSelect select;
  select.columns = {data.name()};
  select.where = unique_key == forKey.uniqueKey();
  auto row = db.selectFirst(table, select);
  if (!row) return std::nullopt;
  return row->get(data);
}

}  // namespace omcore
