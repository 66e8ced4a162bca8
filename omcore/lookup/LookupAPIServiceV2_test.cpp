// Opening the form a lookup field refers to, against the canned session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/FormInfo.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/model/FieldValueAccess.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/lookup/LookupAPIServiceV2.h"
#include "omcore/rules/FormLayerInstallation.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using testing::QueryList;

// Mixes the opening form's workspace "ws2" with the referenced "app2" and "Customer". A request
// built from the opening form's own app "app1" or link name "Parent" would not reach the canned
// reply.
constexpr const char* kLookupFormPath = "/api/v2/ws2/app2/form/Customer/meta";

LookUpAPIConfiguration lookupServiceContext(std::optional<LookupPassParamConfiguration> passed) {
  return LookUpAPIConfiguration("app2", "app2", "Customer", FormAccessType::lookupForm,
                                FormInfo("Parent", "Parent", "app1", "ws2", std::nullopt, std::nullopt),
                                FieldAccessPath::field("Customer"), std::nullopt, "U1", {}, {}, std::move(passed));
}

// Removes the language and locale items from the end, so that tests compare just what the service
// adds. One standing anywhere else would stay in the list and make the comparison fail.
QueryList lookupServiceQuery(const testing::CannedRequest& request) {
  QueryList items = testing::queryItems(request);
  while (!items.empty() && (items.back().first == "om_language" || items.back().first == "om_locale")) {
    items.pop_back();
  }
  return items;
}

class LookupAPIServiceV2Test : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    installRulesIntoFormLayer();
  }
};

// Of five receivers two are sent. "Id" and "formaccesstype" clash with the request's own names
// although their case differs, and "Empty" has no texts.
TEST_F(LookupAPIServiceV2Test, SendsTheContextTheModeAndTheQueryReceiversOnce) {
  LookupPassParamConfiguration passed;
  passed.setLookupParamValues(FieldAccessPath::field("Name"), {"Ann"});
  // A subform cell is sent under its link name alone: neither "Rows" nor "r1" shows up in the
  // expected "Sites" item.
  passed.setLookupParamValues(FieldAccessPath::subFormField("Rows", "r1", "Sites"), {"s1", "s2"});
  passed.setLookupParamValues(FieldAccessPath::field("Id"), {"99"});
  passed.setLookupParamValues(FieldAccessPath::field("formaccesstype"), {"3"});
  passed.setLookupParamValues(FieldAccessPath::field("Empty"), {});
  const LookUpAPIConfiguration context = lookupServiceContext(passed);
  // The context items come from the same builder call the service makes, so this test pins their
  // place and what follows them, not their contents.
  QueryList expected;
  const Parameters contextItems = LookupParameterBuilder::getParameters(context, false);
  for (const URLQueryItem& item : contextItems.queryItems()) {
    expected.emplace_back(item.name, item.value.value_or(""));
  }
  // "5" is the raw value of lookupForm, the context's mode. The receivers follow in name order,
  // "Name" before "Sites".
  for (const auto& item : QueryList{{"formAccessType", "5"}, {"id_required", "true"}, {"Name", "Ann"},
                                    {"Sites", "s1,s2"}}) {
    expected.push_back(item);
  }
  // A failed connection is enough here, since the test looks only at the request and needs no
  // definition to parse.
  server->on("GET", kLookupFormPath, testing::CannedReply::failure(-1005));
  EXPECT_TRUE(testing::settle(LookupAPIServiceV2(context).execute()).error());
  ASSERT_EQ(server->requestCount(), 1U);  // a lost connection is not tried again
  const QueryList sent = lookupServiceQuery(onlyRequest());
  EXPECT_EQ(sent, expected);
  // The comparison above takes the builder's output as given, so the absence of this script-only
  // item is checked separately.
  for (const auto& [name, value] : sent) EXPECT_NE(name, "lookupFieldName");
}

TEST_F(LookupAPIServiceV2Test, ReceiversNamedLikeTheRequestsOwnItemsAreDroppedWithALineEach) {
  // Named like an item of the request or of the lookup context, in any ASCII case: dropped.
  const std::vector<std::string> dropped = {"formaccesstype", "Id", "CHILDAPPLINKNAME", "om_lookupcount",
                                            "baseAccessType", "childFieldLabelName", "om_childappname_1",
                                            "OM_CHILDLABELNAME_12", "lookupFieldName", "isFromSubForm"};
  // Close to such a name but none of them: sent.
  const std::vector<std::string> kept = {"childAppLinkNames", "om_childappname_", "om_childappname_1a", "lookupCount"};
  LookupPassParamConfiguration passed;
  // Each value is "x-" and the receiver's own name, so a value that turns up in the query or in a
  // diagnostic line shows which receiver it came from.
  for (const std::string& name : dropped) passed.setLookupParamValues(FieldAccessPath::field(name), {"x-" + name});
  for (const std::string& name : kept) passed.setLookupParamValues(FieldAccessPath::field(name), {"x-" + name});
  LookUpAPIConfiguration context = lookupServiceContext(passed);
  // One adapter makes the context send numbered items, so the receiver "om_childappname_1" clashes
  // with an item really in this request. "OM_CHILDLABELNAME_12" has no such counterpart and shows
  // that numbered names are refused by their form.
  context.adapters = {LookUpAPIAdapter{"app0", FieldAccessPath::field("Owner"), "Start", FormAccessType::editForm}};

  // The capture has to exist before the service is made, because the warnings are written while
  // the constructor builds the parameters.
  testing::DiagnosticsCapture diagnostics;
  server->on("GET", kLookupFormPath, testing::CannedReply::failure(-1005));
  EXPECT_TRUE(testing::settle(LookupAPIServiceV2(context).execute()).error());
  const QueryList sent = lookupServiceQuery(onlyRequest());
  // Collects the values under exactly this name. Comparing the result with a one-element list
  // checks the value and also that the item was sent once.
  const auto valueOf = [&](const std::string& name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : sent) {
      if (key == name) values.push_back(value);
    }
    return values;
  };
  for (const std::string& name : dropped) {
    // The search goes by value, because some of the dropped names are rightly present as the
    // context's own items.
    for (const auto& [key, value] : sent) EXPECT_NE(value, "x-" + name) << key;
  }
  for (const std::string& name : kept) EXPECT_EQ(valueOf(name), std::vector<std::string>{"x-" + name}) << name;
  // The context's own items are sent once, with the context's values.
  EXPECT_EQ(valueOf("childAppLinkName"), std::vector<std::string>{"app1"});
  // The count is "1" for the single adapter; the receiver "om_lookupcount", which differs only in
  // case, has not added a second item.
  EXPECT_EQ(valueOf("om_lookupCount"), std::vector<std::string>{"1"});
  EXPECT_EQ(valueOf("om_childappname_1"), std::vector<std::string>{"app0"});
  EXPECT_EQ(valueOf("formAccessType"), std::vector<std::string>{"5"});

  const std::vector<std::string> lines = diagnostics.messages("lookup");
  ASSERT_EQ(lines.size(), dropped.size());
  // The name is looked for with its quotes, so a short one such as "Id" cannot match inside a
  // longer name.
  for (const std::string& name : dropped) {
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find('"' + name + '"') != std::string::npos; }),
              1)
        << name;
  }
  // Values may be user data, so no line may contain the "x-" that every passed value starts with.
  for (const std::string& line : lines) EXPECT_EQ(line.find("x-"), std::string::npos) << "a value is named: " << line;
}

TEST_F(LookupAPIServiceV2Test, RepliesWithoutADefinitionFailWithTheirCode) {
  const Error invalid(CommonError::responseError(ResponseError::invalidJSON));
  // The first three replies have a code and become form errors that carry the message; 3000 is
  // among them because it comes without a "meta". A reply with no code, or one that is not an
  // object, is invalid JSON.
  const std::vector<std::pair<std::string, Error>> cases = {
      {R"({"code":2942,"message":"Closed"})", Error(FormError::formClosed("Closed"))},
      {R"({"code":2894,"message":"Bad"})", Error(FormError::invalidOpenURL("Bad"))},
      {R"({"code":3000,"message":"None"})", Error(FormError::errorMessage("None"))},
      {R"({"message":"m"})", invalid},
      {R"([1])", invalid},
  };
  for (const auto& [body, expected] : cases) {
    SCOPED_TRACE(body);
    reply("GET", kLookupFormPath, body);
    EXPECT_EQ(testing::settle(LookupAPIServiceV2(lookupServiceContext(std::nullopt)).execute()).error(), expected);
  }
}

// The two fields are filled by different roads: "Note" by the value the opening form passes,
// "Name" by the on-load script's reply.
TEST_F(LookupAPIServiceV2Test, TheFormOpensWithTheClientValuesAndItsOnLoadScript) {
  LookupPassParamConfiguration passed;
  // Set with setParamValue, not setLookupParamValues: the parser puts this value into the form,
  // and it does not travel in the query.
  passed.setParamValue(FieldAccessPath::field("Note"),
                       std::make_shared<const InputValues>(InputValues::textFieldValue("From the job")));
  // The true "has_on_load" leads to the second request, which the POST reply below answers.
  reply("GET", kLookupFormPath,
        R"({"code":3000,"meta":{"link_name":"Customer","has_on_load":true,"field_layout":[{"type":28,
            "link_name":"S","fields":[{"type":1,"link_name":"Name"},{"type":1,"link_name":"Note"}]}]}})");
  reply("POST", "/api/v2/ws2/app2/form/Customer/onload",
        R"({"code":3000,"tasks":[{"task":"set_variable","field_name":"Name","field_value":"Acme"}]})");
  // The service holds the screen weakly, so this local pointer is what keeps it alive during the
  // run.
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  const auto opened = testing::settle(LookupAPIServiceV2(lookupServiceContext(passed), screen).execute());
  // An assertion, not an expectation, because value() below needs a successful result.
  ASSERT_TRUE(opened.isSuccess()) << opened.error()->what();
  const Form& form = opened.value().alteredForm;
  EXPECT_EQ(form.formType, FormAccessType::lookupForm);
  EXPECT_EQ(getValue(*form.getField("Note")).getIf<InputValues::Case::textFieldValue>()->fieldValue, "From the job");
  EXPECT_EQ(getValue(*form.getField("Name")).getIf<InputValues::Case::textFieldValue>()->fieldValue, "Acme");
  const auto requests = server->requests();
  // One definition request and one on-load request. The count is asserted before the second is
  // read by index.
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(lookupServiceQuery(requests[1]).front(), (std::pair<std::string, std::string>{"formAccessType", "5"}));
  // Every call the screen received must have come on the main thread, although parsing and opening
  // run on other queues.
  EXPECT_EQ(screen->callsOffMain(), 0);
}

}  // namespace
}  // namespace omcore
