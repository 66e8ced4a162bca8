#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Record.h"
#include "omcore/report/model/ReportMeta.h"

namespace omcore {

struct ReportHierarchy;

/// A map report's records by position: one entry per distinct position (0.0 and -0.0 are one), in
/// the order the positions first occur in the report's records; each entry's records keep the
/// report's order and are never empty.
struct OMCORE_API MapRecordsDictionary {
  std::vector<std::pair<RecordLocation, std::vector<Record>>> recordsDictionary;

  /// The records at exactly this position (double equality); nothing when none is there.
  std::optional<std::vector<Record>> records(const RecordLocation& for_) const;
  /// Every entry's records, entry after entry.
  std::vector<Record> allRecords() const;

  friend bool operator==(const MapRecordsDictionary&, const MapRecordsDictionary&) = default;
};

/// Files a map report's records by position; records without one are left out.
struct OMCORE_API MapParser {
  using OutputItem = MapRecordsDictionary;
  std::vector<Record> records;
  /// Never fails.
  MapRecordsDictionary parse() const;
};

/// One column of a kanban board.
struct OMCORE_API KanbanCategory {
  KanbanCategory(std::string key, std::string title, std::int64_t valueType);
  /// "key", "title" and "valType", all required (each `ParsingError::valueNotFound` with its key):
  /// texts (a number as its text) and an integer (or a decimal integer text).
  explicit KanbanCategory(const JSONDictionary& jsonDict);

  std::string key;
  std::string title;
  std::int64_t valueType;

  friend bool operator==(const KanbanCategory&, const KanbanCategory&) = default;
};

/// The cards of one kanban column.
struct OMCORE_API KanbanData {
  KanbanData(KanbanCategory kanbanCategory, std::vector<Record> records, std::optional<std::int64_t> totalRecordsCount,
             bool isLastReached, bool isKanbanDataFetchedInBackground, bool isInitialKanbanDataFetched);

  KanbanCategory kanbanCategory;
  std::vector<Record> records;
  /// The column's total as the server counts it.
  std::optional<std::int64_t> totalRecordsCount;
  /// The reply held fewer than a page (20) of records for this column.
  bool isLastReached;
  bool isKanbanDataFetchedInBackground;
  bool isInitialKanbanDataFetched;

  /// Records compare by id.
  friend bool operator==(const KanbanData&, const KanbanData&) = default;
};

/// Reads a kanban reply's "kanbanData" entries into the columns' cards.
struct OMCORE_API KanbanParser {
  using OutputItem = std::map<std::string, KanbanData>;
  /// A column with fewer records than this in a reply has no further page.
  static constexpr std::size_t kPageSize = 20;

  std::shared_ptr<const ComponentProtocol> component;
  ReportMeta reportMeta;
  std::shared_ptr<const ReportHierarchy> hierarchy;
  std::map<std::string, KanbanCategory> kanbanCategoriesDict;
  std::vector<JSONDictionary> kanbanDictArray;

  /// The columns by category key, a later entry replacing an earlier one with the same key. The
  /// first bad entry fails it all: a missing "key" (`ParsingError::valueNotFound("key")`), a key
  /// naming no category (`ParsingError::valueNotFound` with the key's value), "records" not a list
  /// of objects (`ParsingError::valueNotFound("records")`), or a record the record reader rejects.
  OutputItem parse() const;

 private:
  KanbanData kanbanDataFrom(const JSONDictionary& entry) const;
};

}  // namespace omcore
