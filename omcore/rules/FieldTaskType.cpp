/*
 * Translates form task kinds between the enum, the number kept in stored JSON and the word a
 * script uses. Two constant tables drive it: enum to number is a direct index by declaration
 * position, while number to enum and word to enum are linear searches. An unrecognised stored
 * number is an error, whereas an unrecognised script word falls back to unknownTaskType. None of
 * the tables changes at run time, so the functions need no order of calls.
 */
#include "omcore/rules/FieldTaskType.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/form/internal/StoredJSON.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

// Rows must stand in the enum's declaration order, because rawValue uses the enumerator's position
// as the index. A new kind needs a row at the matching place and a larger size here and in the
// array below. With fewer rows than the size, the tail would be zero-filled and read as reloadForm
// with number 0.
constexpr std::array<std::pair<FieldTaskType, std::int64_t>, 30> kFieldTaskTypeNumbers{{
    {FieldTaskType::reloadForm, 1},          {FieldTaskType::subFormHideAddEntry, 2}, {FieldTaskType::subFormShowAddEntry, 3},   {FieldTaskType::subFormHideDeleteEntry, 4},
    {FieldTaskType::subFormShowDeleteEntry, 5}, {FieldTaskType::successMessage, 6},   {FieldTaskType::nextURL, 7},               {FieldTaskType::clear, 9},
    {FieldTaskType::fieldHide, 10},          {FieldTaskType::fieldShow, 11},          {FieldTaskType::fieldSetValue, 12},        {FieldTaskType::insertRow, 13},
    {FieldTaskType::fieldEnable, 14},        {FieldTaskType::fieldDisable, 15},       {FieldTaskType::taskInfo, 71},             {FieldTaskType::openURL, 280},
    {FieldTaskType::openScreen, 282},        {FieldTaskType::choiceSelect, 1001},     {FieldTaskType::choiceDeSelect, 1002},     {FieldTaskType::choiceSelectAll, 1003},
    {FieldTaskType::choiceDeSelectAll, 1004}, {FieldTaskType::addValue, 1005},        {FieldTaskType::error, 1007},              {FieldTaskType::alert, 1302},
    {FieldTaskType::goBack, 2001},           {FieldTaskType::goBackAndRefresh, 2002}, {FieldTaskType::lookupChoiceClear, -10},   {FieldTaskType::fieldMetaUpdate, -7},
    {FieldTaskType::copySubFormEntries, -8}, {FieldTaskType::unknownTaskType, -1},
}};

constexpr std::array<FieldTaskType, 30> kAllFieldTaskTypes = [] {
  std::array<FieldTaskType, 30> all{};
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = kFieldTaskTypeNumbers[i].first;
  return all;
}();

// Whole words are compared, so the order of rows does not matter and "select" cannot match
// "selectall". "alert" and "field_alert" lead to different kinds, alert and error. Some kinds,
// such as nextURL and goBack, have no word.
constexpr std::array<std::pair<std::string_view, FieldTaskType>, 18> kFieldTaskWords{{
    {"hide", FieldTaskType::fieldHide},
    {"show", FieldTaskType::fieldShow},
    {"enable", FieldTaskType::fieldEnable},
    {"disable", FieldTaskType::fieldDisable},
    {"set_variable", FieldTaskType::fieldSetValue},
    {"alert", FieldTaskType::alert},
    {"info", FieldTaskType::taskInfo},
    {"insertrow", FieldTaskType::insertRow},
    {"deselect", FieldTaskType::choiceDeSelect},
    {"select", FieldTaskType::choiceSelect},
    {"deselectall", FieldTaskType::choiceDeSelectAll},
    {"selectall", FieldTaskType::choiceSelectAll},
    {"clear", FieldTaskType::clear},
    {"append", FieldTaskType::addValue},
    {"reload", FieldTaskType::reloadForm},
    {"open_url", FieldTaskType::openURL},
    {"field_alert", FieldTaskType::error},
    {"lookup_choice_clear", FieldTaskType::lookupChoiceClear},
}};

}  // namespace

// For example, alert is the 24th enumerator, so index 23 yields 1302.
std::int64_t rawValue(FieldTaskType type) noexcept {
  return kFieldTaskTypeNumbers[static_cast<std::size_t>(type)].second;
}

std::optional<FieldTaskType> fieldTaskTypeFromRawValue(std::int64_t rawValue) noexcept {
  for (const auto& [type, number] : kFieldTaskTypeNumbers) {
    if (number == rawValue) return type;
  }
  return std::nullopt;
}

JSON encodedJSON(FieldTaskType type) { return JSON(rawValue(type)); }

FieldTaskType fieldTaskTypeFromEncodedJSON(const JSON& json) {
  // Tested before the integer is read, so that a null is reported as a missing value.
  if (json.is_null()) throw Error(ParsingError::valueNotFound(""));
  const auto type = fieldTaskTypeFromRawValue(detail::storedInteger(json, ""));
  // A stored 8 matches no row and throws; a stored -1 has a row and comes back as unknownTaskType.
  if (!type) throw Error(ParsingError::valueTypeMismatch(""));
  return *type;
}

std::span<const FieldTaskType> allFieldTaskTypes() noexcept { return kAllFieldTaskTypes; }

// The mapping is symmetric: where a kind has a contrary, applying the function twice gives the
// kind back.
std::optional<FieldTaskType> contraryType(FieldTaskType type) noexcept {
  switch (type) {
    case FieldTaskType::subFormHideAddEntry: return FieldTaskType::subFormShowAddEntry;
    case FieldTaskType::subFormShowAddEntry: return FieldTaskType::subFormHideAddEntry;
    case FieldTaskType::subFormHideDeleteEntry: return FieldTaskType::subFormShowDeleteEntry;
    case FieldTaskType::subFormShowDeleteEntry: return FieldTaskType::subFormHideDeleteEntry;
    case FieldTaskType::fieldHide: return FieldTaskType::fieldShow;
    case FieldTaskType::fieldShow: return FieldTaskType::fieldHide;
    case FieldTaskType::fieldEnable: return FieldTaskType::fieldDisable;
    case FieldTaskType::fieldDisable: return FieldTaskType::fieldEnable;
    case FieldTaskType::choiceSelect: return FieldTaskType::choiceDeSelect;
    case FieldTaskType::choiceDeSelect: return FieldTaskType::choiceSelect;
    case FieldTaskType::choiceSelectAll: return FieldTaskType::choiceDeSelectAll;
    case FieldTaskType::choiceDeSelectAll: return FieldTaskType::choiceSelectAll;
    case FieldTaskType::fieldSetValue: return FieldTaskType::fieldSetValue;
    default: return std::nullopt;
  }
}

FieldTaskType getFieldTaskType(std::string_view for_) noexcept {
  for (const auto& [word, type] : kFieldTaskWords) {
    if (word == for_) return type;
  }
  return FieldTaskType::unknownTaskType;
}

}  // namespace omcore
