/*
 * Writes, reads and deletes the row of one joined key on the connection the caller passes in. The
 * write joins the key from the entry itself, while the read and the delete take it ready-made, so
 * a caller has to pass what uniqueKey gives for the same owner, app, link name and type.
 */
#include "omcore/storage/internal/OfflineComponentMetaRows.h"

namespace omcore::detail {

void replaceOfflineMetaRow(const OfflineComponentMetaTable& table, SQLiteConnection& db, const Data& meta,
                           const OfflineComponentMetaTable::Entry& entry) {
  // An entry without an app display name is stored with the app's link name instead, so a later
  // read cannot tell that the name was absent.
  db.insert(table.table,
            SQLRow{
                table.unique_key.set(
                    OfflineComponentMetaTable::uniqueKey(entry.appOwner, entry.appLinkName, entry.linkName, entry.type)),
                table.app_link_name.set(entry.appLinkName),
                table.app_owner.set(entry.appOwner),
                table.app_display_name.set(entry.appDisplayName.value_or(entry.appLinkName)),
                table.link_name.set(entry.linkName),
                table.display_name.set(entry.displayName),
                table.type.set(entry.type),
                table.meta_data.set(meta),
            },
            SQLConflict::replace);
}

std::optional<SQLRow> offlineMetaRow(const OfflineComponentMetaTable& table, SQLiteConnection& db,
                                     const std::string& uniqueKey, bool withMeta) {
  SQLSelect select;
  // The names and the type come with every read, so a caller can compare them before it uses or
  // deletes the row.
  select.columns = {table.app_link_name.name(), table.app_owner.name(), table.app_display_name.name(),
                    table.link_name.name(),     table.display_name.name(), table.type.name()};
  if (withMeta) select.columns.push_back(table.meta_data.name());
  select.where = table.unique_key == uniqueKey;
  return db.selectFirst(table.table, select);
}

void removeOfflineMetaRow(const OfflineComponentMetaTable& table, SQLiteConnection& db, const std::string& uniqueKey) {
  db.remove(table.table, table.unique_key == uniqueKey);
}

}  // namespace omcore::detail
