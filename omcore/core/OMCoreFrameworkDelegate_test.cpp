/*
 * Checks the delegate's default answers and the use of its parts as separate interfaces. Both
 * tests call through base types, so the answers arrive by virtual dispatch, as they would for code
 * that knows only the interface.
 */
#include "omcore/core/OMCoreFrameworkDelegate.h"

#include <gtest/gtest.h>

#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

TEST(OMCoreFrameworkDelegate, AHostImplementingOnlyTheTokenAndConfigurationGetsTheDefaults) {
  testing::MinimalFrameworkDelegate minimal;
  OMCoreFrameworkDelegate& delegate = minimal;
  EXPECT_EQ(delegate.languageCode(), LanguageCode::default_());
  EXPECT_EQ(delegate.languageCode().kind(), LanguageCode::Case::default_);
  EXPECT_EQ(delegate.ouid(), "");
  EXPECT_EQ(delegate.userName(), std::nullopt);
  EXPECT_EQ(delegate.loginUserId(), std::nullopt);
  EXPECT_EQ(delegate.selectedEnvironment(), std::nullopt);
  EXPECT_EQ(delegate.selectedUserID(), std::nullopt);
  // The minimal delegate supplies this address itself, which shows that an override replaces the
  // default built from the property list.
  EXPECT_EQ(delegate.configuration().mintaraURL, "https://platform.test");
}

TEST(OMCoreFrameworkDelegate, TheFourPartsAreReachableAsTheirOwnInterfaces) {
  auto delegate = std::make_shared<testing::TestFrameworkDelegate>();
  delegate->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  delegate->setEnvironment(Environment::stage, "demo-7");
  // The three pointers share ownership of one object, so what was set on `delegate` above is
  // visible through each of them.
  std::shared_ptr<ApplicationLocalicationDelegate> localisation = delegate;
  std::shared_ptr<EnvironmentDelegate> environment = delegate;
  std::shared_ptr<AuthenticationDelegate> authentication = delegate;
  EXPECT_EQ(localisation->languageCode(), LanguageCode::userChoiceLanguage("fr"));
  EXPECT_EQ(localisation->languageCode().kind(), LanguageCode::Case::userChoiceLanguage);
  EXPECT_EQ(environment->selectedEnvironment(), Environment::stage);
  EXPECT_EQ(environment->selectedUserID(), "demo-7");

  std::optional<std::string> token;
  // `token` is captured by reference and checked right afterwards, so the test delegate has to
  // call the completion before it returns.
  authentication->fetchAccessToken([&](std::optional<std::string> t, std::optional<Error>) { token = t; });
  EXPECT_EQ(token, "test-token");
}

}  // namespace
}  // namespace omcore
