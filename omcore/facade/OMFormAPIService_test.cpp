/*
 * Runs the façade's calls for field rules, addresses, opening forms, submitting records and
 * cleaning up lookup tables, and checks both what is sent and how the answer arrives. Most tests
 * start a call through testing::deliver, which waits for the handler and records the result,
 * whether it came on the default queue and whether it came before the call returned. The fixtures
 * based on ServiceTest put a canned server in place, so a reply has to be armed before the call it
 * answers. The recorded requests are then compared with the expected path and query.
 */
#include "omcore/facade/OMFormAPIService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/rules/RuleParser.h"
#include "omcore/storage/AdvancedLookupTables.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteDatabase.h"
#include "testing/Await.h"
#include "testing/RuleFixture.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

// Age > 18 hides Title and sets Email; the form is opened for editing.
Form formFacadeForm(std::string age) {
  // The age goes in as text and the rule compares it as a number: "20" satisfies Age > 18, "10"
  // does not. The fields have to be in place before the rules are parsed, because the parser is
  // handed the form.
  Form form = testing::withRuleText(testing::ruleFixtureForm(), "Age", std::move(age));
  form.setRules(parseFormRules(testing::ruleFixtureEntries(R"json([
    {"condition": "Age > 18", "execute_on": 3, "condition_fields": ["Age"],
     "tasks": [{"task_type": 1, "task_config": {"FIELDS": ["Title"]}},
               {"task_type": 14, "task_config": {"FIELDS": ["Email"], "VALUES": {"Email": "adult@example.test"}}}]}])json"),
                               form));
  form.formType = FormAccessType::editForm;
  return form;
}

// Expects the form to have an Email field of the single-line kind. An untouched one reads as an
// empty string.
std::string formFacadeEmail(const Form& form) {
  return form.getField("Email")->typeCast<SingleLineFieldProtocol>()->fieldValue.value();
}

TEST(OMFormAPIServiceExecuteFieldAction, DeliversTheChangeSetOnTheDefaultQueue) {
  // One run of the rules: the age in the form, the field whose action is executed, and what the
  // change set should then hold.
  struct Row {
    std::string name;
    std::string age;
    std::string linkName;
    std::size_t entries;
    bool titleHidden;
    std::string email;
  };
  // With age 20 the one rule alters two fields, Title and Email, hence two entries. With age 10 it
  // does not hold and nothing is altered. The last two rows keep age 20 on purpose: the rule would
  // hold, so the missing entries are due to the name alone.
  const std::vector<Row> rows{
      {"the rules hold", "20", "Age", 2, true, "adult@example.test"},
      {"they do not", "10", "Age", 0, false, ""},
      // A name that is no main-form field is still a success, without entries.
      {"no such field", "20", "Ghost", 0, false, ""},
      {"a sub-field's name", "20", "first_name", 0, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Form form = formFacadeForm(row.age);
    const auto delivery = testing::deliver<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> completion) {
      // The form is handed over as a constant, and the outcome has to be read from the change
      // set's altered form.
      OMFormAPIService::executeFieldAction(row.linkName, form, std::move(completion));
    });
    EXPECT_TRUE(delivery.onDefaultQueue);
    EXPECT_FALSE(delivery.inline_);
    const auto changeSet = delivery.result.resolve();
    // Ends the test here on a failure, before the change set is dereferenced.
    ASSERT_TRUE(changeSet) << "a failure was delivered";
    EXPECT_EQ(changeSet->fieldAccessPathArray.size(), row.entries);
    EXPECT_EQ(changeSet->alteredForm.getField("Title")->fieldBase().isHidden, row.titleHidden);
    EXPECT_EQ(formFacadeEmail(changeSet->alteredForm), row.email);
    // The caller's form is not changed.
    EXPECT_FALSE(form.getField("Title")->fieldBase().isHidden);
    // With age 20 the altered form already holds the new address while this one still reads empty,
    // which shows that the rules worked on a copy.
    EXPECT_EQ(formFacadeEmail(form), "");
  }
}

// Covers a host handler that throws: the exception must not end the process, stop the queue or
// lead to a second call of the handler with a failure.
TEST(OMFormAPIServiceExecuteFieldAction, AThrowingCompletionIsCalledOnceAndGoesNoFurther) {
  const Form form = formFacadeForm("20");
  std::promise<void> called;
  // Shared with the handler rather than captured by reference, so the handler can count without
  // depending on this local.
  auto calls = std::make_shared<std::atomic<int>>(0);
  OMFormAPIService::executeFieldAction("Age", form, [&called, calls](Result<WorkFlowChangeSet> result) {
    // Only the first call sets the promise. Setting it twice would throw by itself and blur the
    // count that the test is after.
    if (++*calls == 1) called.set_value();
    EXPECT_TRUE(result.resolve());
    throw std::runtime_error("the host's handler failed");
  });
  ASSERT_EQ(called.get_future().wait_for(testing::kSettleTimeout), std::future_status::ready);
  // A later call's delivery on the same queue comes after any second delivery would have.
  const auto later = testing::deliver<WorkFlowChangeSet>([&](ResultCompletion<WorkFlowChangeSet> completion) {
    OMFormAPIService::executeFieldAction("Age", form, std::move(completion));
  });
  // Besides marking the time, this success shows that the queue still delivers after a handler has
  // thrown.
  EXPECT_TRUE(later.result.resolve());
  EXPECT_EQ(calls->load(), 1);
}

// The address operations against the canned session, the host's maps server being
// "https://maps.test".
class OMFormAPIServiceAddresses : public testing::ServiceTest {
 protected:
  // The maps address is set for each test after the base set-up, since it replaces the host's
  // configuration.
  void SetUp() override {
    ServiceTest::SetUp();
    setMapsURL("https://maps.test");
  }
  // Replaces the whole configuration, not just the maps address. An empty optional describes a
  // host that has no maps server.
  void setMapsURL(std::optional<std::string> url) {
    host->setConfiguration(MintaraConfiguration{"https://platform.test", std::nullopt, std::move(url)});
  }
  // Arms the reply for the maps host alone, so a request sent to the platform's host would not be
  // answered by it. The status is 200 throughout, which means the failures tested below come from
  // the body.
  void answer(const std::string& path, const std::string& body) {
    server->onServer("maps.test", "GET", path, testing::Reply::text(200, body));
  }

  // Starts the call and waits for its answer, as the two helpers after it do. The delivery
  // therefore tells how the answer came as well as what it was.
  testing::Delivery<AddressMapInfo> reverse() {
    return testing::deliver<AddressMapInfo>([](auto completion) {
      OMFormAPIService::fetchAddress(12.5, 77.0, "the-key", std::move(completion));
    });
  }
  testing::Delivery<AddressMapInfo> geocode() {
    return testing::deliver<AddressMapInfo>([this](auto completion) {
      OMFormAPIService::fetchAddress(elements, "the-key", std::move(completion));
    });
  }
  // Takes no key, unlike the two calls above, and passes the limit as text.
  testing::Delivery<std::vector<AddressMapInfo>> search() {
    return testing::deliver<std::vector<AddressMapInfo>>([](auto completion) {
      OMFormAPIService::fetchAddresses("Elm", "5", std::nullopt, std::move(completion));
    });
  }

  // Kept in the fixture because the geocode result is expected to carry these elements back.
  AddressElements elements{"5 Elm Street", "", "Springfield"};
};

// The replies are armed up front, but the calls run one after another: each check reads the
// server's newest request, which must be the one from the call just made.
TEST_F(OMFormAPIServiceAddresses, EachOperationRunsItsMapsServiceAndAnswersOnTheDefaultQueue) {
  answer("/v1/query/rgeocode", R"({"display_name":"5 Elm Street, Springfield","lat":"12.5","lon":"77.0"})");
  answer("/rt_support", R"([{"display_name":"Elm Street","lat":"1","lon":"2"},{"display_name":"Elm Road","lat":"3","lon":"4"}])");
  answer("/v1/query/geocode", R"([{"display_name":"Springfield","lat":"12.97","lon":"77.59"}])");

  auto reversed = reverse();
  ASSERT_TRUE(reversed.result.resolve()) << testing::describe(reversed.result.error());
  EXPECT_TRUE(reversed.onDefaultQueue);
  EXPECT_FALSE(reversed.inline_);
  EXPECT_EQ(reversed.result.resolve()->displayName, "5 Elm Street, Springfield");
  EXPECT_EQ(reversed.result.resolve()->latitude, 12.5);
  auto request = server->requests().back();
  EXPECT_EQ(request.host, "maps.test");
  EXPECT_EQ(request.path, "/v1/query/rgeocode");
  // The coordinates travel as quoted text inside one JSON parameter, and a whole number keeps its
  // decimal: 77.0 is sent as "77.0", not "77".
  EXPECT_EQ(testing::queryItems(request),
            (testing::QueryList{{"params", R"({"lat":"12.5","lon":"77.0"})"}, {"api_key", "the-key"}}));

  auto found = search();
  ASSERT_TRUE(found.result.resolve()) << testing::describe(found.result.error());
  EXPECT_TRUE(found.onDefaultQueue);
  ASSERT_EQ(found.result.resolve()->size(), 2u);
  // The results keep the order of the reply, so the second one is Elm Road.
  EXPECT_EQ(found.result.resolve()->at(1).displayName, "Elm Road");
  request = server->requests().back();
  EXPECT_EQ(request.path, "/rt_support");
  // No api_key is expected here, and the limit is written as the string "5".
  EXPECT_EQ(testing::queryItems(request),
            (testing::QueryList{{"filter", "31"}, {"params", R"({"q":"Elm","limit":"5"})"}}));

  auto located = geocode();
  ASSERT_TRUE(located.result.resolve()) << testing::describe(located.result.error());
  EXPECT_TRUE(located.onDefaultQueue);
  // Joins two sources: the name and the coordinates come from the reply, with the texts "12.97"
  // and "77.59" read as numbers, and the address elements are those the caller passed in.
  EXPECT_EQ(*located.result.resolve(), (AddressMapInfo{"Springfield", 12.97, 77.59, elements}));
  request = server->requests().back();
  EXPECT_EQ(request.path, "/v1/query/geocode");
  const auto items = testing::queryItems(request);
  // The first item is counted but not spelled out; the size check also makes the two indexed reads
  // below valid.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1], (std::pair<std::string, std::string>{"alevel", "10"}));
  EXPECT_EQ(items[2], (std::pair<std::string, std::string>{"api_key", "the-key"}));

  // The platform's authorization header must not go along to the maps server.
  for (const auto& sent : server->requests()) EXPECT_FALSE(sent.header("Authorization"));
  EXPECT_EQ(server->requests().size(), 3u);
}

// Both replies have status 200 and fail on their content. An error object in place of an address
// counts as an empty response, and a latitude of "north" is an invalid value. The two errors
// differ and have to reach the caller as they are.
TEST_F(OMFormAPIServiceAddresses, AFailedReplyArrivesUnchangedOnTheDefaultQueue) {
  answer("/v1/query/rgeocode", R"({"error":"Unable to geocode"})");
  answer("/v1/query/geocode", R"([{"display_name":"Springfield","lat":"north","lon":"77.59"}])");
  auto reversed = reverse();
  EXPECT_EQ(reversed.result.error(), std::optional<Error>(CommonError::networkError(NetworkError::emptyResponse)));
  EXPECT_TRUE(reversed.onDefaultQueue);
  auto located = geocode();
  EXPECT_EQ(located.result.error(), std::optional<Error>(ParserGeneralError::invalidValue()));
  EXPECT_TRUE(located.onDefaultQueue);
}

// If the service cannot be built there is no work to queue, so the handler runs inside the call
// itself. Callers thus have to expect both timings: inline for these failures, later on the
// default queue for the rest.
TEST_F(OMFormAPIServiceAddresses, AServiceThatCannotBeBuiltFailsBeforeTheCallReturns) {
  // The arrange step changes state that lasts beyond its own case, so each case has to set up what
  // it needs in full.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Error expected;
  };
  const std::vector<Case> cases = {
      {"no maps server", [this] { setMapsURL(std::nullopt); }, CommonError::requestError(RequestError::invalidURL)},
      {"a maps server that is no https address", [this] { setMapsURL("http://maps.test"); },
       CommonError::requestError(RequestError::invalidURL)},
      {"before configuration", [] { SDKManager::setShared(nullptr); },
       CommonError::authError(AuthError::invalidAuthorization)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Both calls have already run when the loop body is entered for the first time, because the
    // list is built beforehand. The arrangement above must therefore come before this line.
    for (const auto& [operation, delivery] :
         {std::pair<const char*, testing::Delivery<AddressMapInfo>>{"reverse", reverse()}, {"geocode", geocode()}}) {
      SCOPED_TRACE(operation);
      EXPECT_EQ(delivery.result.error(), std::optional<Error>(c.expected)) << testing::describe(delivery.result.error());
      EXPECT_TRUE(delivery.inline_);
    }
    auto found = search();
    EXPECT_EQ(found.result.error(), std::optional<Error>(c.expected)) << testing::describe(found.result.error());
    EXPECT_TRUE(found.inline_);
  }
  // A bare search limit that is no number cannot be written either.
  setMapsURL("https://maps.test");
  // Differs from search() in giving the third argument as well as in the limit. The refusal comes
  // as an invalid request, not as an invalid address, and again within the call.
  auto badLimit = testing::deliver<std::vector<AddressMapInfo>>([](auto completion) {
    OMFormAPIService::fetchAddresses("Elm", "5; DROP", std::string("in"), std::move(completion));
  });
  EXPECT_EQ(badLimit.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)));
  EXPECT_TRUE(badLimit.inline_);
  // Stands for all ten calls of this test, three for each case and the last one: none of them got
  // as far as sending.
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
}  // namespace omcore

namespace omcore {
namespace {

// Opening forms: each operation runs its definition service and answers once, on the default
// queue, never inline; the failure is the service's, unchanged.
class OMFormAPIServiceOpening : public testing::ServiceTest {
 protected:
  // The workspace, application and form named here make up the path /api/v2/ws2/app2/form/F/meta
  // that the set-up answers.
  static FormInfo openingInfo() { return FormInfo("F", "F", "app2", "ws2", std::nullopt, std::nullopt); }
  static ReportInfo openingReport() {
    return ReportInfo(std::nullopt, "ws2", "app2", "Rep", ComponentType::report, std::nullopt, std::nullopt, false,
                      std::nullopt);
  }
  void SetUp() override {
    ServiceTest::SetUp();
    // A minimal definition, one layout entry holding a single field. The modes tested here all ask
    // for the same path, so this one reply serves them and the query alone tells them apart.
    reply("GET", "/api/v2/ws2/app2/form/F/meta",
          R"({"code":3000,"data":{},"meta":{"link_name":"F","field_layout":[{"type":28,"link_name":"S",
              "fields":[{"type":1,"link_name":"Title"}]}]}})");
  }
};

// Pairs the mode the opened form should end up in with the text that should stand for it in the
// request.
struct OpeningRow {
  const char* name;
  std::function<void(ResultCompletion<WorkFlowChangeSet>)> call;
  FormAccessType mode;
  std::string accessTypeSent;
};

TEST_F(OMFormAPIServiceOpening, EachOperationOpensItsModeAndAnswersOnceOnTheDefaultQueue) {
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  // The lookup names F as the form to open, and openingInfo() serves a second time as the form it
  // is opened from.
  const LookUpAPIConfiguration lookup("app2", "app2", "F", FormAccessType::lookupForm, openingInfo(),
                                      FieldAccessPath::field("Customer"), std::nullopt, "U", {}, {}, std::nullopt);
  // The overloads come in pairs, without and with a screen, and both of a pair expect the same
  // outcome: the screen must not change the mode or the request.
  const std::vector<OpeningRow> rows = {
      {"add", [&](auto done) { OMFormAPIService::fetch(openingInfo(), std::move(done)); }, FormAccessType::liveForm,
       "1"},
      {"add with a screen", [&](auto done) { OMFormAPIService::fetch(openingInfo(), screen, std::move(done)); },
       FormAccessType::liveForm, "1"},
      {"from a report", [&](auto done) { OMFormAPIService::fetch(std::string("Rep"), openingInfo(), std::move(done)); },
       FormAccessType::viewAddForm, "2"},
      {"from a report with a screen",
       [&](auto done) { OMFormAPIService::fetch(std::string("Rep"), openingInfo(), screen, std::move(done)); },
       FormAccessType::viewAddForm, "2"},
      {"a record", [&](auto done) { OMFormAPIService::fetch("7", "Rep", openingInfo(), std::move(done)); },
       FormAccessType::editForm, "3"},
      {"a record with a screen",
       [&](auto done) { OMFormAPIService::fetch("7", "Rep", openingInfo(), screen, std::move(done)); },
       FormAccessType::editForm, "3"},
      {"from a lookup", [&](auto done) { OMFormAPIService::fetch(lookup, std::move(done)); },
       FormAccessType::lookupForm, "5"},
      {"from a lookup with a screen", [&](auto done) { OMFormAPIService::fetch(lookup, screen, std::move(done)); },
       FormAccessType::lookupForm, "5"},
  };
  for (const OpeningRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto before = server->requestCount();
    const auto delivery = testing::deliver<WorkFlowChangeSet>(row.call);
    // The error text is only read when the check fails, so a success without an error is no
    // problem here.
    ASSERT_TRUE(delivery.result.isSuccess()) << delivery.result.error()->what();
    EXPECT_TRUE(delivery.onDefaultQueue);
    EXPECT_FALSE(delivery.inline_);
    EXPECT_EQ(delivery.result.value().alteredForm.formType, row.mode);
    // Opening takes a single request; the definition above brings nothing that would cause
    // another.
    ASSERT_EQ(server->requestCount(), before + 1);
    // Finds the item by name wherever it stands. It remains false if the item is missing, so an
    // absent mode fails just as a wrong one does.
    bool named = false;
    for (const auto& [name, value] : testing::queryItems(server->requests().back())) {
      if (name == "formAccessType") named = value == row.accessTypeSent;
    }
    EXPECT_TRUE(named);
  }
}

// A bulk edit answers with a plain form instead of a change set. It accepts a screen all the same,
// and both overloads are run to show that they give the same result.
TEST_F(OMFormAPIServiceOpening, ABulkEditIgnoresTheScreen) {
  const auto screen = std::make_shared<testing::RecordingFormDelegate>();
  for (const bool withScreen : {false, true}) {
    const auto delivery = testing::deliver<Form>([&](auto done) {
      if (withScreen) {
        OMFormAPIService::fetch(openingReport(), screen, "F", std::move(done));
      } else {
        OMFormAPIService::fetch(openingReport(), "F", std::move(done));
      }
    });
    ASSERT_TRUE(delivery.result.isSuccess());
    EXPECT_EQ(delivery.result.value().formType, FormAccessType::bulkEditForm);
    EXPECT_TRUE(delivery.onDefaultQueue);
  }
  EXPECT_TRUE(screen->events().empty());
  // The screen is neither told anything nor asked for its current form.
  EXPECT_EQ(screen->currentFormCalls(), 0);
}

TEST_F(OMFormAPIServiceOpening, AReplyWithoutADefinitionIsAFailureNotAnEmptyForm) {
  // Takes the place of the definition that the set-up armed for the same path. The message travels
  // into the error, so "Closed" is what the caller gets to see.
  reply("GET", "/api/v2/ws2/app2/form/F/meta", R"({"code":2942,"message":"Closed"})");
  const auto delivery =
      testing::deliver<WorkFlowChangeSet>([&](auto done) { OMFormAPIService::fetch(openingInfo(), std::move(done)); });
  EXPECT_EQ(delivery.result.error(), Error(FormError::formClosed("Closed")));
}

// The second call starts without waiting for the first. Two requests prove that it does not share
// the first one's reply, and a counter for each proves that neither handler is called twice or
// skipped.
TEST_F(OMFormAPIServiceOpening, TwoOpensAtOnceSendTwoRequestsAndAnswerEachOnce) {
  std::atomic<int> first = 0;
  std::atomic<int> second = 0;
  std::promise<void> bothDone;
  std::atomic<int> remaining = 2;
  // The countdown is atomic, so whichever handler comes last, exactly one of them reaches zero and
  // the promise is set once.
  const auto finish = [&] {
    if (--remaining == 0) bothDone.set_value();
  };
  // The counter goes up before finish() runs. In the other order the test could wake up and read a
  // count that is not there yet.
  OMFormAPIService::fetch(openingInfo(), [&](Result<WorkFlowChangeSet>) { ++first, finish(); });
  OMFormAPIService::fetch(openingInfo(), [&](Result<WorkFlowChangeSet>) { ++second, finish(); });
  ASSERT_EQ(bothDone.get_future().wait_for(testing::kSettleTimeout), std::future_status::ready);
  EXPECT_EQ(server->requestCount(), 2U);
  EXPECT_EQ(first.load(), 1);
  EXPECT_EQ(second.load(), 1);
}

TEST_F(OMFormAPIServiceOpening, OnLoadRunsAreAlwaysASuccess) {
  // The server fails both runs with status 500. The form is still usable without its load script,
  // so the caller gets it as a success with the problem noted among its alert messages.
  server->on("POST", "/api/v2/ws2/app2/form/F/onload", testing::Reply::json(500, "{}"));
  const Form form("ws2", "app2", "F", {});
  for (const bool edit : {false, true}) {
    const auto delivery = testing::deliver<WorkFlowChangeSet>([&](auto done) {
      if (edit) {
        OMFormAPIService::executeOnLoad("7", "Rep", form, std::move(done));
      } else {
        OMFormAPIService::executeOnLoad(form, std::move(done));
      }
    });
    ASSERT_TRUE(delivery.result.isSuccess());
    // The whole list is compared, so the message has to appear exactly once.
    EXPECT_EQ(delivery.result.value().alteredForm.alertMessages, std::vector<std::string>{"An error occurred."});
  }
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 2U);
  // The same unchanged form is used for both runs, yet the first sends 1 and the second 3. The
  // mode follows from the entry called: the one given a record loads as an edit.
  EXPECT_EQ(testing::queryItems(requests[0]).front(), (std::pair<std::string, std::string>{"formAccessType", "1"}));
  EXPECT_EQ(testing::queryItems(requests[1]).front(), (std::pair<std::string, std::string>{"formAccessType", "3"}));
}

// --- Submitting and updating records ------------------------------------------------------------

class OMFormAPIServiceSubmitting : public testing::ServiceTest {
 protected:
  // A form without fields is enough here, since these tests look at addressing and answers and not
  // at the data sent.
  static Form submitted(FormAccessType mode) {
    Form form("ws2", "app2", "F", {});
    form.formType = mode;
    return form;
  }
};

// The last item is the final query item once the language items are taken off, which is where the
// modes and entries differ.
struct FacadeSubmitCase {
  const char* name;
  std::function<void(ResultCompletion<SubmitResponse>)> call;
  std::string method;
  std::string path;
  std::pair<std::string, std::string> lastItem;
};

// A refusal is an answer the server gave in good order, so it comes back as a success that holds a
// failure response. A failed result is kept for requests that brought no such answer. Callers have
// to look inside the success to learn whether the record was saved.
TEST_F(OMFormAPIServiceSubmitting, ARefusedSubmitArrivesAsASuccessOnceOnTheDefaultQueue) {
  // Names the report "Rep", which is why the lookup case expects viewLinkName as its last item
  // just as the report case does.
  const LookUpAPIConfiguration lookup("app2", "app2", "F", FormAccessType::lookupForm,
                                      FormInfo("Parent", "Parent", "app2", "ws2", std::nullopt, std::nullopt),
                                      FieldAccessPath::field("Customer"), std::string("Rep"), "U1", {}, {},
                                      std::nullopt);
  const Form live = submitted(FormAccessType::liveForm);
  const Form edit = submitted(FormAccessType::editForm);
  // New records are posted to the form's path and updates are patched to the report's view. One
  // record puts its ID in the path, as in view/Rep/42, while several records leave the path at
  // view/Rep.
  const std::vector<FacadeSubmitCase> cases = {
      {"add", [&](auto done) { OMFormAPIService::submit(live, std::move(done)); }, "POST", "/api/v2/ws2/app2/form/F",
       {"formAccessType", "1"}},
      {"add from a report", [&](auto done) { OMFormAPIService::submit("Rep", submitted(FormAccessType::viewAddForm),
                                                                      std::move(done)); },
       "POST", "/api/v2/ws2/app2/form/F", {"viewLinkName", "Rep"}},
      {"add from a lookup", [&](auto done) { OMFormAPIService::submit(lookup, submitted(FormAccessType::lookupForm),
                                                                      std::move(done)); },
       "POST", "/api/v2/ws2/app2/form/F", {"viewLinkName", "Rep"}},
      {"update a record", [&](auto done) { OMFormAPIService::updateRecord("42", "Rep", edit, std::move(done)); },
       "PATCH", "/api/v2/ws2/app2/view/Rep/42", {"recType", "3"}},
      {"update records", [&](auto done) { OMFormAPIService::updateRecords({"1", "2"}, "Rep", live, std::move(done)); },
       "PATCH", "/api/v2/ws2/app2/view/Rep", {"formAccessType", "1"}},
      {"update a field", [&](auto done) { OMFormAPIService::updateRecord("Title", "42", "Rep", edit, std::move(done)); },
       "PATCH", "/api/v2/ws2/app2/view/Rep/42", {"recType", "3"}},
  };
  for (const FacadeSubmitCase& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh session for each case, since several share a method and path and the count below
    // must be exactly one. It has to be installed before the reply is armed and the call is made.
    server = testing::CannedSession::make();
    server->install();
    reply(row.method, row.path, R"({"code":2001,"message":"Refused","error":{"Title":"Required"}})");
    const auto delivery = testing::deliver<SubmitResponse>(row.call);
    EXPECT_TRUE(delivery.onDefaultQueue);
    EXPECT_FALSE(delivery.inline_);
    ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
    // Points into the delivery's result, which stays alive for the checks below. It is null if the
    // response is not a refusal, hence the check before it is used.
    const FailureResponse* refused = delivery.result.value().failureResponse();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->message(), "Refused");
    // The key in the reply's error object becomes the path of the field, so a host can show the
    // text beside the right one.
    EXPECT_EQ(refused->fieldErrors(), (std::vector<FieldError>{{FieldAccessPath::field("Title"), "Required"}}));
    ASSERT_EQ(server->requestCount(), 1U);
    const auto request = server->requests().front();
    EXPECT_EQ(request.method, row.method);
    EXPECT_EQ(request.path, row.path);
    auto items = testing::queryItems(request);
    // Takes the language items off the end: a query ending in recType, om_language, om_locale is
    // left ending in recType. The test for empty stops the loop if nothing else was sent.
    while (!items.empty() && (items.back().first == "om_language" || items.back().first == "om_locale")) {
      items.pop_back();
    }
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), row.lastItem);
  }
}

// Three ways to fail: the first is sent and gets no answer, the other two are turned down before
// sending.
TEST_F(OMFormAPIServiceSubmitting, TransportFailuresAndRefusedIdsAreFailures) {
  // A lost connection: a submit is not sent a second time.
  server->on("POST", "/api/v2/ws2/app2/form/F", testing::CannedReply::failure(-1005));
  const auto broken = testing::deliver<SubmitResponse>(
      [](auto done) { OMFormAPIService::submit(submitted(FormAccessType::liveForm), std::move(done)); });
  EXPECT_FALSE(broken.result.isSuccess());
  const auto before = server->requestCount();
  // Sending the submit again could create the record twice, so the count must stay at one. The
  // value is also the mark that the two refused calls are measured against.
  EXPECT_EQ(before, 1U);
  const auto refused = testing::deliver<SubmitResponse>([](auto done) {
    // An ID becomes part of a criteria text such as (ID == 42). One that contains criteria syntax
    // would change which records are meant, so it is refused as an invalid request.
    OMFormAPIService::updateRecord("1) || (ID != 0", "Rep", submitted(FormAccessType::editForm), std::move(done));
  });
  ASSERT_FALSE(refused.result.isSuccess());
  EXPECT_EQ(refused.result.error(),
            Error(MintaraError::CommonError::requestError(MintaraError::RequestError::invalidRequest)));
  const auto none = testing::deliver<SubmitResponse>([](auto done) {
    // An empty list of IDs names no record to update and is a failure, not a success with nothing
    // done.
    OMFormAPIService::updateRecords({}, "Rep", submitted(FormAccessType::bulkEditForm), std::move(done));
  });
  EXPECT_FALSE(none.result.isSuccess());
  // Unchanged since the first submit, so neither refused call reached the server.
  EXPECT_EQ(server->requestCount(), before);
}

TEST_F(OMFormAPIServiceSubmitting, UpdatingOneFieldSendsThatFieldAlone) {
  // Both fields hold a value, so the absence of Notes from the body is due to the field named in
  // the call and not to an empty value.
  Form form("ws2", "app2", "F", {testing::workFlowText("Title", "Pump"), testing::workFlowText("Notes", "kept back")});
  form.formType = FormAccessType::editForm;
  reply("PATCH", "/api/v2/ws2/app2/view/Rep/42", R"({"code":3000,"data":{"ID":"42"}})");
  const auto delivery = testing::deliver<SubmitResponse>(
      [&](auto done) { OMFormAPIService::updateRecord("Title", "42", "Rep", form, std::move(done)); });
  ASSERT_TRUE(delivery.result.isSuccess());
  const JSON body = testing::bodyJSON(onlyRequest());
  // Compares the complete data object, so one extra field would fail it.
  EXPECT_EQ(body["data"], (JSON{{"Title", "Pump"}}));
  EXPECT_EQ(body["criteria"], "(ID == 42)");
}

TEST_F(OMFormAPIServiceSubmitting, TheLookupTableCleanUpDropsOnlyTheLeftOverTables) {
  const auto manager = DBManager::shared();
  // The manager's own tables must exist before the test adds its tables, so it waits for them
  // here.
  testing::await(manager->createTables());
  // "AL_x" looks like an advanced-lookup table but was not made as one: it stays.
  for (const char* name : {"AL_x", "ALx", "kept"}) {
    manager->db().execute(std::string("CREATE TABLE \"") + name + "\" (value TEXT)");
  }
  // Made through the recording function, unlike the three above. That record, not the name, is
  // what lets the clean-up recognise the table as one to drop.
  createRecordedAdvancedLookupTable(manager->db(), TableDefinition{"AL_y-1", {ColumnSpec{"om_id"}}});
  OMFormAPIService::deleteAdvancedLookupLocalSearchDanglingTables();
  // The clean-up is queued on the database's queue when the call returns: a later job sees its end.
  const auto left = testing::await(manager->database().perform([](SQLiteConnection& connection) {
    std::vector<std::string> names;
    // Lists all tables in the database, the manager's own among them. The checks below therefore
    // count single names instead of comparing the whole list.
    for (const auto& row : connection.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      names.push_back(row.get<std::string>("name"));
    }
    return names;
  }));
  EXPECT_EQ(std::count(left.begin(), left.end(), "AL_x"), 1);
  // The recorded table is the one that must be gone. AL_x shares its prefix and stays, so a
  // clean-up that went by name would fail the check above.
  EXPECT_EQ(std::count(left.begin(), left.end(), "AL_y-1"), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), "ALx"), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), "kept"), 1);
}

}  // namespace
}  // namespace omcore
