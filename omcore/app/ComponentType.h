#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The kind of a component. The raw value (the case's position plus one) is what offline
/// components are stored with; it is not the server's component code, which goes through
/// `componentTypeFromComponentTypeValue`.
enum class ComponentType {
  form = 1,
  report,
  calendar,
  page,
  htmlPage,
  summary,
  grid,
  spreadSheet,
  pivotChart,
  pivotTable,
  map,
  timeLine,
  kanban,
  approvalPending,
  approvalCompleted,
  genericReport,
  unknown,
};

/// 1 (`form`) to 17 (`unknown`).
OMCORE_API int rawValue(ComponentType type) noexcept;
/// The case of raw value 1 to 17; nothing for any other number.
OMCORE_API std::optional<ComponentType> componentTypeFromRawValue(std::int64_t rawValue) noexcept;

/// The server's component code and, for reports, its report view code. Always answers a case:
/// codes the client does not know become `unknown`, report view codes it does not know `report`.
OMCORE_API ComponentType componentTypeFromComponentTypeValue(std::int64_t componentTypeValue,
                                                  std::optional<std::int64_t> viewType) noexcept;

/// The server's component word ("form", "view", "calendar", ...), compared exactly and
/// case-sensitively; any other word is `unknown`. Never gives `htmlPage` or `genericReport`.
OMCORE_API ComponentType componentTypeFromComponentTypeString(std::string_view componentTypeString) noexcept;

/// The case's name ("form", "approvalPending", ...), for logs and test output.
OMCORE_API std::string_view caseName(ComponentType type) noexcept;
/// Writes `caseName(type)`.
OMCORE_API std::ostream& operator<<(std::ostream& os, ComponentType type);

/// How a report is shown.
enum class ViewType { calendar, summary, grid, spreadSheet, timeLine, kanban, map, report, pivotTable, pivotChart };

/// The component kind of the same name.
OMCORE_API ComponentType componentType(ViewType viewType) noexcept;

/// The glyph set of a component's icon.
enum class IconType { fontAwesome = 0, nucleoSolid = 1, nucleoOutline = 2 };

OMCORE_API int rawValue(IconType type) noexcept;
/// 0 to 2; nothing for any other number.
OMCORE_API std::optional<IconType> iconTypeFromRawValue(std::int64_t rawValue) noexcept;
/// The server's icon word: "1" `fontAwesome`, "2" `nucleoOutline`, "3" `nucleoSolid`, anything else
/// `nucleoOutline`. (The server numbers the two nucleo sets the other way round from the raw values.)
OMCORE_API IconType iconTypeFromIconType(std::string_view iconType) noexcept;

/// The distance unit of a map report.
enum class MapUnit { Mile = 0, KiloMeter = 1, UnKnown = 2 };

OMCORE_API int rawValue(MapUnit unit) noexcept;
/// 0 to 2; nothing for any other number.
OMCORE_API std::optional<MapUnit> mapUnitFromRawValue(std::int64_t rawValue) noexcept;
/// The server's unit code: 1 `Mile`, 2 `KiloMeter`, any other number `UnKnown`.
OMCORE_API MapUnit mapUnitFromUnit(std::int64_t unit) noexcept;

}  // namespace omcore
