#pragma once

#include <cstdint>
#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// The AI usage limit the server reports when an AI-assisted field can no longer be computed:
/// how much of the allowance is used, how many calls were made, who the user is, and where the
/// pricing page lives. It travels inside `FormError::quvaAPIUsageLimitError`.
struct OMCORE_API QuvaUsageLimitModel {
  enum class UserType { admin, user, developer };

  std::int64_t percentageLimit = 0;
  std::int64_t apiCallsCount = 0;
  UserType userType = UserType::user;
  std::string pricingPageURL;

  friend bool operator==(const QuvaUsageLimitModel&, const QuvaUsageLimitModel&) = default;
};

}  // namespace omcore
