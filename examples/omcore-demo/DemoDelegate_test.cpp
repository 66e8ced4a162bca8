/*
 * Checks that the demo's delegate hands back the settings it was built from, and falls back to the
 * default language or to nothing where a setting was left out.
 */
#include "examples/omcore-demo/DemoDelegate.h"

#include <gtest/gtest.h>

namespace omcore::demo {
namespace {

TEST(DemoDelegate, AnswersWhatTheCommandLineGave) {
  DemoDelegate chosen({"https://127.0.0.1:9", "t-1", "ar", Environment::stage, "77"});
  EXPECT_EQ(chosen.languageCode(), LanguageCode::userChoiceLanguage("ar"));
  EXPECT_EQ(chosen.selectedEnvironment(), Environment::stage);
  EXPECT_EQ(chosen.selectedUserID(), "77");
  EXPECT_EQ(chosen.configuration().mintaraURL, "https://127.0.0.1:9");
  std::optional<std::string> token;
  std::optional<Error> error;
  // The completion runs before fetchAccessToken returns, so the captured locals can be read right
  // after the call.
  chosen.fetchAccessToken([&](std::optional<std::string> t, std::optional<Error> e) {
    token = std::move(t);
    error = std::move(e);
  });
  EXPECT_EQ(token, "t-1");
  EXPECT_FALSE(error);

  DemoDelegate plain({"https://platform.example", "t-2", std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(plain.languageCode(), LanguageCode::default_());
  EXPECT_EQ(plain.selectedEnvironment(), std::nullopt);
  EXPECT_EQ(plain.selectedUserID(), std::nullopt);
}

}  // namespace
}  // namespace omcore::demo
