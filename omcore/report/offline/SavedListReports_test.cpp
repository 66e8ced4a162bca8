/*
 * Saves list reports into a database opened for each test, reads them back and removes them,
 * checking rows, counts and errors along the way. A typical test stores metadata with
 * `updateComponentMeta`, reads a `ListReport` from it, fills in records, passes them to
 * `saveReport` and then fetches pages. The metadata must come first, because the report read from
 * it supplies the component and columns that building records and naming the table depend on.
 * Expected results are literal record ids in order, so selection and sorting are checked together.
 * Some tests also go to the database directly, to add a row, list columns or see which tables
 * exist.
 */
#include "omcore/report/offline/SavedListReports.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/OfflineError.h"
#include "omcore/report/model/RecordValue.h"
#include "omcore/storage/SQLiteError.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/TestData.h"
#include "testing/ReportSearchFixture.h"
#include "testing/SavedReportFixture.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;

using testing::kSavedReportMeta;
using testing::savedRecord;

// The fixed workspace and app names, joined with the link name, give the records table its name:
// the defaults lead to `acme_ws_sales_app_all_orders`, with dashes turned into underscores. Tests
// below spell that table name out, so changing a default here means changing those literals too.
std::shared_ptr<const ComponentProtocol> savedReportComponent(const std::string& link = "all_orders",
                                                              ComponentType type = ComponentType::report) {
  return testing::savedReportComponent("acme-ws", "sales-app", link, type);
}

SearchableColumn savedSearch(const std::string& name, ColumnType type, SearchOperator op,
                             std::vector<std::string> values) {
  return testing::userSearchColumn(name, type, op, values);
}

// Keeps the order of the records, so comparing the result with a list of ids also checks the sort
// order.
std::vector<std::string> savedIds(const ListReport& report) {
  std::vector<std::string> ids;
  for (const auto& record : report.records) ids.push_back(record.recordID);
  return ids;
}

// Gives each test a database and the steps for filling it. `savedFixture` builds on `savedMeta`,
// and `page` reads back what either of them left in the database.
class SavedListReportsTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // The base class is set up first, and the database is opened after it.
    manager = openSharedDatabase();
  }

  /// Stores the metadata as the download does and reads the report back from it.
  ListReport savedMeta(const std::shared_ptr<const ComponentProtocol>& component = savedReportComponent()) {
    EXPECT_TRUE(updateComponentMeta(manager, testing::dataOf(std::string(kSavedReportMeta)), *component));
    // The report that comes back has columns and a component but no records; callers add their own
    // before saving.
    return await(fetchListReoprtMetaFromOffline(manager, component));
  }

  /// Six records and one row written by another writer whose cells, apart from id and status,
  /// are NULL.
  ListReport savedFixture() {
    ListReport report = savedMeta();
    // The values sit on the edges of the searches: amounts equal to the bounds 10 and 20, "alpha"
    // next to "alphabet", and two rows with "beta" whose `c` values differ, to settle a tie. r6
    // has no `due`, and customers include one and two apostrophes.
    report.records = {
        savedRecord(report, "r1", {{"status", "open"}, {"amount", "5"}, {"a", "alpha"}, {"c", "1"}, {"done", "true"},
                                   {"due", "2024-01-01"}, {"customer", "O'Brien"}}),
        savedRecord(report, "r2", {{"status", "open"}, {"amount", "10"}, {"a", "beta"}, {"c", "2"}, {"done", "false"},
                                   {"due", "2024-01-15"}, {"customer", "Ada"}}),
        savedRecord(report, "r3", {{"status", "closed"}, {"amount", "10.50"}, {"a", "alphabet"}, {"c", "3"},
                                   {"done", "true"}, {"due", "2024-02-01"}, {"customer", "Grace"}}),
        savedRecord(report, "r4", {{"status", "held"}, {"amount", "15"}, {"a", "gamma"}, {"c", "1"}, {"done", "false"},
                                   {"due", "2024-02-15"}, {"customer", "a''b"}}),
        savedRecord(report, "r5", {{"status", "open"}, {"amount", "20"}, {"a", "50%"}, {"c", "2"}, {"done", "true"},
                                   {"due", "2024-03-01"}, {"customer", "Edsger"}}),
        savedRecord(report, "r6", {{"status", "open"}, {"a", "beta"}, {"c", "3"}, {"done", "false"}, {"customer", "Alan"},
                                   {"amount", "500"}}),
    };
    EXPECT_TRUE(await(saveReport(manager, report)));
    // Goes around `saveReport`, which stores a missing value as empty text, so that r7 has real
    // NULL cells. It must run after the save, since that is what creates the table.
    manager->db().insert("acme_ws_sales_app_all_orders",
                         SQLRow{{"om_recordID", std::string("r7")}, {"status", std::string("gone")}});
    // The caller gets a report without records, so ids seen later have come from the database and
    // not from this object.
    report.records.clear();
    return report;
  }

  // `from` counts from 1, so 51 with a limit of 50 starts at the fifty-first matching record. The
  // defaults cover the whole of the seven-row fixture.
  ListReport page(const ListReport& report, std::optional<ReportQueryItems> items, std::int64_t from = 1,
                  std::int64_t limit = 50) {
    return await(fetchReportWithRecords(manager, report, OfflineReportQueryItem{std::move(items), from, limit}));
  }

  std::shared_ptr<DBManager> manager;
};

TEST_F(SavedListReportsTest, TheRecordsTableHasTheDefaultThenTheReportColumns) {
  ListReport report = savedMeta();
  EXPECT_TRUE(await(saveReport(manager, report)));  // an empty page creates the table
  std::vector<std::string> columns;
  for (const auto& row : manager->db().query("PRAGMA table_info(\"acme_ws_sales_app_all_orders\")")) {
    columns.push_back(row.get<std::string>("name"));
  }
  EXPECT_EQ(columns, (std::vector<std::string>{"om_recordID", "om_conditionalFormattings", "om_customActions",
                                               "om_groupID", "status", "amount", "a", "c", "done", "due", "customer",
                                               "photo"}));
  EXPECT_EQ(manager->db().count("acme_ws_sales_app_all_orders"), 0);
}

TEST_F(SavedListReportsTest, SearchesFiltersAndSortsSelectOnlyTheirRecords) {
  const ListReport report = savedFixture();
  // An empty list leaves its member of the query as it was constructed, so a case carries just the
  // parts it names.
  const auto items = [](std::vector<SearchableColumn> searched, std::vector<Filter> filters = {},
                        std::vector<SortableColumn> sorted = {}) {
    ReportQueryItems query;
    if (!searched.empty()) query.searchedColumns = std::move(searched);
    if (!filters.empty()) query.selectedFilters = std::move(filters);
    if (!sorted.empty()) query.sortedColumns = std::move(sorted);
    return query;
  };
  const auto filter = [](const std::string& label, std::vector<std::string> ids) {
    Filter made;
    made.labelName = label;
    for (auto& id : ids) made.filterValues.push_back(FilterValue{id, id});
    return made;
  };
  const auto sort = [](const std::string& name, SortOrderType order) {
    return SortableColumn(name, name, ColumnType::singleline, {}, ColumnProperty::none(), order);
  };
  using Op = SearchOperator;
  // `ids` is the exact expected order, and its size doubles as the expected record count.
  struct Case {
    const char* name;
    ReportQueryItems query;
    std::vector<std::string> ids;
  };
  // Bounds first: above 10 and below 20 leaves out r2 (10) and r5 (20) and keeps 10.50 and 15,
  // while between 10 and 20 takes both ends in. The sort case puts r7 first because SQLite orders
  // NULL before text; r6 precedes r2 since both hold "beta" and `c` descends from 3 to 2. The
  // quote cases expect no rows: pasted into the SQL as it stands, `x' OR '1'='1` would make the
  // condition true for each row.
  const std::vector<Case> cases = {
      {"amount above 10 and below 20",
       items({savedSearch("amount", ColumnType::number, Op::greater_than, {"10"}),
              savedSearch("amount", ColumnType::number, Op::less_than, {"20"})}),
       {"r3", "r4"}},
      {"amount between 10 and 20", items({savedSearch("amount", ColumnType::number, Op::between, {"10", "20"})}),
       {"r2", "r3", "r4", "r5"}},
      {"contains", items({savedSearch("a", ColumnType::singleline, Op::contains, {"alpha"})}), {"r1", "r3"}},
      {"starts_with", items({savedSearch("a", ColumnType::singleline, Op::starts_with, {"alpha"})}), {"r1", "r3"}},
      {"ends_with", items({savedSearch("a", ColumnType::singleline, Op::ends_with, {"bet"})}), {"r2", "r3", "r6"}},
      {"a date range on a text column", items({savedSearch("due", ColumnType::date, Op::this_month, {})}),
       {"r1", "r2", "r3", "r4", "r5", "r6"}},
      {"decision true", items({savedSearch("done", ColumnType::decisionbox, Op::true_op, {})}), {"r1", "r3", "r5"}},
      {"status in open, held", items({}, {filter("status", {"open", "held"})}), {"r1", "r2", "r4", "r5", "r6"}},
      {"sort a ascending, c descending", items({}, {}, {sort("a", SortOrderType::ascending), sort("b", SortOrderType::none),
                                                        sort("c", SortOrderType::descending)}),
       {"r7", "r5", "r1", "r3", "r6", "r2", "r4"}},
      {"a quote in an equal search", items({savedSearch("status", ColumnType::singleline, Op::equal, {"x' OR '1'='1"})}),
       {}},
      {"a quote in a contains search",
       items({savedSearch("status", ColumnType::singleline, Op::contains, {"' OR 1=1 --"})}), {}},
      {"a quote in a filter id", items({}, {filter("status", {"open') OR ('1'='1"})}), {}},
      {"a search for 50%", items({savedSearch("a", ColumnType::singleline, Op::contains, {"50%"})}), {"r5"}},
      {"O'Brien", items({savedSearch("customer", ColumnType::singleline, Op::equal, {"O'Brien"})}), {"r1"}},
      {"two apostrophes", items({savedSearch("customer", ColumnType::singleline, Op::equal, {"a''b"})}), {"r4"}},
  };
  for (const auto& c : cases) {
    const auto read = page(report, c.query);
    EXPECT_EQ(savedIds(read), c.ids) << c.name;
    // The count comes from a statement of its own, apart from the page query, so this also checks
    // that both apply the same conditions.
    EXPECT_EQ(read.baseReport.submeta.recordCount, std::optional<std::int64_t>(c.ids.size())) << c.name;
    EXPECT_EQ(read.baseReport.meta.totalRecords, static_cast<std::int64_t>(c.ids.size())) << c.name;
    ASSERT_TRUE(read.baseReport.queryItems.has_value()) << c.name;
  }
}

// Amounts are stored as text but have to compare by numeric value, whichever numeric kind the
// search column states.
TEST_F(SavedListReportsTest, NumericColumnsCompareEqualityAsNumbers) {
  ListReport report = savedMeta();
  // Three spellings of 10.5, one other number, and three cells that are not numbers. "10.5abc"
  // matters because a plain SQLite cast to REAL would read it as 10.5 and let it match.
  report.records = {savedRecord(report, "plain", {{"amount", "10.5"}}),
                    savedRecord(report, "padded", {{"amount", "10.50"}}),
                    savedRecord(report, "exponent", {{"amount", "1.05e1"}}),
                    savedRecord(report, "other", {{"amount", "11"}}),
                    savedRecord(report, "empty", {{"amount", ""}}),
                    savedRecord(report, "word", {{"amount", "abc"}}),
                    savedRecord(report, "number then word", {{"amount", "10.5abc"}})};
  ASSERT_TRUE(await(saveReport(manager, report)));
  report.records.clear();
  using Op = SearchOperator;
  struct Case {
    const char* name;
    Op op;
    std::vector<std::string> values;
    std::vector<std::string> ids;
  };
  // Cells that are not numbers match no case, not even `not_equal`, which is why that one finds
  // "other" alone. Searching for "abc" finds nothing either, although one row holds exactly that
  // text.
  const std::vector<Case> cases{
      {"equal", Op::equal, {"10.5"}, {"plain", "padded", "exponent"}},
      {"equal, written otherwise", Op::equal, {"10.50"}, {"plain", "padded", "exponent"}},
      {"equal, in exponent notation", Op::equal, {"1.05e1"}, {"plain", "padded", "exponent"}},
      {"not equal: the other numbers only", Op::not_equal, {"10.5"}, {"other"}},
      {"equal to what is no number", Op::equal, {"abc"}, {}},
      {"greater than", Op::greater_than, {"10"}, {"plain", "padded", "exponent", "other"}},
      {"between", Op::between, {"10.5", "10.6"}, {"plain", "padded", "exponent"}},
  };
  // The stored rows stay the same through the loop; what changes is the column kind given with the
  // search.
  for (const ColumnType type : {ColumnType::number, ColumnType::currency, ColumnType::percentage, ColumnType::autonumber}) {
    for (const auto& c : cases) {
      ReportQueryItems query;
      query.searchedColumns = {savedSearch("amount", type, c.op, c.values)};
      EXPECT_EQ(savedIds(page(report, query)), c.ids) << c.name << ", column kind " << static_cast<int>(type);
    }
  }
}

TEST_F(SavedListReportsTest, CellsReadBackAsWritten) {
  ListReport report = savedMeta();
  report.records = {savedRecord(report, "1", {{"customer", "O'Brien"}, {"amount", "10.50"}, {"a", "a''b"},
                                              {"photo", "https://files.example/p/1.png"}, {"c", "x"}})};
  // Index 7 is `photo`, the eighth report column, so reordering the columns in the metadata
  // fixture would attach this value to another one.
  report.records[0].recordValues.emplace_back(report.baseReport.meta.columns[7],
                                              RecordValue::Value::text("not a url"));  // a second photo value is ignored
  ASSERT_TRUE(await(saveReport(manager, report)));
  const auto read = page(report, std::nullopt);
  ASSERT_EQ(read.records.size(), 1u);
  const auto& record = read.records[0];
  // A value of another kind gives a marker text, so a mismatch shows up as a readable failure
  // instead of a null dereference.
  const auto text = [&](const char* column) -> std::string {
    const auto* value = record.recordValue(column).value.getIf<RecordText>();
    return value ? value->value : "<not text>";
  };
  EXPECT_EQ(text("customer"), "O'Brien");
  EXPECT_EQ(text("a"), "a''b");
  // The trailing zero survives, which it would not if the amount had been stored as the number
  // 10.5.
  EXPECT_EQ(text("amount"), "10.50");
  EXPECT_EQ(text("status"), "");  // no value stored the empty text
  const auto* photo = record.recordValue("photo").value.getIf<RecordFile>();
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->valueUrl, "https://files.example/p/1.png");
}

TEST_F(SavedListReportsTest, PagesCountEveryMatchingRecord) {
  ListReport report = savedMeta();
  // Sixty records are ten more than the default page of 50, so the page size and the total cannot
  // be mistaken for each other.
  for (int i = 1; i <= 60; ++i) report.records.push_back(savedRecord(report, "id" + std::to_string(i), {{"a", "x"}}));
  ASSERT_TRUE(await(saveReport(manager, report)));

  const auto first = await(fetchListReportFromOffline(manager, savedReportComponent(), std::nullopt));
  ASSERT_EQ(first.records.size(), 50u);
  EXPECT_EQ(first.records.front().recordID, "id1");
  EXPECT_EQ(first.records.back().recordID, "id50");
  EXPECT_EQ(first.baseReport.meta.totalRecords, 60);
  EXPECT_EQ(first.baseReport.submeta.recordCount, std::optional<std::int64_t>(60));
  // The result takes its `queryItems` from the query item, and the default page has none.
  EXPECT_FALSE(first.baseReport.queryItems.has_value());

  // Starting at 51 leaves ten of the sixty, fewer than the limit.
  const auto second = await(fetchListReportFromOffline(manager, savedReportComponent(),
                                                       OfflineReportQueryItem{std::nullopt, 51, 50}));
  ASSERT_EQ(second.records.size(), 10u);
  EXPECT_EQ(second.records.front().recordID, "id51");

  // A page beyond the last record is an empty success rather than an error, and the count still
  // covers all sixty because paging plays no part in it.
  const auto past = page(report, std::nullopt, 101, 50);
  EXPECT_TRUE(past.records.empty());
  EXPECT_EQ(past.baseReport.submeta.recordCount, std::optional<std::int64_t>(60));

  // A second save adds to what is stored.
  ASSERT_TRUE(await(saveReport(manager, report)));
  // The same sixty ids are now stored twice: saving appends and does not replace rows with equal
  // ids. A new download therefore needs `dropReportRecords` first if the old rows are not to
  // remain.
  EXPECT_EQ(await(fetchOfflineTotalRecordCount(manager, report, OfflineReportQueryItem{})), 120);
}

TEST_F(SavedListReportsTest, ReadsOfWhatIsNotThere) {
  EXPECT_EQ(awaitError(fetchListReportFromOffline(manager, savedReportComponent("never_saved"), std::nullopt)),
            std::optional<Error>(OfflineError::noRecordFound));

  // The component's type is calendar here, so the stored reply is read as a calendar and there is
  // no list to return.
  const auto calendar = savedReportComponent("visits", ComponentType::calendar);
  ASSERT_TRUE(updateComponentMeta(manager, testing::dataOf(std::string(testing::kCalendarReportReply)), *calendar));
  EXPECT_EQ(awaitError(fetchListReoprtMetaFromOffline(manager, calendar)),
            std::optional<Error>(OfflineError::reportNotFoundOffline));

  // A calendar reply stored for a list component reads as a list but states a calendar.
  const auto listed = savedReportComponent("visits_as_list");
  ASSERT_TRUE(updateComponentMeta(manager, testing::dataOf(std::string(testing::kCalendarReportReply)), *listed));
  EXPECT_EQ(awaitError(fetchListReoprtMetaFromOffline(manager, listed)),
            std::optional<Error>(OfflineError::reportNotFoundOffline));

  const auto broken = savedReportComponent("broken");
  ASSERT_TRUE(updateComponentMeta(manager, testing::dataOf("not json"), *broken));
  // Checks that the read fails, without pinning down which error it fails with.
  EXPECT_TRUE(awaitError(fetchListReoprtMetaFromOffline(manager, broken)).has_value());

  // Metadata without a records table: the page fails, the count alone is 0.
  const ListReport report = savedMeta();
  EXPECT_EQ(awaitError(fetchReportWithRecords(manager, report, OfflineReportQueryItem{})),
            std::optional<Error>(OfflineError::noRecordFound));
  // Both reads meet the same missing table, but the count turns its error into 0 while the page
  // query passes one on.
  EXPECT_EQ(await(fetchOfflineTotalRecordCount(manager, report, OfflineReportQueryItem{})), 0);
}

TEST_F(SavedListReportsTest, AReportWhoseColumnsCannotBeNamedWritesNothing) {
  ListReport report = savedMeta();
  // This column name holds a quote and a second statement. The table definition and rows are built
  // before the transaction opens, so the name is refused while the database is still untouched.
  report.baseReport.meta.columns.push_back(
      Column("x\"); DROP TABLE om_offline_component_meta; --", "X", ColumnType::singleline, ColumnProperty::none(),
             true, true, ColumnAccessType::report));
  report.records = {savedRecord(report, "1", {{"a", "x"}})};
  const auto error = awaitError(saveReport(manager, report));
  ASSERT_TRUE(error.has_value());
  ASSERT_NE(error->getIf<SQLiteError>(), nullptr);
  EXPECT_EQ(error->getIf<SQLiteError>()->kind, SQLiteError::Kind::invalidIdentifier);
  EXPECT_FALSE(manager->db().tableExists("acme_ws_sales_app_all_orders"));
  // The table named in the column's text is still there, so that text never ran as a statement.
  EXPECT_TRUE(manager->db().tableExists("om_offline_component_meta"));
}

TEST_F(SavedListReportsTest, RemovingForgetsTheMetaAndDropsOnlyTheRecordsTable) {
  EXPECT_TRUE(await(removeSavedReport(manager, savedReportComponent("never_saved"))));

  // Named by the link name alone, this table is a decoy: the removal has to go by the full
  // workspace, app and link name and leave it in place.
  manager->db().execute("CREATE TABLE \"all_orders\" (x TEXT)");
  (void)savedFixture();
  ASSERT_TRUE(await(removeSavedReport(manager, savedReportComponent())));
  EXPECT_FALSE(manager->db().tableExists("acme_ws_sales_app_all_orders"));
  EXPECT_TRUE(manager->db().tableExists("all_orders"));
  EXPECT_EQ(awaitError(fetchListReoprtMetaFromOffline(manager, savedReportComponent())),
            std::optional<Error>(OfflineError::noRecordFound));

  // A report linked like the library's entry status table leaves that table alone.
  const auto namesake = savedReportComponent("om_offline_record_action");
  ASSERT_TRUE(updateComponentMeta(manager, testing::dataOf(std::string(kSavedReportMeta)), *namesake));
  ASSERT_TRUE(await(removeSavedReport(manager, namesake)));
  EXPECT_TRUE(manager->db().tableExists("om_offline_record_action"));
  // The meta row is forgotten even though no records table was ever made for this report.
  EXPECT_FALSE(isComponentSavedInOffline(OfflineComponentMetaTable(), manager->db(), *namesake));
}

}  // namespace
}  // namespace omcore
