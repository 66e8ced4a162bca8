/*
 * Maps server names and numeric codes to ColumnType, and answers from the type which search
 * operators apply, which one is preselected, whether the column sorts and which family it belongs
 * to. Names and codes go through two constant tables, and whatever these do not cover becomes
 * unknown. The operator and sort rules also take the ColumnProperty, which matters only for
 * addresses, where coordinates are treated differently from text. The operator lists, default
 * operators and family checks are written out separately, so a new type has to be considered in
 * each.
 */
#include "omcore/report/model/ColumnType.h"

#include <array>
#include <utility>

#include "omcore/report/model/ColumnProperty.h"

namespace omcore {

namespace {

// LINK_FIELD is absent because its type depends on the sub-type, and SYSTEM_LOOKUP is listed with
// its single-user meaning; columnTypeFromString handles the other cases before it searches here.
// The array size must equal the number of rows, or the spare entries would hold empty names.
const std::array<std::pair<std::string_view, ColumnType>, 28>& columnTypeServerNames() {
  using enum ColumnType;
  static constexpr std::array<std::pair<std::string_view, ColumnType>, 28> names{{
    {"TEXT", singleline},
    {"TEXT_AREA", multiline},
    {"EMAIL_ADDRESS", email},
    {"RICH_TEXT_AREA", richtext},
    {"MULTI_SELECT", multiselect},
    {"FILE_UPLOAD", fileupload},
    {"IMAGE", image},
    {"URL", url},
    {"DATE", date},
    {"TIME", time},
    {"DATE_TIME", datetime},
    {"INLINE_SINGLE_SELECT", inlineSingleSelect},
    {"SINGLE_SELECT", singleselect},
    {"NUMBER", number},
    {"PERCENTAGE", percentage},
    {"CURRENCY", currency},
    {"CHECK_BOX", decisionbox},
    {"SCRIPT", formula},
    {"SUB_FORM", subForm},
    {"EXTERNAL_FIELD", externalfield},
    {"SIGNATURE", signature},
    {"SYSTEM_LOOKUP", userSingleSelect},
    {"NAME", name},
    {"AUDIO", audio},
    {"VIDEO", video},
    {"ADDRESS", address},
    {"PHONE_NUMBER", phoneNumber},
    {"AUTO_NUMBER", autonumber},
  }};
  return names;
}

// Codes 1 to 36 of the approval summaries, at index code - 1.
const std::array<ColumnType, 36>& columnTypeCodes() {
  using enum ColumnType;
  // The unknown entries hold the places of codes without a type and keep later codes aligned, so
  // none may be removed. Code 5 is at index 4, number; codes 1 and 29 both give singleline.
  static constexpr std::array<ColumnType, 36> codes{
    singleline,   unknown,    multiline, email,   number,      currency,         percentage,  phoneNumber, decisionbox,
    date,         unknown,    singleselect, multiselect, unknown, formula,     unknown,          unknown,     unknown,
    unknown,      unknown,    url,       datetime, unknown,    richtext,         unknown,     unknown,     unknown,
    unknown,      singleline, userSingleSelect, autonumber, unknown, name,      address,          unknown,     signature,
  };
  return codes;
}

const std::vector<SearchOperator>& columnTextOperators() {
  using enum SearchOperator;
  // Built once on first use and shared by every text-like type; operatorList hands out copies, so
  // callers cannot alter it.
  static const std::vector<SearchOperator> list{equal,       not_equal, empty,    not_empty,   starts_with,
                                                ends_with,   like,      contains, not_contains};
  return list;
}

// The only list with less_equal and greater_equal; dates and times offer just the strict
// comparisons and between.
const std::vector<SearchOperator>& columnNumberOperators() {
  using enum SearchOperator;
  static const std::vector<SearchOperator> list{equal,     not_equal,    empty,      not_empty,    less_than,
                                                greater_than, less_equal, greater_equal, between};
  return list;
}

// Adds relative periods to the comparisons. Both date and datetime use it, while time has its own
// short list in operatorList.
const std::vector<SearchOperator>& columnDateOperators() {
  using enum SearchOperator;
  static const std::vector<SearchOperator> list{
      equal,          not_equal,         empty,         not_empty,         less_than,    greater_than,
      between,        yesterday,         today,         tomorrow,          last_7_days,  last_30_days,
      last_60_days,   last_90_days,      last_120_days, last_n_days,       next_7_days,  next_30_days,
      next_60_days,   next_90_days,      next_120_days, next_n_days,       last_week,    this_week,
      next_week,      current_prev_week, current_next_week, last_n_week,   next_n_week,  last_month,
      this_month,     next_month,        current_prev_month, current_next_month, last_n_month, next_n_month,
      last_year,      current_year,      next_year,     last_2_year,       next_2_year,  current_prev_year,
      current_next_year, last_n_year,    next_n_year};
  return list;
}

}  // namespace

std::string_view rawValue(ColumnSubType subType) noexcept {
  // Any value other than arField is written as "BLUEPRINT".
  return subType == ColumnSubType::arField ? "AR_FIELD" : "BLUEPRINT";
}

std::optional<ColumnSubType> columnSubTypeFromRawValue(std::string_view rawValue) noexcept {
  if (rawValue == "BLUEPRINT") return ColumnSubType::blueprint;
  if (rawValue == "AR_FIELD") return ColumnSubType::arField;
  return std::nullopt;
}

// The enumerator's position, so the order in which ColumnType is declared is part of the raw
// format.
int rawValue(ColumnType type) noexcept { return static_cast<int>(type); }

std::optional<ColumnType> columnTypeFromRawValue(std::int64_t rawValue) noexcept {
  // unknown serves as the highest valid value: its own number converts to unknown, and anything
  // above it gives nothing. A type declared after unknown would be rejected here.
  if (rawValue < 0 || rawValue > static_cast<std::int64_t>(ColumnType::unknown)) return std::nullopt;
  return static_cast<ColumnType>(rawValue);
}

ColumnType columnTypeFromString(std::string_view string, bool isMultiUser,
                                std::optional<ColumnSubType> subType) noexcept {
  using enum ColumnType;
  // This test comes first, so a multi-user column is either a user lookup or unknown; even
  // "LINK_FIELD" gives unknown when isMultiUser is set.
  if (isMultiUser) return string == "SYSTEM_LOOKUP" ? userMultiSelect : unknown;
  // An absent sub-type does not equal arField, so it gives blueprint.
  if (string == "LINK_FIELD") return subType == ColumnSubType::arField ? ar : blueprint;
  // Names are compared exactly and are unique in the table, so the order of its rows does not
  // affect the result.
  for (const auto& [serverName, type] : columnTypeServerNames()) {
    if (serverName == string) return type;
  }
  return unknown;
}

// Code 12 reads index 11 and gives singleselect; 0 and 37 are out of range and give unknown.
ColumnType columnTypeFromType(std::int64_t type) noexcept {
  const auto& codes = columnTypeCodes();
  // The range is checked before 1 is subtracted, which keeps the index within the table and avoids
  // overflow for the smallest integer.
  if (type < 1 || type > static_cast<std::int64_t>(codes.size())) return ColumnType::unknown;
  return codes[static_cast<std::size_t>(type - 1)];
}

// The list is returned by value, so a caller may change it freely. A sub-form gets the text
// operators whatever its searchType says; to get the operators of the searched field, pass that
// field's type instead.
std::vector<SearchOperator> operatorList(ColumnType type, const ColumnProperty& using_) {
  using enum SearchOperator;
  using enum ColumnType;
  // There is no default label, so compilers that check enum switches can point out a type added
  // without a choice here.
  switch (type) {
    case singleline:
    case multiline:
    case email:
    case formula:
    case fileupload:
    case image:
    case url:
    case subForm:
    case inlineSingleSelect:
    case multiselect:
    case userSingleSelect:
    case ar:
    case richtext:
    case singleselect:
    case externalfield:
    case signature:
    case unknown:
      return columnTextOperators();
    case number:
    case currency:
    case percentage:
    case autonumber:
      return columnNumberOperators();
    case date:
    case datetime:
      return columnDateOperators();
    case time:
      return {equal, not_equal, empty, not_empty, less_than, greater_than, between};
    case decisionbox:
      // A decision box is searched by the operator alone: it picks the state, with no equality or
      // emptiness test on offer.
      return {true_op, false_op};
    case phoneNumber:
    case audio:
    case video:
    case blueprint:
      return {equal, not_equal, empty, not_empty};
    case userMultiSelect:
    case name:
      return {empty, not_empty, contains, not_contains};
    case address:
      // Coordinates cannot be searched by contained text, so only the emptiness tests remain.
      if (using_.isCoordinateAddress()) return {empty, not_empty};
      return {empty, not_empty, contains, not_contains};
  }
  // Reached only for a value outside the enumerators.
  return columnTextOperators();
}

// Types not named here start with equal, including richtext and singleselect, although their
// operator list also has contains.
SearchOperator defaultOperator(ColumnType type, const ColumnProperty& using_) noexcept {
  using enum ColumnType;
  switch (type) {
    case singleline:
    case multiline:
    case email:
    case formula:
    case fileupload:
    case image:
    case url:
    case subForm:
    case inlineSingleSelect:
    case multiselect:
    case userSingleSelect:
    case ar:
    case userMultiSelect:
    case name:
      return SearchOperator::contains;
    case decisionbox:
      // none is not among the operators listed for a decision box, so code that looks the default
      // up in that list must allow for no match.
      return SearchOperator::none;
    case address:
      // contains is missing from the list for coordinate addresses, so the default has to be empty
      // there.
      return using_.isCoordinateAddress() ? SearchOperator::empty : SearchOperator::contains;
    default:
      return SearchOperator::equal;
  }
}

bool isSortable(ColumnType type, const ColumnProperty& for_) noexcept {
  using enum ColumnType;
  switch (type) {
    case subForm:
    case multiselect:
      return false;
    case address:
      // A text address sorts; one shown as decimal or DMS coordinates does not.
      return !for_.isCoordinateAddress();
    default:
      return true;
  }
}

// The same four types that get the number operators in operatorList; keep the two in step.
bool isNumberField(ColumnType type) noexcept {
  using enum ColumnType;
  return type == number || type == currency || type == percentage || type == autonumber;
}

// time is left out, in line with operatorList, which does not give it the relative periods.
bool isDateField(ColumnType type) noexcept { return type == ColumnType::date || type == ColumnType::datetime; }

// multiselect is not counted, although userMultiSelect is.
bool isChoiceField(ColumnType type) noexcept {
  using enum ColumnType;
  return type == singleselect || type == userSingleSelect || type == inlineSingleSelect ||
         type == userMultiSelect || type == externalfield;
}

// The family does not share one operator list: audio and video get four operators, the other three
// the full text list.
bool isMediaField(ColumnType type) noexcept {
  using enum ColumnType;
  return type == fileupload || type == image || type == audio || type == video || type == signature;
}

bool isWebField(ColumnType type) noexcept { return type == ColumnType::subForm || type == ColumnType::richtext; }

}  // namespace omcore
