/*
 * Checks that installing the rules layer makes form readers parse lookup criteria and index form
 * rules. Both tests change the installed parser set, which outlives a test, so they save it first
 * and put it back at the end.
 */
#include "omcore/rules/FormLayerInstallation.h"

#include <gtest/gtest.h>

#include "omcore/form/model/ChoiceFieldKinds.h"
#include "omcore/form/definition/FieldParser.h"
#include "omcore/form/definition/FormLayerParsers.h"
#include "omcore/platform/JSON.h"
#include "omcore/core/ParsingError.h"
#include "omcore/rules/Rule.h"
#include "testing/RuleFixture.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

TEST(FormLayerInstallation, ChoiceFieldsOfNewParsersGetTheirCriteriaParsed) {
  const FormLayerParsers before = installedFormLayerParsers();
  installRulesIntoFormLayer();
  installRulesIntoFormLayer();  // a second call changes nothing
  // Constructed after the installation, because the test is about parsers made from then on.
  FieldParser parser;
  ASSERT_TRUE(parser.criteriaParser);
  const JSONDictionary entry(JSON::parse(R"({"type": 12, "link_name": "city", "criteria": "20 > 5",
      "criteria_field_types": {"20": {"type": 5}}})"));
  const Field parsed = parser.fieldParser(parser.parseFieldBase(entry), entry, FormAccessType::liveForm);
  const auto* dropdown = parsed.typeCast<DropdownField>();
  ASSERT_NE(dropdown, nullptr);
  ASSERT_NE(dropdown->logicalCondition, nullptr);
  EXPECT_EQ(dropdown->criteriaFieldDetails.at("20").fieldType, FieldType::number);
  installFormLayerParsers(before);
}

TEST(FormLayerInstallation, FormReadersGetTheRuleParserAndItsIndex) {
  const FormLayerParsers before = installedFormLayerParsers();
  // Emptying the set first shows that the rule parser found later comes from the call under test
  // and not from an earlier installation.
  installFormLayerParsers({});
  EXPECT_FALSE(installedFormLayerParsers().ruleParser);
  installRulesIntoFormLayer();
  const auto ruleParser = installedFormLayerParsers().ruleParser;
  ASSERT_TRUE(ruleParser);
  const Form form = testing::ruleFixtureForm();
  const FormRules rules = ruleParser(testing::ruleFixtureEntries(testing::kRuleFixtureRules), form);
  // The fixture's rules file their copies under eleven fields (see RuleParser_test).
  EXPECT_EQ(rules.size(), 11U);
  ASSERT_TRUE(rules.contains(FieldAccessPath::field("Age")));
  EXPECT_EQ(rules.at(FieldAccessPath::field("Age")).taskFieldsAccessPath,
            (std::vector{FieldAccessPath::field("Title"), FieldAccessPath::field("Email")}));
  // The index works in both directions: for the rule "Age > 18", the entry of Age lists the fields
  // acted on, while the entry of Title holds the rule itself.
  const auto& hideTitle = rules.at(FieldAccessPath::field("Title")).conditionRules.at(0);
  EXPECT_EQ(hideTitle->ruleExpression().expressionString, "Age > 18");
  // An entry with no condition and no tasks is refused, and the error reaches the caller through
  // the installed callback.
  EXPECT_TRUE(testing::throwsErrorOf<ParsingError>([&] {
    (void)ruleParser(testing::ruleFixtureEntries(R"([{"condition": "", "execute_on": 1, "tasks": []}])"), form);
  }));
  installFormLayerParsers(before);
}

}  // namespace
}  // namespace omcore
