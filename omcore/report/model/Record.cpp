/*
 * Turns the JSON object of one report row into a `Record`, and answers questions about a finished
 * record such as which formatting applies to a field. `RecordParser::record` reads the ID first,
 * then one value per column through `recordValue`, then the actions, formatting rules and
 * location. `recordValue` chooses by column type among the free helpers and `RecordReaders`, which
 * borrows the parser and the shared column for the length of that call. Names and addresses call
 * `recordValue` again for their parts. Unreadable input mostly falls back to plain or empty text,
 * but a missing record ID or a broken subform row throws.
 */
#include "omcore/report/model/Record.h"

#include <nlohmann/json.hpp>
#include <unicode/regex.h>

#include <array>
#include <bit>
#include <charconv>
#include <functional>

#include "omcore/core/ParsingError.h"
#include "omcore/core/StringExtensions.h"
#include "omcore/core/internal/ICUText.h"
#include "omcore/page/html/HTMLUtil.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/report/internal/PlatformSource.h"
#include "omcore/report/services/ReportVersionManager.h"

namespace omcore {

namespace {

using RecordParserValue = RecordValueKind;

// Reads a number only when it fills the whole text: "1.5" gives 1.5, while "1.5 KB", a lone "+"
// and a number out of range give nothing. The leading "+" is dropped first because `from_chars`
// does not accept one.
std::optional<double> recordStrictDouble(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Compiled on the first call and kept for the life of the process. If ICU rejects the pattern the
// result is null, also kept, so callers must check for it.
const icu::RegexPattern* recordFileImagePattern() {
  static const icu::RegexPattern* pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    auto* compiled = icu::RegexPattern::compile(
        detail::fromUTF8(R"(<img[^>]*?src ?= ?(?:'|")([^>]*?)(?:'|")[^>]*?>)"), 0, parseError, status);
    return U_SUCCESS(status) ? compiled : nullptr;
  }();
  return pattern;
}

/// Every image element of `text` replaced by its source.
std::string recordImageSourcesOnly(const std::string& text) {
  // The pattern starts with "<img" (case counts): most file values are a bare URL, and the
  // regular expression's UTF-16 round trip would cost more than the rest of the value.
  if (text.find("<img") == std::string::npos) return text;
  const auto* pattern = recordFileImagePattern();
  if (!pattern) return text;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString subject = detail::fromUTF8(text);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
  if (U_FAILURE(status)) return text;
  // The whole element gives way to its first group, the quoted source, and text around it stays:
  // `<img src="a.png">` becomes `a.png`. Any ICU failure hands back the text unchanged.
  auto replaced = matcher->replaceAll(icu::UnicodeString(u"$1"), status);
  return U_SUCCESS(status) ? detail::toUTF8(replaced) : text;
}

// `what` must not be empty, since an empty search text matches at every position and the loop
// would not end.
std::string replacingAll(std::string text, std::string_view what, std::string_view with) {
  std::size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) {
    text.replace(at, what.size(), with);
    // Going on after the inserted text keeps a replacement that contains `what` from being
    // replaced again.
    at += with.size();
  }
  return text;
}

// Gives at least one part, so callers may tell a single value by the size. "a, b" gives "a" and
// "b", "a,b" stays whole, and a text ending in ", " gives an empty last part.
std::vector<std::string> splitAtCommaBlank(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(", ", start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 2;
  }
}

// A missing or unreadable key counts as empty text, so the caller gets a value in every case.
RecordParserValue plainRecordText(const JSONDictionary& object, std::string_view key) {
  return RecordParserValue::text(object.textAcceptingNumber(key).value_or(""));
}

// Keeps empty texts, so positions match the source list; `recordChoicesValue` drops them.
RecordParserValue recordTextValues(const std::vector<std::string>& texts) {
  std::vector<RecordParserValue> values;
  for (const auto& text : texts) values.push_back(RecordParserValue::text(text));
  return RecordParserValue::values(std::move(values));
}

/// A value given as text (or a number), or as a list of texts; empty text for anything else.
/// The text is looked for first: it is the common form, and a list is never text, so a text value
/// costs one look-up of its key.
RecordParserValue textOrTexts(const JSONDictionary& object, std::string_view key) {
  if (auto text = object.textAcceptingNumber(key)) return RecordParserValue::text(std::move(*text));
  if (auto texts = object.array<std::string>(key)) return recordTextValues(*texts);
  return RecordParserValue::text("");
}

// Both members of a choice get the same text, as the row gives only one. Empty texts are dropped,
// and when none is left the result is empty text, not an empty set of choices.
RecordParserValue recordChoicesValue(const std::vector<std::string>& texts, const Column& column) {
  std::vector<RecordChoice> choices;
  for (const auto& text : texts) {
    if (!text.empty()) choices.push_back({text, text});
  }
  if (choices.empty()) return RecordParserValue::text("");
  return RecordParserValue::choices(std::move(choices), column.choiceDelimiter);
}

// An object without "linkrecid" or "value" is skipped here, where `RecordReaders::subform` throws.
// When no object is usable the result is empty text. These records carry no download properties.
RecordParserValue recordLinkedRecordsValue(const std::vector<JSONDictionary>& objects, const Column& column) {
  std::vector<RecordLinkedRecord> records;
  for (const auto& object : objects) {
    auto id = object.textAcceptingNumber("linkrecid");
    auto value = object.textAcceptingNumber("value");
    if (!id || !value) continue;
    records.push_back({std::move(*value), std::move(id), std::nullopt});
  }
  if (records.empty()) return RecordParserValue::text("");
  return RecordParserValue::linkedRecords(std::move(records), column.choiceDelimiter);
}

// Nothing comes back only when "urlvalue" is missing. With a missing or unusable "urllink" the
// display value survives as plain text.
std::optional<RecordParserValue> recordLink(const JSONDictionary& object) {
  auto urlValue = object.textAcceptingNumber("urlvalue");
  if (!urlValue) return std::nullopt;
  auto urlLink = object.textAcceptingNumber("urllink");
  if (!urlLink) return RecordParserValue::text(*urlValue);
  // The link is tried as given first, so one that already makes a URL is not escaped a second
  // time.
  if (detail::makesURL(*urlLink)) return RecordParserValue::link({*urlValue, *urlLink, std::nullopt});
  if (auto encoded = addingPercentEncoding(*urlLink, CharacterSet::urlQueryAllowed())) {
    // The query character set lets "&" and "+" through, so they are escaped by hand after the
    // encoding. A link "a b&c" that gets this far becomes "a%20b%26c". Doing this before the
    // encoding would turn "%26" into "%2526".
    auto escaped = replacingAll(replacingAll(*encoded, "&", "%26"), "+", "%2B");
    if (detail::makesURL(escaped)) return RecordParserValue::link({*urlValue, escaped, std::nullopt});
  }
  return RecordParserValue::text(*urlValue);
}

// Reads the attributes of an anchor. "linkname" is required; when "href" is missing or makes no
// URL the name is kept as plain text, and the title is then dropped.
std::optional<RecordParserValue> recordExternalFieldValue(const std::map<std::string, std::string>& anchor) {
  std::optional<std::string> title;
  if (auto it = anchor.find("title"); it != anchor.end()) title = it->second;
  auto linkName = anchor.find("linkname");
  if (linkName == anchor.end()) return std::nullopt;
  auto href = anchor.find("href");
  if (href == anchor.end() || !detail::makesURL(href->second)) return RecordParserValue::text(linkName->second);
  return RecordParserValue::link({linkName->second, href->second, title});
}

// Only "value" is required. A "to-tel" that makes no URL costs the link but not the number, and
// the flag may be missing.
std::optional<RecordParserValue> recordPhoneNumber(const JSONDictionary& object) {
  auto value = object.textAcceptingNumber("value");
  if (!value) return std::nullopt;
  std::optional<std::string> link = object.textAcceptingNumber("to-tel");
  if (link && !detail::makesURL(*link)) link.reset();
  return RecordParserValue::phoneNumber({object.textAcceptingNumber("flag"), std::move(link), std::move(*value)});
}

bool recordIsObjectNotEmpty(const std::optional<JSONDictionary>& object) {
  return object && !object->jsonDict().empty();
}

/// `text` read as a URL when it makes one (`detail::makesURL`), so a reader that goes on to look
/// at its parts reads it once.
std::optional<URLComponents> recordURLComponents(const std::string& text) {
  // Empty text is turned away before the URL reader sees it, so an empty cell never counts as a
  // file.
  if (text.empty()) return std::nullopt;
  return URLComponents::fromString(text);
}

/// Whether "[" + `text` + "]" can read as a list of objects only: its first character past JSON's
/// white space opens an object, or there is none (an empty list). Any other text fails that
/// reading, so it need not be tried.
bool recordMayListObjects(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  return first == std::string_view::npos || text[first] == '{';
}

}  // namespace

std::size_t hashValue(const RecordLocation& location) noexcept {
  // 0.0 and -0.0 compare equal but differ in their bits. Both are hashed as 0.0, so locations that
  // differ only in the sign of a zero get the same hash.
  const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value); };
  std::size_t seed = std::hash<std::uint64_t>{}(bits(location.latitude));
  // The shifted seed is mixed in so that the order counts: a plain exclusive or would give the
  // same hash when latitude and longitude are swapped, and zero when they are equal.
  seed ^= std::hash<std::uint64_t>{}(bits(location.longitude)) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}

Record::Record(std::vector<RecordValue> recordValues) : recordValues(std::move(recordValues)) {}

// Copies the ID, actions, formatting rules and everything else, then swaps in the new values. As
// the ID stays the same, the result compares equal to the record it came from.
Record::Record(const Record& unModifiedRecord, std::vector<RecordValue> modifiedRecordValues)
    : Record(unModifiedRecord) {
  recordValues = std::move(modifiedRecordValues);
}

// Identity, not content: two records with the same ID are equal even when their values differ, so
// this cannot be used to detect an edit.
bool operator==(const Record& a, const Record& b) { return a.recordID == b.recordID; }

// Searches from the back, so the last rule naming the field wins. If rules A and B both list
// "Email", in that order, B is returned.
std::optional<ConditionalFormatting> Record::formatting(std::string_view forLinkName) const {
  for (auto it = conditionalFormattings.rbegin(); it != conditionalFormattings.rend(); ++it) {
    const auto& names = it->fieldLinkNames;
    if (std::find(names.begin(), names.end(), forLinkName) != names.end()) return *it;
  }
  return std::nullopt;
}

// The last map rule wins here too, without regard to the fields it lists.
std::optional<ConditionalFormatting> Record::mapFormatting() const {
  for (auto it = conditionalFormattings.rbegin(); it != conditionalFormattings.rend(); ++it) {
    if (it->formatType == ConditionalFormatting::FormattingType::map) return *it;
  }
  return std::nullopt;
}

std::optional<Record::MapFormattingDetails> Record::mapFormattingDetails() const {
  auto rule = mapFormatting();
  if (!rule) return std::nullopt;
  const auto& options = rule->formattingOptions;
  // All three options are needed. If the last map rule lacks one the answer is nothing; an
  // earlier, complete map rule is not tried.
  if (!options.iconName || !options.foregroundColor || !options.iconColor) return std::nullopt;
  return MapFormattingDetails{*options.iconName, *options.foregroundColor, *options.iconColor};
}

// The reference points into `recordValues` and is good only until that vector changes or the
// record goes away. A field the record does not have throws, so callers must know it exists or
// catch the error.
const RecordValue& Record::recordValue(std::string_view forLinkName) const {
  for (const auto& value : recordValues) {
    if (value.column().linkName == forLinkName) return value;
  }
  throw Error(ParserGeneralError::keyNotFound());
}

// An action without criteria is open to every record. One with criteria must be among the record's
// own actions, which `RecordParser::record` fills from the row, and is matched by function ID
// alone.
bool Record::canPerform(const CustomAction& customAction) const {
  if (!customAction.isCriteria) return true;
  return std::any_of(customActions.begin(), customActions.end(),
                     [&](const CustomAction& action) { return action.functionId == customAction.functionId; });
}

// Turns a byte count into kilobytes of 1024 with two decimals: "1536" gives "1.50 KB". Text that
// is not a number gives nothing, which makes `fileFromObject` drop the file.
std::optional<std::string> RecordParser::size(std::string_view text) {
  auto bytes = recordStrictDouble(text);
  if (!bytes) return std::nullopt;
  // Written in the C notation whatever the process locale ("2.00", never "2,00"). The largest
  // double has 309 integer digits; with the sign and two decimals the buffer holds any size.
  std::array<char, 400> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), *bytes / 1024, std::chars_format::fixed, 2);
  if (error != std::errc()) return std::nullopt;
  return std::string(buffer.data(), end) + " KB";
}

std::optional<std::string> RecordParser::recordID(const JSONDictionary& from) {
  return from.textAcceptingNumber("ID");
}

// Copies each column once so that many values can share it. To read many rows, call this once and
// pass the result to the `record` overload that takes columns; the shorter overload makes new
// copies for every row.
std::vector<std::shared_ptr<const Column>> RecordParser::sharedColumns(const ReportMeta& meta) {
  std::vector<std::shared_ptr<const Column>> columns;
  columns.reserve(meta.columns.size());
  for (const auto& column : meta.columns) columns.push_back(std::make_shared<const Column>(column));
  return columns;
}

Record RecordParser::record(const JSONDictionary& from, const ReportMeta& meta) const {
  return record(from, meta, sharedColumns(meta));
}

// `columns` sets which values are read and in what order, while `meta` supplies only the actions
// and formatting rules. Both should describe the same report, as `sharedColumns(meta)` ensures.
Record RecordParser::record(const JSONDictionary& from, const ReportMeta& meta,
                            const std::vector<std::shared_ptr<const Column>>& columns) const {
  Record record;
  // The ID comes first because equality rests on it and the values below need it for their
  // download properties. A row without one is refused.
  auto id = recordID(from);
  if (!id) throw Error(ParsingError::valueNotFound("ID"));
  record.recordID = std::move(*id);
  record.recordValues.reserve(columns.size());
  // One value for each column, in column order. An error thrown here, such as a subform row
  // without its value, leaves the function, and no record is made.
  for (const auto& column : columns) record.recordValues.push_back(recordValue(from, column, record.recordID));
  if (auto ids = from.array<std::int64_t>("customActions")) {
    for (auto actionID : *ids) {
      try {
        record.customActions.push_back(meta.customAction(std::to_string(actionID)));
      } catch (const Error&) {
        // An action the report does not define is not offered.
      }
    }
  }
  std::vector<std::string> ruleIDs;
  if (auto ids = from.array<std::int64_t>("conditionalFormatings")) {
    for (auto ruleID : *ids) ruleIDs.push_back(std::to_string(ruleID));
  }
  // Walks the report's rules, not the row's IDs, so the report's order is kept; `formatting` and
  // `mapFormatting` depend on it to pick the last match. A rule without criteria applies to each
  // row. With rules 1 (no criteria), 2 and 3 (criteria) and a row listing 3, the record gets 1 and
  // 3.
  for (const auto& rule : meta.conditionalFormattings) {
    if (!rule.isCriteriaBased || std::find(ruleIDs.begin(), ruleIDs.end(), rule.ruleID) != ruleIDs.end()) {
      record.conditionalFormattings.push_back(rule);
    }
  }
  auto latitude = from.textAcceptingNumber("lat");
  auto longitude = from.textAcceptingNumber("lon");
  // A location needs both coordinates as full numbers. If either is missing or unreadable it stays
  // unset, never half filled.
  if (latitude && longitude) {
    auto lat = recordStrictDouble(*latitude);
    auto lon = recordStrictDouble(*longitude);
    if (lat && lon) record.location = RecordLocation{*lat, *lon};
  }
  if (auto comments = from.object("om_recordcomments")) {
    if (auto count = comments->integer("count")) record.recordComments = Record::RecordComments{*count};
  }
  // Inside a hierarchy the flag stays false whatever the row says; elsewhere a missing or
  // unreadable flag counts as false.
  record.hasBluePrint = !hierarchy && from.boolAcceptingText("om_blueprint").value_or(false);
  return record;
}

namespace {

// Readers for the column types that need the parser's settings or the shared column. It holds
// references only, so it must not outlive the `recordValue` call that makes it. A reader returning
// an optional gives nothing when its input is unusable and leaves the fallback to its caller.
struct RecordReaders {
  const RecordParser& parser;
  /// The column being read; its parts' values point into it.
  const std::shared_ptr<const Column>& owner;

  // Combines the parser's settings, the same for every value it reads, with the record and field
  // that this value belongs to.
  FileDownloadAPIServiceProperties properties(const Column& column, const std::string& recordID,
                                              std::optional<FileDownloadAPIServiceProperties::DownloadType> type) const {
    FileDownloadAPIServiceProperties p;
    p.component = parser.component;
    p.recordID = recordID;
    p.fieldLinkName = column.linkName;
    p.downloadType = type;
    p.relatedBlockReportID = parser.relatedBlockReportID;
    p.hierarchy = parser.hierarchy;
    p.baseRecordID = parser.baseRecordID;
    p.datablock = parser.datablock;
    return p;
  }

  /// Only a URL on the platform (no host, the platform's host or an export file host) can be
  /// downloaded through it.
  std::optional<FileDownloadAPIServiceProperties> fileProperties(const URLComponents& url, const Column& column,
                                                                 const std::string& recordID) const {
    auto host = url.host();
    // Refusing a host drops only the download properties. The callers still make the file value
    // with its URL.
    if (host && !host->empty() && !detail::isPlatformHost(*host, true)) return std::nullopt;
    return properties(column, recordID,
                      column.type == ColumnType::image
                          ? std::optional(FileDownloadAPIServiceProperties::DownloadType::image)
                          : std::nullopt);
  }

  // Both "size" and "value" are required, and the size must be a number. A file object failing any
  // check gives nothing.
  std::optional<RecordParserValue> fileFromObject(const JSONDictionary& object, const Column& column,
                                      const std::string& recordID) const {
    auto sizeText = object.textAcceptingNumber("size");
    auto url = object.textAcceptingNumber("value");
    if (!sizeText || !url) return std::nullopt;
    auto size = RecordParser::size(*sizeText);
    if (!size) return std::nullopt;
    // Read once: whether it is a URL at all, then where it points.
    const auto components = recordURLComponents(*url);
    if (!components) return std::nullopt;
    auto props = fileProperties(*components, column, recordID);
    return RecordParserValue::file({std::move(size), std::move(*url), std::move(props)});
  }

  std::optional<RecordParserValue> fileFromText(const std::string& text, const Column& column, const std::string& recordID) const {
    std::string url = recordImageSourcesOnly(text);
    auto components = recordURLComponents(url);
    // The percent-encoded form is tried only when the text itself is no URL. Encoding a good URL
    // again would damage it, turning "%20" into "%2520". Whichever form was read is also the one
    // stored.
    if (!components) {
      auto encoded = addingPercentEncoding(url, CharacterSet::urlQueryAllowed());
      if (!encoded || !(components = recordURLComponents(*encoded))) return std::nullopt;
      url = std::move(*encoded);
    }
    auto props = fileProperties(*components, column, recordID);
    return RecordParserValue::file({std::nullopt, std::move(url), std::move(props)});
  }

  RecordParserValue file(const JSONDictionary& from, const Column& column, const std::optional<std::string>& recordID) const {
    const auto& key = column.linkName;
    // Download properties cannot be built without a record ID, so the cell is kept as plain text.
    // Parts of a name or address come this way, since `subValues` passes no ID.
    if (!recordID) return plainRecordText(from, key);
    // Text first (the common form); the lists and the object below are never text.
    if (auto text = from.textAcceptingNumber(key)) return fileFromValueText(*text, column, *recordID);
    if (auto objects = from.array<JSONDictionary>(key)) {
      std::vector<RecordParserValue> files;
      for (const auto& object : *objects) {
        if (auto file = fileFromObject(object, column, *recordID)) files.push_back(std::move(*file));
      }
      // Entries that cannot be read are left out, so the list may be shorter than the row's, or
      // empty.
      return RecordParserValue::values(std::move(files));
    }
    if (auto object = from.object(key)) {
      if (auto file = fileFromObject(*object, column, *recordID)) return std::move(*file);
    }
    if (auto texts = from.array<std::string>(key)) {
      std::vector<RecordParserValue> files;
      for (const auto& text : *texts) {
        if (auto file = fileFromText(text, column, *recordID)) files.push_back(std::move(*file));
      }
      return RecordParserValue::values(std::move(files));
    }
    return RecordParserValue::text("");
  }

  /// A file value given as text: one URL, or several joined with ", ".
  RecordParserValue fileFromValueText(const std::string& text, const Column& column, const std::string& recordID) const {
    if (text.empty()) return RecordParserValue::text("");
    auto parts = splitAtCommaBlank(text);
    // In a joined text a part that is no URL is dropped, but a single text that is no URL is kept
    // below as plain text, so the user still sees the content.
    if (parts.size() >= 2) {
      std::vector<RecordParserValue> files;
      for (const auto& part : parts) {
        if (auto file = fileFromText(part, column, recordID)) files.push_back(std::move(*file));
      }
      return RecordParserValue::values(std::move(files));
    }
    if (auto file = fileFromText(text, column, recordID)) return std::move(*file);
    return RecordParserValue::text(text);
  }

  // Stricter than the other readers: a row without "value", or without "linkrecid" in a linked
  // column, throws instead of being skipped. Only a cell that is not a list of objects falls back
  // to plain text.
  RecordParserValue subform(const JSONDictionary& from, const Column& column, const std::optional<std::string>& recordID) const {
    auto rows = from.array<JSONDictionary>(column.linkName);
    if (!rows) return plainRecordText(from, column.linkName);
    std::vector<RecordLinkedRecord> records;
    for (const auto& row : *rows) {
      std::optional<std::string> rowID;
      // Rows of an unlinked subform carry no record ID, and its absence is not an error there.
      if (column.isLinked) {
        rowID = row.textAcceptingNumber("linkrecid");
        if (!rowID) throw Error(ParsingError::valueNotFound("linkrecid"));
      }
      auto value = row.textAcceptingNumber("value");
      if (!value) throw Error(ParsingError::valueNotFound("value"));
      std::optional<FileDownloadAPIServiceProperties> props;
      if (recordID) props = properties(column, *recordID, FileDownloadAPIServiceProperties::DownloadType::image);
      records.push_back({std::move(*value), std::move(rowID), std::move(props)});
    }
    return RecordParserValue::linkedRecords(std::move(records), column.choiceDelimiter);
  }

  // With number formatting supported the column's own key is read. Otherwise the companion key
  // comes first, so a column "Price" is looked up as "Price-rawdata", lists before single texts,
  // and its own key serves as the fallback within each form.
  RecordParserValue currency(const JSONDictionary& from, const Column& column) const {
    const bool formatted = ReportVersionManager::supportNumberFormatting();
    if (formatted) return textOrTexts(from, column.linkName);
    const auto rawKey = column.linkName + "-rawdata";
    if (auto raw = from.array<std::string>(rawKey)) return recordTextValues(*raw);
    if (auto texts = from.array<std::string>(column.linkName)) return recordTextValues(*texts);
    if (auto raw = from.textAcceptingNumber(rawKey)) return RecordParserValue::text(*raw);
    return plainRecordText(from, column.linkName);
  }

  RecordParserValue url(const JSONDictionary& from, const Column& column) const {
    const auto& key = column.linkName;
    const auto linksOf = [](const std::vector<JSONDictionary>& objects) {
      std::vector<RecordParserValue> links;
      for (const auto& object : objects) {
        if (auto link = recordLink(object)) links.push_back(std::move(*link));
      }
      return RecordParserValue::values(std::move(links));
    };
    // Text first (the common form); the list and the object below are never text.
    auto text = from.textAcceptingNumber(key);
    if (!text) {
      if (auto objects = from.array<JSONDictionary>(key)) return linksOf(*objects);
      // An empty object counts as no value and ends as empty text, as does one without "urlvalue".
      if (auto object = from.object(key); recordIsObjectNotEmpty(object)) {
        if (auto link = recordLink(*object)) return std::move(*link);
      }
      return RecordParserValue::text("");
    }
    if (!recordMayListObjects(*text)) return RecordParserValue::text(*text);
    // The text may hold objects joined by commas, as in `{"urlvalue":"A"},{"urlvalue":"B"}`; the
    // brackets make it one JSON array. With exceptions switched off a failed parse gives a
    // discarded value, which is not an array, so the text is returned as it stands. Empty text
    // becomes "[]" and gives an empty list.
    const JSON parsed = JSON::parse("[" + *text + "]", nullptr, false);
    if (parsed.is_array()) {
      std::vector<JSONDictionary> objects;
      // One element that is not an object turns the whole text back into plain text; objects
      // already collected are not used.
      bool allObjects = true;
      for (const auto& element : parsed) {
        auto object = JSONDictionary::ifObject(element);
        if (!object) {
          allObjects = false;
          break;
        }
        objects.push_back(std::move(*object));
      }
      if (allObjects) return linksOf(objects);
    }
    return RecordParserValue::text(*text);
  }

  // Reads HTML anchors. In a list an item that is no usable anchor is left out, while a single
  // text is kept as it stands.
  RecordParserValue externalField(const JSONDictionary& from, const Column& column) const {
    const auto& key = column.linkName;
    auto text = from.textAcceptingNumber(key);
    if (!text) {
      auto texts = from.array<std::string>(key);
      if (!texts) return RecordParserValue::text("");
      std::vector<RecordParserValue> links;
      for (const auto& item : *texts) {
        auto anchor = HTMLUtil::getDictionary(item);
        if (!anchor || anchor->empty()) continue;
        if (auto link = recordExternalFieldValue(*anchor)) links.push_back(std::move(*link));
      }
      return RecordParserValue::values(std::move(links));
    }
    if (auto anchor = HTMLUtil::getDictionary(*text); anchor && !anchor->empty()) {
      if (auto link = recordExternalFieldValue(*anchor)) return std::move(*link);
    }
    return RecordParserValue::text(*text);
  }

  // "formattedname" decides whether the object is a name at all; without it the caller falls back
  // to the column's plain text.
  std::optional<RecordParserValue> name(const JSONDictionary& object, const Column& column) const {
    auto formatted = object.textAcceptingNumber("formattedname");
    if (!formatted) return std::nullopt;
    return RecordParserValue::name({std::move(*formatted), subValues(object, column)});
  }

  // Reads the parts from the same object as the whole, each under its own column's link name. No
  // record ID is passed, so file and AR parts come out as plain text.
  std::vector<RecordValue> subValues(const JSONDictionary& object, const Column& column) const {
    std::vector<RecordValue> values;
    for (const auto& sub : column.subColumns) {
      try {
        // A part's column lives inside its owner's; the part keeps the owner alive.
        auto subColumn = &column == owner.get() ? std::shared_ptr<const Column>(owner, &sub)
                                                : std::make_shared<const Column>(sub);
        values.push_back(parser.recordValue(object, std::move(subColumn), std::nullopt));
      } catch (const Error&) {
        // A part that cannot be read is left out; the whole value stands.
      }
    }
    return values;
  }

  // Only the "address" text is required; coordinates and parts are extras that may be missing.
  std::optional<RecordParserValue> address(const JSONDictionary& object, const Column& column) const {
    auto text = object.textAcceptingNumber("address");
    if (!text) return std::nullopt;
    // Pointers into `column.subColumns`, used only within this call. The first latitude and first
    // longitude column win.
    const Column* latitudeColumn = nullptr;
    const Column* longitudeColumn = nullptr;
    for (const auto& sub : column.subColumns) {
      const auto* coordinate = sub.property.getIf<ColumnProperty::Case::addressSubColumn>();
      if (!coordinate) continue;
      if (coordinate->coordinateType == AddressSubColumnProperty::CoordinateType::latitude && !latitudeColumn) {
        latitudeColumn = &sub;
      } else if (coordinate->coordinateType == AddressSubColumnProperty::CoordinateType::longitude &&
                 !longitudeColumn) {
        longitudeColumn = &sub;
      }
    }
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;
    if (latitudeColumn && longitudeColumn) {
      latitude = object.textAcceptingNumber(latitudeColumn->linkName);
      longitude = object.textAcceptingNumber(longitudeColumn->linkName);
    }
    // Coordinates are taken as a pair from one source. If the part columns give a latitude but no
    // longitude, both are read again from the fixed keys, so values of two sources are never
    // mixed.
    if (!latitude || !longitude) {
      latitude = object.textAcceptingNumber("latitude");
      longitude = object.textAcceptingNumber("longitude");
      // Half a pair is useless as a position, so it is cleared.
      if (!latitude || !longitude) latitude.reset(), longitude.reset();
    }
    return RecordParserValue::address({std::move(*text), std::move(latitude), std::move(longitude), subValues(object, column)});
  }

  std::optional<RecordParserValue> arData(const JSONDictionary& object, const Column& column, const std::string& recordID) const {
    auto modelName = object.textAcceptingNumber("model_name");
    auto thumbnail = object.textAcceptingNumber("thumbnail_file_key");
    auto modelKey = object.textAcceptingNumber("model_file_key");
    auto modelURL = object.textAcceptingNumber("model_file_url");
    auto hasAnnotation = object.boolAcceptingText("has_annotation");
    // Everything read so far is required, and the model URL must make a URL. `hasAnnotation` is
    // tested for being present, so an explicit false passes.
    if (!modelName || !thumbnail || !modelKey || !modelURL || !detail::makesURL(*modelURL) || !hasAnnotation) {
      return std::nullopt;
    }
    RecordARData data;
    data.component = parser.component;
    data.value = std::move(*modelName);
    data.thumbnailKey = std::move(*thumbnail);
    data.modelKey = std::move(*modelKey);
    data.modelURL = std::move(*modelURL);
    data.hasAnnotation = *hasAnnotation;
    data.apiServiceProperties =
        properties(column, recordID, FileDownloadAPIServiceProperties::DownloadType::image);
    // These last two may be missing without costing the value.
    data.hasRenderDetails = object.boolAcceptingText("has_render_details").value_or(false);
    data.relatedRecordID = object.textAcceptingNumber("related_rec_id");
    return RecordParserValue::arData(std::move(data));
  }

  // A list settles the answer even when `read` accepts none of its entries: the result is then an
  // empty list and the caller's fallback is not used. A single object that is empty or unreadable
  // gives nothing, and the caller falls back.
  template <class Read>
  std::optional<RecordParserValue> listOrObject(const JSONDictionary& from, const std::string& key, Read read) const {
    if (auto objects = from.array<JSONDictionary>(key)) {
      std::vector<RecordParserValue> values;
      for (const auto& object : *objects) {
        if (auto value = read(object)) values.push_back(std::move(*value));
      }
      return RecordParserValue::values(std::move(values));
    }
    if (auto object = from.object(key); recordIsObjectNotEmpty(object)) {
      if (auto value = read(*object)) return value;
    }
    return std::nullopt;
  }
};

}  // namespace

// Copies the column for this one value. When reading many values of a column, use the overload
// taking a shared pointer.
RecordValue RecordParser::recordValue(const JSONDictionary& from, const Column& column,
                                      const std::optional<std::string>& recordID) const {
  return recordValue(from, std::make_shared<const Column>(column), recordID);
}

RecordValue RecordParser::recordValue(const JSONDictionary& from, std::shared_ptr<const Column> sharedColumn,
                                      const std::optional<std::string>& recordID) const {
  // Checked before anything else, because the next line dereferences the pointer.
  if (!sharedColumn) throw Error(UsageError{"A record value needs a column"});
  const Column& column = *sharedColumn;
  // Refers to `sharedColumn` itself, so the pointer may be moved from only after the value has
  // been read.
  const RecordReaders read{*this, sharedColumn};
  const auto& key = column.linkName;
  // A function called on the spot, so that each case can return its value directly.
  auto value = [&]() -> RecordParserValue {
    switch (column.type) {
      case ColumnType::currency:
        return read.currency(from, column);
      case ColumnType::fileupload:
      case ColumnType::image:
      case ColumnType::audio:
      case ColumnType::video:
      case ColumnType::signature:
        return read.file(from, column, recordID);
      case ColumnType::singleselect:
      case ColumnType::userSingleSelect:
      case ColumnType::inlineSingleSelect: {
        if (column.isLinked) {
          // A linked choice may come as an object. A missing or empty one falls through to the
          // text form, but an object without an ID or value ends as empty text.
          if (auto object = from.object(key); recordIsObjectNotEmpty(object)) {
            return recordLinkedRecordsValue({*object}, column);
          }
        }
        auto text = from.textAcceptingNumber(key);
        if (!text) return RecordParserValue::text("");
        return recordChoicesValue({*text}, column);
      }
      case ColumnType::multiselect:
      case ColumnType::userMultiSelect:
        if (column.isLinked) {
          // Objects are tried first for a linked column, then a list of texts, then a single text,
          // which stays plain and does not become a choice.
          if (auto objects = from.array<JSONDictionary>(key)) return recordLinkedRecordsValue(*objects, column);
        }
        if (auto texts = from.array<std::string>(key)) return recordChoicesValue(*texts, column);
        return plainRecordText(from, key);
      case ColumnType::url:
        return read.url(from, column);
      case ColumnType::subForm:
        return read.subform(from, column, recordID);
      case ColumnType::externalfield:
        return read.externalField(from, column);
      // A plain text stays text even though the column holds phone numbers; only objects give a
      // number with flag and link.
      case ColumnType::phoneNumber:
        // Text first (the common form); the list and the object below are never text.
        if (auto text = from.textAcceptingNumber(key)) return RecordParserValue::text(std::move(*text));
        if (auto objects = from.array<JSONDictionary>(key)) {
          std::vector<RecordParserValue> numbers;
          for (const auto& object : *objects) {
            if (auto number = recordPhoneNumber(object)) numbers.push_back(std::move(*number));
          }
          return RecordParserValue::values(std::move(numbers));
        }
        if (auto object = from.object(key)) {
          if (auto number = recordPhoneNumber(*object)) return std::move(*number);
        }
        return RecordParserValue::text("");
      case ColumnType::name: {
        // The parts are stored under a key of their own: a column "Name" is read from
        // "Name_OMSUBFIELDS". If nothing usable is there, the text under "Name" is taken.
        const auto subKey = key + "_OMSUBFIELDS";
        if (auto name = read.listOrObject(from, subKey, [&](const JSONDictionary& o) { return read.name(o, column); })) {
          return std::move(*name);
        }
        return plainRecordText(from, key);
      }
      case ColumnType::address:
        // Text wins over the object form and then carries neither coordinates nor parts.
        if (auto text = from.textAcceptingNumber(key)) return RecordParserValue::text(std::move(*text));
        if (auto address =
                read.listOrObject(from, key, [&](const JSONDictionary& o) { return read.address(o, column); })) {
          return std::move(*address);
        }
        return RecordParserValue::text("");
      case ColumnType::ar:
        // AR data includes download properties, which need the record's ID, so without one only
        // the plain text is read.
        if (recordID) {
          if (auto data = read.listOrObject(
                  from, key, [&](const JSONDictionary& o) { return read.arData(o, column, *recordID); })) {
            return std::move(*data);
          }
        }
        return plainRecordText(from, key);
      default:
        return textOrTexts(from, key);
    }
  }();
  // Moving the pointer does not move the column, so parts that point into it stay valid.
  return RecordValue(std::move(sharedColumn), std::move(value));
}

}  // namespace omcore
