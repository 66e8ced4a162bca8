/*
 * These tests check the parts of `QuvaUtils` that work on plain values: building the request body,
 * turning a field value into what is sent, and choosing the computations a change triggers. They
 * call the static functions directly, so no server, screen or queue takes part. The first two run
 * tables of named cases, and the name is printed with a failure to show which row broke. The third
 * checks one dictionary with and without model information, because the order of the result
 * matters there.
 */
#include "omcore/ai/QuvaUtils.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "omcore/form/model/FieldValues.h"
#include "omcore/form/model/MediaFieldValues.h"
#include "omcore/reference/Choice.h"

namespace omcore {
namespace {

using P = FieldAccessPath;

TEST(QuvaUtilsCreateParametes, PairsKeysAndValuesByPosition) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::optional<std::string> subForm;
    // The body is compared as dumped text, so member order counts: the subform case expects qty
    // before price, the order of the keys passed in, and sorted members would fail it.
    const char* body;
  };
  const std::vector<Case> cases = {
      {"three keys, two values", {"a", "b", "c"}, {"1", "2"}, std::nullopt, R"({"data":{"a":"1","b":"2"}})"},
      {"a repeated key keeps the later value", {"a", "a"}, {"1", "2"}, std::nullopt, R"({"data":{"a":"2"}})"},
      {"no keys", {}, {"1"}, std::nullopt, R"({"data":{}})"},
      {"no values", {"a"}, {}, std::nullopt, R"({"data":{}})"},
      {"more values than keys", {"qty"}, {"3", "10"}, std::nullopt, R"({"data":{"qty":"3"}})"},
      {"a subform row", {"qty", "price"}, {"3", "10"}, "S", R"({"data":{"S":[{"qty":"3","price":"10"}]}})"},
      {"a subform row without keys", {}, {}, "S", R"({"data":{"S":[{}]}})"},
      {"texts stay texts", {"n"}, {"0012"}, std::nullopt, R"({"data":{"n":"0012"}})"},
  };
  for (const Case& c : cases) {
    // A non-fatal check lets the remaining rows run after one fails.
    EXPECT_EQ(QuvaUtils::createParametes(c.keys, c.values, c.subForm).dump(), c.body) << c.name;
  }
}

// Wraps the setter so that a table row can build an image value in a single expression.
ImageFieldValue quvaTestImage(std::optional<std::string> path) {
  ImageFieldValue value;
  value.setSourcePath(std::move(path));
  return value;
}

TEST(QuvaUtilsGetValue, TurnsEachKindOfValueIntoWhatIsSent) {
  // Key and label differ on purpose: expecting "k1" fails if the label "Key one" is sent instead.
  SingleSelectChoiceFieldValue chosen({Choice::undecoded("k1", "Key one")}, Choice::undecoded("k1", "Key one"));
  // Built with a choice in it, so the expected "nothing, not empty" comes from the kind of value
  // and not from a missing selection.
  MultiSelectChoiceFieldValue many({Choice::undecoded("k1", "One")}, {Choice::undecoded("k1", "One")}, {}, false);
  struct Case {
    const char* name;
    InputValues value;
    // The flag separates two results without a value: with true, a run clears the dependent AI
    // field; with false, it sends no request and leaves the field alone.
    ValueAttributes expected;
  };
  const std::vector<Case> cases = {
      {"a text", InputValues::textFieldValue("3"), {"3", false}},
      {"an empty text", InputValues::textFieldValue(""), {std::nullopt, true}},
      {"a choice gives its key", InputValues::singleSelectChoiceFieldValue(chosen), {"k1", false}},
      {"no choice selected", InputValues::singleSelectChoiceFieldValue(SingleSelectChoiceFieldValue()),
       {std::nullopt, true}},
      {"a local file gives its name", InputValues::mediaFieldValue(MediaFieldValue(std::nullopt, "/var/x/photo.jpg")),
       {"photo.jpg", false}},
      {"a local image gives its name", InputValues::imageFieldValue(quvaTestImage("/var/x/photo.jpg")),
       {"photo.jpg", false}},
      {"a file URL without a host", InputValues::imageFieldValue(quvaTestImage("file:///var/x/scan.pdf")),
       {"scan.pdf", false}},
      {"an address with a host is nothing, not empty",
       InputValues::imageFieldValue(quvaTestImage("https://files.example/x/photo.jpg")), {std::nullopt, false}},
      {"a path of slashes only is empty", InputValues::imageFieldValue(quvaTestImage("///")), {std::nullopt, true}},
      {"no path is empty", InputValues::mediaFieldValue(MediaFieldValue()), {std::nullopt, true}},
      {"a name that is no URL still counts", InputValues::mediaFieldValue(MediaFieldValue(std::nullopt, "/a b/c d.png")),
       {"c d.png", false}},
      {"a decision is nothing, not empty", InputValues::decisionFieldValue(true), {std::nullopt, false}},
      {"a multiple choice is nothing, not empty", InputValues::multiSelectChoiceFieldValue(many),
       {std::nullopt, false}},
      {"a URL is nothing", InputValues::urlFieldValue("https://x.example", "t", "l"), {std::nullopt, false}},
      {"a phone number is nothing", InputValues::phoneNumberFieldValue("+46", "123"), {std::nullopt, false}},
      {"no value found", InputValues::noValueFound(), {std::nullopt, false}},
  };
  for (const Case& c : cases) {
    const ValueAttributes got = QuvaUtils::getvalue(c.value);
    // The two members are checked separately so that a failure shows which one differs.
    EXPECT_EQ(got.value, c.expected.value) << c.name;
    EXPECT_EQ(got.isEmpty, c.expected.isEmpty) << c.name;
  }
}

TEST(QuvaUtilsCheckForQuvaField, OrdinaryFieldsInAStableOrderThenOneRunPerModel) {
  // zeta is written before alpha, so finding alpha first shows ordering by path. The field other
  // depends on price alone and must stay out when qty changes.
  const Form::QuvaFieldDictionary dictionary = {
      {P::field("zeta"), {P::field("qty")}},
      {P::field("alpha"), {P::field("price"), P::field("qty")}},
      {P::field("other"), {P::field("price")}},
      {P::subFormField("S", "", "total"), {P::subFormField("S", "", "qty")}},
  };
  CustomisedQUVAInfo models;
  models.dependentFieldAccessPath = P::field("qty");
  // Listed out of alphabetical order to show that model runs keep this order while AI fields are
  // sorted.
  models.modelsID = {"m2", "m1"};

  const auto found = QuvaUtils::checkForQuvaField(dictionary, &models, P::field("qty"));
  // Fatal, because the indexed reads below need four entries: alpha, zeta and one for each of the
  // two models.
  ASSERT_EQ(found.size(), 4u);
  // Both dependents come back although only qty changed, since the request needs every input's
  // value.
  EXPECT_EQ(found[0], (QuvaAttributes{P::field("alpha"), {P::field("price"), P::field("qty")}, std::nullopt}));
  EXPECT_EQ(found[1], (QuvaAttributes{P::field("zeta"), {P::field("qty")}, std::nullopt}));
  EXPECT_EQ(found[2], (QuvaAttributes{P::field("qty"), {P::field("qty")}, std::string("m2")}));
  EXPECT_EQ(found[3], (QuvaAttributes{P::field("qty"), {P::field("qty")}, std::string("m1")}));

  // A subform column is found under its path with an empty row id only.
  EXPECT_EQ(QuvaUtils::checkForQuvaField(dictionary, nullptr, P::subFormField("S", "", "qty")).size(), 1u);
  // The row id takes part in the match, so a caller holding the path of a row's cell must blank
  // the id first or nothing is triggered.
  EXPECT_TRUE(QuvaUtils::checkForQuvaField(dictionary, nullptr, P::subFormField("S", "r0", "qty")).empty());
  EXPECT_TRUE(QuvaUtils::checkForQuvaField(dictionary, nullptr, P::field("nothing")).empty());
}

}  // namespace
}  // namespace omcore
