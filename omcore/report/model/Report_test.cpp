/*
 * Checks how report objects change and answer once they are built: joining a further page to a
 * list report, filtering menu items by permission, custom action and offline state, editing the
 * query, and reading common facts through the Report wrapper. The helpers build small reports in
 * which just the fields under test differ. List results are compared as one line of text that
 * shows groups, records and paging state together, so a side effect on a neighbouring field also
 * fails a case.
 */
#include "omcore/report/model/Report.h"

#include <gtest/gtest.h>

#include "omcore/app/ReportInfo.h"

namespace omcore {
namespace {

Layout reportModelTestLayout() {
  return Layout{DataBlockView(Menu{MenuPosition::header, {}}, {}), DataBlockView(Menu{MenuPosition::header, {}}, {}),
                true};
}

// The grouped flag in the submeta decides whether a further page is joined by group or as a flat
// list. The component gets names of its own, so a test can tell whether an answer came from it or
// from the meta.
BaseReport reportModelTestBase(bool grouped = false) {
  BaseReport base{ReportMeta{}, ReportSubmeta{std::nullopt, grouped}, reportModelTestLayout(), std::nullopt, nullptr, false,
                  nullptr, false, std::nullopt};
  base.component = std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders", ComponentType::grid,
                                                     "Orders App", "Orders", true, std::nullopt);
  return base;
}

Record reportModelTestRecord(const std::string& id) {
  Record record;
  record.recordID = id;
  return record;
}

std::vector<Record> reportModelTestRecords(const std::vector<std::string>& ids) {
  std::vector<Record> records;
  for (const auto& id : ids) records.push_back(reportModelTestRecord(id));
  return records;
}

Group reportModelTestGroup(const std::string& identifier, const std::vector<std::string>& ids) {
  return Group(true, {"Region"}, identifier, reportModelTestRecords(ids), std::nullopt);
}

// Groups and records are written in stored order, so a wrong order fails just like a missing
// record. An absent cursor shows as "-".
std::string reportModelTestDescribe(const ListReport& report) {
  std::string text = "groups:";
  for (const auto& group : report.groups) {
    text += " " + group.identifier() + "(";
    for (const auto& record : group.records()) text += record.recordID + ",";
    text += ")";
  }
  text += " records:";
  for (const auto& record : report.records) text += " " + record.recordID;
  text += std::string(" more:") + (report.baseReport.shouldLoadMore ? "yes" : "no") +
          " cursor:" + report.baseReport.recordCursor.value_or("-");
  return text;
}

TEST(ListReportTest, MergeAndAppendTable) {
  // Builds one page. The paging state is set after construction because the shared base helper has
  // no parameters for it.
  auto page = [](bool grouped, std::vector<Group> groups, std::vector<std::string> ids, bool more,
                 std::optional<std::string> cursor) {
    ListReport report(reportModelTestBase(grouped), std::move(groups), reportModelTestRecords(ids));
    report.baseReport.shouldLoadMore = more;
    report.baseReport.recordCursor = std::move(cursor);
    return report;
  };
  struct Case {
    const char* name;
    ListReport shown;
    ListReport next;
    // merge also takes over the next page's paging state, so "more" and the cursor are those of
    // the second page, even when its cursor is absent.
    std::string merged;
    // append adds the same data but leaves the paging state of the shown report as it was.
    std::string appended;
  };
  // In a grouped report the flat record list follows the groups: 4 joins South and 5 joins North,
  // which gives 1 2 5 3 4 and not the order of arrival. Identifiers match by exact case, so
  // "north" becomes a group beside "North". In an ungrouped report the page's groups are ignored;
  // merge also empties the shown ones, while append leaves "Stale" in place.
  const Case cases[] = {
      {"grouped, all identifiers known",
       page(true, {reportModelTestGroup("North", {"1", "2"}), reportModelTestGroup("South", {"3"})}, {"1", "2", "3"}, true,
            "c1"),
       page(true, {reportModelTestGroup("South", {"4"}), reportModelTestGroup("North", {"5"})}, {"4", "5"}, false, "c2"),
       "groups: North(1,2,5,) South(3,4,) records: 1 2 5 3 4 more:no cursor:c2",
       "groups: North(1,2,5,) South(3,4,) records: 1 2 5 3 4 more:yes cursor:c1"},
      {"grouped, a new identifier",
       page(true, {reportModelTestGroup("North", {"1"})}, {"1"}, true, std::nullopt),
       page(true, {reportModelTestGroup("East", {"7"}), reportModelTestGroup("north", {"8"})}, {"7", "8"}, true, "c3"),
       "groups: North(1,) East(7,) north(8,) records: 1 7 8 more:yes cursor:c3",
       "groups: North(1,) East(7,) north(8,) records: 1 7 8 more:yes cursor:-"},
      {"ungrouped",
       page(false, {reportModelTestGroup("Stale", {"0"})}, {"1", "2"}, true, "c1"),
       page(false, {reportModelTestGroup("Other", {"9"})}, {"3"}, false, std::nullopt),
       "groups: records: 1 2 3 more:no cursor:-",
       "groups: Stale(0,) records: 1 2 3 more:yes cursor:c1"},
      {"ungrouped, empty page",
       page(false, {}, {"1"}, true, "c1"),
       page(false, {}, {}, false, std::nullopt),
       "groups: records: 1 more:no cursor:-",
       "groups: records: 1 more:yes cursor:c1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both calls change the report in place, so each works on its own copy of the shown page.
    ListReport merged = c.shown;
    merged.merge(c.next);
    EXPECT_EQ(reportModelTestDescribe(merged), c.merged);
    ListReport appended = c.shown;
    appended.append(c.next);
    EXPECT_EQ(reportModelTestDescribe(appended), c.appended);
  }
  // appendRecords takes bare records and, like append, leaves the paging state alone.
  ListReport report = page(false, {}, {"1"}, false, std::nullopt);
  report.appendRecords(reportModelTestRecords({"2", "3"}));
  EXPECT_EQ(reportModelTestDescribe(report), "groups: records: 1 2 3 more:no cursor:-");
}

TEST(BaseReportTest, AllowedMenuActionsTable) {
  BaseReport base = reportModelTestBase();
  base.meta.permissions.add = true;
  base.meta.permissions.edit = false;
  base.meta.permissions.export_ = true;
  base.meta.permissions.delete_ = true;
  // The two actions differ in one flag, which is true for Escalate and makes it depend on the
  // record. It is offered when no record is given or when the record lists it, and withheld when
  // the record does not.
  base.meta.customActions = {CustomAction("10", "Approve", "approve", std::nullopt, std::nullopt, false, false, true, true),
                             CustomAction("11", "Escalate", "escalate", std::nullopt, std::nullopt, true, false, true, true)};
  Record meets = reportModelTestRecord("1");
  meets.customActions = {base.meta.customActions[1]};
  const Record missesCriteria = reportModelTestRecord("2");

  // The export permission lets Export, PDF and Print through. Edit, Duplicate, Bulk and Import are
  // filtered out although add, export and delete are granted. A custom action item must carry the
  // id of an action in the meta, so "99" and the item without an id drop out. The items that
  // remain keep their menu order.
  const std::vector<MenuItem> menu = {
      MenuItem("Export", MenuItemType::export_("CSV"), std::nullopt),
      MenuItem("PDF", MenuItemType::exportPdf(), std::nullopt),
      MenuItem("Print", MenuItemType::print(), std::nullopt),
      MenuItem("Add", MenuItemType::add(), std::nullopt),
      MenuItem("Edit", MenuItemType::edit(), std::nullopt),
      MenuItem("Delete", MenuItemType::delete_(), std::nullopt),
      MenuItem("Duplicate", MenuItemType::duplicate(), std::nullopt),
      MenuItem("Bulk", MenuItemType::bulkEdit(), std::nullopt),
      MenuItem("View", MenuItemType::viewRecord(), std::nullopt),
      MenuItem("Import", MenuItemType::import_(), std::nullopt),
      MenuItem("Approve", MenuItemType::customAction(), "10"),
      MenuItem("Escalate", MenuItemType::customAction(), "11"),
      MenuItem("Unknown", MenuItemType::customAction(), "99"),
      MenuItem("No id", MenuItemType::customAction(), std::nullopt),
  };
  auto names = [](const std::vector<MenuItem>& items) {
    std::string text;
    for (const auto& item : items) text += item.name.value_or("?") + ";";
    return text;
  };
  struct Case {
    const char* name;
    std::optional<Record> record;
    bool offline;
    std::string expected;
  };
  // Offline, View is the one item left, even for a record that meets the criteria.
  const Case cases[] = {
      {"online, no record", std::nullopt, false, "Export;PDF;Print;Add;Delete;View;Approve;Escalate;"},
      {"online, record meets the criteria", meets, false, "Export;PDF;Print;Add;Delete;View;Approve;Escalate;"},
      {"online, record misses the criteria", missesCriteria, false, "Export;PDF;Print;Add;Delete;View;Approve;"},
      {"offline", std::nullopt, true, "View;"},
      {"offline with a record", meets, true, "View;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(base.filterAllowedAction(menu, c.record, c.offline)), c.expected);
  }

  // This overload first finds the block's menu by position and then applies the same filter. Edit
  // falls to the missing permission, and a position without a menu, here the footer, gives an
  // empty list.
  DataBlock block;
  block.menuDict.emplace(MenuPosition::onTap,
                         Menu{MenuPosition::onTap, {MenuItem("Edit", MenuItemType::edit(), std::nullopt),
                                                     MenuItem("View", MenuItemType::viewRecord(), std::nullopt)}});
  EXPECT_EQ(names(base.filterAllowedAction(block, MenuPosition::onTap, std::nullopt, false)), "View;");
  EXPECT_EQ(names(base.filterAllowedAction(block, MenuPosition::footer, std::nullopt, false)), "");
}

TEST(BaseReportTest, QuerySettersNeedQueryItems) {
  const SortableColumn column("price", "Price", ColumnType::number, {}, ColumnProperty::none(), SortOrderType::ascending);
  const SearchableColumn searched = SearchableColumn::empty();
  const Filter filter{"Region", "Region", {}, std::nullopt, std::nullopt, std::nullopt};
  auto applyAll = [&](BaseReport& base) {
    base.setSearchedColumns({searched});
    base.setFilters({filter});
    base.setGroupedColumns({column});
    base.setSortedColumns({column});
    base.setCriteria(true);
  };

  // Without query items the setters and clearers do nothing: they neither fail nor create the
  // missing object. A caller has to use setQueryItems first, or its changes are lost.
  BaseReport without = reportModelTestBase();
  applyAll(without);
  without.clearSearch();
  without.clearFilters();
  without.clearGroups();
  without.clearSort();
  EXPECT_FALSE(without.queryItems);
  without.clearAllQuery();
  EXPECT_FALSE(without.queryItems);

  BaseReport with = reportModelTestBase();
  // An empty ReportQueryItems is enough for the setters to take effect.
  with.setQueryItems(ReportQueryItems{});
  applyAll(with);
  ASSERT_TRUE(with.queryItems);
  EXPECT_EQ(with.queryItems->searchedColumns->size(), 1u);
  EXPECT_EQ(with.queryItems->selectedFilters, std::vector<Filter>{filter});
  EXPECT_EQ(with.queryItems->groupedColumns, std::vector<SortableColumn>{column});
  EXPECT_EQ(with.queryItems->sortedColumns, std::vector<SortableColumn>{column});

  struct ClearCase {
    void (BaseReport::*clear)() noexcept;
    bool searched, filters, grouped, sorted;
  };
  // Each row has a single false, in the column of the part its function clears, so a clearer that
  // touched another part would fail.
  const ClearCase clears[] = {
      {&BaseReport::clearSearch, false, true, true, true},
      {&BaseReport::clearFilters, true, false, true, true},
      {&BaseReport::clearGroups, true, true, false, true},
      {&BaseReport::clearSort, true, true, true, false},
  };
  for (const auto& c : clears) {
    // Every row starts from the full query again; otherwise the parts cleared by earlier rows
    // would be missing too.
    BaseReport copy = with;
    (copy.*c.clear)();
    ASSERT_TRUE(copy.queryItems);
    EXPECT_EQ(copy.queryItems->searchedColumns.has_value(), c.searched);
    EXPECT_EQ(copy.queryItems->selectedFilters.has_value(), c.filters);
    EXPECT_EQ(copy.queryItems->groupedColumns.has_value(), c.grouped);
    EXPECT_EQ(copy.queryItems->sortedColumns.has_value(), c.sorted);
  }
  // Unlike the single clearers, which leave the query items in place with one part absent, this
  // removes the whole object.
  with.clearAllQuery();
  EXPECT_FALSE(with.queryItems);
}

TEST(ReportTest, AnswersForItsCaseAndItsComponent) {
  BaseReport base = reportModelTestBase();
  // The list case does not pass this 120 on, and its totalRecords() stays empty. The map case
  // further down answers 7, from the submeta's recordCount.
  base.meta.totalRecords = 120;
  base.meta.displayName = "All Orders (meta)";
  base.meta.viewType = ViewType::grid;
  Report report = Report::list(ListReport(base, {}, reportModelTestRecords({"1"})));
  EXPECT_EQ(report.kind(), Report::Case::list);
  EXPECT_FALSE(report.totalRecords());
  EXPECT_EQ(report.viewType(), ViewType::grid);
  EXPECT_EQ(report.workSpaceName(), "acme");
  EXPECT_EQ(report.appLinkName(), "orders");
  EXPECT_EQ(report.linkName(), "All_Orders");
  EXPECT_EQ(report.appDisplayname(), "Orders App");
  // The wrapper answers with the component's name, while the ListReport inside it gives the meta's
  // "All Orders (meta)".
  EXPECT_EQ(report.displayName(), "Orders");
  EXPECT_EQ(report.type(), ComponentType::grid);
  EXPECT_FALSE(report.notificationEnabled());
  EXPECT_FALSE(report.openUrlInfo());
  EXPECT_FALSE(report.environmentInfo());

  // The wrapper's setter has to reach the base report of whichever case it holds, so the flag is
  // read back through getIf here and through baseReport() for the map.
  report.setShouldLoadMore(true);
  ASSERT_TRUE(report.getIf<Report::Case::list>());
  EXPECT_TRUE(report.getIf<Report::Case::list>()->shouldLoadMore());
  EXPECT_EQ(report.getIf<Report::Case::list>()->records.size(), 1u);
  EXPECT_EQ(report.getIf<Report::Case::list>()->displayName(), "All Orders (meta)");
  EXPECT_FALSE(report.getIf<Report::Case::map>());

  base.submeta.recordCount = 7;
  Report map = Report::map(MapReport(base, MapRecordsDictionary{}));
  EXPECT_EQ(map.kind(), Report::Case::map);
  EXPECT_EQ(map.totalRecords(), 7);
  map.setShouldLoadMore(true);
  EXPECT_TRUE(map.baseReport().shouldLoadMore);
  EXPECT_EQ(map.getIf<Report::Case::map>()->totalRecords(), 7);
}

}  // namespace
}  // namespace omcore
