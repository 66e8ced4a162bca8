/*
 * Turns the replies for listing, adding and deleting comments, and the user list, into result
 * types. Each method reads the same stored dictionary and does not depend on the others. Missing
 * required parts throw valueNotFound, while a missing "post" count has a fallback.
 */
#include "omcore/collaboration/internal/CommentsParser.h"

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

namespace {

// Gives nullopt both when "post" is absent and when its count is not an integer, so each caller
// picks its own fallback.
std::optional<std::int64_t> postCount(const JSONDictionary& reply) {
  auto post = reply.object("post");
  return post ? post->integer("commentscount") : std::nullopt;
}

}  // namespace

std::vector<User> CommentsParser::parseUsersResponse() const {
  std::vector<User> users;
  if (auto items = jsonDict.array<JSONDictionary>("users")) {
    users.reserve(items->size());
    for (const auto& item : *items) users.emplace_back(item);
  }
  return users;
}

CommentsList CommentsParser::parseJsonDict() const {
  auto display = jsonDict.object("commentsdisplay");
  if (!display) throw Error(ParsingError::valueNotFound("commentsdisplay"));
  auto items = jsonDict.array<JSONDictionary>("comments");
  if (!items) throw Error(ParsingError::valueNotFound("comments"));
  CommentsList list;
  list.commentsDisplay = CommentsDisplay(*display);
  for (const auto& item : *items) {
    // One comment that does not read costs the list that comment only.
    try {
      list.comments.emplace_back(item);
    } catch (const Error&) {
    }
  }
  // This has to follow the loop, since the fallback counts the comments kept: three items with one
  // unreadable give 2.
  list.commentsCount = postCount(jsonDict).value_or(static_cast<std::int64_t>(list.comments.size()));
  return list;
}

CommentSuccessResponse CommentsParser::parseAddCommentResponse() const {
  CommentSuccessResponse response;
  // Here -1 means that the reply gave no count. A missing comment still throws below, and the
  // count is lost with it.
  response.commentsCount = postCount(jsonDict).value_or(-1);
  auto comment = jsonDict.object("comment");
  if (!comment) throw Error(ParsingError::valueNotFound("comment"));
  response.comment = Comment(*comment);
  return response;
}

std::int64_t CommentsParser::parseDeleteCommentResponse() const {
  // Read from the top level, not from "post", and without a fallback.
  auto count = jsonDict.integer("commentscount");
  if (!count) throw Error(ParsingError::valueNotFound("commentscount"));
  return *count;
}

}  // namespace omcore::detail
