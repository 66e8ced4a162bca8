/*
 * Builds request paths from names, percent-encoding each name so that it stays a single path
 * segment. A factory only records which path is meant and the names it needs; nothing is checked
 * or encoded at that point. When the path is asked for, pathText picks the layout by kind, reads
 * the names by position and hands literals and names to join, which gives up on the first name
 * that cannot be a segment. The order of names in a factory and the indexes in pathText therefore
 * have to change together. The nested AppUri and MobileV2 values use the same join.
 */
#include "omcore/core/URLPathConstants.h"

#include <initializer_list>
#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {
namespace {

// RFC 3986 pchar: unreserved, sub-delims, ":" and "@". The path set without "/" is exactly that
// (it already leaves ";" out, so a name cannot smuggle in path parameters either).
const CharacterSet& segmentAllowed() {
  // Built once, on the first call, and the language makes that initialisation thread-safe. With
  // "/" removed, a slash inside a name is encoded, so "a/b" becomes "a%2Fb" and does not start a
  // new segment.
  static const CharacterSet set = CharacterSet::urlPathAllowed().removing('/');
  return set;
}

/// One name as a path segment, percent-encoded so that it stays one segment; nothing for "." and
/// ".." and for text that is not UTF-8.
std::optional<std::string> pathSegment(std::string_view text) {
  // Encoding cannot neutralise these two, because a dot is an allowed character and would come
  // through unchanged, and URL resolution reads them as the current and the parent level. Only the
  // exact texts are refused: "v1.2" and "..." go on to the encoding.
  if (text == "." || text == "..") return std::nullopt;
  return addingPercentEncoding(text, segmentAllowed());
}

// Literal pieces and encoded names, joined with nothing between them.
struct Piece {
  // A view, not a copy: the string behind it has to live until join returns. That holds for string
  // literals, for the names of the value being read and for the fields of an AppUri during the
  // call.
  std::string_view text;
  // Decides whether join encodes the text. A literal may hold "/" as a separator, while a slash in
  // a name has to be encoded.
  bool isName;
};

// For text that is already in its final URL form, since join appends it untouched, slashes
// included.
Piece lit(std::string_view text) { return {text, false}; }
Piece name(const std::string& text) { return {text, true}; }

/// The joined path, or nothing when a name cannot be a segment.
std::optional<std::string> join(std::initializer_list<Piece> pieces) {
  // For example, lit("/api/v2/"), name("my app") and lit("/companylogo") give
  // "/api/v2/my%20app/companylogo".
  std::string path;
  for (const Piece& piece : pieces) {
    if (!piece.isName) {
      path += piece.text;
    } else if (auto segment = pathSegment(piece.text)) {
      path += *segment;
    } else {
      // One bad name discards the whole path, including the pieces already appended, so a
      // shortened path that points elsewhere cannot come out.
      return std::nullopt;
    }
  }
  return path;
}

// The result has a leading slash and none at the end: the names "w", "a" and "r" with the view
// component give "/w/a/view/r". The component text comes from a fixed enum, so it goes in as a
// literal.
std::optional<std::string> appUriPath(const URLPathConstants::AppUri& uri) {
  return join({lit("/"), name(uri.workSpaceName), lit("/"), name(uri.appLinkName), lit("/"),
               lit(rawValue(uri.component)), lit("/"), name(uri.reportLinkName)});
}

std::optional<std::string> mobileV2Path(const URLPathConstants::MobileV2& value) {
  // The test has to come before the append below, because dereferencing an empty optional is
  // undefined.
  auto path = appUriPath(value.appUri);
  if (!path) return std::nullopt;
  // With the report decrypt, "/w/a/view/r" becomes "/w/a/view/r/decrypt".
  return *path + "/" + std::string(rawValue(value.report));
}

// Turns an empty optional into an exception for the getPath methods of the two nested types. The
// path is taken by value, so its string can be moved out.
std::string orInvalidURL(std::optional<std::string> path) {
  if (!path) throw Error(RequestError::invalidURL);
  return std::move(*path);
}

}  // namespace

// The text becomes a path segment, so editing it changes the URL. The switch has no default, which
// lets a compiler warn about an enumerator that has no case.
std::string_view rawValue(URLPathConstants::AppUri::Component component) noexcept {
  switch (component) {
    case URLPathConstants::AppUri::Component::view: return "view";
  }
  // Reached only when no case matches, for instance for a value made by a cast; the function still
  // has to return some text.
  return "view";
}

std::string_view rawValue(URLPathConstants::Report report) noexcept {
  switch (report) {
    case URLPathConstants::Report::getRelatedRecords: return "getrelatedrecords";
    case URLPathConstants::Report::decrypt: return "decrypt";
  }
  // An unmatched value gets the text of decrypt and not an error, so a new enumerator needs its
  // own case above.
  return "decrypt";
}

// Takes the names without checking them; one that cannot be a segment shows up only when a path is
// built from the value.
URLPathConstants::AppUri URLPathConstants::AppUri::appUriComponent(std::string workSpaceName, std::string appLinkName,
                                                                   Component component, std::string reportLinkName) {
  return AppUri{std::move(workSpaceName), std::move(appLinkName), component, std::move(reportLinkName)};
}

// Throws RequestError::invalidURL when one of the three names cannot be a segment, whereas
// encodedPath hands the same error back in its Result.
std::string URLPathConstants::AppUri::getPath() const { return orInvalidURL(appUriPath(*this)); }

URLPathConstants::MobileV2 URLPathConstants::MobileV2::reportAppUri(AppUri appUri, Report report) {
  return MobileV2{std::move(appUri), report};
}

// The text starts with the slash before the workspace name. The "/mobileapi/v2" prefix is missing
// here and is added by pathText once the value is wrapped in a URLPathConstants.
std::string URLPathConstants::MobileV2::getPath() const { return orInvalidURL(mobileV2Path(*this)); }

// Neither encodes nor checks the text. encodedPath passes in a finished path; raw text given here
// would stay raw.
EncodedPath::EncodedPath(std::string text) : text_(std::move(text)) {}

// Stores kind and names without comparing them. pathText indexes the names with no bounds check,
// so a factory must pass at least as many names as its case reads, in the order it reads them.
URLPathConstants::URLPathConstants(Case kind, std::vector<std::string> names)
    : kind_(kind), names_(std::move(names)) {}

// The factories without parameters pass no names, because their cases return a fixed text. A bad
// name therefore cannot make their paths fail.
URLPathConstants URLPathConstants::userInfo() { return URLPathConstants(Case::userInfo); }
URLPathConstants URLPathConstants::newPushnotification() { return URLPathConstants(Case::newPushnotification); }
URLPathConstants URLPathConstants::newPushnotificationRedirection() {
  return URLPathConstants(Case::newPushnotificationRedirection);
}
URLPathConstants URLPathConstants::newPushnotificationCount() {
  return URLPathConstants(Case::newPushnotificationCount);
}
URLPathConstants URLPathConstants::newPushnotificationApps() { return URLPathConstants(Case::newPushnotificationApps); }
URLPathConstants URLPathConstants::apnsRegister() { return URLPathConstants(Case::apnsRegister); }
URLPathConstants URLPathConstants::workSpace() { return URLPathConstants(Case::workSpace); }
URLPathConstants URLPathConstants::htmlPage() { return URLPathConstants(Case::htmlPage); }
URLPathConstants URLPathConstants::individualAppFeedbackSubmit() {
  return URLPathConstants(Case::individualAppFeedbackSubmit);
}
URLPathConstants URLPathConstants::font() { return URLPathConstants(Case::font); }

// The scope name takes the place that the workspace has in other paths: "s" and "a" give
// "/api/v2/s/a/demousers".
URLPathConstants URLPathConstants::demoUsers(std::string scopeName, std::string productionApplinkName) {
  return URLPathConstants(Case::demoUsers, {std::move(scopeName), std::move(productionApplinkName)});
}
// Extends the path of apnsRegister by one segment, so "x" gives "api/v2/pushnotification/x". The
// action is encoded like any other name, so a slash in it does not add a level.
URLPathConstants URLPathConstants::apnsWithAction(std::string action) {
  return URLPathConstants(Case::apnsWithAction, {std::move(action)});
}
URLPathConstants URLPathConstants::makeDefaultWorkSpace(std::string workSpaceName) {
  return URLPathConstants(Case::makeDefaultWorkSpace, {std::move(workSpaceName)});
}
// The workspace is optional: without it the path is "/api/v2/applications", with "w" it is
// "/api/v2/w/applications". Only the optional is tested, so an empty string still counts as a
// workspace that was given.
URLPathConstants URLPathConstants::applications(std::optional<std::string> workSpaceName) {
  URLPathConstants value(Case::applications);
  if (workSpaceName) {
    // The flag and the name are set together, because pathText reads the first name whenever the
    // flag is true.
    value.hasWorkSpace_ = true;
    value.names_.push_back(std::move(*workSpaceName));
  }
  return value;
}
// Takes the app before the workspace, the reverse of pivotReport or page, and stores them in that
// order. pathText puts the workspace first again: components("a", "w") gives
// "/api/v2/w/a/components".
URLPathConstants URLPathConstants::components(std::string appLinkName, std::string appWorkSpaceName) {
  return URLPathConstants(Case::components, {std::move(appLinkName), std::move(appWorkSpaceName)});
}
// Same argument order as components, the app first. Both arguments are strings, so a swapped call
// compiles and merely yields the wrong path.
URLPathConstants URLPathConstants::sections(std::string appLinkname, std::string workSpaceName) {
  return URLPathConstants(Case::sections, {std::move(appLinkname), std::move(workSpaceName)});
}
// Leaves the names empty and keeps the payload in mobileV2_. pathText dereferences that optional
// for this kind without a test, so the kind must not be set without the payload.
URLPathConstants URLPathConstants::mobileV2(MobileV2 value) {
  URLPathConstants result(Case::mobileV2);
  result.mobileV2_ = std::move(value);
  return result;
}
// Gives the same text as viewRecords for the same names; only the stored kind differs. A change to
// one layout does not reach the other.
URLPathConstants URLPathConstants::pivotReport(std::string workSpaceName, std::string appLinkName,
                                               std::string linkName) {
  return URLPathConstants(Case::pivotReport, {std::move(workSpaceName), std::move(appLinkName), std::move(linkName)});
}
// The two names stand on either side of a fixed "xml" segment: owner "o" and app "a" give
// "/api/o/xml/a/developer/add".
URLPathConstants URLPathConstants::feedbackEditAccess(std::string appOwner, std::string applinkName) {
  return URLPathConstants(Case::feedbackEditAccess, {std::move(appOwner), std::move(applinkName)});
}
// The page name follows the app directly, without the "page" segment that pageFunction has:
// "/mobileapi/v2/w/a/p/getMobilePage".
URLPathConstants URLPathConstants::page(std::string workSpaceName, std::string appLinkName, std::string linkName) {
  return URLPathConstants(Case::page, {std::move(workSpaceName), std::move(appLinkName), std::move(linkName)});
}
// The five names are stored in path order: "api/v2/o/a/report/r/7/x/downloadfile" for record "7"
// and field "x". mediaDownload builds the same segments with a leading slash and can also take a
// subform name.
URLPathConstants URLPathConstants::fileDownload(std::string appOwner, std::string appLinkName,
                                                std::string reportLinkName, std::string recordID,
                                                std::string fieldLinkName) {
  return URLPathConstants(Case::fileDownload, {std::move(appOwner), std::move(appLinkName), std::move(reportLinkName),
                                               std::move(recordID), std::move(fieldLinkName)});
}
// The names "o", "a" and "r" give "api/v2/o/a/report/r/export".
URLPathConstants URLPathConstants::reportExport(std::string appOwner, std::string appLinkName,
                                                std::string reportLinkName) {
  return URLPathConstants(Case::reportExport, {std::move(appOwner), std::move(appLinkName), std::move(reportLinkName)});
}
// The record ID follows the report directly, so record "7" gives
// "api/v2/w/a/report/r/7/transitions".
URLPathConstants URLPathConstants::blueprintInfo(std::string workspaceName, std::string appLinkName,
                                                 std::string reportLinkName, std::string recordID) {
  return URLPathConstants(Case::blueprintInfo, {std::move(workspaceName), std::move(appLinkName),
                                                std::move(reportLinkName), std::move(recordID)});
}
// In contrast to blueprintInfo no record ID goes into this path, so it is the same for every
// record of a report.
URLPathConstants URLPathConstants::executeTransition(std::string workspaceName, std::string appLinkName,
                                                     std::string reportLinkName) {
  return URLPathConstants(Case::executeTransition,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}
// Sits below a report, "api/v2/w/a/report/r/pushnotification", and is a different path from the
// "api/v2/pushnotification" of apnsRegister.
URLPathConstants URLPathConstants::pushnotification(std::string workspaceName, std::string appLinkName,
                                                    std::string reportLinkName) {
  return URLPathConstants(Case::pushnotification,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}
// The workflow ID stands between two fixed segments: "5" gives
// "api/v2/w/a/view/r/action/5/execute".
URLPathConstants URLPathConstants::customAction(std::string workspaceName, std::string appLinkName,
                                                std::string reportLinkName, std::string workflowID) {
  return URLPathConstants(Case::customAction, {std::move(workspaceName), std::move(appLinkName),
                                               std::move(reportLinkName), std::move(workflowID)});
}
// In "api/v2/w/a/view/r/record/duplicate" the segment "record" is fixed text; the path does not
// say which record is meant.
URLPathConstants URLPathConstants::recordDuplicate(std::string workspaceName, std::string appLinkName,
                                                   std::string reportLinkName) {
  return URLPathConstants(Case::recordDuplicate,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}
// The path ends at the report and names no record. It equals the path of recordUpdate without a
// record ID, so the path alone does not tell the two apart.
URLPathConstants URLPathConstants::recordDelete(std::string workspaceName, std::string appLinkName,
                                                std::string reportLinkName) {
  return URLPathConstants(Case::recordDelete,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}
// The last segment is "showsummary", which does not follow the name of the kind, so a search for
// the kind's name will not find the URL text.
URLPathConstants URLPathConstants::aggregateSummary(std::string workspaceName, std::string appLinkName,
                                                    std::string reportLinkName) {
  return URLPathConstants(Case::aggregateSummary,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}
URLPathConstants URLPathConstants::companyLogo(std::string workSpaceName) {
  return URLPathConstants(Case::companyLogo, {std::move(workSpaceName)});
}
URLPathConstants URLPathConstants::recordCount(std::string workspaceName, std::string appLinkName,
                                               std::string reportLinkName) {
  return URLPathConstants(Case::recordCount,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}

// Record "7" gives "/mobileapi/v2/w/a/view/r/7/getrecordsummary", with the record between the
// report and the fixed last segment.
URLPathConstants URLPathConstants::recordSummary(std::string workspaceName, std::string appLinkName,
                                                 std::string reportLinkName, std::string recordID) {
  return URLPathConstants(Case::recordSummary, {std::move(workspaceName), std::move(appLinkName),
                                                std::move(reportLinkName), std::move(recordID)});
}
// Uses "report" before the report name, where recordSummary and viewRecords use "view" under the
// same prefix.
URLPathConstants URLPathConstants::reportAudit(std::string workspaceName, std::string appLinkName,
                                               std::string reportLinkName) {
  return URLPathConstants(Case::reportAudit,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}
URLPathConstants URLPathConstants::viewRecords(std::string workspaceName, std::string appLinkName,
                                               std::string reportLinkName) {
  return URLPathConstants(Case::viewRecords,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}
// The field needs its own fixed segment in front:
// "/api/v2/w/a/report/r/field/x/autofilteroptions".
URLPathConstants URLPathConstants::autofilterOptions(std::string workspaceName, std::string appLinkName,
                                                     std::string reportLinkName, std::string fieldLinkName) {
  return URLPathConstants(Case::autofilterOptions, {std::move(workspaceName), std::move(appLinkName),
                                                    std::move(reportLinkName), std::move(fieldLinkName)});
}
// Drops the field part and ends in "allautofilteroptions", so it is a path of its own and not
// autofilterOptions with an empty field.
URLPathConstants URLPathConstants::allAutofilterOptions(std::string workspaceName, std::string appLinkName,
                                                        std::string reportLinkName) {
  return URLPathConstants(Case::allAutofilterOptions,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}

URLPathConstants URLPathConstants::approvals(std::string workspaceName, std::string appLinkName) {
  return URLPathConstants(Case::approvals, {std::move(workspaceName), std::move(appLinkName)});
}
URLPathConstants URLPathConstants::pageExternalData(std::string workSpaceName, std::string appLinkName,
                                                    std::string linkName) {
  return URLPathConstants(Case::pageExternalData, {std::move(workSpaceName), std::move(appLinkName), std::move(linkName)});
}
// The page follows the app directly, as in pageExternalData: "api/v2/w/a/p/updatedoml".
URLPathConstants URLPathConstants::pageUpdatedMarkup(std::string workSpaceName, std::string appLinkName,
                                                     std::string linkName) {
  return URLPathConstants(Case::pageUpdatedMarkup, {std::move(workSpaceName), std::move(appLinkName), std::move(linkName)});
}
// Begins with "mobileapi/v2/" without a slash in front, while page begins with one. URL paths are
// case-sensitive, so the capital in "pageImage" matters.
URLPathConstants URLPathConstants::pageImage(std::string workSpaceName, std::string appLinkName, std::string linkName) {
  return URLPathConstants(Case::pageImage, {std::move(workSpaceName), std::move(appLinkName), std::move(linkName)});
}
// Here a fixed "page" segment precedes the page name: "mobileapi/v2/w/a/page/p/pageNewBtnAction".
URLPathConstants URLPathConstants::pageFunction(std::string workSpaceName, std::string appLinkName,
                                                std::string linkName) {
  return URLPathConstants(Case::pageFunction, {std::move(workSpaceName), std::move(appLinkName), std::move(linkName)});
}
// The action is the last segment: form "f", record "7" and action "x" give
// "/mobileapi/v2/w/a/approval-action/f/7/x". It is encoded like the names before it, in contrast
// to the endpoint arguments of other factories.
URLPathConstants URLPathConstants::approvalAction(std::string workspaceName, std::string appLinkName,
                                                  std::string formLinkName, std::string recordID, std::string action) {
  return URLPathConstants(Case::approvalAction, {std::move(workspaceName), std::move(appLinkName),
                                                 std::move(formLinkName), std::move(recordID), std::move(action)});
}

// Has no parameter for a subform, unlike quvaCalculate and formFieldEndpoint, so the field name
// always stands alone after "field".
URLPathConstants URLPathConstants::getAllOptions(std::string workspaceName, std::string appLinkName,
                                                 std::string formLinkName, std::string fieldLinkName) {
  return URLPathConstants(Case::getAllOptions, {std::move(workspaceName), std::move(appLinkName),
                                                std::move(formLinkName), std::move(fieldLinkName)});
}

URLPathConstants URLPathConstants::formMeta(std::string workspaceName, std::string appLinkName,
                                            std::string formLinkName) {
  return URLPathConstants(Case::formMeta, {std::move(workspaceName), std::move(appLinkName), std::move(formLinkName)});
}

URLPathConstants URLPathConstants::formOnLoad(std::string workspaceName, std::string appLinkName,
                                              std::string formLinkName) {
  return URLPathConstants(Case::formOnLoad, {std::move(workspaceName), std::move(appLinkName), std::move(formLinkName)});
}

// The path is the bare form, "api/v2/w/a/form/f", which formMeta, formOnLoad and the draft paths
// extend.
URLPathConstants URLPathConstants::formSubmit(std::string workspaceName, std::string appLinkName,
                                              std::string formLinkName) {
  return URLPathConstants(Case::formSubmit, {std::move(workspaceName), std::move(appLinkName), std::move(formLinkName)});
}

// With record ID "7" the path is "api/v2/w/a/view/r/7"; without one it stops at
// "api/v2/w/a/view/r".
URLPathConstants URLPathConstants::recordUpdate(std::string workspaceName, std::string appLinkName,
                                                std::string reportLinkName, std::optional<std::string> recordID) {
  std::vector<std::string> names{std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)};
  // A fourth name is what marks a record ID, since pathText goes by the number of names alone.
  // Another name added here would be taken for it.
  if (recordID) names.push_back(std::move(*recordID));
  return URLPathConstants(Case::recordUpdate, std::move(names));
}

// Server drafts of a form.
URLPathConstants URLPathConstants::formDrafts(std::string workspaceName, std::string appLinkName,
                                              std::string formLinkName) {
  return URLPathConstants(Case::formDrafts, {std::move(workspaceName), std::move(appLinkName), std::move(formLinkName)});
}

// One level below the path of formDrafts: draft "9" gives "api/v2/w/a/form/f/drafts/9".
URLPathConstants URLPathConstants::formDraft(std::string workspaceName, std::string appLinkName,
                                             std::string formLinkName, std::string draftId) {
  return URLPathConstants(Case::formDraft, {std::move(workspaceName), std::move(appLinkName), std::move(formLinkName),
                                            std::move(draftId)});
}

// Stores five names without a subform and six with one. The endpoint is later appended without
// encoding, so it must already be valid path text.
URLPathConstants URLPathConstants::formFieldEndpoint(std::string workspaceName, std::string appLinkName,
                                                    std::string formLinkName, std::string fieldLinkName,
                                                    std::optional<std::string> subFormLinkName,
                                                    std::string_view endpoint) {
  // The endpoint is one of the fixed keys; it goes last so that the optional subform name can
  // follow it.
  std::vector<std::string> names{std::move(workspaceName), std::move(appLinkName), std::move(formLinkName),
                                 std::move(fieldLinkName), std::string(endpoint)};
  // Lands at index 5 and leaves the five fixed positions unchanged. Placed any earlier it would
  // shift the endpoint that pathText reads at index 4.
  if (subFormLinkName) names.push_back(std::move(*subFormLinkName));
  return URLPathConstants(Case::formFieldEndpoint, std::move(names));
}

URLPathConstants URLPathConstants::crmValues(std::string workspaceName, std::string appLinkName,
                                            std::string formLinkName) {
  return URLPathConstants(Case::crmValues, {std::move(workspaceName), std::move(appLinkName), std::move(formLinkName)});
}

// Carries neither workspace nor app: module "m" and record "7" give "crm/v2/m/7".
URLPathConstants URLPathConstants::crmSummary(std::string moduleName, std::string recordID) {
  return URLPathConstants(Case::crmSummary, {std::move(moduleName), std::move(recordID)});
}

// The subform name is stored last although it comes before the field in the path; that keeps the
// index of the field the same with and without it.
URLPathConstants URLPathConstants::quvaCalculate(std::string workspaceName, std::string appLinkName,
                                                std::string formLinkName, std::string fieldLinkName,
                                                std::optional<std::string> subFormLinkName) {
  std::vector<std::string> names{std::move(workspaceName), std::move(appLinkName), std::move(formLinkName),
                                 std::move(fieldLinkName)};
  if (subFormLinkName) names.push_back(std::move(*subFormLinkName));
  return URLPathConstants(Case::quvaCalculate, std::move(names));
}

URLPathConstants URLPathConstants::formButtonScript(std::string workspaceName, std::string appLinkName,
                                                   std::string formLinkName, std::string buttonLinkName) {
  return URLPathConstants(Case::formButtonScript, {std::move(workspaceName), std::move(appLinkName),
                                                   std::move(formLinkName), std::move(buttonLinkName)});
}

// No "field" segment precedes the field name, unlike in quvaCalculate:
// "/api/v2/w/a/form/f/x/uploadfile", or "/api/v2/w/a/form/f/s.x/uploadfile" with subform "s".
URLPathConstants URLPathConstants::mediaUpload(std::string workspaceName, std::string appLinkName,
                                              std::string formLinkName, std::string fieldLinkName,
                                              std::optional<std::string> subFormLinkName) {
  std::vector<std::string> names{std::move(workspaceName), std::move(appLinkName), std::move(formLinkName),
                                 std::move(fieldLinkName)};
  if (subFormLinkName) names.push_back(std::move(*subFormLinkName));
  return URLPathConstants(Case::mediaUpload, std::move(names));
}

// Has one fixed name more than mediaUpload, the record ID, so the field is at index 4 and a
// subform at index 5.
URLPathConstants URLPathConstants::mediaDownload(std::string workspaceName, std::string appLinkName,
                                                std::string reportLinkName, std::string recordID,
                                                std::string fieldLinkName,
                                                std::optional<std::string> subFormLinkName) {
  std::vector<std::string> names{std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName),
                                 std::move(recordID), std::move(fieldLinkName)};
  if (subFormLinkName) names.push_back(std::move(*subFormLinkName));
  return URLPathConstants(Case::mediaDownload, std::move(names));
}

// The endpoint is copied into a string, so the caller's buffer need not outlive this value. It
// takes index 3 and, like the one in formFieldEndpoint, is not encoded later.
URLPathConstants URLPathConstants::pageAREndpoint(std::string workSpaceName, std::string appLinkName,
                                                 std::string pageLinkName, std::string_view endpoint) {
  return URLPathConstants(Case::pageAREndpoint, {std::move(workSpaceName), std::move(appLinkName),
                                                 std::move(pageLinkName), std::string(endpoint)});
}

// The endpoint is stored last, at index 5: record "7", field "x" and endpoint "e" give
// "/api/v2/w/a/report/r/7/x/e".
URLPathConstants URLPathConstants::reportFieldAREndpoint(std::string workspaceName, std::string appLinkName,
                                                        std::string reportLinkName, std::string recordID,
                                                        std::string fieldLinkName, std::string_view endpoint) {
  return URLPathConstants(Case::reportFieldAREndpoint,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName),
                           std::move(recordID), std::move(fieldLinkName), std::string(endpoint)});
}

// The path goes down to the report and not to a record: "/api/v2/w/a/view/r/users".
URLPathConstants URLPathConstants::commentUsers(std::string workspaceName, std::string appLinkName,
                                                std::string reportLinkName) {
  return URLPathConstants(Case::commentUsers,
                          {std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName)});
}

// Record "7" gives "/api/v2/w/a/view/r/7/comments", and comment ID "3" adds one more segment,
// "/3".
URLPathConstants URLPathConstants::recordComments(std::string workspaceName, std::string appLinkName,
                                                  std::string reportLinkName, std::string recordID,
                                                  std::optional<std::string> commentID) {
  std::vector<std::string> names{std::move(workspaceName), std::move(appLinkName), std::move(reportLinkName),
                                 std::move(recordID)};
  if (commentID) names.push_back(std::move(*commentID));
  return URLPathConstants(Case::recordComments, std::move(names));
}

// "references" follows "connection" directly here, while connectionComponents puts the connection
// name between the two.
URLPathConstants URLPathConstants::connectionList(std::string workspaceName, std::string appLinkName) {
  return URLPathConstants(Case::connectionList, {std::move(workspaceName), std::move(appLinkName)});
}

URLPathConstants URLPathConstants::connectionComponents(std::string workspaceName, std::string appLinkName,
                                                        std::string connectionLinkName) {
  return URLPathConstants(Case::connectionComponents,
                          {std::move(workspaceName), std::move(appLinkName), std::move(connectionLinkName)});
}

// The path text is spelled "authorisation", with an s, unlike the name of the method. Only the
// path text reaches the URL, so the two must not be aligned by a rename.
URLPathConstants URLPathConstants::connectionMatchedAuthorization(std::string workspaceName,
                                                                  std::string appLinkName,
                                                                  std::string connectionLinkName) {
  return URLPathConstants(Case::connectionMatchedAuthorization,
                          {std::move(workspaceName), std::move(appLinkName), std::move(connectionLinkName)});
}

// Extends the path of connectionMatchedAuthorization by the authID: "5" gives
// "api/v2/w/a/connection/c/authorisation/5".
URLPathConstants URLPathConstants::resuseConnection(std::string workspaceName, std::string appLinkName,
                                                    std::string connectionLinkName, std::string authID) {
  return URLPathConstants(Case::resuseConnection, {std::move(workspaceName), std::move(appLinkName),
                                                   std::move(connectionLinkName), std::move(authID)});
}

// A name that cannot be a segment is reported in the Result and not thrown from here, so a caller
// can test for it. The error does not say which name was at fault.
Result<EncodedPath> URLPathConstants::encodedPath() const {
  auto path = pathText();
  if (!path) return Result<EncodedPath>::failure(Error(RequestError::invalidURL));
  return Result<EncodedPath>::success(EncodedPath(std::move(*path)));
}

// Goes through encodedPath, so both give the same text. It returns by value, so the string is
// complete before the temporary Result is destroyed.
std::string URLPathConstants::getPath() const { return encodedPath().value().text(); }

// Literals are joined as written, so the leading slash depends on the kind: userInfo gives
// "api/v2/user" and workSpace gives "/api/v2/myworkspaces". Code that puts the result behind a
// base address has to cope with both forms.
std::optional<std::string> URLPathConstants::pathText() const {
  // The indexes below follow the order in which the factory stored the names, which is not always
  // their order in the path.
  const auto& n = names_;
  switch (kind_) {
    case Case::demoUsers:
      return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/demousers")});
    case Case::apnsWithAction: return join({lit("api/v2/pushnotification/"), name(n[0])});
    case Case::makeDefaultWorkSpace: return join({lit("/api/v2/"), name(n[0]), lit("/makedefault")});
    case Case::applications:
      // Has to be tested before n[0] is read, because the vector is empty when no workspace was
      // given.
      if (!hasWorkSpace_) return "/api/v2/applications";
      return join({lit("/api/v2/"), name(n[0]), lit("/applications")});
    case Case::components:
      // Index 1 comes first because the factory stored the app at 0 and the workspace at 1.
      return join({lit("/api/v2/"), name(n[1]), lit("/"), name(n[0]), lit("/components")});
    case Case::sections:
      return join({lit("/api/v2/"), name(n[1]), lit("/"), name(n[0]), lit("/sections")});
    case Case::mobileV2: {
      auto path = mobileV2Path(*mobileV2_);
      // A bad name inside the nested value ends up as the same empty optional as in the other
      // cases. Calling the nested getPath here instead would throw.
      if (!path) return std::nullopt;
      // No slash follows "v2", since the nested path brings its own: "/mobileapi/v2" and
      // "/w/a/view/r/decrypt" join cleanly.
      return "/mobileapi/v2" + *path;
    }
    case Case::pivotReport:
      return join({lit("/mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2]),
                   lit("/viewrecords")});
    case Case::feedbackEditAccess:
      return join({lit("/api/"), name(n[0]), lit("/xml/"), name(n[1]), lit("/developer/add")});
    case Case::page:
      return join({lit("/mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/"), name(n[2]),
                   lit("/getMobilePage")});
    case Case::fileDownload:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]), lit("/"),
                   name(n[3]), lit("/"), name(n[4]), lit("/downloadfile")});
    case Case::reportExport:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]), lit("/export")});
    case Case::blueprintInfo:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]), lit("/"),
                   name(n[3]), lit("/transitions")});
    case Case::executeTransition:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]),
                   lit("/blueprint/execute")});
    case Case::pushnotification:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]),
                   lit("/pushnotification")});
    case Case::customAction:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2]), lit("/action/"),
                   name(n[3]), lit("/execute")});
    case Case::recordDuplicate:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2]),
                   lit("/record/duplicate")});
    case Case::recordDelete:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2])});
    case Case::aggregateSummary:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]),
                   lit("/showsummary")});
    case Case::recordCount:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]),
                   lit("/recordcount")});
    case Case::userInfo: return "api/v2/user";
    case Case::newPushnotification: return "api/v2/notifications";
    case Case::newPushnotificationRedirection: return "api/v2/notifications/details";
    case Case::newPushnotificationCount: return "api/v2/notifications/count";
    case Case::newPushnotificationApps: return "api/v2/notifications/apps";
    case Case::apnsRegister: return "api/v2/pushnotification";
    case Case::workSpace: return "/api/v2/myworkspaces";
    // A bare page name with neither a version prefix nor a leading slash.
    case Case::htmlPage: return "showHtmlViewApi.do";
    case Case::individualAppFeedbackSubmit: return "/api/v2/temp/mobile/sendfeedbackmail";
    case Case::font: return "api/v2/fontdetails";
    case Case::companyLogo: return join({lit("/api/v2/"), name(n[0]), lit("/companylogo")});
    case Case::recordSummary:
      return join({lit("/mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2]), lit("/"),
                   name(n[3]), lit("/getrecordsummary")});
    case Case::reportAudit:
      return join({lit("/mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]),
                   lit("/audit")});
    case Case::viewRecords:
      return join({lit("/mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2]),
                   lit("/viewrecords")});
    case Case::autofilterOptions:
      return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]), lit("/field/"),
                   name(n[3]), lit("/autofilteroptions")});
    case Case::allAutofilterOptions:
      return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]),
                   lit("/allautofilteroptions")});
    case Case::commentUsers:
      return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2]), lit("/users")});
    case Case::recordComments:
      // A fifth name is a comment ID. n[4] may be read only inside this branch, as it does not
      // exist otherwise.
      if (n.size() > 4) {
        return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2]), lit("/"),
                     name(n[3]), lit("/comments/"), name(n[4])});
      }
      return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2]), lit("/"),
                   name(n[3]), lit("/comments")});
    case Case::connectionList:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/connection/references")});
    case Case::connectionComponents:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/connection/"), name(n[2]),
                   lit("/references")});
    case Case::connectionMatchedAuthorization:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/connection/"), name(n[2]),
                   lit("/authorisation")});
    case Case::resuseConnection:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/connection/"), name(n[2]),
                   lit("/authorisation/"), name(n[3])});
    case Case::approvals:
      return join({lit("/mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/approvals")});
    case Case::approvalAction:
      return join({lit("/mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/approval-action/"), name(n[2]),
                   lit("/"), name(n[3]), lit("/"), name(n[4])});
    case Case::getAllOptions:
      return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/field/"),
                   name(n[3]), lit("/getalloptions")});
    case Case::pageExternalData:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/"), name(n[2]), lit("/externalpagedata")});
    case Case::pageUpdatedMarkup:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/"), name(n[2]), lit("/updatedoml")});
    case Case::pageImage:
      return join({lit("mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/"), name(n[2]), lit("/pageImage")});
    case Case::pageFunction:
      return join({lit("mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/page/"), name(n[2]),
                   lit("/pageNewBtnAction")});
    case Case::quvaCalculate:
      // With a subform the segment after "field" is the subform, a dot and the field: "s" at index
      // 4 and "x" at index 3 give "s.x". The dot is a literal and the two names are encoded
      // separately.
      if (n.size() > 4) {
        return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/field/"),
                     name(n[4]), lit("."), name(n[3]), lit("/quvacalculate")});
      }
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/field/"),
                   name(n[3]), lit("/quvacalculate")});
    case Case::formMeta:
      // The last segment comes from a shared key, so changing APIPathKeys::meta changes this path.
      // It is appended unencoded and needs no slash of its own.
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/"),
                   lit(APIPathKeys::meta)});
    case Case::formOnLoad:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/"),
                   lit(APIPathKeys::onload)});
    case Case::formSubmit:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2])});
    // Server drafts of a form.
    case Case::formDrafts:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/drafts")});
    case Case::formDraft:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/drafts/"),
                   name(n[3])});
    case Case::recordUpdate:
      // Four names mean that a record ID was given; with three, reading n[3] would run past the
      // end of the vector.
      if (n.size() > 3) {
        return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2]), lit("/"),
                     name(n[3])});
      }
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/view/"), name(n[2])});
    case Case::formFieldEndpoint:
      // Six names mean a subform. For "w", "a", "f", "x", "e", "s" in stored order the path is
      // "api/v2/w/a/form/f/field/s.x/e"; without the "s" it ends in "field/x/e".
      if (n.size() > 5) {
        return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/field/"),
                     name(n[5]), lit("."), name(n[3]), lit("/"), lit(n[4])});
      }
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/field/"),
                   name(n[3]), lit("/"), lit(n[4])});
    case Case::crmValues:
      return join({lit("mobileapi/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]),
                   lit("/getcrmvalues")});
    case Case::crmSummary:
      return join({lit("crm/v2/"), name(n[0]), lit("/"), name(n[1])});
    case Case::formButtonScript:
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/button/"),
                   name(n[3]), lit("/"), lit(APIPathKeys::execute)});
    case Case::mediaUpload:
      // The threshold is the count of fixed names, four here, so it must move if the factory gains
      // or loses a fixed name.
      if (n.size() > 4) {
        return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/"),
                     name(n[4]), lit("."), name(n[3]), lit("/uploadfile")});
      }
      return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/form/"), name(n[2]), lit("/"),
                   name(n[3]), lit("/uploadfile")});
    case Case::mediaDownload:
      // The record ID raises the threshold to five. Field "x" at index 4 and subform "s" at index
      // 5 give "/api/v2/w/a/report/r/7/s.x/downloadfile".
      if (n.size() > 5) {
        return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]), lit("/"),
                     name(n[3]), lit("/"), name(n[5]), lit("."), name(n[4]), lit("/downloadfile")});
      }
      return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]), lit("/"),
                   name(n[3]), lit("/"), name(n[4]), lit("/downloadfile")});
    case Case::pageAREndpoint:
      // The endpoint goes in through lit, so a slash inside it would remain a separator and would
      // not be encoded.
      return join({lit("api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/page/"), name(n[2]), lit("/"), lit(n[3])});
    case Case::reportFieldAREndpoint:
      return join({lit("/api/v2/"), name(n[0]), lit("/"), name(n[1]), lit("/report/"), name(n[2]), lit("/"),
                   name(n[3]), lit("/"), name(n[4]), lit("/"), lit(n[5])});
  }
  // Every case above returns, so this is reached only if kind_ matches none of them. encodedPath
  // then reports invalidURL, just as for a bad name.
  return std::nullopt;
}

}  // namespace omcore
