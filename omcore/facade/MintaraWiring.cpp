#include <string>

#include "omcore/core/SDKManager.h"
#include "omcore/facade/Mintara.h"
#include "omcore/facade/internal/MintaraWiring.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/storage/DatabaseStartUp.h"

// Start-up lives above every layer it starts, so it calls each one directly: nothing registers
// itself from a static initialiser, and a host that links the library statically needs no
// whole-archive option to keep the database's start-up.

namespace omcore {

namespace detail {

namespace {

// Start-up reports nothing to the host: a failing storage step goes to the diagnostics, and the
// framework goes on (requests fail on their own if the database is really needed).
template <class Step>
void runStorageStep(const char* what, const Step& step) {
  try {
    step();
  } catch (...) {
    exported::reportCurrentException("start-up", std::string(what) + " failed");
  }
}

}  // namespace

StartUpSteps libraryStartUpSteps() {
  return StartUpSteps{
      .installDelegate = [](std::shared_ptr<OMCoreFrameworkDelegate> delegate) { SDKManager::configure(std::move(delegate)); },
      .startStorage = [] { DatabaseStartUp::start(); },
      .flushStorage = [] { DatabaseStartUp::flush(); },
  };
}

void configure(const StartUpSteps& steps, std::shared_ptr<OMCoreFrameworkDelegate> delegate) {
  steps.installDelegate(std::move(delegate));
  runStorageStep("database start-up", steps.startStorage);
}

void flush(const StartUpSteps& steps) { runStorageStep("database flush", steps.flushStorage); }

}  // namespace detail

void Mintara::configure(std::shared_ptr<OMCoreFrameworkDelegate> delegate) {
  detail::configure(detail::libraryStartUpSteps(), std::move(delegate));
}

void Mintara::flush() { detail::flush(detail::libraryStartUpSteps()); }

}  // namespace omcore
