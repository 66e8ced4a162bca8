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
  if (text.empty()) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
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
  double value = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

bool isReportSubcommand(DemoOptions::Command command) {
  switch (command) {
    case DemoOptions::Command::report:
    case DemoOptions::Command::reportCount:
    case DemoOptions::Command::related:
    case DemoOptions::Command::exportReport:
    case DemoOptions::Command::reportFile: return true;
    default: return false;
  }
}

}  // namespace

bool isReportOption(const std::string& argument) {
  return argument == "--page" || argument == "--search" || argument == "--near" || argument == "--format" ||
         argument == "--records";
}

std::optional<OptionsError> readReportOption(const std::string& argument, const std::optional<std::string>& value,
                                             DemoOptions& options) {
  if (!value) return OptionsError{argument + " needs a value"};
  const std::string& text = *value;
  if (argument == "--page") {
    int page = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || page < 1 ||
        page > kLargestReportPage) {
      return OptionsError{"--page wants a page number from 1 to " + std::to_string(kLargestReportPage) + ", not " +
                          text};
    }
    options.page = page;
  } else if (argument == "--search") {
    auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
      return OptionsError{"--search wants COLUMN=TEXT (or COLUMN==TEXT for equal values), not " + text};
    }
    DemoOptions::Search search{text.substr(0, equals), text.substr(equals + 1), false};
    if (!search.text.empty() && search.text.front() == '=') {
      search.exact = true;
      search.text.erase(0, 1);
    }
    if (search.text.empty()) return OptionsError{"--search wants a text to look for after the =, not " + text};
    options.searches.push_back(std::move(search));
  } else if (argument == "--near") {
    auto comma = text.find(',');
    const std::string latitude = text.substr(0, comma);
    const std::string longitude = comma == std::string::npos ? "" : text.substr(comma + 1);
    auto lat = reportOptionDecimal(latitude);
    auto lon = reportOptionDecimal(longitude);
    if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) {
      return OptionsError{"--near wants LATITUDE,LONGITUDE in degrees (such as 59.33,18.07; latitude -90 to 90, "
                          "longitude -180 to 180), not " + text};
    }
    options.near.emplace(latitude, longitude);
  } else if (argument == "--format") {
    if (text != "csv" && text != "pdf") return OptionsError{"--format is csv or pdf, not " + text};
    options.exportFormat = text;
  } else if (argument == "--records") {
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (true) {
      auto comma = text.find(',', start);
      ids.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (ids.back().empty()) return OptionsError{"--records wants record ids separated by commas, not " + text};
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    options.exportRecordIDs.insert(options.exportRecordIDs.end(), ids.begin(), ids.end());
  }
  return std::nullopt;
}

std::optional<OptionsError> finishReportOptions(DemoOptions& options, const std::string& command,
                                                const std::vector<std::string>& positional) {
  using Command = DemoOptions::Command;
  if (options.page && options.command != Command::report) return OptionsError{"--page belongs to the report subcommand"};
  if (options.near && options.command != Command::report) return OptionsError{"--near belongs to the report subcommand"};
  if (!options.searches.empty() && options.command != Command::report && options.command != Command::reportCount) {
    return OptionsError{"--search belongs to the report and report-count subcommands"};
  }
  if ((options.exportFormat || !options.exportRecordIDs.empty()) && options.command != Command::exportReport) {
    return OptionsError{"--format and --records belong to the export subcommand"};
  }
  if (!isReportSubcommand(options.command)) return std::nullopt;

  std::size_t wanted = 3;
  std::string shape = command + " W APP REPORT";
  if (options.command == Command::related) {
    wanted = 4;
    shape += " RECORD";
  } else if (options.command == Command::reportFile) {
    wanted = 5;
    shape += " RECORD FIELD";
  }
  bool blank = false;
  for (const auto& argument : positional) blank = blank || argument.empty();
  if (positional.size() != wanted || blank) {
    return OptionsError{command + " wants " + std::to_string(wanted) + " names that are not empty: " + shape};
  }
  options.appWorkspace = positional[0];
  options.appLinkName = positional[1];
  options.reportLinkName = positional[2];
  if (wanted >= 4) options.recordID = positional[3];
  if (wanted == 5) options.fieldLinkName = positional[4];
  if (options.command == Command::exportReport && !options.exportFormat) {
    return OptionsError{"export wants --format csv or --format pdf"};
  }
  return std::nullopt;
}

}  // namespace omcore::demo
