/*
 * Reads the demo host's command line into a DemoOptions, or into a message saying what is wrong
 * with it, and builds the help texts from the same tables. Each DemoOption carries its own reader,
 * so parseDemoOptions only finds the entry, gathers the words its value takes and lets the reader
 * check and store them. Which subcommand owns an option is checked after the whole line is read,
 * because options may stand before the subcommand's name. The subcommand's takeArguments comes
 * last and receives the remaining words. The option table is built once and then shared by
 * parsing, synopses and usage, so an entry added to it reaches them together.
 */
#include "examples/omcore-demo/DemoOptions.h"

#include <algorithm>

#include <cctype>
#include <algorithm>
#include <charconv>

#include "examples/omcore-demo/DemoCommandTable.h"

namespace omcore::demo {

// An empty name is refused, and callers rely on that: the readers of --save, --row and --file pass
// pieces cut out of a value, and "=x" or ":x" yields an empty piece that has to fail here.
bool isPlainLinkName(const std::string& name) {
  if (name.empty()) return false;
  // The characters are read as unsigned because std::isalnum is undefined for negative values,
  // which a plain char can hold for bytes outside ASCII.
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

namespace {

/// The host of "scheme://host[:port]/...", empty when there is none ("https://", "https:///x",
/// "https://:8443").
std::string urlHost(const std::string& url) {
  const auto start = url.find("://");
  if (start == std::string::npos) return "";
  // The authority ends at the first "/", "?" or "#". When there is none, the count computed from
  // npos is huge and substr cuts it to the rest of the text.
  std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - (start + 3));
  // Drops user information before the host: "user:pw@host:80" becomes "host:80". Without this step
  // the colon inside it would be taken for the port's. An "@" in the path cannot interfere, since
  // the path is already cut off.
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  // A bracketed IPv6 address contains colons, so it is cut at its bracket and not at the first
  // colon: "[::1]:8443" gives "[::1]". With no closing bracket, npos + 1 wraps to 0 and the result
  // is empty, which the caller reports as a missing host.
  if (!authority.empty() && authority.front() == '[') return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

/// A positive whole number written in full, or nothing.
std::optional<int> positiveNumber(const std::string& text) {
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars skips no blanks, takes no "+" and stops at the first character that does not fit,
  // so comparing `end` with the end of the text refuses "12x" and "1.5". A number too large for
  // int comes back as an error, and "0" and "-3" fail the last test.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number <= 0) return std::nullopt;
  return number;
}

using Reader = std::function<std::optional<std::string>(const std::string&, DemoOptions&)>;

/// An option whose value is stored as given; `required` refuses an empty value.
DemoOption textOption(std::string name, std::string value, std::string help, bool global,
                      std::function<void(DemoOptions&, const std::string&)> store, bool nonEmpty = true) {
  // The reader keeps its own copy of the name for its message, because `name` is moved into the
  // table entry below.
  const std::string label = name;
  // The reader outlives this call inside the table, so it owns `store` and the label instead of
  // referring to the parameters. An entry made with `nonEmpty` false, such as --token, --workspace
  // or --client-data, stores an empty word like any other value.
  Reader read = [label, store = std::move(store), nonEmpty](const std::string& text,
                                                            DemoOptions& options) -> std::optional<std::string> {
    if (nonEmpty && text.empty()) return label + " needs a value";
    store(options, text);
    return std::nullopt;
  };
  return DemoOption{std::move(name), std::move(value), std::move(help), global, false, std::move(read)};
}

// The empty value name is what makes an option a flag: the parser then takes no further word and
// calls the reader with an empty string. The entry is never global, so flags that belong to every
// subcommand are written out in globalOptions instead.
DemoOption flagOption(std::string name, std::string help, std::function<void(DemoOptions&)> set) {
  Reader read = [set = std::move(set)](const std::string&, DemoOptions& options) -> std::optional<std::string> {
    set(options);
    return std::nullopt;
  };
  return DemoOption{std::move(name), "", std::move(help), false, false, std::move(read)};
}

std::vector<DemoOption> globalOptions() {
  std::vector<DemoOption> table;
  table.push_back({"--server", "URL", "the platform (default: a sample platform started in-process)", true, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     if (value.empty()) return "--server needs a value";
                     if (value.rfind("https://", 0) != 0 && value.rfind("http://", 0) != 0) {
                       return "--server wants an http:// or https:// URL, not " + value;
                     }
                     if (urlHost(value).empty()) return "--server wants a URL with a host, not " + value;
                     options.server = value;
                     return std::nullopt;
                   }});
  table.push_back(textOption("--ca", "FILE", "trust this CA certificate (PEM) as well as the system's", true,
                             [](DemoOptions& o, const std::string& v) { o.caFile = v; }));
  table.push_back(textOption("--token", "T", "the access token (default: demo-token)", true,
                             [](DemoOptions& o, const std::string& v) { o.token = v; }, false));
  table.push_back({"--env", "E", "select the stage or development environment", true, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     auto environment = environmentFromRawValue(value);
                     // Production is refused although it is a value of Environment, because it is
                     // expressed by leaving the option out: an empty `environment` makes
                     // environmentInfo return nothing.
                     if (!environment || *environment == Environment::production) {
                       return "--env is stage or development, not " + value;
                     }
                     options.environment = environment;
                     return std::nullopt;
                   }});
  // That --env is present cannot be tested by this reader, since it may follow later on the line;
  // parseDemoOptions checks the pair once everything is read.
  table.push_back(textOption("--demo-user", "ID", "the demo user of that environment (needs --env)", true,
                             [](DemoOptions& o, const std::string& v) { o.demoUser = v; }));
  table.push_back(textOption("--language", "CODE", "the user's language choice", true,
                             [](DemoOptions& o, const std::string& v) { o.language = v; }));
  table.push_back(textOption("--data-dir", "DIR",
                             "where the library keeps its files (default: a folder of the demo's own in the "
                             "system's temporary folder; with the in-process platform a new one each run, removed "
                             "at the end)",
                             true, [](DemoOptions& o, const std::string& v) { o.dataDirectory = v; }));
  table.push_back(textOption("--sample-data", "DIR", "data of the in-process sample platform", true,
                             [](DemoOptions& o, const std::string& v) { o.sampleData = v; }));
  table.push_back({"--timeout", "S", "seconds to wait for each answer (default: 60)", true, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     auto seconds = positiveNumber(value);
                     if (!seconds) return "--timeout wants a positive number of seconds, not " + value;
                     options.timeoutSeconds = *seconds;
                     return std::nullopt;
                   }});
  table.push_back({"--offline", "",
                   "tell the library there is no network: nothing is sent where it has an offline way (report "
                   "reads the list report saved offline, offline add opens the stored form)",
                   true, false, [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.offline = true;
                     return std::nullopt;
                   }});
  table.push_back({"--json", "", "print the returned values, and errors, as JSON", true, false,
                   [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.json = true;
                     return std::nullopt;
                   }});
  table.push_back({"--trace", "",
                   "also print what the library calls back (form screen calls and their queues) and the raw "
                   "names and codes behind the words",
                   true, false, [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.trace = true;
                     return std::nullopt;
                   }});
  table.push_back({"--verbose", "",
                   "print the library's warnings as they come (without it they are printed only when the command "
                   "fails, and with --json not at all); with --json also the lines about the run (Platform:, "
                   "Library data:)",
                   true, false, [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.verbose = true;
                     return std::nullopt;
                   }});
  table.push_back({"--default-subcommand", "NAME", "run NAME when the command line names no subcommand", true, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     // The name is looked up as soon as the option is read, so an unknown one is
                     // an error even when the line names a subcommand and the default would not be
                     // used.
                     if (!findDemoSubcommand(value)) return "--default-subcommand wants a subcommand, not " + value;
                     options.defaultCommand = value;
                     return std::nullopt;
                   }});
  return table;
}

std::vector<DemoOption> subcommandOptions() {
  std::vector<DemoOption> table;
  DemoOption save{"--save", "W APP NAME", "", false, true,
                  [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                    std::vector<std::string> words;
                    std::size_t start = 0;
                    // Splits the value at the NUL characters the parser put between the words:
                    // with the words ops, tasks and Bug, the loop adds the first two and the line
                    // after it adds the rest, Bug. An empty word is kept as an empty entry and
                    // refused by the name check below.
                    for (std::size_t end; (end = value.find('\0', start)) != std::string::npos; start = end + 1) {
                      words.push_back(value.substr(start, end - start));
                    }
                    words.push_back(value.substr(start));
                    for (const auto& word : words) {
                      if (!isPlainLinkName(word)) {
                        return "--save wants a workspace, an app and a component link name (letters, digits, _ "
                               "and -), not \"" + word + "\"";
                      }
                    }
                    // The three at() calls depend on `valueCount` being 3: the parser joins
                    // exactly that many words with two NULs, so the split gives back three. Each
                    // further --save appends, which keeps the order of the command line.
                    options.offlineSaves.push_back({words.at(0), words.at(1), words.at(2)});
                    return std::nullopt;
                  }};
  // Makes the parser take three words, and report "needs W APP NAME" when fewer remain. It has to
  // match the number of words the reader above uses.
  save.valueCount = 3;
  table.push_back(std::move(save));
  table.push_back(textOption("--workspace", "W", "", false,
                             [](DemoOptions& o, const std::string& v) { o.workspace = v; }, false));
  table.push_back(flagOption("--unread", "", [](DemoOptions& o) { o.unreadOnly = true; }));
  table.push_back({"--app", "W/APP", "", false, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     auto slash = value.find('/');
                     // Exactly one slash with text on both sides is accepted: "ops/tasks" is split
                     // into "ops" and "tasks", while "/tasks", "ops/" and "ops/tasks/x" are
                     // refused.
                     if (slash == std::string::npos || slash == 0 || slash + 1 == value.size() ||
                         value.find('/', slash + 1) != std::string::npos) {
                       return "--app wants WORKSPACE/APP, not " + value;
                     }
                     options.notificationAppWorkspace = value.substr(0, slash);
                     options.notificationAppLinkName = value.substr(slash + 1);
                     return std::nullopt;
                   }});
  table.push_back(textOption("--out", "FILE", "", false, [](DemoOptions& o, const std::string& v) { o.outFile = v; }));
  table.push_back(textOption("--region", "R", "", false, [](DemoOptions& o, const std::string& v) {
    // Region keys are lower case; the demo takes either case.
    std::string region = v;
    // Only the letters A to Z are changed, independently of the locale, so "US" is stored as "us"
    // and other bytes stay as typed.
    for (char& c : region) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    o.region = region;
  }));
  table.push_back(textOption("--now", "T", "", false, [](DemoOptions& o, const std::string& v) { o.now = v; }));
  table.push_back(textOption("--zone", "Z", "", false, [](DemoOptions& o, const std::string& v) { o.zone = v; }));
  table.push_back({"--week-start", "D", "", false, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     auto weekday = positiveNumber(value);
                     // positiveNumber has already refused 0 and anything that is not a whole
                     // number, so only the upper bound is left to test.
                     if (!weekday || *weekday > 7) {
                       return "--week-start wants a weekday from 1 (Sunday) to 7 (Saturday), not " + value;
                     }
                     options.weekStart = *weekday;
                     return std::nullopt;
                   }});
  table.push_back({"--field", "N=TYPE", "", false, true,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     auto equals = value.find('=');
                     // Both sides must be present. The text is split at the first "=", so
                     // "12=number" gives field "12" and kind "number". The kind itself is not
                     // checked here.
                     if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
                       return "--field wants NAME=TYPE (such as 12=number), not " + value;
                     }
                     options.criteriaFieldTypes.emplace_back(value.substr(0, equals), value.substr(equals + 1));
                     return std::nullopt;
                   }});
  table.push_back(textOption("--date-format", "P", "", false,
                             [](DemoOptions& o, const std::string& v) { o.dateFormat = v; }));
  table.push_back(textOption("--font", "URL", "", false, [](DemoOptions& o, const std::string& v) { o.fontUrl = v; }));
  table.push_back(flagOption("--tablet", "", [](DemoOptions& o) { o.tablet = true; }));
  table.push_back(flagOption("--pieces", "", [](DemoOptions& o) { o.pieces = true; }));
  table.push_back(textOption("--query", "Q", "", false, [](DemoOptions& o, const std::string& v) { o.pageQuery = v; }));
  table.push_back(flagOption("--cached", "", [](DemoOptions& o) { o.pageFromCache = true; }));
  table.push_back(textOption("--record", "RECORD", "", false,
                             [](DemoOptions& o, const std::string& v) { o.recordFile = v; }));
  table.push_back({"--access", "add|edit|bulk-edit", "", false, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     if (value != "add" && value != "edit" && value != "bulk-edit") {
                       return "--access is add, edit or bulk-edit, not " + value;
                     }
                     options.formAccess = value;
                     return std::nullopt;
                   }});
  table.push_back({"--set", "LINK=VALUE", "", false, true,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     const auto equals = value.find('=');
                     // Unlike --field, an empty right side is accepted: "Status=" enters an empty
                     // value. Only the first "=" separates, so "Note=a=b" enters "a=b" into Note.
                     if (equals == std::string::npos || equals == 0) {
                       return "--set wants LINK=VALUE (such as Status=done), not " + value;
                     }
                     options.formSetValues.emplace_back(value.substr(0, equals), value.substr(equals + 1));
                     return std::nullopt;
                   }});
  table.push_back(textOption("--report", "R", "", false, [](DemoOptions& o, const std::string& v) { o.formReport = v; }));
  table.push_back({"--bulk-edit", "ID,ID...", "", false, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     // Empties the list first, so a second --bulk-edit replaces the ids of an
                     // earlier one instead of adding to them.
                     options.bulkEditRecordIDs.clear();
                     std::size_t from = 0;
                     // Takes one id per round up to the next comma; the round that finds no comma
                     // takes the rest and ends the loop. "7,8" gives "7" and "8". An empty piece
                     // is refused, which covers an empty value, "7,,8" and the trailing comma in
                     // "7,", where the last round starts at the end of the text.
                     while (true) {
                       const auto comma = value.find(',', from);
                       const std::string id = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                       if (id.empty()) return "--bulk-edit wants record ids separated by commas, not " + value;
                       options.bulkEditRecordIDs.push_back(id);
                       if (comma == std::string::npos) break;
                       from = comma + 1;
                     }
                     return std::nullopt;
                   }});
  table.push_back(textOption("--client-data", "TEXT", "", false,
                             [](DemoOptions& o, const std::string& v) { o.snapshotClientData = v; }, false));
  table.push_back({"--damage", "", "", false, false,
                   [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.snapshotDamage = true;
                     return std::nullopt;
                   }});
  table.push_back({"--open", "ID", "", false, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     const auto id = positiveNumber(value);
                     if (!id) return "--open wants a draft id (a positive number), not " + value;
                     options.draftOpenID = *id;
                     return std::nullopt;
                   }});
  table.push_back(textOption("--lookup", "FIELD", "", false,
                             [](DemoOptions& o, const std::string& v) { o.formLookupField = v; }));
  table.push_back({"--submit", "", "", false, false,
                   [](const std::string&, DemoOptions& options) -> std::optional<std::string> {
                     options.formSubmit = true;
                     return std::nullopt;
                   }});
  table.push_back(textOption("--click", "BUTTON", "", false,
                             [](DemoOptions& o, const std::string& v) { o.formClickButton = v; }));
  table.push_back(textOption("--add-row", "SUB", "", false,
                             [](DemoOptions& o, const std::string& v) { o.formAddRow = v; }));
  table.push_back({"--delete-row", "SUB:N", "", false, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     // Searches from the right so that only the last colon separates the row
                     // number: "A:B:2" means row 2 of "A:B".
                     const auto colon = value.rfind(':');
                     std::int64_t row = 0;
                     const char* end = value.data() + value.size();
                     // The order matters: the colon must be known to exist before the number after
                     // it is read. Comparing the returned pointer with `end` refuses "Parts:1x".
                     // For a number too large for the type, from_chars consumes the digits but
                     // leaves `row` at 0, so the test for a row below 1 refuses it, and a missing
                     // number such as "Parts:" is refused as well.
                     if (colon == std::string::npos || colon == 0 ||
                         std::from_chars(value.data() + colon + 1, end, row).ptr != end || colon + 1 == value.size() ||
                         row < 1) {
                       return "--delete-row wants SUB:N with N a row number from 1 (such as Parts:1), not " + value;
                     }
                     options.formDeleteRow.emplace(value.substr(0, colon), row);
                     return std::nullopt;
                   }});
  table.push_back({"--row", "SUB:LINK=VALUE,...", "", false, true,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     const std::string shape = "--row wants SUB:LINK=VALUE,LINK=VALUE... with link names (letters, "
                                               "digits, _ and -), such as Checks:Item=Door,Passed=true, not " + value;
                     // The first colon ends the subform's name, so later ones belong to the cells:
                     // "Checks:Time=10:30" has the cell Time with the value "10:30".
                     const auto colon = value.find(':');
                     if (colon == std::string::npos || !isPlainLinkName(value.substr(0, colon))) return shape;
                     DemoOptions::OfflineRow row{value.substr(0, colon), {}};
                     std::size_t from = colon + 1;
                     // Each round reads one cell up to the next comma, so a value cannot contain a
                     // comma itself. "Checks:Item=Door,Passed=true" gives the cells Item with
                     // "Door" and Passed with "true". A value may be empty or contain "=", but a
                     // piece without "=" or with a bad link name refuses the whole option.
                     while (true) {
                       const auto comma = value.find(',', from);
                       const std::string cell = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                       const auto equals = cell.find('=');
                       if (equals == std::string::npos || !isPlainLinkName(cell.substr(0, equals))) return shape;
                       row.cells.emplace_back(cell.substr(0, equals), cell.substr(equals + 1));
                       if (comma == std::string::npos) break;
                       from = comma + 1;
                     }
                     // The row is added only after its last cell has been read, so a refused --row
                     // leaves no partial row in the options.
                     options.offlineRows.push_back(std::move(row));
                     return std::nullopt;
                   }});
  table.push_back({"--file", "LINK=PATH", "", false, true,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     const auto equals = value.find('=');
                     // A link name and a path are both required, but whether the file exists is
                     // not looked at here. The path starts after the first "=", so it may contain
                     // further ones.
                     if (equals == std::string::npos || !isPlainLinkName(value.substr(0, equals)) ||
                         equals + 1 == value.size()) {
                       return "--file wants LINK=PATH with a link name (letters, digits, _ and -) and a file, such as "
                              "Photo=site.png, not " + value;
                     }
                     options.offlineFiles.emplace_back(value.substr(0, equals), value.substr(equals + 1));
                     return std::nullopt;
                   }});
  table.push_back({"--body", "submit|script", "", false, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     if (value != "submit" && value != "script") return "--body is submit or script, not " + value;
                     options.formBody = value;
                     return std::nullopt;
                   }});
  table.push_back(textOption("--reply", "REPLY.json", "", false,
                             [](DemoOptions& o, const std::string& v) { o.formReplyFile = v; }));
  table.push_back(textOption("--draft", "REPLY.json", "", false,
                             [](DemoOptions& o, const std::string& v) { o.formDraftFile = v; }));
  table.push_back({"--run", "on-load|on-user-input:LINK|button", "", false, false,
                   [](const std::string& value, DemoOptions& options) -> std::optional<std::string> {
                     // "on-user-input:" is 14 characters long, so a longer text has at least one
                     // character of LINK after the colon. The bare prefix is refused with the
                     // message below.
                     const bool userInput = value.rfind("on-user-input:", 0) == 0 && value.size() > 14;
                     if (value != "on-load" && value != "button" && !userInput) {
                       return "--run is on-load, on-user-input:LINK or button, not " + value;
                     }
                     options.formReplyRun = value;
                     return std::nullopt;
                   }});
  return table;
}

/// "a", "a and b", "a, b and c".
std::string listedNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before each name but the first, and the last one gets " and ". With two
    // names the second is also the last, so no comma appears.
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

/// "--page belongs to the report subcommand", "--out belongs to the image, export and report-file
/// subcommands": the subcommands whose entries list the option.
std::string belongsTo(const std::string& option) {
  // Collects the owners from the subcommand table, so the message follows that table without a
  // list of its own. parseDemoOptions asks for it when a non-global option was given to a
  // subcommand that does not list it.
  std::vector<std::string> owners;
  for (const auto& subcommand : demoSubcommands()) {
    for (const auto& own : subcommand.options) {
      if (own.name == option) owners.push_back(subcommand.name);
    }
  }
  return option + " belongs to the " + listedNames(owners) + (owners.size() == 1 ? " subcommand" : " subcommands");
}

/// `text` wrapped into lines of at most `width` characters, each after `indent` blanks; the first
/// line's indent is left to the caller.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width) {
  std::string result;
  // `column` counts the indent too, so `width` limits the whole line and not just the text after
  // the blanks. It starts at `indent` because the caller has already brought the first line that
  // far.
  std::size_t column = indent;
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    auto end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    // Several blanks in a row produce empty words, which are dropped here, so they shrink to a
    // single blank in the output.
    if (word.empty()) continue;
    // The 1 stands for the blank before the word. With indent 21 and width 100, a line that has
    // reached column 95 still takes a word of four letters (95 + 1 + 4 = 100) but not one of five.
    // Words are never split, so one longer than the line runs past the width on a line of its own.
    if (!first && column + 1 + word.size() > width) {
      result += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      result += ' ';
      ++column;
    }
    result += word;
    column += word.size();
    first = false;
  }
  return result;
}

/// "  NAME VALUE" padded to `column`, then `text` wrapped; a name too long for the column stands on
/// its own line.
std::string usageEntry(const std::string& name, const std::string& text, std::size_t column) {
  constexpr std::size_t kWidth = 100;
  std::string entry = "  " + name;
  // At least two blanks must separate the name from its text. For column 21, "  --server URL" has
  // 14 characters and is padded with 7 blanks, while "  --default-subcommand NAME" has 27 and
  // pushes its text to the next line.
  if (entry.size() + 2 <= column) {
    entry += std::string(column - entry.size(), ' ');
  } else {
    entry += "\n" + std::string(column, ' ');
  }
  return entry + wrapped(text, column, kWidth) + "\n";
}

}  // namespace

std::string DemoSubcommand::synopsis() const {
  std::string text = name;
  if (!arguments.empty()) text += " " + arguments;
  for (const auto& own : options) {
    // The lookup may find nothing, so the entry is tested before each use; such an option is shown
    // with just what the subcommand's own entry says.
    const DemoOption* option = findDemoOption(own.name);
    std::string shown = own.name;
    // The subcommand's entry may name the value in its own way, and that wins over the name in the
    // option table.
    if (!own.value.empty()) {
      shown += " " + own.value;
    } else if (option && !option->value.empty()) {
      shown += " " + option->value;
    }
    if (!own.required) shown = "[" + shown + "]";
    // The dots are added after the brackets, giving "[--set LINK=VALUE]...". A subcommand that
    // takes a repeatable option once shows it without them, in line with the check in
    // parseDemoOptions.
    if (option && option->repeatable && !own.once) shown += "...";
    text += " " + shown;
  }
  return text;
}

const std::vector<DemoOption>& demoOptionTable() {
  // Built on the first call and not changed afterwards, so the pointers findDemoOption hands out
  // stay valid until the program ends. The functions that supply the entries must not look up
  // options while this runs, since that would re-enter the initialisation of the same static.
  // Readers may do so, as they run later.
  static const std::vector<DemoOption> table = [] {
    std::vector<DemoOption> all = globalOptions();
    for (auto& option : subcommandOptions()) all.push_back(std::move(option));
    for (auto& option : reportOptionTable()) all.push_back(std::move(option));
    for (auto& option : approvalOptionTable()) all.push_back(std::move(option));
    for (auto& option : commentOptionTable()) all.push_back(std::move(option));
    for (auto& option : connectionOptionTable()) all.push_back(std::move(option));
    for (auto& option : mediaOptionTable()) all.push_back(std::move(option));
    return all;
  }();
  return table;
}

// Returns null for an unknown name. The search runs in table order and stops at the first match,
// so if two entries shared a name, the later one would never be reached.
const DemoOption* findDemoOption(std::string_view name) {
  for (const auto& option : demoOptionTable()) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const DemoSubcommand* findDemoSubcommand(std::string_view name) {
  for (const auto& subcommand : demoSubcommands()) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

namespace {

/// An argument beyond those the subcommand's synopsis names, when the synopsis takes a fixed number
/// of them ("W APP FORM", not "W APP NAME..." or "[NAME]"): said as the extra one, not as one
/// missing.
std::optional<std::string> extraArgument(const DemoSubcommand& subcommand, const std::vector<std::string>& positional) {
  const std::string& synopsis = subcommand.arguments;
  if (synopsis.empty() || synopsis.find("...") != std::string::npos || synopsis.find('[') != std::string::npos) {
    return std::nullopt;
  }
  // The words of the synopsis are counted by the single blanks between them: "W APP FORM" has two
  // blanks and so takes 3 arguments, and a fourth, `positional[3]`, is reported. Having too few is
  // not judged here but left to takeArguments.
  const auto taken = static_cast<std::size_t>(std::count(synopsis.begin(), synopsis.end(), ' ') + 1);
  if (positional.size() <= taken) return std::nullopt;
  return subcommand.name + " takes " + synopsis + "; " + positional[taken] + " is an extra argument";
}

/// The subcommand a command line with --help names: its first word that is neither an option nor
/// an option's value, when that word is a subcommand ("help form --help" names form, "help --help"
/// help itself).
std::optional<std::string> helpedSubcommand(const std::vector<std::string>& arguments) {
  bool help = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The same test as in parseDemoOptions, so both agree on what is an option; a lone "-" counts
    // as a word.
    if (argument.size() > 1 && argument[0] == '-') {
      const DemoOption* option = findDemoOption(argument);
      // Steps over the option's value, so that in "--token form --help" the word "form" is not
      // taken for a subcommand. An unknown option is skipped alone, and a step past the end simply
      // ends the loop.
      if (option && !option->value.empty()) i += option->valueCount;
      continue;
    }
    // Only the first "help" is stepped over, since it may be followed by the name that is wanted.
    // A second one goes on to the lookup like any other word.
    if (argument == "help" && !help) {
      help = true;
      continue;
    }
    if (findDemoSubcommand(argument)) return argument;
    // The first real word decides. If it is no subcommand, the search does not go on to later
    // words, and the whole usage is printed.
    return std::nullopt;
  }
  return help ? std::optional<std::string>("help") : std::nullopt;
}

}  // namespace

std::variant<DemoOptions, OptionsError> parseDemoOptions(const std::vector<std::string>& arguments) {
  DemoOptions options;
  std::optional<std::string> command;
  std::vector<std::string> positional;
  std::vector<std::string> given;  // the options of the command line, in order

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Help ends the reading at once, without the checks further down, but an error earlier on the
    // line has already been returned by then. A "--help" standing where an option expects its
    // value is consumed as that value and does not arrive here.
    if (argument == "--help" || argument == "-h") {
      // The help of the subcommand the line names, if it names one; else the whole usage.
      options.command = "help";
      // Gets the complete list and not just the part read so far, because the subcommand may come
      // after --help.
      options.helpFor = helpedSubcommand(arguments);
      return options;
    }
    if (argument.size() > 1 && argument[0] == '-') {
      const DemoOption* option = findDemoOption(argument);
      if (!option) return OptionsError{"unknown option " + argument};
      std::string value;
      if (!option->value.empty()) {
        // The value's last word is at i + valueCount, which must be a valid index. In
        // "offline-forms --save W APP" the option is at 1 of 4 words, and 1 + 3 = 4 is past the
        // end, so the line is refused before any word is read.
        if (i + option->valueCount >= arguments.size()) {
          return OptionsError{argument + (option->valueCount == 1 ? " needs a value" : " needs " + option->value)};
        }
        // Advances `i` past the words it takes, so the outer loop does not see them again, and
        // words that begin with "-" can serve as values.
        for (std::size_t word = 0; word < option->valueCount; ++word) {
          if (word > 0) value += '\0';
          value += arguments[++i];
        }
      }
      // Readers run in the order of the command line, so for options that store a single value the
      // last one given wins, while repeatable ones collect. The first problem ends the parsing.
      if (auto problem = option->read(value, options)) return OptionsError{*problem};
      given.push_back(argument);
    } else if (!command) {
      command = argument;
    } else {
      positional.push_back(argument);
    }
  }

  // Applied after the loop, so a subcommand named anywhere on the line wins over the default. The
  // first free word is always taken as the subcommand: the default cannot be combined with
  // arguments of its own.
  if (!command) command = options.defaultCommand;
  if (!command) return OptionsError{"no subcommand given"};
  const DemoSubcommand* subcommand = findDemoSubcommand(*command);
  if (!subcommand) return OptionsError{"unknown subcommand " + *command};
  options.command = subcommand->name;

  // `given` holds only names found in the table during the first loop, so this lookup cannot fail
  // and the pointer is used untested. A repeated option appears there once per use, which is what
  // the count below relies on.
  for (const auto& name : given) {
    const DemoOption* option = findDemoOption(name);
    if (option->global) continue;
    bool own = false;
    for (const auto& listed : subcommand->options) {
      if (listed.name != name) continue;
      own = true;
      // An option may be repeatable in general but limited to one use by this subcommand. A repeat
      // is refused here, because its reader has already accepted both.
      if (listed.once && std::count(given.begin(), given.end(), name) > 1) {
        return OptionsError{subcommand->name + " takes " + name + " once"};
      }
    }
    if (!own) return OptionsError{belongsTo(name)};
  }
  // Production has no demo users: a host offers the choice only once an environment is selected.
  if (options.demoUser && !options.environment) return OptionsError{"--demo-user needs --env"};
  // These combinations are checked after ownership, so an option that does not fit the subcommand
  // is reported as that first.
  if (options.formReplyRun && !options.formReplyFile) return OptionsError{"--run needs --reply"};
  if (options.formReplyFile && options.formBody) return OptionsError{"--reply and --body exclude each other"};
  if (options.formDraftFile && (options.formBody || options.formReplyFile)) {
    return OptionsError{"--draft excludes --body and --reply"};
  }
  // Runs before takeArguments so that a surplus word is named as the extra one. takeArguments then
  // checks the words and stores them in `options`, as the last step that can still refuse the
  // line.
  if (auto problem = extraArgument(*subcommand, positional)) return OptionsError{*problem};
  if (auto problem = subcommand->takeArguments(positional, options)) return OptionsError{*problem};
  return options;
}

std::optional<EnvironmentInfo> DemoOptions::environmentInfo() const {
  // Without a selected environment there is nothing to pass on, and parseDemoOptions has refused a
  // demo user in that case. With one, the demo user may still be absent.
  if (!environment) return std::nullopt;
  return EnvironmentInfo{*environment, demoUser};
}

std::string demoSubcommandUsage(const std::string& name) {
  const DemoSubcommand* subcommand = findDemoSubcommand(name);
  // An unknown name gets the whole usage instead of an error.
  if (!subcommand) return demoUsage();
  std::string text = "usage: omcore-demo [options] " + subcommand->synopsis() + "\n\n" +
                     wrapped(subcommand->description, 0, 100) + "\n";
  std::string own;
  for (const auto& listed : subcommand->options) {
    const DemoOption* option = findDemoOption(listed.name);
    // An option with an empty help text appears in the synopsis alone, as those from
    // subcommandOptions do; the description of the subcommand has to explain them. If none has a
    // help text, the "its options" heading is left out as well.
    if (!option || option->help.empty()) continue;
    own += usageEntry(option->name + (option->value.empty() ? "" : " " + option->value), option->help, 21);
  }
  if (!own.empty()) text += "\nits options:\n" + own;
  return text + "\nthe options of every subcommand: omcore-demo --help\n";
}

std::string demoUsage() {
  std::string text = "usage: omcore-demo [options] <subcommand> [arguments]\n\nsubcommands:\n";
  // With the text at column 30, a synopsis of up to 26 characters shares its line with the
  // description (2 blanks before it and at least 2 after); a longer one stands above it.
  for (const auto& subcommand : demoSubcommands()) text += usageEntry(subcommand.synopsis(), subcommand.description, 30);
  text += "\noptions of every subcommand:\n";
  for (const auto& option : demoOptionTable()) {
    // Only global options are listed here. The others are shown through the synopses of the
    // subcommands that take them.
    if (option.global) text += usageEntry(option.name + (option.value.empty() ? "" : " " + option.value), option.help, 21);
  }
  return text;
}

}  // namespace omcore::demo
