/*
 * Turns a report into plain text by appending fragments to a string, so two reports can be
 * compared as text. describeReport is the entry point: it writes the kind, then the part that all
 * kinds share through describeBaseReport, which hands the query state to describeQueryItems, and
 * then one section chosen by the report's case. Lists and kanban columns write their records
 * through describeRecord, and calendars write their days through describeEvents. The functions
 * share no state and only read their arguments. Values are copied unescaped and containers are
 * walked in their own order, so any change to a separator, label or order changes the expected
 * text in the tests.
 */
#pragma once

// One canonical text for a whole `Report`, so a test can write out the exact report it expects:
// kind, component, metadata, counts, layout, query state, paging, records with every value's
// display text, groups with summaries, the calendar with its events by day, the map's positions
// and the kanban columns. Dates are written in UTC (ISO 8601).

#include <cstdio>
#include <string>

#include "omcore/core/Date.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/report/model/Report.h"

namespace omcore::testing {

// An absent text becomes "-", while a present but empty one stays empty, so the two can be told
// apart.
inline std::string reportDescriptionOptional(const std::optional<std::string>& text) { return text ? *text : "-"; }

inline std::string reportDescriptionNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Gives one line without indentation or line end; describeReport adds both, because lists and
// kanban columns indent differently. Location, actions and rules leave no trace when absent.
inline std::string describeRecord(const Record& record) {
  std::string text = record.recordID;
  // The value's kind is written beside its display text, so two values that look alike but are
  // held as different kinds still give different lines.
  for (const auto& value : record.recordValues) {
    text += " | " + value.column.linkName + "=" + caseName(value.value.kind()) + ":" +
            value.value.string(value.column, ReportViewType::quickView);
  }
  if (record.location) {
    text += " @" + reportDescriptionNumber(record.location->latitude) + "," +
            reportDescriptionNumber(record.location->longitude);
  }
  for (const auto& action : record.customActions) text += " action:" + action.functionId;
  for (const auto& rule : record.conditionalFormattings) text += " rule:" + rule.ruleID;
  return text;
}

// Calls itself for the searched sub-columns, which appear in braces after the column's own values.
// A column with the values a and b ends in "[a,b]". An empty list of sub-columns gives "{}", an
// absent one nothing.
inline std::string describeSearchableColumn(const SearchableColumn& column) {
  std::string text = column.linkName + " " + caseName(column.searchCondition.operator_()) + "[";
  // Puts the comma before each value but the first, so no comma trails the last one.
  bool first = true;
  for (const auto& value : column.searchCondition.valueStrings()) {
    text += (first ? "" : ",") + value;
    first = false;
  }
  text += "]";
  if (column.searchedSubColumns) {
    text += "{";
    for (const auto& sub : *column.searchedSubColumns) text += describeSearchableColumn(sub) + ";";
    text += "}";
  }
  return text;
}

// Writes a single line in every case. Within it "-" stands for a list that is absent and "[]" for
// one that is present but empty, so a test can tell the two states apart.
inline std::string describeQueryItems(const std::optional<ReportQueryItems>& items) {
  if (!items) return "query: none\n";
  std::string text = "query:";
  text += " searched=";
  if (items->searchedColumns) {
    text += "[";
    for (const auto& c : *items->searchedColumns) text += describeSearchableColumn(c) + ";";
    text += "]";
  } else {
    text += "-";
  }
  text += " filters=";
  if (items->selectedFilters) {
    text += "[";
    for (const auto& f : *items->selectedFilters) {
      // Each value and each filter closes with its own separator, so a filter Status with the
      // value 1:Open reads "Status(1:Open,);".
      text += f.labelName + "(";
      for (const auto& v : f.filterValues) text += v.filterID + ":" + v.value + ",";
      text += ");";
    }
    text += "]";
  } else {
    text += "-";
  }
  // Shared by the grouped and sorted columns, which have the same type; the same "-" and "[]"
  // distinction holds here.
  auto orders = [](const std::optional<std::vector<SortableColumn>>& columns) {
    if (!columns) return std::string("-");
    std::string list = "[";
    for (const auto& c : *columns) list += c.linkName + ":" + caseName(c.sortType) + ";";
    return list + "]";
  };
  text += " grouped=" + orders(items->groupedColumns) + " sorted=" + orders(items->sortedColumns);
  text += " custom=" + (items->selectedCustomFilter ? items->selectedCustomFilter->criteriaID : std::string("-"));
  text += std::string(" url=") + (items->generatedByUrl ? "true" : "false") + "\n";
  return text;
}

// Needs a report whose component is set, since it is dereferenced without a check. Layouts are
// reduced to their block counts, and the hierarchy to whether there is one, so differences inside
// them don't show in the text.
inline std::string describeBaseReport(const BaseReport& base) {
  std::string text = "component: " + std::string(caseName(base.component->type())) + " " + base.component->linkName() +
                     "\n";
  text += "meta: " + base.meta.linkName + " \"" + base.meta.displayName + "\" view=" + caseName(base.meta.viewType) +
          " total=" + std::to_string(base.meta.totalRecords) + " summaries=" +
          (base.meta.hasAggregateSummary ? "true" : "false") + " columns=[";
  for (const auto& column : base.meta.columns) text += column.linkName + ":" + caseName(column.type) + ";";
  text += "]\n";
  text += "submeta: count=" +
          (base.submeta.recordCount ? std::to_string(*base.submeta.recordCount) : std::string("-")) +
          " grouped=" + (base.submeta.isGrouped ? "true" : "false") + "\n";
  // The explicit std::string is needed because both operands would otherwise be character
  // pointers, which can't be added.
  text += std::string("layout: default=") + (base.layout.isDefaultLayout ? "true" : "false") +
          " quickBlocks=" + std::to_string(base.layout.quickView.dataBlocks.size()) +
          " detailBlocks=" + std::to_string(base.layout.detailView.dataBlocks.size()) + "\n";
  text += describeQueryItems(base.queryItems);
  text += std::string("hierarchy=") + (base.hierarchy ? "yes" : "no") +
          " notifications=" + (base.isNotificationEnabled ? "true" : "false") +
          " loadMore=" + (base.shouldLoadMore ? "true" : "false") +
          " cursor=" + reportDescriptionOptional(base.recordCursor) + "\n";
  return text;
}

// Every line starts with the caller's indent, and events go two spaces deeper than their day. An
// absent dictionary gives "days: none", an empty one gives no text at all.
inline std::string describeEvents(const CalendarEventsDictionary& events, const std::string& indent) {
  if (!events.eventsDictionary) return indent + "days: none\n";
  std::string text;
  for (const auto& [day, list] : *events.eventsDictionary) {
    text += indent + "day " + iso8601String(day) + "\n";
    for (const auto& event : list) {
      // "madeUpEnd" follows the end date when the event's flag is set, so a substituted end
      // differs from a real one with the same date. "styled:" appears only with formatting
      // options, with "-" when they hold no background colour.
      text += indent + "  " + event.record.recordID + " " + iso8601String(event.startDate) + " .. " +
              (event.endDate ? iso8601String(*event.endDate) : std::string("-")) +
              (event.isEndDateNoneOrLess ? " madeUpEnd" : "") + " \"" + reportDescriptionOptional(event.title) +
              "\"" + (event.formattingOptions ? " styled:" + event.formattingOptions->backgroundColor.value_or("-") : "") +
              "\n";
    }
  }
  return text;
}

// A report that matches none of the four cases below yields just the kind and the shared part.
inline std::string describeReport(const Report& report) {
  std::string text = std::string("kind: ") + caseName(report.kind()) + "\n" + describeBaseReport(report.baseReport());
  if (const auto* list = report.getIf<Report::Case::list>()) {
    text += "records:\n";
    for (const auto& record : list->records) text += "  " + describeRecord(record) + "\n";
    text += "groups:\n";
    for (const auto& group : list->groups) {
      text += "  \"" + group.identifier() + "\" fields=[";
      for (const auto& name : group.fieldLinkNames()) text += name + ";";
      // Grouped records appear by ID alone; their values show only where the same record is also
      // in the list above.
      text += std::string("] showCount=") + (group.showRecordsCount() ? "true" : "false") + " records=[";
      for (const auto& record : group.records()) text += record.recordID + ";";
      text += "] summaries=";
      // "-" means the group has no summary dictionary, "{}" that it has an empty one.
      if (!group.aggregateInfoDict()) {
        text += "-";
      } else {
        text += "{";
        for (const auto& [name, info] : *group.aggregateInfoDict()) {
          text += name + ": avg=" + reportDescriptionOptional(info.average) + " min=" +
                  reportDescriptionOptional(info.minimum) + " max=" + reportDescriptionOptional(info.maximum) +
                  " sum=" + reportDescriptionOptional(info.sum) + ";";
        }
        text += "}";
      }
      text += "\n";
    }
  } else if (const auto* calendar = report.getIf<Report::Case::calendar>()) {
    const auto& c = calendar->calendarConfiguration;
    text += "calendar: start=" + c.startFieldLinkName + " end=" + reportDescriptionOptional(c.endFieldLinkName) +
            " title=" + c.titleFieldLinkName + " weekStart=" + caseName(c.weekStartDay) +
            " defaultView=" + caseName(c.defaultView) +
            " defaultDate=" + (c.defaultDate ? iso8601String(*c.defaultDate) : std::string("-")) +
            " type=" + caseName(c.configurationType) + " views=[";
    for (auto view : c.allowedViews) text += std::string(caseName(view)) + ";";
    text += "]\n";
    // Without groups the days follow directly; with groups, the report's own events come first
    // under "ungrouped", then each group's events under its title.
    if (c.eventConfiguration.groups.empty()) {
      text += describeEvents(c.eventConfiguration.eventsDictionary, "  ");
    } else {
      // The empty indent lets the first line of the events continue the label's line, as in
      // "ungrouped days: none".
      text += "  ungrouped " + describeEvents(c.eventConfiguration.eventsDictionary, "");
      for (const auto& group : c.eventConfiguration.groups) {
        text += "  group \"" + group.title + "\" fields=[";
        for (const auto& name : group.fieldLinkNames) text += name + ";";
        text += "]\n" + describeEvents(group.eventsDictionary, "    ");
      }
    }
  } else if (const auto* map = report.getIf<Report::Case::map>()) {
    text += "map:\n";
    for (const auto& [location, records] : map->mapRecordsDictionary.recordsDictionary) {
      text += "  " + reportDescriptionNumber(location.latitude) + "," + reportDescriptionNumber(location.longitude) +
              " [";
      for (const auto& record : records) text += record.recordID + ";";
      text += "]\n";
    }
  } else if (const auto* kanban = report.getIf<Report::Case::kanban>()) {
    text += "kanban: field=" + kanban->kanbanGroupedField + " groupCount=" +
            (kanban->isKanbanGroupCountEnabled ? "true" : "false") +
            " defaultSorting=" + (kanban->isKanbanDefaultSorting ? "true" : "false") + " categories=[";
    // Categories and column data are separate containers, so both are written: the header lists
    // the categories, and the lines below repeat the category each column holds, which exposes a
    // mismatch.
    for (const auto& category : kanban->kanbanCategories) {
      text += category.key + ":" + category.title + ":" + std::to_string(category.valueType) + ";";
    }
    text += "]\n";
    for (const auto& [key, data] : kanban->kanbanDataDictionary) {
      // A total of "-" means that no count is known, which differs from a count of 0.
      text += "  " + key + " category=" + data.kanbanCategory.title + ":" + std::to_string(data.kanbanCategory.valueType) +
              " total=" +
              (data.totalRecordsCount ? std::to_string(*data.totalRecordsCount) : std::string("-")) +
              " last=" + (data.isLastReached ? "true" : "false") + "\n";
      for (const auto& record : data.records) text += "    " + describeRecord(record) + "\n";
    }
  }
  return text;
}

}  // namespace omcore::testing
