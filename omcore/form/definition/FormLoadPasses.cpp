#include "omcore/form/definition/FormLoadPasses.h"

#include <mutex>
#include <utility>

#include "omcore/form/model/Form.h"

namespace omcore {
namespace {

struct InstalledCRMFetch {
  std::mutex mutex;
  InitialCRMFieldChoiceFetch fetch;
};

InstalledCRMFetch& installedCRMFetchRecord() {
  static InstalledCRMFetch record;
  return record;
}

}  // namespace

void installInitialCRMFieldChoiceFetch(InitialCRMFieldChoiceFetch fetch) {
  auto& record = installedCRMFetchRecord();
  std::lock_guard lock(record.mutex);
  record.fetch = std::move(fetch);
}

InitialCRMFieldChoiceFetch installedInitialCRMFieldChoiceFetch() {
  auto& record = installedCRMFetchRecord();
  std::lock_guard lock(record.mutex);
  return record.fetch;
}

}  // namespace omcore
