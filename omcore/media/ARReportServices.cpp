/*
 * Requests the AR files and the AR details that belong to a field of a report's record. Both
 * services build their request in the constructor through recordARRequest, which takes the report,
 * record and query items from the value's file properties, and execute() sends it. The download
 * service settles on thumbnail or model at construction, and that choice decides both the key it
 * asks for and the way the reply is handled.
 */
#include "omcore/media/ARReportServices.h"

#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/media/internal/ARDownloads.h"
#include "omcore/report/internal/ReportRequest.h"

namespace omcore {

namespace {

// The request both services send; `filepath` is the download's own item.
Request recordARRequest(const RecordARData& arData, std::string_view tail, std::optional<std::string> filepath) {
  const FileDownloadAPIServiceProperties& properties = arData.apiServiceProperties;
  detail::RecordFileRoad road = detail::recordFileRoad(properties);
  // The endpoint is built from the report's names, so without a report there is no path to form.
  // The error is put in the request's path instead of being thrown, which lets the constructors
  // finish normally.
  if (!road.report) {
    return Request(Request::WithPath{.path = Request::Path(Result<EncodedPath>::failure(
                                         Error(UsageError{"an AR value needs the report it belongs to"})))});
  }
  Parameters parameters;
  for (auto& item : road.items) parameters.set(item.name, item.value);
  // An absent related record id or file path leaves its parameter out; the details service passes
  // no path and so sends no file path item.
  if (arData.relatedRecordID) parameters.set(std::string(ARDownloadAPIService::ParamKeys::relatedRecId), *arData.relatedRecordID);
  if (filepath) parameters.set(std::string(ARDownloadAPIService::ParamKeys::filepath), std::move(*filepath));
  return Request(Request::WithPathAndBody{
      .path = URLPathConstants::reportFieldAREndpoint(road.report->workSpaceName(), road.report->appLinkName(),
                                                      road.report->linkName(), road.recordID,
                                                      properties.fieldLinkName, tail),
      .parameters = std::move(parameters),
      .allowDeviceLocale = false,
      .environmentInfo = properties.component ? properties.component->environmentInfo() : std::nullopt,
  });
}

}  // namespace

// The mode picks the key sent as the file path and is also stored, so that execute() takes the
// branch matching the request already built.
ARDownloadAPIService::ARDownloadAPIService(const RecordARData& arData, Mode mode,
                                           std::shared_ptr<ARCacherDelegate> delegate)
    : customUrlRequest(recordARRequest(arData, APIPathKeys::arDownload,
                                       mode == Mode::thumbnail ? arData.thumbnailKey : arData.modelKey)),
      cacherDelegate(delegate),
      mode_(mode),
      arData_(arData) {}

Promise<ARDownloadAPIService::ResultType> ARDownloadAPIService::execute() const {
  if (mode_ == Mode::thumbnail) return detail::sendFileDownload(customUrlRequest);
  // The model key serves twice, as the path in the request and as the key given to the model
  // download. The thumbnail branch uses neither the key nor the delegate.
  return detail::downloadARModel(customUrlRequest, arData_.modelKey, cacherDelegate);
}

ARDetailsAPIService::ARDetailsAPIService(const RecordARData& arData)
    : customUrlRequest(recordARRequest(arData, APIPathKeys::arDetails, std::nullopt)) {}

ARDetailsAPIService::ResultType ARDetailsAPIService::readReply(const JSON& reply) {
  const JSONDictionary dict(reply);
  ResultType details;
  for (const auto& element : dict.arrayValue<JSONDictionary>("annotation")) {
    // An annotation that does not read as a tag is dropped and the rest keep their order: of three
    // elements with an unreadable second, two tags remain, so a tag's index need not match its
    // place in the reply.
    if (auto tag = ARTag::fromJSON(element)) details.tags.push_back(std::move(*tag));
  }
  // Without a "render_details" object the details keep their default value and the tags are still
  // returned.
  if (auto render = dict.object("render_details")) details.modelDetails = ARModelDetails::fromDictionary(*render);
  return details;
}

Promise<ARDetailsAPIService::ResultType> ARDetailsAPIService::execute() const {
  return detail::RequestService<ResultType>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<ResultType>::jsonObject(&ARDetailsAPIService::readReply),
  }.execute();
}

}  // namespace omcore
