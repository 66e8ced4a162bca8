/*
 * Checks which components come out of a reply, in which order, and which error is thrown when the
 * reply as a whole is unusable. The cases go through the small parse helper, which pairs a literal
 * reply with a list of link names, and linkNames reduces the result to what the order checks
 * compare. Each odd entry sits beside good ones, so a test also shows that skipping one leaves the
 * others alone.
 */
#include "omcore/app/ComponentsParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/app/SectionListError.h"
#include "omcore/core/Parser.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// Fails the build, not a test run, if the parser stops meeting the Parser concept.
static_assert(Parser<ComponentsParser>);

// One shared application for all the tests, so a test can check that a component hands back this
// one.
const auto crmApp = std::make_shared<const Application>("acme", "crm");

std::vector<Component> parse(const std::string& reply, std::vector<std::string> names) {
  return ComponentsParser{JSONDictionary(JSON::parse(reply)), crmApp, std::move(names)}.parse();
}

std::vector<std::string> linkNames(const std::vector<Component>& components) {
  std::vector<std::string> names;
  for (const auto& component : components) names.push_back(component.componentLinkName());
  return names;
}

TEST(ComponentsParser, FollowsTheRequestedOrderWithRepeats) {
  const std::string reply = R"({"code":3000,"components":{
      "orders":{"type":1,"display_name":"Orders","add_record_title":"New","edit_record_title":"Edit"},
      "stores":{"type":2,"report_type":5},
      "all":{"type":2},
      "broken":{"display_name":"No type"},
      "text":"not an object",
      "extra":{"type":3}}})";
  // Seven names give four components: "missing" is not in the reply, "broken" has no type and
  // "text" is not an object. The reply's "extra" was not asked for, so it must not appear.
  auto components = parse(reply, {"missing", "stores", "orders", "stores", "broken", "text", "all"});
  EXPECT_EQ(linkNames(components), (std::vector<std::string>{"stores", "orders", "stores", "all"}));

  const Component& stores = components[0];
  EXPECT_EQ(stores.type(), ComponentType::map);
  // Without a display name the link name is shown.
  EXPECT_EQ(stores.componentName(), "stores");
  // Index 3 is "all", which has the same type 2 as "stores" but no "report_type", so the view code
  // alone makes the difference between a generic report and a map.
  EXPECT_EQ(components[3].type(), ComponentType::genericReport);

  const Component& orders = components[1];
  EXPECT_EQ(orders.type(), ComponentType::form);
  EXPECT_EQ(orders.componentName(), "Orders");
  EXPECT_EQ(orders.addRecordTitle(), "New");
  EXPECT_EQ(orders.editRecordTitle(), "Edit");
  EXPECT_FALSE(orders.notificationFlag());
  EXPECT_EQ(orders.applicationThemeColor(), ThemeColor::one);
  EXPECT_FALSE(orders.viewProperty().has_value());
  EXPECT_EQ(orders.environmentInfo(), std::nullopt);
  EXPECT_EQ(orders.application(), crmApp);
  EXPECT_EQ(orders.workSpaceName(), "acme");
}

TEST(ComponentsParser, OnlyJSONTypesCount) {
  auto components = parse(R"({"code":3000,"components":{
      "a":{"type":"1"},"b":{"type":2,"report_type":"5","display_name":7,"add_record_title":false}}})",
                          {"a", "b"});
  // A "type" sent as text drops the entry; a view code as text is no view code.
  ASSERT_EQ(linkNames(components), std::vector<std::string>{"b"});
  EXPECT_EQ(components[0].type(), ComponentType::genericReport);
  // The number 7 is no display name, so the link name "b" is used, and false is likewise no title.
  EXPECT_EQ(components[0].componentName(), "b");
  EXPECT_EQ(components[0].addRecordTitle(), std::nullopt);
}

TEST(ComponentsParser, NoNamesGiveAnEmptyList) {
  EXPECT_TRUE(parse(R"({"code":3000,"components":{"a":{"type":1}}})", {}).empty());
  // A requested name that the reply lacks is not an error, even when the reply holds no components
  // at all.
  EXPECT_TRUE(parse(R"({"code":3000,"components":{}})", {"a"}).empty());
}

TEST(ComponentsParser, FailuresNameComponentsOrCarryTheServersError) {
  struct Case {
    const char* reply;
    Error expected;
  };
  // The cases pair each way to fail with the presence or absence of an "error" text. A code sent
  // as the text "3000" fails like a wrong number.
  const Case cases[] = {
      {R"({"code":3000})", ParsingError::valueNotFound("components")},
      {R"({"code":3000,"error":"No access"})", SectionListError::errorMessage("No access")},
      {R"({"code":3000,"components":[]})", ParsingError::valueNotFound("components")},
      {R"({"code":2930,"components":{}})", ParsingError::valueNotFound("components")},
      {R"({"code":"3000","components":{}})", ParsingError::valueNotFound("components")},
      // A "message" is not read here.
      {R"({"code":2930,"message":"m"})", ParsingError::valueNotFound("components")},
      {R"({"code":2930,"message":"m","error":"e"})", SectionListError::errorMessage("e")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // The parse result is dropped, because only the thrown error matters here.
    auto error = testing::thrownError([&] { parse(c.reply, {"a"}); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, c.expected) << error->description();
  }
}

}  // namespace
}  // namespace omcore
