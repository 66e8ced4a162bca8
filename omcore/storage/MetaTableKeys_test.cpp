#include "omcore/storage/MetaTableKeys.h"

#include <gtest/gtest.h>

#include <set>

#include "omcore/storage/StorageFixture_test.h"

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

}  // namespace
}  // namespace omcore
