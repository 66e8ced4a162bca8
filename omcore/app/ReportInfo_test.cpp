/*
 * Exercises the report, page and form descriptors and the query string reader. The fixture points
 * the main bundle at a folder of its own, so each test decides which owner and app the host's file
 * offers, and it resets the shared constants whenever that file or folder changes. The descriptor
 * tests then cover where names come from, what is refused, how a report becomes a component and a
 * component a page, and that copies are separate values. The query string test is table-driven and
 * needs no fixture.
 */
#include "omcore/app/ReportInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/app/Application.h"
#include "omcore/app/FormInfo.h"
#include "omcore/core/AppConstants.h"
#include "omcore/core/ConfigurationError.h"
#include "omcore/core/internal/AppConstantsReset.h"
#include "omcore/platform/Bundle.h"
#include "omcore/platform/PropertyList.h"
#include "testing/TempDir.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

/// Points the main bundle at a folder of the test's own, where "OMAppInfo.plist" may be written.
class DescriptorTest : public ::testing::Test {
 protected:
  // The reset follows the change of folder, so names looked up from here on come from this test's
  // folder and not from an earlier one.
  void SetUp() override {
    Bundle::main().setResourceDirectory(resources.path());
    detail::resetAppConstantsShared();
  }
  void TearDown() override {
    detail::resetAppConstantsShared();
    // "gone" is never created here, so after the test the main bundle points at a folder without
    // an info file.
    Bundle::main().setResourceDirectory(resources.path() / "gone");
  }
  // Replaces the whole file, so a key left out of `entries` is missing even if an earlier call
  // wrote it. The assertion returns only from this helper; the calling test goes on after a
  // failure.
  void writeInfo(PropertyValue::Dictionary entries) {
    ASSERT_EQ(writePropertyList(resources.path() / "OMAppInfo.plist", PropertyValue(std::move(entries)),
                                PropertyListFormat::xml),
              std::nullopt);
    // Without this reset a second call within one test could still be answered with the names of
    // the first file.
    detail::resetAppConstantsShared();
  }

  // Fixed values for all but the three arguments the tests vary. A display name of `std::nullopt`
  // has to be passed explicitly, since leaving it out gives "Orders report".
  static ReportInfo report(std::optional<std::string> owner, std::optional<std::string> app,
                           std::optional<std::string> displayName = "Orders report") {
    return ReportInfo(std::nullopt, std::move(owner), std::move(app), "orders_report", ComponentType::kanban, "Sales",
                      std::move(displayName), true, EnvironmentInfo{Environment::stage, "7"});
  }

  // GoogleTest creates a new fixture object for each test, so a file written by one test is not in
  // the folder of the next.
  testing::TempDir resources;
};

// The query text is what tells one value from another in the tests; the record is always "42",
// which the form test reads back.
ComponentOpenUrlInfo reportOpenUrl(std::string query) {
  return ComponentOpenUrlInfo(std::move(query), RecordInfo("42", "all_orders"), std::nullopt, "enc", true);
}

// The file's names differ from the caller's, so a mixed pair such as "acme" with "file-app" would
// show. The row with an empty owner proves that empty counts as absent and that the usable "sales"
// is dropped with it.
TEST_F(DescriptorTest, OwnerAndAppComeBothFromTheCallerOrBothFromTheFile) {
  writeInfo({{"AppOwnerName", "file-owner"}, {"AppLinkName", "file-app"}});
  struct Case {
    std::optional<std::string> owner;
    std::optional<std::string> app;
    std::string expectedOwner;
    std::string expectedApp;
  };
  const std::vector<Case> cases = {
      {"acme", "sales", "acme", "sales"},
      {"acme", std::nullopt, "file-owner", "file-app"},
      {std::nullopt, "sales", "file-owner", "file-app"},
      {std::nullopt, std::nullopt, "file-owner", "file-app"},
      {"", "sales", "file-owner", "file-app"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.owner.value_or("<none>") + "/" + c.app.value_or("<none>"));
    const auto info = report(c.owner, c.app);
    EXPECT_EQ(info.workSpaceName(), c.expectedOwner);
    EXPECT_EQ(info.appLinkName(), c.expectedApp);
    const PageInfo page(c.owner, c.app, "home");
    EXPECT_EQ(page.workSpaceName(), c.expectedOwner);
    EXPECT_EQ(page.appLinkName(), c.expectedApp);
    // The form descriptor takes the app link name before its owner.
    const FormInfo form("new_order", "New order", c.app, c.owner, std::nullopt, std::nullopt);
    EXPECT_EQ(form.workSpaceName(), c.expectedOwner);
    EXPECT_EQ(form.appLinkName(), c.expectedApp);
  }
}

// Four states of the host's file that cannot supply a pair: no file, the app missing, the owner
// missing, and the owner empty.
TEST_F(DescriptorTest, WithoutUsableNamesNoDescriptorIsMade) {
  const std::vector<std::optional<PropertyValue::Dictionary>> files = {
      std::nullopt,
      PropertyValue::Dictionary{{"AppOwnerName", "file-owner"}},
      PropertyValue::Dictionary{{"AppLinkName", "file-app"}},
      PropertyValue::Dictionary{{"AppOwnerName", ""}, {"AppLinkName", "file-app"}},
  };
  for (const auto& file : files) {
    // The entry without a file has to come first: nothing removes a file once written, so later
    // entries would otherwise leave theirs behind for it.
    if (file) writeInfo(*file);
    try {
      // The caller's "acme" is half a pair. With the file that holds only an owner, an app is
      // still missing; with the one that holds only an app, "acme" must not be used to complete
      // it.
      report("acme", std::nullopt);
      ADD_FAILURE() << "a report descriptor was made";
    } catch (const Error& error) {
      EXPECT_EQ(error, ConfigurationError("App Owner and App Link name cannot be nil"));
    }
    // Here the caller supplies the other half, the app, and the page constructor must refuse in
    // the same way.
    EXPECT_TRUE(testing::throwsErrorOf<ConfigurationError>([] { PageInfo(std::nullopt, "sales", "home"); }));
    try {
      FormInfo("new_order", "New order", std::nullopt, "acme", std::nullopt, std::nullopt);
      ADD_FAILURE() << "a form descriptor was made";
    } catch (const Error& error) {
      EXPECT_EQ(error, ConfigurationError("App Owner and App Link name cannot be nil"));
    }
  }
  // Names given by the caller need no file at all.
  EXPECT_EQ(report("acme", "sales").workSpaceName(), "acme");
}

// No info file is written, so the names given by the caller have to be enough.
TEST_F(DescriptorTest, ReportFieldsAndDisplayName) {
  const ReportInfo info(reportOpenUrl("a=1"), "acme", "sales", "orders_report", ComponentType::calendar, "Sales", std::nullopt,
                        true, EnvironmentInfo{Environment::development, std::nullopt});
  EXPECT_EQ(info.linkName(), "orders_report");
  // The display name was passed as `std::nullopt`, so the link name stands in for it.
  EXPECT_EQ(info.displayName(), "orders_report");
  EXPECT_EQ(info.type(), ComponentType::calendar);
  EXPECT_EQ(info.appDisplayname(), "Sales");
  EXPECT_TRUE(info.notificationEnabled());
  EXPECT_EQ(info.environmentInfo(), (EnvironmentInfo{Environment::development, std::nullopt}));
  ASSERT_TRUE(info.openUrlInfo());
  EXPECT_EQ(info.openUrlInfo()->queryString, "a=1");
  // An empty display name is present, so it does not fall back to "orders_report".
  EXPECT_EQ(report("acme", "sales", "").displayName(), "");
  // The light app every component-like descriptor offers.
  EXPECT_EQ(info.application().workSpaceName(), "acme");
  // The application offered through the component interface carries no display name even though
  // the report has "Sales"; the one built by `component()` does carry it, as the next test shows.
  EXPECT_EQ(info.application().appDisplayName(), std::nullopt);
}

// Two components are taken from one report and the first is changed; the second must keep the
// notification flag and query it was built with.
TEST_F(DescriptorTest, ComponentIsBuiltAfreshOnEveryRead) {
  const ReportInfo info(reportOpenUrl("x=1"), "acme", "sales", "orders_report", ComponentType::map, "Sales", "Orders",
                        true, EnvironmentInfo{Environment::stage, "7"});
  auto first = info.component();
  const auto second = info.component();
  first.setNotificationFlag(false);
  first.setOpenUrlInfo(std::nullopt);
  EXPECT_TRUE(second.notificationFlag());
  ASSERT_TRUE(second.openUrlInfo());
  EXPECT_EQ(second.openUrlInfo()->queryString, "x=1");
  // Compares pointers: each component has an application object of its own, even though both
  // describe the same app.
  EXPECT_NE(first.application(), second.application());

  EXPECT_EQ(second.componentLinkName(), "orders_report");
  EXPECT_EQ(second.componentName(), "Orders");
  EXPECT_EQ(second.type(), ComponentType::map);
  EXPECT_EQ(second.applicationThemeColor(), ThemeColor::one);
  EXPECT_EQ(second.environmentInfo(), (EnvironmentInfo{Environment::stage, "7"}));
  EXPECT_FALSE(second.viewProperty());
  EXPECT_FALSE(second.addRecordTitle());
  EXPECT_FALSE(second.editRecordTitle());
  // The component hands its application out through a more general type, so a cast is needed to
  // reach the colour, layout and app type.
  const auto* app = dynamic_cast<const Application*>(second.application().get());
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(*app, Application("acme", "sales", "Sales"));
  EXPECT_EQ(app->foregroundColor(), "#ffffff");
  EXPECT_EQ(app->layout(), ApplicatioLayout::oneColumnCard);
  EXPECT_EQ(app->appType(), AppType::mintaraApp);
}

// The source is deliberately of kind `form` with notifications on, the two properties a page must
// not take over, while everything else has to arrive.
TEST_F(DescriptorTest, PageFromAComponentIsAlwaysAPageWithoutNotifications) {
  const ReportInfo form(reportOpenUrl("q=1"), "acme", "sales", "new_order", ComponentType::form, "Sales", "New order", true,
                        EnvironmentInfo{Environment::stage, std::nullopt});
  // The data takes two steps, from report to component and from component to page, so a field lost
  // in either one fails below.
  const PageInfo page(form.component());
  EXPECT_EQ(page.type(), ComponentType::page);
  EXPECT_FALSE(page.notificationEnabled());
  EXPECT_EQ(page.workSpaceName(), "acme");
  EXPECT_EQ(page.appLinkName(), "sales");
  EXPECT_EQ(page.linkName(), "new_order");
  EXPECT_EQ(page.displayName(), "New order");
  EXPECT_EQ(page.appDisplayname(), "Sales");
  EXPECT_EQ(page.environmentInfo(), (EnvironmentInfo{Environment::stage, std::nullopt}));
  ASSERT_TRUE(page.openUrlInfo());
  EXPECT_EQ(page.openUrlInfo()->queryString, "q=1");
}

// The constructor takes the app link name before the owner, so swapping "sales" and "acme" would
// show in the two name checks.
TEST_F(DescriptorTest, FormFieldsAndSetters) {
  const FormInfo info("new_order", "New order", "sales", "acme", reportOpenUrl("Name=Ann"),
                      EnvironmentInfo{Environment::stage, "7"});
  EXPECT_EQ(info.linkName(), "new_order");
  EXPECT_EQ(info.displayName(), "New order");
  EXPECT_EQ(info.workSpaceName(), "acme");
  EXPECT_EQ(info.appLinkName(), "sales");
  EXPECT_EQ(info.appDisplayname(), std::nullopt);
  EXPECT_EQ(info.type(), ComponentType::form);
  EXPECT_FALSE(info.notificationEnabled());
  EXPECT_EQ(info.environmentInfo(), (EnvironmentInfo{Environment::stage, "7"}));
  ASSERT_TRUE(info.openUrlInfo());
  EXPECT_EQ(info.openUrlInfo()->queryString, "Name=Ann");
  ASSERT_TRUE(info.openUrlInfo()->recordInfo);
  EXPECT_EQ(info.openUrlInfo()->recordInfo->recordID, "42");
  // Through the component interface, as every service that takes a component reads it.
  const ComponentProtocol& component = info;
  EXPECT_EQ(component.type(), ComponentType::form);
  EXPECT_FALSE(component.notificationEnabled());
  EXPECT_EQ(component.application().workSpaceName(), "acme");

  // Every setter is applied to a copy, which lets the last checks prove that the original shares
  // nothing with it.
  FormInfo copy = info;
  copy.setLinkName("edit_order");
  copy.setDisplayName("Edit order");
  copy.setWorkSpaceName("other");
  copy.setAppLinkName("crm");
  copy.setAppDisplayname("CRM");
  copy.setOpenUrlInfo(std::nullopt);
  EXPECT_EQ(copy.linkName(), "edit_order");
  EXPECT_EQ(copy.displayName(), "Edit order");
  EXPECT_EQ(copy.workSpaceName(), "other");
  EXPECT_EQ(copy.appLinkName(), "crm");
  EXPECT_EQ(copy.appDisplayname(), "CRM");
  EXPECT_FALSE(copy.openUrlInfo());
  // Changing the names and clearing the open-URL extras leaves the kind alone.
  EXPECT_EQ(copy.type(), ComponentType::form);
  // The original is a separate value.
  EXPECT_EQ(info.linkName(), "new_order");
  EXPECT_TRUE(info.openUrlInfo());
  EXPECT_EQ(info.appDisplayname(), std::nullopt);
}

// Only the three names are given, so the checks that follow show the defaults of everything else.
TEST_F(DescriptorTest, PageDefaultsAndSetters) {
  PageInfo page("acme", "sales", "home");
  EXPECT_EQ(page.type(), ComponentType::page);
  EXPECT_EQ(page.displayName(), "");
  EXPECT_EQ(page.appDisplayname(), std::nullopt);
  EXPECT_FALSE(page.openUrlInfo());
  EXPECT_EQ(page.environmentInfo(), std::nullopt);

  PageInfo copy = page;
  copy.setDisplayName("Home");
  // A page's kind is only a default and can be replaced; a report has no such setter.
  copy.setType(ComponentType::htmlPage);
  copy.setLinkName("start");
  copy.setAppDisplayname("Sales");
  copy.setWorkSpaceName("other");
  copy.setAppLinkName("crm");
  copy.setOpenUrlInfo(reportOpenUrl("z=1"));
  EXPECT_EQ(copy.displayName(), "Home");
  EXPECT_EQ(copy.type(), ComponentType::htmlPage);
  EXPECT_EQ(copy.linkName(), "start");
  EXPECT_EQ(copy.appDisplayname(), "Sales");
  EXPECT_EQ(copy.workSpaceName(), "other");
  EXPECT_EQ(copy.appLinkName(), "crm");
  EXPECT_TRUE(copy.openUrlInfo());
  // The original is a separate value.
  EXPECT_EQ(page.displayName(), "");
  EXPECT_EQ(page.linkName(), "home");
}

// A plain `TEST` is enough because the function is static and reads neither a descriptor nor the
// host's file.
TEST(ParamsForQueryString, ReadsTheQueryItemsWithValues) {
  using Items = std::vector<URLQueryItem>;
  using Map = std::map<std::string, std::string>;
  // `items` is the ordered list with duplicates and `map` is the view by name. For "a=1&a=2" the
  // list keeps both entries while the map holds only "2".
  struct Case {
    std::string query;
    Items items;
    Map map;
  };
  // The rows cover text that passes the first read, text that passes only once escaped, and text
  // that yields nothing. In "a=1=2&b" the name ends at the first "=", so the value is "1=2", and
  // "b" is dropped for having no value.
  const std::vector<Case> cases = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}, {{"a", "1"}, {"b", "2"}}},
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}, {{"a", "2"}}},
      {"a=1&flag", {{"a", "1"}}, {{"a", "1"}}},
      {"a=", {{"a", ""}}, {{"a", ""}}},
      {"name=first last", {{"name", "first last"}}, {{"name", "first last"}}},
      {"q=%41B", {{"q", "AB"}}, {{"q", "AB"}}},
      // A bad escape fails the first read; escaped, the "%" comes back as it was written.
      {"q=50%&r=\"x\"", {{"q", "50%"}, {"r", "\"x\""}}, {{"q", "50%"}, {"r", "\"x\""}}},
      {"city=K\xC3\xB6ln", {{"city", "K\xC3\xB6ln"}}, {{"city", "K\xC3\xB6ln"}}},
      {"a=1=2&b", {{"a", "1=2"}}, {{"a", "1=2"}}},
      {"", {}, {}},
      {"flag", {}, {}},
      // Not UTF-8: neither read works.
      {std::string("a=\xff"), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto parameters = ReportInfo::paramsForQueryString(c.query);
    EXPECT_EQ(parameters.queryItems(), c.items);
    Map map;
    for (const auto& [name, item] : parameters.queryParamsDict()) map[name] = item.value.value_or("<none>");
    EXPECT_EQ(map, c.map);
  }
}

}  // namespace
}  // namespace omcore
