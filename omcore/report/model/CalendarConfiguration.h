#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Date.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/report/model/ConditionalFormatting.h"
#include "omcore/report/model/Record.h"
#include "omcore/report/model/ReportMeta.h"

namespace omcore {

/// The first day of a calendar's week; the case order is the server's code (0 Sunday … 6
/// Saturday), any other code is `Unknown`.
enum class CalendarWeekDay { Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Unknown };
/// The view a calendar opens in.
enum class CalendarType { Month, Week, Day, UnKnown };
/// A view the calendar allows.
enum class CalendarViewType { Month, Week, Day };
/// Whether the calendar's date columns carry dates only (`Date`) or at least one carries a time.
enum class CalendarConfigurationType { Date, DateTime };

/// "month", "week", "day" (exactly, case-sensitive); any other text `UnKnown`.
OMCORE_API CalendarType calendarTypeFromViewType(std::string_view viewType) noexcept;
/// 0 to 6 `Sunday` to `Saturday`; any other code `Unknown`.
OMCORE_API CalendarWeekDay calendarWeekDayFromCode(std::int64_t code) noexcept;

/// One record shown as an event.
struct OMCORE_API Event {
  Date startDate;
  /// Always set by the parser.
  std::optional<Date> endDate;
  /// The record gave no usable end (none, or one before the start), so the end is start plus 30
  /// minutes.
  bool isEndDateNoneOrLess = false;
  std::optional<std::string> title;
  Record record;
  /// The style of the record's last event rule.
  std::optional<FormattingOptions> formattingOptions;

  /// Records compare by id.
  friend bool operator==(const Event&, const Event&) = default;
};

/// Events by calendar day: each key is the start of a day in the device's calendar and time zone;
/// an event that spans several days is listed under each of them.
struct OMCORE_API CalendarEventsDictionary {
  std::optional<std::map<Date, std::vector<Event>>> eventsDictionary;

  /// The number of days that have events; 0 without a map.
  std::size_t eventsCount() const noexcept;
  /// The events of the day `for_` falls on; nothing without a map or without events that day.
  std::optional<std::vector<Event>> events(const Date& for_) const;
  /// The days with events, earliest first; nothing without a map.
  std::optional<std::vector<Date>> allEventDates() const;
  /// Every day's events, day after day (a multi-day event once per day); nothing without a map or
  /// with an empty one.
  std::optional<std::vector<Event>> allEvents() const;

  friend bool operator==(const CalendarEventsDictionary&, const CalendarEventsDictionary&) = default;
};

/// One group of a grouped calendar: its title, grouped columns and events.
struct OMCORE_API CalendarGroup {
  std::string title;
  std::vector<std::string> fieldLinkNames;
  CalendarEventsDictionary eventsDictionary;

  friend bool operator==(const CalendarGroup&, const CalendarGroup&) = default;
};

/// A calendar's events: by day when the report is not grouped (no groups), by group when it is
/// (the day map absent).
struct OMCORE_API EventConfiguration {
  CalendarEventsDictionary eventsDictionary;
  std::vector<CalendarGroup> groups;

  friend bool operator==(const EventConfiguration&, const EventConfiguration&) = default;
};

/// What a calendar report shows and how.
struct OMCORE_API CalendarConfiguration {
  std::string startFieldLinkName;
  std::optional<std::string> endFieldLinkName;
  std::string titleFieldLinkName;
  CalendarWeekDay weekStartDay = CalendarWeekDay::Unknown;
  /// In the server's order, repeats kept.
  std::vector<CalendarViewType> allowedViews;
  CalendarType defaultView = CalendarType::UnKnown;
  std::optional<Date> defaultDate;
  EventConfiguration eventConfiguration;
  CalendarConfigurationType configurationType = CalendarConfigurationType::DateTime;

  friend bool operator==(const CalendarConfiguration&, const CalendarConfiguration&) = default;
};

/// Reads a calendar report's "calendar_configuration" and its events. Dates are read in the
/// device's time zone and filed by the device's calendar days.
class OMCORE_API CalendarReportParser {
 public:
  /// An event longer than this many days is filed under its first this-many days only, so one
  /// reply cannot make millions of copies.
  static constexpr int kMaximumEventDays = 3660;

  /// `data` is the reply's "data" list, `jsonDict` the "calendar_configuration" object, `records`
  /// the records parsed from the reply. Throws `ParsingError::valueNotFound` for a missing
  /// "start_date" or "title" text.
  CalendarReportParser(std::vector<JSONDictionary> data, ReportMeta reportMeta, JSONDictionary jsonDict,
                       std::vector<Record> records, bool isGrouped);

  /// The whole configuration; the first failure ends it ("calWeekStartsOn" not an integer,
  /// "defaultViewType" not a text, a date text that does not parse, an event without "start-time"
  /// or with an id no record has).
  CalendarConfiguration parse() const;

 private:
  bool isDateFieldConfiguration() const;
  EventConfiguration eventConfiguration(const std::vector<JSONDictionary>& from) const;
  CalendarGroup group(const JSONDictionary& from) const;
  std::map<Date, std::vector<Event>> eventsDictionary(const std::vector<JSONDictionary>& from) const;
  Event event(const JSONDictionary& from) const;
  std::string_view dateFormat(std::string_view linkName) const;

  std::vector<JSONDictionary> data_;
  ReportMeta reportMeta_;
  JSONDictionary jsonDict_;
  std::vector<Record> records_;
  bool isGrouped_;
  std::string titleFieldLinkName_;
  std::string startFieldLinkName_;
  std::optional<std::string> endFieldLinkName_;
};

}  // namespace omcore
