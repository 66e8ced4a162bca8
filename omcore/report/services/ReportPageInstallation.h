#pragma once

#include "omcore/platform/Export.h"

namespace omcore {

/// Installs this layer's pivot-URL request (`PivotComponentAPIService`) as the HTML normaliser's
/// default pivot fetcher (`HTMLNormalizer::setDefaultPivotUrlFetcher`; pages sit below reports).
/// `Mintara::configure` calls it; a host that rewrites pages without configuring the library
/// calls it once itself. Safe to call again.
OMCORE_API void installReportsIntoPages();

}  // namespace omcore
