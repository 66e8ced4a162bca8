#pragma once

// The report record a file (or an AR value) sits in, as the tests of the requests about record
// files build it: report "All_Orders" of app "orders" in workspace "acme", record "42", field
// "Photo"; a related road from parent record "p9" of report "Parents" through the subform column
// "Lines" (linked view "Line_View", destination record "r1"); a data block "b7".

#include <memory>

#include "omcore/app/ReportInfo.h"
#include "omcore/report/model/Column.h"
#include "omcore/report/model/Layout.h"
#include "omcore/report/model/Record.h"
#include "omcore/report/model/ReportHierarchy.h"
#include "omcore/report/services/FileDownloadAPIServiceProperties.h"

namespace omcore::testing {

inline std::shared_ptr<const ComponentProtocol> recordFileReport(const char* linkName) {
  return std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", linkName, ComponentType::report,
                                            std::nullopt, std::nullopt, false, std::nullopt);
}

/// Record "42", field "Photo" of "All_Orders".
inline FileDownloadAPIServiceProperties recordFileProperties() {
  FileDownloadAPIServiceProperties p;
  p.component = recordFileReport("All_Orders");
  p.recordID = "42";
  p.fieldLinkName = "Photo";
  return p;
}

/// The related road from "Parents" record "p9"; its "linkedviewinfo" is `kRecordFileLinkedView`.
inline std::shared_ptr<const ReportHierarchy> recordFileRoad() {
  Record parent;
  parent.recordID = "p9";
  auto hierarchy = std::make_shared<ReportHierarchy>(recordFileReport("Parents"), parent);
  Column column("Lines", "Lines", ColumnType::subForm, ColumnProperty::none(), true, true, ColumnAccessType::report);
  column.linkedView = "Line_View";
  hierarchy->childReports.emplace_back("r1", column);
  return hierarchy;
}

inline constexpr const char* kRecordFileLinkedView =
    R"({"linklevelcount":1,"basefieldlinkname":"Lines","destapplinkname":"orders","destviewlinkname":"Line_View","destrecordid":"r1"})";

/// Data block "b7"; for record "42" on a phone its "relatedblockinfo" is `kRecordFileBlockInfo`.
inline DataBlock recordFileBlock() {
  DataBlock b;
  b.baseidentifier = "b7";
  return b;
}

inline constexpr const char* kRecordFileBlockInfo = R"({"relatedrecordid":"42","blockidentifier":"b7","devicetype":2})";

}  // namespace omcore::testing
