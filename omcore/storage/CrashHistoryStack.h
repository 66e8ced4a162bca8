#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "omcore/core/Date.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// What the host asks of a crash history.
class OMCORE_API CrashHistoryStackProtocol {
 public:
  virtual ~CrashHistoryStackProtocol() = default;
  /// Records one crash at the present moment.
  virtual void trackCrash() = 0;
  /// Whether the device counts as free of crashes.
  virtual bool isCrashFreeDevice() const = 0;

 protected:
  CrashHistoryStackProtocol() = default;
  CrashHistoryStackProtocol(const CrashHistoryStackProtocol&) = default;
  CrashHistoryStackProtocol& operator=(const CrashHistoryStackProtocol&) = default;
};

/// Counts the host's crashes in periods of up to one day and keeps the periods of the last 90 days,
/// in the metadata cache (key "crashTrack").
///
/// Each period is the moment of the crash that opened it and the number of crashes counted on it
/// since. A crash joins the oldest period that is less than one whole day old (by `Date::dayCount`
/// in the current calendar), or opens a new one; then every period 90 or more whole days old is
/// dropped. The device is free of crashes when there is no period, or the newest one is at least
/// 14 whole days old.
///
/// A value reads the stored periods once, when it is made, and works on its own copy; `trackCrash`
/// writes that copy back. Everything runs on the caller's thread; nothing is reported: a store that
/// is empty, unreadable or not decodable counts as no periods, and a failed write is printed by the
/// database.
///
/// Stored form: a flat JSON array alternating moment and count, each moment as seconds since
/// 2001-01-01 00:00:00 UTC (a number) and each count an integer.
class OMCORE_API CrashHistoryStack : public CrashHistoryStackProtocol {
 public:
  /// The stored periods, or none when nothing usable is stored.
  CrashHistoryStack();

  void trackCrash() override;
  bool isCrashFreeDevice() const override;

 private:
  std::map<Date, std::int64_t> datesDict;
};

namespace detail {
/// The periods of the stored form; nothing when the bytes are not that form. When a moment appears
/// twice, the later count wins.
std::optional<std::map<Date, std::int64_t>> crashPeriodsFromJSONData(const Data& data);
Data jsonData(const std::map<Date, std::int64_t>& periods);
}  // namespace detail

}  // namespace omcore
