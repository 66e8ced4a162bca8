#pragma once

#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/services/AuditActionType.h"

namespace omcore {

/// Downloads the summary page (or print template) of one record as a PDF.
class OMCORE_API CustomRecordSummaryExportAPI {
 public:
  using ResultType = Data;

  /// GET "/mobileapi/v2/<workspace>/<app>/view/<report>/<record>/getrecordsummary" with, in order,
  /// "isPrintTemplate" = "true" (only for a true `hasPrintTemplate`), "actiontype" = "print" or
  /// "export" (only with an action) and "isPDFDownload" = "true", then the language items; the
  /// report's environment; no retry. Never throws: a request that cannot be built fails when sent.
  CustomRecordSummaryExportAPI(const ComponentProtocol& report, const std::string& recordID,
                               std::optional<bool> hasPrintTemplate, std::optional<AuditActionType> actionType);

  /// The document's bytes, unread. The server's error object ({"code", "description"}) fails with
  /// `ReportError::serverError`, a status outside 200-299 with `HTTPStatusError`: neither is the
  /// document. Transport failures reject unchanged.
  Promise<Data> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
