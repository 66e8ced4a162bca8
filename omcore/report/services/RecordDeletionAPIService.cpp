/*
 * Deletes or duplicates records of a report and reads the server's answer. For a deletion, the
 * constructor builds either the real request or one that already holds a failure, and execute()
 * hands the reply to DeleteResponseParser, which makes one result of each entry: status, record
 * ID, message and follow-up tasks. Reading is strict about status and record ID, whose absence
 * fails the whole reply, and lenient about tasks, which are skipped when incomplete. Duplication
 * follows the same request and reader pattern but ends in a single bool.
 */
#include "omcore/report/services/RecordDeletionAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/core/internal/RecordIDText.h"
#include "omcore/report/internal/ReportReplies.h"

namespace omcore {

DeleteTask DeleteTask::cancelDelete(std::string message) { return DeleteTask{{}, CancelDeleteCase{std::move(message)}}; }
DeleteTask DeleteTask::alert(std::string message) { return DeleteTask{{}, AlertCase{std::move(message)}}; }
DeleteTask DeleteTask::info(std::string header, std::vector<std::string> message) {
  return DeleteTask{{}, InfoCase{std::move(header), std::move(message)}};
}
DeleteTask DeleteTask::openURLTasks(std::vector<OpenUrlTask> tasks) {
  return DeleteTask{{}, OpenURLTasksCase{std::move(tasks)}};
}

namespace {

// For the ids 1 and 2 this gives "(ID == 1 || ID == 2)". The ids go in unquoted, so they must have
// passed arePlainRecordIDs first, as in deletionRequest.
std::string deletionCriteria(const std::vector<std::string>& recordIDs) {
  std::string criteria = "(";
  for (std::size_t i = 0; i < recordIDs.size(); ++i) {
    if (i > 0) criteria += " || ";
    criteria += "ID == " + recordIDs[i];
  }
  return criteria + ")";
}

Request deletionRequest(const ComponentProtocol* report, const std::vector<std::string>& recordIDs) {
  std::optional<Error> problem;
  if (!report) {
    problem = Error(CommonError::requestError(RequestError::invalidRequest));
  } else if (!detail::arePlainRecordIDs(recordIDs)) {
    // The ids become an expression the server evaluates: an id such as "1 || ID != 0" would
    // delete records nobody selected.
    problem = Error(CommonError::requestError(RequestError::invalidRequest));
  }
  // The problem travels as a failed path instead of an exception, so the service can still be
  // constructed. Returning here also keeps a null report from being dereferenced below.
  if (problem) return Request(Request::WithPathAndBody{.path = Request::Path(Result<EncodedPath>::failure(*problem))});
  // The criteria go in the body of the DELETE request, and both flags are sent as the text "true",
  // not as JSON booleans.
  return Request(Request::WithPathAndBody{
      .path = URLPathConstants::recordDelete(report->workSpaceName(), report->appLinkName(), report->linkName()),
      .bodyParams = HTTPBody::dictionary(JSON{{"criteria", deletionCriteria(recordIDs)},
                                              {"result", JSON{{"tasks", "true"}, {"message", "true"}}}}),
      .httpMethod = HTTPMethod::delete_,
      .environmentInfo = report->environmentInfo(),
  });
}

// Returns nothing for an unknown kind or when a field the kind needs is missing; the caller skips
// that task and keeps the others.
std::optional<DeleteTask> deleteTaskFrom(const JSONDictionary& object) {
  auto kind = object.text("task");
  if (!kind) return std::nullopt;
  if (*kind == "cancel_delete") {
    auto message = object.text("message");
    if (!message) return std::nullopt;
    return DeleteTask::cancelDelete(std::move(*message));
  }
  if (*kind == "alert") {
    auto lines = object.array<std::string>("alert_message");
    if (!lines) return std::nullopt;
    // The lines become one text with a line break between them and none at the end.
    std::string message;
    for (std::size_t i = 0; i < lines->size(); ++i) {
      if (i > 0) message += "\n";
      message += (*lines)[i];
    }
    return DeleteTask::alert(std::move(message));
  }
  if (*kind == "info") {
    auto values = object.array<std::string>("info_values");
    auto header = object.text("header_message");
    if (!values || !header) return std::nullopt;
    return DeleteTask::info(std::move(*header), std::move(*values));
  }
  return std::nullopt;
}

/// The number's own text: an integer's digits, another number's shortest round-trip form. A text
/// is refused even when it holds digits: the server sends ids of deleted records as numbers.
std::string numericRecordID(const JSONDictionary& data) {
  const JSON& object = data.jsonDict();
  auto found = object.find("ID");
  if (found == object.end() || !found->is_number()) throw Error(ParsingError::valueNotFound("ID"));
  // The number check above is what allows the optional to be dereferenced without a test.
  return *data.textAcceptingNumber("ID");
}

DeleteResponse::Result deleteResult(const JSONDictionary& entry,
                                    const std::shared_ptr<const ApplicationProtocol>& application) {
  DeleteResponse::Result result;
  // An integer, as a number or as a decimal text; true or false is no status.
  auto code = entry.integralNumber("code");
  if (!code) code = entry.integerFromText("code");
  if (!code) throw Error(ParsingError::valueNotFound("code"));
  result.statusCode = *code;
  result.recordID = numericRecordID(entry.jsonDictionary("data"));
  result.message = entry.text("message");
  // Tasks keep a fixed order: first those from "error" in list order, then the open-URL task, then
  // the info task.
  if (auto errors = entry.array<JSONDictionary>("error")) {
    for (const auto& object : *errors) {
      if (auto task = deleteTaskFrom(object)) result.tasks.push_back(std::move(*task));
    }
  }
  // Unlike "error", a list of objects that each name their kind, "tasks" is one object keyed by
  // kind, so it adds at most one open-URL and one info task per entry.
  if (auto tasks = entry.object("tasks")) {
    if (auto openurl = tasks->object("openurl")) {
      auto url = openurl->text("url");
      auto type = openurl->text("type");
      if (url && type) {
        OpenUrlParser parser(OpenUrlParser::WithWindowString{
            .urlString = *url,
            .windowString = *type,
            .application = application,
            .target = Target::Mintara,
            .defaultWindowtype = std::nullopt,
            .isToRetainQuery = false,
            .environmentInfo = std::nullopt,
        });
        result.tasks.push_back(DeleteTask::openURLTasks({parser.parse()}));
      }
    }
    if (auto info = tasks->object("info")) {
      auto values = info->array<std::string>("info_values");
      auto header = info->text("header_message");
      if (values && header) result.tasks.push_back(DeleteTask::info(std::move(*header), std::move(*values)));
    }
  }
  return result;
}

}  // namespace

DeleteResponse DeleteResponseParser::parse() const {
  DeleteResponse response;
  // The local response hides the member of that name, hence this->. An exception from deleteResult
  // leaves the loop and discards the results read so far.
  for (const auto& entry : this->response.arrayValue<JSONDictionary>("result")) {
    response.results.push_back(deleteResult(entry, application));
  }
  return response;
}

// The request must be built before report is moved from, or deletionRequest would see a null
// pointer and refuse. Members are initialised in the order of their declaration, not of this list,
// so customUrlRequest has to stay declared ahead of report.
RecordDeletionAPIService::RecordDeletionAPIService(std::shared_ptr<const ComponentProtocol> report,
                                                   const std::vector<std::string>& recordIDs)
    : customUrlRequest(deletionRequest(report.get(), recordIDs)), report(std::move(report)) {}

Promise<DeleteResponse> RecordDeletionAPIService::execute() const {
  std::shared_ptr<const ApplicationProtocol> application;
  // With a null report the application stays null too, and the request already holds its failure.
  // The reader captures this pointer and not the service, so parsing does not depend on the
  // service's lifetime.
  if (report) application = std::make_shared<const Application>(report->application());
  return detail::RequestService<DeleteResponse>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<DeleteResponse>::jsonObject([application](const JSON& reply) {
        return DeleteResponseParser{JSONDictionary(reply), application}.parse();
      }),
  }.execute();
}

// Here the ids are sent as a JSON list of texts, not as an expression: "1" and "2" give
// {"data":{"ID":["1","2"]}}.
RecordDuplicationAPIService::RecordDuplicationAPIService(const ComponentProtocol& report,
                                                         const std::vector<std::string>& recordIDs)
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::recordDuplicate(report.workSpaceName(), report.appLinkName(), report.linkName()),
          // The JSON body brings its own "Content-Type: application/json"; a header of ours would
          // be added to it a second time.
          .bodyParams = HTTPBody::dictionary(JSON{{"data", JSON{{"ID", recordIDs}}}}),
          .httpMethod = HTTPMethod::post,
          .environmentInfo = report.environmentInfo(),
      }) {}

Promise<bool> RecordDuplicationAPIService::execute() const {
  return detail::RequestService<bool>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<bool>::jsonObject(&detail::duplicationSucceeded),
  }.execute();
}

}  // namespace omcore
