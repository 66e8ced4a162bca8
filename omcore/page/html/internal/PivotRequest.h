#pragma once
// The pivot page request of both roads of the HTML pipeline (the normaliser's pivot iframe and the
// old chain's pivot button): the report a cached pivot component is asked for as, the call of the
// host's fetcher, and what its answer gives. Internal to the library.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "omcore/app/Component.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/page/html/HTMLNormalizer.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Promise.h"

namespace omcore::detail {

/// The report a cached pivot chart or table is asked for as: its app, its link and display names,
/// kind report, no environment information. Throws the `Error` `ReportInfo` refuses with.
ReportInfo pivotReportInfo(const Component& component);

/// Asks `fetcher` for `component`'s page. None when the request could not be made: the report it
/// is asked for cannot be built, or the fetcher (the host's code) threw; whatever it throws counts
/// as a failed request, so the placeholder becomes its link. An allocation failure or a deadlock
/// report is no failure of a request: it also gives none, and is kept in `deferred` for the caller
/// to rethrow once its own promise has settled (the first one kept wins).
std::optional<Promise<std::string>> askPivotFetcher(const HTMLNormalizer::PivotUrlFetcher& fetcher,
                                                    const Component& component, std::exception_ptr& deferred);

/// The page address an answered request gives: none for a rejected request or an empty address,
/// both of which leave the placeholder its link.
std::optional<std::string> pivotAnswer(const Promise<std::string>& answer);

/// Runs one step of a run that waits for pivot answers (its promise's work, or a continuation):
/// whatever ends the step rejects the run's promise through `reject`, so the run never stays
/// pending (allocation failures and deadlock reports leave as they are).
template <class Body>
void pivotRunStep(const std::function<void(Error)>& reject, const Body& body) {
  try {
    body();
  } catch (...) {
    reject(exported::errorFromCurrentException());
  }
}

/// Once the run has settled: what the fetcher threw that is no failure leaves now.
inline void rethrowDeferredPivotException(std::exception_ptr& deferred) {
  if (deferred) std::rethrow_exception(std::exchange(deferred, nullptr));
}

}  // namespace omcore::detail
