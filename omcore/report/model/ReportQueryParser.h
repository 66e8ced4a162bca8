#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/report/model/ReportMeta.h"
#include "omcore/report/model/ReportQueryItems.h"

namespace omcore {

/// Reads a report's query state (searched, filtered, grouped and sorted columns) from the reply's
/// "meta" object or from an open-URL query string, matching every criterion against the report's
/// columns and offered filters. Members are taken in the reply's order. Keeps no state.
struct OMCORE_API ReportQueryParser {
  /// "searchcrit", "appliedfilter", "groupby" and "sorting" of `from`, each read on its own (one
  /// that fails is absent, the others stand); nothing when all four are absent. No custom filter,
  /// not `generatedByUrl`. Never fails.
  static std::optional<ReportQueryItems> queryItems(const JSONDictionary& from, const ReportMeta& using_);

  /// The searched columns of a query string ("name=value" pairs joined by "&", no "?"), marked
  /// `generatedByUrl`; nothing when the string holds no usable criterion. Never fails.
  static std::optional<ReportQueryItems> queryItems(std::string_view from, const ReportMeta& using_);

  /// The criteria of a "searchcrit" object: each "<key>_op" member with the values member "<key>".
  /// Throws `ParsingError::valueNotFound` with "Column not found for key: <key>", "Operator not
  /// found for value: <n>" or "No Searchable Columns Obtainable from Response", or the reader's
  /// error for an operator that is no integer.
  static std::vector<SearchableColumn> searchedColumns(const JSONDictionary& from, const ReportMeta& using_);

  /// The criteria of open-URL query items: an item per column (operator `equal`, or `true_op` /
  /// `false_op` for a decision box by its value), or an explicit "<key>_op" item, whose value reads
  /// as the meta's operator does (a whole decimal integer, an optional sign included; any other
  /// value drops that criterion); values are split at "," with the brackets removed. Throws as the
  /// "searchcrit" form does.
  static std::vector<SearchableColumn> searchedColumns(const std::vector<URLQueryItem>& from, const ReportMeta& using_);

  /// The applied filters, matched against the report's offered filters; an empty list gives an
  /// empty result. Throws the reader's `ParsingError` for a value object whose "id" or "value" is
  /// neither a text nor a number.
  static std::optional<std::vector<Filter>> selectedFilters(const std::vector<JSONDictionary>& from,
                                                            const ReportMeta& using_);

  /// The columns of a "groupby" or "sorting" object with their orders ("true" ascending, "false"
  /// descending, "" none); nothing when no member names a column with such an order.
  static std::optional<std::vector<SortableColumn>> sortableColumns(const JSONDictionary& from,
                                                                    const ReportMeta& using_);
};

}  // namespace omcore
