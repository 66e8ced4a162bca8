#pragma once

// The one builder of multipart/form-data bodies. Every file upload of the library (the
// pass-through `MediaUploadAPIServiceWrapper`, the form-field upload of omcore/media and the
// feedback form's upload) sends its file through it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/HTTPBodySource.h"

namespace omcore {

/// A multipart/form-data body and the boundary it was built with.
struct OMCORE_API MultipartFormData {
  Data body;
  std::string boundary;

  /// "multipart/form-data; boundary=" followed by `boundary`.
  std::string contentType() const;

  friend bool operator==(const MultipartFormData&, const MultipartFormData&) = default;
};

/// The same body sent from where its bytes lie: the part's header and the closing line in memory,
/// the file's bytes shared with their holder or read from the file while they are sent.
struct OMCORE_API MultipartUploadBody {
  HTTPBodySource body;
  std::string boundary;

  /// "multipart/form-data; boundary=" followed by `boundary`.
  std::string contentType() const;
};

namespace detail {

/// `fileName` made safe inside a quoted filename parameter: '"', CR and LF become "%22", "%0D" and
/// "%0A", what browsers send for them; every other byte, "%" included, is kept (a name "100%.txt"
/// arrives as written).
std::string multipartQuotedFileName(std::string_view fileName);

/// One part named "file", the whole body:
///
///     \r\n--<boundary>\r\n
///     Content-Disposition: form-data; name="file"; filename="<quoted file name>"\r\n
///     Content-Type: <partContentType>\r\n
///     \r\n
///     <file bytes>\r\n--<boundary>--\r\n
///
/// The boundary is `preferredBoundary` unless the file's bytes contain it; then it is a fresh
/// random one that they do not contain, since a receiver ends the part at the first delimiter line
/// and would cut the file short there. The file name goes through `multipartQuotedFileName`, so no
/// name can end the quoted text, add a header line or start another part.
MultipartFormData singleFileMultipart(std::string_view preferredBoundary, std::string_view fileName,
                                      std::string_view partContentType, const Data& bytes);

/// The same body with the part named `partName` instead of "file" (the feedback form's uploads
/// name the part after the field). The part name is escaped as the file name is.
MultipartFormData singleFileMultipartNamed(std::string_view preferredBoundary, std::string_view partName,
                                           std::string_view fileName, std::string_view partContentType,
                                           const Data& bytes);

/// `singleFileMultipart`'s body with the file's bytes shared, not copied.
MultipartUploadBody singleFileMultipartUpload(std::string_view preferredBoundary, std::string_view fileName,
                                              std::string_view partContentType, std::shared_ptr<const Data> bytes);

/// `singleFileMultipart`'s body with the `length` bytes of the file at `file`, read while they
/// are sent. The boundary is chosen as for bytes in memory, the file read once here piece by piece
/// (its size never held); the file must keep those bytes until it is sent (see `HTTPBodySource`).
/// Throws `Error(FileError)` when the file cannot be opened or read.
MultipartUploadBody singleFileMultipartUpload(std::string_view preferredBoundary, std::string_view fileName,
                                              std::string_view partContentType, const std::filesystem::path& file,
                                              std::uint64_t length);

}  // namespace detail

}  // namespace omcore
