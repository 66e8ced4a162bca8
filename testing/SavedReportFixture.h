#pragma once

// A list report kept offline, for the tests of the saved reports and of what meets their tables: the
// report's stored metadata (a text status, a number amount, two texts to sort by, a decision, a
// date, a customer and a photo), the report read back from it, and records of it.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/report/model/RecordValue.h"
#include "omcore/report/offline/SavedListReports.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/TestData.h"

namespace omcore::testing {

/// The report's metadata reply, as the download stores it.
inline constexpr std::string_view kSavedReportMeta = R"json({
  "code": 3000,
  "meta": {
    "linkname": "all_orders",
    "displayname": "All Orders",
    "totalrecords": 0,
    "customrecordsummary": false,
    "groupcountdisplay": false,
    "enable_notification": false,
    "permissions": {"add": true, "edit": true, "bulkedit": false, "duplicate": false, "delete": false, "export": true},
    "timezone": "Europe/Berlin",
    "dateformat": "dd-MMM-yyyy",
    "view_type": 9,
    "columns": [
      {"labelname": "status", "displayname": "Status", "type": "TEXT"},
      {"labelname": "amount", "displayname": "Amount", "type": "NUMBER"},
      {"labelname": "a", "displayname": "A", "type": "TEXT"},
      {"labelname": "c", "displayname": "C", "type": "TEXT"},
      {"labelname": "done", "displayname": "Done", "type": "CHECK_BOX"},
      {"labelname": "due", "displayname": "Due", "type": "DATE"},
      {"labelname": "customer", "displayname": "Customer", "type": "TEXT"},
      {"labelname": "photo", "displayname": "Photo", "type": "IMAGE"}
    ]
  },
  "submeta": {"recordcount": 0, "isGrouped": false},
  "data": []
})json";

/// The names of a report whose records table would be one of the library's own tables.
struct LibraryTableNamedReport {
  std::string workSpace, app, link;
  /// The library's table those names make.
  std::string table;
};

/// One report for each of the library's own tables.
inline const std::vector<LibraryTableNamedReport>& libraryTableNamedReports() {
  static const std::vector<LibraryTableNamedReport> reports{
      {"om", "offline", "component", "om_offline_component"},
      {"om", "mintara", "meta", "om_mintara_meta"},
      {"image", "cache", "table", "image_cache_table"},
      {"offline", "app", "tables", "offline_app_tables"},
      {"om", "offline", "record_action", "om_offline_record_action"},
      {"om", "offline-component", "meta", "om_offline_component_meta"},
      {"om", "table", "owners", "om_table_owners"},
      {"om", "application", "tables", "om_application_tables"},
      {"om", "advanced-lookup", "tables", "om_advanced_lookup_tables"},
  };
  return reports;
}

/// A list report of the given names.
inline std::shared_ptr<const ComponentProtocol> savedReportComponent(const std::string& workSpace,
                                                                     const std::string& app, const std::string& link,
                                                                     ComponentType type = ComponentType::report) {
  return std::make_shared<const ReportInfo>(std::nullopt, workSpace, app, link, type, std::string("Sales"),
                                            std::string("Orders"), false, std::nullopt);
}

/// A record of the report holding the texts given, by column link name.
inline Record savedRecord(const ListReport& report, const std::string& id,
                          const std::map<std::string, std::string>& texts) {
  Record record;
  record.recordID = id;
  for (const auto& column : report.baseReport.meta.columns) {
    auto found = texts.find(column.linkName);
    if (found != texts.end()) record.recordValues.emplace_back(column, RecordValue::Value::text(found->second));
  }
  return record;
}

/// Stores the report's metadata as the download does and reads the report back from it (no
/// records); nothing when the metadata could not be stored.
inline std::optional<ListReport> keptListReport(const std::shared_ptr<DBManager>& manager,
                                                const std::shared_ptr<const ComponentProtocol>& component) {
  if (!updateComponentMeta(manager, dataOf(std::string(kSavedReportMeta)), *component)) return std::nullopt;
  return await(fetchListReoprtMetaFromOffline(manager, component));
}

}  // namespace omcore::testing
