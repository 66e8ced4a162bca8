#pragma once

#include <functional>

#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

class Form;

/// The fetch of a freshly read form's selected CRM records (`FormParser::initialCRMFieldChoiceFetch`)
/// needs the CRM request service of the lookup layer, above the form layer: that layer installs it
/// here (`Mintara::configure` does it for the library). Its promise is never rejected. Without one,
/// the pass delivers the form as read.
using InitialCRMFieldChoiceFetch = std::function<Promise<Form>(const Form& form)>;

/// Replaces the installed fetch; safe from any thread. An empty function uninstalls it.
OMCORE_API void installInitialCRMFieldChoiceFetch(InitialCRMFieldChoiceFetch fetch);
/// A copy of the installed fetch (empty before any installation).
OMCORE_API InitialCRMFieldChoiceFetch installedInitialCRMFieldChoiceFetch();

}  // namespace omcore
