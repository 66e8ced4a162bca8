/*
 * Builds and sends the requests for the comments on a report's records. An operation turns its
 * arguments into a path builder, query parameters and sometimes a body; `commentsRequest` joins
 * these with the report's environment, and `sendComments` runs the request and hands the reply's
 * JSON object to the parser method that fits. Nothing but the report pointer is kept between
 * calls. A null report becomes a failed path inside the request, so the caller learns of it from
 * the promise.
 */
#include "omcore/collaboration/RecordCommentsAPIService.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/internal/CommentsParser.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

namespace {

namespace CommentKeys {
constexpr const char* fromIndex = "from";
constexpr const char* limit = "limit";
constexpr const char* searchKey = "searchkey";
}  // namespace CommentKeys

/// The request of one operation: the report's platform, token, language items and environment.
Request commentsRequest(const std::shared_ptr<const ComponentProtocol>& report,
                        const std::function<URLPathConstants(const ComponentProtocol&)>& path,
                        Parameters parameters = {}, HTTPMethod method = HTTPMethod::get,
                        HTTPBody body = HTTPBody::none()) {
  // Must come before `path` and `environmentInfo` are used, since both need a report to read from.
  // The failure takes the place of the path, so the operations can go on to send the request
  // without a check of their own.
  if (!report) {
    return Request(Request::WithPathAndBody{
        .path = Result<EncodedPath>::failure(CommonError::requestError(RequestError::invalidRequest))});
  }
  // `path` runs here, so the report's names are read when the operation is called. Retrying is off
  // for all operations: after a lost connection a POST may already have been carried out, and
  // repeating it could add the comment twice.
  return Request(Request::WithPathAndBody{
      .path = path(*report),
      .parameters = std::move(parameters),
      .bodyParams = std::move(body),
      .httpMethod = method,
      .retryForNetworkConnectionLost = false,
      .environmentInfo = report->environmentInfo(),
  });
}

// Returns a builder instead of a path because the report may be null; `commentsRequest` calls it
// only after its check. The lambda owns both ids, so it does not depend on the caller's strings.
// With a comment id the path ends in that id, as for replies and deletion; without one it
// addresses the record's list.
std::function<URLPathConstants(const ComponentProtocol&)> commentsPath(std::string recordID,
                                                                      std::optional<std::string> commentID) {
  return [recordID = std::move(recordID), commentID = std::move(commentID)](const ComponentProtocol& report) {
    return URLPathConstants::recordComments(report.workSpaceName(), report.appLinkName(), report.linkName(), recordID,
                                            commentID);
  };
}

// An absent value leaves its key out: "3" and 1 give "comment_id=3&fetch_type=1", and two nullopts
// give an empty set. Only presence is tested, so an empty id is still set.
Parameters commentListParameters(const std::optional<std::string>& commentID, std::optional<std::int64_t> fetchType) {
  Parameters parameters;
  if (commentID) parameters.set("comment_id", *commentID);
  if (fetchType) parameters.set("fetch_type", std::to_string(*fetchType));
  return parameters;
}

// Callers name `T`, and `Read` is deduced. `read` is moved into the reader because the reply may
// come in after this function has returned, when a reference to it would dangle. It runs only for
// a reply that is a JSON object; an array such as [1] is rejected before a parser is made.
template <class T, class Read>
Promise<T> sendComments(Request request, Read read) {
  return detail::RequestService<T>{
      .request = std::move(request),
      .reader = detail::ReplyReader<T>::jsonObject(
          [read = std::move(read)](const JSON& reply) { return read(detail::CommentsParser{JSONDictionary(reply)}); }),
  }.execute();
}

Promise<CommentsList> sendList(Request request) {
  return sendComments<CommentsList>(std::move(request), [](const detail::CommentsParser& parser) { return parser.parseJsonDict(); });
}

}  // namespace

// The pointer is stored unchecked; a null one shows only when an operation is called.
RecordCommentsAPIService::RecordCommentsAPIService(std::shared_ptr<const ComponentProtocol> report_)
    : report(std::move(report_)) {}

Promise<std::vector<User>> RecordCommentsAPIService::getUsers(const std::string& query) const {
  Parameters parameters;
  // The query is set as typed and encoded later, so "a&b c" goes out as "a%26b%20c" and cannot
  // start another parameter.
  parameters.set(CommentKeys::searchKey, query);
  auto request = commentsRequest(
      report,
      [](const ComponentProtocol& r) {
        return URLPathConstants::commentUsers(r.workSpaceName(), r.appLinkName(), r.linkName());
      },
      std::move(parameters));
  return sendComments<std::vector<User>>(std::move(request),
                                 [](const detail::CommentsParser& parser) { return parser.parseUsersResponse(); });
}

Promise<CommentsList> RecordCommentsAPIService::getComments(const std::string& forRecordID,
                                                            const std::optional<std::string>& commentID,
                                                            std::optional<std::int64_t> fetchType) const {
  // `commentID` belongs in the query here. Passing it to `commentsPath` instead would address the
  // replies under that comment.
  return sendList(commentsRequest(report, commentsPath(forRecordID, std::nullopt), commentListParameters(commentID, fetchType)));
}

Promise<CommentsList> RecordCommentsAPIService::getCommentsForReplies(const std::string& forRecordID,
                                                                      const std::string& parentId,
                                                                      const std::optional<std::string>& commentID,
                                                                      std::optional<std::int64_t> fetchType) const {
  // The two ids play different parts: `parentId` extends the path and `commentID` goes in the
  // query. Record "9" with parent "77" gives "9/comments/77".
  return sendList(commentsRequest(report, commentsPath(forRecordID, parentId), commentListParameters(commentID, fetchType)));
}

Promise<CommentsList> RecordCommentsAPIService::getComments(const std::string& forRecordID,
                                                            const std::optional<std::string>&, std::int64_t fromIndex,
                                                            std::int64_t toIndex) const {
  Parameters parameters;
  parameters.set(CommentKeys::fromIndex, std::to_string(fromIndex));
  parameters.set(CommentKeys::limit, std::to_string(toIndex));
  return sendList(commentsRequest(report, commentsPath(forRecordID, std::nullopt), std::move(parameters)));
}

Promise<CommentSuccessResponse> RecordCommentsAPIService::addComment(
    const std::string& recordID, const std::string& comment, const std::optional<std::string>& parentCommentID) const {
  // The doubled braces make nlohmann build an object from a key and value pair, so "hi" becomes
  // {"data":{"comment":"hi"}}. With one pair fewer, "data" would hold the array ["comment","hi"].
  JSON body = {{"data", {{"comment", comment}}}};
  auto request = commentsRequest(report, commentsPath(recordID, parentCommentID), {}, HTTPMethod::post,
                                 HTTPBody::dictionary(std::move(body)));
  return sendComments<CommentSuccessResponse>(std::move(request),
                                      [](const detail::CommentsParser& parser) { return parser.parseAddCommentResponse(); });
}

Promise<std::int64_t> RecordCommentsAPIService::deleteComment(const std::string& recordID,
                                                              const std::string& commentID) const {
  // This is the same path that lists the replies under a comment; only the method makes it a
  // deletion.
  auto request = commentsRequest(report, commentsPath(recordID, commentID), {}, HTTPMethod::delete_);
  return sendComments<std::int64_t>(std::move(request),
                            [](const detail::CommentsParser& parser) { return parser.parseDeleteCommentResponse(); });
}

}  // namespace omcore
