// The submit service's requests and the submit reply parser, against the canned session.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/formservices/FormSubmitResponseParser.h"
#include "omcore/formservices/FormSubmitV2APIService.h"
#include "omcore/workflow/WorkFlowFollowUps.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowFixture.h"

namespace omcore {
namespace {

using testing::QueryList;
using P = FieldAccessPath;

// Follows "api/v2/<ws>/<app>/form/<form>" with workspace "acme", app "crm" and form "Deal", so the
// names of the fixture form have to agree with it.
constexpr const char* kSubmitFormPath = "/api/v2/acme/crm/form/Deal";
// The parser reads code 3000 as saved and takes "42" from "data" as the record id.
constexpr const char* kSavedReply = R"({"code":3000,"message":"Saved","data":{"ID":"42"}})";

// Rebuilds the fixture form under its own names, so its path stays the same, but with a single
// field, Title = "Pump", which the body checks rely on. The mode is set after construction and
// shows up in the requests as the number in "formAccessType", for example 3 for editForm.
Form submitForm(FormAccessType mode, std::optional<EnvironmentInfo> environment = std::nullopt) {
  const Form base = testing::workFlowForm();
  FormSettings settings;
  settings.environmentInfo = std::move(environment);
  Form form(base.workSpaceName, base.appLinkName, base.linkName(), {testing::workFlowText("Title", "Pump")},
            settings);
  form.formType = mode;
  return form;
}

// The two parameters drive separate behaviour: viewLinkName decides whether a submit ends with a
// "viewLinkName" item, and fetchedAll decides whether the parser hands an added record's row to
// the lookup store. "Parent", "Customer" and "U1" come back in the store test as the opening form,
// the field and the form's unique id.
LookUpAPIConfiguration submitLookup(std::optional<std::string> viewLinkName, bool fetchedAll = false) {
  return LookUpAPIConfiguration("crm", "crm", "Deal", FormAccessType::lookupForm,
                                FormInfo("Parent", "Parent", "crm", "acme", std::nullopt, std::nullopt),
                                FieldAccessPath::field("Customer"), std::move(viewLinkName), "U1",
                                LookUpAPIConfiguration::FieldInfo{fetchedAll}, {}, std::nullopt);
}

/// The query a request sent, less the language items every request ends with.
QueryList submitQuery(const testing::CannedRequest& request) {
  // Strips from the back only, so a language item in front of a submit's own items stays in the
  // list and makes the comparison fail.
  QueryList items = testing::queryItems(request);
  while (!items.empty() && (items.back().first == "om_language" || items.back().first == "om_locale")) {
    items.pop_back();
  }
  return items;
}

// Tests that need the canned server or the host's configuration use this fixture. Those that only
// parse a reply text are plain TESTs.
class FormSubmitTest : public testing::ServiceTest {};

// --- Requests --------------------------------------------------------------------------------

struct SubmitRequestCase {
  const char* name;
  // A factory instead of a finished service, because the constructor already builds the request:
  // it has to run in the row's own turn, after that row's session is installed.
  std::function<FormSubmitV2APIService()> make;
  std::string method;
  std::string path;
  // The expected items in the order they are sent, without the language items.
  QueryList query;
  /// The criteria of the body, when it has one.
  std::optional<std::string> criteria;
};

// Runs one submit per constructor form through the same checks. Two things differ in ways that are
// easy to miss: "recType" goes only with the single-record path, and the criteria depend on both
// the form type and the constructor used.
TEST_F(FormSubmitTest, EachSubmitGoesOutWithItsMethodPathQueryAndBody) {
  QueryList lookupItems;
  // The expected lookup items come from the builder itself, so the test fixes their place in the
  // query, not their content. The row without a report reuses them, which also requires the
  // builder's items to be the same with and without a view name.
  const Parameters lookupParameters = LookupParameterBuilder::getParameters(submitLookup("Rep"), false);
  for (const URLQueryItem& item : lookupParameters.queryItems()) {
    // An item without a value is expected as an item with empty text.
    lookupItems.emplace_back(item.name, item.value.value_or(""));
  }
  QueryList lookupWithView = lookupItems;
  // The comparison is ordered, so the access type has to follow the lookup's items and the view
  // name has to come last.
  lookupWithView.emplace_back("formAccessType", "5");
  lookupWithView.emplace_back("viewLinkName", "Rep");
  QueryList lookupWithoutView = lookupItems;
  lookupWithoutView.emplace_back("formAccessType", "5");
  // Through the single-record constructor an editForm sends the criteria "(ID == 42)" while a
  // liveForm sends none, although both PATCH the same path. The list constructor sends criteria
  // even for a liveForm.
  const std::vector<SubmitRequestCase> cases = {
      {"add", [] { return FormSubmitV2APIService(submitForm(FormAccessType::liveForm)); }, "POST", kSubmitFormPath,
       {{"formAccessType", "1"}}, std::nullopt},
      {"add from a report",
       [] { return FormSubmitV2APIService(submitForm(FormAccessType::viewAddForm), std::string("Rep")); }, "POST",
       kSubmitFormPath, {{"formAccessType", "2"}, {"viewLinkName", "Rep"}}, std::nullopt},
      {"add from a lookup with its report",
       [] { return FormSubmitV2APIService(submitForm(FormAccessType::lookupForm), submitLookup("Rep")); }, "POST",
       kSubmitFormPath, lookupWithView, std::nullopt},
      {"add from a lookup without a report",
       [] { return FormSubmitV2APIService(submitForm(FormAccessType::lookupForm), submitLookup(std::nullopt)); },
       "POST", kSubmitFormPath, lookupWithoutView, std::nullopt},
      {"edit a record",
       [] { return FormSubmitV2APIService(submitForm(FormAccessType::editForm), "42", "R"); }, "PATCH",
       "/api/v2/acme/crm/view/R/42", {{"formAccessType", "3"}, {"recType", "3"}}, "(ID == 42)"},
      {"a live form through the record initialiser",
       [] { return FormSubmitV2APIService(submitForm(FormAccessType::liveForm), "42", "R"); }, "PATCH",
       "/api/v2/acme/crm/view/R/42", {{"formAccessType", "1"}, {"recType", "1"}}, std::nullopt},
      {"one field of a record",
       [] { return FormSubmitV2APIService(submitForm(FormAccessType::editForm), "42", "R", "Title"); }, "PATCH",
       "/api/v2/acme/crm/view/R/42", {{"formAccessType", "3"}, {"recType", "3"}}, "(ID == 42)"},
      {"several records",
       [] {
         // The ids 7 and 8 become "(ID == 7|| ID == 8)": one pair of parentheses, joined by "|| "
         // without a space in front. The text is compared exactly, so a change of spacing fails
         // here.
         return FormSubmitV2APIService(submitForm(FormAccessType::bulkEditForm), std::vector<std::string>{"7", "8"},
                                       "R");
       },
       "PATCH", "/api/v2/acme/crm/view/R", {{"formAccessType", "4"}}, "(ID == 7|| ID == 8)"},
      {"one id of a list still goes to the report",
       [] {
         // A list of one is not turned into a single-record request: the id stays out of the path,
         // "recType" is absent, and the criteria are "(ID == 7)".
         return FormSubmitV2APIService(submitForm(FormAccessType::liveForm), std::vector<std::string>{"7"}, "R");
       },
       "PATCH", "/api/v2/acme/crm/view/R", {{"formAccessType", "1"}}, "(ID == 7)"},
  };
  for (const SubmitRequestCase& row : cases) {
    SCOPED_TRACE(row.name);
    // A new session for each row keeps the request count and the first request from carrying over
    // from the row before.
    server = testing::CannedSession::make();
    server->install();
    // A lost connection is not retried: a submit that may have arrived must not be sent twice.
    server->on(row.method, row.path, testing::CannedReply::failure(-1005));
    // The submit is bound to fail here, so the outcome is taken as a value; the request that was
    // recorded is what the row is about.
    const auto outcome = testing::settle(row.make().execute());
    EXPECT_FALSE(outcome.isSuccess());
    // Exactly one request shows that the lost connection led to no second attempt. It is an ASSERT
    // because the next line takes the first element, which an empty list does not have.
    ASSERT_EQ(server->requestCount(), 1U);
    const testing::CannedRequest request = server->requests().front();
    EXPECT_EQ(request.method, row.method);
    EXPECT_EQ(request.path, row.path);
    EXPECT_EQ(submitQuery(request), row.query);
    EXPECT_TRUE(request.header("Authorization").has_value());
    const JSON body = testing::bodyJSON(request);
    // Braced pairs whose first element is a text become a JSON object in nlohmann::json, so this
    // expects {"message":true,"tasks":true}.
    EXPECT_EQ(body["result"], (JSON{{"message", true}, {"tasks", true}}));
    EXPECT_EQ(body["data"]["Title"], "Pump");
    if (row.criteria) {
      EXPECT_EQ(body["criteria"], *row.criteria);
    } else {
      // Checks that the key itself is absent; an empty or null criteria value would fail too.
      EXPECT_FALSE(body.contains("criteria"));
    }
  }
}

// The form holds a second field, Notes, whose value must stay out of the body when only Title is
// named.
TEST_F(FormSubmitTest, OneFieldOfARecordSendsThatFieldAlone) {
  const Form base = testing::workFlowForm();
  Form form(base.workSpaceName, base.appLinkName, base.linkName(),
            {testing::workFlowText("Title", "Pump"), testing::workFlowText("Notes", "kept back")});
  form.formType = FormAccessType::editForm;
  reply("PATCH", "/api/v2/acme/crm/view/R/42", kSavedReply);
  EXPECT_TRUE(testing::settle(FormSubmitV2APIService(form, "42", "R", "Title").execute()).isSuccess());
  // Compares the whole "data" object, so one extra field is enough to fail.
  EXPECT_EQ(testing::bodyJSON(onlyRequest())["data"], (JSON{{"Title", "Pump"}}));
}

// Ids end up in the criteria text and in the path, so they have to be plain. The id "1) || (ID !=
// 0" put into "(ID == ...)" would read "(ID == 1) || (ID != 0)" and match other records, and "a/b"
// would add a path segment. An empty id or an empty list names no record at all.
TEST_F(FormSubmitTest, HostileOrMissingRecordIdsFailBeforeAnythingIsSent) {
  const Form edit = submitForm(FormAccessType::editForm);
  // The live form is tried as well because its single-record request has no criteria: there the id
  // matters only for the path, and it still has to be refused.
  const Form live = submitForm(FormAccessType::liveForm);
  // The factories capture both forms by reference, which holds because the forms outlive the
  // table.
  const std::vector<std::pair<const char*, std::function<FormSubmitV2APIService()>>> cases = {
      {"an expression", [&] { return FormSubmitV2APIService(edit, "1) || (ID != 0", "R"); }},
      {"a second segment", [&] { return FormSubmitV2APIService(edit, "a/b", "R"); }},
      {"a live form's second segment", [&] { return FormSubmitV2APIService(live, "a/b", "R"); }},
      {"empty", [&] { return FormSubmitV2APIService(edit, "", "R"); }},
      {"empty, one field", [&] { return FormSubmitV2APIService(edit, "", "R", "Title"); }},
      {"an expression, one field", [&] { return FormSubmitV2APIService(edit, "1) || (ID != 0", "R", "Title"); }},
      {"no ids", [&] { return FormSubmitV2APIService(live, std::vector<std::string>{}, "R"); }},
      {"an expression among ids",
       [&] { return FormSubmitV2APIService(live, std::vector<std::string>{"7", "1) || (ID != 0"}, "R"); }},
      {"an empty id among ids", [&] { return FormSubmitV2APIService(live, std::vector<std::string>{"7", ""}, "R"); }},
  };
  // Answers whatever arrives with a saved reply, so a request that did go out would fulfil the
  // promise and the row would fail for want of an error.
  server->onAnyRequest([](const testing::CannedRequest&) { return testing::Reply::json(200, kSavedReply); });
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const auto error = testing::awaitError(make().execute());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, Error(MintaraError::CommonError::requestError(MintaraError::RequestError::invalidRequest)));
  }
  // Counted once after the loop: the session is shared by the rows, so zero covers them all.
  EXPECT_EQ(server->requestCount(), 0U);
}

// Follows an offline submit from model to responses: two entries go out in one POST, and the
// reply's two results come back as two responses in the same order, one saved and one refused.
TEST_F(FormSubmitTest, OfflineEntriesGoInOneBulkBodyInTheFormsEnvironment) {
  OfflineSubmitModel model;
  // The environment sits on the model's form, and from there it has to reach the request as the
  // "environment" and "demo_user_id" headers.
  model.form = submitForm(FormAccessType::liveForm, EnvironmentInfo{Environment::stage, "u7"});
  model.formAccessType = FormAccessType::liveForm;
  model.formRecords = {{testing::workFlowText("Title", "one")}, {testing::workFlowText("Title", "two")}};
  // The record ids and locations run parallel to formRecords, with one element per entry, so the
  // three lists are kept at the same length.
  model.recordIDs = {"1", "2"};
  model.addedLocations = {std::nullopt, std::nullopt};
  reply("POST", kSubmitFormPath, R"({"result":[{"code":3000,"data":{"ID":"5"}},{"code":2001,"message":"No"}]})");
  const auto responses = testing::await(FormSubmitV2APIService(model).executeBulkSubmit());
  ASSERT_EQ(responses.size(), 2U);
  // The id is the "5" of the reply, not the "1" the model holds for that entry.
  EXPECT_EQ(responses[0].successResponse()->recordId, "5");
  EXPECT_EQ(responses[1].failureResponse()->message(), "No");
  const auto request = onlyRequest();
  EXPECT_EQ(submitQuery(request), (QueryList{{"formAccessType", "1"}}));
  EXPECT_EQ(request.header("environment"), "stage");
  EXPECT_EQ(request.header("demo_user_id"), "u7");
  const JSON body = testing::bodyJSON(request);
  // For a bulk body "data" is an array with one object per entry, where a single submit has one
  // object.
  EXPECT_EQ(body["data"], (JSON::array({JSON{{"Title", "one"}}, JSON{{"Title", "two"}}})));
}

TEST_F(FormSubmitTest, FeedbackGoesToTheConfiguredServerWithoutAuthorization) {
  // The last value is the feedback URL; the first is the platform's own server, which must not
  // receive this submit.
  host->setConfiguration(MintaraConfiguration{"https://platform.test", std::nullopt, std::nullopt, std::nullopt,
                                              "https://feedback.test"});
  // The reply is registered for the feedback host alone, so a submit sent to the platform host
  // would not find it.
  server->onServer("feedback.test", "POST", kSubmitFormPath, testing::Reply::json(200, kSavedReply));
  const auto saved = testing::await(
      FormSubmitV2APIService(FormSubmitV2APIService::feedbackForm, submitForm(FormAccessType::liveForm)).execute());
  EXPECT_TRUE(saved.isSuccess());
  const auto request = onlyRequest();
  EXPECT_EQ(request.host, "feedback.test");
  EXPECT_EQ(request.scheme, "https");
  // Only the first item is compared here, so this test says nothing about the items after it.
  EXPECT_EQ(submitQuery(request).front(), (std::pair<std::string, std::string>{"formAccessType", "1"}));
  EXPECT_FALSE(request.header("Authorization").has_value());
  // The feedback form carries no environment in this test, so the header is expected to be absent.
  EXPECT_FALSE(request.header("environment").has_value());
}

// The four servers fail for different reasons: none is configured, plain http is used for a host
// that is not loopback, the text is not a URL, and the scheme is not a web one. They share one
// error, invalidURL, which tells them apart from a refused record id.
TEST_F(FormSubmitTest, FeedbackWithoutAUsableServerFailsBeforeAnythingIsSent) {
  const std::vector<std::optional<std::string>> servers = {std::nullopt, "http://feedback.test", "not a url",
                                                           "ftp://feedback.test"};
  for (const auto& url : servers) {
    SCOPED_TRACE(url.value_or("none"));
    // Set before the service is made, since the constructor builds the request and with it the
    // build error.
    host->setConfiguration(MintaraConfiguration{"https://platform.test", std::nullopt, std::nullopt, std::nullopt, url});
    const auto error = testing::awaitError(
        FormSubmitV2APIService(FormSubmitV2APIService::feedbackForm, submitForm(FormAccessType::liveForm)).execute());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, Error(MintaraError::CommonError::requestError(MintaraError::RequestError::invalidURL)));
  }
  EXPECT_EQ(server->requestCount(), 0U);
}

// One saved and two refused entries count as a failure of the whole update. The message gives the
// count, 1 of 3, and the single entry's "Locked" does not appear in it.
TEST_F(FormSubmitTest, AnUpdateOfSeveralRecordsIsReducedToOneResponse) {
  reply("PATCH", "/api/v2/acme/crm/view/R",
        R"([{"code":3000,"data":{"ID":"7"}},{"code":2001,"message":"Locked"},{"code":2001}])");
  const auto response = testing::await(
      FormSubmitV2APIService(submitForm(FormAccessType::bulkEditForm), std::vector<std::string>{"7", "8", "9"}, "R")
          .execute());
  // Ends the test on a success, where there would be no failure response to read the message from.
  ASSERT_NE(response.failureResponse(), nullptr);
  EXPECT_EQ(response.failureResponse()->message(), "Out of the 3 records, 1 record has been successfully updated.");
}

// --- The reply parser ------------------------------------------------------------------------

FormSubmitResponseParser replyParser(std::optional<LookUpAPIConfiguration> lookup = std::nullopt) {
  // The form lets the parser resolve subform names and rows in error keys. The lookup context is
  // passed on only by the tests about storing an added row.
  return FormSubmitResponseParser(testing::workFlowForm(), std::move(lookup));
}

// Parses with a new parser and no lookup context, so no state passes from one call to the next.
SubmitResponse submitReplyOf(const std::string& body) { return replyParser().getSubmitResponse(dataFromString(body)); }

// The expected message is compared with the success or the failure side, depending on `saved`.
struct ReplyMessageCase {
  const char* name;
  std::string body;
  bool saved;
  std::optional<std::string> message;
};

// Covers how the outcome is chosen and where its message comes from. The two fallback texts differ
// in one letter and are not interchangeable: "An error Occurred" is for a reply of the wrong shape
// or an array in which nothing was saved, "An error occurred" for an object without a readable
// code.
TEST(FormSubmitResponseParser, ReadsTheOutcomeAndMessageOfEachReplyShape) {
  // Building blocks for the array rows: "[ok,no,no]" counts 1 of 3 and uses the singular "record
  // has", "[ok,ok,no]" counts 2 and uses "records have".
  const std::string ok = R"({"code":3000})";
  const std::string no = R"({"code":2001})";
  // For a refused reply the rows fix an order of precedence: alert messages joined by ", ", then
  // the last cancel_submit task, then the top-level message. An empty alert list falls through to
  // the tasks. Entities are decoded in a refusal's message and kept in a saved one. An array of
  // one object is read like the object itself.
  const std::vector<ReplyMessageCase> cases = {
      {"not JSON", "<html>", false, "An error Occurred"},
      {"an empty array", "[]", false, "An error Occurred"},
      {"a text", R"("saved")", false, "An error Occurred"},
      {"an array with a text", "[" + ok + R"(,"x"])", false, "An error Occurred"},
      {"no code", R"({"message":"Saved","tasks":{"openurl":{"url":"https://x.test"}}})", false, "An error occurred"},
      {"a code of another type", R"({"code":[3000],"message":"Saved"})", false, "An error occurred"},
      {"a code as text", R"({"code":"3000","message":"Saved"})", true, "Saved"},
      {"saved, entity kept", R"({"code":3000,"message":"Tom &amp; Ann"})", true, "Tom &amp; Ann"},
      {"refused, entity decoded", R"({"code":2001,"message":"Tom &amp; Ann"})", false, "Tom & Ann"},
      {"all updated", "[" + ok + "," + ok + "," + ok + "]", true, "Data Updated Successfully!"},
      {"one of three", "[" + ok + "," + no + "," + no + "]", false,
       "Out of the 3 records, 1 record has been successfully updated."},
      {"two of three", "[" + ok + "," + ok + "," + no + "]", false,
       "Out of the 3 records, 2 records have been successfully updated."},
      {"none of three", "[" + no + "," + no + "," + no + "]", false, "An error Occurred"},
      {"one object in an array", R"([{"code":2001,"message":"Only"}])", false, "Only"},
      {"alert messages", R"({"code":2001,"message":"m","error":[{"alert_message":["A","B"]}]})", false, "A, B"},
      {"empty alert messages walk the tasks",
       R"({"code":2001,"message":"m","error":[{"alert_message":[]},{"task":"cancel_submit","message":"Stop"}]})",
       false, "Stop"},
      {"the later cancel wins",
       R"({"code":2001,"error":[{"task":"cancel_submit","message":"One"},{},{"task":"cancel_submit","message":"Two"}]})",
       false, "Two"},
      {"no cancel keeps the message", R"({"code":2001,"message":"Top","error":[{"task":"other","message":"x"}]})",
       false, "Top"},
      {"a list of texts", R"({"code":2001,"message":"Top","error":["First","Second"]})", false, "First"},
      {"an empty list", R"({"code":2001,"message":"Top","error":[]})", false, "Top"},
  };
  for (const ReplyMessageCase& row : cases) {
    SCOPED_TRACE(row.name);
    const SubmitResponse response = submitReplyOf(row.body);
    // The outcome decides which of the two pointers is set, so a mismatch has to stop the test
    // before either is used.
    ASSERT_EQ(response.isSuccess(), row.saved);
    if (row.saved) {
      EXPECT_EQ(response.successResponse()->successMessage, row.message);
    } else {
      EXPECT_EQ(response.failureResponse()->message(), row.message);
    }
  }
}

// Walks through what a saved reply may carry besides its message, and where in the reply each part
// has to stand to be found.
TEST(FormSubmitResponseParser, ASavedReplyGivesItsRecordPaymentLinkAndLookupChoice) {
  const SubmitResponse plain = submitReplyOf(kSavedReply);
  ASSERT_TRUE(plain.isSuccess());
  EXPECT_EQ(plain.successResponse()->recordId, "42");
  EXPECT_EQ(plain.successResponse()->paymentURL, std::nullopt);
  EXPECT_EQ(plain.successResponse()->lookUpChoiceValue, std::nullopt);
  EXPECT_TRUE(plain.successResponse()->openURLTasks.empty());

  // 9007199254740993 is 2^53 + 1, which a double cannot hold: read as one it would turn into
  // 9007199254740992. The id has to be taken as an integer to keep its last digit.
  const SubmitResponse numbered = submitReplyOf(R"({"code":3000,"data":{"ID":9007199254740993}})");
  EXPECT_EQ(numbered.successResponse()->recordId, "9007199254740993");
  // A fractional number gives no record id, yet the reply still counts as saved.
  EXPECT_EQ(submitReplyOf(R"({"code":3000,"data":{"ID":1.5}})").successResponse()->recordId, std::nullopt);

  const SubmitResponse paid = submitReplyOf(R"({"code":3000,"payment_url":"https://pay.test/1","data":{"ID":"1"}})");
  EXPECT_EQ(paid.successResponse()->paymentURL, "https://pay.test/1");
  // The payment link is read at the top level only; the same key inside "data" is ignored.
  const SubmitResponse nested = submitReplyOf(R"({"code":3000,"data":{"ID":"1","payment_url":"https://pay.test/1"}})");
  EXPECT_EQ(nested.successResponse()->paymentURL, std::nullopt);

  // The lookup option pairs the record id with "combinedlookupvalue", both with their entities
  // decoded: "4&amp;2" becomes "4&2" and "A &lt; B" becomes "A < B".
  const SubmitResponse choice = submitReplyOf(R"({"code":3000,"data":{"ID":"4&amp;2","combinedlookupvalue":"A &lt; B"}})");
  EXPECT_EQ(choice.successResponse()->lookUpChoiceValue, Choice::undecoded("4&2", "A < B"));
  // The record id itself is handed on as the server sent it; only the lookup option is decoded.
  EXPECT_EQ(choice.successResponse()->recordId, "4&amp;2");
  // Without a record there is no option to offer.
  EXPECT_EQ(submitReplyOf(R"({"code":3000,"data":{"combinedlookupvalue":"A"}})").successResponse()->lookUpChoiceValue,
            std::nullopt);
}

// A lookup store that records the added rows it is given and ignores the other calls, so a test
// can check both how often the parser stored a row and with which values.
class RecordingAddedRecords final : public AdvancedLookupStore {
 public:
  void store(const Form&, const FieldAccessPath&, const std::vector<std::string>&, const std::vector<std::string>&,
             const std::vector<JSON>&) override {}
  void drop(const Form&, const FieldAccessPath&, const std::string&) override {}
  void storeAddedRecord(const FormInfo& openingForm, const std::string& formUniqueID, const FieldAccessPath& field,
                        const std::string& recordId, const std::vector<std::string>& columnNames,
                        const JSON& row) override {
    added.push_back({openingForm.linkName(), formUniqueID, field, recordId, columnNames, row});
  }
  // Holds copies of the arguments, since the call's references need not outlive the call. Of the
  // opening form only the link name is kept.
  struct Added {
    std::string form;
    std::string uniqueID;
    FieldAccessPath field;
    std::string recordId;
    std::vector<std::string> columns;
    JSON row;
  };
  std::vector<Added> added;
};

// A row is stored only when all conditions hold together: the reply is saved, there is a lookup
// context, that lookup fetched all its choices, and the column names are plain. Each later row of
// the table breaks one of them.
TEST(FormSubmitResponseParser, TheAddedRecordsRowIsKeptOnlyForALookupThatFetchedAllItsChoices) {
  // The keys of "individual_field_value" become column names, so they are checked before they
  // reach the store: "zip_2" passes, while the name with a quote and semicolons keeps its row from
  // being stored.
  const std::string body = R"({"code":3000,"data":{"ID":"42","individual_field_value":{"city":"Oslo","zip_2":"1"}}})";
  struct Case {
    const char* name;
    std::optional<LookUpAPIConfiguration> lookup;
    std::string body;
    std::size_t kept;
  };
  const std::vector<Case> cases = {
      {"all choices fetched", submitLookup(std::nullopt, true), body, 1},
      {"not all fetched", submitLookup(std::nullopt, false), body, 0},
      {"no lookup context", std::nullopt, body, 0},
      {"a column name that could be SQL", submitLookup(std::nullopt, true),
       R"({"code":3000,"data":{"ID":"42","individual_field_value":{"city\"; DROP TABLE x;--":"Oslo"}}})", 0},
      {"refused", submitLookup(std::nullopt, true),
       R"({"code":2001,"data":{"ID":"42","individual_field_value":{"city":"Oslo"}}})", 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A new store for each row, so the counts do not add up over the table.
    auto store = std::make_shared<RecordingAddedRecords>();
    installAdvancedLookupStore(store);
    (void)replyParser(row.lookup).getSubmitResponse(dataFromString(row.body));
    // Taken out before the first ASSERT: a failing ASSERT returns at once and would leave this
    // store installed for later tests. The local pointer keeps the recorded rows readable.
    installAdvancedLookupStore(nullptr);
    ASSERT_EQ(store->added.size(), row.kept);
    // Rows that expect nothing have no element 0 to look at.
    if (row.kept == 0) continue;
    // The row is filed under the form that opened the lookup, not under the submitted form "Deal".
    EXPECT_EQ(store->added[0].form, "Parent");
    EXPECT_EQ(store->added[0].uniqueID, "U1");
    EXPECT_EQ(store->added[0].field, P::field("Customer"));
    EXPECT_EQ(store->added[0].recordId, "42");
    EXPECT_EQ(store->added[0].columns, (std::vector<std::string>{"city", "zip_2"}));
    EXPECT_EQ(store->added[0].row, (JSON{{"city", "Oslo"}, {"zip_2", "1"}}));
  }
}

struct FieldErrorCase {
  std::string key;
  FieldAccessPath path;
};

// Row numbers in the keys count from 1, so "row_2" means the second row, r2. A key that does not
// lead to an existing subform row is not dropped: its whole text becomes a plain field path, and
// the error still reaches the caller.
TEST(FormSubmitResponseParser, FieldErrorKeysReachTheSubformRowTheyName) {
  // The form's subform Items has the rows r1 and r2.
  const std::vector<FieldErrorCase> cases = {
      {"Email", P::field("Email")},
      {"SF(Items).FD(t::row_2).SV(Qty)", P::subFormField("Items", "r2", "Qty")},
      {"SF(Items).FD(t::row_1).SV(Qty)", P::subFormField("Items", "r1", "Qty")},
      {"SF(Items).2).SV(Qty)", P::subFormField("Items", "r2", "Qty")},
      {"Items).FD(t::row_+2).Qty)", P::subFormField("Items", "r2", "Qty")},
      {"SF(Items).row_2).SV(Qty)", P::field("SF(Items).row_2).SV(Qty)")},
      {"SF(Items).FD(t::row_0).SV(Qty)", P::field("SF(Items).FD(t::row_0).SV(Qty)")},
      {"SF(Items).FD(t::row_3).SV(Qty)", P::field("SF(Items).FD(t::row_3).SV(Qty)")},
      {"SF(Items).FD(t::row_-1).SV(Qty)", P::field("SF(Items).FD(t::row_-1).SV(Qty)")},
      {"SF(Items).FD(t::row_99999999999999999999).SV(Qty)",
       P::field("SF(Items).FD(t::row_99999999999999999999).SV(Qty)")},
      {"SF(Items).FD(t::row_).SV(Qty)", P::field("SF(Items).FD(t::row_).SV(Qty)")},
      {"SF(Title).FD(t::row_1).SV(Qty)", P::field("SF(Title).FD(t::row_1).SV(Qty)")},
      {"SF(Ghost).FD(t::row_1).SV(Qty)", P::field("SF(Ghost).FD(t::row_1).SV(Qty)")},
      {"SF(Items).FD(t::row_1)", P::field("SF(Items).FD(t::row_1)")},
  };
  for (const FieldErrorCase& row : cases) {
    SCOPED_TRACE(row.key);
    const auto errors = replyParser().parseFieldError(JSON{{row.key, "Wrong"}});
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0], (FieldError{row.path, "Wrong"}));
  }
}

// Field errors come in two shapes: an object of field keys, where each text value is an error, and
// a list of field_alert tasks, where a task gives at most one.
TEST(FormSubmitResponseParser, FieldErrorsComeInDocumentOrderAndFieldAlertsKeepTheirFirst) {
  const SubmitResponse object =
      submitReplyOf(R"({"code":2001,"message":"Invalid entries","error":{"Zeta":"z","Email":"Enter a valid email","N":1}})");
  ASSERT_FALSE(object.isSuccess());
  EXPECT_EQ(object.failureResponse()->message(), "Invalid entries");
  // Zeta stays ahead of Email as in the reply, which a map sorted by key would reverse. N is left
  // out because its value is not a text.
  EXPECT_EQ(object.failureResponse()->fieldErrors(),
            (std::vector<FieldError>{{P::field("Zeta"), "z"}, {P::field("Email"), "Enter a valid email"}}));

  // The raw string needs the delimiter "json" because the key ending in SV(Qty) puts a parenthesis
  // right before a quote, which would close a plain raw string early.
  const SubmitResponse alerts = submitReplyOf(R"json({"code":2001,"error":[
      {"task":"field_alert","field_alert_values":{"Zeta":"first","Alpha":"second"}},
      {"task":"field_alert","field_alert_values":{"Beta":"b","Bad":1}},
      {"task":"field_alert","field_alert_values":{"SF(Items).FD(t::row_2).SV(Qty)":"q"}},
      {"task":"field_alert","field_alert_values":{}}]})json");
  // Zeta's task gives its first pair only, the task with the non-text value gives nothing, not
  // even Beta, and the empty one gives nothing either.
  EXPECT_EQ(alerts.failureResponse()->fieldErrors(),
            (std::vector<FieldError>{{P::field("Zeta"), "first"}, {P::subFormField("Items", "r2", "Qty"), "q"}}));
  // The field errors are as sent: their entities stay.
  EXPECT_EQ(submitReplyOf(R"({"code":2001,"error":{"A":"x &amp; y"}})").failureResponse()->fieldErrors()[0].errorMessage,
            "x &amp; y");
}

// The link's "type" picks the window, but a frame name takes precedence over it.
TEST(FormSubmitResponseParser, AnOpenURLTaskFollowsItsWindowOrFrame) {
  const SubmitResponse plain = submitReplyOf(
      R"({"code":3000,"tasks":{"openurl":{"url":"https://other.test/page","type":"same window"}}})");
  ASSERT_EQ(plain.successResponse()->openURLTasks.size(), 1U);
  EXPECT_EQ(plain.successResponse()->openURLTasks[0].originalString(), "https://other.test/page");
  EXPECT_EQ(plain.successResponse()->openURLTasks[0].windowType().kind(), WindowType::Case::sameWindow);

  // A refused reply carries its tasks too. "new window" gives way to the frame, and "embed-panel"
  // is reduced to the frame name "panel".
  const SubmitResponse framed = submitReplyOf(
      R"({"code":2001,"tasks":{"openurl":{"url":"https://other.test/p","type":"new window","iframe_name":"embed-panel"}}})");
  ASSERT_EQ(framed.failureResponse()->openURLTasks().size(), 1U);
  const OpenUrlTask& task = framed.failureResponse()->openURLTasks()[0];
  EXPECT_EQ(task.windowType().kind(), WindowType::Case::iframe);
  EXPECT_EQ(task.windowType().iframeName(), "panel");
  EXPECT_EQ(task.defaultWindowType(), std::nullopt);

  // A task without a URL yields nothing, and so do tasks given as an array instead of an object;
  // the reply stays a success in both cases.
  EXPECT_TRUE(submitReplyOf(R"({"code":3000,"tasks":{"openurl":{"type":"same window"}}})").successResponse()->openURLTasks.empty());
  EXPECT_TRUE(submitReplyOf(R"({"code":3000,"tasks":[{"openurl":{"url":"https://x.test"}}]})").successResponse()->openURLTasks.empty());
}

// Needs the fixture because reading an environment from a link depends on the configured platform
// server.
TEST_F(FormSubmitTest, AFramedOpenURLTaskKeepsTheLinksTargetAndNoEnvironment) {
  // The same host as in the link below, which makes it one of the platform's own links.
  host->setConfiguration(MintaraConfiguration{"https://platform.test", std::nullopt, std::nullopt});
  // A framed task keeps the link's texts and target, and no environment, even one the link names.
  const std::string staged = "https://platform.test/o/environment/stage/a/#Form:f";
  const SubmitResponse unframed =
      submitReplyOf(R"({"code":3000,"tasks":{"openurl":{"url":")" + staged + R"(","type":"new window"}}})");
  // Differs from the reply above only in "iframe_name", so any difference between the two tasks
  // comes from the frame.
  const SubmitResponse framedStaged = submitReplyOf(
      R"({"code":3000,"tasks":{"openurl":{"url":")" + staged + R"(","type":"new window","iframe_name":"p"}}})");
  // The references point into the two responses, which are named locals and so live to the end of
  // the test. at() throws when there is no task, where [] would read past the end.
  const OpenUrlTask& open = unframed.successResponse()->openURLTasks.at(0);
  const OpenUrlTask& inFrame = framedStaged.successResponse()->openURLTasks.at(0);
  ASSERT_TRUE(open.environmentInfo().has_value());
  EXPECT_EQ(open.environmentInfo()->environment, Environment::stage);
  EXPECT_EQ(inFrame.environmentInfo(), std::nullopt);
  // The framed task is measured against the unframed one, so the texts and target only have to
  // agree with each other here.
  EXPECT_EQ(inFrame.originalString(), open.originalString());
  EXPECT_EQ(inFrame.normalizedString(), open.normalizedString());
  EXPECT_EQ(inFrame.urlType().kind(), open.urlType().kind());
  EXPECT_EQ(inFrame.urlType().applicationInfo().applicationLinkName, open.urlType().applicationInfo().applicationLinkName);
  EXPECT_EQ(inFrame.windowType().kind(), WindowType::Case::iframe);
  EXPECT_EQ(inFrame.windowType().iframeName(), "p");
  EXPECT_FALSE(inFrame.isToRetainQuery());
}

// The bulk parser is stricter than the single one: it wants an object with a "result" array. An
// empty list means the reply confirmed nothing, which a caller has to keep apart from a refusal.
TEST(FormSubmitResponseParser, BulkRepliesGiveOneResponsePerEntryOrNone) {
  const auto parser = replyParser();
  const auto two = parser.parseBulkSubmit(
      dataFromString(R"({"result":[{"code":3000,"data":{"ID":"1"}},{"code":2001,"message":"No"}]})"));
  ASSERT_EQ(two.size(), 2U);
  EXPECT_TRUE(two[0].isSuccess());
  EXPECT_FALSE(two[1].isSuccess());
  EXPECT_TRUE(parser.parseBulkSubmit(dataFromString(R"({"code":3000})")).empty());
  // A code given as text is not accepted here, although getSubmitResponse reads "3000" as 3000.
  EXPECT_TRUE(parser.parseBulkSubmit(dataFromString(R"({"code":"2001"})")).empty());
  EXPECT_TRUE(parser.parseBulkSubmit(dataFromString("not json")).empty());
  // A top-level array gives nothing either, while getSubmitResponse accepts one.
  EXPECT_TRUE(parser.parseBulkSubmit(dataFromString(R"([{"code":3000}])")).empty());
  // A numeric refusal without "result" gives a single failure with the fixed text; the reply's own
  // message is not used.
  const auto refused = parser.parseBulkSubmit(dataFromString(R"({"code":2001,"message":"ignored"})"));
  ASSERT_EQ(refused.size(), 1U);
  EXPECT_EQ(refused[0].failureResponse()->message(), "An error occurred");
}

}  // namespace
}  // namespace omcore
