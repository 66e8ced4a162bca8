/*
 * Turns one reply object into a report of the kind the component's type selects. Every kind starts
 * with baseReport, which settles metadata, layout, record count and query state; list, calendar
 * and map replies then pass their "data" through reportData, while kanban hands its own lists to a
 * separate parser. Metadata has to come first, because the default layout, the query readers and
 * the record reader all work from it. Errors mostly pass through to the caller; broken layout
 * markup, unreadable group summaries and unreadable map settings are absorbed on the way.
 */
#include "omcore/report/model/ReportParser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/markup/XMLNode.h"
#include "omcore/platform/Error.h"
#include "omcore/report/model/ReportHierarchy.h"
#include "omcore/report/model/ReportMetaParser.h"
#include "omcore/report/model/ReportQueryParser.h"

namespace omcore {

namespace {

// The separator ends up inside group identifiers, which reportData compares when it merges groups.
constexpr std::string_view kReportGroupTitleSeparator = " \u2192 ";
constexpr std::int64_t kReportMapSuccessCode = 3000;

}  // namespace

Report ReportParser::parse() const {
  // Checked first because the next line dereferences the component, and baseReport does so again
  // for a default layout.
  if (!component) throw Error(UsageError{"ReportParser: the component is null"});
  const auto kind = reportCase(component->type());
  if (!kind) throw Error(MintaraError::ReportError::invalidReportType());
  switch (*kind) {
    case Report::Case::list:
      return Report::list(listReport(reportDictionary));
    case Report::Case::calendar:
      return Report::calendar(calendarReport(reportDictionary));
    case Report::Case::map:
      return Report::map(mapReport(reportDictionary));
    case Report::Case::kanban:
      return Report::kanban(kanbanReport(reportDictionary));
  }
  // Reached only for a kind the switch does not list; without it control could run off the end of
  // a function that must return a value.
  throw Error(MintaraError::ReportError::invalidReportType());
}

ReportMeta ReportParser::reportMeta(const JSONDictionary& from) const {
  return ReportMetaParser(component).reportMeta(from);
}

BaseReport ReportParser::baseReport(const JSONDictionary& from) const {
  std::optional<ReportMeta> meta;
  std::optional<Layout> layout;
  std::optional<ReportQueryItems> queryItems;
  // With a prefetched base report neither "meta" nor "layouts" is read, so a follow-up page may
  // leave them out. Its query can still be empty, in which case the fallback further down applies.
  if (prefetchedBaseReport) {
    meta = prefetchedBaseReport->meta;
    layout = prefetchedBaseReport->layout;
    queryItems = prefetchedBaseReport->queryItems;
  } else {
    const JSONDictionary metaObject = from.jsonDictionary("meta");
    meta = reportMeta(metaObject);
    std::optional<OMLKit::XMLNode> root;
    if (auto markup = from.text("layouts")) {
      // Only the markup parse is guarded. Well-formed markup that lacks a needed part fails later
      // in LayoutParser, outside this block, and that error reaches the caller.
      try {
        root = OMLKit::XMLNode::node(*markup);
      } catch (const Error& error) {
        // Markup the kit rejects counts as no layout.
        if (!error.is<OMLKit::XMLParseError>()) throw;
      }
    }
    if (root) {
      layout = LayoutParser(std::move(*root)).parse();
    } else {
      layout = Layout::defaultLayout(*meta, *component);
      // Only the default layout takes its query state from the reply's "meta".
      queryItems = ReportQueryParser::queryItems(metaObject, *meta);
    }
  }

  ReportSubmeta submeta;
  // A "submeta" object replaces the metadata's total even when it has no count: with
  // "totalrecords" 240 and an empty "submeta" the count is unset, not 240.
  if (auto submetaObject = from.object("submeta")) {
    submeta.recordCount = submetaObject->integerAcceptingBooleanOrText("recordcount");
    submeta.isGrouped = submetaObject->boolAcceptingNumberOrText("isGrouped").value_or(false);
  } else {
    submeta.recordCount = meta->totalRecords;
  }

  // Reached without a query when the reply has its own layout or the prefetched report had none. A
  // non-empty request query comes before the URL's query string, which may itself yield nothing.
  if (!queryItems) {
    if (reportQueryItems && !reportQueryItems->isEmpty()) {
      queryItems = reportQueryItems;
    } else if (queryString) {
      queryItems = ReportQueryParser::queryItems(*queryString, *meta);
    }
  }
  // A request without query items clears the filter, so a filter held by a prefetched report does
  // not survive it.
  if (queryItems) {
    // The request's custom filter wins over one read from the reply, the URL or an earlier fetch.
    queryItems->selectedCustomFilter = reportQueryItems ? reportQueryItems->selectedCustomFilter : std::nullopt;
  }

  // Copied out first because the braces below are evaluated left to right, and the metadata has
  // been moved from by the time this value is needed.
  const bool notificationsActive = meta->notificationsActive;
  return BaseReport{std::move(*meta),  submeta,   std::move(*layout), std::move(queryItems), hierarchy,
                    notificationsActive, component, false,              from.text("record_cursor")};
}

// A list reply without "data" is an empty report, whereas calendar and map replies fail without
// it. The full-page test counts the flattened records, so a grouped page is measured by its
// records and not by its groups.
ListReport ReportParser::listReport(const JSONDictionary& from) const {
  BaseReport base = baseReport(from);
  std::pair<std::vector<Group>, std::vector<Record>> data;
  if (auto items = from.array<JSONDictionary>("data")) data = reportData(*items, base.meta, base.submeta);
  // A page size below 2 cannot tell a full page from the last one.
  if (limit && *limit > 1 && static_cast<std::int64_t>(data.second.size()) >= *limit) base.shouldLoadMore = true;
  return ListReport(std::move(base), std::move(data.first), std::move(data.second));
}

CalendarReport ReportParser::calendarReport(const JSONDictionary& from) const {
  BaseReport base = baseReport(from);
  auto items = from.arrayValue<JSONDictionary>("data");
  // The raw items are read here before they are moved into the calendar parser, which needs both
  // them and the finished records.
  auto records = reportData(items, base.meta, base.submeta).second;
  auto configuration = from.object("calendar_configuration");
  if (!configuration) throw Error(ParsingError::valueNotFound("calendar_configuration"));
  CalendarReportParser calendarParser(std::move(items), base.meta, std::move(*configuration), std::move(records),
                                      base.submeta.isGrouped);
  auto calendarConfiguration = calendarParser.parse();
  // The base report is moved only now, after the parser built from its metadata has finished.
  return CalendarReport(std::move(base), std::move(calendarConfiguration));
}

MapReport ReportParser::mapReport(const JSONDictionary& from) const {
  // The code must be a number with an integral value: 3000 and 3000.0 pass, the text "3000" does
  // not.
  if (from.integralNumber("code") != kReportMapSuccessCode) {
    // The server asks for the user's location first when it sends the map settings.
    std::optional<MapComponentInfo> info;
    if (auto data = from.object("data")) {
      if (auto configuration = data->object("configuration")) {
        // Settings that cannot be read leave the info empty, so the caller gets the general error
        // below and not the settings reader's own.
        try {
          info.emplace(*configuration);
        } catch (const Error&) {
          info.reset();
        }
      }
    }
    if (info) throw Error(MapReportError::mapLatLongError(std::move(*info)));
    throw Error(ParsingError::valueNotFound("meta"));
  }
  BaseReport base = baseReport(from);
  auto items = from.arrayValue<JSONDictionary>("data");
  auto records = reportData(items, base.meta, base.submeta).second;
  auto dictionary = MapParser{std::move(records)}.parse();
  return MapReport(std::move(base), std::move(dictionary));
}

KanbanReport ReportParser::kanbanReport(const JSONDictionary& from) const {
  BaseReport base = baseReport(from);
  // The kanban settings are taken from this reply, so "meta" is required here even when a
  // prefetched base report is in use.
  auto metaObject = from.object("meta");
  if (!metaObject) throw Error(ParsingError::valueNotFound("meta"));
  auto groupField = metaObject->text("kanbanGroupField");
  if (!groupField) throw Error(ParsingError::valueNotFound("kanbanGroupField"));
  const bool isGroupCountEnabled = metaObject->boolean("isKanbanGroupCountEnabled").value_or(false);
  const bool isDefaultSorting = metaObject->boolean("isKanbanDefaultSorting").value_or(false);

  auto categoryObjects = from.array<JSONDictionary>("kanbanCategories");
  if (!categoryObjects) throw Error(ParserGeneralError::importantKeyNotFound("kanbanCategories"));
  std::vector<KanbanCategory> categories;
  // The vector keeps the reply's order and any repeated keys; the map serves lookup by key, where
  // a later duplicate replaces the earlier one.
  std::map<std::string, KanbanCategory> categoriesByKey;
  for (const auto& object : *categoryObjects) {
    KanbanCategory category(object);
    // The map takes its copy before the category is moved into the vector; in the other order it
    // would copy a moved-from object.
    categoriesByKey.insert_or_assign(category.key, category);
    categories.push_back(std::move(category));
  }
  auto kanbanData = from.array<JSONDictionary>("kanbanData");
  if (!kanbanData) throw Error(ParserGeneralError::importantKeyNotFound("kanbanData"));

  KanbanParser kanbanParser{component, base.meta, hierarchy, std::move(categoriesByKey), std::move(*kanbanData)};
  auto dataDictionary = kanbanParser.parse();
  return KanbanReport(std::move(base), std::move(*groupField), isGroupCountEnabled, isDefaultSorting,
                      std::move(categories), std::move(dataDictionary));
}

RecordParser ReportParser::recordParser(const ReportMeta& meta) const {
  // One reader per page: it reads each record from the object it is handed, so the page's records
  // share it rather than each copying the metadata.
  return RecordParser{component, meta, hierarchy, relatedBlockReportID, baseRecordID, datablock, JSONDictionary()};
}

std::pair<std::vector<Group>, std::vector<Record>> ReportParser::reportData(const std::vector<JSONDictionary>& from,
                                                                            const ReportMeta& using_,
                                                                            const ReportSubmeta& and_) const {
  std::vector<Group> groups;
  std::vector<Record> records;
  if (!and_.isGrouped) {
    records.reserve(from.size());
    const RecordParser parser = recordParser(using_);
    // Worked out once and handed to each record, so the loop does not repeat it.
    const auto columns = RecordParser::sharedColumns(using_);
    for (const auto& item : from) records.push_back(parser.record(item, using_, columns));
    return {std::move(groups), std::move(records)};
  }
  for (const auto& item : from) {
    Group parsed = group(item, using_);
    // The search keeps groups in order of first appearance. A later match contributes its records
    // only; its own field names and summaries are dropped with it.
    auto same = std::find_if(groups.begin(), groups.end(),
                             [&](const Group& g) { return g.identifier() == parsed.identifier(); });
    if (same != groups.end()) {
      same->appendRecords(parsed.records());
    } else {
      groups.push_back(std::move(parsed));
    }
  }
  // Flattened after merging, so the order follows the groups: items A with record 1, B with 2 and
  // A with 3 give 1, 3, 2.
  for (const auto& g : groups) for (const auto& item : g.records()) records.push_back(item);
  return {std::move(groups), std::move(records)};
}

Group ReportParser::group(const JSONDictionary& from, const ReportMeta& using_) const {
  std::vector<Record> records;
  // Records are read before the title because the title's texts come from the first record.
  const RecordParser parser = recordParser(using_);
  const auto columns = RecordParser::sharedColumns(using_);
  for (const auto& item : from.arrayValue<JSONDictionary>("records")) records.push_back(parser.record(item, using_, columns));

  std::optional<std::vector<AggregateSummaryInfo>> summaries;
  if (using_.hasAggregateSummary) {
    try {
      summaries = AggregateSummaryParser(from).parseForGroup();
    } catch (const Error&) {
      // A group whose summaries cannot be read is shown without them.
      summaries.reset();
    }
  }

  std::vector<std::string> fieldLinkNames;
  std::string identifier;
  // A list of objects; any other element fails the group, as a missing list does.
  for (const auto& element : from.arrayValue<JSONDictionary>("titleordered")) {
    const JSON& title = element.jsonDict();
    // The empty check protects the first-key access below, and the records check protects front().
    // Only the key of a title object is used; its value is ignored.
    if (title.empty() || records.empty()) continue;
    const std::string& key = title.begin().key();
    const auto& values = records.front().recordValues;
    auto value = std::find_if(values.begin(), values.end(), [&](const RecordValue& v) { return v.column().linkName == key; });
    if (value == values.end()) continue;
    // The field is listed before its text is examined, so a field with an empty text still counts
    // as a grouping field.
    fieldLinkNames.push_back(key);
    auto text = value->value.string(value->column(), ReportViewType::quickView, std::nullopt);
    if (text.empty()) continue;
    // Added only between non-empty texts: "a" and "b" give "a → b", while an empty text followed
    // by "b" gives just "b".
    if (!identifier.empty()) identifier += kReportGroupTitleSeparator;
    identifier += text;
  }
  return Group(using_.displayGroupCount, std::move(fieldLinkNames), std::move(identifier), std::move(records),
               summaries);
}

}  // namespace omcore
