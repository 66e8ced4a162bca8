#pragma once

// Pieces every report request shares: the related-report road as its parameter, and the server's
// error body that report replies may carry at any status. Internal: not installed, not part of
// the umbrella header.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/JSON.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/report/model/ReportHierarchy.h"
#include "omcore/report/services/FileDownloadAPIServiceProperties.h"

namespace omcore::detail {

/// The "linkedviewinfo" value: the road's `linkedViewModel()` as compact JSON text. Nothing when
/// the road has no levels or the model cannot be written (text that is not UTF-8): the request then
/// goes without it.
std::optional<std::string> linkedViewInfo(const ReportHierarchy& hierarchy);

/// Where the requests about a record's file go, and the related-road items they carry.
struct RecordFileRoad {
  /// The report addressed: the parent report of a related road, else the properties' component
  /// (null when there is none: nothing can be addressed).
  std::shared_ptr<const ComponentProtocol> report;
  /// The record addressed: the road's parent record, else the base record, else the record.
  std::string recordID;
  /// In order: "relatedblockinfo" and "recLinkID" (the base record) for a data block with a base
  /// record id; then "linkedviewinfo" for a road with levels and, unless set already, "recLinkID"
  /// (the record addressed).
  std::vector<URLQueryItem> items;
};

/// The road of the file `properties` describe.
RecordFileRoad recordFileRoad(const FileDownloadAPIServiceProperties& properties);

/// Throws `ReportError::serverError(code, description)` when `reply` is a server error body: a JSON
/// object with an integer "code" and a text "description". Anything else (only "code", a
/// "description" of another type) passes.
void throwIfServerError(const JSON& reply);

}  // namespace omcore::detail
