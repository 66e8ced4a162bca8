// The draft services' requests and replies, against the canned session.

#include "omcore/snapshot/DraftAPIServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "testing/DraftReplyFixture.h"
#include "testing/FieldFillFixture.h"
#include "testing/ServiceTest.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// Matches the names that draftsForm passes to Form by default: w, a and f. Change the two
// together, since the tests look up canned replies by this exact path.
constexpr const char* kDraftsPath = "/api/v2/w/a/form/f/drafts";

// Builds a form with the single field Title, already holding Pump, which is where the expected
// request bodies below get their content. A draftId turns a save into an update of that draft.
// draftsEnabled goes into both leading arguments of DraftInfo, so the two are on or off together.
Form draftsForm(std::optional<std::string> draftId = std::nullopt, bool draftsEnabled = true,
                std::string formName = "f") {
  FormSettings settings;
  settings.environmentInfo = EnvironmentInfo{Environment::stage, "u7"};
  Form form("w", "a", std::move(formName),
            {testing::filledWith(testing::made<SingleLineField>(FieldType::singleLine, "Title"),
                                 InputValues::textFieldValue("Pump"))},
            settings);
  form.draftInfo = DraftInfo(draftsEnabled, draftsEnabled, std::move(draftId));
  return form;
}

/// Sends the service's request and waits for its outcome; the outcome is dropped.
template <class Service>
void sendOnce(const Service& service) {
  (void)testing::settle(service.execute());
}

// The tests replace the inherited server inside their loops, so a row that fails can't leave
// replies or counts behind for the next one.
class DraftServicesTest : public testing::ServiceTest {};

TEST_F(DraftServicesTest, EachRequestGoesOutWithItsMethodPathBodyAndRetry) {
  // The send closure hides the service's type, so services with different result types fit in one
  // table. It builds the service only when called, after the row's session has been installed.
  struct Case {
    const char* name;
    std::function<void()> send;
    std::string method;
    std::string path;
    bool retried;
    bool hasBody;
  };
  // The draft id alone decides how a save travels: none gives POST to the list path, "7" gives
  // PATCH to drafts/7. The row with drafts switched off pins that the switch doesn't alter that
  // choice.
  const std::vector<Case> cases = {
      {"list", [] { sendOnce(DraftPreviewAPIService(draftsForm())); }, "GET", kDraftsPath, true, false},
      {"save new", [] { sendOnce(SaveFormInDraftAPIService(draftsForm())); }, "POST", kDraftsPath, false, true},
      {"save over a draft", [] { sendOnce(SaveFormInDraftAPIService(draftsForm("7"))); }, "PATCH",
       std::string(kDraftsPath) + "/7", false, true},
      {"save over a draft with drafts switched off",
       [] { sendOnce(SaveFormInDraftAPIService(draftsForm("7", false))); }, "PATCH", std::string(kDraftsPath) + "/7",
       false, true},
      {"fetch", [] { sendOnce(FetchSavedDraftAPIService(draftsForm(), 42)); }, "GET",
       std::string(kDraftsPath) + "/42", false, false},
      {"delete", [] { sendOnce(DeleteSingleDraftAPIService(draftsForm(), 42)); }, "DELETE",
       std::string(kDraftsPath) + "/42", false, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh session starts its request count at zero, which the exact counts below depend on.
    server = testing::CannedSession::make();
    server->install();
    // Only the list is sent a second time.
    server->on(row.method, row.path,
               testing::losingTheFirstConnection(testing::Reply::json(200, R"({"code":3000,"drafts":[]})")));
    // The canned body has the shape of a list reply for each row. That does no harm to the save,
    // fetch and delete rows, because sendOnce drops the outcome and only the request is examined.
    row.send();
    // The first connection is lost on purpose, so a retried request is seen twice and the others
    // once. Being an ASSERT, it also stops the test before front() is called on an empty list.
    ASSERT_EQ(server->requestCount(), row.retried ? 2U : 1U);
    // This is the first attempt. For the list, the second attempt is counted above but its content
    // isn't compared.
    const testing::CannedRequest request = server->requests().front();
    EXPECT_EQ(request.method, row.method);
    EXPECT_EQ(request.path, row.path);
    EXPECT_TRUE(testing::queryItems(request).empty());
    // An empty item list alone would also accept a target that ends in a bare question mark, so
    // the raw target is searched as well.
    EXPECT_EQ(request.target.find('?'), std::string::npos) << request.target;
    EXPECT_TRUE(request.header("Authorization").has_value());
    EXPECT_EQ(request.header("environment"), "stage");
    EXPECT_EQ(request.header("demo_user_id"), "u7");
    if (row.hasBody) {
      // The body is compared as text, so member order and the absence of white space are part of
      // the expectation. The end-to-end test compares the same body as parsed JSON instead.
      EXPECT_EQ(request.bodyString(), R"({"data":{"draft_content":{"Title":{"field_value":"Pump"}}}})");
      EXPECT_EQ(request.header("Content-Type"), "application/json");
    } else {
      EXPECT_TRUE(request.bodyString().empty());
    }
  }
}

TEST_F(DraftServicesTest, NamesStayInTheirSegmentsAndRefusedIdsSendNothing) {
  // The form is named x/y?z. Its slash must travel as %2F and its question mark as %3F; unescaped,
  // the first would add a path segment and the second would start a query.
  reply("GET", "/api/v2/w/a/form/x%2Fy%3Fz/drafts", R"({"code":3000,"drafts":[]})");
  EXPECT_TRUE(testing::settle(DraftPreviewAPIService(draftsForm(std::nullopt, true, "x/y?z")).execute()).resolve());
  ASSERT_EQ(server->requestCount(), 1U);

  // The promise parameter is generic because the list and the save yield different result types.
  // Comparing against a filled optional means that a success, which has no error, fails the check
  // too.
  const auto refused = [&](const char* name, auto promise, const Error& expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testing::settle(promise).error(), std::optional<Error>(expected));
  };
  const Error invalidURL(RequestError::invalidURL);
  const Error invalidRequest(CommonError::requestError(RequestError::invalidRequest));
  // The names . and .. hold no character that escaping would change, yet as whole path segments
  // they mean the current and the parent level. They are therefore expected to fail as invalidURL
  // instead of being sent.
  refused("a form named .", DraftPreviewAPIService(draftsForm(std::nullopt, true, ".")).execute(), invalidURL);
  refused("a save of a form named ..", SaveFormInDraftAPIService(draftsForm(std::nullopt, true, "..")).execute(),
          invalidURL);
  // A draft id has to be plain digits here: empty text, a path, a letter, a sign and a trailing
  // space are each refused. The expected error is invalidRequest, not the invalidURL of a bad form
  // name.
  for (const char* id : {"", "7/../8", "x", "-1", "7 "}) {
    refused(id, SaveFormInDraftAPIService(draftsForm(id)).execute(), invalidRequest);
  }
  // The one request counted is the list at the top of the test, so none of the refused calls
  // reached the session.
  EXPECT_EQ(server->requestCount(), 1U);
}

/// A compact text of a successful outcome, so that one table holds every service's replies.
std::string describe(const DraftPreview& preview) {
  // Two drafts would read as "drafts 5@d 6@e", and an empty list as the bare word "drafts", which
  // keeps a successful empty reply distinct from an error text.
  std::string text = "drafts";
  for (const auto& draft : preview.drafts) text += " " + std::to_string(draft.draftId) + "@" + draft.modifiedDate;
  return text;
}
std::string describe(const SaveDraftResponse& response) {
  // The pointer is null when the response isn't a success. The code after this branch then
  // dereferences the limit response without a check, relying on the response being one of the two.
  if (const auto* saved = response.successResponse()) {
    return "saved " + std::to_string(rawValue(saved->code)) + " " + saved->status;
  }
  const auto* refused = response.limitExceededResponse();
  return "limit " + std::to_string(rawValue(refused->code)) + " " + refused->message;
}
// The dump shows only what the response kept, so the member "extra" of one deletion reply must be
// missing from its expected text.
std::string describe(const SingleDraftDeletionResponse& response) { return response.encodedJSON().dump(); }

// The unqualified describe call picks the overload for T, so a new service needs its own describe
// before it can join the table. Failures get the prefix "error " to keep them apart from
// successes.
template <class T>
std::string outcomeText(const Result<T>& outcome) {
  if (const auto& value = outcome.resolve()) return describe(*value);
  return "error " + testing::describe(outcome.error());
}

TEST_F(DraftServicesTest, RepliesAreReadByTheirCodeAndShape) {
  enum class Kind { list, save, remove };
  struct Case {
    Kind kind;
    const char* body;
    std::string expected;
  };
  // Expected errors are rendered by the same testing::describe that outcomeText uses, so the table
  // doesn't depend on how an error is worded.
  const std::string invalidJSON = "error " + testing::describe(std::optional<Error>(ResponseError::invalidJSON));
  const auto refusal = [](const char* text) {
    return "error " + testing::describe(std::optional<Error>(FormError::errorMessage(text)));
  };
  // The code selects the outcome and the texts stand in for each other. A save with 9130 takes
  // message, or status when there is no message; with 3000 it is the other way round; with neither
  // text the reply is invalidJSON. An unlisted code such as 1234 becomes a form error carrying the
  // text. A deletion differs: code 9000 is still a normal response as long as status is a text.
  const std::vector<Case> cases = {
      {Kind::save, R"({"code":9130,"message":"Draft limit reached"})", "limit 9130 Draft limit reached"},
      {Kind::save, R"({"code":9131,"message":"Try later"})", "limit 9131 Try later"},
      {Kind::save, R"({"code":3000,"status":"Saved"})", "saved 3000 Saved"},
      {Kind::save, R"({"code":3000.0,"status":"Saved","message":"ignored"})", "saved 3000 Saved"},
      // A refusal shows the server's message, a saved draft its status.
      {Kind::save, R"({"code":9130,"status":"failure","message":"Draft limit reached"})",
       "limit 9130 Draft limit reached"},
      {Kind::save, R"({"code":9131,"message":"Try later","status":"failure"})", "limit 9131 Try later"},
      {Kind::save, R"({"code":9130,"status":"failure"})", "limit 9130 failure"},
      {Kind::save, R"({"code":3000,"message":"Kept"})", "saved 3000 Kept"},
      {Kind::save, R"({"code":1234,"status":"odd"})", refusal("odd")},
      {Kind::save, R"({"code":1234,"status":"failure","message":"Form closed"})", refusal("Form closed")},
      {Kind::save, R"({"code":"3000","status":"Saved"})", invalidJSON},
      {Kind::save, R"({"code":3000})", invalidJSON},
      {Kind::save, R"([])", invalidJSON},
      {Kind::save, R"(<html>)", invalidJSON},
      {Kind::list, R"({"code":3000,"drafts":[]})", "drafts"},
      {Kind::list,
       R"({"code":3000,"drafts":[{"draft_id":5,"modified_date":"2026-03-05","content":[{"a":"b"}],"x":1}]})",
       "drafts 5@2026-03-05"},
      {Kind::list, R"({"code":3000,"drafts":[{"draft_id":5,"content":[]}]})", invalidJSON},
      {Kind::list, R"({"code":3000,"drafts":[{"draft_id":"5","modified_date":"d","content":[]}]})", invalidJSON},
      {Kind::list, R"({"code":3000,"drafts":[{"draft_id":5,"modified_date":"d","content":[{"a":1}]}]})",
       invalidJSON},
      {Kind::list, R"({"code":3000})", invalidJSON},
      {Kind::list, R"({"code":9000,"message":"x"})", refusal("x")},
      {Kind::list, R"({"code":9000})", invalidJSON},
      {Kind::remove, R"({"code":3000,"status":"success","extra":1})", R"({"code":3000,"status":"success"})"},
      {Kind::remove, R"({"code":9000,"status":"gone"})", R"({"code":9000,"status":"gone"})"},
      {Kind::remove, R"({"code":3000})", invalidJSON},
      {Kind::remove, R"({"Code":3000,"Status":"success"})", invalidJSON},
      {Kind::remove, R"({"code":3000,"status":null})", invalidJSON},
      {Kind::remove, R"(null)", invalidJSON},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.body);
    server = testing::CannedSession::make();
    server->install();
    // Any request gets the row's body with status 200, so the outcome depends on the body alone.
    // The lambda keeps its own copy of the text.
    server->onAnyRequest([body = std::string(row.body)](const testing::CannedRequest&) -> testing::CannedReply {
      return testing::Reply::text(200, body);
    });
    std::string outcome;
    switch (row.kind) {
      case Kind::list: outcome = outcomeText(testing::settle(DraftPreviewAPIService(draftsForm()).execute())); break;
      case Kind::save: outcome = outcomeText(testing::settle(SaveFormInDraftAPIService(draftsForm()).execute())); break;
      case Kind::remove:
        outcome = outcomeText(testing::settle(DeleteSingleDraftAPIService(draftsForm(), 1).execute()));
        break;
    }
    EXPECT_EQ(outcome, row.expected);
  }
}

// Uses plain TEST because these conversions work on JSON values and need no canned session.
TEST(DraftRepliesJSON, TheLimitAndItsCodeReadTheirJSON) {
  struct Case {
    const char* json;
    std::optional<DraftLimitExceededResponse> expected;  // none: invalidJSON
  };
  // A whole number written as 9131.0 is accepted, while 9130.5, the text "9130" and true are not.
  // The code must also be a known one: 1234 is refused although it is an integer. An empty message
  // is kept, but null doesn't count as a text.
  const std::vector<Case> cases = {
      {R"({"code":9130,"message":"Draft limit reached"})",
       DraftLimitExceededResponse{DraftResponseStatusCode::limitExceeded, "Draft limit reached"}},
      {R"({"code":9131.0,"message":"m","extra":[]})", DraftLimitExceededResponse{DraftResponseStatusCode::unknown, "m"}},
      {R"({"code":3000,"message":""})", DraftLimitExceededResponse{DraftResponseStatusCode::savedSuccessfully, ""}},
      {R"({"code":1234,"message":"m"})", std::nullopt},
      {R"({"code":"9130","message":"m"})", std::nullopt},
      {R"({"code":true,"message":"m"})", std::nullopt},
      {R"({"code":9130.5,"message":"m"})", std::nullopt},
      {R"({"code":9130})", std::nullopt},
      {R"({"message":"m"})", std::nullopt},
      {R"({"code":9130,"message":null})", std::nullopt},
      {R"([9130,"m"])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const JSON json = JSON::parse(c.json);
    // Rows without an expected value must throw, so there is nothing to compare or write back and
    // the loop moves on.
    if (!c.expected) {
      EXPECT_EQ(testing::thrownError([&] { (void)DraftLimitExceededResponse::fromEncodedJSON(json); }),
                std::optional<Error>(ResponseError::invalidJSON));
      continue;
    }
    const auto read = DraftLimitExceededResponse::fromEncodedJSON(json);
    EXPECT_EQ(read, *c.expected);
    // What it writes reads back as itself.
    EXPECT_EQ(DraftLimitExceededResponse::fromEncodedJSON(read.encodedJSON()), read);
  }
  EXPECT_EQ(draftResponseStatusCodeFromEncodedJSON(JSON(9130)), DraftResponseStatusCode::limitExceeded);
  EXPECT_EQ(draftResponseStatusCodeFromEncodedJSON(JSON(3000.0)), DraftResponseStatusCode::savedSuccessfully);
  // 9132 is a well-formed integer next to the known 9131, which shows that codes are matched one
  // by one and not by range. The other values have the wrong JSON type, including a list that
  // holds a valid code.
  for (const JSON& value : {JSON(9132), JSON("3000"), JSON(nullptr), JSON(true), JSON::array({3000})}) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(testing::thrownError([&] { (void)draftResponseStatusCodeFromEncodedJSON(value); }),
              std::optional<Error>(ResponseError::invalidJSON));
  }
}

// Covers the three ways a fetch can end: a restored form, a reply that is no object, and a refusal
// whose message reaches the caller. They follow the checks at the start of DraftParser::restore.
TEST_F(DraftServicesTest, AFetchedDraftIsRestoredOntoTheForm) {
  const Form form = testing::draftFixtureForm();
  reply("GET", "/api/v2/acme/orders/form/Order/drafts/3",
        testing::draftReply(R"({"Title": {"field_value": "Pump"}})"));
  const auto restored = testing::settle(FetchSavedDraftAPIService(form, 3).execute());
  // The result is dereferenced below, so a failed fetch has to end the test here, with its error
  // printed.
  ASSERT_TRUE(restored.resolve()) << testing::describe(restored.error());
  const auto title = restored.resolve()->alteredForm.getField("Title");
  ASSERT_TRUE(title);
  EXPECT_EQ(getValue(*title), InputValues::textFieldValue("Pump"));

  reply("GET", "/api/v2/acme/orders/form/Order/drafts/4", "[1]");
  EXPECT_EQ(testing::settle(FetchSavedDraftAPIService(form, 4).execute()).error(),
            std::optional<Error>(ResponseError::invalidJSON));
  reply("GET", "/api/v2/acme/orders/form/Order/drafts/5", R"({"code":2900,"message":"Draft not found"})");
  EXPECT_EQ(testing::settle(FetchSavedDraftAPIService(form, 5).execute()).error(),
            std::optional<Error>(FormError::errorMessage("Draft not found")));
}

// Over the wire: what really travels to a server on 127.0.0.1, over HTTP and HTTPS.
class DraftServicesOnTheWire : public testing::EndToEndTest {};
// The tests of this suite are parameterised, so each runs once for every scheme instantiated here.
OMCORE_END_TO_END_SCHEMES(DraftServicesOnTheWire);

TEST_P(DraftServicesOnTheWire, SaveUpdateAndDeleteReachTheirDrafts) {
  reply("POST", kDraftsPath, R"({"code":3000,"status":"success"})");
  reply("PATCH", std::string(kDraftsPath) + "/7", R"({"code":9130,"message":"Draft limit reached"})");
  reply("DELETE", std::string(kDraftsPath) + "/42", R"({"code":3000,"status":"success"})");

  // Each call is settled before the next one starts. The checks by index further down rely on this
  // order: save, update, delete.
  EXPECT_EQ(testing::settle(SaveFormInDraftAPIService(draftsForm()).execute()).resolve(),
            SaveDraftResponse::success({DraftResponseStatusCode::savedSuccessfully, "success"}));
  EXPECT_EQ(testing::settle(SaveFormInDraftAPIService(draftsForm("7")).execute()).resolve(),
            SaveDraftResponse::limitExceeded({DraftResponseStatusCode::limitExceeded, "Draft limit reached"}));
  // The extra parentheses keep the comma inside the braces from being taken as a separator of
  // macro arguments.
  EXPECT_EQ(testing::settle(DeleteSingleDraftAPIService(draftsForm(), 42).execute()).resolve(),
            (SingleDraftDeletionResponse{3000, "success"}));

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 3U);
  for (const auto& request : requests) {
    // Requires that there is no query at all, which is stricter than an empty one.
    EXPECT_FALSE(request.rawQuery.has_value()) << request.target;
    EXPECT_EQ(request.header("environment"), "stage");
  }
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(testing::bodyJSON(requests[0]), JSON::parse(R"({"data":{"draft_content":{"Title":{"field_value":"Pump"}}}})"));
  EXPECT_EQ(requests[1].method, "PATCH");
  EXPECT_EQ(requests[1].path, std::string(kDraftsPath) + "/7");
  EXPECT_EQ(requests[2].method, "DELETE");
  EXPECT_TRUE(requests[2].bodyString().empty());
}

}  // namespace
}  // namespace omcore
