#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/request/OfflineDynamicLookupAPIService.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The queue the download of a form kept offline goes on between its steps.
struct OMCORE_API CustomQueue {
  CustomQueue() = delete;
  /// "OfflineDownloadQueue", serial, utility; made on first use, kept for the process.
  static DispatchQueue dispatchQueue();
};

enum class OfflineFormAPIState { downloading, terminate };

/// What the host hears of the download of a form's lookup data. Every requirement is called on the
/// main queue from a work item of its own, never inside the call that started the download; the
/// service holds the delegate weakly and loads it afresh in each work item, skipping the call when
/// it is gone. `application` carries the form's workspace (as the owner) and app link name only.
///
/// A download reports `offlineDownloadStarted` once, then `offlineLookupFieldDownloaded` once per
/// lookup field whose options are all stored, then exactly one of `offlineDownloadCompleted`,
/// `offlineDownloadFailed` or `offlineDownloadTerminated`.
class OMCORE_API OfflineFormServiceProtocol {
 public:
  virtual ~OfflineFormServiceProtocol();

  /// `lookupFieldCount`: the lookup fields plus the advanced-lookup ones (counted again for their
  /// display fields).
  virtual void offlineDownloadStarted(const ApplicationProtocol& application, const std::string& formLinkName,
                                      std::int64_t lookupFieldCount) = 0;
  /// Every page of one lookup field's options is stored.
  virtual void offlineLookupFieldDownloaded(const ApplicationProtocol& application,
                                            const std::string& formLinkName) = 0;
  /// Everything is stored: every page of every lookup field and every display-field definition.
  virtual void offlineDownloadCompleted(const ApplicationProtocol& application, const std::string& formLinkName) = 0;
  /// The download stopped after `OfflineFormService::terminate()`; none of the form's lookup data
  /// is kept, and the form is no longer registered as kept offline, unless it holds stored entries
  /// (see `OfflineFormService`).
  virtual void offlineDownloadTerminated(const ApplicationProtocol& application,
                                         const std::string& formLinkName) = 0;
  /// Fetching or storing failed with `error`; none of the form's lookup data is kept, and the form
  /// is no longer registered as kept offline, unless it holds stored entries (see
  /// `OfflineFormService`).
  virtual void offlineDownloadFailed(const ApplicationProtocol& application, const std::string& formLinkName,
                                     const Error& error) = 0;

 protected:
  OfflineFormServiceProtocol() = default;
  OfflineFormServiceProtocol(const OfflineFormServiceProtocol&) = default;
  OfflineFormServiceProtocol& operator=(const OfflineFormServiceProtocol&) = default;
};

/// The lookup data of a form kept offline: downloads, for every lookup field of the form (and of
/// its subforms' row templates), every option into the field's lookup-data table, page by page, and
/// for every field with advanced lookup search its display-field definition; or removes those
/// tables and the form's entry tables again (`deleteFormRelatedTables`).
///
/// Download. Fields run side by side; one field's pages run in turn: a page is requested, stored
/// (the first one makes the table, recorded as the form's in the same transaction, before any of
/// its rows), and only then is the next one requested (`pageSize` options from
/// `OfflineDynamicLookupAPIService::nextStartIndex`), until a page comes back shorter than a full
/// one. That holds with or without a delegate.
///
/// Bounds. A page with more rows than were asked for
/// (`OfflineDynamicLookupAPIService::maximumPageRows`), one that would bring its field past
/// `OfflineDynamicLookupAPIService::rowLimit()` options, or one that would bring the form past
/// `OfflineDynamicLookupAPIService::byteLimit()` bytes of option texts (1,000,000 options per
/// field and 256 MiB per form unless the host sets other bounds before the service is made) is not
/// stored, and the download fails with `FormError::offlineError("Lookup data exceed <n> rows")` or
/// `("Lookup data exceed <n> bytes")`. The byte bound is the form's, not each field's: the bytes of
/// every field's pages count against one bound as they are admitted, whichever field they belong
/// to and however many run at once. So while a download runs the database holds at most
/// `byteLimit()` bytes of its options (plus SQLite's overhead per row and page) beside what it held
/// before, and its write-ahead log at most about one page's transaction, checkpointed as pages go;
/// six fields of wide options need no more room than one.
///
/// Ends. The first failure (a request, a reply that is no CSV, a page beyond the bounds, a store,
/// a display-field fetch or store) goes through `errorWhileStoring` and ends the download:
/// no further request or store is started (a store is either queued before the end or not at all),
/// replies still on their way are not stored, and then, in this order, every lookup-data and
/// display-field table recorded as the form's is dropped (the failing field's and its siblings',
/// whatever they had stored), the form's registration as kept offline ends, the database gives
/// the space back to the file system and empties its write-ahead log (`DBManager::reclaimSpace`; a
/// failure to is told to the diagnostics), and `offlineDownloadFailed` is reported once. So a
/// failed download leaves the files no larger than before it (but for a page SQLite's own list of
/// tables may keep when it grew while they existed). `terminate()` is noticed before each
/// request and each store and at the end: the download ends the same way and reports
/// `offlineDownloadTerminated` once. Otherwise `offlineDownloadCompleted` comes once, after the
/// last store (and the log emptied). The tables go before the registration: a process that dies in
/// between leaves the form listed, and its removal (`deleteFormRelatedTables`, which finds the
/// tables by their record) drops whatever the download had stored.
///
/// A form that holds stored entries keeps its registration and meta when its download fails or is
/// stopped: the registration is marked not refreshed (its last sync time becomes 1970-01-01, so
/// `OfflineServices::getUnsyncedOfflineComponents` lists it) and its entries are still sent by the
/// synchronisation. Removing it would strand them: a form no longer listed as kept offline cannot
/// be opened to mend or resend them.
///
/// Work runs on the promise library's default queue and on `CustomQueue::dispatchQueue()`, against
/// `DBManager::shared()` as it is at each step. The service is made with `std::make_shared` (the
/// running steps keep it alive); `terminate()` may be called from any thread.
class OMCORE_API OfflineFormService : public std::enable_shared_from_this<OfflineFormService> {
 public:
  OfflineFormService(Form form, std::weak_ptr<OfflineFormServiceProtocol> delegate);
  OfflineFormService(const OfflineFormService&) = delete;
  OfflineFormService& operator=(const OfflineFormService&) = delete;

  OfflineFormAPIState state() const noexcept { return state_.load(); }
  std::shared_ptr<OfflineFormServiceProtocol> delegate() const;
  void setDelegate(std::weak_ptr<OfflineFormServiceProtocol> delegate);
  const Form& form() const noexcept { return form_; }
  const std::string& componentLinkName() const noexcept { return componentLinkName_; }
  const std::string& appLinkName() const noexcept { return appLinkName_; }

  /// Drops every lookup-data table of the form's lookup fields, the display-field tables of its
  /// advanced-lookup fields and its entry tables (with their status rows and media), and any other
  /// lookup-data or display-field table recorded as the form's (one a field of an earlier
  /// definition had, or a download cut short by a crash stored), side by side, then gives their
  /// space back (`DBManager::reclaimSpace`, a failure to only a warning). Fulfils
  /// on `CustomQueue::dispatchQueue()` when all are gone; rejects with the first failure (those
  /// finished before it stay done). Needs no delegate and no download.
  Promise<void> deleteFormRelatedTables() const;
  /// Drops the field's lookup-data table if it exists and was made for this form (a namesake of
  /// another component or of the library stays); `FormError::offlineError("Invalid Table Name")`
  /// when the field has none (no such field, or a name that cannot be a table's).
  Promise<void> deleteDynamicLookupTable(const FieldAccessPath& fieldAccessPath) const;

  /// Asks the download to stop; returns at once.
  void terminate() noexcept;

  /// The lookup fields to download, in form order (a subform's template fields as
  /// `FieldAccessPath::subFormField(subform, "", field)`), and, second, those of them with advanced
  /// lookup search.
  std::pair<std::vector<FieldAccessPath>, std::vector<FieldAccessPath>> getLookupFields() const;
  /// Starts the download: queues `offlineDownloadStarted`, then starts every field. Once per
  /// service; a second call does nothing.
  void getDynamicLookupFields();
  /// Ends the download as terminated (once): drops the form's lookup tables, removes the form's
  /// registration (or marks it not refreshed while the form holds stored entries), gives the space
  /// back, then reports.
  void sendTerminationDelegate();
  /// Whether the field is a choice field that is a lookup.
  static bool checkDynamicLookupField(const FieldProtocol& field);
  static bool checkDynamicLookupField(const Field& field);
  /// Fetches and stores the field's display-field definition; a failure (the store answering false
  /// is `FormError::invalidData`) goes through `errorWhileStoring` and rejects.
  Promise<void> fetchOfflineAdvanceLookupDisplayFields(const Form& form, const FieldAccessPath& fieldAccessPath);
  /// Fetches and stores the field's options from `startIndex` on: this page, then each following
  /// one in turn; fulfils when the field's last page is stored (after reporting
  /// `offlineLookupFieldDownloaded`). A failure (a page beyond the bounds too) goes through
  /// `errorWhileStoring` and rejects; a noticed termination or an earlier failure rejects with
  /// `URLError::cancelled`.
  Promise<void> makeOfflineChoiceFetch(const Form& form, const FieldAccessPath& fieldAccessPath,
                                       std::int64_t startIndex);
  /// Ends the download as failed (once): drops the form's lookup tables, removes the form's
  /// registration (or marks it not refreshed while the form holds stored entries), gives the space
  /// back, then reports `error`.
  void errorWhileStoring(const Form& form, const Error& error);

 private:
  enum class Outcome { none, completed, failed, terminated };

  using ReportCall = std::function<void(OfflineFormServiceProtocol&, const Application&, const std::string&)>;

  /// Whether the download must stop now: after terminate() (which it then ends as terminated) or
  /// once it has ended.
  bool noticeStop();
  /// Whether terminate() was called or the download has ended; changes nothing.
  bool stopping() const noexcept;
  /// Queues `store` on the database unless the download is stopping (then noticed, and rejected
  /// with `URLError::cancelled`).
  template <class T>
  Promise<T> storeUnlessStopped(const std::function<Promise<T>()>& store);
  /// Checks a page against the field's rows (`fieldRowsBefore` stored) and the form's bytes, and
  /// counts its bytes against the form's when it passes; the refusal when it does not.
  std::optional<Error> admitPage(const CSVModel& page, std::int64_t fieldRowsBefore);
  /// Ends a download that did not complete (once): drops every lookup table recorded as the form's,
  /// ends the registration, gives the space back, then reports with `call`.
  void endUnfinished(Outcome outcome, const Form& form, ReportCall call);
  /// Claims the download's one outcome; false when it has one already.
  bool claimOutcome(Outcome outcome) noexcept;
  /// Queues `report` with the delegate as loaded on the main queue (skipped when it is gone).
  void report(ReportCall call) const;
  void downloadEnded();
  /// `makeOfflineChoiceFetch` after `rowsBefore` of the field's options were stored.
  Promise<void> fetchOptions(const Form& form, const FieldAccessPath& fieldAccessPath, std::int64_t startIndex,
                             std::int64_t rowsBefore);
  /// Ends the download on a page beyond the bounds: fails with `error` through `errorWhileStoring`
  /// (whose end drops the field's table with the others); rejects with `error`.
  Promise<void> refuseOptions(const Form& form, const Error& error);
  /// After a failure or termination: the form's registration is removed, or, while the form holds
  /// stored entries, kept and marked not refreshed.
  Promise<void> endRegistration(const Form& form) const;

  const Form form_;
  const std::string componentLinkName_;
  const std::string appLinkName_;
  /// The most options of one field and bytes of the whole form, as the host had set them when the
  /// service was made.
  const OfflineDynamicLookupAPIService::Amount limits_;
  /// The bytes of option texts of every field admitted so far.
  std::atomic<std::int64_t> storedBytes_{0};
  std::atomic<OfflineFormAPIState> state_{OfflineFormAPIState::downloading};
  std::atomic<Outcome> outcome_{Outcome::none};
  /// Held while a store is queued and while an end claims its outcome and queues its drop.
  std::mutex endMutex_;
  std::atomic<bool> started_{false};
  mutable std::mutex delegateMutex_;
  std::weak_ptr<OfflineFormServiceProtocol> delegate_;
};

/// Hands storage the reader of a form's advanced-lookup fields from the definition stored for it
/// (`detail::installStoredFormAdvancedLookupFields`): the fields `getLookupFields` gives second,
/// whose display-field tables `deleteFormRelatedTables` drops, read from the definition's "meta"
/// (its rules and buttons are not read: they name no table). With it, the first open of a data
/// folder written before tables had owners adopts a form's display-field table only by the exact
/// names its fields give. `Mintara::configure` calls it before the database starts; calling it
/// again changes nothing.
OMCORE_API void installOfflineFormsIntoStorage();

}  // namespace omcore
