#include "omcore/storage/DatabaseStartUp.h"

#include <memory>

#include "omcore/storage/Cacher.h"
#include "omcore/storage/DBManager.h"

namespace omcore::detail {

Promise<void> DatabaseStartUp::start() {
  auto cacher = Cacher::shared();
  auto database = DBManager::shared();
  // The read is queued before the table statements: on a first start it finds no table and the map
  // stays empty; later starts load the stored rows.
  cacher->updateCacheManager().discardResult();
  return database->createTablesReportingFailure();
}

void DatabaseStartUp::flush() {
  DBManager::shared();
  auto fresh = std::make_shared<DBManager>(DBManager::sharedBPath());
  DBManager::setShared(fresh);
  fresh->createTables().discardResult();
}

}  // namespace omcore::detail
