/*
 * Pins the tables that turn stored raw values, server codes and server words into component, icon
 * and map-unit kinds. Each test walks a list of inputs with the expected kinds, and several loops
 * stream the input so that a failing row can be found. Stored and server numbers are checked apart
 * because they disagree: raw value 2 is `report`, while server code 2 without a view code is
 * `genericReport`.
 */
#include "omcore/app/ComponentType.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace omcore {
namespace {

// Must keep the order of the enum, since the round-trip test counts up from 1 alongside this
// array. A new case has to be added here by hand and the expected 17 raised with it.
constexpr ComponentType allComponentTypes[] = {
    ComponentType::form,        ComponentType::report,          ComponentType::calendar,
    ComponentType::page,        ComponentType::htmlPage,        ComponentType::summary,
    ComponentType::grid,        ComponentType::spreadSheet,     ComponentType::pivotChart,
    ComponentType::pivotTable,  ComponentType::map,             ComponentType::timeLine,
    ComponentType::kanban,      ComponentType::approvalPending, ComponentType::approvalCompleted,
    ComponentType::genericReport, ComponentType::unknown};

TEST(ComponentType, RawValuesArePositionPlusOneAndRoundTrip) {
  int expected = 1;
  std::unordered_set<std::string_view> names;
  for (auto type : allComponentTypes) {
    // Both directions are held against the same counter: the fifth entry, `htmlPage`, has to give
    // 5, and 5 has to give `htmlPage` back.
    EXPECT_EQ(rawValue(type), expected) << caseName(type);
    EXPECT_EQ(componentTypeFromRawValue(expected), type);
    names.insert(caseName(type));
    ++expected;
  }
  // The set drops duplicates, so 17 entries show that no two cases share a name.
  EXPECT_EQ(names.size(), 17u);
  std::ostringstream printed;
  printed << ComponentType::approvalPending;
  EXPECT_EQ(printed.str(), "approvalPending");
  EXPECT_EQ(rawValue(ComponentType::approvalPending), 14);
  // 0 and 18 lie just outside the valid range, and 1 << 40 covers a number too large for a 32-bit
  // int.
  for (std::int64_t other : {0LL, 18LL, -1LL, 1LL << 40}) {
    EXPECT_EQ(componentTypeFromRawValue(other), std::nullopt) << other;
  }
}

TEST(ComponentType, ServerComponentAndViewCodes) {
  struct Case {
    std::int64_t component;
    std::optional<std::int64_t> view;
    ComponentType expected;
  };
  // The view code counts only under component 2: {1, 3} stays `form` and {3, 2} stays `page`.
  // Under 2, an absent view code differs from an unknown one: none gives `genericReport`, while 0,
  // 1, 12 and -5 give `report`. Code 14 is `unknown` here although raw value 14 is
  // `approvalPending`.
  const std::vector<Case> cases = {
      {1, std::nullopt, ComponentType::form},
      {1, 3, ComponentType::form},
      {2, std::nullopt, ComponentType::genericReport},
      {2, 2, ComponentType::calendar},
      {2, 3, ComponentType::summary},
      {2, 4, ComponentType::kanban},
      {2, 5, ComponentType::map},
      {2, 6, ComponentType::spreadSheet},
      {2, 7, ComponentType::pivotTable},
      {2, 8, ComponentType::pivotChart},
      {2, 9, ComponentType::report},
      {2, 10, ComponentType::timeLine},
      {2, 11, ComponentType::grid},
      {2, 1, ComponentType::report},
      {2, 12, ComponentType::report},
      {2, 0, ComponentType::report},
      {2, -5, ComponentType::report},
      {3, std::nullopt, ComponentType::page},
      {3, 2, ComponentType::page},
      {4, std::nullopt, ComponentType::htmlPage},
      {4, 9, ComponentType::htmlPage},
      {5, std::nullopt, ComponentType::unknown},
      {9, 2, ComponentType::unknown},
      {14, std::nullopt, ComponentType::unknown},
      {15, std::nullopt, ComponentType::approvalPending},
      {15, 2, ComponentType::approvalPending},
      {16, std::nullopt, ComponentType::approvalCompleted},
      {17, std::nullopt, ComponentType::unknown},
      {0, std::nullopt, ComponentType::unknown},
      {-1, 2, ComponentType::unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(componentTypeFromComponentTypeValue(c.component, c.view), c.expected)
        << "component " << c.component << " view " << (c.view ? std::to_string(*c.view) : "none");
  }
}

TEST(ComponentType, ServerWordsAreExactAndCaseSensitive) {
  // Words are not case names: "view" gives `report`, but "report" itself is `unknown`. Two words
  // may share a kind, as "html" and "page" do. "form " shows that blanks are not trimmed.
  const std::vector<std::pair<const char*, ComponentType>> cases = {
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
      {"View", ComponentType::unknown},
      {"FORM", ComponentType::unknown},
      {"timeLine", ComponentType::unknown},
      {"form ", ComponentType::unknown},
      {"htmlPage", ComponentType::unknown},
      {"report", ComponentType::unknown},
      {"", ComponentType::unknown},
  };
  for (auto [word, expected] : cases) {
    // The quotes make an empty word or a trailing blank visible in the failure message.
    EXPECT_EQ(componentTypeFromComponentTypeString(word), expected) << '"' << word << '"';
  }
}

TEST(ComponentType, EveryViewTypeMapsToTheKindOfTheSameName) {
  // Holds one row for each of the ten view types; one added to the enum goes untested until it
  // gets a row.
  const std::vector<std::pair<ViewType, ComponentType>> cases = {
      {ViewType::calendar, ComponentType::calendar},       {ViewType::summary, ComponentType::summary},
      {ViewType::grid, ComponentType::grid},               {ViewType::spreadSheet, ComponentType::spreadSheet},
      {ViewType::timeLine, ComponentType::timeLine},       {ViewType::kanban, ComponentType::kanban},
      {ViewType::map, ComponentType::map},                 {ViewType::report, ComponentType::report},
      {ViewType::pivotTable, ComponentType::pivotTable},   {ViewType::pivotChart, ComponentType::pivotChart},
  };
  for (auto [view, expected] : cases) EXPECT_EQ(componentType(view), expected);
}

TEST(IconType, RawValuesAndServerWords) {
  const std::pair<IconType, int> raw[] = {
      {IconType::fontAwesome, 0}, {IconType::nucleoSolid, 1}, {IconType::nucleoOutline, 2}};
  for (auto [type, value] : raw) {
    EXPECT_EQ(rawValue(type), value);
    EXPECT_EQ(iconTypeFromRawValue(value), type);
  }
  EXPECT_EQ(iconTypeFromRawValue(3), std::nullopt);
  EXPECT_EQ(iconTypeFromRawValue(-1), std::nullopt);

  // "3" gives `nucleoSolid`, whose raw value is 1, so the word must not be passed through the
  // raw-value lookup. "01" and "3 " land on the fallback, which shows that the text is compared
  // whole and not read as a number.
  const std::pair<const char*, IconType> words[] = {
      {"1", IconType::fontAwesome},   {"2", IconType::nucleoOutline}, {"3", IconType::nucleoSolid},
      {"", IconType::nucleoOutline},  {"0", IconType::nucleoOutline}, {"01", IconType::nucleoOutline},
      {"3 ", IconType::nucleoOutline}};
  for (auto [word, expected] : words) EXPECT_EQ(iconTypeFromIconType(word), expected) << '"' << word << '"';
}

TEST(MapUnit, RawValuesAndServerCodes) {
  const std::pair<MapUnit, int> raw[] = {{MapUnit::Mile, 0}, {MapUnit::KiloMeter, 1}, {MapUnit::UnKnown, 2}};
  for (auto [unit, value] : raw) {
    EXPECT_EQ(rawValue(unit), value);
    EXPECT_EQ(mapUnitFromRawValue(value), unit);
  }
  EXPECT_EQ(mapUnitFromRawValue(3), std::nullopt);

  // Codes of known units are one above their raw values: 1 is `Mile`, raw value 0. Code 0
  // therefore falls to `UnKnown`.
  const std::pair<std::int64_t, MapUnit> codes[] = {
      {1, MapUnit::Mile}, {2, MapUnit::KiloMeter}, {0, MapUnit::UnKnown}, {3, MapUnit::UnKnown}, {-1, MapUnit::UnKnown}};
  for (auto [code, expected] : codes) EXPECT_EQ(mapUnitFromUnit(code), expected) << code;
}

}  // namespace
}  // namespace omcore
