// The form-definition services, their shared reply check and open flow, and the on-load request,
// against the canned session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/formservices/AddFormMetaAPIService.h"
#include "omcore/formservices/BulkEditFormMetaAPIService.h"
#include "omcore/formservices/EditFormMetaAPIService.h"
#include "omcore/formservices/FormDefinitionReply.h"
#include "omcore/formservices/ViewAddFormMetaAPIService.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/workflow/FormOnLoadAPIService.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using testing::QueryList;
using ::testing::ElementsAre;

// The workspace and app in both paths match those given by formServicesInfo() and
// formServicesReport(). Canned replies are registered by path, so they answer the services only
// while these agree.
constexpr const char* kFormPath = "/api/v2/ws2/app2/form/F/meta";
constexpr const char* kOnLoadPath = "/api/v2/ws2/app2/form/F/onload";

// A form with a status choice and a note; `extra` adds meta keys (on-load, rules).
std::string formServicesMeta(const std::string& extra = "") {
  // The extra text is spliced in right after "display_name", inside the "meta" object, so it has
  // to begin with a comma and end without one. Rules and the on-load key can therefore be joined
  // in one argument.
  return R"({"code":3000,"meta":{"link_name":"F","display_name":"F")" + extra +
         R"(,"field_layout":[{"type":28,"link_name":"S","fields":[
           {"type":1,"link_name":"Title","display_name":"Title"},
           {"type":12,"link_name":"Status","display_name":"Status","initial":"open",
            "choices":[{"key":"open","value":"Open"},{"key":"done","value":"Done"}]},
           {"type":2,"link_name":"Notes","display_name":"Notes"}]}]}})";
}

// Hides Notes while Status is open (the initial value), so the rule pass always has a task.
constexpr const char* kFormServicesRules =
    R"(,"rules":[{"condition":"Status == \"open\"","execute_on":3,"condition_fields":["Status"],
        "tasks":[{"task_type":1,"task_config":{"FIELDS":["Notes"]}}]}])";
constexpr const char* kFormServicesOnLoad = R"(,"has_on_load":true)";
// The script writes a Title that no form definition here contains, so finding "From the script" in
// the opened form proves that the script's tasks were applied.
constexpr const char* kFormServicesScript =
    R"({"code":3000,"tasks":[{"task":"set_variable","field_name":"Title","field_value":"From the script"}]})";

std::shared_ptr<FormInfo> formServicesInfo(std::string linkName = "F",
                                           std::optional<std::string> encodedQuery = std::nullopt) {
  std::optional<ComponentOpenUrlInfo> openURL;
  if (encodedQuery) openURL = ComponentOpenUrlInfo(std::nullopt, std::nullopt, std::nullopt, encodedQuery, false);
  return std::make_shared<FormInfo>(std::move(linkName), "Form", "app2", "ws2", openURL, std::nullopt);
}

/// The query a request sent, less the language items every request ends with.
QueryList formServicesQuery(const testing::CannedRequest& request) {
  QueryList items = testing::queryItems(request);
  // Items are removed only from the end. A language item sent anywhere else stays in the list and
  // makes the comparison fail.
  while (!items.empty() && (items.back().first == "om_language" || items.back().first == "om_locale")) {
    items.pop_back();
  }
  return items;
}

QueryList asQueryList(const Parameters& parameters) {
  QueryList items;
  // An item without a value is listed with an empty one, because QueryList holds plain text pairs.
  for (const URLQueryItem& item : parameters.queryItems()) items.emplace_back(item.name, item.value.value_or(""));
  return items;
}

std::shared_ptr<ReportInfo> formServicesReport() {
  return std::make_shared<ReportInfo>(std::nullopt, "ws2", "app2", "Rep", ComponentType::report, std::nullopt,
                                      std::nullopt, false, std::nullopt);
}

// The passed values mix a plain field, a subform field with two values, two names that differ only
// in letter case from the request's own "ID" and "formAccessType", and a field with no values at
// all.
LookUpAPIConfiguration formServicesLookup() {
  LookupPassParamConfiguration passed;
  passed.setLookupParamValues(FieldAccessPath::field("Name"), {"Ann"});
  passed.setLookupParamValues(FieldAccessPath::subFormField("Rows", "r1", "Sites"), {"s1", "s2"});
  passed.setLookupParamValues(FieldAccessPath::field("Id"), {"99"});
  passed.setLookupParamValues(FieldAccessPath::field("formaccesstype"), {"3"});
  passed.setLookupParamValues(FieldAccessPath::field("Empty"), {});
  return LookUpAPIConfiguration("app2", "app2", "F", FormAccessType::lookupForm,
                                FormInfo("Parent", "Parent", "app1", "ws2", std::nullopt, std::nullopt),
                                FieldAccessPath::field("Customer"), std::nullopt, "U1", {}, {}, passed);
}

class FormServicesTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    installRulesIntoFormLayer();
  }

  /// Answers the definition and on-load requests.
  void serve(const std::string& meta, const std::string& onLoad = kFormServicesScript, int onLoadStatus = 200) {
    // Both replies are registered even for tests that expect no script request. A script request
    // sent by mistake would be answered without complaint, which is why those tests also check the
    // request count.
    reply("GET", kFormPath, meta);
    reply("POST", kOnLoadPath, onLoad, onLoadStatus);
  }
};

// --- Requests --------------------------------------------------------------------------------

struct FormRequestCase {
  const char* name;
  std::function<void()> send;
  std::string method;
  std::string path;
  QueryList query;
  // Tells whether a lost connection leads to a second attempt. It is true for the GET rows, which
  // fetch definitions, and false for the POST rows, which run the on-load script.
  bool retried;
};

// Every row meets a session that loses its first connection and would answer the next one with
// code 2942. A retried GET is therefore recorded twice and ends in an error, with no on-load
// request following it, while a POST is recorded once. The outcome of the promise is dropped,
// since only the recorded request is compared.
TEST_F(FormServicesTest, EachRequestGoesOutWithItsPathQueryAndRetry) {
  const Form sent("ws2", "app2", "F", {});
  const LookUpAPIConfiguration lookup = formServicesLookup();
  // The expected lookup items come from LookupParameterBuilder itself. The row thus checks that
  // the on-load request sends the builder's items unchanged, in order and after the mode; it does
  // not check which items the builder keeps.
  QueryList lookupItems = asQueryList(LookupParameterBuilder::getParameters(lookup, false));
  QueryList lookupOnLoad = {{"formAccessType", "5"}};
  for (const auto& item : lookupItems) lookupOnLoad.push_back(item);
  const auto ignore = [](auto promise) { (void)testing::settle(promise); };
  const std::vector<FormRequestCase> cases = {
      {"add", [&] { ignore(AddFormMetaAPIService(formServicesInfo(), true, false).execute()); }, "GET", kFormPath,
       {{"formAccessType", "1"}, {"id_required", "true"}}, true},
      {"add offline, open-URL items after", [&] {
         ignore(AddFormMetaAPIService(formServicesInfo("F", "Name=Ann&City=Pune"), false, true).execute());
       },
       "GET", kFormPath,
       {{"formAccessType", "1"}, {"id_required", "true"}, {"isOffline", "true"}, {"Name", "Ann"}, {"City", "Pune"}},
       true},
      {"view-add", [&] { ignore(ViewAddFormMetaAPIService(formServicesInfo(), "R", true).execute()); }, "GET",
       kFormPath, {{"id_required", "true"}, {"formAccessType", "2"}, {"viewLinkName", "R"}}, true},
      {"view-add from an empty report name", [&] {
         ignore(ViewAddFormMetaAPIService(formServicesInfo(), "", true).execute());
       },
       "GET", kFormPath, {{"id_required", "true"}, {"formAccessType", "2"}, {"viewLinkName", ""}}, true},
      {"edit made with liveForm", [&] {
         // The service is given liveForm, whose own number is "1" in the add rows, yet the
         // expected query holds "3".
         ignore(EditFormMetaAPIService(formServicesInfo(), FormAccessType::liveForm, "Rep", "42", true).execute());
       },
       "GET", kFormPath, {{"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", "Rep"}, {"ID", "42"}},
       true},
      {"bulk edit", [&] {
         const auto report = formServicesReport();
         ignore(BulkEditFormMetaAPIService(report, "F").execute());
       },
       "GET", kFormPath, {{"id_required", "true"}, {"formAccessType", "4"}, {"viewLinkName", "Rep"}}, true},
      {"on-load of a new record", [&] {
         ignore(FormOnLoadAPIService(sent, std::make_shared<FormComponent>(sent), FormAccessType::liveForm, "", "",
                                     std::nullopt)
                    .execute());
       },
       "POST", kOnLoadPath, {{"formAccessType", "1"}}, false},
      {"on-load of record r1 from rep", [&] {
         ignore(FormOnLoadAPIService(sent, std::make_shared<FormComponent>(sent), FormAccessType::editForm, "r1",
                                     "rep", std::nullopt)
                    .execute());
       },
       "POST", kOnLoadPath, {{"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", "rep"}, {"ID", "r1"}},
       false},
      {"on-load from a lookup", [&] {
         ignore(FormOnLoadAPIService(sent, std::make_shared<FormComponent>(sent), FormAccessType::lookupForm, "", "",
                                     lookup)
                    .execute());
       },
       "POST", kOnLoadPath, lookupOnLoad, false},
  };
  for (const FormRequestCase& row : cases) {
    SCOPED_TRACE(row.name);
    // A new session for each row keeps the request count and the first recorded request from
    // including those of earlier rows.
    server = testing::CannedSession::make();
    server->install();
    // Only a retried request is sent a second time.
    server->on(row.method, row.path,
               testing::losingTheFirstConnection(testing::Reply::json(200, R"({"code":2942,"message":"closed"})")));
    row.send();
    // The assertion stops the test before front() could be called on an empty list.
    ASSERT_EQ(server->requestCount(), row.retried ? 2U : 1U);
    // The front request is the first attempt, which is recorded although its connection was lost.
    const testing::CannedRequest request = server->requests().front();
    EXPECT_EQ(request.method, row.method);
    EXPECT_EQ(request.path, row.path);
    EXPECT_EQ(formServicesQuery(request), row.query);
    // The helper has stripped the language items from the compared query, so the item that closes
    // the real query is checked separately here.
    EXPECT_EQ(testing::queryItems(request).back().first, "om_locale");
  }
}

// The record's ID travels in the body as well as in the query. Two runs on one session are told
// apart by position: the edit comes first and the new record second.
TEST_F(FormServicesTest, OnLoadBodiesCarryTheValuesAndTheRecord) {
  Form form("ws2", "app2", "F", {});
  server->on("POST", kOnLoadPath, testing::Reply::json(200, kFormServicesScript));
  (void)testing::settle(FormOnLoadAPIService(form, std::make_shared<FormComponent>(form), FormAccessType::editForm,
                                             "r1", "rep", std::nullopt)
                            .execute());
  (void)testing::settle(
      FormOnLoadAPIService(form, std::make_shared<FormComponent>(form), FormAccessType::liveForm, "", "", std::nullopt)
          .execute());
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2U);
  const JSON edit = testing::bodyJSON(requests[0]);
  EXPECT_EQ(edit["ID"], "r1");
  EXPECT_TRUE(edit["data"].is_object());
  const JSON add = testing::bodyJSON(requests[1]);
  // The key is tested with contains() because reading a missing key through operator[] on a const
  // JSON object is not allowed.
  EXPECT_FALSE(add.contains("ID"));
  EXPECT_TRUE(add["data"].is_object());
}

// The "/", "?" and "#" in a form name are percent-encoded, so "a/b?c#d" stays one path segment,
// "a%2Fb%3Fc%23d". Encoding cannot help with "." and "..", which URL handling treats as steps in
// the path, so those names fail with invalidURL before a request is made.
TEST_F(FormServicesTest, NamesStayInTheirSegmentAndDotNamesSendNothing) {
  reply("GET", "/api/v2/ws2/app2/form/a%2Fb%3Fc%23d/meta", formServicesMeta());
  const auto opened = testing::settle(AddFormMetaAPIService(formServicesInfo("a/b?c#d"), true, false).execute());
  EXPECT_TRUE(opened.isSuccess());
  ASSERT_EQ(server->requestCount(), 1U);
  for (const char* name : {".", ".."}) {
    SCOPED_TRACE(name);
    // The count is taken anew for each name, since the successful open above has already sent one
    // request.
    const auto before = server->requestCount();
    EXPECT_EQ(testing::settle(AddFormMetaAPIService(formServicesInfo(name), true, false).execute()).error(),
              Error(RequestError::invalidURL));
    EXPECT_EQ(testing::settle(EditFormMetaAPIService(formServicesInfo(name), FormAccessType::editForm, "R", "1", true)
                                  .execute())
                  .error(),
              Error(RequestError::invalidURL));
    EXPECT_EQ(server->requestCount(), before);
  }
}

TEST_F(FormServicesTest, ALinkCannotAddTheRequestsOwnParameters) {
  // Names are matched without regard to case: "id", "ID_Required" and "viewlinkname" are dropped
  // just like their exact spellings. "ISOFFLINE" and "RECLINKID" go too, although this edit
  // request sends neither itself. Of the eight items only Name=Ann is left, and it follows the
  // request's own four.
  const auto info = formServicesInfo(
      "F", "ID=9&id=8&formAccessType=7&Name=Ann&ISOFFLINE=false&ID_Required=no&viewlinkname=x&RECLINKID=3");
  // The definition has neither rules nor a script, so the open ends after one request, as
  // onlyRequest() needs.
  serve(formServicesMeta());
  (void)testing::settle(EditFormMetaAPIService(info, FormAccessType::editForm, "Rep", "42", true).execute());
  ASSERT_EQ(server->requestCount(), 1U);
  EXPECT_EQ(formServicesQuery(onlyRequest()),
            (QueryList{{"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", "Rep"}, {"ID", "42"},
                       {"Name", "Ann"}}));
}

// --- Open-URL overrides ------------------------------------------------------------------------

struct OverrideCase {
  const char* query;
  std::string successMessage;
  std::string submitValue;
  std::string resetValue;
  bool focus;
};

// Button texts are decoded twice: "Send%2520it" becomes "Send%20it" and then "Send it", and
// "x%2541" becomes "x%41" and then "xA". "50%25" becomes "50%", which cannot be decoded again, so
// that text is dropped. The success message falls back to its first decoding instead, which is how
// "100% done" survives. When a key is repeated the last value wins, and in these rows only "No"
// and "FALSE" turn the focus off.
TEST_F(FormServicesTest, TheOpenURLQueryGivesTheReadersOverrides) {
  const std::vector<OverrideCase> cases = {
      {"om_SuccMsg=Thanks%21&om_SubmitVal=Send%2520it&om_ResetVal=Clear", "Thanks!", "Send it", "Clear", true},
      // Decoded once by the query reader, the message still holds "%" and a blank: kept as read.
      {"om_SuccMsg=100%25%20done", "100% done", "", "", true},
      {"om_SuccMsg=a%2520b", "a b", "", "", true},
      // A button text that does not decode a second time is dropped.
      {"om_SubmitVal=50%25&om_ResetVal=x%2541", "", "", "xA", true},
      {"om_Focus=No", "", "", "", false},
      {"om_Focus=FALSE", "", "", "", false},
      {"om_Focus=0", "", "", "", true},
      {"om_Focus=yes", "", "", "", true},
      {"om_Focus", "", "", "", true},
      {"om_SuccMsg=first&om_SuccMsg=second", "second", "", "", true},
      {"", "", "", "", true},
  };
  for (const OverrideCase& row : cases) {
    SCOPED_TRACE(row.query);
    const auto info = formServicesInfo("F", std::string(row.query));
    // Nothing is sent here, because the services read the overrides in their constructors. Each
    // pair takes its values out of temporary services, so the list holds no reference to an object
    // that has already been destroyed.
    for (const auto& [adapter, focus] :
         {std::pair{AddFormMetaAPIService(info, true, false).formParserQueryAdapter,
                    AddFormMetaAPIService(info, true, false).shouldFocusFirstField},
          std::pair{ViewAddFormMetaAPIService(info, "R", true).formParserQueryAdapter,
                    ViewAddFormMetaAPIService(info, "R", true).shouldFocusFirstField},
          std::pair{EditFormMetaAPIService(info, FormAccessType::editForm, "R", "1", true).formParserQueryAdapter,
                    EditFormMetaAPIService(info, FormAccessType::editForm, "R", "1", true).shouldFocusFirstField}}) {
      EXPECT_EQ(adapter.successMessage, row.successMessage);
      EXPECT_EQ(adapter.submitValue, row.submitValue);
      EXPECT_EQ(adapter.resetValue, row.resetValue);
      EXPECT_FALSE(adapter.nextURL.has_value());
      EXPECT_EQ(focus, row.focus);
    }
  }
}

// Where the table above stops at the constructors, this test follows one text and the focus
// setting through the fetch and the parser into the form the host receives.
TEST_F(FormServicesTest, TheOverridesReachTheParsedForm) {
  serve(formServicesMeta());
  const auto opened = testing::settle(
      AddFormMetaAPIService(formServicesInfo("F", "om_SuccMsg=Saved&om_Focus=no"), true, false).execute());
  ASSERT_TRUE(opened.isSuccess());
  EXPECT_EQ(opened.value().alteredForm.successMessage, "Saved");
  EXPECT_FALSE(opened.value().alteredForm.shouldFocusFirstField);
}

// --- Reply checks ------------------------------------------------------------------------------

struct ReplyCheckCase {
  const char* name;
  std::string body;
  // Compared directly with the promise's error, so an empty optional stands for a reply that
  // opens.
  std::optional<Error> expected;
};

// The last two bodies fail in FormDefinitionReply::object(), before any code is read. The others
// are objects without a usable "meta" and end in replyError(): the text "2894" is accepted as a
// code, 3000 falls to the default case and gives errorMessage, and a list under "meta" counts as
// no definition. A missing or mistyped code or message gives invalidJSON, even when the code
// beside it is 2942.
TEST_F(FormServicesTest, RepliesWithoutADefinitionFailWithTheirCode) {
  const Error invalid(CommonError::responseError(ResponseError::invalidJSON));
  const std::vector<ReplyCheckCase> cases = {
      {"closed", R"({"code":2942,"message":"Closed for now"})", Error(FormError::formClosed("Closed for now"))},
      {"bad link, code as text", R"({"code":"2894","message":"Bad link"})", Error(FormError::invalidOpenURL("Bad link"))},
      {"3000 without meta", R"({"code":3000,"message":"No form"})", Error(FormError::errorMessage("No form"))},
      {"meta that is no object", R"({"code":2942,"message":"m","meta":[1]})", Error(FormError::formClosed("m"))},
      {"no message", R"({"code":2942})", invalid},
      {"message that is no text", R"({"code":2942,"message":[1]})", invalid},
      {"no code", R"({"message":"m"})", invalid},
      {"code that is no number", R"({"code":"x","message":"m"})", invalid},
      {"a list", R"([1])", invalid},
      {"no JSON", "<html>", invalid},
  };
  const auto report = formServicesReport();
  for (const ReplyCheckCase& row : cases) {
    SCOPED_TRACE(row.name);
    // The reply is registered again for each row and then serves three fetches, so the add,
    // view-add and bulk-edit services are held to the same error.
    reply("GET", kFormPath, row.body);
    EXPECT_EQ(testing::settle(AddFormMetaAPIService(formServicesInfo(), true, false).execute()).error(), row.expected);
    EXPECT_EQ(testing::settle(ViewAddFormMetaAPIService(formServicesInfo(), "R", true).execute()).error(),
              row.expected);
    EXPECT_EQ(testing::settle(BulkEditFormMetaAPIService(report, "F").execute()).error(), row.expected);
  }
}

// An edit needs both objects, so a reply with a good "meta" still fails when "data" is missing or
// is a list, and its code then chooses the error. In the last row both are present, and the code
// 4000 beside them is ignored: the form opens with the record's "Pump" as its Title.
TEST_F(FormServicesTest, AnEditReplyNeedsTheRecordAndTheDefinition) {
  const Error invalid(CommonError::responseError(ResponseError::invalidJSON));
  const std::string meta = R"({"link_name":"F","field_layout":[{"type":28,"link_name":"S","fields":[
      {"type":1,"link_name":"Title"}]}]})";
  const std::vector<ReplyCheckCase> cases = {
      {"no data", R"({"code":2942,"message":"Closed","meta":)" + meta + "}", Error(FormError::formClosed("Closed"))},
      {"data that is a list", R"({"code":2894,"message":"m","data":[],"meta":)" + meta + "}",
       Error(FormError::invalidOpenURL("m"))},
      {"no data, no code", R"({"meta":)" + meta + "}", invalid},
      {"data and meta with another code", R"({"code":4000,"data":{"Title":"Pump"},"meta":)" + meta + "}",
       std::nullopt},
  };
  for (const ReplyCheckCase& row : cases) {
    SCOPED_TRACE(row.name);
    reply("GET", kFormPath, row.body);
    const auto opened = testing::settle(
        EditFormMetaAPIService(formServicesInfo(), FormAccessType::editForm, "Rep", "42", true).execute());
    EXPECT_EQ(opened.error(), row.expected);
    if (!row.expected) {
      ASSERT_TRUE(opened.isSuccess());
      const Form& form = opened.value().alteredForm;
      EXPECT_EQ(form.formType, FormAccessType::editForm);
      const auto title = getValue(*form.getField("Title"));
      // This stops the test when Title holds another kind of value, since the next line
      // dereferences the pointer.
      ASSERT_NE(title.getIf<InputValues::Case::textFieldValue>(), nullptr);
      EXPECT_EQ(title.getIf<InputValues::Case::textFieldValue>()->fieldValue, "Pump");
    }
  }
}

// The reply carries "data" with the Title "Pump", as an edit reply would. A view-add reads the
// definition alone, so the Title must not take that value.
TEST_F(FormServicesTest, AViewAddFormKeepsNoRecordValues) {
  reply("GET", kFormPath,
        R"({"code":3000,"data":{"Title":"Pump"},"meta":{"link_name":"F","field_layout":[{"type":28,
            "link_name":"S","fields":[{"type":1,"link_name":"Title"}]}]}})");
  const auto opened = testing::settle(ViewAddFormMetaAPIService(formServicesInfo(), "R", true).execute());
  ASSERT_TRUE(opened.isSuccess());
  EXPECT_EQ(opened.value().alteredForm.formType, FormAccessType::viewAddForm);
  const auto title = getValue(*opened.value().alteredForm.getField("Title"));
  EXPECT_EQ(title.getIf<InputValues::Case::textFieldValue>()->fieldValue, "");
}

// --- The open flow ----------------------------------------------------------------------------

TEST_F(FormServicesTest, AFormWithNothingToRunOpensAsItReads) {
  // Without rules or a script, FormOpenFlow::open() reaches its last branch: the change set has no
  // entries and its altered form is the parsed one.
  serve(formServicesMeta());
  const auto opened = testing::settle(AddFormMetaAPIService(formServicesInfo(), true, false).execute());
  ASSERT_TRUE(opened.isSuccess());
  EXPECT_TRUE(opened.value().fieldAccessPathArray.empty());
  EXPECT_TRUE(opened.value().formChangeSet.empty());
  EXPECT_EQ(opened.value().alteredForm.linkName(), "F");
  EXPECT_EQ(opened.value().alteredForm.formType, FormAccessType::liveForm);
  EXPECT_EQ(server->requestCount(), 1U);
}

// Status starts as "open", which meets the rule's condition, so Notes is hidden and is the one
// path in the change set. The single request shows that this branch ends on the device.
TEST_F(FormServicesTest, RulesRunWithoutAScriptRequest) {
  serve(formServicesMeta(kFormServicesRules));
  const auto opened = testing::settle(AddFormMetaAPIService(formServicesInfo(), true, false).execute());
  ASSERT_TRUE(opened.isSuccess());
  EXPECT_THAT(opened.value().fieldAccessPathArray, ElementsAre(FieldAccessPath::field("Notes")));
  EXPECT_TRUE((*opened.value().alteredForm.getField("Notes"))->fieldBase.isHidden);
  EXPECT_EQ(server->requestCount(), 1U);
}

TEST_F(FormServicesTest, WithoutTheFlowTheFormComesAsItReads) {
  // The definition has both rules and a script, so a flow that ran despite the false argument
  // would show itself in two ways: Notes would be hidden and a second request would be counted.
  serve(formServicesMeta(std::string(kFormServicesRules) + kFormServicesOnLoad));
  const auto opened = testing::settle(AddFormMetaAPIService(formServicesInfo(), false, false).execute());
  ASSERT_TRUE(opened.isSuccess());
  EXPECT_TRUE(opened.value().fieldAccessPathArray.empty());
  EXPECT_FALSE((*opened.value().alteredForm.getField("Notes"))->fieldBase.isHidden);
  EXPECT_EQ(server->requestCount(), 1U);
}

TEST_F(FormServicesTest, TheOnLoadScriptRunsAfterTheRulesAndReportsOnTheMainQueue) {
  std::string edit = formServicesMeta(std::string(kFormServicesRules) + kFormServicesOnLoad);
  // Turns the add reply into an edit reply by putting a "data" object in front of "meta". The 6 is
  // the length of the searched text with its two quotes, so the key is replaced by the new object
  // followed by the key itself.
  edit.replace(edit.find(R"("meta")"), 6, R"("data":{"Title":"Old"},"meta")");
  serve(edit);
  // The service holds the screen only weakly, so this pointer has to live until the promise is
  // settled; otherwise the run would go without a screen.
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const auto opened =
      testing::settle(EditFormMetaAPIService(formServicesInfo(), FormAccessType::editForm, "Rep", "42", true, screen)
                          .execute());
  ASSERT_TRUE(opened.isSuccess()) << opened.error()->what();
  const Form& form = opened.value().alteredForm;
  EXPECT_EQ(getValue(*form.getField("Title")).getIf<InputValues::Case::textFieldValue>()->fieldValue,
            "From the script");
  // Notes is hidden by the rule and Title is set by the script. Seeing both in one form shows that
  // the script's tasks were applied to the form the rules had altered, not to the one first
  // parsed.
  EXPECT_TRUE((*form.getField("Notes"))->fieldBase.isHidden);
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].path, kOnLoadPath);
  EXPECT_EQ(formServicesQuery(requests[1]),
            (QueryList{{"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", "Rep"}, {"ID", "42"}}));
  // The script is sent the record as the rules left it.
  const JSON body = testing::bodyJSON(requests[1]);
  EXPECT_EQ(body["ID"], "42");
  EXPECT_EQ(body["data"]["Title"], "Old");
  // The run asks the screen for its form once, on the main queue.
  EXPECT_EQ(screen->currentFormCalls(), 1);
  EXPECT_EQ(screen->callsOffMain(), 0);
}

// The same status 500 has two outcomes. With a living screen the open is rejected with
// invalidResponse; without one it succeeds, and the form carries an alert for the host to show.
TEST_F(FormServicesTest, AFailedOnLoadFailsTheOpenOnlyWithAScreen) {
  serve(formServicesMeta(kFormServicesOnLoad), R"({"broken":true})", 500);
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  EXPECT_EQ(testing::settle(AddFormMetaAPIService(formServicesInfo(), true, false, screen).execute()).error(),
            Error(CommonError::networkError(NetworkError::invalidResponse)));

  const auto without = testing::settle(AddFormMetaAPIService(formServicesInfo(), true, false).execute());
  ASSERT_TRUE(without.isSuccess());
  EXPECT_THAT(without.value().formChangeSet, ElementsAre(FieldTaskType::alert));
  EXPECT_THAT(without.value().alteredForm.alertMessages, ElementsAre("An error occurred."));
  EXPECT_TRUE(without.value().fieldAccessPathArray.empty());
}

TEST_F(FormServicesTest, AScreenReleasedBeforeTheOpenMakesARunWithoutIt) {
  serve(formServicesMeta(kFormServicesOnLoad), "not JSON");
  auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const AddFormMetaAPIService service(formServicesInfo(), true, false, screen);
  // Releasing the screen after construction but before execute() leaves the service with an
  // expired weak pointer. FormOpenFlow::open() then takes the run without a screen, so the
  // unreadable script reply ends in an alert instead of a rejection. The script is still
  // requested, which makes two requests.
  screen.reset();
  const auto opened = testing::settle(service.execute());
  ASSERT_TRUE(opened.isSuccess());
  EXPECT_THAT(opened.value().alteredForm.alertMessages, ElementsAre("An error occurred."));
  EXPECT_EQ(server->requestCount(), 2U);
}

TEST_F(FormServicesTest, AScriptErrorIsAChangeSetNotAFailure) {
  // This reply is readable and reports the script's own error, so the run counts as completed.
  // Even with a screen the promise is fulfilled, and the message "Not today" arrives in the form
  // with an error entry in the change set.
  serve(formServicesMeta(kFormServicesOnLoad), R"({"code":4000,"message":"Not today"})");
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const auto opened = testing::settle(AddFormMetaAPIService(formServicesInfo(), true, false, screen).execute());
  ASSERT_TRUE(opened.isSuccess());
  EXPECT_THAT(opened.value().formChangeSet, ElementsAre(FieldTaskType::error));
  EXPECT_EQ(opened.value().alteredForm.errorMessage, "Not today");
}

TEST_F(FormServicesTest, TheOnLoadAlertReplacesEarlierAlerts) {
  // No reply is registered for the on-load path, so the run fails. Its alert takes the place of
  // the list already on the form: "earlier" is gone and one message remains.
  Form form("ws2", "app2", "F", {});
  form.alertMessages = {"earlier"};
  const auto ran = testing::settle(
      FormOnLoadAPIService(form, std::make_shared<FormComponent>(form), FormAccessType::liveForm, "", "", std::nullopt)
          .execute());
  ASSERT_TRUE(ran.isSuccess());
  EXPECT_THAT(ran.value().alteredForm.alertMessages, ElementsAre("An error occurred."));
  EXPECT_THAT(ran.value().formChangeSet, ElementsAre(FieldTaskType::alert));
}

// --- The cache --------------------------------------------------------------------------------

TEST_F(FormServicesTest, TheDefinitionIsCachedOnlyWhenAskedAndBeforeTheFlow) {
  const std::string meta = formServicesMeta(kFormServicesOnLoad);
  serve(meta, "{}", 500);
  const MetaTableKeys key = MetaTableKeys::form({"ws2", "app2", "F"});
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  EXPECT_TRUE(testing::settle(AddFormMetaAPIService(formServicesInfo(), true, false, screen).execute()).error());
  EXPECT_FALSE(cached(key));

  AddFormMetaAPIService caching(formServicesInfo(), true, false, screen);
  // The flag is a public member and not a constructor argument, so it has to be set before
  // execute() is called.
  caching.shouldCacheResponse = true;
  EXPECT_EQ(testing::settle(caching.execute()).error(), Error(CommonError::networkError(NetworkError::invalidResponse)));
  EXPECT_EQ(cached(key), meta);

  // A reply that does not read replaces nothing.
  reply("GET", kFormPath, R"({"code":2942,"message":"closed"})");
  EXPECT_TRUE(testing::settle(caching.execute()).error());
  EXPECT_EQ(cached(key), meta);
}

// Storing the reply does not depend on the open flow: with the flow off, the cache still receives
// the exact reply text, while the returned form is the parsed one.
TEST_F(FormServicesTest, WithoutTheFlowACachingFetchStoresTheReplyAndRunsNothing) {
  const std::string meta = formServicesMeta(std::string(kFormServicesRules) + kFormServicesOnLoad);
  serve(meta);
  const MetaTableKeys key = MetaTableKeys::form({"ws2", "app2", "F"});
  AddFormMetaAPIService caching(formServicesInfo(), false, false);
  caching.shouldCacheResponse = true;
  const auto opened = testing::settle(caching.execute());
  ASSERT_TRUE(opened.isSuccess());
  EXPECT_EQ(cached(key), meta);
  // The form as read: no rule applied, no script asked.
  EXPECT_TRUE(opened.value().fieldAccessPathArray.empty());
  EXPECT_TRUE(opened.value().formChangeSet.empty());
  EXPECT_FALSE((*opened.value().alteredForm.getField("Notes"))->fieldBase.isHidden);
  EXPECT_EQ(server->requestCount(), 1U);
}

// The definition offers both a rule that would hide Notes and a script. The result is a plain Form
// and not a change set, so visible Notes and a single request are the signs that neither ran.
TEST_F(FormServicesTest, ABulkEditRunsNeitherRulesNorScript) {
  serve(formServicesMeta(std::string(kFormServicesRules) + kFormServicesOnLoad));
  const auto report = formServicesReport();
  const auto form = testing::settle(BulkEditFormMetaAPIService(report, "F").execute());
  ASSERT_TRUE(form.isSuccess());
  EXPECT_EQ(form.value().formType, FormAccessType::bulkEditForm);
  EXPECT_FALSE((*form.value().getField("Notes"))->fieldBase.isHidden);
  EXPECT_EQ(server->requestCount(), 1U);
}

}  // namespace
}  // namespace omcore
