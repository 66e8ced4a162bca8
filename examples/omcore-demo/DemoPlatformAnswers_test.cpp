// The demo against a platform that answers a few requests otherwise than the sample platform does:
// a record it will not open, a report it cannot serve, an update it saved in part, a refusal with a
// page to open. Those few are answered here; every other request goes on to the sample platform.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "examples/omcore-demo/DemoCommands.h"
#include "examples/omcore-demo/DemoTestRun.h"
#include "testing/FakePlatformServer.h"
#include "testing/TempDir.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::demo {
namespace {

using ::omcore::testing::FakePlatformServer;
using ::omcore::testing::RecordedRequest;
using ::omcore::testing::Reply;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

/// The sample platform behind a stand-in on plain HTTP: `answer` answers the requests it picks,
/// and every other request is passed on to the sample platform as it came.
class PlatformInFront {
 public:
  using Answer = std::function<std::optional<Reply>(const RecordedRequest&)>;

  explicit PlatformInFront(Answer answer) {
    sample_.start();
    front_.onAnyRequest([this, answer = std::move(answer)](const RecordedRequest& request) {
      if (auto reply = answer(request)) return *reply;
      return passOn(request);
    });
  }

  std::string url() const { return front_.baseURL(); }

 private:
  Reply passOn(const RecordedRequest& request) const {
    httplib::SSLClient client("127.0.0.1", sample_.port());
    client.set_ca_cert_path(sample_.caCertificatePath().string().c_str());
    client.set_url_encode(false);  // the target as the library encoded it
    httplib::Request passed;
    passed.method = request.method;
    passed.path = request.target;
    for (const auto& [name, value] : request.headers) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "host" || lower == "content-length" || lower == "connection" || lower == "accept-encoding" ||
          lower == "transfer-encoding") {
        continue;
      }
      passed.headers.emplace(name, value);
    }
    passed.body = request.bodyString();
    const httplib::Result answered = client.send(passed);
    if (!answered) return Reply::text(502, "the sample platform did not answer");
    return Reply::text(answered->status, answered->body,
                       {{"Content-Type", answered->get_header_value("Content-Type")}});
  }

  tools::SamplePlatformServer sample_;
  FakePlatformServer front_;  // after the sample platform: it stops first
};

DemoRun runAgainst(const std::string& server, std::vector<std::string> arguments) {
  const ::omcore::testing::TempDir data("omcore-demo-answers");
  arguments.insert(arguments.end(), {"--server", server, "--data-dir", data.path().string(), "--timeout", "30"});
  return runDemoCaptured(arguments);
}

bool asksFor(const RecordedRequest& request, const std::string& pathPart) {
  return request.path.find(pathPart) != std::string::npos;
}

/// A report that cannot be read, in each way a server fails: the look-up that follows a form that
/// did not open meets it.
const std::vector<std::pair<std::string, Reply>> kUnreadableReports = {
    {"a closed connection", Reply::drop()},
    {"a 503 page", Reply::text(503, "<html><body>Service Unavailable</body></html>", {{"Content-Type", "text/html"}})},
    {"a 404", Reply::json(404, R"({"code":2900,"message":"No such endpoint"})")},
};

// A form for a record that does not open, and a report that cannot be read when the demo asks
// whether it holds the record: the form's own error is the failure, not the look-up's.
TEST(DemoRecordLookUp, AFailedLookUpLeavesTheFormsOwnError) {
  const std::vector<std::vector<std::string>> commands = {
      {"form", "northwind", "field-service", "New_Job", "--report", "All_Jobs", "--record", "4100001"},
      {"choices", "northwind", "field-service", "New_Job", "Region", "--report", "All_Jobs", "--record", "4100001"},
      {"record-media", "northwind", "field-service", "Visit_Photo", "Visit_Photos", "4700001", "Photo"},
  };
  for (const auto& [how, unreadable] : kUnreadableReports) {
    PlatformInFront platform([unreadable = unreadable](const RecordedRequest& request) -> std::optional<Reply> {
      if (asksFor(request, "/meta") && request.rawQuery && request.rawQuery->find("formAccessType=3") != std::string::npos) {
        return Reply::json(200, R"({"code":2942,"message":"Record locked"})");
      }
      if (asksFor(request, "/viewrecords")) return unreadable;
      return std::nullopt;
    });
    for (const auto& command : commands) {
      const std::string label = how + ": " + ::testing::PrintToString(command);
      const DemoRun run = runAgainst(platform.url(), command);
      EXPECT_EQ(run.status, exitRequestFailed) << label << "\n" << run.err;
      EXPECT_THAT(run.err, AllOf(HasSubstr("Record locked"), Not(HasSubstr("no record")), Not(HasSubstr("URLError")),
                                 Not(HasSubstr("invalidJSON")), Not(HasSubstr("valueNotFound")),
                                 Not(HasSubstr("HTTP 404"))))
          << label;
    }
  }
}

// An empty comment thread is told from a record that is not there by the same look-up: when the
// look-up fails, the thread the platform answered stands.
TEST(DemoRecordLookUp, AFailedLookUpLeavesAnEmptyThreadAsAnswered) {
  for (const auto& [how, unreadable] : kUnreadableReports) {
    PlatformInFront platform([unreadable = unreadable](const RecordedRequest& request) -> std::optional<Reply> {
      if (asksFor(request, "/view/All_Jobs/viewrecords")) return unreadable;
      return std::nullopt;
    });
    const DemoRun run = runAgainst(platform.url(), {"comments", "northwind", "field-service", "All_Jobs", "4100003"});
    EXPECT_EQ(run.status, exitSuccess) << how << "\n" << run.err;
    EXPECT_THAT(run.out, HasSubstr("Comments on All_Jobs 4100003 (0 in all)\n")) << how;
    EXPECT_THAT(run.out, HasSubstr("  none\n")) << how;
  }
}

constexpr const char* kRefusedWithAPage =
    R"({"code":2001,"message":"Some fields need a value","error":{"Title":"Enter a value for Title"},)"
    R"("tasks":{"openurl":{"url":"https://help.test/titles","type":"new window"}}})";

// A refused submit is a failure: on the error stream with its field errors and the pages its reply
// asks to open, in text and in JSON; the output stream holds no answer.
TEST(DemoSubmits, ARefusalIsAFailureWithItsFieldErrorsAndPages) {
  PlatformInFront platform([](const RecordedRequest& request) -> std::optional<Reply> {
    if (request.method == "POST" && request.path == "/api/v2/northwind/field-service/form/New_Job") {
      return Reply::json(200, kRefusedWithAPage);
    }
    return std::nullopt;
  });
  const std::vector<std::string> submit = {"form", "northwind", "field-service", "New_Job", "--submit"};

  const DemoRun text = runAgainst(platform.url(), submit);
  EXPECT_EQ(text.status, exitUnexpectedAnswer) << text.err;
  EXPECT_THAT(text.err, HasSubstr("omcore-demo: form --submit: the platform refused it: Some fields need a value\n"
                                  "  Title: Enter a value for Title\n"
                                  "  open {\"url\":\"https://help.test/titles\",\"window\":\"newWindow\"}\n"));
  EXPECT_THAT(text.out, AllOf(Not(HasSubstr("Refused")), Not(HasSubstr("Enter a value")), Not(HasSubstr("help.test"))));

  std::vector<std::string> asJSON = submit;
  asJSON.push_back("--json");
  const DemoRun json = runAgainst(platform.url(), asJSON);
  EXPECT_EQ(json.status, exitUnexpectedAnswer) << json.err;
  EXPECT_EQ(json.out, "");
  const auto error = nlohmann::ordered_json::parse(json.err, nullptr, false);
  ASSERT_TRUE(error.is_object() && error.contains("error")) << json.err;
  EXPECT_EQ(error["error"]["fieldErrors"],
            nlohmann::ordered_json::parse(R"([{"path":"Title","message":"Enter a value for Title"}])"));
  EXPECT_EQ(error["error"]["openURL"],
            nlohmann::ordered_json::parse(R"([{"url":"https://help.test/titles","window":"newWindow"}])"));
}

// A button's function that answers an error and a draft the platform does not keep are refusals
// too: each is a failure said on the error stream, beside what the platform answered.
TEST(DemoSubmits, ARefusedActionIsAFailureOnTheErrorStream) {
  struct Case {
    std::string method;
    std::string pathEnd;
    std::string reply;
    std::vector<std::string> command;
    std::string said;
  };
  const Case cases[] = {
      {"POST", "/page/Job_Board/pageNewBtnAction", R"({"errorMsg":"The crew list is locked"})",
       {"page-button", "northwind", "field-service", "Job_Board", "refresh"},
       "omcore-demo: page-button: the function of button refresh answered an error: The crew list is locked\n"},
      {"POST", "/form/New_Job/drafts", R"({"code":9130,"message":"Draft limit reached"})",
       {"draft", "northwind", "field-service", "New_Job", "--set", "Hours=3"},
       "omcore-demo: draft: the platform did not save it: Draft limit reached\n"},
  };
  for (const auto& c : cases) {
    PlatformInFront platform([&c](const RecordedRequest& request) -> std::optional<Reply> {
      const bool picked = request.method == c.method && request.path.size() >= c.pathEnd.size() &&
                          request.path.compare(request.path.size() - c.pathEnd.size(), c.pathEnd.size(), c.pathEnd) == 0;
      if (picked) return Reply::json(200, c.reply);
      return std::nullopt;
    });
    const DemoRun run = runAgainst(platform.url(), c.command);
    const std::string label = ::testing::PrintToString(c.command);
    EXPECT_EQ(run.status, exitUnexpectedAnswer) << label << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.said)) << label;
  }
}

// An update of several records answers per record; saved in part is neither done nor refused.
TEST(DemoSubmits, AnUpdateOfSeveralRecordsSavedInPartSaysSo) {
  struct Case {
    std::string replies;  // the platform's answer to the update, one object per record
    int status;
    std::string said;
  };
  const std::string saved = R"({"code":3000,"message":"Job saved","data":{"ID":"4100001"}})";
  const std::string locked = R"({"code":2001,"message":"Record locked"})";
  const Case cases[] = {
      {"[" + saved + "," + locked + "," + saved + "]", exitPartlyDone,
       "form --submit: the platform saved some of the records, not all: Out of the 3 records, 2 records have been "
       "successfully updated."},
      {"[" + saved + "," + locked + "," + locked + "]", exitPartlyDone,
       "form --submit: the platform saved some of the records, not all: Out of the 3 records, 1 record has been "
       "successfully updated."},
      // None saved is a refusal; all saved is done.
      {"[" + locked + "," + locked + "," + locked + "]", exitUnexpectedAnswer, "form --submit: the platform refused it"},
      {"[" + saved + "," + saved + "," + saved + "]", exitSuccess, ""},
  };
  for (const auto& c : cases) {
    PlatformInFront platform([replies = c.replies](const RecordedRequest& request) -> std::optional<Reply> {
      if (request.method == "PATCH" && request.path == "/api/v2/northwind/field-service/view/All_Jobs") {
        return Reply::json(200, replies);
      }
      return std::nullopt;
    });
    for (const bool json : {false, true}) {
      std::vector<std::string> command = {"form",        "northwind", "field-service",           "New_Job",
                                          "--report",    "All_Jobs",  "--bulk-edit",             "4100001,4100002,4100003",
                                          "--set",       "Title=Pump", "--submit"};
      if (json) command.push_back("--json");
      const DemoRun run = runAgainst(platform.url(), command);
      const std::string label = c.replies + (json ? " --json" : "");
      EXPECT_EQ(run.status, c.status) << label << "\n" << run.err;
      if (c.status == exitSuccess) {
        EXPECT_THAT(run.err, Not(HasSubstr("omcore-demo:"))) << label;
        EXPECT_THAT(run.out, HasSubstr(json ? "\"saved\": true" : "Saved: Data Updated Successfully!")) << label;
        continue;
      }
      if (json) {
        const auto error = nlohmann::ordered_json::parse(run.err, nullptr, false);
        ASSERT_TRUE(error.is_object() && error.contains("error")) << label << "\n" << run.err;
        EXPECT_THAT(error["error"]["message"].get<std::string>(), HasSubstr(c.said)) << label;
        EXPECT_EQ(error["error"]["status"], c.status) << label;
        EXPECT_EQ(run.out, "") << label;
      } else {
        EXPECT_THAT(run.err, HasSubstr("omcore-demo: " + c.said)) << label;
        EXPECT_THAT(run.out, Not(HasSubstr("Saved"))) << label;
      }
    }
  }
}

// Plain http to a platform that speaks HTTPS: the server closes the connection without a reply, and
// the advice under the failure says that it may speak HTTPS, with the address to give instead.
TEST(DemoServerScheme, PlainHTTPToAnHTTPSPlatformSaysItMaySpeakHTTPS) {
  tools::SamplePlatformServer platform;
  platform.start();
  const DemoRun run = runAgainst("http://127.0.0.1:" + std::to_string(platform.port()), {"workspaces"});
  EXPECT_EQ(run.status, exitRequestFailed) << run.err;
  EXPECT_THAT(run.err, HasSubstr("workspaces failed: omcore::URLError"));
  EXPECT_THAT(run.err, HasSubstr("  what you can do: the server closed the connection without a reply: it may speak "
                                   "HTTPS; give --server as " + platform.baseURL() + "\n"));
}

}  // namespace
}  // namespace omcore::demo
