/*
 * Pins down the vocabulary that form rules are made of: condition operators, execute-on numbers,
 * conditions, rules and task types. Two tables list the operators and the task types in
 * declaration order, and the tests walk them index by index against the library's own lists,
 * converting each entry to its stored form and back. Stored raw values and the words used in rule
 * text are separate spellings with separate lookups, and the two differ on input they don't know.
 * The tests share no mutable state except the source of rule identifiers, which one test replaces
 * and must put back.
 */
#include "omcore/rules/Rule.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "omcore/rules/FieldTaskType.h"
#include "testing/Await.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

using RuleOp = RuleConditionOperator;

// One operator with its two spellings: rawValue is what is stored, conditionWord is what
// getOperator reads. They are often alike, but lastNDays is stored as "lastNDays" and read from
// "last n days".
struct RuleOperatorRow {
  RuleOp op;
  const char* rawValue;
  const char* conditionWord;  // nullptr: no word names the case
};

// The order of the rows is part of the expectation, since row i is compared with entry i of
// allRuleConditionOperators(). A new operator needs its row at the same position as in that list.
// Seven rows have no condition word, among them before, after and nDaysAgo.
const std::vector<RuleOperatorRow>& ruleOperatorTable() {
  static const std::vector<RuleOperatorRow> rows{
      {RuleOp::equal, "==", "=="},
      {RuleOp::notEqual, "!=", "!="},
      {RuleOp::lessThan, "<", "<"},
      {RuleOp::greaterThan, ">", ">"},
      {RuleOp::lessThanOrEqual, "<=", "<="},
      {RuleOp::greaterThanOrEqual, ">=", ">="},
      {RuleOp::isOperator, "is", "is"},
      {RuleOp::inOperator, "in", "in"},
      {RuleOp::isNull, "is null", "is null"},
      {RuleOp::isNotNull, "is not null", "is not null"},
      {RuleOp::contains, "contains", "contains"},
      {RuleOp::doesNotContain, "doesNotContain", nullptr},
      {RuleOp::startsWith, "startsWith", "startsWith"},
      {RuleOp::endsWith, "endsWith", "endsWith"},
      {RuleOp::before, "before", nullptr},
      {RuleOp::after, "after", nullptr},
      {RuleOp::yesterday, "yesterday", "yesterday"},
      {RuleOp::today, "today", "today"},
      {RuleOp::tomorrow, "tomorrow", "tomorrow"},
      {RuleOp::lastNDays, "lastNDays", "last n days"},
      {RuleOp::nextNDays, "nextNDays", "next n days"},
      {RuleOp::nDaysAgo, "nDaysAgo", nullptr},
      {RuleOp::lastWeek, "lastWeek", "last week"},
      {RuleOp::thisWeek, "thisWeek", "this week"},
      {RuleOp::nextWeek, "nextWeek", "next week"},
      {RuleOp::lastNWeeks, "lastNWeeks", "last n weeks"},
      {RuleOp::nextNWeeks, "nextNWeeks", "next n weeks"},
      {RuleOp::nWeeksAgo, "nWeeksAgo", nullptr},
      {RuleOp::lastMonth, "lastMonth", "last month"},
      {RuleOp::thisMonth, "thisMonth", "this month"},
      {RuleOp::nextMonth, "nextMonth", "next month"},
      {RuleOp::lastNMonths, "lastNMonths", "last n months"},
      {RuleOp::nextNMonths, "nextNMonths", "next n months"},
      {RuleOp::nMonthsAgo, "nMonthsAgo", nullptr},
      {RuleOp::lastYear, "lastYear", "last year"},
      {RuleOp::thisYear, "thisYear", "this year"},
      {RuleOp::nextYear, "nextYear", "next year"},
      {RuleOp::lastNYears, "lastNYears", "last n years"},
      {RuleOp::nextNYears, "nextNYears", "next n years"},
      {RuleOp::nYearsAgo, "nYearsAgo", nullptr},
  };
  return rows;
}

TEST(RuleConditionOperator, EveryCaseHasItsRawValueAndConditionWordInDeclarationOrder) {
  const auto& rows = ruleOperatorTable();
  // Stops the test when the sizes differ, because the loop uses the same index for both lists and
  // could otherwise read past the end of the shorter one.
  ASSERT_EQ(allRuleConditionOperators().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].rawValue);
    EXPECT_EQ(allRuleConditionOperators()[i], rows[i].op);
    EXPECT_EQ(rawValue(rows[i].op), rows[i].rawValue);
    EXPECT_EQ(ruleConditionOperatorFromRawValue(rows[i].rawValue), rows[i].op);
    if (rows[i].conditionWord != nullptr) {
      EXPECT_EQ(getOperator(rows[i].conditionWord), rows[i].op);
    } else {
      // The raw value is no condition word: it reads as the default.
      EXPECT_EQ(getOperator(rows[i].rawValue), RuleOp::equal);
    }
  }
}

// getOperator does not trim, fold case or collapse inner spaces, and the n in a word is the letter
// itself: "last n days" is known, "last 5 days" is not. An unknown word is not reported but turns
// into equal, so a misspelt operator changes a condition's meaning silently.
TEST(RuleConditionOperator, WordsAreComparedExactlyAndAnythingElseIsEqual) {
  const std::vector<std::string> unknown{"",          " is",        "is ",         "IS",          "Contains",
                                         "last 5 days", "last  n days", "lastNDays",  "last n day", "nDaysAgo",
                                         "before",    "after",      "==="};
  for (const std::string& word : unknown) EXPECT_EQ(getOperator(word), RuleOp::equal) << '"' << word << '"';
  // The lookup by raw value has no default: a spelling it doesn't know gives an empty optional,
  // even one that getOperator accepts, such as "last n days".
  EXPECT_FALSE(ruleConditionOperatorFromRawValue("last n days"));
  EXPECT_FALSE(ruleConditionOperatorFromRawValue("EQUAL"));
}

// Zero is a real value, unknown, and differs from the empty result that 4 and -1 give.
TEST(RuleExecuteOn, RawValuesAreTheFourNumbersOnly) {
  const std::vector<std::pair<std::int64_t, std::optional<RuleExecuteOn>>> cases{
      {0, RuleExecuteOn::unknown},      {1, RuleExecuteOn::executeOnAdd}, {2, RuleExecuteOn::executeOnUpdate},
      {3, RuleExecuteOn::executeOnBoth}, {4, std::nullopt},               {-1, std::nullopt}};
  for (const auto& [number, expected] : cases) {
    EXPECT_EQ(ruleExecuteOnFromRawValue(number), expected) << number;
    if (expected) {
      EXPECT_EQ(rawValue(*expected), number);
    }
  }
}

TEST(RuleCondition, CodedFormRoundTripsEveryOperatorWithKeysInOrder) {
  for (const RuleOp op : allRuleConditionOperators()) {
    const RuleCondition condition{"Name.first_name", op, "A \"quoted\" \\ value", "Name.first_name == x"};
    const JSON json = condition.encodedJSON();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    // The keys come out in the order they were written, not sorted; a sorted object would start
    // with conditionOperator and expression.
    EXPECT_EQ(keys, (std::vector<std::string>{"lhs", "conditionOperator", "rhs", "expression"}));
    EXPECT_EQ(json["conditionOperator"], std::string(rawValue(op)));
    // Going through text rather than comparing the JSON value directly also exercises the escaping
    // of the quotes and the backslash in rhs.
    EXPECT_EQ(RuleCondition::fromEncodedJSON(JSON::parse(json.dump())), condition);
  }
  EXPECT_EQ(RuleCondition({"a", RuleOp::lastNDays, "5", "e"}).encodedJSON()["conditionOperator"], "lastNDays");
}

TEST(RuleCondition, DecodingNamesTheKeyThatIsMissingOrOfAnotherType) {
  // A complete encoded condition; each case below spoils one key in a fresh copy, so the error can
  // only come from that key.
  const JSON whole = RuleCondition{"a", RuleOp::isNull, "", "a is null"}.encodedJSON();
  struct Case {
    std::string key;
    JSON value;  // null: the key is removed
    ParsingError expected;
  };
  // An operator is stored by raw value, so the condition word "last n days" and the upper-case "IS
  // NULL" are strings of the right JSON type and still count as a type mismatch.
  const std::vector<Case> cases{
      {"lhs", nullptr, ParsingError::valueNotFound("lhs")},
      {"conditionOperator", nullptr, ParsingError::valueNotFound("conditionOperator")},
      {"rhs", nullptr, ParsingError::valueNotFound("rhs")},
      {"expression", nullptr, ParsingError::valueNotFound("expression")},
      {"lhs", 5, ParsingError::valueTypeMismatch("lhs")},
      {"rhs", true, ParsingError::valueTypeMismatch("rhs")},
      {"conditionOperator", "last n days", ParsingError::valueTypeMismatch("conditionOperator")},
      {"conditionOperator", "IS NULL", ParsingError::valueTypeMismatch("conditionOperator")},
  };
  for (const Case& c : cases) {
    JSON json = whole;
    if (c.value.is_null()) {
      // Erasing takes the key out altogether; assigning the null would leave the key in place.
      json.erase(c.key);
    } else {
      json[c.key] = c.value;
    }
    try {
      (void)RuleCondition::fromEncodedJSON(json);
      ADD_FAILURE() << "decoded " << json.dump();
    } catch (const Error& error) {
      EXPECT_EQ(error.as<ParsingError>(), c.expected) << json.dump();
    }
  }
  // For a root that isn't an object only the kind of error is checked, not the key it names.
  EXPECT_TRUE(testing::throwsErrorOf<ParsingError>([] { (void)RuleCondition::fromEncodedJSON(JSON::array()); }));
}

TEST(Rule, EachMadeRuleDrawsItsIdentifierAndCopiesKeepIt) {
  std::set<std::uint32_t> identifiers;
  for (int i = 0; i < 64; ++i) {
    const Rule rule(RuleExpression{"A == 1", RuleExecuteOn::executeOnBoth}, {}, {}, {});
    const Rule copy = rule;
    EXPECT_EQ(copy.identifier(), rule.identifier());
    identifiers.insert(rule.identifier());
  }
  // Identifiers are drawn, so chance repeats are tolerated: the set drops duplicates, and 61
  // distinct values out of 64 still pass.
  EXPECT_GT(identifiers.size(), 60U);

  std::uint32_t next = 7;
  // The lambda holds next by reference and returns it before adding one, so the two rules below
  // get 7 and 8.
  setRuleIdentifierSource([&] { return next++; });
  const Rule first(RuleExpression{}, {}, {}, {});
  const Rule second(RuleExpression{}, {}, {}, {});
  // The source outlives this test unless it is removed here; a rule made later would then call a
  // lambda whose next no longer exists.
  setRuleIdentifierSource(nullptr);
  EXPECT_EQ(first.identifier(), 7U);
  EXPECT_EQ(second.identifier(), 8U);
}

TEST(TaskConfiguration, EqualityLooksAtTheKindAndEveryMember) {
  const std::vector<FieldAccessPath> a{FieldAccessPath::field("A")};
  const TaskConfiguration hide(a, FieldTaskType::fieldHide);
  const SetValueTaskConfiguration setA(a, FieldTaskType::fieldSetValue, JSONDictionary(JSON{{"A", "1"}}));
  const SetValueTaskConfiguration setB(a, FieldTaskType::fieldSetValue, JSONDictionary(JSON{{"A", "2"}}));
  const SuccessMessageTaskConfiguration message(a, FieldTaskType::successMessage, "Saved");
  const NextUrlTaskConfiguration url(a, FieldTaskType::nextURL, "Saved");
  EXPECT_TRUE(hide.isEqual(TaskConfiguration(a, FieldTaskType::fieldHide)));
  EXPECT_FALSE(hide.isEqual(TaskConfiguration(a, FieldTaskType::fieldShow)));
  EXPECT_FALSE(hide.isEqual(TaskConfiguration({}, FieldTaskType::fieldHide)));
  // The right-hand side is built separately from equal parts, so equality rests on content, not on
  // being the same object.
  EXPECT_TRUE(setA.isEqual(SetValueTaskConfiguration(a, FieldTaskType::fieldSetValue, JSONDictionary(JSON{{"A", "1"}}))));
  EXPECT_FALSE(setA.isEqual(setB));
  // Both have the same path and the same text "Saved"; the kind of task alone keeps them apart.
  EXPECT_FALSE(message.isEqual(url));
  EXPECT_FALSE(message.isEqual(SuccessMessageTaskConfiguration(a, FieldTaskType::successMessage, "Other")));
}

TEST(FieldTaskType, NumbersContraryKindsAndScriptWords) {
  struct Row {
    FieldTaskType type;
    std::int64_t number;
    // Empty when the task can't be reversed. Contraries come in pairs, except that fieldSetValue
    // is its own. The sample form run shows the effect: hours shown by task 11 are hidden by task
    // 10 once the condition fails.
    std::optional<FieldTaskType> contrary;
  };
  using T = FieldTaskType;
  const std::vector<Row> rows{
      {T::reloadForm, 1, {}},
      {T::subFormHideAddEntry, 2, T::subFormShowAddEntry},
      {T::subFormShowAddEntry, 3, T::subFormHideAddEntry},
      {T::subFormHideDeleteEntry, 4, T::subFormShowDeleteEntry},
      {T::subFormShowDeleteEntry, 5, T::subFormHideDeleteEntry},
      {T::successMessage, 6, {}},
      {T::nextURL, 7, {}},
      {T::clear, 9, {}},
      {T::fieldHide, 10, T::fieldShow},
      {T::fieldShow, 11, T::fieldHide},
      {T::fieldSetValue, 12, T::fieldSetValue},
      {T::insertRow, 13, {}},
      {T::fieldEnable, 14, T::fieldDisable},
      {T::fieldDisable, 15, T::fieldEnable},
      {T::taskInfo, 71, {}},
      {T::openURL, 280, {}},
      {T::openScreen, 282, {}},
      {T::choiceSelect, 1001, T::choiceDeSelect},
      {T::choiceDeSelect, 1002, T::choiceSelect},
      {T::choiceSelectAll, 1003, T::choiceDeSelectAll},
      {T::choiceDeSelectAll, 1004, T::choiceSelectAll},
      {T::addValue, 1005, {}},
      {T::error, 1007, {}},
      {T::alert, 1302, {}},
      {T::goBack, 2001, {}},
      {T::goBackAndRefresh, 2002, {}},
      {T::lookupChoiceClear, -10, {}},
      {T::fieldMetaUpdate, -7, {}},
      {T::copySubFormEntries, -8, {}},
      {T::unknownTaskType, -1, {}},
  };
  ASSERT_EQ(allFieldTaskTypes().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].number);
    EXPECT_EQ(allFieldTaskTypes()[i], rows[i].type);
    EXPECT_EQ(rawValue(rows[i].type), rows[i].number);
    EXPECT_EQ(fieldTaskTypeFromRawValue(rows[i].number), rows[i].type);
    EXPECT_EQ(contraryType(rows[i].type), rows[i].contrary);
  }
  // The numbers have gaps, and a number inside one, like 8, gives an empty optional rather than
  // unknownTaskType, which has its own number, -1.
  EXPECT_FALSE(fieldTaskTypeFromRawValue(8));
  const std::vector<std::pair<std::string, FieldTaskType>> words{
      {"hide", T::fieldHide},         {"show", T::fieldShow},
      {"enable", T::fieldEnable},     {"disable", T::fieldDisable},
      {"set_variable", T::fieldSetValue}, {"alert", T::alert},
      {"info", T::taskInfo},          {"insertrow", T::insertRow},
      {"deselect", T::choiceDeSelect}, {"select", T::choiceSelect},
      {"deselectall", T::choiceDeSelectAll}, {"selectall", T::choiceSelectAll},
      {"clear", T::clear},            {"append", T::addValue},
      {"reload", T::reloadForm},      {"open_url", T::openURL},
      {"field_alert", T::error},      {"lookup_choice_clear", T::lookupChoiceClear},
      {"Hide", T::unknownTaskType},   {"", T::unknownTaskType},
      {"hide ", T::unknownTaskType}};
  // Script words match exactly, so "Hide" and "hide " are unknown. Here an unknown word gives
  // unknownTaskType, not an empty result.
  for (const auto& [word, type] : words) EXPECT_EQ(getFieldTaskType(word), type) << word;
}

TEST(FieldTaskType, StoredFormIsTheBareRawValue) {
  for (FieldTaskType type : allFieldTaskTypes()) {
    SCOPED_TRACE(rawValue(type));
    EXPECT_EQ(encodedJSON(type), JSON(rawValue(type)));
    EXPECT_EQ(fieldTaskTypeFromEncodedJSON(encodedJSON(type)), type);
  }
  EXPECT_EQ(encodedJSON(FieldTaskType::alert).dump(), "1302");
  EXPECT_EQ(fieldTaskTypeFromEncodedJSON(JSON(1302)), FieldTaskType::alert);
  EXPECT_EQ(fieldTaskTypeFromEncodedJSON(JSON(-10)), FieldTaskType::lookupChoiceClear);
  // A floating-point number is accepted when it is whole: 12.0 reads as 12, while 12.5 is refused
  // below.
  EXPECT_EQ(fieldTaskTypeFromEncodedJSON(JSON(12.0)), FieldTaskType::fieldSetValue);
  struct StoredCase {
    JSON json;
    Error expected;
  };
  // Refusal covers numbers that no task carries (1006, 8, 0) and values of another JSON type. The
  // string "1302" is not converted, and true is not taken as 1, which would be reloadForm. Null is
  // reported as not found, unlike the rest.
  const std::vector<StoredCase> refused{
      {JSON(1006), Error(ParsingError::valueTypeMismatch(""))},
      {JSON(8), Error(ParsingError::valueTypeMismatch(""))},
      {JSON(0), Error(ParsingError::valueTypeMismatch(""))},
      {JSON("1302"), Error(ParsingError::valueTypeMismatch(""))},
      {JSON(12.5), Error(ParsingError::valueTypeMismatch(""))},
      {JSON(true), Error(ParsingError::valueTypeMismatch(""))},
      {JSON::object({{"rawValue", 1302}}), Error(ParsingError::valueTypeMismatch(""))},
      {JSON::array({1302}), Error(ParsingError::valueTypeMismatch(""))},
      {JSON(nullptr), Error(ParsingError::valueNotFound(""))},
  };
  for (const auto& [json, expected] : refused) {
    EXPECT_EQ(testing::thrownError([&] { (void)fieldTaskTypeFromEncodedJSON(json); }), expected) << json.dump();
  }
}

}  // namespace
}  // namespace omcore
