/*
 * Keeps the installed CRM choice fetch in one guarded setting, built on first use by whichever of
 * the two functions runs first, so it needs no set-up call before them.
 */
#include "omcore/form/definition/FormLoadPasses.h"

#include <utility>

#include "omcore/form/model/Form.h"
#include "omcore/platform/internal/GuardedSetting.h"

namespace omcore {
namespace {

detail::GuardedSetting<InitialCRMFieldChoiceFetch>& installedCRMFetch() {
  static detail::GuardedSetting<InitialCRMFieldChoiceFetch> setting;
  return setting;
}

}  // namespace

void installInitialCRMFieldChoiceFetch(InitialCRMFieldChoiceFetch fetch) { installedCRMFetch().set(std::move(fetch)); }

InitialCRMFieldChoiceFetch installedInitialCRMFieldChoiceFetch() { return installedCRMFetch().get(); }

}  // namespace omcore
