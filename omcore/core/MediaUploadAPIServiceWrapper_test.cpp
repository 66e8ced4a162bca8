/*
 * Tests the multipart upload service at two levels. The body tests build a service, call
 * multipartBody() and parse the bytes back, so they need no server; the fixture tests send through
 * execute() or loadAPI() to a loopback server and inspect the recorded request or the reply. Both
 * lean on the fixed boundary B: where the file's bytes do not contain it, bodies are parsed with
 * B, and otherwise the boundary has to be taken from the result or from the Content-Type header.
 * The last test clears the shared SDKManager and expects a rejection.
 */
#include "omcore/core/MediaUploadAPIServiceWrapper.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/MultipartFormData.h"
#include "testing/MultipartReader.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::FakePlatformServer;
using testing::ServiceTest;
using testing::RecordedRequest;
using testing::Reply;
using testing::settle;
using testing::parseMultipart;
using testing::fileNameParameter;
using testing::multipartFileNameDecoded;

const std::string B(MediaUploadAPIServiceWrapper::boundary);

/// The body as it was built before file names were escaped: the name inserted unchanged.
std::string unescapedBody(const std::string& fileName, const std::string& content) {
  // Used in two ways: as the expected body where the name needs no escaping, and as the
  // counterexample that shows what a raw name or a clashing boundary does to the parsed parts.
  return "\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + B + "--\r\n";
}

// ---------------------------------------------------------------------------------------------
// The body

TEST(MediaUploadAPIServiceWrapperBody, HoldsOnePartWithTheFileBytesUnchanged) {
  EXPECT_EQ(B.size(), 56u);
  // The index of the first character that is not a hyphen equals the number of leading hyphens,
  // 27, which leaves 56 - 27 = 29 digits.
  EXPECT_EQ(B.find_first_not_of('-'), 27u);

  // The length is passed because the content holds a NUL as its fifth byte; built from the literal
  // alone, the string would stop after 4 bytes instead of 11. The CR LF and two hyphens inside it
  // look like the start of a delimiter, yet B does not follow, so the fixed boundary stays.
  const std::string content("PK\x03\x04\0\r\n--x\xff", 11);
  MediaUploadAPIServiceWrapper service("up", dataFromString(content), "report 1.zip", true, true);
  EXPECT_EQ(service.multipartBody().contentType(), "multipart/form-data; boundary=" + B);
  EXPECT_EQ(stringFromData(service.multipartBody().body), "\r\n--" + B +
                                                         "\r\n"
                                                         "Content-Disposition: form-data; name=\"file\"; "
                                                         "filename=\"report 1.zip\"\r\n"
                                                         "Content-Type: application/octet-stream\r\n"
                                                         "\r\n" +
                                                         content + "\r\n--" + B + "--\r\n");
}

TEST(MediaUploadAPIServiceWrapperBody, AnEmptyFileSendsTheHeadersAndTheClosingLineOnly) {
  MediaUploadAPIServiceWrapper service("up", Data{}, "empty.txt", false, false);
  // With no content, the blank line after the headers is followed directly by the CR LF that opens
  // the closing delimiter, and the parser must still report one part.
  EXPECT_EQ(stringFromData(service.multipartBody().body), unescapedBody("empty.txt", ""));
  auto parts = parseMultipart(stringFromData(service.multipartBody().body), B);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].content, "");
}

TEST(MediaUploadAPIServiceWrapperBody, AFileNameCannotAddHeaderLinesOrParts) {
  // In order, the names try to add a second name parameter, to add a header line, to add a whole
  // part, and to break the line with a lone LF or CR. The last two, UTF-8 text and an empty name,
  // must simply come through intact.
  const std::vector<std::string> hostile = {
      "a\"; name=\"admin",
      "evil\"\r\nContent-Type: text/html\r\n\r\n<script>",
      "x\"\r\n\r\nowned\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"role\"\r\n\r\nadmin",
      "lf\nonly\ncr\ronly",
      "r\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 final.pdf",
      "",
  };
  for (const auto& name : hostile) {
    SCOPED_TRACE(name);
    MediaUploadAPIServiceWrapper service("up", dataFromString("content"), name, false, false);
    // Parsing with B also holds for the third name, which contains B itself: the boundary is
    // chosen by looking at the file's bytes, here "content", not at the name.
    auto parts = parseMultipart(stringFromData(service.multipartBody().body), B);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    const auto& part = (*parts)[0];
    ASSERT_EQ(part.headerLines.size(), 2u);
    EXPECT_EQ(part.headerLines[1], "Content-Type: application/octet-stream");
    EXPECT_EQ(part.content, "content");
    auto parameter = fileNameParameter(part.headerLines[0]);
    ASSERT_TRUE(parameter);
    // Left unescaped, the first name would close the quotes after "a" and leave a second name
    // parameter in the rest of the line.
    EXPECT_EQ(parameter->rest, "") << "nothing after the quoted name";
    EXPECT_EQ(parameter->quoted.find_first_of("\"\r\n"), std::string::npos);
    // Decoding must give back the exact name, so a service that dropped or replaced the awkward
    // characters would fail here even though the part is well formed.
    EXPECT_EQ(multipartFileNameDecoded(parameter->quoted), name);
  }

  // The checks above catch the fault: without escaping, the third name adds a part and the second
  // a header line.
  auto added = parseMultipart(unescapedBody(hostile[2], "content"), B);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->size(), 2u);
  auto lines = parseMultipart(unescapedBody(hostile[1], "content"), B);
  ASSERT_TRUE(lines);
  // The count is 2 here just as in a correct part, because the blank line inside the name pushes
  // the real Content-Type line into the content. Only the text of the second line, text/html,
  // shows the difference.
  EXPECT_EQ((*lines)[0].headerLines.size(), 2u);
  EXPECT_NE((*lines)[0].headerLines[1], "Content-Type: application/octet-stream");
}

TEST(MediaUploadAPIServiceWrapperBody, OnlyQuotesAndLineBreaksOfAFileNameAreEscaped) {
  // What browsers send: '"', CR and LF as "%22", "%0D", "%0A"; every other byte as given, "%" too,
  // so a name holding "%" arrives as the user named the file.
  struct Case {
    std::string name;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"100%.txt", "100%.txt"},
      {"a%25b.pdf", "a%25b.pdf"},
      {"a%41.png", "a%41.png"},
      {"a\"b\rc\nd%e \xC3\xA9;=", "a%22b%0Dc%0Ad%e \xC3\xA9;="},
      {"%", "%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The helper is checked on its own first and then through a built body, so a body that did not
    // use it would fail at the second comparison.
    EXPECT_EQ(detail::multipartQuotedFileName(c.name), c.quoted);
    MediaUploadAPIServiceWrapper service("up", dataFromString("x"), c.name, false, false);
    auto parts = parseMultipart(stringFromData(service.multipartBody().body), B);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    auto parameter = fileNameParameter((*parts)[0].headerLines[0]);
    ASSERT_TRUE(parameter);
    EXPECT_EQ(parameter->quoted, c.quoted);
  }
}

TEST(MediaUploadAPIServiceWrapperBody, AFileHoldingTheBoundaryGetsAnotherAndReadsBackWhole) {
  // With the fixed boundary the receiver would end the part at the delimiter inside the file.
  const std::vector<std::string> contents = {
      "before\r\n--" + B + "\r\nafter",
      "--" + B + "--",
      B,
      "x\r\n--" + B + "--\r\n",
  };
  for (const auto& content : contents) {
    SCOPED_TRACE(content);
    MediaUploadAPIServiceWrapper service("up", dataFromString(content), "f.bin", false, false);
    // One result is kept for all the checks: the substitute boundary is random, so a second call
    // to multipartBody() could not be relied on to match this body.
    const MultipartFormData multipart = service.multipartBody();
    EXPECT_NE(multipart.boundary, B);
    EXPECT_EQ(multipart.boundary.size(), B.size());
    EXPECT_EQ(content.find(multipart.boundary), std::string::npos);
    EXPECT_EQ(multipart.contentType(), "multipart/form-data; boundary=" + multipart.boundary);
    auto parts = parseMultipart(stringFromData(multipart.body), multipart.boundary);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].content, content);
  }
  // The fault it mends: the same file under the fixed boundary does not read back as it was.
  const auto cut = parseMultipart(unescapedBody("f.bin", contents[0]), B);
  // The file's own delimiter ends the first part after "before". The condition accepts any sign of
  // that, be it a parse failure, a different number of parts or shortened content.
  EXPECT_TRUE(!cut || cut->size() != 1u || (*cut)[0].content != contents[0]);
  // A file that merely comes close keeps the fixed boundary.
  MediaUploadAPIServiceWrapper close("up", dataFromString(B.substr(0, B.size() - 1)), "f", false, false);
  EXPECT_EQ(close.multipartBody().boundary, B);
}

// ---------------------------------------------------------------------------------------------
// Against the loopback server

class MediaUploadAPIServiceWrapperTest : public testing::ServiceTest {};


TEST_F(MediaUploadAPIServiceWrapperTest, PostsTheMultipartBodyWithItsTypeAndLength) {
  // With this environment and no second value, the request must carry the environment header but
  // no demo_user_id header.
  host->setEnvironment(Environment::development, std::nullopt);
  server->on("POST", "/api/upload", Reply::json(200, R"({"id":12})"));
  // The explicit length of 10 keeps the two trailing NUL bytes, which show that binary data is not
  // cut at a NUL on its way to the server.
  const std::string content("\x89PNG\r\n\x1a\n\0\0", 10);
  MediaUploadAPIServiceWrapper service("api/upload", dataFromString(content), "photo.png", false, false);
  auto result = settle(service.execute());
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.value().response.statusCode, 200);
  EXPECT_EQ(result.value().data, dataFromString(R"({"id":12})"));

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/api/upload");
  // Building the body again for comparison works only because this file does not contain B, so
  // both calls use the fixed boundary.
  EXPECT_EQ(request.body, service.multipartBody().body);
  EXPECT_EQ(request.headerCount("Content-Type"), 1u);
  EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=" + B);
  EXPECT_EQ(request.header("Content-Length"), std::to_string(service.multipartBody().body.size()));
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  EXPECT_EQ(request.header("environment"), "development");
  EXPECT_EQ(request.headerCount("demo_user_id"), 0u);

  auto parts = parseMultipart(request.bodyString(), B);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].content, content);
}

TEST_F(MediaUploadAPIServiceWrapperTest, AFileHoldingTheBoundaryTravelsUnderTheBoundaryItsTypeNames) {
  server->onAnyRequest([](const RecordedRequest&) { return Reply::text(200); });
  const std::string content = "a\r\n--" + B + "--\r\nb";
  ASSERT_TRUE(settle(MediaUploadAPIServiceWrapper("up", dataFromString(content), "f", false, false).execute())
                  .isSuccess());
  const auto request = onlyRequest();
  // The boundary is random here, so the test reads it from the header, as a receiver has to.
  const auto boundary = testing::multipartBoundary(request.header("Content-Type").value_or(""));
  ASSERT_TRUE(boundary);
  EXPECT_NE(*boundary, B);
  auto parts = parseMultipart(request.bodyString(), *boundary);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].content, content);
  // The length is compared with the bytes received, not with a newly built body, which would have
  // its own boundary.
  EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
}

TEST_F(MediaUploadAPIServiceWrapperTest, AQueryInThePathStaysInThePath) {
  server->onAnyRequest([](const RecordedRequest&) { return Reply::text(200); });
  EXPECT_TRUE(settle(MediaUploadAPIServiceWrapper("up/file?x=1", Data{}, "f", false, false).execute()).isSuccess());
  const auto request = onlyRequest();
  // Only the "?" is encoded, as %3F; the "=" may stand in a path and stays.
  EXPECT_EQ(request.target, "/up/file%3Fx=1");
  EXPECT_EQ(request.rawQuery, std::nullopt);
}

TEST_F(MediaUploadAPIServiceWrapperTest, TheTwoFlagsDecideTheLanguageItems) {
  host->setLanguage(LanguageCode::userChoiceLanguage("ar"));
  server->onAnyRequest([](const RecordedRequest&) { return Reply::text(200); });
  struct Case {
    bool allowDeviceLocale;
    bool allowOmLanguage;
    std::optional<std::string> query;
  };
  const std::vector<Case> cases = {
      {true, true, "om_language=ar&om_locale=de"},
      {false, true, "om_language=ar"},
      {true, false, std::nullopt},
      {false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.allowDeviceLocale) + std::to_string(c.allowOmLanguage));
    // The server's record grows over the loop, so each pass checks that exactly one request was
    // added and then reads the newest.
    const auto before = server->requestCount();
    EXPECT_TRUE(settle(MediaUploadAPIServiceWrapper("up", Data{}, "f", c.allowDeviceLocale, c.allowOmLanguage).execute())
                    .isSuccess());
    ASSERT_EQ(server->requestCount(), before + 1);
    EXPECT_EQ(server->requests().back().rawQuery, c.query);
  }
}

TEST_F(MediaUploadAPIServiceWrapperTest, AHostileFileNameReachesTheServerAsOnePart) {
  server->onAnyRequest([](const RecordedRequest&) { return Reply::text(201); });
  // The name carries a full delimiter, but the file's bytes are just "data", so the upload still
  // travels under B.
  const std::string name = "x\"\r\n\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"role\"\r\n\r\nadmin";
  auto result = settle(MediaUploadAPIServiceWrapper("up", dataFromString("data"), name, false, false).execute());
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  auto parts = parseMultipart(onlyRequest().bodyString(), B);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].headerLines.size(), 2u);
  EXPECT_EQ((*parts)[0].content, "data");
}

TEST_F(MediaUploadAPIServiceWrapperTest, EveryReplyStatusFulfilsThroughTheRunner) {
  for (int status : {401, 500, 400}) {
    SCOPED_TRACE(status);
    server->on("POST", "/up", Reply::text(status, "status " + std::to_string(status)));
    auto service = std::make_shared<MediaUploadAPIServiceWrapper>("up", dataFromString("d"), "f", false, false);
    std::promise<Result<HTTPRawDataResponse>> delivered;
    loadAPI(service, [&delivered](Result<HTTPRawDataResponse> result) {
      delivered.set_value(std::move(result));
    });
    // Taking the future after loadAPI() is fine even if the callback has already run, because the
    // promise keeps the value.
    auto future = delivered.get_future();
    // The bounded wait turns a callback that never comes into a test failure instead of a hang.
    ASSERT_EQ(future.wait_for(testing::kSettleTimeout), std::future_status::ready);
    auto result = future.get();
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    EXPECT_EQ(result.value().response.statusCode, status);
    EXPECT_EQ(result.value().data, dataFromString("status " + std::to_string(status)));
  }
}

TEST(MediaUploadAPIServiceWrapper, BeforeConfigurationItRejects) {
  // The manager must be cleared before the service is built, because the constructor already
  // prepares the request from it. Construction does not throw; the reason appears when execute()
  // settles.
  SDKManager::setShared(nullptr);
  auto result = settle(MediaUploadAPIServiceWrapper("up", Data{}, "f", true, true).execute());
  EXPECT_EQ(result.error(), std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)))
      << testing::describe(result.error());
}

}  // namespace
}  // namespace omcore
