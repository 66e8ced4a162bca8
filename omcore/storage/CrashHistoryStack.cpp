#include "omcore/storage/CrashHistoryStack.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/JSON.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"

namespace omcore {

namespace {

/// 2001-01-01 00:00:00 UTC, the origin of the stored moments, in milliseconds since 1970.
constexpr std::int64_t kReferenceDateMilliseconds = 978'307'200'000;
/// Moments further than this from the origin cannot be a crash's (and would overflow).
constexpr double kMaximumStoredSeconds = 1e12;

constexpr int kSameDay = 0;  // less than one whole day apart
constexpr int kDaysKept = 90;
constexpr int kCrashFreeAfterDays = 13;

double secondsSinceReferenceDate(const Date& date) {
  return static_cast<double>(date.millisecondsSince1970() - kReferenceDateMilliseconds) / 1000.0;
}

std::optional<Date> dateFromReferenceSeconds(const JSON& value) {
  if (!value.is_number()) return std::nullopt;
  const double seconds = value.get<double>();
  if (!std::isfinite(seconds) || std::fabs(seconds) > kMaximumStoredSeconds) return std::nullopt;
  return Date::fromMillisecondsSince1970(static_cast<std::int64_t>(std::llround(seconds * 1000.0)) +
                                         kReferenceDateMilliseconds);
}

std::optional<std::int64_t> countFrom(const JSON& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
      return std::nullopt;
    }
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    // A whole number written with a fraction ("3.0") is still a count.
    const double number = value.get<double>();
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

std::optional<std::map<Date, std::int64_t>> crashPeriodsFromJSONData(const Data& data) {
  const JSON json = decodeJSON(data);
  if (json.is_discarded() || !json.is_array() || json.size() % 2 != 0) return std::nullopt;
  std::map<Date, std::int64_t> periods;
  for (std::size_t i = 0; i < json.size(); i += 2) {
    auto date = dateFromReferenceSeconds(json[i]);
    auto count = countFrom(json[i + 1]);
    if (!date || !count) return std::nullopt;
    periods[*date] = *count;
  }
  return periods;
}

Data jsonData(const std::map<Date, std::int64_t>& periods) {
  JSON json = JSON::array();
  for (const auto& [date, count] : periods) {
    json.push_back(secondsSinceReferenceDate(date));
    json.push_back(count);
  }
  const std::string text = json.dump();
  return Data(text.begin(), text.end());
}

}  // namespace detail

CrashHistoryStack::CrashHistoryStack() {
  try {
    auto bytes = MintaraMetaTable().fetchMeta(MetaTableKeys::crashTrack());
    if (!bytes) return;
    if (auto periods = detail::crashPeriodsFromJSONData(*bytes)) datesDict = std::move(*periods);
  } catch (const Error&) {
    // An unreadable store counts as no periods.
  }
}

void CrashHistoryStack::trackCrash() {
  // The map keeps its moments in ascending order: the first match is the oldest open period.
  auto open = datesDict.end();
  for (auto it = datesDict.begin(); it != datesDict.end(); ++it) {
    if (it->first.dayCount() == kSameDay) {
      open = it;
      break;
    }
  }
  if (open != datesDict.end()) {
    if (open->second < std::numeric_limits<std::int64_t>::max()) ++open->second;
  } else {
    datesDict.emplace(Date::now(), 1);
  }

  // Drop the periods 90 or more whole days old, oldest first; stop at the first younger one (or
  // one whose age the calendar cannot give).
  for (auto it = datesDict.begin(); it != datesDict.end();) {
    const auto days = it->first.dayCount();
    if (!days || *days < kDaysKept) break;
    it = datesDict.erase(it);
  }

  DBManager::shared()->updateMeta(detail::jsonData(datesDict), MetaTableKeys::crashTrack());
}

bool CrashHistoryStack::isCrashFreeDevice() const {
  if (datesDict.empty()) return true;
  const auto days = std::prev(datesDict.end())->first.dayCount();
  return days && *days > kCrashFreeAfterDays;
}

}  // namespace omcore
