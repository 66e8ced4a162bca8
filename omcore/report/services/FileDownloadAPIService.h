#pragma once

#include <string>
#include <string_view>

#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/services/FileDownloadAPIServiceProperties.h"

namespace omcore {

/// Downloads a file of a report record through the report's download endpoint for the record and
/// field it belongs to, with the report's context (related-report road, related block) attached.
class OMCORE_API FileDownloadAPIService {
 public:
  using ResultType = Data;

  struct OMCORE_API ParamKeys {
    static constexpr std::string_view filepath = "filepath";
    static constexpr std::string_view recLinkID = "recLinkID";
    static constexpr std::string_view linkedViewInfo = "linkedviewinfo";
    static constexpr std::string_view relatedBlockInfo = "relatedblockinfo";
  };

  /// GET "api/v2/<owner>/<app>/report/<report>/<record>/<field>/downloadfile" with "filepath" (the
  /// file name of `fileUrl` without any "/"), the language items, then: "relatedblockinfo" and
  /// "recLinkID" (the base record) for a data block with a base record id; "linkedviewinfo" and,
  /// unless already set, "recLinkID" for a hierarchy (whose parent report and record then make the
  /// path; else the base record id, else the record id); then every supplementary parameter, also
  /// one whose name was sent already. Never throws: a request that cannot be built fails when sent.
  FileDownloadAPIService(std::string_view fileUrl, const FileDownloadAPIServiceProperties& properties);

  /// The path and query of `directDownloadURL` sent to the configured platform server as they are
  /// (its own scheme, host and port are not used), without language items.
  static FileDownloadAPIService directDownload(std::string_view directDownloadURL);

  /// The file name a file URL designates: the value of the first query item whose name contains
  /// "filepath", else "/" and the URL's last path component; the empty text for a text that is
  /// not a URL.
  static std::string fileName(std::string_view fileUrl);

  /// The bytes of the reply, unparsed, up to the file-download size limit. Transport and status
  /// failures reject unchanged; a status outside 200-299 that the transport lets through fails
  /// with `HTTPStatusError` (an error page is not the file).
  Promise<Data> execute() const;

  Request customUrlRequest;

 private:
  explicit FileDownloadAPIService(Request request);
};

}  // namespace omcore
