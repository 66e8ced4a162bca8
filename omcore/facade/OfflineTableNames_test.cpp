// The tables the offline stores make from the platform's names, on a real database file: each name
// made the same way by every reader and writer, and a name that is another component's table or one
// of the library's own refused before anything is made, widened, written or dropped.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/facade/OfflineReportDownloader.h"
#include "omcore/facade/OfflineServices.h"
#include "omcore/facade/internal/OfflineReportDownloaderSeams.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/OfflineFormService.h"
#include "omcore/report/offline/SavedListReports.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/internal/GeneratedTables.h"
#include "testing/Await.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/Latch.h"
#include "testing/OfflineSyncFixture.h"
#include "testing/SavedReportFixture.h"
#include "testing/TableImage.h"

namespace omcore {
namespace {

using testing::await;
using testing::awaitError;
using testing::kChild;
using testing::kMain;
using testing::tableImage;

/// The definition reply of the fixture form, as making it available offline stores it.
std::string fixtureMeta() { return std::string("{\"meta\":") + testing::offlineEntryMeta() + "}"; }

class OfflineTableNamesTest : public testing::KeptOfflineFormTest {
 protected:
  SQLiteConnection& db() { return manager->db(); }

  /// Every table of the library, as its bytes.
  std::map<std::string, std::string> libraryImages() {
    std::map<std::string, std::string> images;
    for (const auto table : detail::GeneratedTableNames::libraryTables()) {
      images[std::string(table)] = tableImage(db(), table);
    }
    return images;
  }
  /// The fixture form's tables, as their bytes.
  std::pair<std::string, std::string> entryImages() { return {tableImage(db(), kMain), tableImage(db(), kChild)}; }

  /// The report of these names with its metadata stored and the records given.
  ListReport keptReport(const std::shared_ptr<const ComponentProtocol>& report, const std::vector<std::string>& ids = {}) {
    auto list = testing::keptListReport(manager, report);
    EXPECT_TRUE(list.has_value());
    for (const auto& id : ids) list.value().records.push_back(testing::savedRecord(*list, id, {{"status", "open"}}));
    return list.value();
  }

  OfflineComponent registered(const std::string& link) {
    for (const auto& component : await(OfflineServices::getAllOfflineComponents())) {
      if (component.linkName() == link) return component;
    }
    ADD_FAILURE() << link << " is not registered";
    return await(OfflineServices::getAllOfflineComponents()).front();
  }

  static Error formRefusal(const std::string& table) {
    return Error(FormError::offlineError(table + " belongs to another component"));
  }
  static Error reportRefusal() { return Error(OfflineError::createTableErrorForReport); }
};

TEST_F(OfflineTableNamesTest, NoComponentMakesWidensWritesOrDropsATableOfTheLibrary) {
  await(addComponentForOffline(manager, form.component(), "ui", fixtureMeta()));
  await(manager->saveFilename("f.png", "https://example.invalid/f.png"));
  await(FormOfflineTable(manager).insertRecord(testing::offlineEntry(form, "kept")));
  using Case = testing::LibraryTableNamedReport;
  const std::vector<Case>& cases = testing::libraryTableNamedReports();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const auto report = testing::savedReportComponent(c.workSpace, c.app, c.link);
    ListReport list = keptReport(report, {"r1"});
    const auto before = libraryImages();
    // Downloading the report, and the downloader's start or restart.
    EXPECT_EQ(awaitError(saveReport(manager, list)), reportRefusal());
    EXPECT_EQ(awaitError(dropReportRecords(manager, report)), reportRefusal());
    EXPECT_EQ(libraryImages(), before);
    // Removing it takes its meta row, and nothing of the table of its name.
    const std::string metaRow = OfflineComponentMetaTable::uniqueKey(c.workSpace, c.app, c.link, 2);
    EXPECT_TRUE(await(removeSavedReport(manager, report)));
    auto after = libraryImages();
    EXPECT_FALSE(OfflineServices::isReportSavedInOffline(*report));
    EXPECT_TRUE(db().tableExists(c.table));
    for (const auto& [table, image] : before) {
      if (table != "om_offline_component_meta") {
        EXPECT_EQ(after[table], image) << table;
      }
    }
  }
  EXPECT_EQ(db().count(kMain), 1);

  // A form of such names: neither saved (no ALTER of the registry), nor written, nor dropped.
  for (const auto& c : std::vector<Case>{cases[0], cases[1], cases[2]}) {
    SCOPED_TRACE(c.table);
    const Form named = testing::offlineEntryForm({}, c.workSpace, c.app, c.link);
    const auto before = libraryImages();
    const std::string meta = fixtureMeta();
    EXPECT_EQ(awaitError(FormOfflineTable(manager).saveFormMetaForOfflineReportingFailure(Data(meta.begin(), meta.end()),
                                                                                           named)),
              formRefusal(c.table));
    EXPECT_EQ(awaitError(FormOfflineTable(manager).insertRecord(testing::offlineEntry(named, "x", true))),
              formRefusal(c.table));
    await(OfflineFormService(named, {}).deleteFormRelatedTables());
    EXPECT_EQ(libraryImages(), before);
    // The files written for the refused entry are gone again.
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(FileLocations::documentsDirectory() / "OMCoreFramework" / c.table, ignored) ||
                !std::filesystem::exists(FileLocations::documentsDirectory() / "OMCoreFramework" / c.table));
  }
}

TEST_F(OfflineTableNamesTest, AReportNamedLikeAFormsSubformTableLeavesItWhicheverCameFirst) {
  // The form first: its entry has two rows in the subform table "acme_crm_lead_4711".
  await(FormOfflineTable(manager).insertRecord(
      testing::OfflineEntryStoreTest::withRows(testing::offlineEntry(form, "kept"), {"a", "b"})));
  const auto report = testing::savedReportComponent("acme", "crm", "lead_4711");
  ASSERT_EQ(OfflineReportHandler::tableName(*report), kChild);
  await(OfflineServices::addComponentForOffline(*report, "", "{}"));
  const ListReport list = keptReport(report, {"r1", "r2"});
  const auto before = entryImages();
  EXPECT_EQ(awaitError(saveReport(manager, list)), reportRefusal());
  EXPECT_EQ(awaitError(dropReportRecords(manager, report)), reportRefusal());
  await(OfflineServices::deleteComponentFromOffline(registered("lead_4711")));
  EXPECT_EQ(entryImages(), before);
  // The form stores entries as before.
  await(FormOfflineTable(manager).insertRecord(testing::offlineEntry(form, "new")));
  EXPECT_EQ(db().count(kMain), 2);

  // The report first: the form of the subform's names is refused, and the report keeps its rows.
  const auto deals = testing::savedReportComponent("acme", "crm", "deal_4711");
  ASSERT_TRUE(await(saveReport(manager, keptReport(deals, {"d1", "d2"}))));
  const std::string records = tableImage(db(), "acme_crm_deal_4711");
  const auto metas = tableImage(db(), "om_offline_component_meta");
  const Form deal = testing::offlineEntryForm({}, "acme", "crm", "deal");
  const std::string meta = fixtureMeta();
  EXPECT_EQ(awaitError(FormOfflineTable(manager).saveFormMetaForOfflineReportingFailure(Data(meta.begin(), meta.end()),
                                                                                         deal)),
            formRefusal("acme_crm_deal_4711"));
  EXPECT_EQ(tableImage(db(), "acme_crm_deal_4711"), records);
  EXPECT_EQ(tableImage(db(), "om_offline_component_meta"), metas);
  EXPECT_FALSE(db().tableExists("acme_crm_deal"));
  await(OfflineFormService(deal, {}).deleteFormRelatedTables());
  EXPECT_EQ(tableImage(db(), "acme_crm_deal_4711"), records);
}

TEST_F(OfflineTableNamesTest, AFormAndAReportOfTheSameNamesKeepTheirOwnTables) {
  await(FormOfflineTable(manager).insertRecord(
      testing::OfflineEntryStoreTest::withRows(testing::offlineEntry(form, "kept"), {"a"})));
  // The report "lead" of the form's app: its records table would be the form's entry table.
  const auto report = testing::savedReportComponent("acme", "crm", "lead");
  const ListReport list = keptReport(report, {"r1"});
  const auto before = entryImages();
  EXPECT_EQ(awaitError(saveReport(manager, list)), reportRefusal());
  // Downloading it again starts with the drop of its records table: refused, nothing dropped.
  EXPECT_EQ(awaitError(dropReportRecords(manager, report)), reportRefusal());
  EXPECT_TRUE(await(OfflineServices::removeSavedReportFromOffline(report)));
  EXPECT_EQ(entryImages(), before);
  EXPECT_TRUE(OfflineServices::isReportSavedInOffline(form.component()));
}

TEST_F(OfflineTableNamesTest, NamesThatMeetThroughDashAndUnderscoreKeepTheFirstReportsRecords) {
  const auto first = testing::savedReportComponent("a-b", "c", "d");
  const auto second = testing::savedReportComponent("a_b", "c", "d");
  ASSERT_EQ(OfflineReportHandler::tableName(*first), OfflineReportHandler::tableName(*second));
  ASSERT_TRUE(await(saveReport(manager, keptReport(first, {"r1", "r2"}))));
  const std::string records = tableImage(db(), "a_b_c_d");
  EXPECT_EQ(awaitError(saveReport(manager, keptReport(second, {"x"}))), reportRefusal());
  EXPECT_TRUE(await(removeSavedReport(manager, second)));
  EXPECT_EQ(tableImage(db(), "a_b_c_d"), records);
  EXPECT_EQ(await(fetchListReportFromOffline(manager, first, std::nullopt)).records.size(), 2u);
}

TEST_F(OfflineTableNamesTest, ASynchronisationVisitsTheFormsEntriesAndNeverASavedReport) {
  server->on("POST", testing::kLeadSubmitPath, [](const testing::CannedRequest& request) -> testing::CannedReply {
    return testing::bulkReplyFor(request.bodyString());
  });
  await(FormOfflineTable(manager).insertRecord(testing::offlineEntry(form, "sent")));
  // A report with plain names, saved with records: its table would read as a form's entry table.
  const auto stock = testing::savedReportComponent("acme", "crm", "stock");
  ASSERT_TRUE(await(saveReport(manager, keptReport(stock, {"s1", "s2"}))));
  const std::string records = tableImage(db(), "acme_crm_stock");

  testing::DiagnosticsCapture diagnostics;
  testing::runSync(manager);
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_EQ(server->requests()[0].path, testing::kLeadSubmitPath);
  EXPECT_EQ(db().count(kMain), 0);
  for (const auto& message : diagnostics.messages("offline")) EXPECT_EQ(message.find("stock"), std::string::npos) << message;
  EXPECT_EQ(tableImage(db(), "acme_crm_stock"), records);
}

TEST_F(OfflineTableNamesTest, AMetaKeyAnotherFormHoldsRefusesTheSaveAndLeavesTheFirstFormsEntries) {
  const std::string meta = fixtureMeta();
  const Form first = testing::offlineEntryForm({}, "acme", "sales", "orders_2024");
  ASSERT_TRUE(await(FormOfflineTable(manager).saveFormMetaForOffline(Data(meta.begin(), meta.end()), first)));
  await(FormOfflineTable(manager).insertRecord(testing::offlineEntry(first, "kept")));
  const std::string firstTable = FormOfflineTable::getTableName(first);
  const auto before = std::make_pair(tableImage(db(), "om_offline_component_meta"), tableImage(db(), firstTable));

  const Form second = testing::offlineEntryForm({}, "acme", "sales_orders", "2024");
  ASSERT_NE(FormOfflineTable::getTableName(second), firstTable);
  EXPECT_EQ(awaitError(FormOfflineTable(manager).saveFormMetaForOfflineReportingFailure(Data(meta.begin(), meta.end()),
                                                                                        second)),
            Error(FormError::offlineError("acme_sales_orders_2024_1 belongs to form acme/sales/orders_2024")));
  EXPECT_FALSE(await(OfflineServices::saveFormOffline(second, meta)));
  EXPECT_EQ(std::make_pair(tableImage(db(), "om_offline_component_meta"), tableImage(db(), firstTable)), before);
  EXPECT_FALSE(db().tableExists(FormOfflineTable::getTableName(second)));
  const auto forms = await(OfflineServices::fetchAvailableOfflineForms(Application("acme", "sales")));
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].first.linkName(), "orders_2024");
  EXPECT_EQ(forms[0].second, 1);
}

TEST_F(OfflineTableNamesTest, RemovingAFormWhoseMetaKeyAnotherFormHoldsRemovesNothingAndTheFirstFormsEntriesAreSent) {
  const std::string firstSubmit = "/api/v2/acme/sales/form/orders_2024";
  server->on("POST", firstSubmit, [](const testing::CannedRequest& request) -> testing::CannedReply {
    return testing::bulkReplyFor(request.bodyString());
  });
  const std::string meta = fixtureMeta();
  const Form first = testing::offlineEntryForm({}, "acme", "sales", "orders_2024");
  ASSERT_TRUE(await(FormOfflineTable(manager).saveFormMetaForOffline(Data(meta.begin(), meta.end()), first)));
  await(FormOfflineTable(manager).insertRecord(testing::offlineEntry(first, "kept")));
  const std::string firstTable = FormOfflineTable::getTableName(first);
  // The host registers the second form; its save is refused, and then it removes it.
  const Form second = testing::offlineEntryForm({}, "acme", "sales_orders", "2024");
  await(OfflineServices::addComponentForOffline(second.component(), "", meta));
  EXPECT_FALSE(await(OfflineServices::saveFormOffline(second, meta)));
  const auto before = std::make_pair(tableImage(db(), "om_offline_component_meta"), tableImage(db(), firstTable));

  // It has no definition stored, so it is not removed, as a form without one is not.
  EXPECT_EQ(awaitError(OfflineServices::fetchOfflineForm(second.component())), Error(OfflineError::noRecordFound));
  EXPECT_EQ(awaitError(OfflineServices::deleteComponentFromOffline(registered("2024"))),
            Error(OfflineError::noRecordFound));
  EXPECT_EQ(std::make_pair(tableImage(db(), "om_offline_component_meta"), tableImage(db(), firstTable)), before);
  const auto forms = await(OfflineServices::fetchAvailableOfflineForms(Application("acme", "sales")));
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].first.linkName(), "orders_2024");
  EXPECT_EQ(forms[0].second, 1);

  // The first form's entry is still sent.
  testing::runSync(manager);
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_EQ(server->requests()[0].path, firstSubmit);
  EXPECT_EQ(db().count(firstTable), 0);
}

TEST_F(OfflineTableNamesTest, AReportWhoseMetaKeyAndRecordsTableAnotherReportHoldsNeitherReadsNorRemovesThem) {
  const auto first = testing::savedReportComponent("acme", "crm", "lead_2330");
  const auto second = testing::savedReportComponent("acme", "crm_lead", "2330");
  const std::string records = OfflineReportHandler::tableName(*first);
  ASSERT_EQ(OfflineReportHandler::tableName(*second), records);
  ASSERT_TRUE(await(saveReport(manager, keptReport(first, {"r1", "r2"}))));
  await(OfflineServices::addComponentForOffline(*first, "", "{}"));
  const auto before = std::make_pair(tableImage(db(), "om_offline_component_meta"), tableImage(db(), records));

  // Its download is refused: it can neither store its meta nor drop the first report's records.
  EXPECT_FALSE(updateComponentMeta(manager, testing::dataOf(std::string(testing::kSavedReportMeta)), *second));
  EXPECT_EQ(awaitError(dropReportRecords(manager, second)), reportRefusal());

  // No reader takes the first report's meta or records for it.
  EXPECT_FALSE(OfflineServices::isReportSavedInOffline(*second));
  EXPECT_EQ(awaitError(OfflineServices::fetchListReportFromOffline(second, std::nullopt)),
            Error(OfflineError::noRecordFound));
  ListReport named = await(fetchListReportFromOffline(manager, first, std::nullopt));
  named.baseReport.component = second;
  const OfflineReportQueryItem page{std::nullopt, 1, 50};
  EXPECT_EQ(awaitError(fetchReportWithRecords(manager, named, page)), Error(OfflineError::noRecordFound));
  EXPECT_EQ(await(fetchOfflineTotalRecordCount(manager, named, page)), 0);

  // Nor does removing it, by the façade or by a download of it that is refused and then cancelled.
  EXPECT_TRUE(await(OfflineServices::removeSavedReportFromOffline(second)));
  auto dropped = std::make_shared<testing::Latch>(1);
  detail::setOfflineReportDownloadStepHook([dropped](std::string_view step) {
    if (step == "drop") dropped->countDown();
  });
  OfflineReportDownloader downloader(second, 10);
  downloader.start();
  EXPECT_TRUE(dropped->waitFor(testing::kSettleTimeout));
  detail::setOfflineReportDownloadStepHook(nullptr);
  downloader.cancel();
  // The removals the cancel started are queued on the default queue and the database's before these.
  await(Promise<bool>(Promises::defaultQueue(), [](auto resolve, auto) { resolve(true); }));
  await(manager->database().perform([](SQLiteConnection&) { return true; }));
  await(Promise<bool>(Promises::defaultQueue(), [](auto resolve, auto) { resolve(true); }));

  EXPECT_EQ(std::make_pair(tableImage(db(), "om_offline_component_meta"), tableImage(db(), records)), before);
  EXPECT_TRUE(OfflineServices::isReportSavedInOffline(*first));
  EXPECT_EQ(await(OfflineServices::fetchListReportFromOffline(first, std::nullopt)).records.size(), 2u);
  EXPECT_EQ(registered("lead_2330").appLinkName(), "crm");
}

TEST_F(OfflineTableNamesTest, TheCatalogueCountsTheEntriesOfFormsWhoseNamesHoldUnderscoresAndDashes) {
  const std::string meta = fixtureMeta();
  const Form visit = testing::offlineEntryForm({}, "north-wind", "field_service", "Site_Visit-2");
  ASSERT_TRUE(await(OfflineServices::saveFormOffline(visit, meta)));
  for (const char* title : {"one", "two"}) await(OfflineServices::submitForm(testing::offlineEntry(visit, title)));
  await(OfflineServices::submitForm(testing::offlineEntry(form, "lead's")));

  struct Case {
    Application app;
    std::vector<std::pair<std::string, std::int64_t>> counts;
  };
  for (const auto& c : {Case{Application("north-wind", "field_service"), {{"Site_Visit-2", 2}}},
                        Case{Application("acme", "crm"), {{"lead", 1}}}}) {
    std::vector<std::pair<std::string, std::int64_t>> counts;
    for (const auto& [info, count] : await(OfflineServices::fetchAvailableOfflineForms(c.app))) {
      counts.emplace_back(info.linkName(), count);
    }
    EXPECT_EQ(counts, c.counts) << c.app.appLinkName();
    EXPECT_EQ(await(OfflineServices::fetchOfflineEntriesCount(c.app)), c.counts[0].second);
  }
}

}  // namespace
}  // namespace omcore
