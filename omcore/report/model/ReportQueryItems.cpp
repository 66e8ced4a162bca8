/*
 * Holds the query state of a report and turns a column's search condition into the text sent to
 * the server. A SearchableColumn settles its condition at construction, the condition's values are
 * then edited in place, and valueForQuery reads the result. That method first asks fulfilled
 * whether the condition is complete, so the editing methods accept incomplete states without
 * complaint. Equality comes in two strengths: operator== counts the ids of condition values, while
 * equalIgnoringIDs matches the top-level condition by text. Sort orders convert to and from their
 * server texts, and isEmpty sums up the whole state.
 */
#include "omcore/report/model/ReportQueryItems.h"

#include "omcore/core/internal/JSONText.h"

#include <cstdio>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/UUID.h"
#include "omcore/report/internal/EqualContents.h"
#include "omcore/report/internal/ReportJSONReading.h"

namespace omcore {

namespace {

// One value as a JSON string: the server reads the rendered text as a JSON array, so a quote,
// backslash or control character inside a value must not end the item or the array.
void appendQueryJSONString(std::string& out, std::string_view value) { out += detail::jsonStringLiteral(value); }

// An absent list differs from a present but empty one. Elements are compared with
// SearchableColumn's operator==, so value ids inside sub-column conditions count even when the
// caller is equalIgnoringIDs.
bool searchableSubColumnsEqual(const std::optional<std::vector<SearchableColumn>>& a,
                             const std::optional<std::vector<SearchableColumn>>& b) {
  return a == b;
}

}  // namespace

ConditionValue::ConditionValue(std::string id, std::string string) : id(std::move(id)), string(std::move(string)) {}

// This order is coarser than operator==: two values with the same text but different ids are
// neither less nor greater, yet not equal.
bool operator<(const ConditionValue& a, const ConditionValue& b) { return a.string < b.string; }

bool equalIgnoringIDs(const ConditionValue& a, const ConditionValue& b) noexcept { return a.string == b.string; }

SearchCondition::SearchCondition(SearchOperator operator_, std::vector<ConditionValue> values, ValueType type)
    : op_(operator_), values_(std::move(values)), type(type) {}

std::vector<std::string> SearchCondition::valueStrings() const {
  std::vector<std::string> strings;
  strings.reserve(values_.size());
  for (const auto& value : values_) strings.push_back(value.string);
  return strings;
}

bool SearchCondition::fulfilled(ColumnAccessType accessType) const {
  const auto nonEmpty = [](const ConditionValue& value) { return !value.string.empty(); };
  switch (op_) {
    case SearchOperator::none:
      return false;
    case SearchOperator::integration_like:
    case SearchOperator::integration_in:
    case SearchOperator::integration_starts_with: {
      // Only the first non-empty value decides. With "", "a", "bcd" the search stops at "a", which
      // has no character at index 1, so the condition is not fulfilled although "bcd" is long
      // enough.
      const auto first = std::find_if(values_.begin(), values_.end(), nonEmpty);
      return first != values_.end() && String::characterAtIndex(first->string, 1).has_value();
    }
    default:
      break;
  }
  switch (valueNeeded(op_, accessType)) {
    case InputValueNeeded::none:
      // Values left over from an earlier operator block a value-less one: after setOperator they
      // must be removed before the condition counts as fulfilled.
      return values_.empty();
    case InputValueNeeded::two:
      // Both the count and the content matter: "1", "" fails, and so does "1", "5", "9".
      return values_.size() == 2 && std::all_of(values_.begin(), values_.end(), nonEmpty);
    case InputValueNeeded::single:
    case InputValueNeeded::multiple:
      break;
  }
  // One non-empty value is enough, and an empty list gives false. Blank values beside it are
  // tolerated here and stay in the list unless trim is called.
  return std::any_of(values_.begin(), values_.end(), nonEmpty);
}

// Duplicates are kept: adding "a" twice gives two values that differ only by id.
void SearchCondition::addValue(std::string value) { values_.emplace_back(UUID::make().uuidString(), std::move(value)); }

void SearchCondition::modifyValue(std::string value, std::size_t index) {
  if (index < values_.size()) values_[index].string = std::move(value);
}

void SearchCondition::removeValue(std::size_t index) {
  if (index < values_.size()) values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
}

void SearchCondition::trim() {
  // A value of only spaces is not empty and stays.
  std::erase_if(values_, [](const ConditionValue& value) { return value.string.empty(); });
}

void SearchCondition::removeValuesFromIndex(std::int64_t index) {
  // The sign is tested before the unsigned cast below; a negative index cast first would become
  // huge and remove nothing instead of everything.
  if (index <= 0) {
    values_.clear();
  } else if (static_cast<std::uint64_t>(index) < values_.size()) {
    // With values a, b, c and index 1, only a remains.
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index), values_.end());
  }
}

bool operator==(const SearchCondition& a, const SearchCondition& b) {
  if (a.op_ != b.op_) return false;
  return detail::equalContents(a.values_, b.values_);
}

bool equalIgnoringIDs(const SearchCondition& a, const SearchCondition& b) {
  if (a.operator_() != b.operator_()) return false;
  if (a.values().size() != b.values().size()) return false;
  // Sorting works on copies, so neither condition is reordered. Repeats still count: a, a, b does
  // not match a, b, b.
  auto left = a.valueStrings();
  auto right = b.valueStrings();
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  return left == right;
}

const char* caseName(SearchCondition::ValueType type) noexcept {
  return type == SearchCondition::ValueType::default_ ? "default" : "userApplied";
}

SearchableColumn::SearchableColumn(std::string linkName, std::string displayName, std::vector<Column> subColumns,
                                   ColumnType type, ColumnProperty property,
                                   std::optional<SearchCondition> searchCondition,
                                   std::optional<SearchOperator> overrideDefaultOperator, ColumnAccessType accessType)
    : linkName(std::move(linkName)),
      displayName(std::move(displayName)),
      type(type),
      accessType(accessType),
      subColumns(std::move(subColumns)),
      property(std::move(property)),
      searchCondition(SearchOperator::none, {}, SearchCondition::ValueType::default_) {
  // SearchCondition has no default constructor, so the initialiser list gives the member a
  // temporary value that one of these branches replaces. The parameter hides the member, hence
  // this->.
  if (searchCondition) {
    this->searchCondition = std::move(*searchCondition);
  } else {
    // The property parameter has already been moved from, so the member must be read here.
    // searchType also depends on the initialised type and property, which is why this runs in the
    // body.
    const auto op = overrideDefaultOperator.value_or(defaultOperator(searchType(), this->property));
    this->searchCondition = SearchCondition(op, {}, SearchCondition::ValueType::default_);
  }
}

SearchableColumn SearchableColumn::empty() {
  return SearchableColumn("", "", {}, ColumnType::singleline, ColumnProperty::none(),
                          SearchCondition(SearchOperator::contains, {}, SearchCondition::ValueType::default_),
                          std::nullopt, ColumnAccessType::report);
}

ColumnType SearchableColumn::searchType() const noexcept {
  if (const auto* subform = property.getIf<ColumnProperty::Case::subform>()) return subform->searchType;
  return type;
}

std::optional<std::string> SearchableColumn::valueForQuery(ColumnAccessType accessType) const {
  // The value kind is checked as well as completeness, so a default condition that already holds
  // values is still not sent.
  if (!searchCondition.fulfilled(accessType) || searchCondition.type != SearchCondition::ValueType::userApplied) {
    return std::nullopt;
  }
  const auto op = searchCondition.operator_();
  // A value-less condition can be fulfilled and still give nothing here, so an absent result does
  // not prove that the condition is incomplete.
  if (valueNeeded(op, accessType) == InputValueNeeded::none) return std::nullopt;
  const auto& values = searchCondition.values();
  std::string text = "[";
  if (op == SearchOperator::between) {
    // The server splits the one item at ";" into the two bounds.
    const auto& lower = values[0].string;
    const auto& upper = values[1].string;
    if (lower.find(';') != std::string::npos || upper.find(';') != std::string::npos) return std::nullopt;
    appendQueryJSONString(text, lower + ";" + upper);
  } else {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The comma precedes every item but the first, so the values x and y give ["x","y"] with no
      // trailing comma.
      if (i > 0) text += ',';
      appendQueryJSONString(text, values[i].string);
    }
  }
  text += ']';
  return text;
}

bool operator==(const SearchableColumn& a, const SearchableColumn& b) {
  return a.linkName == b.linkName && a.displayName == b.displayName && a.type == b.type &&
         a.searchCondition == b.searchCondition && searchableSubColumnsEqual(a.searchedSubColumns, b.searchedSubColumns);
}

// Columns sharing a link name tie here even when their conditions differ, so a tie does not imply
// operator==.
bool operator<(const SearchableColumn& a, const SearchableColumn& b) { return a.linkName < b.linkName; }

bool equalIgnoringIDs(const SearchableColumn& a, const SearchableColumn& b) {
  return a.linkName == b.linkName && a.displayName == b.displayName && a.type == b.type &&
         equalIgnoringIDs(a.searchCondition, b.searchCondition) &&
         searchableSubColumnsEqual(a.searchedSubColumns, b.searchedSubColumns);
}

std::string_view rawValue(SortOrderType type) noexcept {
  switch (type) {
    case SortOrderType::ascending:
      return "true";
    case SortOrderType::descending:
      return "false";
    case SortOrderType::none:
      break;
  }
  return "";
}

std::optional<SortOrderType> sortOrderTypeFromRawValue(std::string_view rawValue) noexcept {
  if (rawValue == "true") return SortOrderType::ascending;
  if (rawValue == "false") return SortOrderType::descending;
  // Empty text is a recognised order, distinct from the absent result that marks unknown text.
  if (rawValue.empty()) return SortOrderType::none;
  return std::nullopt;
}

const std::vector<SortOrderType>& allSortOrderTypes() {
  // Built once on the first call; the returned reference stays valid for later callers.
  static const std::vector<SortOrderType> all{SortOrderType::ascending, SortOrderType::descending,
                                              SortOrderType::none};
  return all;
}

SortableColumn::SortableColumn(std::string linkName, std::string displayName, ColumnType type,
                               std::vector<Column> subColumns, ColumnProperty property, SortOrderType sortType)
    : linkName(std::move(linkName)),
      displayName(std::move(displayName)),
      type(type),
      subColumns(std::move(subColumns)),
      property(std::move(property)),
      sortType(sortType) {}

// Sub-columns and property are left out, so columns differing only there are equal.
bool operator==(const SortableColumn& a, const SortableColumn& b) {
  return a.linkName == b.linkName && a.displayName == b.displayName && a.type == b.type && a.sortType == b.sortType;
}

CustomFilter::CustomFilter(std::string criteriaID, std::string criteriaName)
    : criteriaID(std::move(criteriaID)), criteriaName(std::move(criteriaName)) {}

// Members initialise in declaration order, so when both keys are missing the error names
// "criteriaid".
CustomFilter::CustomFilter(const JSONDictionary& jsonObject)
    : criteriaID(detail::requiredReportText(jsonObject, "criteriaid")),
      criteriaName(detail::requiredReportText(jsonObject, "criterianame")) {}

bool ReportQueryItems::isEmpty() const noexcept {
  // The lambda is generic because the lists hold different element types, and it tests for absence
  // before dereferencing.
  const auto none = [](const auto& list) { return !list || list->empty(); };
  return none(searchedColumns) && none(selectedFilters) && none(groupedColumns) && none(sortedColumns) &&
         !selectedCustomFilter;
}

}  // namespace omcore
