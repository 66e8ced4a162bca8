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
  return all(std::move(deletions))
      .then([] { return lookupSpaceReclaimed(); })
      .map(CustomQueue::dispatchQueue(), [] {});
}

// ------------------------------------------------------------------------------------------------
// The download

void OfflineFormService::report(
    std::function<void(OfflineFormServiceProtocol&, const Application&, const std::string&)> call) const {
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
  return fetchOptions(form, fieldAccessPath, startIndex, {});
}

Promise<void> OfflineFormService::fetchOptions(const Form& form, const FieldAccessPath& fieldAccessPath,
                                               std::int64_t startIndex,
                                               OfflineDynamicLookupAPIService::Amount storedBefore) {
  if (noticeStop()) return Promise<void>::rejected(downloadStoppedError());
  auto self = shared_from_this();
  return OfflineDynamicLookupAPIService(form, startIndex, FormAccessType::liveForm, fieldAccessPath)
      .execute()
      .catchError([self, form](const Error& error) {
        if (!self->noticeStop()) self->errorWhileStoring(form, error);
      })
      .then(CustomQueue::dispatchQueue(),
            [self, form, fieldAccessPath, startIndex, storedBefore](const CSVModel& page) -> Promise<void> {
              if (self->noticeStop()) return Promise<void>::rejected(downloadStoppedError());
              if (auto refused = OfflineDynamicLookupAPIService::pageBeyondBounds(page, storedBefore, self->limits_)) {
                return self->refuseOptions(form, fieldAccessPath, *refused);
              }
              const auto added = OfflineDynamicLookupAPIService::amountOf(page);
              const OfflineDynamicLookupAPIService::Amount stored{.rows = storedBefore.rows + added.rows,
                                                                 .bytes = storedBefore.bytes + added.bytes};
              const bool last = added.rows < OfflineDynamicLookupAPIService::pageSize;
              LookupFieldDetails details;
              if (const auto field = form.getField(fieldAccessPath)) {
                if (const auto* choice = field->typeCast<ChoiceFieldProtocol>()) details = choice->criteriaFieldDetails;
              }
              return save(DBManager::shared(), form, fieldAccessPath, page, details, startIndex)
                  .catchError([self, form](const Error& error) {
                    if (!self->noticeStop()) self->errorWhileStoring(form, error);
                  })
                  .then(CustomQueue::dispatchQueue(),
                        [self, form, fieldAccessPath, startIndex, last, stored]() -> Promise<void> {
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

Promise<void> OfflineFormService::refuseOptions(const Form& form, const FieldAccessPath& fieldAccessPath,
                                                const Error& error) {
  auto self = shared_from_this();
  // The field's table goes before the failure is told, so a host that looks on the report finds
  // none of the options of a download it was told had failed.
  return deleteDynamicLookupTable(fieldAccessPath)
      .always(CustomQueue::dispatchQueue(),
              [self, form, error] {
                if (!self->noticeStop()) self->errorWhileStoring(form, error);
              })
      .then(CustomQueue::dispatchQueue(), [error]() -> Promise<void> { return Promise<void>::rejected(error); });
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
              if (self->noticeStop()) return Promise<bool>::rejected(downloadStoppedError());
              return storeDisplayCriteriaJsonOffline(DBManager::shared(), component, fieldAccessPath, data, "");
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

void OfflineFormService::errorWhileStoring(const Form& form, const Error& error) {
  if (!claimOutcome(Outcome::failed)) return;
  auto self = shared_from_this();
  // Reported once the registration is gone or marked (or could not be): a host that looks at the
  // registry on the report sees the form no longer kept offline, or kept but not refreshed.
  endRegistration(form)
      .recover([](const Error&) {})
      .then([] { return lookupSpaceReclaimed(); })
      .always([self, error] {
        self->report([error](OfflineFormServiceProtocol& delegate, const Application& application,
                             const std::string& formLinkName) {
          delegate.offlineDownloadFailed(application, formLinkName, error);
        });
      })
      .discardResult();
}

void OfflineFormService::sendTerminationDelegate() {
  if (!claimOutcome(Outcome::terminated)) return;
  auto self = shared_from_this();
  endRegistration(form_)
      .recover([](const Error&) {})
      .then([] { return lookupSpaceReclaimed(); })
      .always([self] {
        self->report([](OfflineFormServiceProtocol& delegate, const Application& application,
                        const std::string& formLinkName) {
          delegate.offlineDownloadTerminated(application, formLinkName);
        });
      })
      .discardResult();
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
