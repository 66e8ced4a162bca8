/*
 * Turns the choices for a report export into the JSON text sent to the server, and converts the
 * enumerations involved to and from their wire texts and numbers. The factory functions build
 * tagged unions for format, filter, password, scaling and page content; configJSON later asks each
 * for its active case and writes the keys that belong to it. The text tables are indexed by
 * enumerator value or by variant index, so the order of their entries has to match the types they
 * serve. The config function is the short way to a configuration with default choices.
 */
#include "omcore/report/services/ExportConfiguration.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "omcore/platform/DeviceInfo.h"

namespace omcore {

namespace {

using PDF = ExportPDFConfiguration;

// The position of a text is the numeric value of its enumerator, in both directions: rawValue
// indexes the table and exportEnumFromText casts the index back. Inserting or moving an entry
// without changing the enum shifts the texts of the others.
constexpr std::array<std::string_view, 6> kExportFileTypeTexts = {"pdf", "csv", "tsv", "xls", "xml", "json"};
constexpr std::array<std::string_view, 12> kPaperSizeTexts = {"A0", "A1", "A2", "A3", "A4", "A5",
                                                              "B4", "B5", "letter", "legal", "tabloid", "Custom"};
constexpr std::array<std::string_view, 2> kOrientationTexts = {"landscape", "portrait"};
constexpr std::array<std::string_view, 3> kPositionTexts = {"left", "center", "right"};
// Holds the same texts as kExportFileTypeTexts but in another order, because it is indexed by the
// variant index of ExportType: xml is 1 here and 4 there. The two tables cannot be swapped or
// merged.
constexpr std::array<std::string_view, 6> kExportTypeTexts = {"pdf", "xml", "csv", "tsv", "xls", "json"};
// Indexed by the variant index of PageContent, so it must agree with the in_place_index numbers in
// title, date and page.
constexpr std::array<std::string_view, 3> kPageContentTypes = {"title", "date", "page"};

// Compares exactly and returns the position as the enumerator: with the paper sizes "A4" is found
// at index 4, while "a4" runs through the table and gives nothing.
template <class E, std::size_t N>
std::optional<E> exportEnumFromText(const std::array<std::string_view, N>& texts, std::string_view text) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// These numbers are the wire codes, kept apart from the variant indices. The return after the
// switch is reached only for a kind outside the listed cases and then answers as for all.
int filterTypeCode(const ExportConfiguration::FilterType& filter) {
  switch (filter.kind()) {
    case ExportConfiguration::FilterType::Case::quickView: return 1;
    case ExportConfiguration::FilterType::Case::detailView: return 2;
    case ExportConfiguration::FilterType::Case::all: return 3;
    case ExportConfiguration::FilterType::Case::customFields: return 4;
  }
  return 3;
}

// The code tells only the kind of scaling; for custom, configJSON adds the percentage under a key
// of its own.
int scalingTypeCode(const PDF::Scaling& scaling) {
  switch (scaling.kind()) {
    case PDF::Scaling::Case::actual: return 1;
    case PDF::Scaling::Case::contentBased: return 2;
    case PDF::Scaling::Case::custom: return 3;
  }
  return 1;
}

}  // namespace

PDF::Scaling PDF::Scaling::custom(std::int64_t percent) { return Scaling{{}, CustomCase{percent}}; }
PDF::Scaling PDF::Scaling::actual() { return Scaling{{}, ActualCase{}}; }
PDF::Scaling PDF::Scaling::contentBased() { return Scaling{{}, ContentBasedCase{}}; }

// The three kinds hold the same Item type, so the type alone could not select the alternative; the
// index does, and it later decides the "type" text in contentDict.
PDF::PageContent PDF::PageContent::title(std::string text, Position position) {
  return PageContent{{}, decltype(value)(std::in_place_index<0>, Item{std::move(text), position})};
}
PDF::PageContent PDF::PageContent::date(std::string text, Position position) {
  return PageContent{{}, decltype(value)(std::in_place_index<1>, Item{std::move(text), position})};
}
PDF::PageContent PDF::PageContent::page(std::string text, Position position) {
  return PageContent{{}, decltype(value)(std::in_place_index<2>, Item{std::move(text), position})};
}

// The formats without options share the type Plain, so they differ only by I. That number is the
// variant index and also the position in kExportTypeTexts: plain<4>() is xls and is written as
// "xls".
template <std::size_t I>
ExportConfiguration::ExportType ExportConfiguration::ExportType::plain() {
  return ExportType{{}, decltype(ExportType::value)(std::in_place_index<I>, Plain{})};
}
ExportConfiguration::ExportType ExportConfiguration::ExportType::pdf(PDFConfiguration config) {
  return ExportType{{}, PDFCase{std::move(config)}};
}
ExportConfiguration::ExportType ExportConfiguration::ExportType::xml() { return plain<1>(); }
ExportConfiguration::ExportType ExportConfiguration::ExportType::csv() { return plain<2>(); }
ExportConfiguration::ExportType ExportConfiguration::ExportType::tsv() { return plain<3>(); }
ExportConfiguration::ExportType ExportConfiguration::ExportType::xls() { return plain<4>(); }
ExportConfiguration::ExportType ExportConfiguration::ExportType::json() { return plain<5>(); }

ExportConfiguration::FilterType ExportConfiguration::FilterType::customFields(std::vector<std::string> columns) {
  return FilterType{{}, CustomFieldsCase{std::move(columns)}};
}
// As with the export formats, quickView, detailView and all share Plain and are told apart by
// index alone, so these numbers must follow the order of the alternatives in the variant.
ExportConfiguration::FilterType ExportConfiguration::FilterType::quickView() {
  return FilterType{{}, decltype(value)(std::in_place_index<1>, Plain{})};
}
ExportConfiguration::FilterType ExportConfiguration::FilterType::detailView() {
  return FilterType{{}, decltype(value)(std::in_place_index<2>, Plain{})};
}
ExportConfiguration::FilterType ExportConfiguration::FilterType::all() {
  return FilterType{{}, decltype(value)(std::in_place_index<3>, Plain{})};
}

// Both texts are stored as given, without being compared here; configJSON writes them under
// separate keys.
ExportConfiguration::Password ExportConfiguration::Password::password(std::string password, std::string confirmation) {
  return Password{{}, PasswordCase{std::move(password), std::move(confirmation)}};
}
ExportConfiguration::Password ExportConfiguration::Password::noPassword() { return Password{{}, NoPasswordCase{}}; }

ExportConfiguration::ExportConfiguration(std::string fileName, ExportType exportType, FilterType filterType,
                                         Password password)
    : fileName(std::move(fileName)),
      exportType(std::move(exportType)),
      filterType(std::move(filterType)),
      password(std::move(password)) {}

// Indexes without a range check, so the argument must be a declared enumerator and not a number
// cast from outside; outside texts go through exportFileTypeFromRawValue.
std::string_view rawValue(ExportFileType type) noexcept { return kExportFileTypeTexts[static_cast<std::size_t>(type)]; }
std::optional<ExportFileType> exportFileTypeFromRawValue(std::string_view text) noexcept {
  return exportEnumFromText<ExportFileType>(kExportFileTypeTexts, text);
}
const std::array<ExportFileType, 6>& allExportFileTypes() noexcept {
  static constexpr std::array<ExportFileType, 6> all = {ExportFileType::pdf, ExportFileType::csv, ExportFileType::tsv,
                                                        ExportFileType::xls, ExportFileType::xml, ExportFileType::json};
  return all;
}

// Here the enumerator's own number is the wire value, so the enum has to number its cases as
// displayTypeFromRawValue reads them: 1 for the list view, 2 for the detail view.
int rawValue(PDF::DisplayType type) noexcept { return static_cast<int>(type); }
std::optional<PDF::DisplayType> displayTypeFromRawValue(std::int64_t value) noexcept {
  if (value == 1) return PDF::DisplayType::listView;
  if (value == 2) return PDF::DisplayType::detailView;
  return std::nullopt;
}
std::string_view rawValue(PDF::PaperSize size) noexcept { return kPaperSizeTexts[static_cast<std::size_t>(size)]; }
std::optional<PDF::PaperSize> paperSizeFromRawValue(std::string_view text) noexcept {
  return exportEnumFromText<PDF::PaperSize>(kPaperSizeTexts, text);
}
// Casts the indices 0 to 11 to paper sizes, which holds as long as the enumerators run from 0
// without gaps. The array is filled on the first call, and the returned reference stays valid
// until the program ends.
const std::array<PDF::PaperSize, 12>& allPaperSizes() noexcept {
  static const std::array<PDF::PaperSize, 12> all = [] {
    std::array<PDF::PaperSize, 12> sizes{};
    for (std::size_t i = 0; i < sizes.size(); ++i) sizes[i] = static_cast<PDF::PaperSize>(i);
    return sizes;
  }();
  return all;
}
std::string_view rawValue(PDF::Orientation orientation) noexcept {
  return kOrientationTexts[static_cast<std::size_t>(orientation)];
}
std::optional<PDF::Orientation> orientationFromRawValue(std::string_view text) noexcept {
  return exportEnumFromText<PDF::Orientation>(kOrientationTexts, text);
}
std::string_view rawValue(PDF::Position position) noexcept { return kPositionTexts[static_cast<std::size_t>(position)]; }
std::optional<PDF::Position> positionFromRawValue(std::string_view text) noexcept {
  return exportEnumFromText<PDF::Position>(kPositionTexts, text);
}

// to_chars writes the shortest text that reads back as the same float and ignores the locale, so
// the decimal sign is always a point. 12.5 gives "12.5" and is left alone; 10 gives "10", has none
// of the searched characters and becomes "10.0". The letters i and n in that search catch "inf"
// and "nan".
std::string exportMarginText(float value) {
  char buffer[64];
  auto [end, problem] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (problem != std::errc()) return "0.0";
  std::string text(buffer, end);
  // A whole number is written with ".0", as the server expects; "1e+20", "inf" and "nan" stay.
  if (text.find_first_of(".eEin") == std::string::npos) text += ".0";
  return text;
}

// One lambda serves the three alternatives because each holds an Item; it returns a reference into
// the variant, so the text is copied only once, into the JSON.
JSON PDF::PageContent::contentDict() const {
  const Item& item = std::visit([](const Item& held) -> const Item& { return held; }, value);
  JSON dict = JSON::object();
  dict["type"] = std::string(kPageContentTypes[value.index()]);
  dict["value"] = item.text;
  dict["position"] = std::string(rawValue(item.position));
  return dict;
}

std::string_view ExportConfiguration::ExportType::valueText() const noexcept { return kExportTypeTexts[value.index()]; }

bool ExportConfiguration::ExportType::nativePreview() const noexcept {
  return kind() == Case::pdf || kind() == Case::xls;
}

// Takes the file name as its second argument and fills in the rest: all fields, no password and,
// for pdf, a default PDFConfiguration. The csv after the switch only applies to a value outside
// the enumerators.
ExportConfiguration ExportConfiguration::config(ExportFileType for_, std::string with) {
  auto type = [&] {
    switch (for_) {
      case ExportFileType::pdf: return ExportType::pdf(PDFConfiguration{});
      case ExportFileType::csv: return ExportType::csv();
      case ExportFileType::tsv: return ExportType::tsv();
      case ExportFileType::xls: return ExportType::xls();
      case ExportFileType::xml: return ExportType::xml();
      case ExportFileType::json: return ExportType::json();
    }
    return ExportType::csv();
  }();
  return ExportConfiguration(std::move(with), std::move(type), FilterType::all(), Password::noPassword());
}

// Keys that depend on a choice are left out when that choice is not made, rather than sent as
// null: the selected columns, the two password texts and the whole group of PDF options.
std::string ExportConfiguration::configJSON() const {
  JSON config = JSON::object();
  config["file_name"] = fileName;
  // Every idiom other than the phone is reported as 3.
  config["device_type"] = DeviceInfo::userInterfaceIdiom() == UserInterfaceIdiom::phone ? 2 : 3;
  config["filter_type"] = filterTypeCode(filterType);
  // Custom fields with an empty list still write the key, as an empty array.
  if (const auto* fields = filterType.getIf<FilterType::Case::customFields>()) {
    config["selected_columns"] = fields->columns;
  }
  // The pointer is null for noPassword, and both the flag and the two texts depend on it, so they
  // cannot contradict each other.
  const auto* secret = password.getIf<Password::Case::password>();
  config["is_password_protected"] = secret != nullptr;
  if (secret) {
    config["password"] = secret->password;
    config["confirm_password"] = secret->confirmation;
  }
  config["export_type"] = std::string(exportType.valueText());
  if (const auto* pdf = exportType.getIf<ExportType::Case::pdf>()) {
    const PDFConfiguration& options = pdf->config;
    config["pdf_display_type"] = rawValue(options.displayType);
    config["paper_size"] = std::string(rawValue(options.paperSize));
    config["orientation"] = std::string(rawValue(options.orientation));
    config["scaling_type"] = scalingTypeCode(options.scaling);
    // A custom scaling of 80 percent gives "scaling_type" 3 with "scaling_value" 80; the other two
    // kinds send the type alone.
    if (const auto* custom = options.scaling.getIf<PDFConfiguration::Scaling::Case::custom>()) {
      config["scaling_value"] = custom->percent;
    }
    // The margins go out as texts, not numbers, so a top margin of 10 is sent as "10.0".
    config["margin"] = JSON{{"top", exportMarginText(options.margin.top)},
                            {"right", exportMarginText(options.margin.right)},
                            {"bottom", exportMarginText(options.margin.bottom)},
                            {"left", exportMarginText(options.margin.left)}};
    // Starting from an explicit array makes a header or footer without items come out as []
    // instead of null. The items keep the order of the configuration.
    JSON header = JSON::array();
    for (const auto& item : options.headerContent) header.push_back(item.contentDict());
    JSON footer = JSON::array();
    for (const auto& item : options.footerContent) footer.push_back(item.contentDict());
    config["header_content"] = std::move(header);
    config["footer_content"] = std::move(footer);
  }
  // Writes compact JSON with non-ASCII characters left as UTF-8. The replace handler puts a
  // replacement character where a file name, column, password or page text holds invalid UTF-8;
  // the default handler would throw there.
  return config.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace omcore
