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
  EXPECT_EQ(covered.size(), 14u);  // every case of the enum
}

TEST(MetaTableKeys, CaseNamesFollowTheDeclarationOrder) {
  EXPECT_STREQ(caseName(MetaTableKeys::Case::sectionList), "sectionList");
  EXPECT_STREQ(caseName(MetaTableKeys::Case::premisePortalInfo), "premisePortalInfo");
  EXPECT_EQ(static_cast<int>(MetaTableKeys::demouser("a", "b").kind()), 5);
  EXPECT_EQ(static_cast<int>(MetaTableKeys::premisePortalInfo().kind()), 13);
}

TEST(MetaTableKeys, TheSectionListKeyUsesOnlyTheAppsNames) {
  // An app rebuilt from a section list keeps its names: both address the same row.
  const Application light("owner1", "sales", "Sales");
  const Application rebuilt(light, "sales", "owner1", 9, "id-1", "Sales and more", ThemeInfo::default_(),
                            ApplicatioLayout::bottomBar, Language::defaultFor("sales", "owner1", "id-1"), Features(true));
  const EnvironmentInfo stage{Environment::stage, "u1"};
  EXPECT_EQ(MetaTableKeys::sectionList(rebuilt, stage).uniqueKey(), MetaTableKeys::sectionList(light, stage).uniqueKey());
  EXPECT_EQ(MetaTableKeys::sectionList(rebuilt, stage).uniqueKey(), "sections_v2_owner1_sales_stage_u1");
  // The keys compare as values, the app included.
  EXPECT_NE(MetaTableKeys::sectionList(rebuilt, stage), MetaTableKeys::sectionList(light, stage));
  // The same link name in another workspace is another row.
  EXPECT_NE(MetaTableKeys::sectionList(Application("owner2", "sales"), stage).uniqueKey(),
            MetaTableKeys::sectionList(light, stage).uniqueKey());
}

}  // namespace
}  // namespace omcore
