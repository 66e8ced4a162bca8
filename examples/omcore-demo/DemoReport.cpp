// Report pages as readable lines and as JSON.

#include "examples/omcore-demo/DemoReport.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <set>

#include "omcore/platform/URLComponents.h"
#include "omcore/report/model/RecordValue.h"

namespace omcore::demo {
namespace {

/// "yyyy-MM-dd" of a calendar day (the library files days in the device's time zone, and so
/// prints them).
std::string reportDayText(const Date& day) { return day.toString("yyyy-MM-dd"); }

/// "yyyy-MM-dd HH:mm" of an event's start or end.
std::string reportEventTimeText(const Date& time) { return time.toString("yyyy-MM-dd HH:mm"); }

/// "1 record", "4 records".
std::string reportRecordCount(std::int64_t count) {
  // Only exactly 1 takes the singular, so an empty group reads "0 records".
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

/// "2026-12".
std::string reportMonthText(int year, int month) {
  // The zero is added by hand because std::to_string does not pad: month 3 of 2026 gives
  // "2026-03".
  return std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month);
}

/// "North / Open (2 records)"; "(no title)" for a group without one.
std::string reportGroupTitle(const Group& group) {
  std::string title = group.identifier().empty() ? "(no title)" : group.identifier();
  return title + " (" + reportRecordCount(static_cast<std::int64_t>(group.records().size())) + ")";
}

std::string reportSummaryText(const AggregateSummaryInfo& summary) {
  std::string text;
  auto add = [&text](const char* name, const std::optional<std::string>& value) {
    // The comma depends on whether something was written already, so leaving out an earlier
    // aggregate leaves no stray separator.
    if (value) text += (text.empty() ? "" : ", ") + std::string(name) + " " + *value;
  };
  add("average", summary.average);
  add("minimum", summary.minimum);
  add("maximum", summary.maximum);
  add("sum", summary.sum);
  return summary.columnName + ": " + (text.empty() ? "(no values)" : text);
}

JSON reportOptionalText(const std::optional<std::string>& text) { return text ? JSON(*text) : JSON(nullptr); }

JSON recordKindJSON(const RecordValueKind& kind);

JSON reportSummaryJSON(const AggregateSummaryInfo& summary) {
  return JSON{{"columnName", summary.columnName},
              {"average", reportOptionalText(summary.average)},
              {"minimum", reportOptionalText(summary.minimum)},
              {"maximum", reportOptionalText(summary.maximum)},
              {"sum", reportOptionalText(summary.sum)}};
}

JSON reportRecordsJSON(const std::vector<Record>& records) {
  JSON list = JSON::array();
  for (const auto& record : records) list.push_back(recordJSON(record));
  return list;
}

// Gives a line such as "2026-12-03 09:00 to 2026-12-03 10:00  Visit [12]", with the record's ID in
// the brackets.
std::string reportEventLine(const Event& event) {
  std::string text = reportEventTimeText(event.startDate);
  if (event.endDate) text += " to " + reportEventTimeText(*event.endDate);
  // Tested apart from endDate, so a line can carry both the end that was given and this note.
  if (event.isEndDateNoneOrLess) text += " (no usable end: 30 minutes)";
  return text + "  " + event.title.value_or("(no title)") + " [" + event.record.recordID + "]";
}

// The end is written as the event holds it, or null; the assumed length is not worked into it. A
// reader learns from endIsAssumed that the end should not be relied on.
JSON reportEventJSON(const Event& event) {
  return JSON{{"recordID", event.record.recordID},
              {"title", reportOptionalText(event.title)},
              {"start", reportEventTimeText(event.startDate)},
              {"end", event.endDate ? JSON(reportEventTimeText(*event.endDate)) : JSON(nullptr)},
              {"endIsAssumed", event.isEndDateNoneOrLess}};
}

// Appends one line per day and one per event below it, indented two blanks further. The caller
// passes the indent because days stand deeper inside a calendar group than on their own.
void addReportDayLines(const CalendarEventsDictionary& days, const std::string& indent, std::vector<std::string>& lines) {
  auto dates = days.allEventDates();
  // No list of dates and an empty list mean the same here, and both give one line saying so.
  if (!dates || dates->empty()) {
    lines.push_back(indent + "(no events this month)");
    return;
  }
  for (const auto& day : *dates) {
    lines.push_back(indent + reportDayText(day) + ":");
    // value_or returns a vector of its own, which the loop keeps alive while it runs. A day
    // without an event list simply adds no lines.
    for (const auto& event : days.events(day).value_or(std::vector<Event>{})) {
      lines.push_back(indent + "  " + reportEventLine(event));
    }
  }
}

// The JSON counterpart of addReportDayLines. A month without events gives an empty array instead
// of a message.
JSON reportDaysJSON(const CalendarEventsDictionary& days) {
  JSON list = JSON::array();
  for (const auto& day : days.allEventDates().value_or(std::vector<Date>{})) {
    JSON events = JSON::array();
    for (const auto& event : days.events(day).value_or(std::vector<Event>{})) events.push_back(reportEventJSON(event));
    list.push_back(JSON{{"day", reportDayText(day)}, {"events", std::move(events)}});
  }
  return list;
}

/// The categories in the board's order, each key once (the server may repeat a key; its cards
/// are filed once).
std::vector<KanbanCategory> distinctKanbanCategories(const KanbanReport& board) {
  std::vector<KanbanCategory> categories;
  std::set<std::string> seen;
  for (const auto& category : board.kanbanCategories) {
    // insert reports true only for a key not seen before. Keys A, B, A give A and B, with the
    // title of the first A.
    if (seen.insert(category.key).second) categories.push_back(category);
  }
  return categories;
}

std::string reportPositionText(const RecordLocation& location) {
  return decimalText(location.latitude) + ", " + decimalText(location.longitude);
}

// An optional without a value equals neither text, so missing units and unknown ones both read
// "units".
std::string reportUnitName(const std::optional<std::string>& units) {
  if (units == "1") return "miles";
  if (units == "2") return "km";
  return "units";
}

// One of four overloads, one for each kind of report, from which reportPageLines chooses by
// payload type. Each appends the page's content and then a single paging line.
void addReportPageLines(const ListReport& list, const DemoReportPage& page, std::vector<std::string>& lines) {
  // Groups take the place of the flat list: when there are any, records are printed only below
  // their group.
  if (!list.groups.empty()) {
    lines.push_back("Groups (page " + std::to_string(page.page) + ")");
    for (const auto& group : list.groups) {
      lines.push_back("  " + reportGroupTitle(group));
      for (const auto& record : group.records()) lines.push_back("    " + recordText(record));
      if (const auto& summaries = group.aggregateInfoDict()) {
        // The name printed comes from the summary itself, not from the key it is filed under.
        for (const auto& [column, summary] : *summaries) lines.push_back("    summary of " + reportSummaryText(summary));
      }
    }
  } else {
    lines.push_back("Records (page " + std::to_string(page.page) + ")");
    for (const auto& record : list.records) lines.push_back("  " + recordText(record));
    if (list.records.empty()) lines.push_back("  (none)");
  }
  // Counted from the flat record list even when the page was printed as groups.
  const std::size_t shown = list.records.size();
  std::string paging = "Paging: page " + std::to_string(page.page) + ", ";
  // The first record is itself counted, hence the minus 1: from 51 with 20 records reads "records
  // 51 to 70". An empty page needs its own words, since the sum would end before it starts.
  paging += shown == 0 ? "no records" : "records " + std::to_string(page.from) + " to " +
                                            std::to_string(page.from + static_cast<int>(shown) - 1);
  // The total is printed whenever the server gave one, including 0.
  if (auto total = list.totalRecords()) paging += " of " + std::to_string(*total) + " counted by the server";
  paging += list.shouldLoadMore() ? "; a further page follows" : "; no further page";
  if (list.baseReport.recordCursor) paging += " (cursor " + *list.baseReport.recordCursor + ")";
  lines.push_back(paging);
}

// A calendar page is a month, so the page's year and month name it and its content is days with
// events. Grouped events are printed group by group, each with its own days.
void addReportPageLines(const CalendarReport& calendar, const DemoReportPage& page, std::vector<std::string>& lines) {
  const std::string month = reportMonthText(page.year, page.month);
  const auto& events = calendar.calendarConfiguration.eventConfiguration;
  if (!events.groups.empty()) {
    lines.push_back("Groups of " + std::string(month));
    for (const auto& group : events.groups) {
      lines.push_back("  " + (group.title.empty() ? std::string("(no title)") : group.title));
      addReportDayLines(group.eventsDictionary, "    ", lines);
    }
  } else {
    lines.push_back("Days of " + std::string(month));
    addReportDayLines(events.eventsDictionary, "  ", lines);
  }
  std::string paging = "Paging: page " + std::to_string(page.page) + " is the month " + month;
  if (auto total = calendar.totalRecords()) paging += ", " + reportRecordCount(*total) + " counted by the server";
  // Said on every calendar page, even one without events, because months have no last page.
  lines.push_back(paging + "; the next page is the next month");
}

// Records are filed by position, so several at the same place share one heading. A map has a
// single page, and its paging line tells which point it was asked around, if any.
void addReportPageLines(const MapReport& map, const DemoReportPage& page, std::vector<std::string>& lines) {
  lines.push_back("Positions");
  for (const auto& [location, records] : map.mapRecordsDictionary.recordsDictionary) {
    lines.push_back("  " + reportPositionText(location) + " (" + reportRecordCount(static_cast<std::int64_t>(records.size())) + ")");
    for (const auto& record : records) lines.push_back("    " + recordText(record));
  }
  if (map.mapRecordsDictionary.recordsDictionary.empty()) lines.push_back("  (no record with a position)");
  std::string paging = "Paging: one page";
  if (page.around) {
    paging += ", around " + page.around->latitude + ", " + page.around->longitude;
    // The unit is named only beside a distance. A distance of 5 with units "2" reads "within 5
    // km".
    if (page.around->distance) paging += " within " + *page.around->distance + " " + reportUnitName(page.around->units);
    paging += " (" + page.around->source + ")";
  }
  if (auto total = map.totalRecords()) paging += "; " + reportRecordCount(*total) + " counted by the server";
  lines.push_back(paging);
}

// Prints each category with its cards and collects the keys of those with more to load. The paging
// line is built from that collection, so it must come after the loop.
void addReportPageLines(const KanbanReport& board, const DemoReportPage& page, std::vector<std::string>& lines) {
  lines.push_back("Categories (by " + board.kanbanGroupedField + ")");
  std::vector<std::string> unfinished;
  for (const auto& category : distinctKanbanCategories(board)) {
    auto data = board.kanbanDataDictionary.find(category.key);
    std::string line = "  " + category.title + " [" + category.key + "]: ";
    // A category without an entry in the data has no cards. It is skipped here and so is never
    // listed as having further cards.
    if (data == board.kanbanDataDictionary.end()) {
      lines.push_back(line + "no cards");
      continue;
    }
    line += std::to_string(data->second.records.size()) + (data->second.records.size() == 1 ? " card" : " cards");
    // Shows the cards on this page against the category's total, as in "20 cards of 45".
    if (data->second.totalRecordsCount) line += " of " + std::to_string(*data->second.totalRecordsCount);
    lines.push_back(line);
    for (const auto& record : data->second.records) lines.push_back("    " + recordText(record));
    if (!data->second.isLastReached) unfinished.push_back(category.key);
  }
  // The limit holds for each category, not for the whole board, so a page can carry more cards
  // than the limit.
  std::string paging = "Paging: page " + std::to_string(page.page) + " (cards from " + std::to_string(page.from) +
                       ", " + std::to_string(page.limit) + " a category)";
  // Also the case for a board without categories, where nothing was collected.
  if (unfinished.empty()) {
    paging += "; every category is complete";
  } else {
    std::string keys;
    for (const auto& key : unfinished) keys += (keys.empty() ? "" : ", ") + key;
    paging += "; further cards in " + keys;
  }
  lines.push_back(paging);
}

// Works in two directions, as do the other three overloads: the page's content goes into result,
// and the paging part is the return value, which reportPageJSON files under "paging".
JSON reportKindPageJSON(const ListReport& list, const DemoReportPage& page, JSON& result) {
  if (!list.groups.empty()) {
    JSON groups = JSON::array();
    for (const auto& group : list.groups) {
      JSON summaries = JSON::array();
      if (const auto& infos = group.aggregateInfoDict()) {
        // Summaries become an array, so the keys they are filed under are dropped; the column is
        // named inside each one.
        for (const auto& [column, summary] : *infos) summaries.push_back(reportSummaryJSON(summary));
      }
      groups.push_back(JSON{{"title", group.identifier()},
                            {"fieldLinkNames", group.fieldLinkNames()},
                            {"records", reportRecordsJSON(group.records())},
                            {"summaries", std::move(summaries)}});
    }
    // A list page has either "groups" or "records", never both, and a reader must look for the one
    // that is there.
    result["groups"] = std::move(groups);
  } else {
    result["records"] = reportRecordsJSON(list.records);
  }
  // recordCount is the size of the flat list, also when the page was written as groups.
  return JSON{{"page", page.page},
              {"from", page.from},
              {"limit", page.limit},
              {"recordCount", list.records.size()},
              {"totalRecords", list.totalRecords() ? JSON(*list.totalRecords()) : JSON(nullptr)},
              {"shouldLoadMore", list.shouldLoadMore()},
              {"recordCursor", reportOptionalText(list.baseReport.recordCursor)}};
}

// Grouped events go under "calendarGroups" and not "groups", because their members hold days where
// those of a list hold records. Without groups the days stand directly in result.
JSON reportKindPageJSON(const CalendarReport& calendar, const DemoReportPage& page, JSON& result) {
  const auto& events = calendar.calendarConfiguration.eventConfiguration;
  if (!events.groups.empty()) {
    JSON groups = JSON::array();
    for (const auto& group : events.groups) {
      groups.push_back(JSON{{"title", group.title}, {"days", reportDaysJSON(group.eventsDictionary)}});
    }
    result["calendarGroups"] = std::move(groups);
  } else {
    result["days"] = reportDaysJSON(events.eventsDictionary);
  }
  return JSON{{"page", page.page},
              {"month", page.month},
              {"year", page.year},
              {"totalRecords", calendar.totalRecords() ? JSON(*calendar.totalRecords()) : JSON(nullptr)}};
}

// Writes one entry per position, with its coordinates as numbers and the records found there.
JSON reportKindPageJSON(const MapReport& map, const DemoReportPage& page, JSON& result) {
  JSON positions = JSON::array();
  for (const auto& [location, records] : map.mapRecordsDictionary.recordsDictionary) {
    positions.push_back(JSON{{"latitude", location.latitude},
                             {"longitude", location.longitude},
                             {"records", reportRecordsJSON(records)}});
  }
  result["positions"] = std::move(positions);
  // Stays null when the page was not asked around a point, so the key is present either way.
  JSON around = nullptr;
  if (page.around) {
    around = JSON{{"latitude", page.around->latitude},
                  {"longitude", page.around->longitude},
                  {"distance", reportOptionalText(page.around->distance)},
                  {"units", reportOptionalText(page.around->units)},
                  {"source", page.around->source}};
  }
  // The page number is fixed, since a map is not split into pages.
  return JSON{{"page", 1},
              {"around", std::move(around)},
              {"totalRecords", map.totalRecords() ? JSON(*map.totalRecords()) : JSON(nullptr)}};
}

// Goes through the same distinct categories as the printed lines, so a repeated key does not
// repeat its cards here either.
JSON reportKindPageJSON(const KanbanReport& board, const DemoReportPage& page, JSON& result) {
  JSON categories = JSON::array();
  for (const auto& category : distinctKanbanCategories(board)) {
    auto data = board.kanbanDataDictionary.find(category.key);
    // A category without data is still listed, with a null total, no records and lastReached true,
    // which agrees with the printed lines not counting it as unfinished.
    const bool found = data != board.kanbanDataDictionary.end();
    categories.push_back(JSON{
        {"key", category.key},
        {"title", category.title},
        {"totalRecords", found && data->second.totalRecordsCount ? JSON(*data->second.totalRecordsCount) : JSON(nullptr)},
        {"lastReached", found ? data->second.isLastReached : true},
        {"records", found ? reportRecordsJSON(data->second.records) : JSON::array()}});
  }
  result["groupedField"] = board.kanbanGroupedField;
  result["categories"] = std::move(categories);
  return JSON{{"page", page.page}, {"from", page.from}, {"limit", page.limit}};
}

// Gives null for a value without download properties, so a reader can tell a file fetched through
// the platform from a plain link.
JSON fileDownloadPropertiesJSON(const std::optional<FileDownloadAPIServiceProperties>& properties) {
  if (!properties) return nullptr;
  JSON supplementary = JSON::object();
  for (const auto& [name, value] : properties->supplementaryParameters) supplementary[name] = value;
  const auto& component = properties->component;
  // The component is written as one path, such as shop/orders/All_Orders. Of the hierarchy only
  // its presence is told, not its content.
  return JSON{{"component", component ? JSON(component->workSpaceName() + "/" + component->appLinkName() + "/" +
                                             component->linkName())
                                      : JSON(nullptr)},
              {"recordID", properties->recordID},
              {"fieldLinkName", properties->fieldLinkName},
              {"downloadType", properties->downloadType ? JSON(std::string(rawValue(*properties->downloadType)))
                                                        : JSON(nullptr)},
              {"relatedBlockReportID", reportOptionalText(properties->relatedBlockReportID)},
              {"hasHierarchy", properties->hierarchy != nullptr},
              {"supplementaryParameters", std::move(supplementary)},
              {"baseRecordID", reportOptionalText(properties->baseRecordID)},
              {"datablock", properties->datablock ? JSON(properties->datablock->identifier) : JSON(nullptr)}};
}

/// The members of a value's kind beside "kind": a text's "value"; a file's "size" (as the library
/// shows it, "2.00 KB"), "valueUrl", its "fileName" and "fileType" and its download properties; the
/// parts of names and addresses; a link's link and title; linked records and choices with their
/// delimiter; AR data; nested values.
JSON recordKindJSON(const RecordValueKind& kind) {
  // The kind is written before the branches, so a value that matches none of them still gives an
  // object naming its kind.
  JSON json{{"kind", std::string(caseName(kind.kind()))}};
  // Turns the parts of a name or address into JSON through recordValueJSON, which calls this
  // function again for each part. No record ID is at hand here, so the parts are rendered without
  // one.
  auto subValues = [](const std::vector<RecordValue>& values) {
    JSON list = JSON::array();
    for (const auto& value : values) list.push_back(recordValueJSON(value, std::nullopt));
    return list;
  };
  if (const auto* text = kind.getIf<RecordText>()) {
    json["value"] = text->value;
  } else if (const auto* file = kind.getIf<RecordFile>()) {
    json["size"] = reportOptionalText(file->size);
    json["valueUrl"] = file->valueUrl;
    // The name is asked for only when there is a URL; an empty file value has a null name.
    json["fileName"] = file->valueUrl.empty() ? JSON(nullptr) : JSON(file->fileName());
    json["fileType"] = std::string(caseName(file->fileType()));
    json["apiServiceProperties"] = fileDownloadPropertiesJSON(file->apiServiceProperties);
  } else if (const auto* name = kind.getIf<RecordName>()) {
    json["value"] = name->value;
    json["subValues"] = subValues(name->subValues);
  } else if (const auto* address = kind.getIf<RecordAddress>()) {
    json["value"] = address->value;
    json["latitude"] = reportOptionalText(address->latitude);
    json["longitude"] = reportOptionalText(address->longitude);
    json["subValues"] = subValues(address->subValues);
  } else if (const auto* phone = kind.getIf<RecordPhoneNumber>()) {
    json["value"] = phone->value;
    json["flag"] = reportOptionalText(phone->flag);
    json["link"] = reportOptionalText(phone->link);
  } else if (const auto* link = kind.getIf<RecordLink>()) {
    json["value"] = link->value;
    json["link"] = link->link;
    json["title"] = reportOptionalText(link->title);
  } else if (const auto* linked = kind.getIf<RecordValueKind::LinkedRecords>()) {
    JSON records = JSON::array();
    for (const auto& record : linked->records) {
      records.push_back(JSON{{"value", record.value},
                             {"recordID", reportOptionalText(record.recordID)},
                             {"apiServiceProperties", fileDownloadPropertiesJSON(record.apiServiceProperties)}});
    }
    json["records"] = std::move(records);
    json["delimiter"] = reportOptionalText(linked->delimiter);
  } else if (const auto* choices = kind.getIf<RecordValueKind::Choices>()) {
    JSON list = JSON::array();
    for (const auto& choice : choices->choices) list.push_back(JSON{{"key", choice.key}, {"value", choice.value}});
    json["choices"] = std::move(list);
    json["delimiter"] = reportOptionalText(choices->delimiter);
  } else if (const auto* ar = kind.getIf<RecordARData>()) {
    json["value"] = ar->value;
    json["thumbnailKey"] = ar->thumbnailKey;
    json["modelKey"] = ar->modelKey;
    json["modelURL"] = ar->modelURL;
    json["hasAnnotation"] = ar->hasAnnotation;
    json["hasRenderDetails"] = ar->hasRenderDetails;
    json["relatedRecordID"] = reportOptionalText(ar->relatedRecordID);
    json["apiServiceProperties"] = fileDownloadPropertiesJSON(ar->apiServiceProperties);
  } else if (const auto* nested = kind.getIf<std::vector<RecordValueKind>>()) {
    // Each nested value gives its own object with its own kind, to whatever depth the values are
    // nested.
    JSON list = JSON::array();
    for (const auto& item : *nested) list.push_back(recordKindJSON(item));
    json["values"] = std::move(list);
  }
  return json;
}

}  // namespace

// Tells in words where a file's bytes came from. An answer from the cache returns at once, so
// cachedName matters only for a download.
std::string reportFileSourceText(const RecordFile& file, bool fromCache, const std::optional<std::string>& cachedName) {
  if (fromCache) return "answered from the library's file cache (nothing sent)";
  // With download properties the library asks the report's endpoint on the configured platform;
  // without, it fetches the link itself, from the link's own server.
  std::string source = "the platform";
  if (!file.apiServiceProperties) {
    source = "the link's own server (not the platform)";
    // Needs a link that parses and has both a scheme and a host; otherwise the general wording
    // above stays. Only scheme, host and a port the link names are shown, not its path or query.
    if (auto link = URLComponents::fromString(file.valueUrl); link && link->scheme() && link->host()) {
      source = *link->scheme() + "://" + *link->host() + (link->port() ? ":" + std::to_string(*link->port()) : "") +
               " (not the platform)";
    }
  }
  return "downloaded from " + source +
         (cachedName ? ", kept in the library's file cache as " + *cachedName
                     : std::string(", not kept in the library's file cache"));
}

// Joins the text as a quick view shows it with the members of the value's kind. update would
// overwrite a key of the same name, so no kind may use "text" as a member.
JSON recordValueJSON(const RecordValue& value, const std::optional<std::string>& recordID) {
  JSON json{{"text", value.value.string(value.column(), ReportViewType::quickView, recordID)}};
  json.update(recordKindJSON(value.value));
  return json;
}

std::string reportKindText(Report::Case kind) {
  switch (kind) {
    case Report::Case::list: return "list";
    case Report::Case::calendar: return "calendar";
    case Report::Case::map: return "map";
    case Report::Case::kanban: return "kanban";
  }
  // Reached only by a value outside the four cases. The switch has no default, so a compiler can
  // warn when a new case is left out.
  return "list";
}

// The enum's number is the index into the table, so the names must stand in the order of
// ColumnType: 0 gives singleline, 5 percentage and 31 unknown. A type added or moved in the enum
// needs the same change here.
std::string columnTypeText(ColumnType type) {
  static constexpr std::array<const char*, 32> names{
      "singleline", "multiline",    "email",           "number",           "currency",      "percentage",
      "decisionbox", "date",        "time",            "formula",          "fileupload",    "image",
      "url",        "datetime",     "subForm",         "richtext",         "singleselect",  "userSingleSelect",
      "inlineSingleSelect", "multiselect", "userMultiSelect", "externalfield", "phoneNumber", "name",
      "address",    "audio",        "video",           "signature",        "autonumber",    "blueprint",
      "ar",         "unknown"};
  const auto index = static_cast<std::size_t>(type);
  // A number past the table's end, or a negative one, which becomes huge as size_t, also reads
  // "unknown".
  return index < names.size() ? names[index] : "unknown";
}

// std::to_chars writes the shortest text that reads back as the same number and ignores the
// locale, so 12.5 is "12.5" everywhere, with a point and without trailing zeros.
std::string decimalText(double value) {
  if (value == 0) value = 0;  // -0.0 is the position 0 too
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  // to_chars adds no terminating zero, so the string is cut at the end it returned.
  return std::string(buffer, end);
}

// Gives one line for a record: its ID, two blanks, then the filled columns, as in "12  Name: Ann |
// City: Oslo". A record with nothing to show gives the ID alone.
std::string recordText(const Record& record) {
  std::string text = record.recordID.empty() ? "(no id)" : record.recordID;
  std::string values;
  for (const auto& value : record.recordValues) {
    // A hidden column is not shown to the user (its value is in the JSON).
    if (value.column().isHidden) continue;
    std::string shown;
    if (const auto* file = value.value.getIf<RecordFile>()) {
      // A file is shown by its name, with a mark, in place of its quick-view text. One without a
      // URL counts as empty and is dropped below.
      shown = file->valueUrl.empty() ? "" : file->fileName() + " (file)";
    } else {
      shown = value.value.string(value.column(), ReportViewType::quickView, record.recordID);
    }
    // Skipped before the separator is added, so an empty value leaves neither a bare column name
    // nor a double bar.
    if (shown.empty()) continue;
    values += (values.empty() ? "" : " | ") + value.column().displayName + ": " + shown;
  }
  return values.empty() ? text : text + "  " + values;
}

// Values are keyed by column link name, so if two values share one, the later replaces the
// earlier. Hidden columns are included, unlike in recordText.
JSON recordJSON(const Record& record) {
  JSON values = JSON::object();
  JSON files = JSON::object();
  for (const auto& value : record.recordValues) {
    values[value.column().linkName] = recordValueJSON(value, record.recordID);
    if (const auto* file = value.value.getIf<RecordFile>()) {
      // The names of the record's files are gathered a second time beside the values, so a reader
      // can find them without going through each value's kind.
      if (!file->valueUrl.empty()) files[value.column().linkName] = file->fileName();
    }
  }
  JSON json{{"id", record.recordID}, {"values", std::move(values)}};
  // The key is left out, not written empty, for a record without files.
  if (!files.empty()) json["files"] = std::move(files);
  return json;
}

// Prints what all kinds of report share, the title line and the columns, and leaves the rest to
// the overload for this kind.
std::vector<std::string> reportPageLines(const Report& report, const DemoReportPage& page) {
  std::vector<std::string> lines;
  const ReportMeta& meta = report.meta();
  lines.push_back("Report " + meta.displayName + " [" + meta.linkName + "]: " + reportKindText(report.kind()) +
                  " (" + std::string(caseName(report.type())) + ")");
  lines.push_back("Columns");
  for (const auto& column : meta.columns) {
    std::string line = "  " + column.displayName + " [" + column.linkName + "] " + columnTypeText(column.type);
    if (column.isHidden) line += ", hidden";
    lines.push_back(line);
  }
  if (meta.columns.empty()) lines.push_back("  (none)");
  // The generic lambda picks the addReportPageLines overload by the payload's type. A further
  // payload type would not compile until it has an overload that accepts it.
  std::visit([&](const auto& payload) { addReportPageLines(payload, page, lines); }, report.payload());
  return lines;
}

// Builds the same page as reportPageLines but for programs: report, columns, the content keys of
// its kind, and paging. Hidden columns carry a flag here instead of a word in the line.
JSON reportPageJSON(const Report& report, const DemoReportPage& page) {
  const ReportMeta& meta = report.meta();
  JSON columns = JSON::array();
  for (const auto& column : meta.columns) {
    columns.push_back(JSON{{"linkName", column.linkName},
                           {"displayName", column.displayName},
                           {"type", columnTypeText(column.type)},
                           {"hidden", column.isHidden}});
  }
  JSON result{{"report",
               JSON{{"linkName", meta.linkName},
                    {"displayName", meta.displayName},
                    {"kind", reportKindText(report.kind())},
                    {"componentType", std::string(caseName(report.type()))}}},
              {"columns", std::move(columns)}};
  // The call adds the content to result through the reference and returns only the paging part, so
  // result must be built before it.
  JSON paging = std::visit([&](const auto& payload) { return reportKindPageJSON(payload, page, result); }, report.payload());
  result["paging"] = std::move(paging);
  return result;
}

}  // namespace omcore::demo
