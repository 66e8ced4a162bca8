// The form façade's choice, lookup and CRM entries: which request each one sends.

#include <gtest/gtest.h>

#include <atomic>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/facade/OMFormAPIService.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/request/LookupParameterBuilder.h"
#include "omcore/lookup/LookupWorkFlowInstallation.h"
#include "testing/Latch.h"
#include "testing/LookupFixture.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

using testing::QueryList;

// One entry point run against the canned session; `call` hands the façade a completion that counts
// the latch down and keeps whether it succeeded.
struct FacadeRow {
  // Printed with each failed check, as all the rows run inside a single test.
  std::string name;
  std::function<void(const Form& form, testing::Latch& done)> call;
  std::string method;
  std::string path;
  // The query is split here because the language values are not compared, only their place. Within
  // each half the order of the items counts.
  QueryList before;  // the query before the language items
  QueryList after;   // and after them
};

// The result is dropped, so an entry counts as answered whether it succeeded or failed, and the
// table test judges the request alone. The latch is held by reference and must outlive the
// completion.
template <class T>
ResultCompletion<T> countDown(testing::Latch& done) {
  return [&done](Result<T>) { done.countDown(); };
}

// Both the calls and the expected queries use this one context, so a change here moves the two
// sides together.
LookUpAPIConfiguration facadeLookupContext() {
  return LookUpAPIConfiguration("crm", "crm", "Deal", FormAccessType::lookupForm,
                                FormInfo("Parent", "Parent", "crm", "acme", std::nullopt, std::nullopt),
                                FieldAccessPath::field("City"), std::nullopt, "U1", {}, {}, std::nullopt);
}

// The expected items come from the same builder that makes lookup parameters, so the rows check
// that the context travels and where it stands, not how each item is spelled.
QueryList contextItems() {
  QueryList items;
  const Parameters parameters = LookupParameterBuilder::getParameters(facadeLookupContext(), false);
  for (const URLQueryItem& item : parameters.queryItems()) {
    // An item without a value is compared as an empty string.
    items.emplace_back(item.name, item.value.value_or(""));
  }
  return items;
}

// The first list is taken by value, so the caller's list stays as it was and can be reused in
// further rows.
QueryList joined(QueryList a, const QueryList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class OMFormAPIServiceLookupsTest : public testing::ServiceTest {};

TEST_F(OMFormAPIServiceLookupsTest, EachEntrySendsItsRequest) {
  // The second address is the CRM server. Only the last row of the table goes there; the other
  // rows ask for paths registered without naming a server.
  host->setConfiguration(MintaraConfiguration{"https://platform.test", "https://crm.test", std::nullopt});
  const std::string options = "/api/v2/acme/crm/form/Deal/field/City/options";
  const std::string display = "/api/v2/acme/crm/form/Deal/field/City/displayfields";
  const std::string crmValues = "/mobileapi/v2/acme/crm/form/Deal/getcrmvalues";
  // The reply is chosen by method and path, not by query, so one reply serves all the rows for
  // that path. Empty lists are enough, because the results are not looked at.
  reply("GET", options, R"({"code":3000,"options":[]})");
  reply("GET", display, R"({"code":3000,"fields":[]})");
  reply("POST", crmValues, R"({"data":[]})");
  server->onServer("crm.test", "GET", "/crm/v2/Contacts/X", testing::Reply::json(200, R"({"data":[{"id":"X"}]})"));

  const FieldAccessPath city = FieldAccessPath::field("City");
  const FormInfo info("Deal", "Deal", "crm", "acme", std::nullopt, std::nullopt);
  const std::vector<IntegrationSearchCriteria> criteria{IntegrationSearchCriteria("A", "n")};
  const std::vector<AdvancedLookupDisplayField> columns;
  // "from" repeats the start index 5 that the rows pass in. The access type 3 belongs to the edit
  // form used here; the select-all test shows 5 for a lookup form.
  const QueryList edit = {{"from", "5"}, {"limit", "200"}, {"formAccessType", "3"}, {"id_required", "true"}};
  // The report and record items are expected in every page request, even when empty, while the
  // search key appears only when there is a text. page("R", "7", "s") gives the four items above,
  // then viewLinkName=R, ID=7 and searchkey=s.
  const auto page = [&](std::string report, std::string record, std::optional<std::string> search) {
    QueryList items = joined(edit, {{"viewLinkName", std::move(report)}, {"ID", std::move(record)}});
    if (search) items.emplace_back("searchkey", *search);
    return items;
  };
  // Follows the language items in the plain and advanced choice requests. The integration requests
  // leave it out and send their criteria in that place.
  const QueryList dependent = {{"Country", "IN"}};
  // The same criteria travel in two shapes: a bare array for integration fields, and an object
  // with a "criteria" member, announced by its own flag, for the advanced search.
  const QueryList integration = {{"searchkey", R"([{"labelName":"A","value":"n"}])"}};
  const QueryList advanced = {{"advanced_lookup_search", "true"},
                              {"searchkey", R"({"criteria":[{"labelName":"A","value":"n"}]})"}};
  // Display fields are not paged, so "from" and "limit" are missing here.
  const QueryList displayEdit = {{"formAccessType", "3"}, {"id_required", "true"}};
  using Choices = std::vector<Choice>;
  using Columns = std::vector<AdvancedLookupDisplayField>;
  using Records = std::vector<CRMFieldValue>;

  // The lambdas capture the locals above by reference, so the rows can only be run inside this
  // test.
  const std::vector<FacadeRow> rows = {
      {"fetchChoices", [&](const Form& f, testing::Latch& d) { OMFormAPIService::fetchChoices(city, f, 5, countDown<Choices>(d)); },
       "GET", options, page("", "", std::nullopt), dependent},
      {"fetchChoicesForSearchString",
       [&](const Form& f, testing::Latch& d) { OMFormAPIService::fetchChoicesForSearchString("s", city, f, 5, countDown<Choices>(d)); },
       "GET", options, page("", "", "s"), dependent},
      {"fetchChoicesForSearchString with a lookup context",
       [&](const Form& f, testing::Latch& d) {
         // The form is an edit form, yet the context items are expected after Country: for
         // choices, passing a context is enough to have it sent.
         OMFormAPIService::fetchChoicesForSearchString("s", city, f, 5, facadeLookupContext(), countDown<Choices>(d));
       },
       "GET", options, page("", "", "s"), joined(dependent, contextItems())},
      {"fetchChoicesForSearchString with no text",
       [&](const Form& f, testing::Latch& d) { OMFormAPIService::fetchChoicesForSearchString("", city, f, 5, countDown<Choices>(d)); },
       "GET", options, page("", "", std::nullopt), dependent},
      {"fetchChoicesForReportLinkName",
       [&](const Form& f, testing::Latch& d) { OMFormAPIService::fetchChoicesForReportLinkName("R", city, f, 5, countDown<Choices>(d)); },
       "GET", options, page("R", "", std::nullopt), dependent},
      {"fetchChoicesForReportLinkName with a text",
       [&](const Form& f, testing::Latch& d) {
         // In this overload the report comes before the search text. Both are strings, so swapping
         // them would compile and only show in the query.
         OMFormAPIService::fetchChoicesForReportLinkName("R", "s", city, f, 5, countDown<Choices>(d));
       },
       "GET", options, page("R", "", "s"), dependent},
      {"fetchChoicesWithRecordID",
       [&](const Form& f, testing::Latch& d) { OMFormAPIService::fetchChoicesWithRecordID("7", "R", city, f, 5, countDown<Choices>(d)); },
       "GET", options, page("R", "7", std::nullopt), dependent},
      {"fetchChoicesWithRecordID with a text",
       [&](const Form& f, testing::Latch& d) {
         // Three strings in a row: record, report and text. The expected ID=7, viewLinkName=R and
         // searchkey=s pin which is which.
         OMFormAPIService::fetchChoicesWithRecordID("7", "R", "s", city, f, 5, countDown<Choices>(d));
       },
       "GET", options, page("R", "7", "s"), dependent},
      {"fetchChoicesforIntegrationField",
       [&](const Form& f, testing::Latch& d) {
         OMFormAPIService::fetchChoicesforIntegrationField(criteria, city, f, 5, countDown<Choices>(d));
       },
       "GET", options, page("", "", std::nullopt), integration},
      {"fetchChoicesforIntegrationField for a report",
       [&](const Form& f, testing::Latch& d) {
         OMFormAPIService::fetchChoicesforIntegrationField("R", criteria, city, f, 5, countDown<Choices>(d));
       },
       "GET", options, page("R", "", std::nullopt), integration},
      {"fetchChoicesforIntegrationField for a record",
       [&](const Form& f, testing::Latch& d) {
         // The record comes before the report here, ahead of the criteria.
         OMFormAPIService::fetchChoicesforIntegrationField("7", "R", criteria, city, f, 5, countDown<Choices>(d));
       },
       "GET", options, page("R", "7", std::nullopt), integration},
      {"fetchAdvancedLookupDisplayFields",
       [&](const Form& f, testing::Latch& d) { OMFormAPIService::fetchAdvancedLookupDisplayFields(city, f, countDown<Columns>(d)); },
       "GET", display, joined(displayEdit, {{"viewLinkName", ""}, {"ID", ""}}), {}},
      {"fetchAdvancedLookupDisplayFields with a lookup context (sent by lookup forms only)",
       [&](const Form& f, testing::Latch& d) {
         // Unlike the choice requests, this one leaves the context out for an edit form, so the
         // expected query equals that of the call without a context.
         OMFormAPIService::fetchAdvancedLookupDisplayFields(city, f, facadeLookupContext(), countDown<Columns>(d));
       },
       "GET", display, joined(displayEdit, {{"viewLinkName", ""}, {"ID", ""}}), {}},
      {"fetchAdvancedLookupDisplayFields for a record",
       [&](const Form& f, testing::Latch& d) {
         OMFormAPIService::fetchAdvancedLookupDisplayFields("7", "R", city, f, countDown<Columns>(d));
       },
       "GET", display, joined(displayEdit, {{"viewLinkName", "R"}, {"ID", "7"}}), {}},
      {"fetchAdvancedLookupDisplayFields for a report",
       [&](const Form& f, testing::Latch& d) {
         OMFormAPIService::fetchAdvancedLookupDisplayFields("R", city, f, countDown<Columns>(d));
       },
       "GET", display, joined(displayEdit, {{"viewLinkName", "R"}, {"ID", ""}}), {}},
      {"fetchChoicesForAdvancedSearch",
       [&](const Form& f, testing::Latch& d) {
         OMFormAPIService::fetchChoicesForAdvancedSearch(criteria, city, f, 5, columns, countDown<Choices>(d));
       },
       "GET", options, page("", "", std::nullopt), joined(dependent, advanced)},
      {"fetchChoicesForAdvancedSearch for a report",
       [&](const Form& f, testing::Latch& d) {
         OMFormAPIService::fetchChoicesForAdvancedSearch(criteria, "R", city, f, 5, columns, countDown<Choices>(d));
       },
       "GET", options, page("R", "", std::nullopt), joined(dependent, advanced)},
      {"fetchChoicesForAdvancedSearch for a record",
       [&](const Form& f, testing::Latch& d) {
         // Here the report comes before the record, the reverse of the choice, integration and
         // display field calls that take both.
         OMFormAPIService::fetchChoicesForAdvancedSearch(criteria, "R", "7", city, f, 5, columns, countDown<Choices>(d));
       },
       "GET", options, page("R", "7", std::nullopt), joined(dependent, advanced)},
      {"fetchChoicesForAdvancedSearch with a lookup context",
       [&](const Form& f, testing::Latch& d) {
         // The order after the language items is fixed: Country, then the context, then the
         // advanced search items.
         OMFormAPIService::fetchChoicesForAdvancedSearch(criteria, city, f, 5, columns, facadeLookupContext(),
                                                         countDown<Choices>(d));
       },
       "GET", options, page("", "", std::nullopt), joined(joined(dependent, contextItems()), advanced)},
      {"fetchChoicesFromCRMForm",
       [&](const Form&, testing::Latch& d) {
         // The start index becomes a page number by whole division: 50 / 50 + 1 is page 2, while
         // the 49 in the next row gives 49 / 50 + 1, page 1.
         OMFormAPIService::fetchChoicesFromCRMForm("71", 50, info, ModuleType::contacts, countDown<Records>(d));
       },
       "POST", crmValues, {{"isParam", "true"}, {"per_page", "50"}, {"page", "2"}, {"id", "71"}}, {}},
      {"fetchChoicesFromCRMForm with a word",
       [&](const Form&, testing::Latch& d) {
         // The word is placed between the page and the component id, and it is missing altogether
         // in the call without one.
         OMFormAPIService::fetchChoicesFromCRMForm("an", "71", 49, info, ModuleType::contacts, countDown<Records>(d));
       },
       "POST", crmValues, {{"isParam", "true"}, {"per_page", "50"}, {"page", "1"}, {"word", "an"}, {"id", "71"}}, {}},
      {"fetchDetailsForCRMField by component",
       [&](const Form&, testing::Latch& d) {
         // Goes to the same path as the page requests, but names the record in crmRecId and sends
         // no paging items.
         OMFormAPIService::fetchDetailsForCRMField("71", info, ModuleType::contacts, "X", countDown<Records>(d));
       },
       "POST", crmValues, {{"crmRecId", "X"}, {"id", "71"}}, {}},
      {"fetchDetailsForCRMField from the CRM server",
       [&](const Form&, testing::Latch& d) {
         // Needs no form or component, and completes with a single value instead of a list.
         OMFormAPIService::fetchDetailsForCRMField(ModuleType::contacts, "X", countDown<CRMFieldValue>(d));
       },
       "GET", "/crm/v2/Contacts/X", {}, {}},
  };
  const Form form = testing::lookupForm(FormAccessType::editForm);
  for (const FacadeRow& row : rows) {
    // The server keeps its requests across the rows, so each row is measured against the count
    // just before it.
    const std::size_t before = server->requestCount();
    testing::Latch done;
    row.call(form, done);
    ASSERT_TRUE(done.waitFor(testing::kSettleTimeout)) << row.name;
    // Fatal, because without a new request the last one recorded would belong to the previous row.
    ASSERT_EQ(server->requestCount(), before + 1) << row.name;
    const testing::CannedRequest sent = server->requests().back();
    EXPECT_EQ(sent.method, row.method) << row.name;
    EXPECT_EQ(sent.path, row.path) << row.name;
    QueryList first;
    QueryList second;
    // Turns true at the first language item and stays so. Items before it are collected in first
    // and later ones in second, while the language items themselves are skipped. A query without
    // any stays whole in first.
    bool language = false;
    for (const auto& item : testing::queryItems(sent)) {
      if (item.first == "om_language" || item.first == "om_locale") {
        language = true;
        continue;
      }
      (language ? second : first).push_back(item);
    }
    EXPECT_EQ(first, row.before) << row.name;
    EXPECT_EQ(second, row.after) << row.name;
  }
}

TEST_F(OMFormAPIServiceLookupsTest, CRMRequestsAreSentAgainOnceWhenTheConnectionIsLost) {
  host->setConfiguration(MintaraConfiguration{"https://platform.test", "https://crm.test", std::nullopt});
  const std::string crmValues = "/mobileapi/v2/acme/crm/form/Deal/getcrmvalues";
  const FormInfo info("Deal", "Deal", "crm", "acme", std::nullopt, std::nullopt);
  struct Row {
    const char* name;
    // The three entries complete with different result types, so each row reduces its result to a
    // success flag.
    std::function<void(std::function<void(bool)>)> call;
  };
  using Records = std::vector<CRMFieldValue>;
  const std::vector<Row> rows{
      {"a page",
       [&](auto done) {
         // The callback is copied into the completion, which may run after this lambda has
         // returned.
         OMFormAPIService::fetchChoicesFromCRMForm("71", 0, info, ModuleType::contacts,
                                                   [done](Result<Records> r) { done(r.isSuccess()); });
       }},
      {"a record by its id",
       [&](auto done) {
         OMFormAPIService::fetchDetailsForCRMField("71", info, ModuleType::contacts, "X",
                                                   [done](Result<Records> r) { done(r.isSuccess()); });
       }},
      {"a summary from the CRM server",
       [&](auto done) {
         OMFormAPIService::fetchDetailsForCRMField(ModuleType::contacts, "X",
                                                   [done](Result<CRMFieldValue> r) { done(r.isSuccess()); });
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new session for each row, so that the request count starts at zero and the first
    // connection is lost again.
    server = testing::CannedSession::make();
    server->install();
    server->on("POST", crmValues, testing::losingTheFirstConnection(testing::Reply::json(200, R"({"data":[{"id":"X"}]})")));
    server->onServer("crm.test", "GET", "/crm/v2/Contacts/X",
                     testing::losingTheFirstConnection(testing::Reply::json(200, R"({"data":[{"id":"X"}]})")));
    testing::Latch done;
    // Atomic, since the completion can run on another thread than the one reading it.
    std::atomic<bool> succeeded{false};
    row.call([&](bool success) {
      // Stored before the latch is released, so the waiting test reads the final value.
      succeeded = success;
      done.countDown();
    });
    ASSERT_TRUE(done.waitFor(testing::kSettleTimeout));
    EXPECT_TRUE(succeeded.load());
    // The lost request and one repeat. A third would mean that the repeat is not limited to one.
    ASSERT_EQ(server->requestCount(), 2U);
    // The record request is a POST, as the page request is.
    EXPECT_EQ(server->requests().back().method, std::string(row.name) == "a summary from the CRM server" ? "GET" : "POST");
  }
}

TEST_F(OMFormAPIServiceLookupsTest, ASelectAllAsksForTheFirstPageWithoutTheRecordOrTheLookupContext) {
  struct Case {
    FormAccessType type;
    QueryList before;
  };
  // Both start from 0, whatever was loaded before. The edit form sends the controller's report
  // "Rep" with an empty record, and the lookup form sends neither item, nor id_required.
  const std::vector<Case> cases{
      {FormAccessType::editForm,
       {{"from", "0"}, {"limit", "200"}, {"formAccessType", "3"}, {"id_required", "true"}, {"viewLinkName", "Rep"},
        {"ID", ""}}},
      {FormAccessType::lookupForm, {{"from", "0"}, {"limit", "200"}, {"formAccessType", "5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rawValue(c.type));
    const Form form = testing::lookupForm(c.type);
    // The controller knows the report and the lookup the form was opened from; neither the
    // record nor the lookup context travels.
    const FormWorkFlowController controller(form, std::make_shared<FormComponent>(form), {}, std::string("Rep"),
                                            facadeLookupContext());
    reply("GET", "/api/v2/acme/crm/form/Deal/field/Tags/options", R"({"code":3000,"options":[{"id":"t2","text":"T2"}]})");
    const std::size_t before = server->requestCount();
    const WorkFlowChangeSet selected =
        testing::await(selectAllSorlaExecute(controller, FieldAccessPath::field("Tags"), form));
    ASSERT_EQ(server->requestCount(), before + 1);
    // The change set has to name Tags and no other field.
    EXPECT_EQ(selected.fieldAccessPathArray, std::vector{FieldAccessPath::field("Tags")});
    QueryList sent;
    for (const auto& item : testing::queryItems(server->requests().back())) {
      // The cases describe the part of the query ahead of the language items, so collecting ends
      // there.
      if (item.first == "om_language" || item.first == "om_locale") break;
      sent.push_back(item);
    }
    EXPECT_EQ(sent, c.before);
  }
}

TEST_F(OMFormAPIServiceLookupsTest, TheInitialCRMFetchReplacesTheSelectedRecordOnly) {
  // Done before the parser's fetch, which is expected to get the record through the installed
  // lookups.
  installLookupsIntoWorkFlow();
  reply("POST", "/mobileapi/v2/acme/crm/form/Deal/getcrmvalues", R"({"data":[{"id":"C1","Full_Name":"Ann Lee"}]})");
  Form form = testing::lookupForm();
  auto owner = *form.getField("Owner");
  CRMField& crm = *owner.edit<CRMField>();
  // Its id differs from the C1 in the reply, so the checks can tell the offered list from the
  // fetched record.
  CRMFieldValue offered;
  offered.id = "C9";
  offered.value = "Offered";
  crm.fieldValue = {offered};
  // These settings are not in the reply. They are given recognisable values, so that replacing the
  // whole field instead of its selected value would show.
  crm.serviceType = "crm";
  crm.fieldBase.isHidden = true;
  crm.fieldBase.displayName = "Owner shown";
  // Puts the edited field back into the form that is handed to the fetch.
  form.setField(owner);

  const Form fetched = testing::await(FormParser().initialCRMFieldChoiceFetch(form));
  const auto& after = *fetched.getField("Owner")->typeCast<CRMField>();
  ASSERT_TRUE(after.selectedValue.has_value());
  EXPECT_EQ(after.selectedValue->id, "C1");
  // The exact text is left open; it only must no longer be the earlier "stored".
  EXPECT_NE(after.selectedValue->value, "stored");
  // The offered choices stay as they were: the fetched record is neither added to them nor put in
  // their place.
  ASSERT_EQ(after.fieldValue.size(), 1U);
  EXPECT_EQ(after.fieldValue[0].id, "C9");
  EXPECT_EQ(after.moduleType, ModuleType::contacts);
  EXPECT_EQ(after.serviceType, "crm");
  EXPECT_TRUE(after.fieldBase.isHidden);
  EXPECT_EQ(after.fieldBase.displayName, "Owner shown");
  EXPECT_EQ(after.fieldBase.formCompId, 71);
}

TEST_F(OMFormAPIServiceLookupsTest, ACRMSummaryWithoutAnHttpsServerFailsUnsent) {
  // The address is plain http, which has to be refused with invalidURL before anything is sent.
  host->setConfiguration(MintaraConfiguration{"https://platform.test", std::string("http://crm.example"), std::nullopt});
  testing::Latch done;
  std::optional<Error> failure;
  OMFormAPIService::fetchDetailsForCRMField(ModuleType::contacts, "X", [&](Result<CRMFieldValue> result) {
    // On a success this would stay empty and the comparison below would fail, so no separate
    // success check is needed.
    failure = result.error();
    done.countDown();
  });
  ASSERT_TRUE(done.waitFor(testing::kSettleTimeout));
  EXPECT_EQ(failure, std::optional<Error>(CommonError::requestError(RequestError::invalidURL)));
  EXPECT_EQ(server->requestCount(), 0U);
}

TEST_F(OMFormAPIServiceLookupsTest, DynamicPickListsReportToTheScreenWithoutARequest) {
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  OMFormAPIService::executeDynamicPickList(FieldAccessPath::field("Notes"), testing::lookupForm(), screen);
  // Waiting for two events and then draining the main queue lets a surplus event arrive before the
  // exact list is compared.
  ASSERT_TRUE(screen->waitForEvents(2));
  ASSERT_TRUE(testing::drainMainQueue());
  EXPECT_EQ(screen->eventKinds(), (std::vector<std::string>{"finished", "completed"}));
  // A recorder of its own, so that the events of the first run are not counted towards the eight
  // awaited here.
  const auto cleared = std::make_shared<testing::RecordingFormDelegate>();
  OMFormAPIService::executeDynamicPickList(FieldAccessPath::field("Country"), testing::lookupForm(), cleared);
  ASSERT_TRUE(cleared->waitForEvents(8));
  ASSERT_TRUE(testing::drainMainQueue());
  // Only the closing event is pinned for Country; the events before it are counted but not
  // compared by kind.
  EXPECT_EQ(cleared->eventKinds().back(), "completed");
  EXPECT_EQ(server->requestCount(), 0U);
}

}  // namespace
}  // namespace omcore
