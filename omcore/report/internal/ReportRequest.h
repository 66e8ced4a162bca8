#pragma once

// Pieces every report request shares: the related-report road as its parameter, and the server's
// error body that report replies may carry at any status. Internal: not installed, not part of
// the umbrella header.

#include <optional>
#include <string>

#include "omcore/platform/JSON.h"
#include "omcore/report/model/ReportHierarchy.h"

namespace omcore::detail {

/// The "linkedviewinfo" value: the road's `linkedViewModel()` as compact JSON text. Nothing when
/// the road has no levels or the model cannot be written (text that is not UTF-8): the request then
/// goes without it.
std::optional<std::string> linkedViewInfo(const ReportHierarchy& hierarchy);

/// Throws `ReportError::serverError(code, description)` when `reply` is a server error body: a JSON
/// object with an integer "code" and a text "description". Anything else (only "code", a
/// "description" of another type) passes.
void throwIfServerError(const JSON& reply);

}  // namespace omcore::detail
