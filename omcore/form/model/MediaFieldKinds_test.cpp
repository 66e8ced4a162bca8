/*
 * Checks that media-like field kinds read their raw codes correctly and behave properly inside a
 * `Field` box. The enum tests map integers to enumerators and back, and expect no value for codes
 * outside the known set. The box tests build each kind from a minimal `FieldBase`, then ask the
 * box for families, mixins and concrete kinds through `typeCast`, where a null pointer means the
 * kind does not belong. The last test copies boxes, changes the copies through `edit`, and expects
 * the originals to keep their values.
 */
#include "omcore/form/model/MediaFieldKinds.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

namespace omcore {
namespace {

// Sets only the type and the link name, so every other base member keeps its default. The tests on
// empty starting values depend on that.
FieldBase mediaKindBase(std::string linkName, FieldType type) {
  return FieldBase{.fieldType = type, .linkName = std::move(linkName)};
}

// Each pair is checked in both directions, so two enumerators with swapped codes would fail even
// though the range of codes still looked right.
TEST(ImageDimensionTypes, ReadOneToFourteen) {
  const std::vector<std::pair<std::int64_t, ImageDimensionType>> known{
      {1, ImageDimensionType::original},    {2, ImageDimensionType::square},     {3, ImageDimensionType::aspect3x2},
      {4, ImageDimensionType::aspect5x3},   {5, ImageDimensionType::aspect4x3},  {6, ImageDimensionType::aspect5x4},
      {7, ImageDimensionType::aspect7x5},   {8, ImageDimensionType::aspect16x9}, {9, ImageDimensionType::aspect2x3},
      {10, ImageDimensionType::aspect3x5},  {11, ImageDimensionType::aspect3x4}, {12, ImageDimensionType::aspect4x5},
      {13, ImageDimensionType::aspect5x7},  {14, ImageDimensionType::aspect9x16}};
  for (const auto& [raw, type] : known) {
    EXPECT_EQ(imageDimensionTypeFromRawValue(raw), type) << raw;
    EXPECT_EQ(rawValue(type), raw);
  }
  // 0 and 15 are the neighbours of the valid range 1 to 14. They must give an absent value, not
  // the nearest enumerator.
  for (std::int64_t other : {0, 15, -1, 100}) EXPECT_EQ(imageDimensionTypeFromRawValue(other), std::nullopt) << other;
}

TEST(ImageInputTypes, ReadOneToSeven) {
  const std::vector<std::pair<std::int64_t, ImageInputType>> known{
      {1, ImageInputType::link},          {2, ImageInputType::local},          {3, ImageInputType::linkAndLocal},
      {4, ImageInputType::camera},        {5, ImageInputType::cameraAndLink},  {6, ImageInputType::cameraAndLocal},
      {7, ImageInputType::all}};
  for (const auto& [raw, type] : known) {
    EXPECT_EQ(imageInputTypeFromRawValue(raw), type) << raw;
    EXPECT_EQ(rawValue(type), raw);
  }
  // 8 lies just past the last code, and -7 is a valid code with its sign flipped, so a reader that
  // ignored the sign would fail here.
  for (std::int64_t other : {0, 8, -7}) EXPECT_EQ(imageInputTypeFromRawValue(other), std::nullopt) << other;
}

// Reading and writing are not symmetric for this enum: `unknown` writes 9999, but reading 9999
// gives an absent value. Only `pdf` and `image` survive a round trip.
TEST(QuvaFileTypeCodes, ReadOnlyPdfAndImage) {
  EXPECT_EQ(quvaFileTypesFromRawValue(1), QuvaFileTypes::pdf);
  EXPECT_EQ(quvaFileTypesFromRawValue(2), QuvaFileTypes::image);
  for (std::int64_t other : {0, 3, 9999, -1}) EXPECT_EQ(quvaFileTypesFromRawValue(other), std::nullopt) << other;
  EXPECT_EQ(rawValue(QuvaFileTypes::pdf), 1);
  EXPECT_EQ(rawValue(QuvaFileTypes::image), 2);
  EXPECT_EQ(rawValue(QuvaFileTypes::unknown), 9999);
}

// Which families and mixins each kind answers through its box.
TEST(MediaFieldKindBoxes, CastToTheirKindFamiliesAndMixinsOnly) {
  // One row per kind. The four flags say whether `typeCast` to the link, media, quva-input and
  // user-input interfaces must give a non-null pointer.
  struct Case {
    Field field;
    FieldKind kind;
    bool link;
    bool media;
    bool quvaInput;
    bool userInput;
  };
  // Image and url are the rows with two true flags: both are link fields, image is also a quva
  // input and url also has user-input properties. File upload is a quva input but not a media
  // field, and the kinds from signature down answer to none of the four.
  const std::vector<Case> cases{
      {ImageField(mediaKindBase("img", FieldType::image)), FieldKind::image, true, false, true, false},
      {UrlField(mediaKindBase("url", FieldType::url)), FieldKind::url, true, false, false, true},
      {AudioField(mediaKindBase("aud", FieldType::audio)), FieldKind::audio, false, true, false, false},
      {VideoField(mediaKindBase("vid", FieldType::video)), FieldKind::video, false, true, false, false},
      {FileUploadField(mediaKindBase("file", FieldType::fileUpload)), FieldKind::fileUpload, false, false, true, false},
      {SignatureField(mediaKindBase("sig", FieldType::signature)), FieldKind::signature, false, false, false, false},
      {ARField(mediaKindBase("ar", FieldType::ar)), FieldKind::ar, false, false, false, false},
      {ExternalLinkField(mediaKindBase("ext", FieldType::externalLink)), FieldKind::externalLink, false, false, false,
       false},
      {NotesField(mediaKindBase("note", FieldType::notes)), FieldKind::notes, false, false, false, false},
      {QuvaField(mediaKindBase("ai", FieldType::quva)), FieldKind::quva, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Puts the link name, such as "img", into each failure message, since all rows share the same
    // expectations below.
    SCOPED_TRACE(c.field->linkName());
    EXPECT_EQ(c.field.kind(), c.kind);
    EXPECT_EQ(c.field.typeCast<LinkFieldProtocol>() != nullptr, c.link);
    EXPECT_EQ(c.field.typeCast<MediaFieldProtocol>() != nullptr, c.media);
    EXPECT_EQ(c.field.typeCast<QuvaInputable>() != nullptr, c.quvaInput);
    EXPECT_EQ(c.field.typeCast<UserInputPropertiesProtocol>() != nullptr, c.userInput);
    // No kind in the table is a single-line field, so this is expected to be null for every row
    // and needs no column.
    EXPECT_EQ(c.field.typeCast<SingleLineFieldProtocol>(), nullptr);
  }
  // Audio and video share the media family, yet a cast to a concrete kind must match exactly: an
  // audio box gives null for `VideoField`.
  const Field audio = AudioField(mediaKindBase("aud", FieldType::audio));
  EXPECT_NE(audio.typeCast<AudioField>(), nullptr);
  EXPECT_EQ(audio.typeCast<VideoField>(), nullptr);
  EXPECT_EQ(audio->fieldType(), FieldType::audio);
  // Image shares the link family with `UrlField` and the quva-input mixin with `FileUploadField`.
  // Sharing an interface must still not make it castable to either of those kinds.
  const Field image = ImageField(mediaKindBase("img", FieldType::image));
  EXPECT_EQ(image.typeCast<UrlField>(), nullptr);
  EXPECT_EQ(image.typeCast<FileUploadField>(), nullptr);
}

// A kind built from a bare base must start with default values. Optional members are absent, while
// `annotationInfo` is already a JSON object that callers can read without a presence check.
TEST(MediaFieldKindBoxes, BuildFromABaseWithEmptyValues) {
  const ImageField image(mediaKindBase("img", FieldType::image));
  EXPECT_EQ(image.linkName(), "img");
  EXPECT_EQ(image.imageFieldValue, ImageFieldValue());
  EXPECT_EQ(image.customOCRmodelsDict.has_value(), false);
  EXPECT_EQ(image.standardOCRFieldsAccessPath, std::nullopt);
  EXPECT_TRUE(image.annotationInfo.jsonDict().is_object());
  const FileUploadField upload(mediaKindBase("file", FieldType::fileUpload));
  EXPECT_EQ(upload.fieldValue, MediaFieldValue());
  EXPECT_EQ(upload.quvaAllowedFileTypes, std::nullopt);
  const ARField ar(mediaKindBase("ar", FieldType::ar));
  EXPECT_EQ(ar.fieldValue, ARFieldValue());
  EXPECT_TRUE(ar.arLibrary.empty() && ar.arSetIds.empty());
  EXPECT_EQ(ExternalLinkField(mediaKindBase("ext", FieldType::externalLink)).id, std::nullopt);
  const UrlField url(mediaKindBase("url", FieldType::url));
  EXPECT_FALSE(url.isTitleFieldRequired || url.isLinkNameFieldRequired);
  // The url value starts as the empty text, not as an absent one.
  EXPECT_EQ(url.urlFieldValue.value(), "");
}

// Runs with both flag values and a different scanner type for each, so an implementation that
// answered a fixed default would fail one of the two rounds.
TEST(MediaFieldKindBoxes, AUrlFieldAnswersItsScannerSettings) {
  for (const bool disabled : {true, false}) {
    UrlField url(mediaKindBase("url", FieldType::url));
    url.userInputProperties.disableManualInput = disabled;
    url.userInputProperties.codeScannerType = disabled ? CodeScannerType::qr : CodeScannerType::bar;
    // The settings are made before boxing. The box is const, so the mixin below can only read what
    // the field carried in.
    const Field boxed = url;
    const auto* scanner = boxed.typeCast<UserInputPropertiesProtocol>();
    // An assertion rather than an expectation, because the next lines dereference the pointer.
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->disableManualInput(), disabled);
    EXPECT_EQ(scanner->codeScannerType(), disabled ? CodeScannerType::qr : CodeScannerType::bar);
  }
}

// Guards the value semantics of `Field`: a change made through `edit` on one copy must not show in
// another copy, whichever interface the edit went through.
TEST(MediaFieldKindBoxes, EditChangesOnlyTheEditedBox) {
  ImageField image(mediaKindBase("img", FieldType::image));
  image.imageFieldValue.setSourcePath("/local/first.png");
  image.urlFieldValue = TextFieldValue("/local/first.png");
  // Keeping the original const means every later change has to go through `edited`.
  const Field original = image;
  Field edited = original;

  // Through the image value's shared interface: the name follows the path.
  MediaFieldValueProtocol& value = edited.edit<ImageField>()->imageFieldValue;
  // The call goes through the base reference, but the image's own rule still runs, so `fileName`
  // becomes "second.png" along with the path.
  value.setSourcePath("/local/second.png");
  // These edits go through a family and a mixin, and are read back below through `ImageField`.
  // That shows all the interfaces reach the same object in the box.
  edited.edit<LinkFieldProtocol>()->titleFieldValue.setValue("Title");
  edited.edit<QuvaInputable>()->customOCRmodelsDict = JSONDictionary(JSON{{"model", JSON::array({"a", "b"})}});
  edited.edit<QuvaInputable>()->standardOCRFieldsAccessPath =
      std::vector<FieldAccessPath>{FieldAccessPath::field("a")};

  // After the first edit the two boxes must hold separate storage; otherwise the "before" values
  // below would have changed too.
  EXPECT_FALSE(edited.sharesStorageWith(original));
  const ImageField* before = original.typeCast<ImageField>();
  const ImageField* after = edited.typeCast<ImageField>();
  EXPECT_EQ(before->imageFieldValue.fileName, "first.png");
  EXPECT_EQ(after->imageFieldValue.fileName, "second.png");
  EXPECT_EQ(before->titleFieldValue.value(), "");
  EXPECT_EQ(after->titleFieldValue.value(), "Title");
  EXPECT_FALSE(before->customOCRmodelsDict.has_value());
  // Stops the test if the dictionary is absent, since the next line dereferences it.
  ASSERT_TRUE(after->customOCRmodelsDict.has_value());
  EXPECT_EQ(after->customOCRmodelsDict->jsonDict()["model"].size(), 2u);
  EXPECT_EQ(after->standardOCRFieldsAccessPath->size(), 1u);

  // Each kind's own value, edited through its family or kind.
  const std::vector<std::pair<Field, std::function<void(Field&)>>> edits{
      {AudioField(mediaKindBase("aud", FieldType::audio)),
       [](Field& f) { f.edit<MediaFieldProtocol>()->fieldValue = MediaFieldValue(std::nullopt, std::string("/r/1_a.m4a"), true, std::nullopt); }},
      {SignatureField(mediaKindBase("sig", FieldType::signature)),
       [](Field& f) { f.edit<SignatureField>()->fieldValue.fileData = dataFromString("png"); }},
      {FileUploadField(mediaKindBase("file", FieldType::fileUpload)),
       [](Field& f) { f.edit<FileUploadField>()->quvaAllowedFileTypes = std::vector{QuvaFileTypes::pdf}; }},
      {ARField(mediaKindBase("ar", FieldType::ar)),
       [](Field& f) { f.edit<ARField>()->fieldValue.saturation.clear(); }},
      {NotesField(mediaKindBase("note", FieldType::notes)),
       [](Field& f) { f.edit<NotesField>()->htmlText = "<b>x</b>"; }},
      {ExternalLinkField(mediaKindBase("ext", FieldType::externalLink)),
       [](Field& f) { f.edit<ExternalLinkField>()->id = "42"; }},
  };
  // The table's fields are const and only the copy is changed, so the originals can be inspected
  // after the loop.
  for (const auto& [field, change] : edits) {
    Field copy = field;
    change(copy);
    EXPECT_FALSE(copy.sharesStorageWith(field)) << field->linkName();
  }
  // The fixed indices follow the order of the table: 0 is audio, 3 is AR and 4 is notes. Inserting
  // or moving a row means updating them.
  EXPECT_EQ(edits[0].first.typeCast<AudioField>()->fieldValue.fileName, std::nullopt);
  EXPECT_FALSE(edits[3].first.typeCast<ARField>()->fieldValue.saturation.isSaturated);
  EXPECT_EQ(edits[4].first.typeCast<NotesField>()->htmlText, "");
  Field audio = edits[0].first;
  edits[0].second(audio);
  // The server-path rule applies here: the last piece of "/r/1_a.m4a" is "1_a.m4a", and dropping
  // everything through the first "_" leaves "a.m4a".
  EXPECT_EQ(audio.typeCast<AudioField>()->fieldValue.fileName, "a.m4a");
}

}  // namespace
}  // namespace omcore
