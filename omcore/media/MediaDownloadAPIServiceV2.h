#pragma once

#include <optional>
#include <string>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// An annotated image: the image without its drawing, and the drawing as the server describes it.
struct OMCORE_API AnnotatedResponse {
  Data imageData;
  /// Absent when the server's description is no JSON object.
  std::optional<JSONDictionary> annotationInfo;
};

/// The same bytes and the same annotations (compared as JSON values).
OMCORE_API bool operator==(const AnnotatedResponse& a, const AnnotatedResponse& b);

/// Fetches the file behind a media or image field of a record opened in a form: GET
/// "/api/v2/<workspace>/<app>/report/<report>/<record>/<field>/downloadfile" (a subform's field as
/// "<subform>.<field>"; each name one encoded segment, "." or ".." sends nothing) with "filepath" =
/// the field value's source path (`getSourcePath`), then the language items. Nothing is cached.
///
/// A field without a source path fails with `FormError::mediaError("", "No source Path found")`
/// before anything is sent. Every failure of a transfer (no network, a time-out, an HTTP status
/// the transport maps, authentication, a request that cannot be built, a reply over the
/// file-download size limit) and every reply with a status outside 200-299 (an error page is no
/// file) fails with `FormError::mediaError("", "Invalid response")`.
class OMCORE_API MediaDownloadAPIServiceV2 {
 public:
  using ResultType = Data;

  /// Keeps a copy of the form; never throws.
  MediaDownloadAPIServiceV2(std::string forReportLinkName, std::string recordId, FieldAccessPath with, Form form);

  /// The file's bytes.
  Promise<Data> execute() const;
  /// Two requests, one after the other: "imagetype" = "annotate" gives the drawing (JSON; bytes that
  /// are not JSON fail with `FormError::parsingError("An error occurred.")`, JSON that is no object
  /// gives no annotations), then "imagetype" = "nonAnnotatedOrigImg" the image.
  Promise<AnnotatedResponse> executeAnnotation() const;

  /// The source path of the field's current value: a media value's path; for an image only its
  /// last "/"-separated piece (its file name). A subform cell's media value gives its path as it is
  /// (an empty one included), an image cell its last piece. Absent for no value, a value of another
  /// kind, an empty path (of a main-form field) and the composite cases.
  std::optional<std::string> getSourcePath() const;

  /// The request of the initialiser, without "filepath": each run sends its own copy with its
  /// parameters.
  Request customUrlRequest;
  const Form& form() const noexcept { return form_; }
  const FieldAccessPath& fieldAccessPath() const noexcept { return fieldAccessPath_; }

 private:
  Request requestWith(Parameters parameters) const;
  Promise<Data> run(Parameters parameters) const;

  std::string reportLinkName_;
  std::string recordId_;
  FieldAccessPath fieldAccessPath_;
  Form form_;
};

}  // namespace omcore
