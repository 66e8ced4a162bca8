/*
 * Checks how comment JSON is read into `Comment`, `Comment::Content` and `CommentsDisplay`, and
 * how `CommentsList` keeps its comments, replies and counts when pages arrive or comments are
 * added or deleted. The reading tests start from one complete comment object, overlay a few
 * members and build a `Comment` from the result, so a case spells out just what differs from a
 * readable comment. The list tests start from the list that the fixture's `list()` builds. Order
 * is checked by comparing id sequences, and several calls that must change nothing are checked
 * against a copy taken before them.
 */
#include "omcore/collaboration/Comment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// The text must be well-formed JSON: `JSON::parse` throws on a syntax error, before the type under
// test sees anything.
JSONDictionary commentObject(const std::string& text) { return JSONDictionary(JSON::parse(text)); }

/// A comment object whose members are those of a complete comment, with `extra` members merged in
/// over them (a null removes one).
JSON commentFixtureJSON(const std::string& id, const JSON& extra = JSON::object()) {
  // The members left out here (parent id, delete permission, the two reply flags and the replies)
  // are the optional ones, so the object reads without them. "userid" is a number on purpose of
  // type checks: it comes out as the text "7".
  JSON comment = {
      {"createddate", "2026-01-05 10:00"},
      {"commentid", id},
      {"content", {{"text", "looks <b>fine</b> &amp; done"}, {"mentions", JSON::array()}}},
      {"replycount", 0},
      {"authordetails", {{"useremail", "ann@example.test"}, {"userouid", "11"}, {"userid", 7}}},
  };
  for (const auto& [key, value] : extra.items()) {
    if (value.is_null()) {
      comment.erase(key);
    } else {
      // A member is replaced whole, not merged deeper. Passing "content" with just a "text"
      // therefore yields a content without "mentions", which the failure table relies on.
      comment[key] = value;
    }
  }
  return comment;
}

Comment readComment(const std::string& id, const JSON& extra = JSON::object()) {
  return Comment(JSONDictionary(commentFixtureJSON(id, extra)));
}

std::vector<std::string> commentIDs(const std::vector<Comment>& comments) {
  std::vector<std::string> result;
  for (const auto& c : comments) result.push_back(c.commentID);
  return result;
}

// Covers the conversions of a successful read: the reply count "3" and the flag "true" arrive as
// texts and become 3 and true, while the markup and the `&amp;` in the text stay untouched. The
// reply count is the received number, not the number of loaded replies: it is 3 here with two
// replies present. An absent flag stays `nullopt`, which is distinct from false.
TEST(Comment, ReadsACompleteCommentAndKeepsItsTextsAsReceived) {
  auto c = readComment("5", {{"parentcommentid", "2"},
                         {"isdeleteallowed", true},
                         {"replycount", "3"},
                         {"hasmorereplies", "true"},
                         {"replies", JSON::array({commentFixtureJSON("6"), commentFixtureJSON("7")})}});
  EXPECT_EQ(c.createdDate, "2026-01-05 10:00");
  EXPECT_EQ(c.commentID, "5");
  EXPECT_EQ(c.parentCommentID, std::optional<std::string>("2"));
  EXPECT_EQ(c.content.text, "looks <b>fine</b> &amp; done");
  EXPECT_EQ(c.replyCount, 3);
  EXPECT_EQ(c.getUserEmail(), "ann@example.test");
  EXPECT_EQ(c.author.ouid, "11");
  EXPECT_EQ(c.author.userID, "7");
  EXPECT_TRUE(c.isDeleteAllowed);
  EXPECT_EQ(c.hasmorereplies, std::optional<bool>(true));
  EXPECT_EQ(c.haspreviousreplies, std::nullopt);
  EXPECT_EQ(commentIDs(c.getReplies()), (std::vector<std::string>{"6", "7"}));
}

TEST(Comment, OptionalMembersTable) {
  struct Case {
    const char* label;
    JSON extra;
    std::optional<std::string> parent;
    bool deleteAllowed;
    std::optional<bool> hasMore;
  };
  // The members differ in what they accept. "isdeleteallowed" takes the number 1 but neither the
  // text "true" nor 2, and falls back to false. "hasmorereplies" also understands the texts "true"
  // and "false", and falls back to `nullopt`, as for "yes". A numeric parent id is dropped, not
  // turned into text, unlike the author's "userid".
  const std::vector<Case> cases = {
      {"emptyParent", {{"parentcommentid", ""}}, std::nullopt, false, std::nullopt},
      {"numberParent", {{"parentcommentid", 12}}, std::nullopt, false, std::nullopt},
      {"deleteAllowedText", {{"isdeleteallowed", "true"}}, std::nullopt, false, std::nullopt},
      {"deleteAllowedOne", {{"isdeleteallowed", 1}}, std::nullopt, true, std::nullopt},
      {"deleteAllowedTwo", {{"isdeleteallowed", 2}}, std::nullopt, false, std::nullopt},
      {"hasMoreFalseText", {{"hasmorereplies", "false"}}, std::nullopt, false, false},
      {"hasMoreZero", {{"hasmorereplies", 0}}, std::nullopt, false, false},
      {"hasMoreOtherText", {{"hasmorereplies", "yes"}}, std::nullopt, false, std::nullopt},
      {"repliesNotAList", {{"replies", "none"}}, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = readComment("1", c.extra);
    EXPECT_EQ(read.parentCommentID, c.parent);
    EXPECT_EQ(read.isDeleteAllowed, c.deleteAllowed);
    EXPECT_EQ(read.hasmorereplies, c.hasMore);
    // Holds for the "repliesNotAList" row too: a "replies" member of the wrong type counts as no
    // replies and does not fail the comment.
    EXPECT_TRUE(read.getReplies().empty());
  }
}

TEST(Comment, MissingOrIllTypedRequiredKeysFailWithTheFirstKey) {
  struct Case {
    JSON extra;
    const char* key;
  };
  // The expected key names the first failure in reading order. With both "commentid" and "content"
  // removed, the error names "commentid". Errors inside the content carry the inner key, "text" or
  // "mentions", not "content". A mentions list holding the number 1 fails as a whole, whereas an
  // object with bad members is merely dropped, as `IllFormedMentionsAreDroppedOneByOne` shows.
  const std::vector<Case> cases = {
      {{{"createddate", nullptr}}, "createddate"},
      {{{"commentid", JSON::object()}}, "commentid"},
      {{{"commentid", nullptr}, {"content", nullptr}}, "commentid"},
      {{{"content", "text"}}, "content"},
      {{{"content", {{"mentions", JSON::array()}}}}, "text"},
      {{{"content", {{"text", "hi"}}}}, "mentions"},
      {{{"content", {{"text", "hi"}, {"mentions", JSON::array({1})}}}}, "mentions"},
      {{{"replycount", "many"}}, "replycount"},
      {{{"authordetails", JSON::array()}}, "authordetails"},
      // One reply that does not read fails its parent with the reply's own error.
      {{{"replies", JSON::array({commentFixtureJSON("2"), commentFixtureJSON("3", {{"replycount", nullptr}})})}}, "replycount"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    const auto json = commentFixtureJSON("1", c.extra);
    EXPECT_EQ(testing::thrownError([&] { (void)Comment(JSONDictionary(json)); }),
              std::optional<Error>(ParsingError::valueNotFound(c.key)));
  }
}

TEST(Comment, IllFormedMentionsAreDroppedOneByOne) {
  // Four mentions go in and two come out. The second lacks "length" and "userid" and the fourth
  // has the user id "x", so both are dropped without affecting their neighbours. The third has its
  // offset and user id as texts and is kept. Its id, 9007199254740993, is 2^53 + 1, which a double
  // cannot hold, so a detour through floating point would change it.
  Comment::Content content(commentObject(
      R"({"text":"Ann, Bob","mentions":[{"offset":0,"length":5,"userid":42},{"offset":6},)"
      R"({"offset":"6","length":3,"userid":"9007199254740993"},{"offset":1,"length":2,"userid":"x"}]})"));
  EXPECT_EQ(content.mentions, (std::vector<Comment::Mention>{{0, 5, 42}, {6, 3, 9007199254740993}}));
}

TEST(Comment, ReplyOperations) {
  // The count of 5 is larger than the one loaded reply, so the steps below show which operations
  // touch the count. Inserting "a" and appending "c" as pages leaves it at 5, since those replies
  // were already counted. `appendComment` adds a new reply and raises it to 6, and removing
  // position 1, which is "b", lowers it to 5 again.
  auto parent = readComment("1", {{"replycount", 5}, {"replies", JSON::array({commentFixtureJSON("b")})}});
  parent.insertComments({readComment("a")});
  parent.appendComments({readComment("c")});
  EXPECT_EQ(commentIDs(parent.getReplies()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(parent.replyCount, 5);
  parent.appendComment(readComment("d"));
  EXPECT_EQ(parent.replyCount, 6);
  parent.removeComment(1);
  EXPECT_EQ(commentIDs(parent.getReplies()), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(parent.replyCount, 5);
  // A position outside the loaded replies changes nothing.
  const auto before = parent;
  // Three replies are loaded, so 3 is the first position past the end. The cast of -1 gives the
  // largest `std::size_t`, for which a bounds check written as position + 1 <= size would wrap to
  // 0 and wrongly pass.
  parent.removeComment(3);
  parent.removeComment(static_cast<std::size_t>(-1));
  EXPECT_EQ(parent, before);
}

TEST(CommentsDisplay, Table) {
  struct Case {
    const char* json;
    CommentsDisplay::Format format;
    bool more, previous, replyList;
    std::int64_t start, end;
  };
  // Members of an unexpected type or value fall back to their defaults and do not fail the read.
  // Format names are case-sensitive, so "CollapsedView" gives `threaded`. The indexes take neither
  // the text "3" nor 2.5 and stay 0. The flags accept 1 as true but not the text "true", which is
  // stricter than a comment's "hasmorereplies".
  const std::vector<Case> cases = {
      {"{}", CommentsDisplay::Format::threaded, false, false, false, 0, 0},
      {R"({"format":"collapsedview","hasmorecomments":true,"startindex":1,"endindex":20})",
       CommentsDisplay::Format::collapsed, true, false, false, 1, 20},
      {R"({"format":"CollapsedView"})", CommentsDisplay::Format::threaded, false, false, false, 0, 0},
      {R"({"format":"combinedview","haspreviouscomments":1,"isreplylist":"true"})", CommentsDisplay::Format::combined,
       false, true, false, 0, 0},
      {R"({"format":7,"startindex":"3","endindex":2.5,"hasmorecomments":"true"})", CommentsDisplay::Format::threaded,
       false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    CommentsDisplay display(commentObject(c.json));
    EXPECT_EQ(display.format, c.format);
    EXPECT_EQ(display.hasMoreComments, c.more);
    EXPECT_EQ(display.haspreviouscomments, c.previous);
    EXPECT_EQ(display.isReplyList, c.replyList);
    EXPECT_EQ(display.startIndex, c.start);
    EXPECT_EQ(display.endIndex, c.end);
  }
}

// Gives the list tests a common starting point. `list()` builds a new list on each call, so a test
// or table row can change its own without affecting another.
class CommentsListTest : public ::testing::Test {
 protected:
  /// [1 (replyCount 3, one reply "1a" loaded), 2, 3]; count 10.
  CommentsList list() const {
    CommentsList l;
    l.comments = {readComment("1", {{"replycount", 3}, {"replies", JSON::array({commentFixtureJSON("1a")})}}), readComment("2"),
                  readComment("3")};
    // The total, the indexes and the first comment's reply count are set apart from what is
    // loaded, so code that recomputed them from the vectors would show up as a difference.
    l.commentsCount = 10;
    l.commentsDisplay.startIndex = 4;
    l.commentsDisplay.endIndex = 6;
    return l;
  }
};

TEST_F(CommentsListTest, PagesGoBeforeOrAfterAndSetTheirFlags) {
  auto l = list();
  // An earlier page goes in front as a block and keeps its own order: "a", "b" and not "b", "a".
  // Paging brings in comments that the total already includes, so the count stays 10, and the
  // start and end indexes are left alone.
  l.appendCommentsHaspreviousComment({readComment("a"), readComment("b")}, true);
  l.appendCommentsHasmoreComment({readComment("y")}, true);
  l.appendComments({readComment("z")});
  EXPECT_EQ(commentIDs(l.comments), (std::vector<std::string>{"a", "b", "1", "2", "3", "y", "z"}));
  EXPECT_TRUE(l.commentsDisplay.haspreviouscomments);
  EXPECT_TRUE(l.commentsDisplay.hasMoreComments);
  EXPECT_EQ(l.commentsCount, 10);
  EXPECT_EQ(l.commentsDisplay.startIndex, 4);
  EXPECT_EQ(l.commentsDisplay.endIndex, 6);
}

TEST_F(CommentsListTest, RepliesGoUnderTheTopLevelCommentOnly) {
  auto l = list();
  l.appendCommentsHaspreviousreplies({readComment("0a")}, "1", true);
  // The flag is passed on as an optional, and `nullopt` leaves "has more" unknown, not false. The
  // reply count stays 3 because paged replies are already part of it.
  l.appendCommentsHasmorereplies({readComment("1b")}, "1", std::nullopt);
  EXPECT_EQ(commentIDs(l.comments[0].getReplies()), (std::vector<std::string>{"0a", "1a", "1b"}));
  EXPECT_EQ(l.comments[0].haspreviousreplies, std::optional<bool>(true));
  EXPECT_EQ(l.comments[0].hasmorereplies, std::nullopt);
  EXPECT_EQ(l.comments[0].replyCount, 3);
  // A reply's id, or an id that differs in case, finds no top-level comment.
  const auto before = l;
  l.appendCommentsHasmorereplies({readComment("x")}, "1a", true);
  l.appendCommentsHaspreviousreplies({readComment("x")}, "1A", true);
  EXPECT_EQ(l, before);
}

TEST_F(CommentsListTest, DeletingTable) {
  struct Case {
    const char* id;
    std::vector<std::string> topLevel;
    std::int64_t count;
    std::int64_t firstReplyCount;
    std::size_t firstLoadedReplies;
  };
  // Deleting a top-level comment also takes its replies off the total, using the reply count and
  // not the loaded ones: "1" costs 1 + 3, so 10 becomes 6 although a single reply is loaded.
  const std::vector<Case> cases = {
      {"1", {"2", "3"}, 6, 0, 0},       // top level with replyCount 3: count - 4
      {"1a", {"1", "2", "3"}, 9, 2, 0},  // a reply: parent and count - 1
      {"3", {"1", "2"}, 9, 3, 1},
      {"4", {"1", "2", "3"}, 10, 3, 1},  // nothing matches
      {"", {"1", "2", "3"}, 10, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto l = list();
    l.deleteComment(c.id);
    EXPECT_EQ(commentIDs(l.comments), c.topLevel);
    EXPECT_EQ(l.commentsCount, c.count);
    // Reading `front()` needs a non-empty list, and every row leaves at least two comments. In the
    // row that deletes "1" the front is "2", so its two reply columns go unchecked.
    if (l.comments.front().commentID == "1") {
      EXPECT_EQ(l.comments.front().replyCount, c.firstReplyCount);
      EXPECT_EQ(l.comments.front().getReplies().size(), c.firstLoadedReplies);
    }
  }
}

TEST_F(CommentsListTest, AddingNewCommentsAndReplies) {
  auto l = list();
  // Without a parent id the comment goes to the end of the top level. With "2" it becomes a reply
  // there and raises that comment's reply count from 0 to 1. Neither call changes `commentsCount`,
  // although deleting lowers it.
  l.addNewComment(std::nullopt, readComment("4"));
  l.addNewComment("2", readComment("2a"));
  EXPECT_EQ(commentIDs(l.comments), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(commentIDs(l.comments[1].getReplies()), (std::vector<std::string>{"2a"}));
  EXPECT_EQ(l.comments[1].replyCount, 1);
  EXPECT_EQ(l.commentsCount, 10);
  // The id of a reply adds nothing.
  const auto before = l;
  l.addNewComment("1a", readComment("x"));
  EXPECT_EQ(l, before);
}

TEST_F(CommentsListTest, CountsFromTheServerNeverOverflow) {
  CommentsList l;
  // Deleting has to subtract 1 + INT64_MAX from INT64_MIN + 1. Both the sum and the difference
  // leave the 64-bit range, which is undefined behaviour for signed integers, so the expected
  // result is the lower limit, INT64_MIN.
  l.comments = {readComment("1", {{"replycount", INT64_MAX}})};
  l.commentsCount = INT64_MIN + 1;
  l.deleteComment("1");
  EXPECT_EQ(l.commentsCount, INT64_MIN);
  EXPECT_TRUE(l.comments.empty());
}

}  // namespace
}  // namespace omcore
