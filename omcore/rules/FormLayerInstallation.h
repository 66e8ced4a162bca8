#pragma once

#include "omcore/platform/Export.h"

namespace omcore {

/// Installs this layer's readers into the form readers (`installFormLayerParsers`): the criteria
/// parser for lookup filters. `Mintara::configure` calls it; a host that reads forms without
/// configuring the library calls it once itself. Safe to call again.
OMCORE_API void installRulesIntoFormLayer();

}  // namespace omcore
