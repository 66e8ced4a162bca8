/*
 * Checks that the ordered list keeps repeated names while the map keeps the last item under each,
 * and that form text follows the list. The first tests drive set and appendParameters directly;
 * the table of cases then covers the encoding rules one by one.
 */
#include "omcore/core/Parameters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace omcore {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

URLQueryItem item(std::string name, std::optional<std::string> value) { return {std::move(name), std::move(value)}; }

TEST(Parameters, SettingANameAgainAppendsAndTheMapKeepsTheLast) {
  Parameters parameters;
  parameters.set("a", "1");
  parameters.set("b", "2");
  parameters.set("a", "3");
  EXPECT_THAT(parameters.queryItems(), ElementsAre(item("a", "1"), item("b", "2"), item("a", "3")));
  // The map iterates in key order, so "a" comes first here whatever the order of the set calls.
  EXPECT_THAT(parameters.queryParamsDict(), ElementsAre(Pair("a", item("a", "3")), Pair("b", item("b", "2"))));
  EXPECT_EQ(parameters.formBody(), "a=1&b=2&a=3");
}

TEST(Parameters, SettingAnAbsentValueAddsAnItemAndRemovesNothing) {
  Parameters parameters;
  parameters.set("a", "1");
  parameters.set("a", std::nullopt);
  EXPECT_THAT(parameters.queryItems(), ElementsAre(item("a", "1"), item("a", std::nullopt)));
  EXPECT_EQ(parameters.queryParamsDict().at("a"), item("a", std::nullopt));
  // In the form text an absent value looks the same as an empty one; only the list and the map
  // tell them apart.
  EXPECT_EQ(parameters.formBody(), "a=1&a=");
}

TEST(Parameters, AppendingTakesEveryItemOfTheOtherListInOrder) {
  Parameters other;
  other.set("x", "1");
  other.set("y", "2");
  other.set("x", "3");
  Parameters parameters;
  parameters.set("x", "0");
  parameters.appendParameters(other);
  EXPECT_THAT(parameters.queryItems(), ElementsAre(item("x", "0"), item("x", "1"), item("y", "2"), item("x", "3")));
  EXPECT_EQ(parameters.queryParamsDict().at("x"), item("x", "3"));
  EXPECT_EQ(parameters.queryParamsDict().size(), 2u);

  // The list holds 4 items at this point, its own one and three from other, so appending it to
  // itself gives 8. Iterating the live list while set pushes onto it would invalidate the
  // iterators.
  parameters.appendParameters(parameters);  // appending itself doubles the list
  EXPECT_EQ(parameters.queryItems().size(), 8u);
}

// One row of the table below. The label becomes part of the test name, so it must be unique and
// made of letters and digits.
struct FormBodyCase {
  std::string label;
  std::vector<URLQueryItem> items;
  std::string body;
};

class FormBody : public ::testing::TestWithParam<FormBodyCase> {};

TEST_P(FormBody, EncodesValuesOnlyAndKeepsEquals) {
  Parameters parameters;
  for (const auto& [name, value] : GetParam().items) parameters.set(name, value);
  EXPECT_EQ(parameters.formBody(), GetParam().body);
}

// In valueNotUTF8, C3 announces a two-byte character but 28 is no continuation byte, so the value
// is dropped and "bad=" remains. In spaceAndNonASCII, "é" is the two bytes C3 A9 and each is
// escaped separately.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormBody,
    ::testing::Values(
        FormBodyCase{"empty", {}, ""},
        FormBodyCase{"ampersandPlusEquals", {item("q", "a+b&c=d")}, "q=a%2Bb%26c=d"},
        FormBodyCase{"nameIsNotEncoded", {item("a&b=c d", "1")}, "a&b=c d=1"},
        FormBodyCase{"absentValue", {item("flag", std::nullopt), item("n", "1")}, "flag=&n=1"},
        FormBodyCase{"emptyValue", {item("e", "")}, "e="},
        FormBodyCase{"spaceAndNonASCII", {item("t", "x y é")}, "t=x%20y%20%C3%A9"},
        FormBodyCase{"queryAllowedKept", {item("s", "-._~!$'()*,;:@/?")}, "s=-._~!$'()*,;:@/?"},
        FormBodyCase{"otherDelimiters", {item("s", "#[]%\"<>")}, "s=%23%5B%5D%25%22%3C%3E"},
        FormBodyCase{"valueNotUTF8", {item("bad", std::string("\xC3\x28", 2)), item("ok", "1")}, "bad=&ok=1"}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace omcore
