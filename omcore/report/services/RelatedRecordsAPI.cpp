/*
 * Fetches one page of the records linked to a record and turns the reply into a list report. The
 * constructor builds the complete request from the base report, the record, the block and the
 * configuration. `execute` later sends that stored request and reads the reply with a parser that
 * gets the same record, block and hierarchy, so the records can refer back to where they came
 * from. Changing the public fields between the two steps affects the parsing but not the request's
 * parameters.
 */
#include "omcore/report/services/RelatedRecordsAPI.h"

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/report/internal/ReportRequest.h"
#include "omcore/report/model/ReportParser.h"

namespace omcore {

namespace {

Request relatedRecordsRequest(const std::shared_ptr<const ComponentProtocol>& baseReport, const std::string& recordID,
                              const DataBlock& block, const ListReportAPIConfiguration& apiConfig) {
  // Checked before the names and the environment are read through the pointer below. As this runs
  // in the constructor's initializer list, a null report means no service object exists.
  if (!baseReport) throw Error(UsageError{"RelatedRecordsAPI needs the base report"});
  using Keys = RelatedRecordsAPI::ParamKeys;
  const auto& info = apiConfig.reportAPIInfo;
  Parameters parameters;
  parameters.set(std::string(Keys::deviceType), std::string(rawValue(info.deviceType)));
  parameters.set(std::string(Keys::viewmeta), "true");
  parameters.set(std::string(Keys::recLinkID), recordID);
  parameters.set(std::string(Keys::blockIdentifier), block.identifier);
  parameters.set(std::string(Keys::relatedViewId), block.viewID);
  // Only online paging moves the start: online(51, 50) sends "51", while offlineFromTo(51, 50)
  // sends "1".
  const bool online = apiConfig.fetchMode.kind() == ListReportAPIConfiguration::FetchMode::Case::online;
  parameters.set(std::string(Keys::fromIDX), online ? std::to_string(apiConfig.fetchMode.from()) : "1");
  if (info.reportHierarchy) {
    // Without a hierarchy, or when it yields no linked view text, the parameter is left out.
    if (auto linked = detail::linkedViewInfo(*info.reportHierarchy)) parameters.set("linkedviewinfo", linked);
  }
  const auto uri = URLPathConstants::AppUri::appUriComponent(baseReport->workSpaceName(), baseReport->appLinkName(),
                                                             URLPathConstants::AppUri::Component::view,
                                                             baseReport->linkName());
  return Request(Request::WithPathAndBody{
      .path = URLPathConstants::mobileV2(
          URLPathConstants::MobileV2::reportAppUri(uri, URLPathConstants::Report::getRelatedRecords)),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::post,
      .environmentInfo = baseReport->environmentInfo(),
  });
}

}  // namespace

// The arguments are moved into the members first, so the request is built from `this->` members.
// That relies on `customUrlRequest` being declared after them.
RelatedRecordsAPI::RelatedRecordsAPI(std::shared_ptr<const ComponentProtocol> baseReport, std::string recordID,
                                     DataBlock dataBlock, const ListReportAPIConfiguration& apiConfig)
    : baseReport(std::move(baseReport)),
      recordID(std::move(recordID)),
      dataBlock(std::move(dataBlock)),
      hierarchy(apiConfig.reportAPIInfo.reportHierarchy),
      customUrlRequest(relatedRecordsRequest(this->baseReport, this->recordID, this->dataBlock, apiConfig)) {}

Promise<ListReport> RelatedRecordsAPI::execute() const {
  // Everything but the reply is known now. The reader captures this parser by value, so it does
  // not depend on the service object staying alive.
  const ReportParser parser{
      .reportDictionary = JSONDictionary(),
      .component = baseReport,
      .hierarchy = hierarchy ? std::make_shared<const ReportHierarchy>(*hierarchy) : nullptr,
      .relatedBlockReportID = dataBlock.viewID,
      .baseRecordID = recordID,
      .datablock = dataBlock,
      .limit = 50,
  };
  return detail::RequestService<ListReport>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<ListReport>::jsonObject([parser](const JSON& reply) {
        // The captured parser is const inside the lambda, so the reply is put into a copy.
        ReportParser reading = parser;
        reading.reportDictionary = JSONDictionary(reply);
        Report report = reading.parse();
        auto* list = report.getIf<Report::Case::list>();
        // The parser can return other kinds of report, but this service promises a list.
        if (!list) throw Error(ReportError::invalidReportType());
        return std::move(*list);
      }),
  }.execute();
}

}  // namespace omcore
