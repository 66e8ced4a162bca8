#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Column.h"
#include "omcore/report/model/ConditionalFormatting.h"
#include "omcore/report/model/ReportMeta.h"
#include "omcore/report/model/ReportQueryItems.h"

namespace omcore {

/// Reads the "meta" object of a report reply into a `ReportMeta`: identity, counts and flags,
/// permissions, columns with their type-dependent properties, custom actions, conditional
/// formats, custom filters and automatic filters. Of the report it uses only the component (its
/// notification flag and workspace). Required keys throw `ParsingError::valueNotFound` with the
/// key; every other key falls back to its default.
struct OMCORE_API ReportMetaParser {
  /// Throws `UsageError` for a null component.
  explicit ReportMetaParser(std::shared_ptr<const ComponentProtocol> component);

  /// The whole metadata. A bad column, automatic filter, permissions object or base form fails
  /// it; an entry of "customactions", "conditionalFormatting" or "customfilters" that its reader
  /// rejects is left out and the metadata stands.
  ReportMeta reportMeta(const JSONDictionary& from) const;

  /// One column, with the report's time zone, date format and 24-hour flag for time columns.
  Column column(const JSONDictionary& from, std::string_view in, std::string_view and_, bool is24HourSystem) const;

  /// One part of a composite column: it has the parent's type; an address part is a latitude or
  /// longitude by "coordinatetype".
  static Column subColumn(const JSONDictionary& from, ColumnType forCompositeField);

  /// One conditional-format rule. "linkname" is a bracketed, comma-separated list; a value
  /// shorter than the two brackets throws `ParsingError::valueNotFound("linkname")`.
  static ConditionalFormatting conditionalFormatting(const JSONDictionary& from);

  /// One automatic filter; "values" must be a list.
  static Filter filter(const JSONDictionary& from);

  /// `method` over each object in order; the first failure ends it with that error.
  template <class T>
  static std::vector<T> array(const std::vector<JSONDictionary>& from,
                              const std::function<T(const JSONDictionary&)>& method) {
    std::vector<T> results;
    results.reserve(from.size());
    for (const auto& object : from) results.push_back(method(object));
    return results;
  }

  std::shared_ptr<const ComponentProtocol> component;
  /// Whether number columns get their number format; `ReportVersionManager::supportNumberFormatting()`
  /// unless changed.
  bool numberFormattingSupported;
};

/// The report view of a "view_type" code: 2 `calendar`, 3 `summary`, 4 `kanban`, 5 `map`,
/// 6 `spreadSheet`, 7 `pivotTable`, 8 `pivotChart`, 9 `report`, 10 `timeLine`, 11 `grid`; any other
/// code `report`.
OMCORE_API ViewType viewTypeFromMetaCode(std::int64_t code) noexcept;

}  // namespace omcore
