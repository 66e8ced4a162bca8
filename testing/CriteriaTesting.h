#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "omcore/core/TimeZone.h"
#include "omcore/platform/Error.h"
#include "omcore/form/model/CriteriaError.h"
#include "omcore/rules/CriteriaSQL.h"
#include "testing/FixedDateSettings.h"

namespace omcore {

/// Readable failure messages for errors in test expectations.
inline void PrintTo(const CriteriaError& error, std::ostream* stream) { *stream << errorDescription(error); }

}  // namespace omcore

namespace omcore::testing {

/// The `CriteriaError` that `f()` throws; a test failure (and a default value) when it throws
/// nothing or another error.
template <class F>
CriteriaError criteriaErrorOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const Error& error) {
    if (error.is<CriteriaError>()) return error.as<CriteriaError>();
    ADD_FAILURE() << "another error: " << error.description();
    return {};
  }
  ADD_FAILURE() << "no error";
  return {};
}

/// A rendering moment: the UTC wall clock `year`-`month`-`day` `hour`:`minute` seen in `zone`,
/// weeks starting on `firstWeekday` (1 Sunday to 7 Saturday).
inline CriteriaMoment criteriaMomentAt(int year, int month, int day, int hour, int minute,
                                       std::string_view zone = "UTC", int firstWeekday = 1) {
  std::optional<TimeZone> timeZone = TimeZone::fromIdentifier(zone);
  if (!timeZone) ADD_FAILURE() << "unknown zone " << zone;
  return CriteriaMoment{FixedDateSettings::utc(year, month, day, hour, minute), timeZone.value_or(TimeZone::gmt()),
                        firstWeekday};
}

}  // namespace omcore::testing
