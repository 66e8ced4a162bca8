// The options and arguments of the report subcommands (report, report-count, related, export,
// report-file).

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "examples/omcore-demo/DemoOptions.h"

namespace omcore::demo {
namespace {

/// The largest page the demo asks for: its first record index still fits the library's `int`.
constexpr int kLargestReportPage = 1000000;

/// `text` read whole as a finite decimal number (an optional sign, digits, an optional fraction);
/// nothing for anything else ("", " 1", "1e3", "nan", "0x10").
std::optional<double> reportOptionDecimal(const std::string& text) {
  // Turning the empty text away here means the sign test on the next line looks at a real
  // character.
  if (text.empty()) return std::nullopt;
  // One leading sign is skipped. A second one, as in "+-5", reaches the loop and is refused there
  // as neither digit nor point.
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // Counting digits refuses "-", "." and "+.", which the loop lets through, while ".5" and "5."
  // each have a digit and pass.
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  // The scan has left only a sign, digits and at most one point, so the hex, exponent and "nan"
  // forms that `strtod` also understands cannot get this far.
  double value = std::strtod(text.c_str(), nullptr);
  // A very long run of digits passes the scan but overflows to infinity, which is refused here.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// Each row ends in a handler that writes into `options` and returns nothing, or returns a message
// that refuses the text. `--search` differs: it records its complaint in `options` and still
// returns nothing.
std::vector<DemoOption> reportOptionTable() {
  std::vector<DemoOption> table;
  table.push_back({"--page", "N", "", false, false,
                   [](const std::string& text, DemoOptions& options) -> std::optional<std::string> {
                     int page = 0;
                     // `from_chars` takes no leading space or plus sign and stops at the first
                     // character that doesn't fit. For "3x" it reads 3 with `end` on the x, so
                     // comparing `end` with the end of the text refuses it. "-3" parses and falls
                     // to the lower bound instead.
                     auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
                     if (text.empty() || error != std::errc() || end != text.data() + text.size() || page < 1 ||
                         page > kLargestReportPage) {
                       return "--page wants a page number from 1 to " + std::to_string(kLargestReportPage) +
                              ", not " + text;
                     }
                     options.page = page;
                     return std::nullopt;
                   }});
  // `choices` takes any text; the report subcommands want COLUMN=TEXT and refuse the rest when
  // their arguments are taken (`takeReportArguments`).
  table.push_back({"--search", "COLUMN=TEXT", "", false, true,
                   [](const std::string& text, DemoOptions& options) -> std::optional<std::string> {
                     // Stored before the shape is checked, so a text without "=" still reaches a
                     // command that reads `choiceSearch`.
                     options.choiceSearch = text;
                     // The first "=" splits the text, so later ones belong to the value: "A=b=c"
                     // searches column A for "b=c". An "=" at index 0 would leave the column name
                     // empty.
                     auto equals = text.find('=');
                     if (equals == std::string::npos || equals == 0) {
                       // Only the first complaint is kept when several `--search` options are
                       // wrong.
                       if (!options.columnSearchProblem) {
                         options.columnSearchProblem =
                             "--search wants COLUMN=TEXT (or COLUMN==TEXT for equal values), not " + text;
                       }
                       return std::nullopt;
                     }
                     DemoOptions::Search search{text.substr(0, equals), text.substr(equals + 1), false};
                     // For "Status==Open" the split leaves "=Open"; the leading "=" marks an exact
                     // search and is removed, leaving "Open".
                     if (!search.text.empty() && search.text.front() == '=') {
                       search.exact = true;
                       search.text.erase(0, 1);
                     }
                     // Tested after the second "=" is gone, so "Status=" and "Status==" both end
                     // here.
                     if (search.text.empty()) {
                       if (!options.columnSearchProblem) {
                         options.columnSearchProblem = "--search wants a text to look for after the =, not " + text;
                       }
                       return std::nullopt;
                     }
                     options.searches.push_back(std::move(search));
                     return std::nullopt;
                   }});
  table.push_back({"--near", "LAT,LON", "", false, false,
                   [](const std::string& text, DemoOptions& options) -> std::optional<std::string> {
                     auto comma = text.find(',');
                     // Without a comma, `substr` takes the whole text as the latitude and the
                     // longitude becomes "", which `reportOptionDecimal` refuses. In "1,2,3" the
                     // longitude is "2,3", refused for its comma.
                     const std::string latitude = text.substr(0, comma);
                     const std::string longitude = comma == std::string::npos ? "" : text.substr(comma + 1);
                     auto lat = reportOptionDecimal(latitude);
                     auto lon = reportOptionDecimal(longitude);
                     if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) {
                       return "--near wants LATITUDE,LONGITUDE in degrees (such as 59.33,18.07; latitude -90 to 90, "
                              "longitude -180 to 180), not " + text;
                     }
                     // The parsed numbers serve only the range check; the two strings are handed
                     // on as they were typed.
                     options.near.emplace(latitude, longitude);
                     return std::nullopt;
                   }});
  table.push_back({"--cache", "", "", false, false,
                   [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.cacheReport = true;
                     return std::nullopt;
                   }});
  table.push_back({"--from-cache", "", "", false, false,
                   [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.fromCache = true;
                     return std::nullopt;
                   }});
  table.push_back({"--save-offline", "", "", false, false,
                   [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.saveOffline = true;
                     return std::nullopt;
                   }});
  table.push_back({"--format", "csv|pdf", "", false, false,
                   [](const std::string& text, DemoOptions& options) -> std::optional<std::string> {
                     if (text != "csv" && text != "pdf") return "--format is csv or pdf, not " + text;
                     options.exportFormat = text;
                     return std::nullopt;
                   }});
  table.push_back({"--records", "ID,ID...", "", false, false,
                   [](const std::string& text, DemoOptions& options) -> std::optional<std::string> {
                     // Ids are gathered here first, so a list refused halfway adds nothing to
                     // `exportRecordIDs`.
                     std::vector<std::string> ids;
                     std::size_t start = 0;
                     while (true) {
                       auto comma = text.find(',', start);
                       // For "41,42" the first round takes "41" and moves `start` to 3; the second
                       // finds no comma, takes "42" and leaves the loop. For "41," the second
                       // round starts at the end of the text and gets "", which is refused, as is
                       // the gap in "1,,2".
                       ids.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                       if (ids.back().empty()) return "--records wants record ids separated by commas, not " + text;
                       if (comma == std::string::npos) break;
                       start = comma + 1;
                     }
                     // Appending lets a repeated `--records` add to the earlier ids, in the order
                     // given and with duplicates kept.
                     options.exportRecordIDs.insert(options.exportRecordIDs.end(), ids.begin(), ids.end());
                     return std::nullopt;
                   }});
  return table;
}

// Checks the names and any recorded `--search` complaint before it writes to `options`, so a
// refusal leaves them as they were. `names` must be at least 3, because the first three arguments
// are read without a further test; 4 adds the record and 5 the field.
std::optional<std::string> takeReportArguments(const std::string& command, std::size_t names,
                                               const std::vector<std::string>& positional, DemoOptions& options) {
  std::string shape = command + " W APP REPORT";
  if (names >= 4) shape += " RECORD";
  if (names >= 5) shape += " FIELD";
  bool blank = false;
  for (const auto& argument : positional) blank = blank || argument.empty();
  // The exact count is what makes the indexes into `positional` below valid.
  if (positional.size() != names || blank) {
    return command + " wants " + std::to_string(names) + " names that are not empty: " + shape;
  }
  // The complaint that the `--search` handler held back becomes an error here, for the subcommands
  // that need a column.
  if (options.columnSearchProblem) return *options.columnSearchProblem;
  options.appWorkspace = positional[0];
  options.appLinkName = positional[1];
  options.reportLinkName = positional[2];
  if (names >= 4) options.recordID = positional[3];
  if (names >= 5) options.fieldLinkName = positional[4];
  return std::nullopt;
}

}  // namespace omcore::demo
