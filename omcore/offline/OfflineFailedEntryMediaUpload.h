#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/Form.h"
#include "omcore/media/FileUploadResponse.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// One file of a failed entry's form to upload: a main-form field or a subform cell.
struct OMCORE_API MediaRequestData {
  FieldAccessPath fieldAccessPath = FieldAccessPath::field("");
  Data fileData;
  std::optional<std::string> fileName;
};

/// The outcome of one upload.
struct OMCORE_API MediaFieldChangeset {
  FieldAccessPath fieldAccessPath = FieldAccessPath::field("");
  std::optional<FileUploadResponse> fileUploadResponse;
};

/// Uploads the media of a failed entry's form before it is sent again on its own: every media
/// value that carries bytes (fields in order, then a subform's cells row by row, column by
/// column). Up to four files go together; with five or more they go in groups of four, one group
/// after another (a group that fails ends the upload: later groups are never sent). Each upload is
/// tried up to three times, 0.5 s apart, only after a time-out; a file without a name goes as
/// "default". Nothing waits: the groups follow each other through promises.
///
/// The form comes back with every uploaded value pointing at its file on the server (an image gets
/// the image path prefix unless the reply holds it); a subform cell keeps its own bytes and name.
/// The first failed upload rejects with its error, and no partial form comes back.
class OMCORE_API OfflineFailedEntryMediaUpload {
 public:
  explicit OfflineFailedEntryMediaUpload(Form form);

  Promise<Form> submitMediaFields() const;

  /// The files to upload, in order.
  std::vector<MediaRequestData> getAllMediaFieldsData() const;

  /// The changesets applied to a copy of the form, in order; a changeset whose field, row or
  /// column the form lacks, or without a reply, is skipped.
  Form applied(const std::vector<MediaFieldChangeset>& changesets) const;

  /// At most this many uploads of one entry at once.
  static constexpr std::size_t groupSize = 4;

  Form form;
};

}  // namespace omcore
