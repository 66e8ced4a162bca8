#include "omcore/offline/OfflineFormService.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/app/FormInfo.h"
#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/OfflineLookupData.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/form/request/OfflineDynamicLookupAPIService.h"
#include "omcore/lookup/AdvancedLookupLocalSearch.h"
#include "omcore/lookup/LookUpDisplayFieldAPIService.h"
#include "omcore/offline/FormOfflineTable.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/URLError.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/internal/GeneratedTables.h"
#include "omcore/storage/internal/SpaceGivenBack.h"

namespace omcore {
namespace {

// What a step answers once the download has stopped: nothing was cancelled on the wire, the step
// just did not start.
Error downloadStoppedError() { return Error(URLError{URLError::cancelled, "The offline download has stopped", ""}); }

// What the download or removal dropped goes back to the file system and the log is emptied
// (`DBManager::reclaimSpace`), before the end is told; a failure to is only a warning.
Promise<void> lookupSpaceReclaimed() { return detail::spaceGivenBack(DBManager::shared(), "offline", "lookup data"); }

// Every lookup-data and display-field table recorded as the form's goes, found by the record
// alone: whichever field, definition or earlier save made it, and whether or not a crash kept the
// save that made it from ending. Queued on the database at once, in one transaction.
Promise<void> recordedLookupTablesDropped(const Form& form) {
  const auto owner = detail::TableOwner::form(form.workSpaceName, form.appLinkName, form.linkName());
  return DBManager::shared()
      ->database()
      .transaction(TransactionMode::immediate,
                   [owner](SQLiteConnection& connection) {
                     for (const auto kind : {detail::GeneratedTableKind::lookupData,
                                             detail::GeneratedTableKind::displayCriteria}) {
                       (void)detail::GeneratedTableOwners::dropAllOwned(connection, kind, owner);
                     }
                   })
      .map([] {});
}

}  // namespace

DispatchQueue CustomQueue::dispatchQueue() {
  static const DispatchQueue queue = DispatchQueue::serial("OfflineDownloadQueue", DispatchQueue::QoS::utility);
  return queue;
}

OfflineFormServiceProtocol::~OfflineFormServiceProtocol() = default;

OfflineFormService::OfflineFormService(Form form, std::weak_ptr<OfflineFormServiceProtocol> delegate)
    : form_(std::move(form)),
      componentLinkName_(form_.linkName()),
      appLinkName_(form_.appLinkName),
      limits_(OfflineDynamicLookupAPIService::limits()),
      delegate_(std::move(delegate)) {}

std::shared_ptr<OfflineFormServiceProtocol> OfflineFormService::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void OfflineFormService::setDelegate(std::weak_ptr<OfflineFormServiceProtocol> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

void OfflineFormService::terminate() noexcept { state_.store(OfflineFormAPIState::terminate); }

bool OfflineFormService::checkDynamicLookupField(const FieldProtocol& field) {
  const auto* choice = dynamic_cast<const ChoiceFieldProtocol*>(&field);
  return choice != nullptr && choice->isLookupField;
}

bool OfflineFormService::checkDynamicLookupField(const Field& field) { return checkDynamicLookupField(*field); }

std::pair<std::vector<FieldAccessPath>, std::vector<FieldAccessPath>> OfflineFormService::getLookupFields() const {
  std::vector<FieldAccessPath> lookups;
  std::vector<FieldAccessPath> advanced;
  for (const Field& field : form_.fields()) {
    if (const auto* choice = field.typeCast<ChoiceFieldProtocol>()) {
      if (!choice->isLookupField) continue;
      lookups.push_back(FieldAccessPath::field(field->linkName()));
      if (choice->enableAdvancedLookupSearch) advanced.push_back(lookups.back());
    } else if (const auto* subform = field.typeCast<SubFormField>()) {
      for (const Field& templateField : subform->fields) {
        if (!checkDynamicLookupField(templateField)) continue;
        lookups.push_back(FieldAccessPath::subFormField(field->linkName(), "", templateField->linkName()));
        if (templateField.typeCast<ChoiceFieldProtocol>()->enableAdvancedLookupSearch) {
          advanced.push_back(lookups.back());
        }
      }
    }
  }
  return {std::move(lookups), std::move(advanced)};
}

// ------------------------------------------------------------------------------------------------
// Removing the form's tables

Promise<void> OfflineFormService::deleteDynamicLookupTable(const FieldAccessPath& fieldAccessPath) const {
  const auto table = DynamicLookupTableName::forField(form_, fieldAccessPath);
  if (!table) return Promise<void>::rejected(Error(FormError::offlineError("Invalid Table Name")));
  // Only the form's own table goes: a namesake of another component or of the library stays.
  return DBManager::shared()
      ->database()
      .perform([table = *table, owner = detail::TableOwner::form(form_.workSpaceName, form_.appLinkName,
                                                                 form_.linkName())](SQLiteConnection& connection) {
        detail::GeneratedTableOwners::dropOwned(connection, table, owner);
      })
      .map([] {});
}

Promise<void> OfflineFormService::deleteFormRelatedTables() const {
  const auto [lookups, advanced] = getLookupFields();
  const auto manager = DBManager::shared();
  std::vector<Promise<void>> deletions;
  for (const auto& path : lookups) deletions.push_back(deleteDynamicLookupTable(path));
  const FormComponent component = form_.component();
  for (const auto& path : advanced) deletions.push_back(deleteStoredAdvanceLookUptable(manager, component, path, ""));
  deletions.push_back(FormOfflineTable(manager).deleteFormRecordTable(form_));
  // Last on the database's queue: what the fields above did not name (a table of a field an
  // earlier definition had) goes too.
  deletions.push_back(recordedLookupTablesDropped(form_));
  return all(std::move(deletions))
      .then([] { return lookupSpaceReclaimed(); })
      .map(CustomQueue::dispatchQueue(), [] {});
}

// ------------------------------------------------------------------------------------------------
// The download

void OfflineFormService::report(ReportCall call) const {
  // The delegate is looked up when the report runs: one released meanwhile hears nothing.
  DispatchQueue::main().async([self = shared_from_this(), call = std::move(call)] {
    const auto delegate = self->delegate();
    if (!delegate) return;
    const Application application(self->form_.workSpaceName, self->appLinkName_);
    call(*delegate, application, self->componentLinkName_);
  });
}

bool OfflineFormService::claimOutcome(Outcome outcome) noexcept {
  Outcome expected = Outcome::none;
  return outcome_.compare_exchange_strong(expected, outcome);
}

bool OfflineFormService::noticeStop() {
  if (state() == OfflineFormAPIState::terminate) {
    sendTerminationDelegate();
    return true;
  }
  return outcome_.load() != Outcome::none;
}

bool OfflineFormService::stopping() const noexcept {
  return state() == OfflineFormAPIState::terminate || outcome_.load() != Outcome::none;
}

template <class T>
Promise<T> OfflineFormService::storeUnlessStopped(const std::function<Promise<T>()>& store) {
  {
    // With the end's lock: a store is either queued on the database before an end's drop, which
    // then takes its table, or not queued at all.
    std::lock_guard lock(endMutex_);
    if (!stopping()) return store();
  }
  noticeStop();
  return Promise<T>::rejected(downloadStoppedError());
}

std::optional<Error> OfflineFormService::admitPage(const CSVModel& page, std::int64_t fieldRowsBefore) {
  const std::int64_t added = OfflineDynamicLookupAPIService::amountOf(page).bytes;
  std::int64_t formBytes = storedBytes_.load();
  for (;;) {
    // The rows are the field's, the bytes the whole form's: fields run side by side, so the bytes
    // are counted once the page passes, before it is stored.
    if (auto refused = OfflineDynamicLookupAPIService::pageBeyondBounds(
            page, {.rows = fieldRowsBefore, .bytes = formBytes}, limits_)) {
      return refused;
    }
    if (storedBytes_.compare_exchange_weak(formBytes, formBytes + added)) return std::nullopt;
  }
}

void OfflineFormService::getDynamicLookupFields() {
  if (started_.exchange(true)) return;
  auto self = shared_from_this();
  const auto [lookups, advanced] = getLookupFields();
  const auto count = static_cast<std::int64_t>(lookups.size() + advanced.size());
  report([count](OfflineFormServiceProtocol& delegate, const Application& application, const std::string& form) {
    delegate.offlineDownloadStarted(application, form, count);
  });
  std::vector<Promise<void>> fields;
  for (const auto& path : lookups) {
    if (noticeStop()) break;
    fields.push_back(makeOfflineChoiceFetch(form_, path, 0));
  }
  for (const auto& path : advanced) {
    if (noticeStop()) break;
    fields.push_back(fetchOfflineAdvanceLookupDisplayFields(form_, path));
  }
  // A failure or a termination has been reported where it happened.
  all(std::move(fields)).map(CustomQueue::dispatchQueue(), [self] { self->downloadEnded(); }).discardResult();
}

void OfflineFormService::downloadEnded() {
  if (noticeStop()) return;
  if (!claimOutcome(Outcome::completed)) return;
  auto self = shared_from_this();
  lookupSpaceReclaimed()
      .always([self] {
        self->report([](OfflineFormServiceProtocol& delegate, const Application& application, const std::string& form) {
          delegate.offlineDownloadCompleted(application, form);
        });
      })
      .discardResult();
}

Promise<void> OfflineFormService::makeOfflineChoiceFetch(const Form& form, const FieldAccessPath& fieldAccessPath,
                                                         std::int64_t startIndex) {
  return fetchOptions(form, fieldAccessPath, startIndex, 0);
}

Promise<void> OfflineFormService::fetchOptions(const Form& form, const FieldAccessPath& fieldAccessPath,
                                               std::int64_t startIndex, std::int64_t rowsBefore) {
  if (noticeStop()) return Promise<void>::rejected(downloadStoppedError());
  auto self = shared_from_this();
  return OfflineDynamicLookupAPIService(form, startIndex, FormAccessType::liveForm, fieldAccessPath)
      .execute()
      .catchError([self, form](const Error& error) {
        if (!self->noticeStop()) self->errorWhileStoring(form, error);
      })
      .then(CustomQueue::dispatchQueue(),
            [self, form, fieldAccessPath, startIndex, rowsBefore](const CSVModel& page) -> Promise<void> {
              if (self->noticeStop()) return Promise<void>::rejected(downloadStoppedError());
              if (auto refused = self->admitPage(page, rowsBefore)) {
                return self->refuseOptions(form, *refused);
              }
              const auto rows = static_cast<std::int64_t>(page.values.size());
              const std::int64_t stored = rowsBefore + rows;
              const bool last = rows < OfflineDynamicLookupAPIService::pageSize;
              LookupFieldDetails details;
              if (const auto field = form.getField(fieldAccessPath)) {
                if (const auto* choice = field->typeCast<ChoiceFieldProtocol>()) details = choice->criteriaFieldDetails;
              }
              return self
                  ->storeUnlessStopped<void>([&] {
                    return save(DBManager::shared(), form, fieldAccessPath, page, details, startIndex);
                  })
                  .catchError([self, form](const Error& error) {
                    if (!self->noticeStop()) self->errorWhileStoring(form, error);
                  })
                  .then(CustomQueue::dispatchQueue(),
                        [self, form, fieldAccessPath, startIndex, last, stored]() -> Promise<void> {
                    // A field whose table an end is dropping is not reported as downloaded.
                    if (self->noticeStop()) return Promise<void>::rejected(downloadStoppedError());
                    if (!last) {
                      return self->fetchOptions(form, fieldAccessPath,
                                                OfflineDynamicLookupAPIService::nextStartIndex(startIndex), stored);
                    }
                    self->report([](OfflineFormServiceProtocol& delegate, const Application& application,
                                    const std::string& formLinkName) {
                      delegate.offlineLookupFieldDownloaded(application, formLinkName);
                    });
                    return Promise<void>::fulfilled();
                  });
            });
}

Promise<void> OfflineFormService::refuseOptions(const Form& form, const Error& error) {
  // The field's table goes with the others' at the end, before the failure is told.
  if (!noticeStop()) errorWhileStoring(form, error);
  return Promise<void>::rejected(error);
}

Promise<void> OfflineFormService::fetchOfflineAdvanceLookupDisplayFields(const Form& form,
                                                                          const FieldAccessPath& fieldAccessPath) {
  if (noticeStop()) return Promise<void>::rejected(downloadStoppedError());
  auto self = shared_from_this();
  const FormComponent component = form.component();
  return LookUpDisplayFieldAPIService(std::nullopt, std::nullopt, component, FormAccessType::liveForm, fieldAccessPath,
                                      std::nullopt)
      .executeData()
      .then(CustomQueue::dispatchQueue(),
            [self, component, fieldAccessPath](const Data& data) -> Promise<bool> {
              return self->storeUnlessStopped<bool>([&] {
                return storeDisplayCriteriaJsonOffline(DBManager::shared(), component, fieldAccessPath, data, "");
              });
            })
      .map([](bool stored) {
        if (!stored) throw Error(FormError::invalidData());
      })
      .catchError([self, form](const Error& error) {
        if (!self->noticeStop()) self->errorWhileStoring(form, error);
      });
}

Promise<void> OfflineFormService::endRegistration(const Form& form) const {
  const auto manager = DBManager::shared();
  std::string entryTable;
  try {
    entryTable = FormOfflineTable::getTableName(form);
  } catch (const Error&) {
    // A form whose names make no entry table holds no entries.
    return deleteComponent(manager, form.component());
  }
  return manager
      ->keepOfflineRegistrationWhileEntriesWait(form.workSpaceName, form.appLinkName, form.linkName(),
                                                std::move(entryTable))
      .map([](bool) {});
}

void OfflineFormService::endUnfinished(Outcome outcome, const Form& form, ReportCall call) {
  std::optional<Promise<void>> dropped;
  {
    // Claimed and the drop queued under the stores' lock: every store queued before it goes with
    // it, every later one is refused.
    std::lock_guard lock(endMutex_);
    if (!claimOutcome(outcome)) return;
    try {
      dropped = recordedLookupTablesDropped(form);
    } catch (const Error& error) {
      dropped = Promise<void>::rejected(error);
    }
  }
  auto self = shared_from_this();
  // In this order: the tables before the registration, so that a process that dies in between
  // leaves a form still listed as kept offline, whose removal finds them; the space given back,
  // then the one report, so the host finds the files no larger than before the download.
  dropped
      ->recover([](const Error& error) {
        detail::warn("offline", "the lookup data of a download that ended could not be dropped: " + error.description());
      })
      .then([self, form] { return self->endRegistration(form).recover([](const Error&) {}); })
      .then([] { return lookupSpaceReclaimed(); })
      .always([self, call = std::move(call)] { self->report(call); })
      .discardResult();
}

void OfflineFormService::errorWhileStoring(const Form& form, const Error& error) {
  // Reported once the tables are gone and the registration is too (or marked, or could not be):
  // a host that looks on the report sees the form no longer kept offline, or kept but not
  // refreshed, and none of its lookup data.
  endUnfinished(Outcome::failed, form,
                [error](OfflineFormServiceProtocol& delegate, const Application& application,
                        const std::string& formLinkName) {
                  delegate.offlineDownloadFailed(application, formLinkName, error);
                });
}

void OfflineFormService::sendTerminationDelegate() {
  endUnfinished(Outcome::terminated, form_,
                [](OfflineFormServiceProtocol& delegate, const Application& application,
                   const std::string& formLinkName) {
                  delegate.offlineDownloadTerminated(application, formLinkName);
                });
}

// ------------------------------------------------------------------------------------------------
// What storage reads of a stored form

void installOfflineFormsIntoStorage() {
  detail::installStoredFormAdvancedLookupFields([](const detail::TableOwner& owner, const Data& stored) {
    JSON reply = toJsonDict(stored);
    const auto meta = reply.find("meta");
    if (meta == reply.end() || !meta->is_object()) throw Error(ParsingError::valueNotFound("meta"));
    // Only the fields name tables; the rules and buttons have readers of their own, which may
    // refuse what the fields do not care about (rules without an installed rule parser).
    meta->erase("rules");
    meta->erase("buttons");
    const FormInfo component(owner.linkName, owner.linkName, owner.appLinkName, owner.appOwner, std::nullopt,
                             std::nullopt);
    const Form form = FormParser()
                          .readFormDefinition(std::nullopt, JSONDictionary(std::move(*meta)), FormAccessType::liveForm,
                                              component, std::nullopt, false)
                          .form;
    std::vector<std::string> fields;
    for (const auto& path : OfflineFormService(form, {}).getLookupFields().second) {
      fields.push_back(FieldAccessPath::getLinkNameForV2(path));
    }
    return fields;
  });
}

}  // namespace omcore
