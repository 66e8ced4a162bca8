/*
 * Pins down how media and AR values derive names, compare, and convert to and from their stored
 * JSON. Most tests run a table of cases, with a trace that identifies the failing row. Comparison
 * tests start from one base value and apply a single change to a fresh copy each time, so a member
 * left out of `operator==` shows up. Decoding tests catch the thrown error through a shared helper
 * and compare it with the expected kind and key.
 */
#include "omcore/form/model/MediaFieldValues.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

// The error a stored-form decode throws, or nothing when it reads.
template <class F>
std::optional<ParsingError> mediaDecodeFailure(F&& decode) {
  try {
    decode();
  } catch (const Error& error) {
    // Only a `ParsingError` counts as a decode failure. Anything else is thrown again, so an
    // unrelated error fails the test and is not mistaken for the expected one.
    if (error.is<ParsingError>()) return error.as<ParsingError>();
    throw;
  }
  return std::nullopt;
}

// Derives every text and id from the arguments, so sets with different arguments compare unequal.
// `mediaSampleSet("a", 1)` has one model with id 10, named "a model".
ARSet mediaSampleSet(std::string name, std::int64_t id) {
  ARModel model{.id = id * 10,
                .name = name + " model",
                .modelPath = "models/" + name,
                .thumbnailFilePath = "thumbs/" + name,
                .markerFilePaths = {"m1.png", "m2.png"},
                .renderDetails = ARModelDetails{ARPosition{1.5, -2, 0.25}},
                .modelFileURL = "https://files.invalid/" + name};
  // `name` is moved only here, after the model's texts have been built from it.
  return ARSet{.name = std::move(name), .id = id, .type = ARSet::SetType::markerLess, .models = {model}};
}

// Runs each path through the two free functions and through the constructors, so a constructor
// that picked the wrong rule would fail even if the functions were right.
TEST(MediaFileNames, FollowTheServerAndLocalPathRules) {
  struct Case {
    std::string path;
    std::string serverName;
    std::string localName;
  };
  // The rows cover where the "_" may stand: in a directory only ("/a_b/c.pdf"), leading
  // ("_lead.pdf"), trailing ("12_") and doubled ("a__b"). A path ending in "/" has an empty last
  // piece, so both rules give "".
  const std::vector<Case> cases{
      {"/uploads/1638_report_v2.pdf", "report_v2.pdf", "1638_report_v2.pdf"},
      {"/uploads/report.pdf", "", "report.pdf"},
      {"/uploads/dir/", "", ""},
      {"/uploads/1638_dir/", "", ""},
      {"1638_report.pdf", "report.pdf", "1638_report.pdf"},
      {"report.pdf", "", "report.pdf"},
      {"/a_b/c.pdf", "", "c.pdf"},
      {"/x/_lead.pdf", "lead.pdf", "_lead.pdf"},
      {"/x/12_", "", "12_"},
      {"/x/a__b", "_b", "a__b"},
      {"", "", ""},
      {"/", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fileNameFromServerPath(c.path), c.serverName);
    EXPECT_EQ(fileNameFromLocalPath(c.path), c.localName);
    // `fileName` is optional, so comparing it with "" also demands that it is present. An absent
    // name would fail here.
    EXPECT_EQ(MediaFieldValue(std::nullopt, c.path, true, std::nullopt).fileName, c.serverName);
    EXPECT_EQ(MediaFieldValue(std::nullopt, c.path, false, std::nullopt).fileName, c.localName);
    // The constructor without the server flag has to behave as if the flag were false.
    EXPECT_EQ(MediaFieldValue(std::nullopt, c.path).fileName, c.localName);
    const ImageFieldValue image(std::nullopt, std::nullopt, std::nullopt, c.path, std::nullopt, std::nullopt,
                                std::nullopt);
    EXPECT_EQ(image.fileName, c.localName);
    EXPECT_EQ(image.sourcePath(), c.path);
  }
}

// An absent path must give an absent name under both rules, unlike the empty path in the table
// above, which gives an empty name.
TEST(MediaFileNames, AnAbsentPathGivesAnAbsentName) {
  EXPECT_EQ(MediaFieldValue(std::nullopt, std::nullopt, true, std::nullopt).fileName, std::nullopt);
  EXPECT_EQ(MediaFieldValue(std::nullopt, std::nullopt, false, std::nullopt).fileName, std::nullopt);
  EXPECT_EQ(MediaFieldValue(std::nullopt, std::nullopt).fileName, std::nullopt);
  const ImageFieldValue image(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt);
  EXPECT_EQ(image.fileName, std::nullopt);
  EXPECT_EQ(ImageFieldValue().fileName, std::nullopt);
  EXPECT_EQ(ImageFieldValue().sourcePath(), std::nullopt);
}

// Both values get the same sequence of path changes. The media value keeps the name it was built
// with, "report.pdf" from "1638_report.pdf", while the image's name follows each path.
TEST(MediaFileNames, OnlyAnImageValueKeepsItsNameInStepWithItsPath) {
  MediaFieldValue media(std::nullopt, std::string("/uploads/1638_report.pdf"), true, std::nullopt);
  ImageFieldValue image(std::nullopt, std::nullopt, std::nullopt, std::string("/local/a.png"), std::nullopt,
                        std::nullopt, std::nullopt);

  media.setSourcePath("/other/new_name.txt");
  EXPECT_EQ(media.sourcePath(), "/other/new_name.txt");
  EXPECT_EQ(media.fileName, "report.pdf");
  image.setSourcePath("/other/b.png");
  EXPECT_EQ(image.fileName, "b.png");

  // The same through the shared interface.
  std::vector<MediaFieldValueProtocol*> values{&media, &image};
  // "c_d.jpg" holds a "_" to show that the image follows the local rule; the server rule would
  // have left "d.jpg".
  for (MediaFieldValueProtocol* value : values) value->setSourcePath("/third/c_d.jpg");
  EXPECT_EQ(media.fileName, "report.pdf");
  EXPECT_EQ(image.fileName, "c_d.jpg");
  EXPECT_EQ(values[0]->fieldValueType(), FieldValueType::media);
  EXPECT_EQ(values[1]->fieldValueType(), FieldValueType::image);

  // Clearing the path clears only the image's name; a name set by hand stays until the next path.
  values[0]->setSourcePath(std::nullopt);
  values[1]->setSourcePath(std::nullopt);
  // The media value now has a name but no path, which is a valid state.
  EXPECT_EQ(media.fileName, "report.pdf");
  EXPECT_EQ(image.fileName, std::nullopt);
  // Assigning the name directly does not touch the path, so nothing derives it again until the
  // next `setSourcePath`.
  image.fileName = "chosen.png";
  EXPECT_EQ(image.fileName, "chosen.png");
  image.setSourcePath("/dir/");
  // The new path ends in "/", so "chosen.png" is replaced by a present but empty name, not an
  // absent one.
  EXPECT_EQ(image.fileName, "");

  // A copy keeps the rule of its own type.
  ImageFieldValue copy = image;
  // Only the copy gets the new path, so the original must still have its empty name.
  copy.setSourcePath("/copy/x.gif");
  EXPECT_EQ(copy.fileName, "x.gif");
  EXPECT_EQ(image.fileName, "");
}

// Equality has to notice a change in any single member, including a member that becomes absent.
TEST(MediaValues, CompareEveryMember) {
  // The server rule gives this value the name "a.mp3", from "1_a.mp3".
  const MediaFieldValue base(dataFromString("abc"), std::string("/p/1_a.mp3"), true,
                             FileNimbraValue{.docName = "a.mp3"});
  EXPECT_EQ(base, base);
  // Each entry changes one member. `setSourcePath` leaves a media value's name alone, so that
  // entry tests the path on its own.
  std::vector<std::function<void(MediaFieldValue&)>> changes{
      [](MediaFieldValue& v) { v.fileData = dataFromString("abd"); },
      [](MediaFieldValue& v) { v.fileData.reset(); },
      [](MediaFieldValue& v) { v.fileName = "other"; },
      [](MediaFieldValue& v) { v.setSourcePath("/p/1_b.mp3"); },
      [](MediaFieldValue& v) { v.nimbra->docName = "b.mp3"; },
      [](MediaFieldValue& v) { v.nimbra.reset(); },
  };
  for (std::size_t index = 0; index < changes.size(); ++index) {
    // Starts from `base` each time, so the changes do not add up and hide a member that is not
    // compared.
    MediaFieldValue changed = base;
    changes[index](changed);
    EXPECT_NE(changed, base) << "change " << index;
  }

  const ImageFieldValue image(std::nullopt, dataFromString("t"), JSONDictionary(JSON{{"shapes", JSON::array({1, 2})}}),
                              std::string("/i/p.png"), std::string("Title"), std::string("https://x.invalid"),
                              std::nullopt);
  EXPECT_EQ(image, image);
  ImageFieldValue otherAnnotation = image;
  // Same key and same array length, with only the last number different, so the annotations have
  // to be compared in depth.
  otherAnnotation.annotation = JSONDictionary(JSON{{"shapes", JSON::array({1, 3})}});
  EXPECT_NE(otherAnnotation, image);
  ImageFieldValue noAnnotation = image;
  // Compares an absent annotation with a present one, which must count as different without either
  // being dereferenced.
  noAnnotation.annotation.reset();
  EXPECT_NE(noAnnotation, image);
  ImageFieldValue otherThumbnail = image;
  otherThumbnail.thumbnailData.reset();
  EXPECT_NE(otherThumbnail, image);
  ImageFieldValue otherTitle = image;
  otherTitle.title = "T";
  EXPECT_NE(otherTitle, image);
}

// Each row gives the three sources a name can come from and the first usable result. The checks
// after the call restate what must hold for every row, whatever its expected text.
TEST(SafeLocalFileNames, AreNeverEmptyDotsOrPaths) {
  struct Case {
    std::optional<std::string> fileName;
    std::optional<std::string> sourcePath;
    std::optional<FileNimbraValue> nimbra;
    std::string expected;
  };
  // The rows move down the sources step by step. With "." as the name and "/x/.." as the path,
  // neither is usable, so `original` "/orig/o.png" supplies "o.png". The two NUL rows pass an
  // explicit length, because a text built from the bare literal would stop at the NUL. A name of
  // "_" is genuine, while ".." with nothing to fall back on gives "_" as the placeholder.
  const std::vector<Case> cases{
      {"report_v2.pdf", "/uploads/1638_report_v2.pdf", std::nullopt, "report_v2.pdf"},
      {"", "/uploads/report.pdf", std::nullopt, "report.pdf"},
      {"", "/uploads/dir/", FileNimbraValue{.docName = "stored.pdf"}, "stored.pdf"},
      {".", "/x/..", FileNimbraValue{.original = "/orig/o.png"}, "o.png"},
      {"..", std::nullopt, std::nullopt, "_"},
      {std::nullopt, std::nullopt, std::nullopt, "_"},
      {"", "", FileNimbraValue{.docName = ""}, "_"},
      {"../../etc/passwd", std::nullopt, std::nullopt, "passwd"},
      {"a/b", std::nullopt, std::nullopt, "b"},
      {"a\\b.txt", std::nullopt, std::nullopt, "b.txt"},
      {std::string("na\0me.txt", 9), std::nullopt, std::nullopt, "name.txt"},
      {std::string("\0", 1), "/p/q.txt", std::nullopt, "q.txt"},
      {"...hidden", std::nullopt, std::nullopt, "hidden"},
      {"_", std::nullopt, std::nullopt, "_"},
      {"/", "/", std::nullopt, "_"},
  };
  for (const Case& c : cases) {
    MediaFieldValue value(std::nullopt, c.sourcePath, false, c.nimbra);
    // Set after construction, because the constructor has already derived a name from the path and
    // the row needs its own.
    value.fileName = c.fileName;
    const std::string name = safeLocalFileName(value);
    SCOPED_TRACE(c.fileName.value_or("(absent)"));
    EXPECT_EQ(name, c.expected);
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_EQ(name.find('/'), std::string::npos);
    // Searches for the NUL as a single character; passed as a C string it would be an empty search
    // text, which is found in any name.
    EXPECT_EQ(name.find('\0'), std::string::npos);
    // The value's own name is left as its rules gave it.
    EXPECT_EQ(value.fileName, c.fileName);
  }

  // The server rule's empty name falls back to the path's last piece.
  const MediaFieldValue fromServer(std::nullopt, std::string("/uploads/report.pdf"), true, std::nullopt);
  // "report.pdf" has no "_", so the server rule gives an empty name. That name is unusable, and
  // the path's last piece takes its place.
  EXPECT_EQ(fromServer.fileName, "");
  EXPECT_EQ(safeLocalFileName(fromServer), "report.pdf");
  ImageFieldValue image;
  image.setSourcePath("/images/..");
  // The image keeps ".." as its name, since the local rule does not filter. Only
  // `safeLocalFileName` rejects it.
  EXPECT_EQ(image.fileName, "..");
  EXPECT_EQ(safeLocalFileName(image), "_");
}

// Presence decides between the two members: an empty `docName` still wins over "orig.pdf".
TEST(FileNimbraValues, SourcePathPrefersTheDocumentName) {
  struct Case {
    std::optional<std::string> docName;
    std::optional<std::string> original;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"doc.pdf", "orig.pdf", "doc.pdf"},
      {"", "orig.pdf", ""},
      {std::nullopt, "orig.pdf", "orig.pdf"},
      {std::nullopt, "", ""},
      {std::nullopt, std::nullopt, ""},
      {"doc.pdf", std::nullopt, "doc.pdf"},
  };
  for (const Case& c : cases) {
    FileNimbraValue value;
    value.docName = c.docName;
    value.original = c.original;
    // Set in every row to show that a rendition is not used as a path, even when both other
    // members are absent.
    value.low = "low-only";
    EXPECT_EQ(value.getSourcePath(), c.expected);
  }
}

// An absent member must leave no key at all, and the keys must come in member order, since the
// stored text is compared directly.
TEST(FileNimbraValues, EncodeOnlyThePresentMembersInOrder) {
  const FileNimbraValue sizeOnly{.docName = "a.pdf", .fileSize = 2048};
  EXPECT_EQ(sizeOnly.encodedJSON().dump(), R"({"docName":"a.pdf","fileSize":2048})");
  EXPECT_EQ(FileNimbraValue{}.encodedJSON().dump(), "{}");

  // Uses values that could be taken for "nothing": -1, an empty `status` and a false flag. They
  // are present, so they must be written and read back.
  const FileNimbraValue full{.docName = "d",
                             .original = "o",
                             .fileSize = -1,
                             .low = "l",
                             .thumbImg = "t",
                             .docKey = "k",
                             .source = "s",
                             .med = "m",
                             .status = "",
                             .isImageField = false};
  const JSON encoded = full.encodedJSON();
  std::vector<std::string> keys;
  // Collects the keys in iteration order, so the comparison below checks their sequence and not
  // just which ones exist.
  for (const auto& item : encoded.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"docName", "original", "fileSize", "low", "thumbImg", "docKey", "source",
                                            "med", "status", "isImageField"}));
  EXPECT_TRUE(encoded["fileSize"].is_number_integer());
  EXPECT_TRUE(encoded["isImageField"].is_boolean());
  EXPECT_EQ(FileNimbraValue::fromEncodedJSON(encoded), full);
  // The second round trip goes through text, so it also covers numbers and booleans as the parser
  // produces them.
  EXPECT_EQ(FileNimbraValue::fromEncodedJSON(JSON::parse(encoded.dump())), full);
  EXPECT_EQ(FileNimbraValue::fromEncodedJSON(sizeOnly.encodedJSON()), sizeOnly);
}

// Missing and null keys both have to give a default value, and the unrecognised key "unknown" must
// not cause an error.
TEST(FileNimbraValues, DecodeAbsentAndNullKeysAsAbsent) {
  EXPECT_EQ(FileNimbraValue::fromEncodedJSON(JSON::object()), FileNimbraValue{});
  const JSON nulls = JSON::parse(R"({"docName":null,"fileSize":null,"isImageField":null,"unknown":5})");
  EXPECT_EQ(FileNimbraValue::fromEncodedJSON(nulls), FileNimbraValue{});
  // 12.0 is parsed as a floating-point number, but it has no fractional part, so it reads as 12.
  // The next test has 1.5 refused.
  const FileNimbraValue whole = FileNimbraValue::fromEncodedJSON(JSON::parse(R"({"fileSize":12.0})"));
  EXPECT_EQ(whole.fileSize, 12);
}

// Every failure must name the offending key, or the empty key when the whole value is not an
// object.
TEST(FileNimbraValues, DecodingAWrongTypeFails) {
  struct Case {
    const char* json;
    std::string key;
  };
  // 18446744073709551615 is the largest unsigned 64-bit number and does not fit the signed
  // `fileSize`, so it must be refused, not wrapped to -1. A boolean is not accepted as a number,
  // nor 1 as a boolean. In the "med" row an earlier valid member must not hide a later bad one.
  const std::vector<Case> cases{
      {R"({"fileSize":"12"})", "fileSize"},
      {R"({"fileSize":1.5})", "fileSize"},
      {R"({"fileSize":true})", "fileSize"},
      {R"({"fileSize":18446744073709551615})", "fileSize"},
      {R"({"isImageField":"true"})", "isImageField"},
      {R"({"isImageField":1})", "isImageField"},
      {R"({"docName":5})", "docName"},
      {R"({"original":{}})", "original"},
      {R"({"status":[]})", "status"},
      {R"({"docName":"ok","med":false})", "med"},
      {R"([])", ""},
      {R"("text")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The lambda delays the decode until the helper is ready to catch what it throws.
    const auto failure = mediaDecodeFailure([&] { (void)FileNimbraValue::fromEncodedJSON(JSON::parse(c.json)); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, ParsingError::valueTypeMismatch(c.key));
  }
}

// Clearing must give the same result from each starting state: untouched, already saturated, and
// filled with two sets.
TEST(ARSaturations, ClearAndSetTheLibrary) {
  const std::vector<ARSaturation> states{
      ARSaturation{},
      ARSaturation{.isSaturated = true, .arLibrary = {}},
      ARSaturation{.isSaturated = false, .arLibrary = {mediaSampleSet("a", 1), mediaSampleSet("b", 2)}},
  };
  // Takes each state by value, because the loop changes it and the table is const.
  for (ARSaturation state : states) {
    state.clear();
    EXPECT_TRUE(state.isSaturated);
    EXPECT_TRUE(state.arLibrary.empty());
    state.setArLibrary({mediaSampleSet("c", 3)});
    // Refilling the library does not undo the clearing, so the flag stays true.
    EXPECT_TRUE(state.isSaturated);
    ASSERT_EQ(state.arLibrary.size(), 1u);
    EXPECT_EQ(state.arLibrary[0].name, "c");
  }
  // The opposite case: filling a library that was never cleared must not set the flag.
  ARSaturation fresh;
  fresh.setArLibrary({mediaSampleSet("d", 4)});
  EXPECT_FALSE(fresh.isSaturated);
  EXPECT_EQ(fresh.arLibrary.size(), 1u);
}

// Checks the shape of the stored form as well as the round trip, so an encoder and decoder that
// were wrong in the same way would still fail.
TEST(ARSaturations, RoundTripTheirStoredForm) {
  const ARSaturation state{.isSaturated = true, .arLibrary = {mediaSampleSet("a", 1), mediaSampleSet("b", 2)}};
  const JSON encoded = state.encodedJSON();
  // In alphabetical order "arLibrary" would come first, so this also shows that the keys keep the
  // order they were written in.
  EXPECT_EQ(encoded.begin().key(), "isSaturated");
  ASSERT_TRUE(encoded["arLibrary"].is_array());
  EXPECT_EQ(encoded["arLibrary"].size(), 2u);
  EXPECT_EQ(ARSaturation::fromEncodedJSON(JSON::parse(encoded.dump())), state);
  EXPECT_EQ(ARSaturation{}.encodedJSON().dump(), R"({"isSaturated":false,"arLibrary":[]})");
  EXPECT_EQ(ARSaturation::fromEncodedJSON(ARSaturation{}.encodedJSON()), ARSaturation{});
}

// Unlike the file descriptor, this form has no optional keys: a null is reported as not found,
// just like a missing key, and a wrong type as a mismatch.
TEST(ARSaturations, DecodingFailsWithoutEitherKeyOrWithWrongTypes) {
  const JSON goodSet = mediaSampleSet("a", 1).encodedJSON();
  JSON badSet = goodSet;
  // Damages one member of an otherwise good set, so the expected error can only come from reading
  // inside that set.
  badSet["type"] = 5;
  struct Case {
    JSON json;
    ParsingError expected;
  };
  // In the row with `goodSet` followed by "x", the first element reads correctly, so the error
  // shows that later elements are checked too. It carries the key "arLibrary", while the damaged
  // set gives "type".
  const std::vector<Case> cases{
      {JSON{{"isSaturated", true}}, ParsingError::valueNotFound("arLibrary")},
      {JSON{{"arLibrary", JSON::array()}}, ParsingError::valueNotFound("isSaturated")},
      {JSON{{"isSaturated", nullptr}, {"arLibrary", JSON::array()}}, ParsingError::valueNotFound("isSaturated")},
      {JSON{{"isSaturated", true}, {"arLibrary", nullptr}}, ParsingError::valueNotFound("arLibrary")},
      {JSON{{"isSaturated", 1}, {"arLibrary", JSON::array()}}, ParsingError::valueTypeMismatch("isSaturated")},
      {JSON{{"isSaturated", true}, {"arLibrary", JSON::object()}}, ParsingError::valueTypeMismatch("arLibrary")},
      {JSON{{"isSaturated", true}, {"arLibrary", JSON::array({goodSet, "x"})}},
       ParsingError::valueTypeMismatch("arLibrary")},
      {JSON{{"isSaturated", true}, {"arLibrary", JSON::array({badSet})}}, ParsingError::valueTypeMismatch("type")},
      {JSON::array(), ParsingError::valueTypeMismatch("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.dump());
    const auto failure = mediaDecodeFailure([&] { (void)ARSaturation::fromEncodedJSON(c.json); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, c.expected);
  }
}

// Starts from the defaults, then checks that each member, inherited or own, takes part in
// equality.
TEST(ARFieldValues, StartEmptyAndCompareEveryMember) {
  const ARFieldValue empty;
  EXPECT_EQ(empty.model, std::nullopt);
  EXPECT_TRUE(empty.annotation.empty());
  EXPECT_FALSE(empty.saturation.isSaturated);
  EXPECT_TRUE(empty.saturation.arLibrary.empty());
  EXPECT_FALSE(empty.existingChoicesCleared);
  EXPECT_TRUE(empty.modifiedChoices.empty());
  EXPECT_EQ(ARFieldValue::type, FieldValueType::ar);

  const ARTag tag(ARTagGeometry{{1, 2, 3}}, "t", "body", ARTagCamera{{0, 0, 1}});
  const ARFieldValue value(mediaSampleSet("a", 1).models[0], {tag},
                           ARSaturation{.isSaturated = true, .arLibrary = {mediaSampleSet("b", 2)}});
  // The constructor has no parameters for these two members, so they must still have their
  // defaults.
  EXPECT_FALSE(value.existingChoicesCleared);
  EXPECT_TRUE(value.modifiedChoices.empty());
  // Reads the value through the base interface, as generic code would, to check that the tags and
  // the type are reachable there.
  const ARFieldValueProtocol& generic = value;
  EXPECT_EQ(generic.fieldValueType(), FieldValueType::ar);
  EXPECT_EQ(generic.annotation.size(), 1u);
  EXPECT_EQ(value, value);

  // The base value is already saturated, so `saturation.clear()` differs from it only by the
  // emptied library. Pushing a copy of the existing tag changes nothing but the number of tags, so
  // the length must count as well.
  std::vector<std::function<void(ARFieldValue&)>> changes{
      [](ARFieldValue& v) { v.model.reset(); },
      [](ARFieldValue& v) { v.annotation[0].title = "other"; },
      [](ARFieldValue& v) { v.annotation.push_back(v.annotation[0]); },
      [](ARFieldValue& v) { v.saturation.clear(); },
      [](ARFieldValue& v) { v.existingChoicesCleared = true; },
      [](ARFieldValue& v) { v.modifiedChoices.push_back(mediaSampleSet("c", 3)); },
  };
  for (std::size_t index = 0; index < changes.size(); ++index) {
    // A fresh copy for each change keeps every comparison down to one difference.
    ARFieldValue changed = value;
    changes[index](changed);
    EXPECT_NE(changed, value) << "change " << index;
  }
}

}  // namespace
}  // namespace omcore
