#pragma once

// The AR assets of a form's AR field, fetched in the context the form was opened in: the field's
// sets, the marker images of those sets, a model's thumbnail and a model's scene.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Request.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/media/ARCacher.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Query names of the form-side AR requests.
struct OMCORE_API ARAPIParameterKeys {
  static constexpr std::string_view arSetIds = "ar_set_ids";
  static constexpr std::string_view filePath = "filepath";
};

/// Keys of the file-store description a form's model is fetched with.
struct OMCORE_API ARFormsAPIKeys {
  static constexpr std::string_view xNimbraExtra = "x-nimbra-extra";
  static constexpr std::string_view module = "module";
  static constexpr std::string_view forms = "forms";
  static constexpr std::string_view appLinkName = "applinkname";
  static constexpr std::string_view formlinkname = "formlinkname";
  static constexpr std::string_view fieldlinkname = "fieldlinkname";
  static constexpr std::string_view sharedBy = "sharedBy";
  static constexpr std::string_view environment = "environment";
};

// The three form-path services GET "api/v2/<workspace>/<app>/form/<form>/field/<field>/<tail>"
// (a subform's field as "<subform>.<field>"; each name one encoded segment, "." or ".." sends
// nothing) with the form's context (`ParameterBuilder::constructFormMetaParams`: the access mode,
// the report link name and record id where the mode sends them, a lookup form's context; a lookup
// form without one sends none) followed by their own items; no language items; the environment
// the host has selected. The field is read once, when the service is made.

/// The sets of an AR field ("ARsets", with "ar_set_ids" = the field's set ids, "12,7").
class OMCORE_API ARSetAPIService {
 public:
  using ResultType = std::vector<ARSet>;

  ARSetAPIService(const FieldAccessPath& for_, const Form& form, const std::optional<std::string>& recordLinkId,
                  const std::optional<std::string>& reportLinkName,
                  const std::optional<LookUpAPIConfiguration>& lookupAssistant);

  /// No set ids (a field that is not an AR field, or has none): [] with nothing sent. Otherwise
  /// the reply's sets: "code" must be a JSON integer (else `NetworkError::invalidResponse`) and
  /// 3000 (else `FormError::invalidData`), "ar_sets" a list of objects (else
  /// `FormError::invalidData`); a set that does not read is left out.
  Promise<ResultType> execute() const;

  Request customUrlRequest;
  std::vector<std::int64_t> arSetIds;
};

/// The marker images of an AR field's sets ("ARmarkers", with "ar_set_ids" as above), kept in the
/// AR cache.
class OMCORE_API ARMarkerDownloadAPIService {
 public:
  using ResultType = ARMarkerMap;

  ARMarkerDownloadAPIService(const FieldAccessPath& for_, const Form& form,
                             const std::optional<std::string>& recordLinkId,
                             const std::optional<std::string>& reportLinkName,
                             const std::optional<LookUpAPIConfiguration>& lookupAssistant,
                             std::shared_ptr<ARCacherDelegate> cacherDelegate);

  /// No sets in the field's library: {} with nothing sent. Markers the AR cache holds for every
  /// model: those, nothing sent. Otherwise the archive is downloaded (a status outside 200-299
  /// fails with `HTTPStatusError`, nothing stored), the cache's other markers of these models
  /// flushed and the archive stored through the delegate (held weakly; one the host released is
  /// none, and the store fails with `ARCacheError::noUnpacker`).
  Promise<ResultType> execute() const;

  Request customUrlRequest;
  std::vector<ARSet> sets;
  std::weak_ptr<ARCacherDelegate> cacherDelegate;
};

/// One file by its file-store path ("ARdownload", with "filepath" = the path), kept as a
/// thumbnail of the file cache.
class OMCORE_API ARFileDownloadAPIService {
 public:
  using ResultType = Data;

  ARFileDownloadAPIService(const FieldAccessPath& for_, std::string filePath, const Form& form,
                           const std::optional<std::string>& recordLinkId,
                           const std::optional<std::string>& reportLinkName,
                           const std::optional<LookUpAPIConfiguration>& lookupAssistant);

  /// The kept file, nothing sent; else the download (a status outside 200-299 fails with
  /// `HTTPStatusError` and keeps nothing), kept under the SHA-256 of the path, never the path
  /// itself.
  Promise<ResultType> execute() const;

  Request customUrlRequest;
  std::string filePath;
};

/// A model's scene, from the model's own file URL, kept in the AR cache under the model's
/// `modelPath`.
class OMCORE_API ARModelAssetDownloadAPIService {
 public:
  using ResultType = Data;

  /// GET `model.modelFileURL` with the one extra header "x-nimbra-extra" =
  /// `nimbraParamsString(form, for_)`; no language items, environment headers or form context.
  /// The token is sent only to the platform over https (see `modelFileRequest` of the AR
  /// services): another http or https host gets the request without it; a URL of any other
  /// scheme, or without a host, fails with `CommonError::responseError(invalidURL)`, nothing sent.
  /// The record id, report link name and lookup context take no part.
  ARModelAssetDownloadAPIService(const FieldAccessPath& for_, const ARModel& model, const Form& form,
                                 const std::optional<std::string>& recordLinkId,
                                 const std::optional<std::string>& reportLinkName,
                                 const std::optional<LookUpAPIConfiguration>& lookupAssistant,
                                 std::shared_ptr<ARCacherDelegate> delegate);

  /// The cached scene, nothing sent; else the archive downloaded (a status outside 200-299 fails
  /// with `HTTPStatusError`, nothing stored) and stored through the delegate (held weakly).
  Promise<ResultType> execute() const;

  /// {"module": "forms", "applinkname", "formlinkname", "fieldlinkname" (the top-level field:
  /// a subform's field gives the subform), "sharedBy" (the workspace), and "environment" only
  /// when the host has selected one} as compact JSON; the empty text when a name is not UTF-8.
  static std::string nimbraParamsString(const Form& form, const FieldAccessPath& fieldAccessPath);

  Request customUrlRequest;
  std::weak_ptr<ARCacherDelegate> delegate;
  std::string filePath;
};

}  // namespace omcore
