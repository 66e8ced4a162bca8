#include "examples/omcore-demo/DemoCommands.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommandTable.h"
#include "examples/omcore-demo/DemoFiles.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::demo {
namespace {

/// The library's diagnostics go to `output` until this ends; then back to the default sink,
/// which `Diagnostics::setSink` switches only once no thread is inside the demo's any more.
class DemoNotes {
 public:
  explicit DemoNotes(DemoOutput& output) {
    Diagnostics::setSink([&output](const Diagnostic& diagnostic) { output.note(diagnostic); });
  }
  ~DemoNotes() { Diagnostics::setSink({}); }
  DemoNotes(const DemoNotes&) = delete;
  DemoNotes& operator=(const DemoNotes&) = delete;
};

/// Sets up the session; a failure is printed once (the library's notes about it are dropped: the
/// failure says it all) and answered as its exit status.
std::variant<std::unique_ptr<DemoSession>, int> setUpSession(const DemoOptions& options, DemoOutput& output) {
  output.holdNotes();
  try {
    auto session = std::make_unique<DemoSession>(options);
    output.releaseNotes(true);
    return session;
  } catch (const DemoSetUpFailure& failure) {
    output.releaseNotes(false);
    return output.error(failure.step, failure.error, settingFailureStatus(failure.error));
  } catch (const tools::SampleDataError& e) {
    output.releaseNotes(false);
    return output.fail(exitFileUnusable, std::string("the sample platform's data is unusable: ") + e.what());
  } catch (const Error& error) {
    output.releaseNotes(false);
    return output.error("set-up", error, exitSetupFailed);
  } catch (const std::exception& e) {
    output.releaseNotes(false);
    return output.fail(exitSetupFailed, std::string("cannot set up: ") + e.what());
  }
}

}  // namespace

FormInfo demoFormInfo(const DemoOptions& options) {
  return FormInfo(options.formLinkName, options.formLinkName, options.appLinkName, options.appWorkspace, std::nullopt,
                  options.environmentInfo());
}

std::optional<int> writeOutFileIfAsked(const DemoOptions& options, const Data& bytes, const std::string& command,
                                       JSON& json, DemoOutput& output) {
  if (!options.outFile) return std::nullopt;
  if (auto reason = writeOutputFile(*options.outFile, bytes)) return output.fail(exitFileUnusable, command + ": " + *reason);
  output.line("  written to " + options.outFile->string());
  json["writtenTo"] = options.outFile->string();
  return std::nullopt;
}

int runDemo(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  auto parsed = parseDemoOptions(arguments);
  if (const auto* problem = std::get_if<OptionsError>(&parsed)) {
    // --json asks for JSON errors even when the rest of the line does not read.
    DemoOutput output(out, err, std::find(arguments.begin(), arguments.end(), "--json") != arguments.end());
    return output.usageError(problem->message);
  }
  const DemoOptions& options = std::get<DemoOptions>(parsed);
  const DemoSubcommand* subcommand = findDemoSubcommand(options.command);
  DemoOutput output(out, err, options.json, options.verbose);
  if (options.offline) {
    output.adviseOnNoNetwork("--offline tells the library that there is no network: leave it out to reach the platform");
  }
  // A server that speaks HTTPS closes a connection that speaks plain HTTP to it without a reply.
  if (options.server && options.server->rfind("http://", 0) == 0) {
    output.adviseOnEmptyReply("the server closed the connection without a reply: it may speak HTTPS; give --server as " +
                              ("https://" + options.server->substr(7)));
  }
  DemoNotes notes(output);
  const auto finished = [&output](int status) {
    output.finish(status);
    return status;
  };
  if (!subcommand->needsPlatform) return finished(subcommand->run(nullptr, options, output));

  auto session = setUpSession(options, output);
  if (const int* status = std::get_if<int>(&session)) return finished(*status);
  const DemoSession& running = *std::get<std::unique_ptr<DemoSession>>(session);
  // Where the answer comes from goes beside it, so the output holds only the answer.
  output.about("Platform: " + running.serverURL() +
               (running.runsSamplePlatform() ? " (the sample platform, in this process)" : ""));
  output.about("Library data: " + running.dataDirectory().string() +
               (running.removesDataDirectory() ? " (removed at the end)" : ""));
  return finished(subcommand->run(&running, options, output));
}

}  // namespace omcore::demo
