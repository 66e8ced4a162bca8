/*
 * Checks name resolution, rule parsing and the per-field index, using a shared fixture form and
 * its rules, small inline JSON sections and hand-built configurations. Helpers build the expected
 * paths, configurations and rules, and the rule comparisons leave identifiers out because a newly
 * built Rule gets one of its own. Identifiers are tested separately, by collecting them in a set
 * and comparing its size with the number of rules. The index tests feed on the output of
 * parseRule, so a parsing failure shows up in them as well.
 */
#include "omcore/rules/RuleParser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/RuleFixture.h"

namespace omcore {
namespace {

using testing::describeRuleForTest;
using testing::ruleFixtureEntries;
using testing::ruleFixtureForm;
using testing::sameRuleIgnoringIdentifier;

FieldAccessPath parserField(std::string_view name) { return FieldAccessPath::field(name); }
FieldAccessPath parserPart(std::string_view name, std::string_view part) {
  return FieldAccessPath::compositeField(name, part);
}

TEST(FieldAccessPathController, ResolvesEveryKindOfName) {
  const FieldAccessPathController controller(ruleFixtureForm());
  // The dotted rows cover the fallbacks. "Address.first_name" reaches the sub-field that the bare
  // name gives to Name. "Name.middle" and "Items.Qty" find no usable sub-field and shrink to the
  // part before the dot. ".x" has an empty first part and ends as the plain path of the empty
  // name. A name that resolves to nothing in the form still gives a path, not an error.
  const std::vector<std::pair<std::string, FieldAccessPath>> cases{
      {"Age", parserField("Age")},
      {"Shared", parserField("Shared")},  // a top-level field wins over Name's sub-field
      {"first_name", parserPart("Name", "first_name")},  // Name comes before Address
      {"country", parserPart("Address", "country")},
      {"Address.first_name", parserPart("Address", "first_name")},
      {"Name.first_name.extra", parserPart("Name", "first_name")},
      {"Name.middle", parserField("Name")},
      {"Items.Qty", parserField("Items")},
      {".x", parserField("")},
      {"Ghost", parserField("Ghost")},
      {"Ghost.x", parserField("Ghost")},
      {"Age.x", parserField("Age")},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(controller.getAccessPath(name), expected) << name;

  // These call the dotted step alone, where a miss is visible as nullopt instead of being hidden
  // by getAccessPath's fallback. "Name" stops at the missing dot, and "Ghost.prefix" shows that a
  // sub-field of Name is not lent to another owner.
  EXPECT_EQ(controller.simplifiedSubfieldAccessPath("Name.prefix"), parserPart("Name", "prefix"));
  EXPECT_EQ(controller.simplifiedSubfieldAccessPath("Age.x"), std::nullopt);
  EXPECT_EQ(controller.simplifiedSubfieldAccessPath("Name"), std::nullopt);
  EXPECT_EQ(controller.simplifiedSubfieldAccessPath("Ghost.prefix"), std::nullopt);

  // With no fields there is nothing to confirm a sub-field, so "Name.first_name" is cut to its
  // first part and comes back as a plain field path.
  const FieldAccessPathController empty{Form()};
  EXPECT_EQ(empty.getAccessPath("Age"), parserField("Age"));
  EXPECT_EQ(empty.getAccessPath("Name.first_name"), parserField("Name"));
}

// Returns the protocol pointer so that the result can stand in one task list beside set value,
// message and URL configurations.
std::shared_ptr<const TaskConfigurationProtocol> parserPlain(std::vector<FieldAccessPath> paths, FieldTaskType type) {
  return std::make_shared<const TaskConfiguration>(std::move(paths), type);
}

// Passes an empty RuleCondition list, as parseRule does, so that expected and parsed rules can
// match.
Rule parserRule(std::string condition, RuleExecuteOn on, std::vector<FieldAccessPath> conditionFields,
                std::vector<TaskConfigurationPointer> tasks) {
  return Rule(RuleExpression{std::move(condition), on}, {}, std::move(conditionFields), std::move(tasks));
}

// Pairs that start with a string make nlohmann/json build an object, here with three keys. The
// parsing test and the index test share it: the parsed task holds all three values, while the copy
// for Name.first_name is expected to hold just one.
const JSON& parserFixtureValues() {
  static const JSON values = {{"first_name", "Bob"}, {"Title", "Hello"}, {"last_name", "X"}};
  return values;
}

TEST(RuleParser, ParsesTheFixtureIntoExactlyTheseRules) {
  const auto rules = RuleParser(ruleFixtureForm()).parseRule(ruleFixtureEntries(testing::kRuleFixtureRules));
  const std::string nameCondition = "Name.first_name == \"Ann\" && Name.last_name is not null";
  // The second rule expects Name twice, because parseRule does not remove repeated condition
  // paths; that happens later, in the index. The last rule keeps Ghost as a target since task
  // names, unlike condition fields, are not checked against the form.
  const std::vector<Rule> expected{
      parserRule("Age > 18", RuleExecuteOn::executeOnAdd, {parserField("Age")},
                 {parserPlain({parserField("Title"), parserField("Email")}, FieldTaskType::fieldHide)}),
      parserRule(nameCondition, RuleExecuteOn::executeOnBoth, {parserField("Name"), parserField("Name")},
                 {parserPlain({parserPart("Name", "last_name")}, FieldTaskType::fieldShow),
                  parserPlain({parserPart("Name", "last_name")}, FieldTaskType::fieldEnable)}),
      parserRule("", RuleExecuteOn::executeOnUpdate, {},
                 {parserPlain({parserField("Notes"), parserPart("Name", "prefix")}, FieldTaskType::fieldDisable)}),
      parserRule("Status == \"open\"", RuleExecuteOn::executeOnBoth, {parserField("Status")},
                 {std::make_shared<const SetValueTaskConfiguration>(
                     std::vector{parserPart("Name", "first_name"), parserField("Title")}, FieldTaskType::fieldSetValue,
                     JSONDictionary(parserFixtureValues()))}),
      parserRule("", RuleExecuteOn::unknown, {},
                 {std::make_shared<const SuccessMessageTaskConfiguration>(std::vector<FieldAccessPath>{},
                                                                          FieldTaskType::successMessage, "Saved"),
                  std::make_shared<const NextUrlTaskConfiguration>(std::vector{parserField("Website")},
                                                                   FieldTaskType::nextURL,
                                                                   "https://example.invalid/next")}),
      parserRule("Items.Qty > 2", RuleExecuteOn::unknown, {parserField("Items")},
                 {parserPlain({parserField("Ghost")}, FieldTaskType::unknownTaskType)}),
  };
  // Has to be an ASSERT: the loop below indexes both vectors with the same counter.
  ASSERT_EQ(rules.size(), expected.size());
  std::set<std::uint32_t> identifiers;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    EXPECT_TRUE(sameRuleIgnoringIdentifier(*rules[i], expected[i]))
        << i << ": " << describeRuleForTest(*rules[i]) << "\nexpected " << describeRuleForTest(expected[i]);
    identifiers.insert(rules[i]->identifier());
  }
  // A repeated identifier would collapse in the set and make it smaller than the list of rules.
  EXPECT_EQ(identifiers.size(), rules.size());

  // Parsing the same entries again gives new identifiers, so an identifier stands for one parsed
  // object and cannot be used to match rules between two parses.
  const auto again = RuleParser(ruleFixtureForm()).parseRule(ruleFixtureEntries(testing::kRuleFixtureRules));
  EXPECT_NE(again[0]->identifier(), rules[0]->identifier());
}

TEST(RuleParser, EdgesThatAreNoErrors) {
  const RuleParser parser(ruleFixtureForm());
  EXPECT_TRUE(parser.parseRule({}).empty());
  EXPECT_TRUE(RuleParser::setTaskFieldsInConditionFields({}).empty());
  // In the second entry the number 12 becomes the text "12". "FIELDS" as a plain text, or as a
  // list holding a 5, gives no paths. The task type "0" is read from its text and is unknown, like
  // 13 and 99. "VALUES": 3 is ignored because type 99 never reads that key, and the repeated
  // "Title" stays repeated.
  const auto rules = parser.parseRule(ruleFixtureEntries(R"json([
    {"condition": "", "execute_on": -4, "condition_fields": [], "tasks": []},
    {"condition": 12, "execute_on": 99, "condition_fields": [],
     "tasks": [{"task_type": 13, "task_config": {"FIELDS": "Title"}},
               {"task_type": "0", "task_config": {"FIELDS": ["Title", 5]}},
               {"task_type": 99, "task_config": {"FIELDS": ["Title", "Title"], "VALUES": 3}}]},
    {"condition": "first_name == 1", "execute_on": 1, "condition_fields": ["first_name"],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}}]}])json"));
  ASSERT_EQ(rules.size(), 2U);  // the last rule names a bare sub-field only and is dropped
  // An empty "condition_fields" list keeps the rule; only a list with names that all fail to match
  // drops it.
  EXPECT_TRUE(sameRuleIgnoringIdentifier(*rules[0], parserRule("", RuleExecuteOn::unknown, {}, {})));
  EXPECT_TRUE(sameRuleIgnoringIdentifier(
      *rules[1], parserRule("12", RuleExecuteOn::unknown, {},
                            {parserPlain({}, FieldTaskType::unknownTaskType), parserPlain({}, FieldTaskType::unknownTaskType),
                             parserPlain({parserField("Title"), parserField("Title")}, FieldTaskType::unknownTaskType)})))
      << describeRuleForTest(*rules[1]);
  // The rule is valid but has no task, so no copy is made and the index gets no entry.
  EXPECT_TRUE(RuleParser::setTaskFieldsInConditionFields({rules[0]}).empty());
}

TEST(RuleParser, TaskTypeCodesMapToTheirKinds) {
  // Codes 5, 6 and 14 are left out because they need "SUCCESS_MESSAGE", "URL" or "VALUES", which
  // the shared task object below does not have; they would throw here. The gaps 7, 8 and 13 and
  // the values outside the range all have to come out as unknown.
  const std::vector<std::pair<int, FieldTaskType>> codes{
      {1, FieldTaskType::fieldHide},           {2, FieldTaskType::fieldDisable},
      {3, FieldTaskType::fieldEnable},         {4, FieldTaskType::fieldShow},
      {7, FieldTaskType::unknownTaskType},     {8, FieldTaskType::unknownTaskType},
      {9, FieldTaskType::subFormHideAddEntry}, {10, FieldTaskType::subFormShowAddEntry},
      {11, FieldTaskType::subFormHideDeleteEntry}, {12, FieldTaskType::subFormShowDeleteEntry},
      {13, FieldTaskType::unknownTaskType},    {15, FieldTaskType::unknownTaskType},
      {0, FieldTaskType::unknownTaskType},     {-3, FieldTaskType::unknownTaskType}};
  const RuleParser parser(ruleFixtureForm());
  for (const auto& [code, type] : codes) {
    // The inner braces around "Age" build a one-element array, which is the list form that
    // "FIELDS" requires. Calling parseTaskConfiguration directly avoids writing a full rule entry
    // for each code.
    const auto configuration =
        parser.parseTaskConfiguration(JSONDictionary(JSON{{"task_type", code}, {"task_config", {{"FIELDS", {"Age"}}}}}));
    EXPECT_TRUE(configuration->isEqual(TaskConfiguration({parserField("Age")}, type))) << code;
  }
}

TEST(RuleParser, MalformedSectionsFailWithTheFirstBadKey) {
  // Serves twice: inside the sound rule that precedes each broken one, and as the first task of
  // the last case, where the second task is the one that fails.
  const std::string task = R"({"task_type": 1, "task_config": {"FIELDS": ["Age"]}})";
  const std::string sound =
      R"({"condition": "Age > 1", "execute_on": 1, "condition_fields": ["Age"], "tasks": [)" + task + "]}";
  // Each row pairs a broken entry with the key its error must name. The wrong kinds matter as much
  // as the missing keys: true is neither text nor integer, 1.5 and "one" are no integers, and a
  // single wrong element, as in [1] or [3], makes the whole list count as missing. In the last row
  // the type "14" is accepted as text, so the failure moves on to "VALUES".
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"execute_on": 1, "condition_fields": [], "tasks": []})", "condition"},
      {R"({"condition": {}, "execute_on": 1, "condition_fields": [], "tasks": []})", "condition"},
      {R"({"condition": true, "execute_on": 1, "condition_fields": [], "tasks": []})", "condition"},
      {R"({"condition": "", "condition_fields": [], "tasks": []})", "execute_on"},
      {R"({"condition": "", "execute_on": true, "condition_fields": [], "tasks": []})", "execute_on"},
      {R"({"condition": "", "execute_on": 1.5, "condition_fields": [], "tasks": []})", "execute_on"},
      {R"({"condition": "", "execute_on": "one", "condition_fields": [], "tasks": []})", "execute_on"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": []})", "tasks"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [], "tasks": [1]})", "tasks"},
      {R"({"condition": "", "execute_on": 1, "tasks": []})", "condition_fields"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [3], "tasks": []})", "condition_fields"},
      // A missing "condition_fields" is reported before a broken task.
      {R"({"condition": "", "execute_on": 1, "tasks": [{"task_type": 5, "task_config": {}}]})", "condition_fields"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [], "tasks": [{"task_type": 1}]})", "task_config"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [], "tasks": [{"task_type": 1, "task_config": "x"}]})",
       "task_config"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [], "tasks": [{"task_config": {}}]})", "task_type"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [], "tasks": [{"task_type": "1x", "task_config": {}}]})",
       "task_type"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [], "tasks": [{"task_type": 5, "task_config": {}}]})",
       "SUCCESS_MESSAGE"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [], "tasks": [{"task_type": 6, "task_config": {"URL": []}}]})",
       "URL"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [], "tasks": [{"task_type": 14, "task_config": {"VALUES": "a"}}]})",
       "VALUES"},
      {R"({"condition": "", "execute_on": 1, "condition_fields": [], "tasks": [)" + task +
           R"(, {"task_type": "14", "task_config": {}}]})",
       "VALUES"},
  };
  // One parser serves all the cases; parseRule is const, so a throw in one case leaves nothing
  // behind for the next.
  const RuleParser parser(ruleFixtureForm());
  for (const auto& [entry, key] : cases) {
    // The broken rule comes after a sound one: one bad rule fails the whole section.
    try {
      (void)parser.parseRule(ruleFixtureEntries("[" + sound + ", " + entry + "]"));
      // Without this line a case that parses would pass unnoticed, since the expectation sits in
      // the catch block.
      ADD_FAILURE() << "parsed " << entry;
    } catch (const Error& error) {
      // The comparison includes the key, so an error of the right kind that names another key
      // fails too.
      EXPECT_EQ(error.as<ParsingError>(), ParsingError::valueNotFound(key)) << entry << "\n" << error.description();
    }
  }
}

TEST(RuleParser, SetValueCopiesKeepOnlyTheirSubFieldsValue) {
  // Holds a value for S under both its bare and its dotted name, which makes visible that the bare
  // one is preferred.
  const JSON values = {{"S", "1"}, {"N.S", "2"}, {"T", "3"}};
  // Built without paths on purpose: the copies must take their path from the argument, not from
  // the source configuration.
  const SetValueTaskConfiguration setValue({}, FieldTaskType::fieldSetValue, JSONDictionary(values));
  // M.S also gets the bare "S", because that key is matched without regard to the owning field.
  // N.U has no value under either name and keeps the full set. The plain field S keeps the full
  // set as well, even though a key "S" exists, since narrowing applies to sub-field paths only.
  const std::vector<std::pair<FieldAccessPath, JSON>> cases{
      {parserPart("N", "S"), JSON{{"S", "1"}}},
      {parserPart("N", "T"), JSON{{"T", "3"}}},
      {parserPart("M", "S"), JSON{{"S", "1"}}},
      {parserPart("N", "U"), values},
      {parserField("S"), values},
  };
  for (const auto& [path, expected] : cases) {
    const auto copy = RuleParser::constructTaskConfiguration(path, setValue);
    EXPECT_TRUE(copy->isEqual(SetValueTaskConfiguration({path}, FieldTaskType::fieldSetValue, JSONDictionary(expected))))
        << path.linkName() << "." << path.subFieldLinkName();
  }
  // With no bare "S" the lookup moves on to the dotted name. The kept entry stays under "N.S" and
  // is not renamed, and "T" is dropped.
  const SetValueTaskConfiguration dotted({}, FieldTaskType::fieldSetValue, JSONDictionary(JSON{{"N.S", "2"}, {"T", "3"}}));
  EXPECT_TRUE(RuleParser::constructTaskConfiguration(parserPart("N", "S"), dotted)
                  ->isEqual(SetValueTaskConfiguration({parserPart("N", "S")}, FieldTaskType::fieldSetValue,
                                                      JSONDictionary(JSON{{"N.S", "2"}}))));
  // The copy for B is a plain configuration: the type survives, while the text "m" and the path A
  // do not.
  const SuccessMessageTaskConfiguration message({parserField("A"), parserField("B")}, FieldTaskType::successMessage, "m");
  EXPECT_TRUE(RuleParser::constructTaskConfiguration(parserField("B"), message)
                  ->isEqual(TaskConfiguration({parserField("B")}, FieldTaskType::successMessage)));
}

// Member order matters, because the tables below fill this by position: the listed targets, then
// the rules with condition fields, then those without.
struct ExpectedRuleContainer {
  std::vector<FieldAccessPath> taskFieldsAccessPath;
  std::vector<Rule> conditionRules;
  std::vector<Rule> conditionLessRules;
};

// A failed ASSERT leaves only this helper, not the calling test, so the remaining containers are
// still compared. The text in "where" tells which one a failure belongs to.
void expectSameRuleList(const std::vector<std::shared_ptr<const Rule>>& actual, const std::vector<Rule>& expected,
                        const std::string& where) {
  ASSERT_EQ(actual.size(), expected.size()) << where;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_TRUE(sameRuleIgnoringIdentifier(*actual[i], expected[i]))
        << where << " " << i << ": " << describeRuleForTest(*actual[i]) << "\nexpected "
        << describeRuleForTest(expected[i]);
  }
}

TEST(RuleParser, IndexesTheFixturePerField) {
  const auto rules = RuleParser(ruleFixtureForm()).parseRule(ruleFixtureEntries(testing::kRuleFixtureRules));
  const FormRules index = RuleParser::setTaskFieldsInConditionFields(rules);

  const std::string nameCondition = "Name.first_name == \"Ann\" && Name.last_name is not null";
  // Mirrors what the index does to a rule: expression and condition paths are carried over whole,
  // and the tasks shrink to the single one given.
  const auto copyOf = [](const Rule& rule, TaskConfigurationPointer task) {
    return Rule(rule.ruleExpression(), {}, rule.conditionFieldsAccessPath, {std::move(task)});
  };
  const auto set = [](FieldAccessPath path, JSON values) {
    return std::make_shared<const SetValueTaskConfiguration>(std::vector{std::move(path)}, FieldTaskType::fieldSetValue,
                                                             JSONDictionary(std::move(values)));
  };
  // These positions follow the fixture's order, which the parsing test also spells out, so
  // reordering the fixture means changing both tests.
  const Rule& age = *rules[0];
  const Rule& name = *rules[1];
  const Rule& notes = *rules[2];
  const Rule& status = *rules[3];
  const Rule& next = *rules[4];
  const Rule& items = *rules[5];
  // Title collects copies from two rules in rule order, first age, then status. Name lists
  // last_name once, although two tasks act on it and the rule's condition paths hold Name twice;
  // its own copy comes from the notes rule, which has no condition fields. Age, Status and Items
  // are only read, so they have targets but no rules. The success message has no paths and leaves
  // nothing behind, and the next URL copy under Website is plain, without its URL.
  const std::vector<std::pair<FieldAccessPath, ExpectedRuleContainer>> expected{
      {parserField("Age"), {{parserField("Title"), parserField("Email")}, {}, {}}},
      {parserField("Title"),
       {{},
        {copyOf(age, parserPlain({parserField("Title")}, FieldTaskType::fieldHide)),
         copyOf(status, set(parserField("Title"), parserFixtureValues()))},
        {}}},
      {parserField("Email"), {{}, {copyOf(age, parserPlain({parserField("Email")}, FieldTaskType::fieldHide))}, {}}},
      {parserPart("Name", "last_name"),
       {{},
        {copyOf(name, parserPlain({parserPart("Name", "last_name")}, FieldTaskType::fieldShow)),
         copyOf(name, parserPlain({parserPart("Name", "last_name")}, FieldTaskType::fieldEnable))},
        {}}},
      {parserField("Name"),
       {{parserPart("Name", "last_name"), parserPart("Name", "prefix")},
        {},
        {copyOf(notes, parserPlain({parserPart("Name", "prefix")}, FieldTaskType::fieldDisable))}}},
      {parserField("Notes"), {{}, {}, {copyOf(notes, parserPlain({parserField("Notes")}, FieldTaskType::fieldDisable))}}},
      {parserPart("Name", "first_name"),
       {{}, {copyOf(status, set(parserPart("Name", "first_name"), JSON{{"first_name", "Bob"}}))}, {}}},
      {parserField("Status"), {{parserPart("Name", "first_name"), parserField("Title")}, {}, {}}},
      {parserField("Website"),
       {{}, {}, {copyOf(next, parserPlain({parserField("Website")}, FieldTaskType::nextURL))}}},
      {parserField("Ghost"), {{}, {copyOf(items, parserPlain({parserField("Ghost")}, FieldTaskType::unknownTaskType))}, {}}},
      {parserField("Items"), {{parserField("Ghost")}, {}, {}}},
  };
  // Together with the lookup of each expected path below, the equal size shows that the index has
  // no further keys. For the fixture that makes 11.
  EXPECT_EQ(index.size(), expected.size());
  std::set<std::uint32_t> identifiers;
  // Starting with the identifiers of the source rules lets the final count also catch a copy that
  // shares one with its source.
  for (const auto& rule : rules) identifiers.insert(rule->identifier());
  // Reaches 10 for the fixture: two copies each from age, name, notes and status, and one each
  // from next and items. With the six source rules, 16 different identifiers are expected.
  std::size_t copies = 0;
  for (const auto& [path, container] : expected) {
    const std::string where = path.linkName() + "." + path.subFieldLinkName();
    const auto found = index.find(path);
    // Must stop the test on a miss, because the iterator is dereferenced right after.
    ASSERT_NE(found, index.end()) << where;
    EXPECT_EQ(found->second.taskFieldsAccessPath, container.taskFieldsAccessPath) << where;
    expectSameRuleList(found->second.conditionRules, container.conditionRules, where + " condition rules");
    expectSameRuleList(found->second.conditionLessRules, container.conditionLessRules, where + " condition-less rules");
    // The braces copy the two vectors but not the rules, since the elements are shared pointers;
    // the identifiers read here are those of the indexed rules.
    for (const auto& list : {found->second.conditionRules, found->second.conditionLessRules}) {
      for (const auto& copy : list) {
        identifiers.insert(copy->identifier());
        ++copies;
      }
    }
  }
  // Every copy has an identifier of its own, none shared with the rules they were made from.
  EXPECT_EQ(identifiers.size(), rules.size() + copies);
}

// When a rule acts on the field it reads, both of its index entries fall on the same key. Age then
// lists itself as a target and also holds the copy, and no second container appears.
TEST(RuleParser, ConditionRuleOnTheFieldItReads) {
  const auto rules = RuleParser(ruleFixtureForm()).parseRule(ruleFixtureEntries(R"json([
    {"condition": "Age > 1", "execute_on": 1, "condition_fields": ["Age"],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Age"]}}]}])json"));
  const FormRules index = RuleParser::setTaskFieldsInConditionFields(rules);
  ASSERT_EQ(index.size(), 1U);
  const RuleContainer& container = index.at(parserField("Age"));
  EXPECT_EQ(container.taskFieldsAccessPath, std::vector{parserField("Age")});
  EXPECT_EQ(container.conditionRules.size(), 1U);
  EXPECT_TRUE(container.conditionLessRules.empty());
}

}  // namespace
}  // namespace omcore
