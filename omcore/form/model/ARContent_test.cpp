/*
 * Checks the AR records from both sides: what the lenient server readers accept, and what the
 * strict stored readers return or throw. Most tests walk a table of cases and label each failure
 * with the case's JSON, key or index. Server cases start from literal JSON or from
 * `arServerModel`, stored ones from `arStoredSampleModel`, each altered in one spot at a time
 * where a single fault is wanted. One test changes the process-wide zero position and has to put
 * it back, because the other tag tests share it.
 */
#include "omcore/form/model/ARContent.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/UUID.h"

namespace omcore {
namespace {

// Malformed text makes `JSON::parse` throw, so a typing slip in a case fails its test instead of
// passing as an unreadable record.
JSONDictionary arDictionary(const char* text) { return JSONDictionary(JSON::parse(text)); }

// A server model with all required keys and a marker list but no "render_details". Tests erase or
// overwrite single keys, so a changed result can be put down to that key. The texts derive from
// `name`, which lets a test tell which model it got.
JSON arServerModel(std::int64_t id, const std::string& name) {
  return JSON{{"thumbnail_file_key", "thumb-" + name},
              {"model_file_key", "model-" + name},
              {"model_name", name},
              {"model_id", id},
              {"model_file_url", "https://files.invalid/" + name},
              {"markers", JSON::array({"a.png", "b.png"})}};
}

// Every member differs from its default, so one that is dropped on writing or reading shows up as
// inequality after a round trip. The coordinates 0.5, -1 and 2 are exact as doubles.
ARModel arStoredSampleModel() {
  return ARModel{.id = 7,
                 .name = "Chair",
                 .modelPath = "models/chair",
                 .thumbnailFilePath = "thumbs/chair",
                 .markerFilePaths = {"m1.png", "m2.png"},
                 .renderDetails = ARModelDetails{ARPosition{0.5, -1, 2}},
                 .modelFileURL = "https://files.invalid/chair.usdz"};
}

// Gives the parsing error that `decode` threw, or nothing when it finished. Any other `Error` is
// rethrown, so gtest reports it as a failure rather than letting it pass for a decoding result.
template <class F>
std::optional<ParsingError> arDecodeFailure(F&& decode) {
  try {
    decode();
  } catch (const Error& error) {
    if (error.is<ParsingError>()) return error.as<ParsingError>();
    throw;
  }
  return std::nullopt;
}

// Restores the process-wide zero position however a test ends.
struct ARZeroRestorer {
  // Captured when the object is made, so it has to be declared before the test calls `setZero`;
  // afterwards it would save the changed position.
  ARPosition saved = ARPosition::zero();
  ~ARZeroRestorer() { ARPosition::setZero(saved); }
};

TEST(ARServerSets, ReadTheirTypeIdAndName) {
  struct Case {
    const char* json;
    std::optional<ARSet::SetType> type;  // nothing: no set
  };
  // A readable integer other than 1 still yields a set, so 0, 3 and -1 expect marker-less. A value
  // that is no integer (1.5, null, "marker") expects no set, just as a missing name or id does.
  const std::vector<Case> cases{
      {R"({"ar_set_name":"S","ar_set_id":1,"ar_set_type":1})", ARSet::SetType::markerBased},
      {R"({"ar_set_name":"S","ar_set_id":1,"ar_set_type":2})", ARSet::SetType::markerLess},
      {R"({"ar_set_name":"S","ar_set_id":1,"ar_set_type":0})", ARSet::SetType::markerLess},
      {R"({"ar_set_name":"S","ar_set_id":1,"ar_set_type":3})", ARSet::SetType::markerLess},
      {R"({"ar_set_name":"S","ar_set_id":1,"ar_set_type":-1})", ARSet::SetType::markerLess},
      {R"({"ar_set_name":"S","ar_set_id":1,"ar_set_type":"1"})", ARSet::SetType::markerBased},
      {R"({"ar_set_name":"S","ar_set_id":1})", std::nullopt},
      {R"({"ar_set_name":"S","ar_set_id":1,"ar_set_type":"marker"})", std::nullopt},
      {R"({"ar_set_name":"S","ar_set_id":1,"ar_set_type":null})", std::nullopt},
      {R"({"ar_set_name":"S","ar_set_id":1,"ar_set_type":1.5})", std::nullopt},
      {R"({"ar_set_id":1,"ar_set_type":1})", std::nullopt},
      {R"({"ar_set_name":"S","ar_set_type":1})", std::nullopt},
      {R"({"ar_set_name":"S","ar_set_id":"x","ar_set_type":1})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const std::optional<ARSet> set = ARSet::fromDictionary(arDictionary(c.json));
    // Presence is compared first and ends the test on a difference, so the dereference of `c.type`
    // below is reached only when both sides hold a value.
    ASSERT_EQ(set.has_value(), c.type.has_value());
    if (set) {
      EXPECT_EQ(set->type, *c.type);
    }
  }

  // The conversions work in both directions, the number 7 to a text and the text "12" to a number.
  // The absent "ar_models" key leaves the list empty without failing the set.
  const auto converted = ARSet::fromDictionary(arDictionary(R"({"ar_set_name":7,"ar_set_id":"12","ar_set_type":2})"));
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->name, "7");
  EXPECT_EQ(converted->id, 12);
  EXPECT_TRUE(converted->models.empty());
}

TEST(ARServerSets, KeepTheModelsThatReadInOrder) {
  JSON withoutURL = arServerModel(2, "second");
  // Removing one required key makes only the middle model unreadable. The list should then close
  // up, with "third" moving to index 1.
  withoutURL.erase("model_file_url");
  const JSON set{{"ar_set_name", "S"},
                 {"ar_set_id", 1},
                 {"ar_set_type", 1},
                 {"ar_models", JSON::array({arServerModel(1, "first"), withoutURL, arServerModel(3, "third")})}};
  const auto read = ARSet::fromDictionary(JSONDictionary(set));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->models.size(), 2u);
  EXPECT_EQ(read->models[0].name, "first");
  EXPECT_EQ(read->models[1].name, "third");
  EXPECT_EQ(read->models[1].id, 3);
  EXPECT_EQ(read->models[0].markerFilePaths, (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(read->models[0].thumbnailFilePath, "thumb-first");
  EXPECT_EQ(read->models[0].modelPath, "model-first");
  EXPECT_EQ(read->models[0].modelFileURL, "https://files.invalid/first");

  // A list that is not all objects, or no list at all, gives no models; the set still reads.
  const std::vector<JSON> notModelLists{JSON::array({arServerModel(1, "a"), "text"}), JSON::object(), JSON("x"),
                                        JSON(nullptr)};
  for (const JSON& models : notModelLists) {
    // Each case works on its own copy, so the bad value replaces the good list and nothing carries
    // over to the next case.
    JSON other = set;
    other["ar_models"] = models;
    const auto withoutModels = ARSet::fromDictionary(JSONDictionary(other));
    ASSERT_TRUE(withoutModels) << models.dump();
    EXPECT_TRUE(withoutModels->models.empty()) << models.dump();
  }
}

TEST(ARServerModels, ReadMarkersAndRenderDetailsLeniently) {
  struct Case {
    JSON extra;  // merged into a complete model
    std::vector<std::string> markers;
    std::optional<ARModelDetails> details;
  };
  // Rows that replace "markers" expect an empty list, and rows that add "render_details" expect
  // the base model's two markers untouched. Among the coordinates, "2" converts, "bad" and the
  // missing ones become 0, and "nan" and "inf" become 0 for not being finite, while 1e308 is
  // finite and stays.
  const std::vector<Case> cases{
      {JSON{{"markers", JSON::array({"a", 5, "b"})}}, {}, std::nullopt},
      {JSON{{"markers", "a"}}, {}, std::nullopt},
      {JSON{{"markers", nullptr}}, {}, std::nullopt},
      {JSON{{"render_details", JSON::object()}}, {"a.png", "b.png"}, std::nullopt},
      {JSON{{"render_details", JSON{{"camera_position", "1,2,3"}}}}, {"a.png", "b.png"}, std::nullopt},
      {JSON{{"render_details", "details"}}, {"a.png", "b.png"}, std::nullopt},
      {JSON{{"render_details", JSON{{"camera_position", JSON{{"x", 1.5}}}}}},
       {"a.png", "b.png"},
       ARModelDetails{ARPosition{1.5, 0, 0}}},
      {JSON{{"render_details", JSON{{"camera_position", JSON{{"x", "2"}, {"y", -3}, {"z", "bad"}}}}}},
       {"a.png", "b.png"},
       ARModelDetails{ARPosition{2, -3, 0}}},
      {JSON{{"render_details", JSON{{"camera_position", JSON{{"x", "nan"}, {"y", "inf"}, {"z", 1e308}}}}}},
       {"a.png", "b.png"},
       ARModelDetails{ARPosition{0, 0, 1e308}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    JSON json = arServerModel(4, "m");
    // `update` replaces whole top-level values, so a case's "markers" takes the place of the base
    // list and is not merged with it.
    json.update(c.extra);
    const auto model = ARModel::fromDictionary(JSONDictionary(json));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->markerFilePaths, c.markers);
    EXPECT_EQ(model->renderDetails, c.details);
  }

  // One key is erased from a fresh model each time, which proves each of the five required by
  // itself.
  for (const char* required : {"thumbnail_file_key", "model_file_key", "model_name", "model_id", "model_file_url"}) {
    JSON json = arServerModel(4, "m");
    json.erase(required);
    EXPECT_FALSE(ARModel::fromDictionary(JSONDictionary(json))) << required;
  }
  JSON textId = arServerModel(4, "m");
  textId["model_id"] = "44";
  EXPECT_EQ(ARModel::fromDictionary(JSONDictionary(textId))->id, 44);

  // Calls the details reader directly, without a model around it. A list of three numbers is no
  // position, since only an object is accepted.
  EXPECT_FALSE(ARModelDetails::fromDictionary(arDictionary(R"({})")));
  EXPECT_FALSE(ARModelDetails::fromDictionary(arDictionary(R"({"camera_position":[1,2,3]})")));
  EXPECT_EQ(ARModelDetails::fromDictionary(arDictionary(R"({"camera_position":{"z":"4.5"}})")),
            (ARModelDetails{ARPosition{0, 0, 4.5}}));
}

TEST(ARServerTags, ReadByJSONType) {
  struct Case {
    const char* json;
    bool reads;
    std::string title;
    std::string text;
  };
  // In the rows that read, the geometry position may be empty, because only its being an object
  // matters. The title rows separate whole numbers (42 and 42.0 give "42") from 4.5, true and
  // null, which give an empty title. The rows that fail lack a position object at one level or the
  // other.
  const std::vector<Case> cases{
      {R"({"title":"Seat","text":"Soft","geometry":{"position":{"x":1}}})", true, "Seat", "Soft"},
      {R"({"title":42,"geometry":{"position":{}}})", true, "42", ""},
      {R"({"title":42.0,"geometry":{"position":{}}})", true, "42", ""},
      {R"({"title":4.5,"text":7,"geometry":{"position":{}}})", true, "", ""},
      {R"({"title":true,"geometry":{"position":{}}})", true, "", ""},
      {R"({"title":null,"text":null,"geometry":{"position":{}}})", true, "", ""},
      {R"({"title":"x"})", false, "", ""},
      {R"({"title":"x","geometry":{}})", false, "", ""},
      {R"({"title":"x","geometry":{"position":[0,0,0]}})", false, "", ""},
      {R"({"title":"x","geometry":"here"})", false, "", ""},
      {R"({})", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const std::optional<ARTag> tag = ARTag::fromJSON(arDictionary(c.json));
    ASSERT_EQ(tag.has_value(), c.reads);
    // A row that expects no tag ends here; the checks below need one.
    if (!tag) continue;
    EXPECT_EQ(tag->title, c.title);
    EXPECT_EQ(tag->text, c.text);
    // Parsing the id and writing it again must give the same text, which checks its form without
    // knowing its value.
    const auto uuid = UUID::fromString(tag->id);
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->uuidString(), tag->id);  // upper case, 36 characters
  }

  // Different numbers in the two positions would reveal a swap of geometry and camera. The
  // camera's x is given as a text to show that its coordinates convert too.
  const auto placed = ARTag::fromJSON(
      arDictionary(R"({"geometry":{"position":{"x":1,"y":2,"z":3}},"camera":{"position":{"x":"4","y":5,"z":6}}})"));
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->geometry.position, (ARPosition{1, 2, 3}));
  EXPECT_EQ(placed->camera.position, (ARPosition{4, 5, 6}));
}

TEST(ARServerTags, TakeTheZeroPositionForAMissingCamera) {
  // Must come before `setZero` below. The first loop also counts on the position still being (0,
  // 0, 0) here.
  const ARZeroRestorer restore;
  // The camera can be missing at three points: no "camera" key, no "position" in it, or a
  // "position" that is not an object.
  for (const char* json : {R"({"geometry":{"position":{}}})", R"({"geometry":{"position":{}},"camera":{}})",
                           R"({"geometry":{"position":{}},"camera":{"position":"p"}})"}) {
    EXPECT_EQ(ARTag::fromJSON(arDictionary(json))->camera.position, (ARPosition{0, 0, 0})) << json;
  }
  // Three different non-zero numbers, so neither the built-in default nor mixed-up coordinates
  // could pass.
  ARPosition::setZero(ARPosition{9, 8, 7});
  EXPECT_EQ(ARTag::fromJSON(arDictionary(R"({"geometry":{"position":{}}})"))->camera.position, (ARPosition{9, 8, 7}));
  // A camera that is given is not replaced by it.
  EXPECT_EQ(ARTag::fromJSON(arDictionary(R"({"geometry":{"position":{}},"camera":{"position":{}}})"))->camera.position,
            (ARPosition{0, 0, 0}));
}

TEST(ARServerTags, GetANewIdEachTime) {
  const JSONDictionary json = arDictionary(R"({"title":"a","geometry":{"position":{"x":1}}})");
  const auto first = ARTag::fromJSON(json);
  const auto second = ARTag::fromJSON(json);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->id, second->id);
  EXPECT_NE(*first, *second);
  // With the id copied over the two tags become equal, which shows that nothing else differed
  // between the two readings.
  ARTag sameId = *second;
  sameId.id = first->id;
  EXPECT_EQ(sameId, *first);
  // The constructor generates ids as well: two tags made from the same parts still differ in
  // theirs.
  const ARTag made(ARTagGeometry{}, "t", "x", ARTagCamera{});
  EXPECT_EQ(made.id.size(), 36u);
  EXPECT_NE(made.id, ARTag(ARTagGeometry{}, "t", "x", ARTagCamera{}).id);
}

TEST(ARPositions, WriteTheirSubmitForm) {
  const JSON json = ARPosition{1, 2, 3}.toJson();
  EXPECT_EQ(json, (JSON{{"x", 1.0}, {"y", 2.0}, {"z", 3.0}}));
  // The comparison above cannot show this, because the JSON library treats 1 and 1.0 as equal; the
  // number's type has to be asked for separately.
  for (const auto& item : json.items()) EXPECT_TRUE(item.value().is_number_float()) << item.key();
  EXPECT_EQ(json.begin().key(), "x");
}

TEST(ARStoredForms, RoundTripEveryRecord) {
  const ARModel model = arStoredSampleModel();
  // Going through text matters as well as through the value: the id 7 is written from a signed
  // integer but comes back from the parser as unsigned, so another branch of the integer reader is
  // used.
  EXPECT_EQ(ARModel::fromEncodedJSON(JSON::parse(model.encodedJSON().dump())), model);

  ARModel plain = model;
  plain.renderDetails.reset();
  const JSON plainJSON = plain.encodedJSON();
  EXPECT_FALSE(plainJSON.contains("renderDetails"));
  EXPECT_EQ(ARModel::fromEncodedJSON(plainJSON), plain);
  // A null "renderDetails" has to read the same as the missing key.
  JSON nullDetails = plainJSON;
  nullDetails["renderDetails"] = nullptr;
  EXPECT_EQ(ARModel::fromEncodedJSON(nullDetails), plain);

  // Keys are expected in the order they were written. A sorted object would put "markerFilePaths"
  // directly after "id".
  const JSON modelJSON = model.encodedJSON();
  std::vector<std::string> keys;
  for (const auto& item : modelJSON.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "modelPath", "thumbnailFilePath", "markerFilePaths",
                                            "renderDetails", "modelFileURL"}));

  // Holds one model with details and one without, and a negative id, which the parser returns as a
  // signed integer, unlike the model's 7.
  const ARSet set{.name = "Set", .id = -4, .type = ARSet::SetType::markerLess, .models = {model, plain}};
  const JSON setJSON = set.encodedJSON();
  EXPECT_EQ(setJSON["type"], 2);
  keys.clear();
  for (const auto& item : setJSON.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "id", "type", "models"}));
  EXPECT_EQ(ARSet::fromEncodedJSON(JSON::parse(setJSON.dump())), set);
  const ARSet markerBased{.name = "M", .id = 1, .type = ARSet::SetType::markerBased, .models = {}};
  // The numbers 1 and 2 are part of stored data, so they are pinned as literals here instead of
  // being compared through `rawValue`.
  EXPECT_EQ(markerBased.encodedJSON()["type"], 1);
  EXPECT_EQ(ARSet::fromEncodedJSON(markerBased.encodedJSON()), markerBased);

  // Equality includes the generated id, so the final comparison also proves that reading keeps it
  // and makes no new one.
  const ARTag tag(ARTagGeometry{{1, 2, 3}}, "Title", "Text", ARTagCamera{{-1, 0.5, 1e-3}});
  const JSON tagJSON = tag.encodedJSON();
  keys.clear();
  for (const auto& item : tagJSON.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "geometry", "title", "text", "camera"}));
  EXPECT_EQ(tagJSON["geometry"], (JSON{{"position", JSON{{"x", 1.0}, {"y", 2.0}, {"z", 3.0}}}}));
  EXPECT_EQ(ARTag::fromEncodedJSON(JSON::parse(tagJSON.dump())), tag);
}

TEST(ARStoredForms, FailOnMissingOrMistypedKeys) {
  // The three base forms decode without error as they stand, so the single change made in each
  // case is the cause of its failure.
  const JSON model = arStoredSampleModel().encodedJSON();
  const JSON set = ARSet{.name = "S", .id = 1, .type = ARSet::SetType::markerBased, .models = {}}.encodedJSON();
  const JSON tag = ARTag(ARTagGeometry{}, "t", "x", ARTagCamera{}).encodedJSON();
  struct Case {
    std::string label;
    std::function<void()> decode;
    ParsingError expected;
  };
  // Takes the JSON by value, as `with` does below, so an edit never reaches the base form that
  // later cases use.
  const auto without = [](JSON json, const char* key) {
    json.erase(key);
    return json;
  };
  const auto with = [](JSON json, const char* key, JSON value) {
    json[key] = std::move(value);
    return json;
  };
  std::vector<Case> cases;
  // "renderDetails" is missing from these keys on purpose: it is optional, and leaving it out
  // would not throw. The closures run only in the last loop, so they capture by copy instead of
  // referring to loop variables that are gone by then.
  for (const char* key : {"id", "name", "modelPath", "thumbnailFilePath", "markerFilePaths", "modelFileURL"}) {
    cases.push_back({std::string("model without ") + key, [=] { (void)ARModel::fromEncodedJSON(without(model, key)); },
                     ParsingError::valueNotFound(key)});
  }
  for (const char* key : {"name", "id", "type", "models"}) {
    cases.push_back({std::string("set without ") + key, [=] { (void)ARSet::fromEncodedJSON(without(set, key)); },
                     ParsingError::valueNotFound(key)});
  }
  for (const char* key : {"id", "geometry", "title", "text", "camera"}) {
    cases.push_back({std::string("tag without ") + key, [=] { (void)ARTag::fromEncodedJSON(without(tag, key)); },
                     ParsingError::valueNotFound(key)});
  }
  // Whole numbers that pass the integer reader and are then refused as types. The server reader
  // would take the same 5, 0 and -1 as marker-less.
  const std::vector<std::pair<int, std::string>> badTypes{{5, "5"}, {0, "0"}, {-1, "-1"}};
  for (const auto& [type, label] : badTypes) {
    cases.push_back({"set type " + label, [=] { (void)ARSet::fromEncodedJSON(with(set, "type", type)); },
                     ParsingError::valueTypeMismatch("type")});
  }
  // The server reader accepts "1" as a type; the stored form does not convert texts.
  cases.push_back({"set type text", [=] { (void)ARSet::fromEncodedJSON(with(set, "type", "1")); },
                   ParsingError::valueTypeMismatch("type")});
  cases.push_back({"model id text", [=] { (void)ARModel::fromEncodedJSON(with(model, "id", "7")); },
                   ParsingError::valueTypeMismatch("id")});
  cases.push_back({"model marker number",
                   [=] { (void)ARModel::fromEncodedJSON(with(model, "markerFilePaths", JSON::array({"a", 1}))); },
                   ParsingError::valueTypeMismatch("markerFilePaths")});
  cases.push_back({"model details list",
                   [=] { (void)ARModel::fromEncodedJSON(with(model, "renderDetails", JSON::array())); },
                   ParsingError::valueTypeMismatch("renderDetails")});
  // An empty object passes the check that fails for the list above, so the error comes from one
  // level further in and names the inner key.
  cases.push_back({"model details without position",
                   [=] { (void)ARModel::fromEncodedJSON(with(model, "renderDetails", JSON::object())); },
                   ParsingError::valueNotFound("cameraPosition")});
  // The integer x is accepted as a coordinate, so reading gets as far as y, whose text is refused.
  cases.push_back({"position text coordinate",
                   [=] { (void)ARPosition::fromEncodedJSON(JSON{{"x", 1}, {"y", "2"}, {"z", 3}}); },
                   ParsingError::valueTypeMismatch("y")});
  cases.push_back({"position without z", [=] { (void)ARPosition::fromEncodedJSON(JSON{{"x", 1}, {"y", 2}}); },
                   ParsingError::valueNotFound("z")});
  cases.push_back({"tag geometry text", [=] { (void)ARTag::fromEncodedJSON(with(tag, "geometry", "g")); },
                   ParsingError::valueTypeMismatch("geometry")});
  // The camera itself is an object here, so the failure comes from the position inside it and
  // carries that key rather than "camera".
  cases.push_back({"tag camera position list",
                   [=] { (void)ARTag::fromEncodedJSON(with(tag, "camera", JSON{{"position", JSON::array()}})); },
                   ParsingError::valueTypeMismatch("position")});
  cases.push_back({"set models element text",
                   [=] { (void)ARSet::fromEncodedJSON(with(set, "models", JSON::array({"m"}))); },
                   ParsingError::valueTypeMismatch("models")});
  // A whole value has no member to name, hence the empty key.
  cases.push_back({"set as list", [] { (void)ARSet::fromEncodedJSON(JSON::array()); },
                   ParsingError::valueTypeMismatch("")});
  // The two forms share no key names. "name" is reported because it is the first key the set
  // reader asks for.
  cases.push_back({"set in server form",
                   [] { (void)ARSet::fromEncodedJSON(JSON{{"ar_set_name", "S"}, {"ar_set_id", 1}, {"ar_set_type", 1}}); },
                   ParsingError::valueNotFound("name")});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto failure = arDecodeFailure(c.decode);
    // Ends the test if the decoding succeeded, since the next line dereferences the failure.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, c.expected);
  }
}

TEST(AREquality, ComparesEveryMember) {
  const ARModel model = arStoredSampleModel();
  // Each function changes a single member. Swapping two markers shows that order counts, and
  // 2.0000001 against 2 shows that coordinates are compared without tolerance. A member added to
  // the model needs an entry here.
  const std::vector<std::function<void(ARModel&)>> modelChanges{
      [](ARModel& m) { m.id = 8; },
      [](ARModel& m) { m.name = "Table"; },
      [](ARModel& m) { m.modelPath = "other"; },
      [](ARModel& m) { m.thumbnailFilePath = "other"; },
      [](ARModel& m) { std::swap(m.markerFilePaths[0], m.markerFilePaths[1]); },
      [](ARModel& m) { m.markerFilePaths.pop_back(); },
      [](ARModel& m) { m.renderDetails.reset(); },
      [](ARModel& m) { m.renderDetails->cameraPosition.z = 2.0000001; },
      [](ARModel& m) { m.modelFileURL = "https://files.invalid/other"; },
  };
  for (std::size_t index = 0; index < modelChanges.size(); ++index) {
    ARModel changed = model;
    modelChanges[index](changed);
    EXPECT_NE(changed, model) << "change " << index;
  }
  ARModel copy = model;
  EXPECT_EQ(copy, model);
  // Only equal hashes for equal models are asserted; unequal models are allowed to collide.
  EXPECT_EQ(std::hash<ARModel>{}(copy), std::hash<ARModel>{}(model));

  const ARSet set{.name = "S", .id = 1, .type = ARSet::SetType::markerBased, .models = {model}};
  const std::vector<std::function<void(ARSet&)>> setChanges{
      [](ARSet& s) { s.name = "T"; },
      [](ARSet& s) { s.id = 2; },
      [](ARSet& s) { s.type = ARSet::SetType::markerLess; },
      [](ARSet& s) { s.models.clear(); },
      [](ARSet& s) { s.models[0].id = 99; },
  };
  // The set starts with the unchanged value and gains one entry per change. Inserting the original
  // again must add nothing, so five changes end in six entries.
  std::unordered_set<ARSet> distinct{set};
  for (std::size_t index = 0; index < setChanges.size(); ++index) {
    ARSet changed = set;
    setChanges[index](changed);
    EXPECT_NE(changed, set) << "change " << index;
    distinct.insert(changed);
  }
  distinct.insert(set);
  EXPECT_EQ(distinct.size(), setChanges.size() + 1);

  // The two zeros differ in their bits but compare equal, so their hashes must agree too.
  EXPECT_EQ((ARPosition{0.0, 1, 2}), (ARPosition{-0.0, 1, 2}));
  EXPECT_EQ(std::hash<ARPosition>{}(ARPosition{0.0, 1, 2}), std::hash<ARPosition>{}(ARPosition{-0.0, 1, 2}));
  // 0.1 + 0.2 is 0.30000000000000004 as a double, so it must not equal 0.3.
  EXPECT_NE((ARPosition{0.1 + 0.2, 0, 0}), (ARPosition{0.3, 0, 0}));

  // `ARTag` has no hash, so only equality is covered. The id is one of the compared members, which
  // makes otherwise identical tags unequal.
  const ARTag tag(ARTagGeometry{{1, 2, 3}}, "t", "x", ARTagCamera{{4, 5, 6}});
  const std::vector<std::function<void(ARTag&)>> tagChanges{
      [](ARTag& t) { t.id = "other"; },
      [](ARTag& t) { t.geometry.position.x = 0; },
      [](ARTag& t) { t.title = "u"; },
      [](ARTag& t) { t.text = "y"; },
      [](ARTag& t) { t.camera.position.y = 0; },
  };
  for (std::size_t index = 0; index < tagChanges.size(); ++index) {
    ARTag changed = tag;
    tagChanges[index](changed);
    EXPECT_NE(changed, tag) << "change " << index;
  }
  // Lists of tags compare by length and element: two copies of one tag do not equal a list holding
  // it once.
  const std::vector<ARTag> tags{tag, tag};
  EXPECT_EQ(tags, (std::vector<ARTag>{tag, tag}));
  EXPECT_NE(tags, std::vector<ARTag>{tag});
}

TEST(ARSetTypes, ReadOnlyTheirRawValues) {
  EXPECT_EQ(rawValue(ARSet::SetType::markerBased), 1);
  EXPECT_EQ(rawValue(ARSet::SetType::markerLess), 2);
  EXPECT_EQ(arSetTypeFromRawValue(1), ARSet::SetType::markerBased);
  EXPECT_EQ(arSetTypeFromRawValue(2), ARSet::SetType::markerLess);
  // 3 and the others give nothing here, although `ARSet::fromDictionary` turns them into
  // marker-less; that leniency belongs to the server reader, not to this function.
  for (std::int64_t other : {0, 3, -1, 5}) EXPECT_EQ(arSetTypeFromRawValue(other), std::nullopt) << other;
}

}  // namespace
}  // namespace omcore
