#include "examples/omcore-demo/DemoOptions.h"

#include <charconv>
#include <map>

namespace omcore::demo {
namespace {

const std::map<std::string, DemoOptions::Command>& commands() {
  static const std::map<std::string, DemoOptions::Command> table{
      {"workspaces", DemoOptions::Command::workspaces}, {"apps", DemoOptions::Command::apps},
      {"sections", DemoOptions::Command::sections},     {"components", DemoOptions::Command::components},
      {"user", DemoOptions::Command::user},             {"notifications", DemoOptions::Command::notifications},
      {"image", DemoOptions::Command::image},           {"tour", DemoOptions::Command::tour},
      {"phone", DemoOptions::Command::phone},           {"country", DemoOptions::Command::country},
      {"criteria", DemoOptions::Command::criteria}, {"html-file", DemoOptions::Command::htmlFile},
      {"form-file", DemoOptions::Command::formFile},
      {"report", DemoOptions::Command::report}, {"report-count", DemoOptions::Command::reportCount},
      {"related", DemoOptions::Command::related}, {"export", DemoOptions::Command::exportReport},
      {"report-file", DemoOptions::Command::reportFile},
      {"help", DemoOptions::Command::help},
  };
  return table;
}

/// The host of "scheme://host[:port]/...", empty when there is none ("https://", "https:///x",
/// "https://:8443").
std::string urlHost(const std::string& url) {
  const auto start = url.find("://");
  if (start == std::string::npos) return "";
  std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - (start + 3));
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority.front() == '[') return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace

std::variant<DemoOptions, OptionsError> parseDemoOptions(const std::vector<std::string>& arguments) {
  DemoOptions options;
  std::optional<std::string> command;
  std::vector<std::string> positional;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    auto needsValue = [&] { return OptionsError{argument + " needs a value"}; };

    if (argument == "--json") {
      options.json = true;
    } else if (argument == "--help" || argument == "-h") {
      options.command = DemoOptions::Command::help;
      return options;
    } else if (argument == "--server") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      if (value->rfind("https://", 0) != 0 && value->rfind("http://", 0) != 0) {
        return OptionsError{"--server wants an http:// or https:// URL, not " + *value};
      }
      if (urlHost(*value).empty()) return OptionsError{"--server wants a URL with a host, not " + *value};
      options.server = *value;
    } else if (argument == "--ca") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      options.caFile = *value;
    } else if (argument == "--token") {
      auto value = next();
      if (!value) return needsValue();
      options.token = *value;
    } else if (argument == "--env") {
      auto value = next();
      if (!value) return needsValue();
      auto environment = environmentFromRawValue(*value);
      if (!environment || *environment == Environment::production) {
        return OptionsError{"--env is stage or development, not " + *value};
      }
      options.environment = environment;
    } else if (argument == "--demo-user") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      options.demoUser = *value;
    } else if (argument == "--language") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      options.language = *value;
    } else if (argument == "--data-dir") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      options.dataDirectory = *value;
    } else if (argument == "--sample-data") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      options.sampleData = *value;
    } else if (argument == "--workspace") {
      auto value = next();
      if (!value) return needsValue();
      options.workspace = *value;
    } else if (argument == "--unread") {
      options.unreadOnly = true;
    } else if (argument == "--app") {
      auto value = next();
      if (!value) return needsValue();
      auto slash = value->find('/');
      if (slash == std::string::npos || slash == 0 || slash + 1 == value->size() ||
          value->find('/', slash + 1) != std::string::npos) {
        return OptionsError{"--app wants WORKSPACE/APP, not " + *value};
      }
      options.notificationAppWorkspace = value->substr(0, slash);
      options.notificationAppLinkName = value->substr(slash + 1);
    } else if (argument == "--region") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      // Region keys are lower case; the demo takes either case.
      std::string region = *value;
      for (char& c : region) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      options.region = region;
    } else if (argument == "--out") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      options.outFile = *value;
    } else if (argument == "--now" || argument == "--zone" || argument == "--date-format") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      (argument == "--now" ? options.now : argument == "--zone" ? options.zone : options.dateFormat) = *value;
    } else if (argument == "--week-start") {
      auto value = next();
      if (!value) return needsValue();
      int weekday = 0;
      auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), weekday);
      if (error != std::errc() || end != value->data() + value->size() || weekday < 1 || weekday > 7) {
        return OptionsError{"--week-start wants a weekday from 1 (Sunday) to 7 (Saturday), not " + *value};
      }
      options.weekStart = weekday;
    } else if (argument == "--field") {
      auto value = next();
      if (!value) return needsValue();
      auto equals = value->find('=');
      if (equals == std::string::npos || equals == 0 || equals + 1 == value->size()) {
        return OptionsError{"--field wants NAME=TYPE (such as 12=number), not " + *value};
      }
      options.criteriaFieldTypes.emplace_back(value->substr(0, equals), value->substr(equals + 1));
    } else if (argument == "--font") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      options.fontUrl = *value;
    } else if (argument == "--tablet") {
      options.tablet = true;
    } else if (argument == "--pieces") {
      options.pieces = true;
    } else if (argument == "--record") {
      auto value = next();
      if (!value || value->empty()) return needsValue();
      options.recordFile = *value;
    } else if (argument == "--access") {
      auto value = next();
      if (!value) return needsValue();
      if (*value != "add" && *value != "edit" && *value != "bulk-edit") {
        return OptionsError{"--access is add, edit or bulk-edit, not " + *value};
      }
      options.formAccess = *value;
    } else if (argument == "--set") {
      auto value = next();
      if (!value) return needsValue();
      const auto equals = value->find('=');
      if (equals == std::string::npos || equals == 0) {
        return OptionsError{"--set wants LINK=VALUE (such as Status=done), not " + *value};
      }
      options.formSetValues.emplace_back(value->substr(0, equals), value->substr(equals + 1));
    } else if (argument == "--timeout") {
      auto value = next();
      if (!value) return needsValue();
      int seconds = 0;
      auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
      if (error != std::errc() || end != value->data() + value->size() || seconds <= 0) {
        return OptionsError{"--timeout wants a positive number of seconds, not " + *value};
      }
      options.timeoutSeconds = seconds;
    } else if (isReportOption(argument)) {
      if (auto problem = readReportOption(argument, next(), options)) return *problem;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return OptionsError{"unknown option " + argument};
    } else if (!command) {
      command = argument;
    } else {
      positional.push_back(argument);
    }
  }

  if (!command) return OptionsError{"no subcommand given"};
  auto found = commands().find(*command);
  if (found == commands().end()) return OptionsError{"unknown subcommand " + *command};
  options.command = found->second;

  // Production has no demo users: a host offers the choice only once an environment is selected.
  if (options.demoUser && !options.environment) return OptionsError{"--demo-user needs --env"};
  if (options.workspace && options.command != DemoOptions::Command::apps) {
    return OptionsError{"--workspace belongs to the apps subcommand"};
  }
  const bool notifications = options.command == DemoOptions::Command::notifications;
  if (options.unreadOnly && !notifications) return OptionsError{"--unread belongs to the notifications subcommand"};
  if (options.notificationAppWorkspace && !notifications) {
    return OptionsError{"--app belongs to the notifications subcommand"};
  }
  if (options.outFile && options.command != DemoOptions::Command::image &&
      options.command != DemoOptions::Command::exportReport && options.command != DemoOptions::Command::reportFile) {
    return OptionsError{"--out belongs to the image, export and report-file subcommands"};
  }
  if (options.region && options.command != DemoOptions::Command::phone) {
    return OptionsError{"--region belongs to the phone subcommand"};
  }
  if ((options.recordFile || options.formAccess) && options.command != DemoOptions::Command::formFile) {
    return OptionsError{"--record and --access belong to the form-file subcommand"};
  }
  if (!options.formSetValues.empty() && options.command != DemoOptions::Command::formFile) {
    return OptionsError{"--set belongs to the form-file subcommand"};
  }
  const bool criteria = options.command == DemoOptions::Command::criteria;
  if (!criteria && (options.now || options.zone || options.weekStart || options.dateFormat || !options.criteriaFieldTypes.empty())) {
    return OptionsError{"--now, --zone, --week-start, --field and --date-format belong to the criteria subcommand"};
  }
  if (options.command != DemoOptions::Command::htmlFile && (options.fontUrl || options.tablet || options.pieces)) {
    return OptionsError{"--font, --tablet and --pieces belong to the html-file subcommand"};
  }
  if (auto problem = finishReportOptions(options, *command, positional)) return *problem;
  switch (options.command) {
    case DemoOptions::Command::report:
    case DemoOptions::Command::reportCount:
    case DemoOptions::Command::related:
    case DemoOptions::Command::exportReport:
    case DemoOptions::Command::reportFile: break;  // finishReportOptions took their arguments
    case DemoOptions::Command::workspaces:
    case DemoOptions::Command::apps:
    case DemoOptions::Command::user:
    case DemoOptions::Command::notifications:
    case DemoOptions::Command::tour:
    case DemoOptions::Command::help:
      if (!positional.empty()) return OptionsError{*command + " takes no arguments, got " + positional.front()};
      break;
    case DemoOptions::Command::sections:
      if (positional.size() != 2) return OptionsError{"sections wants a workspace and an app: sections W APP"};
      options.appWorkspace = positional[0];
      options.appLinkName = positional[1];
      break;
    case DemoOptions::Command::components:
      if (positional.size() < 3) {
        return OptionsError{"components wants a workspace, an app and at least one name: components W APP NAME..."};
      }
      options.appWorkspace = positional[0];
      options.appLinkName = positional[1];
      options.componentNames.assign(positional.begin() + 2, positional.end());
      break;
    case DemoOptions::Command::image:
      if (positional.size() != 1) return OptionsError{"image wants one link: image URL [--out FILE]"};
      options.imageURL = positional[0];
      break;
    case DemoOptions::Command::phone:
      if (positional.size() != 1) return OptionsError{"phone wants one number (quote it if it has blanks): phone NUMBER [--region R]"};
      options.phoneNumber = positional[0];
      break;
    case DemoOptions::Command::country:
      if (positional.size() != 1) return OptionsError{"country wants one code or name (quote it if it has blanks): country TEXT"};
      options.countryText = positional[0];
      break;
    case DemoOptions::Command::criteria:
      if (positional.size() != 1) return OptionsError{"criteria wants one text (quote it): criteria TEXT"};
      options.criteriaText = positional[0];
      break;
    case DemoOptions::Command::htmlFile:
      if (positional.size() != 1) return OptionsError{"html-file wants one file: html-file FILE [--font URL] [--tablet] [--pieces]"};
      options.htmlFile = positional[0];
      break;
    case DemoOptions::Command::formFile:
      if (positional.size() != 1) {
        return OptionsError{"form-file wants one form-meta file: form-file META.json [--record RECORD.json] "
                            "[--access add|edit|bulk-edit] [--set LINK=VALUE]..."};
      }
      options.formMetaFile = positional[0];
      break;
  }
  return options;
}

std::optional<EnvironmentInfo> DemoOptions::environmentInfo() const {
  if (!environment) return std::nullopt;
  return EnvironmentInfo{*environment, demoUser};
}

std::string demoUsage() {
  return "usage: omcore-demo [options] <subcommand>\n"
         "\n"
         "subcommands:\n"
         "  workspaces                  the signed-in user's workspaces\n"
         "  apps [--workspace W]        the apps of every workspace, or of W\n"
         "  sections W APP              the sections of app APP in workspace W\n"
         "  components W APP NAME...    the named components of an app\n"
         "  user                        the signed-in user\n"
         "  notifications [--unread] [--app W/APP]\n"
         "                              one page of the notification centre (only unread ones; in\n"
         "                              the context of app APP of workspace W)\n"
         "  image URL [--out FILE]      download an image; print its size and kind, or write it\n"
         "                              (a URL starting with / is a path on the platform)\n"
         "  phone NUMBER [--region R]   read a phone number: its region, calling code, E.164 form and\n"
         "                              whether it is valid (R: a region key such as in; without it\n"
         "                              the number must start with + and its calling code)\n"
         "  country TEXT                the country of a code (in, GB) or an English name (india)\n"
         "  criteria TEXT [--now T] [--zone Z] [--week-start D] [--field N=TYPE]... [--date-format P]\n"
         "                              read a choice field's criteria text: its condition tree, the\n"
         "                              SQL WHERE fragment and its bound values, at time T\n"
         "                              (yyyy-MM-ddTHH:mm:ss in zone Z), weeks starting on weekday D\n"
         "                              (1 Sunday .. 7 Saturday); field N of kind TYPE (number,\n"
         "                              decimal, date, ...), dates written in pattern P\n"
         "  html-file FILE [--font URL] [--tablet] [--pieces]\n"
         "                              run a local HTML file through the HTML pipeline and print the\n"
         "                              rewritten HTML; --pieces adds each piece, the open-URL tasks\n"
         "                              and the print and PDF actions (pivot placeholders become\n"
         "                              their links: no pivot page request is installed)\n"
         "  form-file META.json [--record RECORD.json] [--access add|edit|bulk-edit] [--set LINK=VALUE]...\n"
         "                              read a form-meta reply (and an edited record's reply) from\n"
         "                              files into a form, run its rules as opening it does, enter\n"
         "                              each --set value in order (LINK: a field, or NAME.PART) and\n"
         "                              run the rules that depend on it; print its settings, buttons\n"
         "                              and every field with its value and state, sub-fields, subform\n"
         "                              rows and the rules' changes\n"
         "  tour                        workspaces, the default workspace's apps, the first app's\n"
         "                              sections and two of its components, the user, the unread\n"
         "                              notifications, one image and one page of the app's first list\n"
         "                              report\n"
         "  report W APP REPORT [--page N] [--search COLUMN=TEXT]... [--near LAT,LON]\n"
         "                              one page of a report: the view tells its kind (list,\n"
         "                              calendar, map, kanban or pivot); its columns, the page's\n"
         "                              records, groups with summaries, days, positions or\n"
         "                              categories, and the paging state (a page is 20 records, a\n"
         "                              calendar's page a month from its default date; a map\n"
         "                              without --near is fetched around the position the server\n"
         "                              asks for; COLUMN==TEXT searches for equal values)\n"
         "  report-count W APP REPORT [--search COLUMN=TEXT]...\n"
         "                              the number of records of a report (under the search)\n"
         "  related W APP REPORT RECORD the records of each related block of a record's view\n"
         "  export W APP REPORT --format csv|pdf [--records ID,ID...] [--out FILE]\n"
         "                              export all (or the given) records as a file, print or\n"
         "                              write it, and add the export to the report's audit log\n"
         "  report-file W APP REPORT RECORD FIELD [--out FILE]\n"
         "                              download the file a record's field holds (a second run\n"
         "                              with the same --data-dir answers from the file cache)\n"
         "\n"
         "options:\n"
         "  --server URL       the platform (default: a sample platform started in-process)\n"
         "  --ca FILE          trust this CA certificate (PEM) as well as the system's\n"
         "  --token T          the access token (default: demo-token)\n"
         "  --env E            select the stage or development environment\n"
         "  --demo-user ID     the demo user of that environment (needs --env)\n"
         "  --language CODE    the user's language choice\n"
         "  --data-dir DIR     where the library keeps its files (default: a folder of the demo's own\n"
         "                     in the system's temporary folder; with the in-process platform a new\n"
         "                     one each run, removed at the end)\n"
         "  --sample-data DIR  data of the in-process sample platform\n"
         "  --timeout S        seconds to wait for each answer (default: 60)\n"
         "  --json             print the returned values as JSON\n";
}

}  // namespace omcore::demo
