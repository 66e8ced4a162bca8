#pragma once

// What the report façade's file downloads and location search do (internal: not installed). The
// façade's operations are one call each into these, so the behaviour is tested on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/APIRunner.h"
#include "omcore/platform/Data.h"
#include "omcore/report/model/RecordValue.h"
#include "omcore/report/services/FileDownloadAPIServiceProperties.h"
#include "omcore/report/services/ReportMapsAPIService.h"

namespace omcore::detail {

/// A record value's file: a value that is no file fails with `ReportError::invalidRecordValue` on
/// the caller's thread, before this returns; a file goes to `downloadReportFile` with its URL and
/// its download properties.
void downloadRecordValueFile(const RecordValue& value, ResultCompletion<Data> completion);

/// The bytes of a report file, from the image and file cache when it holds them (answered on the
/// caller's thread, nothing sent), else downloaded and kept there ("jpg" as the extension hint for
/// bytes that are an image). With properties the report's download endpoint is asked, with the
/// token; without, the URL itself, without the token or the library's headers. Answers once:
/// - before configuration, `CommonError::authError(invalidAuthorization)`, at once;
/// - `ResponseError::invalidURL`, at once, for a link this download does not take. With properties
///   the link only names the file (the report's endpoint on the configured server is asked), so a
///   path without scheme or host, as the platform gives its own files, is taken as well as an http
///   or https link; it must name a file. Without properties the link itself is fetched: only http
///   or https with a host. Any other scheme is refused either way: a link from a reply never reads
///   a local file;
/// - a status outside 200-299 fails with `HTTPStatusError` and nothing is cached;
/// - a failure to store in the cache is no failure of the download.
void downloadReportFile(const std::string& url, const std::optional<FileDownloadAPIServiceProperties>& properties,
                        ResultCompletion<Data> completion);

/// A subform image: as `downloadReportFile`, the download being the URL's path and query sent to
/// the configured platform server with the token (`FileDownloadAPIService::directDownload`). As
/// with properties, a path without scheme or host is taken as well as an http or https link; a
/// link without a path is refused.
void downloadSubFormFile(const std::string& url, ResultCompletion<Data> completion);

/// The map's location search with the host's geocoding key (`MintaraConfiguration::mapsAPIKey`).
/// Without a key (or an empty one), like without a usable maps URL, it fails at once on the
/// caller's thread with `CommonError::requestError(invalidURL)`, nothing sent; before configuration
/// with `authError(invalidAuthorization)`; any other request that cannot be built at once with its
/// reason. The library holds no key of its own.
void searchLocations(const std::string& searchText, std::int64_t limit,
                     ResultCompletion<std::vector<LocationInfo>> completion);

}  // namespace omcore::detail
