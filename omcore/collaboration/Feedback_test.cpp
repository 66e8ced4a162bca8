/*
 * Exercises the feedback entry points end to end against a fake server, and two helpers directly:
 * the upload reply reader and the rule for which servers may receive the token. The fixture
 * configures a platform, a feedback server and a mailbox; tests replace that configuration to
 * provoke refusals. Calls go through `run`, which also checks the queue of the completion. Most
 * checks then look at the last recorded request or at the request count, since a refused call must
 * send nothing.
 */
#include "omcore/collaboration/Feedback.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/collaboration/internal/FeedbackReplies.h"
#include "omcore/collaboration/internal/OperatorServer.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;

constexpr const char* kUploadReply = R"({"status":1,"values":{"row_1.f":"/files/a.png"}})";

// A form without fields; its three names come back in the upload query as "sharedBy",
// "appLinkName" and "formLinkName".
Form feedbackFormValue(FormAccessType mode = FormAccessType::liveForm) {
  Form form("acme", "fb", "Feedback", {});
  form.formType = mode;
  return form;
}

class FeedbackTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
    // Platform and feedback server share one origin by default, so the token may go to the latter;
    // tests that need another relation call `configure` again.
    configure("https://app.mintara.example", "https://app.mintara.example", "feedback@operator.test");
  }
  // Replaces the host's whole configuration. An empty `feedback` or `mailbox` stands for a host
  // that does not name one.
  void configure(std::string platform, std::optional<std::string> feedback, std::optional<std::string> mailbox) {
    MintaraConfiguration configuration{std::move(platform)};
    configuration.feedbackURL = std::move(feedback);
    configuration.editAccessMailbox = std::move(mailbox);
    host->setConfiguration(configuration);
  }
  template <class T, class Call>
  Result<T> run(Call call) {
    auto delivery = testing::deliver<T>(call);
    // Checked here so that each call made through `run` covers the queue as well as the result.
    EXPECT_TRUE(delivery.onDefaultQueue);
    return delivery.result;
  }
  Result<FileUploadResponse> upload(const FieldAccessPath& path) {
    return run<FileUploadResponse>([&](auto done) {
      // The quotes in the file name are there to show the escaping in the part's header.
      OMFeedbackAPIService::upload(testing::dataOf("PNG"), "a \"b\".png", path, feedbackFormValue(FormAccessType::liveForm),
                                   done);
    });
  }
};

TEST_F(FeedbackTest, UploadsNameTheirPartAfterTheFieldAndSendNoToken) {
  struct Case {
    FieldAccessPath path;
    const char* part;
    const char* fieldname;  // nullptr: no item
  };
  // The subform paths name "row9", yet the cell's part is "row_1.f": the row in the path does not
  // reach the server. For a composite field in a row, the part carries the subform's name "Items"
  // and neither the field nor its sub-field.
  const std::vector<Case> cases = {
      {FieldAccessPath::field("Photo"), "Photo", "Photo"},
      {FieldAccessPath::compositeField("Name", "first"), "Name", nullptr},
      {FieldAccessPath::subFormField("Items", "row9", "f"), "row_1.f", nullptr},
      {FieldAccessPath::subFormCompositeField("Addr", "Items", "row9", "city"), "Items", nullptr},
  };
  server->onServer("app.mintara.example", "POST", "/mfileupload.do", Reply::json(200, kUploadReply));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    // The file type stays `others` despite the ".png" name, because the reply reader sets only the
    // name and the status.
    EXPECT_EQ(upload(c.path), Result<FileUploadResponse>::success({1, "/files/a.png", FileUploadResponse::FileType::others}));
    const auto request = server->requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.host, "app.mintara.example");
    // "fieldname" comes first or is absent altogether; the remaining items are the same for each
    // kind of path.
    std::string query = c.fieldname ? std::string("fieldname=") + c.fieldname + "&" : std::string();
    query += "sharedBy=acme&appLinkName=fb&isNativeMobileApp=true&formAccessType=1&formLinkName=Feedback&om_language=fr&om_locale=de";
    EXPECT_EQ(request.rawQuery, query);
    EXPECT_FALSE(request.header("Authorization").has_value());
    EXPECT_FALSE(request.header("environment").has_value());
    const std::string boundary(FeedbackFileUploadAPIService::boundary);
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=" + boundary);
    // Compares the body byte by byte: a line break precedes the first boundary, the quotes in the
    // file name become %22, and the closing boundary ends in two dashes.
    EXPECT_EQ(request.bodyString(), "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + c.part +
                                        "\"; filename=\"a %22b%22.png\"\r\nContent-Type: application/octet-stream\r\n\r\nPNG\r\n--" +
                                        boundary + "--\r\n");
  }
}

TEST_F(FeedbackTest, UploadReplies) {
  struct Case {
    const char* body;
    std::optional<FileUploadResponse> expected;
  };
  // The second case skips the number 7 and takes the first text. The third puts "z" before "a" to
  // show that document order decides and not key order, and its text status reads as 0. An "error"
  // object refuses the reply with or without a message, and "values" must be an object, so an
  // array of names is refused too.
  const std::vector<Case> cases = {
      {R"({"status":1,"values":{"a":"/x/1.png"}})", FileUploadResponse{1, "/x/1.png"}},
      {R"({"values":{"a":7,"b":"/x/2.png","c":"/x/3.png"}})", FileUploadResponse{0, "/x/2.png"}},
      {R"({"status":"1","values":{"z":"/x/4.png","a":"/x/5.png"}})", FileUploadResponse{0, "/x/4.png"}},
      {R"({"status":1,"values":{"a":"/x"},"error":{"message":"Too big"}})", std::nullopt},
      {R"({"status":1,"values":{"a":"/x"},"error":{"code":5}})", std::nullopt},
      {R"({"status":1,"values":{}})", std::nullopt},
      {R"({"status":1,"values":["/x"]})", std::nullopt},
      {R"({"status":1})", std::nullopt},
      {"<html>Server error</html>", std::nullopt},
      {R"(["/x"])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string body = c.body;
    // A reply accepted by mistake fails the assertion inside the block, and one refused by mistake
    // fails the first check in the handler.
    try {
      auto response = detail::feedbackUploadReply(Data(body.begin(), body.end()));
      ASSERT_TRUE(c.expected);
      EXPECT_EQ(response, *c.expected);
    } catch (const Error& error) {
      EXPECT_FALSE(c.expected);
      EXPECT_EQ(error, FormError::mediaError("", "An error occurred"));
    }
  }
}

TEST_F(FeedbackTest, UploadsAndSubmitsNeedAUsableFeedbackServer) {
  // No server at all, unencrypted http, another scheme and a text that is no URL are refused
  // alike.
  for (const std::optional<std::string>& url :
       std::vector<std::optional<std::string>>{std::nullopt, "http://app.mintara.example", "ftp://x.test", "nope"}) {
    SCOPED_TRACE(url.value_or("none"));
    configure("https://app.mintara.example", url, "feedback@operator.test");
    const Error invalid(CommonError::requestError(RequestError::invalidURL));
    EXPECT_EQ(upload(FieldAccessPath::field("Photo")).error(), std::optional<Error>(invalid));
    EXPECT_EQ(run<SubmitResponse>([](auto done) { OMFeedbackAPIService::submitFeedback(feedbackFormValue(), done); }).error(),
              std::optional<Error>(invalid));
  }
  // Counted after all rounds: both the upload and the submit are refused before a request goes
  // out.
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(FeedbackTest, TheFormIsSubmittedToTheFeedbackServerWithoutToken) {
  // The reply has the shape of a form submit's, a code and the new record's ID, because the
  // feedback form is read by the same service.
  server->onServer("app.mintara.example", "POST", "/api/v2/acme/fb/form/Feedback",
                   Reply::json(200, R"({"code":3000,"data":{"ID":"9"}})"));
  auto saved = run<SubmitResponse>([](auto done) { OMFeedbackAPIService::submitFeedback(feedbackFormValue(), done); });
  ASSERT_TRUE(saved.isSuccess()) << testing::describe(saved.error());
  const auto request = server->requests().back();
  EXPECT_EQ(request.host, "app.mintara.example");
  EXPECT_FALSE(request.header("Authorization").has_value());
}

TEST_F(FeedbackTest, PerAppFeedbackGoesToThePlatformAndReadsOnlySuccessfulReplies) {
  struct Case {
    int status;
    const char* body;
    Result<std::string> expected;
  };
  // An empty body with status 200 is still a confirmation, while "{}" with 403 is not, so the
  // status decides before the text. The last body holds two bytes that cannot occur in UTF-8.
  const std::vector<Case> cases = {
      {200, "Thanks", Result<std::string>::success("Thanks")},
      {200, "", Result<std::string>::success("")},
      {500, "<html>oops</html>", Result<std::string>::failure(HTTPStatusError{500})},
      {403, "{}", Result<std::string>::failure(HTTPStatusError{403})},
      {200, "\xff\xfe", Result<std::string>::failure(ResponseError::invalidString)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server->onServer("app.mintara.example", "POST", "/api/v2/temp/mobile/sendfeedbackmail",
                     Reply::text(c.status, c.body));
    // The empty title must still be sent as "title=", and the "&" in the message must become %26,
    // or it would split the query.
    EXPECT_EQ(run<std::string>([](auto done) { OMFeedbackAPIService::submitIndividualAppFeedback("", "It & works", done); }),
              c.expected);
    const auto request = server->requests().back();
    EXPECT_EQ(request.rawQuery, "title=&message=It%20%26%20works&om_language=fr&om_locale=de");
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  }
}

TEST_F(FeedbackTest, EditAccessNamesTheMailboxAndNeedsOne) {
  const Application app("acme", "sales", std::nullopt, std::nullopt, "#ffffff");
  server->onServer("app.mintara.example", "POST", "/api/acme/xml/sales/developer/add",
                   Reply::json(200, R"({"code":2900,"message":"Not yours"})"));
  auto reply = run<JSON>([&](auto done) { OMFeedbackAPIService::enableEditAccess(app, done); });
  // A reply with a refusing code still counts as a success here; judging the code is left to the
  // caller.
  EXPECT_EQ(reply, Result<JSON>::success(JSON::parse(R"({"code":2900,"message":"Not yours"})")));
  const auto request = server->requests().back();
  // The "@" of the mailbox stays unescaped, and "om_locale" is missing because this request does
  // not allow the device locale.
  EXPECT_EQ(request.rawQuery, "emailid=feedback@operator.test&om_language=fr");
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");

  // Taken before the two refused calls, so the final comparison shows that neither of them sent
  // anything.
  const std::size_t sent = server->requestCount();
  configure("https://app.mintara.example", "https://app.mintara.example", std::nullopt);
  EXPECT_EQ(run<JSON>([&](auto done) { OMFeedbackAPIService::enableEditAccess(app, done); }).error(),
            std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  // The feedback server is usable in itself but no longer shares the platform's domain, so a
  // request that needs the token is refused as `invalidURL`.
  configure("https://app.mintara.eu", "https://app.mintara.example", "feedback@operator.test");
  EXPECT_EQ(run<JSON>([&](auto done) { OMFeedbackAPIService::enableEditAccess(app, done); }).error(),
            std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
  EXPECT_EQ(server->requestCount(), sent);
}

// Needs no fixture, as the decision depends only on the two URLs passed in.
TEST(OperatorServer, TheTokenGoesOnlyToThePlatformsOriginOrItsSiblingsOverHttps) {
  struct Case {
    const char* server;
    const char* platform;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://gadgets.mintara.example", "https://app.mintara.example", true},
      {"https://GADGETS.Mintara.Example:443", "https://app.mintara.example", true},
      {"https://gadgets.mintara.example", "https://app.mintara.example:443/", true},
      {"https://app.mintara.example", "https://app.mintara.example", true},
      {"https://mintara.example", "https://mintara.example", true},
      {"https://a.b.mintara.example", "https://app.mintara.example", true},
      {"https://localhost", "https://localhost", true},
      // The origin's port and scheme count, for the platform's own host as for a sibling.
      {"https://GADGETS.Mintara.Example:8443", "https://app.mintara.example", false},
      {"https://app.mintara.example:8443", "https://app.mintara.example", false},
      {"https://app.mintara.example", "https://app.mintara.example:8443", false},
      {"https://127.0.0.1:9", "https://127.0.0.1:8", false},
      {"https://127.0.0.1:8", "https://127.0.0.1:8", true},
      {"https://app.mintara.example", "http://app.mintara.example", false},
      {"http://gadgets.mintara.example", "https://app.mintara.example", false},
      // A sibling shares the registrable domain, as the public suffix list gives it.
      {"https://files.mintara.com", "https://eu.mintara.com", true},
      {"https://gadgets.mintara.co.uk", "https://mintara.co.uk", true},
      {"https://anyone.co.uk", "https://mintara.co.uk", false},
      {"https://co.uk", "https://mintara.co.uk", false},
      {"https://other.github.io", "https://mine.github.io", false},
      {"https://gadgets.mintara.example", "https://app.mintara.eu", false},
      {"https://gadgets.example", "https://mintara.example", false},
      {"https://evil.example", "https://app.mintara.example", false},
      {"https://127.0.0.2", "https://127.0.0.1", false},
      {"https://1.0.0.1", "https://2.0.0.1", false},
      {"https://gadgets.mintara.example/path", "https://app.mintara.example", false},
      {"nonsense", "https://app.mintara.example", false},
  };
  for (const auto& c : cases) {
    // Both URLs go into the message because the loop sets no trace for the case.
    EXPECT_EQ(detail::mayCarryPlatformToken(c.server, c.platform), c.allowed) << c.server << " for " << c.platform;
  }
}

}  // namespace
}  // namespace omcore
