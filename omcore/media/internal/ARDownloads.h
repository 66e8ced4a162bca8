#pragma once

// What the AR asset services of forms, report records and pages share (internal: not installed,
// not in the umbrella header): the set and details replies, the request for a model's own file
// URL with its file-store header, the downloads through the AR cache, and the thumbnail files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/Environment.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/media/ARCacher.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore::detail {

/// The ids as decimal texts joined with "," ("12,7"); the empty text for none.
std::string arSetIdsText(const std::vector<std::int64_t>& ids);

/// The sets of an AR set reply: "code" must be a JSON integer (else
/// `NetworkError::invalidResponse`) and 3000 (else `FormError::invalidData`); "ar_sets" a list of
/// objects (else `FormError::invalidData`), of which those that do not read as a set are left out.
std::vector<ARSet> arSetsFromReply(const JSON& reply);

/// The file-store description a model's own file URL is asked with ("x-nimbra-extra"): a compact
/// JSON object of `entries` in order, with "environment" added last when `environment` is given.
/// The empty text when a value cannot be written (text that is not UTF-8).
std::string fileStoreParameters(std::vector<std::pair<std::string, std::string>> entries,
                                std::optional<Environment> environment);

/// GET `fileURL` itself, with the one extra header "x-nimbra-extra" = `fileStoreHeader`, no
/// language items and no environment headers; replies take the file-download limit. The token
/// goes to the platform only: "Authorization" is sent when the URL's origin is a platform origin
/// (`PlatformHosts::isPlatformOrigin` with export hosts: https, and the configured platform's
/// scheme, host and port, or a family or export file host on port 443); any other http or https
/// URL goes without it. A text that is no http or https URL with a host is refused before anything
/// is sent: the request's build error is `CommonError::responseError(invalidURL)`.
Request modelFileRequest(const std::string& fileURL, const std::string& fileStoreHeader);

/// Sends a download and answers the body of a reply with a status in 200-299; any other status
/// fails with `HTTPStatusError`. The body takes the file-download limit.
Promise<Data> sendFileDownload(Request request);

/// The markers of `sets`: none for no sets, nothing sent; the cached ones when the AR cache holds
/// them all, nothing sent; else the archive is downloaded and stored, from the background queue,
/// through the delegate (as it is then: none when the host has released it) with
/// `ARCacher::flushAndSaveMarkers`: the cache's other markers of these models are flushed (a
/// failure ignored) in the store's own turn.
Promise<ARMarkerMap> downloadARMarkers(Request request, std::vector<ARSet> sets,
                                       std::weak_ptr<ARCacherDelegate> delegate);

/// The scene of the model with file key `path`: the cached one, nothing sent; else the archive is
/// downloaded and stored through the delegate (as it is then) on the background queue.
Promise<Data> downloadARModel(Request request, std::string path, std::weak_ptr<ARCacherDelegate> delegate);

/// The kept thumbnail of `key` (`ARCacher::readThumbnailData`) when it can be read.
std::optional<Data> cachedARThumbnail(const std::string& key);

/// The kept thumbnail of `key`, nothing sent; else what `download` gives, kept
/// (`ARCacher::saveThumbnailData` on the background queue; a failed write ignored) before it is
/// answered. A failed download keeps
/// nothing.
Promise<Data> arThumbnail(const std::string& key, std::function<Promise<Data>()> download);

/// Keeps downloaded thumbnail bytes, then answers them; see `arThumbnail`.
Promise<Data> keepARThumbnail(Promise<Data> download, std::string key);

}  // namespace omcore::detail
