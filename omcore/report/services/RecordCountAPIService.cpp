/*
 * Asks the server how many records a report holds and reads the number from the reply. The
 * constructor turns the configuration into query parameters, skipping optional parts that are not
 * set; execute() sends that request and hands the reply to recordCount. A reply without the
 * expected structure throws, while a count that is present but unreadable becomes 0.
 */
#include "omcore/report/services/RecordCountAPIService.h"

#include <charconv>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/report/internal/ReportRequest.h"

namespace omcore {

namespace {

// The whole text as a base-10 integer with an optional sign; nothing for anything else.
std::optional<std::int64_t> wholeDecimalInteger(std::string_view text) {
  // std::from_chars takes a leading minus but no plus, so one plus is removed by hand: "+42" is
  // read as "42".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: a number beyond 64 bits sets error, while "12a" parses as 12 without an
  // error and is caught only because end stops at the "a".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RecordCountAPIService::RecordCountAPIService(const ComponentProtocol& component,
                                             const ReportAPIConfiguration& reportAPIInfo)
    : customUrlRequest([&] {
        Parameters parameters;
        parameters.set(std::string(ParamKeys::deviceType), std::string(rawValue(reportAPIInfo.deviceType)));
        if (reportAPIInfo.queryItems) {
          parameters.appendParameters(ReportAPIConfiguration::paramsForQueryItems(*reportAPIInfo.queryItems));
        }
        if (reportAPIInfo.reportHierarchy) {
          // When linkedViewInfo yields nothing, the parameter is left out altogether, not sent
          // blank.
          if (auto info = detail::linkedViewInfo(*reportAPIInfo.reportHierarchy)) parameters.set("linkedviewinfo", info);
        }
        if (reportAPIInfo.queryString) {
          parameters.appendParameters(ReportAPIConfiguration::paramsForQueryString(*reportAPIInfo.queryString));
        }
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::recordCount(component.workSpaceName(), component.appLinkName(),
                                                  component.linkName()),
            .parameters = std::move(parameters),
            .environmentInfo = component.environmentInfo(),
        });
      }()) {}

std::int64_t RecordCountAPIService::recordCount(const JSON& reply) {
  // This function is public and takes any JSON value, so it checks for an object itself.
  const auto object = JSONDictionary::ifObject(reply);
  if (!object) throw Error(ResponseError::invalidJSON);
  const auto result = object->object("result");
  if (!result) throw Error(ParsingError::valueNotFound("result"));
  const auto count = result->textAcceptingNumber("records_count");
  if (!count) throw Error(ParsingError::valueNotFound("records_count"));
  return wholeDecimalInteger(*count).value_or(0);
}

Promise<std::int64_t> RecordCountAPIService::execute() const {
  return detail::RequestService<std::int64_t>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::int64_t>::jsonObject(&RecordCountAPIService::recordCount),
  }.execute();
}

}  // namespace omcore
