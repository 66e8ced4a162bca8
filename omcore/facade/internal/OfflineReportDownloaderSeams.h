#pragma once

// Test seams of the offline report downloader (internal: tests set them, hosts do not): the
// paging rule, and a hook that tells when each step's outcome has been handled, so that a test can
// act between steps without racing the download.

#include <functional>
#include <optional>
#include <string_view>

namespace omcore::detail {

/// Whether downloads made from now on page by record cursor (true) or by index (false); nothing
/// restores the rule of the report interface version (`ReportVersionManager`). Thread-safe.
void setOfflineCursorFetchOverride(std::optional<bool> byCursor);

/// Called by every downloader once it has handled the outcome of one of its steps (and begun the
/// next, if any): "drop" after the drop of the records table, "page" after a page request's answer,
/// "store" after a page's store, "remove" after a removal of the report from offline use (a
/// failure's or a cancel's) has ended, its space given back. It runs on the queue the outcome
/// arrived on, outside the downloader's lock. Null removes it. Thread-safe.
void setOfflineReportDownloadStepHook(std::function<void(std::string_view step)> hook);

}  // namespace omcore::detail
