/*
 * Runs the phone and country subcommands through the demo's captured entry point and checks their
 * exit status, output text and error text. A first pair of tests covers phone as readable lines
 * and as JSON, and a third covers country in both forms. The last test calls the option parser
 * directly, so it checks accepted and refused command lines without running a subcommand. Expected
 * values such as jm or +1876 come from the library's reference tables, so a change to those tables
 * can break these tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>


#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoTestRun.h"

namespace omcore::demo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using ReferenceRun = DemoRun;

// The phone and country subcommands need no platform, so they run without any server options.
ReferenceRun runReference(const std::vector<std::string>& arguments) { return runDemoCaptured(arguments); }

// Parses with exceptions turned off: output that is not JSON gives a discarded value instead of a
// throw. Such a value is not an object, so the is_object assertion can report it together with the
// raw output.
nlohmann::ordered_json referenceJSON(const ReferenceRun& run) {
  return nlohmann::ordered_json::parse(run.out, nullptr, false);
}

// Covers a number that names its own region, a national number with --region, a number too short
// for its region, and a region that does not exist.
TEST(DemoReference, PhonePrintsRegionCallingCodeE164AndValidity) {
  auto jamaica = runReference({"phone", "+1 876 555 1234"});
  EXPECT_EQ(jamaica.status, exitSuccess) << jamaica.err;
  // The code's digits with a blank between them still name Jamaica's "+1876".
  EXPECT_THAT(jamaica.out, HasSubstr("region: jm (Jamaica)"));
  EXPECT_THAT(jamaica.out, HasSubstr("calling code: +1876"));
  // The calling code uses up "+1 876", and the blank behind it stays with the rest of the number.
  EXPECT_THAT(jamaica.out, HasSubstr("after the calling code: \" 555 1234\""));

  auto india = runReference({"phone", "+919876543210"});
  EXPECT_EQ(india.status, exitSuccess) << india.err;
  // The bracket is left open on purpose, so the check holds whatever follows India in the region's
  // name.
  EXPECT_THAT(india.out, HasSubstr("region: in (India"));
  EXPECT_THAT(india.out, HasSubstr("calling code: +91"));
  EXPECT_THAT(india.out, HasSubstr("E.164: +919876543210"));
  EXPECT_THAT(india.out, HasSubstr("valid: yes"));
  EXPECT_THAT(india.out, Not(HasSubstr("Platform:")));

  // The region is given in capitals and printed as gb. Normalising drops the blanks and the
  // leading 0 of 020 7946 0958 and puts +44 in front, giving +442079460958.
  auto national = runReference({"phone", "020 7946 0958", "--region", "GB"});
  EXPECT_EQ(national.status, exitSuccess) << national.err;
  EXPECT_THAT(national.out, HasSubstr("region: gb (United Kingdom)"));
  EXPECT_THAT(national.out, HasSubstr("E.164: +442079460958"));

  // The region is known, so an impossible number is an answer, not a failure: the status is
  // success and only the printed result says no.
  auto tooShort = runReference({"phone", "12", "--region", "in"});
  EXPECT_EQ(tooShort.status, exitSuccess) << tooShort.err;
  EXPECT_THAT(tooShort.out, HasSubstr("valid: no"));
  EXPECT_THAT(tooShort.out, HasSubstr("E.164: (none"));

  auto unknownRegion = runReference({"phone", "12345", "--region", "zz"});
  // A name that names nothing exits as every subcommand's unknown names do.
  EXPECT_EQ(unknownRegion.status, exitUnexpectedAnswer);
  EXPECT_THAT(unknownRegion.err, HasSubstr("the calling-code table has no region zz"));
}

TEST(DemoReference, PhoneAsJSON) {
  auto run = runReference({"phone", "+18765551234", "--json"});
  ASSERT_EQ(run.status, exitSuccess) << run.err;
  auto json = referenceJSON(run);
  ASSERT_TRUE(json.is_object()) << run.out;
  // Compares the whole object, so a missing, extra or renamed key fails as well as a wrong value.
  EXPECT_EQ(json, (nlohmann::ordered_json{{"number", "+18765551234"},
                                          {"region", "jm"},
                                          {"regionName", "Jamaica"},
                                          {"callingCode", "+1876"},
                                          {"nationalNumber", "5551234"},
                                          {"e164", "+18765551234"},
                                          {"isValid", true}}));

  // Without "+" and without --region the number names no region. The command still succeeds, with
  // nulls in place of what depends on a region.
  auto unknown = runReference({"phone", "12345", "--json"});
  ASSERT_EQ(unknown.status, exitSuccess) << unknown.err;
  auto none = referenceJSON(unknown);
  EXPECT_EQ(none["region"], nullptr);
  EXPECT_EQ(none["e164"], nullptr);
  EXPECT_EQ(none["isValid"], false);
}

// Codes and names match in any of the letter cases tried here, including the non-ASCII capital in
// TÜRKIYE, and the printed line uses the table's own spelling.
TEST(DemoReference, CountryPrintsTheMatchedCountry) {
  struct Case {
    std::string text;
    std::string line;
  };
  for (const auto& c : std::vector<Case>{{"IN", "in: India (matched by code)"},
                                         {"ivory coast", "ci: Ivory Coast (matched by name)"},
                                         {"TÜRKIYE", "tr: Türkiye (matched by name)"}}) {
    SCOPED_TRACE(c.text);
    auto run = runReference({"country", c.text});
    EXPECT_EQ(run.status, exitSuccess) << run.err;
    EXPECT_THAT(run.out, HasSubstr(c.line));
  }
  // Here --json stands before the subcommand, which the parser must accept as well as after it.
  auto json = runReference({"--json", "country", "gb"});
  ASSERT_EQ(json.status, exitSuccess) << json.err;
  EXPECT_EQ(referenceJSON(json), (nlohmann::ordered_json{{"text", "gb"},
                                                         {"country", {{"key", "gb"}, {"value", "United Kingdom"}}},
                                                         {"matchedBy", "code"}}));

  // The United Kingdom is filed under gb, so uk matches neither a code nor a name and must fail.
  auto missing = runReference({"country", "uk"});
  EXPECT_EQ(missing.status, exitUnexpectedAnswer);
  EXPECT_THAT(missing.err, HasSubstr("no country has the code or name \"uk\""));
}

TEST(DemoReference, CommandLinesOfThePhoneAndCountrySubcommands) {
  auto phone = parseDemoOptions({"phone", "020 7946 0958", "--region", "GB"});
  ASSERT_TRUE(std::holds_alternative<DemoOptions>(phone));
  EXPECT_EQ(std::get<DemoOptions>(phone).command, "phone");
  EXPECT_EQ(std::get<DemoOptions>(phone).phoneNumber, "020 7946 0958");
  // The parser itself puts the region in lower case, before any table is asked.
  EXPECT_EQ(std::get<DemoOptions>(phone).region, "gb");

  auto country = parseDemoOptions({"country", "ivory coast"});
  ASSERT_TRUE(std::holds_alternative<DemoOptions>(country));
  EXPECT_EQ(std::get<DemoOptions>(country).countryText, "ivory coast");

  // Each pair holds a command line and a part of the message it must be refused with. They cover
  // missing, surplus and misplaced arguments and an option without its value.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"phone"}, "phone wants one number"},
      {{"phone", "+91", "98765"}, "phone takes NUMBER; 98765 is an extra argument"},
      {{"country"}, "country wants one code or name"},
      {{"country", "ivory", "coast"}, "country takes TEXT; coast is an extra argument"},
      {{"country", "in", "--region", "in"}, "--region belongs to the phone subcommand"},
      {{"phone", "+91", "--region"}, "--region needs a value"},
  };
  for (const auto& [arguments, message] : refused) {
    SCOPED_TRACE(message);
    auto result = parseDemoOptions(arguments);
    // Asserted before std::get, which would throw if the parser had accepted the arguments.
    ASSERT_TRUE(std::holds_alternative<OptionsError>(result));
    EXPECT_THAT(std::get<OptionsError>(result).message, HasSubstr(message));
  }
  EXPECT_THAT(demoUsage(), HasSubstr("phone NUMBER [--region R]"));
  EXPECT_THAT(demoUsage(), HasSubstr("country TEXT"));
}

}  // namespace
}  // namespace omcore::demo
