/*
 * Builds the requests for a page's markup, its elements' data and refreshed markup, and its
 * images, and turns the replies into pages, nodes, texts or bytes. Each service prepares its
 * request once, in its constructor, from the component's workspace, app and page names; `execute`
 * then hands a request service that request and a reader for the answer, so one service can be
 * sent repeatedly. The readers are free functions over bytes or JSON, and the markup reader serves
 * both the network and the stored copy. A reply's status is checked before its body counts as
 * content.
 */
#include "omcore/page/services/PageServices.h"

#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/internal/ReplyStatus.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/URLSession.h"
#include "omcore/storage/DBManager.h"

namespace omcore {

namespace {

/// `text` cut at every `separator`, empty pieces kept ("" gives one empty piece).
std::vector<std::string_view> pageQueryPieces(std::string_view text, char separator) {
  // The pieces are views into `text`, so the text has to outlive them.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    // `end + 1` may equal the length, which `substr` accepts: "a&" ends with an empty piece after
    // "a".
    start = end + 1;
  }
}

/// "[" + the ids joined with "," + "]", as the platform reads element lists.
std::string elementIdList(const std::vector<std::string>& ids) {
  // No ids still give a list, "[]"; "x" and "y" give "[x,y]".
  std::string list = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) list += ',';
    list += ids[i];
  }
  list += ']';
  return list;
}

// A page opened without open-URL information and one opened without a query look the same to the
// callers: nothing.
std::optional<std::string> pageQueryOf(const ComponentProtocol& component) {
  auto info = component.openUrlInfo();
  return info ? info->queryString : std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// QueryConstructor

Parameters QueryConstructor::parameters(const std::optional<std::string>& for_) {
  Parameters parameters;
  if (!for_) return parameters;
  const auto pieces = pageQueryPieces(*for_, '&');
  std::size_t i = 0;
  while (i < pieces.size()) {
    const auto parts = pageQueryPieces(pieces[i], '=');
    ++i;
    // Reached only by pieces before the first named one, since the inner loop takes the later
    // ones. The empty query ends here too: its single empty piece names nothing.
    if (parts.size() < 2) continue;
    const std::string name(parts[0]);
    // Cut from the whole piece after its first "=", not taken from `parts[1]`, so later "=" stay
    // in the value: "b=2=3" gives "2=3". The index is `i - 1` because `i` has already moved on.
    std::string value(pieces[i - 1].substr(parts[0].size() + 1));
    // Pieces without "=" belong to this value: "&" was part of it.
    while (i < pieces.size() && pieces[i].find('=') == std::string_view::npos) {
      // For "b=2=3&c" the value grows from "2=3" to "2=3&c"; an empty piece adds just the "&", so
      // "a=1&&b=2" gives a = "1&".
      value += '&';
      value += pieces[i];
      ++i;
    }
    parameters.set(name, std::move(value));
  }
  return parameters;
}

// Unlike `parameters`, a piece without "=" is not joined to the value before it: "a=1&2&b=3" gives
// a = "1" here and "1&2" there. The two readings are not interchangeable.
std::map<std::string, std::string> QueryConstructor::paramDict(std::string_view for_) {
  std::map<std::string, std::string> dictionary;
  for (const auto piece : pageQueryPieces(for_, '&')) {
    const auto parts = pageQueryPieces(piece, '=');
    if (parts.size() < 2) continue;
    dictionary[std::string(parts[0])] = std::string(parts[1]);
  }
  return dictionary;
}

// ---------------------------------------------------------------------------------------------
// Reply readers

OMLKit::Page pageFromMarkup(const Data& markup) {
  // Held in an optional so that the node can be parsed inside the `try` and still be used after
  // it.
  std::optional<OMLKit::XMLNode> root;
  try {
    root.emplace(OMLKit::XMLNode::node(markup));
  } catch (const Error& error) {
    // The parser's own account stays out of the host's error: the markup is simply unusable.
    if (!error.is<OMLKit::XMLParseError>()) throw;
    throw Error(ResponseError::invalidXML);
  }
  OMLKit::Page page(std::move(*root));
  // Taken from the bytes as received, not from the parsed tree, so a change in white space alone
  // also gives another digest.
  page.markupDigest = md5(markup);
  return page;
}

std::map<std::string, std::string> pageExternalDataFromReply(const JSON& reply) {
  // Checked first because `items()` walks arrays as well, with their indexes as keys: [1] would
  // otherwise read as the data of an element "0".
  if (!reply.is_object()) throw Error(ResponseError::invalidJSON);
  const JSONDictionary dictionary(reply);
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : reply.items()) {
    // The key is kept even when its value has no text form, so {"d":null} gives d = "" and the
    // caller can still tell that the element was answered.
    values[key] = dictionary.textAcceptingNumberOrBoolean(key).value_or("");
  }
  return values;
}

std::map<std::string, OMLKit::XMLNode> pageUpdatedMarkupFromReply(const JSON& reply) {
  if (!reply.is_object()) throw Error(ResponseError::invalidJSON);
  std::map<std::string, OMLKit::XMLNode> nodes;
  for (const auto& [key, value] : reply.items()) {
    // Must come before `get_ref`, which throws the JSON library's own exception when the value is
    // not a string.
    if (!value.is_string()) continue;
    try {
      // `insert_or_assign` does not ask for a default-constructible node, as `operator[]` would.
      // The markup is parsed in place, from the string inside `reply`.
      nodes.insert_or_assign(key, OMLKit::XMLNode::node(std::string_view(value.get_ref<const std::string&>())));
    } catch (const Error& error) {
      // An element whose markup does not parse is left out; the others still refresh.
      if (!error.is<OMLKit::XMLParseError>()) throw;
    }
  }
  return nodes;
}

// ---------------------------------------------------------------------------------------------
// PageAPIService

PageAPIService::PageAPIService(std::shared_ptr<const ComponentProtocol> component_)
    : component(std::move(component_)),
      customUrlRequest([this] {
        // Reads the member, as the parameter has been moved from by now. That works because
        // `component` is declared before `customUrlRequest` in the class, and members are
        // initialized in that order.
        if (!component) throw std::invalid_argument("a page service needs a component");
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::page(component->workSpaceName(), component->appLinkName(), component->linkName()),
            .parameters = QueryConstructor::parameters(pageQueryOf(*component)),
            .retryForNetworkConnectionLost = true,
            .environmentInfo = component->environmentInfo(),
        });
      }()) {}

Promise<OMLKit::Page> PageAPIService::execute() const {
  detail::ReplyCache cache;
  if (shouldCacheResponse) {
    // The callback holds its own share of the component instead of `this`, so it stays usable when
    // the service is destroyed before the reply arrives. Without `shouldCacheResponse` the store
    // stays unset.
    cache.store = [component = component](const Data& markup) {
      // Kept for offline use; a failed store leaves the fetched page as it is.
      if (auto manager = DBManager::shared()) updateComponentMeta(manager, markup, *component);
    };
  }
  return detail::RequestService<OMLKit::Page>{
      .request = customUrlRequest,
      // A page the platform does not have comes as its error object with the status: that is no
      // markup, and it must not replace a page kept for offline use.
      .reader = detail::ReplyReader<OMLKit::Page>::successful(detail::ReplyReader<OMLKit::Page>::response(
          [](const Data& body, const HTTPURLResponse&) { return pageFromMarkup(body); })),
      .cache = std::move(cache),
  }.execute();
}

void PageAPIService::fetchPageFromCache(ResultCompletion<OMLKit::Page> completionHandler) const {
  // Gathers both ways of failing, an error thrown at once and a rejection that comes later, into
  // one promise, so that the handler is reached by a single route.
  Promise<OMLKit::Page> page = [this] {
    try {
      // Only the stored bytes are used; the component stored with them is ignored. Parsing runs on
      // the default queue, and an error it throws rejects the mapped promise.
      return fetchComponentMeta(DBManager::shared(), *component)
          .map(Promises::defaultQueue(),
               [](const std::pair<Data, Component>& stored) { return pageFromMarkup(stored.first); });
    } catch (const Error& error) {
      // Without this, an error raised before there is a promise would leave through the caller and
      // the handler would not be called.
      return Promise<OMLKit::Page>::rejected(error);
    }
  }();
  detail::deliverOutcome(page, std::move(completionHandler));
}

// ---------------------------------------------------------------------------------------------
// PageExternalDataAPIService, PageUpdatedOMLAPIService

PageExternalDataAPIService::PageExternalDataAPIService(const ComponentProtocol& component,
                                                       const std::vector<std::string>& ids)
    : customUrlRequest([&] {
        // The lambda runs at once, so capturing the arguments by reference is enough: they are
        // read only while the constructor runs.
        Parameters parameters;
        parameters.set("listOfIds", elementIdList(ids));
        // Turning the device locale off leaves "om_locale" out of the query, while the language
        // item is still sent.
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::pageExternalData(component.workSpaceName(), component.appLinkName(),
                                                       component.linkName()),
            .parameters = std::move(parameters),
            .allowDeviceLocale = false,
            .environmentInfo = component.environmentInfo(),
        });
      }()) {}

Promise<PageExternalDataAPIService::ResultType> PageExternalDataAPIService::execute() const {
  return detail::RequestService<ResultType>{
      .request = customUrlRequest,
      // The error object of a page that is not there would read as the data of elements "code"
      // and "message".
      .reader = detail::ReplyReader<ResultType>::successful(
          detail::ReplyReader<ResultType>::jsonObject(pageExternalDataFromReply)),
  }.execute();
}

PageUpdatedOMLAPIService::PageUpdatedOMLAPIService(const ComponentProtocol& component,
                                                   const std::vector<std::string>& ids)
    : customUrlRequest([&] {
        // The page's own query goes first and the id list after it: "p=1&q=2" without ids is sent
        // as p, q, elementIds = "[]".
        Parameters parameters = QueryConstructor::parameters(pageQueryOf(component));
        parameters.set("elementIds", elementIdList(ids));
        return Request(Request::WithPathAndBody{
            .path = URLPathConstants::pageUpdatedMarkup(component.workSpaceName(), component.appLinkName(),
                                                        component.linkName()),
            .parameters = std::move(parameters),
            .environmentInfo = component.environmentInfo(),
        });
      }()) {}

Promise<PageUpdatedOMLAPIService::ResultType> PageUpdatedOMLAPIService::execute() const {
  // The status check matters here because an error object would pass for an empty result: a
  // numeric "code" and a "message" of plain words are both left out by the reader.
  return detail::RequestService<ResultType>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<ResultType>::successful(
          detail::ReplyReader<ResultType>::jsonObject(pageUpdatedMarkupFromReply)),
  }.execute();
}

// ---------------------------------------------------------------------------------------------
// PageImageAPIService

PageImageAPIService::PageImageAPIService(const ComponentProtocol& component, const std::string& fileName)
    : customUrlRequest([&] {
        Parameters parameters;
        parameters.set("fileName", fileName);
        Request request(Request::WithPathAndBody{
            .path = URLPathConstants::pageImage(component.workSpaceName(), component.appLinkName(),
                                                component.linkName()),
            .parameters = std::move(parameters),
            .environmentInfo = component.environmentInfo(),
        });
        // The bound travels with the request, so each `execute` of this service is held to it.
        request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
        return request;
      }()) {}

std::optional<std::string> PageImageAPIService::imageUrl() const {
  try {
    auto url = customUrlRequest.urlRequestWithoutAuth().url;
    // An empty URL would be one key shared by different images, so it counts as no URL.
    if (url.empty()) return std::nullopt;
    return url;
  } catch (const Error&) {
    return std::nullopt;
  }
}

Promise<Data> PageImageAPIService::execute() const {
  return detail::RequestService<Data>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<Data>::response([](const Data& body, const HTTPURLResponse& response) {
        // Throws for a refused status before the body is returned, so the bytes of an error reply
        // do not reach the caller as an image.
        detail::requireSuccessfulStatus(response.statusCode);
        return body;
      }),
  }.execute();
}

}  // namespace omcore
