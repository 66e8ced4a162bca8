/*
 * Checks the JSON built from a chain of report levels and the fixed answers of the related-report
 * component. Small helpers make a parent in "parentapp", single levels and a whole hierarchy, so a
 * case lists only what differs. The model cases cover one level, several levels, and a missing
 * linked view at either end of the chain.
 */
#include "omcore/report/model/ReportHierarchy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/app/ReportInfo.h"

namespace omcore {
namespace {

std::shared_ptr<const ComponentProtocol> hierarchyTestParent() {
  return std::make_shared<const ReportInfo>(std::nullopt, "acme", "parentapp", "Parents", ComponentType::report,
                                            std::nullopt, std::nullopt, false, std::nullopt);
}

// Without otherApp the column has no application of its own, which makes linkedViewModel() fall
// back to the parent's "parentapp". Passing std::nullopt as the view makes a level that is counted
// but writes no keys.
ChildReportInfo hierarchyTestLevel(const char* record, const char* column, std::optional<std::string> view,
                                   const char* otherApp = nullptr) {
  Column c(column, column, ColumnType::multiselect, ColumnProperty::none(), true, true, ColumnAccessType::report);
  c.linkedView = std::move(view);
  if (otherApp) c.parentApplication = std::make_shared<const Application>("acme", otherApp);
  return ChildReportInfo(record, c);
}

ReportHierarchy hierarchyTestRoad(std::vector<ChildReportInfo> levels) {
  Record parent;
  parent.recordID = "p1";
  ReportHierarchy hierarchy(hierarchyTestParent(), parent);
  hierarchy.childReports = std::move(levels);
  return hierarchy;
}

// In the three-level case only level 2 names another application, so level 3 shows that the
// fallback goes to the parent and not to the level before it.
TEST(ReportHierarchy, LinkedViewModelByLevels) {
  struct Case {
    const char* name;
    std::vector<ChildReportInfo> levels;
    std::string expected;  // compact JSON; keys sorted by the comparison below
  };
  const std::vector<Case> cases = {
      {"one level",
       {hierarchyTestLevel("r1", "A", "ViewA")},
       R"({"basefieldlinkname":"A","destapplinkname":"parentapp","destrecordid":"r1","destviewlinkname":"ViewA","linklevelcount":1})"},
      {"three levels",
       {hierarchyTestLevel("r1", "A", "ViewA"), hierarchyTestLevel("r2", "B", "ViewB", "otherapp"),
        hierarchyTestLevel("r3", "C", "ViewC")},
       R"({"applinkname_level_1":"parentapp","applinkname_level_2":"otherapp","basefieldlinkname":"A","destapplinkname":"parentapp","destrecordid":"r3","destviewlinkname":"ViewC","linkedrecordid_level_1":"r1","linkedrecordid_level_2":"r2","linkingfieldlinkname_level_1":"B","linkingfieldlinkname_level_2":"C","linklevelcount":3,"viewlinkname_level_1":"ViewA","viewlinkname_level_2":"ViewB"})"},
      {"last level without linked view",
       {hierarchyTestLevel("r1", "A", "ViewA"), hierarchyTestLevel("r2", "B", std::nullopt)},
       R"({"applinkname_level_1":"parentapp","basefieldlinkname":"A","linkedrecordid_level_1":"r1","linklevelcount":2,"viewlinkname_level_1":"ViewA"})"},
      {"first level without linked view",
       {hierarchyTestLevel("r1", "A", std::nullopt), hierarchyTestLevel("r2", "B", "ViewB", "otherapp")},
       R"({"destapplinkname":"otherapp","destrecordid":"r2","destviewlinkname":"ViewB","linkingfieldlinkname_level_1":"B","linklevelcount":2})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model = hierarchyTestRoad(c.levels).linkedViewModel();
    ASSERT_TRUE(model);
    // Both sides are parsed into the same sorted JSON type, so the order in which the model writes
    // its keys has no effect.
    EXPECT_EQ(nlohmann::json::parse(model->dump()), nlohmann::json::parse(c.expected));
    // Checked separately because nlohmann compares numbers by value: 1 and 1.0 would be equal in
    // the comparison above.
    EXPECT_TRUE((*model)["linklevelcount"].is_number_integer());
  }
  // One level gives the count, the base field and three destination keys, 5 in all. Three levels
  // give the count, the base field, two linking fields, two numbered triples and the destination
  // triple: 1 + 1 + 2 + 6 + 3 = 13. The second check picks its case by index, so keep the
  // three-level case at position 1.
  EXPECT_EQ(hierarchyTestRoad({hierarchyTestLevel("r1", "A", "V")}).linkedViewModel()->size(), 5u);
  EXPECT_EQ(hierarchyTestRoad(cases[1].levels).linkedViewModel()->size(), 13u);
}

// An empty chain gives no object at all, not one with a count of 0, while the parent report and
// record stay readable.
TEST(ReportHierarchy, NoLevelsGiveNoModel) {
  const auto hierarchy = hierarchyTestRoad({});
  EXPECT_FALSE(hierarchy.linkedViewModel());
  EXPECT_EQ(hierarchy.parentRecord().recordID, "p1");
  EXPECT_EQ(hierarchy.parentReport()->linkName(), "Parents");
}

TEST(ChildReportParamenters, AlwaysAReportThatDoesNotNotify) {
  // The text arguments all differ, so two that were swapped in the constructor would show up in
  // the checks below.
  ChildReportParamenters child("acme", "app", "Child", "Child Report", "42", "Parent_Field", "sub-1",
                               EnvironmentInfo{Environment::stage, "u1"});
  EXPECT_EQ(child.type(), ComponentType::report);
  EXPECT_FALSE(child.notificationEnabled());
  EXPECT_EQ(child.workSpaceName(), "acme");
  EXPECT_EQ(child.appLinkName(), "app");
  child.setLinkName("Other");
  child.setDisplayName("Other Report");
  EXPECT_EQ(child.linkName(), "Other");
  EXPECT_EQ(child.displayName(), "Other Report");
  EXPECT_EQ(child.linkedRecordId, "42");
  EXPECT_EQ(child.baseFormFieldLinkName, "Parent_Field");
  EXPECT_EQ(child.subViewCompId, "sub-1");
  EXPECT_EQ(child.environmentInfo(), (EnvironmentInfo{Environment::stage, "u1"}));
  // No constructor argument feeds this value, so it stays empty until it is assigned directly.
  EXPECT_FALSE(child.appDisplayname());
}

}  // namespace
}  // namespace omcore
