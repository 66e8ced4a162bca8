/*
 * Reads per-column statistics out of report replies and keeps them beside the records of a group.
 * The two public parse calls differ only in the list key they hand to the private one. That key
 * travels on into the AggregateSummaryInfo constructor, where it also selects the spelling of the
 * field names. Group then files a list of summaries by column name, which is how summaryInfo finds
 * them.
 */
#include "omcore/report/model/AggregateSummary.h"

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

struct AggregateSummaryKeySet {
  std::string_view columnName, average, minimum, maximum, sum;
};

constexpr std::string_view kAggregateSummaryReportListKey = "colAggrData";
constexpr std::string_view kAggregateSummaryGroupListKey = "aggregate_data";

}  // namespace

AggregateSummaryInfo::AggregateSummaryInfo(std::string columnName, std::optional<std::string> average,
                                           std::optional<std::string> minimum, std::optional<std::string> maximum,
                                           std::optional<std::string> sum)
    : columnName(std::move(columnName)),
      average(std::move(average)),
      minimum(std::move(minimum)),
      maximum(std::move(maximum)),
      sum(std::move(sum)) {}

AggregateSummaryInfo::AggregateSummaryInfo(const JSONDictionary& jsonDict, std::string_view parserKey) {
  const auto keys = parserKey == kAggregateSummaryReportListKey
                        ? AggregateSummaryKeySet{"COL_NAME", "AVG", "MIN", "MAX", "SUM"}
                        : AggregateSummaryKeySet{"column_name", "avg", "min", "max", "sum"};
  // The reader's text rule: text, or a number (or Boolean) in its text form.
  columnName = jsonDict.stringValue(keys.columnName);
  average = jsonDict.textAcceptingNumberOrBoolean(keys.average);
  minimum = jsonDict.textAcceptingNumberOrBoolean(keys.minimum);
  maximum = jsonDict.textAcceptingNumberOrBoolean(keys.maximum);
  sum = jsonDict.textAcceptingNumberOrBoolean(keys.sum);
}

AggregateSummaryParser::AggregateSummaryParser(JSONDictionary jsonDict) : jsonObject_(std::move(jsonDict)) {}

AggregateSummaryParser::OutputItem AggregateSummaryParser::parse() const { return parse(kAggregateSummaryReportListKey); }

AggregateSummaryParser::OutputItem AggregateSummaryParser::parseForGroup() const {
  return parse(kAggregateSummaryGroupListKey);
}

AggregateSummaryParser::OutputItem AggregateSummaryParser::parse(std::string_view listKey) const {
  OutputItem result;
  // The list is read outside the try block, so the error for a missing list reaches the caller,
  // while one from a single entry is dealt with inside the loop.
  for (const auto& object : jsonObject_.arrayValue<JSONDictionary>(listKey)) {
    try {
      // When the constructor throws, nothing is added and the entries read so far stay in place.
      result.emplace_back(object, listKey);
    } catch (const Error& error) {
      // An entry without its column name is left out; anything else is not a reading failure.
      if (!error.is<ParsingError>()) throw;
    }
  }
  return result;
}

Group::Group(bool showRecordsCount, std::vector<std::string> fieldLinkNames, std::string identifier,
             std::vector<Record> records, const std::optional<std::vector<AggregateSummaryInfo>>& aggregateSummaryInfos)
    : showRecordsCount_(showRecordsCount),
      fieldLinkNames_(std::move(fieldLinkNames)),
      identifier_(std::move(identifier)),
      records_(std::move(records)) {
  // Returning before the map is created keeps "no summaries" apart from "an empty list".
  // summaryInfo answers nothing for both, so only aggregateInfoDict() shows the difference.
  if (!aggregateSummaryInfos) return;
  aggregateInfoDict_.emplace();
  // Two entries for "Amount" with the sums "10" and "20" leave "20". A plain insert would keep
  // "10".
  for (const auto& info : *aggregateSummaryInfos) (*aggregateInfoDict_).insert_or_assign(info.columnName, info);
}

void Group::appendRecords(const std::vector<Record>& records) {
  for (const auto& item : records) records_.push_back(item);
}

std::optional<AggregateSummaryInfo> Group::summaryInfo(std::string_view columnLinkName) const {
  if (!aggregateInfoDict_) return std::nullopt;
  // The map compares std::string keys only, so the view is copied into one for the search.
  auto found = aggregateInfoDict_->find(std::string(columnLinkName));
  if (found == aggregateInfoDict_->end()) return std::nullopt;
  return found->second;
}

}  // namespace omcore
