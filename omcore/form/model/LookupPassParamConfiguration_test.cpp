/*
 * Checks the mapping from source fields to receivers and the two maps of captured values: their
 * empty start, the order of receivers, replacement of entries, refusal of null and independence of
 * copies. Each test builds its own configuration, so none depends on another.
 */
#include "omcore/form/model/LookupPassParamConfiguration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/ThrownError.h"

namespace omcore {
namespace {

TEST(LookupPassParamConfiguration, StartsWithEveryMapEmpty) {
  const LookupPassParamConfiguration config;
  EXPECT_TRUE(config.paramMappingDict.empty());
  EXPECT_TRUE(config.getParamValuesDict().empty());
  EXPECT_TRUE(config.getLookupParamValuesDict().empty());

  // A default receiver is set on the client and has an empty link name.
  const ParamFieldInfo receiver;
  EXPECT_FALSE(receiver.shouldPassInQuery);
  EXPECT_EQ(receiver.fieldAccessPath, FieldAccessPath::field(""));
}

TEST(LookupPassParamConfiguration, OneSourceKeepsItsReceiversInOrder) {
  const FieldAccessPath source = FieldAccessPath::compositeField("Address", "country");
  LookupPassParamConfiguration config({{source,
                                        {ParamFieldInfo{FieldAccessPath::field("Country"), true},
                                         ParamFieldInfo{FieldAccessPath::field("Region"), false},
                                         ParamFieldInfo{FieldAccessPath::compositeField("Ship", "country"), true}}}});
  // Confirms the key first, because at() throws for a missing one.
  ASSERT_EQ(config.paramMappingDict.count(source), 1u);
  const std::vector<ParamFieldInfo>& receivers = config.paramMappingDict.at(source);
  ASSERT_EQ(receivers.size(), 3u);
  EXPECT_EQ(receivers[0].fieldAccessPath, FieldAccessPath::field("Country"));
  EXPECT_TRUE(receivers[0].shouldPassInQuery);
  EXPECT_EQ(receivers[1].fieldAccessPath, FieldAccessPath::field("Region"));
  EXPECT_FALSE(receivers[1].shouldPassInQuery);
  EXPECT_EQ(receivers[2].fieldAccessPath, FieldAccessPath::compositeField("Ship", "country"));
  // A path of another case with the same link names is another source.
  EXPECT_EQ(config.paramMappingDict.count(FieldAccessPath::field("Address")), 0u);
}

TEST(LookupPassParamConfiguration, QueryValuesOnlyGainOrReplaceEntries) {
  LookupPassParamConfiguration config;
  const FieldAccessPath country = FieldAccessPath::field("Country");
  const FieldAccessPath tags = FieldAccessPath::field("Tags");
  config.setLookupParamValues(country, {"in"});
  config.setLookupParamValues(tags, {"1", "2"});
  config.setLookupParamValues(country, {"us"});
  // An empty text is still a value to send, so it makes an entry of its own.
  config.setLookupParamValues(FieldAccessPath::field("Note"), {""});

  const auto& values = config.getLookupParamValuesDict();
  // Four calls leave three entries, since the second call for the country replaces its list
  // instead of appending to it.
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values.at(country), std::vector<std::string>{"us"});
  EXPECT_EQ(values.at(tags), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(values.at(FieldAccessPath::field("Note")), std::vector<std::string>{""});
  EXPECT_TRUE(config.getParamValuesDict().empty());
}

TEST(LookupPassParamConfiguration, AFieldValueIsRequired) {
  LookupPassParamConfiguration config;
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { config.setParamValue(FieldAccessPath::field("x"), nullptr); }));
  // The failed call must not leave a null entry behind for readers of the map.
  EXPECT_TRUE(config.getParamValuesDict().empty());
}

TEST(LookupPassParamConfiguration, CopiesAreIndependent) {
  LookupPassParamConfiguration original;
  original.paramMappingDict[FieldAccessPath::field("Region")].push_back(
      ParamFieldInfo{FieldAccessPath::field("Area"), true});
  original.setLookupParamValues(FieldAccessPath::field("Area"), {"north"});

  // Changes made to the copy below, a replaced text and a cleared mapping, must not reach the
  // original. The last check shows that the copy did change, so the comparison is not trivially
  // true.
  LookupPassParamConfiguration copy = original;
  copy.setLookupParamValues(FieldAccessPath::field("Area"), {"south"});
  copy.paramMappingDict.clear();

  EXPECT_EQ(original.paramMappingDict.size(), 1u);
  EXPECT_EQ(original.getLookupParamValuesDict().at(FieldAccessPath::field("Area")),
            std::vector<std::string>{"north"});
  EXPECT_EQ(copy.getLookupParamValuesDict().at(FieldAccessPath::field("Area")), std::vector<std::string>{"south"});
}

}  // namespace
}  // namespace omcore
