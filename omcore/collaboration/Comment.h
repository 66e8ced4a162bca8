#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omcore/collaboration/UserInfo.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// One comment on a record, or a reply under one (a thread has two levels: top-level comments, each
/// holding the replies loaded so far).
///
/// Texts, mentions and the author are plain values exactly as the server sent them: nothing is
/// decoded, trimmed or marked up. A host that shows them in HTML escapes them there (a comment's
/// text is whatever another user typed).
struct OMCORE_API Comment {
  /// A span of `Content::text` naming a user, and that user's id. The framework does not render
  /// mentions; the offsets are the server's.
  struct Mention {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t userID = 0;
    friend bool operator==(const Mention&, const Mention&) = default;
  };

  struct Content {
    std::string text;
    std::vector<Mention> mentions;

    Content() = default;
    /// "text" (text, required) and "mentions" (an array of objects, required, may be empty).
    /// Each mention needs "offset", "length" and "userid" reading as integers; one that does not
    /// is left out and the others kept. Throws `ParsingError::valueNotFound` of "text" or
    /// "mentions".
    explicit Content(const JSONDictionary& jsonDict);

    friend bool operator==(const Content&, const Content&) = default;
  };

  /// Creation time as the server writes it (not parsed).
  std::string createdDate;
  std::string commentID;
  /// The comment this one replies to; absent for a top-level comment.
  std::optional<std::string> parentCommentID;
  Content content;
  /// Replies as the server counts them (may exceed the replies loaded).
  std::int64_t replyCount = 0;
  User author;
  /// Whether the signed-in user may delete it.
  bool isDeleteAllowed = false;
  /// Whether the server holds replies after, respectively before, the loaded ones; absent when the
  /// reply did not say.
  std::optional<bool> hasmorereplies;
  std::optional<bool> haspreviousreplies;

  Comment() = default;
  /// Reads one comment object, in this order (the first failing key is the error):
  /// "createddate", "commentid" (text, or a number's text), "hasmorereplies" and
  /// "haspreviousreplies" (a Boolean, 1/0 or "true"/"false"; absent otherwise), "parentcommentid"
  /// (a text that is not empty; absent otherwise), "isdeleteallowed" (true only for JSON true or
  /// the number 1), "content" (an object, see `Content`), "replycount" (reads as an integer),
  /// "authordetails" (an object, read as a `User`), then "replies" (when an array of objects,
  /// each read by this reader; one that fails fails the comment). Throws `Error` holding
  /// `ParsingError::valueNotFound` of the key.
  explicit Comment(const JSONDictionary& jsonDict);

  /// The replies loaded so far, in order.
  const std::vector<Comment>& getReplies() const noexcept { return comments; }
  /// The author's e-mail address.
  const std::string& getUserEmail() const noexcept { return author.email; }

  /// Puts `replies`, in their order, before the loaded replies; `replyCount` unchanged.
  void insertComments(std::vector<Comment> replies);
  /// Puts `replies` after the loaded replies; `replyCount` unchanged.
  void appendComments(std::vector<Comment> replies);
  /// Appends one new reply and counts it in `replyCount`.
  void appendComment(Comment reply);
  /// Removes the loaded reply at `at` and takes it off `replyCount`. A position outside the loaded
  /// replies changes nothing.
  void removeComment(std::size_t at);

  friend bool operator==(const Comment&, const Comment&) = default;

 private:
  friend struct CommentsList;
  std::vector<Comment> comments;
};

/// How the server suggests the host lays a record's comments out, and where the loaded page sits.
struct OMCORE_API CommentsDisplay {
  enum class Format { collapsed, combined, threaded };

  Format format = Format::threaded;
  bool hasMoreComments = false;
  bool haspreviouscomments = false;
  bool isReplyList = false;
  std::int64_t endIndex = 0;
  std::int64_t startIndex = 0;

  CommentsDisplay() = default;
  /// Never fails: "format" "collapsedview" / "combinedview" (exactly) give `collapsed` /
  /// `combined`, anything else `threaded`; "hasmorecomments", "haspreviouscomments" and
  /// "isreplylist" are true only for JSON true or the number 1; "endindex" and "startindex" are the
  /// integer numbers there, else 0.
  explicit CommentsDisplay(const JSONDictionary& jsonDict);

  friend bool operator==(const CommentsDisplay&, const CommentsDisplay&) = default;
};

/// "collapsed", "combined", "threaded".
OMCORE_API const char* caseName(CommentsDisplay::Format format) noexcept;

/// A page of a record's comments (or of a comment's replies), and the operations with which a host
/// keeps what it shows in step: pages before and after, replies loaded under a comment, a new
/// comment or reply, a deletion. Ids are compared as whole texts, exactly. Only `deleteComment`
/// changes `commentsCount`; none changes the display's format, indices or reply-list flag.
struct OMCORE_API CommentsList {
  std::vector<Comment> comments;
  std::int64_t commentsCount = 0;
  CommentsDisplay commentsDisplay;

  /// Puts `page` before the loaded comments and sets the display's `haspreviouscomments`.
  void appendCommentsHaspreviousComment(std::vector<Comment> page, bool haspreviousComment);
  /// Puts `page` after the loaded comments and sets the display's `hasMoreComments`.
  void appendCommentsHasmoreComment(std::vector<Comment> page, bool hasmoreComment);
  /// Puts `page` after the loaded comments; nothing else changes.
  void appendComments(std::vector<Comment> page);
  /// Replies loaded for the top-level comment `forCommentID`, earlier than those it holds: they go
  /// before its replies and its `haspreviousreplies` becomes `haspreviousreplies`. No top-level
  /// comment with that id: nothing changes (replies are not searched).
  void appendCommentsHaspreviousreplies(std::vector<Comment> replies, const std::string& forCommentID,
                                        std::optional<bool> haspreviousreplies);
  /// The same for later replies: after its replies, and its `hasmorereplies` set.
  void appendCommentsHasmorereplies(std::vector<Comment> replies, const std::string& forCommentID,
                                    std::optional<bool> hasmorereplies);
  /// Removes the comment or reply `commentID`: a top-level comment goes with its loaded replies
  /// and takes its `replyCount` + 1 off `commentsCount`; a reply takes 1 off its parent's
  /// `replyCount` and off `commentsCount`. Nothing matches: nothing changes.
  void deleteComment(const std::string& commentID);
  /// Without `commentId`: `comment` goes at the end of the top-level list. With one: it is appended
  /// to the replies of that top-level comment (whose `replyCount` goes up by 1); no such top-level
  /// comment: nothing changes. `commentsCount` is left as it is (the server's count after an add
  /// is `CommentSuccessResponse::commentsCount`).
  void addNewComment(const std::optional<std::string>& commentId, Comment comment);

  friend bool operator==(const CommentsList&, const CommentsList&) = default;
};

/// What adding a comment answers.
struct OMCORE_API CommentSuccessResponse {
  /// The server's comment count after the add; -1 when the reply carried none.
  std::int64_t commentsCount = -1;
  /// The comment just added.
  Comment comment;

  friend bool operator==(const CommentSuccessResponse&, const CommentSuccessResponse&) = default;
};

}  // namespace omcore
