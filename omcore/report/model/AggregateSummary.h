#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Record.h"

namespace omcore {

/// The average, minimum, maximum and sum of one column, as the server formats them (a number in
/// the reply becomes its text form).
struct OMCORE_API AggregateSummaryInfo {
  AggregateSummaryInfo(std::string columnName, std::optional<std::string> average = std::nullopt,
                       std::optional<std::string> minimum = std::nullopt,
                       std::optional<std::string> maximum = std::nullopt, std::optional<std::string> sum = std::nullopt);
  /// One per-column object of the list under `parserKey`: "colAggrData" (exactly) reads
  /// "COL_NAME", "AVG", "MIN", "MAX", "SUM"; any other list key reads "column_name", "avg", "min",
  /// "max", "sum". The column name is required (`ParsingError::valueNotFound` with its key); a
  /// missing or unreadable statistic is absent.
  AggregateSummaryInfo(const JSONDictionary& jsonDict, std::string_view parserKey);

  std::string columnName;
  std::optional<std::string> average;
  std::optional<std::string> minimum;
  std::optional<std::string> maximum;
  std::optional<std::string> sum;

  friend bool operator==(const AggregateSummaryInfo&, const AggregateSummaryInfo&) = default;
};

/// Reads the per-column summaries of the whole report ("colAggrData" of the aggregate-summary
/// reply) or of one group of a grouped report ("aggregate_data" of the group object).
class OMCORE_API AggregateSummaryParser {
 public:
  using OutputItem = std::vector<AggregateSummaryInfo>;

  explicit AggregateSummaryParser(JSONDictionary jsonDict);

  /// The summaries under "colAggrData". A missing list, or one holding anything but objects,
  /// throws the reader's `ParsingError`; an object without its column name is left out.
  OutputItem parse() const;
  /// The same under "aggregate_data", with the lower-case keys.
  OutputItem parseForGroup() const;

 private:
  OutputItem parse(std::string_view listKey) const;
  JSONDictionary jsonObject_;
};

/// One group of a grouped list report: its title, the grouped columns, its records and summaries.
class OMCORE_API Group {
 public:
  /// Without `aggregateSummaryInfos` the group has no summary map; with an empty list, an empty
  /// map; otherwise each summary under its column name, a later one replacing an earlier one.
  Group(bool showRecordsCount, std::vector<std::string> fieldLinkNames, std::string identifier,
        std::vector<Record> records, const std::optional<std::vector<AggregateSummaryInfo>>& aggregateSummaryInfos);

  bool showRecordsCount() const noexcept { return showRecordsCount_; }
  const std::vector<std::string>& fieldLinkNames() const noexcept { return fieldLinkNames_; }
  /// The group's title.
  const std::string& identifier() const noexcept { return identifier_; }
  const std::vector<Record>& records() const noexcept { return records_; }
  const std::optional<std::map<std::string, AggregateSummaryInfo>>& aggregateInfoDict() const noexcept {
    return aggregateInfoDict_;
  }

  /// Appends `records` after the group's own, in their order.
  void appendRecords(const std::vector<Record>& records);
  /// The summary of this column; nothing without summaries or without an entry for it.
  std::optional<AggregateSummaryInfo> summaryInfo(std::string_view columnLinkName) const;

 private:
  bool showRecordsCount_;
  std::vector<std::string> fieldLinkNames_;
  std::string identifier_;
  std::vector<Record> records_;
  std::optional<std::map<std::string, AggregateSummaryInfo>> aggregateInfoDict_;
};

}  // namespace omcore
