/*
 * Checks that the app-list and section-list errors, two types that each carry a server message,
 * stay apart once held in an `Error`, and that the message can be read back from them. The tests
 * build values through the `errorMessage` factories, then compare type, equality, payload and
 * description; they share no state.
 */
#include "omcore/app/ServerMessageError.h"

#include <gtest/gtest.h>

#include "omcore/app/AppListError.h"
#include "omcore/app/SectionListError.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

TEST(ServerMessageError, AppListAndSectionListErrorsShareTheShapeButAreTwoTypes) {
  const Error apps = AppListError::errorMessage("Not allowed");
  const Error sections = SectionListError::errorMessage("Not allowed");
  EXPECT_TRUE(apps.is<AppListError>());
  EXPECT_FALSE(apps.is<SectionListError>());
  // Both texts are "Not allowed", so only the held type can make these two differ.
  EXPECT_FALSE(apps == sections);
  EXPECT_TRUE(apps == AppListError::errorMessage("Not allowed"));
  EXPECT_FALSE(apps == AppListError::errorMessage("Other"));
  EXPECT_TRUE(sections == SectionListError::errorMessage("Not allowed"));
  EXPECT_EQ(apps.typeName(), "omcore::AppListError");
  EXPECT_EQ(sections.typeName(), "omcore::SectionListError");
}

TEST(ServerMessageError, CarriesTheServersTextUnchanged) {
  // The inner quotes would show up as a difference if the text were escaped on the way in or out.
  const AppListError error = AppListError::errorMessage("Portal \"acme\" is closed");
  EXPECT_EQ(error.kind(), AppListError::Case::errorMessage);
  EXPECT_EQ(error.message(), "Portal \"acme\" is closed");
  ASSERT_NE(error.getIf<AppListError::Case::errorMessage>(), nullptr);
  EXPECT_EQ(error.getIf<AppListError::Case::errorMessage>()->text, "Portal \"acme\" is closed");
  EXPECT_EQ(std::get<SectionListError::ErrorMessageCase>(SectionListError::errorMessage("x").value).text, "x");
}

TEST(ServerMessageError, DescriptionsNameTheTypeAndPassTheTextThrough) {
  EXPECT_EQ(Error(AppListError::errorMessage("Invalid ticket")).description(), "AppListError.errorMessage(Invalid ticket)");
  EXPECT_EQ(Error(SectionListError::errorMessage("No access")).description(),
            "SectionListError.errorMessage(No access)");
  // An empty text still gets its parentheses.
  EXPECT_EQ(errorDescription(AppListError::errorMessage("")), "AppListError.errorMessage()");
}

}  // namespace
}  // namespace omcore
