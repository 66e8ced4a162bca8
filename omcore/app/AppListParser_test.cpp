/*
 * Checks the app-list parser from JSON text to finished values or errors. Small helpers wrap a
 * reply, or a single app element, and run the real parser on it. One full app and one minimal app
 * fix the two ends, a table of single fields covers the odd values between them, and further tests
 * cover the top-level keys, the order of the apps and the replies that must fail. The table rows
 * carry their own input and expectation, so a new case is usually one more row.
 */
#include "omcore/app/AppListParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/app/AppListError.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"
#include "testing/FixedDateSettings.h"

namespace omcore {
namespace {

using testing::thrownError;

// Errors are let through, so the failure tests can catch what the parser threw.
AppList parse(const JSON& reply) { return AppListParser{JSONDictionary(reply)}.parse(); }

/// A reply of one app built from `element`, on top of the two required keys.
Application onlyApp(JSON element) {
  // A name is added only when the case left it out, so a row can still pass its own, such as the
  // number 1234 as "link_name".
  if (!element.contains("link_name")) element["link_name"] = "crm";
  if (!element.contains("workspace_name")) element["workspace_name"] = "acme";
  JSON reply = {{"code", 3000}, {"applications", JSON::array({element})}};
  auto list = parse(reply);
  EXPECT_EQ(list.applications.size(), 1u);
  // The size check above records a failure but does not stop the function. With an empty list at()
  // throws, where an index in brackets would be undefined behaviour.
  return list.applications.at(0);
}

// The optional values checked here differ from their defaults, so a passing check shows that the
// key was really read and not just defaulted.
TEST(AppListParser, ReadsEveryFieldOfAnApp) {
  // Fixes the device's zone and locale for this test. Berlin is one hour ahead of UTC on 5 March,
  // so 10:15:30 in the reply must become 09:15:30 UTC, and the German locale shows that "Mar" is
  // read as English all the same.
  testing::FixedDateSettings settings("Europe/Berlin", "de_DE", Date::fromMillisecondsSince1970(0));
  const auto app = onlyApp(JSON::parse(R"({
      "link_name":"crm","created_by":"jo","workspace_name":"acme","application_name":"CRM",
      "application_id":"4100","app_icon_name":"fa-star","group_name":"Sales","time_zone":"Asia/Kolkata",
      "category":3,"app_type":2,"is_editable":true,"is_owner":true,"background_color":"#123456",
      "foreground_color":"#000000","logo_preference":"company_logo","app_icon_type":"1","date_format":"dd-MM-yyyy",
      "creation_date":"05-Mar-2021 10:15:30","current_environment":"development",
      "environments":["stage","qa","development","stage"],"workspace_id":"77"})"));
  EXPECT_EQ(app.appLinkName(), "crm");
  EXPECT_EQ(app.createdBy(), "jo");
  EXPECT_EQ(app.workSpaceName(), "acme");
  EXPECT_EQ(app.appDisplayName(), "CRM");
  // The id goes to the language only.
  EXPECT_EQ(app.appId(), std::nullopt);
  EXPECT_EQ(app.language().appID, "4100");
  EXPECT_EQ(app.language().appLinkName, "crm");
  EXPECT_EQ(app.language().appWorkSpaceName, "acme");
  EXPECT_EQ(app.language().languageType, LanguageType::unknownLanguage);
  EXPECT_EQ(app.appIconName(), "fa-star");
  EXPECT_EQ(app.groupName(), "Sales");
  // The code 3 in the reply; the paid app below comes from the code 2, as app types count from 0
  // and categories from 1.
  EXPECT_EQ(app.appCategory(), AppCategory::sharedWithGroup);
  EXPECT_EQ(app.appType(), AppType::paidApp);
  EXPECT_TRUE(app.isEditable());
  EXPECT_TRUE(app.isOwner());
  EXPECT_EQ(app.backgroundColor(), "#123456");
  EXPECT_EQ(app.foregroundColor(), "#000000");
  // The server's text for this case is "company_logo", not the name of the case.
  EXPECT_EQ(app.logoPreference(), LogoPreference::logo);
  EXPECT_EQ(app.appIconType(), AppIconType::fontIcon);
  EXPECT_EQ(app.dateFormat(), "dd-MM-yyyy");
  // Seconds are seconds, in the device's time zone.
  EXPECT_EQ(app.creationDate(), testing::FixedDateSettings::utc(2021, 3, 5, 9, 15, 30));
  // An ASSERT, as the lines below dereference the optional and must not run without a value.
  ASSERT_TRUE(app.environmentProperty().has_value());
  // "qa" is no known environment and drops out, while the second "stage" stays: the list is
  // filtered, not made unique.
  EXPECT_EQ(app.environmentProperty()->environments,
            (std::vector<Environment>{Environment::stage, Environment::development, Environment::stage}));
  EXPECT_EQ(app.environmentProperty()->currentEnvironment(), Environment::development);
  // Sent as the text "77"; the same id sent as a JSON number would not be read, as a row in the
  // field table shows.
  EXPECT_EQ(app.workSpaceID(), 77);
  // What the list does not say takes the defaults.
  EXPECT_EQ(app.themeInfo(), ThemeInfo::default_());
  EXPECT_EQ(app.layout(), ApplicatioLayout::oneColumnCard);
  EXPECT_EQ(app.features(), Features(false));
}

// Compares the whole app with one written out by hand, so the defaults are checked together and
// not field by field.
TEST(AppListParser, AMinimalAppTakesTheDefaults) {
  const auto app = onlyApp(JSON::object());
  // The arguments are positional and many are std::nullopt, so a default added or moved in the
  // constructor must be matched here by position.
  const Application expected(AppCategory::personal, AppIconType::alphabetIcon, std::nullopt, "#ffffff",
                             LogoPreference::none, "crm", std::nullopt, "acme", std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
                             ThemeInfo::default_(), ApplicatioLayout::oneColumnCard, Language::defaultFor("crm", "acme", ""),
                             Features(false), AppType::mintaraApp, false, false, std::nullopt);
  EXPECT_EQ(app, expected);
  // Without an "application_id" the language holds an empty text, not a missing value.
  EXPECT_EQ(app.language().appID, "");
}

// One row of the field table: the JSON members to add and a check to run on the resulting app.
struct FieldCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold no spaces or
  // punctuation.
  const char* title;
  const char* element;  ///< members added to an app with the two required keys
  std::function<void(const Application&)> check;
};

// Adds no set-up of its own; it ties the row type to the suite so that GetParam() returns a
// FieldCase.
class AppListParserField : public ::testing::TestWithParam<FieldCase> {};

// Each row runs as a test of its own, so one failing row does not hide the others.
TEST_P(AppListParserField, ReadsTheValueOrTakesTheDefault) {
  GetParam().check(onlyApp(JSON::parse(GetParam().element)));
}

// The rows show how strict each key is about its JSON type. "category" and "app_type" want
// numbers, while "app_icon_type" and "workspace_id" want whole numbers written as text: "-5" is
// read as -5, but "5 ", " 1" and a plain 77 are not read. "link_name", "workspace_name" and
// "created_by" also take a number as its text, which "application_name" does not. Flags must be
// real booleans, so "true" and 1 count as false. One entry that is not text voids the whole
// environment list, whereas an unknown text only drops itself.
INSTANTIATE_TEST_SUITE_P(
    Fields, AppListParserField,
    ::testing::Values(
        FieldCase{"CategoryOutOfRange", R"({"category":7})", [](const Application& a) { EXPECT_EQ(a.appCategory(), AppCategory::personal); }},
        FieldCase{"CategoryAsText", R"({"category":"2"})", [](const Application& a) { EXPECT_EQ(a.appCategory(), AppCategory::personal); }},
        FieldCase{"CategoryShared", R"({"category":2})", [](const Application& a) { EXPECT_EQ(a.appCategory(), AppCategory::shared); }},
        FieldCase{"AppTypeOutOfRange", R"({"app_type":3})", [](const Application& a) { EXPECT_EQ(a.appType(), AppType::mintaraApp); }},
        FieldCase{"AppTypeInstalled", R"({"app_type":1})", [](const Application& a) { EXPECT_EQ(a.appType(), AppType::installedApp); }},
        FieldCase{"LogoByCaseName", R"({"logo_preference":"logo"})", [](const Application& a) { EXPECT_EQ(a.logoPreference(), LogoPreference::none); }},
        FieldCase{"LogoAppIcon", R"({"logo_preference":"app_icon"})", [](const Application& a) { EXPECT_EQ(a.logoPreference(), LogoPreference::appIcon); }},
        FieldCase{"IconTypeTwo", R"({"app_icon_type":"2"})", [](const Application& a) { EXPECT_EQ(a.appIconType(), AppIconType::customImage); }},
        FieldCase{"IconTypeEmpty", R"({"app_icon_type":""})", [](const Application& a) { EXPECT_EQ(a.appIconType(), AppIconType::alphabetIcon); }},
        FieldCase{"IconTypeNine", R"({"app_icon_type":"9"})", [](const Application& a) { EXPECT_EQ(a.appIconType(), AppIconType::alphabetIcon); }},
        FieldCase{"IconTypeNumber", R"({"app_icon_type":1})", [](const Application& a) { EXPECT_EQ(a.appIconType(), AppIconType::alphabetIcon); }},
        FieldCase{"IconTypeSpaced", R"({"app_icon_type":" 1"})", [](const Application& a) { EXPECT_EQ(a.appIconType(), AppIconType::alphabetIcon); }},
        FieldCase{"FlagsAsText", R"({"is_editable":"true","is_owner":1})", [](const Application& a) { EXPECT_FALSE(a.isEditable()); EXPECT_FALSE(a.isOwner()); }},
        FieldCase{"LinkNameAsNumber", R"({"link_name":1234})", [](const Application& a) { EXPECT_EQ(a.appLinkName(), "1234"); }},
        FieldCase{"WorkspaceNameAsNumber", R"({"workspace_name":42})", [](const Application& a) { EXPECT_EQ(a.workSpaceName(), "42"); }},
        FieldCase{"CreatedByAsNumber", R"({"created_by":7})", [](const Application& a) { EXPECT_EQ(a.createdBy(), "7"); }},
        FieldCase{"DisplayNameAsNumber", R"({"application_name":7})", [](const Application& a) { EXPECT_EQ(a.appDisplayName(), std::nullopt); }},
        FieldCase{"ForegroundNotText", R"({"foreground_color":null})", [](const Application& a) { EXPECT_EQ(a.foregroundColor(), "#ffffff"); }},
        FieldCase{"DateYearFirst", R"({"creation_date":"2021-03-05 10:15:30"})", [](const Application& a) { EXPECT_EQ(a.creationDate(), std::nullopt); }},
        FieldCase{"DateWithoutSeconds", R"({"creation_date":"05-Mar-2021 10:15"})", [](const Application& a) { EXPECT_EQ(a.creationDate(), std::nullopt); }},
        FieldCase{"EnvironmentsUnknownOnly", R"({"current_environment":"stage","environments":["qa"]})", [](const Application& a) { EXPECT_EQ(a.environmentProperty(), std::nullopt); }},
        FieldCase{"EnvironmentsStageKept", R"({"current_environment":"stage","environments":["stage","uat"]})",
                  [](const Application& a) { EXPECT_EQ(a.environmentProperty(), EnvironmentProperty({Environment::stage}, Environment::stage)); }},
        FieldCase{"CurrentNotInList", R"({"current_environment":"production","environments":["stage"]})",
                  [](const Application& a) { EXPECT_EQ(a.environmentProperty(), EnvironmentProperty({Environment::stage}, Environment::production)); }},
        FieldCase{"CurrentUnknown", R"({"current_environment":"qa","environments":["stage"]})", [](const Application& a) { EXPECT_EQ(a.environmentProperty(), std::nullopt); }},
        FieldCase{"EnvironmentsNotAllText", R"({"current_environment":"stage","environments":["stage",1]})", [](const Application& a) { EXPECT_EQ(a.environmentProperty(), std::nullopt); }},
        FieldCase{"WorkspaceIdNumber", R"({"workspace_id":77})", [](const Application& a) { EXPECT_EQ(a.workSpaceID(), std::nullopt); }},
        FieldCase{"WorkspaceIdSigned", R"({"workspace_id":"-5"})", [](const Application& a) { EXPECT_EQ(a.workSpaceID(), -5); }},
        FieldCase{"WorkspaceIdWithSpace", R"({"workspace_id":"5 "})", [](const Application& a) { EXPECT_EQ(a.workSpaceID(), std::nullopt); }}),
    [](const auto& info) { return std::string(info.param.title); });

// Covers the keys beside the list. None of these rows may throw: an unusable flag counts as false
// and an unusable workspace as none.
TEST(AppListParser, ListFlagsAndTheDefaultWorkspace) {
  struct Case {
    const char* title;
    const char* reply;
    // Filled by position in each row: super admin, install app, Q6.
    bool isSuperAdmin, installApp, isQ6;
    std::optional<WorkSpace> defaultWorkSpace;
  };
  // The default workspace needs a name and an id written as text, so "9001" gives 9001, but the
  // number 9001, an empty id or a missing name gives none. In the second row the last member of
  // the expected workspace is true because the reply's Q6 flag is passed on to it.
  const Case cases[] = {
      {"empty list", R"({"code":3000,"applications":[]})", false, false, false, std::nullopt},
      {"flags and default", R"({"code":3000,"applications":[],"is_super_admin":true,"install_app":true,
        "is_q6_workspace":true,"default_workspace":"acme","default_workspace_id":"9001"})",
       true, true, true, WorkSpace{"acme", 9001, false, true, true}},
      {"id as a number", R"({"code":3000,"applications":[],"default_workspace":"acme","default_workspace_id":9001})",
       false, false, false, std::nullopt},
      {"id empty", R"({"code":3000,"applications":[],"default_workspace":"acme","default_workspace_id":""})", false, false,
       false, std::nullopt},
      {"name missing", R"({"code":3000,"applications":[],"default_workspace_id":"1"})", false, false, false, std::nullopt},
      {"flags as text", R"({"code":3000,"applications":[],"is_super_admin":"true","install_app":1})", false, false, false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // All rows run inside one test, so the title is what tells in a failure message which row was
    // at fault.
    SCOPED_TRACE(c.title);
    auto list = parse(JSON::parse(c.reply));
    // Each row has an empty list, which must be accepted as a success and not taken for a missing
    // one.
    EXPECT_TRUE(list.applications.empty());
    EXPECT_EQ(list.isSuperAdmin, c.isSuperAdmin);
    EXPECT_EQ(list.installApp, c.installApp);
    EXPECT_EQ(list.isQ6WorkSpace, c.isQ6);
    EXPECT_EQ(list.defaultWorkSpace, c.defaultWorkSpace);
  }
}

// The data is out of order in two ways: sorting by link name would put "a" first, and sorting by
// workspace would put "v" first. Either would fail the checks below.
TEST(AppListParser, KeepsTheServersOrder) {
  auto list = parse(JSON::parse(R"({"code":3000,"applications":[
      {"link_name":"b","workspace_name":"w"},{"link_name":"a","workspace_name":"w"},{"link_name":"c","workspace_name":"v"}]})"));
  // Stops the test when the count is wrong, since the brackets below do no bounds check.
  ASSERT_EQ(list.applications.size(), 3u);
  EXPECT_EQ(list.applications[0].appLinkName(), "b");
  EXPECT_EQ(list.applications[1].appLinkName(), "a");
  EXPECT_EQ(list.applications[2].workSpaceName(), "v");
}

// One row of the failure table. The expected value is held as an Error, so server refusals and
// parsing errors can stand in the same table.
struct FailureCase {
  const char* title;
  const char* reply;
  Error expected;
};

class AppListParserFailure : public ::testing::TestWithParam<FailureCase> {};

// The returned list is ignored: what counts is that the parse throws, and which error it throws.
TEST_P(AppListParserFailure, FailsTheWholeReply) {
  // Gives back the error thrown inside the lambda, or nothing when the parse returns normally.
  auto error = thrownError([&] { parse(JSON::parse(GetParam().reply)); });
  // A reply that parses without an error ends the test here, before the optional is dereferenced.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, GetParam().expected) << error->description();
}

// The rows follow the order of the parser's checks. The first six fail on the code: the text
// "3000" is not the number, and with neither "error" nor "message" the reply is reported as
// lacking "applications", just like a success without a list. The next two have the right code but
// no list of objects. The last four fail inside an app: one bad app after a good one still loses
// the whole list, an empty object is reported by its missing "link_name", and a null name counts
// as missing.
INSTANTIATE_TEST_SUITE_P(
    Replies, AppListParserFailure,
    ::testing::Values(
        FailureCase{"MessageOnly", R"({"code":2930,"message":"Session expired"})", AppListError::errorMessage("Session expired")},
        FailureCase{"ErrorBeforeMessage", R"({"code":2930,"message":"m","error":"e"})", AppListError::errorMessage("e")},
        FailureCase{"ErrorNotTextThenMessage", R"({"code":2930,"message":"m","error":5})", AppListError::errorMessage("m")},
        FailureCase{"NeitherText", R"({"code":2930})", ParsingError::valueNotFound("applications")},
        FailureCase{"CodeAsText", R"({"code":"3000","applications":[]})", ParsingError::valueNotFound("applications")},
        FailureCase{"NoCode", R"({"applications":[]})", ParsingError::valueNotFound("applications")},
        FailureCase{"SuccessWithoutList", R"({"code":3000})", ParsingError::valueNotFound("applications")},
        FailureCase{"ListOfTexts", R"({"code":3000,"applications":["crm"]})", ParsingError::valueNotFound("applications")},
        FailureCase{"OneAppWithoutLinkName",
                    R"({"code":3000,"applications":[{"link_name":"a","workspace_name":"w"},{"workspace_name":"w"}]})",
                    ParsingError::valueNotFound("link_name")},
        FailureCase{"LinkNameReportedFirst", R"({"code":3000,"applications":[{}]})", ParsingError::valueNotFound("link_name")},
        FailureCase{"NoWorkspaceName", R"({"code":3000,"applications":[{"link_name":"a"}]})",
                    ParsingError::valueNotFound("workspace_name")},
        FailureCase{"WorkspaceNameNull", R"({"code":3000,"applications":[{"link_name":"a","workspace_name":null}]})",
                    ParsingError::valueNotFound("workspace_name")}),
    [](const auto& info) { return std::string(info.param.title); });

}  // namespace
}  // namespace omcore
