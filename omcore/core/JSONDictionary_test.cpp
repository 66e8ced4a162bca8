/*
 * Checks the typed JSON object reader and the byte decoder in front of it against tables of JSON
 * text and expected results. The row-driven tests splice a piece of JSON text into a small object,
 * decode it with `JSONParserUtil`, and call one member function through a pointer. Throwing
 * getters and the optional-returning rules behind them can share a table: an absent expectation
 * means "throws valueNotFound" for the getter and "answers nothing" for the rule. Behaviour a
 * table cannot express, such as shared ownership, list reading, key types and the nesting limit,
 * has hand-written tests. The tests keep no state between them, so their order does not matter.
 */
#include "omcore/core/JSONDictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/ThrownError.h"

namespace omcore {

// Conforms to `JSONParsingKey` through the free function below, which argument-dependent lookup
// finds because it sits in the enum's own namespace. Moving the function to an unrelated namespace
// would stop the keyed getters from accepting this type.
enum class TestKey { id, flag };
std::string stringValue(TestKey key) { return key == TestKey::id ? "id" : "flag"; }

// Conforms through the member function instead, so the tests cover both branches of
// `jsonParsingKeyText`. The member returns a reference, which the concept allows because it asks
// only for something convertible to `std::string`.
struct MemberKey {
  std::string text;
  const std::string& stringValue() const { return text; }
};

namespace {

// Decodes fixture text along the same path as reply bytes. A bad fixture raises
// `std::runtime_error`, which `expectNotFound` does not catch, so a typing mistake in a row fails
// the test and cannot pass as an expected refusal.
JSONDictionary reader(std::string_view json) {
  std::optional<JSONDictionary> dict = JSONParserUtil::jsonDictionary(dataFromString(json));
  if (!dict) throw std::runtime_error("test fixture is not a JSON object: " + std::string(json));
  return *dict;
}

/// Runs `call` and checks it throws exactly ParsingError::valueNotFound(key).
void expectNotFound(const std::function<void()>& call, const std::string& key) {
  // The failure line is reached only when `call` returns normally. An exception that is not an
  // `Error` leaves this function and fails the running test, while an `Error` of another kind or
  // with another key fails the comparison and prints its description.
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
  // Raw JSON, not a plain string value: text has to carry its own quotes. `R"("42")"` gives
  // `{"id": "42"}`, a text value, while `"42"` gives `{"id": 42}`, a number.
  const char* value;
  std::optional<T> expected;
};

// Pointer to a const reader method that answers an optional. Its `T` has to match the row type, so
// a table of `std::int64_t` rows cannot be paired with a rule that answers a double.
template <class T>
using Rule = std::optional<T> (JSONDictionary::*)(std::string_view) const;

// Checks a throwing getter: a row with an expectation must return exactly that value, and a row
// without one must throw with the key "id". Each row gets its own reader, and the trace names the
// row's JSON text when a check fails.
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

/// Checks a non-throwing reader: each row's value under "id" reads as expected (absent: nothing),
/// and a missing key and null read as nothing.
template <class T>
void checkRule(const std::vector<Row<T>>& rows, Rule<T> rule) {
  for (const Row<T>& row : rows) {
    SCOPED_TRACE(row.value);
    JSONDictionary dict = reader(std::string("{\"id\": ") + row.value + "}");
    EXPECT_EQ((dict.*rule)("id"), row.expected);
  }
  // These two checks run for every table, so a rule's table need not list null or a missing key.
  // The first object does hold a value, under "id", so an answer for "other" would show that the
  // key was ignored.
  EXPECT_EQ((reader(R"({"id": 1})").*rule)("other"), std::nullopt);
  EXPECT_EQ((reader(R"({"id": null})").*rule)("id"), std::nullopt);
}

/// A throwing getter and the rule it applies: the rule answers what the getter returns, and
/// nothing where the getter throws.
template <class T>
void checkRows(const std::vector<Row<T>>& rows, T (JSONDictionary::*getter)(std::string_view) const, Rule<T> rule) {
  // Running one table through both functions keeps the getter and its rule in step: a change to
  // what either accepts fails here unless the other changes too.
  checkRows(rows, getter);
  checkRule(rows, rule);
}

TEST(JSONDictionary, StringValue) {
  // Naming `std::string` explicitly fixes the type of the getter pointer, which selects the
  // `string_view` overload of `stringValue` over the template for key types. In the table, 42.0
  // becomes "42", but 1e300 stays "1e+300" although it has no fraction either, so plain digits are
  // not used for every whole double. 18446744073709551615 is 2^64-1, beyond int64, and must still
  // keep all its digits.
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
      &JSONDictionary::stringValue, &JSONDictionary::textAcceptingNumberOrBoolean);
}

TEST(JSONDictionary, IntValue) {
  // The edges matter most here. 9223372036854775808 is 2^63, one past the int64 maximum, and is
  // refused both as a number and as text instead of wrapping to a negative value. 1e19 is whole
  // but also too large. "+-4" is refused, so a parser that skips a leading plus must not then
  // accept a second sign and answer -4.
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
  checkRows(rows, &JSONDictionary::intValue, &JSONDictionary::integerAcceptingBooleanOrText);
  // `int64Value` must accept and refuse exactly what `intValue` does. The rule was already checked
  // by the call above, so only the getter is passed.
  checkRows(rows, &JSONDictionary::int64Value);
}

TEST(JSONDictionary, BoolValue) {
  // Numbers are compared by value, so 1.0 counts as 1, while 2, -1 and 0.5 are refused and not
  // treated as "non-zero is true". Text is matched exactly: "1", "yes" and "TRUE" all throw.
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
      &JSONDictionary::boolValue, &JSONDictionary::boolAcceptingNumberOrText);
}

TEST(JSONDictionary, DoubleValue) {
  // Results are compared exactly, without a tolerance, so "19.99" must parse to the very double
  // the compiler produces for 19.99. "1e400" is past the double range and must be refused, not
  // turned into infinity. A leading plus is accepted, but surrounding spaces and a decimal comma
  // are not.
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
      &JSONDictionary::doubleValue, &JSONDictionary::doubleAcceptingBooleanOrText);
}

TEST(JSONDictionary, FloatValue) {
  // No rule is passed because `floatValue` has no optional-returning counterpart. 1e300 is a valid
  // double but lies beyond the float maximum of about 3.4e38, so it must throw; the text "1e50"
  // fails for the same reason after parsing.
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
  // Equality between JSON numbers ignores whether they are stored as integers or floating point,
  // so 42.0 would also pass the line above. This check pins the stored kind.
  EXPECT_TRUE(dict.numberValue("n").is_number_integer());
  EXPECT_EQ(dict.numberValue("f"), JSON(1.5));
  EXPECT_EQ(dict.numberValue("b"), JSON(true));
  // `intValue` would convert this same text to 42; here only a real number or Boolean will do.
  expectNotFound([&] { (void)dict.numberValue("s"); }, "s");
  expectNotFound([&] { (void)dict.numberValue("z"); }, "z");
}

TEST(JSONDictionary, NestedObjects) {
  JSONDictionary dict = reader(R"({"app": {"name": "CRM", "owner": {"id": "7"}}, "list": [1], "text": "x"})");
  EXPECT_EQ(dict.dictionary("app")["name"], "CRM");
  JSONDictionary app = dict.jsonDictionary("app");
  EXPECT_EQ(app.stringValue("name"), "CRM");
  // The lenient rules still apply inside nested readers: the owner's id is the text "7" and reads
  // as the integer 7.
  EXPECT_EQ(app.jsonDictionary("owner").intValue("id"), 7);
  // An array, a text and a missing key all fail the same way, and the error names the key that was
  // asked for, not the kind of value found.
  for (const char* key : {"list", "text", "missing"}) {
    expectNotFound([&] { (void)dict.dictionary(key); }, key);
    expectNotFound([&] { (void)dict.jsonDictionary(key); }, key);
  }
}

TEST(JSONDictionary, NestedReaderOutlivesItsParent) {
  // Declared outside the block so that it survives `parent`. The reads after the block succeed
  // only if the nested reader itself shares ownership of the decoded data; a bare pointer into the
  // parent would dangle there.
  std::optional<JSONDictionary> owner;
  {
    JSONDictionary parent = reader(R"({"inner": {"k": "v"}, "rows": [{"n": 1}, {"n": 2}]})");
    owner = parent.jsonDictionary("inner");
    std::vector<JSONDictionary> rows = parent.arrayValue<JSONDictionary>("rows");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].intValue("n"), 2);
  }
  EXPECT_EQ(owner->stringValue("k"), "v");
  // The nested reader exposes just the inner object, not the whole document it shares.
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

  // One unsuitable element rejects the whole list: the text "a" makes `[1, "a"]` fail as integers,
  // with no partial result and no skipping. The same list reads as `JSON`, which takes any
  // element.
  expectNotFound([&] { (void)dict.arrayValue<std::int64_t>("mixed"); }, "mixed");
  std::vector<JSON> any = dict.arrayValue<JSON>("mixed");
  ASSERT_EQ(any.size(), 2u);
  EXPECT_EQ(any[0], JSON(1));
  EXPECT_EQ(any[1], JSON("a"));

  EXPECT_EQ(dict.arrayValue<int>("ints"), (std::vector<int>{1, 2, 3}));
  expectNotFound([&] { (void)dict.arrayValue<int>("withFraction"); }, "withFraction");
  // Integer elements follow `integralNumber` plus Booleans, so `[true, 2]` becomes 1 and 2. Text
  // elements are not converted, unlike in `intValue`.
  EXPECT_EQ(dict.arrayValue<std::int64_t>("withBool"), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(dict.arrayValue<std::int64_t>("big"), (std::vector<std::int64_t>{3000000000}));
  // 3000000000 fits int64 but exceeds the 32-bit int maximum of 2147483647, so reading it as `int`
  // must fail; a plain narrowing cast would give a wrong number without any error.
  expectNotFound([&] { (void)dict.arrayValue<int>("big"); }, "big");

  EXPECT_EQ(dict.arrayValue<std::string>("texts"), (std::vector<std::string>{"a", "b"}));
  expectNotFound([&] { (void)dict.arrayValue<std::string>("textAndNumber"); }, "textAndNumber");

  using StringMap = std::map<std::string, std::string>;
  EXPECT_EQ(dict.arrayValue<StringMap>("maps"), (std::vector<StringMap>{{{"a", "x"}}, {{"b", "y"}}}));
  // Values inside the maps must already be text. The number 1 is not turned into "1" as
  // `stringValue` would do, and one such value fails the whole list.
  expectNotFound([&] { (void)dict.arrayValue<StringMap>("mapWithNumber"); }, "mapWithNumber");

  using Texts = std::vector<std::string>;
  EXPECT_EQ(dict.arrayValue<Texts>("lists"), (std::vector<Texts>{{"a"}, {"b", "c"}}));
  expectNotFound([&] { (void)dict.arrayValue<Texts>("listWithNumber"); }, "listWithNumber");

  std::vector<JSONDictionary> objects = dict.arrayValue<JSONDictionary>("objects");
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].intValue("id"), 1);
  expectNotFound([&] { (void)dict.arrayValue<JSONDictionary>("objectAndNumber"); }, "objectAndNumber");

  // An empty array is a value: it gives an empty vector for whatever element type is asked,
  // whereas null and a missing key throw.
  EXPECT_TRUE(dict.arrayValue<std::string>("empty").empty());
  EXPECT_TRUE(dict.arrayValue<JSONDictionary>("empty").empty());
  // `JSON` accepts any element, so a failure here can only come from the value under the key not
  // being an array.
  for (const char* key : {"notArray", "nothing", "missing"}) {
    expectNotFound([&] { (void)dict.arrayValue<JSON>(key); }, key);
  }
}

TEST(JSONDictionary, EveryGetterReportsMissingAndNullWithTheExactKey) {
  JSONDictionary dict = reader(R"({"present": null})");
  // Each getter is wrapped in a lambda with the same signature because their return types differ.
  // A new throwing getter should be added here so that its error key is checked as well.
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
    // Differs from the stored key only in case. Keys match exactly, and the error must carry
    // "Present" as asked, not the spelling found in the object.
    expectNotFound([&] { getters[i]("Present"); }, "Present");
    expectNotFound([&] { getters[i]("missing key"); }, "missing key");
  }
}

TEST(JSONDictionary, ParsingKeysReadByTheirText) {
  JSONDictionary dict = reader(R"({"id": 42, "flag": "true"})");
  EXPECT_EQ(dict.stringValue(TestKey::id), "42");
  EXPECT_TRUE(dict.boolValue(TestKey::flag));
  // The value 42 is neither 1 nor 0, so the Boolean rule refuses it, and the error names the key's
  // text "id", showing that the enum was translated before the lookup.
  expectNotFound([&] { (void)dict.boolValue(TestKey::id); }, "id");

  // The same getters accept the other key type; "flag" holds the text "true", which reads both as
  // text and as a Boolean.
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
  // A default-constructed `JSON` is null, so the reader's default constructor has to create an
  // object explicitly; otherwise `jsonDict()` would break the rule that the wrapped value is an
  // object.
  EXPECT_TRUE(JSONDictionary().jsonDict().is_object());
  EXPECT_TRUE(JSONDictionary().jsonDict().empty());
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)JSONDictionary(JSON::array()); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)JSONDictionary(JSON(nullptr)); }));
}

// The exact readers: the JSON type decides, nothing is converted.

TEST(JSONDictionaryExact, Text) {
  // The counterpart of the `StringValue` table: 42 and true, which `stringValue` converts to "42"
  // and "1", answer nothing here. Empty text is still a value.
  checkRule<std::string>(
      {
          {R"("hello")", "hello"},
          {R"("")", ""},
          {R"("42")", "42"},
          {"42", std::nullopt},
          {"1.5", std::nullopt},
          {"true", std::nullopt},
          {"{}", std::nullopt},
          {R"(["a"])", std::nullopt},
      },
      &JSONDictionary::text);
}

TEST(JSONDictionaryExact, Boolean) {
  // 1, 0 and the text "true" are all refused, although `boolAcceptingNumberOrText` takes each of
  // them.
  checkRule<bool>(
      {
          {"true", true},
          {"false", false},
          {"1", std::nullopt},
          {"0", std::nullopt},
          {R"("true")", std::nullopt},
          {R"("false")", std::nullopt},
          {"[true]", std::nullopt},
      },
      &JSONDictionary::boolean);
}

TEST(JSONDictionaryExact, IntegerIsANumberWrittenAsOne) {
  // How the number is written decides, not its value: 3000.0 and 1e2 are whole but decode as
  // floating point, so they are refused here and accepted by `integralNumber`. Integers from 2^63
  // upward decode as unsigned and must be range-checked before conversion to int64.
  checkRule<std::int64_t>(
      {
          {"42", 42},
          {"-42", -42},
          {"0", 0},
          {"3000", 3000},
          {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
          {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
          {"9223372036854775808", std::nullopt},
          {"18446744073709551615", std::nullopt},
          {"3000.0", std::nullopt},
          {"1e2", std::nullopt},
          {"42.5", std::nullopt},
          {"true", std::nullopt},
          {R"("42")", std::nullopt},
          {"[1]", std::nullopt},
      },
      &JSONDictionary::integer);
}

TEST(JSONDictionaryExact, Number) {
  // 2^64-1 has no exact double, so the reader's result and the literal both round to 2^64 and
  // compare equal. Callers that need every digit of such a number should use `integerAsText`.
  checkRule<double>(
      {
          {"1.5", 1.5},
          {"42", 42.0},
          {"-3", -3.0},
          {"1e300", 1e300},
          {"18446744073709551615", 18446744073709551615.0},
          {"true", std::nullopt},
          {"false", std::nullopt},
          {R"("1.5")", std::nullopt},
          {"[1.5]", std::nullopt},
      },
      &JSONDictionary::number);
}

TEST(JSONDictionaryExact, ObjectSharesTheDecodedData) {
  const JSONDictionary dict = reader(R"({"o": {"a": "x"}, "empty": {}, "list": [{}], "text": "{}", "null": null})");
  std::optional<JSONDictionary> o = dict.object("o");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->text("a"), "x");
  EXPECT_EQ(&o->jsonDict(), &dict.jsonDict()["o"]);  // not a copy
  ASSERT_TRUE(dict.object("empty"));
  EXPECT_TRUE(dict.object("empty")->jsonDict().empty());
  // The text "{}" looks like an object but stays text: nested strings are not decoded again.
  for (const char* key : {"list", "text", "null", "missing"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(dict.object(key));
  }
}

TEST(JSONDictionaryExact, ArrayAnswersWhatArrayValueReturnsAndNothingWhereItThrows) {
  const JSONDictionary dict = reader(R"({"objects": [{"id": 1}, {"id": 2}], "objectAndNumber": [{"id": 1}, 2],
      "texts": ["a", "b"], "textAndNumber": ["a", 1], "ints": [1, 2], "withFraction": [1, 2.5], "empty": [],
      "notArray": "1,2", "nothing": null})");
  const auto objects = dict.array<JSONDictionary>("objects");
  ASSERT_TRUE(objects);
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[1].integer("id"), 2);
  EXPECT_FALSE(dict.array<JSONDictionary>("objectAndNumber"));
  EXPECT_EQ(dict.array<std::string>("texts"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(dict.array<std::string>("textAndNumber"));
  EXPECT_EQ(dict.array<int>("ints"), (std::vector<int>{1, 2}));
  EXPECT_FALSE(dict.array<int>("withFraction"));
  // An empty array gives an optional that holds an empty vector, not an empty optional, so callers
  // can tell "no items" from "no list".
  EXPECT_EQ(dict.array<JSON>("empty"), std::vector<JSON>{});
  for (const char* key : {"notArray", "nothing", "missing"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(dict.array<JSON>(key));
    EXPECT_FALSE(dict.array<JSONDictionary>(key));
  }
}

TEST(JSONDictionaryExact, HasValueIsAnythingButNull) {
  const JSONDictionary dict = reader(R"({"text": "", "zero": 0, "false": false, "list": [], "null": null})");
  // Presence is independent of truthiness: empty text, zero, false and an empty list all count as
  // values.
  for (const char* key : {"text", "zero", "false", "list"}) EXPECT_TRUE(dict.hasValue(key)) << key;
  for (const char* key : {"null", "missing"}) EXPECT_FALSE(dict.hasValue(key)) << key;
}

TEST(JSONDictionaryExact, RequiredReadersThrowWithTheKey) {
  // "Required" means present and of the right type, not non-empty, so empty text is returned. A
  // number throws because the exact `text` reader stands behind this getter.
  checkRows<std::string>({{R"("x")", "x"}, {R"("")", ""}, {"42", std::nullopt}, {"true", std::nullopt},
                          {"null", std::nullopt}, {"{}", std::nullopt}},
                         &JSONDictionary::requiredText, &JSONDictionary::text);
  checkRows<bool>({{"true", true}, {"false", false}, {"1", std::nullopt}, {R"("true")", std::nullopt},
                   {"null", std::nullopt}},
                  &JSONDictionary::requiredBoolean, &JSONDictionary::boolean);
  expectNotFound([] { (void)JSONDictionary().requiredText("email_id"); }, "email_id");
  expectNotFound([] { (void)JSONDictionary().requiredBoolean("is_demo_user"); }, "is_demo_user");
}

// The lenient rules: what each accepts and what it refuses.

TEST(JSONDictionaryRule, TextAcceptingNumberRefusesBooleans) {
  // Same conversions as `stringValue` for text and numbers; true and false are the difference,
  // answering nothing here where that getter gives "1" and "0".
  checkRule<std::string>(
      {
          {R"("abc")", "abc"},
          {R"("")", ""},
          {"42", "42"},
          {"-7", "-7"},
          {"1234567890123", "1234567890123"},
          {"18446744073709551615", "18446744073709551615"},
          {"12.0", "12"},
          {"1.5", "1.5"},
          {"0.1", "0.1"},
          {"1e300", "1e+300"},
          {"true", std::nullopt},
          {"false", std::nullopt},
          {"{}", std::nullopt},
          {"[1]", std::nullopt},
      },
      &JSONDictionary::textAcceptingNumber);
}

TEST(JSONDictionaryRule, IntegerAsTextTakesNumbersWrittenAsIntegersOnly) {
  // The accepted range spans signed and unsigned integers, from -2^63 to 2^64-1, so the digits
  // cannot be produced by going through int64 alone. 2.0 is refused here, though
  // `textAcceptingNumber` would turn a whole floating-point value into digits.
  checkRule<std::string>(
      {
          {"2", "2"},
          {"0", "0"},
          {"-1", "-1"},
          {"-9223372036854775808", "-9223372036854775808"},
          {"18446744073709551615", "18446744073709551615"},
          {R"("2")", std::nullopt},
          {"2.5", std::nullopt},
          {"2.0", std::nullopt},
          {"true", std::nullopt},
          {"[2]", std::nullopt},
      },
      &JSONDictionary::integerAsText);
}

TEST(JSONDictionaryRule, IntegerFromTextTakesWholeBaseTenTextOnly) {
  checkRule<std::int64_t>(
      {
          {R"("0")", 0},
          {R"("42")", 42},
          {R"("+7")", 7},
          {R"("-7")", -7},
          {R"("007")", 7},
          {R"("9223372036854775807")", std::numeric_limits<std::int64_t>::max()},
          {R"("-9223372036854775808")", std::numeric_limits<std::int64_t>::min()},
          {R"("9223372036854775808")", std::nullopt},
          {R"("")", std::nullopt},
          {R"("+")", std::nullopt},
          {R"("-")", std::nullopt},
          {R"(" 1")", std::nullopt},
          {R"("1 ")", std::nullopt},
          {R"("1.0")", std::nullopt},
          {R"("0x10")", std::nullopt},
          {R"("+-1")", std::nullopt},
          {R"("١٢")", std::nullopt},  // Arabic-Indic digits are not ASCII digits
          {"42", std::nullopt},        // a number is not text
          {"true", std::nullopt},
      },
      &JSONDictionary::integerFromText);
}

TEST(JSONDictionaryRule, IntegralNumberTakesAnyWholeValuedNumber) {
  // The int64 maximum must be read from its integer form: as a double it would round up to 2^63
  // and fall out of range. Floating-point input is accepted only when whole and in range, so 1e2
  // gives 100 while 1e19 and 3000.5 give nothing.
  checkRule<std::int64_t>(
      {
          {"3000", 3000},
          {"3000.0", 3000},
          {"-5", -5},
          {"1e2", 100},
          {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
          {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
          {"9223372036854775808", std::nullopt},
          {"18446744073709551615", std::nullopt},
          {"1e19", std::nullopt},
          {"3000.5", std::nullopt},
          {R"("3000")", std::nullopt},
          {"true", std::nullopt},
          {"false", std::nullopt},
          {"[3000]", std::nullopt},
      },
      &JSONDictionary::integralNumber);
}

TEST(JSONDictionaryRule, BoolAcceptingTextRefusesNumbers) {
  // Differs from `boolAcceptingNumberOrText` only in refusing the numbers 1 and 0; the two exact
  // words and the JSON Booleans are still taken.
  checkRule<bool>(
      {
          {"true", true},
          {"false", false},
          {R"("true")", true},
          {R"("false")", false},
          {"1", std::nullopt},
          {"0", std::nullopt},
          {R"("TRUE")", std::nullopt},
          {R"("1")", std::nullopt},
          {R"("yes")", std::nullopt},
          {"{}", std::nullopt},
      },
      &JSONDictionary::boolAcceptingText);
}

/// Rows for the rules that answer a plain bool: the JSON text under "id" (nullptr: no "id" at all).
struct FlagRow {
  const char* value;
  bool expected;
};

// Separate from `checkRule` because these rules answer a plain bool, so "no value" has to come out
// as false, not as an empty optional.
void checkFlag(const std::vector<FlagRow>& rows, bool (JSONDictionary::*rule)(std::string_view) const) {
  for (const FlagRow& row : rows) {
    SCOPED_TRACE(row.value ? row.value : "absent");
    // A null `value` must be handled before the text is joined, since appending a null pointer to
    // a `std::string` is undefined. The empty reader stands for a missing key.
    JSONDictionary dict = row.value ? reader(std::string("{\"id\": ") + row.value + "}") : JSONDictionary();
    EXPECT_EQ((dict.*rule)("id"), row.expected);
  }
}

TEST(JSONDictionaryRule, IsTrueAcceptingOneOrText) {
  checkFlag(
      {
          {"true", true},
          {"1", true},
          {R"("true")", true},
          {"false", false},
          {"0", false},
          {"2", false},
          {"-1", false},
          {"1.0", false},  // written with a fraction: not the integer 1
          {R"("false")", false},
          {R"("yes")", false},
          {R"("TRUE")", false},
          {R"("1")", false},
          {"null", false},
          {"{}", false},
          {nullptr, false},
      },
      &JSONDictionary::isTrueAcceptingOneOrText);
}

TEST(JSONDictionaryRule, IsTrueWordTakesFourWordsInAnyCase) {
  // Only text qualifies: a JSON true and the number 1 both give false here, the reverse of
  // `isTrueAcceptingOneOrText`. Spaces are not trimmed and a longer word such as "truee" does not
  // match.
  checkFlag(
      {
          {R"("true")", true},
          {R"("TRUE")", true},
          {R"("tRuE")", true},
          {R"("1")", true},
          {R"("yes")", true},
          {R"("YES")", true},
          {R"("On")", true},
          {R"("")", false},
          {R"("0")", false},
          {R"("no")", false},
          {R"(" true")", false},
          {R"("truee")", false},
          {"true", false},
          {"1", false},
          {"null", false},
          {nullptr, false},
      },
      &JSONDictionary::isTrueWord);
}

// Each rule a getter applies answers exactly what the getter returns, and nothing where it throws.
TEST(JSONDictionaryRule, GetterRulesAgreeWithTheGetters) {
  // One object holds a member for each interesting kind of value, so adding a member runs it
  // through each comparison below. For instance, "float" is 2.0, which reads as "2", 2 and 2.0 but
  // not as a Boolean.
  const JSON object = JSON::parse(R"({"text":"abc","int":12,"float":2.0,"half":2.5,"big":18446744073709551615,
      "intText":"-4","intTextSpaced":" 4","true":true,"false":false,"one":1,"zero":0,"two":2,"trueText":"true",
      "yes":"yes","null":null,"list":[1],"object":{"a":1}})");
  const JSONDictionary dict(object);
  // Turns a getter's refusal into an empty optional so it can be compared with the rule's answer.
  // Only `ParsingError` counts as a refusal; any other error is rethrown and fails the test.
  auto orNothing = [](auto getter) -> std::optional<decltype(getter())> {
    try {
      return getter();
    } catch (const Error& error) {
      if (!error.is<ParsingError>()) throw;
      return std::nullopt;
    }
  };
  for (const auto& [key, value] : object.items()) {
    SCOPED_TRACE(key);
    EXPECT_EQ(dict.textAcceptingNumberOrBoolean(key), orNothing([&] { return dict.stringValue(key); }));
    EXPECT_EQ(dict.integerAcceptingBooleanOrText(key), orNothing([&] { return dict.intValue(key); }));
    EXPECT_EQ(dict.boolAcceptingNumberOrText(key), orNothing([&] { return dict.boolValue(key); }));
    EXPECT_EQ(dict.doubleAcceptingBooleanOrText(key), orNothing([&] { return dict.doubleValue(key); }));
    EXPECT_EQ(dict.array<JSON>(key), orNothing([&] { return dict.arrayValue<JSON>(key); }));
    // The lambda's deduced return type is a `JSON` value, so the object is copied out before the
    // temporary reader is destroyed; returning a reference here would be unsafe.
    const auto wrapped = orNothing([&] { return dict.jsonDictionary(key).jsonDict(); });
    const auto nested = dict.object(key);
    EXPECT_EQ(nested ? std::optional<JSON>(nested->jsonDict()) : std::nullopt, wrapped);
  }
  // The loop visits only members that exist, so the missing key needs its own check.
  EXPECT_EQ(dict.textAcceptingNumberOrBoolean("missing"), std::nullopt);
}

// The exact readers take only their own JSON type; a value that is not an object has no members.
TEST(JSONDictionaryExact, TypedMembersTakeOnlyTheirJSONType) {
  const JSONDictionary dict(JSON::parse(R"({"t":"x","n":5,"b":true,"o":{},"a":[{}],"mixed":[{},1]})"));
  EXPECT_EQ(dict.text("t"), "x");
  EXPECT_EQ(dict.text("n"), std::nullopt);
  EXPECT_EQ(dict.boolean("b"), true);
  EXPECT_EQ(dict.boolean("n"), std::nullopt);
  EXPECT_EQ(dict.integralNumber("n"), 5);
  EXPECT_EQ(dict.integralNumber("b"), std::nullopt);
  EXPECT_EQ(dict.integralNumber("t"), std::nullopt);
  EXPECT_TRUE(dict.object("o"));
  EXPECT_FALSE(dict.object("a"));
  EXPECT_TRUE(dict.array<JSONDictionary>("a"));
  // `[{}, 1]` fails as a whole because of its second element, though the first would wrap.
  EXPECT_FALSE(dict.array<JSONDictionary>("mixed"));
  EXPECT_FALSE(dict.array<JSON>("o"));
  EXPECT_FALSE(JSONDictionary::ifObject(JSON::parse("[1]")));
}

TEST(JSONDictionary, IfObjectWrapsObjectsOnly) {
  const JSON object = JSON::parse(R"({"b": 1, "a": "x"})");
  std::optional<JSONDictionary> copied = JSONDictionary::ifObject(object);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->jsonDict(), object);
  // The moving overload gets its own copy, which leaves `object` intact for the comparisons after
  // the move.
  JSON movable = object;
  std::optional<JSONDictionary> moved = JSONDictionary::ifObject(std::move(movable));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->jsonDict(), object);
  EXPECT_EQ(moved->jsonDict().begin().key(), "b");  // member order kept
  for (const char* json : {"[]", "[{}]", "null", "\"{}\"", "3", "true"}) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(JSONDictionary::ifObject(JSON::parse(json)));
  }
}

TEST(JSONParserUtil, AnswersAReaderOnlyForAnObject) {
  struct Case {
    std::string bytes;
    bool object;
  };
  // Valid JSON with a top level other than an object and input that does not decode at all end the
  // same way, as an absent reader. Trailing characters after a complete object and a missing
  // closing brace both count as undecodable.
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
  // The outer object is itself one level, so `nested(depth)` is depth + 1 levels deep. With the
  // limit at 512, 511 brackets make exactly 512 levels and pass, while 512 brackets make 513 and
  // are refused.
  auto nested = [](int depth) {
    return R"({"a": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(JSONParserUtil::jsonDictionary(dataFromString(nested(detail::kMaxJSONNesting - 1))));
  EXPECT_FALSE(JSONParserUtil::jsonDictionary(dataFromString(nested(detail::kMaxJSONNesting))));
  // Far past the limit, this input must be turned away by the depth check before recursive work on
  // the value could exhaust the stack.
  EXPECT_FALSE(JSONParserUtil::jsonDictionary(dataFromString(nested(200000))));
  // Brackets inside strings are text, not nesting.
  std::string deepText = R"({"a": ")" + std::string(2000, '[') + R"(\"")" + "}";
  std::optional<JSONDictionary> text = JSONParserUtil::jsonDictionary(dataFromString(deepText));
  ASSERT_TRUE(text);
  // The 2000 brackets plus the escaped quote, which decodes to a single character, make 2001.
  EXPECT_EQ(text->stringValue("a").size(), 2001u);
}

}  // namespace
}  // namespace omcore
