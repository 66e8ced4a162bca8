/*
 * Drives the façade's lookup entries that answer from the local database, and the fetch that keeps
 * a form offline. Each test first puts in place what the call will read, through the storage
 * functions, a workflow script or a canned reply, then calls the façade and checks the
 * completion's result. Stored data is found again by form, field path and identifier, so the
 * writing and reading sides must agree on them. The fixture creates the tables before each test
 * and takes the lookup store out afterwards. Answers arrive later on the default queue, except for
 * a missing table name, which fails inside the call.
 */
#include "omcore/facade/OMFormAPIService.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/form/model/OfflineLookupData.h"
#include "omcore/lookup/AdvancedLookupLocalSearch.h"
#include "omcore/storage/AdvancedLookupTables.h"
#include "omcore/platform/UserDefaults.h"
#include "omcore/storage/DBManager.h"
#include "testing/Await.h"
#include "testing/OfflineEntryMeta.h"
#include "testing/RecordingOfflineDelegate.h"
#include "testing/ServiceTest.h"
#include "testing/WorkFlowFixture.h"
#include "testing/WorkFlowRunFixture.h"

namespace omcore {
namespace {

/// What the call handed its completion, which must run on the default queue, not inside the call.
template <class T, class Call>
Result<T> deliveredResult(Call call) {
  auto delivery = testing::deliver<T>(std::move(call));
  // These are non-fatal checks because a fatal gtest assertion can only stand in a function that
  // returns void, and this one returns the result.
  EXPECT_TRUE(delivery.onDefaultQueue);
  EXPECT_FALSE(delivery.inline_);
  return std::move(delivery.result);
}

// Builds one search condition. The component id is optional: the offline search below gives the
// CSV column "C2" through it, while the search over script rows goes by the label alone.
IntegrationSearchCriteria localCriterion(std::string label, std::int64_t filter, std::string value,
                                         std::optional<std::string> componentId = std::nullopt) {
  IntegrationSearchCriteria result(std::move(label), std::move(value));
  result.searchFilter = filter;
  result.formComponentID = std::move(componentId);
  return result;
}

// The separator belongs to the field that follows it: with " - " on the second field, "North & Co"
// and "31" are shown as "North & Co - 31".
AdvancedLookupDisplayField localDisplay(std::string linkName, std::string componentId, std::string separator) {
  AdvancedLookupDisplayField field;
  field.fieldLinkName = std::move(linkName);
  field.formComponentID = std::move(componentId);
  field.separator = std::move(separator);
  return field;
}

class OMFormAPIServiceLocalLookups : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    manager = DBManager::shared();
    // Awaited, so that no test reaches the database before its tables exist.
    testing::await(manager->createTables());
  }
  void TearDown() override {
    // Undoes installAdvancedLookupTables, which one of the tests calls, so that the installed
    // store does not carry over into the next test.
    installAdvancedLookupStore(nullptr);
    // An empty job that is waited for, which lets database work queued ahead of it finish before
    // the base class tears down.
    testing::await(manager->database().perform([](SQLiteConnection&) {}));
    ServiceTest::TearDown();
  }

  /// A form with the lookup field "site" (component id 42) kept offline.
  static Form offlineForm() {
    NumberField site(FieldBase{.fieldType = FieldType::number, .linkName = "site", .formCompId = 42});
    return Form("ws1", "app1", "orders", {Field(site)});
  }

  std::shared_ptr<DBManager> manager;
};

TEST_F(OMFormAPIServiceLocalLookups, OfflineSearchWithoutATableFailsAtOnceOnTheCallersThread) {
  // Captured by reference and read without waiting, since the completion has to run before the
  // call returns.
  bool called = false;
  std::thread::id thread;
  std::optional<Error> error;
  // The form's one field is "site", so "ghost" leads to no table name.
  OMFormAPIService::offlineAdvanceLookupSearch(offlineForm(), FieldAccessPath::field("ghost"), {}, {},
                                               [&](Result<std::vector<Choice>> result) {
                                                 called = true;
                                                 thread = std::this_thread::get_id();
                                                 if (!result.isSuccess()) error = result.error();
                                               });
  // Answered inside the call: nothing was queued on the database.
  ASSERT_TRUE(called);
  EXPECT_EQ(thread, std::this_thread::get_id());
  ASSERT_TRUE(error);
  ASSERT_NE(error->getIf<FormError>(), nullptr);
  EXPECT_EQ(*error->getIf<FormError>(), FormError::offlineError("Invalid Table Name"));
}

TEST_F(OMFormAPIServiceLocalLookups, OfflineSearchReadsTheFieldsLookupData) {
  const Form form = offlineForm();
  // Uses the same names as offlineForm (ws1, app1, orders), so the lookup data saved next belongs
  // to a registered form.
  testing::await(manager->replaceOfflineRegistration(
      OfflineComponentRegistration{"ws1", "app1", std::nullopt, "orders", "Orders", 1, "ui", "{}"}));
  // The Key column supplies the choice keys, and C1 and C2 are the component ids that criteria and
  // display fields refer to. C2 is declared a number, which matters for the search: as text, "4"
  // sorts after "30" just as "31" and "40" do.
  testing::await(save(manager, form, FieldAccessPath::field("site"),
                      CSVModel{{"Key", "C1", "C2"}, {{"k1", "North &amp; Co", "31"}, {"k2", "South", "4"}, {"k3", "Nab", "40"}}},
                      LookupFieldDetails{{"C2", CriteriaDetails{FieldType::number}}}, 0));
  const auto result = deliveredResult<std::vector<Choice>>([&](auto done) {
    // No row holds "zzz" or "x", yet two rows are found, so the two criteria without a component
    // id do not narrow the search. The one on C2 compares 31, 4 and 40 with 30 and drops k2.
    OMFormAPIService::offlineAdvanceLookupSearch(
        form, FieldAccessPath::field("site"),
        {localCriterion("Name", 8, "zzz"), localCriterion("Size", 4, "30", "C2"), localCriterion("City", 0, "x")},
        {localDisplay("name", "C1", ""), localDisplay("size", "C2", " - ")}, std::move(done));
  });
  ASSERT_TRUE(result.isSuccess());
  const auto& choices = result.value();
  ASSERT_EQ(choices.size(), 2U);
  EXPECT_EQ(choices[0].key, "k1");
  // Both display fields are joined with the separator, and the stored "&amp;" is decoded to "&" on
  // the way out.
  EXPECT_EQ(choices[0].value, "North & Co - 31");
  EXPECT_EQ(choices[1].key, "k3");
}

TEST_F(OMFormAPIServiceLocalLookups, DisplayFieldsAreReadUnderTheEmptyIdentifier) {
  const Form form = offlineForm();
  const std::string json =
      R"({"fields":[{"display_order":1,"form_component_id":"C1","link_name":"name","display_name":"Name","type":1,"separator":""}]})";
  // The last argument is the identifier the definition is kept under, and the offline read has to
  // look under the same one.
  testing::await(storeDisplayCriteriaJsonOffline(manager, FormComponent(form), FieldAccessPath::field("site"),
                                                 dataFromString(json), ""));
  // Kept under an open form's identifier instead: not what the offline display fields read.
  testing::await(storeDisplayCriteriaJsonOffline(manager, FormComponent(form), FieldAccessPath::field("other"),
                                                 dataFromString(json), form.getUniqueID()));
  const auto fields = deliveredResult<std::vector<AdvancedLookupDisplayField>>([&](auto done) {
    OMFormAPIService::offlineAdvanceLookupDisplayFields(FieldAccessPath::field("site"), form, std::move(done));
  });
  ASSERT_TRUE(fields.isSuccess());
  ASSERT_EQ(fields.value().size(), 1U);
  EXPECT_EQ(fields.value()[0].fieldLinkName, "name");
  EXPECT_EQ(fields.value()[0].formComponentID, "C1");

  const auto missing = deliveredResult<std::vector<AdvancedLookupDisplayField>>([&](auto done) {
    OMFormAPIService::offlineAdvanceLookupDisplayFields(FieldAccessPath::field("other"), form, std::move(done));
  });
  // The definition for "other" exists, but under the form's unique id. The read reports a parsing
  // error for it rather than an empty list.
  ASSERT_FALSE(missing.isSuccess());
  ASSERT_NE(missing.error()->getIf<FormError>(), nullptr);
  EXPECT_EQ(*missing.error()->getIf<FormError>(), FormError::parsingError("Invalid Data"));
}

TEST_F(OMFormAPIServiceLocalLookups, RowsAScriptStoredAreSearchedAndDeletedByTheFormInstance) {
  // Has to come before the script runs, so that there is a store to take the script's rows.
  installAdvancedLookupTables();
  Form form = testing::workFlowForm();
  auto status = form.getField("Status");
  auto* choice = status->edit<ChoiceFieldProtocol>();
  ASSERT_NE(choice, nullptr);
  choice->fetchedAllChoices = true;
  choice->enableAdvancedLookupSearch = true;
  // The edits above were made on the field obtained from the form, and this puts the edited field
  // back before the controller is built from the form.
  form.setField(*status);
  (void)testing::await(testing::workFlowController(form).parseSorlaWorkFlowActions(
      testing::workFlowTasks(R"([{"task":"select","field_name":"Status","field_value":["A","B"],
          "individual_field_value":[{"city":"Oslo","zip":"0150"},{"city":"Bergen &amp; Co","zip":"5003"}]}])"),
      "rec", WorkFlowType::onLoad));

  const FieldAccessPath path = FieldAccessPath::field("Status");
  const std::vector<AdvancedLookupDisplayField> display{localDisplay("city", "", ""), localDisplay("zip", "", " - ")};
  // The instance identifier is a parameter, so that one helper can search as this form instance
  // and as a foreign one.
  const auto search = [&](const std::string& uuid, const std::vector<IntegrationSearchCriteria>& criteria) {
    return deliveredResult<std::vector<Choice>>([&](auto done) {
      OMFormAPIService::localSearchChoice(FormComponent(form), path, criteria, display, uuid, std::move(done));
    });
  };
  // Keys and rows are paired by position, so "B" goes with the second row. "ber" finds "Bergen"
  // despite the capital letter, and "Oslo" is left out.
  const auto found = search(form.getUniqueID(), {localCriterion("city", 10, "ber")});
  ASSERT_TRUE(found.isSuccess());
  ASSERT_EQ(found.value().size(), 1U);
  EXPECT_EQ(found.value()[0].key, "B");
  EXPECT_EQ(found.value()[0].value, "Bergen & Co - 5003");
  // Another form instance's identifier finds nothing.
  const auto other = search("another-instance", {});
  // An unknown instance is a successful search with no rows, not an error.
  ASSERT_TRUE(other.isSuccess());
  EXPECT_TRUE(other.value().empty());

  const auto deleted = deliveredResult<bool>([&](auto done) {
    OMFormAPIService::deleteAdvancedLookupLocalSearchDB(path, form, std::move(done));
  });
  ASSERT_TRUE(deleted.isSuccess());
  EXPECT_TRUE(deleted.value());
  // The name is derived from form, path and instance id, the same three values the search used.
  // Both the table itself and its entry in the record of tables must be gone.
  const std::string table = FormAdvanceLookUpDBUitil(FormComponent(form), path, form.getUniqueID()).getTableName();
  EXPECT_FALSE(manager->db().tableExists(table));
  EXPECT_FALSE(AdvancedLookupTableRecord::contains(manager->db(), table));
  const auto gone = search(form.getUniqueID(), {});
  // Searching after the deletion still succeeds, with an empty list, so callers need not check for
  // the table first.
  ASSERT_TRUE(gone.isSuccess());
  EXPECT_TRUE(gone.value().empty());
}

// Keeping a form offline: the definition reply of the offline fixture form ("acme"/"crm"/"lead").
TEST_F(OMFormAPIServiceLocalLookups, KeepingAFormOfflineAnswersItsLookupDownloadOrTheError) {
  // Set before the fetch. The key takes "crm" first and "acme" second, the same order as in the
  // FormInfo below.
  UserDefaults::standard().set(ApplicationProtocol::offlineFlagKey("crm", "acme"), PropertyValue(true));
  const FormInfo lead("lead", "Lead", "crm", "acme", std::nullopt, std::nullopt);
  auto delegate = std::make_shared<testing::RecordingOfflineDelegate>();
  reply("GET", "/api/v2/acme/crm/form/lead/meta", testing::offlineEntryReply());
  const auto kept = deliveredResult<std::shared_ptr<OfflineFormService>>([&](auto done) {
    OMFormAPIService::fetch(lead, std::string("ui"), delegate, std::move(done));
  });
  ASSERT_TRUE(kept.isSuccess()) << testing::describe(kept.error());
  EXPECT_EQ(kept.value()->form().linkName(), "lead");
  // The completion hands over the service, while the download's progress goes to the delegate. The
  // test therefore waits for its end and drains the main queue before comparing events, so that a
  // late extra event would be noticed.
  ASSERT_TRUE(delegate->waitForEnd(testing::kSettleTimeout));
  testing::RecordingOfflineDelegate::drainMainQueue();
  EXPECT_EQ(delegate->events(), (std::vector<std::string>{"started 0", "completed"}));
  const auto registered = testing::await(getAllOfflineComponents(manager));
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered.front().linkName(), "lead");

  // Registered for the same path, this reply takes over from the definition. Its code and message
  // have to arrive as formClosed("Closed"), here with neither a ui name nor a delegate given.
  reply("GET", "/api/v2/acme/crm/form/lead/meta", R"({"code":2942,"message":"Closed"})");
  const auto closed = deliveredResult<std::shared_ptr<OfflineFormService>>([&](auto done) {
    OMFormAPIService::fetch(lead, std::nullopt, nullptr, std::move(done));
  });
  EXPECT_EQ(closed.error(), std::optional<Error>(FormError::formClosed("Closed")));
}

}  // namespace
}  // namespace omcore
