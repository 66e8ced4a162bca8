// report-host: lists the first page of a list report of the sample platform's field-service app,
// such as All_Jobs. Usage: report-host SERVER_URL TOKEN CA_FILE REPORT
#include <iostream>
#include <string>

#include "examples/host-start/HostStart.h"
#include "omcore/OMCoreFramework.h"

using namespace omcore;

// [readme: report-host]
int listRecords(const std::string& reportLinkName) {
  // ReportInfo takes the open-URL extras, then the app's owner BEFORE its link name, then the report.
  const ReportInfo report(std::nullopt, "northwind", "field-service", reportLinkName, ComponentType::report,
                          std::nullopt, std::nullopt, false, std::nullopt);

  // The first page: 20 records from the first (counted from 1); it brings the report's columns.
  const ListReportAPIConfiguration firstPage(ListReportAPIConfiguration::FetchMode::online(1, 20),
                                             ReportAPIConfiguration::defaultConfiguration());
  const ListReport list = example::await<ListReport>(
      [&](auto done) { OMReportAPIService::fetchListReport(report, firstPage, done); });

  // Each record with the values of the columns the report shows in its list (its quick view).
  for (const Record& record : list.records) {
    std::cout << record.recordID;
    for (const RecordValue& value : record.recordValues) {
      const Column& column = value.column();
      if (column.isHidden || !column.inQuickView.value_or(false)) continue;
      std::cout << " | " << column.displayName << ": " << value.value.string(column, ReportViewType::quickView);
    }
    std::cout << '\n';
  }
  std::cout << list.records.size() << " of " << list.totalRecords().value_or(0) << " records\n";
  return 0;
}
// [readme end]

int main(int argc, char** argv) {
  return example::runHost(argc, argv, "report-host", 1, "REPORT", [&] { return listRecords(argv[4]); });
}
