#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

// The augmented-reality content that AR fields offer and hold: sets of models, the model a user
// picked, and the tags placed on it. Each record is read in two unrelated forms: the server's
// objects (snake_case keys, lenient readers, a missing optional key takes its default) and the
// framework's own stored form (keys named as the members, every value of its exact JSON type),
// which snapshots and drafts keep.
//
// A stored form that does not read throws `ParsingError::valueNotFound(key)` for a missing or null
// key and `ParsingError::valueTypeMismatch(key)` for a value of another JSON type (or a set type
// other than 1 and 2); a nested object or list element that is not an object names the member it
// sits under, and a whole value that is not an object names the empty key.

namespace omcore {

class JSONDictionary;

/// A point in a model's 3-D space. Equal, and hashed, by the exact values of the three numbers.
struct OMCORE_API ARPosition {
  double x = 0;
  double y = 0;
  double z = 0;

  /// The process-wide position a tag without a camera gets; (0, 0, 0) unless the host changes it.
  /// Reading and setting it are safe from any thread; a change applies to tags read afterwards.
  static ARPosition zero();
  static void setZero(ARPosition position);

  /// The server's {"x", "y", "z"}: each a number or a text holding one; a missing or unreadable
  /// coordinate is 0. Never fails.
  static ARPosition fromJSON(const JSONDictionary& json);

  /// {"x": x, "y": y, "z": z} as floating-point numbers: the form a submit body carries.
  JSON toJson() const;

  JSON encodedJSON() const;
  static ARPosition fromEncodedJSON(const JSON& json);

  std::size_t hashValue() const noexcept;

  friend bool operator==(const ARPosition&, const ARPosition&) = default;
};

/// How a model is shown: where the camera stands.
struct OMCORE_API ARModelDetails {
  ARPosition cameraPosition{};

  /// The server's object: "camera_position" must be an object; nothing otherwise.
  static std::optional<ARModelDetails> fromDictionary(const JSONDictionary& dict);

  JSON encodedJSON() const;
  static ARModelDetails fromEncodedJSON(const JSON& json);

  std::size_t hashValue() const noexcept;

  friend bool operator==(const ARModelDetails&, const ARModelDetails&) = default;
};

/// One 3-D model of a set. Its `name` is its folder inside its set's folder in the AR cache,
/// `modelPath` the key its scene is cached under, `markerFilePaths` its marker images relative to
/// its folder.
struct OMCORE_API ARModel {
  std::int64_t id = 0;
  std::string name{};
  std::string modelPath{};
  std::string thumbnailFilePath{};
  std::vector<std::string> markerFilePaths{};
  std::optional<ARModelDetails> renderDetails{};
  std::string modelFileURL{};

  /// The server's object: "thumbnail_file_key", "model_file_key", "model_name" (texts, numbers
  /// taken as their text), "model_id" (an integer or a text holding one) and "model_file_url" are
  /// required, and a failure of any gives nothing; "markers" (a list of texts, anything else counts
  /// as none) and "render_details" (its "camera_position" object, else no details) are optional.
  static std::optional<ARModel> fromDictionary(const JSONDictionary& dict);

  /// "renderDetails" is written only when present and may be missing when read back.
  JSON encodedJSON() const;
  static ARModel fromEncodedJSON(const JSON& json);

  std::size_t hashValue() const noexcept;

  friend bool operator==(const ARModel&, const ARModel&) = default;
};

/// One set of AR models; its `name` is its folder in the AR cache.
struct OMCORE_API ARSet {
  /// How the set's models are anchored.
  enum class SetType { markerBased = 1, markerLess = 2 };

  std::string name{};
  std::int64_t id = 0;
  SetType type = SetType::markerBased;
  /// In source order.
  std::vector<ARModel> models{};

  /// The server's object: "ar_set_name" (text, or a number as its text), "ar_set_id" and
  /// "ar_set_type" (integers, or texts holding one) are required, and a failure of any gives
  /// nothing; a type of 1 is marker-based and any other integer marker-less. "ar_models" is a list
  /// of objects (anything else counts as none); elements that do not read as a model are skipped.
  static std::optional<ARSet> fromDictionary(const JSONDictionary& dict);

  JSON encodedJSON() const;
  static ARSet fromEncodedJSON(const JSON& json);

  std::size_t hashValue() const noexcept;

  friend bool operator==(const ARSet&, const ARSet&) = default;
};

/// 1 or 2.
OMCORE_API std::int64_t rawValue(ARSet::SetType type) noexcept;
/// 1 or 2; nothing for any other integer.
OMCORE_API std::optional<ARSet::SetType> arSetTypeFromRawValue(std::int64_t rawValue) noexcept;

/// Where a tag sits on its model.
struct OMCORE_API ARTagGeometry {
  ARPosition position{};

  JSON encodedJSON() const;
  static ARTagGeometry fromEncodedJSON(const JSON& json);

  friend bool operator==(const ARTagGeometry&, const ARTagGeometry&) = default;
};

/// Where the camera stands to look at a tag.
struct OMCORE_API ARTagCamera {
  ARPosition position{};

  JSON encodedJSON() const;
  static ARTagCamera fromEncodedJSON(const JSON& json);

  friend bool operator==(const ARTagCamera&, const ARTagCamera&) = default;
};

/// One annotation placed on a model. `id` names the tag on this device only: every tag made from
/// the server's form or from its parts gets a new one (so parsing one object twice gives two
/// unequal tags); the stored form keeps it.
struct OMCORE_API ARTag {
  std::string id{};
  ARTagGeometry geometry{};
  std::string title{};
  std::string text{};
  ARTagCamera camera{};

  ARTag() = default;
  /// A new tag with a newly generated id (36 upper-case characters).
  ARTag(ARTagGeometry geometry, std::string title, std::string text, ARTagCamera camera);

  /// The server's object, values taken by their JSON type: "title" a text, or a whole number as
  /// its digits, else empty; "text" a text, else empty; "geometry" must be an object holding a
  /// "position" object, else nothing; the camera at "camera"."position" when both are objects,
  /// else at `ARPosition::zero()`.
  static std::optional<ARTag> fromJSON(const JSONDictionary& json);

  JSON encodedJSON() const;
  static ARTag fromEncodedJSON(const JSON& json);

  friend bool operator==(const ARTag&, const ARTag&) = default;
};

}  // namespace omcore

template <>
struct std::hash<omcore::ARPosition> {
  std::size_t operator()(const omcore::ARPosition& value) const noexcept { return value.hashValue(); }
};
template <>
struct std::hash<omcore::ARModelDetails> {
  std::size_t operator()(const omcore::ARModelDetails& value) const noexcept { return value.hashValue(); }
};
template <>
struct std::hash<omcore::ARModel> {
  std::size_t operator()(const omcore::ARModel& value) const noexcept { return value.hashValue(); }
};
template <>
struct std::hash<omcore::ARSet> {
  std::size_t operator()(const omcore::ARSet& value) const noexcept { return value.hashValue(); }
};
