/*
 * Turns the typed values of a record into the text shown for them, and rewrites image sources in
 * linked-record HTML into the library's file-download URLs. Display starts in
 * `RecordValueKind::string`, which unwraps the held payload and either asks it for its text or
 * joins the texts of a list; nested lists come back to it through `displayValue`. A plain text
 * follows its column: decision alias, number format or currency format. Linked records have their
 * images processed first and their anchors after that, with two patterns compiled on first use and
 * kept for the process. Where formatting or rewriting fails, the input text is shown instead of an
 * error.
 */
#include "omcore/report/model/RecordValue.h"

#include <unicode/dcfmtsym.h>
#include <unicode/numberformatter.h>
#include <unicode/regex.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "omcore/app/Application.h"
#include "omcore/core/internal/ICUText.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Locale.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/report/internal/PlatformSource.h"
#include "omcore/report/services/FileDownloadAPIService.h"
#include "omcore/report/services/ReportVersionManager.h"

namespace omcore {

namespace {

// Group 1 is the source text between the quotes, the part `valueProcessingImageValues` replaces.
// `[^>]` keeps a match inside one tag, and one space is accepted on either side of the equals
// sign.
constexpr std::string_view kRecordImagePattern = R"(<img[^>]*?src ?= ?(?:'|")([^>]*?)(?:'|")[^>]*?>)";
// Group 1 is the anchor's content. The lazy groups end at the nearest closing tag, so two anchors
// on one line are matched separately. It is compiled without DOTALL, so an anchor whose content
// runs over a line break is left as it is.
constexpr std::string_view kRecordAnchorPattern = R"(<a(?:.*?)>(.*?)<\/a>)";

std::unique_ptr<icu::RegexPattern> compileRecordPattern(std::string_view pattern, uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(detail::fromUTF8(pattern), flags, parseError, status));
  return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

const icu::RegexPattern& recordImagePattern() {
  // The released pattern is deliberately kept until the process ends, so no destructor runs at
  // exit while a matcher might still use it. A local static is initialised once even when several
  // threads arrive together.
  static const auto* pattern = compileRecordPattern(kRecordImagePattern, UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL).release();
  return *pattern;
}

const icu::RegexPattern& recordAnchorPattern() {
  static const auto* pattern = compileRecordPattern(kRecordAnchorPattern, UREGEX_CASE_INSENSITIVE).release();
  return *pattern;
}

/// The platform's strict decimal reading of a whole text: sign, digits with an optional point,
/// optional exponent.
bool readsAsDecimalNumber(std::string_view text) {
  std::size_t i = 0;
  // Moves `i` past a run of digits and returns how many there were; zero is a valid answer that
  // the callers judge. The cast matters because `isdigit` is undefined for negative char values,
  // as in UTF-8 bytes.
  const auto digits = [&] {
    const auto start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  auto mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // The digits on both sides of the point count together, so "5." and ".5" pass while "-" and "."
  // fail.
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent mark needs digits after it: "1e" and "1e+" are not numbers.
    if (digits() == 0) return false;
  }
  // Whatever is left over disqualifies the text, so "12 " and "1,200" are not numbers and stay
  // unformatted.
  return i == text.size();
}

/// The formatted integer part and the decimal separator, or nothing.
std::optional<std::string> formatRecordNumber(const std::string& text, ColumnNumberFormat format, bool isCurrency) {
  // A text that is no number comes back unchanged, not as nothing, so callers show it as it was
  // entered.
  if (!readsAsDecimalNumber(text)) return text;
  std::string localeName = "en_US";
  std::optional<std::pair<const char*, const char*>> separators;
  switch (format) {
    case ColumnNumberFormat::default_:
      // A plain number column without a chosen format shows the text untouched; a currency column
      // follows the current locale instead.
      if (!isCurrency) return text;
      localeName = Locale::currentIdentifier();
      break;
    case ColumnNumberFormat::commaDotWestern:
      break;
    case ColumnNumberFormat::commaDotIndian:
      // The Indian locale also changes the group sizes: 1234567 becomes 12,34,567, not 1,234,567.
      localeName = "en_IN";
      break;
    case ColumnNumberFormat::spaceComma:
      // The locale stays en_US here, which gives groups of three; only the two symbols are
      // swapped. "1234.5" becomes "1 234,5".
      separators = {" ", ","};
      break;
    case ColumnNumberFormat::dotComma:
      separators = {".", ","};
      break;
    case ColumnNumberFormat::quoteDot:
      separators = {"'", "."};
      break;
  }
  const icu::Locale locale(localeName.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  // The one case that returns nothing. Later failures return the text itself.
  if (U_FAILURE(status)) return std::nullopt;
  if (separators) {
    symbols.setSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol, separators->first);
    symbols.setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol, separators->second);
  }
  std::string integerPart = text;
  std::optional<std::string> fraction;
  // The integer part alone goes through ICU; the fraction is carried over as text so that rounding
  // cannot touch it and trailing zeros survive. "1234.50" splits into "1234" and "50" and becomes
  // "1,234.50" in the western format.
  if (auto point = text.find('.'); point != std::string::npos && text.find('.', point + 1) == std::string::npos) {
    integerPart = text.substr(0, point);
    fraction = text.substr(point + 1);
  }
  const auto formatter = icu::number::NumberFormatter::withLocale(locale).symbols(symbols);
  auto formatted = formatter.formatDecimal(icu::StringPiece(integerPart.data(), static_cast<int32_t>(integerPart.size())),
                                           status);
  if (U_FAILURE(status)) return text;
  auto result = detail::toUTF8(formatted.toString(status));
  if (U_FAILURE(status) || result.empty()) return text;
  // An empty fraction drops the point as well: "5." is shown as "5".
  if (fraction && !fraction->empty()) {
    result += detail::toUTF8(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    result += *fraction;
  }
  return result;
}

std::string recordLowercased(std::string_view text) {
  std::string result(text);
  // Works byte by byte, which suits the ASCII extensions it is compared with. The unsigned
  // parameter keeps `tolower` within its defined range.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::string recordURLPath(std::string_view url) {
  // A text that does not parse as a URL gives an empty path, not an error.
  auto components = URLComponents::fromString(url);
  return components ? components->path() : std::string();
}

/// The download URL of a file request under the linked-record scheme; nothing when it gives no
/// text.
std::optional<std::string> linkedRecordDownloadURL(std::string_view source,
                                                   const FileDownloadAPIServiceProperties& properties) {
  // Works on a copy of the request's URL. Just the scheme is replaced, so the rest still describes
  // the download for the host that serves it.
  auto components = FileDownloadAPIService(source, properties).customUrlRequest.urlComponents;
  components.setScheme(std::string(kLinkedRecordURLScheme));
  return components.string();
}

}  // namespace

std::string RecordText::displayValue(const Column& column, const std::optional<std::string>&) const {
  // Must come first: an empty currency value would otherwise show its symbol on its own.
  if (value.empty()) return value;
  if (column.type == ColumnType::decisionbox) {
    return column.decisionAlias ? column.decisionAlias->value(value) : value;
  }
  if (const auto* number = column.property.getIf<ColumnProperty::Case::number>()) {
    auto formatted = formatRecordNumber(value, number->format, false);
    // The raw value is shown when the report version does not support number formatting or when
    // formatting gave nothing.
    return ReportVersionManager::supportNumberFormatting() && formatted ? *formatted : value;
  }
  if (const auto* currency = column.property.getIf<ColumnProperty::Case::currency>()) {
    // Unlike plain numbers, currencies are not subject to the version check. The symbol is put
    // before a text that is no number too. With symbol "$" and the western format, "1234.5"
    // becomes "$ 1,234.5".
    return currency->symbol + " " + formatRecordNumber(value, currency->format, true).value_or(value);
  }
  return value;
}

RecordFile::FileType RecordFile::fileTypeFromExtension(std::string_view extension) {
  // Extensions are listed in lower case and without the dot, because the lookup compares them
  // exactly with the lower-cased argument. The table is built once, on the first call.
  static const std::vector<std::pair<FileType, std::vector<std::string_view>>> table = {
      {FileType::pdf, {"pdf"}},
      {FileType::video,
       {"3gp", "asf", "avi", "f4v", "flv", "hevc", "mpeg", "mpg", "mkv", "mov", "mp4", "m4v", "ogv", "vob", "webm", "wmv"}},
      {FileType::audio, {"mp3", "wma", "m4r", "m4a", "ogg", "wav", "oga", "aac", "flac"}},
      {FileType::image, {"jpg", "png", "gif", "jpeg", "bmp", "tiff", "heic"}},
      {FileType::doc, {"doc", "docx", "pages"}},
      {FileType::xls, {"xls", "xlsx", "numbers", "csv"}},
      {FileType::ppt, {"ppt", "pptx", "key"}},
      {FileType::zip, {"zip"}},
  };
  const auto lower = recordLowercased(extension);
  for (const auto& [type, extensions] : table) {
    if (std::find(extensions.begin(), extensions.end(), lower) != extensions.end()) return type;
  }
  return FileType::unknown;
}

const char* caseName(RecordFile::FileType type) noexcept {
  // Indexed by the enum's value with no range check, so the names must keep the order of
  // `FileType` and a new case needs its name at the same position.
  static constexpr const char* names[] = {"image", "audio", "video", "pdf", "doc", "xls", "ppt", "zip", "unknown"};
  return names[static_cast<int>(type)];
}

std::string RecordFile::effectiveURL() const {
  auto components = URLComponents::fromString(valueUrl);
  if (!components) return valueUrl;
  auto items = components->queryItems();
  if (!items) return valueUrl;
  for (const auto& item : *items) {
    // A part of the name is enough, and the first such item settles the result: if its value is
    // missing or makes no URL, later items are not tried and `valueUrl` is returned.
    if (item.name.find("filepath") == std::string::npos) continue;
    if (item.value && detail::makesURL(*item.value)) return *item.value;
    return valueUrl;
  }
  return valueUrl;
}

std::string RecordFile::fileName() const {
  // Taken from the path, so a query string does not end up in the name or in the extension read by
  // `fileType`.
  auto components = detail::urlPathComponents(recordURLPath(effectiveURL()));
  return components.empty() ? std::string() : components.back();
}

RecordFile::FileType RecordFile::fileType() const {
  const auto name = fileName();
  const auto dot = name.rfind('.');
  // The text after the last dot counts: "a.tar.gz" is looked up as "gz", which is not in the table
  // and gives `unknown`. A name ending in a dot gives an empty extension, also `unknown`.
  if (dot == std::string::npos || name == "/") return FileType::unknown;
  return fileTypeFromExtension(std::string_view(name).substr(dot + 1));
}

bool RecordFile::isMediaFile() const {
  const auto type = fileType();
  return type == FileType::audio || type == FileType::video;
}

std::string RecordLinkedRecord::displayValue(const Column&, const std::optional<std::string>&) const {
  auto text = valueProcessingImageValues(value);
  // The member `recordID` decides whether anchors are removed; the unnamed parameter plays no
  // part. Images are processed in both cases.
  if (!recordID) return text;
  UErrorCode status = U_ZERO_ERROR;
  // The ICU matcher refers to this string instead of copying it, so it must outlive the matcher
  // and stay unchanged.
  const icu::UnicodeString subject = detail::fromUTF8(text);
  std::unique_ptr<icu::RegexMatcher> matcher(recordAnchorPattern().matcher(subject, status));
  if (U_FAILURE(status)) return text;
  // `<a href="x">Order 7</a>` becomes "Order 7". On failure the text with its processed images is
  // still returned.
  auto replaced = matcher->replaceAll(icu::UnicodeString(u"$1"), status);
  return U_SUCCESS(status) ? detail::toUTF8(replaced) : text;
}

std::string RecordLinkedRecord::valueProcessingImageValues(std::string_view html,
                                                           const std::optional<std::string>&) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString subject = detail::fromUTF8(html);
  std::unique_ptr<icu::RegexMatcher> matcher(recordImagePattern().matcher(subject, status));
  if (U_FAILURE(status)) return std::string(html);
  icu::UnicodeString result;
  // Position in `subject`, in UTF-16 units, up to which the text is already in `result`. Each
  // match appends the untouched stretch before its source, then the new source.
  int32_t copied = 0;
  bool matched = false;
  while (matcher->find(status) && U_SUCCESS(status)) {
    matched = true;
    const int32_t start = matcher->start(1, status);
    const int32_t end = matcher->end(1, status);
    if (U_FAILURE(status)) break;
    const auto source = detail::toUTF8(subject.tempSubStringBetween(start, end));
    // The quote that closed the source closes and reopens around the added attributes.
    const std::string quote = detail::toUTF8(subject.tempSubString(end, 1));
    std::string newSource = source;
    // Shorter paths and texts that make no URL keep their source, but still get the size
    // attributes below.
    if (detail::makesURL(source) && detail::urlPathComponents(recordURLPath(source)).size() >= 6) {
      newSource = valueReplacingScheme(source);
    }
    // For `src="a.png"` the new text is `a.png" height = "100" max-width = "100`. The last value
    // is left open because the original closing quote follows it.
    newSource += quote + " height = " + quote + "100" + quote + " max-width = " + quote + "100";
    result.append(subject, copied, start - copied);
    result.append(detail::fromUTF8(newSource));
    // Stops before the closing quote, so the next append copies that quote and the rest of the
    // tag.
    copied = end;
  }
  // An error at any match, including the `break` above, discards the partial result, so the caller
  // gets either the fully processed HTML or the original.
  if (!matched || U_FAILURE(status)) return std::string(html);
  result.append(subject, copied, subject.length() - copied);
  return detail::toUTF8(result);
}

std::string RecordLinkedRecord::valueReplacingScheme(std::string_view source, const std::optional<std::string>&) const {
  const std::string unchanged(source);
  auto components = URLComponents::fromString(source);
  if (!components || source.empty()) return unchanged;
  const auto pathComponents = detail::urlPathComponents(components->path());
  const auto host = components->host();
  if (!host || host->empty()) {
    // Without properties no download request can be built, so the source is returned as its parsed
    // components write it.
    if (!apiServiceProperties) return components->string().value_or(unchanged);
    // Guards index 4 below. The image loop has already asked for 6 components, but this method can
    // also be called directly.
    if (pathComponents.size() < 5) return unchanged;
    // A copy, so the record's own properties keep their field name; the field named in the path
    // replaces it for this one image.
    auto properties = *apiServiceProperties;
    properties.fieldLinkName = pathComponents[4];
    return linkedRecordDownloadURL(source, properties).value_or(unchanged);
  }
  // Sources on other hosts are not turned into download requests.
  if (!detail::isPlatformHost(*host, false)) return components->string().value_or(unchanged);
  // The owner, app, report, record and field are path components 2 to 6.
  if (pathComponents.size() < 7) return unchanged;
  auto application = std::make_shared<const Application>(pathComponents[2], pathComponents[3]);
  // Starts from empty properties, not from `apiServiceProperties`: with a platform host, the path
  // itself names the app, report, record and field.
  FileDownloadAPIServiceProperties properties;
  properties.component = std::make_shared<const Component>(application, pathComponents[4], pathComponents[4],
                                                           ComponentType::report, false, ThemeColor::one,
                                                           std::nullopt, std::nullopt, std::nullopt);
  properties.recordID = pathComponents[5];
  properties.fieldLinkName = pathComponents[6];
  properties.downloadType = FileDownloadAPIServiceProperties::DownloadType::image;
  return linkedRecordDownloadURL(source, properties).value_or(unchanged);
}

RecordValue::RecordValue(Column column, Value value)
    : value(std::move(value)), column_(std::make_shared<const Column>(std::move(column))) {}

RecordValue::RecordValue(std::shared_ptr<const Column> column, Value value)
    : value(std::move(value)), column_(std::move(column)) {
  // Tests the member because the parameter has been moved from. `column()` dereferences it without
  // a check, so a null must not get past here.
  if (!column_) throw Error(UsageError{"A record value needs a column"});
}

std::string RecordFile::displayValue(const Column&, const std::optional<std::string>&) const { return valueUrl; }

// The size and the download properties do not count.
bool operator==(const RecordFile& a, const RecordFile& b) { return a.valueUrl == b.valueUrl; }

std::string RecordPhoneNumber::displayValue(const Column&, const std::optional<std::string>&) const { return value; }

std::string RecordLink::displayValue(const Column&, const std::optional<std::string>&) const { return value; }

std::string RecordChoice::displayValue(const Column&, const std::optional<std::string>&) const { return value; }

bool operator==(const RecordLinkedRecord& a, const RecordLinkedRecord& b) {
  // Download properties are left out, so two records that differ only in them are equal.
  return a.value == b.value && a.recordID == b.recordID;
}

std::string RecordARData::displayValue(const Column&, const std::optional<std::string>&) const { return value; }

bool operator==(const RecordARData& a, const RecordARData& b) { return a.thumbnailKey == b.thumbnailKey; }

std::string RecordName::displayValue(const Column&, const std::optional<std::string>&) const { return value; }

std::string RecordAddress::displayValue(const Column&, const std::optional<std::string>&) const { return value; }

bool operator==(const RecordValue& a, const RecordValue& b) { return a.column() == b.column() && a.value == b.value; }

// Defined here because `RecordValue` is still incomplete where the header declares the struct.
// Comparing the sub-values can recurse, since a sub-value may hold a name or an address itself.
bool operator==(const RecordName& a, const RecordName& b) { return a.value == b.value && a.subValues == b.subValues; }

bool operator==(const RecordAddress& a, const RecordAddress& b) {
  return a.value == b.value && a.latitude == b.latitude && a.longitude == b.longitude && a.subValues == b.subValues;
}

std::string RecordAddress::displayValueForSubColumn(const Column& forSubColumn) const {
  for (const auto& part : subValues) {
    if (part.column().linkName == forSubColumn.linkName) {
      // Formatted with the column passed in, not with the sub-value's own; the two are matched by
      // link name alone.
      return part.value.string(forSubColumn, ReportViewType::detailView);
    }
  }
  return "";
}

std::string RecordValueKind::defaultDelimiter(ReportViewType view) {
  return view == ReportViewType::quickView ? "," : "\n";
}

std::string RecordValueKind::string(const Column& column, ReportViewType view,
                                    const std::optional<std::string>& recordId) const {
  return std::visit(
      [&](const auto& held) -> std::string {
        const auto& payload = [&]() -> const auto& {
          // Boxes have `get()`, while the inline text and list do not, which tells them apart at
          // compile time. The lambda returns a reference, so no payload is copied.
          if constexpr (requires { held.get(); }) {
            return held.get();
          } else {
            return held;
          }
        }();
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, LinkedRecords>) {
          // The view's delimiter is used when the list carries none; an empty delimiter that is
          // present still counts and joins the texts directly.
          return joinedDisplayText(payload.records, column, payload.delimiter.value_or(defaultDelimiter(view)),
                                   recordId);
        } else if constexpr (std::is_same_v<T, Choices>) {
          return joinedDisplayText(payload.choices, column, payload.delimiter.value_or(defaultDelimiter(view)),
                                   recordId);
        } else if constexpr (std::is_same_v<T, std::vector<RecordValueKind>>) {
          // Items are asked through `displayValue`, which uses the detail view. In the quick view
          // the list a, (b, c) therefore gives "a,b", a line feed and "c".
          return joinedDisplayText(payload, column, defaultDelimiter(view), recordId);
        } else {
          return payload.displayValue(column, recordId);
        }
      },
      storage);
}

std::string RecordValueKind::displayValue(const Column& column, const std::optional<std::string>& recordId) const {
  // `joinedDisplayText` calls this for the items of a nested list, which closes the recursion with
  // `string`.
  return string(column, ReportViewType::detailView, recordId);
}

RecordValueKind RecordValueKind::text(std::string value) { return RecordValueKind(RecordText{std::move(value)}); }
// Boxed, as are the other kinds below except the list: copies of the value then share one
// immutable payload.
RecordValueKind RecordValueKind::file(RecordFile file) { return RecordValueKind(Box<RecordFile>(std::move(file))); }
RecordValueKind RecordValueKind::name(RecordName name) { return RecordValueKind(Box<RecordName>(std::move(name))); }
RecordValueKind RecordValueKind::address(RecordAddress address) {
  return RecordValueKind(Box<RecordAddress>(std::move(address)));
}
RecordValueKind RecordValueKind::phoneNumber(RecordPhoneNumber number) {
  return RecordValueKind(Box<RecordPhoneNumber>(std::move(number)));
}
RecordValueKind RecordValueKind::link(RecordLink link) { return RecordValueKind(Box<RecordLink>(std::move(link))); }
RecordValueKind RecordValueKind::linkedRecords(std::vector<RecordLinkedRecord> records,
                                               std::optional<std::string> delimiter) {
  return RecordValueKind(Box<LinkedRecords>(LinkedRecords{std::move(records), std::move(delimiter)}));
}
RecordValueKind RecordValueKind::choices(std::vector<RecordChoice> choices, std::optional<std::string> delimiter) {
  return RecordValueKind(Box<Choices>(Choices{std::move(choices), std::move(delimiter)}));
}
RecordValueKind RecordValueKind::arData(RecordARData data) {
  return RecordValueKind(Box<RecordARData>(std::move(data)));
}
RecordValueKind RecordValueKind::values(std::vector<RecordValueKind> values) {
  // The list goes into the variant directly; wrapping it in a box would match no alternative of
  // `Storage`.
  return RecordValueKind(std::move(values));
}

const char* caseName(RecordValueKind::Case kind) noexcept {
  // Must follow the order of `Case`, which in turn must match the alternatives of `Storage`,
  // because `kind()` casts the variant's index to a `Case`.
  static constexpr const char* names[] = {"text",          "file",    "name",   "address", "phoneNumber",
                                          "link",          "linkedRecords", "choices", "arData", "values"};
  return names[static_cast<int>(kind)];
}

}  // namespace omcore
