/*
 * Checks how element attributes become component infos, iframes and heights, and how a component
 * info finds its cached pivot component. Most tests are tables: an HTML snippet is parsed into a
 * real element, passed to the method and compared with an expected value, which for components is
 * a one-line summary. Component tests need a shared SDKManager because the code under test asks it
 * for the platform URL. Cache tests need the database tables and a stored section list instead,
 * while the iframe and suffix tests run without a fixture.
 */
#include "omcore/page/html/HtmlParserUtil.h"

#include <gtest/gtest.h>

#include <clocale>

#include <string>
#include <vector>

#include "omcore/core/SDKManager.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

// The snippet needs no closing tags, since the HTML reader closes what is open at the end of the
// text. It must hold at least one element, or at(0) throws.
std::shared_ptr<DOMElement> firstBodyElement(const std::string& html) {
  return HTMLReader::parse("<body>" + html)->body()->children().at(0);
}

std::string describeHeight(const std::optional<double>& height) {
  if (!height) return "-";
  std::string text = std::to_string(*height);
  // std::to_string writes six decimals, so 400 arrives as "400.000000". Erasing the trailing zeros
  // stops at the point, which keeps the zeros of 400 itself, and the next line drops the point.
  // 16.666667 passes through unchanged.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string describeKind(ComponentInfo::PredictedComponentType type) {
  using P = ComponentInfo::PredictedComponentType;
  switch (type) {
    case P::form: return "form";
    case P::report: return "report";
    case P::unknown: return "unknown";
    // Keeps a kind that the expected lines do not mention visible as a mismatch.
    default: return "other";
  }
}

// Owner/app, kind, link name, query, record, inline height, name: one line per component.
std::string describeComponent(const std::optional<ComponentInfo>& info) {
  // Absent values get their own marks, so they differ from empty ones: a missing query prints
  // "<nil>", while the empty one component() passes on prints nothing after the "?". A record
  // prints as its id and view, such as "42@All".
  if (!info) return "none";
  std::string record = info->recordEditInfo ? info->recordEditInfo->recordID + "@" + info->recordEditInfo->viewLinkName : "-";
  return info->applicationInfo.applicationOwnerName + "/" + info->applicationInfo.applicationLinkName + " " +
         describeKind(info->predictedComponentType) + ":" + info->componentLinkName + " ?" + info->queryString.value_or("<nil>") +
         " record=" + record + " height=" + describeHeight(info->inlineComponentHeight) + " name=" + info->name.value_or("-");
}

class HtmlParserUtilTest : public ::testing::Test {
 protected:
  // The manager is shared by the whole process, so it is set before each test and cleared
  // afterwards to keep it from reaching other tests.
  void SetUp() override { SDKManager::setShared(std::make_shared<SDKManager>(host)); }
  void TearDown() override { SDKManager::setShared(nullptr); }
  std::shared_ptr<testing::TestFrameworkDelegate> host = std::make_shared<testing::TestFrameworkDelegate>();
  // Owner first, then app: the expected lines start with "home/main" unless the element names both
  // itself.
  const Application application{"home", "main"};
};

struct ComponentCase {
  std::string element;
  std::string expected;
};

// Each row goes through the HTML reader first, so "&amp;" in params has become "&" before
// component() puts it into the link.
TEST_F(HtmlParserUtilTest, ReadsEmbeddedComponents) {
  const std::vector<ComponentCase> cases = {
      // formLinkName wins over viewLinkName, viewLinkName over reportLinkName.
      {"<div formLinkName=F viewLinkName=V reportLinkName=R>", "home/main form:F ? record=- height=- name=-"},
      {"<div viewLinkName=V reportLinkName=R>", "home/main report:V ? record=- height=- name=-"},
      {"<div reportLinkName=R>", "home/main report:R ? record=- height=- name=-"},
      {"<div class=x>", "home/main unknown: ? record=- height=- name=-"},
      // Owner and app from the element only when both are set.
      {"<div formLinkName=F appLinkName=crm sharedBy=acme>", "acme/crm form:F ? record=- height=- name=-"},
      {"<div formLinkName=F appLinkName=crm>", "home/main form:F ? record=- height=- name=-"},
      {"<div formLinkName=F sharedBy=acme>", "home/main form:F ? record=- height=- name=-"},
      // Names are read without regard to case; "name" and "params" carried.
      {"<div FORMLINKNAME=F PARAMS='a=1&amp;b=2' NAME=card>", "home/main form:F ?a=1&b=2 record=- height=- name=card"},
      // The record the link names.
      {"<div formLinkName=F params='recLinkID=42&amp;viewLinkName=All'>",
       "home/main form:F ?recLinkID=42&viewLinkName=All record=42@All height=- name=-"},
      {"<div viewLinkName=V params='recLinkID=7'>", "home/main report:V ?recLinkID=7 record=- height=- name=-"},
      {"<div viewLinkName=V sharedBy=acme appLinkName=crm params='recLinkID=7&amp;viewLinkName=Open'>",
       "acme/crm report:V ?recLinkID=7&viewLinkName=Open record=7@Open height=- name=-"},
      // Inline heights: points become pixels at 4/3; no unit or px is pixels; anything else none.
      {"<div formLinkName=F om_mobileViewHeight=300pt>", "home/main form:F ? record=- height=400 name=-"},
      {"<div formLinkName=F om_mobileviewheight=300px>", "home/main form:F ? record=- height=300 name=-"},
      {"<div formLinkName=F OM_MOBILEVIEWHEIGHT=300>", "home/main form:F ? record=- height=300 name=-"},
      {"<div formLinkName=F om_mobileViewHeight=12.5pt>", "home/main form:F ? record=- height=16.666667 name=-"},
      {"<div formLinkName=F om_mobileViewHeight=auto>", "home/main form:F ? record=- height=- name=-"},
      {"<div formLinkName=F om_mobileViewHeight=50%>", "home/main form:F ? record=- height=- name=-"},
      {"<div formLinkName=F om_mobileViewHeight=' 300'>", "home/main form:F ? record=- height=- name=-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // The temporary pointer keeps the element alive until the end of this statement, which is long
    // enough because the summary is a string of its own.
    EXPECT_EQ(describeComponent(HtmlParserUtil::component(*firstBodyElement(c.element), application)), c.expected);
  }
}

TEST_F(HtmlParserUtilTest, AnElementWithoutAttributesEmbedsNothing) {
  EXPECT_EQ(HtmlParserUtil::component(*firstBodyElement("<div>"), application), std::nullopt);
  auto info = HtmlParserUtil::component(*firstBodyElement("<div formLinkName=F>"), application);
  // Asserts rather than expects, because the lines below dereference the value.
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type.kind(), ComponentInfo::Type::Case::component);
  EXPECT_FALSE(info->isToRetainQuery);
  EXPECT_EQ(info->nextUrlInfo.has_value(), false);
  EXPECT_EQ(info->environmentInfo, std::nullopt);
}

TEST_F(HtmlParserUtilTest, HeightsAreReadInTheCLocaleWhatever_TheProcessLocale) {
  // A comma locale must not make "12,5" a number nor "12.5" something else.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, since a later setlocale call may overwrite the text the pointer refers to.
  const std::string saved = old ? old : "C";
  // A failed switch returns null and leaves the locale as it was, so the two checks below hold
  // either way.
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(HtmlParserUtil::heightNumber("12.5px"), 12.5);
  EXPECT_EQ(HtmlParserUtil::heightNumber("12,5px"), std::nullopt);
  // Restored before the table runs. The checks above are EXPECTs, which do not leave the test on
  // failure, so this line is still reached.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; checked in the C locale only";
  // "300 px" fails because removing the unit leaves "300 " with an unread space, and "12pxpt"
  // because only "pt" is removed and "px" remains.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"300", 300}, {"300px", 300}, {"300pt", 300}, {"0", 0},       {"", std::nullopt},
      {"auto", std::nullopt}, {"50%", std::nullopt}, {"1e3", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"300 px", std::nullopt}, {"px", std::nullopt}, {"12pxpt", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(HtmlParserUtil::heightNumber(text), expected);
  }
}

// Runs without a shared manager, as iframe() reads nothing but the element's attributes.
TEST(HtmlParserUtilIframe, ReadsNameSourceAndHeight) {
  struct Case {
    std::string element;
    std::string name, source;
    std::optional<Iframe::HeightValue> height;
  };
  using H = Iframe::HeightValue;
  const std::vector<Case> cases = {
      {"<iframe name=n src=s height=300pt>", "n", "s", H::point(300)},
      {"<iframe src=s height=300px>", "", "s", H::pixel(300)},
      {"<iframe src=s height=300>", "", "s", H::pixel(300)},
      {"<iframe src=s height=50%>", "", "s", std::nullopt},
      {"<iframe src=s height=auto>", "", "s", std::nullopt},
      // An empty height falls back to the inline height, read with its exact (lower-case) key.
      {"<iframe src=s height='' om_mobileViewHeight=120pt>", "", "s", H::point(120)},
      {"<iframe src=s om_mobileviewheight=90>", "", "s", H::pixel(90)},
      {"<iframe src=s height=10px om_mobileviewheight=120pt>", "", "s", H::pixel(10)},
      {"<iframe>", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // Compares whole iframes, so the unit counts as well as the number: 300 points and 300 pixels
    // are different heights.
    EXPECT_EQ(HtmlParserUtil::iframe(*firstBodyElement(c.element)), Iframe(c.name, c.source, c.height));
  }
}

// In the last row "12pxpt" ends with both "xpt" and "pt". List order decides, so "xpt" goes and
// "12p" is left.
TEST(HtmlParserUtilSuffix, DeletesTheFirstSuffixThatMatches) {
  const std::vector<std::string> units{"px", "pt"};
  struct Case {
    std::vector<std::string> suffixes;
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {units, "12pxpt", "12px"}, {units, "12ptpx", "12pt"}, {units, "12px", "12"}, {units, "12", "12"},
      {units, "px", ""},         {{}, "12px", "12px"},      {{"xpt", "pt"}, "12pxpt", "12p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlParserUtil::deletingSuffix(c.suffixes, c.text), c.expected) << c.text;
  }
}

// The cached pivot components an embedded component names.
class HtmlParserUtilCacheTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    // The base fixture's setup has to be called by hand because this override replaces it. The
    // tables must exist before storeSections() writes, hence the wait.
    StorageTest::SetUp();
    testing::await(DBManager::shared()->createTables());
  }
  // A failed ASSERT leaves only this helper and not the test that called it. The key uses the same
  // owner and app as named(), so the lookup reads what is stored here.
  static void storeSections(const std::string& text, const std::optional<EnvironmentInfo>& environment) {
    ASSERT_TRUE(DBManager::shared()->updateMeta(Data(text.begin(), text.end()),
                                                MetaTableKeys::sectionList("acme", "crm", environment)));
  }
  // Only the link name and the environment vary, since together with the fixed owner and app they
  // are all the lookup uses.
  static ComponentInfo named(std::string linkName, std::optional<EnvironmentInfo> environment = std::nullopt) {
    return ComponentInfo("crm", "acme", std::move(linkName), std::nullopt, std::nullopt, std::nullopt,
                         ComponentInfo::Type::component(), ComponentInfo::PredictedComponentType::report, false,
                         std::nullopt, std::move(environment), std::nullopt);
  }
};

TEST_F(HtmlParserUtilCacheTest, FindsOnlyPivotComponentsOfThatLinkName) {
  // Has to stay ahead of storeSections(), as it checks the lookup against an empty cache.
  EXPECT_EQ(HtmlParserUtil::component(named("Sales_Pivot")), std::nullopt);  // nothing cached
  // Three components are called Sales_Pivot. The one in s1 is no pivot, "Sales chart" in s2 is
  // returned, and "Second" shows that the search stops at the first hit.
  storeSections(R"({"code":3000,"sections":[
      {"link_name":"s1","display_name":"S1","components":[
        {"type":2,"report_type":9,"link_name":"Sales_Pivot","display_name":"Plain report"},
        {"type":2,"report_type":9,"link_name":"List","display_name":"List"}]},
      {"link_name":"s2","display_name":"S2","components":[
        {"type":2,"report_type":8,"link_name":"Sales_Pivot","display_name":"Sales chart"},
        {"type":2,"report_type":7,"link_name":"Stock_Pivot","display_name":"Stock table"},
        {"type":2,"report_type":7,"link_name":"Sales_Pivot","display_name":"Second"}]}]})",
                std::nullopt);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Sales_Pivot", "Sales chart"},  // a report of the same name comes first and is passed over
      {"Stock_Pivot", "Stock table"},
      {"List", "-"},
      {"sales_pivot", "-"},  // exact comparison
      {"Missing", "-"},
  };
  for (const auto& [linkName, expected] : cases) {
    SCOPED_TRACE(linkName);
    auto found = HtmlParserUtil::component(named(linkName));
    // Compares display names, because the link name alone could not tell the three Sales_Pivot
    // entries apart; "-" stands for nothing found.
    EXPECT_EQ(found ? found->componentName() : "-", expected);
  }
  // Another environment has its own cached list.
  EXPECT_EQ(HtmlParserUtil::component(named("Sales_Pivot", EnvironmentInfo{Environment::stage, std::nullopt})),
            std::nullopt);
}

}  // namespace
}  // namespace omcore
