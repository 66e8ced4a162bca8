// The page services a host's page screen calls besides the markup: the data and refreshed markup
// of page elements (page-data), a page button's server function (page-button), a page image
// (page-image) and the page's AR sets, markers and models (page-ar), each through the page façade.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoFiles.h"
#include "examples/omcore-demo/DemoServiceSubcommands.h"
#include "examples/omcore-demo/DemoValues.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/facade/OMPageAPIService.h"
#include "omcore/media/ARCacher.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore::demo {

namespace {

// Joins the three link names with slashes, so headings and failures name the page alike:
// northwind/field-service/Job_Board, for example.
std::string pageName(const DemoOptions& options) {
  return options.appWorkspace + "/" + options.appLinkName + "/" + options.pageLinkName;
}

/// "<panel id="summary"> with 1 child element".
std::string elementText(const OMLKit::XMLNode& node) {
  std::string text = "<" + node.name();
  for (const auto& attribute : node.attributes()) text += " " + attribute.name + "=\"" + attribute.value + "\"";
  const auto children = node.children().size();
  // The whole text goes through printableText at once, so attribute names and values from the
  // markup need no treatment of their own above. Only a count of exactly 1 takes the singular; an
  // empty element reads "with 0 child elements".
  return printableText(text + "> with " + std::to_string(children) + (children == 1 ? " child element" : " child elements"));
}

// Child elements are counted, not nested, so the JSON stays one level deep however large the
// element is. Attributes become keys of an object, so a name that came twice would keep its last
// value.
JSON elementJSON(const OMLKit::XMLNode& node) {
  JSON attributes = JSON::object();
  for (const auto& attribute : node.attributes()) attributes[attribute.name] = attribute.value;
  return JSON{{"name", node.name()}, {"attributes", attributes}, {"children", node.children().size()}};
}

// --- page-data W APP PAGE ID... --------------------------------------------------------------------

int runPageData(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  // Both requests below use this one PageInfo, so the data and the markup are asked for under the
  // same page query and environment.
  const PageInfo page = demoPageInfo(options);
  auto data = session.await<std::map<std::string, std::string>>(
      [&](ResultCompletion<std::map<std::string, std::string>> done) {
        OMPageAPIService::fetchExternalData(options.pageElementIDs, page, std::move(done));
      });
  // pageFailure cuts the step at its first space for its own messages, so a 404 here is told as
  // "page-data: no page ..."; the words in brackets appear only when the error is passed on with
  // the full step.
  if (const auto& error = data.error()) return pageFailure(session, "page-data (element data)", "page", *error, options, output);
  // Sent only once the element data has arrived. Nothing is printed until both answers are in, so
  // a failure of either request leaves no half-written listing.
  auto markup = session.await<std::map<std::string, OMLKit::XMLNode>>(
      [&](ResultCompletion<std::map<std::string, OMLKit::XMLNode>> done) {
        OMPageAPIService::fetchUpdatedOML(options.pageElementIDs, page, std::move(done));
      });
  if (const auto& error = markup.error()) {
    return pageFailure(session, "page-data (refreshed markup)", "page", *error, options, output);
  }

  output.heading("Elements of page " + pageName(options));
  JSON dataJSON = JSON::object();
  JSON markupJSON = JSON::object();
  // Walks the ids as the user gave them, not the maps that came back: the output keeps the order
  // asked for, and an id missing from either answer still gets its lines. An id given twice is
  // printed twice but has one key in the JSON.
  for (const auto& id : options.pageElementIDs) {
    const auto value = data.value().find(id);
    const auto node = markup.value().find(id);
    output.line("  " + printableText(id) + ": " +
                (value != data.value().end() ? "data \"" + printableText(value->second) + "\"" : "no data"));
    output.line("    " + (node != markup.value().end() ? "refreshed markup " + elementText(node->second)
                                                        : std::string("no refreshed markup")));
    // null means that the answer had no entry for the id, which keeps it apart from an element
    // whose data is an empty string.
    dataJSON[id] = value != data.value().end() ? JSON(value->second) : JSON(nullptr);
    markupJSON[id] = node != markup.value().end() ? elementJSON(node->second) : JSON(nullptr);
  }
  output.value(JSON{{"externalData", dataJSON}, {"updatedMarkup", markupJSON}});
  return exitSuccess;
}

// --- page-button W APP PAGE ID -------------------------------------------------------------------

/// A button of the page's markup as the host's page screen hands it back when it is pressed: its
/// element id, and its "args", "fieldList" and "config" attributes.
class MarkupButtonAction final : public OMLKit::PageActionProperties {
 public:
  // Keeps a copy of the element, so the action does not depend on the page tree or on the node it
  // was built from.
  explicit MarkupButtonAction(const OMLKit::XMLNode& button) : button_(button) {}
  std::optional<std::string> elementId() const override { return button_.attribute("id"); }
  std::optional<std::string> argumentText() const override { return button_.attribute("args"); }
  std::optional<std::string> fieldList() const override { return button_.attribute("fieldList"); }
  std::optional<std::string> configuration() const override { return button_.attribute("config"); }

 private:
  OMLKit::XMLNode button_;
};

/// The element of `node`'s tree named "button" whose id is `id`; breadth first, no recursion.
std::optional<OMLKit::XMLNode> findButton(const OMLKit::XMLNode& root, const std::string& id) {
  // The queue is never popped: i moves along it while children are added at the end. For a root
  // with children A and B, where A holds C, the order is root, A, B, C. The loop uses an index
  // because push_back may move the vector's storage, which would invalidate iterators.
  std::vector<const OMLKit::XMLNode*> queue{&root};
  for (std::size_t i = 0; i < queue.size(); ++i) {
    // Both the name and the id must match, so another kind of element with the same id is passed
    // over. If several buttons share the id, the one nearest the root wins, and among equals the
    // first reached. The match is returned as a copy.
    if (queue[i]->name() == "button" && queue[i]->attribute("id") == id) return *queue[i];
    for (const auto& child : queue[i]->children()) queue.push_back(&child);
  }
  return std::nullopt;
}

// The words serve both the text line and the JSON "type". The switch has no default, so a compiler
// that warns about unhandled enumerators can point here when one is added; a value outside the
// enumeration falls through to "?".
const char* resultTypeText(ExecuteFuctionResult::Type type) {
  switch (type) {
    case ExecuteFuctionResult::Type::error: return "error";
    case ExecuteFuctionResult::Type::success: return "success";
    case ExecuteFuctionResult::Type::info: return "info";
    case ExecuteFuctionResult::Type::none: return "none";
  }
  return "?";
}

// Works in two requests: the page's markup is fetched to find the button, then the attributes of
// that button are sent to run its function. The answer is reported in full before its type decides
// the exit status.
int runPageButton(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const PageInfo page = demoPageInfo(options);
  // front() needs at least one id; the parser of page-button in the table below stores exactly
  // one.
  const std::string& id = options.pageElementIDs.front();
  // The page screen knows its buttons from the page's markup.
  auto markup = session.await<OMLKit::Page>(
      [&](ResultCompletion<OMLKit::Page> done) { OMPageAPIService::fetch(page, false, std::move(done)); });
  if (const auto& error = markup.error()) return pageFailure(session, "page-button (the page)", "page", *error, options, output);
  // Without a match the command ends here, so no function is run on the platform for an id the
  // page does not have.
  const auto button = findButton(markup.value().root(), id);
  if (!button) {
    return output.fail(exitUnexpectedAnswer, "page-button: no button " + printableText(id) + " on page " + pageName(options));
  }
  // Passed by reference into the call below, so it is a local of the whole function and outlives
  // the wait for the answer.
  const MarkupButtonAction action(*button);
  auto result = session.await<ExecuteFuctionResult>([&](ResultCompletion<ExecuteFuctionResult> done) {
    OMPageAPIService::executeFunction(action, page, std::move(done));
  });
  // This covers a request that failed. A function that ran and answered an error arrives as a
  // value instead, and is handled at the end.
  if (const auto& error = result.error()) return pageFailure(session, "page-button", "page", *error, options, output);
  const ExecuteFuctionResult& answer = result.value();

  output.heading("Button " + printableText(id) + " of page " + pageName(options));
  output.line("  outcome: " + std::string(resultTypeText(answer.type)));
  // Pairs each label with a pointer into answer, so no message is copied; the pointers hold as
  // long as result does. The order here is the order of the printed lines, and empty messages are
  // left out.
  const std::vector<std::pair<const char*, const std::string*>> texts = {
      {"error", &answer.errorMessage},   {"success", &answer.successMessage}, {"info", &answer.infoMessage},
      {"header", &answer.headerMessage}, {"value", &answer.infoValue}};
  for (const auto& [label, text] : texts) {
    if (!text->empty()) output.line("  " + std::string(label) + ": " + printableText(*text));
  }
  if (answer.openUrlTask) {
    output.line("  then opens " + printableText(answer.openUrlTask->originalString()) + " in " +
                answer.openUrlTask->windowType().rawValue() + " window (" +
                caseName(answer.openUrlTask->urlType().kind()) + ")");
  }
  // Unlike the text, the JSON carries each message even when it is empty, so its set of keys does
  // not vary; with nothing to open, openUrlTask is null.
  output.value(JSON{{"type", resultTypeText(answer.type)},
                    {"infoMessage", answer.infoMessage},
                    {"successMessage", answer.successMessage},
                    {"errorMessage", answer.errorMessage},
                    {"infoValue", answer.infoValue},
                    {"headerMessage", answer.headerMessage},
                    {"openUrlTask", answer.openUrlTask ? JSON(answer.openUrlTask->originalString()) : JSON(nullptr)}});
  // The function answered that it failed: as a refused submit, that is a failure, said as one.
  if (answer.type == ExecuteFuctionResult::Type::error) {
    // Comes after the heading, lines and value, so what the platform answered has already been
    // handed to output when the failure is said.
    return output.fail(exitUnexpectedAnswer, "page-button: the function of button " + printableText(id) +
                                                 " answered an error: " + printableText(answer.errorMessage));
  }
  return exitSuccess;
}

// --- page-image W APP PAGE FILE... [--out FILE] -------------------------------------------------------

int runPageImage(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  // Checked before the first download, so a file that cannot be written ends the command without
  // any request.
  if (options.outFile) {
    if (auto reason = unwritableReason(*options.outFile)) return output.fail(exitFileUnusable, "page-image: " + *reason);
  }
  output.heading("Images of page " + pageName(options));
  JSON images = JSON::array();
  // Holds the bytes of the image fetched most recently, for --out. The parser accepts --out with
  // one FILE only, so this is then the image asked for.
  Data last;
  // Images are fetched one after another, and the first failure ends the command: lines of earlier
  // images have gone to output by then, but the JSON value has not.
  for (const auto& file : options.pageImageFiles) {
    // A kept image is answered inside the call, before it returns.
    auto returned = std::make_shared<std::atomic<bool>>(false);
    // Becomes true when the completion runs before the download call has returned, which is how an
    // answer from the cache is recognised. Both flags are shared and atomic because the completion
    // holds its own copies and may run on another thread.
    auto atOnce = std::make_shared<std::atomic<bool>>(false);
    auto image = session.await<Data>([&](ResultCompletion<Data> done) {
      OMPageAPIService::downloadImageForFileName(file, demoPageInfo(options),
                                                 [done, returned, atOnce](Result<Data> result) {
                                                   // The flag must be set before done is called: done
                                                   // hands over the result that the code below waits
                                                   // for, and that code then reads the flag.
                                                   if (!returned->load()) atOnce->store(true);
                                                   done(std::move(result));
                                                 });
      returned->store(true);
    });
    if (const auto& error = image.error()) {
      // A 404 stays out of pageFailure, which would report it as a missing page although the
      // request was for an image file. Other HTTP statuses do go there, so that the app's sections
      // can show whether the app itself is absent. Errors without a status are reported as they
      // are.
      if (error->is<HTTPStatusError>() && error->as<HTTPStatusError>().statusCode != 404) {
        return pageFailure(session, "page-image " + file, "page", *error, options, output);
      }
      return output.error("page-image " + file, *error);
    }
    const Data& bytes = image.value();
    // The kind is judged from the bytes alone, not from the file name: a reply that is no known
    // image ends the command with a failure, even if the file is called photo.png.
    const auto kind = guessContentType(bytes);
    if (!kind) {
      return output.fail(exitUnexpectedAnswer, "page-image: " + printableText(file) + " of page " + pageName(options) +
                                                   " is no image (" + countedWords(bytes.size(), "byte", "bytes") + ")");
    }
    output.line("  " + printableText(file) + ": " + countedWords(bytes.size(), "byte", "bytes") + ", " + *kind + ", " +
                (atOnce->load() ? "answered from the image cache" : "downloaded and kept in the image cache"));
    images.push_back(JSON{{"fileName", file},
                          {"bytes", bytes.size()},
                          {"contentType", *kind},
                          {"from", atOnce->load() ? "cache" : "platform"}});
    // Reached only after the bytes were recognised as an image, so --out is never given anything
    // else.
    last = bytes;
  }
  JSON json{{"images", images}};
  // Done before the JSON is output: when the write yields a status, the command returns it and
  // outputs no value.
  if (auto status = writeOutFileIfAsked(options, last, "page-image", json, output)) return *status;
  output.value(json);
  return exitSuccess;
}

// --- page-ar W APP PAGE IDS --------------------------------------------------------------------------

int runPageAR(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  const PageInfo page = demoPageInfo(options);
  // The set ids travel as the one comma-joined string the user typed; the sets that come back
  // drive both the marker and the model requests below.
  auto sets = session.await<std::vector<ARSet>>([&](ResultCompletion<std::vector<ARSet>> done) {
    OMPageAPIService::fetchARSetDetails(options.pageARSetIds, page, std::move(done));
  });
  if (const auto& error = sets.error()) return pageFailure(session, "page-ar (sets)", "page", *error, options, output);
  // An empty list is a successful request, so it needs its own check; going on would report an AR
  // page with nothing in it as a success.
  if (sets.value().empty()) {
    return output.fail(exitUnexpectedAnswer, "page-ar: page " + pageName(options) + " has no AR sets " +
                                                 printableText(options.pageARSetIds));
  }
  // The unpacker is the host's object, held weakly by the library: it lives while the files come.
  const auto unpacker = std::make_shared<DefaultARCacherDelegate>();
  auto cache = ARCacher::shared();
  // Records whether the cache already held the markers, and serves only the wording and
  // "markersFrom" at the end; the fetch below runs either way.
  bool markersKept = true;
  // A probe: the markers read are discarded, and only whether the read throws matters. It must
  // come before fetchARMarkerDetails, which keeps what it downloads in the AR cache; probing
  // afterwards would find the markers there and report a first run as answered from the cache.
  try {
    (void)cache->readMarkers(sets.value());
  } catch (const Error&) {
    markersKept = false;
  }
  auto markers = session.await<ARMarkerMap>([&](ResultCompletion<ARMarkerMap> done) {
    OMPageAPIService::fetchARMarkerDetails(options.pageARSetIds, sets.value(), unpacker, page, std::move(done));
  });
  // Reported as it is, without pageFailure: the sets have already been fetched for this page, so a
  // 404 here should not be told as a missing page.
  if (const auto& error = markers.error()) return output.error("page-ar (markers)", *error);

  output.heading("AR of page " + pageName(options));
  JSON setsJSON = JSON::array();
  for (const auto& set : sets.value()) {
    output.line("  set " + printableText(set.name) + " (" + std::to_string(set.id) + "), " +
                countedWords(set.models.size(), "model", "models"));
    JSON models = JSON::array();
    for (const auto& model : set.models) {
      // Looked up before the fetch for the same reason as the markers. Since the fetch keeps its
      // download, a model path listed in a second set counts as cached there, even on a first run.
      const bool kept = cache->readModelData(model.modelPath).has_value();
      auto scene = session.await<Data>([&](ResultCompletion<Data> done) {
        OMPageAPIService::fetchARModelAssets(model.modelPath, model.modelFileURL, unpacker, page, std::move(done));
      });
      if (const auto& error = scene.error()) return output.error("page-ar (model " + model.name + ")", *error);
      // An empty modelFileURL means that the scene comes through the page; otherwise it comes from
      // that address. The words are used only when the cache did not hold the model.
      const std::string road = model.modelFileURL.empty() ? "through the page" : "from its own address";
      output.line("    model " + printableText(model.name) + " (" + printableText(model.modelPath) + "): " +
                  countedWords(scene.value().size(), "byte", "bytes") + ", " +
                  (kept ? "answered from the AR cache" : "downloaded " + road + " and kept in the AR cache"));
      // "from" takes one of three values, and the cache is tested first: a cached model says
      // "cache" even if it has a modelFileURL.
      models.push_back(JSON{{"name", model.name},
                            {"modelPath", model.modelPath},
                            {"modelFileURL", model.modelFileURL},
                            {"bytes", scene.value().size()},
                            {"from", kept ? "cache" : (model.modelFileURL.empty() ? "page" : "modelFileURL")}});
    }
    setsJSON.push_back(JSON{{"name", set.name}, {"id", set.id}, {"models", models}});
  }
  output.line("  markers: " + std::to_string(markers.value().size()) + ", " +
              (markersKept ? "answered from the AR cache" : "downloaded as one archive and kept in the AR cache"));
  // The paths are collected and sorted so that the lines and the JSON come in the same order on
  // each run, whatever order the marker map has.
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : markers.value()) paths.push_back(path);
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    // at() cannot miss, since each path was taken from this same map.
    output.line("    " + printableText(path) + "  " + countedWords(markers.value().at(path).size(), "byte", "bytes"));
  }
  output.value(JSON{{"sets", setsJSON}, {"markers", paths}, {"markersFrom", markersKept ? "cache" : "platform"}});
  return exitSuccess;
}

/// `NAME W APP PAGE` and one more argument (at least one with `many`), none empty.
std::optional<std::string> takePageArguments(const std::string& name, const std::string& what,
                                             const std::vector<std::string>& p, DemoOptions& d, bool many) {
  // The fourth argument is the first one after the page. With W APP PAGE a b, five in all,
  // page-data accepts both ids, while page-button, which passes many as false, refuses the line.
  const bool fits = many ? p.size() >= 4 : p.size() == 4;
  if (!fits) return name + " wants a workspace, an app, a page and " + what;
  // All arguments are checked, the trailing ones included, before anything is stored, so a refused
  // line leaves the options as they were.
  for (const auto& argument : p) {
    if (argument.empty()) return name + " wants names, not \"\"";
  }
  // Stores only the three names shared by these subcommands; the caller takes p[3] and whatever
  // follows, which the count check has shown to exist.
  d.appWorkspace = p[0];
  d.appLinkName = p[1];
  d.pageLinkName = p[2];
  return std::nullopt;
}

}  // namespace

// Each row joins a parser to the function that runs the command. The parser fills DemoOptions and
// returns nothing, or returns the reason for refusing the line. The run functions rely on what
// their parser has ensured, such as the single button id, so a changed check has to be matched
// there.
std::vector<DemoSubcommand> pageServiceSubcommands() {
  std::vector<DemoSubcommand> table;
  table.push_back({"page-data", "W APP PAGE ID...", {{"--query"}},
                   "the data and the refreshed markup of the elements ID of a markup page, as its screen asks for "
                   "them (the page opened with the query Q); an element the page has none for says so",
                   [](const std::vector<std::string>& p, DemoOptions& d) -> std::optional<std::string> {
                     if (auto reason = takePageArguments("page-data", "element ids: page-data W APP PAGE ID...", p, d, true)) {
                       return reason;
                     }
                     // begin() + 3 is within the vector because takePageArguments has accepted at
                     // least four arguments; the list of ids is therefore never empty.
                     d.pageElementIDs.assign(p.begin() + 3, p.end());
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runPageData(*s, d, o); }});
  table.push_back({"page-button", "W APP PAGE ID", {{"--query"}},
                   "press the button ID of a markup page: the page's markup names its arguments, the platform runs "
                   "its function (with the values of the query Q) and answers its messages and what to open next. "
                   "A page without that button, or a function that answers an error, exits 4",
                   [](const std::vector<std::string>& p, DemoOptions& d) -> std::optional<std::string> {
                     if (auto reason = takePageArguments("page-button", "a button's id: page-button W APP PAGE ID", p, d, false)) {
                       return reason;
                     }
                     // Replaces the list with exactly one id, the one runPageButton takes with
                     // front().
                     d.pageElementIDs = {p[3]};
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runPageButton(*s, d, o); }});
  table.push_back({"page-image", "W APP PAGE FILE...", {{"--out"}},
                   "images of a markup page by their file names, each kept in the image cache, which answers an "
                   "image asked for again: each one's size and kind and whether the cache answered; --out writes "
                   "the one image asked for. Bytes that are no image exit 4",
                   [](const std::vector<std::string>& p, DemoOptions& d) -> std::optional<std::string> {
                     if (auto reason = takePageArguments("page-image", "file names: page-image W APP PAGE FILE...", p, d, true)) {
                       return reason;
                     }
                     d.pageImageFiles.assign(p.begin() + 3, p.end());
                     // Reads d.outFile, so the options must have been taken into d before this
                     // parser runs. With two files, --out would have no single image to write,
                     // hence the refusal before any request.
                     if (d.outFile && d.pageImageFiles.size() != 1) return "--out writes one image: name one FILE";
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runPageImage(*s, d, o); }});
  table.push_back({"page-ar", "W APP PAGE IDS", {},
                   "the AR sets IDS (ids joined by \",\") of a markup page, their markers from the AR cache "
                   "(downloaded as one archive only when it lacks them) and each model's scene (through the page, "
                   "or from the model's own address when it has one), kept in the AR cache: a second run with the "
                   "same --data-dir answers from there. A page without those sets exits 4",
                   [](const std::vector<std::string>& p, DemoOptions& d) -> std::optional<std::string> {
                     if (auto reason = takePageArguments("page-ar", "AR set ids: page-ar W APP PAGE IDS", p, d, false)) {
                       return reason;
                     }
                     // Kept as one string and not split: 12,15 is one argument, whereas 12 15
                     // makes five in all and is refused by the count check.
                     d.pageARSetIds = p[3];
                     return std::nullopt;
                   },
                   true, [](const DemoSession* s, const DemoOptions& d, DemoOutput& o) { return runPageAR(*s, d, o); }});
  return table;
}

}  // namespace omcore::demo
