#pragma once

#include <string>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

class DBManager;

/// The tables advanced-lookup searches leave behind: every table whose name starts with exactly
/// "AL_" (a case-sensitive prefix test; "al_x" and "ALx" are no such tables).
///
/// Drops them in the order the schema lists them, in one job on the database's queue, each name
/// quoted as an identifier (`quotedSQLIdentifier`). A name that cannot be one (quotes, spaces,
/// separators: nothing the library creates) is skipped and its table left as it is, never put into
/// SQL text. Fulfils with the names dropped; rejects with the first failure, the tables after it
/// left in place for a later run.
OMCORE_API Promise<std::vector<std::string>> dropAdvancedLookupTables(const DBManager& manager);

}  // namespace omcore
