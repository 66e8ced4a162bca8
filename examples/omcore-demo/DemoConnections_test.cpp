/*
 * Checks the demo's JSON shapes and command lines on values built in memory, with no session or
 * platform. The first test fills a connection, a component with a parent and a set of matches,
 * then compares the key sets and selected values of their JSON. The second sends argument lists
 * through parseDemoOptions, first ones that must be accepted and then ones that must be refused
 * with a given reason. It also covers the page and record-media subcommands, so a change to their
 * wording or limits can fail here too.
 */
#include "examples/omcore-demo/DemoConnections.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "omcore/app/Application.h"
#include "testing/JSONKeys.h"

namespace omcore::demo {
namespace {

// Each list names the members of the library's type: dropping one from the JSON fails here.
TEST(DemoConnections, JSONShowsEveryMemberOfTheConnectionValues) {
  // Members that are not set here, such as displayName and connectionID, must still appear as
  // keys, because the check below compares the whole key set.
  AuthorizeConnection connection;
  connection.application_ = std::make_shared<const Application>("northwind", "field-service");
  connection.linkName_ = "crm_link";
  connection.type_ = AuthorizeConnectionType::user;
  connection.authAccountName = "ada@northwind.example";
  connection.permitAuth = PermitAuth::notAllowed("Only admins");
  connection.serviceInfo = {true, "CRM", "crm", "https://logos.test/crm.png"};
  const JSON json = connectionJSON(connection);
  // Comparing sets makes the order of keys irrelevant, but a key too many fails just as a missing
  // one does.
  EXPECT_EQ(testing::memberNamesOf(json), (std::set<std::string>{"application", "type", "linkName", "displayName",
                                                 "isEnvironmentBased", "connectionID", "authAccountName", "connected",
                                                 "permitAuth", "serviceInfo", "isQ6WorkSpace"}));
  EXPECT_EQ(json["application"], (JSON{{"workSpaceName", "northwind"}, {"appLinkName", "field-service"}}));
  EXPECT_EQ(json["type"], "user");
  EXPECT_EQ(json["permitAuth"], (JSON{{"allowed", false}, {"reason", "Only admins"}}));
  EXPECT_EQ(testing::memberNamesOf(json["serviceInfo"]), (std::set<std::string>{"isDeprecated", "displayName", "linkName", "logoURL"}));

  // Two levels are enough to follow the recursion: the component shows its parent as an object,
  // and the parent, having none, must show null.
  AuthorizeConnectionComponent parent;
  parent.linkName_ = "New_Job";
  AuthorizeConnectionComponent component;
  component.linkName_ = "Account";
  component.id_ = 7;
  component.dataSourceName = "crm_accounts";
  component.parentComponent = std::make_shared<const AuthorizeConnectionComponent>(parent);
  const JSON componentJSON = connectionComponentJSON(component);
  EXPECT_EQ(testing::memberNamesOf(componentJSON),
            (std::set<std::string>{"displayName", "linkName", "type", "id", "dataSourceName", "parentComponent"}));
  EXPECT_EQ(componentJSON["id"], 7);
  EXPECT_EQ(componentJSON["parentComponent"]["linkName"], "New_Job");
  // The JSON is const, and operator[] on a const object needs the key to exist, so the key has to
  // be written even where there is no parent.
  EXPECT_TRUE(componentJSON["parentComponent"]["parentComponent"].is_null());

  // Compared as a whole, so the connection must come out as just its link name, "crm_link", and
  // each entry as exactly a name and an id.
  const MatchedAuthorizations matched{std::make_shared<const AuthorizeConnection>(connection),
                                      {Authorization("Sales", "55")},
                                      {AuthConnection("Old CRM", "9")}};
  EXPECT_EQ(matchedAuthorizationsJSON(matched),
            (JSON{{"connection", "crm_link"},
                  {"authorizations", JSON::array({{{"name", "Sales"}, {"authID", "55"}}})},
                  {"connections", JSON::array({{{"name", "Old CRM"}, {"authID", "9"}}})}}));
}

// The new subcommands' command lines: what they take, and what they refuse with a reason.
TEST(DemoConnections, CommandLinesOfTheConnectionsPageServiceAndRecordMediaSubcommands) {
  // Uses EXPECT and falls back to default options, because ASSERT would need a function that
  // returns void. The streamed message is evaluated only when the expectation fails, which matters
  // since std::get would throw on a result that holds options.
  const auto parsed = [](std::vector<std::string> arguments) {
    auto result = parseDemoOptions(arguments);
    EXPECT_TRUE(std::holds_alternative<DemoOptions>(result)) << std::get<OptionsError>(result).message;
    return std::holds_alternative<DemoOptions>(result) ? std::get<DemoOptions>(result) : DemoOptions{};
  };
  const DemoOptions reuse = parsed({"connections", "w", "a", "crm", "--reuse", "55", "--auth-name", "Sales"});
  EXPECT_EQ(reuse.connectionName, std::optional<std::string>("crm"));
  EXPECT_EQ(reuse.connectionReuseID, std::optional<std::string>("55"));
  EXPECT_EQ(reuse.connectionAuthName, std::optional<std::string>("Sales"));
  // Without a third name the option stays unset, which is how the subcommand knows to list all
  // connections.
  EXPECT_FALSE(parsed({"connections", "w", "a"}).connectionName);
  EXPECT_EQ(parsed({"page-data", "w", "a", "P", "x", "y"}).pageElementIDs, (std::vector<std::string>{"x", "y"}));
  // The same file given twice must stay twice, in order: the list is not reduced to distinct
  // names.
  EXPECT_EQ(parsed({"page-image", "w", "a", "P", "i.png", "i.png"}).pageImageFiles,
            (std::vector<std::string>{"i.png", "i.png"}));
  EXPECT_EQ(parsed({"page-ar", "w", "a", "P", "31,32"}).pageARSetIds, "31,32");
  const DemoOptions media = parsed({"record-media", "w", "a", "F", "R", "7", "Photo", "--annotated"});
  EXPECT_EQ(media.formLinkName, "F");
  EXPECT_EQ(media.reportLinkName, "R");
  EXPECT_EQ(media.recordID, "7");
  EXPECT_TRUE(media.mediaAnnotated);

  // Each entry pairs a command line with a part of the expected message. The lines are otherwise
  // well formed, so that the rule meant is the one that refuses: `--reuse ""` comes with all three
  // names, leaving only the empty id to object to.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"connections", "w"}, "connections wants a workspace, an app and maybe a connection"},
      {{"connections", "w", "a", "--reuse", "55"}, "--reuse reuses an authorisation for one connection"},
      {{"connections", "w", "a", "c", "--auth-name", "x"}, "--auth-name names a reused authorisation"},
      {{"connections", "w", "a", "c", "--reuse", ""}, "--reuse needs an authorisation's id"},
      {{"page-data", "w", "a", "P"}, "page-data wants a workspace, an app, a page and element ids"},
      {{"page-button", "w", "a", "P", "b", "c"}, "page-button takes W APP PAGE ID; c is an extra argument"},
      {{"page-image", "w", "a", "P", "i.png", "j.png", "--out", "x.png"}, "--out writes one image"},
      {{"page-ar", "w", "a", "P", ""}, "page-ar wants names"},
      {{"record-media", "w", "a", "F", "R", "7"}, "record-media wants a workspace, an app, a form, a report"},
      {{"page-data", "w", "a", "P", "x", "--annotated"}, "--annotated belongs to the record-media subcommand"},
  };
  // ASSERT ends the test at a line that was wrongly accepted, since reading the error from such a
  // result would throw. The reason is searched for within the message, so the text around it may
  // change freely.
  for (const auto& [arguments, reason] : refused) {
    auto result = parseDemoOptions(arguments);
    ASSERT_TRUE(std::holds_alternative<OptionsError>(result)) << reason;
    EXPECT_NE(std::get<OptionsError>(result).message.find(reason), std::string::npos)
        << std::get<OptionsError>(result).message;
  }
}

}  // namespace
}  // namespace omcore::demo
