/*
 * Checks that environments, HTTP methods and targets convert to text and back without loss, and
 * that near misses give nothing. Expected texts are written out here, so a changed spelling fails
 * even when both directions change together.
 */
#include "omcore/core/Environment.h"

#include <gtest/gtest.h>

#include "omcore/core/HTTPMethod.h"
#include "omcore/core/Target.h"

namespace omcore {
namespace {

TEST(Environment, RawValuesRoundTripAndOtherTextsGiveNothing) {
  for (auto [environment, text] : {std::pair{Environment::stage, "stage"}, std::pair{Environment::development, "development"},
                                   std::pair{Environment::production, "production"}}) {
    EXPECT_EQ(rawValue(environment), text);
    EXPECT_EQ(environmentFromRawValue(text), environment);
  }
  // Wrong case, an abbreviation, empty text and a leading space: the match is whole and exact,
  // with no trimming.
  for (const char* other : {"Stage", "prod", "", " stage"}) EXPECT_EQ(environmentFromRawValue(other), std::nullopt) << other;
}

TEST(Environment, OnlyNonProductionEnvironmentsHaveAHeader) {
  EXPECT_EQ(httpHeader(Environment::stage), (HTTPHeader{"environment", "stage"}));
  EXPECT_EQ(httpHeader(Environment::development), (HTTPHeader{"environment", "development"}));
  EXPECT_EQ(httpHeader(Environment::production), std::nullopt);
}

TEST(HTTPMethod, RawValuesAreExactAndCaseSensitive) {
  const std::pair<HTTPMethod, const char*> all[] = {{HTTPMethod::get, "GET"},     {HTTPMethod::post, "POST"},
                                                    {HTTPMethod::patch, "PATCH"}, {HTTPMethod::put, "PUT"},
                                                    {HTTPMethod::delete_, "DELETE"}, {HTTPMethod::options, "OPTIONS"}};
  for (auto [method, text] : all) {
    EXPECT_EQ(rawValue(method), text);
    EXPECT_EQ(httpMethodFromRawValue(text), method);
  }
  // "HEAD" is a real method the enum leaves out, so it gives nothing, like the misspelled ones.
  for (const char* other : {"get", "Post", "HEAD", "", "GET "}) EXPECT_EQ(httpMethodFromRawValue(other), std::nullopt) << other;
}

TEST(Target, CaseNamesRoundTripInDeclarationOrder) {
  const char* names[] = {"Mintara",   "Portal",          "VRMintara",      "VRPortal",            "Vantilo",
                         "OnPremise", "OnPremisePortal", "KemaAppMintara", "KemaAppMintaraPortal"};
  // The cast ties the table to the enumerators' numeric values: index 3 must be the target named
  // "VRPortal". Reordering the enum breaks this test, and the bound must match the length of
  // `names`.
  for (int index = 0; index < 9; ++index) {
    auto target = static_cast<Target>(index);
    EXPECT_EQ(caseName(target), names[index]);
    EXPECT_EQ(targetFromCaseName(names[index]), target);
  }
  EXPECT_EQ(targetFromCaseName("portal"), std::nullopt);
}

}  // namespace
}  // namespace omcore
