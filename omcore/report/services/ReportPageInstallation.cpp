/*
 * Gives the HTML normaliser a default fetcher that builds and executes a new pivot request for
 * each report passed to it.
 */
#include "omcore/report/services/ReportPageInstallation.h"

#include "omcore/app/ReportInfo.h"
#include "omcore/page/html/HTMLNormalizer.h"
#include "omcore/report/services/PivotComponentAPIService.h"

namespace omcore {

void installReportsIntoPages() {
  HTMLNormalizer::setDefaultPivotUrlFetcher(
      [](const ReportInfo& report) { return PivotComponentAPIService(report).execute(); });
}

}  // namespace omcore
