// The subcommands: each calls the library's public façade, waits for its answer and prints it.

#include <nlohmann/json.hpp>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoFiles.h"
#include "examples/omcore-demo/DemoValues.h"
#include "omcore/collaboration/AppContextAPIService.h"
#include "omcore/app/AppList.h"
#include "omcore/app/Section.h"
#include "omcore/app/SectionList.h"
#include "omcore/app/WorkSpaces.h"
#include "omcore/facade/OMAPIService.h"
#include "omcore/platform/URLError.h"
#include "omcore/platform/UserDefaults.h"

namespace omcore::demo {
namespace {

// A default workspace "Harbor" with id 7 that is also the user's own reads "  Harbor (default)  id
// 7, mine".
std::string workspaceLine(const WorkSpace& workspace) {
  std::string text = "  " + workspace.name + (workspace.isDefault ? " (default)" : "") + "  id " +
                     std::to_string(workspace.id);
  if (workspace.isMyWorkSpace) text += ", mine";
  if (workspace.isQ6WorkSpace) text += ", q6";
  return text;
}

std::string appLine(const Application& app) {
  // The link name stays in brackets even when it already stands in for a missing display name,
  // because it is the name the other subcommands take.
  std::string text = "  " + app.appDisplayName().value_or(app.appLinkName()) + " [" + app.appLinkName() + "] in " +
                     app.workSpaceName() + ", " + caseText(app.appCategory());
  if (auto property = app.environmentProperty()) {
    text += ", environments:";
    for (auto environment : property->environments) text += " " + std::string(rawValue(environment));
  }
  return text;
}

void printWorkspaces(const WorkSpaces& workspaces, DemoOutput& output) {
  output.heading("Workspaces");
  for (const auto& workspace : workspaces.workSpaces) output.line(workspaceLine(workspace));
  if (workspaces.workSpaces.empty()) output.line("  (none)");
}

}  // namespace

// The default workspace is printed whether or not there are apps, so an empty list can still end
// with that line after "(none)".
void printAppList(const AppList& list, const std::string& title, DemoOutput& output) {
  output.heading(title);
  for (const auto& app : list.applications) output.line(appLine(app));
  if (list.applications.empty()) output.line("  (none)");
  if (list.defaultWorkSpace) output.line("  default workspace: " + list.defaultWorkSpace->name);
}

void printSectionList(const SectionList& list, DemoOutput& output) {
  const Application& app = list.application;
  output.heading("Sections of " + app.appDisplayName().value_or(app.appLinkName()));
  const ThemeInfo theme = list.themeInfo();
  const Language language = list.language();
  std::string languages;
  // The separator goes before each name but the first, so an app without languages leaves the text
  // empty and the parentheses below are dropped with it.
  for (const auto& info : language.languageArray) languages += (languages.empty() ? "" : ", ") + info.name;
  output.line("  layout " + std::string(caseName(list.layout())) + ", theme colour " +
              std::to_string(rawValue(theme.themeColor)) + (theme.isSolidTheme() ? " solid" : " outline") +
              ", font " + theme.fontDetails.fontName + ", language " + caseText(language.languageType) +
              (languages.empty() ? "" : " (" + languages + ")") +
              (language.layout() == Language::Layout::rightToLeft ? ", right to left" : "") +
              (list.features().offline ? ", offline" : ""));
  // The environment line appears only if the list itself carries an environment; what the options
  // asked for is not consulted here.
  if (const auto& environment = list.environmentInfo) {
    output.line("  environment " + std::string(rawValue(environment->environment)) +
                (environment->userID ? ", demo user " + *environment->userID : ""));
  }
  // Hidden sections are listed too, with a mark, whereas the tour's choice of components passes
  // over them.
  for (const auto& section : list.sections()) {
    output.line("  " + section.sectionName() + " [" + section.sectionLinkName() + "]" + (section.isHidden() ? " (hidden)" : ""));
    for (const auto& component : section.components()) output.line("    " + describe(component));
  }
}

namespace {

void printComponents(const std::vector<Component>& components, DemoOutput& output) {
  for (const auto& component : components) {
    std::string text = "  " + describe(component);
    if (component.addRecordTitle()) text += ", add: \"" + *component.addRecordTitle() + "\"";
    if (component.editRecordTitle()) text += ", edit: \"" + *component.editRecordTitle() + "\"";
    output.line(text);
  }
  // The wording fits a list asked for by name: it is empty when none of the names was found, or
  // when no name was given.
  if (components.empty()) output.line("  (none of them)");
}

/// "a, b, c".
std::string joinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

JSON componentsJSON(const std::vector<Component>& components) {
  // Starting from an explicit array makes an empty list print as [] rather than null.
  JSON list = JSON::array();
  for (const auto& component : components) list.push_back(toJSON(component));
  return list;
}

// Like the other fetch helpers, this turns a call with a completion into a plain result: it blocks
// until the completion runs or the session's timeout passes, and a timeout comes back as an
// ordinary failure.
Result<WorkSpaces> fetchWorkspaces(const DemoSession& session) {
  return session.await<WorkSpaces>(
      [](ResultCompletion<WorkSpaces> done) { OMAPIService::fetchWorkSpaceInfo(true, std::move(done)); });
}

}  // namespace

Result<AppList> fetchApps(const DemoSession& session, const std::optional<std::string>& workspace) {
  // Capturing by reference is sound here because await runs this lambda before it starts to wait,
  // while the caller's arguments are still alive. The completion is moved on into the library,
  // which may hold it for longer.
  return session.await<AppList>([&](ResultCompletion<AppList> done) {
    OMAPIService::fetchAppList(workspace, std::move(done), true);
  });
}

namespace {

/// What a host does when the user picks a language for an app: it stores the code under the app's
/// key, which the app's language reads to choose between left-to-right and right-to-left.
void rememberLanguageChoice(const DemoOptions& options, const Application& app) {
  // Without a language option a choice stored earlier under the app's key is left as it was.
  if (!options.language) return;
  // The language object is built only to ask it for the key, so the code is stored under the same
  // key that the library reads.
  auto key = Language::defaultFor(app.appLinkName(), app.workSpaceName(), "").languageCodeKeyForAppLinkName();
  UserDefaults::standard().set(key, *options.language);
}

}  // namespace

/// The app-level calls get the environment and demo user the host selected, as a host passes them:
/// the section list's layout rule and its cache key depend on them, not only the request headers.
Result<SectionList> fetchSections(const DemoSession& session, const DemoOptions& options, const Application& app) {
  // Stored before the request goes out, so the choice is in place by the time the reply's language
  // looks for it.
  rememberLanguageChoice(options, app);
  return session.await<SectionList>([&](ResultCompletion<SectionList> done) {
    OMAPIService::fetchSectionList(app, options.environmentInfo(), std::move(done), true);
  });
}

Result<std::vector<Component>> fetchNamedComponents(const DemoSession& session, const DemoOptions& options,
                                                    const Application& app, const std::vector<std::string>& names) {
  return session.await<std::vector<Component>>([&](ResultCompletion<std::vector<Component>> done) {
    // The call gets a shared copy of the app, which it can keep after this function has returned,
    // for instance when the wait has timed out.
    OMAPIService::fetchComponents(std::make_shared<const Application>(app), names, options.environmentInfo(),
                                  std::move(done));
  });
}

namespace {

/// The first two components of the list that are shown and are no approval lists, by link name.
std::vector<std::string> twoComponentNames(const SectionList& list) {
  std::vector<std::string> names;
  for (const auto& section : list.sections()) {
    if (section.isHidden()) continue;
    for (const auto& component : section.components()) {
      // A component without a view property counts as not shown, and the test also guards the
      // dereference after it.
      bool shown = component.viewProperty() && !component.viewProperty()->isHidden;
      bool approval = component.type() == ComponentType::approvalPending ||
                      component.type() == ComponentType::approvalCompleted;
      // The size test stops the adding, not the loops. With a hidden component, then an approval
      // list, then three shown ones, the first two of those three are taken.
      if (shown && !approval && names.size() < 2) names.push_back(component.componentLinkName());
    }
  }
  // There may be one name or none; the tour passes the list on as it is.
  return names;
}

void printUser(const UserInfo& user, DemoOutput& output) {
  output.heading("User");
  // The name falls back from display name to full name to email, so a user with neither name has
  // the email printed twice.
  output.line("  " + user.displayName.value_or(user.fullName.value_or(user.email)) + " <" + user.email + ">, ouid " +
              user.ouid);
  if (user.fullName) output.line("  full name: " + *user.fullName);
  if (user.userName) output.line("  user name: " + *user.userName);
  if (user.localeInfo) output.line("  locale: " + *user.localeInfo);
  if (user.gender) output.line("  gender code: " + *user.gender);
  output.line(std::string("  install app: ") + (user.installApp ? "yes" : "no"));
}

// A title is put in quotes before the message, as in "Hello" followed by the text; without one the
// message comes straight after the colon. Time and environment are added at the end only when
// there are any.
std::string notificationLine(const OMNotification& notification) {
  std::string text = "  " + caseText(notification.category) + (notification.isRead ? ", read" : ", unread") + ": ";
  if (notification.notificationContent.title) text += "\"" + *notification.notificationContent.title + "\" ";
  text += notification.notificationContent.message;
  if (!notification.notificationTime.empty()) text += "  (" + notification.notificationTime + ")";
  if (notification.environment) text += " [" + std::string(rawValue(*notification.environment)) + "]";
  return text;
}

void printNotifications(const OMNotificationList& list, const std::string& title, DemoOutput& output) {
  output.heading(title);
  for (const auto& notification : list.notifications) output.line(notificationLine(notification));
  if (list.notifications.empty()) output.line("  (none)");
  // This tells the reader whether the list is complete, since the demo asks for one page and does
  // not go on to the next.
  output.line(list.isSaturated ? "  (no further page)" : "  (more on the next page)");
}

Result<UserInfo> fetchUser(const DemoSession& session) {
  return session.await<UserInfo>(
      [](ResultCompletion<UserInfo> done) { OMAPIService::fetchUserInfo(true, std::move(done)); });
}

/// Without an app's context the list holds the notifications of every app.
Result<OMNotificationList> fetchNotifications(const DemoSession& session, const std::optional<AppContext>& context,
                                              bool unreadOnly) {
  return session.await<OMNotificationList>([&](ResultCompletion<OMNotificationList> done) {
    OMAPIService::fetchNewNotifications(context, std::nullopt, unreadOnly, std::nullopt, std::move(done));
  });
}

Result<Data> fetchImage(const DemoSession& session, const std::string& url) {
  return session.await<Data>([&](ResultCompletion<Data> done) {
    OMAPIService::downloadImage(url, "", "", std::move(done));
  });
}

/// "12 345 bytes, image/png".
std::string imageSummary(const Data& bytes) {
  // The kind is worked out from the bytes themselves, not from the ending of the link.
  return countedWords(bytes.size(), "byte", "bytes") + ", " + guessContentType(bytes).value_or("unknown kind");
}

JSON imageJSON(const std::string& url, const Data& bytes) {
  auto type = guessContentType(bytes);
  // The contentType key is always present and is null for bytes of no known kind, so a reader of
  // the JSON need not test for the key.
  return JSON{{"url", url}, {"byteCount", bytes.size()}, {"contentType", type ? JSON(*type) : JSON(nullptr)}};
}

/// The sample platform's public image that the tour downloads.
constexpr const char* kTourImagePath = "/files/harbor-banner.png";

}  // namespace

int runUser(const DemoSession& session, DemoOutput& output) {
  auto result = fetchUser(session);
  // The error is looked at before value() is used, as in each of the run functions. The status
  // that the output returns for the error becomes the subcommand's own result.
  if (auto error = result.error()) {
    return output.error("user", *error);
  }
  printUser(result.value(), output);
  output.value(toJSON(result.value()));
  return exitSuccess;
}

int runNotifications(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  std::optional<AppContext> context;
  std::string title = options.unreadOnly ? "Unread notifications" : "Notifications";
  // Both names are needed to pick an app; with either one absent the context stays empty and the
  // list covers every app.
  if (options.notificationAppWorkspace && options.notificationAppLinkName) {
    Application app(*options.notificationAppWorkspace, *options.notificationAppLinkName);
    // Notifications are filtered by an app's context, not by its names, so the context has to be
    // fetched first. A failure here is reported as its own step and the notifications are never
    // asked for.
    auto found = session.await<AppContext>(
        [&](ResultCompletion<AppContext> done) { AppContextAPIService::fetchAppContext(app, std::move(done)); });
    if (auto error = found.error()) {
      return output.error("app context", *error);
    }
    context = found.value();
    // The title names the app only once its context has been found.
    title += " of " + *options.notificationAppWorkspace + "/" + *options.notificationAppLinkName;
  }
  auto result = fetchNotifications(session, context, options.unreadOnly);
  if (auto error = result.error()) {
    return output.error("notifications", *error);
  }
  printNotifications(result.value(), title, output);
  output.value(toJSON(result.value()));
  return exitSuccess;
}

/// A link that starts with "/" is a path on the platform: the host makes it absolute, so the
/// in-process sample platform's files can be named without knowing its port.
static std::string absoluteImageURL(const DemoSession& session, const std::string& link) {
  // A link starting with "//" names a host of its own and is left alone. The test for an empty
  // link comes first because front() needs a character.
  if (link.empty() || link.front() != '/' || link.rfind("//", 0) == 0) return link;
  std::string base = session.serverURL();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + link;
}

/// Whether `url` is a path under "/api/" of the platform the session talks to.
static bool isPlatformCall(const DemoSession& session, const std::string& url) {
  std::string base = session.serverURL();
  while (!base.empty() && base.back() == '/') base.pop_back();
  // A URL that does not begin with the platform's address is no platform call, whatever its path.
  if (url.rfind(base, 0) != 0) return false;
  const std::string path = url.substr(base.size());
  // The three forms keep the match to the whole path segment: "/api", "/api/users" and "/api?x=1"
  // count, "/apis/x" does not.
  return path == "/api" || path.rfind("/api/", 0) == 0 || path.rfind("/api?", 0) == 0;
}

int runImage(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  // The output file is checked before anything is fetched, so a path that cannot be written fails
  // without a download.
  if (options.outFile) {
    if (auto reason = unwritableReason(*options.outFile)) return output.fail(exitFileUnusable, "image: " + *reason);
  }
  // From here on the absolute link is used for fetching and reporting, while messages about what
  // the user typed quote the option itself.
  const std::string url = absoluteImageURL(session, options.imageURL);
  // The library sends the token only to the platform's file links and fetches any other link as it
  // is, so a platform call under /api/ would fail as a refused token, however good the token is.
  if (isPlatformCall(session, url)) {
    return output.usageError("image fetches files, not platform calls: " + options.imageURL +
                   " is under /api/ (use the subcommand for that call, or a /files/ link)");
  }
  auto result = fetchImage(session, url);
  if (auto error = result.error()) {
    // A link to another host fails on that host: --server has nothing to do with it.
    std::string base = session.serverURL();
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The slash after the base matters: without it a platform at port 844 would also match a link
    // to port 8443. The hint is given only for errors of the URL loading itself; other errors are
    // reported plainly.
    if (error->is<URLError>() && url.rfind(base + "/", 0) != 0) {
      return output.error("image", *error, "check the link " + options.imageURL + ": its host is not the platform's");
    }
    return output.error("image", *error);
  }
  const Data& bytes = result.value();
  // Bytes that are no image are not what was asked for (an error page, a text): say so, and write
  // nothing.
  if (!guessContentType(bytes)) {
    // This returns before the file is written and before any JSON is printed, so an existing
    // output file keeps its content.
    return output.fail(exitUnexpectedAnswer, "image: " + url + " answered " + std::to_string(bytes.size()) +
                   " bytes that are no image (PNG, JPEG, GIF, WebP, BMP or SVG)");
  }
  JSON summary = imageJSON(url, bytes);
  output.heading("Image");
  output.line("  " + url + ": " + imageSummary(bytes));
  // A status comes back only when the run should end here; otherwise the summary is printed last,
  // after the writing is done.
  if (auto status = writeOutFileIfAsked(options, bytes, "image", summary, output)) return *status;
  output.value(summary);
  return exitSuccess;
}

int runWorkspaces(const DemoSession& session, DemoOutput& output) {
  auto result = fetchWorkspaces(session);
  if (auto error = result.error()) {
    return output.error("workspaces", *error);
  }
  const WorkSpaces& workspaces = result.value();
  printWorkspaces(workspaces, output);
  output.value(toJSON(workspaces));
  return exitSuccess;
}

int runApps(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  auto result = fetchApps(session, options.workspace);
  if (auto error = result.error()) {
    return output.error("apps", *error);
  }
  const AppList& list = result.value();
  // The title mentions a workspace only when the list was limited to one.
  printAppList(list, options.workspace ? "Apps in " + *options.workspace : "Apps", output);
  output.value(toJSON(list));
  return exitSuccess;
}

int runSections(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  // The app is made from the two names given on the command line, without fetching the app list
  // first.
  auto result = fetchSections(session, options, Application(options.appWorkspace, options.appLinkName));
  if (auto error = result.error()) {
    return output.error("sections", *error);
  }
  const SectionList& list = result.value();
  printSectionList(list, output);
  output.value(toJSON(list));
  return exitSuccess;
}

// Asks for the app's section list to learn why another call failed, since that reply can show that
// the app is not on the platform. Returns the exit status after reporting this, or nothing when
// the sections arrive or fail for a different reason; the caller then reports its own error. It
// costs a further request, so it is meant for the failure path.
std::optional<int> demoAppNotThere(const DemoSession& session, const DemoOptions& options, const std::string& step,
                                   DemoOutput& output) {
  auto sections = fetchSections(session, options, Application(options.appWorkspace, options.appLinkName));
  const auto& error = sections.error();
  // The missing error is tested first, as the second test dereferences it.
  if (!error || !notOnThePlatform(*error)) return std::nullopt;
  return output.error(step, *error);
}

int runComponents(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  auto result = fetchNamedComponents(session, options, Application(options.appWorkspace, options.appLinkName),
                                     options.componentNames);
  // The first error is held back until the section list has been tried, so that only one of the
  // two is reported.
  if (auto error = result.error()) {
    // The components' reader cannot read the platform's refusal of an app it does not have.
    if (auto status = demoAppNotThere(session, options, "components", output)) return *status;
    return output.error("components", *error);
  }
  const auto& components = result.value();
  output.heading("Components of " + options.appLinkName);
  printComponents(components, output);
  // What was found is printed before the missing names are looked at, so a partly successful
  // request still shows its components and then ends with a failing status.
  output.value(componentsJSON(components));
  // The library leaves out the names the app does not have: the demo names them, and a name that
  // names nothing is not there, whatever else was found.
  std::vector<std::string> missing;
  for (const std::string& name : options.componentNames) {
    const bool found = std::any_of(components.begin(), components.end(),
                                   [&](const Component& component) { return component.linkName() == name; });
    // Each missing name is kept once, in the order asked for: asking for A, X, X, B when only A
    // exists gives "X, B".
    if (!found && std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
  }
  if (!missing.empty()) {
    return output.fail(exitUnexpectedAnswer, "components: " + options.appWorkspace + "/" + options.appLinkName +
                                                 " has no component " + joinedNames(missing));
  }
  return exitSuccess;
}

// Runs the calls as a chain in which each answer supplies the next request: workspace, apps, first
// app, sections, components, form. User, notifications, image and list page follow. The first
// failure ends the tour with its status. Readable text is printed as the steps complete, but the
// collected JSON is printed only at the very end, so a tour that stops early prints none of it.
int runTour(const DemoSession& session, const DemoOptions& options, DemoOutput& output) {
  JSON tour = JSON::object();

  auto workspaces = fetchWorkspaces(session);
  if (auto error = workspaces.error()) {
    return output.error("workspaces", *error);
  }
  printWorkspaces(workspaces.value(), output);
  tour["workSpaces"] = toJSON(workspaces.value());
  auto chosen = workspaces.value().defaultWorkSpace();
  // The first workspace stands in when none is marked as default. The emptiness test protects
  // front() and leaves the choice unset for a user without workspaces, which ends the tour below.
  if (!chosen && !workspaces.value().workSpaces.empty()) chosen = workspaces.value().workSpaces.front();
  if (!chosen) {
    return output.fail(exitUnexpectedAnswer, "the tour stops: the user has no workspace");
  }

  // The list is limited to the chosen workspace, so the app taken from it belongs there.
  auto apps = fetchApps(session, chosen->name);
  if (auto error = apps.error()) {
    return output.error("apps", *error);
  }
  printAppList(apps.value(), "Apps in " + chosen->name, output);
  tour["appList"] = toJSON(apps.value());
  // Checked before front() is called below, which must not be done on an empty list.
  if (apps.value().applications.empty()) {
    return output.fail(exitUnexpectedAnswer, "the tour stops: " + chosen->name + " has no apps");
  }
  const Application app = apps.value().applications.front();

  auto sections = fetchSections(session, options, app);
  if (auto error = sections.error()) {
    return output.error("sections", *error);
  }
  printSectionList(sections.value(), output);
  tour["sectionList"] = toJSON(sections.value());

  auto names = twoComponentNames(sections.value());
  // The app passed on is the one from the section list's reply, not the entry of the app list.
  auto components = fetchNamedComponents(session, options, sections.value().application, names);
  if (auto error = components.error()) {
    return output.error("components", *error);
  }
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  output.heading("Components " + joined);
  printComponents(components.value(), output);
  tour["components"] = componentsJSON(components.value());
  // The form step receives the tour's JSON object to work on along with the components just
  // fetched, so it has to come after them. Any status other than success ends the tour here.
  if (int status = runTourForm(session, options, components.value(), output, tour); status != exitSuccess) return status;

  auto user = fetchUser(session);
  if (auto error = user.error()) {
    return output.error("user", *error);
  }
  printUser(user.value(), output);
  tour["user"] = toJSON(user.value());

  // No app context is given, so this covers the unread notifications of every app, not just those
  // of the app toured.
  auto unread = fetchNotifications(session, std::nullopt, true);
  if (auto error = unread.error()) {
    return output.error("notifications", *error);
  }
  printNotifications(unread.value(), "Unread notifications", output);
  tour["unreadNotifications"] = toJSON(unread.value());

  const std::string imageURL = session.serverURL() + kTourImagePath;
  auto image = fetchImage(session, imageURL);
  if (auto error = image.error()) {
    return output.error("image", *error);
  }
  output.heading("Image");
  output.line("  " + imageURL + ": " + imageSummary(image.value()));
  // Unlike the image subcommand, the tour does not stop at bytes of an unknown kind: the line says
  // so and the JSON holds null.
  tour["image"] = imageJSON(imageURL, image.value());
  // The list page starts from the sections fetched earlier and is the last step that can still end
  // the tour before its JSON is printed.
  if (int status = runTourListPage(session, options, sections.value(), output, tour); status != exitSuccess) return status;

  output.value(tour);
  return exitSuccess;
}

}  // namespace omcore::demo
