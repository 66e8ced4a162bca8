/*
 * Keeps the process-wide set of readers in one guarded setting, built on first use; installing
 * replaces the whole set, and callers work on a copy.
 */
#include "omcore/form/definition/FormLayerParsers.h"

#include <utility>

#include "omcore/platform/internal/GuardedSetting.h"

namespace omcore {
namespace {

detail::GuardedSetting<FormLayerParsers>& installedParsers() {
  static detail::GuardedSetting<FormLayerParsers> setting;
  return setting;
}

}  // namespace

void installFormLayerParsers(FormLayerParsers parsers) { installedParsers().set(std::move(parsers)); }

FormLayerParsers installedFormLayerParsers() { return installedParsers().get(); }

}  // namespace omcore
