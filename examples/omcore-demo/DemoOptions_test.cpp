#include "examples/omcore-demo/DemoOptions.h"

#include <algorithm>
#include <map>

#include "examples/omcore-demo/DemoCommandTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace omcore::demo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

DemoOptions parsed(const std::vector<std::string>& arguments) {
  auto result = parseDemoOptions(arguments);
  if (auto* error = std::get_if<OptionsError>(&result)) {
    ADD_FAILURE() << "refused: " << error->message;
    return DemoOptions{};
  }
  return std::get<DemoOptions>(result);
}

/// A command line the parser refuses, and a part of the reason it gives.
struct RefusedCommandLine {
  std::vector<std::string> arguments;
  const char* reason;
};

void expectRefused(const std::vector<RefusedCommandLine>& cases) {
  for (const auto& c : cases) {
    auto result = parseDemoOptions(c.arguments);
    ASSERT_TRUE(std::holds_alternative<OptionsError>(result)) << c.reason;
    EXPECT_THAT(std::get<OptionsError>(result).message, HasSubstr(c.reason));
  }
}

TEST(DemoOptions, SubcommandsTakeTheirArgumentsAndOptionsMayComeAnywhere) {
  auto components = parsed({"--json", "components", "northwind", "--token", "t", "field-service", "A", "B"});
  EXPECT_EQ(components.command, "components");
  EXPECT_EQ(components.appWorkspace, "northwind");
  EXPECT_EQ(components.appLinkName, "field-service");
  EXPECT_THAT(components.componentNames, ElementsAre("A", "B"));
  EXPECT_TRUE(components.json);
  EXPECT_EQ(components.token, "t");

  auto apps = parsed({"apps", "--workspace", "harbor-ops"});
  EXPECT_EQ(apps.command, "apps");
  EXPECT_EQ(apps.workspace, "harbor-ops");

  auto sections = parsed({"sections", "w", "a"});
  EXPECT_EQ(sections.command, "sections");
  EXPECT_EQ(sections.appWorkspace, "w");
  EXPECT_EQ(sections.appLinkName, "a");
}

TEST(DemoOptions, HtmlFileTakesItsFileAndOptions) {
  auto options = parsed({"--pieces", "html-file", "page.html", "--font", "https://fonts.test/f.css", "--tablet"});
  EXPECT_EQ(options.command, "html-file");
  EXPECT_EQ(options.htmlFile, std::filesystem::path("page.html"));
  EXPECT_EQ(options.fontUrl, "https://fonts.test/f.css");
  EXPECT_TRUE(options.tablet);
  EXPECT_TRUE(options.pieces);
  auto plain = parsed({"html-file", "p.html"});
  EXPECT_FALSE(plain.fontUrl);
  EXPECT_FALSE(plain.tablet);
  EXPECT_FALSE(plain.pieces);
}

TEST(DemoOptions, PagesTakeTheirNamesAndOptions) {
  auto view = parsed({"page", "w", "a", "Dashboard", "--query", "a=1&b=2", "--pieces"});
  EXPECT_EQ(view.command, "page");
  EXPECT_EQ(view.appWorkspace, "w");
  EXPECT_EQ(view.appLinkName, "a");
  EXPECT_EQ(view.pageLinkName, "Dashboard");
  EXPECT_EQ(view.pageQuery, "a=1&b=2");
  EXPECT_TRUE(view.pieces);
  auto markup = parsed({"page-markup", "w", "a", "Board", "--cached"});
  EXPECT_EQ(markup.command, "page-markup");
  EXPECT_EQ(markup.pageLinkName, "Board");
  EXPECT_TRUE(markup.pageFromCache);
  EXPECT_FALSE(markup.pageQuery);
  EXPECT_FALSE(parsed({"page-markup", "w", "a", "Board"}).pageFromCache);
}

TEST(DemoOptions, HostSettingsAreRead) {
  auto options = parsed({"tour", "--server", "https://platform.example:8443", "--ca", "/tmp/ca.pem", "--env",
                         "development", "--demo-user", "42", "--language", "ar", "--data-dir", "/tmp/d",
                         "--timeout", "5"});
  EXPECT_EQ(options.server, "https://platform.example:8443");
  EXPECT_EQ(options.caFile, std::filesystem::path("/tmp/ca.pem"));
  EXPECT_EQ(options.environment, Environment::development);
  EXPECT_EQ(options.demoUser, "42");
  EXPECT_EQ(options.language, "ar");
  EXPECT_EQ(options.dataDirectory, std::filesystem::path("/tmp/d"));
  EXPECT_EQ(options.timeoutSeconds, 5);

  auto defaults = parsed({"workspaces"});
  EXPECT_EQ(defaults.token, "demo-token");
  EXPECT_FALSE(defaults.server);
  EXPECT_FALSE(defaults.environment);
  EXPECT_FALSE(defaults.json);
}

TEST(DemoOptions, BadCommandLinesAreRefusedWithAReason) {
  expectRefused({
      {{}, "no subcommand"},
      {{"dance"}, "unknown subcommand dance"},
      {{"workspaces", "--loud"}, "unknown option --loud"},
      {{"workspaces", "extra"}, "takes no arguments"},
      {{"sections", "w"}, "sections wants"},
      {{"components", "w", "a"}, "at least one name"},
      {{"tour", "--env", "production"}, "stage or development"},
      {{"tour", "--env", "qa"}, "stage or development"},
      {{"tour", "--server"}, "--server needs a value"},
      {{"tour", "--server", "ftp://host"}, "http:// or https://"},
      {{"tour", "--timeout", "0"}, "positive number"},
      {{"tour", "--timeout", "5s"}, "positive number"},
      {{"sections", "w", "a", "--workspace", "x"}, "--workspace belongs to the apps"},
      {{"user", "extra"}, "takes no arguments"},
      {{"notifications", "--app"}, "--app needs a value"},
      {{"notifications", "--app", "field-service"}, "WORKSPACE/APP"},
      {{"notifications", "--app", "/field-service"}, "WORKSPACE/APP"},
      {{"notifications", "--app", "northwind/"}, "WORKSPACE/APP"},
      {{"notifications", "--app", "a/b/c"}, "WORKSPACE/APP"},
      {{"tour", "--unread"}, "--unread belongs to the notifications"},
      {{"user", "--app", "w/a"}, "--app belongs to the notifications"},
      {{"notifications", "--out", "x.png"}, "--out belongs to the image"},
      {{"image"}, "image wants one link"},
      {{"image", "a", "b"}, "image takes URL; b is an extra argument"},
      {{"image", "a", "--out"}, "--out needs a value"},
      {{"sections", "w", "a", "--demo-user", "42"}, "--demo-user needs --env"},
      {{"html-file"}, "html-file wants one file"},
      {{"html-file", "a.html", "b.html"}, "html-file takes FILE; b.html is an extra argument"},
      {{"html-file", "a.html", "--font"}, "--font needs a value"},
      {{"tour", "--pieces"}, "--pieces belongs to the html-file and page subcommands"},
      {{"page", "w", "a"}, "page wants a workspace, an app and a page"},
      {{"page", "w", "a", "p", "--query"}, "--query needs a value"},
      {{"page", "w", "a", "p", "--cached"}, "--cached belongs to the page-markup subcommand"},
      {{"page-markup", "w", "a", "p", "q"}, "page-markup takes W APP PAGE; q is an extra argument"},
      {{"page-markup", "w", "a", "p", "--pieces"}, "--pieces belongs to the html-file and page subcommands"},
      {{"user", "--font", "https://f.test/a.css"}, "--font belongs to the html-file subcommand"},
  });
}

TEST(DemoOptions, TheEnvironmentAndItsDemoUserMakeTheEnvironmentInfoAHostPasses) {
  EXPECT_EQ(parsed({"sections", "w", "a"}).environmentInfo(), std::nullopt);
  EXPECT_EQ(parsed({"--env", "stage", "sections", "w", "a"}).environmentInfo(),
            (EnvironmentInfo{Environment::stage, std::nullopt}));
  EXPECT_EQ(parsed({"sections", "w", "a", "--demo-user", "42", "--env", "development"}).environmentInfo(),
            (EnvironmentInfo{Environment::development, std::string("42")}));
}

TEST(DemoOptions, UserNotificationsAndImageTakeTheirOptions) {
  EXPECT_EQ(parsed({"user"}).command, "user");

  auto plain = parsed({"notifications"});
  EXPECT_EQ(plain.command, "notifications");
  EXPECT_FALSE(plain.unreadOnly);
  EXPECT_FALSE(plain.notificationAppWorkspace);

  auto narrowed = parsed({"--app", "northwind/field-service", "notifications", "--unread"});
  EXPECT_TRUE(narrowed.unreadOnly);
  EXPECT_EQ(narrowed.notificationAppWorkspace, "northwind");
  EXPECT_EQ(narrowed.notificationAppLinkName, "field-service");

  auto image = parsed({"image", "/files/a.png", "--out", "/tmp/a.png"});
  EXPECT_EQ(image.command, "image");
  EXPECT_EQ(image.imageURL, "/files/a.png");
  EXPECT_EQ(image.outFile, std::filesystem::path("/tmp/a.png"));
  EXPECT_FALSE(parsed({"image", "https://h/x.png"}).outFile);
}

TEST(DemoOptions, HelpWinsOverEverythingElse) {
  EXPECT_EQ(parsed({"--help"}).command, "help");
  EXPECT_EQ(parsed({"components", "-h"}).command, "help");
  EXPECT_THAT(demoUsage(), HasSubstr("components W APP NAME..."));
}

// The help of the subcommand the command line names: after it, before it, or through `help NAME`.
TEST(DemoOptions, HelpNamesTheSubcommandItIsFor) {
  const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases = {
      {{"form", "--help"}, "form"},
      {{"--help", "form"}, "form"},
      {{"--server", "https://h", "choices", "w", "a", "-h"}, "choices"},
      {{"--timeout", "5", "--help"}, std::nullopt},
      {{"help", "report"}, "report"},
      {{"help", "report", "--help"}, "report"},
      {{"help", "--help"}, "help"},
      {{"help"}, std::nullopt},
      {{"--help"}, std::nullopt},
      {{"dance", "--help"}, std::nullopt},
  };
  for (const auto& [arguments, helpFor] : cases) {
    const DemoOptions options = parsed(arguments);
    EXPECT_EQ(options.command, "help") << ::testing::PrintToString(arguments);
    EXPECT_EQ(options.helpFor, helpFor) << ::testing::PrintToString(arguments);
  }
  EXPECT_THAT(demoSubcommandUsage("form"), HasSubstr("usage: omcore-demo [options] form W APP FORM"));
  EXPECT_THAT(demoSubcommandUsage("form"), Not(HasSubstr("workspaces")));
}

// `choices` reads any text once for --search, the report subcommands COLUMN=TEXT as often as given:
// each synopsis says which, and agrees with its description.
TEST(DemoOptions, EachSynopsisNamesSearchAsItsSubcommandReadsIt) {
  const DemoSubcommand* choices = findDemoSubcommand("choices");
  ASSERT_NE(choices, nullptr);
  EXPECT_THAT(choices->synopsis(), HasSubstr("[--search TEXT] "));
  EXPECT_THAT(choices->synopsis(), Not(HasSubstr("COLUMN")));
  EXPECT_THAT(choices->description, HasSubstr("--search TEXT"));
  EXPECT_THAT(findDemoSubcommand("report")->synopsis(), HasSubstr("[--search COLUMN=TEXT]..."));
  EXPECT_EQ(parsed({"choices", "w", "a", "f", "x", "--search", "north"}).choiceSearch, "north");
  expectRefused({{{"choices", "w", "a", "f", "x", "--search", "a", "--search", "b"}, "choices takes --search once"},
                 {{"help", "dance"}, "help: unknown subcommand dance"},
                 {{"help", "form", "report"}, "help takes at most one subcommand"}});
}

TEST(DemoOptions, ReportSubcommandsTakeTheirNamesAndOptions) {
  auto report = parsed({"report", "northwind", "field-service", "All_Jobs", "--page", "3", "--search", "Customer=Harbor",
                        "--search", "Status==Open", "--json"});
  EXPECT_EQ(report.command, "report");
  EXPECT_EQ(report.appWorkspace, "northwind");
  EXPECT_EQ(report.appLinkName, "field-service");
  EXPECT_EQ(report.reportLinkName, "All_Jobs");
  EXPECT_EQ(report.page, 3);
  EXPECT_THAT(report.searches, ElementsAre(DemoOptions::Search{"Customer", "Harbor", false},
                                           DemoOptions::Search{"Status", "Open", true}));
  // Only the first "=" separates: the text may hold more.
  EXPECT_THAT(parsed({"report-count", "w", "a", "R", "--search", "Formula=a=b"}).searches,
              ElementsAre(DemoOptions::Search{"Formula", "a=b", false}));

  auto map = parsed({"--near", "59.3293,-18.07", "report", "w", "a", "Customer_Map"});
  EXPECT_EQ(map.near, (std::pair<std::string, std::string>{"59.3293", "-18.07"}));
  EXPECT_FALSE(map.page);

  auto related = parsed({"related", "w", "a", "All_Jobs", "4100001"});
  EXPECT_EQ(related.command, "related");
  EXPECT_EQ(related.recordID, "4100001");

  auto exported = parsed({"export", "w", "a", "All_Jobs", "--format", "pdf", "--records", "41,42", "--out", "/tmp/x.pdf"});
  EXPECT_EQ(exported.command, "export");
  EXPECT_EQ(exported.exportFormat, "pdf");
  EXPECT_THAT(exported.exportRecordIDs, ElementsAre("41", "42"));
  EXPECT_EQ(exported.outFile, std::filesystem::path("/tmp/x.pdf"));

  auto file = parsed({"report-file", "w", "a", "All_Jobs", "4100001", "Site_Photo", "--out", "photo.png"});
  EXPECT_EQ(file.command, "report-file");
  EXPECT_EQ(file.recordID, "4100001");
  EXPECT_EQ(file.fieldLinkName, "Site_Photo");
  EXPECT_EQ(file.outFile, std::filesystem::path("photo.png"));
  EXPECT_THAT(demoUsage(), HasSubstr("report-file W APP REPORT RECORD FIELD [--out FILE]"));
}

TEST(DemoOptions, ChoicesTakeAFieldAPlainSearchAndAPage) {
  auto choices = parsed({"choices", "northwind", "field-service", "New_Job", "Customer", "--search", "harbor m",
                         "--page", "2", "--report", "All_Jobs", "--record", "4100001"});
  EXPECT_EQ(choices.command, "choices");
  EXPECT_EQ(choices.formLinkName, "New_Job");
  EXPECT_EQ(choices.fieldLinkName, "Customer");
  EXPECT_EQ(choices.choiceSearch, "harbor m");  // no COLUMN=TEXT wanted here
  EXPECT_TRUE(choices.searches.empty());
  EXPECT_EQ(choices.page, 2);
  EXPECT_EQ(choices.formReport, "All_Jobs");
  EXPECT_EQ(choices.recordFile, std::filesystem::path("4100001"));
  expectRefused({
      {{"choices", "w", "a", "F"}, "choices wants a workspace, an app, a form and a field"},
      {{"choices", "w", "a", "F", ""}, "choices wants link names"},
      {{"choices", "w", "a", "F", "X", "--record", "1"}, "--record names a record of a report"},
      {{"choices", "w", "a", "F", "X", "--page", "0"}, "--page wants a page number"},
      {{"choices", "w", "a", "F", "X", "--near", "59,18"}, "--near"},
  });
}

TEST(DemoOptions, BadReportOptionsAreRefusedWithAReason) {
  expectRefused({
      {{"report", "w", "a", "R", "--page", "two"}, "--page wants a page number"},
      {{"report", "w", "a", "R", "--page", "0"}, "--page wants a page number"},
      {{"report", "w", "a", "R", "--page", "-1"}, "--page wants a page number"},
      {{"report", "w", "a", "R", "--page", "2x"}, "--page wants a page number"},
      {{"report", "w", "a", "R", "--page", "99999999999"}, "--page wants a page number"},
      {{"report", "w", "a", "R", "--page"}, "--page needs a value"},
      {{"report", "w", "a", "R", "--search", "Customer"}, "--search wants COLUMN=TEXT"},
      {{"report", "w", "a", "R", "--search", "=Harbor"}, "--search wants COLUMN=TEXT"},
      {{"report", "w", "a", "R", "--search", "Customer="}, "a text to look for"},
      {{"report", "w", "a", "R", "--search", "Customer=="}, "a text to look for"},
      {{"report-count", "w", "a", "R", "--search", "Customer"}, "--search wants COLUMN=TEXT"},
      {{"report", "w", "a", "R", "--search", "Customer=Harbor", "--search", "Harbor"}, "--search wants COLUMN=TEXT"},
      {{"report", "w", "a", "R", "--near", "59.3"}, "--near wants LATITUDE,LONGITUDE"},
      {{"report", "w", "a", "R", "--near", "north,east"}, "--near wants LATITUDE,LONGITUDE"},
      {{"report", "w", "a", "R", "--near", "91,18"}, "--near wants LATITUDE,LONGITUDE"},
      {{"report", "w", "a", "R", "--near", "59,181"}, "--near wants LATITUDE,LONGITUDE"},
      {{"report", "w", "a", "R", "--near", "59,18,1"}, "--near wants LATITUDE,LONGITUDE"},
      {{"report", "w", "a", "R", "--near", "nan,inf"}, "--near wants LATITUDE,LONGITUDE"},
      {{"report", "w", "a", "R", "--near", "1e1,2"}, "--near wants LATITUDE,LONGITUDE"},
      {{"export", "w", "a", "R", "--format", "xls"}, "--format is csv or pdf, not xls"},
      {{"export", "w", "a", "R"}, "export wants --format csv or --format pdf"},
      {{"export", "w", "a", "R", "--format", "csv", "--records", "41,,42"}, "--records wants record ids"},
      {{"export", "w", "a", "R", "--format", "csv", "--records", ""}, "--records wants record ids"},
      {{"report", "w", "a"}, "report wants 3 names"},
      {{"report", "w", "a", ""}, "report wants 3 names"},
      {{"report-count", "w", "a", "R", "x"}, "report-count takes W APP REPORT; x is an extra argument"},
      {{"related", "w", "a", "R"}, "related wants 4 names that are not empty: related W APP REPORT RECORD"},
      {{"report-file", "w", "a", "R", "41"}, "report-file wants 5 names that are not empty: report-file W APP REPORT RECORD FIELD"},
      {{"report-count", "w", "a", "R", "--page", "2"}, "--page belongs to the choices and report subcommands"},
      {{"export", "w", "a", "R", "--format", "csv", "--near", "1,2"}, "--near belongs to the report subcommand"},
      {{"related", "w", "a", "R", "41", "--search", "a=b"}, "--search belongs to the choices, report and report-count"},
      {{"report", "w", "a", "R", "--format", "csv"}, "--format belongs to the export subcommand"},
      {{"report", "w", "a", "R", "--out", "x"}, "--out belongs to the image, page-image, record-media, export and report-file subcommands"},
      {{"tour", "--records", "41"}, "--records belongs to the form-file and export subcommands"},
      {{"form-file", "m.json", "--body", "draft"}, "--body is submit or script, not draft"},
      {{"tour", "--body", "submit"}, "--body belongs to the form-file subcommand"},
      {{"form-file", "m.json", "--draft", "d.json", "--body", "submit"}, "--draft excludes --body and --reply"},
      {{"form-file", "m.json", "--draft", "d.json", "--reply", "r.json"}, "--draft excludes --body and --reply"},
      {{"tour", "--draft", "d.json"}, "--draft belongs to the form-file subcommand"},
  });
}

TEST(DemoOptions, FormTakesAFormAndItsModeOptions) {
  auto options = parsed({"form", "northwind", "field-service", "New_Job", "--report", "All_Jobs", "--bulk-edit",
                         "4100001,4100002"});
  EXPECT_EQ(options.command, "form");
  EXPECT_EQ(options.appWorkspace, "northwind");
  EXPECT_EQ(options.appLinkName, "field-service");
  EXPECT_EQ(options.formLinkName, "New_Job");
  EXPECT_EQ(options.formReport, "All_Jobs");
  EXPECT_EQ(options.bulkEditRecordIDs, (std::vector<std::string>{"4100001", "4100002"}));
  auto lookup = parsed({"form", "w", "a", "F", "--set", "Title=x", "--lookup", "Customer"});
  EXPECT_EQ(lookup.formLookupField, "Customer");
  EXPECT_EQ(lookup.formSetValues.size(), 1U);
  // A lookup's form can be submitted, and a bulk edit takes values before it is submitted.
  const auto lookupSubmit = parsed({"form", "w", "a", "F", "--lookup", "Customer", "--submit"});
  EXPECT_EQ(lookupSubmit.formLookupField, "Customer");
  EXPECT_TRUE(lookupSubmit.formSubmit);
  const auto bulkSet = parsed({"form", "w", "a", "F", "--report", "R", "--bulk-edit", "1,2", "--set", "Title=x", "--submit"});
  EXPECT_EQ(bulkSet.formSetValues.size(), 1U);
  EXPECT_TRUE(bulkSet.formSubmit);
  for (const auto& [arguments, reason] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"form", "w", "a"}, "form wants a workspace, an app and a form"},
           {{"form", "w", "a", "F", "extra"}, "form takes W APP FORM; extra is an extra argument"},
           {{"form", "w", "a", "F", "--record", "1"}, "add --report R"},
           {{"form", "w", "a", "F", "--bulk-edit", "1"}, "add --report R"},
           {{"form", "w", "a", "F", "--report", "R", "--record", "1", "--bulk-edit", "2"}, "exclude each other"},
           {{"form", "w", "a", "F", "--report", "R", "--bulk-edit", "1,,2"}, "--bulk-edit wants record ids"},
           {{"form", "w", "a", "F", "--report", "R", "--bulk-edit", "1", "--lookup", "C"}, "do not apply"},
           {{"form", "w", "a", "F", "--report", "R", "--bulk-edit", "1", "--click", "B"}, "do not apply"},
           {{"form", "w", "a", "F", "--report", "R", "--bulk-edit", "1", "--add-row", "S"}, "do not apply"},
           {{"form", "w", "", "F"}, "form wants link names"},
       }) {
    auto result = parseDemoOptions(arguments);
    ASSERT_TRUE(std::holds_alternative<OptionsError>(result)) << ::testing::PrintToString(arguments);
    EXPECT_THAT(std::get<OptionsError>(result).message, HasSubstr(reason)) << ::testing::PrintToString(arguments);
  }
}

TEST(DemoOptions, FormScriptOptionsReadTheirValues) {
  const DemoOptions options =
      parsed({"form", "w", "a", "F", "--click", "Estimate", "--add-row", "Parts", "--delete-row", "Parts:2"});
  EXPECT_EQ(options.formClickButton, std::optional<std::string>("Estimate"));
  EXPECT_EQ(options.formAddRow, std::optional<std::string>("Parts"));
  ASSERT_TRUE(options.formDeleteRow.has_value());
  EXPECT_EQ(options.formDeleteRow->first, "Parts");
  EXPECT_EQ(options.formDeleteRow->second, 2);
  std::vector<RefusedCommandLine> refused;
  for (const char* bad : {"Parts", "Parts:", ":1", "Parts:0", "Parts:x", "Parts:-1"}) {
    refused.push_back({{"form", "w", "a", "F", "--delete-row", bad}, "--delete-row wants SUB:N"});
  }
  expectRefused(refused);
}

// A usable value of each option that takes one, to give it with a subcommand it does not belong
// to; an option added without one here fails the test below.
const std::map<std::string, std::string>& demoSampleOptionValues() {
  static const std::map<std::string, std::string> values{
      {"--workspace", "w"}, {"--app", "w/a"},       {"--out", "o"},          {"--region", "gb"},
      {"--now", "t"},       {"--zone", "UTC"},      {"--week-start", "2"},   {"--field", "1=number"},
      {"--date-format", "d"}, {"--font", "u"},      {"--record", "r.json"},  {"--access", "add"},
      {"--set", "a=b"},     {"--page", "2"},        {"--search", "a=b"},     {"--near", "1,2"},
      {"--format", "csv"},  {"--records", "1"},     {"--body", "submit"},  {"--save", "w"},
      {"--form", "F"},      {"--from", "0"},        {"--comment", "c"},      {"--reply", "r.json"},
      {"--run", "button"},      {"--query", "a=1"},    {"--report", "R"},       {"--bulk-edit", "1,2"},
      {"--lookup", "Customer"}, {"--draft", "d.json"}, {"--click", "Estimate"}, {"--add-row", "Parts"},
      {"--delete-row", "Parts:1"}, {"--client-data", "host"}, {"--open", "7"},
      {"--replies", "9001"}, {"--limit", "5"}, {"--reply-to", "9001"}, {"--to", "de"},
      {"--row", "Checks:Item=Door"}, {"--file", "Photo=p.png"},
      {"--reuse", "55"}, {"--auth-name", "Sales"},
  };
  return values;
}

// The usage and the rule of which option belongs where come from the one subcommand table: each
// subcommand's synopsis is in the usage, and each of its own options is refused with every
// subcommand whose entry does not list it, naming the ones that do.
TEST(DemoOptions, TheUsageAndWhereEachOptionBelongsComeFromTheSubcommandTable) {
  const std::string usage = demoUsage();
  for (const auto& subcommand : demoSubcommands()) {
    EXPECT_THAT(usage, HasSubstr("\n  " + subcommand.synopsis())) << subcommand.name;
    for (const auto& own : subcommand.options) {
      const DemoOption* option = findDemoOption(own.name);
      ASSERT_NE(option, nullptr) << own.name;
      EXPECT_FALSE(option->global) << own.name;
      std::vector<std::string> owners;
      for (const auto& other : demoSubcommands()) {
        for (const auto& listed : other.options) {
          if (listed.name == own.name) owners.push_back(other.name);
        }
      }
      for (const auto& other : demoSubcommands()) {
        if (std::find(owners.begin(), owners.end(), other.name) != owners.end()) continue;
        std::vector<std::string> arguments{other.name, own.name};
        if (!option->value.empty()) {
          auto sample = demoSampleOptionValues().find(own.name);
          ASSERT_NE(sample, demoSampleOptionValues().end()) << "no sample value for " << own.name;
          for (std::size_t word = 0; word < option->valueCount; ++word) arguments.push_back(sample->second);
        }
        auto result = parseDemoOptions(arguments);
        ASSERT_TRUE(std::holds_alternative<OptionsError>(result)) << ::testing::PrintToString(arguments);
        EXPECT_THAT(std::get<OptionsError>(result).message, HasSubstr(own.name + " belongs to the " + owners.front()))
            << ::testing::PrintToString(arguments);
      }
    }
  }
  for (const auto& option : demoOptionTable()) {
    if (option.global) {
      EXPECT_THAT(usage, HasSubstr("\n  " + option.name)) << option.name;
    }
  }
}

// scripts/demo passes --default-subcommand tour: it runs only when the command line names none.
TEST(DemoOptions, TheDefaultSubcommandRunsOnlyWhenNoneIsNamed) {
  EXPECT_EQ(parsed({"--default-subcommand", "tour"}).command, "tour");
  EXPECT_EQ(parsed({"--default-subcommand", "tour", "--json"}).command, "tour");
  auto report = parsed({"--default-subcommand", "tour", "report", "northwind", "field-service", "All_Jobs"});
  EXPECT_EQ(report.command, "report");
  EXPECT_EQ(report.reportLinkName, "All_Jobs");
  EXPECT_EQ(parsed({"apps", "--workspace", "harbor-ops", "--default-subcommand", "tour"}).command, "apps");
  expectRefused({
      {{"--default-subcommand", "dance"}, "--default-subcommand wants a subcommand, not dance"},
      {{"--default-subcommand", "tour", "northwind"}, "unknown subcommand northwind"},
      {{"--default-subcommand"}, "--default-subcommand needs a value"},
      {{"--default-subcommand", "tour", "--unread"}, "--unread belongs to the notifications subcommand"},
  });
}

TEST(DemoOptions, ReportCacheOptions) {
  EXPECT_TRUE(parsed({"report", "w", "a", "R", "--cache", "--page", "2"}).cacheReport);
  EXPECT_TRUE(parsed({"report", "w", "a", "R", "--from-cache"}).fromCache);
  expectRefused({
      {{"report", "w", "a", "R", "--cache", "--from-cache"}, "--cache and --from-cache exclude each other"},
      {{"report", "w", "a", "R", "--from-cache", "--page", "2"}, "--from-cache shows the page kept last"},
      {{"report", "w", "a", "R", "--from-cache", "--search", "a=b"}, "--from-cache shows the page kept last"},
      {{"report-count", "w", "a", "R", "--cache"}, "--cache belongs to the report subcommand"},
  });
}

}  // namespace
}  // namespace omcore::demo

namespace omcore::demo {
namespace {

// --save takes three words, in order, as often as it is given; each must be a plain link name.
TEST(DemoOptions, SaveTakesAWorkspaceAnAppAndANameEachTime) {
  auto options = parsed({"offline-forms", "--save", "northwind", "field-service", "New_Job", "--json", "--save",
                         "northwind", "field-service", "All_Jobs"});
  EXPECT_EQ(options.command, "offline-forms");
  EXPECT_TRUE(options.json);
  EXPECT_EQ(options.offlineSaves, (std::vector<DemoOptions::OfflineSave>{{"northwind", "field-service", "New_Job"},
                                                                         {"northwind", "field-service", "All_Jobs"}}));
  EXPECT_TRUE(parsed({"offline-forms"}).offlineSaves.empty());
  expectRefused({
      {{"offline-forms", "--save", "northwind", "field-service"}, "--save needs W APP NAME"},
      {{"offline-forms", "--save", "northwind", "field-service", "../sections"},
       "--save wants a workspace, an app and a component link name (letters, digits, _ and -), not \"../sections\""},
      {{"offline-forms", "--save", "north wind", "field-service", "New_Job"}, "not \"north wind\""},
      {{"offline-forms", "--save", "", "field-service", "New_Job"}, "not \"\""},
      {{"offline-forms", "northwind"}, "offline-forms takes no arguments, got northwind"},
      {{"report", "northwind", "field-service", "All_Jobs", "--save", "a", "b", "c"},
       "--save belongs to the offline-forms subcommand"},
  });
}

}  // namespace
}  // namespace omcore::demo

namespace omcore::demo {
namespace {

TEST(DemoOptions, OfflineLookupTakesAFormAndItsField) {
  auto options = parsed({"offline-lookup", "northwind", "field-service", "New_Job", "Rows.Site"});
  EXPECT_EQ(options.command, "offline-lookup");
  EXPECT_EQ(options.appWorkspace, "northwind");
  EXPECT_EQ(options.appLinkName, "field-service");
  EXPECT_EQ(options.lookupFormLinkName, "New_Job");
  EXPECT_EQ(options.fieldLinkName, "Rows.Site");
  expectRefused({
      {{"offline-lookup", "northwind", "field-service", "New_Job"}, "offline-lookup wants a workspace, an app, a form and a field"},
      {{"offline-lookup", "northwind", "field-service", "New_Job", "Site", "x"}, "offline-lookup takes W APP FORM FIELD; x is an extra argument"},
      {{"offline-lookup", "northwind", "field-service", "../sections", "Site"},
       "offline-lookup wants link names (letters, digits, _ and -), not \"../sections\""},
      {{"offline-lookup", "", "field-service", "New_Job", "Site"}, "not \"\""},
      {{"offline-lookup", "northwind", "field-service", "New_Job", ""}, "offline-lookup wants a field's link name"},
  });
}

TEST(DemoOptions, OfflineTakesAnActionItsNamesAndTheValuesOfAnEntry) {
  auto add = parsed({"offline", "add", "northwind", "field-service", "Site_Visit_Offline", "--set", "Title=Pump check",
                     "--set", "Contact.first_name=Ada", "--row", "Checks:Item=Door,Passed=true", "--row", "Checks:Item=",
                     "--file", "Photo=/tmp/a b.png"});
  EXPECT_EQ(add.command, "offline");
  EXPECT_EQ(add.offlineAction, "add");
  EXPECT_EQ(add.appWorkspace, "northwind");
  EXPECT_EQ(add.appLinkName, "field-service");
  EXPECT_EQ(add.formLinkName, "Site_Visit_Offline");
  EXPECT_EQ(add.formSetValues.size(), 2U);
  EXPECT_THAT(add.offlineRows, ElementsAre(DemoOptions::OfflineRow{"Checks", {{"Item", "Door"}, {"Passed", "true"}}},
                                           DemoOptions::OfflineRow{"Checks", {{"Item", ""}}}));
  EXPECT_EQ(add.offlineFiles,
            (std::vector<std::pair<std::string, std::filesystem::path>>{{"Photo", "/tmp/a b.png"}}));
  EXPECT_FALSE(add.offline);

  auto edit = parsed({"--offline", "offline", "edit", "w", "a", "F", "0F3A-77", "--set", "Technician=Jonas"});
  EXPECT_EQ(edit.offlineAction, "edit");
  EXPECT_EQ(edit.recordID, "0F3A-77");
  EXPECT_TRUE(edit.offline);
  auto report = parsed({"offline", "report", "northwind", "field-service", "All_Jobs"});
  EXPECT_EQ(report.reportLinkName, "All_Jobs");
  EXPECT_EQ(report.formLinkName, "");
  EXPECT_EQ(parsed({"offline", "remove", "w", "a", "All_Jobs"}).formLinkName, "All_Jobs");
  EXPECT_EQ(parsed({"offline", "sections", "w", "a"}).appLinkName, "a");
  for (const char* action : {"forms", "sync", "apps"}) EXPECT_EQ(parsed({"offline", action}).offlineAction, action);
  // --offline is every subcommand's: the report keeps reading its saved list with it.
  EXPECT_TRUE(parsed({"report", "w", "a", "R", "--offline"}).offline);
  EXPECT_TRUE(parsed({"sections", "w", "a", "--offline"}).offline);
}

TEST(DemoOptions, BadOfflineCommandLinesAreRefusedWithAReason) {
  expectRefused({
      {{"offline"}, "offline wants an action: save, forms, add"},
      {{"offline", "fly"}, "offline has no action fly"},
      {{"offline", "save", "w", "a"}, "offline save wants offline save W APP FORM"},
      {{"offline", "forms", "w"}, "offline forms takes no arguments, got w"},
      {{"offline", "show", "w", "a", "F"}, "offline show wants offline show W APP FORM ID"},
      {{"offline", "list", "w", "a", "../F"}, "wants link names and ids (letters, digits, _ and -), not \"../F\""},
      {{"offline", "delete", "w", "a", "F", "1 OR 1=1"}, "not \"1 OR 1=1\""},
      {{"offline", "list", "w", "", "F"}, "not \"\""},
      {{"offline", "list", "w", "a", "F", "--set", "Title=x"}, "--set, --row and --file belong to offline add and offline edit"},
      {{"offline", "sync", "--file", "Photo=a.png"}, "belong to offline add and offline edit"},
      {{"offline", "edit", "w", "a", "F", "ID"}, "offline edit wants what to change"},
      {{"offline", "add", "w", "a", "F", "--set", "Ti tle=x"}, "--set wants LINK=VALUE or NAME.PART=VALUE"},
      {{"offline", "add", "w", "a", "F", "--set", "Contact.first name=x"}, "--set wants LINK=VALUE or NAME.PART=VALUE"},
      {{"offline", "add", "w", "a", "F", "--row", "Checks"}, "--row wants SUB:LINK=VALUE"},
      {{"offline", "add", "w", "a", "F", "--row", "Che cks:Item=x"}, "--row wants SUB:LINK=VALUE"},
      {{"offline", "add", "w", "a", "F", "--row", "Checks:Item=x,Passed"}, "--row wants SUB:LINK=VALUE"},
      {{"offline", "add", "w", "a", "F", "--row", "Checks:It;em=x"}, "--row wants SUB:LINK=VALUE"},
      {{"offline", "add", "w", "a", "F", "--file", "Photo"}, "--file wants LINK=PATH"},
      {{"offline", "add", "w", "a", "F", "--file", "Photo="}, "--file wants LINK=PATH"},
      {{"offline", "add", "w", "a", "F", "--file", "../Photo=a.png"}, "--file wants LINK=PATH"},
      {{"sections", "w", "a", "--row", "S:A=b"}, "--row belongs to the offline subcommand"},
  });
}

}  // namespace
}  // namespace omcore::demo
