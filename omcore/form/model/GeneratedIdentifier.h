#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// Identifiers the form model makes up for things the server has not named yet: a field without
/// a link name, a subform row added on the device. The moment of creation, "ddMMyyyyHHmmssSSSS"
/// (always ASCII digits and the Gregorian calendar, whatever the device's locale, in the device's
/// time zone), followed by a random integer in 0 ..< 999999 written without leading zeros.
///
/// The moment comes from `Date::now()` (its clock can be replaced); the random source can be
/// replaced with `setGeneratedIdentifierRandomSource`.
OMCORE_API std::string generatedIdentifier();

/// Replaces the random source behind `generatedIdentifier()` for the whole process; the function
/// is given the exclusive upper bound and must answer a number below it. nullptr restores the
/// default source. For tests.
OMCORE_API void setGeneratedIdentifierRandomSource(std::function<std::int64_t(std::int64_t upperBound)> source);

}  // namespace omcore
