#include "examples/omcore-demo/DemoCommands.h"

#include <exception>

#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::demo {

int runDemo(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  auto parsed = parseDemoOptions(arguments);
  if (const auto* problem = std::get_if<OptionsError>(&parsed)) {
    err << "omcore-demo: " << problem->message << "\n\n" << demoUsage();
    return exitUsage;
  }
  const DemoOptions& options = std::get<DemoOptions>(parsed);
  if (options.command == DemoOptions::Command::help) {
    out << demoUsage();
    return exitSuccess;
  }

  DemoOutput output(out, err, options.json);
  if (options.command == DemoOptions::Command::phone) return runPhone(options, output);
  if (options.command == DemoOptions::Command::country) return runCountry(options, output);
  if (options.command == DemoOptions::Command::criteria) return runCriteria(options, output);
  if (options.command == DemoOptions::Command::formFile) return runFormFile(options, output);
  std::unique_ptr<DemoSession> session;
  try {
    session = std::make_unique<DemoSession>(options);
  } catch (const DemoSetUpFailure& failure) {
    output.error(failure.step, failure.error);
    return exitSetupFailed;
  } catch (const tools::SampleDataError& e) {
    output.problem(std::string("the sample platform's data is unusable: ") + e.what());
    return exitSetupFailed;
  } catch (const std::exception& e) {
    output.problem(std::string("cannot set up: ") + e.what());
    return exitSetupFailed;
  }
  output.line("Platform: " + session->serverURL() +
              (session->runsSamplePlatform() ? " (the sample platform, in this process)" : ""));
  output.line("Library data: " + session->dataDirectory().string() +
              (session->removesDataDirectory() ? " (removed at the end)" : ""));

  switch (options.command) {
    case DemoOptions::Command::workspaces: return runWorkspaces(*session, output);
    case DemoOptions::Command::apps: return runApps(*session, options, output);
    case DemoOptions::Command::sections: return runSections(*session, options, output);
    case DemoOptions::Command::components: return runComponents(*session, options, output);
    case DemoOptions::Command::user: return runUser(*session, output);
    case DemoOptions::Command::notifications: return runNotifications(*session, options, output);
    case DemoOptions::Command::image: return runImage(*session, options, output);
    case DemoOptions::Command::tour: return runTour(*session, options, output);
    case DemoOptions::Command::htmlFile: return runHtmlFile(*session, options, output);
    case DemoOptions::Command::report: return runReport(*session, options, output);
    case DemoOptions::Command::reportCount: return runReportCount(*session, options, output);
    case DemoOptions::Command::related: return runRelated(*session, options, output);
    case DemoOptions::Command::exportReport: return runExport(*session, options, output);
    case DemoOptions::Command::reportFile: return runReportFile(*session, options, output);
    case DemoOptions::Command::phone:
    case DemoOptions::Command::country:
    case DemoOptions::Command::criteria:
    case DemoOptions::Command::formFile:
    case DemoOptions::Command::help: break;
  }
  return exitSuccess;
}

}  // namespace omcore::demo
