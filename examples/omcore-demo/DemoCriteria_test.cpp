/*
 * Runs the demo's criteria subcommand from its command line and checks what it prints and how it
 * exits. The arguments go through one helper into a captured run, whose status, output and error
 * text the tests read. Two tests follow an accepted criteria text into its parsed tree, its SQL
 * fragment and the values bound to the placeholders, once as JSON and once as text; the third
 * walks a table of refused commands. A fixed --now and --zone keep the relative dates from moving
 * with the clock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>


#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoTestRun.h"

namespace omcore::demo {
namespace {

using ::testing::HasSubstr;

using CriteriaRun = DemoRun;

CriteriaRun runCriteriaCommand(std::vector<std::string> arguments) { return runDemoCaptured(arguments); }

TEST(DemoCriteria, JSONHoldsTheTreeTheFragmentAndOneValuePerPlaceholder) {
  const CriteriaRun run = runCriteriaCommand({"--json", "--now", "2026-03-15T00:30:00", "--zone", "Europe/Berlin", "--field",
                                              "20=number", "--field", "40=date", "--date-format", "dd.MM.yyyy", "criteria",
                                              "20 == 5 && 40 in this week || 40 > 01.03.2026"});
  // A failed run stops the test here, since its output would not parse as the JSON the later
  // checks read.
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  const auto json = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(json["sql"], R"("20" = ? AND date("40") BETWEEN ? AND ? OR date("40") > ?)");
  // 00:30 in Berlin is still the 14th in UTC; the zone decides the day, and weeks start on Sunday.
  EXPECT_EQ(json["values"], nlohmann::ordered_json::parse(R"([5, "2026-03-15", "2026-03-21", "2026-03-01"])"));
  EXPECT_EQ(json["tree"]["node"], "binary");
  // && binds tighter than ||, so the root is the OR and its left side is the AND of the first two
  // conditions.
  EXPECT_EQ(json["tree"]["op"], "OR");
  EXPECT_EQ(json["tree"]["left"]["left"]["case"], "int");
  EXPECT_EQ(json["tree"]["left"]["right"]["dateOperator"], "this_week");
  EXPECT_EQ(json["tree"]["right"]["dateOperator"], "after");
  EXPECT_EQ(json["tree"]["right"]["startDate"], "01.03.2026");
}

TEST(DemoCriteria, TextShowsTreeFragmentAndValues) {
  const CriteriaRun run = runCriteriaCommand({"criteria", "12.contains(5) && 13 in last 2 weeks", "--now", "2026-03-15T10:00:00",
                                              "--zone", "UTC", "--week-start", "2"});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  EXPECT_THAT(run.out, HasSubstr(R"(tree: AND(text(12 contains "5"), text(13 dateOperator(last_n_week 2) "2")))"));
  EXPECT_THAT(run.out, HasSubstr(R"(where: "12" LIKE ? ESCAPE '\' AND date("13") BETWEEN ? AND ?)"));
  // 15 March 2026 is a Sunday, and with weeks starting on Monday it closes the week of 9 March, so
  // the last two whole weeks run from 23 February to 8 March.
  EXPECT_THAT(run.out, HasSubstr(R"(values: ["%5%","2026-02-23","2026-03-08"])"));
  EXPECT_THAT(run.out, Not(HasSubstr("Platform:")));
}

TEST(DemoCriteria, FailuresExitNonZeroWithTheirReason) {
  struct FailureCase {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // The positions in the first two messages are the lengths of the texts: "12 ==" has 5 characters
  // and "(12 == 5" has 8.
  const std::vector<FailureCase> cases{
      {{"criteria", "12 =="}, exitRequestFailed, "criteria failed: omcore::CriteriaError: CriteriaError.operandExpected at 5"},
      {{"criteria", "(12 == 5"}, exitRequestFailed, "CriteriaError.tokenNotFound at 8"},
      {{"criteria", "12 in this 2 weeks"}, exitRequestFailed, "CriteriaError.notAValidToken"},
      {{"criteria", "40 == 5", "--field", "40=date", "--date-format", "dd.MM.yyyy"}, exitRequestFailed,
       "criteria rendering failed: omcore::CriteriaError: CriteriaError.invalidDate"},
      {{"criteria", "12 == 5", "--zone", "Mars/Olympus"}, exitUsage, "--zone wants a time zone"},
      {{"criteria", "12 == 5", "--now", "yesterday"}, exitUsage, "--now wants a local time"},
      {{"criteria", "12 == 5", "--field", "12=nonsense"}, exitUsage, "--field wants a field type"},
      {{"criteria", "12 == 5", "--week-start", "8"}, exitUsage, "--week-start wants a weekday"},
      {{"criteria", "12 == 5", "--field", "12"}, exitUsage, "--field wants NAME=TYPE"},
      {{"criteria"}, exitUsage, "criteria wants one text"},
      {{"phone", "12345", "--zone", "UTC"}, exitUsage, "--zone belongs to the criteria subcommand"},
  };
  for (const FailureCase& c : cases) {
    const CriteriaRun run = runCriteriaCommand(c.arguments);
    // EXPECT rather than ASSERT lets the remaining cases run, and the message names the one that
    // failed.
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace omcore::demo
