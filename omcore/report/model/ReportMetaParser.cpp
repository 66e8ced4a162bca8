/*
 * Turns the JSON metadata of a report into a `ReportMeta`. `reportMeta` drives the work: it reads
 * the top-level keys itself, hands each entry of "columns" to `column`, which calls `subColumn`
 * for its parts, and sends rules and automatic filters to `conditionalFormatting` and `filter`.
 * Two failure policies run side by side. Errors from columns, automatic filters and required keys
 * travel out to the caller, while errors from actions, formats, saved filters, map settings and
 * PDF settings are caught and only that piece is lost. Nothing is cached, so a parser's result
 * depends on the JSON, its component and its number-format switch.
 */
#include "omcore/report/model/ReportMetaParser.h"

#include <nlohmann/json.hpp>

#include <unicode/uchar.h>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/platform/Error.h"
#include "omcore/reference/internal/Trimming.h"
#include "omcore/report/internal/ReportJSONReading.h"
#include "omcore/report/services/ReportVersionManager.h"

namespace omcore {

namespace {

// The fallback covers both an absent key and a value that cannot be read as a flag, so callers
// cannot tell the two apart.
bool metaFlag(const JSONDictionary& object, std::string_view key, bool fallback) {
  return object.boolAcceptingNumberOrText(key).value_or(fallback);
}

// An absent key or a value that is not a list gives an empty list, so "columns": "none" yields no
// columns and no error.
std::vector<JSONDictionary> metaObjects(const JSONDictionary& object, std::string_view key) {
  return object.array<JSONDictionary>(key).value_or(std::vector<JSONDictionary>{});
}

// Entries these readers reject are left out: one malformed action, format or saved filter should
// not cost the user the whole report.
template <class T, class Read>
std::vector<T> metaEntriesSkippingRejected(const std::vector<JSONDictionary>& objects, Read read) {
  std::vector<T> entries;
  // The input size is an upper bound; with rejected entries the result is shorter, so its
  // positions need not match the server's list.
  entries.reserve(objects.size());
  for (const auto& object : objects) {
    try {
      // Only `Error` counts as a rejection. Other exceptions, such as `std::bad_alloc`, still
      // leave the function.
      entries.push_back(read(object));
    } catch (const Error&) {
    }
  }
  return entries;
}

// All or nothing: {"a":"text","b":1} gives an empty map, not just "a". The result is sorted by
// key, so the server's order is not kept.
std::map<std::string, std::string> metaMessages(const JSONDictionary& meta) {
  std::map<std::string, std::string> messages;
  const auto object = meta.object("messages");
  if (!object) return messages;
  for (const auto& [key, value] : object->jsonDict().items()) {
    if (!value.is_string()) return {};
    messages.emplace(key, value.get<std::string>());
  }
  return messages;
}

// Choices keep the server's order. An entry without a usable key or value is skipped and the
// column stands.
std::vector<Choice> metaChoices(const JSONDictionary& column) {
  std::vector<Choice> choices;
  for (const auto& object : metaObjects(column, "choices")) {
    // A number is accepted and becomes text, so key 2 is stored as "2".
    auto key = object.textAcceptingNumber("key");
    auto value = object.textAcceptingNumber("value");
    if (!key || !value) continue;
    choices.emplace_back(*key, *value);  // decodes character references in both, once
  }
  return choices;
}

// A missing code, an unreadable one and an unknown one all end at `default_`, so callers need no
// check of their own.
ColumnNumberFormat metaNumberFormat(const JSONDictionary& column) {
  const auto code = column.integerAcceptingBooleanOrText("numberformat");
  if (!code) return ColumnNumberFormat::default_;
  return columnNumberFormatFromRawValue(*code).value_or(ColumnNumberFormat::default_);
}

// Unicode white space, line breaks included.
bool isMetaWhiteSpace(int c) { return u_isUWhiteSpace(c) != 0; }

// The text without its first and last code points (the brackets of the server's list).
std::string_view withoutOuterCodePoints(std::string_view text) {
  // In UTF-8 each byte after the first of a character has the bit pattern 10xxxxxx, which this
  // mask tests.
  const auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  // Byte 0 begins the first character, so the search for the next one starts at 1. For a bracket
  // stored as C2 AB, `start` ends at 2.
  std::size_t start = 1;
  while (start < text.size() && isContinuation(text[start])) ++start;
  // The text must not be empty, or this subtraction wraps around. `conditionalFormatting` makes
  // sure of that by counting code points first.
  std::size_t end = text.size() - 1;
  while (end > start && isContinuation(text[end])) --end;
  // True when the text is a single character: for the bytes C2 AB alone `start` is 2 and `end` is
  // 1. For "[]" both are 1 and the line below returns an empty view.
  if (end < start) return {};
  return text.substr(start, end - start);
}

// Counts the bytes that begin a character. Byte length would not do for the bracket check, since
// one multi-byte bracket alone already has two or more bytes.
std::size_t metaCodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// An absent or unreadable code is treated like an unknown one.
ViewType metaViewType(const JSONDictionary& meta) {
  const auto code = meta.integerAcceptingBooleanOrText("view_type");
  return code ? viewTypeFromMetaCode(*code) : ViewType::report;
}

}  // namespace

ViewType viewTypeFromMetaCode(std::int64_t code) noexcept {
  switch (code) {
    case 2:
      return ViewType::calendar;
    case 3:
      return ViewType::summary;
    case 4:
      return ViewType::kanban;
    case 5:
      return ViewType::map;
    case 6:
      return ViewType::spreadSheet;
    case 7:
      return ViewType::pivotTable;
    case 8:
      return ViewType::pivotChart;
    case 10:
      return ViewType::timeLine;
    case 11:
      return ViewType::grid;
    // Codes 1 and 9 have no case of their own and land here, as do zero and negative codes.
    default:
      return ViewType::report;
  }
}

ReportMetaParser::ReportMetaParser(std::shared_ptr<const ComponentProtocol> component)
    : component(std::move(component)), numberFormattingSupported(ReportVersionManager::supportNumberFormatting()) {
  // `this->` matters: the parameter has the same name and was emptied by the move above, so
  // testing it would reject every component.
  if (!this->component) throw Error(UsageError{"ReportMetaParser needs a component"});
}

ReportMeta ReportMetaParser::reportMeta(const JSONDictionary& from) const {
  ReportMeta meta;
  meta.isIntegrationReport = metaFlag(from, "isintegrationform", false);
  // The report's own value wins when present: an explicit false switches notifications off even if
  // the component has them on.
  meta.notificationsActive = metaFlag(from, "enable_notification", component->notificationEnabled());
  // A base form that is absent or not an object is ignored and its names stay empty. Once it is an
  // object, both names are required.
  if (const auto baseForm = from.object("baseform")) {
    meta.baseFormLinkName = detail::requiredReportText(*baseForm, "linkname");
    meta.baseFormDisplayName = detail::requiredReportText(*baseForm, "displayname");
    meta.addRecordTitle = detail::reportText(*baseForm, "add_record_title");
    meta.editRecordTitle = detail::reportText(*baseForm, "edit_record_title");
  }
  meta.linkName = detail::requiredReportText(from, "linkname");
  meta.displayName = detail::requiredReportText(from, "displayname");
  meta.totalRecords = from.integerAcceptingBooleanOrText("totalrecords").value_or(0);
  // Unlike the other flags this one has no fallback, so a value that cannot be read, such as
  // "yes", fails the same way as a missing key.
  const auto customRecordSummary = from.boolAcceptingNumberOrText("customrecordsummary");
  if (!customRecordSummary) throw Error(ParsingError::valueNotFound("customrecordsummary"));
  meta.hasCustomRecordSummary = *customRecordSummary;
  // Kept optional so that an absent key stays distinct from an explicit false.
  meta.hasPrintTemplate = from.boolAcceptingNumberOrText("printTemplate");
  meta.displayGroupCount = metaFlag(from, "groupcountdisplay", false);
  const auto permissions = from.object("permissions");
  // The object must exist but may be empty; {} means that nothing is permitted.
  if (!permissions) throw Error(ParsingError::valueNotFound("permissions"));
  meta.permissions = Permissions(*permissions);
  meta.viewType = metaViewType(from);
  // The time zone, the date format and the 24-hour flag must be read before the columns, because
  // each time column stores its own copy.
  meta.timeZone = detail::reportText(from, "timezone").value_or("");
  meta.dateFormat = detail::reportText(from, "dateformat").value_or("");
  const bool is24Hour = metaFlag(from, "is24hourformat", false);
  for (const auto& object : metaObjects(from, "columns")) {
    meta.columns.push_back(column(object, meta.timeZone, meta.dateFormat, is24Hour));
  }
  meta.customActions = metaEntriesSkippingRejected<CustomAction>(
      metaObjects(from, "customactions"), [](const JSONDictionary& object) { return CustomAction(object); });
  meta.conditionalFormattings = metaEntriesSkippingRejected<ConditionalFormatting>(
      metaObjects(from, "conditionalFormatting"),
      [](const JSONDictionary& object) { return conditionalFormatting(object); });
  meta.customFilters = metaEntriesSkippingRejected<CustomFilter>(
      metaObjects(from, "customfilters"), [](const JSONDictionary& object) { return CustomFilter(object); });
  // The result type is spelled out because it cannot be deduced from a plain function pointer. No
  // error is caught here.
  meta.filters = array<Filter>(metaObjects(from, "autofilters"), &ReportMetaParser::filter);
  meta.customMessages = metaMessages(from);
  meta.hasAggregateSummary = metaFlag(from, "isAggregateSummaryEnabled", false);
  if (const auto comments = from.object("recordcomments")) {
    // The two defaults differ: an empty object gives comments that are disabled and read-only, so
    // writing needs an explicit false in "isreadonly".
    meta.recordComments =
        ReportMeta::RecordComments{metaFlag(*comments, "enabled", false), metaFlag(*comments, "isreadonly", true)};
  }
  // Settings that `MapComponentInfo` rejects leave the field empty, the same result as having no
  // "configuration" at all.
  if (const auto configuration = from.object("configuration")) {
    try {
      meta.mapCompInfo.emplace(*configuration);
    } catch (const Error&) {
      meta.mapCompInfo.reset();
    }
  }
  // There is no partial export configuration: if "page_size" is missing, a valid margin and
  // orientation are dropped too.
  if (const auto pdfConfig = from.object("pdf_config")) {
    try {
      meta.exportConfig.emplace(*pdfConfig);
    } catch (const Error&) {
      meta.exportConfig.reset();
    }
  }
  return meta;
}

Column ReportMetaParser::column(const JSONDictionary& from, std::string_view in, std::string_view and_,
                                bool is24HourSystem) const {
  auto linkName = detail::requiredReportText(from, "labelname");
  auto displayName = detail::requiredReportText(from, "displayname");
  const auto typeName = detail::reportText(from, "type").value_or("TEXT");
  const auto fieldSelectType = from.integerAcceptingBooleanOrText("fieldselecttype");
  const auto subTypeName = detail::reportText(from, "sub_type");
  const auto subType = subTypeName ? columnSubTypeFromRawValue(*subTypeName) : std::nullopt;
  // An absent select type compares unequal to 14, so it counts as not 14.
  const auto type = columnTypeFromString(typeName, fieldSelectType == 14, subType);

  std::optional<Column::Decision> decisionAlias;
  auto trueText = detail::reportText(from, "true");
  auto falseText = detail::reportText(from, "false");
  // Both texts are needed. With only one of them the column has no alias, and nothing is moved
  // from before both are known to exist.
  if (trueText && falseText) decisionAlias = Column::Decision{std::move(*trueText), std::move(*falseText)};

  Column::ApplicationPointer parentApplication;
  // The JSON gives only the application's link name; the workspace comes from the component.
  // Without the key the pointer stays null.
  if (auto parentAppLinkName = detail::reportText(from, "parentapplinkname")) {
    parentApplication = std::make_shared<const Application>(component->workSpaceName(), std::move(*parentAppLinkName));
  }

  ColumnProperty property;
  // Types without a case keep the default property, which equals `ColumnProperty::none()`.
  switch (type) {
    case ColumnType::number:
      if (numberFormattingSupported) property = ColumnProperty::number({metaNumberFormat(from)});
      break;
    case ColumnType::currency:
      // The number-format switch does not apply to currency columns.
      property = ColumnProperty::currency({metaNumberFormat(from), detail::reportText(from, "currencysymbol").value_or("")});
      break;
    case ColumnType::time:
      // The values go by position: time zone, seconds, 24-hour flag, date format. Both views are
      // copied into strings, so the column does not depend on the caller's buffers.
      property = ColumnProperty::time(
          {std::string(in), metaFlag(from, "isshowsecondsenabled", false), is24HourSystem, std::string(and_)});
      break;
    case ColumnType::formula:
      // Only the exact text "plaintext" selects plain text; a missing or different value means
      // HTML.
      property = ColumnProperty::formula({detail::reportText(from, "formuladisplaytype") == "plaintext"
                                              ? FormulaColumnProperty::DisplayType::plainText
                                              : FormulaColumnProperty::DisplayType::html});
      break;
    case ColumnType::subForm: {
      const auto searchFieldType = detail::reportText(from, "searchfieldtype");
      property = ColumnProperty::subform(
          {searchFieldType ? columnTypeFromString(*searchFieldType, false, std::nullopt) : ColumnType::unknown});
      break;
    }
    case ColumnType::address: {
      const auto format = detail::reportText(from, "displayformat");
      // A missing or unknown format is shown as text. The map link is on unless the server turns
      // it off.
      property = ColumnProperty::address(
          {format ? addressFormatFromRawValue(*format).value_or(AddressColumnProperty::Format::text)
                  : AddressColumnProperty::Format::text,
           metaFlag(from, "linktomap", true)});
      break;
    }
    default:
      break;
  }

  std::vector<Column> subColumns;
  for (const auto& object : metaObjects(from, "subfields")) {
    try {
      subColumns.push_back(subColumn(object, type));
    } catch (const Error&) {
      // A part the server describes badly is left out; the column keeps the others.
    }
  }

  // The arguments go by position and several neighbours share a type, such as the three flags in a
  // row, so a swapped pair would still compile. `metaChoices` returns a list even without choices,
  // so the column then holds an empty list.
  return Column(std::move(linkName), std::move(displayName), std::move(parentApplication), type,
                metaFlag(from, "ishidden", false), metaFlag(from, "isinlinesubform", false),
                metaFlag(from, "islinked", false), detail::reportText(from, "linkedview"),
                detail::reportText(from, "subviewcompid"), std::move(decisionAlias), std::nullopt,
                detail::reportText(from, "choicedelimiter"), metaChoices(from), fieldSelectType,
                from.boolAcceptingNumberOrText("isdownloadable"), from.boolAcceptingNumberOrText("toggleencryptedfield"),
                std::move(subColumns), std::move(property), metaFlag(from, "in_quick_view", false),
                metaFlag(from, "in_detail_view", false), ColumnAccessType::report);
}

Column ReportMetaParser::subColumn(const JSONDictionary& from, ColumnType forCompositeField) {
  auto displayName = detail::requiredReportText(from, "displayname");
  auto linkName = detail::requiredReportText(from, "labelname");
  ColumnProperty property;
  // Only parts of an address can carry a coordinate type. A part without a known one, such as a
  // street, keeps the default property.
  if (forCompositeField == ColumnType::address) {
    const auto coordinate = detail::reportText(from, "coordinatetype");
    if (const auto type = coordinate ? coordinateTypeFromRawValue(*coordinate) : std::nullopt) {
      property = ColumnProperty::addressSubColumn({*type});
    }
  }
  return Column(std::move(linkName), std::move(displayName), forCompositeField, std::move(property),
                metaFlag(from, "in_quick_view", false), metaFlag(from, "in_detail_view", false),
                ColumnAccessType::report);
}

ConditionalFormatting ReportMetaParser::conditionalFormatting(const JSONDictionary& from) {
  ConditionalFormatting format;
  format.ruleID = detail::requiredReportText(from, "ruleId");
  format.ruleName = detail::requiredReportText(from, "rulename");
  const auto linkNames = detail::requiredReportText(from, "linkname");
  // Only the number of characters is checked, not whether they are brackets: "(x)" gives "x" and
  // "ab" gives one empty name.
  if (metaCodePointCount(linkNames) < 2) throw Error(ParsingError::valueNotFound("linkname"));
  const std::string_view list = withoutOuterCodePoints(linkNames);
  std::size_t start = 0;
  // Runs at least once, so "[]" yields one empty name rather than none. "[a,,b]" yields "a", an
  // empty name and "b".
  while (true) {
    const auto comma = list.find(',', start);
    const auto part = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    format.fieldLinkNames.push_back(detail::trimmingCodePoints(part, isMetaWhiteSpace));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  const auto options = from.object("formattingoptions");
  // Required, but an empty object is enough.
  if (!options) throw Error(ParsingError::valueNotFound("formattingoptions"));
  format.formattingOptions = FormattingOptions(*options);
  format.isCriteriaBased = metaFlag(from, "iscriteria", false);
  const auto formatType = from.integerAcceptingBooleanOrText("formattype");
  const auto known = formatType ? formattingTypeFromRawValue(*formatType) : std::nullopt;
  format.formatType = known.value_or(ConditionalFormatting::FormattingType::unknown);
  return format;
}

Filter ReportMetaParser::filter(const JSONDictionary& from) {
  Filter filter;
  filter.labelName = detail::requiredReportText(from, "labelname");
  filter.displayName = detail::requiredReportText(from, "displayname");
  // Counts as saturated unless the server says otherwise.
  filter.isSaturated = metaFlag(from, "issaturated", true);
  filter.optionsDigest = detail::reportText(from, "options_digest");
  auto isLookupField = from.boolAcceptingNumberOrText("islookupfield");
  // The second key is consulted only when the first gives no value; an explicit false in
  // "islookupfield" is final.
  if (!isLookupField) isLookupField = from.boolAcceptingNumberOrText("islookupordate");
  filter.isLookupField = isLookupField.value_or(false);
  // An empty list is valid and gives a filter without values; a missing one fails the filter, and
  // with it the whole metadata.
  const auto values = from.array<JSON>("values");
  if (!values) throw Error(ParsingError::valueNotFound("values"));
  for (const auto& value : *values) {
    if (value.is_string()) {
      const auto& text = value.get_ref<const std::string&>();
      // A plain text serves as both id and label and is stored undecoded, so "&amp;raw" stays as
      // it is.
      filter.filterValues.push_back(FilterValue{text, text});
    } else if (auto object = JSONDictionary::ifObject(value)) {
      // Values that are neither text nor object are skipped, but an object lacking "id" or "value"
      // throws.
      auto id = detail::requiredReportText(*object, "id");
      auto label = detail::requiredReportText(*object, "value");
      // Only the label is decoded; the id is kept exactly as the server sent it.
      filter.filterValues.push_back(FilterValue{std::move(id), String::decodingHTMLEntities(label)});
    }
  }
  return filter;
}

}  // namespace omcore
