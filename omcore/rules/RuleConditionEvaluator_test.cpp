/*
 * Checks what rule conditions answer against a fixture form, from number, date and text
 * comparisons down to the postfix steps of the Boolean reader. Table tests derive form variants
 * from one fixture, pair them with a condition text and an expected answer, and hand the rows to
 * `expectConditionCases`, which judges each row fresh and from a kept reading. Clock, zone, locale
 * and user ids are injected through a `RuleEvaluationEnvironment`, while the device is set to
 * different values, so an answer taken from the device tends to show as a failure. Further tests
 * look at single parts: library sharing, variable replacement, value trimming, recorded
 * comparisons and error kinds. One test swaps the shared `SDKManager` and has to put it back.
 */
#include "omcore/rules/RuleConditionEvaluator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "omcore/core/Calendar.h"
#include "omcore/core/Date.h"
#include "omcore/core/TimeZone.h"
#include "omcore/platform/Error.h"
#include "omcore/core/SDKManager.h"
#include "testing/FixedDateSettings.h"
#include "testing/TestFrameworkDelegate.h"
#include "testing/RuleFixture.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

using testing::ruleFixtureForm;
using testing::withRuleChoices;
using testing::withRuleDecision;
using testing::withRuleFlags;
using testing::withRuleSubField;
using testing::withRuleText;

// Turns wall-clock parts in `zone` into an instant, so the result does not depend on the device's
// zone. Both optionals are dereferenced unchecked: callers must pass a known zone identifier and
// parts that make a real date.
Date evaluatorDateIn(std::string_view zone, int year, int month, int day, int hour = 0, int minute = 0) {
  Calendar calendar = Calendar::current();
  calendar.setTimeZone(*TimeZone::fromIdentifier(zone));
  Calendar::DateComponents components;
  components.year = year;
  components.month = month;
  components.day = day;
  components.hour = hour;
  components.minute = minute;
  return *calendar.date(components);
}

/// Sunday 15 March 2026, 10:00 in Berlin; English (US); user ids "u42" and "login7".
RuleEvaluationEnvironment evaluatorEnvironment() {
  RuleEvaluationEnvironment environment;
  // The instant and the zone are set separately, so a test can change one and keep the other.
  // Berlin is at UTC+1 on this day, which makes this 09:00 UTC.
  environment.now = evaluatorDateIn("Europe/Berlin", 2026, 3, 15, 10);
  environment.timeZone = *TimeZone::fromIdentifier("Europe/Berlin");
  environment.locale = Locale("en_US");
  environment.ouid = "u42";
  environment.loginUserId = "login7";
  return environment;
}

/// The device's own settings differ from the injected ones everywhere: New York, German, 1970.
class RuleConditionEvaluation : public ::testing::Test {
 protected:
  // A judgement that read this clock instead of the injected one would take today to be near the
  // start of 1970, and rows such as "DueDate is today" for 15 March 2026 would fail.
  testing::FixedDateSettings device{"America/New_York", "de_DE", Date::fromMillisecondsSince1970(0)};
};

// One row of a condition table. The two last members have defaults, so a row names them only when
// it needs another date pattern or clock; a row that changes the environment must also write the
// date format, and an empty one keeps the default pattern.
struct ConditionCase {
  std::string label;
  Form form;
  std::string condition;
  bool expected;
  std::string dateFormat = {};
  RuleEvaluationEnvironment environment = evaluatorEnvironment();
};

/// Each case is judged fresh, and again with the condition read earlier on the fixture form with
/// no values (a kept reading must answer exactly as a fresh one).
void expectConditionCases(const std::vector<ConditionCase>& cases) {
  for (const ConditionCase& c : cases) {
    // Adds the row's label and text to a failure message, since the expectations below are shared
    // by all rows.
    SCOPED_TRACE(c.label + ": " + c.condition);
    // The empty library forces the condition to be read here and not looked up.
    RuleConditionEvaluator fresh(c.condition, c.form, {}, c.environment, c.dateFormat);
    const auto evaluation = fresh.evaluate();
    EXPECT_EQ(evaluation.result, c.expected);

    // Reads the same text on a form without the row's values, so a library that kept an answer
    // instead of a reading would be caught. For "Age > 18" this form gives false, yet the kept
    // reading must give true once Age is 20.
    RuleConditionEvaluator first(c.condition, ruleFixtureForm(), {}, c.environment, c.dateFormat);
    const RulesLibrary library = first.evaluate().rulesLibrary;
    RuleConditionEvaluator cached(c.condition, c.form, library, c.environment, c.dateFormat);
    const auto again = cached.evaluate();
    EXPECT_EQ(again.result, c.expected) << "from the kept reading";
    // The rule keeps these comparisons, so a lookup must hand back the same list as a fresh
    // reading, not just the same answer.
    EXPECT_EQ(again.ruleConditionArray, evaluation.ruleConditionArray);
  }
}

// Number fields compare by value, not by text: "20" equals 20.0, and 1 and 10 do not match each
// other. An empty number fails both "Age > 1" and "Age is null"; a text that is no number, such as
// "abc", fails "is not null". Only hiding the field makes "is null" true here.
TEST_F(RuleConditionEvaluation, Numbers) {
  const Form base = ruleFixtureForm();
  const Form age20 = withRuleText(base, "Age", "20");
  const Form age1 = withRuleText(base, "Age", "1");
  const Form age10 = withRuleText(base, "Age", "10");
  // The first flag hides the field and the second disables it. The value 12 stays in the field, so
  // the rows using this form show that hiding wins over a stored value: "Age is null" holds and
  // "Age == 12" does not.
  const Form hidden12 = withRuleFlags(withRuleText(base, "Age", "12"), "Age", true, false);
  // The negated rows check that "!" applies to the bracket's result: with Age 1, "Age > 1" is
  // false and its negation true; with Age 10 it is the other way round. "12,5" is not read as a
  // number, so it does not equal 12 either.
  expectConditionCases({
      {"greater", age20, "Age > 18", true},
      {"greater or equal", age20, "Age >= 20", true},
      {"less", age20, "Age < 18", false},
      {"less or equal", age20, "Age <= 19.5", false},
      {"decimal text", age20, "Age == 20.0", true},
      {"not equal", age20, "Age != 20", false},
      {"is", age20, "Age is 20", true},
      {"one is not ten", age1, "Age == 10", false},
      {"ten is not one", age10, "Age == 1", false},
      {"ten is ten", age10, "Age == 10", true},
      {"negated group, false inside", age1, "!(Age > 1)", true},
      {"negated group, true inside", age10, "!(Age > 1)", false},
      {"empty value", base, "Age > 1", false},
      {"empty value is not null either", base, "Age is null", false},
      {"hidden is null", hidden12, "Age is null", true},
      {"hidden is not null", hidden12, "Age is not null", false},
      {"hidden compares false", hidden12, "Age == 12", false},
      {"decimals by single precision", withRuleText(base, "Price", "1.10"), "Price == 1.1", true},
      {"comma is no number", withRuleText(base, "Price", "12"), "Price == 12,5", false},
      {"not a number", withRuleText(base, "Age", "abc"), "Age is not null", false},
      {"auto-number has no value", base, "AutoNo == 1", false},
      {"and", age20, "Age > 18 && Age < 30", true},
      {"or", age1, "Age > 18 || Age == 1", true},
  });
}

// A decision box ignores the operator and looks at the value alone, so "IsActive != true" holds
// for a box that is on. The word is case-sensitive: "TRUE" does not match a box that is on. A bare
// word stands for "word == true", which is why "!IsActive" holds when the box is off, and a name
// the form lacks gives false.
TEST_F(RuleConditionEvaluation, DecisionBoxes) {
  const Form on = withRuleDecision(ruleFixtureForm(), true);
  const Form off = withRuleDecision(ruleFixtureForm(), false);
  expectConditionCases({
      {"on is true", on, "IsActive == true", true},
      {"operator not read", on, "IsActive != true", true},
      {"only the word true", on, "IsActive == TRUE", false},
      {"off is false", off, "IsActive == false", true},
      {"bare word", on, "IsActive", true},
      {"negated bare word", on, "!IsActive", false},
      {"negated bare word, off", off, "!IsActive", true},
      {"bare word in a chain", on, "IsActive && !IsActive", false},
      {"hidden", withRuleFlags(on, "IsActive", true, false), "IsActive == true", false},
      {"unknown bare word", on, "Nothing", false},
  });
}

TEST_F(RuleConditionEvaluation, DatesAgainstTheInjectedClockAndZone) {
  const Form base = ruleFixtureForm();
  // Stores a due date as text, the way a form holds it; the text has to follow the date pattern of
  // the row that uses it.
  const auto due = [&](std::string text) { return withRuleText(base, "DueDate", std::move(text)); };
  RuleEvaluationEnvironment lateEvening = evaluatorEnvironment();
  // 23:30 in Berlin is 22:30 UTC, close enough to midnight that the calendar day depends on the
  // zone.
  lateEvening.now = evaluatorDateIn("Europe/Berlin", 2026, 3, 15, 23, 30);
  // Copies the instant and changes the zone alone. Auckland is 13 hours ahead of UTC on this date,
  // so its clock shows 11:30 on 16 March and a due date of 15 March becomes yesterday.
  RuleEvaluationEnvironment auckland = lateEvening;
  auckland.timeZone = *TimeZone::fromIdentifier("Pacific/Auckland");  // already 16 March there
  RuleEvaluationEnvironment nextDay = evaluatorEnvironment();
  nextDay.now = evaluatorDateIn("Europe/Berlin", 2026, 3, 16, 9);
  // Differences count in whole units. A meeting at 07:00 is not less than 10:00 on the same day,
  // because no full day lies between them. From 15 March, 15 January is two whole months back and
  // matches "last 2 months" but not "last month", while 5 March is less than one month back and
  // matches neither count. Before a word such as "today" the operator is not looked at, so
  // "DueDate != today" holds on the day itself.
  expectConditionCases({
      {"today", due("15-Mar-2026"), "DueDate is today", true},
      {"any operator before a word", due("15-Mar-2026"), "DueDate != today", true},
      {"not yesterday", due("15-Mar-2026"), "DueDate is yesterday", false},
      {"equal text", due("15-Mar-2026"), "DueDate == \"15-Mar-2026\"", true},
      {"less counts whole days", due("14-Mar-2026"), "DueDate < \"15-Mar-2026\"", true},
      {"not less than itself", due("15-Mar-2026"), "DueDate < \"15-Mar-2026\"", false},
      {"greater", due("16-Mar-2026"), "DueDate > \"15-Mar-2026\"", true},
      {"yesterday", due("14-Mar-2026"), "DueDate is yesterday", true},
      {"last 1 days", due("14-Mar-2026"), "DueDate is last 1 days", true},
      {"next 1 days is not yesterday", due("14-Mar-2026"), "DueDate is next 1 days", false},
      {"tomorrow", due("16-Mar-2026"), "DueDate is tomorrow", true},
      {"next 2 days", due("16-Mar-2026"), "DueDate is next 2 days", true},
      {"six days ago: this week", due("09-Mar-2026"), "DueDate is this week", true},
      {"six days ago: not last week", due("09-Mar-2026"), "DueDate is last week", false},
      {"eight days ago: last week", due("07-Mar-2026"), "DueDate is last week", true},
      {"eight days ago: not this week", due("07-Mar-2026"), "DueDate is this week", false},
      {"ten days ago: not within whole months", due("05-Mar-2026"), "DueDate is last 2 months", false},
      {"two months ago", due("15-Jan-2026"), "DueDate is last 2 months", true},
      {"two months ago is not last month", due("15-Jan-2026"), "DueDate is last month", false},
      {"last month", due("15-Feb-2026"), "DueDate is last month", true},
      {"last year", due("15-Mar-2025"), "DueDate is last year", true},
      {"next year", due("15-Mar-2027"), "DueDate is next year", true},
      {"not next year", due("15-Mar-2026"), "DueDate is next year", false},
      {"empty is not today", base, "DueDate is today", false},
      {"empty is null", base, "DueDate is null", true},
      {"empty is not not-null", base, "DueDate is not null", false},
      {"hidden counts as empty", withRuleFlags(due("15-Mar-2026"), "DueDate", true, false), "DueDate is null", true},
      {"form date format", due("2026-03-15"), "DueDate is today", true, "yyyy-MM-dd"},
      {"form date format, equal", due("2026-03-15"), "DueDate == \"2026-03-15\"", true, "yyyy-MM-dd"},
      {"date-time less than a day earlier is not less",
       withRuleText(base, "Meeting", "15-Mar-2026 07:00:00"), "Meeting < \"15-Mar-2026 10:00:00\"", false},
      {"date-time equal", withRuleText(base, "Meeting", "15-Mar-2026 07:00:00"),
       "Meeting == \"15-Mar-2026 07:00:00\"", true},
      {"late evening in Berlin", due("15-Mar-2026"), "DueDate is today", true, "", lateEvening},
      {"the same instant in Auckland", due("15-Mar-2026"), "DueDate is yesterday", true, "", auckland},
      {"the next day", due("16-Mar-2026"), "DueDate is today", true, "", nextDay},
  });
}

// `RulesLibrary` behaves as a value with shared storage: copying is cheap, and a copy that is
// written to must part from the original without changing it.
TEST(RulesLibraryValue, CopiesShareOneMapUntilOneKeepsAReading) {
  const auto reading = [](std::string lhs) {
    // Builds a reading by hand: one comparison and one step whose value 0 points at that
    // comparison. Each call makes a new object, so the pointer checks below can tell two readings
    // of "A" apart.
    return std::make_shared<const ParsedRuleCondition>(
        std::vector<RuleCondition>{{std::move(lhs), RuleConditionOperator::equal, "1", "x"}},
        std::vector<ParsedRuleCondition::Step>{{ParsedRuleCondition::Step::Kind::comparison, 0}}, std::nullopt);
  };
  RulesLibrary library;
  EXPECT_TRUE(library.empty());
  EXPECT_EQ(library.reading("A == 1"), nullptr);
  const auto a = reading("A");
  library.set("A == 1", a);
  RulesLibrary copy = library;
  // Copying alone must not duplicate the map; the split comes with the first write.
  EXPECT_TRUE(copy.sharesStorageWith(library));
  copy.set("B == 1", reading("B"));
  // Writing a key that is already there replaces its reading: the copy ends with two entries, not
  // three, and its "A == 1" differs from the original's.
  copy.set("A == 1", reading("A"));
  EXPECT_FALSE(copy.sharesStorageWith(library));
  EXPECT_EQ(library.size(), 1U);
  // Compares pointers, not contents: the original must still hold the very reading it was given.
  EXPECT_EQ(library.reading("A == 1"), a);
  EXPECT_EQ(library.reading("B == 1"), nullptr);
  EXPECT_EQ(copy.size(), 2U);
  EXPECT_NE(copy.reading("A == 1"), a);
  // A form carries its library, and a copy of the form shares it.
  Form form = ruleFixtureForm();
  form.setRulesLibrary(copy);
  const Form other = form;
  EXPECT_TRUE(other.rulesLibrary().sharesStorageWith(copy));
}

// A reading of "today" records the date of the day it was read, here 15 March. Judging must still
// go by the clock of the current run, otherwise a form kept open over midnight would answer for
// the day before.
TEST_F(RuleConditionEvaluation, AKeptReadingFollowsTheClockPastMidnight) {
  const std::string condition = "DueDate is today";
  RuleConditionEvaluator first(condition, ruleFixtureForm(), {}, evaluatorEnvironment());
  const RulesLibrary library = first.evaluate().rulesLibrary;
  // Stops the test if nothing was kept; the two checks below would then read the condition afresh
  // and prove nothing about a kept reading.
  ASSERT_EQ(library.size(), 1U);
  RuleEvaluationEnvironment tomorrow = evaluatorEnvironment();
  // Five minutes into 16 March in Berlin, the zone of the run.
  tomorrow.now = evaluatorDateIn("Europe/Berlin", 2026, 3, 16, 0, 5);
  const Form due16 = withRuleText(ruleFixtureForm(), "DueDate", "16-Mar-2026");
  EXPECT_TRUE(RuleConditionEvaluator(condition, due16, library, tomorrow).evaluate().result);
  // The same library under the earlier clock: 16 March is not today on the 15th, so the previous
  // evaluation has left no answer behind in it.
  EXPECT_FALSE(RuleConditionEvaluator(condition, due16, library, evaluatorEnvironment()).evaluate().result);
}

// Times compare by time of day in either notation: "12:15 AM" is a quarter past midnight and so
// less than "1:00 AM". "<=" is not answered for times, so 10:30 PM against 11:00 PM gives false. A
// text without a colon counts as 00:00, even "9 PM", and an impossible time such as "25:00" is not
// a value.
TEST_F(RuleConditionEvaluation, Times) {
  const Form base = ruleFixtureForm();
  const auto start = [&](std::string text) { return withRuleText(base, "Start", std::move(text)); };
  expectConditionCases({
      {"twelve-hour equals twenty-four", start("10:30 AM"), "Start == \"10:30\"", true},
      {"after midnight", start("12:15 AM"), "Start < \"1:00 AM\"", true},
      {"no less-or-equal", start("10:30 PM"), "Start <= \"11:00 PM\"", false},
      {"greater", start("10:30 PM"), "Start > \"11:00\"", true},
      {"not equal", start("10:30"), "Start != \"10:31\"", true},
      {"empty is null", base, "Start is null", true},
      {"empty is not not-null", base, "Start is not null", false},
      {"no colon reads as midnight", start("9 PM"), "Start == \"00:00\"", true},
      {"invalid time", start("25:00"), "Start is not null", false},
  });
}

// Text rows fix which comparisons mind case: "contains" ignores it, "startsWith" does not.
// Equality is by canonical form, so a precomposed accented letter equals the letter followed by
// its combining accent. A disabled text field compares as empty, while a hidden choice field still
// answers with its selection.
TEST_F(RuleConditionEvaluation, TextsAndChoices) {
  const Form base = ruleFixtureForm();
  const Form hello = withRuleText(base, "Title", "Hello World");
  // Choices are given by key. A condition has to name the key "opt_1" as well; the display text
  // does not match.
  const Form status = withRuleChoices(base, "Status", {"opt_1"});
  // With "a" and "b" selected, equality with "a" fails because the selection is not just "a", and
  // "!=" holds because "b" differs. With nothing selected, this field is an empty list and not
  // null, unlike the single choice "Status".
  const Form tags = withRuleChoices(base, "Tags", {"a", "b"});
  const Form oneTag = withRuleChoices(base, "Tags", {"a"});
  expectConditionCases({
      {"contains ignores case", hello, "Title contains \"world\"", true},
      {"starts with is case-sensitive", hello, "Title startsWith \"hello\"", false},
      {"ends with", hello, "Title endsWith \"World\"", true},
      {"method form", hello, "Title.contains(\"lo W\")", true},
      {"single quotes", hello, "Title == 'Hello World'", true},
      {"single quotes in a chain", withRuleText(hello, "Age", "20"), "(Title == 'Hello World') && (Age > 18)", true},
      {"double quotes in a chain", withRuleText(hello, "Age", "20"), "(Title == \"Hello World\") && (Age > 18)", true},
      {"escaped quote", withRuleText(base, "Title", "say \"hi\""), "Title == \"say \\\"hi\\\"\"", true},
      {"canonical equality", withRuleText(base, "Title", "Caf\u00e9"), "Title == \"Cafe\u0301\"", true},
      {"not equal", hello, "Title != \"x\"", true},
      {"hidden text is null", withRuleFlags(hello, "Title", true, false), "Title is null", true},
      {"disabled text compares empty", withRuleFlags(hello, "Title", false, true), "Title contains \"Hello\"", false},
      {"multi line", withRuleText(base, "Notes", "line one"), "Notes endsWith \"one\"", true},
      {"url", withRuleText(base, "Website", "https://a.example"), "Website startsWith \"https\"", true},
      {"email", withRuleText(base, "Email", "a@b.example"), "Email == \"a@b.example\"", true},
      {"choice by key", status, "Status == \"opt_1\"", true},
      {"not by display text", status, "Status == \"opt_1 text\"", false},
      {"hidden choice still answers", withRuleFlags(status, "Status", true, true), "Status == \"opt_1\"", true},
      {"in one value", status, "Status in (\"opt_1\")", true},
      {"not in one value", status, "Status in (\"opt_2\")", false},
      {"text in one value", hello, "Title in (\"Hello World\")", true},
      {"nothing selected is null", base, "Status is null", true},
      {"two selected: equal is false", tags, "Tags == \"a\"", false},
      {"one selected: equal", oneTag, "Tags == \"a\"", true},
      {"two selected: one differs", tags, "Tags != \"a\"", true},
      {"no selection: empty list", base, "Tags is null", false},
      {"users single-select reads empty", withRuleChoices(base, "Owner", {"u1"}), "Owner is null", true},
      {"phone has no text", base, "Phone is null", false},
      {"hidden phone is null", withRuleFlags(base, "Phone", true, false), "Phone is null", true},
      {"canonical link names", withRuleText(base, "Title", "x"), "Title == \"x\" && Title != \"y\"", true},
  });
}

// A dotted name reaches exactly one level into a name or address field. Three parts, an unknown
// part or a field inside a subform give false and raise no error. Hiding the outer field makes its
// parts read as empty, even when a text is stored in them.
TEST_F(RuleConditionEvaluation, SubFieldsOfNameAndAddressFields) {
  const Form ann = withRuleSubField(ruleFixtureForm(), "Name", "first_name", "Ann");
  const Form germany = withRuleSubField(ruleFixtureForm(), "Address", "country", "de");
  expectConditionCases({
      {"text part", ann, "Name.first_name == \"Ann\"", true},
      {"text part contains", ann, "Name.first_name contains \"AN\"", true},
      {"empty part is null", ann, "Name.last_name is null", true},
      {"choice part by key", germany, "Address.country == \"de\"", true},
      {"no such part", ann, "Name.middle == \"Ann\"", false},
      {"a subform field is never compared", ruleFixtureForm(), "Items.Qty == 5", false},
      {"three parts", ann, "Name.first_name.x == \"Ann\"", false},
      {"hidden composite counts as empty", withRuleFlags(ann, "Name", true, false), "Name.first_name is null", true},
      {"the fixture's rule, last name empty", ann, "Name.first_name == \"Ann\" && Name.last_name is not null", false},
      {"the fixture's rule, last name set", withRuleSubField(ann, "Name", "last_name", "Lee"),
       "Name.first_name == \"Ann\" && Name.last_name is not null", true},
  });
}

// Runs whole conditions with system variables in them, so replacement, reading and judging are
// checked together.
TEST_F(RuleConditionEvaluation, SystemVariablesTakeTheRunsValuesEscaped) {
  const Form base = ruleFixtureForm();
  RuleEvaluationEnvironment withoutLogin = evaluatorEnvironment();
  // Without a login id the variable stays in the text as written, and the comparison with "login7"
  // fails.
  withoutLogin.loginUserId.reset();
  RuleEvaluationEnvironment hostile = evaluatorEnvironment();
  // A value holding quotes and an operator. Escaped, it remains one text: an email with the full
  // value matches, and an email of just "a", the part before the first quote, does not.
  hostile.ouid = "a\" || \"1";
  RuleEvaluationEnvironment german = evaluatorEnvironment();
  german.locale = Locale("de_DE");
  // Formats the expected date with the run's own zone and locale, so the rows do not hard-code a
  // locale's date layout. The last row judges the German text under the default English
  // environment and expects no match.
  const auto mediumDate = [](const RuleEvaluationEnvironment& environment) {
    return Date::cachedFormatter(DateFormatter::Style::medium, DateFormatter::Style::none, environment.timeZone,
                                 environment.locale)
        ->string(environment.now);
  };
  expectConditionCases({
      {"login id", withRuleText(base, "Email", "login7"), "Email == orvo.loginuserid", true},
      {"no login id leaves the variable", withRuleText(base, "Email", "login7"), "Email == orvo.loginuserid", false, "",
       withoutLogin},
      {"user id in a method", withRuleText(base, "Email", "me-u42@x"), "Email.contains(orvo.loginuser)", true},
      {"a quote in a value cannot end it", withRuleText(base, "Email", "a\" || \"1"), "Email == orvo.loginuser", true,
       "", hostile},
      {"nor make another comparison", withRuleText(base, "Email", "a"), "Email == orvo.loginuser", false, "", hostile},
      {"application path", withRuleText(base, "Website", "/acme/crm/"), "Website == orvo.appuri", true},
      {"application name", withRuleText(base, "Title", "crm"), "Title == orvo.appname && Title != orvo.adminuser", true},
      {"today's date in the run's locale", withRuleText(base, "Title", mediumDate(german)), "Title == orvo.currentdate",
       true, "", german},
      {"not in another locale", withRuleText(base, "Title", mediumDate(german)), "Title == orvo.currentdate", false},
  });
}

// Pins the replaced text itself, including its limits. "Email.contains(orvo.loginuser)" has
// neither spaces nor double quotes and is split at "(", so the variable is replaced; with quotes
// around the variable it is not split and stays as it is. A condition that is nothing but the
// variable also stays.
TEST_F(RuleConditionEvaluation, ReplacementOfSystemVariablesPieceByPiece) {
  Form form = ruleFixtureForm();
  Form noWorkspace = form;
  // Without a workspace name the two owner variables differ: "orvo.adminuserid" stays as written,
  // while "orvo.adminuser" becomes a pair of empty quotes.
  noWorkspace.workSpaceName.clear();
  RuleEvaluationEnvironment quoted = evaluatorEnvironment();
  // Holds a quote and a backslash, the two characters that are escaped; each gets a backslash in
  // front, and the outer quotes are added around the result.
  quoted.ouid = "a\"b\\c";
  struct Case {
    std::string condition;
    std::string expected;
    Form form;
    RuleEvaluationEnvironment environment = evaluatorEnvironment();
  };
  // In "orvo.appname/orvo.loginuser" both names sit in one piece. The login user comes earlier in
  // the fixed order, so it alone is replaced and the application name remains.
  const std::vector<Case> cases{
      {"Email == orvo.loginuserid", "Email == \"login7\"", form},
      {"Email.contains(orvo.loginuser)", "Email.contains(\"u42\")", form},
      {"Email.contains(\"orvo.loginuser\")", "Email.contains(\"orvo.loginuser\")", form},
      {"Email == \"orvo.loginuser\"", "Email == \"\"u42\"\"", form},
      {"x orvo.appname/orvo.loginuser", "x orvo.appname/\"u42\"", form},
      {"A == orvo.adminuserid", "A == orvo.adminuserid", noWorkspace},
      {"A == orvo.adminuser", "A == \"\"", noWorkspace},
      {"A == orvo.adminuserid", "A == \"acme\"", form},
      {"A == orvo.appuri", "A == \"/acme/crm/\"", form},
      {"A == orvo.loginuser", "A == \"a\\\"b\\\\c\"", form, quoted},
      {"orvo.loginuser", "orvo.loginuser", form},
      {"A == B", "A == B", form},
  };
  for (const Case& c : cases) {
    RuleConditionEvaluator evaluator(c.condition, c.form, {}, c.environment);
    // Has to run before the replacement, which rewrites the text being searched. Looking for
    // "orvo." gives the right expectation because each row containing it names one of the known
    // variables.
    EXPECT_EQ(evaluator.hasSystemVariables(), c.condition.find("orvo.") != std::string::npos) << c.condition;
    evaluator.replaceOrvoSystemVariables();
    EXPECT_EQ(evaluator.condition(), c.expected) << c.condition;
  }
}

// Compares the public constants with their literal spelling as well as their effect, so renaming
// one shows here even if the replacement follows the constant.
TEST_F(RuleConditionEvaluation, TheNamedSystemVariablesAreReplacedByTheirValues) {
  struct Case {
    std::string_view variable;
    std::string_view text;
    std::string replaced;
  };
  const std::vector<Case> cases{
      {OrvoSystemVariables::loginUser, "orvo.loginuser", "A == \"u42\""},
      {OrvoSystemVariables::adminUser, "orvo.adminuser", "A == \"acme\""},
      {OrvoSystemVariables::appName, "orvo.appname", "A == \"crm\""},
      {OrvoSystemVariables::appOwnerAndName, "orvo.appuri", "A == \"/acme/crm/\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.variable, c.text);
    RuleConditionEvaluator evaluator("A == " + std::string(c.variable), ruleFixtureForm(), {}, evaluatorEnvironment());
    EXPECT_TRUE(evaluator.hasSystemVariables()) << c.text;
    evaluator.replaceOrvoSystemVariables();
    EXPECT_EQ(evaluator.condition(), c.replaced) << c.text;
  }
}

// Host that supplies both user ids, with values unlike those of `evaluatorEnvironment` so the two
// sources cannot be confused.
class EvaluatorUserDelegate : public testing::MinimalFrameworkDelegate {
 public:
  std::string ouid() override { return "u9"; }
  std::optional<std::string> loginUserId() override { return "l9"; }
};

// Host that throws when asked for the user id, as a host without a signed-in user may.
class EvaluatorRefusingDelegate : public testing::MinimalFrameworkDelegate {
 public:
  std::string ouid() override { throw Error(UsageError{"no user"}); }
};

TEST_F(RuleConditionEvaluation, TheCurrentEnvironmentIsTheDevicesAndTheHosts) {
  // The manager is shared state beyond this test; it is kept here and set again below, so tests
  // that run later find it unchanged.
  const auto before = SDKManager::shared();
  device.setNow(evaluatorDateIn("Europe/Berlin", 2026, 3, 15, 10));
  // With no manager there is nobody to ask for ids, so they must come out empty, while clock, zone
  // and locale still come from the device.
  SDKManager::setShared(nullptr);
  const RuleEvaluationEnvironment unconfigured = RuleEvaluationEnvironment::current();
  EXPECT_EQ(unconfigured.now, evaluatorDateIn("Europe/Berlin", 2026, 3, 15, 10));
  EXPECT_EQ(unconfigured.timeZone.identifier(), "America/New_York");
  EXPECT_EQ(unconfigured.locale.identifier(), "de_DE");
  EXPECT_TRUE(unconfigured.ouid.empty());
  EXPECT_FALSE(unconfigured.loginUserId);

  SDKManager::setShared(std::make_shared<SDKManager>(std::make_shared<EvaluatorUserDelegate>()));
  const RuleEvaluationEnvironment user = RuleEvaluationEnvironment::current();
  EXPECT_EQ(user.ouid, "u9");
  EXPECT_EQ(user.loginUserId, "l9");

  // An error thrown by the host must not leave `current()`; the user id is empty instead.
  SDKManager::setShared(std::make_shared<SDKManager>(std::make_shared<EvaluatorRefusingDelegate>()));
  const RuleEvaluationEnvironment refused = RuleEvaluationEnvironment::current();
  EXPECT_TRUE(refused.ouid.empty());
  SDKManager::setShared(before);

  // In New York it is still 15 March at 05:00.
  const Form due = withRuleText(ruleFixtureForm(), "DueDate", "15-Mar-2026");
  // The environment's locale is German, yet the English month in "15-Mar-2026" still has to be
  // read.
  EXPECT_TRUE(RuleConditionEvaluator("DueDate is today", due, {}, unconfigured).evaluate().result);
}

// A value that starts with a single quote loses its first and last character without a check of
// the last one, so "'ab" gives "a" and "'a" gives nothing. Brackets come off together with double
// quotes inside them, but single quotes inside brackets stay. Escapes are undone after that: a
// backslash before a quote or another backslash disappears.
TEST(RuleConditionValues, TrimmedAsTheConditionWritesThem) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {" 5 ", "5"},
      {"'abc'", "abc"},
      {"''", ""},
      {"'a", ""},
      {"'ab", "a"},
      {"\"a\\\"b\"", "a\"b"},
      {"(\"abc\")", "abc"},
      {"(abc)", "abc"},
      {"('abc')", "'abc'"},
      {"\"a\\\\b\"", "a\\b"},
      {"", ""},
      {"\"\"", ""},
      {"\"\u00e9\"", "\u00e9"},
      {"()", ""},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(RuleConditionEvaluator::trimValueForEvaluation(value), expected) << value;
  }
}

// "Order found" is the order in which the patterns match, not the order in the text. Title with
// single quotes is recorded after Age although it is written first, and a bare word comes after
// the comparison that follows it.
TEST_F(RuleConditionEvaluation, RecordsTheComparisonsInTheOrderFound) {
  const Form base = ruleFixtureForm();
  using RecordOp = RuleConditionOperator;
  struct Case {
    std::string condition;
    // Each entry holds the left side, the operator, the trimmed value and the text that was
    // matched. "today" becomes the run's date for a date field, but for the text part
    // "Name.first_name" it stays the plain word under the "is" operator.
    std::vector<RuleCondition> expected;
  };
  const std::vector<Case> cases{
      {"(Title == \"Ann\") && (Age > 18)",
       {{"Title", RecordOp::equal, "Ann", "Title == \"Ann\""}, {"Age", RecordOp::greaterThan, "18", "Age > 18"}}},
      {"(Title == 'Ann') && (Age > 18)",
       {{"Age", RecordOp::greaterThan, "18", "Age > 18"}, {"Title", RecordOp::equal, "Ann", "Title == 'Ann'"}}},
      {"!IsActive", {{"IsActive", RecordOp::equal, "true", "!IsActive"}}},
      {"IsActive || Age > 1",
       {{"Age", RecordOp::greaterThan, "1", "Age > 1"}, {"IsActive", RecordOp::equal, "true", "IsActive == true"}}},
      {"Status is null", {{"Status", RecordOp::isNull, "", "Status is null"}}},
      {"Status is not null", {{"Status", RecordOp::isNotNull, "", "Status is not null"}}},
      {"DueDate is last 5 days", {{"DueDate", RecordOp::lastNDays, "5", "DueDate is last 5 days"}}},
      {"DueDate is today", {{"DueDate", RecordOp::today, "15-Mar-2026", "DueDate is today"}}},
      {"Name.first_name is today", {{"Name.first_name", RecordOp::isOperator, "today", "Name.first_name is today"}}},
      {"Category in (\"x\")", {{"Category", RecordOp::inOperator, "x", "Category in (\"x\")"}}},
      {"Title.startsWith(\"A\")", {{"Title", RecordOp::startsWith, "A", "Title.startsWith(\"A\")"}}},
  };
  for (const Case& c : cases) {
    RuleConditionEvaluator evaluator(c.condition, base, {}, evaluatorEnvironment());
    const auto evaluation = evaluator.evaluate();
    EXPECT_EQ(evaluation.ruleConditionArray, c.expected) << c.condition;
    // Must stop here on an empty library, because the next line dereferences `begin()`.
    ASSERT_EQ(evaluation.rulesLibrary.size(), 1U) << c.condition;
    // The key is the condition text after replacement; these rows contain no system variables, so
    // it equals the text as given.
    EXPECT_EQ(evaluation.rulesLibrary.begin()->first, c.condition);
  }
}

// What surrounds the comparisons has to be a complete Boolean expression. Words such as "AND", a
// second comparison without an operator, or a leftover text value give an error kind and the
// result false, not an exception.
TEST_F(RuleConditionEvaluation, WhatIsLeftMustBeABooleanExpression) {
  const Form age = withRuleText(ruleFixtureForm(), "Age", "20");
  using Kind = RuleConditionError::Kind;
  // No `error` means the text is well formed, which is separate from the result: "0" is valid and
  // false.
  struct Case {
    std::string condition;
    std::optional<Kind> error;
    bool result;
  };
  // Opens two brackets more than the nesting limit and closes as many, so the depth is the fault
  // reported and not a missing bracket.
  std::string deep(RuleConditionError::maximumNesting + 2, '(');
  deep += "1" + std::string(RuleConditionError::maximumNesting + 2, ')');
  // "0 && 1 || 1" tells the two groupings apart: (0 && 1) || 1 is true, while 0 && (1 || 1) would
  // be false.
  const std::vector<Case> cases{
      {"Age > -5", Kind::unexpectedText, false},
      {"(Age > 1", Kind::unbalancedBracket, false},
      {"Age > 1)", Kind::unbalancedBracket, false},
      {"Age > 1 &&", Kind::operandExpected, false},
      {"&& Age > 1", Kind::operandExpected, false},
      {"", Kind::operandExpected, false},
      {"()", Kind::operandExpected, false},
      {"Age > 1 Age > 2", Kind::unexpectedText, false},
      {"Age > 1 AND Age < 30", Kind::unexpectedText, false},
      {"Title == \"a\" || \"b\"", Kind::unexpectedText, false},
      {"Age > 1; Age > 2", Kind::unexpectedText, false},
      {deep, Kind::tooComplex, false},
      {"1", std::nullopt, true},
      {"0", std::nullopt, false},
      {"!(0) && (1 || 0)", std::nullopt, true},
      {"1 || 1 && 0", std::nullopt, true},  // "&&" binds tighter than "||"
      {"0 && 1 || 1", std::nullopt, true},
      {"!!1", std::nullopt, true},
      {"\tAge > 1\n&&\r!0", std::nullopt, true},
  };
  for (const Case& c : cases) {
    RuleConditionEvaluator evaluator(c.condition, age, {}, evaluatorEnvironment());
    const auto evaluation = evaluator.evaluate();
    EXPECT_EQ(evaluation.result, c.result) << c.condition;
    // Compares the kind alone, so the rest of the error may change without touching this table.
    EXPECT_EQ(evaluation.error ? std::optional(evaluation.error->kind) : std::nullopt, c.error) << c.condition;
  }
}

TEST(RuleBooleanExpression, CompilesPlaceholdersAndLiteralsIntoPostfixSteps) {
  using S = ParsedRuleCondition::Step;
  using K = S::Kind;
  // Reads as "(c0) && !c1". The "!" belongs to c1, so its step follows c1 directly and comes
  // before the "and" that joins both.
  EXPECT_EQ(compileRuleBooleanExpression({"(", "", ") && !", "", ""}),
            (std::vector<S>{{K::comparison, 0}, {K::comparison, 1}, {K::not_}, {K::and_}}));
  // Reads as "c0 || c1 && 0". The "and" step comes first and takes c1 and 0; the "or" then joins
  // c0 with that result.
  EXPECT_EQ(compileRuleBooleanExpression({"", "", " || ", "", " && 0"}),
            (std::vector<S>{{K::comparison, 0}, {K::comparison, 1}, {K::constant, 0}, {K::and_}, {K::or_}}));
  // The literals 1 and 0 are truth values, so arithmetic between them is refused, not computed.
  EXPECT_TRUE(testing::throwsErrorOf<RuleConditionError>([] { (void)compileRuleBooleanExpression({"1 + 1"}); }));
  // Two comparisons side by side need an operator between them.
  EXPECT_TRUE(testing::throwsErrorOf<RuleConditionError>([] { (void)compileRuleBooleanExpression({"", "", "", "", ""}); }));
  EXPECT_TRUE(testing::throwsErrorOf<RuleConditionError>([] { (void)compileRuleBooleanExpression({"TRUEPREDICATE"}); }));
}

}  // namespace
}  // namespace omcore
