#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/AggregateSummary.h"
#include "omcore/report/model/Layout.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/model/ReportMeta.h"
#include "omcore/report/model/ReportQueryItems.h"

namespace omcore {

struct ReportHierarchy;

/// Turns one report reply (a "viewrecords" reply, a related-records reply, or the same read back
/// from the cache) into a `Report` of the kind the component's type names. Made for one reply.
struct OMCORE_API ReportParser {
  using OutputItem = Report;

  /// The whole reply object.
  JSONDictionary reportDictionary{};
  /// Its type selects the kind; it is kept in the base report. Must not be null.
  std::shared_ptr<const ComponentProtocol> component{};
  /// The query the request was made with; its custom filter always wins.
  std::optional<ReportQueryItems> reportQueryItems{};
  std::shared_ptr<const ReportHierarchy> hierarchy{};
  std::optional<std::string> relatedBlockReportID{};
  /// An opened URL's query, read into search state when no other query is known.
  std::optional<std::string> queryString{};
  /// A base report fetched earlier: its metadata, layout and query are reused and "meta" is not
  /// read.
  std::optional<BaseReport> prefetchedBaseReport{};
  std::optional<std::string> baseRecordID{};
  std::optional<DataBlock> datablock{};
  /// The request's page size.
  std::optional<std::int64_t> limit{};

  /// The report. Throws `MintaraError::ReportError::invalidReportType` for a component that is no
  /// report kind (before reading anything), `MapReportError::mapLatLongError` for a map reply
  /// asking for the user's location, and the errors of the readers it uses.
  Report parse() const;

  ListReport listReport(const JSONDictionary& from) const;
  CalendarReport calendarReport(const JSONDictionary& from) const;
  MapReport mapReport(const JSONDictionary& from) const;
  KanbanReport kanbanReport(const JSONDictionary& from) const;
  BaseReport baseReport(const JSONDictionary& from) const;
  /// The groups and records of one page: every item a record, or, when `submeta` says grouped,
  /// every item a group (groups with the same identifier merged, `records` all groups' records
  /// in group order).
  std::pair<std::vector<Group>, std::vector<Record>> reportData(const std::vector<JSONDictionary>& from,
                                                                const ReportMeta& using_,
                                                                const ReportSubmeta& and_) const;
  /// One group: its "records", its summaries (only when the report has them; a failure gives
  /// none) and its title from the first record's display texts of the "titleordered" fields,
  /// joined by " → ". "records" and "titleordered" must be lists of objects, else
  /// `ParsingError::valueNotFound` naming the key.
  Group group(const JSONDictionary& from, const ReportMeta& using_) const;
  /// The "meta" object, read by the metadata reader.
  ReportMeta reportMeta(const JSONDictionary& from) const;

 private:
  RecordParser recordParser(const ReportMeta& meta) const;
};

}  // namespace omcore
