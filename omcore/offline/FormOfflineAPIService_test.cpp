/*
 * Runs the offline service end to end against a test server and the shared database, always for
 * the form "lead" of acme/crm. Each test sets up a server reply for the form's meta, calls the
 * fixture's keepOffline(), and then compares the result with what the database holds: the
 * registration, the stored meta and the entry tables. The failure tests follow the order of the
 * service's steps, from a refused reply through an unsuitable form and a failed transaction to a
 * failed registration, and check what each of them leaves behind.
 */
#include "omcore/offline/FormOfflineAPIService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/app/FormInfo.h"
#include "omcore/app/OfflineComponentStore.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OfflineError.h"
#include "omcore/form/model/DynamicLookupTableName.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/OfflineComponentMetaTable.h"
#include "omcore/storage/SQLiteError.h"
#include "omcore/storage/internal/GeneratedTables.h"
#include "testing/LookupOptionPages.h"
#include "testing/OfflineEntryFixture.h"
#include "testing/RecordingOfflineDelegate.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;
using testing::RecordingOfflineDelegate;

constexpr const char* kLeadMeta = "/api/v2/acme/crm/form/lead/meta";
constexpr const char* kLeadCustomerOptions = "/api/v2/acme/crm/form/lead/field/Customer/getalloptions";

// A lookup field that refers to the form "Customers" of the same app; its link name and component
// id 40 identify it, and its presence is what makes the service ask for kLeadCustomerOptions.
constexpr std::string_view kLeadCustomer = R"json(
    {"type": 12, "link_name": "Customer", "display_name": "Customer", "form_component_id": 40,
     "is_lookup_field": true, "ref_form": "Customers", "ref_application": "crm"})json";

// Holds what the tests share: the lead descriptor, the shared database manager and a delegate that
// records the download's events, so that a test can tell whether a download was started.
class FormOfflineAPIServiceTest : public testing::EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    manager = DBManager::shared();
    UserDefaults::standard().set(ApplicationProtocol::offlineFlagKey("crm", "acme"), PropertyValue(true));
  }

  // Blocks until the service's promise has settled, so the database can be inspected right
  // afterwards; the lookup download may still be running then.
  Result<std::shared_ptr<OfflineFormService>> keepOffline(const std::optional<std::string>& uiDetails = "ui-details") {
    return testing::settle(FormOfflineAPIService(std::make_shared<FormInfo>(lead), false, uiDetails, delegate).execute());
  }
  /// The registration of the lead form, when there is one.
  std::optional<OfflineComponentRecord> registration() {
    for (const auto& record : testing::await(manager->offlineRegistrations("acme", "crm"))) {
      if (record.linkName == "lead") return record;
    }
    return std::nullopt;
  }
  // Looks for the meta row itself, apart from registration(): the two are written in separate
  // steps, and a failure between them leaves the meta without a registration.
  bool metaStored() { return isComponentSavedInOffline(OfflineComponentMetaTable(), manager->db(), lead); }

  const FormInfo lead{"lead", "Lead", "crm", "acme", std::nullopt, std::nullopt};
  std::shared_ptr<DBManager> manager;
  std::shared_ptr<RecordingOfflineDelegate> delegate = std::make_shared<RecordingOfflineDelegate>();
};
OMCORE_END_TO_END_SCHEMES(FormOfflineAPIServiceTest);

TEST_P(FormOfflineAPIServiceTest, KeepsTheFormOfflineAndDownloadsItsLookupData) {
  const std::string body = testing::offlineEntryReply(kLeadCustomer);
  server->on("GET", kLeadMeta, Reply::json(200, body));
  // The rows counted in the lookup table at the end of this test come from this page.
  server->on("GET", kLeadCustomerOptions,
             Reply::text(200, testing::lookupOptionsPage({"Key", "Name"}, 2, 0, 10000, [](std::int64_t i) {
               return std::vector<std::string>{"K" + std::to_string(i), "Name"};
             })));
  auto kept = keepOffline();
  ASSERT_TRUE(kept.isSuccess()) << testing::describe(kept.error());
  // The service yields as soon as the download is started, so the test waits for its end before it
  // looks at requests, events and lookup rows.
  ASSERT_TRUE(delegate->waitForEnd(testing::kSettleTimeout));
  RecordingOfflineDelegate::drainMainQueue();

  const auto requests = server->requests();
  // One request for the meta and one for the options of the single lookup field.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, kLeadMeta);
  EXPECT_EQ(testing::queryItems(requests[0]),
            (testing::QueryList{{"formAccessType", "1"}, {"id_required", "true"}, {"isOffline", "true"},
                                {"om_locale", "de"}}));
  EXPECT_EQ(kept.value()->componentLinkName(), "lead");
  EXPECT_EQ(delegate->events(true), (std::vector<std::string>{"started 1 acme/crm/lead", "field acme/crm/lead",
                                                              "completed acme/crm/lead"}));
  const auto row = registration();
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->isOfflineCapable);
  EXPECT_EQ(row->uiJson, "ui-details");
  EXPECT_EQ(testing::await(manager->getOfflineCompoentMetaJson("acme", "crm", "lead")), testing::dataOf(body));
  EXPECT_TRUE(metaStored());
  EXPECT_TRUE(manager->db().tableExists(testing::kMain));
  // The table name is derived from the parsed form and the field's path, so the check finds the
  // rows where the library itself would look for them.
  const auto table = DynamicLookupTableName::forField(kept.value()->form(), FieldAccessPath::field("Customer"));
  ASSERT_TRUE(table);
  EXPECT_EQ(manager->db().count(*table), 2);
}

TEST_P(FormOfflineAPIServiceTest, WithoutUIDetailsTheRegistrationHoldsTheEmptyText) {
  server->on("GET", kLeadMeta, Reply::json(200, testing::offlineEntryReply()));
  auto kept = keepOffline(std::nullopt);
  ASSERT_TRUE(kept.isSuccess()) << testing::describe(kept.error());
  ASSERT_TRUE(registration());
  EXPECT_EQ(registration()->uiJson, "");
}

// The table covers both halves of refused(): which error comes out, and whether the component is
// marked. The two are independent, since 2899 and 2900 both give errorMessage but 2899 alone of
// them marks.
TEST_P(FormOfflineAPIServiceTest, RefusedRepliesMarkTheFormAsTheirCodeSays) {
  struct Case {
    const char* name;
    std::string body;
    Error error;
    bool marked;
  };
  const Error invalidJSON = CommonError::responseError(ResponseError::invalidJSON);
  const std::vector<Case> cases{
      {"invalid link", R"({"code":2894,"message":"No such form"})", FormError::invalidOpenURL("No such form"), false},
      {"not for offline use", R"({"code":2899,"message":"Not offline"})", FormError::errorMessage("Not offline"), true},
      {"closed", R"({"code":2942,"message":"Closed"})", FormError::formClosed("Closed"), true},
      // A code written as text is unreadable here: nothing is marked.
      {"not for offline use as text", R"({"code":"2899","message":"Not offline"})", invalidJSON, false},
      {"closed as text", R"({"code":"2942","message":"Closed"})", invalidJSON, false},
      {"another code", R"({"code":2900,"message":"Other"})", FormError::errorMessage("Other"), false},
      {"no message", R"({"code":2899})", invalidJSON, false},
      {"no code", R"({"message":"Closed"})", invalidJSON, false},
      {"not an object", R"([{"code":2899,"message":"x"}])", invalidJSON, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept offline before: the marking shows on that registration.
    testing::await(addComponentForOffline(manager, lead, "", "{}"));
    server->on("GET", kLeadMeta, Reply::json(200, c.body));
    auto kept = keepOffline();
    ASSERT_TRUE(kept.isFailure());
    EXPECT_EQ(kept.error(), c.error) << testing::describe(kept.error());
    ASSERT_TRUE(registration());
    // The registration made above starts out offline-capable, so a change to false can come from
    // this case's marking alone. Two of the nine cases mark: 2899 and 2942 written as integers and
    // sent with a message.
    EXPECT_EQ(registration()->isOfflineCapable, !c.marked);
    EXPECT_FALSE(metaStored());
  }
  // None of the refused replies reached the step that starts a download.
  EXPECT_TRUE(delegate->events().empty());
}

// Here the reply does hold a definition, and the parsed form itself turns out unfit: once through
// its on-load flag, once through a subform (type 21) inside another subform.
TEST_P(FormOfflineAPIServiceTest, AFormThatCannotWorkOfflineIsMarkedAndNothingIsStored) {
  struct Case {
    const char* name;
    std::string body;
  };
  const std::vector<Case> cases{
      {"on-load script", testing::offlineEntryReply({}, JSON{{"has_on_load", true}})},
      {"nested subform", testing::offlineEntryReply(R"json(
          {"type": 21, "link_name": "Outer", "form_component_id": 4900, "ref_form": "Outer_Form", "default_rows": 0,
           "maximum_rows": 5,
           "ref_application": "crm", "fields": [
             {"type": 21, "link_name": "Inner", "form_component_id": 4901, "ref_form": "Inner_Form", "default_rows": 0,
              "maximum_rows": 5,
              "ref_application": "crm", "fields": [{"type": 1, "link_name": "Deep", "form_component_id": 4902}]}]})json")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::await(addComponentForOffline(manager, lead, "", "{}"));
    server->on("GET", kLeadMeta, Reply::json(200, c.body));
    auto kept = keepOffline();
    ASSERT_TRUE(kept.isFailure());
    EXPECT_EQ(kept.error(), Error(FormError::notOfflineCapable())) << testing::describe(kept.error());
    ASSERT_TRUE(registration());
    EXPECT_FALSE(registration()->isOfflineCapable);
    EXPECT_FALSE(metaStored());
    // The check on the form comes before the transaction, so the entry table was not even begun.
    EXPECT_FALSE(manager->db().tableExists(testing::kMain));
  }
}

TEST_P(FormOfflineAPIServiceTest, TablesThatCannotBeMadeFailWithTheDatabasesErrorAndRegisterNothing) {
  // A view in place of the form's own subform table: its missing columns cannot be added.
  detail::GeneratedTableOwners::claim(manager->db(), testing::kChild, detail::GeneratedTableKind::subFormRows,
                                      detail::TableOwner::form("acme", "crm", "lead"), Error(OfflineError::noRecordFound));
  // The name was claimed for the lead form just above, so the ownership check lets it pass and the
  // failure comes from the database while columns are added to the child table.
  manager->db().execute("CREATE VIEW \"acme_crm_lead_4711\" AS SELECT 1 AS om_record_id");
  server->on("GET", kLeadMeta, Reply::json(200, testing::offlineEntryReply()));
  auto kept = keepOffline();
  ASSERT_TRUE(kept.isFailure());
  EXPECT_TRUE(kept.error()->is<SQLiteError>()) << testing::describe(kept.error());
  EXPECT_FALSE(registration());
  // Meta and main table are written before the child table, in the same transaction; their absence
  // shows that it was rolled back as a whole.
  EXPECT_FALSE(metaStored());
  EXPECT_FALSE(manager->db().tableExists(testing::kMain));
}

TEST_P(FormOfflineAPIServiceTest, ARegistrationThatCannotBeWrittenFailsAndKeepsTheMeta) {
  // The trigger aborts every insert into the registration table and leaves the others alone, so
  // the meta and table transaction still commits.
  manager->db().execute("CREATE TRIGGER refuse_registration BEFORE INSERT ON om_offline_component "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  server->on("GET", kLeadMeta, Reply::json(200, testing::offlineEntryReply()));
  auto kept = keepOffline();
  ASSERT_TRUE(kept.isFailure());
  EXPECT_EQ(kept.error(), Error(FormError::offlineError("DB: Failed to add component")));
  // That transaction was over before the registration was tried, so its work stays although the
  // call fails.
  EXPECT_TRUE(metaStored());
  EXPECT_TRUE(manager->db().tableExists(testing::kMain));
  // The download starts after the registration; with the registration refused, the delegate hears
  // nothing.
  EXPECT_TRUE(delegate->events().empty());
}

TEST_P(FormOfflineAPIServiceTest, ADescriptorOtherThanASectionsComponentIsCopiedAsAFormInfo) {
  const auto copied = FormOfflineAPIService::copyOf(lead);
  // The cast gives null for a FormInfo, which shows that the copy did not take the branch for app
  // sections.
  EXPECT_EQ(dynamic_cast<const Component*>(copied.get()), nullptr);
  EXPECT_EQ(copied->linkName(), "lead");
  EXPECT_EQ(copied->workSpaceName(), "acme");
  EXPECT_EQ(copied->appLinkName(), "crm");
  EXPECT_EQ(copied->type(), ComponentType::form);
}

}  // namespace
}  // namespace omcore
