// The page and page-markup subcommands: an HTML view and a markup page of an app, fetched through
// the page façade as a host's page screens fetch them.

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/facade/OMAPIService.h"
#include "omcore/facade/OMPageAPIService.h"

namespace omcore::demo {
PageInfo demoPageInfo(const DemoOptions& options) {
  std::optional<ComponentOpenUrlInfo> openUrlInfo;
  if (options.pageQuery) {
    openUrlInfo = ComponentOpenUrlInfo(*options.pageQuery, std::nullopt, std::nullopt, std::nullopt, false);
  }
  return PageInfo(options.appWorkspace, options.appLinkName, options.pageLinkName, std::move(openUrlInfo),
                  options.environmentInfo());
}

int pageFailure(const DemoSession& session, const std::string& step, const std::string& kind, const Error& error,
                const DemoOptions& options, DemoOutput& output) {
  // Said under the subcommand alone: which of its requests heard it does not matter to the user.
  const std::string command = step.substr(0, step.find(' '));
  if (error.is<HTTPStatusError>()) {
    // The platform answers a page it does not have with its error object and 404: the name names
    // nothing.
    if (error.as<HTTPStatusError>().statusCode == 404) {
      return output.fail(exitUnexpectedAnswer, command + ": no " + kind + " " + printableText(options.pageLinkName) +
                                                   " in " + printableText(options.appLinkName));
    }
    // The page services keep the status alone, not the platform's reply: the app's sections say
    // whether the app, its environment or the demo user is not there.
    if (auto status = demoAppNotThere(session, options, command, output)) return *status;
  }
  return output.error(step, error);
}

int runPage(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const Application app(options.appWorkspace, options.appLinkName);
  // A host opening the app has its sections cached: placeholders of the page find their
  // components there.
  auto sections = session.await<SectionList>([&](ResultCompletion<SectionList> done) {
    OMAPIService::fetchSectionList(app, options.environmentInfo(), std::move(done), true);
  });
  if (auto error = sections.error()) return output.error("sections", *error);

  auto html = session.await<std::string>(
      [&](ResultCompletion<std::string> done) { OMPageAPIService::fetchHTML(demoPageInfo(options), std::move(done)); });
  if (auto error = html.error()) return pageFailure(session, "page", "view", *error, options, output);

  // Pages keep their scripts: the sanitiser is for rich-text values, not for a view the app's
  // makers wrote.
  return runHtmlPipeline("page", html.value(), app, options, output);
}

int runPageMarkup(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const PageInfo page = demoPageInfo(options);
  auto result = session.await<OMLKit::Page>([&](ResultCompletion<OMLKit::Page> done) {
    if (options.pageFromCache) {
      OMPageAPIService::fetchPageFromCache(page, std::move(done));
    } else {
      OMPageAPIService::fetch(page, true, std::move(done));
    }
  });
  if (auto error = result.error()) return pageFailure(session, "page-markup", "page", *error, options, output);
  const OMLKit::Page& markup = result.value();
  JSON attributes = JSON::object();
  std::string attributeText;
  for (const auto& attribute : markup.root().attributes()) {
    attributes[attribute.name] = attribute.value;
    attributeText += " " + attribute.name + "=\"" + attribute.value + "\"";
  }
  const std::string digest = markup.markupDigest.value_or("");
  output.heading(std::string("Page ") + options.pageLinkName + (options.pageFromCache ? " (cached)" : ""));
  output.line("Root element: <" + markup.name() + attributeText + "> with " +
              countedWords(markup.root().children().size(), "child element", "child elements"));
  output.line("Digest: " + digest);
  output.value(JSON{{"root", markup.name()},
                    {"attributes", attributes},
                    {"children", markup.root().children().size()},
                    {"digest", digest},
                    {"cached", options.pageFromCache}});
  return exitSuccess;
}

}  // namespace omcore::demo
