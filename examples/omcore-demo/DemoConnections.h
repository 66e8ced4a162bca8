#pragma once

// `connections W APP [NAME] [--reuse ID [--auth-name TEXT]]`: an app's connections through the
// application façade, and what one of them is used by and may be authorised with.

#include <vector>

#include "examples/omcore-demo/DemoCommandTable.h"
#include "examples/omcore-demo/DemoOptions.h"
#include "omcore/collaboration/AuthorizeConnection.h"
#include "omcore/platform/JSON.h"

namespace omcore::demo {

/// Every member a host can read, as `--json` shows it: the app as its two names, the kinds as
/// their case names, `permitAuth` as {"allowed", "reason"}, a component's parent as a component.
JSON connectionJSON(const AuthorizeConnection& connection);
JSON connectionComponentJSON(const AuthorizeConnectionComponentProtcol& component);
JSON matchedAuthorizationsJSON(const MatchedAuthorizations& matched);

/// The subcommand's entry of the subcommand table.
DemoSubcommand connectionsSubcommand();

}  // namespace omcore::demo
