/*
 * Gives a host one set of calls for the forms, entries, reports and components stored on the
 * device. Calls that touch the store take the shared DBManager, run their steps as continuations
 * on the default promise queue and answer through a promise or a completion handler. Opening a
 * stored form is the base of several others: reports, filled entries, the offline branch of
 * `fetch` and the removal of a form all start from `fetchOfflineForm`. Changes to entries are
 * announced through NotificationCenter, after the promise has been settled where the call returns
 * one. Resubmitting a failed entry also needs a claim on that entry, which is held from before the
 * upload until the reply has been applied.
 */
#include "omcore/facade/OfflineServices.h"

#include <map>
#include <mutex>
#include <tuple>

#include <nlohmann/json.hpp>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/core/ReachabilityManager.h"
#include "omcore/facade/OMAPIService.h"
#include "omcore/facade/OMCacheService.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/formservices/AddFormMetaAPIService.h"
#include "omcore/formservices/FormSubmitV2APIService.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/offline/OfflineFailedEntryMediaUpload.h"
#include "omcore/offline/OfflineFormService.h"
#include "omcore/offline/OfflineRecordActions.h"
#include "omcore/offline/OfflineSync.h"
#include "omcore/offline/internal/OfflineEntriesInFlight.h"
#include "omcore/report/offline/SavedListReports.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/OfflineComponentMetaTable.h"
#include "omcore/storage/OfflineRecordActionTable.h"

namespace omcore {

// The switch has no default case, so a compiler that warns about unhandled enumerators can point
// here when one is added.
std::string_view notificationName(OfflineEntiresNotification notification) {
  switch (notification) {
    case OfflineEntiresNotification::offlineEntriesSubmitting:
      return NotificationNames::offlineEntriesSubmitting;
    case OfflineEntiresNotification::offlineEntriesEnded:
      return NotificationNames::offlineEntriesEnded;
    case OfflineEntiresNotification::offlineEntriesChanged:
      return NotificationNames::offlineEntriesChanged;
    case OfflineEntiresNotification::offlineEntriesSubmissionFailed:
      return NotificationNames::offlineEntriesSubmissionFailed;
    case OfflineEntiresNotification::offlineEntriesAdded:
      return NotificationNames::offlineEntriesAdded;
    case OfflineEntiresNotification::offlineEntriesDeleted:
      return NotificationNames::offlineEntriesDeleted;
  }
  // Reached only by a value that matches none of the cases, such as an integer cast to the enum;
  // it is then announced as a general change.
  return NotificationNames::offlineEntriesChanged;
}

namespace {

DispatchQueue defaultQueue() { return Promises::defaultQueue(); }

// The name is copied into a std::string because `notificationName` returns only a view.
void post(OfflineEntiresNotification notification) {
  NotificationCenter::defaultCenter().post(std::string(notificationName(notification)));
}

/// A success that carries nothing: what the operations answer that only write locally.
SubmitResponse emptySuccess() { return SubmitResponse::success(SuccessResponse()); }

/// `promise`'s outcome, and once it has fulfilled, the notification: the host's continuations are
/// queued before its observers hear of the change.
template <class T>
Promise<T> fulfilThenPost(const Promise<T>& promise, OfflineEntiresNotification notification) {
  // A separate promise is needed because a plain `map` would settle only after its body returned,
  // which would put the post before the host's continuations. Here the body fulfils first and
  // posts second. On a rejection the error is passed on and nothing is posted, so observers do not
  // hear of a change that failed.
  auto [result, resolver] = Promise<T>::pending();
  promise
      .map(defaultQueue(),
           [resolver = resolver, notification](const T& value) {
             resolver.fulfill(value);
             post(notification);
           })
      .catchError(defaultQueue(), [resolver = resolver](const Error& error) { resolver.reject(error); })
      .discardResult();
  return result;
}

/// The work started on the default queue, so a step that throws rejects instead of leaving the call.
template <class F>
auto onDefaultQueue(F work) {
  // An already fulfilled promise makes `work` a continuation that can run after the calling method
  // has returned. The closure must therefore own what it uses, which is why the callers capture
  // forms, records and the manager by value and never by reference.
  return Promise<void>::fulfilled().then(defaultQueue(), std::move(work));
}

// The type is tested before `as` reads the value, so an error of another kind simply answers
// false. `deleteComponentFromOffline` uses this to tell a registration that is already gone from a
// real failure.
bool isNoRecordFound(const Error& error) {
  return error.is<OfflineError>() && error.as<OfflineError>() == OfflineError::noRecordFound;
}

/// A component's place among those kept offline: the workspace and app of its application and its
/// own link name, compared exactly.
using OfflineKey = std::tuple<std::string, std::string, std::string>;

// The component must carry an application, since the pointer is read without a check. All three
// names matter: a component "Leads" in app "crm" and another "Leads" in app "sales" give different
// keys, even in the same workspace.
OfflineKey offlineKey(const Component& component) {
  return {component.application()->workSpaceName(), component.application()->appLinkName(),
          component.componentLinkName()};
}

// The registrations of `register_`: the platform's centre answers a token per observer, which is
// kept here under the observer and case it was made for.
struct Registrations {
  // Guards `observers`; hold it for every read or change of the map.
  std::mutex mutex;
  // The observer pointer serves only as part of the key and is not dereferenced here. Being a
  // multimap, it keeps one token for each registration, so registering the same observer and case
  // twice leaves two entries under one key.
  std::multimap<std::pair<const void*, OfflineEntiresNotification>, NotificationObserver> observers;
};

// The function-local static is set up on the first call, and the language makes that safe when
// several threads arrive together.
Registrations& registrations() {
  // Never destroyed: a host may unregister while statics are destroyed at exit.
  static auto* const instance = new Registrations();
  return *instance;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Forms and entries

Promise<Form> OfflineServices::fetchOfflineForm(const ComponentProtocol& from) {
  // Answers the stored meta bytes together with the component they belong to; both are needed
  // below, the bytes for the form's definition and the component for the parser.
  return fetchComponentMeta(DBManager::shared(), from)
      .then(defaultQueue(), [](const std::pair<Data, Component>& stored) -> Promise<Form> {
        // Declared outside the try block so that only the decoding of the bytes is covered by the
        // catch. An error thrown later by the parser keeps its own kind.
        JSON object;
        try {
          object = toJsonDict(stored.first);
        } catch (const Error&) {
          // Whatever made the decoding fail, the caller sees one error, the same invalid JSON
          // error that a bad response would give.
          throw Error(CommonError::responseError(ResponseError::invalidJSON));
        }
        // The form's definition sits under the "meta" key of the stored object, so the text given
        // to `saveFormOffline` has to have that wrapper for the form to open again.
        const JSONDictionary meta = JSONDictionary(std::move(object)).jsonDictionary("meta");
        return FormParser("", "", std::nullopt)
            .parseFormJSON(std::nullopt, meta, FormAccessType::liveForm, stored.second, std::nullopt, true);
      });
}

// Opens the stored form and, when a record is given, fills it with that entry's values and adds
// the failure message stored for it. An error while opening or filling goes to the handler as a
// failure; an error while reading the message does not.
void OfflineServices::fetchForm(const FormInfo& for_, const std::optional<OfflineRecord>& with,
                                ResultCompletion<FormWithFailure> completionHandler) {
  const auto manager = DBManager::shared();
  const Promise<FormWithFailure> opened =
      fetchOfflineForm(for_).map(defaultQueue(), [manager, with](const Form& form) -> FormWithFailure {
        // Without a record this is a blank form for a new entry, so there is no failure to look
        // up.
        if (!with) return {form, std::nullopt};
        Form filled = FormOfflineTable(manager).fillForm(form, *with);
        std::optional<FailureResponse> failure;
        try {
          failure = fetchErrorMessage(OfflineRecordActionTable(), manager->db(), with->recordID);
        } catch (const Error&) {
          // The form is still worth showing without the failure it was refused with.
        }
        return {std::move(filled), std::move(failure)};
      });
  // The promise's result, value or error, is handed to the completion handler here, so the handler
  // needs no second path for failures.
  detail::deliverOutcome(opened, std::move(completionHandler));
}

void OfflineServices::fetch(const FormInfo& for_, ResultCompletion<WorkFlowChangeSet> completionHandler,
                            bool shouldCacheResponse, std::function<void(bool)> /*cacheResponse*/) {
  // The choice is made once, when the call is made. A request that fails after this point is not
  // retried from the stored form.
  if (ReachabilityManager::shared()->isNetworkAvailable()) {
    // The service gets its own shared copy of `for_`, because the reference may be gone before the
    // request finishes.
    AddFormMetaAPIService service(std::make_shared<const FormInfo>(for_), true, false);
    service.shouldCacheResponse = shouldCacheResponse;
    OMAPIService::loadAPI(std::move(service), std::move(completionHandler));
    return;
  }
  // The caching arguments play no part in this branch, as the form already comes from the device.
  detail::deliverOutcome(fetchOfflineForm(for_).map(defaultQueue(),
                                                    [](const Form& form) {
                                                      // Wraps the form in a change set whose other parts
                                                      // are empty, so the handler gets the same type
                                                      // online and offline.
                                                      return WorkFlowChangeSet({}, {}, {}, form);
                                                    }),
                         std::move(completionHandler));
}

Promise<bool> OfflineServices::saveFormOffline(const Form& form, const std::string& withMeta) {
  const auto manager = DBManager::shared();
  // The text is copied byte for byte into `Data` while the caller's string is still alive; the
  // closure then owns the copy.
  return onDefaultQueue([manager, form, meta = Data(withMeta.begin(), withMeta.end())] {
           return FormOfflineTable(manager).saveFormMetaForOffline(meta, form);
         })
      .recover(defaultQueue(), [](const Error&) { return false; });
}

// Merges the JSON values into a copy of the form and inserts that as a new entry. The inserted
// record's string result is dropped, and a failure becomes false, so the caller learns only
// whether it worked. Unlike `submitForm`, this posts no notification itself.
Promise<bool> OfflineServices::submitRecordDict(const JSON& record, const Form& inForm) {
  const auto manager = DBManager::shared();
  return onDefaultQueue([manager, record, inForm] {
           return FormOfflineTable(manager).insertRecord(FormOfflineTable::fillForm(inForm, record));
         })
      .map(defaultQueue(), [](const std::string&) { return true; })
      .recover(defaultQueue(), [](const Error&) { return false; });
}

// Stores the form as a new entry on the device and sends nothing. A failed insert rejects the
// promise, and then no change is posted.
Promise<SubmitResponse> OfflineServices::submitForm(const Form& form) {
  const auto manager = DBManager::shared();
  return fulfilThenPost(onDefaultQueue([manager, form] { return FormOfflineTable(manager).insertRecord(form); })
                            .map(defaultQueue(), [](const std::string&) { return emptySuccess(); }),
                        OfflineEntiresNotification::offlineEntriesChanged);
}

Promise<SubmitResponse> OfflineServices::updateForm(const Form& form, const OfflineRecord& offlineRecord) {
  const auto manager = DBManager::shared();
  return onDefaultQueue([manager, form, recordID = offlineRecord.recordID] {
           // The table name is worked out from `form`, so it must be the form the entry was stored
           // under; the record ID then picks the entry within that table.
           return FormOfflineTable(manager).updateRecord(recordID, FormOfflineTable::getTableName(form),
                                                         form.fields().toVector());
         })
      .map(defaultQueue(), [] { return emptySuccess(); });
}

// Answers true or false and does not reject when the deletion fails. The record is found by its ID
// in the table of the report's form.
Promise<bool> OfflineServices::deleteOfflinRecord(const OfflineRecord& record, const OfflineReport& in) {
  const auto manager = DBManager::shared();
  auto deleted = onDefaultQueue([manager, recordID = record.recordID, form = in.form] {
                   return FormOfflineTable(manager).deleteRecord(recordID, form);
                 }).map(defaultQueue(), [] { return true; });
  // Settled by hand because `fulfilThenPost` does not fit: turning a failure into false before it
  // would announce a change for a deletion that failed, and doing so after it would let the post
  // come before the host's continuations.
  auto [result, resolver] = Promise<bool>::pending();
  deleted
      .map(defaultQueue(),
           [resolver = resolver](bool) {
             resolver.fulfill(true);
             post(OfflineEntiresNotification::offlineEntriesChanged);
           })
      .catchError(defaultQueue(), [resolver = resolver](const Error&) { resolver.fulfill(false); })
      .discardResult();
  return result;
}

// Claims the entry, checks that it is still stored as failed, uploads its media, sends the form
// and deletes the entry if the platform accepted it. Each step starts only when the one before has
// succeeded, so an upload that fails means nothing is submitted.
Promise<SubmitResponse> OfflineServices::submitFailedEntry(const OfflineRecord& offlineRecord, const Form& form) {
  const auto manager = DBManager::shared();
  // The entry is this resubmission's until its reply is applied: a synchronisation leaves it
  // alone meanwhile, and a second resubmission is refused before anything is uploaded or sent.
  const auto taken = detail::takeOfflineEntryForSending(manager->path(), offlineRecord.recordID);
  // An empty result means the entry is already claimed. The caller gets a rejected promise at
  // once, and there is no claim to release.
  if (!taken) {
    return Promise<SubmitResponse>::rejected(Error(FormError::offlineError(offlineRecord.recordID + " is being sent")));
  }
  auto sent =
      onDefaultQueue([manager, recordID = offlineRecord.recordID] {
        // Taken, the entry can be neither sent nor deleted by anyone else, so what is stored now is
        // what goes. An entry a synchronisation has sent and deleted since the host read it must
        // not reach the platform a second time from the host's copy.
        const auto status = fetchStatus(OfflineRecordActionTable(), manager->db(), recordID);
        // No status means the row is gone, for example because a synchronisation has sent and
        // deleted it.
        if (!status) throw Error(FormError::offlineError(recordID + " is no longer stored"));
        // Only failed entries are resent one by one here; an entry in another state, such as
        // pending, is refused before its media is uploaded.
        if (*status != OfflineRecordStatus::failed) {
          throw Error(FormError::offlineError(recordID + " is not a failed entry"));
        }
      })
          .then(defaultQueue(), [form] { return OfflineFailedEntryMediaUpload(form).submitMediaFields(); })
          .then(defaultQueue(),
                [](const Form& uploaded) {
                  // Built from the form the upload step returned, not from the one the caller
                  // passed in, so that the submission reflects the uploaded media.
                  FormSubmitV2APIService service(uploaded);
                  return detail::executeService(service);
                })
          .then(defaultQueue(), [manager, recordID = offlineRecord.recordID, form](const SubmitResponse& response) {
            // A refusal by the platform is a fulfilled promise with an unsuccessful response, not
            // a rejection. The entry is left in the store, so it can be sent again.
            if (!response.isSuccess()) return Promise<SubmitResponse>::fulfilled(response);
            // The entry goes before the host hears of the success, so that an answer never leaves
            // behind an accepted entry that the next bulk run would send again.
            const SubmitResponse saved = SubmitResponse::success(SuccessResponse(
                response.successResponse()->successMessage, {}, std::nullopt, std::nullopt, std::nullopt));
            // The success is answered only after the deletion has finished. The original `form` is
            // enough here, as it serves to find the entry's table and not to send values.
            return FormOfflineTable(manager).deleteRecord(recordID, form).map(defaultQueue(), [saved] { return saved; });
          });
  auto [result, resolver] = Promise<SubmitResponse>::pending();
  // Let go before the host hears: it may send the entry again from its answer.
  sent.map(defaultQueue(),
           [resolver = resolver, taken](const SubmitResponse& response) {
             // Both outcomes release the claim. If one path missed it, the entry would stay marked
             // as being sent for as long as the claim lived, and later attempts would be refused.
             taken->release();
             resolver.fulfill(response);
             // A refused entry is still stored, so the list has not changed and nothing is posted
             // for it.
             if (response.isSuccess()) post(OfflineEntiresNotification::offlineEntriesChanged);
           })
      .catchError(defaultQueue(),
                  [resolver = resolver, taken](const Error& error) {
                    taken->release();
                    resolver.reject(error);
                  })
      .discardResult();
  return result;
}

void OfflineServices::syncOfflineRecords() {
  // Posted before the run is started, so observers hear of the start before the end even if the
  // run finishes immediately.
  post(OfflineEntiresNotification::offlineEntriesSubmitting);
  FormOfflineHandler(DBManager::shared()).syncOfflineRecords([] {
    // The end is announced before the change, so an observer that reloads the list on the second
    // notification already knows that the run is over.
    post(OfflineEntiresNotification::offlineEntriesEnded);
    post(OfflineEntiresNotification::offlineEntriesChanged);
  });
}

Promise<std::vector<OfflineRecord>> OfflineServices::fetchOfflineEntries(const Form& for_) {
  const auto manager = DBManager::shared();
  return Promise<std::vector<OfflineRecord>>(defaultQueue(), [manager, for_](auto resolve, auto) {
    // Both the table name and the fields to read come from the form, so a caller needs an opened
    // form and not just its link name.
    resolve(FormOfflineTable(manager).fetchOfflineRecords(FormOfflineTable::getTableName(for_),
                                                          for_.fields().toVector()));
  });
}

Promise<OfflineReport> OfflineServices::fetchOfflineReport(const FormInfo& for_) {
  // The entries can be read only once the form is open, so the two steps are chained. The inner
  // closure keeps a copy of the form to pair it with its records.
  return fetchOfflineForm(for_).then(defaultQueue(), [](const Form& form) {
    return fetchOfflineEntries(form).map(defaultQueue(), [form](const std::vector<OfflineRecord>& records) {
      return OfflineReport{form, records};
    });
  });
}

Promise<std::int64_t> OfflineServices::fetchOfflineEntriesCount() {
  // The `omcore::` prefix picks the free function; without it the name would be looked up among
  // the overloads of this scope first.
  return omcore::fetchOfflineEntriesCount(DBManager::shared(), OfflineRecordStatus::pending);
}

Promise<std::int64_t> OfflineServices::fetchFailedEntriesCount() {
  return omcore::fetchOfflineEntriesCount(DBManager::shared(), OfflineRecordStatus::failed);
}

Promise<std::int64_t> OfflineServices::fetchOfflineEntriesCount(const Application& for_) {
  return omcore::fetchOfflineEntriesCount(DBManager::shared(), for_);
}

// ------------------------------------------------------------------------------------------------
// List reports kept offline

Promise<ListReport> OfflineServices::fetchListReportFromOffline(std::shared_ptr<const ComponentProtocol> component,
                                                                std::optional<OfflineReportQueryItem> queryItems) {
  return omcore::fetchListReportFromOffline(DBManager::shared(), std::move(component), std::move(queryItems));
}

Promise<bool> OfflineServices::removeSavedReportFromOffline(std::shared_ptr<const ComponentProtocol> of) {
  return removeSavedReport(DBManager::shared(), std::move(of));
}

bool OfflineServices::isReportSavedInOffline(const ComponentProtocol& component) {
  try {
    return isComponentSavedInOffline(OfflineComponentMetaTable(), DBManager::shared()->db(), component);
  } catch (const Error&) {
    // False therefore means either that the report is not saved or that the store could not be
    // read; callers cannot tell the two apart.
    return false;
  }
}

// ------------------------------------------------------------------------------------------------
// Apps, sections and components kept offline

AppList OfflineServices::filterAppList(const AppList& appList, const std::vector<Component>& from) {
  // Starts from a full copy so that whatever else the list holds is kept, and only its
  // applications are chosen anew.
  AppList filtered = appList;
  filtered.applications.clear();
  for (const Application& application : appList.applications) {
    for (const Component& component : from) {
      // Link name and workspace must both match, because two workspaces can each have an app with
      // the same link name.
      if (component.application()->appLinkName() == application.appLinkName() &&
          component.application()->workSpaceName() == application.workSpaceName()) {
        filtered.applications.push_back(application);
        // Stops at the first match so that an app is added once however many of its components are
        // kept. With apps A, B, C and components from C, A and A, the result is A, C: the order of
        // the list, not of the components.
        break;
      }
    }
  }
  return filtered;
}

SectionList OfflineServices::filterSectionList(const SectionList& sectionList, const std::vector<Component>& from) {
  std::map<OfflineKey, const Component*> kept;
  // Only the presence of a key is tested later, so a duplicate that overwrites an earlier pointer
  // does no harm. The pointers refer into `from` and are not used after this call.
  for (const Component& component : from) kept[offlineKey(component)] = &component;
  std::vector<Section> sections;
  for (const Section& section : sectionList.sections()) {
    std::vector<Component> components;
    for (const Component& component : section.components()) {
      if (kept.contains(offlineKey(component))) components.push_back(component);
    }
    // A section with nothing left is dropped. If section one holds a and b, section two holds c,
    // and only b is kept, the result is section one with b alone.
    if (components.empty()) continue;
    // The section is built anew with its name, link name, icon and hidden flag, and with the
    // reduced components in place of its own.
    sections.emplace_back(section.sectionName(), section.sectionLinkName(), section.icon(), section.isHidden(),
                          std::move(components));
  }
  SectionList filtered = sectionList;
  filtered.setSections(std::move(sections));
  return filtered;
}

Promise<std::optional<AppList>> OfflineServices::applicationsAvailableInOffline() {
  // Bridges a callback to a promise. The callback only ever fulfils: a list that was not found
  // arrives as an empty optional and not as an error.
  auto [cached, resolver] = Promise<std::optional<AppList>>::pending();
  OMCacheService::fetchAppListFromCache(std::nullopt,
                                        [resolver = resolver](std::optional<AppList> list) { resolver.fulfill(list); });
  return cached.then(defaultQueue(), [](const std::optional<AppList>& list) -> Promise<std::optional<AppList>> {
    // No cached list gives an empty optional, while a cached list with no stored components gives
    // a list without applications. The two cases mean different things to the caller.
    if (!list) return Promise<std::optional<AppList>>::fulfilled(std::nullopt);
    return componentsAvailableInOffline().map(defaultQueue(), [list](const std::vector<Component>& components) {
      return std::optional<AppList>(filterAppList(*list, components));
    });
  });
}

Promise<std::optional<SectionList>> OfflineServices::sectionListAvailableInOffline(const Application& application) {
  auto [cached, resolver] = Promise<std::optional<SectionList>>::pending();
  OMCacheService::fetchSectionListFromCache(
      application, std::nullopt, [resolver = resolver](std::optional<SectionList> list) { resolver.fulfill(list); });
  return cached.then(defaultQueue(),
                     [](const std::optional<SectionList>& list) -> Promise<std::optional<SectionList>> {
                       if (!list) return Promise<std::optional<SectionList>>::fulfilled(std::nullopt);
                       // The components of all applications are fetched, not just this one's.
                       // `filterSectionList` compares workspace and app as well as link name, so a
                       // component of the same name in another app does not match.
                       return componentsAvailableInOffline().map(
                           defaultQueue(), [list](const std::vector<Component>& components) {
                             return std::optional<SectionList>(filterSectionList(*list, components));
                           });
                     });
}

Promise<std::vector<Component>> OfflineServices::componentsAvailableInOffline() {
  return fetchComponentsAvailableInOffline(DBManager::shared());
}

Promise<std::vector<std::pair<FormInfo, std::int64_t>>> OfflineServices::fetchAvailableOfflineForms(
    const Application& application) {
  return fetchAvailableFormsInOfflineWithRecordCount(DBManager::shared(), application);
}

Promise<std::vector<FormInfo>> OfflineServices::fetchAvailableOfflineForms() {
  return fetchAvailableFormsInOffline(DBManager::shared());
}

Promise<std::vector<OfflineComponent>> OfflineServices::getAllOfflineComponents() {
  return omcore::getAllOfflineComponents(DBManager::shared());
}

Promise<std::vector<OfflineComponent>> OfflineServices::getOfflineComponents(const ApplicationProtocol& for_) {
  return omcore::getOfflineComponents(DBManager::shared(), for_.workSpaceName(), for_.appLinkName());
}

Promise<std::vector<OfflineComponent>> OfflineServices::getUnsyncedOfflineComponents() {
  return getUnsyncedComponents(DBManager::shared());
}

Promise<void> OfflineServices::addComponentForOffline(const ComponentProtocol& component, std::string uiJson,
                                                      std::string metaJson) {
  return omcore::addComponentForOffline(DBManager::shared(), component, std::move(uiJson), std::move(metaJson));
}

Promise<void> OfflineServices::migrateAllOfflineComponents() {
  const auto manager = DBManager::shared();
  std::vector<Component> components;
  try {
    components = fetchComponents(OfflineComponentMetaTable(), manager->db());
  } catch (const Error&) {
    // When the registered meta cannot be read, the migration ends as if there were nothing to do.
    // A failure while adding the registrations, by contrast, rejects the promise.
    return Promise<void>::fulfilled();
  }
  // Only names without a registration are added: a registration the host or a download made keeps
  // its UI text, meta, offline-capable flag and last sync time.
  if (components.empty()) return Promise<void>::fulfilled();
  return addMissingComponentsForOffline(manager, components).map(defaultQueue(), [](std::int64_t) {});
}

Promise<void> OfflineServices::deleteComponentFromOffline(const OfflineComponent& offlineComponent) {
  // Everything that is not a report takes the form path, which opens the stored form before it
  // removes anything.
  if (offlineComponent.type() != ComponentType::report) return deleteFormComponentFromOffline(offlineComponent);
  const auto manager = DBManager::shared();
  // The steps below run after this call may have returned, so they share one copy instead of the
  // caller's reference.
  const auto report = std::make_shared<const OfflineComponent>(offlineComponent);
  // One after another, so the promise tells of every part of the report: its registration by
  // names (none left is no failure), the registration of its id, then its saved data and meta.
  // The meta goes last, as a form's does: a failed step can be retried from it (a migration
  // registers it again). Last, too, the removal gives the records' space back and empties the log
  // (`removeSavedReport`), so nothing is written after it.
  return omcore::deleteComponent(manager, *report)
      .recover(defaultQueue(),
               [](const Error& error) {
                 // Rethrowing any other error rejects the chain at this point, so the later steps
                 // are skipped and the saved data and meta stay in place for another try.
                 if (!isNoRecordFound(error)) throw error;
               })
      .then(defaultQueue(), [manager, id = report->id()] { return manager->deleteComponentFromOffline(id); })
      .then(defaultQueue(), [manager, report] { return removeSavedReport(manager, report); })
      .map(defaultQueue(), [](bool) {});
}

// Opens the stored form first, since the tables to remove are worked out from it, then deletes
// those tables, the registration and the meta in that order. If the form cannot be opened, the
// promise rejects and nothing has been removed.
Promise<void> OfflineServices::deleteFormComponentFromOffline(const OfflineComponent& offlineComponent) {
  const auto manager = DBManager::shared();
  return onDefaultQueue([offlineComponent] {
           return fetchOfflineForm(FormInfo(offlineComponent.linkName(), offlineComponent.displayName(),
                                            offlineComponent.appLinkName(), offlineComponent.workSpaceName(),
                                            std::nullopt, offlineComponent.environmentInfo()));
         })
      .then(defaultQueue(),
            [](const Form& form) {
              // Created with an empty weak pointer, so there is no protocol object for it to
              // report to.
              const auto service = std::make_shared<OfflineFormService>(form, std::weak_ptr<OfflineFormServiceProtocol>());
              // The empty continuation exists for its capture: it holds the service alive until
              // the deletion of the tables has finished, as the local pointer goes away when this
              // closure returns.
              return service->deleteFormRelatedTables().then(defaultQueue(), [service] {});
            })
      .then(defaultQueue(), [manager, id = offlineComponent.id()] { return manager->deleteComponentFromOffline(id); })
      .then(defaultQueue(), [manager, offlineComponent] {
        // Its meta goes last: a stored meta is what lists a form as available offline and what
        // a migration registers again, so a removed form must not leave one behind. Kept until
        // the tables and the registration are gone, a failed step can be retried from it.
        manager->db().transaction(TransactionMode::exclusive,
                                  [&] { removeMeta(OfflineComponentMetaTable(), manager->db(), offlineComponent); });
      });
}

Promise<void> OfflineServices::deleteComponent(const ComponentProtocol& component) {
  // An error reaches the caller unchanged, including the one for no record found, which
  // `deleteComponentFromOffline` ignores.
  return omcore::deleteComponent(DBManager::shared(), component);
}

void OfflineServices::cleanUpOfflineComponents() { DBManager::shared()->removeDuplicatedComponents(); }

// ------------------------------------------------------------------------------------------------
// Notifications

void OfflineServices::register_(OfflineEntiresNotification notification, const void* observer,
                                NotificationCenter::Handler handler) {
  // The centre is called before the lock is taken, so this mutex is never held while the centre
  // does its own work. A notification posted in between may reach the handler before its token is
  // stored.
  NotificationObserver token =
      NotificationCenter::defaultCenter().addObserver(std::string(notificationName(notification)), std::move(handler));
  Registrations& all = registrations();
  const std::lock_guard lock(all.mutex);
  all.observers.emplace(std::make_pair(observer, notification), std::move(token));
}

// Removes every registration made for this observer and case, including repeated ones. A pair that
// was not registered gives an empty range, and the call does nothing.
void OfflineServices::unRegister(OfflineEntiresNotification notification, const void* observer) {
  std::vector<NotificationObserver> removed;
  {
    Registrations& all = registrations();
    const std::lock_guard lock(all.mutex);
    auto [first, last] = all.observers.equal_range(std::make_pair(observer, notification));
    // The tokens are moved out before the entries are erased, so they outlive the lock and can be
    // removed after it.
    for (auto it = first; it != last; ++it) removed.push_back(std::move(it->second));
    all.observers.erase(first, last);
  }
  // Outside the lock: removing waits for a delivery in progress, whose handler may register.
  for (NotificationObserver& token : removed) token.remove();
}

}  // namespace omcore
