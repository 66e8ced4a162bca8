#include "omcore/storage/OfflineComponentMetaTable.h"

namespace omcore {

TableDefinition OfflineComponentMetaTable::spec() const {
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

}  // namespace omcore
