#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/Date.h"
#include "omcore/platform/Export.h"
#include "omcore/storage/SQLValue.h"

namespace omcore {

/// The kind of a table recorded for a registration in "offline_app_tables".
enum class OfflineTableType { dynamicLookup };

/// "dynamic_lookup".
OMCORE_API std::string_view rawValue(OfflineTableType type) noexcept;

/// One registration of a component kept offline, as "om_offline_component" holds it: names as
/// stored and the kind as the raw value of the component type (form 1 ... unknown 17, or whatever
/// number the row holds). The app layer turns it into an `OfflineComponent`.
struct OMCORE_API OfflineComponentRecord {
  std::int64_t id = 0;
  std::string appOwner;
  std::string appLinkName;
  std::string appDisplayName;
  std::string linkName;
  std::string displayName;
  std::int64_t componentType = 0;
  Date lastSyncTime;
  bool isOfflineCapable = false;
  std::optional<std::string> uiJson;
  /// Only a row read with "meta_json" has it; the listings do not select that column.
  std::optional<std::string> metaJson;

  /// Reads one row. Nothing when "id", "component_type" or "is_offline_capable" is not an integer,
  /// or "app_owner", "app_link_name", "app_display_name", "link_name", "display_name" or
  /// "last_sync_time" is not a text. "last_sync_time" is seconds since 1970 as decimal text; a text
  /// that is not a finite number reads as 1970-01-01. "ui_json" and "meta_json" are kept when they
  /// hold UTF-8 bytes (or text) and left out otherwise.
  static std::optional<OfflineComponentRecord> fromRow(const SQLRow& row);
};

/// What a new registration stores; the database gives the id, the present gives "last_sync_time".
struct OMCORE_API OfflineComponentRegistration {
  std::string appOwner;
  std::string appLinkName;
  /// Stored as "app_display_name"; absent, the app link name is stored instead.
  std::optional<std::string> appDisplayName;
  std::string linkName;
  std::string displayName;
  /// The raw value of the component type.
  std::int64_t componentType = 0;
  std::string uiJson;
  std::string metaJson;
};

/// Seconds since 1970 as the shortest decimal text (never in exponent notation, so that texts of
/// the same number of whole digits order as the numbers do) that reads back as the same double.
OMCORE_API std::string offlineSyncTimeText(double secondsSince1970);

}  // namespace omcore
