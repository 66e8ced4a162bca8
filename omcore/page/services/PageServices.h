#pragma once

// The request services behind the page façade for a page's markup (with its offline copy), the
// external data and refreshed markup of page elements, and page images; and `QueryConstructor`,
// which turns the query a page was opened with into request parameters.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Request.h"
#include "omcore/core/Result.h"
#include "omcore/page/services/MarkupKit.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Reads the query text a page was opened with. Never instantiated.
class OMCORE_API QueryConstructor {
 public:
  QueryConstructor() = delete;

  /// The request parameters of a page query, in order. Pieces are cut at "&" (empty ones kept);
  /// a piece is split at "=": the first part is the name, the rest joined again with "=" the value
  /// ("a=b=c" gives a = "b=c"). Pieces without "=" that follow a named one are added to its value
  /// as "&" + piece ("a=1&2&b=3" gives a = "1&2", b = "3"); a leading one is dropped. A repeated
  /// name is sent once per occurrence. No decoding, trimming or case folding. Absent text: none.
  static Parameters parameters(const std::optional<std::string>& for_);

  /// The query as a map: each piece with an "=" sets its first part to its second (parts after the
  /// second are dropped; a later piece replaces an earlier one of the same name); pieces without
  /// "=" are dropped. No decoding.
  static std::map<std::string, std::string> paramDict(std::string_view for_);
};

/// A page's markup (GET ".../<workspace>/<app>/<page>/getMobilePage" with the page's query, the
/// language and locale items, one retry on a lost connection).
class OMCORE_API PageAPIService {
 public:
  using ResultType = OMLKit::Page;

  /// `component` must not be null (`std::invalid_argument`).
  explicit PageAPIService(std::shared_ptr<const ComponentProtocol> component);

  /// Sends the request and builds the page from the reply: a status outside 200-299 (a page the
  /// server does not have answers 404) rejects with `HTTPStatusError`, markup that does not parse with
  /// `ResponseError::invalidXML` and is never stored; otherwise, with `shouldCacheResponse`, the
  /// reply is kept as the component's meta (a failed store does not fail the fetch). The page's
  /// digest is the MD5 of the whole reply.
  Promise<OMLKit::Page> execute() const;

  /// The page from the component's stored markup, without the network. Calls `completionHandler`
  /// once, on the default queue: a page never stored fails with `OfflineError::noRecordFound`,
  /// stored markup that does not parse with `ResponseError::invalidXML`, any other database error
  /// unchanged.
  void fetchPageFromCache(ResultCompletion<OMLKit::Page> completionHandler) const;

  bool shouldCacheResponse = false;
  std::shared_ptr<const ComponentProtocol> component;
  Request customUrlRequest;
};

/// External data of page elements (GET "api/v2/<workspace>/<app>/<page>/externalpagedata" with
/// "listOfIds" = "[" ids joined with "," "]"; no page query, no locale item, no retry).
class OMCORE_API PageExternalDataAPIService {
 public:
  using ResultType = std::map<std::string, std::string>;

  PageExternalDataAPIService(const ComponentProtocol& component, const std::vector<std::string>& ids);

  /// The reply object read with `pageExternalDataFromReply`; a status outside 200-299 rejects with
  /// `HTTPStatusError`, anything but an object with `ResponseError::invalidJSON`.
  Promise<ResultType> execute() const;

  Request customUrlRequest;
};

/// Refreshed markup of page elements (GET "api/v2/<workspace>/<app>/<page>/updatedoml" with the
/// page's query, then "elementIds" = "[" ids joined with "," "]"; no retry).
class OMCORE_API PageUpdatedOMLAPIService {
 public:
  using ResultType = std::map<std::string, OMLKit::XMLNode>;

  PageUpdatedOMLAPIService(const ComponentProtocol& component, const std::vector<std::string>& ids);

  /// The reply object read with `pageUpdatedMarkupFromReply`; a status outside 200-299 rejects with
  /// `HTTPStatusError`.
  Promise<ResultType> execute() const;

  Request customUrlRequest;
};

/// An image of a page (GET "mobileapi/v2/<workspace>/<app>/<page>/pageImage" with "fileName").
/// The body is bounded as every file download is; a reply whose status is outside 200-299 fails
/// with `HTTPStatusError`, so an error page never passes for the image.
class OMCORE_API PageImageAPIService {
 public:
  using ResultType = Data;

  PageImageAPIService(const ComponentProtocol& component, const std::string& fileName);

  /// The URL of the request without its authorization: the image's key in the file cache.
  /// Nothing when the request cannot be built.
  std::optional<std::string> imageUrl() const;

  Promise<Data> execute() const;

  Request customUrlRequest;
};

/// The external-data reply as texts: a text as it is, a number in its decimal form (true and false
/// as "1" and "0"), anything else (objects, arrays, null) the empty text. Throws
/// `ResponseError::invalidJSON` when `reply` is not an object.
OMCORE_API std::map<std::string, std::string> pageExternalDataFromReply(const JSON& reply);

/// The updated-markup reply as nodes: each key whose value is markup text that parses; other
/// values and markup that does not parse are left out. Throws `ResponseError::invalidJSON` when
/// `reply` is not an object.
OMCORE_API std::map<std::string, OMLKit::XMLNode> pageUpdatedMarkupFromReply(const JSON& reply);

/// The page built from markup bytes, its digest the MD5 of the bytes. Throws
/// `ResponseError::invalidXML` when they are not one well-formed document.
OMCORE_API OMLKit::Page pageFromMarkup(const Data& markup);

}  // namespace omcore
