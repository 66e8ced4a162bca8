// The sample platform's uploads of form fields' files: through the form façade over HTTPS, and
// the strict reading of what arrives.

#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/facade/OMFormAPIService.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"
#include "tools/sample-platform/SampleUploads.h"

namespace omcore::tools {
namespace {

// Exercises the upload route of the sample platform from two sides. Some uploads go through
// OMFormAPIService, which shows that client and server agree on the format; others are
// hand-written bodies sent by post(), which can be malformed in ways a façade call offers no means
// to ask for. Both sides address the same form, so this path and newJob() have to name the same
// workspace, app and form.
const std::string kNewJobUpload = "/api/v2/northwind/field-service/form/New_Job/Photo/uploadfile";

class SamplePlatformUploads : public SamplePlatformLibraryTest {
 protected:
  // The three names match the workspace, app and form segments of kNewJobUpload; the field is not
  // part of the form and is passed with each upload.
  static Form newJob() {
    Form form("northwind", "field-service", "New_Job", {});
    form.formType = FormAccessType::liveForm;
    return form;
  }

  /// POSTs `body` as it is, with the test token unless told otherwise.
  httplib::Result post(const std::string& path, const std::string& body, const std::string& contentType,
                       const std::string& token = "test-token") {
    // Each call builds its own client, so no header or connection carries over from one request to
    // the next.
    httplib::SSLClient c("127.0.0.1", server->port());
    // The server's certificate is checked against the CA file the server itself names. A failed
    // handshake yields a Result without a response, which is why callers assert on the reply
    // before they dereference it.
    c.enable_server_certificate_verification(true);
    c.set_ca_cert_path(server->caCertificatePath().c_str());
    c.set_connection_timeout(10);
    c.set_read_timeout(10);
    c.set_default_headers({{"Authorization", "Orvo-oauthtoken " + token}});
    return c.Post(path.c_str(), body, contentType.c_str());
  }
};

TEST_F(SamplePlatformUploads, AFileThroughTheFacadeComesBackWithItsPathAndType) {
  struct Case {
    std::string fileName;
    std::string filepath;
    FileUploadResponse::FileType type;
  };
  // Order matters: the expected paths carry a number that rises by one with each upload, so
  // inserting or moving a case shifts the later ones. In the third name the slash, space, quote,
  // carriage return and line feed each become one underscore while the dots stay, which gives
  // .._a_b___.txt.
  const std::vector<Case> cases = {
      {"photo.jpg", "/uploads/northwind/field-service/New_Job/Photo/1_photo.jpg", FileUploadResponse::FileType::image},
      {"report.final.pdf", "/uploads/northwind/field-service/New_Job/Photo/2_report.final.pdf",
       FileUploadResponse::FileType::pdf},
      {"../a b\"\r\n.txt", "/uploads/northwind/field-service/New_Job/Photo/3_.._a_b___.txt",
       FileUploadResponse::FileType::others},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    const auto response = delivered<FileUploadResponse>([&](auto done) {
      OMFormAPIService::upload(Data(1000, 7), c.fileName, FieldAccessPath::field("Photo"), newJob(), std::move(done));
    });
    EXPECT_EQ(response, (FileUploadResponse{1, c.filepath, c.type}));
  }
}

TEST_F(SamplePlatformUploads, OnlyAStrictSingleFilePartIsTaken) {
  const std::string B = "XyZ";
  const std::string type = "multipart/form-data; boundary=" + B;
  // Frames one part between an opening and a closing delimiter. The headers come without a final
  // line break, because the four characters after them both end the last header line and form the
  // blank line before the content.
  const auto body = [&](const std::string& headers, const std::string& content) {
    return "\r\n--" + B + "\r\n" + headers + "\r\n\r\n" + content + "\r\n--" + B + "--\r\n";
  };
  const std::string good = "Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\nContent-Type: image/png";
  struct Case {
    std::string name;
    std::string path;
    std::string body;
    std::string contentType;
    int status;
  };
  // Each refused case departs from the well-formed request in one respect, so a wrong status
  // points at one rule. In "two parts", the line break that body() starts with ends the content
  // "A" and introduces the second delimiter. "too large" sends content one byte over
  // kUploadFileLimit.
  const std::vector<Case> cases = {
      {"well formed", kNewJobUpload, body(good, "PNG"), type, 200},
      {"no leading line break", kNewJobUpload, body(good, "PNG").substr(2), type, 200},
      {"not multipart", kNewJobUpload, body(good, "PNG"), "application/octet-stream", 400},
      {"no boundary", kNewJobUpload, body(good, "PNG"), "multipart/form-data", 400},
      {"another boundary", kNewJobUpload, body(good, "PNG"), "multipart/form-data; boundary=Other", 400},
      {"two parts", kNewJobUpload, "\r\n--" + B + "\r\n" + good + "\r\n\r\nA" + body(good, "B"), type, 400},
      {"no type line", kNewJobUpload,
       body("Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"", "PNG"), type, 400},
      {"another field", kNewJobUpload,
       body("Content-Disposition: form-data; name=\"role\"; filename=\"a.png\"\r\nContent-Type: image/png", "x"), type,
       400},
      {"a parameter after the name", kNewJobUpload,
       body("Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"; size=3\r\nContent-Type: image/png",
            "x"),
       type, 400},
      {"a bad type", kNewJobUpload,
       body("Content-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\nContent-Type: text", "x"), type, 400},
      {"a preamble", kNewJobUpload, "hello" + body(good, "PNG"), type, 400},
      {"bytes after the close", kNewJobUpload, body(good, "PNG") + "tail", type, 400},
      {"never closed", kNewJobUpload, "\r\n--" + B + "\r\n" + good + "\r\n\r\nPNG", type, 400},
      {"too large", kNewJobUpload, body(good, std::string(SampleUploads::kUploadFileLimit + 1, 'x')), type, 413},
      {"no such form", "/api/v2/northwind/field-service/form/No_Form/Photo/uploadfile", body(good, "PNG"), type, 404},
      {"no such app", "/api/v2/northwind/payroll/form/New_Job/Photo/uploadfile", body(good, "PNG"), type, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = post(c.path, c.body, c.contentType);
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, c.status) << reply->body;
    // With exceptions turned off, malformed JSON parses to a discarded value, which the is_object
    // check then reports along with the raw body.
    const auto json = nlohmann::json::parse(reply->body, nullptr, false);
    ASSERT_TRUE(json.is_object()) << reply->body;
    if (c.status == 200) {
      EXPECT_EQ(json["code"], 3000);
      EXPECT_EQ(json["data"]["filetype"], "image/png");
    } else {
      EXPECT_NE(json["code"], 3000);
    }
  }
}

TEST_F(SamplePlatformUploads, AWrongTokenIsRefusedBeforeTheBodyIsRead) {
  // The body has no delimiter at all, so a server that judged it first would answer 400; a 401
  // shows that the token is decided first.
  const auto reply = post(kNewJobUpload, std::string(100, 'x'), "multipart/form-data; boundary=X", "not-the-token");
  ASSERT_TRUE(reply) << httplib::to_string(reply.error());
  EXPECT_EQ(reply->status, 401);
  // The same refusal seen through the façade: the host now supplies the rejected token, and the
  // server's answer has to surface as invalidToken.
  host->setTokenAnswer({"not-the-token", std::nullopt});
  const auto failed = ::omcore::testing::deliver<FileUploadResponse>([&](auto done) {
    OMFormAPIService::upload(Data(10, 1), "a.png", FieldAccessPath::field("Photo"), newJob(), std::move(done));
  });
  EXPECT_EQ(failed.result.error(), std::optional(Error(CommonError::authError(AuthError::invalidToken))))
      << ::omcore::testing::describe(failed.result.error());
}

}  // namespace
}  // namespace omcore::tools
