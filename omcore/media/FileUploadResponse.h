#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/core/JSONDictionary.h"

namespace omcore {

/// What a form field's file upload answers: the path under which the server keeps the file and
/// the kind of file it says it is.
struct OMCORE_API FileUploadResponse {
  /// `caseName` (omcore/platform/TaggedUnion.h) gives "image", "pdf", "others".
  enum class FileType { image, pdf, others };

  /// 1 for every successful upload.
  std::int64_t status = 0;
  /// The server's path of the stored file (the reply's "filepath").
  std::string fileName;
  FileType fileFormat = FileType::others;

  friend bool operator==(const FileUploadResponse&, const FileUploadResponse&) = default;
};

/// An upload refused before anything was sent: its file is larger than the host's upload limit
/// (`MediaUploadAPIServiceV2::setMaximumFileSize`).
struct OMCORE_API UploadSizeError {
  std::uint64_t fileSize = 0;
  std::uint64_t maximumFileSize = 0;

  friend bool operator==(const UploadSizeError&, const UploadSizeError&) = default;
};
/// "UploadSizeError(<size> bytes, more than <maximum>)", for logs.
OMCORE_API std::string errorDescription(const UploadSizeError& error);

/// The host's receiver of a form field upload's progress, held weakly by the upload: it hears the
/// transfer only while the host holds it. Calls come one at a time on the transport's own queue,
/// never on the main queue: a screen moves to its own queue for its work.
class OMCORE_API FormUploadResponseProtocol {
 public:
  virtual ~FormUploadResponseProtocol() = default;

  /// The fraction of the request body sent so far (0 to 1), for the upload of `data` named
  /// `fileName` into the field `for_`, with the image's annotations when it has them. An upload
  /// sent from a file (`OMFormAPIService::uploadFile`) passes empty `data`: its bytes stay in the
  /// file. There is no call after the last bytes: the upload's completion says it ended.
  virtual void uploadProgress(const FieldAccessPath& for_, const Data& data, const std::string& fileName,
                              const std::optional<JSONDictionary>& annotationInfo, float progress) = 0;
};

}  // namespace omcore
