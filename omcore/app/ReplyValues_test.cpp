/*
 * Checks the JSON value readers against literal replies and, for the reader functions, against the
 * getters of `JSONDictionary` themselves. The strict text parser and the typed member functions
 * get tables or single cases with fixed answers, while the reader functions are compared key by
 * key with what the getters return or refuse.
 */
#include "omcore/app/ReplyValues.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {
namespace {

// The table holds both ends of the 64-bit range and the first value past the upper one, next to
// signs without digits, spaces and other notations.
TEST(ReplyValues, DecimalIntegers) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"+-1", std::nullopt},
      {"١٢", std::nullopt},  // Arabic-Indic digits are not ASCII digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decimalInteger(c.text), c.value);
  }
}

TEST(ReplyValues, TheSuccessCodeIsTheNumber3000) {
  for (const char* reply : {R"({"code":3000})", R"({"code":3000.0})"}) {
    EXPECT_TRUE(hasSuccessCode(JSON::parse(reply))) << reply;
  }
  // Each reply misses for its own reason: a text, a fraction, another number, a Boolean, no key,
  // null, and a root that is not an object.
  for (const char* reply : {R"({"code":"3000"})", R"({"code":3000.5})", R"({"code":3001})", R"({"code":true})", R"({})",
                            R"({"code":null})", R"([3000])"}) {
    EXPECT_FALSE(hasSuccessCode(JSON::parse(reply))) << reply;
  }
}

// The non-throwing readers must accept exactly what the reader's getters accept.
TEST(ReplyValues, ReaderMirrorsAgreeWithTheGetters) {
  // One key for each shape a getter may treat differently. "big" is 2^64 - 1, which parses as
  // unsigned and does not fit a signed 64-bit integer, so `readerInteger` has to go past its
  // shortcut.
  const JSON object = JSON::parse(R"({"text":"abc","int":12,"float":2.0,"half":2.5,"big":18446744073709551615,
      "intText":"-4","intTextSpaced":" 4","true":true,"false":false,"one":1,"zero":0,"two":2,"trueText":"true",
      "yes":"yes","null":null,"list":[1],"object":{"a":1}})");
  const JSONDictionary reader(object);
  for (const auto& [key, value] : object.items()) {
    SCOPED_TRACE(key);
    // The optional stays empty when the getter throws, so a refusal by the getter must match an
    // empty answer from the reader function. The integer and Boolean checks below work the same
    // way.
    std::optional<std::string> text;
    try {
      text = reader.stringValue(key);
    } catch (const Error&) {
    }
    EXPECT_EQ(readerText(reader, key), text);
    std::optional<std::int64_t> integer;
    try {
      integer = reader.intValue(key);
    } catch (const Error&) {
    }
    EXPECT_EQ(readerInteger(reader, key), integer);
    std::optional<bool> flag;
    try {
      flag = reader.boolValue(key);
    } catch (const Error&) {
    }
    EXPECT_EQ(readerBool(reader, key), flag);
  }
  // An absent key has no entry in the loop above, so it is checked on its own.
  EXPECT_EQ(readerText(reader, "missing"), std::nullopt);
}

TEST(ReplyValues, TypedMembersTakeOnlyTheirJSONType) {
  const JSON object = JSON::parse(R"({"t":"x","n":5,"b":true,"o":{},"a":[{}],"mixed":[{},1]})");
  EXPECT_EQ(textMember(object, "t"), "x");
  EXPECT_EQ(textMember(object, "n"), std::nullopt);
  EXPECT_EQ(boolMember(object, "b"), true);
  EXPECT_EQ(boolMember(object, "n"), std::nullopt);
  EXPECT_EQ(integerMember(object, "n"), 5);
  EXPECT_EQ(integerMember(object, "b"), std::nullopt);
  EXPECT_EQ(integerMember(object, "t"), std::nullopt);
  EXPECT_NE(objectMember(object, "o"), nullptr);
  EXPECT_EQ(objectMember(object, "a"), nullptr);
  EXPECT_TRUE(isArrayOfObjects(*arrayMember(object, "a")));
  // One number among the objects is enough to fail the whole array, though `arrayMember` still
  // finds it.
  EXPECT_FALSE(isArrayOfObjects(*arrayMember(object, "mixed")));
  EXPECT_EQ(arrayMember(object, "o"), nullptr);
  // Members of something that is not an object are absent.
  EXPECT_EQ(textMember(JSON::parse("[1]"), "t"), std::nullopt);
}

}  // namespace
}  // namespace omcore::detail
