/*
 * Turns an export action, a report configuration and an export configuration into one GET request,
 * and runs it to obtain the file's bytes. Both constructors fill the same fields, the one taking
 * names by first making a component from them. makeRequest() reads those fields anew on each call
 * and expresses bad input as a request that fails when sent, so execute() needs no separate error
 * path. execute() then sets the size limit, sends the request and removes the query from failures.
 */
#include "omcore/report/services/ReportExportAPI.h"

#include "omcore/app/Application.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/URLSession.h"
#include "omcore/reference/internal/MapsRequest.h"
#include "omcore/report/internal/FileReply.h"
#include "omcore/core/internal/RecordIDText.h"

namespace omcore {

// The empty braces initialise the TaggedUnion base, which comes before the variant in aggregate
// initialisation.
ReportExportAPI::ActionType ReportExportAPI::ActionType::selectedRecords(std::vector<std::string> recordIDs) {
  return ActionType{{}, SelectedRecordsCase{std::move(recordIDs)}};
}
ReportExportAPI::ActionType ReportExportAPI::ActionType::allRecords() { return ActionType{{}, AllRecordsCase{}}; }

namespace {

// The link name is passed twice because it also serves as the display name.
std::shared_ptr<const ComponentProtocol> exportedReportComponent(const std::string& appOwner,
                                                                 const std::string& appLinkname,
                                                                 const std::string& reportLinkname) {
  auto application = std::make_shared<const Application>(appOwner, appLinkname);
  return std::make_shared<const Component>(application, reportLinkname, reportLinkname, ComponentType::report, false,
                                           ThemeColor::one, std::nullopt, std::nullopt, std::nullopt);
}

// Stores the reason as a failed path, so the error surfaces through the promise when the request
// is sent and makeRequest() does not have to throw.
Request failedExportRequest(Error reason) {
  return Request(Request::WithPathAndBody{.path = Request::Path(Result<EncodedPath>::failure(std::move(reason)))});
}

}  // namespace

// A null component is accepted here and only turned into a failure by makeRequest().
ReportExportAPI::ReportExportAPI(std::shared_ptr<const ComponentProtocol> component, ActionType action,
                                 ReportAPIConfiguration reportConfig, ExportConfiguration exportConfig)
    : component(std::move(component)),
      action(std::move(action)),
      apiConfig(std::move(reportConfig)),
      exportConfig(std::move(exportConfig)) {}

ReportExportAPI::ReportExportAPI(const std::string& appOwner, const std::string& appLinkname,
                                 const std::string& reportLinkname, ActionType action,
                                 ReportAPIConfiguration reportConfig, ExportConfiguration exportConfig)
    : ReportExportAPI(exportedReportComponent(appOwner, appLinkname, reportLinkname), std::move(action),
                      std::move(reportConfig), std::move(exportConfig)) {}

Request ReportExportAPI::makeRequest() const {
  // Must come first, as the path and environment below dereference the component.
  if (!component) return failedExportRequest(Error(CommonError::requestError(RequestError::invalidRequest)));
  Parameters parameters;
  parameters.set(std::string(ParamKeys::fileType), std::string(exportConfig.exportType.valueText()));
  // getIf gives null for allRecords, which leaves the id parameter out altogether.
  if (const auto* selected = action.getIf<ActionType::Case::selectedRecords>()) {
    // The server splits the list at ","; an id holding one would select a record nobody chose.
    if (!detail::arePlainRecordIDs(selected->recordIDs)) {
      return failedExportRequest(Error(CommonError::requestError(RequestError::invalidRequest)));
    }
    std::string joined;
    // The separator goes before each id but the first, so "11" and "12" give "11,12" with no
    // trailing comma.
    for (std::size_t i = 0; i < selected->recordIDs.size(); ++i) {
      if (i > 0) joined += ",";
      joined += selected->recordIDs[i];
    }
    parameters.set(std::string(ParamKeys::selectedRecordIDs), joined);
  }
  if (apiConfig.queryItems) parameters.appendParameters(ReportAPIConfiguration::paramsForQueryItems(*apiConfig.queryItems));
  if (apiConfig.queryString) {
    parameters.appendParameters(ReportAPIConfiguration::paramsForQueryString(*apiConfig.queryString));
  }
  // Added after the report's own parameters to keep the documented order. Its JSON holds the
  // file's password, so the query must not be logged or passed on in errors.
  parameters.set(std::string(ParamKeys::exportConfig), exportConfig.configJSON());
  return Request(Request::WithPathAndBody{
      .path = URLPathConstants::reportExport(component->workSpaceName(), component->appLinkName(),
                                             component->linkName()),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::get,
      .environmentInfo = component->environmentInfo(),
  });
}

Promise<Data> ReportExportAPI::execute() const {
  Request request = makeRequest();
  // Set on this call's request only; one obtained from makeRequest() directly does not carry the
  // download limit.
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  // The wrapper goes around the whole promise so that a transport failure loses the query with the
  // password. The reader checks the response before its body counts as the file, so an error
  // object or a failing status rejects instead of being returned as bytes.
  return detail::withoutQueryInFailures(detail::RequestService<Data>{
      .request = std::move(request),
      .reader = detail::ReplyReader<Data>::response(&detail::exportReplyBody),
  }.execute());
}

}  // namespace omcore
