#pragma once

#include "omcore/platform/Promise.h"

namespace omcore::detail {

/// The local database's part of `Mintara::configure` and `Mintara::flush`, which call it directly.
struct DatabaseStartUp {
  DatabaseStartUp() = delete;

  /// Obtains the image cache and the database (opening or creating the file), asks for the stored
  /// image-cache rows and loads them when they arrive (nothing waits for them), then creates the
  /// missing tables without waiting either. The promise fulfils once every table exists and rejects
  /// with the first failure (a database that cannot be opened, a table that cannot be made).
  static Promise<void> start();
  /// Replaces the shared database with a new one on the same path, then creates the missing tables.
  /// Deletes nothing and does not reload the image cache's map.
  static void flush();
};

}  // namespace omcore::detail
