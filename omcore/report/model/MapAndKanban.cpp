/*
 * Groups a map report's records by position and turns a kanban reply into cards for each column.
 * Map parsing uses a temporary hash index to find a position's entry quickly, while the result
 * itself stays an ordered list. Kanban parsing handles one reply entry at a time: it finds the
 * category, reads the records through RecordParser, and stores the column under the category's
 * key. An exception from any entry leaves parse() with no result.
 */
#include "omcore/report/model/MapAndKanban.h"

#include <unordered_map>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "omcore/report/internal/ReportJSONReading.h"
#include "omcore/report/model/ReportHierarchy.h"

namespace omcore {

namespace {

// Positions that compare equal must hash equally, 0.0 and -0.0 included, or the index would give
// one position two entries.
struct MapLocationHasher {
  std::size_t operator()(const RecordLocation& location) const noexcept { return hashValue(location); }
};

}  // namespace

// Searches entry by entry and returns a copy of the records, so changing the result does not
// affect the dictionary.
std::optional<std::vector<Record>> MapRecordsDictionary::records(const RecordLocation& for_) const {
  for (const auto& [location, records] : recordsDictionary) {
    if (location == for_) return records;
  }
  return std::nullopt;
}

std::vector<Record> MapRecordsDictionary::allRecords() const {
  std::vector<Record> all;
  for (const auto& entry : recordsDictionary) for (const auto& item : entry.second) all.push_back(item);
  return all;
}

MapRecordsDictionary MapParser::parse() const {
  MapRecordsDictionary dictionary;
  // Maps a position to an index, not a pointer, because emplace_back may move the entries.
  std::unordered_map<RecordLocation, std::size_t, MapLocationHasher> positions;
  for (const auto& record : records) {
    if (!record.location) continue;
    // The size before insertion is the index the new entry will get: with two entries present, a
    // new position maps to 2. For a known position the stored index is kept.
    auto [found, isNew] = positions.try_emplace(*record.location, dictionary.recordsDictionary.size());
    if (isNew) dictionary.recordsDictionary.emplace_back(*record.location, std::vector<Record>{});
    dictionary.recordsDictionary[found->second].second.push_back(record);
  }
  return dictionary;
}

KanbanCategory::KanbanCategory(const JSONDictionary& jsonDict)
    : key(detail::requiredReportText(jsonDict, "key")),
      title(detail::requiredReportText(jsonDict, "title")),
      valueType(detail::requiredReportInteger(jsonDict, "valType")) {}

KanbanCategory::KanbanCategory(std::string key, std::string title, std::int64_t valueType)
    : key(std::move(key)), title(std::move(title)), valueType(valueType) {}

KanbanData::KanbanData(KanbanCategory kanbanCategory, std::vector<Record> records,
                       std::optional<std::int64_t> totalRecordsCount, bool isLastReached,
                       bool isKanbanDataFetchedInBackground, bool isInitialKanbanDataFetched)
    : kanbanCategory(std::move(kanbanCategory)),
      records(std::move(records)),
      totalRecordsCount(totalRecordsCount),
      isLastReached(isLastReached),
      isKanbanDataFetchedInBackground(isKanbanDataFetchedInBackground),
      isInitialKanbanDataFetched(isInitialKanbanDataFetched) {}

KanbanParser::OutputItem KanbanParser::parse() const {
  OutputItem result;
  for (const auto& entry : kanbanDictArray) {
    KanbanData data = kanbanDataFrom(entry);
    // Copied first, because data is moved away in the next call.
    std::string key = data.kanbanCategory.key;
    result.insert_or_assign(std::move(key), std::move(data));
  }
  return result;
}

KanbanData KanbanParser::kanbanDataFrom(const JSONDictionary& entry) const {
  const std::string key = entry.stringValue("key");
  auto category = kanbanCategoriesDict.find(key);
  // The category is checked before the records, so an unknown key is the error reported when both
  // are bad.
  if (category == kanbanCategoriesDict.end()) throw Error(ParsingError::valueNotFound(key));
  auto items = entry.array<JSONDictionary>("records");
  if (!items) throw Error(ParsingError::valueNotFound("records"));
  std::optional<std::int64_t> count = entry.integerAcceptingBooleanOrText("count");

  const RecordParser recordParser{component, reportMeta, hierarchy, std::nullopt, std::nullopt, std::nullopt,
                                  JSONDictionary()};
  std::vector<Record> records;
  const auto columns = RecordParser::sharedColumns(reportMeta);
  for (const auto& item : *items) {
    auto data = item.array<JSONDictionary>("data");
    // An item without a list of objects under "data" is skipped, not treated as an error.
    if (!data) continue;
    for (const auto& object : *data) records.push_back(recordParser.record(object, reportMeta, columns));
  }
  // Counts the records of all items together, so 10 + 10 is a full page and 19 is the last. It
  // must be computed before the records are moved out.
  const bool isLastReached = records.size() < kPageSize;
  return KanbanData(category->second, std::move(records), count, isLastReached, false, true);
}

}  // namespace omcore
