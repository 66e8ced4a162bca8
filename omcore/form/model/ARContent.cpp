/*
 * Builds augmented-reality records from two JSON dialects and writes the stored one back. The
 * server readers take a `JSONDictionary` and answer a bad record with a default, a skipped element
 * or nothing, while the stored readers go through the `StoredJSON` helpers and throw. Both work
 * from the outside in: a set reads its models, a model its details, and those the camera position.
 * The hashes nest in the same way, each record mixing in the hashes of its parts. The only shared
 * state is the zero position, which is read when a server tag has no usable camera.
 */
#include "omcore/form/model/ARContent.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/internal/StoredJSON.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/UUID.h"
#include "omcore/platform/internal/GuardedSetting.h"

namespace omcore {

namespace {

// The static lives inside the function so that it is built on first use, which keeps it usable
// from other files' static initialisers.
detail::GuardedSetting<ARPosition>& arPositionZero() {
  static detail::GuardedSetting<ARPosition> setting;
  return setting;
}

// The same mixing as boost's hash_combine, widened to 64 bits.
void combineARHash(std::size_t& seed, std::size_t value) noexcept {
  // The seed feeds into its own update, so order counts and (1, 2, 3) is mixed differently from
  // (3, 2, 1). A zero value still changes the seed because of the added constant.
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// A coordinate of the server's form. Non-finite values count as unreadable: they would not
// survive the stored form (JSON has no infinity or NaN), and a snapshot must read back.
double arCoordinate(const JSONDictionary& json, std::string_view key) {
  const std::optional<double> value = json.doubleAcceptingBooleanOrText(key);
  if (!value || !std::isfinite(*value)) return 0;
  return *value;
}

// The object check is made here, with the member's key, before `fromEncodedJSON` makes its own
// with an empty key. Without it a text under "position" would be reported under "" instead of
// "position".
ARPosition storedPositionMember(const JSON& object, const std::string& key) {
  const JSON& value = detail::storedMember(object, key);
  detail::requireStoredObject(value, key);
  return ARPosition::fromEncodedJSON(value);
}

// All or nothing: the first element that fails throws and the partly filled result is dropped. An
// element that is not an object is reported under the list's key, without its index, while a fault
// inside an element carries the inner key.
template <class T>
std::vector<T> storedObjectList(const JSON& object, const std::string& key) {
  const JSON& list = detail::storedArray(detail::storedMember(object, key), key);
  std::vector<T> result;
  result.reserve(list.size());
  for (const JSON& element : list) {
    detail::requireStoredObject(element, key);
    result.push_back(T::fromEncodedJSON(element));
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ARPosition

ARPosition ARPosition::zero() { return arPositionZero().get(); }

// Tags hold a copy of the position they were given, so those already read keep their old camera.
void ARPosition::setZero(ARPosition position) { arPositionZero().set(position); }

ARPosition ARPosition::fromJSON(const JSONDictionary& json) {
  return ARPosition{arCoordinate(json, "x"), arCoordinate(json, "y"), arCoordinate(json, "z")};
}

JSON ARPosition::toJson() const {
  JSON json = JSON::object();
  // The members are doubles, so a whole coordinate such as 1 is still written as the
  // floating-point number 1.0.
  json["x"] = x;
  json["y"] = y;
  json["z"] = z;
  return json;
}

JSON ARPosition::encodedJSON() const { return toJson(); }

ARPosition ARPosition::fromEncodedJSON(const JSON& json) {
  // This check comes first because looking up a key in a list or a text finds nothing; the error
  // would then be a missing "x" instead of a wrong type.
  detail::requireStoredObject(json, "");
  ARPosition position;
  position.x = detail::storedDouble(detail::storedMember(json, "x"), "x");
  position.y = detail::storedDouble(detail::storedMember(json, "y"), "y");
  position.z = detail::storedDouble(detail::storedMember(json, "z"), "z");
  return position;
}

// Consistent with `==`, as hashed containers need: 0.0 and -0.0 compare equal, and
// `std::hash<double>` gives equal values equal hashes.
std::size_t ARPosition::hashValue() const noexcept {
  std::size_t seed = 0;
  combineARHash(seed, std::hash<double>{}(x));
  combineARHash(seed, std::hash<double>{}(y));
  combineARHash(seed, std::hash<double>{}(z));
  return seed;
}

// ---------------------------------------------------------------------------------------------
// ARModelDetails

std::optional<ARModelDetails> ARModelDetails::fromDictionary(const JSONDictionary& dict) {
  // Only the object itself is required. An empty "camera_position" still gives details, with the
  // camera at (0, 0, 0).
  std::optional<JSONDictionary> camera = dict.object("camera_position");
  if (!camera) return std::nullopt;
  return ARModelDetails{ARPosition::fromJSON(*camera)};
}

JSON ARModelDetails::encodedJSON() const {
  JSON json = JSON::object();
  json["cameraPosition"] = cameraPosition.encodedJSON();
  return json;
}

ARModelDetails ARModelDetails::fromEncodedJSON(const JSON& json) {
  detail::requireStoredObject(json, "");
  return ARModelDetails{storedPositionMember(json, "cameraPosition")};
}

std::size_t ARModelDetails::hashValue() const noexcept { return cameraPosition.hashValue(); }

// ---------------------------------------------------------------------------------------------
// ARModel

std::optional<ARModel> ARModel::fromDictionary(const JSONDictionary& dict) {
  ARModel model;
  try {
    model.thumbnailFilePath = dict.stringValue("thumbnail_file_key");
    model.modelPath = dict.stringValue("model_file_key");
    model.name = dict.stringValue("model_name");
    model.id = dict.int64Value("model_id");
    model.modelFileURL = dict.stringValue("model_file_url");
  } catch (const Error& error) {
    // Only a parsing failure means "no model"; an error of another kind goes on to the caller.
    if (!error.is<ParsingError>()) throw;
    return std::nullopt;
  }
  // The list is taken whole or not at all: in ["a", 5, "b"] the number costs both texts too, and
  // the model reads with no markers.
  model.markerFilePaths = dict.array<std::string>("markers").value_or(std::vector<std::string>{});
  if (std::optional<JSONDictionary> details = dict.object("render_details")) {
    model.renderDetails = ARModelDetails::fromDictionary(*details);
  }
  return model;
}

JSON ARModel::encodedJSON() const {
  JSON json = JSON::object();
  json["id"] = id;
  json["name"] = name;
  json["modelPath"] = modelPath;
  json["thumbnailFilePath"] = thumbnailFilePath;
  json["markerFilePaths"] = markerFilePaths;
  // The key is left out rather than written as null; `fromEncodedJSON` accepts both as no details.
  if (renderDetails) json["renderDetails"] = renderDetails->encodedJSON();
  json["modelFileURL"] = modelFileURL;
  return json;
}

ARModel ARModel::fromEncodedJSON(const JSON& json) {
  detail::requireStoredObject(json, "");
  ARModel model;
  model.id = detail::storedInteger(detail::storedMember(json, "id"), "id");
  model.name = detail::storedText(detail::storedMember(json, "name"), "name");
  model.modelPath = detail::storedText(detail::storedMember(json, "modelPath"), "modelPath");
  model.thumbnailFilePath = detail::storedText(detail::storedMember(json, "thumbnailFilePath"), "thumbnailFilePath");
  const JSON& markers = detail::storedArray(detail::storedMember(json, "markerFilePaths"), "markerFilePaths");
  // A marker that is not a text is reported under the list's key, since an element has no key of
  // its own.
  for (const JSON& marker : markers) model.markerFilePaths.push_back(detail::storedText(marker, "markerFilePaths"));
  if (const JSON* details = detail::storedMemberIfPresent(json, "renderDetails")) {
    // Checked here so that a wrong type is reported as "renderDetails"; the check inside
    // `ARModelDetails::fromEncodedJSON` would name the empty key.
    detail::requireStoredObject(*details, "renderDetails");
    model.renderDetails = ARModelDetails::fromEncodedJSON(*details);
  }
  model.modelFileURL = detail::storedText(detail::storedMember(json, "modelFileURL"), "modelFileURL");
  return model;
}

// Covers the same members that `==` compares. A member added to the struct may be left out here at
// the cost of more collisions, but nothing may be mixed in that equal models could differ in.
std::size_t ARModel::hashValue() const noexcept {
  std::size_t seed = 0;
  const std::hash<std::string> text;
  combineARHash(seed, std::hash<std::int64_t>{}(id));
  combineARHash(seed, text(name));
  combineARHash(seed, text(modelPath));
  combineARHash(seed, text(thumbnailFilePath));
  for (const std::string& marker : markerFilePaths) combineARHash(seed, text(marker));
  combineARHash(seed, markerFilePaths.size());
  // The added 1 keeps details whose hash happens to be 0 apart from absent details, which mix in
  // 0.
  combineARHash(seed, renderDetails ? renderDetails->hashValue() + 1 : 0);
  combineARHash(seed, text(modelFileURL));
  return seed;
}

// ---------------------------------------------------------------------------------------------
// ARSet

std::int64_t rawValue(ARSet::SetType type) noexcept { return static_cast<std::int64_t>(type); }

// The inverse of `rawValue` for the two known types. The stored reader relies on the empty result
// to refuse other numbers.
std::optional<ARSet::SetType> arSetTypeFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue == 1) return ARSet::SetType::markerBased;
  if (rawValue == 2) return ARSet::SetType::markerLess;
  return std::nullopt;
}

std::optional<ARSet> ARSet::fromDictionary(const JSONDictionary& dict) {
  ARSet set;
  try {
    set.name = dict.stringValue("ar_set_name");
    set.id = dict.int64Value("ar_set_id");
    // A readable type is never refused here: 1 and "1" give marker-based, while 0, 3 and -1 give
    // marker-less. Only a type that is no integer, such as 1.5 or null, throws and loses the set.
    set.type = dict.intValue("ar_set_type") == 1 ? SetType::markerBased : SetType::markerLess;
  } catch (const Error& error) {
    if (!error.is<ParsingError>()) throw;
    return std::nullopt;
  }
  // Two levels of leniency: a list with an element that is not an object gives no models at all,
  // whereas an object that fails as a model is dropped alone and its neighbours keep their order.
  if (std::optional<std::vector<JSONDictionary>> models = dict.array<JSONDictionary>("ar_models")) {
    for (const JSONDictionary& element : *models) {
      if (std::optional<ARModel> model = ARModel::fromDictionary(element)) set.models.push_back(std::move(*model));
    }
  }
  return set;
}

JSON ARSet::encodedJSON() const {
  JSON json = JSON::object();
  json["name"] = name;
  json["id"] = id;
  json["type"] = rawValue(type);
  JSON list = JSON::array();
  for (const ARModel& model : models) list.push_back(model.encodedJSON());
  json["models"] = std::move(list);
  return json;
}

ARSet ARSet::fromEncodedJSON(const JSON& json) {
  detail::requireStoredObject(json, "");
  ARSet set;
  set.name = detail::storedText(detail::storedMember(json, "name"), "name");
  set.id = detail::storedInteger(detail::storedMember(json, "id"), "id");
  const std::optional<SetType> type =
      arSetTypeFromRawValue(detail::storedInteger(detail::storedMember(json, "type"), "type"));
  // Stricter than the server reader: a stored 3 is an integer but no known type, so it fails as a
  // mismatch instead of becoming marker-less.
  if (!type) throw Error(ParsingError::valueTypeMismatch("type"));
  set.type = *type;
  set.models = storedObjectList<ARModel>(json, "models");
  return set;
}

std::size_t ARSet::hashValue() const noexcept {
  std::size_t seed = 0;
  combineARHash(seed, std::hash<std::string>{}(name));
  combineARHash(seed, std::hash<std::int64_t>{}(id));
  combineARHash(seed, static_cast<std::size_t>(rawValue(type)));
  for (const ARModel& model : models) combineARHash(seed, model.hashValue());
  combineARHash(seed, models.size());
  return seed;
}

// ---------------------------------------------------------------------------------------------
// Tags

JSON ARTagGeometry::encodedJSON() const {
  JSON json = JSON::object();
  json["position"] = position.encodedJSON();
  return json;
}

ARTagGeometry ARTagGeometry::fromEncodedJSON(const JSON& json) {
  detail::requireStoredObject(json, "");
  return ARTagGeometry{storedPositionMember(json, "position")};
}

JSON ARTagCamera::encodedJSON() const {
  JSON json = JSON::object();
  json["position"] = position.encodedJSON();
  return json;
}

ARTagCamera ARTagCamera::fromEncodedJSON(const JSON& json) {
  detail::requireStoredObject(json, "");
  return ARTagCamera{storedPositionMember(json, "position")};
}

// In the initialisers the names in parentheses are the parameters, not the members they shadow, so
// moving from `title` and `text` leaves the new members intact.
ARTag::ARTag(ARTagGeometry geometry, std::string title, std::string text, ARTagCamera camera)
    : id(UUID::make().uuidString()),
      geometry(geometry),
      title(std::move(title)),
      text(std::move(text)),
      camera(camera) {}

std::optional<ARTag> ARTag::fromJSON(const JSONDictionary& json) {
  std::string title;
  if (std::optional<std::string> text = json.text("title")) {
    // A whole number is accepted in place of a text, so 42 and 42.0 both give "42", while 4.5 and
    // true leave the title empty. The body below has no such fallback: a "text" of 7 reads as
    // empty.
    title = std::move(*text);
  } else if (std::optional<std::int64_t> number = json.integralNumber("title")) {
    title = std::to_string(*number);
  }
  std::string body = json.text("text").value_or(std::string{});

  const std::optional<JSONDictionary> geometry = json.object("geometry");
  // A tag without a place on the model is dropped here, before the constructor would generate an
  // id for it.
  if (!geometry) return std::nullopt;
  const std::optional<JSONDictionary> geometryPosition = geometry->object("position");
  if (!geometryPosition) return std::nullopt;

  // The configured position stands only while no camera position object is found. A camera whose
  // position is an empty object goes through `fromJSON` and ends at (0, 0, 0), whatever the
  // configured position is.
  ARPosition cameraPosition = ARPosition::zero();
  if (const std::optional<JSONDictionary> camera = json.object("camera")) {
    if (const std::optional<JSONDictionary> position = camera->object("position")) {
      cameraPosition = ARPosition::fromJSON(*position);
    }
  }
  return ARTag(ARTagGeometry{ARPosition::fromJSON(*geometryPosition)}, std::move(title), std::move(body),
               ARTagCamera{cameraPosition});
}

JSON ARTag::encodedJSON() const {
  JSON json = JSON::object();
  json["id"] = id;
  json["geometry"] = geometry.encodedJSON();
  json["title"] = title;
  json["text"] = text;
  json["camera"] = camera.encodedJSON();
  return json;
}

ARTag ARTag::fromEncodedJSON(const JSON& json) {
  detail::requireStoredObject(json, "");
  // Starts from the default constructor, which generates no id, so that the stored id is the one
  // the tag keeps.
  ARTag tag;
  tag.id = detail::storedText(detail::storedMember(json, "id"), "id");
  const JSON& geometry = detail::storedMember(json, "geometry");
  detail::requireStoredObject(geometry, "geometry");
  tag.geometry = ARTagGeometry::fromEncodedJSON(geometry);
  tag.title = detail::storedText(detail::storedMember(json, "title"), "title");
  tag.text = detail::storedText(detail::storedMember(json, "text"), "text");
  const JSON& camera = detail::storedMember(json, "camera");
  detail::requireStoredObject(camera, "camera");
  tag.camera = ARTagCamera::fromEncodedJSON(camera);
  return tag;
}

}  // namespace omcore
