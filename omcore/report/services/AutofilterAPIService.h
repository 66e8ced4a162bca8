#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/ReportQueryItems.h"

namespace omcore {

/// The options of a report's automatic filters: the distinct values of a column, page by page
/// for one field or at once for every auto-filterable field, as `Filter` values (the model the
/// report's own filters use, so a selection travels in the query state as "filterVal").
class OMCORE_API AutofilterAPIService {
 public:
  using ResultType = std::vector<Filter>;

  struct OMCORE_API Keys {
    static constexpr std::string_view from = "from";
    static constexpr std::string_view optionDigets = "options_digest";
  };

  /// Throws `UsageError` for a null report.
  explicit AutofilterAPIService(std::shared_ptr<const ComponentProtocol> report);

  const std::shared_ptr<const ComponentProtocol>& report() const noexcept { return report_; }

  /// The request the call sends: with `isForAllOption`, GET "/api/v2/<workspace>/<app>/report/
  /// <report>/allautofilteroptions" with no parameters of its own; otherwise GET ".../field/<field
  /// link name, empty when absent>/autofilteroptions" with "options_digest" = the digest when one is
  /// given, else "from" = `from` (201 when absent). Then the language items; not retried; the
  /// report's environment.
  Request request(const std::optional<std::string>& fieldLinkName, std::optional<int> from,
                  const std::optional<std::string>& optionDigest, bool isForAllOption) const;

  /// Sends `request(...)` and reads the options on the promise library's default queue. Transport
  /// errors and `ResponseError::invalidJSON` reject unchanged; one option the filter reader refuses
  /// rejects with its error.
  Promise<std::vector<Filter>> getSpecificFieldFilters(const std::optional<std::string>& fieldLinkName,
                                                       std::optional<int> from,
                                                       const std::optional<std::string>& optionDigest,
                                                       bool isForAllOption) const;

  /// The options of a reply: each object of "autofilters" through the report's filter reader, in
  /// order. A reply without such a list (missing, not a list, a list holding something else than
  /// objects) has none.
  static std::vector<Filter> parseResponse(const JSON& reply);

 private:
  std::shared_ptr<const ComponentProtocol> report_;
};

}  // namespace omcore
