#include "omcore/storage/OfflineRecordActionTable.h"

namespace omcore {

TableDefinition OfflineRecordActionTable::spec() const {
  return TableDefinition{table,
                   {
                       ColumnSpec{app_owner.name(), SQLColumnType::text, false, true},
                       ColumnSpec{app_link_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{link_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{display_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{form_table_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{record_id.name(), SQLColumnType::text, true, true},
                       ColumnSpec{status.name(), SQLColumnType::integer, false, true},
                       ColumnSpec{om_error_message.name(), SQLColumnType::text},
                   }};
}

void OfflineRecordActionTable::createTable(SQLiteConnection& db) const { db.createTable(spec()); }

}  // namespace omcore
