/*
 * Works out which report and record a request about a record's file addresses, which
 * related-report parameters it carries, and whether a reply is really a server error.
 * recordFileRoad relies on linkedViewInfo for the hierarchy's parameter and leaves it out when
 * that answers nothing. throwIfServerError works on the reply and returns quietly unless an error
 * body decodes.
 */
#include "omcore/report/internal/ReportRequest.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ServerError.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

std::optional<std::string> linkedViewInfo(const ReportHierarchy& hierarchy) {
  auto model = hierarchy.linkedViewModel();
  if (!model) return std::nullopt;
  try {
    return model->dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // a name that is not UTF-8: the parameter is left out
  }
}

RecordFileRoad recordFileRoad(const FileDownloadAPIServiceProperties& properties) {
  const ReportHierarchy* hierarchy = properties.hierarchy.get();
  RecordFileRoad road;
  road.report = hierarchy ? hierarchy->parentReport() : properties.component;
  road.recordID = hierarchy                 ? hierarchy->parentRecord().recordID
                  : properties.baseRecordID ? *properties.baseRecordID
                                            : properties.recordID;
  bool recLinkIDSet = false;
  if (properties.datablock && properties.baseRecordID) {
    road.items.push_back({"relatedblockinfo", properties.datablock->datablockParamInfo(properties.recordID)});
    road.items.push_back({"recLinkID", *properties.baseRecordID});
    recLinkIDSet = true;
  }
  if (hierarchy) {
    if (auto info = linkedViewInfo(*hierarchy)) {
      road.items.push_back({"linkedviewinfo", std::move(*info)});
      // With a data block, base record "7" and a hierarchy whose parent record is "5", "recLinkID"
      // stays "7" although road.recordID is "5". The flag keeps the item from being sent twice.
      if (!recLinkIDSet) road.items.push_back({"recLinkID", road.recordID});
    }
  }
  return road;
}

void throwIfServerError(const JSON& reply) {
  if (!reply.is_object()) return;
  std::optional<ServerError> serverError;
  try {
    serverError = ServerError::decode(reply);
  } catch (const Error&) {
    return;  // not an error body: read as a report
  }
  throw Error(ReportError::serverError(serverError->code, serverError->description));
}

}  // namespace omcore::detail
