#pragma once

// The AR assets of a page: its sets, their marker images and a model's scene, the last two kept
// in the AR cache.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/media/ARCacher.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Keys of the file-store description a page's model is fetched with.
struct OMCORE_API ARPageAPIKeys {
  static constexpr std::string_view xNimbraExtra = "x-nimbra-extra";
  static constexpr std::string_view module = "module";
  static constexpr std::string_view pages = "pages";
  static constexpr std::string_view appLinkName = "applinkname";
  static constexpr std::string_view pageLinkName = "pagelinkname";
  static constexpr std::string_view environment = "environment";
  static constexpr std::string_view sharedBy = "sharedBy";
};

// The platform requests GET "api/v2/<workspace>/<app>/page/<page>/<tail>" (each name one encoded
// segment; "." or ".." sends nothing) with their one item, then "om_language" (no locale item),
// in the page's environment.

/// The sets of a page ("ARsets", with "ar_set_ids" = the ids as given).
class OMCORE_API PageARSetFetchingAPIService {
 public:
  using ResultType = std::vector<ARSet>;

  PageARSetFetchingAPIService(std::shared_ptr<const ComponentProtocol> component, const std::string& arSetDetailsForSetIds);

  /// A status outside 200-299 (a page the server does not have) rejects with `HTTPStatusError`,
  /// unread. "code" must be a JSON integer (else `NetworkError::invalidResponse`) and 3000 (else
  /// `FormError::invalidData`), "ar_sets" a list of objects (else `FormError::invalidData`); a set
  /// that does not read is left out.
  Promise<ResultType> execute() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
};

/// The marker images of sets of a page ("ARmarkers", with "ar_set_ids").
class OMCORE_API PageARMarkerFetchingAPIService {
 public:
  using ResultType = ARMarkerMap;

  /// Keeps the delegate weakly.
  PageARMarkerFetchingAPIService(std::shared_ptr<const ComponentProtocol> component,
                                 const std::string& arMarkerDetailsForSetIds, std::vector<ARSet> forARSets,
                                 std::shared_ptr<ARCacherDelegate> cacherDelegate);

  /// No sets: {} with nothing sent. Markers the AR cache holds for every model: those, nothing
  /// sent. Otherwise the archive is downloaded (a status outside 200-299 fails with
  /// `HTTPStatusError`, nothing stored), the cache's other markers of these models flushed and the
  /// archive stored through the delegate as it is then.
  Promise<ResultType> execute() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
  std::weak_ptr<ARCacherDelegate> cacherDelegate;
  std::vector<ARSet> sets;
};

/// One model's scene, kept in the AR cache under its file path: through the page
/// ("ARdownload", with "filepath") when no file URL is given, else from the file URL itself with
/// the one extra header "x-nimbra-extra" = `nimbraParamsString(component)` and no language items
/// or environment headers. The token goes with a file URL only to the platform over https; another
/// http or https host gets the request without it; any other scheme, or no host, fails with
/// `CommonError::responseError(invalidURL)`, nothing sent.
class OMCORE_API PageARModelAssetFetchingAPIService {
 public:
  using ResultType = Data;

  /// Keeps the delegate weakly.
  PageARModelAssetFetchingAPIService(std::shared_ptr<const ComponentProtocol> component,
                                     const std::string& arModelAssetsFilePath, const std::string& arModelAssetsFileUrl,
                                     std::shared_ptr<ARCacherDelegate> cacheDelegate);

  /// The cached scene, nothing sent (with or without a file URL); else the archive downloaded (a
  /// status outside 200-299 fails with `HTTPStatusError`, nothing stored) and stored through the
  /// delegate as it is then.
  Promise<ResultType> execute() const;

  /// {"module": "pages", "applinkname", "pagelinkname", "sharedBy" (the workspace), and
  /// "environment": the page's environment, else the one the host has selected, left out when
  /// neither is known} as compact JSON; the empty text when a name is not UTF-8.
  static std::string nimbraParamsString(const ComponentProtocol& component);

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
  std::weak_ptr<ARCacherDelegate> cacheDelegate;
  std::string filePath;
};

}  // namespace omcore
