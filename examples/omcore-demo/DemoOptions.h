#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "omcore/core/Environment.h"

namespace omcore::demo {

/// What the command line asks the demo host to do.
struct DemoOptions {
  enum class Command { workspaces, apps, sections, components, user, notifications, image, tour, phone, country, criteria, htmlFile, formFile, help,
                       report, reportCount, related, exportReport, reportFile };

  Command command = Command::help;
  /// `apps --workspace W`: the workspace whose apps are listed (all workspaces when absent).
  std::optional<std::string> workspace;
  /// `sections W APP`, `components W APP NAME...`: the workspace and the app's link name.
  std::string appWorkspace;
  std::string appLinkName;
  /// `components W APP NAME...`: the component link names, in the order given.
  std::vector<std::string> componentNames;
  /// `notifications --unread`: only the unread ones.
  bool unreadOnly = false;
  /// `notifications --app W/APP`: the app whose context the notifications are asked for.
  std::optional<std::string> notificationAppWorkspace;
  std::optional<std::string> notificationAppLinkName;
  /// `image URL [--out FILE]`: the link to download and where to write its bytes.
  std::string imageURL;
  std::optional<std::filesystem::path> outFile;
  /// `phone NUMBER [--region R]`: the number and the region key to read it for (lower-cased).
  std::string phoneNumber;
  std::optional<std::string> region;
  /// `country TEXT`: a country code or name.
  std::string countryText;
  /// `criteria TEXT`: a choice field's criteria text, rendered at `--now` (local time of `--zone`,
  /// "yyyy-MM-ddTHH:mm:ss"; absent: the clock) in `--zone` (absent: the system's zone), weeks
  /// starting on `--week-start` (1 Sunday to 7 Saturday; absent: Sunday); `--field N=TYPE` gives
  /// field N a kind (number, decimal, date, ...), `--date-format P` the pattern of its dates.
  std::string criteriaText;
  std::optional<std::string> now;
  std::optional<std::string> zone;
  std::optional<int> weekStart;
  std::vector<std::pair<std::string, std::string>> criteriaFieldTypes;
  std::optional<std::string> dateFormat;
  /// `html-file FILE [--font URL] [--tablet] [--pieces]`: a local HTML file run through the HTML
  /// pipeline, with a font style sheet, on a tablet (pivot iframes 650 high), printing its pieces.
  std::filesystem::path htmlFile;
  std::optional<std::string> fontUrl;
  bool tablet = false;
  bool pieces = false;

  /// `form-file META.json [--record RECORD.json] [--access add|edit|bulk-edit] [--set LINK=VALUE]...`: a form-meta reply
  /// (or the meta object alone), an edited record's reply (or the record object alone), and the
  /// mode the form opens in (absent: edit with a record, add without).
  std::filesystem::path formMetaFile;
  std::optional<std::filesystem::path> recordFile;
  std::optional<std::string> formAccess;
  /// `form-file ... --set LINK=VALUE`: values the user enters after the form opened, in order;
  /// each runs the rules that depend on its field. LINK is a main-form field or NAME.PART.
  std::vector<std::pair<std::string, std::string>> formSetValues;

  /// `report W APP REPORT`, `report-count W APP REPORT`, `related W APP REPORT RECORD`,
  /// `export W APP REPORT`, `report-file W APP REPORT RECORD FIELD`: the workspace and app (in
  /// `appWorkspace`, `appLinkName`), the report's link name, the record and the field.
  std::string reportLinkName;
  std::string recordID;
  std::string fieldLinkName;
  /// `report --page N`: the page to show, from 1 (absent: the first).
  std::optional<int> page;
  /// `report`, `report-count` `--search COLUMN=TEXT` (the column contains the text) or
  /// `COLUMN==TEXT` (the column equals it); repeatable, all must hold.
  struct Search {
    std::string column;
    std::string text;
    bool exact = false;
    friend bool operator==(const Search&, const Search&) = default;
  };
  std::vector<Search> searches;
  /// `report --near LAT,LON`: the position a map report is fetched around, as given.
  std::optional<std::pair<std::string, std::string>> near;
  /// `export --format csv|pdf [--records ID,ID...]`: the file's format and the selected records
  /// (none: all records).
  std::optional<std::string> exportFormat;
  std::vector<std::string> exportRecordIDs;

  /// The platform's base URL; absent: a sample platform is started in-process.
  std::optional<std::string> server;
  /// A CA certificate (PEM) to trust besides the system's, for a server with a private CA.
  std::optional<std::filesystem::path> caFile;
  std::string token = "demo-token";
  /// The environment the host selects (stage or development); absent: production.
  std::optional<Environment> environment;
  /// The demo user of that environment (only with `environment`).
  std::optional<std::string> demoUser;
  /// The user's language choice ("om_language"); absent: the server's own language.
  std::optional<std::string> language;
  /// Where the library keeps its files (Documents and Caches); absent: the library's defaults.
  std::optional<std::filesystem::path> dataDirectory;
  /// The in-process sample platform's data folder; absent: the one of the source tree.
  std::optional<std::filesystem::path> sampleData;
  /// Print the returned values as JSON instead of text.
  bool json = false;
  /// Seconds to wait for one answer of the library.
  int timeoutSeconds = 60;

  /// What a host passes to the app-level calls for the selected environment: the environment with
  /// its demo user, or nothing for production.
  std::optional<EnvironmentInfo> environmentInfo() const;
};

/// The command line could not be read; the text says why.
struct OptionsError {
  std::string message;
};

/// Reads the arguments after the program name. Options may come before or after the subcommand.
std::variant<DemoOptions, OptionsError> parseDemoOptions(const std::vector<std::string>& arguments);

/// The report subcommands' options (--page, --search, --near, --format, --records): whether
/// `argument` is one of them, and reading its value into `options` (a reason when it is bad).
bool isReportOption(const std::string& argument);
std::optional<OptionsError> readReportOption(const std::string& argument, const std::optional<std::string>& value,
                                             DemoOptions& options);
/// Once the subcommand is known: the report options that belong to another subcommand are
/// refused, and a report subcommand takes its arguments from `positional`.
std::optional<OptionsError> finishReportOptions(DemoOptions& options, const std::string& command,
                                                const std::vector<std::string>& positional);

/// The usage text.
std::string demoUsage();

}  // namespace omcore::demo
