/*
 * Describes the table of offline component meta, composes its row keys and lists its rows without
 * their meta. The column fields declared in the struct supply the names for the table definition,
 * the selects and the row reads alike, so a name is changed in one place.
 */
#include "omcore/storage/OfflineComponentMetaTable.h"

namespace omcore {

TableDefinition OfflineComponentMetaTable::spec() const {
  // Of the two flags the first marks the primary key and the second NOT NULL, so only unique_key
  // has the first set.
  return TableDefinition{table,
                   {
                       ColumnSpec{unique_key.name(), SQLColumnType::text, true, true},
                       ColumnSpec{app_link_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{app_owner.name(), SQLColumnType::text, false, true},
                       ColumnSpec{app_display_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{link_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{display_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{type.name(), SQLColumnType::integer, false, true},
                       ColumnSpec{meta_data.name(), SQLColumnType::blob, false, true},
                   }};
}

void OfflineComponentMetaTable::createTable(SQLiteConnection& db) const { db.createTable(spec()); }

std::string OfflineComponentMetaTable::uniqueKey(std::string_view appOwner, std::string_view appLinkName,
                                                 std::string_view linkName, std::int64_t type) {
  std::string key;
  // The 8 covers three separators and a type of up to five digits; a longer number only costs
  // another allocation.
  key.reserve(appOwner.size() + appLinkName.size() + linkName.size() + 8);
  // Nothing is escaped: owner "a_b" with app "c" and owner "a" with app "b_c" give the same key
  // when link name and type agree.
  key.append(appOwner).append("_").append(appLinkName).append("_").append(linkName).append("_");
  key.append(std::to_string(type));
  return key;
}

namespace {

// Leaves out meta_data so that a listing does not load every blob; unique_key is left out too.
SQLSelect metaTableListedColumns(const OfflineComponentMetaTable& t) {
  SQLSelect select;
  select.columns = {t.app_link_name.name(), t.app_owner.name(),    t.app_display_name.name(),
                    t.link_name.name(),     t.display_name.name(), t.type.name()};
  return select;
}

}  // namespace

std::vector<SQLRow> OfflineComponentMetaTable::listedRows(SQLiteConnection& db) const {
  return db.select(table, metaTableListedColumns(*this));
}

std::vector<SQLRow> OfflineComponentMetaTable::listedRows(SQLiteConnection& db, const std::string& appOwner,
                                                          const std::string& appLinkName, std::int64_t ofType) const {
  auto select = metaTableListedColumns(*this);
  // These operators build an SQL condition and compare nothing here. The parameter is called
  // ofType because type is the column.
  select.where = app_link_name == appLinkName && app_owner == appOwner && type == ofType;
  return db.select(table, select);
}

OfflineComponentMetaTable::StoredNames OfflineComponentMetaTable::readNames(const SQLRow& row) const {
  // The values are placed by position in the field order of StoredNames; as all five are texts, a
  // swap would compile unnoticed.
  return StoredNames{row.get(app_link_name), row.get(app_owner), row.get(app_display_name), row.get(link_name),
                     row.get(display_name)};
}

}  // namespace omcore
