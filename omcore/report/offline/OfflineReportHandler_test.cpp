/*
 * Checks the offline table of a list report through its table spec, its SQL text and its
 * conversion between records and rows, without opening a database. Small builders make columns,
 * reports, searches and filters with fixed defaults, and each test hands them to a fresh handler.
 * Statements are compared as exact strings together with their bound values, so a change in
 * spacing, quoting or order is caught as well as a change in meaning. What SQLite or `om_number`
 * would do with a statement lies outside these tests.
 */
#include "omcore/report/offline/OfflineReportHandler.h"

#include <gtest/gtest.h>
#include "testing/ReportSearchFixture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/ReportInfo.h"
#include "omcore/report/model/Layout.h"
#include "omcore/report/model/RecordValue.h"
#include "omcore/storage/SQLiteError.h"

namespace omcore {
namespace {

// Uses the one name as the first two constructor arguments, so tests can treat it as the link
// name. Sub-columns are assigned afterwards because the constructor call here does not take them.
Column handlerColumn(const std::string& name, ColumnType type, std::vector<Column> subColumns = {}) {
  Column column(name, name, type, ColumnProperty::none(), true, true, ColumnAccessType::report);
  column.subColumns = std::move(subColumns);
  return column;
}

// The default owner, app and link names contain both "-" and "_", which lets the table name test
// see the replacement. The report starts without records; tests that need some assign them later.
ListReport handlerReport(std::vector<Column> columns, std::string workspace = "acme-ws", std::string app = "sales-app",
                         std::string link = "all_orders") {
  ReportMeta meta;
  meta.columns = std::move(columns);
  auto component = std::make_shared<const ReportInfo>(std::nullopt, workspace, app, link, ComponentType::report,
                                                      std::string("Sales"), std::string("Orders"), false, std::nullopt);
  // `meta` is copied into the report here and also read to build the default layout, so it must
  // not be moved in this expression.
  BaseReport base{meta,      ReportSubmeta{}, Layout::defaultLayout(meta, *component), std::nullopt, nullptr, false,
                  component, false,           std::nullopt};
  return ListReport(std::move(base), {}, {});
}

SearchableColumn handlerSearch(const std::string& name, ColumnType type, SearchOperator op,
                               std::vector<std::string> values) {
  return testing::userSearchColumn(name, type, op, values);
}

Filter handlerFilter(const std::string& label, std::vector<std::string> ids) {
  Filter filter;
  filter.labelName = label;
  // The id doubles as the second field of the filter value. The expected bindings in the tests are
  // these ids.
  for (const auto& id : ids) filter.filterValues.push_back(FilterValue{id, id});
  return filter;
}

// Gives back the `Error` a call throws, or nothing when the call returns normally. Exceptions of
// other types are not caught here and fail the test that made the call.
template <class F>
std::optional<Error> handlerThrown(F f) {
  try {
    f();
  } catch (const Error& error) {
    return error;
  }
  return std::nullopt;
}

std::vector<std::string> handlerBoundTexts(const OfflineReportStatement& statement) {
  std::vector<std::string> texts;
  for (const auto& value : statement.bindings) {
    const auto* text = std::get_if<std::string>(&value);
    // A binding that is not a text shows up as a marker instead of being dropped, so the list
    // keeps its length and a wrong kind of value fails the comparison.
    texts.push_back(text ? *text : "<not text>");
  }
  return texts;
}

// The address and name columns sit last among the report columns and have three sub-columns
// between them. The expected list shows their parents staying with the plain columns and the
// "parent-sub" names following as a group: 4 default, 4 plain and 3 sub-columns, 11 in all.
TEST(OfflineReportHandlerTest, TableNameAndColumnsInOrder) {
  const OfflineReportHandler handler(handlerReport(
      {handlerColumn("status", ColumnType::singleline), handlerColumn("amount", ColumnType::number),
       handlerColumn("home", ColumnType::address,
                     {handlerColumn("city", ColumnType::singleline), handlerColumn("zip", ColumnType::number)}),
       handlerColumn("owner", ColumnType::name, {handlerColumn("first", ColumnType::singleline)})}));
  const auto spec = handler.table();
  EXPECT_EQ(spec.name, "acme_ws_sales_app_all_orders");
  std::vector<std::string> names;
  for (const auto& column : spec.columns) names.push_back(column.name);
  EXPECT_EQ(names, (std::vector<std::string>{"om_recordID", "om_conditionalFormattings", "om_customActions",
                                             "om_groupID", "status", "amount", "home", "owner", "home-city",
                                             "home-zip", "owner-first"}));
  // Every column keeps its text: numbers are declared as texts too, and searched as numbers.
  for (const auto& column : spec.columns) EXPECT_NE(column.type, SQLColumnType::decimalValue) << column.name;
  // Index 0 is the record id, the first of the default columns.
  EXPECT_TRUE(spec.columns[0].notNull);
}

TEST(OfflineReportHandlerTest, NamesThatCannotBeIdentifiersAreRefused) {
  // Each row breaks one rule in a different place: a plain column, a sub-column, the table name, a
  // repeat that differs only in case, and a clash with a default column. In the third row the
  // space survives into the table name, since only "-" is replaced there.
  const std::vector<std::pair<const char*, ListReport>> cases = {
      {"quote in a column", handlerReport({handlerColumn("a\" TEXT); DROP TABLE x; --", ColumnType::singleline)})},
      {"bracket in a sub-column",
       handlerReport({handlerColumn("home", ColumnType::address, {handlerColumn("ci]ty", ColumnType::singleline)})})},
      {"space in the link name", handlerReport({handlerColumn("a", ColumnType::singleline)}, "acme", "sales", "all orders")},
      {"repeated column", handlerReport({handlerColumn("a", ColumnType::singleline), handlerColumn("A", ColumnType::number)})},
      {"column named as a default one", handlerReport({handlerColumn("om_recordID", ColumnType::singleline)})},
  };
  for (const auto& [name, report] : cases) {
    // Constructing the handler sits inside the lambda too, but the error is expected from `table`,
    // which checks the names before anything is written.
    const auto error = handlerThrown([&] { (void)OfflineReportHandler(report).table(); });
    ASSERT_TRUE(error.has_value()) << name;
    const auto* sqlite = error->getIf<SQLiteError>();
    ASSERT_NE(sqlite, nullptr) << name;
    // Either kind is accepted because the table mixes two sorts of refusal: names that are no
    // identifier, and names that are valid but repeated.
    EXPECT_TRUE(sqlite->kind == SQLiteError::Kind::invalidIdentifier || sqlite->kind == SQLiteError::Kind::invalidDefinition)
        << name;
  }
}

TEST(OfflineReportHandlerTest, PageAndCountStatements) {
  const OfflineReportHandler handler(handlerReport({handlerColumn("status", ColumnType::singleline)}));
  // The braces fill the query items, the first position and the limit in that order. Position 1
  // means no rows are skipped.
  const auto first = handler.selectQuery({std::nullopt, 1, 50});
  EXPECT_EQ(first.sql, R"(SELECT * FROM "acme_ws_sales_app_all_orders" LIMIT 50 OFFSET 0)");
  EXPECT_TRUE(first.bindings.empty());
  // The second page of 50 starts at position 51, which becomes OFFSET 50.
  EXPECT_EQ(handler.selectQuery({std::nullopt, 51, 50}).sql,
            R"(SELECT * FROM "acme_ws_sales_app_all_orders" LIMIT 50 OFFSET 50)");
  // Asks for the second page but expects no LIMIT or OFFSET: a total does not depend on the page
  // being read.
  EXPECT_EQ(handler.totalRecordCount({std::nullopt, 51, 50}).sql,
            R"(SELECT COUNT(*) AS rows_count FROM "acme_ws_sales_app_all_orders")");

  // Filters first, then searches, joined with AND; every value bound in that order.
  ReportQueryItems items;
  // The report has only the column "status", yet "region" and "amount" are accepted below. The
  // query builder checks that names are valid identifiers, not that the report has such columns.
  items.selectedFilters = {handlerFilter("status", {"a", "b"}), handlerFilter("region", {"north"})};
  items.searchedColumns = {handlerSearch("amount", ColumnType::number, SearchOperator::greater_than, {"10"})};
  // The unsorted column stands in the middle, so the expected ORDER BY shows that skipping it
  // leaves no double comma. The third name contains a "-", which is allowed because names are
  // written in quotes.
  items.sortedColumns = {SortableColumn("a", "a", ColumnType::singleline, {}, ColumnProperty::none(), SortOrderType::ascending),
                         SortableColumn("b", "b", ColumnType::singleline, {}, ColumnProperty::none(), SortOrderType::none),
                         SortableColumn("c-d", "c", ColumnType::singleline, {}, ColumnProperty::none(), SortOrderType::descending)};
  const auto page = handler.selectQuery({items, 1, 20});
  EXPECT_EQ(page.sql,
            R"(SELECT * FROM "acme_ws_sales_app_all_orders" WHERE "status" IN (?,?) AND "region" IN (?) AND )"
            R"(( om_number("amount") > om_number(?) ) ORDER BY "a" ASC,"c-d" DESC LIMIT 20 OFFSET 0)");
  // Two ids of the first filter, one of the second, then the search value: four values for the
  // four "?" marks, in the order the marks appear in the text.
  EXPECT_EQ(handlerBoundTexts(page), (std::vector<std::string>{"a", "b", "north", "10"}));
  const auto count = handler.totalRecordCount({items, 1, 20});
  EXPECT_EQ(count.sql,
            R"(SELECT COUNT(*) AS rows_count FROM "acme_ws_sales_app_all_orders" WHERE "status" IN (?,?) AND "region" IN (?) AND )"
            R"(( om_number("amount") > om_number(?) ))");
  // Count and page must bind the same values, or the total would describe a different set of rows
  // from the one being paged through.
  EXPECT_EQ(handlerBoundTexts(count), handlerBoundTexts(page));
}

TEST(OfflineReportHandlerTest, OneConditionPerSearchedColumn) {
  // A report without columns is enough, since a condition is built from the searched column alone
  // and does not consult the report.
  const OfflineReportHandler handler(handlerReport({}));
  struct Case {
    const char* name;
    SearchableColumn column;
    std::optional<std::string> sql;
    std::vector<std::string> bound;
  };
  // An empty `sql` means the search must give no condition at all, which differs from a condition
  // that matches everything. Numeric column types are varied across the rows so that currency,
  // number, autonumber and percentage each pass through the numeric branch. The row with a quote
  // inside its value shows that the value reaches the bindings unchanged and leaves no trace in
  // the SQL.
  const std::vector<Case> cases = {
      {"between two numbers",
       handlerSearch("amount", ColumnType::currency, SearchOperator::between, {"10", "20"}),
       R"(( om_number("amount") BETWEEN om_number(?) AND om_number(?) ))",
       {"10", "20"}},
      {"two values of a numeric comparison",
       handlerSearch("amount", ColumnType::number, SearchOperator::less_equal, {"1", "2"}),
       R"(( om_number("amount") <= om_number(?) OR om_number("amount") <= om_number(?) ))",
       {"1", "2"}},
      {"numeric equal compares numbers", handlerSearch("amount", ColumnType::autonumber, SearchOperator::equal, {"7"}),
       R"(( om_number("amount") = om_number(?) ))", {"7"}},
      {"numeric not_equal compares numbers",
       handlerSearch("amount", ColumnType::percentage, SearchOperator::not_equal, {"7", "8"}),
       R"(( om_number("amount") <> om_number(?) OR om_number("amount") <> om_number(?) ))", {"7", "8"}},
      {"numeric without values", handlerSearch("amount", ColumnType::number, SearchOperator::greater_than, {}),
       std::nullopt, {}},
      {"contains", handlerSearch("t", ColumnType::singleline, SearchOperator::contains, {"ab"}),
       R"(( "t" LIKE ? ESCAPE '\' ))", {"%ab%"}},
      {"starts_with is the same LIKE", handlerSearch("t", ColumnType::singleline, SearchOperator::starts_with, {"ab"}),
       R"(( "t" LIKE ? ESCAPE '\' ))", {"%ab%"}},
      {"ends_with is the same LIKE", handlerSearch("t", ColumnType::singleline, SearchOperator::ends_with, {"ab"}),
       R"(( "t" LIKE ? ESCAPE '\' ))", {"%ab%"}},
      {"wildcards are literal", handlerSearch("t", ColumnType::singleline, SearchOperator::contains, {"50%_\\"}),
       R"(( "t" LIKE ? ESCAPE '\' ))", {"%50\\%\\_\\\\%"}},
      {"not_contains", handlerSearch("t", ColumnType::email, SearchOperator::not_contains, {"x"}),
       R"(( "t" NOT LIKE ? ESCAPE '\' ))", {"%x%"}},
      {"equal, two values", handlerSearch("t", ColumnType::singleline, SearchOperator::equal, {"a", "x' OR '1'='1"}),
       R"(( "t" IS ? OR "t" IS ? ))", {"a", "x' OR '1'='1"}},
      {"not_equal", handlerSearch("t", ColumnType::singleline, SearchOperator::not_equal, {"a"}), R"(( "t" IS NOT ? ))",
       {"a"}},
      {"empty", handlerSearch("t", ColumnType::singleline, SearchOperator::empty, {}),
       R"(( "t" IS NULL OR "t" == '' ))", {}},
      {"not_empty", handlerSearch("t", ColumnType::singleline, SearchOperator::not_empty, {}), R"(( "t" IS NOT NULL ))",
       {}},
      {"a date range matches every value", handlerSearch("d", ColumnType::date, SearchOperator::this_month, {}),
       R"(( "d" LIKE ? ESCAPE '\' ))", {"%%"}},
      {"decision true", handlerSearch("done", ColumnType::decisionbox, SearchOperator::true_op, {}),
       R"(( "done" IS 'true' ))", {}},
      {"decision any other", handlerSearch("done", ColumnType::decisionbox, SearchOperator::equal, {"true"}),
       R"(( "done" IS 'false' ))", {}},
      {"text without values", handlerSearch("t", ColumnType::singleline, SearchOperator::contains, {}), std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    const auto condition = handler.getQueryFromSearchColumn(c.column, nullptr);
    // Stops at a mismatch, because the lines after it read both the condition and the expected
    // text.
    ASSERT_EQ(condition.has_value(), c.sql.has_value()) << c.name;
    // Both sides are empty here, so there is no text or binding left to compare.
    if (!condition) continue;
    EXPECT_EQ(condition->sql, *c.sql) << c.name;
    EXPECT_EQ(handlerBoundTexts(*condition), c.bound) << c.name;
  }
}

// The parent is searched by `contains` and its sub-column by `equal`, so the two conditions can be
// told apart by their form as well as by their column. The sub-column is given as "city" and has
// to come out as "home-city".
TEST(OfflineReportHandlerTest, SubColumnsAreSearchedUnderTheirParent) {
  const OfflineReportHandler handler(handlerReport({}));
  auto home = handlerSearch("home", ColumnType::address, SearchOperator::contains, {"Main"});
  // Set after construction because `handlerSearch` makes a column without sub-columns.
  home.searchedSubColumns = {handlerSearch("city", ColumnType::singleline, SearchOperator::equal, {"Oslo"})};
  const auto conditions = handler.getSearchQuery({home});
  // Must stop the test on failure, since the next lines index both conditions.
  ASSERT_EQ(conditions.size(), 2u);
  EXPECT_EQ(conditions[0].sql, R"(( "home" LIKE ? ESCAPE '\' ))");
  EXPECT_EQ(conditions[1].sql, R"(( "home-city" IS ? ))");
}

// Names in a query go into the SQL text and cannot be bound, so a name that is no identifier has
// to end in an error before a statement exists. Filters, searches and sorting take separate paths
// to the quoting, which is why each has a case of its own.
TEST(OfflineReportHandlerTest, HostileColumnNamesInAQueryAreRefused) {
  const OfflineReportHandler handler(handlerReport({handlerColumn("status", ColumnType::singleline)}));
  // Built in a lambda that is called at once, so the list can be filled step by step and still be
  // const. Each `ReportQueryItems` sets a single part, leaving one possible source for the error.
  const std::vector<std::pair<const char*, ReportQueryItems>> cases = [] {
    std::vector<std::pair<const char*, ReportQueryItems>> built;
    ReportQueryItems filter;
    filter.selectedFilters = {handlerFilter("status\" OR 1=1 --", {"a"})};
    built.emplace_back("filter column", filter);
    ReportQueryItems search;
    search.searchedColumns = {handlerSearch("x]", ColumnType::singleline, SearchOperator::contains, {"a"})};
    built.emplace_back("search column", search);
    ReportQueryItems sort;
    sort.sortedColumns = {SortableColumn("a;DROP", "a", ColumnType::singleline, {}, ColumnProperty::none(),
                                         SortOrderType::ascending)};
    built.emplace_back("sort column", sort);
    return built;
  }();
  for (const auto& [name, items] : cases) {
    const auto error = handlerThrown([&] { (void)handler.selectQuery({items, 1, 50}); });
    ASSERT_TRUE(error.has_value()) << name;
    ASSERT_NE(error->getIf<SQLiteError>(), nullptr) << name;
    // Unlike the table test, one exact kind is required, since a query with a bad name has no
    // repeated column that could explain the failure.
    EXPECT_EQ(error->getIf<SQLiteError>()->kind, SQLiteError::Kind::invalidIdentifier) << name;
  }
}

// Goes through the kinds of cell in one record: choices with and without their own delimiter, a
// numeric text, a plain text, a column without a value and an address with one of its two parts.
TEST(OfflineReportHandlerTest, RecordsBecomeRowsOfTexts) {
  const auto report = handlerReport(
      {handlerColumn("colors", ColumnType::multiselect), handlerColumn("tags", ColumnType::multiselect),
       handlerColumn("amount", ColumnType::number), handlerColumn("customer", ColumnType::singleline),
       handlerColumn("missing", ColumnType::singleline),
       handlerColumn("home", ColumnType::address,
                     {handlerColumn("city", ColumnType::singleline), handlerColumn("zip", ColumnType::singleline)})});
  const OfflineReportHandler handler(report);
  const auto& columns = report.baseReport.meta.columns;
  Record record;
  record.recordID = "42";
  // Index 4, the column "missing", is left out on purpose, and the address carries a "city" but no
  // "zip". Both gaps must still give a cell holding the empty text.
  record.recordValues = {
      RecordValue(columns[0], RecordValue::Value::choices({{"r", "Red"}, {"b", "Blue"}})),
      RecordValue(columns[1], RecordValue::Value::choices({{"r", "Red"}, {"b", "Blue"}}, std::string("; "))),
      RecordValue(columns[2], RecordValue::Value::text("10.50")),
      RecordValue(columns[3], RecordValue::Value::text("O'Brien")),
      RecordValue(columns[5], RecordValue::Value::address(RecordAddress{
                                  .value = "Main St, Oslo",
                                  .latitude = std::nullopt,
                                  .longitude = std::nullopt,
                                  .subValues = {RecordValue(columns[5].subColumns[0], RecordValue::Value::text("Oslo"))}})),
  };
  const auto row = handler.sqlRecord(record);
  // Returns an optional text, so a cell that is absent would not compare equal to "". The checks
  // on empty cells below therefore also prove that the cells were written.
  const auto text = [&](const char* column) { return row.getIf<std::string>(column); };
  EXPECT_EQ(text("om_recordID"), "42");
  EXPECT_EQ(text("om_groupID"), "");
  EXPECT_EQ(text("colors"), "Red,Blue");
  EXPECT_EQ(text("tags"), "Red; Blue");
  // The trailing zero must survive; a detour through a number would give "10.5".
  EXPECT_EQ(text("amount"), "10.50");
  EXPECT_EQ(text("customer"), "O'Brien");
  EXPECT_EQ(text("missing"), "");
  EXPECT_EQ(text("home"), "Main St, Oslo");
  EXPECT_EQ(text("home-city"), "Oslo");
  EXPECT_EQ(text("home-zip"), "");
  // The row has 12 cells: 4 default, 6 report columns and 2 sub-columns. A mismatch here would
  // mean that `sqlRecord` and `table` no longer agree on the columns.
  EXPECT_EQ(row.size(), handler.table().columns.size());
}

TEST(OfflineReportHandlerTest, StoredBytesAreTheBytesOfEveryCellOfEveryRecord) {
  auto report = handlerReport({handlerColumn("customer", ColumnType::singleline),
                               handlerColumn("amount", ColumnType::number)});
  // Without records there are no rows, so the column names and the table itself count for nothing.
  EXPECT_EQ(OfflineReportHandler(report).storedBytes(), 0);
  const auto& columns = report.baseReport.meta.columns;
  Record record;
  record.recordID = "42";
  // "Zoë" is 4 bytes; the amount is missing and stores the empty text.
  record.recordValues = {RecordValue(columns[0], RecordValue::Value::text("Zo\xc3\xab"))};
  // The same record twice shows that sizes are summed over the rows and that equal records are not
  // merged.
  report.records = {record, record};
  // Per record: "42", "[]" (no formattings), "[]" (no actions), "", "Zoë", "".
  EXPECT_EQ(OfflineReportHandler(report).storedBytes(), 2 * (2 + 2 + 2 + 4));
}

TEST(OfflineReportHandlerTest, RowsBecomeRecordsOfTextsAndFiles) {
  // The columns "photo" and "note" receive the same URL, so the column's type alone decides
  // between a file and a text. The "scan" column is a file kind whose text is no URL.
  const OfflineReportHandler handler(handlerReport({handlerColumn("photo", ColumnType::image),
                                                    handlerColumn("scan", ColumnType::signature),
                                                    handlerColumn("note", ColumnType::singleline),
                                                    handlerColumn("absent", ColumnType::singleline)}));
  const auto record = handler.record(SQLRow{{"om_recordID", std::string("7")},
                                            {"photo", std::string("https://files.example/a.png")},
                                            {"scan", std::string("not a url")},
                                            {"note", std::string("https://files.example/a.png")}});
  EXPECT_EQ(record.recordID, "7");
  // Three values for four columns: "absent" has no cell in the row and is skipped, not filled with
  // an empty text. The indexes used below follow the report's column order.
  ASSERT_EQ(record.recordValues.size(), 3u);
  ASSERT_NE(record.recordValues[0].value.getIf<RecordFile>(), nullptr);
  EXPECT_EQ(record.recordValues[0].value.getIf<RecordFile>()->valueUrl, "https://files.example/a.png");
  ASSERT_NE(record.recordValues[1].value.getIf<RecordText>(), nullptr);
  EXPECT_EQ(record.recordValues[1].value.getIf<RecordText>()->value, "not a url");
  // A URL in a plain text column stays a text.
  ASSERT_NE(record.recordValues[2].value.getIf<RecordText>(), nullptr);

  // An id that is not a text gives the empty id.
  EXPECT_EQ(handler.record(SQLRow{{"om_recordID", std::int64_t{7}}}).recordID, "");
}

}  // namespace
}  // namespace omcore
