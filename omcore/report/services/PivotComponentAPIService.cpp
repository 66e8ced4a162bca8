/*
 * Fetches the address of a pivot report's page in two stages. The constructor settles the whole
 * request; execute() sends it and passes the reply object to PivotComponentParser, whose thrown
 * errors become rejections of the promise. The parser makes sure the key is there before it checks
 * the text as a URL.
 */
#include "omcore/report/services/PivotComponentAPIService.h"

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/report/internal/PlatformSource.h"
#include "omcore/report/services/ReportAPIConfiguration.h"

namespace omcore {

PivotComponentParser::PivotComponentParser(JSONDictionary reply) : reply(std::move(reply)) {}

std::string PivotComponentParser::parse() const {
  auto url = reply.text("url");
  if (!url) throw Error(ParserGeneralError::keyNotFound());
  if (!detail::makesURL(*url)) throw Error(ResponseError::invalidURL);
  // The text is moved out of the local optional, not out of reply, so parse() can run again.
  return std::move(*url);
}

PivotComponentAPIService::PivotComponentAPIService(const ComponentProtocol& component)
    : customUrlRequest([&] {
        Parameters parameters;
        // The device type is read here, once, so an existing service keeps its value if the device
        // setting changes later.
        parameters.set("deviceType", std::string(rawValue(ReportAPIConfiguration::currentDeviceType())));
        parameters.set("omversion", "2.2");
        parameters.set("viewmeta", "true");
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::pivotReport(component.workSpaceName(), component.appLinkName(),
                                                  component.linkName()),
            .parameters = std::move(parameters),
            .retryForNetworkConnectionLost = true,
            .environmentInfo = component.environmentInfo(),
        });
      }()) {}

Promise<std::string> PivotComponentAPIService::execute() const {
  return detail::RequestService<std::string>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::string>::jsonObject(
          [](const JSON& reply) { return PivotComponentParser(JSONDictionary(reply)).parse(); }),
  }.execute();
}

}  // namespace omcore
