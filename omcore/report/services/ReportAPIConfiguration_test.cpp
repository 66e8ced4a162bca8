/*
 * Pins the exact names, values and order of the query parameters that the static builders produce,
 * together with the constructor's criteria flag and the device-kind mapping. The builder tests are
 * tables: a row pairs an input with the complete expected list, and configItemsOf flattens the
 * result so that one comparison covers names, values, order and repeated names. The small column
 * and filter helpers feed the rows. One test changes the static interface idiom in DeviceInfo,
 * which default configurations read, and has to put it back before it ends.
 */
#include "omcore/report/services/ReportAPIConfiguration.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "omcore/platform/DeviceInfo.h"
#include "testing/ReportSearchFixture.h"

namespace omcore {
namespace {

using ConfigItems = std::vector<std::pair<std::string, std::string>>;

ConfigItems configItemsOf(const Parameters& parameters) {
  ConfigItems items;
  for (const auto& item : parameters.queryItems()) items.emplace_back(item.name, item.value.value_or("<none>"));
  return items;
}

// The order decides the text after the colon in the expected strings: ascending gives "true",
// descending "false", none an empty text.
SortableColumn configSortColumn(const char* linkName, SortOrderType order) {
  return SortableColumn(linkName, linkName, ColumnType::singleline, {}, ColumnProperty::none(), order);
}

// An empty `values` list still makes a searched column; the rows then expect its "_op" item alone.
SearchableColumn configSearchColumn(const char* linkName, SearchOperator op, std::vector<std::string> values) {
  return testing::userSearchColumn(linkName, ColumnType::singleline, op, values);
}

Column configColumn(const char* linkName, bool hidden) {
  Column column(linkName, linkName, ColumnType::singleline, ColumnProperty::none(), true, true,
                ColumnAccessType::report);
  column.isHidden = hidden;
  return column;
}

// The text of a value differs from its id ("value 1" for "1"), so a builder that sent the text
// instead of the id would fail the comparison.
Filter configFilter(const char* label, std::vector<const char*> ids) {
  Filter filter;
  filter.labelName = label;
  filter.displayName = label;
  for (const char* id : ids) filter.filterValues.push_back({id, std::string("value ") + id});
  return filter;
}

TEST(ReportAPIConfiguration, QueryItemBuildersAsATable) {
  struct Case {
    const char* name;
    ReportQueryItems items;
    ConfigItems expected;
  };
  std::vector<Case> cases;
  {
    ReportQueryItems items;
    items.groupedColumns = {{configSortColumn("Status", SortOrderType::ascending),
                             configSortColumn("Owner", SortOrderType::descending)}};
    // A column without an order is still sent; only the part after the colon is empty, giving
    // "X:;".
    items.sortedColumns = {{configSortColumn("X", SortOrderType::none)}};
    cases.push_back({"grouping and a sort without order", items,
                     {{"groupBy", "Status:true;Owner:false;"}, {"sortBy", "X:;"}}});
  }
  {
    ReportQueryItems items;
    // The custom filter goes out by its id, ahead of the selected filters, so its name "Mine"
    // appears nowhere in the expected text.
    items.selectedCustomFilter = CustomFilter("42", "Mine");
    items.selectedFilters = {{configFilter("Stage", {"1", "2"})}};
    cases.push_back({"custom filter and a filter of two values", items,
                     {{"filterVal", "CustomFilter:42;Stage:1@#orvo-comma#@2;"}}});
  }
  {
    ReportQueryItems items;
    items.selectedCustomFilter = CustomFilter("7", "Only");
    cases.push_back({"custom filter alone", items, {{"filterVal", "CustomFilter:7;"}}});
  }
  {
    ReportQueryItems items;
    // A filter without values still writes its label and separators, so the text "Empty:;" is not
    // empty and "filterVal" is sent.
    items.selectedFilters = {{configFilter("Empty", {})}};
    cases.push_back({"a filter without values", items, {{"filterVal", "Empty:;"}}});
  }
  {
    ReportQueryItems items;
    // Present but empty lists are treated differently: grouping is sent with an empty text because
    // its presence decides, while "filterVal" is dropped because its finished text is empty.
    items.selectedFilters = std::vector<Filter>{};
    items.groupedColumns = std::vector<SortableColumn>{};
    cases.push_back({"empty lists", items, {{"groupBy", ""}}});
  }
  {
    ReportQueryItems items;
    // The parent's own value must not show up: once it has searched sub-columns, only those are
    // sent, named "Addr.City" and "Addr.Zip". Zip has no value and therefore gives just
    // "Addr.Zip_op".
    auto address = configSearchColumn("Addr", SearchOperator::equal, {"ignored"});
    address.searchedSubColumns = {{configSearchColumn("City", SearchOperator::equal, {"Pune"}),
                                   configSearchColumn("Zip", SearchOperator::equal, {})}};
    // Even a single search value is written as a JSON array text, so "Open" is expected as
    // ["Open"].
    items.searchedColumns = {{configSearchColumn("Status", SearchOperator::equal, {"Open"}), address}};
    cases.push_back({"search with sub-columns and a column without value", items,
                     {{"Status", "[\"Open\"]"},
                      {"Status_op", "18"},
                      {"Addr.City", "[\"Pune\"]"},
                      {"Addr.City_op", "18"},
                      {"Addr.Zip_op", "18"}}});
  }
  {
    // The members are filled in an order unlike the expected one, which makes plain that the
    // builder fixes the sequence. The search column also shows that an operator of none still
    // sends its code, "0".
    ReportQueryItems items;
    items.sortedColumns = {{configSortColumn("Name", SortOrderType::ascending)}};
    items.selectedFilters = {{configFilter("A", {"x"})}};
    items.searchedColumns = {{configSearchColumn("Q", SearchOperator::none, {})}};
    items.groupedColumns = {{configSortColumn("G", SortOrderType::descending)}};
    cases.push_back({"the order is group, sort, filter, search", items,
                     {{"groupBy", "G:false;"}, {"sortBy", "Name:true;"}, {"filterVal", "A:x;"}, {"Q_op", "0"}}});
  }
  // With every list absent there are no items at all, unlike the empty grouping above.
  cases.push_back({"nothing", ReportQueryItems{}, {}});
  for (const auto& c : cases) {
    EXPECT_EQ(configItemsOf(ReportAPIConfiguration::paramsForQueryItems(c.items)), c.expected) << c.name;
  }
}

TEST(ReportAPIConfiguration, QueryStringBuilderAsATable) {
  // In "a=1&b&d&c=2" both b and d lack a value, so a grows to "1&b" and then "1&b&d" before c
  // starts a new item. In "b&d&a=1" no item with a value precedes them, so neither is sent. "e="
  // has a value, though an empty one, and stays; a repeated name keeps both items in order.
  const std::vector<std::pair<std::string, ConfigItems>> cases = {
      {"a=1&b&c=2", {{"a", "1&b"}, {"c", "2"}}},
      {"a=1&b&d&c=2", {{"a", "1&b&d"}, {"c", "2"}}},
      {"b&a=1", {{"a", "1"}}},
      {"b&d&a=1", {{"a", "1"}}},
      {"y=%41", {{"y", "A"}}},
      // Text the URL reader refuses is escaped whole first, so its "%" stays a "%".
      {"x=a b&y=%41", {{"x", "a b"}, {"y", "%41"}}},
      {"name=caf%C3%A9&e=", {{"name", "caf\xc3\xa9"}, {"e", ""}}},
      {"", {}},
      {"k=1&k=2", {{"k", "1"}, {"k", "2"}}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(configItemsOf(ReportAPIConfiguration::paramsForQueryString(text)), expected) << text;
  }
}

TEST(ReportAPIConfiguration, HiddenAndShownColumns) {
  struct Case {
    const char* name;
    std::vector<Column> columns;
    ConfigItems expected;
  };
  // Joining keeps empty names: "B" and "" give "B;", "" and "D" give ";D". A lone "" joins to an
  // empty text, and then the parameter is left out.
  const std::vector<Case> cases = {
      {"both lists", {configColumn("A", true), configColumn("B", false), configColumn("C", true)},
       {{"hideColumns", "A;C"}, {"showColumns", "B"}}},
      {"an empty link name counts as shown", {configColumn("B", false), configColumn("", true)},
       {{"showColumns", "B;"}}},
      {"an empty first name gives no text on its own", {configColumn("", false)}, {}},
      {"an empty name first", {configColumn("", false), configColumn("D", false)}, {{"showColumns", ";D"}}},
      {"hidden only", {configColumn("H", true)}, {{"hideColumns", "H"}}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(configItemsOf(ReportAPIConfiguration::paramsForHiddenAndShowColumn(c.columns)), c.expected) << c.name;
  }
}

TEST(ReportAPIConfiguration, CriteriaFlagFollowsQueryItemsAndKindConfigurationsTakeTheDevice) {
  // An empty ReportQueryItems is enough to raise the flag, since its presence counts and not its
  // content.
  const ReportAPIConfiguration withItems(std::nullopt, std::nullopt, ReportAPIConfiguration::DeviceType::iPad, {},
                                         ReportQueryItems{}, std::nullopt, nullptr);
  EXPECT_TRUE(withItems.setCriteria);
  EXPECT_FALSE(withItems.serverUrl.has_value());
  // A query text alone does not raise the flag.
  const ReportAPIConfiguration withoutItems(std::string("r1"), std::nullopt, ReportAPIConfiguration::DeviceType::iPad,
                                            {}, std::nullopt, std::string("a=1"), nullptr);
  EXPECT_FALSE(withoutItems.setCriteria);
  EXPECT_EQ(withoutItems.recordID, "r1");

  struct Idiom {
    UserInterfaceIdiom idiom;
    ReportAPIConfiguration::DeviceType expected;
  };
  for (const auto& [idiom, expected] : std::vector<Idiom>{{UserInterfaceIdiom::phone, ReportAPIConfiguration::DeviceType::iPhone},
                                                          {UserInterfaceIdiom::pad, ReportAPIConfiguration::DeviceType::iPad},
                                                          {UserInterfaceIdiom::desktop, ReportAPIConfiguration::DeviceType::iPad},
                                                          {UserInterfaceIdiom::unspecified, ReportAPIConfiguration::DeviceType::iPad}}) {
    // Has to come before the configurations are built, because they take the device kind when
    // constructed.
    DeviceInfo::setUserInterfaceIdiom(idiom);
    EXPECT_EQ(CalendarReportAPIConfiguration(5, 2024).reportAPIInfo.deviceType, expected) << rawValue(idiom);
    const MapReportAPIConfiguration map;
    EXPECT_EQ(map.reportAPIInfo.deviceType, expected) << rawValue(idiom);
    EXPECT_FALSE(map.reportAPIInfo.setCriteria);
    EXPECT_FALSE(map.latitude || map.longitude || map.distance || map.units);
  }
  // Restores the shared device state for later tests in the same process. A failed EXPECT does not
  // leave the test, so this line is reached after mismatches too.
  DeviceInfo::resetToDefaults();

  // A configuration handed in is kept whole.
  const CalendarReportAPIConfiguration calendar(2, 2023, withoutItems);
  EXPECT_EQ(calendar.reportAPIInfo.recordID, "r1");
  EXPECT_EQ(calendar.reportAPIInfo.deviceType, ReportAPIConfiguration::DeviceType::iPad);
}

TEST(ReportAPIConfiguration, DeviceTypeRawValues) {
  EXPECT_EQ(rawValue(ReportAPIConfiguration::DeviceType::iPhone), "2");
  EXPECT_EQ(rawValue(ReportAPIConfiguration::DeviceType::iPad), "3");
  EXPECT_EQ(deviceTypeFromRawValue("2"), ReportAPIConfiguration::DeviceType::iPhone);
  EXPECT_EQ(deviceTypeFromRawValue("3"), ReportAPIConfiguration::DeviceType::iPad);
  // Matching is exact: surrounding spaces, a leading zero and the enumerator's own name are all
  // refused.
  for (const char* text : {"", "1", "4", " 2", "2 ", "02", "iPhone"}) EXPECT_FALSE(deviceTypeFromRawValue(text)) << text;
}

}  // namespace
}  // namespace omcore
