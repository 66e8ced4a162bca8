/*
 * Writes one page of a form's lookup rows into that form's own table, with all steps inside one
 * immediate transaction. A replacing page claims the table name, rebuilds the table, inserts its
 * rows and records the table; any other page only checks the name's owner and appends, so it needs
 * a table that exists already.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "omcore/storage/DBManager.h"
#include "omcore/storage/internal/GeneratedTables.h"

namespace omcore {

// The page is moved into the callback, which then owns it however late the transaction runs; the
// closing map drops the transaction's result to give a Promise<void>.
Promise<void> DBManager::saveLookupDataPage(LookupDataPage page) const {
  return database_
      ->transaction(TransactionMode::immediate,
                    [page = std::move(page)](SQLiteConnection& connection) {
                      // Refuses a bad or repeated name before any statement of the page runs.
                      (void)createTableStatement(page.table);
                      const auto& name = page.table.name;
                      // Only the form's own table is replaced or added to.
                      const auto owner = detail::TableOwner::form(page.appOwner, page.appLinkName, page.linkName);
                      if (page.replacesTable) {
                        detail::GeneratedTableOwners::claim(connection, name, detail::GeneratedTableKind::lookupData,
                                                            owner, detail::formTableTaken(name));
                      } else {
                        detail::GeneratedTableOwners::check(connection, name, detail::GeneratedTableKind::lookupData,
                                                            owner, detail::formTableTaken(name));
                      }
                      // The drop comes after the claim, so that another owner's table is not lost
                      // to a page that may not have the name.
                      if (page.replacesTable) {
                        connection.dropTable(name);
                        connection.createTable(page.table);
                      }
                      std::vector<std::string> columns;
                      columns.reserve(page.table.columns.size());
                      for (const auto& column : page.table.columns) columns.push_back(column.name);
                      // One prepared statement for every row of the page.
                      connection.insertTexts(name, columns, page.rows);
                      if (page.replacesTable) {
                        recordComponentTable(connection, page.appOwner, page.appLinkName, page.linkName, name,
                                             OfflineTableType::dynamicLookup);
                      }
                    })
      .map([] {});
}

}  // namespace omcore
