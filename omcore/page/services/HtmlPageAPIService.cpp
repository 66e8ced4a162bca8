/*
 * Builds the request for a component's HTML view and turns the reply into text. The constructor
 * derives the whole request from the component once, and execute() later sends what
 * customUrlRequest holds at that moment, so a change made to that public field before the call
 * takes effect. The reply passes two gates in order, its status and then its encoding, before the
 * caller sees any text.
 */
#include "omcore/page/services/HtmlPageAPIService.h"

#include <string_view>
#include <utility>

#include "omcore/app/FormQueryParserUtil.h"
#include "omcore/core/internal/ReplyStatus.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

namespace {

namespace HtmlViewParamKeys {
constexpr std::string_view sharedBy = "sharedBy";
constexpr std::string_view appLinkName = "appLinkName";
constexpr std::string_view viewLinkName = "viewLinkName";
constexpr std::string_view deviceInfo = "om_deviceinfo";
constexpr std::string_view deviceInfoValue = "iOS";
constexpr std::string_view specialParam = "pensack";
}  // namespace HtmlViewParamKeys

}  // namespace

// The component is read only while this constructor runs and no reference to it is kept, so it
// need not outlive the service.
HtmlPageAPIService::HtmlPageAPIService(const ComponentProtocol& component)
    : customUrlRequest([&] {
        namespace K = HtmlViewParamKeys;
        const std::string workspace = component.workSpaceName();
        Parameters parameters;
        parameters.set(std::string(K::sharedBy), workspace);
        parameters.set(std::string(K::appLinkName), component.appLinkName());
        parameters.set(std::string(K::viewLinkName), component.linkName());
        // The comparison is exact, case included; for other workspaces the key is left out
        // altogether rather than sent empty.
        if (workspace == K::specialParam) parameters.set(std::string(K::deviceInfo), std::string(K::deviceInfoValue));
        // Appended after the fixed keys, so the view's own items follow them in the request. A
        // missing or empty query adds nothing.
        if (auto info = component.openUrlInfo(); info && info->queryString && !info->queryString->empty()) {
          parameters.appendParameters(FormQueryParserUtil::fetchQueryStringParameters(*info->queryString));
        }
        Request request(Request::WithPathAndBody{
            .path = URLPathConstants::htmlPage(),
            .parameters = std::move(parameters),
            .retryForNetworkConnectionLost = true,
            .environmentInfo = component.environmentInfo(),
        });
        // The view's own header goes before the environment headers, as every service's does.
        request.httpHeaders.insert(request.httpHeaders.begin(), Request::Constants::userAgentHeader);
        return request;
      }()) {}

Promise<std::string> HtmlPageAPIService::execute() const {
  return detail::RequestService<std::string>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<std::string>::response([](const Data& body, const HTTPURLResponse& response) {
        // An error page (a view the server does not have, say) is no view: the transport lets 404
        // and 500 through, and their bodies must not pass for the view's HTML.
        detail::requireSuccessfulStatus(response.statusCode);
        // Built from the byte range, not from a C string, so a zero byte inside the body does not
        // cut the text short.
        std::string text(body.begin(), body.end());
        if (!detail::isValidUTF8(text)) throw Error(ResponseError::invalidString);
        return text;
      }),
  }.execute();
}

}  // namespace omcore
