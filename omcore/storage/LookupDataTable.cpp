#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "omcore/storage/DBManager.h"

namespace omcore {

Promise<void> DBManager::saveLookupDataPage(LookupDataPage page) const {
  return database_
      ->transaction(TransactionMode::immediate,
                    [page = std::move(page)](SQLiteConnection& connection) {
                      // Refuses a bad or repeated name before any statement of the page runs.
                      (void)createTableStatement(page.table);
                      const auto& name = page.table.name;
                      if (page.replacesTable) {
                        connection.dropTable(name);
                        connection.createTable(page.table);
                      }
                      if (!page.rows.empty()) {
                        const auto& columns = page.table.columns;
                        std::vector<SQLRow> rows(page.rows.size());
                        for (std::size_t index = 0; index < page.rows.size(); ++index) {
                          const auto& values = page.rows[index];
                          for (std::size_t column = 0; column < columns.size(); ++column) {
                            rows[index].set(columns[column].name,
                                            column < values.size() ? values[column] : std::string());
                          }
                        }
                        // Same columns in every row: one prepared statement for the page.
                        connection.insert(name, rows);
                      }
                      if (page.replacesTable) {
                        recordComponentTable(connection, page.appOwner, page.appLinkName, page.linkName, name,
                                             OfflineTableType::dynamicLookup);
                      }
                    })
      .map([] {});
}

}  // namespace omcore
