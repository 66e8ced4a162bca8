#pragma once

// The readers of the record comments' replies (RecordCommentsAPIService), apart so that their tests
// and the json_replies fuzz target reach them without a request.

#include <cstdint>
#include <vector>

#include "omcore/collaboration/Comment.h"
#include "omcore/collaboration/UserInfo.h"
#include "omcore/core/JSONDictionary.h"

namespace omcore::detail {

struct CommentsParser {
  JSONDictionary jsonDict;

  /// "users" as a list of objects, each a `User`; anything else gives none. Never throws.
  std::vector<User> parseUsersResponse() const;
  /// "commentsdisplay" (an object), "comments" (an array of objects; a comment that does not read
  /// is left out), and the count: "post"."commentscount" when an integer, else the comments kept.
  CommentsList parseJsonDict() const;
  /// "post"."commentscount" when an integer (else -1), and the comment under "comment".
  CommentSuccessResponse parseAddCommentResponse() const;
  /// The top-level "commentscount" of a delete reply, an integer.
  std::int64_t parseDeleteCommentResponse() const;
};

}  // namespace omcore::detail
