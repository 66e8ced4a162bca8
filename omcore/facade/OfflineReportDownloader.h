#pragma once

// Downloading a whole list report for offline use, page after page, with progress, pause, resume
// and cancel.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "omcore/app/Component.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/Report.h"

namespace omcore {

/// A download the host can start over, pause, resume and cancel.
class OMCORE_API Downloader {
 public:
  virtual ~Downloader() = default;
  virtual void start() = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void cancel() = 0;
};

/// Downloads one list report for offline use. Each page is fetched through the report façade's
/// offline download (which keeps the report's metadata and registers it for offline use), its
/// records are added to the report's records table (`saveReport`), and only then is it merged into
/// `report()`; when the report has nothing more to load, the completion block receives the whole
/// report. Pages come by record cursor while `ReportVersionManager::supportsOfflineCursorFetch()`,
/// otherwise 200 records at a time by index.
///
/// One step runs at a time: a page request, its store, or the drop of the records table that starts
/// a download. `start()` and `resume()` while a step runs send nothing more; the running step goes
/// on as they ask when it ends. Pages are therefore requested and stored in order, never twice.
///
/// - `start()` drops the records table, forgets the pages merged so far and downloads from the
///   first page; a drop that fails starts nothing.
/// - `pause()` holds the download: a page that arrives paused is neither stored nor merged (it is
///   asked for again on `resume()`), and a page being stored when the pause came is the last one
///   until `resume()`.
/// - `resume()` goes on from the last stored page; on a finished download it calls the completion
///   block again and sends nothing.
/// - `cancel()` removes the report's offline registration and its saved report (meta and records
///   table, whose space goes back to the file system: `removeSavedReport`) at once, and again when
///   a page or a store still in progress ends; nothing that arrives later is stored and no block is
///   called, not even one of an end that was still giving space back. A cancelled downloader stays
///   cancelled.
///
/// Bounds: a download holds at most `recordLimit()` records, `byteLimit()` bytes (the records'
/// text as stored, and the record cursors it was given) and `columnValueLimit()` values in memory
/// (one for each column of the report in each record: `report()` holds every merged page, and a
/// value takes memory whatever it holds, so a report of many columns fills memory long before its
/// records or bytes reach their bounds), in all, as they are when the downloader is made. A page
/// that would go past any of them, a page whose cursor the server sent before, and a page without
/// records that asks for more are not stored: a server that pages without end would otherwise fill
/// the disk and the host's memory. A page is measured in values (its records times the report's
/// columns) before any of its records is read, so one page too wide for what is left is refused
/// without being read; and a first page whose report says it holds more records than
/// `recordLimit()` is refused at once, rather than downloaded up to the bound and dropped.
///
/// Every way a download ends calls exactly one block: the completion block when the report has
/// nothing more to load, otherwise the error block with what ended it; `pause()` and `cancel()`
/// call none. Before the block, the database gives the space of what the download dropped back to
/// the file system and empties its write-ahead log (`DBManager::reclaimSpace`, a failure to only a
/// warning), so a download that failed or was cancelled leaves the files no larger than before it.
/// - A server error 7110 or 7170 (the report changed on the server) starts the download over as
///   `start()` does, without a block, up to `maximumStartOvers` times from the host's last
///   `start()` or `resume()`, whether pages were stored between them or not; asked once more, the
///   download fails ("Report started over more than <n> times", below).
/// - A page beyond the bounds (`FormError::offlineError`: "Report data exceed <n> records",
///   "Report data exceed <n> bytes", "Report data exceed <n> column values", "Report record cursor
///   repeated", "Report page without records asks for more"), a server that asks to start over
///   too often ("Report started over more than <n> times") and any other report server error
///   remove the registration and the saved report (its records table with what was stored),
///   forget the merged pages (a later `resume()` begins at the first page), then call the error
///   block once that removal has ended.
/// - A records table that cannot be dropped (a name that is the library's, another component's or
///   not made for this report: `OfflineError::createTableErrorForReport`) calls the error block
///   before anything is requested; nothing is dropped.
/// - Any other failure (transport, reading, a page that cannot be stored) calls the error block
///   with it and keeps what was stored, so `resume()` asks for the same page again.
///
/// Blocks are called on the promise library's default queue, in the order the events happened; an
/// exception escaping one is reported to the diagnostics. Every operation may be called from any
/// thread: the downloader's state is kept under its own lock. The work in progress keeps what it
/// needs alive, so a download goes on when the host lets go of its downloader.
class OMCORE_API OfflineReportDownloader final : public Downloader {
 public:
  using ProgressBlock = std::function<void(int downloaded, int totalRecords)>;
  using CompletionBlock = std::function<void(const ListReport& report)>;
  using ErrorBlock = std::function<void(const Error& error)>;

  /// The most records one download may hold unless the host sets another bound: 50,000.
  static constexpr std::int64_t defaultRecordLimit = 50'000;
  /// The most bytes one download may hold unless the host sets another bound: 128 MiB.
  static constexpr std::int64_t defaultByteLimit = 128LL * 1024 * 1024;
  /// Sets the most records one download may hold in all, for every downloader made after the call
  /// (process-wide; a negative number counts as 0).
  static void setRecordLimit(std::int64_t records) noexcept;
  /// The bound `setRecordLimit` set; `defaultRecordLimit` until it is called.
  static std::int64_t recordLimit() noexcept;
  /// Sets the most bytes one download may hold in all, for every downloader made after the call
  /// (process-wide; a negative number counts as 0).
  static void setByteLimit(std::int64_t bytes) noexcept;
  /// The bound `setByteLimit` set; `defaultByteLimit` until it is called.
  static std::int64_t byteLimit() noexcept;
  /// The most values one download may hold in memory unless the host sets another bound: 250,000
  /// (records times the report's columns: 8,333 records of 30 columns, 625 of 400). Each value of a
  /// record takes memory of its own, so this is what keeps the merged report within what a phone
  /// lets an app hold (about 250 MB at the dearest kind): a short text or number value takes about
  /// 60 to 110 bytes, but a file or AR value, which carries its download properties, about 0.9 KB.
  /// A host that knows its reports and devices may set more.
  static constexpr std::int64_t defaultColumnValueLimit = 250'000;
  /// Sets the most values one download may hold in memory in all, for every downloader made after
  /// the call (process-wide; a negative number counts as 0).
  static void setColumnValueLimit(std::int64_t values) noexcept;
  /// The bound `setColumnValueLimit` set; `defaultColumnValueLimit` until it is called.
  static std::int64_t columnValueLimit() noexcept;
  /// The most times a download starts over when the server answers that the report changed (7110,
  /// 7170) before it fails instead.
  static constexpr int maximumStartOvers = 3;

  /// The report to download, and its number of records as the host knows it (used only as the
  /// second number of the progress block). A null component is a `UsageError`, thrown here.
  OfflineReportDownloader(std::shared_ptr<const ComponentProtocol> component, int totalRecords);
  ~OfflineReportDownloader() override;

  OfflineReportDownloader(const OfflineReportDownloader&) = delete;
  OfflineReportDownloader& operator=(const OfflineReportDownloader&) = delete;

  const std::shared_ptr<const ComponentProtocol>& component() const noexcept;
  int totalRecords() const noexcept;
  /// Every page stored so far, merged; nothing before the first. At most `recordLimit()` records
  /// and `columnValueLimit()` values.
  std::optional<ListReport> report() const;

  /// Replaces the progress block, called with (the number of records stored so far, `totalRecords`)
  /// after each stored page.
  void onProgress(ProgressBlock block);
  /// Replaces the completion block, called with the whole report when the download ends.
  void onCompleted(CompletionBlock block);
  /// Replaces the error block, called with what ended the download when it did not complete.
  void onError(ErrorBlock block);

  void start() override;
  void pause() override;
  void resume() override;
  void cancel() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// Equal when both components belong to equal applications and have the same link name.
OMCORE_API bool operator==(const OfflineReportDownloader& a, const OfflineReportDownloader& b);

}  // namespace omcore
