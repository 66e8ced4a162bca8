/*
 * Runs the autofilter service against a test server and checks both directions: which `Filter`
 * values or errors come out of a reply body, and which path and query a set of arguments produces.
 * Two tests walk tables of cases, and a third covers arguments that must fail before anything is
 * sent.
 */
#include "omcore/report/services/AutofilterAPIService.h"

#include <gtest/gtest.h>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "testing/ReportRequestRoutes.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

namespace routes = testing::reportRoutes;

class AutofilterAPIServiceTest : public testing::ReportServiceTest {
 protected:
  // Asks for all options so that a test of reply bodies needs one route only; the other arguments
  // have no influence on that request.
  Result<std::vector<Filter>> options(const std::string& body) {
    reply("GET", routes::allAutofilters, body);
    return testing::settle(AutofilterAPIService(testing::reportRoutesInfo())
                               .getSpecificFieldFilters(std::nullopt, std::nullopt, std::nullopt, true));
  }
};

TEST_F(AutofilterAPIServiceTest, RepliesAsATable) {
  // The filter expected from `routes::autofilterReply`; the two must be changed together.
  const Filter stage{"Stage", "Stage", {{"1", "New"}, {"Won", "Won"}}, true, false, "d2"};
  struct Case {
    std::string body;
    std::optional<std::vector<Filter>> filters;
    std::optional<Error> error;
  };
  // Each row sets either the filters or the error. Two rows look alike but differ: an
  // "autofilters" list holding the text "B" is no list of objects and gives no filters at all, not
  // even "A", while a list of two objects whose second lacks "values" fails with that key.
  const std::vector<Case> cases = {
      {routes::autofilterReply, std::vector<Filter>{stage}, std::nullopt},
      {R"({"autofilters":[]})", std::vector<Filter>{}, std::nullopt},
      {R"({"code":3000})", std::vector<Filter>{}, std::nullopt},
      {R"({"autofilters":"Stage"})", std::vector<Filter>{}, std::nullopt},
      {R"({"autofilters":[{"labelname":"A","displayname":"A","values":[]},"B"]})", std::vector<Filter>{},
       std::nullopt},
      {R"({"autofilters":[{"labelname":"A","displayname":"A","values":[]},{"labelname":"B","displayname":"B"}]})",
       std::nullopt, ParsingError::valueNotFound("values")},
      {R"({"autofilters":[{"displayname":"A","values":[]}]})", std::nullopt, ParsingError::valueNotFound("labelname")},
      {"[]", std::nullopt, Error(ResponseError::invalidJSON)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto result = options(c.body);
    if (c.filters) {
      // Stops the test on a failed reply, since the next line reads the value.
      ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
      EXPECT_EQ(result.value(), *c.filters);
    } else {
      EXPECT_EQ(result.error(), c.error) << testing::describe(result.error());
    }
  }
}

TEST_F(AutofilterAPIServiceTest, RequestsAsATable) {
  struct Case {
    const char* name;
    std::optional<std::string> field;
    std::optional<int> from;
    std::optional<std::string> digest;
    bool all;
    std::string path;
    testing::QueryList query;
  };
  // The later rows pass more than is sent, to pin down precedence: the digest row drops 401, and
  // the "all options" row drops field, index and digest alike. The first row passes nothing and
  // expects the default 201 under the path with an empty field.
  const std::vector<Case> cases = {
      {"defaults", std::nullopt, std::nullopt, std::nullopt, false, routes::emptyFieldAutofilters,
       {{"from", "201"}, {"om_language", "fr"}, {"om_locale", "de"}}},
      {"an index", std::string("Stage"), 401, std::nullopt, false, routes::fieldAutofilters,
       {{"from", "401"}, {"om_language", "fr"}, {"om_locale", "de"}}},
      {"the digest alone", std::string("Stage"), 401, std::string("d2"), false, routes::fieldAutofilters,
       {{"options_digest", "d2"}, {"om_language", "fr"}, {"om_locale", "de"}}},
      {"all options", std::string("Stage"), 5, std::string("d2"), true, routes::allAutofilters,
       {{"om_language", "fr"}, {"om_locale", "de"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reply("GET", c.path, routes::autofilterReply);
    // The server's count carries over from row to row, so each row compares with the count taken
    // just before its call. The exact match also ensures that `back()` below is this row's
    // request.
    const auto before = server->requestCount();
    auto result = testing::settle(
        AutofilterAPIService(testing::reportRoutesInfo()).getSpecificFieldFilters(c.field, c.from, c.digest, c.all));
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    ASSERT_EQ(server->requestCount(), before + 1);
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(testing::queryItems(request), c.query);
  }
}

TEST_F(AutofilterAPIServiceTest, NeedsAReportAndRefusesDotSegments) {
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([] { AutofilterAPIService service(nullptr); }));
  // A field link name of ".." would become a path segment of its own. Building the request does
  // not throw; the refusal arrives through the promise.
  auto error = testing::awaitError(AutofilterAPIService(testing::reportRoutesInfo())
                                       .getSpecificFieldFilters(std::string(".."), std::nullopt, std::nullopt, false));
  EXPECT_EQ(error, std::optional<Error>(RequestError::invalidURL));
  // Proves that the refusal came before sending: no request of this test reached the server.
  EXPECT_EQ(server->requestCount(), 0u);
}

}  // namespace
}  // namespace omcore
