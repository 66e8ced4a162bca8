#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/report/model/Column.h"
#include "omcore/report/model/ColumnProperty.h"
#include "omcore/report/model/ColumnType.h"
#include "omcore/report/model/SearchOperator.h"

namespace omcore {

class JSONDictionary;

/// One value of a search condition: an id (a new UUID's upper-case text when made here) and the
/// value text.
struct OMCORE_API ConditionValue {
  ConditionValue(std::string id, std::string string);

  /// Same id and same text.
  friend bool operator==(const ConditionValue&, const ConditionValue&) = default;
  /// Ordered by the text alone.
  friend bool operator<(const ConditionValue& a, const ConditionValue& b);

  std::string id;
  std::string string;
};

OMCORE_API bool operator<(const ConditionValue& a, const ConditionValue& b);

/// Same text; the ids are not compared.
OMCORE_API bool equalIgnoringIDs(const ConditionValue& a, const ConditionValue& b) noexcept;

/// The operator, values and value kind of one searched column.
class OMCORE_API SearchCondition {
 public:
  /// `default_`: the column's untouched default condition; `userApplied`: a condition the user or
  /// the reply applied.
  enum class ValueType { default_, userApplied };

  SearchCondition(SearchOperator operator_, std::vector<ConditionValue> values, ValueType type);

  SearchOperator operator_() const noexcept { return op_; }
  const std::vector<ConditionValue>& values() const noexcept { return values_; }
  /// The text of every value, in order.
  std::vector<std::string> valueStrings() const;

  /// Whether the condition is complete enough to be applied: at least one non-empty value for the
  /// one- and many-valued operators, exactly two non-empty values for `between`, no values at all
  /// for the value-less operators, never for `none`, and a first non-empty value of at least two
  /// characters for the integration operators. No white space is trimmed. The access type does not
  /// change the answer.
  bool fulfilled(ColumnAccessType accessType) const;

  /// Replaces the operator; values and value kind stay.
  void setOperator(SearchOperator newOperator) noexcept { op_ = newOperator; }
  /// Appends a value with a new UUID as its id.
  void addValue(std::string value);
  /// Replaces the text of the value at `index` (its id stays). An index outside the values changes
  /// nothing.
  void modifyValue(std::string value, std::size_t index);
  /// Removes the value at `index`. An index outside the values changes nothing.
  void removeValue(std::size_t index);
  /// Removes every value whose text is empty, keeping the order of the rest.
  void trim();
  /// Removes every value at a position at or after `index`: 0 or less empties the list, an index
  /// at or past the count changes nothing.
  void removeValuesFromIndex(std::int64_t index);

  /// Same operator and the same values as multisets, each value by id and text. The value kind is
  /// not compared, so two conditions built separately from the same texts are not equal.
  friend bool operator==(const SearchCondition& a, const SearchCondition& b);

 private:
  SearchOperator op_;
  std::vector<ConditionValue> values_;

 public:
  ValueType type;
};

OMCORE_API bool operator==(const SearchCondition& a, const SearchCondition& b);

/// Same operator and the same value texts as multisets; ids and value kinds are not compared.
OMCORE_API bool equalIgnoringIDs(const SearchCondition& a, const SearchCondition& b);

/// "default" for `default_`, "userApplied" otherwise.
OMCORE_API const char* caseName(SearchCondition::ValueType type) noexcept;

/// A column with its search condition.
struct OMCORE_API SearchableColumn {
  /// Without `searchCondition` the condition has no values, the value kind `default_` and the
  /// operator `overrideDefaultOperator`, or when that is absent the search type's default operator
  /// (`defaultOperator(searchType(), property)`).
  SearchableColumn(std::string linkName, std::string displayName, std::vector<Column> subColumns, ColumnType type,
                   ColumnProperty property, std::optional<SearchCondition> searchCondition,
                   std::optional<SearchOperator> overrideDefaultOperator, ColumnAccessType accessType);

  /// A placeholder: empty names, `singleline`, report access, no sub-columns, no property and the
  /// condition (`contains`, no values, `default_`).
  static SearchableColumn empty();

  /// The type the column is searched as: a sub-form column's property names it; otherwise `type`.
  ColumnType searchType() const noexcept;

  /// The condition's values as they are sent to the server, or nothing when the condition is not
  /// complete, is still the column's default, or has an operator that takes no values. Each value
  /// is written as a JSON string (quote, backslash and control characters escaped), so the text
  /// is always a JSON array of strings: ["x","y"]. `between` sends its two bounds as one item
  /// joined by ";" (["1;5"]); a bound that itself holds ";" could not be told apart by the server,
  /// which splits the item there, so such a condition gives nothing. The access type does not
  /// change the result.
  std::optional<std::string> valueForQuery(ColumnAccessType accessType) const;

  /// Same link name, display name, type and condition (`SearchCondition` `==`), and searched
  /// sub-columns both absent or equal in order. Access type, sub-columns, property, value kind and
  /// advanced-lookup id are not compared.
  friend bool operator==(const SearchableColumn& a, const SearchableColumn& b);
  /// Ordered by link name alone.
  friend bool operator<(const SearchableColumn& a, const SearchableColumn& b);
  friend bool operator>(const SearchableColumn& a, const SearchableColumn& b) { return b < a; }
  friend bool operator<=(const SearchableColumn& a, const SearchableColumn& b) { return !(b < a); }
  friend bool operator>=(const SearchableColumn& a, const SearchableColumn& b) { return !(a < b); }

  std::string linkName;
  std::string displayName;
  ColumnType type;
  ColumnAccessType accessType;
  std::vector<Column> subColumns;
  ColumnProperty property;
  SearchCondition searchCondition;
  /// The searched sub-columns of a composite column, on the entry of the composite parent only.
  std::optional<std::vector<SearchableColumn>> searchedSubColumns;
  /// The component id of the form behind an advanced lookup; set by the host only.
  std::optional<std::string> advancedLookupFormComponentID;
};

OMCORE_API bool operator==(const SearchableColumn& a, const SearchableColumn& b);
OMCORE_API bool operator<(const SearchableColumn& a, const SearchableColumn& b);

/// Same link name, display name and type, conditions equal ignoring ids, and searched sub-columns
/// compared as for `==`.
OMCORE_API bool equalIgnoringIDs(const SearchableColumn& a, const SearchableColumn& b);

/// The order of a grouping or sorting column: "true", "false" or the empty text.
enum class SortOrderType { ascending, descending, none };

OMCORE_API std::string_view rawValue(SortOrderType type) noexcept;
/// Exactly "true", "false" and ""; anything else ("TRUE" included) gives nothing.
OMCORE_API std::optional<SortOrderType> sortOrderTypeFromRawValue(std::string_view rawValue) noexcept;
/// `ascending`, `descending`, `none`.
OMCORE_API const std::vector<SortOrderType>& allSortOrderTypes();

/// A grouping or sorting column with its order.
struct OMCORE_API SortableColumn {
  SortableColumn(std::string linkName, std::string displayName, ColumnType type, std::vector<Column> subColumns,
                 ColumnProperty property, SortOrderType sortType);

  /// Same link name, display name, type and order.
  friend bool operator==(const SortableColumn& a, const SortableColumn& b);

  std::string linkName;
  std::string displayName;
  ColumnType type;
  std::vector<Column> subColumns;
  ColumnProperty property;
  SortOrderType sortType;
};

OMCORE_API bool operator==(const SortableColumn& a, const SortableColumn& b);

/// One value of a filter: the id sent to the server and the label shown.
struct OMCORE_API FilterValue {
  std::string filterID;
  std::string value;

  friend bool operator==(const FilterValue&, const FilterValue&) = default;
};

/// A report filter offered by the server, or the same filter reduced to its selected values.
struct OMCORE_API Filter {
  /// The name that identifies the filter in requests.
  std::string labelName;
  std::string displayName;
  std::vector<FilterValue> filterValues;
  std::optional<bool> isSaturated;
  std::optional<bool> isLookupField;
  /// The server's digest of the filter's options, sent back when asking for more of them.
  std::optional<std::string> optionsDigest;

  friend bool operator==(const Filter&, const Filter&) = default;
};

/// A saved custom filter of the report.
struct OMCORE_API CustomFilter {
  CustomFilter(std::string criteriaID, std::string criteriaName);
  /// "criteriaid" and "criterianame", each a text or a number (as its decimal text); either
  /// missing or of another kind throws `ParsingError::valueNotFound` with its key.
  explicit CustomFilter(const JSONDictionary& jsonObject);

  std::string criteriaID;
  std::string criteriaName;

  friend bool operator==(const CustomFilter&, const CustomFilter&) = default;
};

/// The query state of a report: searched, filtered, grouped and sorted columns and the selected
/// custom filter. No equality of its own.
struct OMCORE_API ReportQueryItems {
  /// True when the four lists are each absent or empty and no custom filter is selected;
  /// `generatedByUrl` does not count.
  bool isEmpty() const noexcept;

  std::optional<std::vector<SearchableColumn>> searchedColumns;
  std::optional<std::vector<Filter>> selectedFilters;
  std::optional<std::vector<SortableColumn>> groupedColumns;
  std::optional<std::vector<SortableColumn>> sortedColumns;
  std::optional<CustomFilter> selectedCustomFilter;
  /// The state was read from an open-URL query rather than from the report reply.
  bool generatedByUrl = false;
};

}  // namespace omcore
