/*
 * Pins the value types that the connection services return: the mapping between raw numbers and
 * connection types, and what counts as equal for authorisations, errors and permits. Nothing is
 * sent or parsed.
 */
#include "omcore/collaboration/AuthorizeConnection.h"

#include <gtest/gtest.h>

#include "omcore/platform/Error.h"

namespace omcore {
namespace {

TEST(AuthorizeConnectionType, RawValues) {
  const std::vector<std::pair<std::int64_t, std::optional<AuthorizeConnectionType>>> cases = {
      {0, std::nullopt},
      {1, AuthorizeConnectionType::system},
      {2, AuthorizeConnectionType::user},
      {3, AuthorizeConnectionType::default_},
      {4, std::nullopt},
      {-1, std::nullopt},
  };
  // Known values must also convert back, so 2 gives `user` and `user` gives 2; unknown ones such
  // as 0 and 4 give nothing.
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(authorizeConnectionTypeFromRawValue(raw), expected) << raw;
    if (expected) {
      EXPECT_EQ(rawValue(*expected), raw);
    }
  }
}

TEST(Authorization, EqualityNeedsBothFields) {
  EXPECT_EQ(Authorization("Sales", "55"), Authorization("Sales", "55"));
  EXPECT_FALSE(Authorization("Sales", "55") == Authorization("Sales", "56"));
  EXPECT_FALSE(Authorization("Sales", "55") == Authorization("Sale", "55"));
  EXPECT_FALSE(AuthConnection("Sales", "55") == AuthConnection("Sales", "5"));
  EXPECT_EQ(AuthConnection("Sales", "55"), AuthConnection("Sales", "55"));
}

TEST(AuthorizeConnectionError, DescribesItselfWithTheServersMessage) {
  const Error error(AuthorizeConnectionError::errorMessage("Authorisation expired", 2901));
  EXPECT_EQ(error.description(), "Authorisation expired");
  EXPECT_TRUE(error.is<AuthorizeConnectionError>());
  // The code is absent from the description but still counts in the comparison: 2901 and 2902
  // differ.
  EXPECT_FALSE(error == Error(AuthorizeConnectionError::errorMessage("Authorisation expired", 2902)));
}

TEST(PermitAuth, CarriesTheReason) {
  EXPECT_EQ(PermitAuth::notAllowed("admin only"), PermitAuth::notAllowed("admin only"));
  EXPECT_FALSE(PermitAuth::notAllowed("admin only") == PermitAuth::allowed());
  // `std::get` throws if the permit holds the other alternative.
  EXPECT_EQ(std::get<PermitAuth::NotAllowed>(PermitAuth::notAllowed("x").value).reason, "x");
}

}  // namespace
}  // namespace omcore
