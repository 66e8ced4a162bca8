/*
 * Checks the component value type, the defaults a descriptor inherits from `ComponentProtocol`,
 * the icon variant and the reading of map information from JSON. `app`, `orders` and `openUrl`
 * build the samples the component tests start from; these tests then change a copy and look at
 * both sides. The protocol tests need a fixture because the offline flag is read from its
 * `defaults()`. The map tests go through `readMap`, which parses a literal and lets the
 * constructor's errors reach the test.
 */
#include "omcore/app/Component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"
#include "testing/FilesTest.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

// The display name is the same for whatever names are passed, so finding "Sales App" shows that
// the held app was asked and not a light one built from the two names.
std::shared_ptr<const ApplicationProtocol> app(const std::string& owner = "acme", const std::string& link = "sales") {
  return std::make_shared<Application>(owner, link, std::string("Sales App"));
}

// Fills the environment and the titles as well, so that a copying constructor that loses the
// environment or the add title is noticed below.
Component orders() {
  return Component(app(), "orders", "Orders", ComponentType::form, true, ThemeColor::four,
                   EnvironmentInfo{Environment::stage, "demo1"}, std::string("Add order"), std::string("Edit order"));
}

// Only the query text varies, which lets a test recognise a value by its `queryString` alone.
ComponentOpenUrlInfo openUrl(const std::string& query) {
  return ComponentOpenUrlInfo(query, RecordInfo("1", "v"), std::nullopt, std::nullopt, false);
}

TEST(Component, FirstConstructorSetsTheNamedFieldsOnly) {
  Component c = orders();
  EXPECT_EQ(c.workSpaceName(), "acme");
  EXPECT_EQ(c.appLinkName(), "sales");
  EXPECT_EQ(c.appDisplayname(), "Sales App");
  // Three values are readable under two names each: the link name, the display name and the
  // notification flag. The pairs must agree, whichever name a caller uses.
  EXPECT_EQ(c.linkName(), "orders");
  EXPECT_EQ(c.componentLinkName(), "orders");
  EXPECT_EQ(c.displayName(), "Orders");
  EXPECT_EQ(c.componentName(), "Orders");
  EXPECT_EQ(c.type(), ComponentType::form);
  EXPECT_TRUE(c.notificationEnabled());
  EXPECT_TRUE(c.notificationFlag());
  EXPECT_EQ(c.applicationThemeColor(), ThemeColor::four);
  EXPECT_EQ(c.environmentInfo(), (EnvironmentInfo{Environment::stage, "demo1"}));
  EXPECT_EQ(c.addRecordTitle(), "Add order");
  EXPECT_EQ(c.editRecordTitle(), "Edit order");
  // This constructor takes no argument for these four, so they have to start out absent.
  EXPECT_FALSE(c.viewProperty());
  EXPECT_FALSE(c.calendarComponentInfo());
  EXPECT_FALSE(c.mapComponentInfo());
  EXPECT_FALSE(c.openUrlInfo());
}

TEST(Component, SecondAndThirdConstructors) {
  ComponentViewProperty view(true, ComponentIcon::icon(Icon("\uf07a", IconType::fontAwesome)), "c-77");
  Component withOpenUrl(app(), "list", "List", ComponentType::report, view, openUrl("a=1"), false, ThemeColor::two,
                        std::nullopt, std::nullopt, std::nullopt);
  // ASSERT ends the test here when the value is absent; EXPECT would go on and dereference an
  // empty optional.
  ASSERT_TRUE(withOpenUrl.viewProperty());
  EXPECT_TRUE(withOpenUrl.viewProperty()->isHidden);
  EXPECT_EQ(withOpenUrl.viewProperty()->componentID, "c-77");
  ASSERT_TRUE(withOpenUrl.openUrlInfo());
  EXPECT_EQ(withOpenUrl.openUrlInfo()->queryString, "a=1");
  EXPECT_FALSE(withOpenUrl.calendarComponentInfo());
  EXPECT_FALSE(withOpenUrl.mapComponentInfo());
  EXPECT_FALSE(withOpenUrl.notificationEnabled());

  // A fixed instant keeps the comparison below independent of the clock.
  const Date day(Date::TimePoint(std::chrono::milliseconds(1'600'000'000'000)));
  Component withMap(app(), "where", "Where", ComponentType::map, std::nullopt, CalendarComponentInfo{day},
                    MapComponentInfo(true, 5, 12.5, std::nullopt, MapUnit::KiloMeter), false, ThemeColor::one,
                    std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(withMap.viewProperty());
  EXPECT_FALSE(withMap.openUrlInfo());
  ASSERT_TRUE(withMap.calendarComponentInfo());
  EXPECT_EQ(withMap.calendarComponentInfo()->calendarDefaultDate, day);
  ASSERT_TRUE(withMap.mapComponentInfo());
  // One coordinate may be present without the other: the longitude was passed as absent and stays
  // absent beside 12.5.
  EXPECT_EQ(withMap.mapComponentInfo()->latitude, 12.5);
  EXPECT_EQ(withMap.mapComponentInfo()->longitude, std::nullopt);
  EXPECT_EQ(withMap.mapComponentInfo()->unit, MapUnit::KiloMeter);
}

TEST(Component, ANullApplicationIsRefused) {
  // The constructor itself throws, so no component with a null application comes into being.
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([] {
    Component(nullptr, "x", "X", ComponentType::form, false, ThemeColor::one, std::nullopt, std::nullopt, std::nullopt);
  }));
}

TEST(Component, CopyingConstructorsReplaceOneThing) {
  // Starts with open-URL information in place, so that the copies below have something to clear,
  // replace or keep.
  Component original(orders(), openUrl("q=1"));
  ASSERT_TRUE(original.openUrlInfo());

  // The type of the empty optional selects the constructor. A bare `std::nullopt` would not say
  // whether the open-URL information or the name is meant.
  Component cleared(original, std::optional<ComponentOpenUrlInfo>());
  EXPECT_FALSE(cleared.openUrlInfo()) << "an absent value clears the open-URL information";
  EXPECT_EQ(cleared.componentName(), "Orders");

  Component replaced(original, openUrl("q=2"));
  EXPECT_EQ(replaced.openUrlInfo()->queryString, "q=2");

  // Absence means the opposite here: a missing name keeps "Orders", whereas missing open-URL
  // information clears the old value.
  Component keptName(original, std::optional<std::string>());
  EXPECT_EQ(keptName.componentName(), "Orders");
  EXPECT_EQ(keptName.openUrlInfo()->queryString, "q=1");
  Component renamed(original, std::optional<std::string>("My orders"));
  EXPECT_EQ(renamed.componentName(), "My orders");
  EXPECT_EQ(renamed.displayName(), "My orders");
  // An empty text is still a present value, so it replaces the name instead of keeping it.
  Component emptyName(original, std::optional<std::string>(""));
  EXPECT_EQ(emptyName.componentName(), "");

  Component retyped(original, ComponentType::kanban);
  EXPECT_EQ(retyped.type(), ComponentType::kanban);
  EXPECT_EQ(retyped.componentName(), "Orders");
  EXPECT_EQ(retyped.addRecordTitle(), "Add order");
  EXPECT_EQ(retyped.environmentInfo(), original.environmentInfo());

  // Answers a new component and leaves the source alone: `original` still has no map information,
  // and the copy keeps the "q=1" it came with.
  Component mapped = detail::componentWithMapComponentInfo(
      original, MapComponentInfo(false, 1, std::nullopt, std::nullopt, MapUnit::Mile));
  ASSERT_TRUE(mapped.mapComponentInfo());
  EXPECT_EQ(mapped.mapComponentInfo()->unit, MapUnit::Mile);
  EXPECT_FALSE(original.mapComponentInfo());
  EXPECT_EQ(mapped.openUrlInfo()->queryString, "q=1");
}

TEST(Component, SettersChangeOnlyTheCopyTheyAreCalledOn) {
  Component original = orders();
  // The setters run on the copy only, and `original` is read afterwards to show that the two share
  // no state that a setter changes.
  Component copy = original;
  copy.setNotificationFlag(false);
  copy.setOpenUrlInfo(openUrl("x=y"));
  // Passing nothing to this setter removes the environment; it does not mean "leave unchanged".
  copy.setEnvironmentInfo(std::nullopt);
  EXPECT_TRUE(original.notificationFlag());
  EXPECT_FALSE(original.openUrlInfo());
  EXPECT_EQ(original.environmentInfo(), (EnvironmentInfo{Environment::stage, "demo1"}));
  EXPECT_FALSE(copy.notificationEnabled());
  EXPECT_EQ(copy.openUrlInfo()->queryString, "x=y");
  EXPECT_EQ(copy.environmentInfo(), std::nullopt);
  copy.setOpenUrlInfo(std::nullopt);
  EXPECT_FALSE(copy.openUrlInfo());
}

TEST(Component, TheAppsNamesAreReadFromTheApp) {
  // Uses names other than the defaults of `app`, so answers that merely repeated the usual sample
  // would fail.
  Component c(app("globex", "crm"), "leads", "Leads", ComponentType::report, false, ThemeColor::one, std::nullopt,
              std::nullopt, std::nullopt);
  EXPECT_EQ(c.workSpaceName(), "globex");
  EXPECT_EQ(c.appLinkName(), "crm");
  EXPECT_EQ(c.application()->appDisplayName(), "Sales App");
}

// A descriptor that supplies only the requirements, as the light descriptors of other subsystems do.
struct MinimalDescriptor final : ComponentProtocol {
  // The texts differ from one another, so a test can tell which method a value came from.
  std::string workSpaceName() const override { return "W"; }
  std::string appLinkName() const override { return "A"; }
  std::string linkName() const override { return "L"; }
  std::optional<std::string> appDisplayname() const override { return "Display"; }
  std::string displayName() const override { return "D"; }
  ComponentType type() const override { return ComponentType::page; }
  std::optional<ComponentOpenUrlInfo> openUrlInfo() const override { return std::nullopt; }
  std::optional<EnvironmentInfo> environmentInfo() const override { return std::nullopt; }
};

class ComponentProtocolDefaults : public testing::FilesTest {};

TEST_F(ComponentProtocolDefaults, ApplicationIsALightAppFromTheNames) {
  MinimalDescriptor descriptor;
  EXPECT_FALSE(descriptor.notificationEnabled());
  Application light = descriptor.application();
  // Equality with an app made from just the two names pins that the default puts nothing else into
  // it; the lines below spell out the values that follow.
  EXPECT_EQ(light, Application("W", "A"));
  EXPECT_EQ(light.workSpaceName(), "W");
  EXPECT_EQ(light.appLinkName(), "A");
  EXPECT_EQ(light.appDisplayName(), std::nullopt) << "the descriptor's display name is not used";
  EXPECT_EQ(light.foregroundColor(), "#ffffff");
  EXPECT_EQ(light.layout(), ApplicatioLayout::oneColumnCard);
  EXPECT_EQ(light.appType(), AppType::mintaraApp);

  // Through the interface a Component also answers the light app, not the one it holds.
  Component c = orders();
  // The static type decides the answer. `Component` has its own `application()` that gives a
  // pointer to the held app, while a call through the interface builds a light app by value and so
  // loses the display name.
  const ComponentProtocol& asProtocol = c;
  EXPECT_EQ(asProtocol.application().appDisplayName(), std::nullopt);
  EXPECT_EQ(c.application()->appDisplayName(), "Sales App");
}

TEST_F(ComponentProtocolDefaults, IsOfflineFollowsTheAppsFlag) {
  MinimalDescriptor descriptor;
  // A flag that was never stored counts as not offline.
  EXPECT_FALSE(descriptor.isOffline());
  // The key is the app link name, an underscore and the workspace name: "A" and "W" give "A_W".
  // Swapping the two would read another app's flag.
  defaults().set("A_W", true);
  EXPECT_TRUE(descriptor.isOffline());
  Component c = orders();
  // The flag set above belongs to "A_W" and has no effect on the app "sales" of "acme".
  EXPECT_FALSE(c.isOffline());
  defaults().set("sales_acme", true);
  EXPECT_TRUE(c.isOffline());
}

TEST(ComponentIcon, CasesAndPayloads) {
  auto glyph = ComponentIcon::icon(Icon("x", IconType::nucleoSolid));
  EXPECT_EQ(glyph.kind(), ComponentIcon::Case::icon);
  ASSERT_NE(glyph.getIf<ComponentIcon::Case::icon>(), nullptr);
  EXPECT_EQ(glyph.getIf<ComponentIcon::Case::icon>()->iconType, IconType::nucleoSolid);
  // Asking for a case that is not held gives a null pointer, so a caller has to test the result
  // before using it.
  EXPECT_EQ(glyph.getIf<ComponentIcon::Case::iconClass>(), nullptr);

  auto named = ComponentIcon::iconClass("fa-cart");
  EXPECT_EQ(named.kind(), ComponentIcon::Case::iconClass);
  EXPECT_EQ(*named.getIf<ComponentIcon::Case::iconClass>(), "fa-cart");
  EXPECT_EQ(ComponentIcon::assetIcon().kind(), ComponentIcon::Case::assetIcon);
}

MapComponentInfo readMap(const char* json) { return MapComponentInfo(JSONDictionary(JSON::parse(json))); }

TEST(MapComponentInfo, ReadsAllKeys) {
  // The longitude is given as text and still read as a number. The units go through the server's
  // code, where 2 is `KiloMeter`; as a raw value 2 would be `UnKnown`.
  MapComponentInfo map = readMap(R"({"latitude": 12.97, "longitude": "77.59", "radius": 2.5, "units": 2,
                                     "is_custom_location": true})");
  EXPECT_EQ(map.latitude, 12.97);
  EXPECT_EQ(map.longitude, 77.59);
  EXPECT_EQ(map.radius, 2.5);
  EXPECT_EQ(map.unit, MapUnit::KiloMeter);
  EXPECT_TRUE(map.isCustomLocation);
}

TEST(MapComponentInfo, RadiusIsReadAsAFloat) {
  MapComponentInfo map = readMap(R"({"radius": 0.1, "units": 1, "is_custom_location": false})");
  // 0.1 has no exact binary form, so passing through a float leaves about 0.1000000015, which
  // differs from the double 0.1. The 2.5 of the test above is exact in both widths and could not
  // show this.
  EXPECT_EQ(map.radius, static_cast<double>(0.1f));
  EXPECT_EQ(map.unit, MapUnit::Mile);
}

TEST(MapComponentInfo, CoordinatesAreOptional) {
  // Coordinates that are missing, null, not numeric or of the wrong JSON type all become absent
  // without an error. The rows also show three accepted forms of a false flag: the text "false", 0
  // and false.
  const char* cases[] = {
      R"({"radius": 1, "units": 3, "is_custom_location": "false"})",
      R"({"latitude": null, "longitude": "north", "radius": 1, "units": 3, "is_custom_location": 0})",
      R"({"latitude": [1], "longitude": {}, "radius": 1, "units": 3, "is_custom_location": false})",
  };
  for (const char* json : cases) {
    MapComponentInfo map = readMap(json);
    EXPECT_EQ(map.latitude, std::nullopt) << json;
    EXPECT_EQ(map.longitude, std::nullopt) << json;
    EXPECT_EQ(map.unit, MapUnit::UnKnown) << json;
    EXPECT_FALSE(map.isCustomLocation) << json;
  }
}

TEST(MapComponentInfo, ARequiredKeyThatFailsIsNamed) {
  struct Case {
    const char* json;
    const char* key;
  };
  // A whole number without a known unit is accepted elsewhere as `UnKnown`, but 1.5 and "km" are
  // errors. The flag likewise refuses "yes" and 2. The last row lacks all three required keys and
  // expects "radius", which fixes that key as the first to be reported.
  const std::vector<Case> cases = {
      {R"({"units": 1, "is_custom_location": true})", "radius"},
      {R"({"radius": "wide", "units": 1, "is_custom_location": true})", "radius"},
      {R"({"radius": 1, "is_custom_location": true})", "units"},
      {R"({"radius": 1, "units": 1.5, "is_custom_location": true})", "units"},
      {R"({"radius": 1, "units": "km", "is_custom_location": true})", "units"},
      {R"({"radius": 1, "units": 1})", "is_custom_location"},
      {R"({"radius": 1, "units": 1, "is_custom_location": "yes"})", "is_custom_location"},
      {R"({"radius": 1, "units": 1, "is_custom_location": 2})", "is_custom_location"},
      {R"({})", "radius"},
  };
  for (const auto& c : cases) {
    try {
      readMap(c.json);
      // Without this line, a row that is read without an error would pass unnoticed.
      ADD_FAILURE() << "no error for " << c.json;
    } catch (const Error& error) {
      EXPECT_EQ(error, ParsingError::valueNotFound(c.key)) << c.json;
    }
  }
}

}  // namespace
}  // namespace omcore
