/*
 * Reads comments and their display hints from JSON and keeps a loaded list in step with what the
 * host does to it. `CommentsList` finds a top-level comment by id and lets that `Comment` change
 * its own replies, so `replyCount` is adjusted in `appendComment` and `removeComment`. Loading
 * pages or replies leaves the counts alone, as these are the server's totals and may cover items
 * not loaded. Count changes saturate at the 64-bit limits instead of overflowing.
 */
#include "omcore/collaboration/Comment.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

/// JSON true, or the number 1 (1.0 included); false for anything else, "true" as text included.
bool isTrueOrOne(const JSONDictionary& object, std::string_view key) {
  // A JSON Boolean decides at once, false included. Otherwise the number is compared, and an
  // absent one is unequal to 1 and gives false.
  if (auto flag = object.boolean(key)) return *flag;
  return object.integralNumber(key) == 1;
}

/// `a - b` held within the 64-bit range: counts come from the server and may be anything.
std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (!__builtin_sub_overflow(a, b, &result)) return result;
  // The sign of `b` tells which end was passed: the minimum minus 1 stays at the minimum, and the
  // maximum minus -1 stays at the maximum.
  return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t result = 0;
  if (!__builtin_add_overflow(a, b, &result)) return result;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Inserting the range in one call keeps its order: [a, b] put before [c] gives [a, b, c], where
// inserting one by one at the front would give [b, a, c].
void prependComments(std::vector<Comment>& to, std::vector<Comment> items) {
  to.insert(to.begin(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

void appendAllComments(std::vector<Comment>& to, std::vector<Comment> items) {
  to.insert(to.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

}  // namespace

Comment::Content::Content(const JSONDictionary& jsonDict) {
  text = jsonDict.requiredText("text");
  auto items = jsonDict.array<JSONDictionary>("mentions");
  // A missing list is an error, but an empty one passes and leaves `mentions` empty.
  if (!items) throw Error(ParsingError::valueNotFound("mentions"));
  for (const auto& item : *items) {
    auto offset = item.integerAcceptingBooleanOrText("offset");
    auto length = item.integerAcceptingBooleanOrText("length");
    auto userID = item.integerAcceptingBooleanOrText("userid");
    if (offset && length && userID) mentions.push_back(Mention{*offset, *length, *userID});
  }
}

// Members are assigned in the body so that the order of reads, and with it the key reported when
// several are bad, is the order written here. Moving a line can change the error a caller sees.
Comment::Comment(const JSONDictionary& jsonDict) {
  createdDate = jsonDict.stringValue("createddate");
  commentID = jsonDict.stringValue("commentid");
  hasmorereplies = jsonDict.boolAcceptingNumberOrText("hasmorereplies");
  haspreviousreplies = jsonDict.boolAcceptingNumberOrText("haspreviousreplies");
  // An empty parent id is treated like none, so the comment counts as top-level.
  if (auto parent = jsonDict.text("parentcommentid"); parent && !parent->empty()) parentCommentID = std::move(*parent);
  isDeleteAllowed = isTrueOrOne(jsonDict, "isdeleteallowed");
  auto contentObject = jsonDict.object("content");
  if (!contentObject) throw Error(ParsingError::valueNotFound("content"));
  content = Content(*contentObject);
  replyCount = jsonDict.intValue("replycount");
  auto authorObject = jsonDict.object("authordetails");
  if (!authorObject) throw Error(ParsingError::valueNotFound("authordetails"));
  author = User(*authorObject);
  if (auto replies = jsonDict.array<JSONDictionary>("replies")) {
    comments.reserve(replies->size());
    // Calls this same constructor for each reply, so an exception from a nested reply also ends
    // the reading of its parent.
    for (const auto& reply : *replies) comments.emplace_back(reply);
  }
}

void Comment::insertComments(std::vector<Comment> replies) { prependComments(comments, std::move(replies)); }

void Comment::appendComments(std::vector<Comment> replies) { appendAllComments(comments, std::move(replies)); }

void Comment::appendComment(Comment reply) {
  comments.push_back(std::move(reply));
  replyCount = saturatingAdd(replyCount, 1);
}

void Comment::removeComment(std::size_t at) {
  // Erasing at or past the end would be undefined, and the early return also keeps `replyCount`
  // from dropping when nothing was removed.
  if (at >= comments.size()) return;
  comments.erase(comments.begin() + static_cast<std::ptrdiff_t>(at));
  replyCount = saturatingSubtract(replyCount, 1);
}

CommentsDisplay::CommentsDisplay(const JSONDictionary& jsonDict) {
  const auto formatText = jsonDict.text("format");
  // An absent format compares unequal to both texts, so `format` keeps its initial `threaded`.
  if (formatText == "collapsedview") {
    format = Format::collapsed;
  } else if (formatText == "combinedview") {
    format = Format::combined;
  }
  haspreviouscomments = isTrueOrOne(jsonDict, "haspreviouscomments");
  hasMoreComments = isTrueOrOne(jsonDict, "hasmorecomments");
  isReplyList = isTrueOrOne(jsonDict, "isreplylist");
  endIndex = jsonDict.integer("endindex").value_or(0);
  startIndex = jsonDict.integer("startindex").value_or(0);
}

const char* caseName(CommentsDisplay::Format format) noexcept {
  switch (format) {
    case CommentsDisplay::Format::collapsed: return "collapsed";
    case CommentsDisplay::Format::combined: return "combined";
    case CommentsDisplay::Format::threaded: return "threaded";
  }
  // Reached just for a value outside the enumerators, which a cast can produce.
  return "threaded";
}

void CommentsList::appendCommentsHaspreviousComment(std::vector<Comment> page, bool haspreviousComment) {
  prependComments(comments, std::move(page));
  commentsDisplay.haspreviouscomments = haspreviousComment;
}

void CommentsList::appendCommentsHasmoreComment(std::vector<Comment> page, bool hasmoreComment) {
  appendAllComments(comments, std::move(page));
  commentsDisplay.hasMoreComments = hasmoreComment;
}

void CommentsList::appendComments(std::vector<Comment> page) { appendAllComments(comments, std::move(page)); }

namespace {

// Returns a pointer into `comments`, or null when no id matches. It stays valid only until that
// vector is changed, so callers use it at once and do not keep it.
Comment* topLevelComment(std::vector<Comment>& comments, const std::string& commentID) {
  auto found = std::find_if(comments.begin(), comments.end(),
                            [&](const Comment& comment) { return comment.commentID == commentID; });
  return found == comments.end() ? nullptr : &*found;
}

}  // namespace

void CommentsList::appendCommentsHaspreviousreplies(std::vector<Comment> replies, const std::string& forCommentID,
                                                    std::optional<bool> haspreviousreplies) {
  Comment* parent = topLevelComment(comments, forCommentID);
  if (!parent) return;
  parent->insertComments(std::move(replies));
  // Assigned even when empty: `std::nullopt` replaces an earlier true or false with "not stated".
  parent->haspreviousreplies = haspreviousreplies;
}

void CommentsList::appendCommentsHasmorereplies(std::vector<Comment> replies, const std::string& forCommentID,
                                                std::optional<bool> hasmorereplies) {
  Comment* parent = topLevelComment(comments, forCommentID);
  if (!parent) return;
  parent->appendComments(std::move(replies));
  parent->hasmorereplies = hasmorereplies;
}

// Searches the top level first, then the loaded replies of each top-level comment, and stops at
// the first match. Replies nested deeper are not searched.
void CommentsList::deleteComment(const std::string& commentID) {
  for (auto top = comments.begin(); top != comments.end(); ++top) {
    if (top->commentID != commentID) continue;
    // Uses the server's `replyCount`, not the number of loaded replies: with 10 comments in total
    // and a `replyCount` of 3, 10 - (3 + 1) leaves 6, even if one reply was loaded. It must run
    // before `erase`, which invalidates `top`.
    commentsCount = saturatingSubtract(commentsCount, saturatingAdd(top->replyCount, 1));
    comments.erase(top);
    return;
  }
  for (auto& parent : comments) {
    auto& replies = parent.comments;
    for (std::size_t i = 0; i < replies.size(); ++i) {
      if (replies[i].commentID != commentID) continue;
      // `removeComment` already lowers the parent's `replyCount`, so just the list's total is left
      // to adjust. Returning right after matters, as the erase has shifted the positions in
      // `replies`.
      parent.removeComment(i);
      commentsCount = saturatingSubtract(commentsCount, 1);
      return;
    }
  }
}

// An empty text is not the same as no id: it is looked up like any other, and without a match the
// new comment is dropped.
void CommentsList::addNewComment(const std::optional<std::string>& commentId, Comment comment) {
  if (!commentId) {
    comments.push_back(std::move(comment));
    return;
  }
  if (Comment* parent = topLevelComment(comments, *commentId)) parent->appendComment(std::move(comment));
}

}  // namespace omcore
