#include "omcore/core/TimeZone.h"
#include "omcore/core/internal/ICUText.h"

#include <memory>
#include <mutex>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace omcore {

namespace {

using detail::toUTF8;

std::mutex& currentMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<TimeZone>& hostZone() {
  static std::optional<TimeZone> zone;
  return zone;
}

}  // namespace

std::optional<TimeZone> TimeZone::fromIdentifier(std::string_view identifier) {
  if (identifier.empty()) return std::nullopt;
  auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())));
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  // ICU answers an unknown name with its "Etc/Unknown" zone rather than failing.
  if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
  icu::UnicodeString resolved;
  zone->getID(resolved);
  return TimeZone(toUTF8(resolved));
}

TimeZone::TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}

TimeZone TimeZone::gmt() { return TimeZone("GMT"); }

TimeZone TimeZone::current() {
  {
    std::lock_guard lock(currentMutex());
    if (hostZone()) return *hostZone();
  }
  // ICU detects the host zone once and keeps it; a zone it cannot name comes back as
  // "Etc/Unknown", which behaves as GMT, so GMT is said outright.
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  if (!zone || *zone == icu::TimeZone::getUnknown()) return gmt();
  icu::UnicodeString id;
  zone->getID(id);
  return TimeZone(toUTF8(id));
}

void TimeZone::setCurrent(std::optional<TimeZone> zone) {
  std::lock_guard lock(currentMutex());
  hostZone() = std::move(zone);
}

}  // namespace omcore
