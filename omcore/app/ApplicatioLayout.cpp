/*
 * Gives each navigation layout a fixed text.
 */
#include "omcore/app/ApplicatioLayout.h"

namespace omcore {

std::string_view caseName(ApplicatioLayout layout) noexcept {
  switch (layout) {
    case ApplicatioLayout::oneColumnPlain: return "oneColumnPlain";
    case ApplicatioLayout::oneColumnCard: return "oneColumnCard";
    case ApplicatioLayout::slidingPane: return "slidingPane";
    case ApplicatioLayout::bottomBar: return "bottomBar";
    case ApplicatioLayout::oneComponent: return "oneComponent";
  }
  // Reached only by a value outside the enum, for instance from a cast; the switch covers the
  // named cases.
  return "oneColumnCard";
}

}  // namespace omcore
