/*
 * Asks the server for the plain value of an encrypted field and turns the reply into a record
 * value of the same column. The constructor builds the request from the value, the record and the
 * report; execute sends it and passes the decoded object to parse. There the value is put into the
 * shape of a one-column record, so that the ordinary record parser can read it.
 */
#include "omcore/report/services/DecryptionAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

namespace {

Request decryptionRequest(const RecordValue& recordValue, const Record& record, const ComponentProtocol* report) {
  // Without a report there is no path to build, so the failure is stored in the request's path and
  // comes out when the request is sent, not as an exception from the constructor.
  if (!report) {
    return Request(Request::WithPathAndBody{
        .path = Request::Path(Result<EncodedPath>::failure(Error(CommonError::requestError(RequestError::invalidRequest))))});
  }
  Parameters parameters;
  parameters.set("labelName", recordValue.column().linkName);
  parameters.set("recLinkId", record.recordID);
  using P = URLPathConstants;
  return Request(Request::WithPathAndBody{
      .path = P::mobileV2(P::MobileV2::reportAppUri(
          P::AppUri::appUriComponent(report->workSpaceName(), report->appLinkName(), P::AppUri::Component::view,
                                     report->linkName()),
          P::Report::decrypt)),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::get,
      .environmentInfo = report->environmentInfo(),
  });
}

}  // namespace

// The initialisers run in the order of the fields in the class. The request is built after
// recordValue has been moved into its field, hence this->recordValue, but before record and report
// are moved from; reordering the fields could make it read emptied objects.
DecryptionAPIService::DecryptionAPIService(RecordValue recordValue, Record record,
                                           std::shared_ptr<const ComponentProtocol> report)
    : recordValue(std::move(recordValue)),
      customUrlRequest(decryptionRequest(this->recordValue, record, report.get())),
      record(std::move(record)),
      report(std::move(report)) {}

RecordValue DecryptionAPIService::parse(const JSON& reply) const {
  Column column = recordValue.column();
  // Works on a copy of the column, so the value held by the service keeps its toggle.
  column.toggleEncryptedField = std::nullopt;
  // Present is enough: a null value still goes to the value reader, which decides.
  auto found = reply.find("value");
  if (!reply.is_object() || found == reply.end()) throw Error(ParsingError::valueNotFound("value"));
  // The parser looks values up by column link name, so for the column Email the reply
  // {"value":"x"} becomes {"Email":"x"}.
  JSON single = JSON::object();
  single[column.linkName] = *found;
  RecordParser parser{report, std::nullopt, nullptr, std::nullopt, std::nullopt, std::nullopt, JSONDictionary()};
  return parser.recordValue(JSONDictionary(std::move(single)), column, record.recordID);
}

Promise<RecordValue> DecryptionAPIService::execute() const {
  // The reader runs after execute has returned, so it shares ownership of a copy and does not
  // depend on the caller keeping this object alive.
  auto service = std::make_shared<const DecryptionAPIService>(*this);
  return detail::RequestService<RecordValue>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<RecordValue>::jsonObject([service](const JSON& reply) { return service->parse(reply); }),
  }.execute();
}

}  // namespace omcore
