/*
 * Translates between the enums for components, icons and map units and the numbers and words that
 * stand for them. There are two kinds of number: raw values, which are the enumerators' own
 * integers and give nothing when out of range, and separate codes with their own mapping, which
 * fall back to a default case. The two must not be mixed. The functions keep no state and are all
 * noexcept, apart from the stream operator.
 */
#include "omcore/app/ComponentType.h"

#include <array>
#include <ostream>
#include <utility>

namespace omcore {

int rawValue(ComponentType type) noexcept { return static_cast<int>(type); }

std::optional<ComponentType> componentTypeFromRawValue(std::int64_t rawValue) noexcept {
  // The comparison is made on 64 bits before the narrowing cast, so a huge number cannot wrap into
  // the valid range. It relies on form being the lowest enumerator, unknown the highest, and no
  // gaps in between.
  if (rawValue < static_cast<int>(ComponentType::form) || rawValue > static_cast<int>(ComponentType::unknown)) {
    return std::nullopt;
  }
  return static_cast<ComponentType>(rawValue);
}

// The view type counts only when the first code is 2. Codes 2 and 5 give map, 2 without a view
// type gives genericReport, and 2 with an unlisted view type such as 12 gives report. With 1 and 5
// the result is form, as the 5 is ignored.
ComponentType componentTypeFromComponentTypeValue(std::int64_t componentTypeValue,
                                                  std::optional<std::int64_t> viewType) noexcept {
  switch (componentTypeValue) {
    case 1: return ComponentType::form;
    case 2:
      if (!viewType) return ComponentType::genericReport;
      switch (*viewType) {
        case 2: return ComponentType::calendar;
        case 3: return ComponentType::summary;
        case 4: return ComponentType::kanban;
        case 5: return ComponentType::map;
        case 6: return ComponentType::spreadSheet;
        case 7: return ComponentType::pivotTable;
        case 8: return ComponentType::pivotChart;
        case 9: return ComponentType::report;
        case 10: return ComponentType::timeLine;
        case 11: return ComponentType::grid;
        default: return ComponentType::report;
      }
    case 3: return ComponentType::page;
    case 4: return ComponentType::htmlPage;
    case 15: return ComponentType::approvalPending;
    case 16: return ComponentType::approvalCompleted;
    default: return ComponentType::unknown;
  }
}

// The match is exact and case-sensitive, so "Form" gives unknown. Both "html" and "page" give
// page, so htmlPage cannot result from a word.
ComponentType componentTypeFromComponentTypeString(std::string_view word) noexcept {
  // The size must equal the number of pairs. A spare slot would hold an empty word, and an empty
  // input would then match it instead of giving unknown.
  static constexpr std::array<std::pair<std::string_view, ComponentType>, 16> words{{
      {"form", ComponentType::form},
      {"view", ComponentType::report},
      {"calendar", ComponentType::calendar},
      {"html", ComponentType::page},
      {"page", ComponentType::page},
      {"map", ComponentType::map},
      {"timeline", ComponentType::timeLine},
      {"kanban", ComponentType::kanban},
      {"summary", ComponentType::summary},
      {"record", ComponentType::summary},
      {"grid", ComponentType::grid},
      {"spreadsheet", ComponentType::spreadSheet},
      {"pivotchart", ComponentType::pivotChart},
      {"pivottable", ComponentType::pivotTable},
      {"om_pending", ComponentType::approvalPending},
      {"om_completed", ComponentType::approvalCompleted},
  }};
  for (const auto& [text, type] : words) {
    if (text == word) return type;
  }
  return ComponentType::unknown;
}

// Not the reverse of the word table: report is written "report", which the table lacks, and
// spreadSheet differs from "spreadsheet" in case.
std::string_view caseName(ComponentType type) noexcept {
  switch (type) {
    case ComponentType::form: return "form";
    case ComponentType::report: return "report";
    case ComponentType::calendar: return "calendar";
    case ComponentType::page: return "page";
    case ComponentType::htmlPage: return "htmlPage";
    case ComponentType::summary: return "summary";
    case ComponentType::grid: return "grid";
    case ComponentType::spreadSheet: return "spreadSheet";
    case ComponentType::pivotChart: return "pivotChart";
    case ComponentType::pivotTable: return "pivotTable";
    case ComponentType::map: return "map";
    case ComponentType::timeLine: return "timeLine";
    case ComponentType::kanban: return "kanban";
    case ComponentType::approvalPending: return "approvalPending";
    case ComponentType::approvalCompleted: return "approvalCompleted";
    case ComponentType::genericReport: return "genericReport";
    case ComponentType::unknown: return "unknown";
  }
  // Reached only by a value outside the enumerators, for instance one made by a cast.
  return "unknown";
}

std::ostream& operator<<(std::ostream& os, ComponentType type) { return os << caseName(type); }

// With no default label, a compiler can warn when a new ViewType lacks a case here.
ComponentType componentType(ViewType viewType) noexcept {
  switch (viewType) {
    case ViewType::calendar: return ComponentType::calendar;
    case ViewType::summary: return ComponentType::summary;
    case ViewType::grid: return ComponentType::grid;
    case ViewType::spreadSheet: return ComponentType::spreadSheet;
    case ViewType::timeLine: return ComponentType::timeLine;
    case ViewType::kanban: return ComponentType::kanban;
    case ViewType::map: return ComponentType::map;
    case ViewType::report: return ComponentType::report;
    case ViewType::pivotTable: return ComponentType::pivotTable;
    case ViewType::pivotChart: return ComponentType::pivotChart;
  }
  return ComponentType::unknown;
}

int rawValue(IconType type) noexcept { return static_cast<int>(type); }

std::optional<IconType> iconTypeFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue < 0 || rawValue > 2) return std::nullopt;
  return static_cast<IconType>(rawValue);
}

// These codes are text compared whole, so "2", "01" and an empty text all give nucleoOutline.
IconType iconTypeFromIconType(std::string_view iconType) noexcept {
  if (iconType == "1") return IconType::fontAwesome;
  if (iconType == "3") return IconType::nucleoSolid;
  return IconType::nucleoOutline;
}

int rawValue(MapUnit unit) noexcept { return static_cast<int>(unit); }

std::optional<MapUnit> mapUnitFromRawValue(std::int64_t rawValue) noexcept {
  // Keeps the cast below within 0 to 2; adding an enumerator means raising this limit too.
  if (rawValue < 0 || rawValue > 2) return std::nullopt;
  return static_cast<MapUnit>(rawValue);
}

// Takes the report's unit code, not a raw value: 1 is Mile, 2 is KiloMeter, and 0, 3 or a negative
// number gives UnKnown.
MapUnit mapUnitFromUnit(std::int64_t unit) noexcept {
  if (unit == 1) return MapUnit::Mile;
  if (unit == 2) return MapUnit::KiloMeter;
  return MapUnit::UnKnown;
}

}  // namespace omcore
