#include "omcore/storage/AdvancedLookupTables.h"

#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteDatabase.h"

namespace omcore {

Promise<std::vector<std::string>> dropAdvancedLookupTables(const DBManager& manager) {
  return manager.database().perform([](SQLiteConnection& connection) {
    // substr keeps the test exact: LIKE would ignore case and read "_" as any character.
    const auto rows = connection.query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND substr(name, 1, 3) = 'AL_'");
    std::vector<std::string> dropped;
    for (const auto& row : rows) {
      const auto name = row.getIf<std::string>("name");
      if (!name || !isValidSQLIdentifier(*name)) continue;
      if (connection.dropTable(*name)) dropped.push_back(*name);
    }
    return dropped;
  });
}

}  // namespace omcore
