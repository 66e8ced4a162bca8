/*
 * Turns a calendar reply into a configuration whose events are filed by day. The constructor reads
 * the column link names first, because they choose the date formats and the title key used later.
 * parse() then reads the settings and passes the data on, by group or directly, to
 * eventsDictionary(), which calls event() for each element and copies the result under each day it
 * covers. A failure anywhere is thrown through all of these, so one bad event leaves no
 * configuration.
 */
#include "omcore/report/model/CalendarConfiguration.h"

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// Event times are written with slashes and "default_date" with hyphens, so the formats are not
// interchangeable.
constexpr std::string_view kCalendarDateFormat = "yyyy/MM/dd";
constexpr std::string_view kCalendarDateTimeFormat = "yyyy/MM/dd HH:mm:ss";
constexpr std::string_view kCalendarDefaultDateFormat = "yyyy-MM-dd";

std::string calendarRequiredText(const JSONDictionary& object, std::string_view key) {
  auto text = object.text(key);
  if (!text) throw Error(ParsingError::valueNotFound(std::string(key)));
  return std::move(*text);
}

// Unlike the default view, an unrecognised text has no value of its own here: "timeline" becomes
// Month.
CalendarViewType calendarAllowedView(std::string_view text) {
  if (text == "week") return CalendarViewType::Week;
  if (text == "day") return CalendarViewType::Day;
  return CalendarViewType::Month;
}

// A formula column counts only when it displays HTML; in other column types, tags are part of the
// title and stay.
bool calendarStripsMarkup(const Column& column) {
  if (column.type == ColumnType::richtext || column.type == ColumnType::subForm) return true;
  if (column.type != ColumnType::formula) return false;
  const auto* formula = column.property.getIf<ColumnProperty::Case::formula>();
  return formula && formula->displayType == FormulaColumnProperty::DisplayType::html;
}

/// One piece of a group title: the "value" of a text that is itself a JSON object, else the value
/// (or address) of an object, else the text.
std::string calendarGroupTitlePiece(const JSON& value) {
  // A value that is neither text nor object, such as 7, ends up as an empty piece.
  const std::string text = value.is_string() ? value.get<std::string>() : std::string();
  if (!text.empty()) {
    auto decoded = detail::decodeJSON(Data(text.begin(), text.end()));
    // Ordinary text such as "Blue" does not decode to an object and falls through. Text that does
    // must have a "value", or stringValue throws, whereas a plain object without one gives an
    // empty piece below.
    if (auto object = JSONDictionary::ifObject(std::move(decoded))) return object->stringValue("value");
  }
  if (auto object = JSONDictionary::ifObject(value)) {
    std::string piece;
    if (auto text = object->text("value")) piece = std::move(*text);
    if (auto address = object->text("address")) piece = std::move(*address);
    return piece;
  }
  return text;
}

}  // namespace

CalendarType calendarTypeFromViewType(std::string_view viewType) noexcept {
  if (viewType == "month") return CalendarType::Month;
  if (viewType == "week") return CalendarType::Week;
  if (viewType == "day") return CalendarType::Day;
  return CalendarType::UnKnown;
}

CalendarWeekDay calendarWeekDayFromCode(std::int64_t code) noexcept {
  // The range check keeps the cast on a declared case, and it relies on the enum running from
  // Sunday as 0 to Saturday as 6.
  if (code < 0 || code > 6) return CalendarWeekDay::Unknown;
  return static_cast<CalendarWeekDay>(code);
}

std::size_t CalendarEventsDictionary::eventsCount() const noexcept {
  return eventsDictionary ? eventsDictionary->size() : 0;
}

std::optional<std::vector<Event>> CalendarEventsDictionary::events(const Date& for_) const {
  if (!eventsDictionary) return std::nullopt;
  // Keys are starts of days, so the time of day must be removed first; 14:30 is looked up as that
  // day's start.
  auto found = eventsDictionary->find(for_.startOfDate());
  if (found == eventsDictionary->end()) return std::nullopt;
  return found->second;
}

std::optional<std::vector<Date>> CalendarEventsDictionary::allEventDates() const {
  if (!eventsDictionary) return std::nullopt;
  std::vector<Date> dates;
  dates.reserve(eventsDictionary->size());
  for (const auto& entry : *eventsDictionary) dates.push_back(entry.first);
  return dates;
}

std::optional<std::vector<Event>> CalendarEventsDictionary::allEvents() const {
  if (!eventsDictionary || eventsDictionary->empty()) return std::nullopt;
  std::vector<Event> events;
  for (const auto& entry : *eventsDictionary) for (const auto& item : entry.second) events.push_back(item);
  return events;
}

CalendarReportParser::CalendarReportParser(std::vector<JSONDictionary> data, ReportMeta reportMeta,
                                           JSONDictionary jsonDict, std::vector<Record> records, bool isGrouped)
    : data_(std::move(data)),
      reportMeta_(std::move(reportMeta)),
      jsonDict_(std::move(jsonDict)),
      records_(std::move(records)),
      isGrouped_(isGrouped) {
  // Reads the member, since the parameter has been moved from by now.
  startFieldLinkName_ = calendarRequiredText(jsonDict_, "start_date");
  titleFieldLinkName_ = calendarRequiredText(jsonDict_, "title");
  // A missing or non-text "end_date" is no error; events then ignore their "end-time".
  endFieldLinkName_ = jsonDict_.text("end_date");
}

CalendarConfiguration CalendarReportParser::parse() const {
  CalendarConfiguration configuration;
  auto weekStart = jsonDict_.integer("calWeekStartsOn");
  if (!weekStart) throw Error(ParsingError::valueNotFound("calWeekStartsOn"));
  configuration.weekStartDay = calendarWeekDayFromCode(*weekStart);
  configuration.defaultView = calendarTypeFromViewType(calendarRequiredText(jsonDict_, "defaultViewType"));
  if (auto defaultDate = jsonDict_.text("default_date")) {
    configuration.defaultDate = Date::from(*defaultDate, kCalendarDefaultDateFormat);
  }
  configuration.configurationType =
      isDateFieldConfiguration() ? CalendarConfigurationType::Date : CalendarConfigurationType::DateTime;
  // One element that is not a text makes the whole list unusable, so ["week", 2] allows no views.
  if (auto views = jsonDict_.array<std::string>("allowedViews")) {
    for (const auto& view : *views) configuration.allowedViews.push_back(calendarAllowedView(view));
  }
  configuration.eventConfiguration = eventConfiguration(data_);
  configuration.startFieldLinkName = startFieldLinkName_;
  configuration.endFieldLinkName = endFieldLinkName_;
  configuration.titleFieldLinkName = titleFieldLinkName_;
  return configuration;
}

bool CalendarReportParser::isDateFieldConfiguration() const {
  auto start = reportMeta_.column(startFieldLinkName_);
  // Only a datetime column makes the calendar DateTime; an unknown column or another type counts
  // as date only.
  if (start && start->type == ColumnType::datetime) return false;
  if (!endFieldLinkName_) return true;
  auto end = reportMeta_.column(*endFieldLinkName_);
  return !end || end->type != ColumnType::datetime;
}

std::string_view CalendarReportParser::dateFormat(std::string_view linkName) const {
  auto column = reportMeta_.column(linkName);
  // The fallback is the reverse of isDateFieldConfiguration(): a column that is unknown or not a
  // date is read with a time.
  return column && column->type == ColumnType::date ? kCalendarDateFormat : kCalendarDateTimeFormat;
}

EventConfiguration CalendarReportParser::eventConfiguration(const std::vector<JSONDictionary>& from) const {
  EventConfiguration configuration;
  if (isGrouped_) {
    // In a grouped report each element is a group with its own "records"; otherwise each element
    // is itself an event.
    for (const auto& element : from) configuration.groups.push_back(group(element));
  } else {
    configuration.eventsDictionary.eventsDictionary = eventsDictionary(from);
  }
  return configuration;
}

CalendarGroup CalendarReportParser::group(const JSONDictionary& from) const {
  CalendarGroup group;
  // Guards at(), which throws when the key is absent. A title that is not an object leaves the
  // group's title and link names empty.
  if (from.object("title")) {
    bool first = true;
    for (const auto& [key, value] : from.jsonDict().at("title").items()) {
      // A flag is used instead of testing for an empty title, because an empty first piece must
      // still be followed by its hyphen.
      if (!first) group.title += "-";
      first = false;
      group.title += calendarGroupTitlePiece(value);
      group.fieldLinkNames.push_back(key);
    }
  }
  // Without a "records" list the group's map stays absent; an empty list gives an empty map.
  if (auto records = from.array<JSONDictionary>("records")) {
    group.eventsDictionary.eventsDictionary = eventsDictionary(*records);
  }
  return group;
}

std::map<Date, std::vector<Event>> CalendarReportParser::eventsDictionary(
    const std::vector<JSONDictionary>& from) const {
  std::map<Date, std::vector<Event>> days;
  for (const auto& object : from) {
    Event parsed = event(object);
    // The last day is inclusive: an event ending at 00:00 on 2 May is filed under 2 May as well. A
    // made-up end can also cross midnight, 23:45 becoming 00:15 on the next day.
    const Date end = parsed.endDate.value_or(parsed.startDate);
    // Day by day in the device calendar, so days of 23 or 25 hours are filed once each.
    const Date lastDay = end.startOfDate();
    Date day = parsed.startDate.startOfDate();
    for (int count = 0; day <= lastDay && count < kMaximumEventDays; ++count) {
      days[day].push_back(parsed);
      const Date next = day.nextDate();
      // Stops when the next day is not later, which would otherwise file the event under the same
      // key again.
      if (next <= day) break;
      day = next;
    }
  }
  return days;
}

Event CalendarReportParser::event(const JSONDictionary& from) const {
  Event event;
  auto startText = from.text("start-time");
  if (!startText) throw Error(ParsingError::valueNotFound("start-time"));
  event.startDate = Date::from(*startText, dateFormat(startFieldLinkName_));

  std::optional<Date> end;
  // An end needs both a text and a configured end column; a number in "end-time" counts as no end.
  if (auto endText = from.text("end-time"); endText && endFieldLinkName_) {
    end = Date::from(*endText, dateFormat(*endFieldLinkName_));
    auto endColumn = reportMeta_.column(*endFieldLinkName_);
    // A date alone is read as the day's start, so without this step an event on a single day would
    // have no length.
    if (endColumn && endColumn->type == ColumnType::date) end = end->endOfDate();
  }
  // A made-up end, for no end or one before the start, is what the flag tells.
  event.isEndDateNoneOrLess = !end || *end < event.startDate;
  // An end equal to the start is kept, as only an earlier one is replaced: 09:15 to 08:00 becomes
  // 09:15 to 09:45.
  event.endDate = event.isEndDateNoneOrLess ? event.startDate.next30Minutes() : *end;

  auto id = RecordParser::recordID(from);
  if (!id) throw Error(ParsingError::valueNotFound("ID"));
  const Record* match = nullptr;
  // The loop runs to the end on purpose of the rule that the last record with a repeated id wins.
  for (const auto& record : records_) {
    if (record.recordID == *id) match = &record;
  }
  if (!match) throw Error(ParsingError::valueNotFound("ID"));
  event.record = *match;

  // The title may be a text or an object, whose address takes precedence over its value. Anything
  // else, such as 42, leaves it absent.
  if (auto text = from.text(titleFieldLinkName_)) {
    event.title = std::move(*text);
  } else if (auto object = from.object(titleFieldLinkName_)) {
    event.title = object->text("value");
    if (auto address = object->text("address")) event.title = std::move(*address);
  }
  if (event.title && !event.title->empty()) {
    if (auto column = reportMeta_.column(titleFieldLinkName_); column && calendarStripsMarkup(*column)) {
      event.title = String::withoutHtml(*event.title);
    }
  }

  // Later event rules overwrite earlier ones. A rule of unknown type counts only when its first
  // link name is empty.
  for (const auto& rule : event.record.conditionalFormattings) {
    const bool isEventRule = rule.formatType == ConditionalFormatting::FormattingType::event ||
                             (rule.formatType == ConditionalFormatting::FormattingType::unknown &&
                              !rule.fieldLinkNames.empty() && rule.fieldLinkNames.front().empty());
    if (isEventRule) event.formattingOptions = rule.formattingOptions;
  }
  return event;
}

}  // namespace omcore
