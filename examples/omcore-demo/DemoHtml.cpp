// The html-file subcommand: a local HTML file through the library's HTML pipeline, as a host's
// page screen runs page HTML.

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoFiles.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HTMLParser.h"
#include "omcore/platform/DeviceInfo.h"

namespace omcore::demo {
namespace {

// Maps the window kind to the wording used for it in both the printed task lines and the JSON
// value. The switch has no default, so a compiler that warns about unhandled enumerators can point
// here when a case is added.
const char* demoHtmlWindow(const WindowType& window) {
  switch (window.kind()) {
    case WindowType::Case::iframe: return "iframe";
    case WindowType::Case::sameWindow: return "same window";
    case WindowType::Case::newWindow: return "new window";
    case WindowType::Case::parentWindow: return "parent window";
    case WindowType::Case::popupWindow: return "popup window";
  }
  // Reached only when the kind matches none of the cases above, so the caller still gets a
  // printable string.
  return "?";
}

const char* demoHtmlUrlType(OpenUrlType::Case kind) {
  switch (kind) {
    case OpenUrlType::Case::unknown: return "unknown";
    case OpenUrlType::Case::applicationUrl: return "applicationUrl";
    case OpenUrlType::Case::componentUrl: return "componentUrl";
    case OpenUrlType::Case::summaryUrl: return "summaryUrl";
    case OpenUrlType::Case::recordEditUrl: return "recordEditUrl";
    case OpenUrlType::Case::componentPrintOrPDFUrl: return "componentPrintOrPDFUrl";
    case OpenUrlType::Case::recordPrintOrPDFUrl: return "recordPrintOrPDFUrl";
    case OpenUrlType::Case::fileUploadUrl: return "fileUploadUrl";
    case OpenUrlType::Case::fileDownloadUrl: return "fileDownloadUrl";
    case OpenUrlType::Case::scriptUrl: return "scriptUrl";
  }
  return "?";
}

// The label goes under "componentKind", apart from the piece's own "kind", which is "component"
// for all of these.
const char* demoHtmlKind(ComponentInfo::PredictedComponentType kind) {
  using Kind = ComponentInfo::PredictedComponentType;
  switch (kind) {
    case Kind::form: return "form";
    case Kind::report: return "report";
    case Kind::page: return "page";
    case Kind::approval: return "approval";
    case Kind::empty: return "empty";
    case Kind::unknown: return "unknown";
  }
  return "?";
}

// Turns one piece into a JSON object whose "kind" tells which other keys are present.
// printParsedHtml reads these keys back by name and type to build its text lines, so a renamed key
// or changed value type must be changed there too.
JSON demoHtmlPiece(const HtmlElement& piece) {
  switch (piece.kind()) {
    case HtmlElement::Case::htmlString: return JSON{{"kind", "html"}, {"html", piece.htmlStringValue()->str()}};
    case HtmlElement::Case::iframe: {
      const Iframe& frame = *piece.iframeValue();
      // The height is optional. A missing one becomes JSON null rather than 0, which lets the
      // printer write "none".
      const auto height = frame.iframeHeight();
      return JSON{{"kind", "iframe"}, {"name", frame.name()}, {"source", frame.source()},
                  {"height", height ? JSON(*height) : JSON(nullptr)}};
    }
    case HtmlElement::Case::component: {
      const ComponentInfo& info = *piece.componentValue();
      return JSON{{"kind", "component"},
                  {"owner", info.applicationInfo.applicationOwnerName},
                  {"app", info.applicationInfo.applicationLinkName},
                  {"link", info.componentLinkName},
                  {"componentKind", demoHtmlKind(info.predictedComponentType)}};
    }
  }
  return JSON(nullptr);
}

}  // namespace

// Builds the JSON lists first and derives the text from them, so the readable lines and the final
// value agree. withPieces affects the text only: the value passed to output.value carries pieces,
// tasks and actions either way.
void printParsedHtml(const ParsedHTML& parsed, bool withPieces, DemoOutput& output) {
  JSON pieces = JSON::array();
  for (const HtmlElement& piece : parsed.htmlElements()) pieces.push_back(demoHtmlPiece(piece));
  JSON tasks = JSON::array();
  for (const OpenUrlTask& task : parsed.openUrlTasks()) {
    tasks.push_back(JSON{{"link", task.originalString()},
                         {"window", demoHtmlWindow(task.windowType())},
                         {"urlType", demoHtmlUrlType(task.urlType().kind())}});
  }
  JSON actions = JSON::array();
  // Every action other than print is labelled "pdf".
  for (auto action : parsed.actions()) actions.push_back(action == ParsedHTML::HtmlPageAction::print ? "print" : "pdf");

  output.heading("Rewritten HTML");
  output.line(parsed.parsedHtmlString());
  if (withPieces) {
    int index = 0;
    for (const JSON& piece : pieces) {
      const std::string kind = piece["kind"].get<std::string>();
      // The index is incremented before use, so numbering starts at 1.
      std::string line = "Piece " + std::to_string(++index) + ": " + kind;
      if (kind == "iframe") {
        // get<std::string> yields the raw text, where dump would add quotes and escapes.
        // std::to_string on a double writes six decimals, so a height of 300 prints as
        // "300.000000".
        line += " name \"" + piece["name"].get<std::string>() + "\", source " + piece["source"].get<std::string>() +
                ", height " + (piece["height"].is_null() ? std::string("none") : std::to_string(piece["height"].get<double>()));
      } else if (kind == "component") {
        line += " " + piece["owner"].get<std::string>() + "/" + piece["app"].get<std::string>() + "/" +
                piece["link"].get<std::string>() + " (" + piece["componentKind"].get<std::string>() + ")";
      }
      output.heading(line);
      if (kind == "html") output.line(piece["html"].get<std::string>());
    }
    output.heading("Open-URL tasks");
    for (const JSON& task : tasks) {
      output.line("  " + task["link"].get<std::string>() + " in " + task["window"].get<std::string>() + " (" +
                  task["urlType"].get<std::string>() + ")");
    }
    std::string actionText;
    // The separator is chosen while actionText still holds the earlier actions, so none leads:
    // print then pdf gives "print, pdf".
    for (const JSON& action : actions) actionText += (actionText.empty() ? "" : ", ") + action.get<std::string>();
    output.line("Actions: " + (actionText.empty() ? std::string("none") : actionText));
  }
  output.line(std::string("Single snippet: ") + (parsed.isSingleHtmlSnippet() ? "yes" : "no") +
              ", single component: " + (parsed.isSingleComponentEmbedded() ? "yes" : "no"));
  output.value(JSON{{"html", parsed.parsedHtmlString()},
                    {"pieces", pieces},
                    {"tasks", tasks},
                    {"actions", actions},
                    {"singleSnippet", parsed.isSingleHtmlSnippet()},
                    {"singleComponent", parsed.isSingleComponentEmbedded()}});
}

int runHtmlFile(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  (void)session;  // configures the library: the platform URL the links are built on
  auto read = readInputFile(options.htmlFile);
  // Index 1 of the result holds the reason for a failed read and index 0 the text, so std::get on
  // index 0 below is valid only after this return.
  if (const auto* reason = std::get_if<1>(&read)) return output.fail(exitFileUnusable, "html-file: " + *reason);
  // A reference into read, not a copy, so read has to stay alive until the pipeline call returns.
  const std::string& html = std::get<0>(read);
  // Set before the pipeline starts, so that parsing runs under the tablet idiom. Nothing here sets
  // it back afterwards.
  if (options.tablet) DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::pad);
  return runHtmlPipeline("html-file", html, Application("demo", "html"), options, output);
}

// Blocks until the parse ends or options.timeoutSeconds pass, and has three outcomes: a thrown
// Error is reported under step, an empty result counts as a failed request, and a parsed page is
// printed with exitSuccess.
int runHtmlPipeline(const std::string& step, const std::string& html, const Application& application,
                    const DemoOptions& options, DemoOutput& output) {
  // Declared outside the try block because the result is used after it. Empty after the wait means
  // that time ran out, since a refusal arrives as an exception and returns from the handler.
  std::optional<ParsedHTML> parsed;
  try {
    parsed = HTMLParser(html, application, false, options.fontUrl).parse().wait(std::chrono::seconds(options.timeoutSeconds));
  } catch (const Error& error) {
    // A page the pipeline refuses (past the readers' bounds, or cut into pieces that would hold
    // too much together).
    return output.error(step, error);
  }
  if (!parsed) {
    return output.fail(exitRequestFailed, "the HTML pipeline did not answer within " + std::to_string(options.timeoutSeconds) + " s");
  }
  printParsedHtml(*parsed, options.pieces, output);
  return exitSuccess;
}

// Reduces HTML to its text, then appends the link addresses in angle brackets. They follow the
// whole text, not their own links: a sentence "See here for more" whose word "here" links to
// x.html ends with x.html after "more".
std::string htmlAsText(const std::string& html) {
  // Without a "<" or "&" there is neither a tag nor an entity to resolve, so the string is
  // returned unchanged and no document is built.
  if (html.find_first_of("<&") == std::string::npos) return html;
  std::shared_ptr<DOMDocument> document;
  try {
    document = HTMLReader::parse(html);
  } catch (const Error&) {
    return html;  // past the reader's bounds: shown as it came
  }
  std::string text = document->text();
  // A link's address is part of what the user is told.
  for (const auto& link : document->getElementsByTag("a")) {
    // The attribute name is matched in any case, so HREF counts too. An empty address adds
    // nothing, while an address used by two links is appended twice.
    const std::string href = link->attributes().getIgnoringCase("href");
    if (!href.empty()) text += " <" + href + ">";
  }
  return text;
}

}  // namespace omcore::demo
