/*
 * Turns a cached pivot component into a report, hands it to the host's fetcher, and reads a page
 * address out of the promise that comes back. Trouble while asking or reading gives an empty
 * optional, not an exception.
 */
#include "omcore/page/html/internal/PivotRequest.h"

#include "omcore/platform/Error.h"

namespace omcore::detail {

ReportInfo pivotReportInfo(const Component& component) {
  return ReportInfo(component.openUrlInfo(), component.workSpaceName(), component.appLinkName(),
                    component.componentLinkName(), ComponentType::report, component.appDisplayname(),
                    component.componentName(), component.notificationFlag(), std::nullopt);
}

std::optional<Promise<std::string>> askPivotFetcher(const HTMLNormalizer::PivotUrlFetcher& fetcher,
                                                    const Component& component, std::exception_ptr& deferred) {
  if (!fetcher) return std::nullopt;
  // The report is built inside the try, so a component that `ReportInfo` refuses ends the same way
  // as a fetcher that throws.
  try {
    return fetcher(pivotReportInfo(component));
  } catch (...) {
    // The host's fetcher: any failure is a failed request. What is no failure leaves later.
    try {
      rethrowIfNotAFailure();
    } catch (...) {
      if (!deferred) deferred = std::current_exception();
    }
    return std::nullopt;
  }
}

std::optional<std::string> pivotAnswer(const Promise<std::string>& answer) {
  // A promise that is still pending is not fulfilled either, so it gives none as well.
  if (!answer.isFulfilled()) return std::nullopt;
  auto url = answer.value();
  if (!url || url->empty()) return std::nullopt;
  return *url;
}

}  // namespace omcore::detail
