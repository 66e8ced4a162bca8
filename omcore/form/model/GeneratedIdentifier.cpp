/*
 * Joins the current local time and a random number into one string of digits, drawing the number
 * from a process-wide source whose single mutex guards both the default engine and its
 * replacement.
 */
#include "omcore/form/model/GeneratedIdentifier.h"

#include <mutex>
#include <random>

#include "omcore/core/Date.h"
#include "omcore/core/DateFormatter.h"
#include "omcore/core/TimeZone.h"
#include "omcore/platform/Locale.h"

namespace omcore {

namespace {

constexpr std::int64_t kIdentifierRandomBound = 999999;

struct IdentifierRandomSource {
  std::mutex mutex;
  std::function<std::int64_t(std::int64_t)> replacement;
  std::mt19937_64 engine{std::random_device{}()};
};

IdentifierRandomSource& identifierRandomSource() {
  static IdentifierRandomSource source;
  return source;
}

std::int64_t nextIdentifierRandom() {
  IdentifierRandomSource& source = identifierRandomSource();
  std::lock_guard lock(source.mutex);
  if (source.replacement) {
    // The replacement runs while the mutex is held, so it must not call back into these functions.
    // An answer out of range, such as -1 or 999999, becomes 0.
    const std::int64_t drawn = source.replacement(kIdentifierRandomBound);
    return drawn >= 0 && drawn < kIdentifierRandomBound ? drawn : 0;
  }
  // This distribution includes both ends, hence the minus one: results run from 0 to 999998.
  std::uniform_int_distribution<std::int64_t> distribution(0, kIdentifierRandomBound - 1);
  return distribution(source.engine);
}

}  // namespace

std::string generatedIdentifier() {
  // The POSIX locale keeps the digits ASCII and the calendar Gregorian on every device.
  static const Locale posix("en_US_POSIX");
  const auto formatter = Date::cachedFormatter("ddMMyyyyHHmmssSSSS", TimeZone::current(), posix);
  return formatter->string(Date::now()) + std::to_string(nextIdentifierRandom());
}

void setGeneratedIdentifierRandomSource(std::function<std::int64_t(std::int64_t)> source) {
  IdentifierRandomSource& state = identifierRandomSource();
  std::lock_guard lock(state.mutex);
  state.replacement = std::move(source);
}

}  // namespace omcore
