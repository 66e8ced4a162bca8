/*
 * Turns a report's active query, given as a JSON reply or as a URL query string, into
 * ReportQueryItems by looking up the columns and filters it names in the report's meta. A search
 * criterion is a pair of keys: the column's link name holds the values, and the same name with
 * "_op" added holds the operator number. The URL path first repairs its items and rewrites them as
 * such pairs, so both paths end in the same JSON reader. That reader throws on an unknown column
 * or operator, and the queryItems functions turn the error into an absent search or result.
 */
#include "omcore/report/model/ReportQueryParser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "omcore/core/ParsingError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/UUID.h"
#include "omcore/report/internal/ReportJSONReading.h"

namespace omcore {

namespace {

constexpr std::string_view kQueryOperatorSuffix = "_op";

// The size test must come first: for a shorter name the subtraction would wrap around and substr
// would throw.
bool queryEndsWithOperatorSuffix(std::string_view name) {
  return name.size() >= kQueryOperatorSuffix.size() &&
         name.substr(name.size() - kQueryOperatorSuffix.size()) == kQueryOperatorSuffix;
}

// The pointer leads into the meta's own column list, so it is valid only while that list lives
// unchanged. The first match wins.
const Column* queryColumn(const ReportMeta& meta, std::string_view linkName) {
  for (const auto& column : meta.columns) {
    if (column.linkName == linkName) return &column;
  }
  return nullptr;
}

// Empty parts are kept: "1;" gives "1" and an empty text, and an empty input gives one empty part.
// Callers have to drop what they don't want.
std::vector<std::string> querySplit(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    // After a separator at the very end, start equals the size, which substr still accepts and
    // answers with an empty text.
    start = end + 1;
  }
  return parts;
}

/// The value with every "[" and "]" removed, split at ",".
JSON queryURLValues(std::string_view value) {
  std::string plain;
  plain.reserve(value.size());
  // Brackets are dropped wherever they stand, not just at the ends: "[a[1],b]" becomes "a1" and
  // "b".
  for (char c : value) {
    if (c != '[' && c != ']') plain += c;
  }
  JSON list = JSON::array();
  for (auto& part : querySplit(plain, ',')) list.push_back(std::move(part));
  return list;
}


/// An operator value of the query as the reply's meta reads one: the replies' integer rule for
/// text, a whole decimal integer with an optional sign ("26", "+26", "-2"). A number that names no
/// operator then discards the whole search, as it does in the meta.
std::optional<std::int64_t> queryOperatorNumber(const std::string& text) {
  // Wrapping the text in a one-entry object lets the dictionary's own integer reading decide. The
  // result is nullopt for text that is no integer.
  return JSONDictionary(JSON{{"op", text}}).integerFromText("op");
}

std::string queryLowercased(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, and bytes above 127 are negative
  // where char is signed.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

SearchableColumn querySearchableColumn(const Column& column, SearchCondition condition) {
  return SearchableColumn(column.linkName, column.displayName, column.subColumns, column.type, column.property,
                          std::move(condition), std::nullopt, ColumnAccessType::report);
}

}  // namespace

// The parts are read independently, so a broken search doesn't cost the filters or the sorting.
// The result is nullopt only if all four are absent.
std::optional<ReportQueryItems> ReportQueryParser::queryItems(const JSONDictionary& from, const ReportMeta& using_) {
  ReportQueryItems items;
  if (auto searchCriteria = from.object("searchcrit")) {
    try {
      items.searchedColumns = searchedColumns(*searchCriteria, using_);
    } catch (const Error&) {
      // One unknown column or operator discards the whole search; the other parts still stand.
    }
  }
  if (auto applied = from.array<JSONDictionary>("appliedfilter")) {
    try {
      items.selectedFilters = selectedFilters(*applied, using_);
    } catch (const Error&) {
      // A value object the reader rejects leaves the filters absent.
    }
  }
  if (auto groupBy = from.object("groupby")) items.groupedColumns = sortableColumns(*groupBy, using_);
  if (auto sorting = from.object("sorting")) items.sortedColumns = sortableColumns(*sorting, using_);
  // Tests for presence, not content: a filter list that matched nothing is still present and keeps
  // the result alive.
  if (!items.searchedColumns && !items.selectedFilters && !items.groupedColumns && !items.sortedColumns) {
    return std::nullopt;
  }
  return items;
}

std::optional<ReportQueryItems> ReportQueryParser::queryItems(std::string_view from, const ReportMeta& using_) {
  // The leading "?" makes the whole text parse as the query part of a URL.
  auto components = URLComponents::fromString("?" + std::string(from));
  if (!components) {
    // Encoding is tried only after the plain text was refused, so a query that parses as it stands
    // is read with its escapes unchanged.
    if (auto encoded = addingPercentEncoding(from, CharacterSet::urlQueryAllowed())) {
      components = URLComponents::fromString("?" + *encoded);
    }
  }
  if (!components) return std::nullopt;
  auto parsedItems = components->queryItems();
  if (!parsedItems || parsedItems->empty()) return std::nullopt;

  // A value holding "&" arrives cut into a value and bare names; put it back together.
  std::vector<URLQueryItem> mended;
  // For "name=A&B" the parser delivers name with "A" and a bare "B", which become "A&B" again.
  for (auto& item : *parsedItems) {
    if (item.value) {
      mended.push_back(std::move(item));
    } else if (mended.empty()) {
      // A bare name at the very start has nothing to join. It is kept without a value, bare names
      // right after it are dropped, and the search reader later skips it.
      mended.push_back(std::move(item));
    } else if (mended.back().value) {
      *mended.back().value += "&" + item.name;
    }
  }

  ReportQueryItems items;
  try {
    items.searchedColumns = searchedColumns(mended, using_);
  } catch (const Error&) {
    // A URL contributes nothing but the search, so a failed search means no result at all.
    return std::nullopt;
  }
  items.generatedByUrl = true;
  return items;
}

std::vector<SearchableColumn> ReportQueryParser::searchedColumns(const JSONDictionary& from, const ReportMeta& using_) {
  std::vector<SearchableColumn> result;
  // Only the "_op" keys drive the loop. Values without an operator key are never looked at.
  for (const auto& member : from.jsonDict().items()) {
    const std::string& name = member.key();
    if (!queryEndsWithOperatorSuffix(name)) continue;
    const std::string key = name.substr(0, name.size() - kQueryOperatorSuffix.size());

    // The full key is tried first, so a link name that itself contains a dot still matches.
    const Column* column = queryColumn(using_, key);
    std::optional<std::string> subKey;
    if (!column) {
      std::string parentKey = key;
      if (auto dot = key.find('.'); dot != std::string::npos) {
        // The parent is the part before the first dot and the sub-column the part after the last:
        // "a.b.c" gives "a" and "c".
        parentKey = key.substr(0, dot);
        subKey = key.substr(key.rfind('.') + 1);
      }
      column = queryColumn(using_, parentKey);
      if (!column) throw Error(ParsingError::valueNotFound("Column not found for key: " + key));
    }
    const Column* subColumn = nullptr;
    // If no sub-column has this link name, subColumn stays null and the criterion is applied to
    // the parent column.
    if (subKey) {
      for (const auto& candidate : column->subColumns) {
        if (candidate.linkName == *subKey) {
          subColumn = &candidate;
          break;
        }
      }
    }

    const std::int64_t operatorValue = from.intValue(name);
    auto op = searchOperatorFromRawValue(operatorValue);
    if (!op) throw Error(ParsingError::valueNotFound("Operator not found for value: " + std::to_string(operatorValue)));

    std::vector<ConditionValue> values;
    if (auto texts = from.array<std::string>(key)) {
      std::vector<std::string> pieces;
      if (*op == SearchOperator::between) {
        // Both bounds arrive in the first text, so ["1;5"] becomes "1" and "5". Further texts are
        // ignored.
        if (!texts->empty()) pieces = querySplit(texts->front(), ';');
      } else {
        pieces = std::move(*texts);
      }
      for (auto& piece : pieces) {
        // Empty pieces are dropped, and each value gets a new random id, so reading the same query
        // twice gives conditions that differ by id.
        if (!piece.empty()) values.emplace_back(UUID::make().uuidString(), std::move(piece));
      }
      // A value list with nothing usable in it drops the criterion, whatever the operator.
      if (values.empty()) continue;
    } else if (valueNeeded(*op, ColumnAccessType::report) != InputValueNeeded::none) {
      // With no value list at all, only operators that need no input go on.
      continue;
    }

    SearchCondition condition(*op, std::move(values), SearchCondition::ValueType::userApplied);
    if (!subColumn) {
      result.push_back(querySearchableColumn(*column, std::move(condition)));
      continue;
    }
    auto entry = querySearchableColumn(*subColumn, std::move(condition));
    auto parent = std::find_if(result.begin(), result.end(),
                               [&](const SearchableColumn& searched) { return searched.linkName == column->linkName; });
    if (parent == result.end()) {
      // The parent gets an entry just to carry its sub-columns. Operator none with the default_
      // kind keeps it from counting as a criterion of its own.
      auto parentEntry =
          querySearchableColumn(*column, SearchCondition(SearchOperator::none, {}, SearchCondition::ValueType::default_));
      parentEntry.searchedSubColumns = std::vector<SearchableColumn>{std::move(entry)};
      result.push_back(std::move(parentEntry));
    } else if (parent->searchedSubColumns) {
      parent->searchedSubColumns->push_back(std::move(entry));
    }
    // A parent carrying its own criterion keeps it alone.
  }
  // Throwing here means that a returned list has at least one column; callers see an absent
  // search, not an empty one.
  if (result.empty()) throw Error(ParsingError::valueNotFound("No Searchable Columns Obtainable from Response"));
  return result;
}

std::vector<SearchableColumn> ReportQueryParser::searchedColumns(const std::vector<URLQueryItem>& from,
                                                                 const ReportMeta& using_) {
  // Collects the URL items in the shape of the reply's search object, which the last line hands to
  // the JSON reader.
  JSON criteria = JSON::object();
  for (const auto& item : from) {
    if (!item.value) continue;
    const std::string& name = item.name;
    if (queryEndsWithOperatorSuffix(name)) {
      const std::string key = name.substr(0, name.size() - kQueryOperatorSuffix.size());
      bool known = queryColumn(using_, key) != nullptr;
      if (!known) {
        if (auto dot = key.find('.'); dot != std::string::npos) known = queryColumn(using_, key.substr(0, dot)) != nullptr;
      }
      // Unknown names have to be filtered out here, since the JSON reader would throw and lose the
      // whole search. URLs may carry other parameters.
      if (!known) continue;
      if (auto op = queryOperatorNumber(*item.value)) {
        criteria[name] = *op;
      } else {
        // Operator text that is no integer also removes an operator set earlier for this column.
        // Without its "_op" key the column is not searched.
        criteria.erase(name);
      }
      // The values are looked up among all items, so they may stand before or after the operator
      // in the URL. With repeated names the first one counts.
      auto valueItem = std::find_if(from.begin(), from.end(), [&](const URLQueryItem& q) { return q.name == key; });
      if (valueItem != from.end() && valueItem->value) criteria[key] = queryURLValues(*valueItem->value);
      continue;
    }
    // Values already stored came from the operator branch or an earlier item of the same name, so
    // "a=1&a=2" keeps "1".
    if (criteria.contains(name)) continue;
    // Only whole column names match here, so a dotted sub-column needs an explicit operator to be
    // searched.
    const Column* column = queryColumn(using_, name);
    if (!column) continue;
    // A plain "amount=5" means equality: it becomes an "amount_op" holding equal and an "amount"
    // holding ["5"].
    int op = rawValue(SearchOperator::equal);
    // The text picks the operator for a decision box, in any letter case; other texts skip the
    // item.
    if (column->type == ColumnType::decisionbox) {
      const std::string lower = queryLowercased(*item.value);
      if (lower == "true") {
        op = rawValue(SearchOperator::true_op);
      } else if (lower == "false") {
        op = rawValue(SearchOperator::false_op);
      } else {
        continue;
      }
    }
    criteria[name + std::string(kQueryOperatorSuffix)] = op;
    criteria[name] = queryURLValues(*item.value);
  }
  return searchedColumns(JSONDictionary(std::move(criteria)), using_);
}

std::optional<std::vector<Filter>> ReportQueryParser::selectedFilters(const std::vector<JSONDictionary>& from,
                                                                      const ReportMeta& using_) {
  std::vector<Filter> result;
  for (const auto& element : from) {
    auto name = element.textAcceptingNumber("filtername");
    if (!name) continue;
    // Filters are matched by label name against those the meta offers, and both value forms below
    // skip a filter that isn't offered.
    auto offered = std::find_if(using_.filters.begin(), using_.filters.end(),
                                [&](const Filter& filter) { return filter.labelName == *name; });
    // Values come in two forms. Plain ids are resolved against the offered values, and ids not
    // found there are ignored.
    if (auto ids = element.array<std::string>("filterval")) {
      if (offered == using_.filters.end() || ids->empty()) continue;
      for (const auto& id : *ids) {
        auto value = std::find_if(offered->filterValues.begin(), offered->filterValues.end(),
                                  [&](const FilterValue& v) { return v.filterID == id; });
        if (value == offered->filterValues.end()) continue;
        // Elements for the same filter are merged: ids "1" and then "1", "2" give one entry with
        // two values, each id once.
        auto selected = std::find_if(result.begin(), result.end(),
                                     [&](const Filter& filter) { return filter.labelName == offered->labelName; });
        if (selected == result.end()) {
          result.push_back(Filter{offered->labelName, offered->displayName, {*value}, offered->isSaturated,
                                  offered->isLookupField, std::nullopt});
        } else if (std::none_of(selected->filterValues.begin(), selected->filterValues.end(),
                                [&](const FilterValue& v) { return v.filterID == value->filterID; })) {
          selected->filterValues.push_back(*value);
        }
      }
    } else if (auto objects = element.array<JSONDictionary>("filterval")) {
      if (offered == using_.filters.end()) continue;
      std::vector<FilterValue> values;
      // Objects bring their own id and text, so they are not checked against the offered values
      // and not merged with an earlier entry.
      for (const auto& object : *objects) {
        auto id = detail::requiredReportText(object, "id");
        // The text may hold HTML entities, so "&amp;" is stored as "&".
        auto value = String::decodingHTMLEntities(detail::requiredReportText(object, "value"));
        values.push_back(FilterValue{std::move(id), std::move(value)});
      }
      result.push_back(Filter{offered->labelName, offered->displayName, std::move(values), offered->isSaturated,
                              offered->isLookupField, std::nullopt});
    }
  }
  // The list can be empty but is still returned as present, unlike the result of sortableColumns.
  return result;
}

std::optional<std::vector<SortableColumn>> ReportQueryParser::sortableColumns(const JSONDictionary& from,
                                                                              const ReportMeta& using_) {
  std::vector<SortableColumn> result;
  // The resulting columns keep the order in which the JSON object yields its members.
  for (const auto& member : from.jsonDict().items()) {
    const std::string& name = member.key();
    std::optional<std::string> orderText;
    if (auto flag = from.boolAcceptingNumberOrText(name)) {
      // Flags are turned into the raw texts of the order types, true meaning ascending and false
      // descending. Only values that can't be read as a flag are taken as text.
      orderText = *flag ? "true" : "false";
    } else {
      orderText = from.textAcceptingNumber(name);
    }
    if (!orderText) continue;
    const Column* column = queryColumn(using_, name);
    if (!column) continue;
    auto order = sortOrderTypeFromRawValue(*orderText);
    if (!order) continue;
    result.emplace_back(column->linkName, column->displayName, column->type, column->subColumns, column->property,
                        *order);
  }
  // When no member names a known column with a known order, the part is absent, which lets
  // queryItems see that there is nothing to report.
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace omcore
