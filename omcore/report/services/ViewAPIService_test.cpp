/*
 * Runs ViewAPIService against canned replies and checks the resulting case, component or error,
 * the map settings carried by a location request, and the request that is sent. The tests set the
 * route's reply first; view() then loads the service and gathers what was delivered for the
 * assertions.
 */
#include "omcore/report/services/ViewAPIService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/DeviceInfo.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/ReportRequestRoutes.h"

namespace omcore {
namespace {

namespace routes = testing::reportRoutes;

// Keys of `extra` replace top-level keys of the same name whole, so a given "meta" discards the
// fixture's own instead of merging with it.
std::string viewReplyWith(std::string_view reply, const JSON& extra) {
  JSON json = JSON::parse(reply);
  for (const auto& [key, value] : extra.items()) json[key] = value;
  return json.dump();
}

class ViewAPIServiceTest : public testing::ReportServiceTest {
 protected:
  // Undoes the idiom set by the request test, which later tests in the same process would
  // otherwise see.
  void TearDown() override {
    DeviceInfo::resetToDefaults();
    ReportServiceTest::TearDown();
  }
  testing::Delivery<ComponentData> view(const ReportInfo& report) {
    return testing::deliver<ComponentData>([&](auto completion) { loadAPI(ViewAPIService(report), completion); });
  }
};

TEST_F(ViewAPIServiceTest, WhatTheReplyHoldsAsATable) {
  struct Case {
    // A row expects either a kind, with its component type and url, or an error. In an error row
    // the component type is only a filler and is not compared.
    const char* name;
    std::string body;
    std::optional<ComponentData::Case> kind;  // none: fails with `error`
    ComponentType componentType = ComponentType::report;
    std::optional<std::string> url{};
    std::optional<Error> error{};
  };
  // A "url" of 12 or true counts as an address, true reading as "1", while an object does not, so
  // "view_type" decides there. Without a "url", view type 8 is rejected for want of an address,
  // whereas 7 goes to the report parser and comes back as its component.
  const std::vector<Case> cases = {
      {"a list report", std::string(testing::kListReportReply), ComponentData::Case::report, ComponentType::report},
      {"a kanban board", std::string(testing::kKanbanReportReply), ComponentData::Case::report, ComponentType::kanban},
      {"a url makes any view a pivot", viewReplyWith(testing::kListReportReply, {{"url", "https://p.test/1"}}),
       ComponentData::Case::pivot, ComponentType::pivotChart, "https://p.test/1"},
      {"a pivot chart by its view type", R"({"meta":{"view_type":8},"url":"https://p.test/2"})",
       ComponentData::Case::pivot, ComponentType::pivotChart, "https://p.test/2"},
      {"a url given as a number", R"({"meta":{"view_type":9},"url":12})", ComponentData::Case::pivot,
       ComponentType::pivotChart, "12"},
      {"a url given as a Boolean", R"({"meta":{"view_type":9},"url":true})", ComponentData::Case::pivot,
       ComponentType::pivotChart, "1"},
      {"a url that is no text", R"({"meta":{"view_type":9},"url":{"a":1}})", ComponentData::Case::component,
       ComponentType::report},
      {"a pivot chart without url", R"({"meta":{"view_type":8}})", std::nullopt, ComponentType::report, std::nullopt,
       ParsingError::valueNotFound("url")},
      {"a pivot table without url gives its component", R"({"meta":{"view_type":7}})",
       ComponentData::Case::component, ComponentType::pivotTable},
      {"an unknown view type reads as a report", R"({"meta":{"view_type":12}})", ComponentData::Case::component,
       ComponentType::report},
      {"a view type written as text", R"({"meta":{"view_type":"5"}})", ComponentData::Case::component,
       ComponentType::report},
      {"no meta", R"({"code":3000})", ComponentData::Case::component, ComponentType::report},
      {"a map asking for the location",
       viewReplyWith(testing::kMapLocationRequestReply, {{"meta", {{"view_type", 5}}}}), ComponentData::Case::component,
       ComponentType::map},
      {"a server error body", R"({"code":2930,"description":"No access","meta":{"view_type":9}})", std::nullopt,
       ComponentType::report, std::nullopt, ReportError::serverError(2930, "No access")},
      {"code without a text description", R"({"code":2930,"description":1})", ComponentData::Case::component,
       ComponentType::report},
      {"not an object", "[]", std::nullopt, ComponentType::report, std::nullopt, Error(ResponseError::invalidJSON)},
  };
  // The names checked at the end of the loop come from this report info and not from the reply, so
  // one set of values serves every row.
  const auto report = testing::reportRoutesInfo();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reply("POST", routes::viewRecords, c.body);
    auto delivery = view(*report);
    EXPECT_TRUE(delivery.onDefaultQueue);
    if (!c.kind) {
      EXPECT_EQ(delivery.result.error(), c.error) << testing::describe(delivery.result.error());
      // An error row has no value to read, so the checks below are skipped.
      continue;
    }
    // A failure here leaves the whole test, not just the row, because value() is read next.
    ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    const ComponentData& data = delivery.result.value();
    EXPECT_EQ(data.kind(), *c.kind);
    EXPECT_EQ(data.component().type(), c.componentType);
    EXPECT_EQ(data.component().workSpaceName(), "acme");
    EXPECT_EQ(data.component().appLinkName(), "sales");
    EXPECT_EQ(data.component().linkName(), "orders");
    EXPECT_EQ(data.component().displayName(), "Orders");
    EXPECT_FALSE(data.component().notificationEnabled());
    EXPECT_FALSE(data.component().environmentInfo());
    EXPECT_EQ(data.urlString(), c.url);
    // Together with the url check this shows that each accessor is filled for its own case and
    // gives nothing for the others.
    EXPECT_EQ(data.report().has_value(), *c.kind == ComponentData::Case::report);
  }
}

// The settings have to travel from the report parser's mapLatLongError into the component. It is
// the one error caught by parse() whose content is kept.
TEST_F(ViewAPIServiceTest, AMapAskingForTheLocationHandsOverItsSettings) {
  reply("POST", routes::viewRecords, viewReplyWith(testing::kMapLocationRequestReply, {{"meta", {{"view_type", 5}}}}));
  auto delivery = view(*testing::reportRoutesInfo());
  ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
  const auto& info = delivery.result.value().component().mapComponentInfo();
  // Stops the test when the component carries no settings, since the lines below dereference them.
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->isCustomLocation);
  EXPECT_EQ(info->radius, 25);
  EXPECT_EQ(info->latitude, 48.137);
  EXPECT_EQ(info->longitude, 11.575);
}

TEST_F(ViewAPIServiceTest, RequestFollowsTheIdiomAndTheOpenUrlQuery) {
  reply("POST", routes::viewRecords, std::string(testing::kListReportReply));
  struct Case {
    UserInterfaceIdiom idiom;
    std::optional<std::string> queryString;
    testing::QueryList expected;
  };
  // "Stage=Won&b&c=1" adds two parameters after the fixed pair, because "b" has no value, and an
  // empty query text adds none. Pad and desktop both send device type "3".
  const std::vector<Case> cases = {
      {UserInterfaceIdiom::phone, std::nullopt, {{"deviceType", "2"}, {"viewmeta", "true"}}},
      {UserInterfaceIdiom::pad, std::string("Stage=Won&b&c=1"),
       {{"deviceType", "3"}, {"viewmeta", "true"}, {"Stage", "Won"}, {"c", "1"}}},
      {UserInterfaceIdiom::desktop, std::string(""), {{"deviceType", "3"}, {"viewmeta", "true"}}},
  };
  for (const auto& c : cases) {
    DeviceInfo::setUserInterfaceIdiom(c.idiom);
    std::optional<ComponentOpenUrlInfo> openUrl;
    // A row without a query text passes no open-URL info at all, so the first row covers a missing
    // object and the last an object with an empty query.
    if (c.queryString) openUrl = ComponentOpenUrlInfo(c.queryString, std::nullopt, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(view(*testing::reportRoutesInfo(std::nullopt, openUrl)).result.isSuccess());
    // Requests pile up on the server over the loop, so the last one belongs to this row.
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.body.empty());
    // The language items follow the service's own parameters, so they go at the end of a copy; the
    // row itself is const.
    auto expected = c.expected;
    expected.emplace_back("om_language", "fr");
    expected.emplace_back("om_locale", "de");
    EXPECT_EQ(testing::queryItems(request), expected);
  }
  // This service is never loaded, as the constructor alone settles the retry flag.
  EXPECT_FALSE(ViewAPIService(*testing::reportRoutesInfo()).customUrlRequest.retryForNetworkConnectionLost);
}

}  // namespace
}  // namespace omcore
