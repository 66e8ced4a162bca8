/*
 * Feeds link strings to OpenUrlParser and compares the resulting OpenUrlTask with expected text.
 * The describe overloads flatten the parsed payload into one line, parser() builds a parser with
 * fixed caller data, and expectCases runs table rows through both. The fixture installs a host
 * delegate in the shared SDKManager and resets PlatformHosts around each of its tests, because
 * both are process-wide and some tests change them. Other tests call the normalising, host
 * matching and parameter helpers directly, and the last ones check oversized, generated and
 * concurrent input for properties that must hold.
 */
#include "omcore/page/OpenUrlParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>

#include "omcore/app/Application.h"
#include "omcore/core/SDKManager.h"
#include "omcore/page/PlatformHosts.h"
#include "omcore/platform/Bundle.h"
#include "omcore/platform/PropertyList.h"
#include "omcore/platform/URLComponents.h"
#include "testing/TempDir.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

// The platform URL that parser() hands to each parser. Table rows also spell its host out as
// platform.test, and rows for other ports or schemes are built around it, so changing this value
// means changing those rows too.
const std::string U = "https://platform.test";

// The quotes keep an empty string apart from a missing one. A query that held only record
// parameters prints as '' while a link without a query prints as -, and the tables rely on that
// difference.
std::string describe(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "-"; }

// Shows the iframe's name as well as the kind, so a row can state which frame was chosen. An
// iframe without a name prints as iframe(-).
std::string describe(const WindowType& window) {
  switch (window.kind()) {
    case WindowType::Case::iframe: return "iframe(" + window.iframeName().value_or("-") + ")";
    case WindowType::Case::sameWindow: return "same";
    case WindowType::Case::newWindow: return "new";
    case WindowType::Case::parentWindow: return "parent";
    case WindowType::Case::popupWindow: return "popup";
  }
  // Reached only for a value outside the listed cases. The switch has no default label, which lets
  // a compiler that checks enum switches point out a newly added case.
  return "?";
}

// The user ID follows a slash only when there is one, so "development" and "development/demo-7"
// differ. The environment tests use this to tell the caller's environment from one that came out
// of the link.
std::string describe(const std::optional<EnvironmentInfo>& env) {
  if (!env) return "-";
  return std::string(rawValue(env->environment)) + (env->userID ? "/" + *env->userID : "");
}

std::string describe(const ApplicationInfo& app) { return "(" + app.applicationOwnerName + "/" + app.applicationLinkName + ")"; }

// Record 12 seen through view r prints as 12@r. The two parts come from neighbouring path segments
// or from two query parameters, so the fixed order shows at once if they were swapped.
std::string describe(const RecordInfo& record) { return record.recordID + "@" + record.viewLinkName; }

std::string describe(ComponentInfo::PredictedComponentType type) {
  using P = ComponentInfo::PredictedComponentType;
  switch (type) {
    case P::form: return "form";
    case P::report: return "report";
    case P::page: return "page";
    case P::approval: return "approval";
    case P::empty: return "empty";
    case P::unknown: return "unknown";
  }
  return "?";
}

std::string describe(ScriptType type) {
  // The position in this array is the enumerator's numeric value, so the names must stay in the
  // order of ScriptType. An enumerator inserted in the middle needs its name inserted at the same
  // place, or later script rows print the wrong word.
  const char* names[] = {"refreshPage",    "goBack",      "close",       "parentRefresh", "parentBack",
                         "parentClose",    "dialogClose", "dialogCloseAll", "unknown"};
  return names[static_cast<int>(type)];
}

// Every field a classifier sets, in one line, so a table row states the whole payload.
std::string describe(const ComponentInfo& c) {
  // The env part is the environment stored in the component itself. It can differ from the one on
  // the task, which expectCases compares separately.
  std::string out = "component" + describe(c.applicationInfo) + " " + c.componentLinkName + " q=" +
                    describe(c.queryString) + " rec=" + (c.recordEditInfo ? describe(*c.recordEditInfo) : "-") +
                    " next=" + (c.nextUrlInfo ? c.nextUrlInfo->nextUrlString + "@" + describe(c.nextUrlInfo->windowType) : "-") +
                    " pred=" + describe(c.predictedComponentType) + " env=" + describe(c.environmentInfo);
  // These suffixes appear only when a field departs from its usual value. Ordinary rows stay
  // short, and an unexpected retain flag, height or name still changes the text and fails the row.
  if (c.type.kind() != ComponentInfo::Type::Case::component) out += " type!=component";
  if (c.isToRetainQuery) out += " retain";
  if (c.inlineComponentHeight || c.name) out += " extra";
  return out;
}

// Each getIf is dereferenced inside the case of the same kind, which is what makes the pointer
// non-null. A new case must keep its label and its getIf argument in step.
std::string describe(const OpenUrlType& type) {
  using C = OpenUrlType::Case;
  switch (type.kind()) {
    // An unknown result still carries an application. The tables show it to be the caller's O/A
    // and not the owner and name written in the link.
    case C::unknown: return "unknown" + describe(*type.getIf<C::unknown>());
    case C::applicationUrl: return "app" + describe(*type.getIf<C::applicationUrl>());
    case C::componentUrl: return describe(*type.getIf<C::componentUrl>());
    case C::summaryUrl: {
      const auto& s = *type.getIf<C::summaryUrl>();
      return "summary" + describe(s.applicationInfo) + " rec=" + describe(s.recordInfo) + " q=" + describe(s.queryString);
    }
    // The component being edited is printed in full after the record, so a row checks the query,
    // the next link and the predicted type along with the record. Its application appears twice,
    // once for the edit and once for the component.
    case C::recordEditUrl: {
      const auto& e = *type.getIf<C::recordEditUrl>();
      return "recordEdit" + describe(e.applicationInfo) + " rec=" + describe(e.recordInfo) + " in " +
             describe(e.componentInfo);
    }
    case C::componentPrintOrPDFUrl: {
      const auto& p = *type.getIf<C::componentPrintOrPDFUrl>();
      using A = ComponentPrintOrPDFInfo::ComponentUrlAction::Case;
      // A component has three actions, and whatever is neither pdf nor print prints as default.
      // The file name is printed only for pdf, as pdf(-) when the link gave none.
      std::string action = p.action.kind() == A::pdf ? "pdf(" + describe(p.action.fileName()) + ")"
                           : p.action.kind() == A::print ? "print" : "default";
      return "componentPrint " + action + " " + describe(p.componentInfo);
    }
    case C::recordPrintOrPDFUrl: {
      const auto& p = *type.getIf<C::recordPrintOrPDFUrl>();
      // A record has two outcomes here, so everything other than pdf prints as print.
      std::string action = p.action.kind() == RecordPrintOrPDFInfo::RecordUrlAction::Case::pdf
                               ? "pdf(" + describe(p.action.fileName()) + ")"
                               : "print";
      return "recordPrint" + describe(p.applicationInfo) + " rec=" + describe(p.recordInfo) + " " + action +
             " q=" + describe(p.queryString);
    }
    // Upload links keep the caller's application, hence fileUpload(O/A) in the tables, while
    // download links carry the owner and name read from the link, hence fileDownload(o/a).
    case C::fileUploadUrl: {
      const auto& f = *type.getIf<C::fileUploadUrl>();
      return "fileUpload" + describe(f.applicationInfo) + " " + f.fileUrlString;
    }
    case C::fileDownloadUrl: {
      const auto& f = *type.getIf<C::fileDownloadUrl>();
      return "fileDownload" + describe(f.applicationInfo) + " " + f.fileUrlString;
    }
    // The application printed here is the caller's even when the link names another: a script link
    // under /o/a still prints script(O/A).
    case C::scriptUrl: {
      const auto& s = *type.getIf<C::scriptUrl>();
      return "script" + describe(s.applicationInfo) + " " + describe(s.scriptType);
    }
  }
  return "?";
}

// The caller's application is upper case O/A while the links mostly name o/a. One look at a result
// then tells whether a name was read from the link or filled in from the caller.
std::shared_ptr<const ApplicationProtocol> app(std::string owner = "O", std::string link = "A") {
  return std::make_shared<Application>(std::move(owner), std::move(link));
}

// The caller's side of a parse. The default window matches the "new" that LinkCase expects, so a
// row that changes neither stays consistent. Without a target the owner "portal" is kept as it
// stands.
struct Options {
  std::string window = "new window";
  std::optional<Target> target{};
  std::optional<EnvironmentInfo> environment{};
  bool retain = false;
};

// Uses the constructor form that takes the window as text. The platform URL is passed explicitly,
// so these parsers do not depend on the host's configured URL for it. The application is the
// caller's O/A.
OpenUrlParser parser(std::string link, const Options& o = {}) {
  return OpenUrlParser(OpenUrlParser::WithWindowString{.urlString = std::move(link),
                                                        .windowString = o.window,
                                                        .application = app(),
                                                        .mintaraURL = U,
                                                        .target = o.target,
                                                        .isToRetainQuery = o.retain,
                                                        .environmentInfo = o.environment});
}

// The host delegate that short links and the default platform URL read.
class OpenUrlParserTest : public ::testing::Test {
 protected:
  // The reset comes first so that host families or an alternate host set elsewhere in the process
  // cannot reach this test. The manager is then built around the fixture's own delegate.
  void SetUp() override {
    PlatformHosts::reset();
    SDKManager::setShared(std::make_shared<SDKManager>(host));
  }
  // Undoes the shared state even after a test has replaced the manager or the host settings. The
  // manager is dropped as well, so its delegate does not serve the tests that use no fixture.
  void TearDown() override {
    SDKManager::setShared(nullptr);
    PlatformHosts::reset();
  }
  // The fixture keeps its own reference so a test can change the environment or configuration
  // after the manager was built. GoogleTest makes a new fixture object for each test, so the
  // delegate starts fresh and exists before SetUp runs.
  std::shared_ptr<testing::TestFrameworkDelegate> host = std::make_shared<testing::TestFrameworkDelegate>();
};

// One table row. It is an aggregate with defaults, so a row for a plain link gives only the link
// and its expected text, and further values are added in the order of the fields.
struct LinkCase {
  std::string link;
  std::string expected;       // describe(urlType)
  std::string window = "new";  // describe(task.windowType())
  // The environment on the task. The one inside a component is part of the expected text after
  // env=.
  std::string environment = "-";
  Options options{};
};

// Builds a new parser for each row, so no row depends on an earlier one. The trace names the link
// and a mismatch prints the normalised form, which shows whether normalising or classifying went
// astray. The original string must come back exactly as given, whatever the parser rewrote on the
// way.
void expectCases(const std::vector<LinkCase>& cases) {
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.link);
    OpenUrlTask task = parser(c.link, c.options).parse();
    EXPECT_EQ(describe(task.urlType()), c.expected) << "normalised: " << task.normalizedString();
    EXPECT_EQ(describe(task.windowType()), c.window);
    EXPECT_EQ(describe(task.environmentInfo()), c.environment);
    EXPECT_EQ(task.originalString(), c.link);
  }
}

const std::string kUnknown = "unknown(O/A)";

// In hash links the word before the colon predicts the type: Form gives form, View and Report give
// report, a word such as Chart gives unknown, and no word at all gives empty. Old path links such
// as /form/f predict unknown. Record edit links predict form, and print or PDF links predict
// report.
TEST_F(OpenUrlParserTest, EveryLinkShapeClassifies) {
  // The window of a next link follows the caller's window. With the default new window,
  // om_NextUrl=n is expected as n@same, and with this popup window as n@popup.
  const Options popup{.window = "popup window"};
  // Only this edition swaps the owner "portal" for the caller's owner, and only in lower case:
  // /portal/a becomes O/a, while /Portal/a keeps Portal.
  const Options portal{.target = Target::Portal};
  // Record parameters leave the query once they have been read: a=1&recLinkId=5&viewLinkName=v
  // ends as 'a=1&' with record 5@v, the separator before them staying behind. The perma row keeps
  // its whole query. In print and PDF rows the query is decoded, so x=1+2 reads as 'x=1 2', and
  // x=%ZZ, which cannot be decoded, leaves no query.
  expectCases({
      // Application homes.
      {U + "/o/a", "app(o/a)"},
      {U + "/o/a/", "app(o/a)"},
      {U + "/o/a#", "app(o/a)"},
      {"/o/a", "app(o/a)"},
      {"'" + U + "/o/a'", "app(o/a)"},
      {"https://www.platform.test/o/a", "app(o/a)"},
      // Components by hash, with the type word predicting the kind.
      {U + "/o/a/#Form:f", "component(o/a) f q=- rec=- next=- pred=form env=-"},
      {U + "/o/a#Form:f", "component(o/a) f q=- rec=- next=- pred=form env=-"},
      {U + "/o/a/#/Form:f", "component(o/a) f q=- rec=- next=- pred=form env=-"},
      {U + "/o/a/#View:v", "component(o/a) v q=- rec=- next=- pred=report env=-"},
      {U + "/o/a/#Page:p?x=1", "component(o/a) p q='x=1' rec=- next=- pred=page env=-"},
      {U + "/o/a/#Approvals:x", "component(o/a) x q=- rec=- next=- pred=approval env=-"},
      {U + "/o/a/#Chart:x", "component(o/a) x q=- rec=- next=- pred=unknown env=-"},
      {U + "/o/a/#r", "component(o/a) r q=- rec=- next=- pred=empty env=-"},
      {U + "/o/a/#Report:r?a=1&recLinkId=5&viewLinkName=v",
       "component(o/a) r q='a=1&' rec=5@v next=- pred=report env=-"},
      {U + "/o/a/#Report:r?recLinkId=5&viewLinkName=v", "component(o/a) r q='' rec=5@v next=- pred=report env=-"},
      {U + "/o/a/#Report:r?recLinkId=6&viewLinkName=v&x=1",
       "component(o/a) r q='x=1' rec=6@v next=- pred=report env=-"},
      {U + "/o/a/#Form:f?x=1&om_NextUrl=n", "component(o/a) f q='x=1&' rec=- next=n@same pred=form env=-"},
      {U + "/o/a/#Form:f?om_NextUrl=n", "component(o/a) f q=- rec=- next=n@popup pred=form env=-", "popup", "-", popup},
      // Components by old path.
      {U + "/o/a/form/f", "component(o/a) f q=- rec=- next=- pred=unknown env=-"},
      {U + "/o/a/report/r?x=1&recLinkId=5&viewLinkName=v", "component(o/a) r q='x=1&' rec=5@v next=- pred=unknown env=-"},
      // Permanent and embed links keep the record parameters in the query.
      {U + "/o/a/report-perma/r?recLinkId=5&viewLinkName=v",
       "component(o/a) r q='recLinkId=5&viewLinkName=v' rec=5@v next=- pred=unknown env=-"},
      {U + "/o/a/form-embed/f", "component(o/a) f q=- rec=- next=- pred=unknown env=-"},
      {U + "/o/a/PAGE-Perma/p/?x=1", "component(o/a) p q='x=1' rec=- next=- pred=unknown env=-"},
      // Joined links, with the two placeholders.
      {"/sharedBy&&appLinkName&&f&&x=1", "component(O/A) f q='x=1' rec=- next=- pred=unknown env=-"},
      {U + "/o&&a&&f", "component(o/a) f q=- rec=- next=- pred=unknown env=-"},
      // Record edit, summary and print.
      {U + "/o/a/f/record-edit/r/12?x=1&om_NextUrl=n",
       "recordEdit(o/a) rec=12@r in component(o/a) f q='x=1&' rec=- next=n@same pred=form env=-"},
      {U + "/o/a/f/Record-Edit/r/12", "recordEdit(o/a) rec=12@r in component(o/a) f q=- rec=- next=- pred=form env=-"},
      {U + "/o/a/f/record-edit/r/12?om_NextUrl=n",
       "recordEdit(o/a) rec=12@r in component(o/a) f q=- rec=- next=n@popup pred=form env=-", "popup", "-", popup},
      {U + "/o/a/record-summary/r/12/", "summary(o/a) rec=12@r q=-"},
      {U + "/o/a/record-summary/r/12?x=1", "summary(o/a) rec=12?x=1@r q=-"},
      {U + "/o/a/record-pdf/r/12/report.pdf", "recordPrint(o/a) rec=12@r pdf('report.pdf') q=-"},
      {U + "/o/a/record-pdf/r/12", "recordPrint(o/a) rec=12@r pdf(-) q=-"},
      {U + "/o/a/record-print/r/12", "recordPrint(o/a) rec=12@r print q=-"},
      // Print and PDF of a component.
      {U + "/export/o/a/PDF/sales/?om_FileName=Q1",
       "componentPrint pdf('Q1') component(o/a) sales q='om_FileName=Q1' rec=- next=- pred=report env=-"},
      {U + "/o/a/print/sales/", "componentPrint print component(o/a) sales q=- rec=- next=- pred=report env=-"},
      {U + "/o/a/pdf/sales?x=1+2", "componentPrint pdf(-) component(o/a) sales q='x=1 2' rec=- next=- pred=report env=-"},
      {U + "/o/a/pdf/sales?x=%ZZ", "componentPrint pdf(-) component(o/a) sales q=- rec=- next=- pred=report env=-"},
      // File service and file download links.
      {U + "/DownloadFile.do?filepath=x&t=1", "fileUpload(O/A) " + U + "/DownloadFileFromMig.do?t=1&filepath=x"},
      {U + "/downloadfilefrommig.do?t=1&filepath=x", "fileUpload(O/A) " + U + "/DownloadFileFromMig.do?t=1&filepath=x"},
      {U + "/o/a/r/f/image?filepath=/x.png",
       "fileDownload(o/a) " + U + "/api/v2/temp/o/a/view/r/downloadFile?filepath=/x.png"},
      {U + "/o/a/r/12/f/download?filepath=x.png",
       "fileDownload(o/a) " + U + "/api/v2/o/a/report/r/12/f/downloadfile?filepath=x.png"},
      {U + "/file/o/a/r/12/f/image-download/privateLink?filepath=x.png",
       "fileDownload(o/a) " + U + "/api/v2/o/a/report/r/12/f/downloadfile?filepath=x.png"},
      {U + "/o/a/r/f/image?filepath=dir/x.png", "unknown(O/A)"},
      // Script links.
      {U + "/o/a/#script:page.parent.reload", "script(O/A) parentRefresh"},
      {U + "/o/a/#script:page.back", "script(O/A) goBack"},
      {U + "/o/a/#script:Dialog.CloseAll", "script(O/A) dialogCloseAll"},
      {"#script:dialog.close", "script(O/A) dialogClose"},
      {"#script:dialog.reload", "script(O/A) refreshPage"},
      {"#script:dialog.parent.close", "script(O/A) dialogClose"},
      {"#script:page.parent.closeall", "script(O/A) parentClose"},
      {U + "/o/a/#script:page.open", kUnknown},
      // A script wrapper reads as the link it wraps.
      {"javascript:void(0)#script:page.open(\"" + U + "/o/a/#Form:f\")",
       "component(o/a) f q=- rec=- next=- pred=form env=-"},
      {"#script:PAGE.OPEN(\"/o/a/#Form:f\", 1)", "component(o/a) f q=- rec=- next=- pred=form env=-"},
      {"#script:page.open(\"#script:page.open(\"/o/a/#Form:f\")\")", "component(o/a) f q=- rec=- next=- pred=form env=-"},
      // Links a web view reports against its base document.
      {"applewebdata://5C1E-22/o/a/#Form:f", "component(o/a) f q=- rec=- next=- pred=form env=-"},
      // The alternate platform host and the platform's host families count as the platform.
      {"https://mintara-apps.example/o/a/#Form:f", "component(o/a) f q=- rec=- next=- pred=form env=-"},
      {"https://dev.app.mintara.com/o/a", "app(o/a)"},
      {"http://marketplace.devmintaracloud.eu/o/a", "app(o/a)"},
      // The portal owner rule.
      {U + "/portal/a/#Form:f", "component(O/a) f q=- rec=- next=- pred=form env=-", "new", "-", portal},
      {U + "/portal/a/#Form:f", "component(portal/a) f q=- rec=- next=- pred=form env=-"},
      {U + "/Portal/a/#Form:f", "component(Portal/a) f q=- rec=- next=- pred=form env=-", "new", "-", portal},
      {U + "/portal/a/r/f/image?filepath=/x.png",
       "fileDownload(O/a) " + U + "/api/v2/temp/O/a/view/r/downloadFile?filepath=/x.png", "new", "-", portal},
      {U + "/portal/a", "app(O/a)", "new", "-", portal},
      // Links that are not the platform's.
      {"https://platform.test.attacker.example/o/a", kUnknown},
      {"https://platformXtest/o/a", kUnknown},
      {"https://evil.example/o/a/#Form:f", kUnknown},
      {"https://app.mintara.com.attacker.example/o/a", kUnknown},
      {"https://user@platform.test/o/a", kUnknown},
      {"http://platform.test/o/a", kUnknown},
      {"mailto:someone@platform.test", kUnknown},
      {"''", kUnknown},
      {"", kUnknown},
      {U + "/o/a/b/c/d/e", kUnknown},
  });
}

// The customer-portal edition reads the owner "portal" as its own workspace in every shape that
// names an owner; every other edition, the other portal editions included, keeps it.
TEST_F(OpenUrlParserTest, ThePortalEditionReadsTheOwnerPortalAsItsWorkspace) {
  // Each link names the owner portal and the application a in a different shape: print, file,
  // summary, record PDF, record edit, perma, home, hash, old path and joined. A new shape that
  // names an owner belongs in this list.
  const std::string links[] = {
      "/portal/a/print/s",           "/portal/a/r/f/image?filepath=/x.png", "/portal/a/record-summary/r/12",
      "/portal/a/record-pdf/r/12",   "/portal/a/f/record-edit/r/12",         "/portal/a/form-perma/f",
      "/portal/a",                   "/portal/a/#Form:f",                    "/portal/a/form/f",
      "/portal&&a&&f",
  };
  // Pairs each edition with the owner it must report. The ten links and four editions give forty
  // parses.
  const std::pair<Target, std::string> editions[] = {
      {Target::Portal, "O"}, {Target::Mintara, "portal"}, {Target::VRPortal, "portal"}, {Target::OnPremisePortal, "portal"}};
  for (const std::string& link : links) {
    for (const auto& [target, owner] : editions) {
      SCOPED_TRACE(link + " as " + std::string(caseName(target)));
      OpenUrlType type = parser(link, Options{.target = target}).parse().urlType();
      // This check has to come with the owner check. An unknown result carries the caller's
      // application, whose owner is also O, so a link that was not recognised would otherwise pass
      // the owner check for the Portal edition.
      EXPECT_NE(type.kind(), OpenUrlType::Case::unknown) << describe(type);
      EXPECT_EQ(type.applicationInfo().applicationOwnerName, owner) << describe(type);
      EXPECT_EQ(type.applicationInfo().applicationLinkName, "a");
    }
  }
}

TEST_F(OpenUrlParserTest, TheFirstShapeThatFitsWins) {
  // Each link fits more than one shape, so reordering the parser's tests changes a result here. In
  // the last row form/f/image could be a form named f, but is read as file f of view form. Its
  // file path x.png gains a leading slash on the way, giving /x.png.
  expectCases({
      // Record summary (test 5) before component by hash (test 10).
      {U + "/o/a/record-summary/r/#12", "summary(o/a) rec=#12@r q=-"},
      // Component print (test 2) before application, old path and the rest.
      {U + "/o/a/print/form", "componentPrint print component(o/a) form q=- rec=- next=- pred=report env=-"},
      // A file download shape (test 4) before the component by old path (test 11).
      {U + "/o/a/form/f/image?filepath=x.png", "fileDownload(o/a) " + U + "/api/v2/temp/o/a/view/form/downloadFile?filepath=/x.png"},
  });
}

TEST_F(OpenUrlParserTest, TheIsToRetainQueryFlagTravelsIntoComponents) {
  // The flag is checked in two places, on the task and as the retain suffix of the component,
  // because the parser has to copy it into both.
  OpenUrlTask task = parser(U + "/o/a/#Form:f", Options{.retain = true}).parse();
  EXPECT_TRUE(task.isToRetainQuery());
  EXPECT_EQ(describe(task.urlType()), "component(o/a) f q=- rec=- next=- pred=form env=- retain");
}

TEST_F(OpenUrlParserTest, ShortLinksTakeTheSelectedEnvironment) {
  // The caller's environment has a user ID, while one taken from the host's selection has none.
  // Printed, development/demo-7 and development show which of the two was used even where the
  // environment is the same.
  const EnvironmentInfo callers{Environment::development, "demo-7"};
  struct Case {
    std::optional<Environment> selected;
    std::string normalized;
    std::string taskEnvironment;
    std::string componentEnvironment;
  };
  // A short link is completed with the caller's owner and name, so #Form:f becomes /O/A/#Form:f on
  // the platform. With stage selected the segment environment/stage is put between owner and name,
  // and reading the link back sets both the task and the component. Production and no selection
  // add no segment, so the task falls back to the caller's environment and the component has none.
  const Case cases[] = {
      {Environment::stage, U + "/O/environment/stage/A/#Form:f", "stage", "stage"},
      {Environment::development, U + "/O/environment/development/A/#Form:f", "development", "development"},
      {Environment::production, U + "/O/A/#Form:f", "development/demo-7", "-"},
      {std::nullopt, U + "/O/A/#Form:f", "development/demo-7", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.selected ? std::optional<EnvironmentInfo>(EnvironmentInfo{*c.selected, {}}) : std::nullopt));
    // The selection has to be in place before the parser is built and run, since the delegate is
    // where short links get it from.
    host->setEnvironment(c.selected);
    OpenUrlTask task = parser("#Form:f", Options{.environment = callers}).parse();
    EXPECT_EQ(task.normalizedString(), c.normalized);
    EXPECT_EQ(describe(task.environmentInfo()), c.taskEnvironment);
    EXPECT_EQ(describe(task.urlType()), "component(O/A) f q=- rec=- next=- pred=form env=" + c.componentEnvironment);
  }
}

TEST_F(OpenUrlParserTest, AnEnvironmentSegmentInTheLinkWinsOverTheCallers) {
  OpenUrlTask task =
      parser(U + "/o/environment/development/a/#Form:f", Options{.environment = EnvironmentInfo{Environment::stage, "u"}})
          .parse();
  // The caller's value is replaced as a whole. Its user ID u does not carry over, or this would
  // read development/u.
  EXPECT_EQ(describe(task.environmentInfo()), "development");
  EXPECT_EQ(describe(task.urlType()), "component(o/a) f q=- rec=- next=- pred=form env=development");
}

TEST_F(OpenUrlParserTest, LoadInNamesTheIframeOnlyForTheSameWindow) {
  // The frame name is the value of om_LoadIn without a leading "embed-": embed-frame1 gives
  // frame1, and panel stays panel. The caller's window text matches in any case, but the parameter
  // name does not, so OM_LOADIN leaves the window as same. The parameter stays in the component's
  // query in each row.
  expectCases({
      {U + "/o/a/#Form:f?om_LoadIn=embed-frame1", "component(o/a) f q='om_LoadIn=embed-frame1' rec=- next=- pred=form env=-",
       "iframe(frame1)", "-", Options{.window = "same window"}},
      {U + "/o/a/#Form:f?om_LoadIn=embed-frame1", "component(o/a) f q='om_LoadIn=embed-frame1' rec=- next=- pred=form env=-",
       "new"},
      {U + "/o/a/form/f?om_LoadIn=panel", "component(o/a) f q='om_LoadIn=panel' rec=- next=- pred=unknown env=-",
       "iframe(panel)", "-", Options{.window = "Same Window"}},
      {U + "/o/a/form/f?OM_LOADIN=panel", "component(o/a) f q='OM_LOADIN=panel' rec=- next=- pred=unknown env=-", "same",
       "-", Options{.window = "same window"}},
  });
}

TEST_F(OpenUrlParserTest, TaskCarriesTheCallersWindowsAndLinks) {
  // The other constructor form, which takes WindowType values instead of text. It also accepts a
  // default window, which the task passes on without letting it replace the requested one.
  OpenUrlParser p(OpenUrlParser::WithWindowType{.urlString = "'" + U + "/o/a/'",
                                                .windowType = WindowType::parentWindow(),
                                                .application = app(),
                                                .mintaraURL = U,
                                                .defaultWindowtype = WindowType::iframe("x")});
  OpenUrlTask task = p.parse();
  // The original keeps its quotes and closing slash, while the normalised form has lost both.
  // Callers can therefore still match a task to the exact link they passed in.
  EXPECT_EQ(task.originalString(), "'" + U + "/o/a/'");
  EXPECT_EQ(task.normalizedString(), U + "/o/a");
  EXPECT_EQ(describe(task.windowType()), "parent");
  ASSERT_TRUE(task.defaultWindowType());
  EXPECT_EQ(describe(*task.defaultWindowType()), "iframe(x)");
  EXPECT_FALSE(task.isToRetainQuery());
  // No target was given, so this pins the default edition.
  EXPECT_EQ(p.target(), Target::Mintara);
}

TEST_F(OpenUrlParserTest, ThePlatformURLDefaultsToTheHostConfiguration) {
  // The configuration is set before the parser is built without a URL of its own. The port is part
  // of the configured value, so the download link below must carry 8443 as well.
  host->setConfiguration(MintaraConfiguration{"https://eu.platform.example:8443", std::nullopt, std::nullopt});
  OpenUrlParser p(OpenUrlParser::WithWindowString{.urlString = "/o/a/r/f/image?filepath=/x.png", .application = app()});
  EXPECT_EQ(p.mintaraURL(), "https://eu.platform.example:8443");
  EXPECT_EQ(describe(p.parse().urlType()),
            "fileDownload(o/a) https://eu.platform.example:8443/api/v2/temp/o/a/view/r/downloadFile?filepath=/x.png");

  // Without a shared manager there is no configured platform, so the URL is empty. A relative link
  // then has nothing to complete it, and /o/a is unknown instead of an application home.
  SDKManager::setShared(nullptr);
  OpenUrlParser unconfigured(OpenUrlParser::WithWindowString{.urlString = "/o/a", .application = app()});
  EXPECT_EQ(unconfigured.mintaraURL(), "");
  EXPECT_EQ(describe(unconfigured.parse().urlType()), kUnknown);
}

TEST_F(OpenUrlParserTest, NormalisationRewritesEveryAcceptedForm) {
  // The parser's own link plays no part here: getNormalized works on its argument, so one constant
  // parser serves the whole table.
  const OpenUrlParser p = parser("");
  // Normalising changes the form of a link and does not judge its host, so a foreign link also
  // loses its closing slash. Just one pair of quotes is removed: ''x'' gives 'x'. Steps build on
  // each other: a page.open script is unwrapped first, then the applewebdata base inside it is
  // replaced by the platform URL. The alternate host is replaced together with its port, as 9000
  // shows.
  const std::pair<std::string, std::string> cases[] = {
      {"'" + U + "/o/a/#Form:f'", U + "/o/a/#Form:f"},
      {"''", ""},
      {"''x''", "'x'"},
      {U + "/o/a/", U + "/o/a"},
      {U + "/o/a/#", U + "/o/a"},
      {"/o/a/#Form:f", U + "/o/a/#Form:f"},
      {"https://mintara-apps.example:9000/o/a/#F?x=1", U + "/o/a/#F?x=1"},
      {"HTTPS://DEV.APP.MINTARA.COM/o/a", "HTTPS://DEV.APP.MINTARA.COM/o/a"},  // upper case: read, not rewritten
      {"https://app.mintara.com/o/a", U + "/o/a"},
      {"https://evil.example/o/a/", "https://evil.example/o/a"},
      {"applewebdata://base/o/a", U + "/o/a"},
      {"#script:page.open(\"applewebdata://b/o/a/#F\")", U + "/o/a/#F"},
      {"https://platform.test:8443/o/a/", "https://platform.test:8443/o/a"},
  };
  for (const auto& [from, expected] : cases) {
    EXPECT_EQ(p.getNormalized(from), expected) << from;
  }
}

TEST_F(OpenUrlParserTest, EndHashPutsASlashBeforeEveryHash) {
  const OpenUrlParser p = parser("");
  // A hash without a slash gains one, so /o/a#f#g becomes /o/a/#f/#g. A slash right after the hash
  // is dropped, so /o/a#/f becomes /o/a/#f. Where the link already contains /#/, only that part is
  // shortened and a later hash stays as it is: /o/a/#/f#g gives /o/a/#f#g.
  const std::pair<std::string, std::string> cases[] = {
      {"/o/a/#/f", "/o/a/#f"},   {"/o/a#/f", "/o/a/#f"},     {"/o/a/#f", "/o/a/#f"},
      {"/o/a#f#g", "/o/a/#f/#g"}, {"/o/a/#/f#g", "/o/a/#f#g"}, {"/o/a", "/o/a"},
  };
  for (const auto& [from, expected] : cases) EXPECT_EQ(p.getNormalizeEndHash(from), expected) << from;
}

TEST_F(OpenUrlParserTest, PlatformLinksMatchTheWholeHost) {
  const OpenUrlParser p = parser("");
  const std::pair<std::string, bool> cases[] = {
      {U, true},
      {U + "/x", true},
      {U + "?x", true},
      {U + "#x", true},
      {"HTTPS://PLATFORM.TEST/x", true},
      {"https://www.platform.test/x", true},
      {U + ".attacker.example/x", false},
      {U + "@attacker.example/x", false},
      {U + ":444/x", false},
      {"https://platformXtest/x", false},
      {"https://xplatform.test/x", false},
      {"https://eu.app.mintara.com/x", true},
      {"eu.app.mintara.com/x", true},
      {"https://a.b.mintara.devmintaracloudmintara.com.au/x", true},
      {"https://marketplace.mintara.in", true},
      {"https://market.mintara.com/x", false},
      {"https://app.mintara.com.attacker.example/x", false},
      {"https://app.mintara.org/x", false},
      {"https://app.evil.com/x", false},
      {"/o/a", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(p.isMintaraCompatibleUrl(url), expected) << url;
}

TEST_F(OpenUrlParserTest, PlatformHostsAreWholeHostsInAnyCase) {
  const std::pair<std::string, bool> cases[] = {
      {"platform.test", true},
      {"PLATFORM.Test", true},
      {"eu.app.mintara.com", true},
      {"marketplace.mintara.in", true},
      {"a.b.mintara.devmintaracloudmintara.com.au", true},
      {"", false},
      {"platform.test.attacker.example", false},
      {"xplatform.test", false},
      {"www.platform.test", false},
      {"app.mintara.com.attacker.example", false},
      {"market.mintara.com", false},
      {"export.mintara.example", false},
  };
  for (const auto& [host, expected] : cases) EXPECT_EQ(PlatformHosts::isPlatformHost(host), expected) << host;
  // Export hosts are a separate group. The same name is refused as a platform host in the table
  // above, so code that accepts both has to ask both questions.
  EXPECT_TRUE(PlatformHosts::isExportFileHost("EXPORT.mintara.example"));
  EXPECT_FALSE(PlatformHosts::isExportFileHost("platform.test"));
  EXPECT_FALSE(PlatformHosts::isExportFileHost(""));
  // Without a configured framework only the family hosts are the platform's.
  SDKManager::setShared(nullptr);
  // platform.test was accepted above only because the delegate configures it. The family hosts
  // need no delegate and still match.
  EXPECT_FALSE(PlatformHosts::isPlatformHost("platform.test"));
  EXPECT_TRUE(PlatformHosts::isPlatformHost("eu.app.mintara.com"));
}

TEST_F(OpenUrlParserTest, APlatformOriginIsSchemeHostAndPort) {
  // One origin question: the configured platform URL, then scheme, host and port as they would
  // come from a link. A missing port stands for the scheme's default, so for https nullopt and 443
  // must give the same answer.
  struct OriginCase {
    const char* configured;
    const char* scheme;
    const char* host;
    std::optional<int> port;
    bool orExportHost;
    bool expected;
  };
  // A configured port must match exactly: with 8443 configured, a link without a port is refused,
  // while a configured 443 equals no port. Family and export hosts are accepted on the default
  // port alone, whatever the flag says. The flag adds the export hosts and loosens nothing else,
  // so export.mintara.example on port 444 stays refused.
  const OriginCase cases[] = {
      {"https://platform.test", "https", "platform.test", std::nullopt, false, true},
      {"https://platform.test", "HTTPS", "PLATFORM.test", 443, false, true},
      {"https://platform.test", "https", "platform.test", 8443, false, false},
      {"https://platform.test", "http", "platform.test", std::nullopt, false, false},
      {"https://platform.test", "https", "", std::nullopt, false, false},
      {"https://platform.test:8443", "https", "platform.test", 8443, false, true},
      {"https://platform.test:8443", "https", "platform.test", std::nullopt, false, false},
      {"https://platform.test:443", "https", "platform.test", std::nullopt, false, true},
      // A configured platform that is not https is no origin for the user's credentials.
      {"http://platform.test", "https", "platform.test", std::nullopt, false, false},
      {"https://platform.test", "https", "eu.app.mintara.com", std::nullopt, false, true},
      {"https://platform.test", "https", "eu.app.mintara.com", 443, false, true},
      {"https://platform.test", "https", "eu.app.mintara.com", 8443, false, false},
      {"https://platform.test", "https", "export.mintara.example", std::nullopt, false, false},
      {"https://platform.test", "https", "export.mintara.example", std::nullopt, true, true},
      {"https://platform.test", "https", "export.mintara.example", 444, true, false},
      {"https://platform.test", "https", "platform.test.attacker.example", std::nullopt, true, false},
  };
  for (const OriginCase& c : cases) {
    SCOPED_TRACE(std::string(c.configured) + " " + c.scheme + "://" + c.host + ":" +
                 (c.port ? std::to_string(*c.port) : "-") + (c.orExportHost ? " with export hosts" : ""));
    // The configuration changes with each row while the manager stays, so isPlatformOrigin has to
    // read the current value and not one kept from an earlier row.
    host->setConfiguration(MintaraConfiguration{c.configured, std::nullopt, std::nullopt});
    EXPECT_EQ(PlatformHosts::isPlatformOrigin(c.scheme, c.host, c.port, c.orExportHost), c.expected);
  }
}

TEST_F(OpenUrlParserTest, HostFamiliesAndTheAlternateHostAreSettings) {
  // The families' compiled expression is kept between calls: a change of families replaces it.
  EXPECT_TRUE(PlatformHosts::isFamilyHost("eu.app.mintara.com"));
  // Starts from the default families and changes two fields, so eu.app.acme.net fits while
  // eu.app.mintara.com no longer does. The first check in this test has already made the
  // expression for the old families, which is what makes the replacement observable.
  PlatformHostFamilies families;
  families.makerDomainWord = "acme";
  families.topLevelDomains = {"net"};
  PlatformHosts::setHostFamilies(families);
  PlatformHosts::setAlternateHost("apps.acme.net");
  const OpenUrlParser p = parser("");
  EXPECT_TRUE(p.isMintaraCompatibleUrl("https://eu.app.acme.net/x"));
  EXPECT_FALSE(p.isMintaraCompatibleUrl("https://eu.app.mintara.com/x"));
  // The host comes back spelled as in the link, in upper case here, although it is compared
  // without regard to case. The former alternate host gives nullopt once the setting has changed.
  EXPECT_EQ(p.checkForNewDomainUrl("https://APPS.acme.net/o/a"), std::optional<std::string>("APPS.acme.net"));
  EXPECT_EQ(p.checkForNewDomainUrl("https://mintara-apps.example/o/a"), std::nullopt);
  EXPECT_EQ(describe(parser("https://apps.acme.net/o/a").parse().urlType()), "app(o/a)");
  EXPECT_TRUE(PlatformHosts::isFamilyHost("eu.app.acme.net"));
  EXPECT_FALSE(PlatformHosts::isFamilyHost("eu.app.mintara.com"));

  // An empty word or list would describe no host, so these values fall back to the defaults
  // instead of being stored. The setting then equals a default PlatformHostFamilies and the
  // original hosts match again.
  PlatformHosts::setHostFamilies(PlatformHostFamilies{.makerDomainWord = "", .topLevelDomains = {}});
  EXPECT_EQ(PlatformHosts::hostFamilies(), PlatformHostFamilies{});
  EXPECT_TRUE(PlatformHosts::isFamilyHost("eu.app.mintara.com"));
  EXPECT_FALSE(PlatformHosts::isFamilyHost("eu.app.acme.net"));
}

TEST_F(OpenUrlParserTest, TheAppsOwnURLSchemeCountsAsThePlatform) {
  testing::TempDir resources;
  using Dict = PropertyValue::Dictionary;
  using Array = PropertyValue::Array;
  // Writes the property list and points the main bundle at its directory, where externalURLScheme
  // finds it. An ASSERT needs a function returning void and leaves only this lambda, so a failed
  // write is reported but the calling test runs on.
  auto install = [&resources](PropertyValue::Dictionary info) {
    ASSERT_EQ(writePropertyList(resources.path() / "OMAppInfo.plist", PropertyValue(std::move(info)), PropertyListFormat::xml),
              std::nullopt);
    Bundle::main().setResourceDirectory(resources.path());
  };

  // Only the first scheme of the first entry counts. The second scheme, other, and the empty
  // second entry are there to show that they are passed over.
  install(Dict{{"CFBundleURLTypes", Array{Dict{{"CFBundleURLSchemes", Array{"myapp", "other"}}}, Dict{}}}});
  EXPECT_EQ(OpenUrlParser::externalURLScheme(), std::optional<std::string>("myapp"));
  const OpenUrlParser p = parser("");
  EXPECT_TRUE(p.isMintaraCompatibleUrl("myapp://platform.test/o/a"));
  EXPECT_FALSE(p.isMintaraCompatibleUrl("other://platform.test/o/a"));
  EXPECT_FALSE(p.isMintaraCompatibleUrl("myapp://platform.test.attacker.example/o/a"));
  EXPECT_EQ(describe(parser("myapp://platform.test/o/a/#Form:f").parse().urlType()),
            "component(o/a) f q=- rec=- next=- pred=form env=-");

  // Any step of another shape: no scheme of its own.
  const Dict shapes[] = {
      Dict{},
      Dict{{"CFBundleURLTypes", "myapp"}},
      Dict{{"CFBundleURLTypes", Array{}}},
      Dict{{"CFBundleURLTypes", Array{"myapp"}}},
      Dict{{"CFBundleURLTypes", Array{Dict{}}}},
      Dict{{"CFBundleURLTypes", Array{Dict{{"CFBundleURLSchemes", Array{}}}}}},
      Dict{{"CFBundleURLTypes", Array{Dict{{"CFBundleURLSchemes", Array{std::int64_t{7}}}}}}},
  };
  // The shapes go one level deeper each time: no key, a string in place of the list, an empty
  // list, an entry that is no dictionary, an entry without schemes, an empty scheme list, and a
  // number in place of a name. The parser p was built while myapp was installed, so the refusal
  // below also shows that it looks the scheme up at the time of the call.
  for (const Dict& shape : shapes) {
    install(shape);
    EXPECT_EQ(OpenUrlParser::externalURLScheme(), std::nullopt) << describe(PropertyValue(shape));
    EXPECT_FALSE(p.isMintaraCompatibleUrl("myapp://platform.test/o/a"));
  }
  // The main bundle outlives this test. Pointing it at a directory that was not created keeps
  // later tests from reading the last property list written here.
  Bundle::main().setResourceDirectory(resources.path() / "gone");
}

TEST_F(OpenUrlParserTest, EnvironmentAndLoadInComeFromTheLink) {
  // Returns a value, so it cannot use ASSERT. Text that does not parse is reported and replaced by
  // empty components, which lets the remaining checks run.
  auto components = [](const std::string& text) {
    auto c = URLComponents::fromString(text);
    EXPECT_TRUE(c) << text;
    return c.value_or(URLComponents{});
  };
  // Every occurrence of the environment that was found is cut out, so both stage segments go and
  // /o/a/x remains.
  auto checked = OpenUrlParser::checkForEnvironment(components("/o/environment/stage/a/environment/stage/x"));
  EXPECT_EQ(checked.componentURL.percentEncodedPath(), "/o/a/x");
  EXPECT_EQ(describe(checked.environmentInfo), "stage");
  // Only the environment that was found is removed. The stage segment stays in the path and is
  // then read as ordinary text.
  checked = OpenUrlParser::checkForEnvironment(components("/o/environment/development/environment/stage/a"));
  EXPECT_EQ(checked.componentURL.percentEncodedPath(), "/o/environment/stage/a");
  EXPECT_EQ(describe(checked.environmentInfo), "development");
  // Production is not recognised as a segment, so the path stays whole and no environment is
  // reported. This agrees with short links, which add no segment for production.
  checked = OpenUrlParser::checkForEnvironment(components("/o/environment/production/a"));
  EXPECT_EQ(checked.componentURL.percentEncodedPath(), "/o/environment/production/a");
  EXPECT_EQ(checked.environmentInfo, std::nullopt);

  // The value is decoded, so a%20b gives "a b", and the first of two parameters wins. The name
  // must match in case, and a name without an equals sign has no value. The "embed-" prefix is
  // still present at this stage and is dropped later, when the iframe is named.
  const std::pair<std::string, std::optional<std::string>> loadIns[] = {
      {"/o/a?om_LoadIn=embed-x", "embed-x"},
      {"/o/a?x=1&om_LoadIn=a%20b&om_LoadIn=c", "a b"},
      {"/o/a/#F?om_LoadIn=frame", "frame"},
      {"/o/a?x=1#F?om_LoadIn=frame", std::nullopt},  // a query of its own: the fragment is not read
      {"/o/a?om_LoadIn", std::nullopt},
      {"/o/a?om_loadin=x", std::nullopt},
      {"/o/a", std::nullopt},
  };
  for (const auto& [link, expected] : loadIns) EXPECT_EQ(OpenUrlParser::checkForOmLoadIn(components(link)), expected) << link;
}

TEST(OpenUrlParameters, GetValueReadsOneParameter) {
  // The name matches in any case but must be whole, so ID finds Id=12 and not myid=2. The value
  // runs up to the next ampersand and may itself contain a question mark. An empty value gives an
  // empty string, while a missing parameter gives nullopt.
  const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
      {"ID", "/x?id=12&y=2", "12"},
      {"ID", "/x?y=2&Id=12", "12"},
      {"ID", "/x?y=2", std::nullopt},
      {"ID", "/x?myid=2", std::nullopt},
      {"ID", "/x?id=", ""},
      {"om_NextUrl", "/x?a=1&om_NextUrl=https://h/p?q", "https://h/p?q"},
      {"filepath", "/x?filepath=a.png&t=1", "a.png"},
      {"a.b", "/x?aXb=1", std::nullopt},  // the name is literal text, not a pattern
  };
  for (const auto& [param, url, expected] : cases) EXPECT_EQ(OpenUrlParser::getValue(param, url), expected) << url;
}

TEST(OpenUrlParameters, GetAllParamsListsNamesInOrder) {
  using Names = std::optional<std::vector<std::string>>;
  // A name runs from the start of an item up to the next equals sign. In a&b=2 the first item has
  // none, so the name read is a&b. With no equals sign at all, the result is nullopt and not an
  // empty list.
  EXPECT_EQ(OpenUrlParser::getAllParams("/x?a=1&b=2&c="), Names({"a", "b", "c"}));
  EXPECT_EQ(OpenUrlParser::getAllParams("/x?a&b=2"), Names({"a&b"}));
  EXPECT_EQ(OpenUrlParser::getAllParams("/x?a"), std::nullopt);
  EXPECT_EQ(OpenUrlParser::getAllParams("/x"), std::nullopt);
}

TEST(OpenUrlParameters, SwapFilePathToEndMovesOnlyAnEarlierFilepath) {
  // The parameter moves with its value and the others keep their order: a=1&filepath=x&t=1 becomes
  // a=1&t=1&filepath=x. A link that already ends in it, or has none, comes back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"/d.do?filepath=x&t=1", "/d.do?t=1&filepath=x"},
      {"/d.do?a=1&filepath=x&t=1", "/d.do?a=1&t=1&filepath=x"},
      {"/d.do?t=1&filepath=x", "/d.do?t=1&filepath=x"},
      {"/d.do?t=1", "/d.do?t=1"},
      {"/d.do?FILEPATH=x&t=1", "/d.do?FILEPATH=x&t=1&filepath=x"},
  };
  for (const auto& [from, expected] : cases) EXPECT_EQ(OpenUrlParser::swapFilePathToEnd(from), expected) << from;
}

TEST(OpenUrlParameters, RemoveRecordInfoDropsOnlyTheRecordsOwnValues) {
  const RecordInfo record("5", "v");
  // A parameter goes only if its value is the record's own, so recLinkId=6 stays for record 5. ID
  // is treated like recLinkId, and names match in any case. The separator after a removed item
  // goes with it but the one before stays: recLinkId=5&a=1 gives a=1, and a=1&recLinkId=5 gives
  // a=1&. No query stays no query, while one that held only record values becomes empty.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"a=1&recLinkId=5", "a=1&"},
      {"recLinkId=5&a=1", "a=1"},
      {"a=1&recLinkId=6", "a=1&recLinkId=6"},
      {"ID=5&viewLinkName=v&a=1", "a=1"},
      {"viewlinkname=v", ""},
      {"a=1&viewLinkName=w", "a=1&viewLinkName=w"},
      {"a b=1&recLinkId=5", "a b=1&"},  // not a valid query as written: read after escaping
      {std::nullopt, std::nullopt},
  };
  for (const auto& [from, expected] : cases) {
    EXPECT_EQ(OpenUrlParser::removeRecordInfo(from, record), expected) << from.value_or("none");
  }
}

// Download links are sent with the user's token: what a link puts into them must stay inside one
// path segment or one query value of the download endpoint.
TEST_F(OpenUrlParserTest, FileLinksCannotReachAnotherEndpointOrAddQueryItems) {
  // In the first row everything after filepath= belongs to the value, so its ampersand is written
  // as %26 and token=1 does not become an item of its own. A space becomes %20, and an existing
  // %20 is not escaped a second time. A segment that is, or decodes to, two dots or contains an
  // encoded slash makes the link unknown, while a semicolon is escaped to %3B and kept.
  expectCases({
      {U + "/o/a/r/f/image?filepath=/x.png&token=1",
       "fileDownload(o/a) " + U + "/api/v2/temp/o/a/view/r/downloadFile?filepath=/x.png%26token=1"},
      {U + "/o/a/r/f/image?filepath=/a%20b.png", "fileDownload(o/a) " + U + "/api/v2/temp/o/a/view/r/downloadFile?filepath=/a%20b.png"},
      {U + "/o/a/r/f/image?filepath=/a b.png", "fileDownload(o/a) " + U + "/api/v2/temp/o/a/view/r/downloadFile?filepath=/a%20b.png"},
      {U + "/o/a/../f/image?filepath=/x.png", kUnknown},
      {U + "/o/a/%2E%2E/f/image?filepath=/x.png", kUnknown},
      {U + "/o/a/r/12/f/download?filepath=..", kUnknown},
      {U + "/o/a/r/12/f/download?filepath=..%2Fsecret", kUnknown},
      {U + "/o/a/r%2Fx/f/image?filepath=/x.png", kUnknown},
      {U + "/o/a/r;x/f/image?filepath=/x.png", "fileDownload(o/a) " + U + "/api/v2/temp/o/a/view/r%3Bx/downloadFile?filepath=/x.png"},
      {U + "/DownloadFile.do?filepath=x y&t=1", "fileUpload(O/A) " + U + "/DownloadFileFromMig.do?t=1&filepath=x%20y"},
  });
}

TEST_F(OpenUrlParserTest, HostileLinksGiveUnknownOrASafeTarget) {
  // Wraps a valid link in forty page.open scripts. The two-level wrapper in the shape table is
  // still read, so this pins the other side: beyond the normaliser's limit the link is unknown,
  // not partly unwrapped.
  std::string nested = U + "/o/a/#Form:f";
  for (int i = 0; i < 40; ++i) nested = "#script:page.open(\"" + nested + "\")";
  // The loop below asks only that parsing ends with a task that keeps the original link. The rows
  // stress length, long runs of one separator, broken escapes, invalid UTF-8 and cut-off wrappers.
  // The row with zero bytes passes its length of 6, because a string built from the bare literal
  // would stop at the first zero and be empty.
  const std::string cases[] = {
      std::string(100 * 1024, 'a'),
      U + "/" + std::string(OpenUrlParser::maximumLinkLength, 'x'),
      U + "/o/a/#" + std::string(20000, '/'),
      U + std::string(5000, '/') + "image",
      "/" + std::string(8000, '&'),
      U + "/o/a/#Form:f?" + std::string(20000, '?'),
      nested,
      "%%%%%",
      U + "/o/a/#Form:%ZZ",
      U + "/o/\xC3\xA9/#F\xC3\xB6rm:f",
      U + "/o/a/\xFF\xFE/#Form:f",
      std::string("\0\0/o/a", 6),
      "'",
      "#",
      "#script:page.open(\"",
      "applewebdata://",
      "applewebdata://x/applewebdata://y/applewebdata://z/o/a",
  };
  for (const std::string& link : cases) {
    // Some links are 100 KB long, so the trace shows only their first 80 characters.
    SCOPED_TRACE(link.substr(0, 80));
    OpenUrlTask task = parser(link).parse();
    EXPECT_EQ(task.originalString(), link);
  }
  // A nesting deeper than the normaliser follows is not read.
  EXPECT_EQ(describe(parser(nested).parse().urlType()), kUnknown);
  // Non-ASCII names survive the escaping round trip.
  EXPECT_EQ(describe(parser(U + "/o/\xC3\xA9/#F\xC3\xB6rm:f").parse().urlType()),
            "component(o/\xC3\xA9) f q=- rec=- next=- pred=unknown env=-");
}

// Random links built from the pieces the grammar reacts to; every result must be a task, and
// every file link must be a URL on the platform host with one "filepath" item.
TEST_F(OpenUrlParserTest, GeneratedLinksNeverBreakTheParser) {
  // A piece listed more than once is drawn more often, so the three slashes make path separators
  // three times as likely as any single other piece. The zero byte is built by count, since a
  // literal holding only a zero would give an empty string.
  const std::vector<std::string> pieces = {
      "/", "/", "/", "#", "?", "&", "&&", "=", "%", "%2", "%2F", "%20", "'", "\"", " ", ".", "..", ":", "+",
      U, "https://", "http://evil.example", "applewebdata://b", "#script:page.open(\"", "\")", "script:",
      "page.", "dialog.", "parent.", "close", "reload", "environment/stage/", "environment/development/",
      "om_LoadIn=embed-", "om_NextUrl=", "recLinkId=", "viewLinkName=", "filepath=", "record-edit",
      "record-summary", "record-pdf", "record-print", "print", "pdf", "export", "image", "download",
      "image-download", "privateLink", "DownloadFile.do", "form", "report-perma", "page-embed", "Form:",
      "Report:", "portal", "sharedBy", "appLinkName", "o", "a", "f", "12", "x.png", "\xC3\xA9", "\xFF",
      std::string(1, '\0'), "\n"};
  // Half the links are well-formed ones with a few pieces inserted or cut out.
  const std::vector<std::string> shapes = {
      U + "/o/a/r/f/image?filepath=/x.png", "/o/a/r/12/f/download?filepath=x.png", U + "/DownloadFile.do?filepath=x&t=1",
      U + "/o/a/#Form:f?x=1&om_NextUrl=n", U + "/o/a/f/record-edit/r/12?recLinkId=5&viewLinkName=v",
      "#script:page.open(\"/o/a/#Report:r\")", "/sharedBy&&appLinkName&&f&&x=1", U + "/export/o/a/pdf/s/?om_FileName=q",
      "applewebdata://b/o/a/record-pdf/r/12/x.pdf", "'" + U + "/o/environment/stage/a/report-perma/r?x=1'"};
  // The fixed seed makes a failure repeatable. The engine's numbers are set by the C++ standard
  // but the distributions' results are not, so another standard library can generate other links
  // and another count of file links.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> pickShape(0, shapes.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> edits(0, 3);
  const Options targets[] = {Options{}, Options{.window = "same window", .target = Target::Portal}};
  int fileLinks = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string link;
    // Even rounds join up to 24 random pieces, possibly none, and odd rounds start from a working
    // link and change it up to three times. Pure noise seldom forms a complete file link, so the
    // second kind is what gets deep into the parser.
    if (i % 2 == 0) {
      for (int n = length(random); n > 0; --n) link += pieces[pick(random)];
    } else {
      link = shapes[pickShape(random)];
      for (int n = edits(random); n > 0; --n) {
        // The position may equal the length, which appends on insert. An erase there is also
        // allowed and removes nothing, and one near the end is cut short by the string.
        std::size_t at = std::uniform_int_distribution<std::size_t>(0, link.size())(random);
        // The countdown picks the kind of edit: three edits cut, insert and cut again, and a
        // single edit is a cut. A cut removes zero to three bytes, so it can split an escape or a
        // UTF-8 character.
        if (n % 2 == 0) {
          link.insert(at, pieces[pick(random)]);
        } else {
          link.erase(at, std::uniform_int_distribution<std::size_t>(0, 3)(random));
        }
      }
    }
    SCOPED_TRACE(link);
    // The parity of i already chooses how the link is made, so i % 2 would tie each kind of link
    // to one set of options. Halving first gives 0, 0, 1, 1, and both kinds meet both sets.
    OpenUrlTask task = parser(link, targets[(i / 2) % 2]).parse();
    ASSERT_EQ(task.originalString(), link);
    const auto& type = task.urlType();
    const FileUrlInfo* file = type.getIf<OpenUrlType::Case::fileDownloadUrl>();
    // Upload and download links share one payload type, so the checks on host, fragment and path
    // segments apply to both. Other results leave the loop here.
    if (!file) file = type.getIf<OpenUrlType::Case::fileUploadUrl>();
    if (!file) continue;
    ++fileLinks;
    auto url = URLComponents::fromString(file->fileUrlString);
    ASSERT_TRUE(url) << file->fileUrlString;
    EXPECT_EQ(url->host(), std::optional<std::string>("platform.test"));
    EXPECT_FALSE(url->percentEncodedFragment());
    std::stringstream segments(url->percentEncodedPath());
    for (std::string segment; std::getline(segments, segment, '/');) {
      EXPECT_NE(segment, "..");
      EXPECT_NE(segment, ".");
    }
    // Only download links are held to a single item. Upload links keep the other parameters of the
    // link, such as t=1 in front of filepath.
    if (type.kind() == OpenUrlType::Case::fileDownloadUrl) {
      auto items = url->percentEncodedQueryItems();
      ASSERT_TRUE(items);
      ASSERT_EQ(items->size(), 1u) << file->fileUrlString;
      EXPECT_EQ(items->front().name, "filepath");
    }
  }
  EXPECT_GT(fileLinks, 100);  // the generator does reach the file links (215 with this seed)
}

TEST_F(OpenUrlParserTest, ParsersRunOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // The threads only count mismatches, and the test asserts once at the end. The counter is atomic
  // because four threads may raise it at the same time.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&mismatches] {
      for (int i = 0; i < 50; ++i) {
        // Each thread builds its own parsers, fifty of them, so what the threads share is the
        // process-wide state behind them: the manager, its delegate and the platform hosts.
        // Nothing changes that state while they run.
        if (describe(parser(U + "/o/a/#Form:f?x=1").parse().urlType()) !=
            "component(o/a) f q='x=1' rec=- next=- pred=form env=-") {
          ++mismatches;
        }
      }
    });
  }
  // The join must come before the count is read, or late mismatches would be missed. It is also
  // needed before the vector goes away, as destroying a thread that was not joined ends the
  // program.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace omcore
