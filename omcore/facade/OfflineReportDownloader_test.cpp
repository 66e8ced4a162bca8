// The offline report downloader on the canned session: pages by index and by cursor, pause,
// cancel, the answers that start over (a bounded number of times) or fail, one step at a time, the
// bounds of a download that pages without end or pages too wide for memory, the one block every
// end calls, the space every end and every removal gives back, and what ends up stored.

#include "omcore/facade/OfflineReportDownloader.h"
#include "omcore/facade/internal/OfflineReportDownloaderSeams.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/facade/OfflineServices.h"
#include "omcore/report/model/ReportParser.h"
#include "omcore/report/offline/OfflineReportHandler.h"
#include "omcore/report/offline/SavedListReports.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLiteError.h"
#include "omcore/storage/internal/GeneratedTables.h"
#include "testing/Await.h"
#include "testing/Latch.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/ReportRequestRoutes.h"
#include "testing/SavedReportFixture.h"
#include "testing/TableImage.h"

namespace omcore {
namespace {

namespace routes = testing::reportRoutes;
using namespace std::chrono_literals;

const std::string kRecordsTable = "acme_sales_orders";

/// A page of the orders report holding the records `first` ... `first + count - 1` of `total`
/// (ids are their positions), with a cursor to the next page when given; `widening` is added to
/// each customer's name. The report says it holds `claimed` records (`total` unless given).
std::string ordersPage(int first, int count, int total, std::optional<std::string> cursor,
                       const std::string& widening = "", std::optional<int> claimed = std::nullopt) {
  JSON reply = JSON::parse(testing::kListReportReply);
  reply["meta"]["totalrecords"] = claimed.value_or(total);
  reply["submeta"]["recordcount"] = claimed.value_or(total);
  reply.erase("record_cursor");
  if (cursor) reply["record_cursor"] = *cursor;
  JSON data = JSON::array();
  for (int id = first; id < first + count && id <= total; ++id) {
    data.push_back({{"ID", std::to_string(id)},
                    {"Order_No", "SO-" + std::to_string(id)},
                    {"Customer", "Customer " + std::to_string(id) + widening},
                    {"Amount", std::to_string(id * 10)},
                    {"Status", "Open"}});
  }
  reply["data"] = std::move(data);
  return reply.dump();
}

std::optional<std::string> queryValue(const testing::CannedRequest& request, const std::string& name) {
  for (const auto& [key, value] : testing::queryItems(request)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

/// The platform paging `total` orders by index: "fromIDX" the first, "toIDX" the page size; the
/// report says it holds `claimed` records (`total` unless given).
testing::CannedReply indexedOrders(const testing::CannedRequest& request, int total, const std::string& widening = "",
                                   std::optional<int> claimed = std::nullopt) {
  const int from = std::stoi(queryValue(request, "fromIDX").value_or("1"));
  const int limit = std::stoi(queryValue(request, "toIDX").value_or("50"));
  return testing::Reply::json(200, ordersPage(from, limit, total, std::nullopt, widening, claimed));
}

/// The platform's answer that the report changed under the download (7110 or 7170).
testing::CannedReply reportChanged(int code) {
  return testing::Reply::json(200, R"({"code": )" + std::to_string(code) + R"(, "description": "Report changed"})");
}

/// `reply` with the report's columns made `columns` text columns ("C1" ...): every record holds a
/// value for each.
std::string withColumns(const std::string& reply, int columns) {
  JSON page = JSON::parse(reply);
  JSON listed = JSON::array();
  for (int k = 1; k <= columns; ++k) {
    listed.push_back({{"labelname", "C" + std::to_string(k)}, {"displayname", "C" + std::to_string(k)}, {"type", "TEXT"}});
  }
  page["meta"]["columns"] = std::move(listed);
  return page.dump();
}

/// `reply` whose records (those of its groups too) have no ID: reading any of them fails the page
/// with a `ParsingError`, so a download that ends with another error never read them.
std::string withoutRecordIDs(std::string_view reply) {
  JSON page = JSON::parse(reply);
  for (auto& item : page["data"]) {
    item.erase("ID");
    if (item.contains("records")) {
      for (auto& record : item["records"]) record.erase("ID");
    }
  }
  return page.dump();
}

/// What the blocks of a downloader received, and a wait for its end (completion or error).
struct HostBlocks : std::enable_shared_from_this<HostBlocks> {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int, int>> progress;
  std::vector<ListReport> completions;
  std::vector<Error> errors;
  /// Called in the completion and error blocks before they record: what the host can look at when
  /// it is told of an end.
  std::function<void()> atEnd;

  /// The blocks stay alive as long as the downloader's work needs them.
  void attach(OfflineReportDownloader& downloader) {
    auto self = shared_from_this();
    downloader.onProgress([self](int done, int total) { self->record([&] { self->progress.emplace_back(done, total); }); });
    downloader.onCompleted([self](const ListReport& report) {
      if (self->atEnd) self->atEnd();
      self->record([&] { self->completions.push_back(report); });
    });
    downloader.onError([self](const Error& error) {
      if (self->atEnd) self->atEnd();
      self->record([&] { self->errors.push_back(error); });
    });
  }

  template <class F>
  void record(F f) {
    std::lock_guard guard(lock);
    f();
    changed.notify_all();
  }

  bool waitForEnds(std::size_t count) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, testing::kSettleTimeout,
                            [&] { return completions.size() + errors.size() >= count; });
  }

  std::vector<std::pair<int, int>> progressSoFar() {
    std::lock_guard guard(lock);
    return progress;
  }
  std::size_t ends() {
    std::lock_guard guard(lock);
    return completions.size() + errors.size();
  }
};

/// The steps every downloader reports through the step hook, and a wait for the n-th of a kind.
struct StepLog {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> steps;

  void record(std::string_view step) {
    std::lock_guard guard(lock);
    steps.emplace_back(step);
    changed.notify_all();
  }

  std::size_t count(const std::string& step) {
    std::lock_guard guard(lock);
    return static_cast<std::size_t>(std::count(steps.begin(), steps.end(), step));
  }

  bool waitFor(const std::string& step, std::size_t count) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, testing::kSettleTimeout,
                            [&] { return std::count(steps.begin(), steps.end(), step) >= static_cast<long>(count); });
  }
};

class OfflineReportDownloaderTest : public testing::ReportServiceTest {
 public:
  void SetUp() override {
    ReportServiceTest::SetUp();
    manager = DBManager::shared();
    testing::await(manager->createTablesReportingFailure());
    detail::setOfflineReportDownloadStepHook([log = stepLog](std::string_view step) { log->record(step); });
  }

  void TearDown() override {
    // Gates a failing test left closed would hold the canned handlers.
    releaseAll();
    detail::setOfflineReportDownloadStepHook(nullptr);
    detail::setOfflineCursorFetchOverride(std::nullopt);
    OfflineReportDownloader::setRecordLimit(OfflineReportDownloader::defaultRecordLimit);
    OfflineReportDownloader::setByteLimit(OfflineReportDownloader::defaultByteLimit);
    OfflineReportDownloader::setColumnValueLimit(OfflineReportDownloader::defaultColumnValueLimit);
    ReportServiceTest::TearDown();
  }

  testing::CannedSession& session() { return *server; }

  /// A gate a canned handler waits at (never longer than a test waits).
  std::shared_ptr<testing::Latch> gate() {
    auto made = std::make_shared<testing::Latch>(1);
    gates.push_back(made);
    return made;
  }
  void releaseAll() {
    for (auto& open : gates) open->countDown();
  }

  /// Answers the orders by index (`widening` added to each customer's name); the first request for
  /// `heldFrom` waits at `held` first.
  void serveIndexedOrders(int total, int heldFrom = 0, std::shared_ptr<testing::Latch> held = nullptr,
                          const std::string& widening = "") {
    auto waited = std::make_shared<std::atomic<bool>>(false);
    server->on("POST", routes::viewRecords, [=](const testing::CannedRequest& request) {
      if (held && queryValue(request, "fromIDX") == std::to_string(heldFrom) && !waited->exchange(true)) {
        held->waitFor(testing::kSettleTimeout);
      }
      return indexedOrders(request, total, widening);
    });
  }

  /// A downloader of 450 orders paged by index, `blocks` attached, started.
  OfflineReportDownloader& startIndexed() {
    detail::setOfflineCursorFetchOverride(false);
    made = std::make_unique<OfflineReportDownloader>(component, 450);
    blocks->attach(*made);
    made->start();
    return *made;
  }

  /// The same, served by index with the first request for the second page held at `held`; answers
  /// once that request waits there (the first page is stored by then).
  OfflineReportDownloader& startHoldingSecondPage(std::shared_ptr<testing::Latch> held) {
    serveIndexedOrders(450, 201, std::move(held));
    auto& started = startIndexed();
    EXPECT_TRUE(server->waitForRequests(2));
    return started;
  }

  /// The "fromIDX" of every page request so far.
  std::vector<std::string> requestedFroms() const {
    std::vector<std::string> froms;
    for (const auto& request : server->requests()) froms.push_back(queryValue(request, "fromIDX").value_or("-"));
    return froms;
  }

  /// Every record stored for the report, in stored order (none when nothing is stored).
  std::vector<std::string> storedIDs() {
    std::vector<std::string> ids;
    if (!manager->db().tableExists(kRecordsTable)) return ids;
    const auto stored = testing::await(
        fetchListReportFromOffline(manager, component, OfflineReportQueryItem{std::nullopt, 1, 10000}));
    for (const auto& record : stored.records) ids.push_back(record.recordID);
    return ids;
  }

  /// Whether anything of the report is kept offline: registered, its meta stored or its records
  /// table there.
  bool keptOffline() {
    const auto registered = testing::await(getAllOfflineComponents(manager));
    return !registered.empty() || isComponentSavedInOffline(OfflineComponentMetaTable(), manager->db(), *component) ||
           manager->db().tableExists(kRecordsTable);
  }

  /// Whether the removals started so far leave nothing of the report offline. They hop between
  /// the database's queue and the default queue, so each round lets both move on once.
  bool removedFromOffline() {
    for (int round = 0; round < 20; ++round) {
      testing::await(Promise<bool>(Promises::defaultQueue(), [](auto resolve, auto) { resolve(true); }));
      if (!keptOffline()) return true;
    }
    return false;
  }

  /// Downloads the 450 orders with fresh blocks attached (`atEnd` called in its end blocks) and
  /// answers them once the download has ended.
  std::shared_ptr<HostBlocks> downloadToItsEnd(std::function<void()> atEnd = nullptr) {
    auto seen = std::make_shared<HostBlocks>();
    seen->atEnd = std::move(atEnd);
    OfflineReportDownloader downloader(component, 450);
    seen->attach(downloader);
    downloader.start();
    EXPECT_TRUE(seen->waitForEnds(1));
    return seen;
  }

  /// The sizes of the database file and of its write-ahead log (0 when there is none).
  struct FileSizes {
    std::uintmax_t database = 0;
    std::uintmax_t log = 0;
  };
  FileSizes fileSizes() const {
    const auto sizeOf = [](const std::string& file) -> std::uintmax_t {
      std::error_code none;
      const auto size = std::filesystem::file_size(file, none);
      return none ? 0 : size;
    };
    return FileSizes{.database = sizeOf(manager->path()), .log = sizeOf(manager->path() + "-wal")};
  }
  /// The files with no free page and an empty log: what a test measures from.
  FileSizes settledFiles() const {
    const auto reclaimed = testing::await(manager->reclaimSpace());
    EXPECT_TRUE(reclaimed.logEmptied);
    return fileSizes();
  }
  std::int64_t freePages() const {
    return manager->db().query("PRAGMA freelist_count").at(0).get<std::int64_t>("freelist_count");
  }

  static std::vector<std::string> positions(int first, int last) {
    std::vector<std::string> ids;
    for (int id = first; id <= last; ++id) ids.push_back(std::to_string(id));
    return ids;
  }

  std::shared_ptr<DBManager> manager;
  std::shared_ptr<const ComponentProtocol> component = testing::reportRoutesInfo();
  std::shared_ptr<StepLog> stepLog = std::make_shared<StepLog>();
  std::vector<std::shared_ptr<testing::Latch>> gates;
  std::shared_ptr<HostBlocks> blocks = std::make_shared<HostBlocks>();
  std::unique_ptr<OfflineReportDownloader> made;
};

TEST_F(OfflineReportDownloaderTest, ByIndexPagesOf200AreRequestedStoredAndReportedUntilTheLastPage) {
  serveIndexedOrders(450);
  auto& downloader = startIndexed();
  ASSERT_TRUE(blocks->waitForEnds(1));

  EXPECT_EQ(requestedFroms(), (std::vector<std::string>{"1", "201", "401"}));
  for (const auto& request : server->requests()) {
    EXPECT_EQ(queryValue(request, "toIDX"), std::optional<std::string>("200"));
    EXPECT_EQ(queryValue(request, "is_cursor_fetch"), std::nullopt);
  }
  EXPECT_EQ(blocks->progressSoFar(), (std::vector<std::pair<int, int>>{{200, 450}, {400, 450}, {450, 450}}));
  ASSERT_EQ(blocks->completions.size(), 1u);
  EXPECT_TRUE(blocks->errors.empty());
  EXPECT_EQ(blocks->completions[0].records.size(), 450u);
  EXPECT_FALSE(blocks->completions[0].shouldLoadMore());
  ASSERT_TRUE(downloader.report().has_value());
  EXPECT_EQ(downloader.report()->records.size(), 450u);

  // Every record stored once, in order, and the report registered for offline use.
  EXPECT_EQ(storedIDs(), positions(1, 450));
  const auto registered = testing::await(getAllOfflineComponents(manager));
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].linkName(), "orders");

  // A finished download answers again without sending anything.
  downloader.resume();
  ASSERT_TRUE(blocks->waitForEnds(2));
  EXPECT_EQ(blocks->completions[1].records.size(), 450u);
  EXPECT_EQ(server->requestCount(), 3u);
}

TEST_F(OfflineReportDownloaderTest, ByCursorTheFirstRequestHasNoCursorAndEachFurtherOneThePreviousPagesCursor) {
  // The library's report interface version pages offline downloads by cursor.
  server->on("POST", routes::viewRecords, [](const testing::CannedRequest& request) -> testing::CannedReply {
    const auto cursor = queryValue(request, "record_cursor");
    if (!cursor) return testing::Reply::json(200, ordersPage(1, 2, 5, "after-2"));
    if (*cursor == "after-2") return testing::Reply::json(200, ordersPage(3, 2, 5, "after-4"));
    return testing::Reply::json(200, ordersPage(5, 2, 5, std::nullopt));
  });
  OfflineReportDownloader downloader(component, 5);
  blocks->attach(downloader);
  downloader.start();
  ASSERT_TRUE(blocks->waitForEnds(1));

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::optional<std::string> cursors[] = {std::nullopt, "after-2", "after-4"};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(queryValue(requests[i], "is_cursor_fetch"), std::optional<std::string>("true")) << i;
    EXPECT_EQ(queryValue(requests[i], "record_cursor"), cursors[i]) << i;
    EXPECT_EQ(queryValue(requests[i], "fromIDX"), std::nullopt) << i;
  }
  // Only the first page asks for the metadata; the others reuse it.
  EXPECT_EQ(queryValue(requests[0], "viewmeta"), std::optional<std::string>("true"));
  EXPECT_EQ(queryValue(requests[1], "viewmeta"), std::nullopt);
  EXPECT_EQ(blocks->progressSoFar(), (std::vector<std::pair<int, int>>{{2, 5}, {4, 5}, {5, 5}}));
  ASSERT_EQ(blocks->completions.size(), 1u);
  EXPECT_EQ(blocks->completions[0].records.size(), 5u);
  EXPECT_EQ(storedIDs(), positions(1, 5));
}

TEST_F(OfflineReportDownloaderTest, APageArrivingPausedIsNotStoredAndResumeAsksForItAgain) {
  auto held = gate();
  auto& downloader = startHoldingSecondPage(held);
  ASSERT_FALSE(HasFailure());
  downloader.pause();
  held->countDown();
  ASSERT_TRUE(stepLog->waitFor("page", 2));

  EXPECT_EQ(storedIDs(), positions(1, 200));
  EXPECT_EQ(downloader.report()->records.size(), 200u);
  EXPECT_EQ(blocks->progressSoFar(), (std::vector<std::pair<int, int>>{{200, 450}}));
  EXPECT_EQ(server->requestCount(), 2u);

  downloader.resume();
  ASSERT_TRUE(blocks->waitForEnds(1));
  EXPECT_EQ(requestedFroms(), (std::vector<std::string>{"1", "201", "201", "401"}));
  EXPECT_EQ(storedIDs(), positions(1, 450));
  EXPECT_EQ(blocks->completions.at(0).records.size(), 450u);
}

TEST_F(OfflineReportDownloaderTest, APauseDuringAStoreHoldsAfterThatPageIsStored) {
  auto held = gate();
  auto& downloader = startHoldingSecondPage(held);
  ASSERT_FALSE(HasFailure());
  // The database's queue is held, so the second page's store waits behind it.
  auto storeHeld = gate();
  auto holding = manager->database().perform([storeHeld](SQLiteConnection&) {
    storeHeld->waitFor(testing::kSettleTimeout);
    return true;
  });
  held->countDown();
  ASSERT_TRUE(stepLog->waitFor("page", 2));  // the page went on to its store
  downloader.pause();
  storeHeld->countDown();
  EXPECT_TRUE(testing::await(holding));
  ASSERT_TRUE(stepLog->waitFor("store", 2));

  EXPECT_EQ(storedIDs(), positions(1, 400));
  EXPECT_EQ(blocks->progressSoFar(), (std::vector<std::pair<int, int>>{{200, 450}, {400, 450}}));
  EXPECT_EQ(server->requestCount(), 2u);
  EXPECT_EQ(blocks->ends(), 0u);

  downloader.resume();
  ASSERT_TRUE(blocks->waitForEnds(1));
  EXPECT_EQ(requestedFroms(), (std::vector<std::string>{"1", "201", "401"}));
  EXPECT_EQ(storedIDs(), positions(1, 450));
}

TEST_F(OfflineReportDownloaderTest, ResumeOrStartWhileAPageIsOnItsWaySendNoSecondRequest) {
  auto held = gate();
  auto& downloader = startHoldingSecondPage(held);
  ASSERT_FALSE(HasFailure());
  downloader.pause();
  downloader.resume();
  downloader.resume();
  held->countDown();
  ASSERT_TRUE(blocks->waitForEnds(1));
  // The page on its way was stored once, as the resume came before it arrived.
  EXPECT_EQ(requestedFroms(), (std::vector<std::string>{"1", "201", "401"}));
  EXPECT_EQ(storedIDs(), positions(1, 450));

  // A start while a page is on its way drops that page and starts over once it has arrived.
  auto heldAgain = gate();
  serveIndexedOrders(450, 201, heldAgain);
  const auto before = server->requestCount();
  downloader.start();
  ASSERT_TRUE(server->waitForRequests(before + 2));
  downloader.start();
  heldAgain->countDown();
  ASSERT_TRUE(blocks->waitForEnds(2));
  EXPECT_EQ(requestedFroms(),
            (std::vector<std::string>{"1", "201", "401", "1", "201", "1", "201", "401"}));
  EXPECT_EQ(storedIDs(), positions(1, 450));
  EXPECT_EQ(blocks->completions.at(1).records.size(), 450u);
}

TEST_F(OfflineReportDownloaderTest, CancelRemovesTheRegistrationAndTheSavedReportAtOnceAndWhenThePageArrives) {
  auto held = gate();
  auto& downloader = startHoldingSecondPage(held);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(keptOffline());

  downloader.cancel();
  EXPECT_TRUE(removedFromOffline());

  held->countDown();
  ASSERT_TRUE(stepLog->waitFor("page", 2));
  EXPECT_TRUE(removedFromOffline());
  EXPECT_EQ(server->requestCount(), 2u);
  EXPECT_EQ(blocks->progressSoFar(), (std::vector<std::pair<int, int>>{{200, 450}}));
  EXPECT_EQ(blocks->ends(), 0u);
}

/// Added to each customer's name: a page of 200 records then holds some 400 KB.
const std::string kWideCustomer(2000, 'w');

// The host that looks at the files when it is told of an end finds the space of what the download
// dropped given back and the log emptied; a download that keeps what it stored empties the log too.
TEST_F(OfflineReportDownloaderTest, EveryEndGivesTheSpaceBackAndEmptiesTheLogBeforeTheHostIsTold) {
  struct Case {
    const char* name;
    std::int64_t recordLimit;
    std::int64_t byteLimit;
    /// The answer to a request for the second page.
    std::function<testing::CannedReply(const testing::CannedRequest&)> second;
    /// What ended the download; nothing when it completed.
    std::optional<Error> expected;
    /// Whether what was stored stays (completed, or stopped by a failure `resume()` goes on from).
    bool keeps;
  };
  const auto wideOrders = [](const testing::CannedRequest& request) {
    return indexedOrders(request, 450, kWideCustomer);
  };
  const auto records = OfflineReportDownloader::defaultRecordLimit;
  const auto bytes = OfflineReportDownloader::defaultByteLimit;
  const Case cases[] = {
      {"past the record bound", 300, bytes, wideOrders,
       Error(FormError::offlineError("Report data exceed 300 records")), false},
      {"past the byte bound", records, 600'000, wideOrders,
       Error(FormError::offlineError("Report data exceed 600000 bytes")), false},
      {"a server error", records, bytes,
       [](const testing::CannedRequest&) {
         return testing::CannedReply(testing::Reply::json(200, R"({"code": 2945, "description": "No access"})"));
       },
       Error(ReportError::serverError(2945, "No access")), false},
      {"the connection is lost", records, bytes,
       [](const testing::CannedRequest&) { return testing::CannedReply::failure(-1009); },
       Error(CommonError::networkError(NetworkError::noNetwork)), true},
      {"completed", records, bytes, wideOrders, std::nullopt, true},
  };
  detail::setOfflineCursorFetchOverride(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineReportDownloader::setRecordLimit(c.recordLimit);
    OfflineReportDownloader::setByteLimit(c.byteLimit);
    // The report claims no more records than the bound, so its first page is stored.
    const int claimed = static_cast<int>(std::min<std::int64_t>(450, c.recordLimit));
    server->on("POST", routes::viewRecords, [second = c.second, claimed](const testing::CannedRequest& request) {
      if (queryValue(request, "fromIDX") == "201") return second(request);
      return indexedOrders(request, 450, kWideCustomer, claimed);
    });
    const FileSizes before = settledFiles();
    std::optional<FileSizes> told;
    std::optional<std::int64_t> freeWhenTold;
    const auto seen = downloadToItsEnd([&] {
      told = fileSizes();
      freeWhenTold = freePages();
    });
    ASSERT_EQ(seen->ends(), 1u);
    ASSERT_EQ(seen->progressSoFar().size(), c.keeps && !c.expected ? 3u : 1u) << "the first page was stored";
    if (c.expected) {
      ASSERT_EQ(seen->errors.size(), 1u);
      EXPECT_EQ(seen->errors[0], *c.expected) << seen->errors[0].description();
    } else {
      ASSERT_EQ(seen->completions.size(), 1u);
    }
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->log, 0u);
    EXPECT_EQ(freeWhenTold, 0);
    if (c.keeps) {
      EXPECT_GT(told->database, before.database + 300'000) << "what was stored stays";
      EXPECT_FALSE(storedIDs().empty());
    } else {
      EXPECT_LE(told->database, before.database);
      EXPECT_FALSE(keptOffline());
    }
    testing::await(deleteComponent(manager, *component).recover([](const Error&) {}));
    testing::await(removeSavedReport(manager, component));
  }
}

TEST_F(OfflineReportDownloaderTest, ACancelledDownloadGivesTheSpaceOfWhatItStoredBack) {
  auto held = gate();
  serveIndexedOrders(450, 201, held, kWideCustomer);
  const FileSizes before = settledFiles();
  auto& downloader = startIndexed();
  ASSERT_TRUE(server->waitForRequests(2));  // the first page is stored by then
  const FileSizes stored = fileSizes();
  ASSERT_GT(stored.database + stored.log, before.database + 300'000);

  // At once, and again when the page on its way has arrived (it is not stored).
  downloader.cancel();
  for (std::size_t removals : {1u, 2u}) {
    SCOPED_TRACE("removal " + std::to_string(removals));
    if (removals == 2) held->countDown();
    ASSERT_TRUE(stepLog->waitFor("remove", removals));
    const FileSizes after = fileSizes();
    EXPECT_LE(after.database, before.database);
    EXPECT_EQ(after.log, 0u);
    EXPECT_EQ(freePages(), 0);
    EXPECT_FALSE(keptOffline());
  }
  ASSERT_TRUE(stepLog->waitFor("page", 2));
  EXPECT_EQ(blocks->ends(), 0u);
  EXPECT_EQ(server->requestCount(), 2u);
}

// An end is told only once its space is given back; a cancel that comes meanwhile calls no block.
TEST_F(OfflineReportDownloaderTest, ACancelWhileAFailedDownloadGivesItsSpaceBackCallsNoBlock) {
  // The database's queue is held from the second request on, so the failure's removal waits.
  auto databaseHeld = gate();
  auto holding = std::make_shared<std::optional<Promise<bool>>>();
  server->on("POST", routes::viewRecords, [this, databaseHeld, holding](const testing::CannedRequest& request) {
    if (queryValue(request, "fromIDX") == "201") {
      *holding = manager->database().perform([databaseHeld](SQLiteConnection&) {
        databaseHeld->waitFor(testing::kSettleTimeout);
        return true;
      });
      return testing::CannedReply(testing::Reply::json(200, R"({"code": 2945, "description": "No access"})"));
    }
    return indexedOrders(request, 450, kWideCustomer);
  });
  const FileSizes before = settledFiles();
  auto& downloader = startIndexed();
  ASSERT_TRUE(stepLog->waitFor("page", 2));  // the failure's removal is queued behind the hold
  EXPECT_EQ(stepLog->count("remove"), 0u);
  downloader.cancel();
  databaseHeld->countDown();
  ASSERT_TRUE(holding->has_value());
  EXPECT_TRUE(testing::await(**holding));
  ASSERT_TRUE(stepLog->waitFor("remove", 2));
  // Whatever a told end would have queued on the default queue has run by then.
  for (int round = 0; round < 3; ++round) {
    testing::await(Promise<bool>(Promises::defaultQueue(), [](auto resolve, auto) { resolve(true); }));
  }
  EXPECT_EQ(blocks->ends(), 0u);
  EXPECT_FALSE(keptOffline());
  const FileSizes after = fileSizes();
  EXPECT_LE(after.database, before.database);
  EXPECT_EQ(after.log, 0u);
}

// Every remover of a saved report's records table: the files are no larger than before the
// report was downloaded, and the log is empty, when the removal answers.
TEST_F(OfflineReportDownloaderTest, RemovingASavedReportGivesTheSpaceOfItsRecordsBack) {
  struct Case {
    const char* name;
    std::function<Promise<void>(OfflineReportDownloaderTest&)> remove;
  };
  const Case cases[] = {
      {"removeSavedReport, after the registration",
       [](OfflineReportDownloaderTest& test) {
         return deleteComponent(test.manager, *test.component)
             .then([&test] { return removeSavedReport(test.manager, test.component); })
             .map([](bool removed) { EXPECT_TRUE(removed); });
       }},
      {"OfflineServices::removeSavedReportFromOffline, after the registration",
       [](OfflineReportDownloaderTest& test) {
         return OfflineServices::deleteComponent(*test.component)
             .then([&test] { return OfflineServices::removeSavedReportFromOffline(test.component); })
             .map([](bool removed) { EXPECT_TRUE(removed); });
       }},
      {"OfflineServices::deleteComponentFromOffline",
       [](OfflineReportDownloaderTest& test) {
         const auto registered = testing::await(getAllOfflineComponents(test.manager));
         EXPECT_EQ(registered.size(), 1u);
         return OfflineServices::deleteComponentFromOffline(registered.at(0));
       }},
  };
  serveIndexedOrders(450, 0, nullptr, kWideCustomer);
  detail::setOfflineCursorFetchOverride(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileSizes before = settledFiles();
    ASSERT_EQ(downloadToItsEnd()->completions.size(), 1u);
    const FileSizes saved = fileSizes();
    ASSERT_GT(saved.database + saved.log, before.database + 800'000);

    testing::await(c.remove(*this));
    const FileSizes after = fileSizes();
    EXPECT_FALSE(keptOffline());
    EXPECT_LE(after.database, before.database);
    EXPECT_EQ(after.log, 0u);
    EXPECT_EQ(freePages(), 0);
  }
}

class OfflineReportDownloaderStartOverTest : public OfflineReportDownloaderTest,
                                             public ::testing::WithParamInterface<int> {};

TEST_P(OfflineReportDownloaderStartOverTest, TheReportChangedOnTheServerStartsOverWithAnEmptyTableAndReport) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  const int code = GetParam();
  server->on("POST", routes::viewRecords, [answered, code](const testing::CannedRequest& request) {
    if (queryValue(request, "fromIDX") == "201" && !answered->exchange(true)) {
      return reportChanged(code);
    }
    return indexedOrders(request, 450);
  });
  startIndexed();
  ASSERT_TRUE(blocks->waitForEnds(1));

  EXPECT_EQ(requestedFroms(), (std::vector<std::string>{"1", "201", "1", "201", "401"}));
  EXPECT_TRUE(blocks->errors.empty());
  ASSERT_EQ(blocks->completions.size(), 1u);
  EXPECT_EQ(blocks->completions[0].records.size(), 450u);
  EXPECT_EQ(blocks->progressSoFar(),
            (std::vector<std::pair<int, int>>{{200, 450}, {200, 450}, {400, 450}, {450, 450}}));
  EXPECT_EQ(storedIDs(), positions(1, 450));
}

INSTANTIATE_TEST_SUITE_P(Codes, OfflineReportDownloaderStartOverTest, ::testing::Values(7110, 7170));

TEST_F(OfflineReportDownloaderTest, AnotherServerErrorRemovesTheReportFromOfflineUseAndCallsTheErrorBlock) {
  server->on("POST", routes::viewRecords, [](const testing::CannedRequest& request) {
    if (queryValue(request, "fromIDX") == "201") {
      return testing::CannedReply(testing::Reply::json(200, R"({"code": 2945, "description": "No access"})"));
    }
    return indexedOrders(request, 450);
  });
  startIndexed();
  ASSERT_TRUE(blocks->waitForEnds(1));

  ASSERT_EQ(blocks->errors.size(), 1u);
  EXPECT_EQ(blocks->errors[0], Error(ReportError::serverError(2945, "No access")));
  EXPECT_TRUE(blocks->completions.empty());
  EXPECT_TRUE(removedFromOffline());
  EXPECT_EQ(server->requestCount(), 2u);
  EXPECT_FALSE(made->report().has_value());

  // Going on begins again at the first page, which registers the report again.
  serveIndexedOrders(450);
  made->resume();
  ASSERT_TRUE(blocks->waitForEnds(2));
  ASSERT_EQ(blocks->completions.size(), 1u);
  EXPECT_EQ(requestedFroms(), (std::vector<std::string>{"1", "201", "1", "201", "401"}));
  EXPECT_EQ(storedIDs(), positions(1, 450));
  EXPECT_EQ(testing::await(getAllOfflineComponents(manager)).size(), 1u);
}

TEST_F(OfflineReportDownloaderTest, AFailureThatIsNoServerErrorCallsTheErrorBlockOnceAndResumeAsksForTheSamePage) {
  struct Case {
    const char* name;
    /// The page whose request is held while `breakSecondPage` runs.
    int heldFrom;
    /// Makes the second page fail: its request, or its store.
    std::function<void(OfflineReportDownloaderTest&)> breakSecondPage;
    std::function<void(OfflineReportDownloaderTest&)> repair;
    /// Stores ended when the download stops.
    std::size_t stores;
    /// The records stored when the download has ended.
    std::vector<std::string> stored;
    /// Whether the error is the one that ended the download.
    std::function<bool(const Error&)> isTheFailure;
  };
  const Case cases[] = {
      {"the connection is lost", 1,
       [](OfflineReportDownloaderTest& test) {
         test.session().on("POST", routes::viewRecords, [](const testing::CannedRequest& request) {
           if (queryValue(request, "fromIDX") == "201") return testing::CannedReply::failure(-1009);
           return indexedOrders(request, 450);
         });
       },
       [](OfflineReportDownloaderTest& test) { test.serveIndexedOrders(450); }, 1, positions(1, 450),
       [](const Error& error) { return error == Error(CommonError::networkError(NetworkError::noNetwork)); }},
      // The first page's rows go with the table they were in.
      {"the page cannot be stored", 201,
       [](OfflineReportDownloaderTest& test) {
         // A table of the same name that has none of the report's columns refuses the rows.
         test.manager->db().dropTable(kRecordsTable);
         test.manager->db().execute("CREATE TABLE " + kRecordsTable + " (other TEXT)");
       },
       [](OfflineReportDownloaderTest& test) { test.manager->db().dropTable(kRecordsTable); }, 2,
       positions(201, 450), [](const Error& error) { return error.is<SQLiteError>(); }},
  };
  detail::setOfflineCursorFetchOverride(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto held = gate();
    serveIndexedOrders(450, c.heldFrom, held);
    auto seen = std::make_shared<HostBlocks>();
    OfflineReportDownloader downloader(component, 450);
    seen->attach(downloader);
    const auto before = server->requestCount();
    const auto pagesBefore = stepLog->count("page");
    const auto storesBefore = stepLog->count("store");
    downloader.start();
    ASSERT_TRUE(server->waitForRequests(before + (c.heldFrom == 1 ? 1 : 2)));
    c.breakSecondPage(*this);
    held->countDown();
    ASSERT_TRUE(stepLog->waitFor("page", pagesBefore + 2));
    ASSERT_TRUE(stepLog->waitFor("store", storesBefore + c.stores));

    ASSERT_TRUE(seen->waitForEnds(1));
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_TRUE(c.isTheFailure(seen->errors[0])) << seen->errors[0].description();
    EXPECT_TRUE(seen->completions.empty());
    ASSERT_TRUE(downloader.report().has_value());
    EXPECT_EQ(downloader.report()->records.size(), 200u);
    EXPECT_EQ(seen->progressSoFar(), (std::vector<std::pair<int, int>>{{200, 450}}));
    EXPECT_EQ(server->requestCount(), before + 2);
    // Nothing was dropped or removed: the report stays registered, its table there.
    EXPECT_EQ(testing::await(getAllOfflineComponents(manager)).size(), 1u);
    EXPECT_TRUE(manager->db().tableExists(kRecordsTable));

    c.repair(*this);
    downloader.resume();
    ASSERT_TRUE(seen->waitForEnds(2));
    EXPECT_EQ(seen->errors.size(), 1u);
    ASSERT_EQ(seen->completions.size(), 1u);
    EXPECT_EQ(seen->completions[0].records.size(), 450u);
    const auto froms = requestedFroms();
    EXPECT_EQ(std::vector<std::string>(froms.begin() + static_cast<long>(before), froms.end()),
              (std::vector<std::string>{"1", "201", "201", "401"}));
    EXPECT_EQ(storedIDs(), c.stored);
  }
}

TEST(OfflineReportDownloaderValue, DownloadersOfTheSameReportOfTheSameAppAreEqual) {
  auto report = [](const std::string& owner, const std::string& app, const std::string& link) {
    return std::make_shared<const ReportInfo>(std::nullopt, owner, app, link, ComponentType::report,
                                              std::string("App"), std::string("Report"), false, std::nullopt);
  };
  const OfflineReportDownloader orders(report("acme", "sales", "orders"), 10);
  EXPECT_TRUE(orders == OfflineReportDownloader(report("acme", "sales", "orders"), 99));
  EXPECT_FALSE(orders == OfflineReportDownloader(report("acme", "sales", "invoices"), 10));
  EXPECT_FALSE(orders == OfflineReportDownloader(report("acme", "stock", "orders"), 10));
  EXPECT_FALSE(orders == OfflineReportDownloader(report("other", "sales", "orders"), 10));

  const auto refused = testing::thrownError([] { OfflineReportDownloader none(nullptr, 1); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->is<UsageError>());
}

TEST_F(OfflineReportDownloaderTest, ARecordsTableTheReportDidNotMakeStopsTheStartAndStaysAsItWas) {
  serveIndexedOrders(450);
  // A table of the records table's name that nobody recorded for the report (another component's).
  manager->db().execute("CREATE TABLE " + kRecordsTable + " (other TEXT)");
  manager->db().execute("INSERT INTO " + kRecordsTable + " VALUES ('kept')");
  const std::string before = testing::tableImage(manager->db(), kRecordsTable);
  detail::setOfflineCursorFetchOverride(false);
  OfflineReportDownloader downloader(component, 450);
  blocks->attach(downloader);
  downloader.start();
  ASSERT_TRUE(blocks->waitForEnds(1));
  ASSERT_TRUE(stepLog->waitFor("drop", 1));
  ASSERT_EQ(blocks->errors.size(), 1u);
  EXPECT_EQ(blocks->errors[0], Error(OfflineError::createTableErrorForReport));
  EXPECT_TRUE(server->requests().empty());
  EXPECT_EQ(testing::tableImage(manager->db(), kRecordsTable), before);
  EXPECT_FALSE(isComponentSavedInOffline(OfflineComponentMetaTable(), manager->db(), *component));
}

TEST_F(OfflineReportDownloaderTest, AReportNamedLikeATableOfTheLibraryEndsThroughTheErrorBlockAndDropsNothing) {
  std::vector<std::string> library;
  for (const auto table : detail::GeneratedTableNames::libraryTables()) library.emplace_back(table);
  std::vector<std::string> covered;
  for (const auto& named : testing::libraryTableNamedReports()) covered.push_back(named.table);
  std::sort(library.begin(), library.end());
  std::sort(covered.begin(), covered.end());
  ASSERT_EQ(covered, library);

  serveIndexedOrders(450);
  detail::setOfflineCursorFetchOverride(false);
  const auto images = [&] {
    std::map<std::string, std::string> taken;
    for (const auto& table : library) taken[table] = testing::tableImage(manager->db(), table);
    return taken;
  };
  for (const auto& named : testing::libraryTableNamedReports()) {
    SCOPED_TRACE(named.table);
    const auto before = images();
    auto seen = std::make_shared<HostBlocks>();
    OfflineReportDownloader downloader(testing::savedReportComponent(named.workSpace, named.app, named.link), 10);
    seen->attach(downloader);
    downloader.start();
    ASSERT_TRUE(seen->waitForEnds(1));
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(seen->errors[0], Error(OfflineError::createTableErrorForReport));
    EXPECT_TRUE(seen->completions.empty());
    EXPECT_TRUE(seen->progressSoFar().empty());
    EXPECT_EQ(images(), before);
  }
  EXPECT_TRUE(server->requests().empty());
}

/// What a page of the orders adds to a download: its records' text as stored and its cursor.
std::int64_t downloadBytes(const std::string& reply, const std::shared_ptr<const ComponentProtocol>& component) {
  const JSONDictionary dictionary(JSON::parse(reply));
  const ListReport page = ReportParser{.reportDictionary = dictionary, .component = component}.listReport(dictionary);
  const auto& cursor = page.baseReport.recordCursor;
  return OfflineReportHandler(page).storedBytes() + (cursor ? static_cast<std::int64_t>(cursor->size()) : 0);
}

TEST_F(OfflineReportDownloaderTest, AServerThatPagesWithoutEndEndsTheDownloadAtItsBoundsWithoutItsTable) {
  // The n-th page (from 1) of a server whose cursor never ends: two records and "after-<2n>"; it
  // tells no total.
  const auto endless = [](int n) {
    return ordersPage(2 * n - 1, 2, 1'000'000, "after-" + std::to_string(2 * n), "", 0);
  };
  const auto endlessServed = [endless](int, const testing::CannedRequest& request) {
    const auto cursor = queryValue(request, "record_cursor");
    return endless(cursor ? std::stoi(cursor->substr(std::string("after-").size())) / 2 + 1 : 1);
  };
  const std::int64_t threePages =
      downloadBytes(endless(1), component) + downloadBytes(endless(2), component) + downloadBytes(endless(3), component);
  struct Case {
    const char* name;
    bool byCursor;
    std::int64_t recordLimit;
    std::int64_t byteLimit;
    std::int64_t valueLimit;
    /// The reply to the n-th request (from 1).
    std::function<std::string(int n, const testing::CannedRequest&)> serve;
    /// The pages stored before the one that ended the download.
    std::size_t stored;
    Error expected;
  };
  const auto records = OfflineReportDownloader::defaultRecordLimit;
  const auto bytes = OfflineReportDownloader::defaultByteLimit;
  const auto values = OfflineReportDownloader::defaultColumnValueLimit;
  const auto fromIndex = [](const testing::CannedRequest& request) {
    return std::stoi(queryValue(request, "fromIDX").value_or("1"));
  };
  const Case cases[] = {
      {"a cursor that never ends, by records", true, 7, bytes, values, endlessServed, 3,
       Error(FormError::offlineError("Report data exceed 7 records"))},
      {"a cursor that never ends, by bytes", true, records, threePages, values, endlessServed, 3,
       Error(FormError::offlineError("Report data exceed " + std::to_string(threePages) + " bytes"))},
      {"full pages that never end, by index", false, 500, bytes, values,
       [fromIndex](int, const testing::CannedRequest& request) {
         return ordersPage(fromIndex(request), 200, 1'000'000, std::nullopt, "", 0);
       },
       2, Error(FormError::offlineError("Report data exceed 500 records"))},
      // Told at once, nothing is downloaded only to be dropped at the bound.
      {"a report that says it holds more records than the bound", false, 500, bytes, values,
       [fromIndex](int, const testing::CannedRequest& request) {
         return ordersPage(fromIndex(request), 200, 1'000'000, std::nullopt);
       },
       0, Error(FormError::offlineError("Report data exceed 500 records"))},
      // A page is measured in values before any record is read: records without an ID that were
      // read would end the download with a parsing error instead.
      {"one page of too many columns", true, records, bytes, 10'000,
       [](int, const testing::CannedRequest&) {
         return withoutRecordIDs(withColumns(ordersPage(1, 50, 100, "c1"), 400));
       },
       0, Error(FormError::offlineError("Report data exceed 10000 column values"))},
      {"pages of 4 columns up to the values bound", false, records, bytes, 1'600,
       [fromIndex](int n, const testing::CannedRequest& request) {
         const auto page = ordersPage(fromIndex(request), 200, 1'000, std::nullopt);
         return n <= 2 ? page : withoutRecordIDs(page);
       },
       2, Error(FormError::offlineError("Report data exceed 1600 column values"))},
      {"a grouped page, its groups' records counted", false, records, bytes, 15,
       [](int, const testing::CannedRequest&) { return withoutRecordIDs(testing::kGroupedListReportReply); }, 0,
       Error(FormError::offlineError("Report data exceed 15 column values"))},
      {"the cursor of the page before", true, records, bytes, values,
       [](int n, const testing::CannedRequest&) {
         return ordersPage(2 * n - 1, 2, 100, "after-" + std::to_string(std::min(n, 2)));
       },
       2, Error(FormError::offlineError("Report record cursor repeated"))},
      {"the cursor of an earlier page", true, records, bytes, values,
       [](int n, const testing::CannedRequest&) {
         return ordersPage(2 * n - 1, 2, 100, "c" + std::to_string((n - 1) % 3));
       },
       3, Error(FormError::offlineError("Report record cursor repeated"))},
      {"a page without records that asks for more", true, records, bytes, values,
       [](int n, const testing::CannedRequest&) {
         return ordersPage(n == 1 ? 1 : 101, 2, 100, "c" + std::to_string(n));
       },
       1, Error(FormError::offlineError("Report page without records asks for more"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OfflineReportDownloader::setRecordLimit(c.recordLimit);
    OfflineReportDownloader::setByteLimit(c.byteLimit);
    OfflineReportDownloader::setColumnValueLimit(c.valueLimit);
    detail::setOfflineCursorFetchOverride(c.byCursor);
    auto served = std::make_shared<std::atomic<int>>(0);
    server->on("POST", routes::viewRecords, [serve = c.serve, served](const testing::CannedRequest& request) {
      return testing::CannedReply(testing::Reply::json(200, serve(++*served, request)));
    });
    const auto before = server->requestCount();
    auto seen = std::make_shared<HostBlocks>();
    OfflineReportDownloader downloader(component, 100);
    seen->attach(downloader);
    downloader.start();
    ASSERT_TRUE(seen->waitForEnds(1));
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(seen->errors[0], c.expected) << seen->errors[0].description();
    EXPECT_TRUE(seen->completions.empty());
    EXPECT_EQ(seen->progressSoFar().size(), c.stored);
    EXPECT_EQ(server->requestCount(), before + c.stored + 1);
    // Neither the table with the pages stored nor the merged report is kept.
    EXPECT_FALSE(downloader.report().has_value());
    EXPECT_TRUE(removedFromOffline());
  }
}

TEST_F(OfflineReportDownloaderTest, AServerThatKeepsAskingToStartOverEndsTheDownloadOnceThroughTheErrorBlock) {
  struct Case {
    const char* name;
    int code;
    /// Whether the n-th request (from 1) is answered that the report changed.
    std::function<bool(int n)> changed;
    /// The requests sent and the pages stored until the download ended.
    std::size_t requests;
    std::size_t stored;
  };
  const Case cases[] = {
      {"on every page", 7110, [](int) { return true; }, 4, 0},
      // Two pages stored between each start-over.
      {"on every third page", 7170, [](int n) { return n % 3 == 0; }, 12, 8},
  };
  detail::setOfflineCursorFetchOverride(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto served = std::make_shared<std::atomic<int>>(0);
    server->on("POST", routes::viewRecords,
               [served, code = c.code, changed = c.changed](const testing::CannedRequest& request) {
                 if (changed(++*served)) return reportChanged(code);
                 return indexedOrders(request, 1000);
               });
    const auto before = server->requestCount();
    auto seen = std::make_shared<HostBlocks>();
    OfflineReportDownloader downloader(component, 1000);
    seen->attach(downloader);
    downloader.start();
    ASSERT_TRUE(seen->waitForEnds(1));
    ASSERT_EQ(seen->errors.size(), 1u);
    EXPECT_EQ(seen->errors[0], Error(FormError::offlineError("Report started over more than 3 times")))
        << seen->errors[0].description();
    EXPECT_TRUE(seen->completions.empty());
    EXPECT_EQ(seen->progressSoFar().size(), c.stored);
    EXPECT_EQ(server->requestCount(), before + c.requests);
    // The table with what was stored goes, with the registration and the merged pages.
    EXPECT_FALSE(downloader.report().has_value());
    EXPECT_TRUE(removedFromOffline());

    // The host going on downloads afresh, with start-overs of its own.
    auto askedAgain = std::make_shared<std::atomic<bool>>(false);
    server->on("POST", routes::viewRecords, [askedAgain](const testing::CannedRequest& request) {
      if (queryValue(request, "fromIDX") == "201" && !askedAgain->exchange(true)) {
        return reportChanged(7110);
      }
      return indexedOrders(request, 1000);
    });
    downloader.resume();
    ASSERT_TRUE(seen->waitForEnds(2));
    EXPECT_EQ(seen->errors.size(), 1u);
    ASSERT_EQ(seen->completions.size(), 1u);
    EXPECT_EQ(seen->completions[0].records.size(), 1000u);
    EXPECT_EQ(storedIDs(), positions(1, 1000));
    testing::await(deleteComponent(manager, *component).recover([](const Error&) {}));
    testing::await(removeSavedReport(manager, component));
  }
}

TEST_F(OfflineReportDownloaderTest, AReportThatSaysItHoldsJustTheRecordBoundDownloadsWhole) {
  OfflineReportDownloader::setRecordLimit(450);
  serveIndexedOrders(450);
  startIndexed();
  ASSERT_TRUE(blocks->waitForEnds(1));
  EXPECT_TRUE(blocks->errors.empty());
  ASSERT_EQ(blocks->completions.size(), 1u);
  EXPECT_EQ(blocks->completions[0].records.size(), 450u);
  EXPECT_EQ(storedIDs(), positions(1, 450));
}

}  // namespace
}  // namespace omcore
