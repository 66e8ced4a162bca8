#include <cstdint>
#include <mutex>
#include <string>

#include "omcore/ai/AIWorkFlowInstallation.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/facade/Mintara.h"
#include "omcore/facade/internal/MintaraWiring.h"
#include "omcore/lookup/AdvancedLookupLocalSearch.h"
#include "omcore/lookup/LookupWorkFlowInstallation.h"
#include "omcore/offline/OfflineFormService.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/report/services/ReportPageInstallation.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "omcore/storage/DatabaseStartUp.h"
#include "omcore/workflow/ScriptWorkFlowFollowUps.h"
#include "omcore/core/internal/NotConfigured.h"

// Start-up lives above every layer it starts, so it calls each one directly: nothing registers
// itself from a static initialiser, and a host that links the library statically needs no
// whole-archive option to keep the database's start-up.

namespace omcore {

namespace detail {

namespace {

// Start-up never throws at the host: a failing storage step goes to the diagnostics, and the
// framework goes on (requests fail on their own if the database is really needed).
template <class Step>
void runStorageStep(const char* what, const Step& step) {
  try {
    step();
  } catch (...) {
    exported::reportCurrentException("start-up", std::string(what) + " failed");
  }
}

// The start-up of the last `configure`. A start-up that a later `configure` replaced no longer
// changes the status when it ends.
struct StartUpRecord {
  std::mutex mutex;
  std::uint64_t generation = 0;
  Mintara::StartUpStatus status;
  std::optional<Promise<void>> finished;
};

StartUpRecord& startUpRecord() {
  static auto* record = new StartUpRecord();  // never destroyed: start-up may end while the process exits
  return *record;
}

void finishStartUp(std::uint64_t generation, std::optional<Error> failure) {
  auto& record = startUpRecord();
  std::lock_guard lock(record.mutex);
  if (record.generation != generation) return;
  record.status.state = failure ? Mintara::StartUpStatus::State::failed : Mintara::StartUpStatus::State::succeeded;
  record.status.error = std::move(failure);
}

}  // namespace

StartUpSteps libraryStartUpSteps() {
  return StartUpSteps{
      .installDelegate = [](std::shared_ptr<OMCoreFrameworkDelegate> delegate) {
        return SDKManager::configure(std::move(delegate));
      },
      .startStorage = [] { return DatabaseStartUp::start(); },
      .flushStorage = [] { DatabaseStartUp::flush(); },
  };
}

std::optional<Error> configure(const StartUpSteps& steps, std::shared_ptr<OMCoreFrameworkDelegate> delegate) {
  std::optional<Error> unusableSetting = steps.installDelegate(std::move(delegate));

  std::uint64_t generation = 0;
  {
    auto& record = startUpRecord();
    std::lock_guard lock(record.mutex);
    generation = ++record.generation;
    record.status = Mintara::StartUpStatus{Mintara::StartUpStatus::State::starting, std::nullopt};
  }

  std::optional<Promise<void>> started;
  bool reported = false;
  try {
    started = steps.startStorage();
  } catch (...) {
    // Said at once: a step that throws has failed before configure returns.
    Error failure = exported::errorFromCurrentException();
    warn("start-up", "database start-up failed: " + failure.description());
    reported = true;
    started = Promise<void>::rejected(std::move(failure));
  }
  // The status changes before the promise the host may wait on settles, so a host that waited
  // reads the final status.
  auto finished = started
                      ->map(DispatchQueue::global(), [generation] { finishStartUp(generation, std::nullopt); })
                      .catchError(DispatchQueue::global(), [generation, reported](const Error& failure) {
                        if (!reported) warn("start-up", "database start-up failed: " + failure.description());
                        finishStartUp(generation, failure);
                      });
  auto& record = startUpRecord();
  std::lock_guard lock(record.mutex);
  if (record.generation == generation) record.finished = std::move(finished);
  return unusableSetting;
}

void flush(const StartUpSteps& steps) { runStorageStep("database flush", steps.flushStorage); }

Mintara::StartUpStatus startUpStatus() {
  auto& record = startUpRecord();
  std::lock_guard lock(record.mutex);
  return record.status;
}

Promise<void> startedUp() {
  auto& record = startUpRecord();
  std::lock_guard lock(record.mutex);
  if (record.finished) return *record.finished;
  return Promise<void>::rejected(notConfigured());
}

}  // namespace detail

std::optional<Error> Mintara::configure(std::shared_ptr<OMCoreFrameworkDelegate> delegate) {
  installRulesIntoFormLayer();
  installReportsIntoPages();
  // The chained script runs first, then the lookups' runs in front of them, then the AI runs in
  // front of both; once the AI runs are there, every layer is (the lookups find themselves).
  if (!std::dynamic_pointer_cast<AIWorkFlowFollowUps>(installedWorkFlowFollowUps())) installScriptsIntoWorkFlow();
  installLookupsIntoWorkFlow();
  installAIIntoWorkFlow();
  // The advanced-lookup rows of script replies and submit replies go to the device's tables.
  installAdvancedLookupTables();
  // Before the database starts: its first open reads the advanced-lookup fields of stored forms.
  installOfflineFormsIntoStorage();
  return detail::configure(detail::libraryStartUpSteps(), std::move(delegate));
}

void Mintara::flush() { detail::flush(detail::libraryStartUpSteps()); }

Mintara::StartUpStatus Mintara::startUpStatus() { return detail::startUpStatus(); }

Promise<void> Mintara::startedUp() { return detail::startedUp(); }

}  // namespace omcore
