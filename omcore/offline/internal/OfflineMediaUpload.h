#pragma once

// The upload of one stored file of an offline entry, shared by the synchronisation and the
// resubmission of a failed entry. Internal: not installed.

#include <optional>
#include <string>
#include <utility>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/FieldValue.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/media/FileUploadResponse.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Promise.h"

namespace omcore::detail {

/// The kinds whose values are files: image, file upload, signature, audio, video.
bool isOfflineMediaKind(FieldType type);

/// The image or media value of a field's value or of a subform cell; null for any other value.
const MediaFieldValueProtocol* offlineMediaValue(const InputValues& value);
const MediaFieldValueProtocol* offlineMediaValue(const FieldValue& cell);

/// The bytes of a media value and the name it is uploaded under ("default" when it has none);
/// nothing for null or a value without bytes.
std::optional<std::pair<Data, std::string>> offlineMediaFile(const MediaFieldValueProtocol* media);

/// A time-out, as the fetches report it (`NetworkError::timeout`) or as an upload task does (the
/// URL error of a timed-out request, which uploads do not map).
bool isUploadTimeout(const Error& error);

/// Uploads the file into the form's field (or subform cell) at `path`: up to three tries, 0.5 s
/// apart on `queue`, a try again only after a time-out. Calls the store's step hook ("upload")
/// before each try.
Promise<FileUploadResponse> uploadOfflineFile(const DispatchQueue& queue, const Form& form, const FieldAccessPath& path,
                                              const Data& data, const std::string& fileName);

/// The source path an uploaded image gets: the reply's path when it holds the image path prefix
/// (letter case ignored), else the prefix and the path.
std::string uploadedImageSourcePath(const std::string& fileName);

/// A subform cell's own value (its bytes and name kept) pointing at the uploaded file; any other
/// value is returned as it is.
FieldValue uploadedCellValue(FieldValue cell, const FileUploadResponse& response);

}  // namespace omcore::detail
