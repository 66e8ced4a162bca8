#pragma once

// The AR value of a report record: its model or thumbnail, and the tags placed on its model.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "omcore/core/Request.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/media/ARCacher.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/report/model/RecordValue.h"

namespace omcore {

// Both services GET "/api/v2/<workspace>/<app>/report/<report>/<record>/<field>/<tail>", the
// report and record being the related road's parent report and record when the value has one,
// else the value's report and its base record id (else its record id); each name one encoded
// segment, so a record id holding "/" or "?" cannot retarget the request ("." or ".." sends
// nothing). The query: "relatedblockinfo" and "recLinkID" (the base record) for a data block with
// a base record id; "linkedviewinfo" for a related road and, unless set already, "recLinkID" (the
// record addressed); "relatedRecId" when the value names a related record; then the service's own
// items and "om_language". The environment is the value's report's.

/// A record's model scene (kept in the AR cache) or its thumbnail ("ARdownload", with
/// "filepath" = the model or thumbnail key).
class OMCORE_API ARDownloadAPIService {
 public:
  using ResultType = Data;

  enum class Mode { thumbnail, model };

  struct OMCORE_API ParamKeys {
    static constexpr std::string_view recLinkID = "recLinkID";
    static constexpr std::string_view filepath = "filepath";
    static constexpr std::string_view linkedViewInfo = "linkedviewinfo";
    static constexpr std::string_view relatedRecId = "relatedRecId";
  };

  /// Keeps the delegate weakly.
  ARDownloadAPIService(const RecordARData& arData, Mode mode, std::shared_ptr<ARCacherDelegate> delegate);

  /// Model: the cached scene, nothing sent; else the archive is downloaded and stored through the
  /// delegate as it is when the archive arrives. Thumbnail: the bytes as received; the AR cache is
  /// not touched. A status outside 200-299 fails with `HTTPStatusError` and nothing is stored.
  Promise<ResultType> execute() const;

  Request customUrlRequest;
  std::weak_ptr<ARCacherDelegate> cacherDelegate;

 private:
  Mode mode_;
  RecordARData arData_;
};

/// The tags and render details of a record's model.
struct OMCORE_API ARModelAnnotations {
  std::vector<ARTag> tags;
  std::optional<ARModelDetails> modelDetails;
};

/// The tags placed on a record's model and how it is shown ("ARdetails").
class OMCORE_API ARDetailsAPIService {
 public:
  using ResultType = ARModelAnnotations;

  struct OMCORE_API ParamKeys {
    static constexpr std::string_view recLinkID = "recLinkID";
    static constexpr std::string_view linkedViewInfo = "linkedviewinfo";
    static constexpr std::string_view relatedRecId = "relatedRecId";
  };

  explicit ARDetailsAPIService(const RecordARData& arData);

  /// "annotation" must be a list of objects (else the reader's `ParsingError`); elements that read
  /// as tags give them, in order. "render_details"."camera_position" gives the model details when
  /// both are objects; otherwise there are none and the tags still come. "code" is not read.
  Promise<ResultType> execute() const;

  /// The reply's tags and details, as `execute()` reads them.
  static ResultType readReply(const JSON& reply);

  Request customUrlRequest;
};

}  // namespace omcore
