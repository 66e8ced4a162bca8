#include "omcore/rules/FormLayerInstallation.h"

#include <gtest/gtest.h>

#include "omcore/form/ChoiceFieldKinds.h"
#include "omcore/form/FieldParser.h"
#include "omcore/form/FormLayerParsers.h"
#include "omcore/platform/JSON.h"

namespace omcore {
namespace {

TEST(FormLayerInstallation, ChoiceFieldsOfNewParsersGetTheirCriteriaParsed) {
  const FormLayerParsers before = installedFormLayerParsers();
  installRulesIntoFormLayer();
  installRulesIntoFormLayer();  // a second call changes nothing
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

}  // namespace
}  // namespace omcore
