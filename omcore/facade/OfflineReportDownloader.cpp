#include "omcore/facade/OfflineReportDownloader.h"
#include "omcore/facade/internal/OfflineReportDownloaderSeams.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/DownloadBounds.h"
#include "omcore/facade/internal/ReportOfflineDownload.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/internal/GuardedSetting.h"
#include "omcore/report/offline/OfflineReportHandler.h"
#include "omcore/report/offline/SavedListReports.h"
#include "omcore/report/services/ReportAPIConfiguration.h"
#include "omcore/report/services/ReportVersionManager.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/internal/SpaceGivenBack.h"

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

detail::DownloadLimits& offlineReportLimits() {
  static detail::DownloadLimits limits({.items = OfflineReportDownloader::defaultRecordLimit,
                                        .bytes = OfflineReportDownloader::defaultByteLimit});
  return limits;
}

detail::DownloadLimit& offlineReportValueLimit() {
  static detail::DownloadLimit limit(OfflineReportDownloader::defaultColumnValueLimit);
  return limit;
}

constexpr std::string_view kReportData = "Report data";

/// A page that would bring the download past its records bound (or whose report says it holds more
/// records than that in all).
Error reportRecordsExceed(std::int64_t limit) { return detail::downloadExceeds(kReportData, limit, "records"); }

/// A page whose records would bring the values the download holds in memory past its bound.
Error reportValuesExceed(std::int64_t limit) { return detail::downloadExceeds(kReportData, limit, "column values"); }

/// A server that asked to start over once more than a download allows.
Error reportStartedOverTooOften() {
  return Error(FormError::offlineError("Report started over more than " +
                                       std::to_string(OfflineReportDownloader::maximumStartOvers) + " times"));
}

/// A page whose cursor came before: the server pages in a circle.
Error reportCursorRepeated() { return Error(FormError::offlineError("Report record cursor repeated")); }

/// A page that adds nothing yet asks for more: the server pages on the spot.
Error reportPageEmpty() { return Error(FormError::offlineError("Report page without records asks for more")); }

/// What ends a download whose store answered false without an error of its own.
Error reportPageNotStored() { return Error(FormError::offlineError("Report page not stored")); }

/// The values a page's records hold: one per column of the report in each record.
std::int64_t pageValues(const ListReport& page) {
  const auto columns = static_cast<std::int64_t>(page.baseReport.meta.columns.size());
  return static_cast<std::int64_t>(page.records.size()) * columns;
}

/// The bytes a page adds to a download: its records' text as stored and its cursor, which the
/// download keeps to tell a repeated one.
std::int64_t pageBytes(const ListReport& page) {
  const auto& cursor = page.baseReport.recordCursor;
  return OfflineReportHandler(page).storedBytes() + (cursor ? static_cast<std::int64_t>(cursor->size()) : 0);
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

/// Calls a host block on the default queue, later, unless it is empty; an argument held by a
/// shared pointer is handed to the block as what it points to, so a whole report is not copied.
template <class T>
const T& blockArgument(const std::shared_ptr<const T>& held) {
  return *held;
}
template <class T>
const T& blockArgument(const T& value) {
  return value;
}
template <class Block, class... Args>
void callLater(Block block, Args... args) {
  if (!block) return;
  Promises::defaultQueue().async([block = std::move(block), args...] {
    try {
      block(blockArgument(args)...);
    } catch (...) {
      exported::reportCurrentException("offline report download", "a block of the offline report downloader threw");
    }
  });
}

}  // namespace

void OfflineReportDownloader::setRecordLimit(std::int64_t records) noexcept { offlineReportLimits().setItems(records); }

std::int64_t OfflineReportDownloader::recordLimit() noexcept { return offlineReportLimits().items(); }

void OfflineReportDownloader::setByteLimit(std::int64_t bytes) noexcept { offlineReportLimits().setBytes(bytes); }

std::int64_t OfflineReportDownloader::byteLimit() noexcept { return offlineReportLimits().bytes(); }

void OfflineReportDownloader::setColumnValueLimit(std::int64_t values) noexcept {
  offlineReportValueLimit().set(values);
}

std::int64_t OfflineReportDownloader::columnValueLimit() noexcept { return offlineReportValueLimit().get(); }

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
      : component(std::move(component)),
        totalRecords(totalRecords),
        recordLimit(OfflineReportDownloader::recordLimit()),
        byteLimit(OfflineReportDownloader::byteLimit()),
        columnValueLimit(OfflineReportDownloader::columnValueLimit()) {}

  const std::shared_ptr<const ComponentProtocol> component;
  const int totalRecords;
  const std::int64_t recordLimit;
  const std::int64_t byteLimit;
  const std::int64_t columnValueLimit;

  mutable std::mutex lock;
  /// Shared with a completion block in flight, which is handed it without a copy; a report handed
  /// so is complete, so nothing merges into it again (see `storeEnded`).
  std::shared_ptr<ListReport> report;
  bool isPaused = false;
  bool isCancelled = false;
  ProgressBlock progressBlock;
  CompletionBlock completionBlock;
  ErrorBlock errorBlock;
  Step step = Step::idle;
  /// `start()` came while a step ran: that step's outcome is dropped and the download starts over
  /// when it ends.
  bool startOverWanted = false;
  /// Whether the page in flight was asked for by cursor.
  bool pagingByCursor = false;
  /// What the pages merged into `report` hold: their bytes (`pageBytes`), their values
  /// (`pageValues`) and their cursors.
  std::int64_t bytesSoFar = 0;
  std::int64_t valuesSoFar = 0;
  std::unordered_set<std::string> cursorsSoFar;
  /// The times the server asked this download to start over since the host's last `start()` or
  /// `resume()` set it going.
  int startOvers = 0;

  /// Forgets the pages merged so far: the next page asked for is the first.
  void forgetPagesLocked() {
    report.reset();
    bytesSoFar = 0;
    valuesSoFar = 0;
    cursorsSoFar.clear();
  }

  // ---- The ends of a download. Each gives the database's space back and empties its log before
  // the host is told, so a host that looks at the files on the block finds them no larger than
  // what they hold.

  /// Ends the download as failed: what it stored goes with its registration (which gives its space
  /// back), the merged pages are forgotten (a later `resume()` begins at the first page), then the
  /// error block.
  Action failLocked(Error error) {
    forgetPagesLocked();
    return [self = shared_from_this(), block = errorBlock, error = std::move(error)] {
      self->tellOnceSettled(self->removeOfflineCopies(), [block, error] { callLater(block, error); });
    };
  }

  /// Ends the download with `error` and keeps what it stored (`resume()` asks for the same page
  /// again): the space given back, then the error block.
  Action stopLocked(Error error) {
    return [self = shared_from_this(), block = errorBlock, error = std::move(error)] {
      self->tellOnceSettled(spaceGivenBack(), [block, error] { callLater(block, error); });
    };
  }

  /// Ends the download whole: the space given back, then the completion block with the report.
  Action completeLocked() {
    return [self = shared_from_this(), block = completionBlock, whole = std::shared_ptr<const ListReport>(report)] {
      self->tellOnceSettled(spaceGivenBack(), [block, whole] { callLater(block, whole); });
    };
  }

  /// Runs `tell` once `settled` has, unless the host cancelled meanwhile (a cancelled download
  /// calls no block).
  void tellOnceSettled(Promise<void> settled, Action tell) {
    settled
        .always([self = shared_from_this(), tell = std::move(tell)] {
          bool cancelled = false;
          {
            std::lock_guard guard(self->lock);
            cancelled = self->isCancelled;
          }
          if (!cancelled) tell();
        })
        .discardResult();
  }

  /// The database's space given back and its log emptied (`DBManager::reclaimSpace`); a failure to
  /// is a warning.
  static Promise<void> spaceGivenBack() {
    return detail::spaceGivenBack(DBManager::shared(), "offline report download", "a report download");
  }

  void start() {
    {
      std::lock_guard guard(lock);
      startOvers = 0;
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
      startOvers = 0;
      next = goOnLocked();
    }
    next();
  }

  void cancel() {
    {
      std::lock_guard guard(lock);
      isCancelled = true;
    }
    removeOfflineCopies().discardResult();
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
      return completeLocked();
    }
    step = Step::requesting;
    return [self, configuration = nextPageConfigurationLocked(), valuesBefore = valuesSoFar] {
      self->requestPage(configuration, valuesBefore);
    };
  }

  ListReportAPIConfiguration nextPageConfigurationLocked() {
    pagingByCursor = offlineDownloadByCursor();
    ReportAPIConfiguration info(std::nullopt, std::nullopt, ReportAPIConfiguration::currentDeviceType(), {},
                                std::nullopt, std::nullopt,
                                report ? std::make_shared<const BaseReport>(report->baseReport) : nullptr);
    if (pagingByCursor) {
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
          .map(Promises::defaultQueue(), [self](bool) { self->dropEnded(std::nullopt); })
          .catchError(Promises::defaultQueue(), [self](const Error& error) { self->dropEnded(error); })
          .discardResult();
    } catch (const Error& error) {
      Promises::defaultQueue().async([self, error] { self->dropEnded(error); });
    }
  }

  /// `refused`: why the table could not be dropped (nothing was), which ends the download.
  void dropEnded(const std::optional<Error>& refused) {
    Action next = [] {};
    {
      std::lock_guard guard(lock);
      startOverWanted = false;
      if (!refused) {
        // The stored pages are gone, so the merged ones go too: the next page is the first.
        forgetPagesLocked();
        isPaused = false;
        next = goOnLocked();
      } else {
        step = Step::idle;
        // A cancel meanwhile has removed what there was to remove, and asks for no block.
        if (!isCancelled) next = stopLocked(*refused);
      }
    }
    next();
    offlineDownloadStepEnded("drop");
  }

  // ---- A page request and its answer.

  /// `valuesBefore`: the values of the pages merged so far. A page whose records would bring them
  /// past the bound is refused before any record is read, since reading it alone could take more
  /// memory than the host has.
  void requestPage(const ListReportAPIConfiguration& configuration, std::int64_t valuesBefore) {
    auto self = shared_from_this();
    auto checkPageValues = [valuesBefore, limit = columnValueLimit](std::int64_t values) {
      if (detail::beyondDownloadLimit(valuesBefore, values, limit)) throw reportValuesExceed(limit);
    };
    try {
      detail::downloadReportForOffline(
          component, configuration, [self](Result<ListReport> page) { self->pageArrived(std::move(page)); },
          std::move(checkPageValues));
    } catch (const Error& error) {
      Promises::defaultQueue().async([self, error] { self->pageArrived(Result<ListReport>::failure(error)); });
    }
  }

  void pageArrived(Result<ListReport> page) {
    // Measured before the lock is taken: the page's rows are made to be counted.
    std::optional<std::int64_t> bytes;
    std::optional<Error> unmeasured;
    if (page.isSuccess()) {
      try {
        bytes = pageBytes(page.value());
      } catch (const Error& error) {
        unmeasured = error;
      }
    }
    endStep("page", [&]() -> Action {
      if (page.isSuccess()) {
        if (isPaused) return [] {};
        if (unmeasured) return stopLocked(*unmeasured);
        if (auto refused = beyondBoundsLocked(page.value(), *bytes)) return failLocked(std::move(*refused));
        step = Step::storing;
        return [self = shared_from_this(), stored = std::move(page).value(), bytes = *bytes]() mutable {
          self->storePage(std::move(stored), bytes);
        };
      }
      // A page refused before it was read is beyond the bounds as one read would be.
      if (*page.error() == reportValuesExceed(columnValueLimit)) return failLocked(*page.error());
      const auto code = reportServerErrorCode(*page.error());
      // A transport or reading failure ends the download as it is: `resume()` asks for the same
      // page again.
      if (!code) return stopLocked(*page.error());
      if (asksToStartOver(*code)) {
        // A server that keeps asking would otherwise have the download drop its table and begin
        // again for ever, the host never told.
        if (startOvers >= OfflineReportDownloader::maximumStartOvers) return failLocked(reportStartedOverTooOften());
        ++startOvers;
        step = Step::dropping;
        return [self = shared_from_this()] { self->dropRecordsTable(); };
      }
      // The saved report goes, so the merged pages go too: going on would fill an empty table from
      // the middle of the report, with no registration (only the first page registers it).
      return failLocked(*page.error());
    });
  }

  /// Why the page may not be stored after the pages merged so far: a server that pages without
  /// end (a cursor it sent before, a page that adds nothing yet asks for more, or more records or
  /// bytes in all than the bounds) would otherwise fill the disk and the merged report.
  /// A first page whose report says it holds more records than the bound is refused at once: the
  /// download could only end at the bound and drop all it stored.
  std::optional<Error> beyondBoundsLocked(const ListReport& page, std::int64_t bytes) const {
    const auto& cursor = page.baseReport.recordCursor;
    if (pagingByCursor && cursor && cursorsSoFar.contains(*cursor)) return reportCursorRepeated();
    const auto records = static_cast<std::int64_t>(page.records.size());
    if (records == 0 && page.shouldLoadMore()) return reportPageEmpty();
    if (!report && page.totalRecords().value_or(0) > recordLimit) return reportRecordsExceed(recordLimit);
    const auto recordsBefore = report ? static_cast<std::int64_t>(report->records.size()) : 0;
    // The values were checked before the page was read (`requestPage`), on a count never below
    // what reading made.
    return detail::beyondDownloadLimits(kReportData, "records", {.items = recordsBefore, .bytes = bytesSoFar},
                                        {.items = records, .bytes = bytes},
                                        {.items = recordLimit, .bytes = byteLimit});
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
    if (cancelled) removeOfflineCopies().discardResult();
    next();
    offlineDownloadStepEnded(name);
  }

  // ---- Storing a page.

  void storePage(ListReport page, std::int64_t bytes) {
    auto self = shared_from_this();
    auto kept = std::make_shared<ListReport>(std::move(page));
    try {
      saveReport(DBManager::shared(), *kept)
          .map(Promises::defaultQueue(),
               [self, kept, bytes](bool stored) {
                 self->storeEnded(*kept, bytes, stored ? std::nullopt : std::optional<Error>(reportPageNotStored()));
               })
          .catchError(Promises::defaultQueue(),
                      [self, kept, bytes](const Error& error) { self->storeEnded(*kept, bytes, error); })
          .discardResult();
    } catch (const Error& error) {
      Promises::defaultQueue().async([self, kept, bytes, error] { self->storeEnded(*kept, bytes, error); });
    }
  }

  /// `failure`: why the page was not stored. `page` is the stored page's own, moved from once merged.
  void storeEnded(ListReport& page, std::int64_t bytes, const std::optional<Error>& failure) {
    endStep("store", [&]() -> Action {
      // A page that cannot be stored ends the download as it is: what was stored stays, and
      // `resume()` asks for the same page again.
      if (failure) return stopLocked(*failure);
      // Merged only once stored, so a page that failed to store is asked for again.
      const auto values = pageValues(page);
      if (page.baseReport.recordCursor) cursorsSoFar.insert(*page.baseReport.recordCursor);
      if (report) {
        // Only a report that asks for more is merged into, so none a completion block holds; should
        // one be shared all the same, it is copied rather than changed under its reader.
        if (report.use_count() > 1) report = std::make_shared<ListReport>(*report);
        report->merge(page);
      } else {
        report = std::make_shared<ListReport>(std::move(page));
      }
      bytesSoFar += bytes;
      valuesSoFar += values;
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

  /// Removes the report's offline registration, then its saved report, which gives the space of
  /// its records back and empties the database's log (`removeSavedReport`); fulfils when both have
  /// ended, and tells the step hook "remove". A report never registered is no failure worth
  /// telling; a saved report that cannot be removed is a warning.
  Promise<void> removeOfflineCopies() {
    const auto warnNotRemoved = [](const Error& error) {
      detail::warn("offline report download", "the report could not be removed from offline use: " + error.description());
    };
    Promise<void> removed = Promise<void>::fulfilled();
    try {
      const auto manager = DBManager::shared();
      removed = deleteComponent(manager, *component)
                    .recover(Promises::defaultQueue(), [](const Error&) {})
                    .then(Promises::defaultQueue(),
                          [manager, component = component] { return removeSavedReport(manager, component); })
                    .map(Promises::defaultQueue(), [](bool) {})
                    .recover(Promises::defaultQueue(), warnNotRemoved);
    } catch (const Error& error) {
      warnNotRemoved(error);
    }
    return removed.map(Promises::defaultQueue(), [] { offlineDownloadStepEnded("remove"); });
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
  if (!state_->report) return std::nullopt;
  return *state_->report;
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
