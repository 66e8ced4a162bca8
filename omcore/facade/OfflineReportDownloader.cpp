#include "omcore/facade/OfflineReportDownloader.h"
#include "omcore/facade/internal/OfflineReportDownloaderSeams.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <variant>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/facade/internal/ReportOfflineDownload.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/internal/GuardedSetting.h"
#include "omcore/report/offline/OfflineReportHandler.h"
#include "omcore/report/offline/SavedListReports.h"
#include "omcore/report/services/ReportAPIConfiguration.h"
#include "omcore/report/services/ReportVersionManager.h"
#include "omcore/storage/DBManager.h"

namespace omcore {

namespace {

/// Records per page when paging by index.
constexpr int kOfflineDownloadPageSize = 200;

detail::GuardedSetting<std::optional<bool>>& offlineCursorFetchOverride() {
  static detail::GuardedSetting<std::optional<bool>> setting;
  return setting;
}

detail::GuardedSetting<std::function<void(std::string_view)>>& offlineDownloadStepHook() {
  static detail::GuardedSetting<std::function<void(std::string_view)>> setting;
  return setting;
}

void offlineDownloadStepEnded(std::string_view step) {
  if (const auto hook = offlineDownloadStepHook().get()) hook(step);
}

bool offlineDownloadByCursor() {
  if (const auto forced = offlineCursorFetchOverride().get()) return *forced;
  return ReportVersionManager::supportsOfflineCursorFetch();
}

/// The code of a report server error, nothing for any other error.
std::optional<std::int64_t> reportServerErrorCode(const Error& error) {
  const auto* report = error.getIf<ReportError>();
  if (!report) return std::nullopt;
  const auto* server = std::get_if<ReportError::ServerErrorCase>(&report->value);
  if (!server) return std::nullopt;
  return server->code;
}

/// The server's answers that the report changed under the download: what was stored no longer
/// fits, so the download starts over.
bool asksToStartOver(std::int64_t code) { return code == 7110 || code == 7170; }

/// Calls a host block on the default queue, later, unless it is empty.
template <class Block, class... Args>
void callLater(Block block, Args... args) {
  if (!block) return;
  Promises::defaultQueue().async([block = std::move(block), args...] {
    try {
      block(args...);
    } catch (...) {
      exported::reportCurrentException("offline report download", "a block of the offline report downloader threw");
    }
  });
}

}  // namespace

void detail::setOfflineCursorFetchOverride(std::optional<bool> byCursor) { offlineCursorFetchOverride().set(byCursor); }

void detail::setOfflineReportDownloadStepHook(std::function<void(std::string_view step)> hook) {
  offlineDownloadStepHook().set(std::move(hook));
}

/// Everything the download's work shares with the host's calls, under one lock. Work in progress
/// holds the state itself, so it outlives the downloader that made it.
struct OfflineReportDownloader::State : std::enable_shared_from_this<State> {
  /// What runs at the moment; one at a time.
  enum class Step { idle, dropping, requesting, storing };
  using Action = std::function<void()>;

  State(std::shared_ptr<const ComponentProtocol> component, int totalRecords)
      : component(std::move(component)), totalRecords(totalRecords) {}

  const std::shared_ptr<const ComponentProtocol> component;
  const int totalRecords;

  mutable std::mutex lock;
  std::optional<ListReport> report;
  bool isPaused = false;
  bool isCancelled = false;
  ProgressBlock progressBlock;
  CompletionBlock completionBlock;
  ErrorBlock errorBlock;
  Step step = Step::idle;
  /// `start()` came while a step ran: that step's outcome is dropped and the download starts over
  /// when it ends.
  bool startOverWanted = false;

  void start() {
    {
      std::lock_guard guard(lock);
      if (step != Step::idle) {
        startOverWanted = true;
        return;
      }
      step = Step::dropping;
    }
    dropRecordsTable();
  }

  void resume() {
    Action next;
    {
      std::lock_guard guard(lock);
      isPaused = false;
      if (step != Step::idle) return;  // the running step goes on by itself when it ends
      next = goOnLocked();
    }
    next();
  }

  void cancel() {
    {
      std::lock_guard guard(lock);
      isCancelled = true;
    }
    removeOfflineCopies();
  }

  /// The next step after one ended or the host asked to go on; sets `step`, and answers what to
  /// run once the lock is released.
  Action goOnLocked() {
    auto self = shared_from_this();
    if (startOverWanted) {
      startOverWanted = false;
      step = Step::dropping;
      return [self] { self->dropRecordsTable(); };
    }
    if (report && !report->shouldLoadMore()) {
      step = Step::idle;
      return [block = completionBlock, whole = *report] { callLater(block, whole); };
    }
    step = Step::requesting;
    return [self, configuration = nextPageConfigurationLocked()] { self->requestPage(configuration); };
  }

  ListReportAPIConfiguration nextPageConfigurationLocked() const {
    ReportAPIConfiguration info(std::nullopt, std::nullopt, ReportAPIConfiguration::currentDeviceType(), {},
                                std::nullopt, std::nullopt,
                                report ? std::make_shared<const BaseReport>(report->baseReport) : nullptr);
    if (offlineDownloadByCursor()) {
      return ListReportAPIConfiguration(
          ListReportAPIConfiguration::FetchMode::offlineRecordCursor(report ? report->baseReport.recordCursor
                                                                            : std::nullopt),
          std::move(info));
    }
    const int from = report ? static_cast<int>(report->records.size()) + 1 : 1;
    return ListReportAPIConfiguration(
        ListReportAPIConfiguration::FetchMode::offlineFromTo(from, kOfflineDownloadPageSize), std::move(info));
  }

  // ---- The drop of the records table that starts a download.

  void dropRecordsTable() {
    auto self = shared_from_this();
    try {
      // Only the report's own records table: a namesake of the library or of another component
      // refuses the start, and the download does not begin.
      dropReportRecords(DBManager::shared(), component)
          .map(Promises::defaultQueue(), [self](bool) { self->dropEnded(true); })
          .catchError(Promises::defaultQueue(), [self](const Error&) { self->dropEnded(false); })
          .discardResult();
    } catch (const Error&) {
      Promises::defaultQueue().async([self] { self->dropEnded(false); });
    }
  }

  void dropEnded(bool dropped) {
    Action next = [] {};
    {
      std::lock_guard guard(lock);
      startOverWanted = false;
      if (dropped) {
        // The stored pages are gone, so the merged ones go too: the next page is the first.
        report.reset();
        isPaused = false;
        next = goOnLocked();
      } else {
        step = Step::idle;
      }
    }
    next();
    offlineDownloadStepEnded("drop");
  }

  // ---- A page request and its answer.

  void requestPage(const ListReportAPIConfiguration& configuration) {
    auto self = shared_from_this();
    try {
      detail::downloadReportForOffline(component, configuration,
                                       [self](Result<ListReport> page) { self->pageArrived(std::move(page)); });
    } catch (const Error& error) {
      Promises::defaultQueue().async([self, error] { self->pageArrived(Result<ListReport>::failure(error)); });
    }
  }

  void pageArrived(Result<ListReport> page) {
    endStep("page", [&]() -> Action {
      if (page.isSuccess()) {
        if (isPaused) return [] {};
        step = Step::storing;
        return [self = shared_from_this(), stored = page.value()] { self->storePage(stored); };
      }
      const auto code = reportServerErrorCode(*page.error());
      // Any other failure stops here; `resume()` asks for the same page again.
      if (!code) return [] {};
      if (asksToStartOver(*code)) {
        step = Step::dropping;
        return [self = shared_from_this()] { self->dropRecordsTable(); };
      }
      // The saved report goes, so the merged pages go too: going on would fill an empty table from
      // the middle of the report, with no registration (only the first page registers it).
      report.reset();
      return [self = shared_from_this(), block = errorBlock, error = *page.error()] {
        self->removeOfflineCopies();
        callLater(block, error);
      };
    });
  }

  /// Ends the running step. Unless the host started over (the step's outcome is dropped and the
  /// table dropped now) or cancelled (the outcome is dropped and the removals run again: they may
  /// have run before it went in), `decide` says under the lock what runs next.
  template <class Decide>
  void endStep(std::string_view name, Decide decide) {
    Action next = [] {};
    bool cancelled = false;
    {
      std::lock_guard guard(lock);
      step = Step::idle;
      cancelled = isCancelled;
      if (startOverWanted) {
        next = goOnLocked();
      } else if (!cancelled) {
        next = decide();
      }
    }
    if (cancelled) removeOfflineCopies();
    next();
    offlineDownloadStepEnded(name);
  }

  // ---- Storing a page.

  void storePage(ListReport page) {
    auto self = shared_from_this();
    auto kept = std::make_shared<const ListReport>(std::move(page));
    try {
      saveReport(DBManager::shared(), *kept)
          .map(Promises::defaultQueue(), [self, kept](bool stored) { self->storeEnded(*kept, stored); })
          .catchError(Promises::defaultQueue(), [self, kept](const Error&) { self->storeEnded(*kept, false); })
          .discardResult();
    } catch (const Error&) {
      Promises::defaultQueue().async([self, kept] { self->storeEnded(*kept, false); });
    }
  }

  void storeEnded(const ListReport& page, bool stored) {
    endStep("store", [&]() -> Action {
      // A page that cannot be stored stops the download; nothing is reported.
      if (!stored) return [] {};
      // Merged only once stored, so a page that failed to store is asked for again.
      if (report) {
        report->merge(page);
      } else {
        report = page;
      }
      Action goOn = [] {};
      // A pause that came during the store holds.
      if (!isPaused) goOn = goOnLocked();
      return [block = progressBlock, downloaded = static_cast<int>(report->records.size()), total = totalRecords,
              goOn = std::move(goOn)] {
        callLater(block, downloaded, total);
        goOn();
      };
    });
  }

  // ---- Forgetting the report offline.

  /// Removes the report's offline registration and its saved report; neither outcome is awaited
  /// (a report never registered is no failure worth telling).
  void removeOfflineCopies() {
    try {
      const auto manager = DBManager::shared();
      deleteComponent(manager, *component).discardResult();
      removeSavedReport(manager, component).discardResult();
    } catch (const Error& error) {
      detail::warn("offline report download", "the report could not be removed from offline use: " + error.description());
    }
  }
};

OfflineReportDownloader::OfflineReportDownloader(std::shared_ptr<const ComponentProtocol> component, int totalRecords) {
  if (!component) throw Error(UsageError{"OfflineReportDownloader needs the report's component"});
  state_ = std::make_shared<State>(std::move(component), totalRecords);
}

OfflineReportDownloader::~OfflineReportDownloader() = default;

const std::shared_ptr<const ComponentProtocol>& OfflineReportDownloader::component() const noexcept {
  return state_->component;
}

int OfflineReportDownloader::totalRecords() const noexcept { return state_->totalRecords; }

std::optional<ListReport> OfflineReportDownloader::report() const {
  std::lock_guard guard(state_->lock);
  return state_->report;
}

void OfflineReportDownloader::onProgress(ProgressBlock block) {
  std::lock_guard guard(state_->lock);
  state_->progressBlock = std::move(block);
}

void OfflineReportDownloader::onCompleted(CompletionBlock block) {
  std::lock_guard guard(state_->lock);
  state_->completionBlock = std::move(block);
}

void OfflineReportDownloader::onError(ErrorBlock block) {
  std::lock_guard guard(state_->lock);
  state_->errorBlock = std::move(block);
}

void OfflineReportDownloader::start() { state_->start(); }

void OfflineReportDownloader::pause() {
  std::lock_guard guard(state_->lock);
  state_->isPaused = true;
}

void OfflineReportDownloader::resume() { state_->resume(); }

void OfflineReportDownloader::cancel() { state_->cancel(); }

bool operator==(const OfflineReportDownloader& a, const OfflineReportDownloader& b) {
  return a.component()->application() == b.component()->application() &&
         a.component()->linkName() == b.component()->linkName();
}

}  // namespace omcore
