/*
 * Pins the key texts, the numbering of the cases and the comparison of keys. The table-driven test
 * takes title, key, kind and text from the shared case list, and the others spell out single keys,
 * because rows already stored are found by exactly these texts.
 */
#include "omcore/storage/MetaTableKeys.h"

#include <gtest/gtest.h>

#include <set>

#include "testing/MetaTableKeyCases.h"

namespace omcore {
namespace {

TEST(MetaTableKeys, EveryCaseBuildsItsKeyText) {
  std::set<MetaTableKeys::Case> covered;
  for (const auto& [title, key, kind, text] : testing::metaTableKeyCases()) {
    SCOPED_TRACE(title);
    EXPECT_EQ(key.kind(), kind);
    EXPECT_EQ(key.uniqueKey(), text);
    covered.insert(kind);
  }
  // A set ignores repeated kinds, so several rows for one case cannot hide that another case has
  // none.
  EXPECT_EQ(covered.size(), 14u);  // every case of the enum
}

TEST(MetaTableKeys, CaseNamesFollowTheDeclarationOrder) {
  EXPECT_STREQ(caseName(MetaTableKeys::Case::sectionList), "sectionList");
  EXPECT_STREQ(caseName(MetaTableKeys::Case::premisePortalInfo), "premisePortalInfo");
  // kind() is the variant's index cast to the enum, so a case moved in only one of the two lists
  // changes what these numbers check.
  EXPECT_EQ(static_cast<int>(MetaTableKeys::demouser("a", "b").kind()), 5);
  EXPECT_EQ(static_cast<int>(MetaTableKeys::premisePortalInfo().kind()), 13);
}

TEST(MetaTableKeys, TheSectionListKeyHoldsOnlyNamesEnvironmentAndUser) {
  const EnvironmentInfo stage{Environment::stage, "u1"};
  const auto key = MetaTableKeys::sectionList("owner1", "sales", stage);
  EXPECT_EQ(key.uniqueKey(), "sections_v2_owner1_sales_stage_u1");
  const auto& payload = std::get<MetaTableKeys::SectionListCase>(key.value);
  EXPECT_EQ(payload.workSpaceName, "owner1");
  EXPECT_EQ(payload.appLinkName, "sales");
  EXPECT_EQ(payload.environmentInfo, stage);
  // The keys compare as values: names, environment and user.
  EXPECT_EQ(key, MetaTableKeys::sectionList("owner1", "sales", stage));
  EXPECT_NE(key, MetaTableKeys::sectionList("owner1", "sales", EnvironmentInfo{Environment::stage, "u2"}));
  EXPECT_NE(key, MetaTableKeys::sectionList("owner1", "sales", std::nullopt));
  // The same link name in another workspace is another row; the names are joined as they are.
  EXPECT_NE(MetaTableKeys::sectionList("owner2", "sales", stage).uniqueKey(), key.uniqueKey());
  // "a" with "b_c" would give this same text; the text alone does not tell where one name ends.
  EXPECT_EQ(MetaTableKeys::sectionList("a_b", "c", std::nullopt).uniqueKey(), "sections_v2_a_b_c");
}

}  // namespace
}  // namespace omcore
