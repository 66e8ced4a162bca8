#include "omcore/core/JSONDictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

enum class TestKey { id, flag };
std::string stringValue(TestKey key) { return key == TestKey::id ? "id" : "flag"; }

struct MemberKey {
  std::string text;
  const std::string& stringValue() const { return text; }
};

namespace {

JSONDictionary reader(std::string_view json) {
  std::optional<JSONDictionary> dict = JSONParserUtil::jsonDictionary(dataFromString(json));
  if (!dict) throw std::runtime_error("test fixture is not a JSON object: " + std::string(json));
  return *dict;
}

/// Runs `call` and checks it throws exactly ParsingError::valueNotFound(key).
void expectNotFound(const std::function<void()>& call, const std::string& key) {
  try {
    call();
    ADD_FAILURE() << "expected ParsingError.valueNotFound(" << key << ")";
  } catch (const Error& e) {
    EXPECT_EQ(e, ParsingError::valueNotFound(key)) << e.description();
  }
}

/// One row: the JSON text stored under "id", and the expected result (absent: must throw).
template <class T>
struct Row {
  const char* value;
  std::optional<T> expected;
};

template <class T>
void checkRows(const std::vector<Row<T>>& rows, T (JSONDictionary::*getter)(std::string_view) const) {
  for (const Row<T>& row : rows) {
    SCOPED_TRACE(row.value);
    JSONDictionary dict = reader(std::string("{\"id\": ") + row.value + "}");
    if (row.expected) {
      EXPECT_EQ((dict.*getter)("id"), *row.expected);
    } else {
      expectNotFound([&] { (void)(dict.*getter)("id"); }, "id");
    }
  }
}

TEST(JSONDictionary, StringValue) {
  checkRows<std::string>(
      {
          {R"("hello")", "hello"},
          {R"("")", ""},
          {R"("42")", "42"},
          {"42", "42"},
          {"-7", "-7"},
          {"18446744073709551615", "18446744073709551615"},
          {"42.0", "42"},
          {"1.5", "1.5"},
          {"0.1", "0.1"},
          {"-2.25", "-2.25"},
          {"1e300", "1e+300"},
          {"true", "1"},
          {"false", "0"},
          {"null", std::nullopt},
          {"{}", std::nullopt},
          {R"(["a"])", std::nullopt},
      },
      &JSONDictionary::stringValue);
}

TEST(JSONDictionary, IntValue) {
  const std::vector<Row<std::int64_t>> rows = {
      {"42", 42},
      {"-42", -42},
      {"0", 0},
      {R"("42")", 42},
      {R"("12")", 12},
      {R"("+42")", 42},
      {R"("-42")", -42},
      {R"("007")", 7},
      {R"("4 2")", std::nullopt},
      {R"(" 42")", std::nullopt},
      {R"("42 ")", std::nullopt},
      {R"("42a")", std::nullopt},
      {R"("4.2")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("+")", std::nullopt},
      {R"("-")", std::nullopt},
      {R"("+-4")", std::nullopt},
      {R"("++4")", std::nullopt},
      {R"("0x10")", std::nullopt},
      {"42.0", 42},
      {"42.5", std::nullopt},
      {"true", 1},
      {"false", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {R"("9223372036854775807")", std::numeric_limits<std::int64_t>::max()},
      {R"("9223372036854775808")", std::nullopt},
      {R"("-9223372036854775809")", std::nullopt},
      {"1e19", std::nullopt},
      {"null", std::nullopt},
      {"{}", std::nullopt},
      {"[1]", std::nullopt},
  };
  checkRows(rows, &JSONDictionary::intValue);
  checkRows(rows, &JSONDictionary::int64Value);
}

TEST(JSONDictionary, BoolValue) {
  checkRows<bool>(
      {
          {"true", true},
          {"false", false},
          {"1", true},
          {"0", false},
          {"1.0", true},
          {"2", std::nullopt},
          {"-1", std::nullopt},
          {"0.5", std::nullopt},
          {R"("true")", true},
          {R"("false")", false},
          {R"("TRUE")", std::nullopt},
          {R"("True")", std::nullopt},
          {R"("1")", std::nullopt},
          {R"("yes")", std::nullopt},
          {R"(" true")", std::nullopt},
          {"null", std::nullopt},
          {"[]", std::nullopt},
      },
      &JSONDictionary::boolValue);
}

TEST(JSONDictionary, DoubleValue) {
  checkRows<double>(
      {
          {"1.5", 1.5},
          {"42", 42.0},
          {"-3", -3.0},
          {"true", 1.0},
          {R"("19.99")", 19.99},
          {R"("1e3")", 1000.0},
          {R"("-2.5")", -2.5},
          {R"("+2.5")", 2.5},
          {R"("7")", 7.0},
          {R"(".5")", 0.5},
          {R"(" 2.5")", std::nullopt},
          {R"("2.5 ")", std::nullopt},
          {R"("1,5")", std::nullopt},
          {R"("abc")", std::nullopt},
          {R"("")", std::nullopt},
          {R"("+")", std::nullopt},
          {R"("1e400")", std::nullopt},
          {"null", std::nullopt},
          {"[1.5]", std::nullopt},
      },
      &JSONDictionary::doubleValue);
}

TEST(JSONDictionary, FloatValue) {
  checkRows<float>(
      {
          {"1.5", 1.5f},
          {"3", 3.0f},
          {"false", 0.0f},
          {R"("0.25")", 0.25f},
          {R"("-8e2")", -800.0f},
          {"1e300", std::nullopt},
          {R"("1e50")", std::nullopt},
          {R"("0.25x")", std::nullopt},
          {"null", std::nullopt},
      },
      &JSONDictionary::floatValue);
}

TEST(JSONDictionary, NumberValueTakesNumbersAndBooleansOnly) {
  JSONDictionary dict = reader(R"({"n": 42, "f": 1.5, "b": true, "s": "42", "z": null})");
  EXPECT_EQ(dict.numberValue("n"), JSON(42));
  EXPECT_TRUE(dict.numberValue("n").is_number_integer());
  EXPECT_EQ(dict.numberValue("f"), JSON(1.5));
  EXPECT_EQ(dict.numberValue("b"), JSON(true));
  expectNotFound([&] { (void)dict.numberValue("s"); }, "s");
  expectNotFound([&] { (void)dict.numberValue("z"); }, "z");
}

TEST(JSONDictionary, NestedObjects) {
  JSONDictionary dict = reader(R"({"app": {"name": "CRM", "owner": {"id": "7"}}, "list": [1], "text": "x"})");
  EXPECT_EQ(dict.dictionary("app")["name"], "CRM");
  JSONDictionary app = dict.jsonDictionary("app");
  EXPECT_EQ(app.stringValue("name"), "CRM");
  EXPECT_EQ(app.jsonDictionary("owner").intValue("id"), 7);
  for (const char* key : {"list", "text", "missing"}) {
    expectNotFound([&] { (void)dict.dictionary(key); }, key);
    expectNotFound([&] { (void)dict.jsonDictionary(key); }, key);
  }
}

TEST(JSONDictionary, NestedReaderOutlivesItsParent) {
  std::optional<JSONDictionary> owner;
  {
    JSONDictionary parent = reader(R"({"inner": {"k": "v"}, "rows": [{"n": 1}, {"n": 2}]})");
    owner = parent.jsonDictionary("inner");
    std::vector<JSONDictionary> rows = parent.arrayValue<JSONDictionary>("rows");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].intValue("n"), 2);
  }
  EXPECT_EQ(owner->stringValue("k"), "v");
  EXPECT_EQ(owner->jsonDict(), JSON::parse(R"({"k": "v"})"));
}

TEST(JSONDictionary, ArrayValueRequiresEveryElementOfTheType) {
  JSONDictionary dict = reader(R"({
    "mixed": [1, "a"],
    "ints": [1, 2, 3],
    "withFraction": [1, 2.5],
    "withBool": [true, 2],
    "big": [3000000000],
    "texts": ["a", "b"],
    "textAndNumber": ["a", 1],
    "maps": [{"a": "x"}, {"b": "y"}],
    "mapWithNumber": [{"a": 1}],
    "lists": [["a"], ["b", "c"]],
    "listWithNumber": [["a", 1]],
    "objects": [{"id": 1}, {"id": 2}],
    "objectAndNumber": [{"id": 1}, 2],
    "empty": [],
    "notArray": "1,2",
    "nothing": null
  })");

  expectNotFound([&] { (void)dict.arrayValue<std::int64_t>("mixed"); }, "mixed");
  std::vector<JSON> any = dict.arrayValue<JSON>("mixed");
  ASSERT_EQ(any.size(), 2u);
  EXPECT_EQ(any[0], JSON(1));
  EXPECT_EQ(any[1], JSON("a"));

  EXPECT_EQ(dict.arrayValue<int>("ints"), (std::vector<int>{1, 2, 3}));
  expectNotFound([&] { (void)dict.arrayValue<int>("withFraction"); }, "withFraction");
  EXPECT_EQ(dict.arrayValue<std::int64_t>("withBool"), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(dict.arrayValue<std::int64_t>("big"), (std::vector<std::int64_t>{3000000000}));
  expectNotFound([&] { (void)dict.arrayValue<int>("big"); }, "big");

  EXPECT_EQ(dict.arrayValue<std::string>("texts"), (std::vector<std::string>{"a", "b"}));
  expectNotFound([&] { (void)dict.arrayValue<std::string>("textAndNumber"); }, "textAndNumber");

  using StringMap = std::map<std::string, std::string>;
  EXPECT_EQ(dict.arrayValue<StringMap>("maps"), (std::vector<StringMap>{{{"a", "x"}}, {{"b", "y"}}}));
  expectNotFound([&] { (void)dict.arrayValue<StringMap>("mapWithNumber"); }, "mapWithNumber");

  using Texts = std::vector<std::string>;
  EXPECT_EQ(dict.arrayValue<Texts>("lists"), (std::vector<Texts>{{"a"}, {"b", "c"}}));
  expectNotFound([&] { (void)dict.arrayValue<Texts>("listWithNumber"); }, "listWithNumber");

  std::vector<JSONDictionary> objects = dict.arrayValue<JSONDictionary>("objects");
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].intValue("id"), 1);
  expectNotFound([&] { (void)dict.arrayValue<JSONDictionary>("objectAndNumber"); }, "objectAndNumber");

  EXPECT_TRUE(dict.arrayValue<std::string>("empty").empty());
  EXPECT_TRUE(dict.arrayValue<JSONDictionary>("empty").empty());
  for (const char* key : {"notArray", "nothing", "missing"}) {
    expectNotFound([&] { (void)dict.arrayValue<JSON>(key); }, key);
  }
}

TEST(JSONDictionary, EveryGetterReportsMissingAndNullWithTheExactKey) {
  JSONDictionary dict = reader(R"({"present": null})");
  const std::vector<std::function<void(std::string_view)>> getters = {
      [&](std::string_view k) { (void)dict.stringValue(k); },
      [&](std::string_view k) { (void)dict.intValue(k); },
      [&](std::string_view k) { (void)dict.int64Value(k); },
      [&](std::string_view k) { (void)dict.boolValue(k); },
      [&](std::string_view k) { (void)dict.doubleValue(k); },
      [&](std::string_view k) { (void)dict.floatValue(k); },
      [&](std::string_view k) { (void)dict.numberValue(k); },
      [&](std::string_view k) { (void)dict.dictionary(k); },
      [&](std::string_view k) { (void)dict.jsonDictionary(k); },
      [&](std::string_view k) { (void)dict.arrayValue<JSON>(k); },
      [&](std::string_view k) { (void)dict.arrayValue<std::string>(k); },
  };
  for (std::size_t i = 0; i < getters.size(); ++i) {
    SCOPED_TRACE(i);
    expectNotFound([&] { getters[i]("present"); }, "present");
    expectNotFound([&] { getters[i]("Present"); }, "Present");
    expectNotFound([&] { getters[i]("missing key"); }, "missing key");
  }
}

TEST(JSONDictionary, ParsingKeysReadByTheirText) {
  JSONDictionary dict = reader(R"({"id": 42, "flag": "true"})");
  EXPECT_EQ(dict.stringValue(TestKey::id), "42");
  EXPECT_TRUE(dict.boolValue(TestKey::flag));
  expectNotFound([&] { (void)dict.boolValue(TestKey::id); }, "id");

  EXPECT_EQ(dict.stringValue(MemberKey{"flag"}), "true");
  EXPECT_TRUE(dict.boolValue(MemberKey{"flag"}));

  JSONDictionary empty;
  expectNotFound([&] { (void)empty.stringValue(TestKey::flag); }, "flag");
  expectNotFound([&] { (void)empty.boolValue(MemberKey{"other"}); }, "other");
}

TEST(JSONDictionary, WrapsAnObjectUnchanged) {
  JSON object = JSON::parse(R"({"b": 1, "a": [true, null]})");
  JSONDictionary dict(object);
  EXPECT_EQ(dict.originalDict(), object);
  EXPECT_EQ(dict.jsonDict().begin().key(), "b");  // member order kept
  EXPECT_TRUE(JSONDictionary().jsonDict().is_object());
  EXPECT_TRUE(JSONDictionary().jsonDict().empty());
  EXPECT_THROW((void)JSONDictionary(JSON::array()), std::invalid_argument);
  EXPECT_THROW((void)JSONDictionary(JSON(nullptr)), std::invalid_argument);
}

TEST(JSONParserUtil, AnswersAReaderOnlyForAnObject) {
  struct Case {
    std::string bytes;
    bool object;
  };
  const Case cases[] = {
      {"{}", true},
      {R"({"a": 1})", true},
      {"\xEF\xBB\xBF{}", true},  // a UTF-8 byte-order mark is allowed
      {"[1,2]", false},
      {"[]", false},
      {"5", false},
      {R"("text")", false},
      {"null", false},
      {"not json", false},
      {"", false},
      {R"({"a": 1)", false},
      {R"({"a": 1} x)", false},
      {"{\"a\": \"\xFF\"}", false},  // invalid UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::optional<JSONDictionary> dict = JSONParserUtil::jsonDictionary(dataFromString(c.bytes));
    EXPECT_EQ(dict.has_value(), c.object);
  }
  std::optional<JSONDictionary> empty = JSONParserUtil::jsonDictionary(dataFromString("{}"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->jsonDict().empty());
}

TEST(JSONParserUtil, RefusesNestingDeeperThanTheLimitWithoutCrashing) {
  auto nested = [](int depth) {
    return R"({"a": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(JSONParserUtil::jsonDictionary(dataFromString(nested(detail::kMaxJSONNesting - 1))));
  EXPECT_FALSE(JSONParserUtil::jsonDictionary(dataFromString(nested(detail::kMaxJSONNesting))));
  EXPECT_FALSE(JSONParserUtil::jsonDictionary(dataFromString(nested(200000))));
  // Brackets inside strings are text, not nesting.
  std::string deepText = R"({"a": ")" + std::string(2000, '[') + R"(\"")" + "}";
  std::optional<JSONDictionary> text = JSONParserUtil::jsonDictionary(dataFromString(deepText));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->stringValue("a").size(), 2001u);
}

}  // namespace
}  // namespace omcore
