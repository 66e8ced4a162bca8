#pragma once

#include "omcore/core/Mintara.h"

namespace omcore::detail {

/// The local database's part of `Mintara::configure` and `Mintara::flush`. The library registers
/// one instance when it is loaded, so the host has nothing to do.
class DatabaseStartUp final : public StorageStartUp {
 public:
  /// Obtains the image cache and the database (opening or creating the file), asks for the stored
  /// image-cache rows and loads them when they arrive (nothing waits for them), then creates the
  /// missing tables without waiting either.
  void start() override;
  /// Replaces the shared database with a new one on the same path, then creates the missing tables.
  /// Deletes nothing and does not reload the image cache's map.
  void flush() override;
};

}  // namespace omcore::detail
