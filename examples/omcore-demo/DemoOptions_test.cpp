#include "examples/omcore-demo/DemoOptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace omcore::demo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

DemoOptions parsed(const std::vector<std::string>& arguments) {
  auto result = parseDemoOptions(arguments);
  if (auto* error = std::get_if<OptionsError>(&result)) {
    ADD_FAILURE() << "refused: " << error->message;
    return DemoOptions{};
  }
  return std::get<DemoOptions>(result);
}

TEST(DemoOptions, SubcommandsTakeTheirArgumentsAndOptionsMayComeAnywhere) {
  auto components = parsed({"--json", "components", "northwind", "--token", "t", "field-service", "A", "B"});
  EXPECT_EQ(components.command, DemoOptions::Command::components);
  EXPECT_EQ(components.appWorkspace, "northwind");
  EXPECT_EQ(components.appLinkName, "field-service");
  EXPECT_THAT(components.componentNames, ElementsAre("A", "B"));
  EXPECT_TRUE(components.json);
  EXPECT_EQ(components.token, "t");

  auto apps = parsed({"apps", "--workspace", "harbor-ops"});
  EXPECT_EQ(apps.command, DemoOptions::Command::apps);
  EXPECT_EQ(apps.workspace, "harbor-ops");

  auto sections = parsed({"sections", "w", "a"});
  EXPECT_EQ(sections.command, DemoOptions::Command::sections);
  EXPECT_EQ(sections.appWorkspace, "w");
  EXPECT_EQ(sections.appLinkName, "a");
}

TEST(DemoOptions, HtmlFileTakesItsFileAndOptions) {
  auto options = parsed({"--pieces", "html-file", "page.html", "--font", "https://fonts.test/f.css", "--tablet"});
  EXPECT_EQ(options.command, DemoOptions::Command::htmlFile);
  EXPECT_EQ(options.htmlFile, std::filesystem::path("page.html"));
  EXPECT_EQ(options.fontUrl, "https://fonts.test/f.css");
  EXPECT_TRUE(options.tablet);
  EXPECT_TRUE(options.pieces);
  auto plain = parsed({"html-file", "p.html"});
  EXPECT_FALSE(plain.fontUrl);
  EXPECT_FALSE(plain.tablet);
  EXPECT_FALSE(plain.pieces);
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
  struct Case {
    std::vector<std::string> arguments;
    const char* reason;
  };
  const Case cases[] = {
      {{}, "no subcommand"},
      {{"dance"}, "unknown subcommand dance"},
      {{"workspaces", "--verbose"}, "unknown option --verbose"},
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
      {{"image", "a", "b"}, "image wants one link"},
      {{"image", "a", "--out"}, "--out needs a value"},
      {{"sections", "w", "a", "--demo-user", "42"}, "--demo-user needs --env"},
      {{"html-file"}, "html-file wants one file"},
      {{"html-file", "a.html", "b.html"}, "html-file wants one file"},
      {{"html-file", "a.html", "--font"}, "--font needs a value"},
      {{"tour", "--pieces"}, "--font, --tablet and --pieces belong to the html-file"},
      {{"user", "--font", "https://f.test/a.css"}, "belong to the html-file"},
  };
  for (const auto& c : cases) {
    auto result = parseDemoOptions(c.arguments);
    ASSERT_TRUE(std::holds_alternative<OptionsError>(result)) << c.reason;
    EXPECT_THAT(std::get<OptionsError>(result).message, HasSubstr(c.reason));
  }
}

TEST(DemoOptions, TheEnvironmentAndItsDemoUserMakeTheEnvironmentInfoAHostPasses) {
  EXPECT_EQ(parsed({"sections", "w", "a"}).environmentInfo(), std::nullopt);
  EXPECT_EQ(parsed({"--env", "stage", "sections", "w", "a"}).environmentInfo(),
            (EnvironmentInfo{Environment::stage, std::nullopt}));
  EXPECT_EQ(parsed({"sections", "w", "a", "--demo-user", "42", "--env", "development"}).environmentInfo(),
            (EnvironmentInfo{Environment::development, std::string("42")}));
}

TEST(DemoOptions, UserNotificationsAndImageTakeTheirOptions) {
  EXPECT_EQ(parsed({"user"}).command, DemoOptions::Command::user);

  auto plain = parsed({"notifications"});
  EXPECT_EQ(plain.command, DemoOptions::Command::notifications);
  EXPECT_FALSE(plain.unreadOnly);
  EXPECT_FALSE(plain.notificationAppWorkspace);

  auto narrowed = parsed({"--app", "northwind/field-service", "notifications", "--unread"});
  EXPECT_TRUE(narrowed.unreadOnly);
  EXPECT_EQ(narrowed.notificationAppWorkspace, "northwind");
  EXPECT_EQ(narrowed.notificationAppLinkName, "field-service");

  auto image = parsed({"image", "/files/a.png", "--out", "/tmp/a.png"});
  EXPECT_EQ(image.command, DemoOptions::Command::image);
  EXPECT_EQ(image.imageURL, "/files/a.png");
  EXPECT_EQ(image.outFile, std::filesystem::path("/tmp/a.png"));
  EXPECT_FALSE(parsed({"image", "https://h/x.png"}).outFile);
}

TEST(DemoOptions, HelpWinsOverEverythingElse) {
  EXPECT_EQ(parsed({"--help"}).command, DemoOptions::Command::help);
  EXPECT_EQ(parsed({"components", "-h"}).command, DemoOptions::Command::help);
  EXPECT_THAT(demoUsage(), HasSubstr("components W APP NAME..."));
}

}  // namespace
}  // namespace omcore::demo
