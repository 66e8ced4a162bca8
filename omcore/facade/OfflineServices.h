#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/AppList.h"
#include "omcore/app/Application.h"
#include "omcore/app/Component.h"
#include "omcore/app/FormInfo.h"
#include "omcore/app/OfflineComponent.h"
#include "omcore/app/SectionList.h"
#include "omcore/core/Result.h"
#include "omcore/facade/OfflineEntiresNotification.h"
#include "omcore/form/model/Form.h"
#include "omcore/formservices/SubmitResponse.h"
#include "omcore/offline/OfflineRecord.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/NotificationCenter.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/Report.h"
#include "omcore/report/offline/OfflineReportHandler.h"
#include "omcore/rules/WorkFlowChangeSet.h"

namespace omcore {

/// The host's entry to offline work: forms kept for offline use and the entries stored with them
/// until they are sent, list reports kept offline, the catalogue of apps, sections and components
/// kept offline, and the notifications about stored entries. Every operation is static and the
/// façade keeps nothing between calls (the registrations of `register_` excepted, see there): the
/// entries live in the offline store (`FormOfflineTable`, "om_offline_record_action"), the stored
/// definitions in the component metadata table, the registrations in the registry. Everything
/// works on `DBManager::shared()`.
///
/// Promises settle on the promise library's default queue; completion handlers are called once,
/// there, never inside the call. The notifications are posted there too, after the promise they
/// follow has been fulfilled.
///
/// An entry is pending (status 0) from the moment it is stored until the server accepts it (it is
/// then deleted) or refuses it in a bulk synchronisation (failed, status 2, with the server's
/// failure kept). Changing an entry leaves its status and failure as they were.
struct OMCORE_API OfflineServices {
  OfflineServices() = delete;

  /// A form opened from its stored definition, and the failure kept for the entry it was filled
  /// with (none without an entry, for a pending entry, or when the failure cannot be read).
  using FormWithFailure = std::pair<Form, std::optional<FailureResponse>>;

  // ---------------------------------------------------------------------------------------------
  // Forms and entries

  /// Opens the form from its stored definition (`fetchOfflineForm`); with an entry, a copy filled
  /// with the entry's stored values, paired with the entry's kept failure. A form that cannot be
  /// opened fails with `fetchOfflineForm`'s error.
  static void fetchForm(const FormInfo& for_, const std::optional<OfflineRecord>& with,
                        ResultCompletion<FormWithFailure> completionHandler);

  /// The form read from the definition stored for offline use ("meta" of the stored reply) as a
  /// `liveForm`, with the component rebuilt from the stored row. Rejects with the metadata table's
  /// error when nothing is stored (a row of its key that another component wrote included) or the
  /// row cannot be read (`OfflineError::noRecordFound`, `OfflineError::invalidRow`), with `ResponseError::invalidJSON` when the bytes are no JSON
  /// object, with `ParsingError::valueNotFound("meta")` without "meta", or with the form reader's.
  static Promise<Form> fetchOfflineForm(const ComponentProtocol& from);

  /// Opens a form to add a record. With a network (`ReachabilityManager`): as the form façade
  /// opens it online (`AddFormMetaAPIService`, rules and on-load script run, cached with
  /// `shouldCacheResponse`). Without one: the stored form (`fetchOfflineForm`) in a change set
  /// whose lists and maps are empty; nothing is sent and no rule or script runs. `cacheResponse`
  /// is accepted for hosts that pass it and is never called.
  static void fetch(const FormInfo& for_, ResultCompletion<WorkFlowChangeSet> completionHandler,
                    bool shouldCacheResponse, std::function<void(bool)> cacheResponse = {});

  /// Keeps the form's definition for offline use (`withMeta`: the definition reply as JSON text,
  /// its "meta" the form meta) and creates or widens its entry tables, in one exclusive
  /// transaction. Fulfils with false, writing nothing, when the form is not offline capable or a
  /// step fails; never rejects.
  static Promise<bool> saveFormOffline(const Form& form, const std::string& withMeta);

  /// Stores a host's record (a JSON object keyed by field link name, values in the stored
  /// encodings, see `FormOfflineTable::fillForm`) as a new pending entry of the form: whether it
  /// was stored. Never rejects; posts nothing.
  static Promise<bool> submitRecordDict(const JSON& record, const Form& inForm);

  /// Stores the form's current values as a new pending entry (one exclusive transaction), fulfils
  /// with the empty success reply, then posts "OfflineEntriesChanged". Rejects with the store's
  /// error, posting nothing: `OfflineError::noRecordFound` for a form whose entry tables were never
  /// made (its definition not saved offline with them, e.g. registered for its lookup data alone).
  static Promise<SubmitResponse> submitForm(const Form& form);

  /// Rewrites the stored entry from the form's current values, its subform rows included; its
  /// status and kept failure stay. Fulfils with the empty success reply, rejects with the store's
  /// error; posts nothing.
  static Promise<SubmitResponse> updateForm(const Form& form, const OfflineRecord& offlineRecord);

  /// Deletes the stored entry (its rows of the report's form, its status row, its files) in one
  /// exclusive transaction; true, then "OfflineEntriesChanged" is posted. An entry already gone is
  /// deleted again the same way (true, posted). A failure fulfils with false and posts nothing.
  static Promise<bool> deleteOfflinRecord(const OfflineRecord& record, const OfflineReport& in);

  /// Sends one stored entry on its own (`form`: the entry's form as the host holds it, normally
  /// opened with `fetchForm` and possibly edited): its media are uploaded first
  /// (`OfflineFailedEntryMediaUpload`; a failed upload rejects, nothing submitted), then the form
  /// is submitted as a new record. A refusal fulfils with the server's failure, the entry left as
  /// it was. An accepted entry is deleted (one exclusive transaction) before the promise fulfils
  /// with a success that keeps only the server's message; then "OfflineEntriesChanged" is posted.
  /// When that deletion fails, the promise rejects with its error: the record was saved on the
  /// server but the entry is still stored, and the host must not take it for unsent. A request that
  /// fails rejects with its error. An entry is sent by one sender at a time: while a synchronisation
  /// group or another resubmission has it (from taking it until its reply is applied), this one
  /// rejects with `FormError::offlineError("<record id> is being sent")`, nothing uploaded or sent;
  /// and a synchronisation leaves an entry alone while its resubmission has it.
  static Promise<SubmitResponse> submitFailedEntry(const OfflineRecord& offlineRecord, const Form& form);

  /// Posts "OfflineEntriesSubmitting" and starts the bulk synchronisation of every form kept
  /// offline (`FormOfflineHandler`). When it has ended, "OfflineEntriesSubmitted" and then
  /// "OfflineEntriesChanged" are posted. While one runs, a call posts "OfflineEntriesSubmitting"
  /// and nothing more: the running one ends with its own two notifications.
  static void syncOfflineRecords();

  /// The stored form (`fetchOfflineForm`) with every entry stored for it, pending and failed (none
  /// for a form whose entry tables were never made).
  static Promise<OfflineReport> fetchOfflineReport(const FormInfo& for_);

  /// The pending entries of all apps.
  static Promise<std::int64_t> fetchOfflineEntriesCount();
  /// The failed entries of all apps.
  static Promise<std::int64_t> fetchFailedEntriesCount();
  /// The entries of one app (its `workSpaceName` and `appLinkName`), pending and failed.
  static Promise<std::int64_t> fetchOfflineEntriesCount(const Application& for_);

  // ---------------------------------------------------------------------------------------------
  // List reports kept offline

  /// One page of a list report kept offline (`fetchListReportFromOffline` of the saved reports);
  /// without a query item the first 50 records.
  static Promise<ListReport> fetchListReportFromOffline(std::shared_ptr<const ComponentProtocol> component,
                                                        std::optional<OfflineReportQueryItem> queryItems);
  /// Forgets a saved report: its stored meta and its records, whose space goes back to the file
  /// system (`removeSavedReport`).
  static Promise<bool> removeSavedReportFromOffline(std::shared_ptr<const ComponentProtocol> of);
  /// Whether the component has a stored meta row of its own (a row of its key that another
  /// component wrote is not); false when that cannot be read.
  static bool isReportSavedInOffline(const ComponentProtocol& component);

  // ---------------------------------------------------------------------------------------------
  // Apps, sections and components kept offline

  /// The cached app list reduced to the apps that have a component kept offline (same app link
  /// name and workspace). Nothing when no app list is cached; rejects when the registry cannot be
  /// read.
  static Promise<std::optional<AppList>> applicationsAvailableInOffline();
  /// The app's cached section list reduced to the components kept offline: a section keeps its
  /// name, link name, hidden flag and icon and those of its own components that are kept offline,
  /// in its order; a section left without components is dropped. Nothing when no section list is
  /// cached; rejects when the registry cannot be read.
  static Promise<std::optional<SectionList>> sectionListAvailableInOffline(const Application& application);
  /// Every registration as a component, in the registry's order.
  static Promise<std::vector<Component>> componentsAvailableInOffline();
  /// The forms of the app stored for offline use, each with its number of stored entries.
  static Promise<std::vector<std::pair<FormInfo, std::int64_t>>> fetchAvailableOfflineForms(
      const Application& application);
  /// The forms of all apps stored for offline use.
  static Promise<std::vector<FormInfo>> fetchAvailableOfflineForms();
  static Promise<std::vector<OfflineComponent>> getAllOfflineComponents();
  static Promise<std::vector<OfflineComponent>> getOfflineComponents(const ApplicationProtocol& for_);
  /// The registrations last added more than 24 hours ago, and those of forms whose lookup data
  /// could not be downloaded again while they held stored entries (see `OfflineFormService`).
  static Promise<std::vector<OfflineComponent>> getUnsyncedOfflineComponents();
  static Promise<void> addComponentForOffline(const ComponentProtocol& component, std::string uiJson,
                                              std::string metaJson);
  /// Registers the components of the older component metadata table that have no registration yet
  /// (empty UI and meta texts), in one transaction: a registration that exists keeps its id, UI and
  /// meta texts, offline-capable flag and last sync time. Fulfils at once, writing nothing, when
  /// that table is empty or cannot be read; rejects with the database's error (nothing added).
  static Promise<void> migrateAllOfflineComponents();
  /// Removes a component kept offline. A report: the registration of its names, the registration
  /// itself, then its saved data and meta (`removeSavedReport`, which gives the records' space back
  /// and empties the database's log), one after another; the promise settles when all have gone,
  /// or rejects with the first failure. Any other kind: `deleteFormComponentFromOffline`.
  static Promise<void> deleteComponentFromOffline(const OfflineComponent& offlineComponent);
  /// Removes a form kept offline: opens its stored definition (`fetchOfflineForm`), drops its
  /// lookup-data, display-field and entry tables (`OfflineFormService::deleteFormRelatedTables`),
  /// then deletes its registration and last its stored definition, so it is no longer listed as
  /// available offline. The first failure rejects and stops: a form whose definition cannot be
  /// opened (none stored, or its key holding another form's row) keeps its tables and its
  /// registration, and nothing of another form is touched.
  static Promise<void> deleteFormComponentFromOffline(const OfflineComponent& offlineComponent);
  /// Deletes the registration of the component's names.
  static Promise<void> deleteComponent(const ComponentProtocol& component);
  /// Starts the removal of registrations that a more recent one repeats; returns at once.
  static void cleanUpOfflineComponents();

  // ---------------------------------------------------------------------------------------------
  // Notifications

  /// Calls `handler` for every notification of the case posted on the default notification
  /// centre, on the posting thread, until `unRegister` with the same observer and case.
  /// `observer` only identifies the registration (never dereferenced); registering twice calls the
  /// handler twice. The registration holds the handler: remove it before what it captures goes.
  static void register_(OfflineEntiresNotification notification, const void* observer,
                        NotificationCenter::Handler handler);
  /// Removes every registration of `observer` for the case; its other cases stay. When this
  /// returns, the removed handlers are not running and will not be called again (called from
  /// inside one of them, that one completes).
  static void unRegister(OfflineEntiresNotification notification, const void* observer);

 private:
  static Promise<std::vector<OfflineRecord>> fetchOfflineEntries(const Form& for_);
  static SectionList filterSectionList(const SectionList& sectionList, const std::vector<Component>& from);
  static AppList filterAppList(const AppList& appList, const std::vector<Component>& from);
};

}  // namespace omcore
