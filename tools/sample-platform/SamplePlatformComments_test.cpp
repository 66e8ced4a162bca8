// Record comments, push registration, translation, per-app feedback and the public feedback server
// of the sample platform, through the library.

#include <gtest/gtest.h>

#include <httplib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "omcore/app/ReportInfo.h"
#include "omcore/collaboration/Feedback.h"
#include "omcore/collaboration/PushRegistration.h"
#include "omcore/collaboration/RecordCommentsAPIService.h"
#include "omcore/collaboration/Translation.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/model/FieldValueSetters.h"
#include "testing/Await.h"
#include "testing/TestData.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"

namespace omcore::tools {
namespace {

// Exercises record comments, push registration, translation and feedback through the library, then
// uses a plain HTTPS client to check what the servers refuse. SetUp gives the library two
// addresses: feedback goes to the public server, translation and the platform's own calls to the
// other one. The comments test keeps a local list in step with the server's replies and fetches
// again after a refusal to confirm the count. The plain client is needed for requests the library
// would not form by itself.
class SamplePlatformComments : public SamplePlatformFormTest {
 protected:
  void SetUp() override {
    // The server and host used below come from the base fixture, so its SetUp has to run first.
    SamplePlatformFormTest::SetUp();
    MintaraConfiguration configuration{server->baseURL()};
    // The public server answers 400 to a request that carries an Authorization header, as the last
    // test shows, so feedback has to be sent there without one.
    configuration.feedbackURL = server->publicBaseURL();
    configuration.translationURL = server->baseURL();
    host->setConfiguration(configuration);
  }
  RecordCommentsAPIService comments{std::make_shared<const ReportInfo>(
      std::nullopt, "northwind", "field-service", "All_Jobs", ComponentType::report, std::nullopt, std::nullopt, false,
      std::nullopt)};
};

TEST_F(SamplePlatformComments, AddListAndDeleteKeepTheRecordsCount) {
  auto list = ::omcore::testing::await(comments.getComments("4100001", std::nullopt, std::nullopt));
  ASSERT_EQ(list.comments.size(), 2u);
  // The total includes replies: two top-level comments plus the one reply under the first make 3.
  EXPECT_EQ(list.commentsCount, 3);
  EXPECT_EQ(list.comments[0].getReplies().size(), 1u);
  EXPECT_FALSE(list.comments[0].isDeleteAllowed);  // Joel's
  EXPECT_TRUE(list.comments[1].isDeleteAllowed);   // the signed-in user's

  // The last argument is the comment being answered, 9001, which is the first in the list. The
  // total rises from 3 to 4.
  auto added = ::omcore::testing::await(comments.addComment("4100001", "Reply & more", std::string("9001")));
  EXPECT_EQ(added.commentsCount, 4);
  EXPECT_EQ(added.comment.content.text, "Reply & more");
  // Adding under 9001 takes its replyCount from 1 to 2; the overall total is then copied from the
  // server's reply, not worked out here.
  list.addNewComment(std::string("9001"), added.comment);
  list.commentsCount = added.commentsCount;
  EXPECT_EQ(list.comments[0].replyCount, 2);

  EXPECT_EQ(::omcore::testing::await(comments.deleteComment("4100001", added.comment.commentID)), 3);
  // The local list lowers its own total here, from the 4 copied above to 3, and so agrees with the
  // count the server has just returned.
  list.deleteComment(added.comment.commentID);
  EXPECT_EQ(list.commentsCount, 3);

  // Joel's comment is refused; the list stays as it was.
  EXPECT_EQ(::omcore::testing::awaitError(comments.deleteComment("4100001", "9001")),
            std::optional<Error>(ParsingError::valueNotFound("commentscount")));
  // The refusal showed only as a reply lacking the count, so a new fetch is what proves that
  // nothing was removed.
  EXPECT_EQ(::omcore::testing::await(comments.getComments("4100001", std::nullopt, std::nullopt)).commentsCount, 3);

  // The offset counts from 0: a start of 1 skips comment 9001, and a limit of 1 leaves just 9003.
  auto page = ::omcore::testing::await(comments.getComments("4100001", std::nullopt, 1, 1));
  ASSERT_EQ(page.comments.size(), 1u);
  EXPECT_EQ(page.comments[0].commentID, "9003");
  auto users = ::omcore::testing::await(comments.getUsers("joh"));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].email, "johanna.ek@northwind.example");
}

TEST_F(SamplePlatformComments, PushTranslationAndFeedback) {
  // The installation ID comes first because the registration info is built with it; the same info
  // then serves to register and to unregister.
  const auto installID = delivered<std::string>([](auto done) { OMNotificationServiceUtil::fetchINSId(done); });
  const APNSActionInfo info("1", "test", "org.test", APNSMode::development, installID, "token-1");
  EXPECT_EQ(delivered<std::string>([&](auto done) { OMNotificationServiceUtil::registerAPNS(info, done); }),
            "Device registered");
  EXPECT_EQ(delivered<std::string>([&](auto done) { OMNotificationServiceUtil::unRegisterAPNS(info, done); }),
            "Device unregistered");
  // Both the ampersand and the plus have a meaning in form-encoded data, so the text comes back
  // whole only if they were escaped on the way out.
  const JSON translated =
      delivered<JSON>([](auto done) { OMTranslationAPIService::fetchTranslationStrings("a&b+c", "de", done); });
  EXPECT_EQ(translated["data"]["translations"][0]["translatedText"], "[de] a&b+c");
  EXPECT_EQ(delivered<std::string>([](auto done) { OMFeedbackAPIService::submitIndividualAppFeedback("T", "M", done); }),
            "Thank you, your feedback was sent");
}

TEST_F(SamplePlatformComments, TheJobIsSubmittedWithAFileOnThePublicServer) {
  Form job = newJob();
  // setValueFor produces a new field, so it has to be put back into the job with setField before
  // the upload and the submission use it.
  job.setField(*setValueFor(*job.getField("Title"), InputValues::textFieldValue("Feedback: pump")));
  const FileUploadResponse uploaded = delivered<FileUploadResponse>([&](auto done) {
    OMFeedbackAPIService::upload(::omcore::testing::dataOf("PNGDATA"), "pump photo.png", FieldAccessPath::field("Notes"),
                                 job, done);
  });
  EXPECT_EQ(uploaded.status, 1);
  // Only the leading folder, made of workspace, app and form, is compared; the rest of the name is
  // left open.
  EXPECT_EQ(uploaded.fileName.rfind("/feedback/northwind/field-service/New_Job/", 0), 0u) << uploaded.fileName;
  const SubmitResponse saved = delivered<SubmitResponse>([&](auto done) { OMFeedbackAPIService::submitFeedback(job, done); });
  // successResponse() gives null for any other kind of reply, so it is checked before it is read.
  ASSERT_NE(saved.successResponse(), nullptr);
  EXPECT_EQ(saved.successResponse()->successMessage, "Job saved");
}

TEST_F(SamplePlatformComments, APageOfCommentsTakesOnlyDigitsForFromAndLimit) {
  // A plain client is used because a value such as "1x" cannot be passed through the library's
  // numeric parameters.
  httplib::SSLClient client("127.0.0.1", server->port());
  // With verification switched on, the client has to be given the authority that signed the test
  // server's certificate, or the handshake fails.
  client.set_ca_cert_path(server->caCertificatePath().string());
  client.enable_server_certificate_verification(true);
  client.set_default_headers({{"Authorization", "Orvo-oauthtoken test-token"}});
  const std::string list = "/api/v2/northwind/field-service/view/All_Jobs/4100001/comments";
  // Percent-encoded 2B and 20 decode to a plus and a space, so the values are "+1" and " 1", which
  // common number parsers would accept. The last value is all digits but exceeds 64 bits, so a
  // digit check alone would not refuse it.
  const std::vector<std::pair<std::string, int>> cases{
      {"?from=1&limit=1", 200},
      {"?from=-1", 400},
      {"?limit=-1", 400},
      {"?from=%2B1", 400},
      {"?from=%201", 400},
      {"?from=1x", 400},
      {"?from=", 400},
      {"?limit=99999999999999999999999", 400},
  };
  for (const auto& [query, status] : cases) {
    auto reply = client.Get(list + query);
    // An empty result means no HTTP reply came at all, for instance after a failed handshake;
    // there is then no status to read.
    ASSERT_TRUE(reply) << query;
    EXPECT_EQ(reply->status, status) << query << ": " << reply->body;
  }
}

TEST_F(SamplePlatformComments, ThePublicServerRefusesAuthorization) {
  httplib::SSLClient client("127.0.0.1", server->publicPort());
  client.set_ca_cert_path(server->caCertificatePath().string());
  client.enable_server_certificate_verification(true);
  // The same header is sent to the platform's own server in the test above, where it goes with a
  // 200 reply; here it has to bring a 400 on both routes.
  const httplib::Headers token{{"Authorization", "Orvo-oauthtoken test-token"}};
  for (const char* path : {"/api/v2/northwind/field-service/form/New_Job", "/mfileupload.do"}) {
    auto reply = client.Post(path, token, R"({"data":{"Title":"x"}})", "application/json");
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 400) << path;
  }
  // The platform's own routes are not on the public server.
  auto other = client.Get("/api/v2/user");
  // This request carries no token, so its 404 comes from the absent route and not from the refusal
  // of Authorization.
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
}

}  // namespace
}  // namespace omcore::tools
