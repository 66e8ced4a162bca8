#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/ARContent.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/form/model/QuvaField.h"
#include "omcore/form/model/UserInputProperties.h"
#include "omcore/platform/Export.h"

// The field kinds whose value is a file, an image, a link or AR content, and the display-only
// notes and external-link kinds.

namespace omcore {

/// The crop shape of an image field.
enum class ImageDimensionType {
  original = 1,
  square,
  aspect3x2,
  aspect5x3,
  aspect4x3,
  aspect5x4,
  aspect7x5,
  aspect16x9,
  aspect2x3,
  aspect3x5,
  aspect3x4,
  aspect4x5,
  aspect5x7,
  aspect9x16,
};
/// 1 (original) to 14 (aspect9x16).
OMCORE_API std::int64_t rawValue(ImageDimensionType type) noexcept;
/// 1 to 14; nothing for any other integer.
OMCORE_API std::optional<ImageDimensionType> imageDimensionTypeFromRawValue(std::int64_t rawValue) noexcept;

/// The sources a user may take an image from: a link (an address), the device's files, the
/// camera, or a combination; `all` allows all three.
enum class ImageInputType { link = 1, local, linkAndLocal, camera, cameraAndLink, cameraAndLocal, all };
/// 1 (link) to 7 (all).
OMCORE_API std::int64_t rawValue(ImageInputType type) noexcept;
/// 1 to 7; nothing for any other integer.
OMCORE_API std::optional<ImageInputType> imageInputTypeFromRawValue(std::int64_t rawValue) noexcept;

// ---------------------------------------------------------------------------------------------
// Families and mixins.

/// URL and image fields: a link made of an address, a title and a name (the text shown for it),
/// each a text value, and whether the form requires the title and the name.
class OMCORE_API LinkFieldProtocol : public FieldProtocol {
 public:
  /// The address (an image field's source path as text).
  TextFieldValue urlFieldValue;
  TextFieldValue titleFieldValue;
  TextFieldValue linkNameFieldValue;
  bool isTitleFieldRequired = false;
  bool isLinkNameFieldRequired = false;

  using FieldProtocol::FieldProtocol;
};

/// Audio and video fields: a recording and the media duration the form meta gives.
class OMCORE_API MediaFieldProtocol : public FieldProtocol {
 public:
  MediaFieldValue fieldValue;
  std::int64_t mediaDuration = 0;

  using FieldProtocol::FieldProtocol;
};

/// A field whose file feeds AI models (image and file-upload fields): which text-recognition
/// models fill which fields from it, and the fields the standard recognition fills.
class OMCORE_API QuvaInputable {
 public:
  /// The form meta's model map: a model identifier to the link names of the fields it fills.
  std::optional<JSONDictionary> customOCRmodelsDict;
  std::optional<std::vector<FieldAccessPath>> standardOCRFieldsAccessPath;

  QuvaInputable() = default;
  virtual ~QuvaInputable();

 protected:
  QuvaInputable(const QuvaInputable&) = default;
  QuvaInputable& operator=(const QuvaInputable&) = default;
  QuvaInputable(QuvaInputable&&) = default;
  QuvaInputable& operator=(QuvaInputable&&) = default;
};

// ---------------------------------------------------------------------------------------------
// Kinds.

class OMCORE_API ImageField final : public LinkFieldProtocol, public QuvaInputable {
 public:
  static constexpr FieldKind kind = FieldKind::image;

  /// The image itself.
  ImageFieldValue imageFieldValue;
  CameraProperties cameraProperties;
  ImageDimensionType imageDimension = ImageDimensionType::original;
  ImageInputType inputType = ImageInputType::all;
  bool isAnnotateEnabled = false;
  /// The image's annotation data (a JSON object).
  JSONDictionary annotationInfo;

  using LinkFieldProtocol::LinkFieldProtocol;
};

/// A link; answers the scanner settings of its `userInputProperties`.
class OMCORE_API UrlField final : public LinkFieldProtocol, public UserInputPropertiesProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::url;
  using LinkFieldProtocol::LinkFieldProtocol;
};

class OMCORE_API AudioField final : public MediaFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::audio;
  using MediaFieldProtocol::MediaFieldProtocol;
};

class OMCORE_API VideoField final : public MediaFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::video;
  using MediaFieldProtocol::MediaFieldProtocol;
};

class OMCORE_API FileUploadField final : public FieldProtocol, public QuvaInputable {
 public:
  static constexpr FieldKind kind = FieldKind::fileUpload;

  /// The form meta's upload type code, kept as read.
  std::int64_t fileUploadType = 0;
  /// The uploaded or chosen file.
  MediaFieldValue fieldValue;
  /// The file kinds the AI models accept from this field.
  std::optional<std::vector<QuvaFileTypes>> quvaAllowedFileTypes;

  using FieldProtocol::FieldProtocol;
};

class OMCORE_API SignatureField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::signature;

  /// The signature image.
  MediaFieldValue fieldValue;

  using FieldProtocol::FieldProtocol;
};

class OMCORE_API ARField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::ar;

  /// Tags may be placed on the chosen model.
  bool shouldAnnotate = false;
  /// The sets the field offers.
  std::vector<ARSet> arLibrary;
  /// The ids of the sets the field refers to.
  std::vector<std::int64_t> arSetIds;
  ARFieldValue fieldValue;
  /// The scanner settings.
  UserInputProperties userInput;

  using FieldProtocol::FieldProtocol;
};

/// A link to another component; display only.
class OMCORE_API ExternalLinkField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::externalLink;

  /// The link's identifier.
  std::optional<std::string> id;

  using FieldProtocol::FieldProtocol;
};

/// A formatted note shown in the form; display only.
class OMCORE_API NotesField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::notes;

  std::string htmlText;
  std::string previousValue;

  using FieldProtocol::FieldProtocol;
};

}  // namespace omcore
