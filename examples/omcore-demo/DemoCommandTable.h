#pragma once

// The demo's one table of subcommands: the command line is read, the usage written and each
// subcommand run from it, so a new subcommand is one entry here (and its options, when it brings
// new ones, entries of the option table).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "examples/omcore-demo/DemoOptions.h"

namespace omcore::demo {

class DemoSession;
class DemoOutput;

struct DemoSubcommand {
  /// An option the subcommand takes; a required one is shown without brackets in the usage.
  struct Option {
    std::string name;
    bool required = false;
    /// What the usage calls its value here when the subcommand reads it its own way (`choices`
    /// takes any TEXT for --search, the reports COLUMN=TEXT); empty: the option's own name for it.
    std::string value = {};
    /// Given at most once here, though other subcommands take it more than once.
    bool once = false;
  };

  std::string name;
  /// Its positional arguments as the usage shows them ("W APP REPORT RECORD"), "" for none.
  std::string arguments;
  /// The options that belong to it besides the global ones, in the order the usage shows them.
  std::vector<Option> options;
  /// What it does, one paragraph (the usage wraps it).
  std::string description;
  /// Takes its positional arguments (and checks what its options need together); a reason when
  /// they do not fit.
  std::function<std::optional<std::string>(const std::vector<std::string>& positional, DemoOptions& options)>
      takeArguments;
  /// Whether it talks to a platform: then it runs with a session (the sample platform in-process or
  /// `--server`), otherwise with none.
  bool needsPlatform = true;
  /// Runs it; the session is null when it needs no platform. Answers the exit status.
  std::function<int(const DemoSession* session, const DemoOptions& options, DemoOutput& output)> run;

  /// "report W APP REPORT [--page N] [--search COLUMN=TEXT]... [--near LAT,LON]".
  std::string synopsis() const;
};

/// Every subcommand, in the order the usage lists them.
const std::vector<DemoSubcommand>& demoSubcommands();
/// The subcommand of that name, or null.
const DemoSubcommand* findDemoSubcommand(std::string_view name);
/// The option of that name, or null.
const DemoOption* findDemoOption(std::string_view name);

}  // namespace omcore::demo
