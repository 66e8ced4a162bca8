#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/collaboration/Comment.h"
#include "omcore/collaboration/UserInfo.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// The comments on the records of one report: list a record's comments (by comment id and fetch
/// type, or by position), list the replies under a comment, add a comment or a reply, delete one,
/// and search the users a comment can mention. The host makes one and continues on the promises
/// its operations return; nothing inside the library calls it.
///
/// Every request goes to the configured platform with the user's token, the language items and the
/// report's environment, and is not retried. Paths are "/api/v2/<workspace>/<app>/view/<report>"
/// followed by "/users" or "/<record>/comments[/<comment>]", every name and id one encoded segment:
/// an id holding "/" or "?" cannot address another record, and a name or id that is "." or ".."
/// rejects with `RequestError::invalidURL` before anything is sent (a service without a report with
/// `RequestError::invalidRequest`).
///
/// The values handed back are plain texts as the server sent them (see `Comment`). Failures arrive
/// as rejections: the transport's errors, `ResponseError::invalidJSON` for a reply that is no JSON
/// object, and `ParsingError::valueNotFound` of the readers' keys ("commentsdisplay", "comments",
/// "comment", "commentscount", and a comment's own keys). The replies' "code" is not read.
struct OMCORE_API RecordCommentsAPIService {
  /// The report whose records are commented; read for its workspace, app, link name and
  /// environment when each operation is called.
  std::shared_ptr<const ComponentProtocol> report;

  explicit RecordCommentsAPIService(std::shared_ptr<const ComponentProtocol> report);

  /// GET ".../users?searchkey=<query>": the users found; a reply without a usable "users" list
  /// gives none.
  Promise<std::vector<User>> getUsers(const std::string& query) const;
  /// GET ".../<record>/comments" with "comment_id" and "fetch_type" (decimal), each only when given.
  Promise<CommentsList> getComments(const std::string& forRecordID, const std::optional<std::string>& commentID,
                                    std::optional<std::int64_t> fetchType) const;
  /// GET ".../<record>/comments/<parentId>": replies under that comment, with the query as above.
  Promise<CommentsList> getCommentsForReplies(const std::string& forRecordID, const std::string& parentId,
                                              const std::optional<std::string>& commentID,
                                              std::optional<std::int64_t> fetchType) const;
  /// GET ".../<record>/comments" with "from" = `fromIndex` and "limit" = `toIndex` (decimal). The
  /// comment id is not sent: a page by position is the same for any comment.
  Promise<CommentsList> getComments(const std::string& forRecordID, const std::optional<std::string>& commentID,
                                    std::int64_t fromIndex, std::int64_t toIndex) const;
  /// POST {"data":{"comment":<comment>}} to ".../<record>/comments", or ".../comments/<parent>" for
  /// a reply.
  Promise<CommentSuccessResponse> addComment(const std::string& recordID, const std::string& comment,
                                             const std::optional<std::string>& parentCommentID) const;
  /// DELETE ".../<record>/comments/<commentID>": the record's comment count after the deletion
  /// (the reply's top-level "commentscount", an integer).
  Promise<std::int64_t> deleteComment(const std::string& recordID, const std::string& commentID) const;
};

}  // namespace omcore
