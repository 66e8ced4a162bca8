/*
 * Builds, compares, names and stores the values behind media and AR fields. Constructors derive a
 * file name from the path by the local or the server rule, and a later path change goes through a
 * virtual hook that image values use to derive it again. A separate reduction turns whatever names
 * a value has into one to write a file under, without altering the value. The encoders and
 * decoders convert descriptors and AR library state to and from JSON: descriptor members may be
 * missing, while both AR keys must be there.
 */
#include "omcore/form/model/MediaFieldValues.h"

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/form/internal/StoredJSON.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"

namespace omcore {

namespace {

// Keeps "no path" apart from "a path with no name": an absent path gives an absent name, while
// "/dir/" gives a present but empty one.
std::optional<std::string> localFileNameOf(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return fileNameFromLocalPath(*path);
}

std::optional<std::string> serverFileNameOf(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return fileNameFromServerPath(*path);
}

// Writes nothing for an absent value, so the key is left out instead of stored as null. An empty
// text is present and is written.
void encodeNimbraText(JSON& json, const char* key, const std::optional<std::string>& value) {
  if (value) json[key] = *value;
}

// `safeFileName` answers "_" for a name with nothing usable left; a name that itself holds "_"
// may come out as "_" genuinely.
std::optional<std::string> usableSafeName(std::string_view candidate) {
  // Empty input is refused first, because an empty text holds no "_" of its own to judge the
  // result by.
  if (candidate.empty()) return std::nullopt;
  std::string reduced = safeFileName(candidate);
  // For "..", the reduced "_" is only a placeholder, so the caller should try its next source. For
  // "_" itself the result is genuine and is kept.
  if (reduced == "_" && candidate.find('_') == std::string_view::npos) return std::nullopt;
  return reduced;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FileNimbraValue

std::string FileNimbraValue::getSourcePath() const {
  // Presence decides, not content: with `docName` "" and `original` "orig.pdf" the result is "".
  if (docName) return *docName;
  if (original) return *original;
  return {};
}

JSON FileNimbraValue::encodedJSON() const {
  // The object keeps its keys in the order they are added, so the order of the calls below is the
  // stored order.
  JSON json = JSON::object();
  encodeNimbraText(json, "docName", docName);
  encodeNimbraText(json, "original", original);
  if (fileSize) json["fileSize"] = *fileSize;
  encodeNimbraText(json, "low", low);
  encodeNimbraText(json, "thumbImg", thumbImg);
  encodeNimbraText(json, "docKey", docKey);
  encodeNimbraText(json, "source", source);
  encodeNimbraText(json, "med", med);
  encodeNimbraText(json, "status", status);
  if (isImageField) json["isImageField"] = *isImageField;
  return json;
}

FileNimbraValue FileNimbraValue::fromEncodedJSON(const JSON& json) {
  // The empty key in the error stands for the value as a whole, as opposed to one of its members.
  detail::requireStoredObject(json, "");
  FileNimbraValue value;
  value.docName = detail::optionalStoredText(json, "docName");
  value.original = detail::optionalStoredText(json, "original");
  // A null pointer covers both a missing key and a stored null; either way `fileSize` stays
  // absent.
  if (const JSON* size = detail::storedMemberIfPresent(json, "fileSize")) {
    value.fileSize = detail::storedInteger(*size, "fileSize");
  }
  value.low = detail::optionalStoredText(json, "low");
  value.thumbImg = detail::optionalStoredText(json, "thumbImg");
  value.docKey = detail::optionalStoredText(json, "docKey");
  value.source = detail::optionalStoredText(json, "source");
  value.med = detail::optionalStoredText(json, "med");
  value.status = detail::optionalStoredText(json, "status");
  if (const JSON* flag = detail::storedMemberIfPresent(json, "isImageField")) {
    value.isImageField = detail::storedBoolean(*flag, "isImageField");
  }
  return value;
}

// ---------------------------------------------------------------------------------------------
// File names

std::string fileNameFromLocalPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // When the path ends in "/", `slash + 1` equals the length, which `substr` accepts and answers
  // with an empty text.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string fileNameFromServerPath(std::string_view path) {
  // The directories are cut off before the "_" is looked for. In "/a_b/c.pdf" the only "_" is in a
  // directory, so the result is "" and not "b/c.pdf".
  const std::string last = fileNameFromLocalPath(path);
  // The first "_" counts, so later ones stay in the name: "a__b" gives "_b". A piece ending at its
  // only "_", such as "12_", gives "".
  const std::size_t underscore = last.find('_');
  if (underscore == std::string::npos) return {};
  return last.substr(underscore + 1);
}

// Tries the sources in a fixed order and falls through whenever one reduces to nothing usable.
// With `fileName` "", path "/uploads/dir/" and `docName` "stored.pdf", the first two are empty and
// the result is "stored.pdf".
std::string safeLocalFileName(const MediaFieldValueProtocol& value) {
  if (value.fileName) {
    if (auto name = usableSafeName(*value.fileName)) return *name;
  }
  if (value.sourcePath()) {
    if (auto name = usableSafeName(fileNameFromLocalPath(*value.sourcePath()))) return *name;
  }
  if (value.nimbra) {
    if (auto name = usableSafeName(fileNameFromLocalPath(value.nimbra->getSourcePath()))) return *name;
  }
  // Reached when every source is absent or unusable, so callers still get a non-empty name.
  // Different values can end up with this same name.
  return "_";
}

// ---------------------------------------------------------------------------------------------
// Media values

MediaFieldValueProtocol::~MediaFieldValueProtocol() = default;

// The name is passed in instead of being derived through `sourcePathChanged()`, because a virtual
// call made while the base is under construction would not reach the derived class.
MediaFieldValueProtocol::MediaFieldValueProtocol(std::optional<Data> fileData, std::optional<std::string> sourcePath,
                                                 std::optional<std::string> fileName,
                                                 std::optional<FileNimbraValue> nimbra)
    : fileData(std::move(fileData)),
      fileName(std::move(fileName)),
      nimbra(std::move(nimbra)),
      sourcePath_(std::move(sourcePath)) {}

void MediaFieldValueProtocol::setSourcePath(std::optional<std::string> path) {
  // The path is stored before the hook runs, since the override reads it back through
  // `sourcePath()`.
  sourcePath_ = std::move(path);
  sourcePathChanged();
}

// `fileName` is compared as well as the path, because the two can disagree: a name may be set by
// hand, or derived by the other rule from the same path.
bool MediaFieldValueProtocol::sameMediaMembers(const MediaFieldValueProtocol& other) const {
  return fileData == other.fileData && fileName == other.fileName && nimbra == other.nimbra &&
         sourcePath_ == other.sourcePath_;
}

MediaFieldValue::MediaFieldValue(std::optional<Data> fileData, std::optional<std::string> sourcePath,
                                 std::optional<FileNimbraValue> nimbra)
    : MediaFieldValue(std::move(fileData), std::move(sourcePath), false, std::move(nimbra)) {}

// `sourcePath` is copied into the base call, not moved, because the name argument reads it too and
// the order in which arguments are evaluated is not fixed. Moving it could leave the name to be
// derived from an emptied text.
MediaFieldValue::MediaFieldValue(std::optional<Data> fileData, std::optional<std::string> sourcePath,
                                 bool isServerPath, std::optional<FileNimbraValue> nimbra)
    : MediaFieldValueProtocol(std::move(fileData), sourcePath,
                              isServerPath ? serverFileNameOf(sourcePath) : localFileNameOf(sourcePath),
                              std::move(nimbra)) {}

// The path is copied here for the same reason as in `MediaFieldValue`. The local rule keeps a
// server prefix: "/i/1638_p.png" gives "1638_p.png".
ImageFieldValue::ImageFieldValue(std::optional<Data> fileData, std::optional<Data> thumbnailData,
                                 std::optional<JSONDictionary> annotation, std::optional<std::string> sourcePath,
                                 std::optional<std::string> title, std::optional<std::string> link,
                                 std::optional<FileNimbraValue> nimbra)
    : MediaFieldValueProtocol(std::move(fileData), sourcePath, localFileNameOf(sourcePath), std::move(nimbra)),
      thumbnailData(std::move(thumbnailData)),
      title(std::move(title)),
      link(std::move(link)),
      annotation(std::move(annotation)) {}

// Overwrites a name set by hand, and clears it when the path becomes absent.
void ImageFieldValue::sourcePathChanged() { fileName = localFileNameOf(sourcePath()); }

bool operator==(const ImageFieldValue& a, const ImageFieldValue& b) {
  if (!a.sameMediaMembers(b) || a.thumbnailData != b.thumbnailData || a.title != b.title || a.link != b.link) {
    return false;
  }
  // Once presence is known to match, the next line can dereference both sides as soon as it has
  // seen that one is present.
  if (a.annotation.has_value() != b.annotation.has_value()) return false;
  return !a.annotation || a.annotation->jsonDict() == b.annotation->jsonDict();
}

// ---------------------------------------------------------------------------------------------
// AR values

void ARSaturation::clear() {
  // The flag outlives a later `setArLibrary`, so a refilled library still shows that it was
  // cleared.
  isSaturated = true;
  arLibrary.clear();
}

void ARSaturation::setArLibrary(std::vector<ARSet> library) { arLibrary = std::move(library); }

// Both keys are written even for a default state, giving false and an empty array, because
// `fromEncodedJSON` refuses an object that lacks either.
JSON ARSaturation::encodedJSON() const {
  JSON json = JSON::object();
  json["isSaturated"] = isSaturated;
  JSON library = JSON::array();
  for (const ARSet& set : arLibrary) library.push_back(set.encodedJSON());
  json["arLibrary"] = std::move(library);
  return json;
}

ARSaturation ARSaturation::fromEncodedJSON(const JSON& json) {
  detail::requireStoredObject(json, "");
  ARSaturation state;
  // The flag is read before the library, so when both keys are missing the error names
  // "isSaturated".
  state.isSaturated = detail::storedBoolean(detail::storedMember(json, "isSaturated"), "isSaturated");
  const JSON& library = detail::storedArray(detail::storedMember(json, "arLibrary"), "arLibrary");
  state.arLibrary.reserve(library.size());
  for (const JSON& element : library) {
    // An element that is not an object is reported under "arLibrary". A wrong type inside a set is
    // reported under that set's own key, such as "type".
    detail::requireStoredObject(element, "arLibrary");
    state.arLibrary.push_back(ARSet::fromEncodedJSON(element));
  }
  return state;
}

ARFieldValueProtocol::~ARFieldValueProtocol() = default;

ARFieldValueProtocol::ARFieldValueProtocol(std::optional<ARModel> model, std::vector<ARTag> annotation)
    : model(std::move(model)), annotation(std::move(annotation)) {}

// The choice flag and `modifiedChoices` are not parameters; they start false and empty and are set
// afterwards.
ARFieldValue::ARFieldValue(std::optional<ARModel> model, std::vector<ARTag> annotation, ARSaturation saturation)
    : ARFieldValueProtocol(std::move(model), std::move(annotation)), saturation(std::move(saturation)) {}

// Covers the members inherited from the base as well as `saturation`, so a member added to either
// class has to be added here too.
bool operator==(const ARFieldValue& a, const ARFieldValue& b) {
  return a.model == b.model && a.annotation == b.annotation && a.saturation == b.saturation &&
         a.existingChoicesCleared == b.existingChoicesCleared && a.modifiedChoices == b.modifiedChoices;
}

}  // namespace omcore
