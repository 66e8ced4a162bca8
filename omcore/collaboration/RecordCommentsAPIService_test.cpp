/*
 * Checks the record comments service and the parser behind it. The fixture's tests call the
 * service against a canned server, settle each promise, and compare the recorded requests or the
 * value or error that came back. The two parser tests need no server: they feed JSON straight to
 * `CommentsParser` and compare what it returns or throws. The sample comment `kCommentReply`
 * serves both groups, with a key changed or erased where a case needs it.
 */
#include "omcore/collaboration/RecordCommentsAPIService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/app/ReportInfo.h"
#include "omcore/collaboration/internal/CommentsParser.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;

// A comment that reads without error. Tests compare its id "5" and text "hi", and erasing
// "commentid" or "authordetails" from a copy makes it fail, so a change here affects several
// expectations.
constexpr const char* kCommentReply =
    R"({"createddate":"today","commentid":"5","content":{"text":"hi","mentions":[]},"replycount":0,)"
    R"("authordetails":{"useremail":"ann@example.test"}})";

// "W", "APP" and "R" make up the prefix "/api/v2/W/APP/view/R" of the expected targets. The name
// can be replaced to try one that is not allowed in a path, and the environment to see it sent as
// headers.
std::shared_ptr<const ComponentProtocol> commentedReport(std::optional<EnvironmentInfo> environment = std::nullopt,
                                                std::string name = "R") {
  return std::make_shared<const ReportInfo>(std::nullopt, "W", "APP", std::move(name), ComponentType::report,
                                            std::nullopt, std::nullopt, false, std::move(environment));
}

class RecordCommentsTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Accounts for the "om_language=en" in the expected targets; the "om_locale=de" beside it is
    // not set in this class.
    host->setLanguage(LanguageCode::userChoiceLanguage("en"));
  }

  // Constructed before `SetUp` runs, which works because the constructor only stores the report
  // and reads nothing from the host.
  RecordCommentsAPIService service{commentedReport()};
};

TEST_F(RecordCommentsTest, EachOperationSendsItsRequest) {
  struct Case {
    const char* label;
    std::function<void(const RecordCommentsAPIService&)> call;
    const char* method;
    const char* target;  // before the language items
    const char* body;
  };
  // Generic because the operations return promises of different types. Settling makes sure the
  // call is over before the recorded requests are counted. The result is dropped, since the canned
  // "{}" lacks the keys that the list, add and delete readers need.
  const auto list = [](auto promise) { (void)testing::settle(std::move(promise)); };
  // "position" passes the comment id "3", which must not appear in its target. In the last case
  // "9/../10" must arrive as "9%2F..%2F10" and "5?x" as "5%3Fx", so neither id can change the path
  // or begin a query.
  const std::vector<Case> cases = {
      {"users", [&](const auto& s) { list(s.getUsers("jo")); }, "GET", "/api/v2/W/APP/view/R/users?searchkey=jo", ""},
      {"usersEncoded", [&](const auto& s) { list(s.getUsers("a&b c")); }, "GET",
       "/api/v2/W/APP/view/R/users?searchkey=a%26b%20c", ""},
      {"plain", [&](const auto& s) { list(s.getComments("9", std::nullopt, std::nullopt)); }, "GET",
       "/api/v2/W/APP/view/R/9/comments?", ""},
      {"fetchType", [&](const auto& s) { list(s.getComments("9", std::nullopt, 2)); }, "GET",
       "/api/v2/W/APP/view/R/9/comments?fetch_type=2&", ""},
      {"commentAndType", [&](const auto& s) { list(s.getComments("9", "3", 1)); }, "GET",
       "/api/v2/W/APP/view/R/9/comments?comment_id=3&fetch_type=1&", ""},
      {"replies", [&](const auto& s) { list(s.getCommentsForReplies("9", "77", std::nullopt, std::nullopt)); }, "GET",
       "/api/v2/W/APP/view/R/9/comments/77?", ""},
      {"position", [&](const auto& s) { list(s.getComments("9", "3", 0, 20)); }, "GET",
       "/api/v2/W/APP/view/R/9/comments?from=0&limit=20&", ""},
      {"add", [&](const auto& s) { list(s.addComment("9", "hi", std::nullopt)); }, "POST",
       "/api/v2/W/APP/view/R/9/comments?", R"({"data":{"comment":"hi"}})"},
      {"reply", [&](const auto& s) { list(s.addComment("9", "hi", "77")); }, "POST",
       "/api/v2/W/APP/view/R/9/comments/77?", R"({"data":{"comment":"hi"}})"},
      {"delete", [&](const auto& s) { list(s.deleteComment("9", "5")); }, "DELETE",
       "/api/v2/W/APP/view/R/9/comments/5?", ""},
      {"idStaysOneSegment", [&](const auto& s) { list(s.deleteComment("9/../10", "5?x")); }, "DELETE",
       "/api/v2/W/APP/view/R/9%2F..%2F10/comments/5%3Fx?", ""},
  };
  server->onAnyRequest([](const testing::CannedRequest&) { return testing::CannedReply(Reply::json(200, "{}")); });
  std::size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.call(service);
    // A local copy of the list, which keeps the reference taken from it below valid for the rest
    // of the round.
    auto requests = server->requests();
    // One call must add exactly one request. Being an ASSERT, it also keeps `back()` from being
    // reached with an empty list.
    ASSERT_EQ(requests.size(), before + 1);
    const auto& request = requests.back();
    before = requests.size();
    EXPECT_EQ(request.method, c.method);
    std::string target = c.target;
    // Adds a separator only where one is needed: "searchkey=jo" gets an "&" before the language
    // items, while targets ending in "?" or "&" take them directly.
    target += target.back() == '?' || target.back() == '&' ? "" : "&";
    EXPECT_EQ(request.target, target + "om_language=en&om_locale=de");
    EXPECT_EQ(request.bodyString(), c.body);
    // `*c.body` is the first character of the text, which is zero for "". A case without a body
    // therefore expects no Content-Type at all.
    EXPECT_EQ(request.header("Content-Type"), *c.body ? std::optional<std::string>("application/json") : std::nullopt);
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  }
}

TEST_F(RecordCommentsTest, TheReportsEnvironmentGoesWithEveryRequestAndNothingIsRetried) {
  RecordCommentsAPIService staged(commentedReport(EnvironmentInfo{Environment::stage, "u1"}));
  // The transport fails here instead of answering, so a retry would show up as a second recorded
  // request.
  server->on("GET", "/api/v2/W/APP/view/R/9/comments", testing::CannedReply::failure(-1005));
  auto result = testing::settle(staged.getComments("9", std::nullopt, std::nullopt));
  ASSERT_TRUE(result.error());
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("environment"), "stage");
  EXPECT_EQ(requests[0].header("demo_user_id"), "u1");
}

TEST_F(RecordCommentsTest, NamesThatAreDotSegmentsOrNoReportSendNothing) {
  struct Case {
    std::function<Result<CommentsList>()> call;
    Error expected;
  };
  RecordCommentsAPIService dotted(commentedReport(std::nullopt, ".."));
  RecordCommentsAPIService none(nullptr);
  // Puts a dot segment in turn in the record id, the parent id and the report's name. The null
  // report differs in its error, which comes wrapped in `CommonError`.
  const std::vector<Case> cases = {
      {[&] { return testing::settle(service.getComments("..", std::nullopt, std::nullopt)); }, RequestError::invalidURL},
      {[&] { return testing::settle(service.getCommentsForReplies("9", ".", std::nullopt, std::nullopt)); },
       RequestError::invalidURL},
      {[&] { return testing::settle(dotted.getComments("9", std::nullopt, 0, 20)); }, RequestError::invalidURL},
      {[&] { return testing::settle(none.getComments("9", std::nullopt, 0, 20)); },
       CommonError::requestError(RequestError::invalidRequest)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call().error(), std::optional<Error>(c.expected));
  // Deleting and adding give other result types than `CommentsList`, so they cannot join the table
  // above.
  EXPECT_EQ(testing::settle(service.deleteComment("9", "..")).error(), std::optional<Error>(RequestError::invalidURL));
  EXPECT_EQ(testing::settle(service.addComment(".", "hi", std::nullopt)).error(),
            std::optional<Error>(RequestError::invalidURL));
  // Checked after all the calls, so a single count shows that none of them reached the server.
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(RecordCommentsTest, RepliesAreReadIntoTheirValues) {
  reply("GET", "/api/v2/W/APP/view/R/9/comments",
        std::string(R"({"commentsdisplay":{"format":"combinedview"},"post":{"commentscount":12},"comments":[)") +
            kCommentReply + "]}");
  auto list = testing::settle(service.getComments("9", std::nullopt, std::nullopt));
  ASSERT_TRUE(list.isSuccess()) << testing::describe(list.error());
  // The server's count of 12 is kept although the reply holds just one comment: the count covers
  // the record, not the page.
  EXPECT_EQ(list.value().commentsCount, 12);
  EXPECT_EQ(list.value().commentsDisplay.format, CommentsDisplay::Format::combined);
  ASSERT_EQ(list.value().comments.size(), 1u);
  EXPECT_EQ(list.value().comments[0].commentID, "5");

  reply("POST", "/api/v2/W/APP/view/R/9/comments", std::string(R"({"comment":)") + kCommentReply + "}");
  auto added = testing::settle(service.addComment("9", "hi", std::nullopt));
  ASSERT_TRUE(added.isSuccess()) << testing::describe(added.error());
  // This reply has no "post" object to take a count from, and -1 marks the count as unknown.
  EXPECT_EQ(added.value().commentsCount, -1);
  EXPECT_EQ(added.value().comment.content.text, "hi");

  reply("DELETE", "/api/v2/W/APP/view/R/9/comments/5", R"({"commentscount":4})");
  EXPECT_EQ(testing::settle(service.deleteComment("9", "5")), Result<std::int64_t>::success(4));

  reply("GET", "/api/v2/W/APP/view/R/users", R"({"users":[{"useremail":"jo@example.test","userid":3}]})");
  auto users = testing::settle(service.getUsers("jo"));
  ASSERT_TRUE(users.isSuccess());
  ASSERT_EQ(users.value().size(), 1u);
  EXPECT_EQ(users.value()[0].email, "jo@example.test");
  // The id arrives as the number 3 and is read as text.
  EXPECT_EQ(users.value()[0].userID, "3");

  // Takes the place of the list reply set for this path at the start of the test. It is valid JSON
  // but no object, so it fails as `invalidJSON` and not with a parser's missing key.
  reply("GET", "/api/v2/W/APP/view/R/9/comments", "[1]");
  EXPECT_EQ(testing::settle(service.getComments("9", std::nullopt, std::nullopt)).error(),
            std::optional<Error>(ResponseError::invalidJSON));
}

TEST(CommentsParser, ListReplies) {
  // Parses the sample afresh for each call, so changing the id or erasing a key in one comment
  // leaves the others alone.
  const auto comment = [](const char* id) {
    JSON value = JSON::parse(kCommentReply);
    value["commentid"] = id;
    return value;
  };
  struct Case {
    const char* label;
    JSON reply;
    std::optional<Error> error;
    std::vector<std::string> ids;
    std::int64_t count;
  };
  JSON broken = comment("2");
  broken.erase("commentid");
  // A comment object that cannot be read is dropped, and without a usable count in "post" the
  // number of comments kept is used: three sent with one broken give 2. The text "40" is not
  // converted, so that case falls back to 1. An element that is no object, such as 2, fails the
  // whole list instead of being dropped.
  const std::vector<Case> cases = {
      {"secondOfThreeDropped", {{"commentsdisplay", JSON::object()}, {"comments", {comment("1"), broken, comment("3")}}},
       std::nullopt, {"1", "3"}, 2},
      {"countFromPost",
       {{"commentsdisplay", JSON::object()}, {"post", {{"commentscount", 40}}}, {"comments", {comment("1")}}},
       std::nullopt, {"1"}, 40},
      {"countTextNotTaken",
       {{"commentsdisplay", JSON::object()}, {"post", {{"commentscount", "40"}}}, {"comments", {comment("1")}}},
       std::nullopt, {"1"}, 1},
      {"noDisplay", {{"comments", JSON::array()}}, ParsingError::valueNotFound("commentsdisplay"), {}, 0},
      {"displayNotObject", {{"commentsdisplay", 1}, {"comments", JSON::array()}},
       ParsingError::valueNotFound("commentsdisplay"), {}, 0},
      {"noComments", {{"commentsdisplay", JSON::object()}}, ParsingError::valueNotFound("comments"), {}, 0},
      {"commentNotObject", {{"commentsdisplay", JSON::object()}, {"comments", {comment("1"), 2}}},
       ParsingError::valueNotFound("comments"), {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    detail::CommentsParser parser{JSONDictionary(c.reply)};
    try {
      auto list = parser.parseJsonDict();
      // Reached only when nothing was thrown, so it catches a case that expected an error and got
      // a list. The opposite, an unexpected error, fails in the catch block, where it is compared
      // with nullopt.
      ASSERT_FALSE(c.error);
      std::vector<std::string> ids;
      for (const auto& item : list.comments) ids.push_back(item.commentID);
      EXPECT_EQ(ids, c.ids);
      EXPECT_EQ(list.commentsCount, c.count);
    } catch (const Error& error) {
      EXPECT_EQ(std::optional<Error>(error), c.error);
    }
  }
}

TEST(CommentsParser, AddDeleteAndUserReplies) {
  const JSON comment = JSON::parse(kCommentReply);
  JSON withoutAuthor = comment;
  withoutAuthor.erase("authordetails");
  struct AddCase {
    JSON reply;
    std::optional<Error> error;
    std::int64_t count;
  };
  // The count is -1 when "post" is absent or is no object, yet the comment is still read. Unlike
  // in a list, a comment that cannot be read is an error here. The zeros in the two failing cases
  // are not compared, because the parser throws first.
  const std::vector<AddCase> adds = {
      {{{"comment", comment}}, std::nullopt, -1},
      {{{"comment", comment}, {"post", {{"commentscount", 3}}}}, std::nullopt, 3},
      {{{"comment", comment}, {"post", 3}}, std::nullopt, -1},
      {{{"post", {{"commentscount", 3}}}}, ParsingError::valueNotFound("comment"), 0},
      {{{"comment", withoutAuthor}}, ParsingError::valueNotFound("authordetails"), 0},
  };
  for (const auto& c : adds) {
    SCOPED_TRACE(c.reply.dump());
    // The checks inside the lambda run only if parsing succeeds; the comparison after it covers
    // both outcomes, with nullopt for no error.
    auto error = testing::thrownError([&] {
      auto response = detail::CommentsParser{JSONDictionary(c.reply)}.parseAddCommentResponse();
      EXPECT_EQ(response.commentsCount, c.count);
      EXPECT_EQ(response.comment.commentID, "5");
    });
    EXPECT_EQ(error, c.error);
  }
  // Deletion takes its count from the top level, whereas adding takes it from "post". A count
  // inside "post", the text "4" or an empty object therefore all throw.
  EXPECT_EQ(detail::CommentsParser{JSONDictionary(JSON{{"commentscount", 4}})}.parseDeleteCommentResponse(), 4);
  for (const JSON& reply : {JSON{{"post", {{"commentscount", 4}}}}, JSON{{"commentscount", "4"}}, JSON::object()}) {
    EXPECT_EQ(testing::thrownError([&] { (void)detail::CommentsParser{JSONDictionary(reply)}.parseDeleteCommentResponse(); }),
              std::optional<Error>(ParsingError::valueNotFound("commentscount")))
        << reply.dump();
  }
  // The users reader is lenient where the others throw: no list, a text in its place, or a list
  // mixing an object with the number 1 gives an empty result.
  for (const JSON& reply : {JSON::object(), JSON{{"users", "x"}}, JSON{{"users", {JSON::object(), 1}}}}) {
    EXPECT_TRUE(detail::CommentsParser{JSONDictionary(reply)}.parseUsersResponse().empty()) << reply.dump();
  }
}

}  // namespace
}  // namespace omcore
