#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Result.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// A server path whose names are percent-encoded already. Only `URLPathConstants` makes one, so a
/// `Request` given one takes the text as it is instead of encoding "%" a second time.
class OMCORE_API EncodedPath {
 public:
  /// The path as it goes on the wire, in the leading-slash form of its case.
  const std::string& text() const noexcept { return text_; }

  friend bool operator==(const EncodedPath&, const EncodedPath&) = default;

 private:
  friend class URLPathConstants;
  explicit EncodedPath(std::string text);

  std::string text_;
};

/// The server endpoints the request services address by a fixed path shape. Each case carries the
/// names that go into its path; `encodedPath()` makes the path a `Request` takes.
///
/// Every name is put into the path as one RFC 3986 path segment: characters a segment cannot hold
/// ("/", "?", "#", "%", ";", spaces, non-ASCII ...) are percent-encoded, so a name can never add a
/// segment, start a query or climb a level. The names the platform issues (letters, digits, "_")
/// go out unchanged. A name that is "." or ".." (or text that is not UTF-8) cannot be sent at all:
/// `encodedPath()` answers `RequestError::invalidURL`, which a `Request` built with it keeps as its
/// build error, so nothing is sent. Empty names are kept as empty segments.
class OMCORE_API URLPathConstants {
 public:
  /// An app and a report of it, addressed under "/mobileapi/v2".
  struct AppUri {
    /// The kind of component the address names.
    enum class Component { view };

    /// workspace, application, component kind, report.
    static AppUri appUriComponent(std::string workSpaceName, std::string appLinkName, Component component,
                                  std::string reportLinkName);

    /// "/" + workspace + "/" + app + "/" + component + "/" + report, each name encoded.
    std::string getPath() const;

    std::string workSpaceName;
    std::string appLinkName;
    Component component;
    std::string reportLinkName;
  };

  /// An operation on a report (not the report model).
  enum class Report { getRelatedRecords, decrypt };

  /// An operation on a report of an app.
  struct MobileV2 {
    static MobileV2 reportAppUri(AppUri appUri, Report report);

    /// The `AppUri` path + "/" + the operation's raw value.
    std::string getPath() const;

    AppUri appUri;
    Report report;
  };

  enum class Case {
    demoUsers,
    apnsWithAction,
    makeDefaultWorkSpace,
    applications,
    components,
    sections,
    mobileV2,
    pivotReport,
    feedbackEditAccess,
    page,
    fileDownload,
    reportExport,
    blueprintInfo,
    executeTransition,
    pushnotification,
    customAction,
    recordDuplicate,
    recordDelete,
    aggregateSummary,
    recordCount,
    userInfo,
    newPushnotification,
    newPushnotificationRedirection,
    newPushnotificationCount,
    newPushnotificationApps,
    apnsRegister,
    workSpace,
    htmlPage,
    individualAppFeedbackSubmit,
    font,
    companyLogo,
    recordSummary,
    reportAudit,
    viewRecords,
    autofilterOptions,
    allAutofilterOptions,
    approvals,
    approvalAction,
    getAllOptions,
    pageExternalData,
    pageUpdatedMarkup,
    pageImage,
    pageFunction,
    quvaCalculate,
    formMeta,
    formOnLoad,
    formSubmit,
    recordUpdate,
    // Server drafts of a form.
    formDrafts,
    formDraft,
    formFieldEndpoint,
    crmValues,
    crmSummary,
    formButtonScript,
    mediaUpload,
    mediaDownload,
    // AR assets of pages and report records.
    pageAREndpoint,
    reportFieldAREndpoint,
    // Record comments.
    commentUsers,
    recordComments,
    // Connections of an app.
    connectionList,
    connectionComponents,
    connectionMatchedAuthorization,
    resuseConnection,
  };

  static URLPathConstants demoUsers(std::string scopeName, std::string productionApplinkName);
  static URLPathConstants apnsWithAction(std::string action);
  static URLPathConstants makeDefaultWorkSpace(std::string workSpaceName);
  /// Without a workspace: all apps; with one (even an empty one): that workspace's apps.
  static URLPathConstants applications(std::optional<std::string> workSpaceName);
  /// Note: the path puts the workspace before the app.
  static URLPathConstants components(std::string appLinkName, std::string appWorkSpaceName);
  /// Note: the path puts the workspace before the app.
  static URLPathConstants sections(std::string appLinkname, std::string workSpaceName);
  static URLPathConstants mobileV2(MobileV2 value);
  /// A component's workspace, app and link names (a descriptor's `workSpaceName()`, `appLinkName()`
  /// and `linkName()`): core knows no component descriptor, so its caller reads them.
  static URLPathConstants pivotReport(std::string workSpaceName, std::string appLinkName, std::string linkName);
  static URLPathConstants feedbackEditAccess(std::string appOwner, std::string applinkName);
  /// The names as for `pivotReport`.
  static URLPathConstants page(std::string workSpaceName, std::string appLinkName, std::string linkName);
  static URLPathConstants fileDownload(std::string appOwner, std::string appLinkName, std::string reportLinkName,
                                       std::string recordID, std::string fieldLinkName);
  static URLPathConstants reportExport(std::string appOwner, std::string appLinkName, std::string reportLinkName);
  static URLPathConstants blueprintInfo(std::string workspaceName, std::string appLinkName,
                                        std::string reportLinkName, std::string recordID);
  static URLPathConstants executeTransition(std::string workspaceName, std::string appLinkName,
                                            std::string reportLinkName);
  static URLPathConstants pushnotification(std::string workspaceName, std::string appLinkName,
                                           std::string reportLinkName);
  static URLPathConstants customAction(std::string workspaceName, std::string appLinkName,
                                       std::string reportLinkName, std::string workflowID);
  static URLPathConstants recordDuplicate(std::string workspaceName, std::string appLinkName,
                                          std::string reportLinkName);
  static URLPathConstants recordDelete(std::string workspaceName, std::string appLinkName,
                                       std::string reportLinkName);
  static URLPathConstants aggregateSummary(std::string workspaceName, std::string appLinkName,
                                           std::string reportLinkName);
  static URLPathConstants recordCount(std::string workspaceName, std::string appLinkName,
                                      std::string reportLinkName);
  static URLPathConstants userInfo();
  static URLPathConstants newPushnotification();
  static URLPathConstants newPushnotificationRedirection();
  static URLPathConstants newPushnotificationCount();
  static URLPathConstants newPushnotificationApps();
  static URLPathConstants apnsRegister();
  static URLPathConstants workSpace();
  static URLPathConstants htmlPage();
  static URLPathConstants individualAppFeedbackSubmit();
  static URLPathConstants font();
  static URLPathConstants companyLogo(std::string workSpaceName);
  /// "/mobileapi/v2/<workspace>/<app>/view/<report>/<record>/getrecordsummary".
  static URLPathConstants recordSummary(std::string workspaceName, std::string appLinkName,
                                        std::string reportLinkName, std::string recordID);
  /// "/mobileapi/v2/<workspace>/<app>/report/<report>/audit".
  static URLPathConstants reportAudit(std::string workspaceName, std::string appLinkName,
                                      std::string reportLinkName);
  /// A report's records page: "/mobileapi/v2/" + workspace + "/" + app + "/view/" + report +
  /// "/viewrecords" (the same endpoint as `pivotReport`, named for the report and view fetches).
  static URLPathConstants viewRecords(std::string workspaceName, std::string appLinkName, std::string reportLinkName);
  /// One field's automatic-filter options: "/api/v2/" + workspace + "/" + app + "/report/" + report +
  /// "/field/" + field + "/autofilteroptions".
  static URLPathConstants autofilterOptions(std::string workspaceName, std::string appLinkName,
                                            std::string reportLinkName, std::string fieldLinkName);
  /// Every auto-filterable field's options: "/api/v2/" + workspace + "/" + app + "/report/" + report +
  /// "/allautofilteroptions".
  static URLPathConstants allAutofilterOptions(std::string workspaceName, std::string appLinkName,
                                               std::string reportLinkName);

  /// An app's approval lists and summaries: "/mobileapi/v2/" + workspace + "/" + app + "/approvals".
  static URLPathConstants approvals(std::string workspaceName, std::string appLinkName);
  /// A decision on a record's approval: "/mobileapi/v2/" + workspace + "/" + app + "/approval-action/" +
  /// form + "/" + record + "/" + action.
  static URLPathConstants approvalAction(std::string workspaceName, std::string appLinkName,
                                         std::string formLinkName, std::string recordID, std::string action);

  /// Every option of a form's lookup field, for offline use, as CSV text: "/api/v2/" + workspace +
  /// "/" + app + "/form/" + form + "/field/" + field + "/getalloptions".
  static URLPathConstants getAllOptions(std::string workspaceName, std::string appLinkName,
                                        std::string formLinkName, std::string fieldLinkName);
  /// A page's external data for some of its elements: "api/v2/" + workspace + "/" + app + "/" +
  /// page + "/externalpagedata".
  static URLPathConstants pageExternalData(std::string workSpaceName, std::string appLinkName, std::string linkName);
  /// Fresh markup for some elements of a page: "api/v2/" + workspace + "/" + app + "/" + page +
  /// "/updatedoml".
  static URLPathConstants pageUpdatedMarkup(std::string workSpaceName, std::string appLinkName, std::string linkName);
  /// An image of a page: "mobileapi/v2/" + workspace + "/" + app + "/" + page + "/pageImage".
  static URLPathConstants pageImage(std::string workSpaceName, std::string appLinkName, std::string linkName);
  /// The function behind a page button: "mobileapi/v2/" + workspace + "/" + app + "/page/" + page +
  /// "/pageNewBtnAction".
  static URLPathConstants pageFunction(std::string workSpaceName, std::string appLinkName, std::string linkName);
  /// One AI-field calculation: "api/v2/" + workspace + "/" + app + "/form/" + form + "/field/" +
  /// the field's segment + "/quvacalculate". The segment of a field inside a subform is the
  /// subform's link name and the field's, each encoded, joined by "."; either being "." or ".."
  /// makes no path, as for every other name.
  static URLPathConstants quvaCalculate(std::string workspaceName, std::string appLinkName, std::string formLinkName,
                                        std::string fieldLinkName,
                                        std::optional<std::string> subFormLinkName = std::nullopt);

  /// A form's definition: "api/v2/" + workspace + "/" + app + "/form/" + form + "/" +
  /// `APIPathKeys::meta`.
  static URLPathConstants formMeta(std::string workspaceName, std::string appLinkName, std::string formLinkName);
  /// A form's on-load script: "api/v2/" + workspace + "/" + app + "/form/" + form + "/" +
  /// `APIPathKeys::onload`.
  static URLPathConstants formOnLoad(std::string workspaceName, std::string appLinkName, std::string formLinkName);
  /// A new record of a form: "api/v2/" + workspace + "/" + app + "/form/" + form.
  static URLPathConstants formSubmit(std::string workspaceName, std::string appLinkName, std::string formLinkName);
  /// Records of a report to update: "api/v2/" + workspace + "/" + app + "/view/" + report, and
  /// "/" + the record when one is given (the record id one segment like every other name).
  static URLPathConstants recordUpdate(std::string workspaceName, std::string appLinkName, std::string reportLinkName,
                                       std::optional<std::string> recordID = std::nullopt);
  // Server drafts of a form.
  /// A form's drafts (listed, or added to): "api/v2/" + workspace + "/" + app + "/form/" + form +
  /// "/drafts".
  static URLPathConstants formDrafts(std::string workspaceName, std::string appLinkName, std::string formLinkName);
  /// One draft of a form: the drafts' path + "/" + the draft id.
  static URLPathConstants formDraft(std::string workspaceName, std::string appLinkName, std::string formLinkName,
                                    std::string draftId);

  // Lookups and CRM fields.

  /// A request about one field (its options, display fields, scripts, a subform's row scripts):
  /// "api/v2/" + workspace + "/" + app + "/form/" + form + "/field/" + the field's segment + "/" +
  /// `endpoint` (the caller's `APIPathKeys` constant, such as `choiceFetch`, `lookupDispalyFields`,
  /// `onuserinput`, "calculateformula", `addrow`, `deleterow`; never a name). A field inside a
  /// subform is named by the subform's link name and the field's, each encoded, joined by "." (the
  /// row never appears); either being "." or ".." makes no path.
  static URLPathConstants formFieldEndpoint(std::string workspaceName, std::string appLinkName,
                                            std::string formLinkName, std::string fieldLinkName,
                                            std::optional<std::string> subFormLinkName, std::string_view endpoint);
  /// A page of a CRM field's records, relayed by the platform: "mobileapi/v2/" + workspace + "/" +
  /// app + "/form/" + form + "/getcrmvalues".
  static URLPathConstants crmValues(std::string workspaceName, std::string appLinkName, std::string formLinkName);
  /// One record on the CRM server itself: "crm/v2/" + module + "/" + record id, each one segment.
  static URLPathConstants crmSummary(std::string moduleName, std::string recordID);

  // Scripts.

  /// A button's script: "api/v2/" + workspace + "/" + app + "/form/" + form + "/button/" + button +
  /// "/" + `APIPathKeys::execute`.
  static URLPathConstants formButtonScript(std::string workspaceName, std::string appLinkName,
                                           std::string formLinkName, std::string buttonLinkName);

  // Media of form fields and records.

  /// A file for a form's field: "/api/v2/" + workspace + "/" + app + "/form/" + form + "/" + the
  /// field's segment + "/uploadfile". A field inside a subform is named by the subform's link name
  /// and the field's, each encoded, joined by "." (the row never appears); either being "." or ".."
  /// makes no path.
  static URLPathConstants mediaUpload(std::string workspaceName, std::string appLinkName, std::string formLinkName,
                                      std::string fieldLinkName,
                                      std::optional<std::string> subFormLinkName = std::nullopt);
  /// The file a record's field holds: "/api/v2/" + workspace + "/" + app + "/report/" + report + "/" +
  /// record + "/" + the field's segment (as for `mediaUpload`) + "/downloadfile".
  static URLPathConstants mediaDownload(std::string workspaceName, std::string appLinkName,
                                        std::string reportLinkName, std::string recordID, std::string fieldLinkName,
                                        std::optional<std::string> subFormLinkName = std::nullopt);

  // AR assets of pages and report records.

  /// An AR asset of a page: "api/v2/" + workspace + "/" + app + "/page/" + page + "/" + `endpoint`
  /// (`APIPathKeys::arSets`, `arMarkers` or `arDownload`; never a name).
  static URLPathConstants pageAREndpoint(std::string workSpaceName, std::string appLinkName, std::string pageLinkName,
                                         std::string_view endpoint);
  /// An AR asset of a record's field: "/api/v2/" + workspace + "/" + app + "/report/" + report +
  /// "/" + record + "/" + field + "/" + `endpoint` (`APIPathKeys::arDownload` or `arDetails`;
  /// never a name). The record id is one segment like every other name, so a "/" or "?" in it
  /// cannot retarget the request.
  static URLPathConstants reportFieldAREndpoint(std::string workspaceName, std::string appLinkName,
                                                std::string reportLinkName, std::string recordID,
                                                std::string fieldLinkName, std::string_view endpoint);

  // Record comments.

  /// The users a comment on a report's records can mention: "/api/v2/" + workspace + "/" + app +
  /// "/view/" + report + "/users".
  static URLPathConstants commentUsers(std::string workspaceName, std::string appLinkName,
                                       std::string reportLinkName);
  /// A record's comments: "/api/v2/" + workspace + "/" + app + "/view/" + report + "/" + record +
  /// "/comments", and "/" + the comment id when one is given (its replies, a reply to it, or the
  /// comment itself to delete). Record and comment ids are single segments like every other name.
  static URLPathConstants recordComments(std::string workspaceName, std::string appLinkName,
                                         std::string reportLinkName, std::string recordID,
                                         std::optional<std::string> commentID = std::nullopt);

  // Connections of an app (outside services the app is authorised to use).

  /// "api/v2/" + workspace + "/" + app + "/connection/references".
  static URLPathConstants connectionList(std::string workspaceName, std::string appLinkName);
  /// "api/v2/" + workspace + "/" + app + "/connection/" + connection + "/references".
  static URLPathConstants connectionComponents(std::string workspaceName, std::string appLinkName,
                                               std::string connectionLinkName);
  /// "api/v2/" + workspace + "/" + app + "/connection/" + connection + "/authorisation".
  static URLPathConstants connectionMatchedAuthorization(std::string workspaceName, std::string appLinkName,
                                                         std::string connectionLinkName);
  /// "api/v2/" + workspace + "/" + app + "/connection/" + connection + "/authorisation/" + the
  /// authorisation's id.
  static URLPathConstants resuseConnection(std::string workspaceName, std::string appLinkName,
                                           std::string connectionLinkName, std::string authID);

  Case kind() const noexcept { return kind_; }

  /// The path of the case, or `RequestError::invalidURL` for a name that is "." or ".." or not
  /// UTF-8. Each path keeps its own leading-slash form ("api/v2/user" has none,
  /// "/api/v2/myworkspaces" has one).
  Result<EncodedPath> encodedPath() const;

  /// The text of `encodedPath()`; throws its error.
  std::string getPath() const;

 private:
  explicit URLPathConstants(Case kind, std::vector<std::string> names = {});
  /// The encoded path, or nothing when a name cannot be a segment.
  std::optional<std::string> pathText() const;

  Case kind_;
  /// The case's names in payload order.
  std::vector<std::string> names_;
  /// `applications` only: whether a workspace was given.
  bool hasWorkSpace_ = false;
  /// `mobileV2` only.
  std::optional<MobileV2> mobileV2_{};
};

/// "view".
OMCORE_API std::string_view rawValue(URLPathConstants::AppUri::Component component) noexcept;
/// "getrelatedrecords", "decrypt".
OMCORE_API std::string_view rawValue(URLPathConstants::Report report) noexcept;

/// Parameter names of the form, lookup and choice requests.
namespace FormAPIParameterKeys {
inline constexpr std::string_view formAccessType = "formAccessType";
inline constexpr std::string_view baseAccessType = "baseAccessType";
inline constexpr std::string_view viewLinkName = "viewLinkName";
inline constexpr std::string_view recType = "recType";
inline constexpr std::string_view ID = "ID";
inline constexpr std::string_view rowNumber = "rowNumber";
inline constexpr std::string_view rowseqid = "rowSeqID";
inline constexpr std::string_view idRequired = "id_required";
inline constexpr std::string_view limit = "limit";
inline constexpr std::string_view searchKey = "searchkey";
inline constexpr std::string_view from = "from";
inline constexpr std::string_view isParam = "isParam";
inline constexpr std::string_view perPage = "per_page";
inline constexpr std::string_view page = "page";
inline constexpr std::string_view word = "word";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view id = "id";
inline constexpr std::string_view crmRecordId = "crmRecId";
inline constexpr std::string_view lookupCount = "om_lookupCount";
inline constexpr std::string_view modelID = "model_id";
}  // namespace FormAPIParameterKeys

/// The last path segment of the form endpoints ("api/v2/%@/%@/form/%@/%@" and its field and
/// button forms).
namespace APIPathKeys {
inline constexpr std::string_view meta = "meta";
inline constexpr std::string_view onload = "onload";
inline constexpr std::string_view onuserinput = "onuserinput";
inline constexpr std::string_view calculateformula = "calculateformula";
inline constexpr std::string_view execute = "execute";
inline constexpr std::string_view addrow = "addrow";
inline constexpr std::string_view deleterow = "deleterow";
inline constexpr std::string_view choiceFetch = "options";
inline constexpr std::string_view arSets = "ARsets";
inline constexpr std::string_view arMarkers = "ARmarkers";
inline constexpr std::string_view arDownload = "ARdownload";
inline constexpr std::string_view arDetails = "ARdetails";
inline constexpr std::string_view lookupDispalyFields = "displayfields";
}  // namespace APIPathKeys

namespace FormAPIPathKeys {
/// A format with two text slots (workspace and app), for the CRM summary request.
inline constexpr std::string_view crmSummaryAPI = "crm/v2/%@/%@";
}  // namespace FormAPIPathKeys

}  // namespace omcore
