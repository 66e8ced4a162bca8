/*
 * Fetches the selectable values of a report's filters, either for one field from a given position
 * or for all fields at once. `getSpecificFieldFilters` builds its GET through `request` and has
 * `parseResponse` turn the reply into `Filter` values. The only state is the report, which is set
 * once and supplies the path and the environment.
 */
#include "omcore/report/services/AutofilterAPIService.h"

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/report/model/ReportMetaParser.h"

namespace omcore {

namespace {
// The first page of a field's options ends at 200; the next starts at 201.
constexpr int kAutofilterDefaultFrom = 201;
}  // namespace

AutofilterAPIService::AutofilterAPIService(std::shared_ptr<const ComponentProtocol> report)
    : report_(std::move(report)) {
  // The check reads the member because the parameter has already been moved from. Later methods
  // dereference `report_` without testing it again.
  if (!report_) throw Error(UsageError{"AutofilterAPIService needs a report"});
}

Request AutofilterAPIService::request(const std::optional<std::string>& fieldLinkName, std::optional<int> from,
                                      const std::optional<std::string>& optionDigest, bool isForAllOption) const {
  const auto& report = *report_;
  Parameters parameters;
  if (!isForAllOption) {
    // The digest wins over the index: with `from` 401 and digest "d2", only "options_digest" =
    // "d2" is sent.
    if (optionDigest) {
      parameters.set(std::string(Keys::optionDigets), *optionDigest);
    } else {
      parameters.set(std::string(Keys::from), std::to_string(from.value_or(kAutofilterDefaultFrom)));
    }
  }
  // With `isForAllOption` the field link name is ignored, and the parameters are still empty here.
  return Request(Request::WithPathAndBody{
      .path = isForAllOption ? URLPathConstants::allAutofilterOptions(report.workSpaceName(), report.appLinkName(),
                                                                      report.linkName())
                             : URLPathConstants::autofilterOptions(report.workSpaceName(), report.appLinkName(),
                                                                   report.linkName(), fieldLinkName.value_or("")),
      .parameters = std::move(parameters),
      .environmentInfo = report.environmentInfo(),
  });
}

std::vector<Filter> AutofilterAPIService::parseResponse(const JSON& reply) {
  const auto object = JSONDictionary::ifObject(reply);
  if (!object) throw Error(ResponseError::invalidJSON);
  // An absent list is an empty result, while a reply that is no object is an error.
  auto options = object->array<JSONDictionary>("autofilters");
  if (!options) return {};
  std::vector<Filter> filters;
  filters.reserve(options->size());
  // An error thrown for one option leaves the function, so the options already read are dropped
  // with it.
  for (const auto& option : *options) filters.push_back(ReportMetaParser::filter(option));
  return filters;
}

Promise<std::vector<Filter>> AutofilterAPIService::getSpecificFieldFilters(
    const std::optional<std::string>& fieldLinkName, std::optional<int> from,
    const std::optional<std::string>& optionDigest, bool isForAllOption) const {
  return detail::RequestService<std::vector<Filter>>{
      .request = request(fieldLinkName, from, optionDigest, isForAllOption),
      .reader = detail::ReplyReader<std::vector<Filter>>::jsonObject(&AutofilterAPIService::parseResponse),
  }.execute();
}

}  // namespace omcore
