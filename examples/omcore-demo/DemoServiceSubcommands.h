#pragma once

// The entries of the subcommand table for the page services (DemoPageServices.cpp) and a record's
// media as a form opened for the record downloads it (DemoRecordMedia.cpp).

#include <vector>

#include "examples/omcore-demo/DemoCommandTable.h"
#include "examples/omcore-demo/DemoOptions.h"

namespace omcore::demo {

/// page-data, page-button, page-image and page-ar.
std::vector<DemoSubcommand> pageServiceSubcommands();
/// record-media.
DemoSubcommand recordMediaSubcommand();

}  // namespace omcore::demo
