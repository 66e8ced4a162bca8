#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/FieldValueType.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

// The stored values of the media-like field kinds (audio, video, file upload, signature, image)
// and of AR fields, with the file-store descriptor both media values may carry.

namespace omcore {

/// A file kept in the platform's file store. Every member is optional; the texts mean what the
/// file store says and are kept unchanged.
struct OMCORE_API FileNimbraValue {
  /// The file's name in the file store.
  std::optional<std::string> docName{};
  /// The reference of the original file.
  std::optional<std::string> original{};
  std::optional<std::int64_t> fileSize{};
  /// The reference of the low rendition.
  std::optional<std::string> low{};
  /// The reference of the thumbnail rendition.
  std::optional<std::string> thumbImg{};
  /// The file store's key of the document.
  std::optional<std::string> docKey{};
  std::optional<std::string> source{};
  /// The reference of the medium rendition.
  std::optional<std::string> med{};
  std::optional<std::string> status{};
  /// The file belongs to an image field.
  std::optional<bool> isImageField{};

  /// The path a value restored from a draft points at: `docName` when present (an empty one
  /// included), else `original`, else the empty text.
  std::string getSourcePath() const;

  /// The stored form (drafts keep it): an object whose keys are the member names, written in
  /// member order and only for the members present (never a null). `fileSize` is a JSON integer,
  /// `isImageField` a JSON boolean, the others JSON strings.
  JSON encodedJSON() const;
  /// Reads the stored form: a key that is missing or null leaves its member absent, other keys are
  /// ignored. A value of another JSON type throws `ParsingError::valueTypeMismatch(key)` (a whole
  /// number written with a fraction, 12.0, still counts as an integer); a value that is not an
  /// object throws it with the empty key.
  static FileNimbraValue fromEncodedJSON(const JSON& json);

  friend bool operator==(const FileNimbraValue&, const FileNimbraValue&) = default;
};

/// The last "/"-separated piece of a local path: "" for a path ending in "/", the whole path when
/// it holds no "/".
OMCORE_API std::string fileNameFromLocalPath(std::string_view path);
/// The name a server gives an uploaded file: the last piece as for a local path, less everything
/// up to and including its first "_" ("1638_report_v2.pdf" gives "report_v2.pdf"); "" when the
/// piece holds no "_".
OMCORE_API std::string fileNameFromServerPath(std::string_view path);

/// What audio, video, file-upload, signature and image values share: the file's bytes, its name,
/// its path and its file-store descriptor.
///
/// `sourcePath` is set only through `setSourcePath`, because an image value keeps `fileName` in
/// step with it (the name becomes the path's last "/"-separated piece, or absent with the path)
/// while the other media values leave `fileName` as it was: the rule holds whether the value is
/// reached as its own type or through this interface.
///
/// `fileName` is kept as its rules give it, empty texts included, since callers and stored drafts
/// rely on it; a name to write a file under comes from `safeLocalFileName`.
class OMCORE_API MediaFieldValueProtocol {
 public:
  /// The file's bytes when the value carries a file made or chosen on the device.
  std::optional<Data> fileData;
  std::optional<std::string> fileName;
  std::optional<FileNimbraValue> nimbra;

  virtual ~MediaFieldValueProtocol();

  /// `media` or `image`.
  virtual FieldValueType fieldValueType() const noexcept = 0;

  /// The file's path: a server file path for a value that came from the server, a local one
  /// otherwise.
  const std::optional<std::string>& sourcePath() const noexcept { return sourcePath_; }
  void setSourcePath(std::optional<std::string> path);

 protected:
  MediaFieldValueProtocol() = default;
  MediaFieldValueProtocol(std::optional<Data> fileData, std::optional<std::string> sourcePath,
                          std::optional<std::string> fileName, std::optional<FileNimbraValue> nimbra);
  MediaFieldValueProtocol(const MediaFieldValueProtocol&) = default;
  MediaFieldValueProtocol& operator=(const MediaFieldValueProtocol&) = default;
  MediaFieldValueProtocol(MediaFieldValueProtocol&&) = default;
  MediaFieldValueProtocol& operator=(MediaFieldValueProtocol&&) = default;

  /// Called after every change of the path.
  virtual void sourcePathChanged() {}

  /// The four shared members are equal.
  bool sameMediaMembers(const MediaFieldValueProtocol& other) const;

 private:
  std::optional<std::string> sourcePath_;
};

/// A name that is safe to write the value's file under, in a folder of the library's own: never
/// empty, "." or "..", and without "/", "\" or control characters (NUL included). It is the first
/// usable of `fileName`, the last piece of `sourcePath`, and the last piece of the descriptor's
/// path (`getSourcePath()`), each reduced by `safeFileName`; "_" when none is usable. `fileName`
/// itself is left as it is.
OMCORE_API std::string safeLocalFileName(const MediaFieldValueProtocol& value);

/// The value of audio, video, file-upload and signature fields. `fileName` is derived from the
/// path when the value is built and not kept in step afterwards.
class OMCORE_API MediaFieldValue final : public MediaFieldValueProtocol {
 public:
  static constexpr FieldValueType type = FieldValueType::media;

  MediaFieldValue() = default;
  /// A value for a file on the device: `fileName` by the local-path rule.
  MediaFieldValue(std::optional<Data> fileData, std::optional<std::string> sourcePath,
                  std::optional<FileNimbraValue> nimbra = std::nullopt);
  /// `fileName` by the server-path rule when `isServerPath` is set (the form meta's values), else
  /// by the local-path rule.
  MediaFieldValue(std::optional<Data> fileData, std::optional<std::string> sourcePath, bool isServerPath,
                  std::optional<FileNimbraValue> nimbra);

  FieldValueType fieldValueType() const noexcept override { return type; }

  friend bool operator==(const MediaFieldValue& a, const MediaFieldValue& b) { return a.sameMediaMembers(b); }
};

/// The value of image fields. Every change of `sourcePath` also sets `fileName` (local-path rule).
class OMCORE_API ImageFieldValue final : public MediaFieldValueProtocol {
 public:
  static constexpr FieldValueType type = FieldValueType::image;

  std::optional<Data> thumbnailData;
  std::optional<std::string> title;
  std::optional<std::string> link;
  /// The annotation data of the image (a JSON object).
  std::optional<JSONDictionary> annotation;

  /// Every member absent.
  ImageFieldValue() = default;
  /// `fileName` by the local-path rule, whatever the origin of the path.
  ImageFieldValue(std::optional<Data> fileData, std::optional<Data> thumbnailData,
                  std::optional<JSONDictionary> annotation, std::optional<std::string> sourcePath,
                  std::optional<std::string> title, std::optional<std::string> link,
                  std::optional<FileNimbraValue> nimbra);

  FieldValueType fieldValueType() const noexcept override { return type; }

  /// Every member equal; annotations compare as JSON values.
  friend bool operator==(const ImageFieldValue& a, const ImageFieldValue& b);

 protected:
  void sourcePathChanged() override;
};

OMCORE_API bool operator==(const ImageFieldValue& a, const ImageFieldValue& b);

/// The library state of an AR field: the sets it offers now, and whether a script cleared them.
struct OMCORE_API ARSaturation {
  bool isSaturated = false;
  std::vector<ARSet> arLibrary{};

  /// Marks the state saturated and empties the library.
  void clear();
  /// Replaces the library; `isSaturated` keeps its value.
  void setArLibrary(std::vector<ARSet> library);

  /// The stored form (form snapshots keep it): {"isSaturated": bool, "arLibrary": [sets in their
  /// stored form]}.
  JSON encodedJSON() const;
  /// Both keys are required; the sets read as `ARSet::fromEncodedJSON`.
  static ARSaturation fromEncodedJSON(const JSON& json);

  friend bool operator==(const ARSaturation&, const ARSaturation&) = default;
};

/// What an AR value offers generic code: the chosen model, its tags, and the choice-like state of
/// its offered sets.
class OMCORE_API ARFieldValueProtocol {
 public:
  /// The AR model chosen for the record.
  std::optional<ARModel> model;
  /// The model's tags.
  std::vector<ARTag> annotation;
  /// The like-named flag of the choice values, for AR sets.
  bool existingChoicesCleared = false;
  std::vector<ARSet> modifiedChoices;

  virtual ~ARFieldValueProtocol();

  /// `ar`.
  virtual FieldValueType fieldValueType() const noexcept = 0;

 protected:
  ARFieldValueProtocol() = default;
  ARFieldValueProtocol(std::optional<ARModel> model, std::vector<ARTag> annotation);
  ARFieldValueProtocol(const ARFieldValueProtocol&) = default;
  ARFieldValueProtocol& operator=(const ARFieldValueProtocol&) = default;
  ARFieldValueProtocol(ARFieldValueProtocol&&) = default;
  ARFieldValueProtocol& operator=(ARFieldValueProtocol&&) = default;
};

/// The value of AR fields.
class OMCORE_API ARFieldValue final : public ARFieldValueProtocol {
 public:
  static constexpr FieldValueType type = FieldValueType::ar;

  ARSaturation saturation;

  ARFieldValue() = default;
  ARFieldValue(std::optional<ARModel> model, std::vector<ARTag> annotation, ARSaturation saturation);

  FieldValueType fieldValueType() const noexcept override { return type; }

  friend bool operator==(const ARFieldValue& a, const ARFieldValue& b);
};

OMCORE_API bool operator==(const ARFieldValue& a, const ARFieldValue& b);

}  // namespace omcore
