// A list report downloaded for offline use from the sample platform over HTTPS, in cursor pages,
// and read back from the saved reports without the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/facade/OfflineReportDownloader.h"
#include "omcore/report/offline/SavedListReports.h"
#include "omcore/report/services/ReportVersionManager.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

// Downloads the All_Jobs report from the sample server, then shuts the server down and reads the
// report back from the local database. Record ids, in order, are compared for both the downloaded
// and the saved report, and shownText compares single cells as a reader would see them. The
// downloader reports through callbacks, so its progress is collected under a mutex and its final
// report is handed to the test through a promise. The callbacks must be set before start, and the
// server may go only after the request log has been read.
std::vector<std::string> downloadedRecordIDs(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.recordID);
  return ids;
}

// The value is formatted with its own column and for the detail view, so two reports can be
// compared by shown text.
std::string shownText(const Record& record, const std::string& column) {
  const auto& value = record.recordValue(column);
  return value.value.string(value.column(), ReportViewType::detailView);
}

class SamplePlatformOfflineReport : public SamplePlatformLibraryTest {
 protected:
  void SetUp() override {
    SamplePlatformLibraryTest::SetUp();
    manager = DBManager::shared();
    ::omcore::testing::await(manager->createTablesReportingFailure());
  }

  std::shared_ptr<DBManager> manager;
};

TEST_F(SamplePlatformOfflineReport, AllJobsComesInCursorPagesAndReadsBackFromTheSavedReport) {
  ASSERT_TRUE(ReportVersionManager::supportsOfflineCursorFetch());
  std::shared_ptr<const ComponentProtocol> allJobs =
      std::make_shared<const ReportInfo>(std::nullopt, "northwind", "field-service", "All_Jobs", ComponentType::report,
                                         std::string("Field Service"), std::string("All Jobs"), false, std::nullopt);
  std::mutex lock;
  std::vector<std::pair<int, int>> progress;
  // A promise can be set once, so a second completion would throw instead of passing unnoticed.
  std::promise<ListReport> completed;
  OfflineReportDownloader downloader(allJobs, 4);
  downloader.onProgress([&](int done, int total) {
    std::lock_guard guard(lock);
    progress.emplace_back(done, total);
  });
  downloader.onCompleted([&](const ListReport& report) { completed.set_value(report); });
  // An error leaves the promise unset, so the test then also fails at the wait below, once its
  // timeout has passed.
  downloader.onError([&](const Error& error) { ADD_FAILURE() << error.description(); });
  downloader.start();
  auto done = completed.get_future();
  // Waiting with a limit first keeps get from blocking forever when no completion comes.
  ASSERT_EQ(done.wait_for(::omcore::testing::kSettleTimeout), std::future_status::ready);
  const ListReport whole = done.get();

  // Two cursor pages of two records (the sample platform's cursor page of All_Jobs).
  {
    std::lock_guard guard(lock);
    // Each pair is records done and the total of 4 given to the downloader, so two pages of two
    // give 2 of 4, then 4 of 4.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{2, 4}, {4, 4}}));
  }
  const auto log = answered();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "POST /mobileapi/v2/northwind/field-service/view/All_Jobs/viewrecords -> 200"),
            2);
  const std::vector<std::string> jobs{"4100001", "4100002", "4100003", "4100004"};
  EXPECT_EQ(downloadedRecordIDs(whole.records), jobs);

  // Registered for offline use, and the saved report reads back without the server.
  const auto registered = ::omcore::testing::await(getAllOfflineComponents(manager));
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].linkName(), "All_Jobs");
  // With the server gone, the report read next has to come from the database. TearDown resets the
  // same pointer again, which does nothing on an empty unique_ptr.
  server.reset();
  const auto offline = ::omcore::testing::await(fetchListReportFromOffline(manager, allJobs, std::nullopt));
  EXPECT_EQ(offline.displayName(), "All Jobs");
  ASSERT_EQ(downloadedRecordIDs(offline.records), jobs);
  EXPECT_EQ(shownText(offline.records[0], "Customer"), "Harbor Foods");
  EXPECT_EQ(shownText(offline.records[1], "Customer"), "Elm \"North\" Depot");
  // Status is compared with the downloaded report and not with a fixed text, so this checks that
  // saving and reading back leave the shown value as it was.
  EXPECT_EQ(shownText(offline.records[3], "Status"), shownText(whole.records[3], "Status"));
  EXPECT_EQ(offline.baseReport.submeta.recordCount, std::optional<std::int64_t>(4));
}

}  // namespace
}  // namespace omcore::tools
