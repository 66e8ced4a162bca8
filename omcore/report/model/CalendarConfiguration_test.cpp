/*
 * Runs small replies through CalendarReportParser and checks the resulting settings, dates,
 * records, titles, styles and groups. The helpers build a valid configuration, columns and record,
 * and each table row changes only what it tests. calendarTestParse() constructs the parser and
 * parses in one call, so errors from the constructor and from parse() are caught the same way. The
 * fixture fixes time zone, locale and current date, on which the expected local dates depend. The
 * last test uses CalendarEventsDictionary without a parser.
 */
#include "omcore/report/model/CalendarConfiguration.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "testing/Await.h"
#include "testing/FixedDateSettings.h"

namespace omcore {
namespace {

using omcore::testing::FixedDateSettings;
using CalendarTestJSON = nlohmann::ordered_json;

Column calendarTestColumn(const std::string& name, ColumnType type, ColumnProperty property = ColumnProperty::none()) {
  return Column(name, name, type, std::move(property), true, true, ColumnAccessType::report);
}

// The title column must stay first, because the title test replaces columns[0]. The names match
// the link names in calendarTestConfiguration().
ReportMeta calendarTestMeta(ColumnType startType = ColumnType::datetime, ColumnType endType = ColumnType::datetime,
                            ColumnType titleType = ColumnType::singleline) {
  ReportMeta meta;
  meta.columns = {calendarTestColumn("Title", titleType), calendarTestColumn("Starts", startType),
                  calendarTestColumn("Ends", endType)};
  return meta;
}

// Records compare by id, so the marker is stored as a value to tell two records with the same id
// apart.
Record calendarTestRecord(const std::string& id, const std::string& marker = "") {
  Record record;
  record.recordID = id;
  if (!marker.empty()) record.recordValues.push_back(RecordValue{calendarTestColumn("Title", ColumnType::singleline),
                                                                 RecordValueKind::text(marker)});
  return record;
}

// Valid as it stands, so a test can break or remove one key and know that the failure comes from
// it.
CalendarTestJSON calendarTestConfiguration() {
  return CalendarTestJSON::parse(
      R"({"title": "Title", "start_date": "Starts", "end_date": "Ends", "calWeekStartsOn": 1, "defaultViewType": "month"})");
}

// The text is expected to be a JSON array; each element becomes one entry of the parser's data.
std::vector<JSONDictionary> calendarTestData(const char* json) {
  std::vector<JSONDictionary> data;
  for (auto& item : CalendarTestJSON::parse(json)) data.emplace_back(item);
  return data;
}

// With the default empty data only the settings are read. The default record has id "1", so events
// in tests that pass no records of their own must carry that id.
CalendarConfiguration calendarTestParse(const CalendarTestJSON& configuration, const char* data = "[]",
                                        ReportMeta meta = calendarTestMeta(),
                                        std::vector<Record> records = {calendarTestRecord("1")}, bool grouped = false) {
  return CalendarReportParser(calendarTestData(data), std::move(meta), JSONDictionary(configuration), std::move(records),
                              grouped)
      .parse();
}

class CalendarReportParserTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture, so the zone starts as Berlin again after a test that calls
  // setTimeZone().
  FixedDateSettings dates{"Europe/Berlin", "en_US", FixedDateSettings::utc(2026, 5, 1)};
};

TEST_F(CalendarReportParserTest, WeekStartTable) {
  struct Case {
    CalendarTestJSON value;
    std::optional<CalendarWeekDay> expected;
  };
  // An integer outside 0 to 6 is accepted as Unknown, while a value that is not an integer fails.
  // The text "1" and the number 1.5 are not converted, and an absent expectation stands for the
  // thrown error.
  const Case cases[] = {
      {0, CalendarWeekDay::Sunday},   {1, CalendarWeekDay::Monday},  {3, CalendarWeekDay::Wednesday},
      {6, CalendarWeekDay::Saturday}, {7, CalendarWeekDay::Unknown}, {-1, CalendarWeekDay::Unknown},
      {"1", std::nullopt},            {1.5, std::nullopt},           {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto configuration = calendarTestConfiguration();
    // Assigning null keeps the key with a null value, which has to fail like any other
    // non-integer.
    configuration["calWeekStartsOn"] = c.value;
    if (c.expected) {
      EXPECT_EQ(calendarTestParse(configuration).weekStartDay, *c.expected);
    } else {
      EXPECT_EQ(omcore::testing::thrownError([&] { (void)calendarTestParse(configuration); }),
                Error(ParsingError::valueNotFound("calWeekStartsOn")));
    }
  }
}

TEST_F(CalendarReportParserTest, DefaultAndAllowedViewTables) {
  struct ViewCase {
    CalendarTestJSON value;
    std::optional<CalendarType> expected;
  };
  // Matching is exact, so "Month" gives UnKnown without an error. Only a value that is not a text,
  // here 1 and null, makes the parse fail.
  const ViewCase defaults[] = {
      {"month", CalendarType::Month}, {"week", CalendarType::Week},    {"day", CalendarType::Day},
      {"Month", CalendarType::UnKnown}, {"", CalendarType::UnKnown},   {"agenda", CalendarType::UnKnown},
      {1, std::nullopt},              {nullptr, std::nullopt},
  };
  for (const auto& c : defaults) {
    SCOPED_TRACE(c.value.dump());
    auto configuration = calendarTestConfiguration();
    configuration["defaultViewType"] = c.value;
    if (c.expected) {
      EXPECT_EQ(calendarTestParse(configuration).defaultView, *c.expected);
    } else {
      EXPECT_EQ(omcore::testing::thrownError([&] { (void)calendarTestParse(configuration); }),
                Error(ParsingError::valueNotFound("defaultViewType")));
    }
  }
  using V = CalendarViewType;
  struct AllowedCase {
    CalendarTestJSON value;
    std::vector<V> expected;
  };
  // Each text is mapped on its own: "timeline" and "Week" become Month, and a repeated "day" stays
  // repeated. A list with one number in it is dropped whole, and a text in place of the list gives
  // no views; neither is an error.
  const AllowedCase allowed[] = {
      {CalendarTestJSON::parse(R"(["week", "timeline"])"), {V::Week, V::Month}},
      {CalendarTestJSON::parse(R"(["day", "day", "month"])"), {V::Day, V::Day, V::Month}},
      {CalendarTestJSON::parse(R"(["Week"])"), {V::Month}},
      {CalendarTestJSON::parse(R"([])"), {}},
      {CalendarTestJSON::parse(R"(["week", 2])"), {}},
      {"week", {}},
      {nullptr, {}},
  };
  for (const auto& c : allowed) {
    SCOPED_TRACE(c.value.dump());
    auto configuration = calendarTestConfiguration();
    // Here null means that the key is left out, unlike in the default view table above, where it
    // is stored.
    if (!c.value.is_null()) configuration["allowedViews"] = c.value;
    EXPECT_EQ(calendarTestParse(configuration).allowedViews, c.expected);
  }
}

TEST_F(CalendarReportParserTest, ConfigurationFailuresNameTheirKey) {
  // A row either erases the key in `remove` or merges the object in `replace` into the valid
  // configuration.
  struct Case {
    const char* remove;
    CalendarTestJSON replace;
    Error expected;
  };
  // A "start_date" of the wrong type is reported as missing. A default date fails both for the
  // wrong order of its parts and for a day that does not exist, such as 30 February.
  const Case cases[] = {
      {"start_date", nullptr, ParsingError::valueNotFound("start_date")},
      {"title", nullptr, ParsingError::valueNotFound("title")},
      {"", CalendarTestJSON{{"start_date", 5}}, ParsingError::valueNotFound("start_date")},
      {"", CalendarTestJSON{{"default_date", "01-05-2026"}}, Date::DateParsingError::invalidDateFormat},
      {"", CalendarTestJSON{{"default_date", "2026-02-30"}}, Date::DateParsingError::invalidDateFormat},
  };
  for (const auto& c : cases) {
    auto configuration = calendarTestConfiguration();
    // Tests the first character, so an empty name erases nothing.
    if (*c.remove) configuration.erase(c.remove);
    if (c.replace.is_object()) configuration.update(c.replace);
    SCOPED_TRACE(configuration.dump());
    EXPECT_EQ(omcore::testing::thrownError([&] { (void)calendarTestParse(configuration); }), c.expected);
  }
  auto configuration = calendarTestConfiguration();
  configuration["default_date"] = "2026-05-07";
  // The end column is optional, so a number here is ignored where the same mistake in "start_date"
  // would throw.
  configuration["end_date"] = 3;
  const auto parsed = calendarTestParse(configuration);
  EXPECT_EQ(parsed.defaultDate, FixedDateSettings::local(2026, 5, 7));
  EXPECT_FALSE(parsed.endFieldLinkName);
  EXPECT_EQ(parsed.startFieldLinkName, "Starts");
  EXPECT_EQ(parsed.titleFieldLinkName, "Title");
}

TEST_F(CalendarReportParserTest, ConfigurationTypeByTheDateColumns) {
  using T = ColumnType;
  struct Case {
    T start;
    T end;
    bool hasEnd;
    CalendarConfigurationType expected;
  };
  // One datetime column is enough for DateTime. In the fourth row the datetime end column exists
  // but "end_date" is erased, so it is not looked at and the result is Date. Columns that are not
  // dates at all also give Date, since only datetime is tested for.
  const Case cases[] = {
      {T::date, T::date, true, CalendarConfigurationType::Date},
      {T::datetime, T::date, true, CalendarConfigurationType::DateTime},
      {T::date, T::datetime, true, CalendarConfigurationType::DateTime},
      {T::date, T::datetime, false, CalendarConfigurationType::Date},
      {T::singleline, T::singleline, true, CalendarConfigurationType::Date},
  };
  for (const auto& c : cases) {
    auto configuration = calendarTestConfiguration();
    if (!c.hasEnd) configuration.erase("end_date");
    EXPECT_EQ(calendarTestParse(configuration, "[]", calendarTestMeta(c.start, c.end)).configurationType, c.expected);
  }
}

// Covers usable ends as well as the replacement of a missing, unreadable or earlier end by the
// start plus 30 minutes.
TEST_F(CalendarReportParserTest, EventDatesAndTheMadeUpEnd) {
  using T = ColumnType;
  struct Case {
    const char* event;
    T start;
    T end;
    Date expectedStart;
    Date expectedEnd;
    bool madeUp;
  };
  // With times, 09:15 without an end or with an end at 08:00 gives 09:45. With dates only, 5 May
  // to 5 May ends at 23:59 because the end moves to the close of its day. An end on 4 May still
  // lies before 5 May 00:00 after that move, so the end becomes 00:30. An "end-time" of 5 is not a
  // text and counts as none.
  const Case cases[] = {
      {R"({"ID": "1", "start-time": "2026/05/04 09:15:00", "end-time": "2026/05/04 10:00:00"})", T::datetime,
       T::datetime, FixedDateSettings::local(2026, 5, 4, 9, 15), FixedDateSettings::local(2026, 5, 4, 10, 0), false},
      {R"({"ID": "1", "start-time": "2026/05/04 09:15:00"})", T::datetime, T::datetime,
       FixedDateSettings::local(2026, 5, 4, 9, 15), FixedDateSettings::local(2026, 5, 4, 9, 45), true},
      {R"({"ID": "1", "start-time": "2026/05/04 09:15:00", "end-time": "2026/05/04 08:00:00"})", T::datetime,
       T::datetime, FixedDateSettings::local(2026, 5, 4, 9, 15), FixedDateSettings::local(2026, 5, 4, 9, 45), true},
      {R"({"ID": "1", "start-time": "2026/05/05", "end-time": "2026/05/05"})", T::date, T::date,
       FixedDateSettings::local(2026, 5, 5), FixedDateSettings::local(2026, 5, 5, 23, 59), false},
      {R"({"ID": "1", "start-time": "2026/05/05", "end-time": "2026/05/04"})", T::date, T::date,
       FixedDateSettings::local(2026, 5, 5), FixedDateSettings::local(2026, 5, 5, 0, 30), true},
      {R"({"ID": "1", "start-time": "2026/05/05 08:00:00", "end-time": 5})", T::datetime, T::datetime,
       FixedDateSettings::local(2026, 5, 5, 8), FixedDateSettings::local(2026, 5, 5, 8, 30), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    const std::string data = std::string("[") + c.event + "]";
    const auto parsed = calendarTestParse(calendarTestConfiguration(), data.c_str(), calendarTestMeta(c.start, c.end));
    auto all = parsed.eventConfiguration.eventsDictionary.allEvents();
    ASSERT_TRUE(all);
    // Every row stays within one day; an event over several days would appear here once per day.
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(iso8601String(all->front().startDate), iso8601String(c.expectedStart));
    ASSERT_TRUE(all->front().endDate);
    EXPECT_EQ(iso8601String(*all->front().endDate), iso8601String(c.expectedEnd));
    EXPECT_EQ(all->front().isEndDateNoneOrLess, c.madeUp);
  }
}

TEST_F(CalendarReportParserTest, AnEventIsFiledUnderEveryDayItTouches) {
  struct Case {
    const char* timeZone;
    const char* start;
    const char* end;
    // A function instead of a list, because the dates must be computed after the row's time zone
    // is set. The table itself is built while the zone is still Berlin.
    std::vector<Date> (*days)();
  };
  // The first event lasts 27 hours but touches three dates, so days are counted by the calendar
  // and not by length. The last one ends exactly at midnight and is still filed under the day that
  // begins then.
  const Case cases[] = {
      {"Europe/Berlin", "2026/04/30 22:00:00", "2026/05/02 01:00:00",
       [] {
         return std::vector<Date>{FixedDateSettings::local(2026, 4, 30), FixedDateSettings::local(2026, 5, 1),
                                  FixedDateSettings::local(2026, 5, 2)};
       }},
      // The spring change: 29 March has 23 hours in Berlin.
      {"Europe/Berlin", "2026/03/28 12:00:00", "2026/03/30 09:00:00",
       [] {
         return std::vector<Date>{FixedDateSettings::local(2026, 3, 28), FixedDateSettings::local(2026, 3, 29),
                                  FixedDateSettings::local(2026, 3, 30)};
       }},
      // The autumn change: 25 October has 25 hours.
      {"Europe/Berlin", "2026/10/25 01:00:00", "2026/10/25 23:30:00",
       [] { return std::vector<Date>{FixedDateSettings::local(2026, 10, 25)}; }},
      {"America/Sao_Paulo", "2026/05/01 23:59:00", "2026/05/02 00:00:00",
       [] { return std::vector<Date>{FixedDateSettings::local(2026, 5, 1), FixedDateSettings::local(2026, 5, 2)}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.timeZone) + " " + c.start);
    // Must come before both the parse and c.days(), as each of them works in the zone set at that
    // moment.
    dates.setTimeZone(c.timeZone);
    const std::string data =
        std::string(R"([{"ID": "1", "start-time": ")") + c.start + R"(", "end-time": ")" + c.end + R"("}])";
    const auto parsed = calendarTestParse(calendarTestConfiguration(), data.c_str());
    const auto& events = parsed.eventConfiguration.eventsDictionary;
    EXPECT_EQ(events.allEventDates(), c.days());
    EXPECT_EQ(events.eventsCount(), c.days().size());
    ASSERT_TRUE(events.allEvents());
    // The event is copied once for each day, so the two counts agree.
    EXPECT_EQ(events.allEvents()->size(), c.days().size());
    // Twelve hours after the day's start is 13:00 on the 23-hour day and 11:00 on the 25-hour day,
    // so the lookup stays within the day while not being a key itself.
    for (const auto& day : c.days()) EXPECT_TRUE(events.events(day + std::chrono::hours(12)));
  }
}

TEST_F(CalendarReportParserTest, AVeryLongEventIsFiledUnderItsFirstDaysOnly) {
  // The span is close to three million days, of which only the first 3660 may be filed. Without
  // the limit the map would hold a copy of the event for each of them.
  const auto parsed = calendarTestParse(calendarTestConfiguration(),
                                        R"([{"ID": "1", "start-time": "1900/01/01 00:00:00", "end-time": "9999/12/31 00:00:00"}])");
  EXPECT_EQ(parsed.eventConfiguration.eventsDictionary.eventsCount(),
            static_cast<std::size_t>(CalendarReportParser::kMaximumEventDays));
}

TEST_F(CalendarReportParserTest, EventRecordsByIdAndFailures) {
  // Id "7" occurs twice with different markers, so the test can see which record was taken.
  const std::vector<Record> records = {calendarTestRecord("7", "first"), calendarTestRecord("8"),
                                       calendarTestRecord("7", "second")};
  struct Case {
    const char* data;
    std::optional<Error> error;
    std::string marker;
  };
  // The later record with id "7" wins, and the number 7 finds it as well as the text does. A
  // boolean is no id. Times with hyphens fail because events are read with slashes. In the last
  // row the first event is valid, yet the unknown id in the second still ends the whole parse.
  const Case cases[] = {
      {R"([{"ID": "7", "start-time": "2026/05/04 09:00:00"}])", std::nullopt, "second"},
      {R"([{"ID": 7, "start-time": "2026/05/04 09:00:00"}])", std::nullopt, "second"},
      {R"([{"ID": "9", "start-time": "2026/05/04 09:00:00"}])", Error(ParsingError::valueNotFound("ID")), ""},
      {R"([{"ID": true, "start-time": "2026/05/04 09:00:00"}])", Error(ParsingError::valueNotFound("ID")), ""},
      {R"([{"start-time": "2026/05/04 09:00:00"}])", Error(ParsingError::valueNotFound("ID")), ""},
      {R"([{"ID": "7"}])", Error(ParsingError::valueNotFound("start-time")), ""},
      {R"([{"ID": "7", "start-time": "2026-05-04 09:00:00"}])", Error(Date::DateParsingError::invalidDateFormat), ""},
      {R"([{"ID": "7", "start-time": "2026/05/04 09:00:00", "end-time": "soon"}])",
       Error(Date::DateParsingError::invalidDateFormat), ""},
      {R"([{"ID": "8", "start-time": "2026/05/04 09:00:00"}, {"ID": "1", "start-time": "2026/05/04 09:00:00"}])",
       Error(ParsingError::valueNotFound("ID")), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    if (c.error) {
      EXPECT_EQ(omcore::testing::thrownError(
                    [&] { (void)calendarTestParse(calendarTestConfiguration(), c.data, calendarTestMeta(), records); }),
                *c.error);
      continue;
    }
    const auto parsed = calendarTestParse(calendarTestConfiguration(), c.data, calendarTestMeta(), records);
    const auto events = parsed.eventConfiguration.eventsDictionary.allEvents();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1u);
    ASSERT_EQ(events->front().record.recordValues.size(), 1u);
    // Comparing the records themselves would prove nothing, since both have id "7"; only the
    // stored text differs.
    EXPECT_EQ(*events->front().record.recordValues.front().value.getIf<RecordText>(), RecordText{c.marker});
  }
}

TEST_F(CalendarReportParserTest, TitlesAndTheirMarkup) {
  using T = ColumnType;
  struct Case {
    const char* title;
    T type;
    ColumnProperty property;
    std::optional<std::string> expected;
  };
  // Tags go only for rich text, sub-form and HTML formula columns, so the same "<p>Sum</p>" is
  // stripped or kept by the formula's display type. An object's address replaces its value. The
  // numbers 5 and 42 are not turned into text and leave the title absent.
  const Case cases[] = {
      {R"("<b>Audit</b>")", T::singleline, ColumnProperty::none(), "<b>Audit</b>"},
      {R"("<b>Audit</b> <i>now</i>")", T::richtext, ColumnProperty::none(), "Audit now"},
      {R"("<p>Rows</p>")", T::subForm, ColumnProperty::none(), "Rows"},
      {R"("<p>Sum</p>")", T::formula, ColumnProperty::formula({FormulaColumnProperty::DisplayType::html}), "Sum"},
      {R"("<p>Sum</p>")", T::formula, ColumnProperty::formula({FormulaColumnProperty::DisplayType::plainText}),
       "<p>Sum</p>"},
      {R"({"value": "Depot", "address": "1 Harbour Road"})", T::singleline, ColumnProperty::none(), "1 Harbour Road"},
      {R"({"value": "Depot"})", T::singleline, ColumnProperty::none(), "Depot"},
      {R"({"value": 5})", T::singleline, ColumnProperty::none(), std::nullopt},
      {R"(42)", T::singleline, ColumnProperty::none(), std::nullopt},
      {R"("")", T::richtext, ColumnProperty::none(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ReportMeta meta = calendarTestMeta();
    // Index 0 is the title column built by calendarTestMeta().
    meta.columns[0] = calendarTestColumn("Title", c.type, c.property);
    // The title is inserted as raw JSON, which lets a row supply an object or a number; texts
    // bring their own quotes.
    const std::string data =
        std::string(R"([{"ID": "1", "start-time": "2026/05/04 09:00:00", "Title": )") + c.title + "}]";
    const auto events = calendarTestParse(calendarTestConfiguration(), data.c_str(), meta)
                            .eventConfiguration.eventsDictionary.allEvents();
    ASSERT_TRUE(events);
    EXPECT_EQ(events->front().title, c.expected);
  }
}

TEST_F(CalendarReportParserTest, EventStyleIsTheLastEventRule) {
  // The colour is made from the rule's id, so "#2" in the result shows that rule 2 supplied the
  // style.
  auto rule = [](const std::string& id, ConditionalFormatting::FormattingType type, std::vector<std::string> fields) {
    ConditionalFormatting format;
    format.ruleID = id;
    format.formatType = type;
    format.fieldLinkNames = std::move(fields);
    format.formattingOptions.backgroundColor = "#" + id;
    return format;
  };
  using F = ConditionalFormatting::FormattingType;
  struct Case {
    std::vector<ConditionalFormatting> rules;
    std::optional<std::string> expected;
  };
  // An event rule counts whatever its fields are, even with none. A rule of unknown type counts
  // only if its first field name is empty, so in the fourth row rule 2 replaces rule 1. Field and
  // map rules never count, which is why the later field rule in the third row leaves "#1" in
  // place.
  const Case cases[] = {
      {{}, std::nullopt},
      {{rule("1", F::field, {""})}, std::nullopt},
      {{rule("1", F::event, {"Title"}), rule("2", F::field, {"Title"})}, "#1"},
      {{rule("1", F::event, {}), rule("2", F::unknown, {"", "Title"})}, "#2"},
      {{rule("1", F::unknown, {"Title"}), rule("2", F::unknown, {})}, std::nullopt},
      {{rule("1", F::map, {""})}, std::nullopt},
  };
  for (const auto& c : cases) {
    Record record = calendarTestRecord("1");
    // The parser takes the style from the record's rules and not from the event's JSON.
    record.conditionalFormattings = c.rules;
    const auto events = calendarTestParse(calendarTestConfiguration(), R"([{"ID": "1", "start-time": "2026/05/04 09:00:00"}])",
                                          calendarTestMeta(), {record})
                            .eventConfiguration.eventsDictionary.allEvents();
    ASSERT_TRUE(events);
    const auto& options = events->front().formattingOptions;
    // An absent expectation is met by missing options and also by options without a background
    // colour.
    EXPECT_EQ(options ? options->backgroundColor : std::nullopt, c.expected);
  }
}

TEST_F(CalendarReportParserTest, GroupTitlesAndEvents) {
  // `hasDays` tells whether the group has a day map at all, even an empty one; `title` is absent
  // in the rows that expect an error.
  struct Case {
    const char* group;
    std::optional<std::string> title;
    std::vector<std::string> fields;
    bool hasDays;
    std::optional<Error> error;
  };
  // Titles follow the order of the keys, so Floor before Room gives "1-Blue". In "12--" the 12
  // comes from the JSON inside the Owner text, while 7 and the object without value or address add
  // empty pieces that keep their hyphens. A text holding a JSON array is used as it is. A title
  // that is a plain text gives no title, but the group's records are still read.
  const Case cases[] = {
      {R"({"title": {"Room": "Blue", "Floor": {"value": "1", "address": "First floor"}}, "records": []})", "Blue-First floor",
       {"Room", "Floor"}, true, std::nullopt},
      {R"({"title": {"Floor": {"value": "1"}, "Room": "Blue"}})", "1-Blue", {"Floor", "Room"}, false, std::nullopt},
      {R"({"title": {"Owner": "{\"value\": 12, \"id\": 3}", "Room": 7, "Wing": {"id": 1}}})", "12--", {"Owner", "Room", "Wing"},
       false, std::nullopt},
      {R"({"title": {"Owner": "[\"value\"]"}})", "[\"value\"]", {"Owner"}, false, std::nullopt},
      {R"({"title": "Blue", "records": [{"ID": "1", "start-time": "2026/05/04 09:00:00"}]})", "", {}, true, std::nullopt},
      {R"({"title": {"Owner": "{\"id\": 3}"}})", std::nullopt, {}, false, Error(ParsingError::valueNotFound("value"))},
      {R"({"title": {}, "records": [{"ID": "2", "start-time": "2026/05/04 09:00:00"}]})", std::nullopt, {}, false,
       Error(ParsingError::valueNotFound("ID"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    const std::string data = std::string("[") + c.group + "]";
    if (c.error) {
      EXPECT_EQ(omcore::testing::thrownError([&] {
                  (void)calendarTestParse(calendarTestConfiguration(), data.c_str(), calendarTestMeta(),
                                          {calendarTestRecord("1")}, true);
                }),
                *c.error);
      continue;
    }
    const auto parsed =
        calendarTestParse(calendarTestConfiguration(), data.c_str(), calendarTestMeta(), {calendarTestRecord("1")}, true);
    // A grouped report keeps its events in the groups only, so the day map at the top must be
    // absent rather than empty.
    EXPECT_FALSE(parsed.eventConfiguration.eventsDictionary.eventsDictionary);
    ASSERT_EQ(parsed.eventConfiguration.groups.size(), 1u);
    const auto& group = parsed.eventConfiguration.groups.front();
    EXPECT_EQ(group.title, *c.title);
    EXPECT_EQ(group.fieldLinkNames, c.fields);
    EXPECT_EQ(group.eventsDictionary.eventsDictionary.has_value(), c.hasDays);
  }
  // Without data there are no groups, and the empty record list does no harm because no event
  // looks up an id.
  EXPECT_TRUE(calendarTestParse(calendarTestConfiguration(), "[]", calendarTestMeta(), {}, true).eventConfiguration.groups.empty());
}

TEST(CalendarEventsDictionaryTest, WithoutAMapEverythingIsAbsent) {
  const CalendarEventsDictionary none;
  EXPECT_EQ(none.eventsCount(), 0u);
  EXPECT_FALSE(none.events(Date()));
  EXPECT_FALSE(none.allEventDates());
  EXPECT_FALSE(none.allEvents());
  // An empty map is told apart from none by allEventDates(), which returns an empty list, but not
  // by allEvents(), which returns nothing for both.
  const CalendarEventsDictionary empty{std::map<Date, std::vector<Event>>{}};
  EXPECT_EQ(empty.allEventDates(), std::vector<Date>{});
  EXPECT_FALSE(empty.allEvents());
}

}  // namespace
}  // namespace omcore
