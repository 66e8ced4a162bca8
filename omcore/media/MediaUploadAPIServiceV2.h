#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MediaUploadAPIServiceWrapper.h"
#include "omcore/core/MultipartFormData.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/media/FileUploadResponse.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Uploads one file of a form field (an image, or the file of an audio, video, signature or
/// file-upload field): POST "/api/v2/<workspace>/<app>/form/<form>/<field>/uploadfile" (a
/// subform's field as "<subform>.<field>", the row left out; each name one encoded segment, "." or
/// ".." sends nothing) with the query items, in order:
///
/// - "formAccessType" = the access type's number;
/// - with annotations that write as JSON text (UTF-8 throughout): "annotatejson" = that text, then "fieldname" = the
///   field name;
/// - for a view-add or bulk-edit form "viewLinkName"; for an edit form "viewLinkName" then "ID"
///   (each left out when not given); other modes add nothing;
/// - with a lookup context, its parameters (`LookupParameterBuilder::getParameters`, not a script);
/// - the language items.
///
/// The body is one multipart part named "file" with the file name (escaped, see
/// `detail::singleFileMultipart`) and the type its extension names (`mimeType`); the boundary is
/// `boundary` unless the file holds it. It is sent from where the bytes lie: the service's bytes
/// shared, not copied, or a file's read while they go out (`fromFile`), so a file of any size costs
/// a read buffer. The transport maps the HTTP statuses and "code" 4590 as its fetches do. While the
/// body goes out, the host's delegate hears the fraction sent.
///
/// A host may cap the size of what is uploaded (`setMaximumFileSize`, unset by default): a larger
/// file fails with `UploadSizeError` before anything is sent.
///
/// A reply reads when it is a JSON object whose "code" is 3000 (a number, or a text of that
/// integer) with a "data" object holding a "filepath" text (or number); anything else fails with
/// `FormError::parsingError("An error occurred.")`.
class OMCORE_API MediaUploadAPIServiceV2 {
 public:
  using ResultType = FileUploadResponse;

  /// The boundary of every upload whose file does not contain it (the pass-through upload's).
  static constexpr std::string_view boundary = MediaUploadAPIServiceWrapper::boundary;

  /// Builds the request; never throws (a request that cannot be built fails when sent).
  /// `component` names the form (the form itself, as every caller passes it); the delegate is held
  /// weakly.
  MediaUploadAPIServiceV2(const ComponentProtocol& component, FormAccessType formType, FieldAccessPath fieldAccessPath,
                          Data data, std::string fileName, std::optional<JSONDictionary> annotationInfo,
                          std::optional<std::string> viewLinkName, std::optional<std::string> recordId,
                          const std::optional<LookUpAPIConfiguration>& lookUpAssistant,
                          std::weak_ptr<FormUploadResponseProtocol> delegate);

  /// The same upload of the file at `file`, sent from the file: its bytes are read while they go
  /// out, never all in memory (`data()` is empty, and so is the delegate's `data`). The file is
  /// measured and read when `execute()` runs: one that cannot be read then fails with
  /// `FileError` before anything is sent; one that changes while it is sent fails with the
  /// session's `URLError` (`fileDoesNotExist`, `cannotOpenFile`).
  static MediaUploadAPIServiceV2 fromFile(const ComponentProtocol& component, FormAccessType formType,
                                          FieldAccessPath fieldAccessPath, std::filesystem::path file,
                                          std::string fileName, std::optional<JSONDictionary> annotationInfo,
                                          std::optional<std::string> viewLinkName, std::optional<std::string> recordId,
                                          const std::optional<LookUpAPIConfiguration>& lookUpAssistant,
                                          std::weak_ptr<FormUploadResponseProtocol> delegate);

  /// Sends `uploadBody()` (built afresh for each call) on a transport of its own, reporting the
  /// progress to the delegate, and reads the reply on the promise library's default queue. A file
  /// over the host's maximum fails with `UploadSizeError`, nothing sent.
  Promise<FileUploadResponse> execute() const;

  /// The body as it is sent, with its boundary: the part's header and closing line in memory, the
  /// file's bytes shared or read from the file. Throws `Error(FileError)` for a file that cannot be
  /// measured or read.
  MultipartUploadBody uploadBody() const;
  /// The same body in memory (for checks; a file's bytes read whole).
  MultipartFormData multipartBody() const;

  /// The largest file the form-field uploads send, in bytes (this service's, the façade's and the
  /// offline synchronisation's); none by default. Any thread.
  static void setMaximumFileSize(std::optional<std::uint64_t> bytes);
  static std::optional<std::uint64_t> maximumFileSize();

  /// The MIME type of a file name's extension (the last non-empty piece between "."s, the whole
  /// name when it has no "."), from a table built into the library, letter case ignored;
  /// "application/octet-stream" for an extension it does not hold and for a name without pieces.
  static std::string mimeType(std::string_view fileName);
  /// The name of the field a path names, as the path and "fieldname" carry it: the link name; for
  /// a subform's field the subform's and the field's joined by "."; "" for a composite part.
  static std::string fieldName(const FieldAccessPath& path);
  /// The reply bytes as a response (see the class); throws `FormError::parsingError`.
  static FileUploadResponse readReply(const Data& body);

  Request customUrlRequest;
  const Data& data() const noexcept { return *data_; }
  /// The file an upload made by `fromFile` sends; none for one of bytes.
  const std::optional<std::filesystem::path>& file() const noexcept { return file_; }
  const std::string& fileName() const noexcept { return fileName_; }
  const FieldAccessPath& fieldAccessPath() const noexcept { return fieldAccessPath_; }
  const std::optional<JSONDictionary>& annotationInfo() const noexcept { return annotationInfo_; }
  std::shared_ptr<FormUploadResponseProtocol> delegate() const;

 private:
  /// The request of either kind of upload (the file's bytes do not enter it).
  static Request uploadRequest(const ComponentProtocol& component, FormAccessType formType,
                               const FieldAccessPath& fieldAccessPath, const std::optional<JSONDictionary>& annotationInfo,
                               const std::optional<std::string>& viewLinkName, const std::optional<std::string>& recordId,
                               const std::optional<LookUpAPIConfiguration>& lookUpAssistant);

  /// `uploadBody()` of a file measured at `size` bytes (the bytes' own size for bytes).
  MultipartUploadBody uploadBodyOfSize(std::uint64_t size) const;

  std::shared_ptr<const Data> data_;
  std::optional<std::filesystem::path> file_;
  std::string fileName_;
  FieldAccessPath fieldAccessPath_;
  std::optional<JSONDictionary> annotationInfo_;
  std::weak_ptr<FormUploadResponseProtocol> delegate_;
};

}  // namespace omcore
