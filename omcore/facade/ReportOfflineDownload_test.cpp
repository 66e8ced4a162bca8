// The façade's offline download over the fake platform server (HTTP and HTTPS): a page read keeps
// its reply as the report's meta and registers the report; nothing is kept for a reply that fails
// or for a page fetched with a prefetched base report.

#include "omcore/facade/internal/ReportOfflineDownload.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/report/offline/SavedListReports.h"
#include "omcore/storage/DBManager.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/ReportRequestRoutes.h"

namespace omcore {
namespace {

namespace routes = testing::reportRoutes;

// Makes a new object at every call, all with the same names, so the checks below find the stored
// report by what the component holds and not by its identity.
std::shared_ptr<const ComponentProtocol> downloadedReport() {
  return std::make_shared<const ReportInfo>(std::nullopt, "acme", "sales", "orders", ComponentType::report,
                                            std::string("Sales"), std::string("Orders"), false, std::nullopt);
}

// Takes the default configuration and changes only the prefetched base report. Null, the default,
// is the download that keeps its reply; a base report makes it one that keeps nothing.
ListReportAPIConfiguration downloadFirstPage(std::shared_ptr<const BaseReport> prefetched = nullptr) {
  auto info = ReportAPIConfiguration::defaultConfiguration();
  info.prefetchedBaseReport = std::move(prefetched);
  return ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(1, 50), info);
}

class ReportOfflineDownloadTest : public testing::ReportEndToEndTest {
 protected:
  // The base fixture is set up first, and the tables are awaited before a test body begins,
  // because the checks read the meta table straight from the connection.
  void SetUp() override {
    ReportEndToEndTest::SetUp();
    manager = DBManager::shared();
    testing::await(manager->createTablesReportingFailure());
  }

  // Turns the completion handler's answer into a value that also tells whether it arrived on the
  // default queue. The lambda borrows the configuration, which in these tests is a temporary that
  // lives only until the call has returned.
  testing::Delivery<ListReport> download(const ListReportAPIConfiguration& configuration) {
    return testing::deliver<ListReport>(
        [&](auto completion) { detail::downloadReportForOffline(downloadedReport(), configuration, completion); });
  }

  /// Whether anything was kept: the meta row or a registration of the report.
  bool keptAnything() {
    const bool meta = isComponentSavedInOffline(OfflineComponentMetaTable(), manager->db(), *downloadedReport());
    // Queued after any registration the download started, so it sees it.
    const auto registered = testing::await(getAllOfflineComponents(manager));
    // Either trace is enough, so a false answer proves both are absent. The list covers every
    // registered component, so a registration under another name would count too.
    return meta || !registered.empty();
  }

  std::shared_ptr<DBManager> manager;
};

TEST_P(ReportOfflineDownloadTest, APageReadKeepsTheReplyAsMetaAndRegistersTheReport) {
  reply("POST", routes::viewRecords, std::string(testing::kListReportReply));
  auto page = download(downloadFirstPage());
  ASSERT_TRUE(page.result.isSuccess()) << testing::describe(page.result.error());
  EXPECT_TRUE(page.onDefaultQueue);
  EXPECT_EQ(page.result.value().records.size(), 3u);
  // The request asked for the metadata.
  const auto query = testing::queryItems(onlyRequest());
  EXPECT_NE(std::find(query.begin(), query.end(), std::pair<std::string, std::string>("viewmeta", "true")), query.end());

  const auto stored = testing::await(fetchComponentMeta(manager, *downloadedReport()));
  // The meta is compared with the reply text itself, so a reply parsed and written out again with
  // other spacing or key order would fail here.
  EXPECT_EQ(std::string(stored.first.begin(), stored.first.end()), std::string(testing::kListReportReply));
  const auto registered = testing::await(getAllOfflineComponents(manager));
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].linkName(), "orders");
  EXPECT_EQ(registered[0].type(), ComponentType::report);

  // Its records saved, the report reads back without the server.
  ASSERT_TRUE(testing::await(saveReport(manager, page.result.value())));
  // Reads through a fresh component object and gets back the three records saved just above. The
  // download itself stored the meta and the registration; the records needed their own save.
  const auto offline = testing::await(fetchListReportFromOffline(manager, downloadedReport(), std::nullopt));
  ASSERT_EQ(offline.records.size(), 3u);
  EXPECT_EQ(offline.records[0].recordID, "3001");
  EXPECT_EQ(offline.records[0].recordValue("Customer").value.string(offline.records[0].recordValue("Customer").column(),
                                                                     ReportViewType::detailView),
            "Ada");
  EXPECT_EQ(offline.baseReport.submeta.recordCount, std::optional<std::int64_t>(3));
  // The count is still the one request of the download, which shows that saving and reading back
  // never went to the server.
  EXPECT_EQ(server->requestCount(), 1u);
}

// Covers two failures: a readable reply that carries an error code, whose code and message must
// arrive unchanged, and a body that is not JSON, where only the failure itself is checked.
TEST_P(ReportOfflineDownloadTest, AFailedReplyKeepsNothing) {
  reply("POST", routes::viewRecords, R"({"code": 2945, "description": "No access"})");
  auto page = download(downloadFirstPage());
  EXPECT_EQ(page.result.error(), std::optional<Error>(ReportError::serverError(2945, "No access")));
  EXPECT_FALSE(keptAnything());

  reply("POST", routes::viewRecords, "not json");
  EXPECT_TRUE(download(downloadFirstPage()).result.isFailure());
  EXPECT_FALSE(keptAnything());
}

TEST_P(ReportOfflineDownloadTest, APageWithAPrefetchedBaseReportKeepsNothing) {
  reply("POST", routes::viewRecords, std::string(testing::kListReportReply));
  auto first = download(downloadFirstPage());
  ASSERT_TRUE(first.result.isSuccess()) << testing::describe(first.result.error());
  // The first download left a meta row and a registration, and each has its own removal. The
  // assertion after them makes sure that whatever the last check finds comes from the second
  // download.
  ASSERT_TRUE(testing::await(removeSavedReport(manager, downloadedReport())));
  testing::await(deleteComponent(manager, *downloadedReport()));
  ASSERT_FALSE(keptAnything());

  auto base = std::make_shared<const BaseReport>(first.result.value().baseReport);
  // Asks for the same page as the first download, so the base report is the only difference that
  // can explain why nothing is kept.
  auto next = download(downloadFirstPage(base));
  ASSERT_TRUE(next.result.isSuccess()) << testing::describe(next.result.error());
  EXPECT_FALSE(keptAnything());
}

// GoogleTest runs TEST_P bodies only through an instantiation, so without this line none of the
// tests above would run.
OMCORE_END_TO_END_SCHEMES(ReportOfflineDownloadTest);

}  // namespace
}  // namespace omcore
